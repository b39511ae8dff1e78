// The small input dialogs of the guideline and edit tools: the interval of
// a guideline series (334), an angle (333, shared with the fixed rotation),
// a magnification (337), a dimension's measured value (352) and a height
// (372). The opener fills the members, runs DoModal and reads them back.
#pragma once

#include <string>

#include "platform/ui/dialog_data.h"

namespace tw::dialogs {

// The angle the fixed rotation and the angle guideline share for the whole
// run, in degrees (10 at start).
extern double g_dFixedRotateAngle;

class CDlgInterval : public ui::Dialog {
public:
    explicit CDlgInterval(QWidget* parent = nullptr);

    double m_dInput = 1.0;     // 3236, in the display unit
    double m_dInterval = 1.0;  // the result in sheet millimetres

    void OnOK() override;

protected:
    void DoDataExchange(ui::DataExchange& dx) override;
    void OnInitDialog() override;
};

class CDlgFixedRotate : public ui::Dialog {
public:
    explicit CDlgFixedRotate(QWidget* parent = nullptr);

    double m_dAngle = 0.0;  // 3118, degrees
    std::string m_strCaption;

    void SetCaption(const std::string& caption) { m_strCaption = caption; }
    void OnOK() override;

protected:
    void DoDataExchange(ui::DataExchange& dx) override;
    void OnInitDialog() override;
};

class CDlgScaleFactor : public ui::Dialog {
public:
    explicit CDlgScaleFactor(QWidget* parent = nullptr);

    double m_dScaleX = 100.0;  // 3491, percent
    double m_dScaleY = 100.0;  // 3494
    int m_bSeparateXY = 1;     // 0: one magnification for both

    void OnOK() override;

protected:
    void DoDataExchange(ui::DataExchange& dx) override;
    void OnInitDialog() override;
};

class CDlgMeasureChange : public ui::Dialog {
public:
    static constexpr int kSetPoints = 3510;
    static constexpr int kClearPoints = 3511;

    explicit CDlgMeasureChange(QWidget* parent = nullptr);

    double m_dValue = 0.0;  // 3509
    int m_bCanExecute = 0;  // enables "実行"

protected:
    void DoDataExchange(ui::DataExchange& dx) override;
    void OnInitDialog() override;

private:
    // Reads the value (a bad one keeps the old after the message) and ends with code.
    void EndWith(int code);
};

class CDlgHeight : public ui::Dialog {
public:
    explicit CDlgHeight(QWidget* parent = nullptr);

    double m_dHeight = 0.0;     // 3311
    double m_dIncrement = 0.0;  // 3312
    std::string m_strIndexHeights;  // 3490, as typed
    int m_nMode = 0;            // 0 one height, 1 base height and increment
    int m_bIndexEnabled = 1;

protected:
    void DoDataExchange(ui::DataExchange& dx) override;
    void OnInitDialog() override;
};

namespace input_dialogs_testing {
// The shared angle back to 10.
void ResetModuleState();
}  // namespace input_dialogs_testing

}  // namespace tw::dialogs
