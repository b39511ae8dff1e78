// The shape dialogs of the drawing tools, each on CDlgPosBase so that it
// opens where the last of the family was closed: CDlgParallel (339, the
// two widths of double lines), CDlgPolygon (338, radius, sides, rotation
// and circle mode) and CDlgRectangle (1051, width, height, rotation and the
// lower-left flag).
#pragma once

#include "dialogs/dialog_pos_base.h"

namespace tw::dialogs {

class CDlgParallel : public CDlgPosBase {
    Q_OBJECT
public:
    explicit CDlgParallel(QWidget* parent = nullptr);

    // The tool's widths in sheet millimetres; shown in the display unit as
    // real lengths (pixels without the scale).
    void SetValues(double totalMm, double lineMm);
    // The widths after OK, back in sheet millimetres.
    double TotalMm() const;
    double LineMm() const;

    double m_dTotal = 0.0;  // 3528, as shown
    double m_dLine = 0.0;   // 3337, as shown
    int m_nUnit = 0;        // the display unit at construction

    void OnCancel() override;

protected:
    void DoDataExchange(ui::DataExchange& dx) override;
    void OnInitDialog() override;

private:
    double m_dDpi = 200.0;
    double m_dShownTotal = 0.0;
    double m_dShownLine = 0.0;
};

class CDlgPolygon : public CDlgPosBase {
    Q_OBJECT
public:
    explicit CDlgPolygon(QWidget* parent = nullptr);

    void SetValues(double radiusMm, int sides, double degrees, int mode);
    double RadiusMm() const;

    double m_dRadius = 0.0;  // 3069, as shown
    int m_nSides = 4;        // 3070, 3..360
    double m_dAngle = 0.0;   // 3118, degrees
    int m_nMode = 0;         // 3526 "内接円" 0, 3527 "外接円" 1
    int m_nUnit = 0;

    void OnOK() override;
    // Puts back the radius, the sides and the rotation as they were when
    // the dialog opened, and chooses "内接円".
    void OnCancel() override;

protected:
    void DoDataExchange(ui::DataExchange& dx) override;
    void OnInitDialog() override;

private:
    double m_dDpi = 200.0;
    double m_dShownRadius = 0.0;
    int m_nShownSides = 4;
    double m_dShownAngle = 0.0;
};

// The values are in whatever unit the caller puts in; OK needs a width
// and a height of at least 1e-6.
class CDlgRectangle : public CDlgPosBase {
    Q_OBJECT
public:
    explicit CDlgRectangle(QWidget* parent = nullptr);

    double m_dWidth = 100.0;   // 4043
    double m_dHeight = 100.0;  // 4037
    double m_dAngle = 0.0;     // 3118, degrees
    int m_nLowerLeft = 0;      // 4044 "左下基準"
    int m_nUnit = 0;

    void OnOK() override;

protected:
    void DoDataExchange(ui::DataExchange& dx) override;
    void OnInitDialog() override;
};

}  // namespace tw::dialogs
