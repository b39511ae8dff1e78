// Fonts for LOGFONT records: face names mapped to installed families through
// fontconfig, and the QFont that draws a LOGFONT in device pixels.
#pragma once

#include <QFont>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gdi/log_font.h"

namespace tw::qtgdi {

// The installed family that stands for a face name (UTF-8). An installed
// family of that name wins, then a fontconfig alias for it; the Japanese
// system faces (ゴシック / 明朝 / Gothic / Mincho) fall back to Noto Sans
// CJK JP (明朝: Noto Serif CJK JP when installed); anything else gets
// fontconfig's best match, for Japanese text when `japanese` is set.
std::string MapFaceName(std::string_view faceUtf8, bool japanese);

// Height < 0 is the character height (the em) in pixels, > 0 the cell
// height, 0 a default of 12 pixels; width > 0 stretches to that average
// character width. Escapement is not part of the QFont (the Dc rotates).
QFont FontFromLogFont(const gdi::LOGFONT& lf);

// The reverse: the character height as a negative pixel height (a point
// size at 96 pixels an inch), escapementDegrees counter-clockwise in
// tenths of a degree, weight, italic, underline, strike-out, the
// Shift-JIS character set for a family that writes Japanese (else the
// default one) and the family as a code page 932 face name of at most 31
// bytes (empty when the family has no such name).
gdi::LOGFONT LogFontFromFont(const QFont& font, double escapementDegrees = 0.0);

// The installed families that write Japanese, as code page 932 names, each
// followed by its vertical name "@" + name (the text drawing lays out a
// vertical face itself); families without a code page 932 name are left out.
std::vector<std::string> JapaneseFontNames();

}  // namespace tw::qtgdi
