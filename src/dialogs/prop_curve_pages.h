// The object panel's pages of lines (1042 "直線"), circles (1043 "円"),
// arcs (1044 "円弧"), ellipses (1045 "楕円") and elliptic arcs (1046
// "楕円弧"). Each shows the first entity's geometry through the sheet's
// conversions (points in the display unit with y upward, lengths at the
// drawing scale, angles in degrees counter-clockwise) and writes its ticked
// fields into every selected entity of its kind. End points follow a moved
// centre or a new size at each entity's own angles.
#pragma once

#include "dialogs/prop_sheet.h"

namespace tw {
class CElemEArc;
}

namespace tw::dialogs {

class CDlgPropLine : public CDlgPropPageBase {
    Q_OBJECT
public:
    CDlgPropLine();
    double m_dStartX = 0, m_dStartY = 0, m_dEndX = 0, m_dEndY = 0;
    bool OnApply() override;

protected:
    void BuildControls() override;
    void DoDataExchange(ui::DataExchange& dx) override;
    void OnInitDialog() override;
};

class CDlgPropCirc : public CDlgPropPageBase {
    Q_OBJECT
public:
    CDlgPropCirc();
    double m_dCenterX = 0, m_dCenterY = 0, m_dRadius = 0;
    bool OnApply() override;

protected:
    void BuildControls() override;
    void DoDataExchange(ui::DataExchange& dx) override;
    void OnInitDialog() override;
};

class CDlgPropArc : public CDlgPropPageBase {
    Q_OBJECT
public:
    CDlgPropArc();
    double m_dCenterX = 0, m_dCenterY = 0, m_dRadius = 0, m_dStartAngle = 0, m_dEndAngle = 0;
    bool OnApply() override;

protected:
    void BuildControls() override;
    void DoDataExchange(ui::DataExchange& dx) override;
    void OnInitDialog() override;
};

class CDlgPropOval : public CDlgPropPageBase {
    Q_OBJECT
public:
    CDlgPropOval();
    double m_dCenterX = 0, m_dCenterY = 0, m_dLong = 0, m_dShort = 0, m_dRotation = 0;
    bool OnApply() override;

protected:
    void BuildControls() override;
    void DoDataExchange(ui::DataExchange& dx) override;
    void OnInitDialog() override;
};

class CDlgPropEArc : public CDlgPropPageBase {
    Q_OBJECT
public:
    CDlgPropEArc();
    double m_dCenterX = 0, m_dCenterY = 0, m_dLong = 0, m_dShort = 0, m_dRotation = 0;
    double m_dStartAngle = 0, m_dEndAngle = 0;
    // The first entity's end points seen from its first axis, degrees.
    double m_dRelStart = 0, m_dRelEnd = 0;
    bool OnApply() override;

protected:
    void BuildControls() override;
    void DoDataExchange(ui::DataExchange& dx) override;
    void OnInitDialog() override;

private:
    // arc's end points as angles from its first axis (shown degrees, 0 .. 360).
    void RelativeAngles(const CElemEArc& arc, double& start, double& end) const;
};

// The point of arc's whole ellipse in the direction a (radians from its
// first axis, counter-clockwise as shown) from its centre; false when the
// ray meets none.
bool ComputeEArcPoint(const CElemEArc& arc, double a, CDPoint& out);

}  // namespace tw::dialogs
