// The result and input dialogs of the measuring tools: a measured distance
// (307), a measured angle (306), and the two lengths of a scale measurement
// (300), whose members hold the measured and real lengths in the display
// unit after the dialog ends.
#pragma once

#include "platform/ui/dialog_data.h"

namespace tw::dialogs {

class CDlgMeasureDist : public ui::Dialog {
    Q_OBJECT
public:
    explicit CDlgMeasureDist(double mm, QWidget* parent = nullptr);
    // The distance as shown: "%.6f" in the display unit, then its name.
    QString Shown() const;

private:
    double m_dDistance;
};

class CDlgMeasureAngle : public ui::Dialog {
    Q_OBJECT
public:
    explicit CDlgMeasureAngle(double radians, QWidget* parent = nullptr);
    // The angle as shown: degrees with "%.6f".
    QString Shown() const;

private:
    double m_dAngle;
};

class CDlgScaleMeasure : public ui::Dialog {
    Q_OBJECT
public:
    static constexpr int kMeasured = 3247;  // the measured length, shown
    static constexpr int kReal = 3248;      // the real length, edited
    static constexpr int kUnitLabel = 3249;

    explicit CDlgScaleMeasure(double mm, QWidget* parent = nullptr);
    void OnOK() override;
    void OnCancel() override;

    double m_dMeasured = 0.0;  // display unit
    double m_dReal = 0.0;      // display unit: the proposal until edited

protected:
    void OnInitDialog() override;

private:
    // The edit's value into m_dReal; false (focus back, or the message
    // shown) when it is empty or not above 0.
    bool ReadReal(bool warn);
    int m_nUnit;
};

}  // namespace tw::dialogs
