// The text style values the text tool, the text dialogs and the text
// conversion share for the whole run: the current text font, the fixed
// character size and the font record of the text tool's font button. None
// of them is kept in the settings file.
#pragma once

#include "platform/gdi/log_font.h"

namespace tw::settings {

struct TextStyle {
    // The current text font (g_lfText). The text tool writes its height and
    // escapement while it previews; texts whose font index is out of the
    // font table's range are drawn with it.
    gdi::LOGFONT lfText;
    // "文字サイズ固定(&S)": on or off, and the character height in mm.
    int bFixedTextSize = 0;
    double dFixedTextSize = 3.0;
    // What the text tool's font button edits (g_lfFontDlg); while the size
    // is fixed its height holds that size in pixels of the view.
    gdi::LOGFONT lfFontDlg;
};

TextStyle& CurrentTextStyle();
// The start-up values (tests).
void ResetTextStyle();

// The start-up text font: "ＭＳ ゴシック", weight 400, character set 1,
// escapement 450, TrueType only.
gdi::LOGFONT InitialTextFont();
// The start-up font of the font button: height 10, weight 400, character
// set 128, quality 1, pitch 1, "ＭＳ ゴシック".
gdi::LOGFONT InitialFontDialogFont();

}  // namespace tw::settings
