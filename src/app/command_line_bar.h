// CCommandLineBar: the command-line bar (bar 308) of the main frame. It
// shows the current tool's name and step caption, the coordinate-mode
// label, the input field for typed points and values and the option
// controls the tool asks for; it parses the typed text and shows the
// input-error popup (CInputErrorPopup, 309) under the input field. Control
// ids are the widgets' objectNames.
#pragma once

#include <QFrame>
#include <QLineEdit>
#include <QTimer>
#include <QToolBar>
#include <memory>
#include <string>
#include <vector>

#include "tools/tool_services.h"

class QLabel;

namespace tw::ui {
class CommandRouter;
}

namespace tw::app {

// Commands the bar sends: Enter in the input field and a changed option.
inline constexpr int kCmdEnter = 33024;
inline constexpr int kCmdOptionChanged = 33025;

// The modeless error popup: a frameless window with an icon and two texts,
// hidden 4 seconds after the last code (timer 100), by a click or by Enter.
class CInputErrorPopup : public QFrame {
    Q_OBJECT
public:
    static constexpr int kDisplayMs = 4 * 1000;

    explicit CInputErrorPopup(QWidget* parent = nullptr);
    // Codes 0 and 1 show nothing; 2 to 5 their texts, any other the general one.
    void ShowCode(int code);
    QString FirstLine() const;
    QString SecondLine() const;
    const QTimer& Timer() const { return timer_; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void OnTimer();

    QLabel* first_ = nullptr;
    QLabel* second_ = nullptr;
    QTimer timer_;
};

// The input field: Enter in it is the Enter command, whatever the frame's
// accelerators say; at most 255 characters.
class CommandInput : public QLineEdit {
    Q_OBJECT
public:
    static constexpr int kMaxLength = 255;
    explicit CommandInput(QWidget* parent = nullptr);

signals:
    void enterPressed();

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};

class CCommandLineBar : public QToolBar, public tools::CommandLine {
    Q_OBJECT
public:
    // Posts its commands through router.
    explicit CCommandLineBar(ui::CommandRouter& router, QWidget* parent = nullptr);
    ~CCommandLineBar() override;

    // The command line as the tools call it.
    void UpdatePrompt(int focus) override;
    void SetMessage(const char* text) override;
    int GetCoordMode() const override;
    int GetOptionSel(int id) const override;
    int GetChangedOption() const override { return changed_; }
    int ParsePointInput(double out[2]) override;
    int ParseValueInput(double* out) override;
    int ShowInputError(int code) override;

    // An option control reports a click (button) or a new selection (list).
    void OnOptionClicked(int id);
    void OnOptionSelChange(int id);

    QLineEdit* InputField() const { return input_; }
    // Null until the first error was shown.
    CInputErrorPopup* Popup() const { return popup_.get(); }
    // The ids of the option controls shown, in order.
    const std::vector<int>& OptionIds() const { return ids_; }

    // The last selection of each option list, kept while its controls come and go.
    static int RememberedSelection(int id);
    static void ForgetSelections();

protected:
    bool event(QEvent* event) override;

private:
    // The control of an option id with its parent and place; null for an id
    // the bar has no control for.
    QWidget* CreateOption(int id, int x, int y);
    void DestroyOptions();
    QWidget* Option(int id) const;
    void EnableInput(bool enable);

    ui::CommandRouter& router_;
    QWidget* body_ = nullptr;
    QLabel* prompt_ = nullptr;
    QLabel* mode_ = nullptr;
    CommandInput* input_ = nullptr;
    int bodyWidth_ = 0;
    int barWidth_ = 0, inputWidth_ = 0, inputHeight_ = 0;
    bool measured_ = false;
    int changed_ = 0;
    // The option list whose choice the keys changed last, 0 for none.
    int stepped_ = 0;
    std::unique_ptr<CInputErrorPopup> popup_;
    std::vector<int> ids_;
    std::vector<QWidget*> controls_;
    bool hasMessage_ = false;
    std::string message_;
};

}  // namespace tw::app
