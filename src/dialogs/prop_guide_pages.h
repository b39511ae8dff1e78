// The object panel's page of guidelines (1047 "ガイドライン"): the direction
// as a kind ("水平", "垂直", "任意") and an angle in degrees counter-clockwise
// as shown. A ticked direction turns every selected guideline about its own
// midpoint and cuts it anew at the drawing's border. The text page (1048
// "文字") changes the string, the character height and the font of texts,
// each text's block width measured anew in the sheet's view. The polyline page (1050
// "ポリライン") shows one polyline's vertices in a point list and writes the
// cells the user edited, and its open or closed state.
#pragma once

#include <string>

#include "dialogs/prop_sheet.h"
#include "platform/gdi/log_font.h"

namespace tw::dialogs {

class CEditListCtrl;

class CDlgPropCLine : public CDlgPropPageBase {
public:
    CDlgPropCLine();
    int m_nKind = 0;  // 0 horizontal, 1 vertical, 2 any angle
    double m_dAngle = 0;
    bool OnApply() override;

protected:
    void BuildControls() override;
    void DoDataExchange(ui::DataExchange& dx) override;
    void OnInitDialog() override;

private:
    void OnSelchangeKind(int index);
    void OnChangeAngle();

    // Set while the page shows its own values: those are no edits.
    bool m_bShowing = false;
};

class CDlgPropText : public CDlgPropPageBase {
public:
    CDlgPropText();
    std::string m_strText;  // code page 932, line breaks as CR LF
    double m_dSize = 0;     // character height, mm
    gdi::LOGFONT m_lf;
    bool OnApply() override;
    void OnFont();
    void OnEditText();

protected:
    void BuildControls() override;
    void DoDataExchange(ui::DataExchange& dx) override;
    void OnInitDialog() override;
};

class CDlgPropPoly : public CDlgPropPageBase {
public:
    CDlgPropPoly();
    int m_nCount = 0;
    int m_nOpenClosed = -1;  // 0 open ("開"), 1 closed ("閉")
    bool OnApply() override;
    bool WantsApply() const override;
    bool Validate(std::string& message) override;

protected:
    void BuildControls() override;
    void DoDataExchange(ui::DataExchange& dx) override;
    void OnInitDialog() override;

private:
    CEditListCtrl* m_pList = nullptr;
};

}  // namespace tw::dialogs
