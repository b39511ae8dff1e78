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
    static constexpr int kValue = 3230;
    static constexpr int kUnitLabel = 3095;

    explicit CDlgMeasureDist(double mm, QWidget* parent = nullptr);
    // The distance as shown: "%.6f" in the display unit (3230), then the
    // unit's name (3095).
    QString Shown() const;

private:
    double m_dDistance;
};

class CDlgMeasureAngle : public ui::Dialog {
    Q_OBJECT
public:
    static constexpr int kValue = 3231;

    explicit CDlgMeasureAngle(double radians, QWidget* parent = nullptr);
    // The angle as shown: degrees with "%.6f" (3231), then "DEG".
    QString Shown() const;

private:
    double m_dAngle;
};

class CDlgScaleMeasure : public ui::Dialog {
    Q_OBJECT
public:
    static constexpr int kMeasured = 3264;  // the measured length, shown
    static constexpr int kReal = 3262;      // the real length, edited
    static constexpr int kUnitLabel = 3097;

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
    bool ReadReal();
    int m_nUnit;
};

}  // namespace tw::dialogs
