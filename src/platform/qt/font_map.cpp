// Face-name mapping through the fontconfig C API.
#include "platform/qt/font_map.h"

#include <fontconfig/fontconfig.h>

#include <QFontDatabase>
#include <QList>
#include <QFontMetrics>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>

#include "platform/text/cp932.h"

namespace tw::qtgdi {

namespace {

constexpr int kDefaultPixelSize = 12;

std::string Lower(std::string_view s) {
    std::string r(s);
    for (char& c : r)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return r;
}

bool Contains(std::string_view hay, std::string_view needle) { return hay.find(needle) != std::string_view::npos; }

bool IsInstalled(const char* family) {
    FcPattern* pat = FcPatternCreate();
    FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
    FcObjectSet* os = FcObjectSetBuild(FC_FAMILY, nullptr);
    FcFontSet* fs = FcFontList(nullptr, pat, os);
    const bool found = fs && fs->nfont > 0;
    if (fs) FcFontSetDestroy(fs);
    FcObjectSetDestroy(os);
    FcPatternDestroy(pat);
    return found;
}

// fontconfig's choice for a family request (null family: the default face).
std::string BestMatch(const char* family, bool japanese) {
    FcPattern* pat = FcPatternCreate();
    if (family) FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
    if (japanese) FcPatternAddString(pat, FC_LANG, reinterpret_cast<const FcChar8*>("ja"));
    FcConfigSubstitute(nullptr, pat, FcMatchPattern);
    FcDefaultSubstitute(pat);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pat, &result);
    std::string name;
    FcChar8* s = nullptr;
    if (match && FcPatternGetString(match, FC_FAMILY, 0, &s) == FcResultMatch) name = reinterpret_cast<char*>(s);
    if (match) FcPatternDestroy(match);
    FcPatternDestroy(pat);
    return name;
}

std::string MapUncached(const std::string& face, bool japanese) {
    if (!face.empty() && IsInstalled(face.c_str())) return face;
    const std::string fallback = BestMatch(nullptr, japanese);
    if (!face.empty()) {
        // A configured alias shows as a match that differs from the default face.
        const std::string aliased = BestMatch(face.c_str(), japanese);
        if (!aliased.empty() && aliased != fallback) return aliased;
    }
    const std::string lower = Lower(face);
    const bool mincho = Contains(face, "明朝") || Contains(lower, "mincho");
    const bool gothic = Contains(face, "ゴシック") || Contains(lower, "gothic");
    if (mincho && IsInstalled("Noto Serif CJK JP")) return "Noto Serif CJK JP";
    if ((mincho || gothic) && IsInstalled("Noto Sans CJK JP")) return "Noto Sans CJK JP";
    return fallback;
}

}  // namespace

std::string MapFaceName(std::string_view faceUtf8, bool japanese) {
    static std::mutex mutex;
    static std::map<std::pair<std::string, bool>, std::string> cache;
    std::lock_guard lock(mutex);
    auto key = std::make_pair(std::string(faceUtf8), japanese);
    auto it = cache.find(key);
    if (it != cache.end()) return it->second;
    if (!FcInit()) return std::string(faceUtf8);
    std::string family = MapUncached(key.first, japanese);
    cache.emplace(std::move(key), family);
    return family;
}

QFont FontFromLogFont(const gdi::LOGFONT& lf) {
    const std::string_view face = gdi::FaceName(lf);
    const bool japanese = lf.lfCharSet == gdi::SHIFTJIS_CHARSET ||
                          std::any_of(face.begin(), face.end(), [](char c) { return (unsigned char)c >= 0x80; });
    QFont font(QString::fromStdString(MapFaceName(text::Cp932ToUtf8Lossy(face), japanese)));
    font.setStyleStrategy(QFont::PreferMatch);
    if (lf.lfHeight < 0) {
        font.setPixelSize(std::max(1, -lf.lfHeight));
    } else if (lf.lfHeight > 0) {
        font.setPixelSize(lf.lfHeight);
        const int cell = QFontMetrics(font).height();
        if (cell > 0) font.setPixelSize(std::max(1, int(std::lround(double(lf.lfHeight) * lf.lfHeight / cell))));
    } else {
        font.setPixelSize(kDefaultPixelSize);
    }
    const int weight = lf.lfWeight == 0 ? gdi::FW_NORMAL : std::clamp(lf.lfWeight, 1, 1000);
    font.setWeight(QFont::Weight(weight));
    font.setItalic(lf.lfItalic != 0);
    font.setUnderline(lf.lfUnderline != 0);
    font.setStrikeOut(lf.lfStrikeOut != 0);
    if (lf.lfWidth > 0) {
        const int average = QFontMetrics(font).averageCharWidth();
        if (average > 0) font.setStretch(std::clamp(lf.lfWidth * 100 / average, 1, 4000));
    }
    return font;
}

gdi::LOGFONT LogFontFromFont(const QFont& font, double escapementDegrees) {
    gdi::LOGFONT lf;
    int pixels = font.pixelSize();
    if (pixels <= 0) pixels = static_cast<int>(std::lround(font.pointSizeF() * 96.0 / 72.0));
    lf.lfHeight = -std::max(1, pixels);
    lf.lfEscapement = static_cast<std::int32_t>(escapementDegrees * 10.0);
    lf.lfOrientation = lf.lfEscapement;
    lf.lfWeight = std::clamp(static_cast<int>(font.weight()), 1, 1000);
    lf.lfItalic = font.italic() ? 1 : 0;
    lf.lfUnderline = font.underline() ? 1 : 0;
    lf.lfStrikeOut = font.strikeOut() ? 1 : 0;
    const bool japanese = QFontDatabase::writingSystems(font.family()).contains(QFontDatabase::Japanese);
    lf.lfCharSet = japanese ? gdi::SHIFTJIS_CHARSET : gdi::DEFAULT_CHARSET;
    if (const auto face = text::Utf8ToCp932(font.family().toStdString())) gdi::SetFaceName(lf, *face);
    return lf;
}

std::vector<std::string> JapaneseFontNames() {
    std::vector<std::string> out;
    for (const QString& family : QFontDatabase::families(QFontDatabase::Japanese)) {
        const std::optional<std::string> name = text::Utf8ToCp932(family.toStdString());
        if (!name || name->empty()) continue;
        out.push_back(*name);
        out.push_back("@" + *name);
    }
    return out;
}

}  // namespace tw::qtgdi
