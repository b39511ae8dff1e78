// LOGFONT: a font description kept as plain data (the 60-byte record the
// font table, the settings and the recognizer results store).
#pragma once

#include <cstdint>
#include <string_view>

namespace tw::gdi {

inline constexpr int LF_FACESIZE = 32;

inline constexpr int FW_NORMAL = 400;
inline constexpr int FW_BOLD = 700;

inline constexpr std::uint8_t ANSI_CHARSET = 0;
inline constexpr std::uint8_t DEFAULT_CHARSET = 1;
inline constexpr std::uint8_t SHIFTJIS_CHARSET = 128;

inline constexpr std::uint8_t OUT_DEFAULT_PRECIS = 0;
inline constexpr std::uint8_t OUT_TT_ONLY_PRECIS = 7;

// Height: negative = character height (cell minus internal leading) in device
// units, positive = cell height, 0 = a default size. Escapement: direction of
// the baseline in tenths of a degree, counter-clockwise on the screen. The face
// name is code page 932 bytes, zero-terminated.
struct LOGFONT {
    std::int32_t lfHeight = 0;
    std::int32_t lfWidth = 0;
    std::int32_t lfEscapement = 0;
    std::int32_t lfOrientation = 0;
    std::int32_t lfWeight = 0;
    std::uint8_t lfItalic = 0;
    std::uint8_t lfUnderline = 0;
    std::uint8_t lfStrikeOut = 0;
    std::uint8_t lfCharSet = 0;
    std::uint8_t lfOutPrecision = 0;
    std::uint8_t lfClipPrecision = 0;
    std::uint8_t lfQuality = 0;
    std::uint8_t lfPitchAndFamily = 0;
    char lfFaceName[LF_FACESIZE] = {};
};
static_assert(sizeof(LOGFONT) == 60);

inline constexpr int kLogFontBytes = 60;

// The face name up to its terminating zero (all 32 bytes when there is none).
std::string_view FaceName(const LOGFONT& lf);
// Copies at most 31 bytes (cut before a split double-byte character) and zero-fills the rest.
void SetFaceName(LOGFONT& lf, std::string_view cp932);

// The record in its stored little-endian layout.
void LogFontToBytes(const LOGFONT& lf, std::uint8_t out[kLogFontBytes]);
LOGFONT LogFontFromBytes(const std::uint8_t in[kLogFontBytes]);

bool operator==(const LOGFONT& a, const LOGFONT& b);

inline constexpr std::uint8_t FIXED_PITCH = 1;
inline constexpr std::uint8_t VARIABLE_PITCH = 2;
inline constexpr std::uint8_t FF_SWISS = 0x20;
inline constexpr std::uint8_t FF_MODERN = 0x30;

// The stock fonts of a device context: the system font and the system's
// fixed-pitch font, both of the Japanese system (Shift-JIS).
LOGFONT SystemFont();
LOGFONT SystemFixedFont();

}  // namespace tw::gdi
