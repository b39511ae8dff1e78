// CDlgRadiusCenter, dialog 311 "半径と中心": the radius and centre of the
// circle a drawing tool has just built, corrected in numbers. The caller
// fills the millimetre members, the resolutions and the sheet, runs DoModal
// and reads the millimetre members back after OK.
#pragma once

#include "platform/ui/dialog_data.h"

namespace tw::document {
struct RadiusCenterValues;
}

namespace tw::dialogs {

class CDlgRadiusCenter : public ui::Dialog {
    Q_OBJECT
public:
    explicit CDlgRadiusCenter(QWidget* parent = nullptr);

    double m_dRadius = 0.0;   // 3034, as shown in the display unit
    int m_nUnit = 0;          // the display unit at construction
    double m_dCenterX = 0.0;  // 3048
    double m_dCenterY = 0.0;  // 3049
    double m_dRadiusMm = 0.0;
    double m_dCenterXMm = 0.0;
    double m_dCenterYMm = 0.0;  // measured upward from the sheet's lower edge
    double m_dDpiX = 200.0;
    double m_dDpiY = 200.0;
    // Left, top, right, bottom in mm divided by the drawing scale; left = top = 0.
    double m_rcSheet[4] = {0, 0, 0, 0};

    void OnOK() override;

protected:
    void DoDataExchange(ui::DataExchange& dx) override;
    void OnInitDialog() override;

private:
    // Whether the text of field k (radius, x, y) is still the one shown at
    // opening: such a field keeps its millimetres, not its rounded text.
    bool Untouched(int k) const;

    QString m_shownText[3];
};

// The document's request answered with the dialog in the current display
// unit: true on OK with the radius and centre chosen (mm, y upward); the
// unit choice of the values is handed back as it came.
bool RunDocumentRadiusCenterDialog(document::RadiusCenterValues& values, QWidget* parent);

}  // namespace tw::dialogs
