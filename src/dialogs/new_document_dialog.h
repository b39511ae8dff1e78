// CDlgNewDoc, dialog 366 "新規作成": the sheet of a new drawing (paper,
// orientation, free size, resolution). The caller fills the members, runs
// DoModal and reads them back after OK; margins come in the current display
// unit and are only checked here.
#pragma once

#include "platform/ui/dialog_data.h"

namespace tw::dialogs {

class CDlgNewDoc : public ui::Dialog {
    Q_OBJECT
public:
    static constexpr int kFreeSize = 12;

    explicit CDlgNewDoc(QWidget* parent = nullptr);

    double m_dResolution = 0.0;  // dots per inch, 30 to 2000
    double m_dBottomMargin = 0.0;
    double m_dLeftMargin = 0.0;
    double m_dRightMargin = 0.0;
    double m_dTopMargin = 0.0;
    int m_nPaper = -1;        // 0-11 the paper table (A5 ... B0), 12 free size
    int m_nOrientation = -1;  // 0 portrait, 1 landscape
    double m_dSecondSize = 210.0;
    double m_dFirstSize = 297.0;

    // 1 when the margins leave room on the page, else 0 after message
    // 50023 (across) or 50024 (down).
    int CheckMargins();
    // The page as the margin check measures it, in the current display unit.
    void PageSize(double& width, double& height) const;

    void OnOK() override;
    void OnPaper(int index);
    void OnFreeSize();
    void OnPortrait() { m_nOrientation = 0; }
    void OnLandscape() { m_nOrientation = 1; }

protected:
    void DoDataExchange(ui::DataExchange& dx) override;
    void OnInitDialog() override;

private:
    void EnableFreeSize(bool on);
};

}  // namespace tw::dialogs
