#include "settings/text_style.h"

namespace tw::settings {

namespace {
constexpr const char* kMsGothic = "\x82\x6c\x82\x72\x20\x83\x53\x83\x56\x83\x62\x83\x4e";  // ＭＳ ゴシック

TextStyle Initial() {
    TextStyle style;
    style.lfText = InitialTextFont();
    style.lfFontDlg = InitialFontDialogFont();
    return style;
}
}  // namespace

gdi::LOGFONT InitialTextFont() {
    gdi::LOGFONT lf;
    lf.lfEscapement = 450;
    lf.lfWeight = gdi::FW_NORMAL;
    lf.lfCharSet = gdi::DEFAULT_CHARSET;
    lf.lfOutPrecision = gdi::OUT_TT_ONLY_PRECIS;
    gdi::SetFaceName(lf, kMsGothic);
    return lf;
}

gdi::LOGFONT InitialFontDialogFont() {
    gdi::LOGFONT lf;
    lf.lfHeight = 10;
    lf.lfWeight = gdi::FW_NORMAL;
    lf.lfCharSet = gdi::SHIFTJIS_CHARSET;
    lf.lfQuality = 1;
    lf.lfPitchAndFamily = gdi::FIXED_PITCH;
    gdi::SetFaceName(lf, kMsGothic);
    return lf;
}

TextStyle& CurrentTextStyle() {
    static TextStyle style = Initial();
    return style;
}

void ResetTextStyle() { CurrentTextStyle() = Initial(); }

}  // namespace tw::settings
