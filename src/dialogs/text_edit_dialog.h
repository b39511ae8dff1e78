// Dialog 354 "文字編集" as its callers run it, and the text style values the
// text dialogs share. The dialog itself comes with the text dialogs; until
// one is installed the run answers cancel.
#pragma once

#include <functional>
#include <string>

#include "platform/gdi/log_font.h"

class QWidget;

namespace tw::dialogs {

// The fixed character size of the text dialogs ("文字サイズ固定(&S)"): on or
// off, and the height in millimetres. Not kept in the settings file.
extern int g_bFixedTextSize;
extern double g_dFixedTextSize;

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
