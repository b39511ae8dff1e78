// Dialog 354 "文字編集" as its callers run it (the view's command 33754):
// the program installs CDlgTextEdit; until one is installed the run answers
// cancel.
#pragma once

#include <functional>
#include <string>

#include "platform/gdi/log_font.h"

class QWidget;

namespace tw::dialogs {

// The dialog's text (code page 932, lines broken as the text entity breaks
// them) and font, filled by the caller and read back after OK.
struct TextEditValues {
    std::string text;
    gdi::LOGFONT font{};
};

// Answers 1 (OK, values changed) or 2 (cancel).
using TextEditDialogRunner = std::function<int(QWidget* parent, TextEditValues& values)>;
// Null puts the default back.
void InstallTextEditDialog(TextEditDialogRunner runner);
int RunTextEditDialog(QWidget* parent, TextEditValues& values);

}  // namespace tw::dialogs
