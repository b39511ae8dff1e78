// The text input dialogs: CDlgTextReplace (356, the text tool's dialog),
// CDlgTextEdit (354, the view's text edit command) and CDlgTextSymbol (388,
// the text editor with the symbol and control-code buttons and the text
// stack). Texts are code page 932 bytes with lines broken by CR LF; the
// widgets show them as Unicode.
#pragma once

#include <QListWidget>
#include <functional>
#include <string>
#include <vector>

#include "dialogs/dialog_pos_base.h"
#include "dialogs/text_edit_dialog.h"
#include "platform/gdi/log_font.h"

class QPlainTextEdit;

namespace tw::dialogs {

// The text stack of the settings file in the model's form: code page 932,
// line breaks as F0 C5 (the file holds the entries as UTF-8).
std::vector<std::string> LoadTextStack932();
bool SaveTextStack932(const std::vector<std::string>& items);

// The text stack's list (3601): Enter acts as a double click.
class CTextStackListBox : public QListWidget {
    Q_OBJECT
public:
    explicit CTextStackListBox(QWidget* parent = nullptr) : QListWidget(parent) {}
    std::function<void()> onDoubleClick;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
};

// Template 388 "文字編集".
class CDlgTextSymbol : public ui::Dialog {
    Q_OBJECT
public:
    explicit CDlgTextSymbol(QWidget* parent = nullptr);

    // In: set before the run (F0 C5 shown as a line break). Out after OK:
    // the editor's text, lines broken by CR LF.
    std::string m_strText;

    // Puts cp932 in place of the editor's selection, the caret after it.
    void InsertSymbol(const std::string& cp932);
    void OnOK() override;
    void OnClearStack();
    void OnDblclkStack();

protected:
    void OnInitDialog() override;

private:
    void LoadStack();
    void SaveStack();

    QPlainTextEdit* m_edit;
    CTextStackListBox* m_stack;
};

// Template 356 "文字入力と置換". Every change of text, switch, size or font
// is reported through m_onChanged (command 33100 to the owner).
class CDlgTextReplace : public CDlgPosBase {
    Q_OBJECT
public:
    static constexpr int kInput = 3608;
    static constexpr int kReplace = 3607;

    explicit CDlgTextReplace(QWidget* parent = nullptr);

    std::string m_strText;  // 3032
    int m_bFixed;           // 3229
    double m_dFixedSize;    // 3025, mm
    std::function<void()> m_onChanged;

    // IDOK ends as "置換(&R)".
    void OnOK() override;
    void OnInput();
    void OnReplace();
    void OnFont();
    void OnEditText();
    void OnFixedSize();
    void OnChangeText();
    void OnChangeSize();

protected:
    void DoDataExchange(ui::DataExchange& dx) override;
    void OnInitDialog() override;

private:
    void Notify();
    void End(int result);
    bool filling_ = false;
};

// Template 354 "文字編集".
class CDlgTextEdit : public CDlgPosBase {
    Q_OBJECT
public:
    static constexpr std::size_t kMaxTextBytes = 128;

    explicit CDlgTextEdit(QWidget* parent = nullptr);

    // Before the run: the one selected text ("" for several, which leaves
    // the text field off) and its font.
    void SetTextAndFont(const std::string& text, const gdi::LOGFONT& font);

    gdi::LOGFONT m_lf;
    std::string m_strText;  // 3032, at most 128 bytes
    double m_dFixedSize;    // 3025
    int m_bFixed;           // 3229

    void OnOK() override;
    void OnFixedSize();
    void OnChangeSize();
    void OnFont();

protected:
    void DoDataExchange(ui::DataExchange& dx) override;
    void OnInitDialog() override;

private:
    bool filling_ = false;
};

// Whether the font, the switch or the size was touched since a CDlgTextEdit opened.
bool TextEditChanged();

// The run of command 33754 with CDlgTextEdit (what the program installs
// through InstallTextEditDialog).
int RunTextEditDialogBox(QWidget* parent, TextEditValues& values);

}  // namespace tw::dialogs
