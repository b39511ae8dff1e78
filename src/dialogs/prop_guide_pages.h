// The object panel's page of guidelines (1047 "ガイドライン"): the direction
// as a kind ("水平", "垂直", "任意") and an angle in degrees counter-clockwise
// as shown. A ticked direction turns every selected guideline about its own
// midpoint and cuts it anew at the drawing's border. The polyline page (1050
// "ポリライン") shows one polyline's vertices in a point list and writes the
// cells the user edited, and its open or closed state.
#pragma once

#include "dialogs/prop_sheet.h"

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
