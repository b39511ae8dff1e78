// LOGFONT helpers.
#include "platform/gdi/log_font.h"

#include <cstddef>
#include <cstring>

#include "platform/text/cp932.h"

namespace tw::gdi {

std::string_view FaceName(const LOGFONT& lf) {
    const void* end = std::memchr(lf.lfFaceName, 0, LF_FACESIZE);
    const std::size_t n = end ? std::size_t(static_cast<const char*>(end) - lf.lfFaceName) : std::size_t(LF_FACESIZE);
    return std::string_view(lf.lfFaceName, n);
}

void SetFaceName(LOGFONT& lf, std::string_view cp932) {
    std::size_t n = 0;
    while (n < cp932.size() && n < std::size_t(LF_FACESIZE - 1)) {
        const bool lead = text::IsLeadByte932(static_cast<unsigned char>(cp932[n]));
        const std::size_t w = lead ? 2 : 1;
        if (n + w > std::size_t(LF_FACESIZE - 1) || n + w > cp932.size()) break;
        n += w;
    }
    std::memset(lf.lfFaceName, 0, LF_FACESIZE);
    std::memcpy(lf.lfFaceName, cp932.data(), n);
}

namespace {
void Put32(std::uint8_t* p, std::int32_t v) {
    const auto u = static_cast<std::uint32_t>(v);
    p[0] = std::uint8_t(u);
    p[1] = std::uint8_t(u >> 8);
    p[2] = std::uint8_t(u >> 16);
    p[3] = std::uint8_t(u >> 24);
}
std::int32_t Get32(const std::uint8_t* p) {
    return static_cast<std::int32_t>(std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) |
                                     (std::uint32_t(p[3]) << 24));
}
}  // namespace

void LogFontToBytes(const LOGFONT& lf, std::uint8_t out[kLogFontBytes]) {
    Put32(out + 0, lf.lfHeight);
    Put32(out + 4, lf.lfWidth);
    Put32(out + 8, lf.lfEscapement);
    Put32(out + 12, lf.lfOrientation);
    Put32(out + 16, lf.lfWeight);
    const std::uint8_t tail[8] = {lf.lfItalic,       lf.lfUnderline,      lf.lfStrikeOut, lf.lfCharSet,
                                  lf.lfOutPrecision, lf.lfClipPrecision,  lf.lfQuality,   lf.lfPitchAndFamily};
    std::memcpy(out + 20, tail, 8);
    std::memcpy(out + 28, lf.lfFaceName, LF_FACESIZE);
}

LOGFONT LogFontFromBytes(const std::uint8_t in[kLogFontBytes]) {
    LOGFONT lf;
    lf.lfHeight = Get32(in + 0);
    lf.lfWidth = Get32(in + 4);
    lf.lfEscapement = Get32(in + 8);
    lf.lfOrientation = Get32(in + 12);
    lf.lfWeight = Get32(in + 16);
    lf.lfItalic = in[20];
    lf.lfUnderline = in[21];
    lf.lfStrikeOut = in[22];
    lf.lfCharSet = in[23];
    lf.lfOutPrecision = in[24];
    lf.lfClipPrecision = in[25];
    lf.lfQuality = in[26];
    lf.lfPitchAndFamily = in[27];
    std::memcpy(lf.lfFaceName, in + 28, LF_FACESIZE);
    return lf;
}

bool operator==(const LOGFONT& a, const LOGFONT& b) {
    std::uint8_t x[kLogFontBytes], y[kLogFontBytes];
    LogFontToBytes(a, x);
    LogFontToBytes(b, y);
    return std::memcmp(x, y, kLogFontBytes) == 0;
}

LOGFONT SystemFont() {
    LOGFONT lf;
    lf.lfHeight = 16;
    lf.lfWeight = FW_BOLD;
    lf.lfCharSet = SHIFTJIS_CHARSET;
    lf.lfPitchAndFamily = VARIABLE_PITCH | FF_SWISS;
    SetFaceName(lf, "System");
    return lf;
}

LOGFONT SystemFixedFont() {
    LOGFONT lf;
    lf.lfHeight = 16;
    lf.lfWeight = FW_NORMAL;
    lf.lfCharSet = SHIFTJIS_CHARSET;
    lf.lfPitchAndFamily = FIXED_PITCH | FF_MODERN;
    SetFaceName(lf, "\x82\x6C\x82\x72\x20\x83\x53\x83\x56\x83\x62\x83\x4E");  // "ＭＳ ゴシック"
    return lf;
}

}  // namespace tw::gdi
