// CDlgPageNew, dialog 371 "ページレイアウト": the printed page's paper,
// orientation and margins, ended with OK (1) or "保存(&S)" (3019, the caller
// then also keeps the values as the defaults). Sizes and margins are whole
// hundredths of a millimetre, or thousandths of an inch with the inch unit,
// as the page set-up dialogs of the platform exchange them.
#pragma once

#include <QPageSize>

#include "platform/gdi/types.h"
#include "platform/ui/dialog_data.h"

namespace tw::dialogs {

class CDlgPageNew : public ui::Dialog {
    Q_OBJECT
public:
    enum Unit { kHundredthsOfMm = 0, kThousandthsOfInch = 1 };

    explicit CDlgPageNew(QWidget* parent = nullptr);

    int m_nOrientation = 0;  // 0 portrait, 1 landscape
    int m_nUnit = kHundredthsOfMm;
    gdi::Size m_ptPaperSize{21000, 29700};  // as the page lies (wider than high in landscape)
    gdi::Rect m_rtMargin;                   // left, top, right, bottom
    gdi::Rect m_rtMinMargin;

    // The papers offered in list 1137.
    static const std::vector<QPageSize>& Papers();

    void OnOK() override;
    void OnSave() override;

protected:
    void DoDataExchange(ui::DataExchange& dx) override;
    void OnInitDialog() override;

private:
    // The orientation from the radio pair: landscape unless 1056 is checked.
    void TakeOrientation();
    double PerShownUnit() const { return m_nUnit == kThousandthsOfInch ? 1000.0 : 100.0; }
    QSizeF ShownSize(const QPageSize& paper) const;
};

}  // namespace tw::dialogs
