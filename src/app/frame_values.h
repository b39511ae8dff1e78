// The program-wide values the main frame's commands change, besides the
// settings: printing to fit, the point kind, whether the main frame exists,
// the count of placed child frames, and the text font record of the text
// dialogs.
#pragma once

#include <cstdint>

#include "platform/gdi/log_font.h"

namespace tw::app {

struct TextFontRecord {
    std::int32_t flags = 0;
    gdi::LOGFONT font{};
};

struct FrameValues {
    int fitToPage = 1;          // 1 printing fits the page, 0 real size
    int pointKind = 2;          // 1 free point, 2 existing point, 4 intersection, 8 on an element
    int mainFrameCreated = 0;   // set once the main frame has read the settings
    int frameCounter = 0;       // child frames placed so far (m_nFrameCounter), never decreased
    TextFontRecord textFont;
};

FrameValues& GetFrameValues();
void ResetFrameValues();

// The point-mode on flag ("PntMode" of the settings).
bool GetPointModeOn();
void SetPointModeOn(bool on);

// The text font record as the main frame builds it: height 10, weight 400,
// character set 128, quality 1, pitch and family 1, "ＭＳ ゴシック".
TextFontRecord DefaultTextFont();

}  // namespace tw::app
