// Dialog data exchange: one pass either fills a dialog's controls from the
// values (save false) or reads the controls back into the values, checking
// each (save true). Controls are found by objectName, which is the control
// id. The first field that fails shows its message, gets the focus and ends
// the pass; the values after it stay as they were.
#pragma once

#include <QDialog>
#include <functional>
#include <string>

class QLineEdit;
class QWidget;

namespace tw::ui {

class DataExchange {
public:
    DataExchange(QWidget* dialog, bool save) : dialog_(dialog), save_(save) {}

    bool Saving() const { return save_; }
    bool Failed() const { return failed_; }

    // An edit (QLineEdit), a multi-line edit (QPlainTextEdit: lines broken
    // by CR LF in the value) or a spin box.
    void Text(int id, std::string& value);
    // value in code page 932, at most maxBytes bytes of it; a longer text
    // is refused with the length message.
    void Text932(int id, std::string& value, std::size_t maxBytes);
    void Int(int id, int& value);
    // Written with up to 15 significant digits in the C locale, read in it too.
    void Double(int id, double& value);
    // A check box: 0, 1, or 2 for the third state.
    void Check(int id, int& value);
    // A group of radio buttons with the ids first, first + 1, ...: the index
    // of the checked one, -1 when none.
    void Radio(int firstId, int& value);
    // A combo box's selected index.
    void ComboIndex(int id, int& value);

    // Range checks of the value just read (both ends included); on a value
    // outside, the range message and the focus back on the control. With a
    // tick box (tickId), the check applies only while that box is ticked.
    void Range(int id, int value, int minimum, int maximum, int tickId = 0);
    void Range(int id, double value, double minimum, double maximum, int tickId = 0);

private:
    QWidget* Control(int id) const;
    bool Unticked(int tickId) const;
    void Fail(QWidget* control, unsigned messageId, const std::string& a = {}, const std::string& b = {});

    QWidget* dialog_;
    bool save_;
    bool failed_ = false;
};

// Doubles as the dialogs write them: up to 15 significant digits, a point
// for the decimals whatever the locale.
std::string FormatDouble(double value);
// An edit that takes digits only (no sign, no point).
void DigitsOnly(QLineEdit* edit);
// Moves window to topLeft, pulled back onto its screen: a negative left or
// top becomes the screen's edge, and a window reaching past the right or
// bottom edge is moved back to end on it. The size is the layout's, so it
// may be called before the window shows.
void MoveOntoScreen(QWidget& window, QPoint topLeft);

// A modal dialog ended with 1 (OK), 2 (cancel) or 3019 (save), with the
// data-exchange pass of its subclass. The dialogs that remember where they
// stood share one place in the settings ("DialogPos0").
class Dialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int kOk = 1;
    static constexpr int kCancel = 2;
    static constexpr int kSave = 3019;

    // Stands in for the modal loop (tests): it gets the dialog with its
    // controls filled and OnInitDialog done, may set members or widgets and
    // press buttons, and answers the code DoModal returns.
    using ModalRunner = std::function<int(Dialog&)>;
    // Every DoModal from now on goes to runner instead of exec(); null
    // brings exec() back. Answers the runner that was installed.
    static ModalRunner InstallModalRunner(ModalRunner runner);

    explicit Dialog(QWidget* parent = nullptr);

    // Runs the data exchange; false when a field failed (the dialog stays).
    bool UpdateData(bool save);
    void EndDialog(int result) { done(result); }
    // Shows the dialog modally and answers its result (the installed
    // runner's code when there is one).
    int DoModal();
    // Places the dialog at the shared position, kept on the screen, when one
    // is stored, and stores its place whenever it ends.
    void UseSharedPosition(bool on) { sharedPosition_ = on; }

    // The OK, cancel and save buttons; subclasses wire their buttons here.
    virtual void OnOK();
    virtual void OnCancel();
    virtual void OnSave();

protected:
    virtual void DoDataExchange(DataExchange& dx) { (void)dx; }
    // Before the dialog shows, after the controls were filled.
    virtual void OnInitDialog() {}

    void accept() override { OnOK(); }
    void reject() override { OnCancel(); }

public:
    void done(int result) override;

private:
    bool sharedPosition_ = false;
};

}  // namespace tw::ui
