/*
 * Keeps one program-wide FrameValues object, made on first use and reset in place, so references
 * to it stay valid; the point mode lives in the settings instead.
 */
#include "app/frame_values.h"

#include <algorithm>
#include <cstring>

#include "platform/text/cp932.h"
#include "settings/settings.h"

namespace tw::app {

FrameValues& GetFrameValues() {
    static FrameValues values;
    return values;
}

void ResetFrameValues() { GetFrameValues() = FrameValues(); }

bool GetPointModeOn() { return settings::CurrentSettings().pointMode.on != 0; }

void SetPointModeOn(bool on) { settings::CurrentSettings().pointMode.on = on ? 1 : 0; }

TextFontRecord DefaultTextFont() {
    TextFontRecord r;
    gdi::LOGFONT& lf = r.font;
    lf.lfHeight = 10;
    lf.lfWeight = 400;
    lf.lfCharSet = 128;
    lf.lfQuality = 1;
    lf.lfPitchAndFamily = 1;
    const std::string face = text::Utf8ToCp932("ＭＳ ゴシック").value_or(std::string());
    // Copying at most one byte less than the field holds keeps room for the terminating zero.
    std::memcpy(lf.lfFaceName, face.data(), std::min(face.size(), sizeof lf.lfFaceName - 1));
    return r;
}

}  // namespace tw::app
