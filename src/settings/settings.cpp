// Reading and writing the keys of "QXSTUDIO.INI" with their defaults and ranges.
#include "settings/settings.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <mutex>
#include <optional>

#include "platform/profile/profile.h"
#include "platform/text/cp932.h"
#include "settings/active_document.h"
#include "settings/app_folders.h"
#include "settings/units.h"

namespace tw::settings {

const double kHatchDefaults[28] = {45, 10, 45, 135, 10, 10, 45, 3,  10, 0,  16, 0,  1.6, 1.6,
                                   0,  18, 28, 2,   2,  0,  18, 28, 2,  2,  45, 3,  10,  50};
const double kHatchMalformedDefaults[28] = {45, 10, 45, 45, 10, 10, 45, 3,  10, 0,  16, 0,  1.6, 1.6,
                                            0,  18, 28, 2,  2,  0,  18, 28, 2,  2,  45, 3,  10,  50};

gdi::LOGFONT Settings::DefaultDimensionFont() {
    gdi::LOGFONT lf;
    lf.lfHeight = 10;
    lf.lfWeight = gdi::FW_NORMAL;
    lf.lfCharSet = gdi::SHIFTJIS_CHARSET;
    lf.lfQuality = 1;
    lf.lfPitchAndFamily = 1;
    gdi::SetFaceName(lf, "\x82\x6C\x82\x72\x20\x83\x53\x83\x56\x83\x62\x83\x4E");  // "ＭＳ ゴシック"
    return lf;
}

Settings::Settings() {
    for (int i = 0; i < 28; ++i) hatch[i] = kHatchDefaults[i];
    textConvert.minSize = UnitToMM(kUnitPixel, 8, dpi);
    textConvert.maxSize = UnitToMM(kUnitPixel, 80, dpi);
}

namespace {

// The settings file as read at start-up or at the last reload, kept in step
// with what the writers save: reading a key never goes to the disk.
struct SettingsFileCopy {
    std::mutex mutex;
    std::optional<ProfileFile> file;
};

SettingsFileCopy& Copy() {
    static SettingsFileCopy copy;
    return copy;
}

// Runs read on the copy, reading the file first when there is none yet or
// the folders have moved since.
template <class Read>
auto WithSettingsFile(Read read) {
    SettingsFileCopy& c = Copy();
    std::lock_guard<std::mutex> lock(c.mutex);
    if (!c.file || c.file->Path() != Folders().settingsFile) {
        c.file.emplace(Folders().settingsFile);
        c.file->Load();
    }
    return read(static_cast<const ProfileFile&>(*c.file));
}

}  // namespace

Settings& CurrentSettings() {
    static Settings settings;
    return settings;
}

void ResetSettings() {
    CurrentSettings() = Settings();
    SettingsFileCopy& c = Copy();
    std::lock_guard<std::mutex> lock(c.mutex);
    c.file.reset();
}

int ToThousandths(double value) {
    double x = value * 1000.0;
    if (std::isnan(x)) return 0;
    double r = std::round(x);
    double cut = std::fabs(x - r) < 1e-6 * std::fmax(1.0, std::fabs(x)) ? r : std::trunc(x);
    if (cut >= static_cast<double>(INT_MAX)) return INT_MAX;
    if (cut <= static_cast<double>(INT_MIN)) return INT_MIN;
    return static_cast<int>(cut);
}

namespace {

// Numbers of a key's text, read as sscanf reads "%d,%d,..." in the C locale:
// blanks before each number, a comma right after each but the last. Returns
// how many were read; each saturates at the 32-bit range.
int ScanInts(std::string_view s, long long* out, int n, std::size_t* stop = nullptr) {
    std::size_t p = 0;
    int count = 0;
    auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
    for (int i = 0; i < n; ++i) {
        if (i > 0) {
            if (p < s.size() && s[p] == ',') ++p;
            else break;
        }
        while (p < s.size() && space(s[p])) ++p;
        bool negative = false;
        if (p < s.size() && (s[p] == '+' || s[p] == '-')) negative = s[p++] == '-';
        std::size_t digits = p;
        long long v = 0;
        while (p < s.size() && s[p] >= '0' && s[p] <= '9') {
            if (v < 100000000000LL) v = v * 10 + (s[p] - '0');
            ++p;
        }
        if (p == digits) break;
        if (negative) v = -v;
        out[count++] = v;
    }
    if (stop) *stop = p;
    return count;
}

int Clamp32(long long v) { return v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : static_cast<int>(v); }

// Exactly `n` numbers (extra text after them is ignored, as sscanf does).
bool ReadInts(const char* key, int* out, int n) {
    std::string text = ReadSetting(kSettingsSection, key);
    long long v[32];
    if (n > 32 || ScanInts(text, v, n) != n) return false;
    for (int i = 0; i < n; ++i) out[i] = Clamp32(v[i]);
    return true;
}

std::string JoinInts(const int* v, int n) {
    std::string s;
    char buf[16];
    for (int i = 0; i < n; ++i) {
        if (i) s += ',';
        auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v[i]);
        s.append(buf, end);
    }
    return s;
}

std::string Thousandths(const double* v, int n) {
    int ints[32];
    for (int i = 0; i < n; ++i) ints[i] = ToThousandths(v[i]);
    return JoinInts(ints, n);
}

std::string Int(long long v) {
    char buf[24];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, end);
}

// Collects the keys of one writer and saves the settings file once. It reads
// the file anew, so that a save keeps what others wrote meanwhile.
class KeyWriter {
public:
    KeyWriter() : file_(Folders().settingsFile) { loaded_ = file_.Load(); }
    KeyWriter& Put(const char* section, const char* key, const std::string& text) {
        ok_ = file_.WriteString(section, key, text) && ok_;
        return *this;
    }
    KeyWriter& Put(const char* key, const std::string& text) { return Put(kSettingsSection, key, text); }
    ProfileFile& File() { return file_; }
    bool Save() {
        if (!loaded_) return false;
        bool saved = !file_.Modified() || file_.Save();
        if (saved) {
            SettingsFileCopy& c = Copy();
            std::lock_guard<std::mutex> lock(c.mutex);
            c.file = std::move(file_);
            loaded_ = false;
        }
        return saved && ok_;
    }

private:
    ProfileFile file_;
    bool loaded_ = false;
    bool ok_ = true;
};

// Face names are UTF-8 in the file and code page 932 in a LOGFONT; a file
// that still holds code page 932 bytes is taken as it is.
std::string FaceToCp932(const std::string& face) {
    if (auto cp = text::Utf8ToCp932(face)) return *cp;
    return text::Cp932ToUtf8(face) ? face : std::string();
}

bool SameAscii(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i] >= 'a' && a[i] <= 'z' ? static_cast<char>(a[i] - 32) : a[i];
        char y = b[i] >= 'a' && b[i] <= 'z' ? static_cast<char>(b[i] - 32) : b[i];
        if (x != y) return false;
    }
    return true;
}

}  // namespace

void ReloadSettingsFile() {
    SettingsFileCopy& c = Copy();
    std::lock_guard<std::mutex> lock(c.mutex);
    c.file.emplace(Folders().settingsFile);
    c.file->Load();
}

std::string ReadSetting(const char* section, const char* key) {
    return WithSettingsFile([&](const ProfileFile& file) { return file.GetString(section, key); });
}

bool WriteSetting(const char* section, const char* key, const char* text) {
    KeyWriter w;
    bool ok = !key ? (text ? false : w.File().DeleteSection(section))
                   : w.File().WriteString(section, key, text ? std::optional<std::string_view>(text) : std::nullopt);
    return w.Save() && ok;
}

bool WriteSection(const char* section, const std::vector<std::pair<std::string, std::string>>& keys) {
    KeyWriter w;
    ProfileFile& file = w.File();
    if (file.Keys(section) == keys && (!keys.empty() || !file.HasSection(section))) return w.Save();
    bool ok = file.DeleteSection(section);
    for (const auto& [key, value] : keys) ok = file.WriteString(section, key, value) && ok;
    return w.Save() && ok;
}

bool ReadWindowPos(WindowPlacement& wp) {
    std::string text = ReadSetting(kPlacementSection, "WindowPos");
    long long v[10];
    if (ScanInts(text, v, 10) != 10) return false;
    wp.length = sizeof(std::uint32_t) * 3 + sizeof(std::int32_t) * 8;
    wp.flags = static_cast<std::uint32_t>(v[0]);
    wp.showCmd = static_cast<std::uint32_t>(v[1]);
    std::int32_t* rest[8] = {&wp.minX, &wp.minY, &wp.maxX, &wp.maxY, &wp.left, &wp.top, &wp.right, &wp.bottom};
    for (int i = 0; i < 8; ++i) *rest[i] = Clamp32(v[i + 2]);
    return true;
}

bool WriteWindowPos(const WindowPlacement& wp) {
    std::string text = Int(wp.flags) + "," + Int(wp.showCmd);
    for (std::int32_t v : {wp.minX, wp.minY, wp.maxX, wp.maxY, wp.left, wp.top, wp.right, wp.bottom})
        text += "," + Int(v);
    return KeyWriter().Put(kPlacementSection, "WindowPos", text).Save();
}

void ReadFontSetting() {
    std::string text = ReadSetting(kSettingsSection, "Font");
    // The limit counts the code page 932 bytes the face buffer holds, not
    // UTF-8: 32 bytes of half-width kana from "vdxffnt.ini" are 96 in UTF-8.
    std::optional<std::string> cp932 = text::Utf8ToCp932(text);
    if (!text.empty() && (cp932 ? cp932->size() : text.size()) <= 63) CurrentSettings().font = text;
}

bool WriteFontSetting(const std::string& face) { return KeyWriter().Put("Font", face).Save(); }

void ReadDefaultSettings() {
    Settings& s = CurrentSettings();
    int v[2];
    if (ReadInts("Unit", v, 1) && v[0] >= 0 && v[0] <= 4) s.unit = v[0];
    if (ReadInts("DPI", v, 1) && v[0] >= 30000 && v[0] <= 2000000) s.dpi = v[0] / 1000.0;
    if (!ReadInts("Speckle", v, 2) || v[0] < 0 || v[0] > 1000000 || v[1] < 0 || v[1] > 1000000) return;
    s.speckleWidth = v[0] / 1000.0;
    s.speckleHeight = v[1] / 1000.0;
    if (ReadInts("LineDeg", v, 1)) s.lineDeg = v[0] / 1000.0;
    if (!ReadSetting(kSettingsSection, "SelTextSize").empty()) {
        if (ReadInts("SelTextSize", v, 2)) {
            double lo = v[0] / 1000.0, hi = v[1] / 1000.0;
            s.selTextMin = lo >= 8 && lo <= 400 ? lo : 8.0;
            s.selTextMax = hi >= 8 && hi <= 400 ? hi : 80.0;
        } else {
            s.selTextMin = 8.0;
            s.selTextMax = 80.0;
        }
    }
    if (!ReadSetting(kSettingsSection, "Edge").empty()) s.edge = ReadInts("Edge", v, 1) && v[0] == 1 ? 1 : 0;
    if (!ReadSetting(kSettingsSection, "Plot").empty()) s.plot = ReadInts("Plot", v, 1) && v[0] == 0 ? 0 : 1;
}

bool WriteDefaultSettings() {
    const Settings& s = CurrentSettings();
    double speckle[2] = {s.speckleWidth, s.speckleHeight};
    double sel[2] = {s.selTextMin, s.selTextMax};
    return KeyWriter()
        .Put("SurveyMode", Int(s.surveyMode))
        .Put("Unit", Int(s.unit))
        .Put("DPI", Int(ToThousandths(s.dpi)))
        .Put("Speckle", Thousandths(speckle, 2))
        .Put("LineDeg", Int(ToThousandths(s.lineDeg)))
        .Put("SelTextSize", Thousandths(sel, 2))
        .Put("Edge", Int(s.edge))
        .Put("Plot", Int(s.plot))
        .Put("WorkDirectory", s.workDirectory)
        .Save();
}

void DefaultLinePitch(int lineType, int out[6]) {
    for (int i = 0; i < 6; ++i) out[i] = 300;
    switch (lineType) {
    case 1: out[0] = 5000, out[1] = 2000; break;
    case 2: out[0] = 1000, out[1] = 1000; break;
    case 3: out[0] = 4000, out[1] = out[2] = out[3] = 1000; break;
    case 4: out[0] = 4000, out[1] = out[2] = out[3] = out[4] = out[5] = 1000; break;
    default: break;
    }
}

void ReadLineSettings() {
    Settings& s = CurrentSettings();
    int widths[16], maxes[15];
    if (!ReadInts("LWidth", widths, 16)) return;
    if (!ReadInts("LWidthMax", maxes, 15)) return;
    for (int n = 0; n < CDashTable::kTypes; ++n) {
        std::string key = "LPitch" + Int(n);
        int pitch[6];
        double lengths[6];
        const bool ok = ReadInts(key.c_str(), pitch, 6);
        for (int j = 0; j < 6; ++j) lengths[j] = pitch[j] / 1000.0;
        // A row the dashed-line renderer could not step along gets the defaults too.
        s.dashes.SetRow(n, ok ? lengths : nullptr);
    }
    int type[2];
    // Width indices 0-15: the width picker offers all sixteen widths.
    if (!ReadInts("LType", type, 2) || type[0] < 0 || type[0] > 4 || type[1] < 0 || type[1] > 15) return;
    for (int i = 0; i < 16; ++i) s.lineWidths.widths[i] = widths[i] / 1000.0;
    for (int i = 0; i < 15; ++i) s.lineWidths.thresholds[i] = maxes[i] / 1000.0;
    s.lineType = type[0];
    s.lineWidthIndex = type[1];
}

bool WriteLineSettings() {
    const Settings& s = CurrentSettings();
    KeyWriter w;
    w.Put("LWidth", Thousandths(s.lineWidths.widths, 16)).Put("LWidthMax", Thousandths(s.lineWidths.thresholds, 15));
    for (int n = 0; n < CDashTable::kTypes; ++n) w.Put(("LPitch" + Int(n)).c_str(), s.dashes.RowSetting(n));
    int type[2] = {s.lineType, s.lineWidthIndex};
    return w.Put("LType", JoinInts(type, 2)).Save();
}

void ReadColorSettings() {
    Settings& s = CurrentSettings();
    if (ReadSetting(kSettingsSection, "Colors").empty()) {
        const int defaults[5] = {0, 0, 4, 12, 0};
        for (int i = 0; i < 5; ++i) s.colors[i] = defaults[i];
    } else {
        int v[5];
        if (!ReadInts("Colors", v, 5)) return;
        for (int i = 0; i < 4; ++i)
            if (v[i] < 0 || v[i] > 14) return;
        for (int i = 0; i < 5; ++i) s.colors[i] = v[i];
    }
    s.paletteFixed[0] = 0;
    s.paletteFixed[1] = 10;
}

bool WriteAllColorSettings() { return KeyWriter().Put("Colors", JoinInts(CurrentSettings().colors, 5)).Save(); }

bool WriteColorSettings() {
    const Settings& s = CurrentSettings();
    KeyWriter w;
    // The stored numbers as the file holds them now, not as read at start.
    std::string stored = w.File().GetString(kSettingsSection, "Colors");
    // The four stored numbers stay; the ones the text lacks come from memory.
    long long v[4];
    int n = stored.empty() ? 0 : ScanInts(stored, v, 4);
    int out[5];
    for (int i = 0; i < 4; ++i) out[i] = i < n ? Clamp32(v[i]) : s.colors[i];
    out[4] = s.colors[4];
    return w.Put("Colors", JoinInts(out, 5)).Save();
}

void ReadDimSettings() {
    Settings& s = CurrentSettings();
    int v[7];
    if (ReadInts("DimnStyle", v, 7)) {
        s.dim.terminal = v[0];
        double* d[6] = {&s.dim.terminalLength, &s.dim.distance,   &s.dim.extension,
                        &s.dim.markerSize,     &s.dim.arrowAngle, &s.dim.slashAngle};
        for (int i = 0; i < 6; ++i) *d[i] = v[i + 1] / 1000.0;
    } else {
        s.dim = DimensionStyle();
    }

    gdi::LOGFONT lf = Settings::DefaultDimensionFont();
    std::string text = ReadSetting(kSettingsSection, "DimnFont");
    long long f[6];
    std::size_t stop = 0;
    if (ScanInts(text, f, 6, &stop) == 6 && stop < text.size() && text[stop] == ',') {
        std::size_t word = text.find_first_not_of(" \t\r\n\v\f", stop + 1);
        if (word != std::string::npos) {
            lf.lfHeight = Clamp32(f[0]);
            lf.lfWidth = Clamp32(f[1]);
            lf.lfWeight = Clamp32(f[2]);
            lf.lfItalic = static_cast<std::uint8_t>(f[3]);
            lf.lfUnderline = static_cast<std::uint8_t>(f[4]);
            lf.lfStrikeOut = static_cast<std::uint8_t>(f[5]);
            std::string face = FaceToCp932(text.substr(text.rfind(',') + 1));
            if (!face.empty()) gdi::SetFaceName(lf, face);
        }
    }
    s.dimFont = lf;
}

bool WriteDimSettings() {
    const Settings& s = CurrentSettings();
    double d[6] = {s.dim.terminalLength, s.dim.distance, s.dim.extension,
                   s.dim.markerSize,     s.dim.arrowAngle, s.dim.slashAngle};
    const gdi::LOGFONT& lf = s.dimFont;
    int f[6] = {lf.lfHeight, lf.lfWidth, lf.lfWeight, lf.lfItalic, lf.lfUnderline, lf.lfStrikeOut};
    std::string face = text::Cp932ToUtf8Lossy(gdi::FaceName(lf));
    return KeyWriter()
        .Put("DimnStyle", Int(s.dim.terminal) + "," + Thousandths(d, 6))
        .Put("DimnFont", JoinInts(f, 6) + "," + face)
        .Save();
}

void ReadHatchSettings() {
    Settings& s = CurrentSettings();
    int v[28];
    const bool empty = ReadSetting(kSettingsSection, "HatchStyle").empty();
    if (!empty && ReadInts("HatchStyle", v, 28)) {
        for (int i = 0; i < 28; ++i) s.hatch[i] = v[i] / 1000.0;
        return;
    }
    const double* list = empty ? kHatchDefaults : kHatchMalformedDefaults;
    for (int i = 0; i < 28; ++i) s.hatch[i] = list[i];
}

bool WriteHatchSettings() { return KeyWriter().Put("HatchStyle", Thousandths(CurrentSettings().hatch, 28)).Save(); }

void ReadConvertSettings() {
    ConvertSettings& c = CurrentSettings().convert;
    if (ReadSetting(kSettingsSection, "Convert").empty()) return;
    int v[8];
    if (!ReadInts("Convert", v, 8)) {
        c = ConvertSettings();
        return;
    }
    c.mapMode = v[0] == 0 || v[0] == 1 ? v[0] : 0;
    c.smoothing = v[1] >= 1 && v[1] <= 10 ? v[1] : 5;
    double width = v[2] / 1000.0;
    c.maxLineWidth = width >= 0.3 && width <= 10 ? width : 5.0;
    c.erase = v[3];
    c.straightenAngle = v[4] / 1000.0;
    c.straightenLength = v[5] / 1000.0;
    c.straightenLines = v[6] == 0 || v[6] == 1 ? v[6] : 0;
    c.promoteAlignments = v[7] == 0 || v[7] == 1 ? v[7] : 0;
}

bool WriteConvertSettings() {
    const ConvertSettings& c = CurrentSettings().convert;
    int v[8] = {c.mapMode,
                c.smoothing,
                ToThousandths(c.maxLineWidth),
                c.erase,
                ToThousandths(c.straightenAngle),
                ToThousandths(c.straightenLength),
                c.straightenLines,
                c.promoteAlignments};
    return KeyWriter().Put("Convert", JoinInts(v, 8)).Save();
}

void ReadTextConvertSettings() {
    TextConvertSettings& t = CurrentSettings().textConvert;
    int v[8];
    if (ReadInts("ConvertText", v, 8)) {
        t.train = v[0];
        t.erase = v[1];
        t.alignment = v[2] / 1000.0;
        t.space = v[3] / 1000.0;
        t.minSize = v[4] / 1000.0;
        t.maxSize = v[5] / 1000.0;
        t.confirm = v[6];
        t.threshold = v[7];
        return;
    }
    double dpi = 0;
    GetDocResolution(dpi);
    t = TextConvertSettings();
    t.minSize = UnitToMM(kUnitPixel, 8, dpi);
    t.maxSize = UnitToMM(kUnitPixel, 80, dpi);
}

bool WriteTextConvertSettings() {
    const TextConvertSettings& t = CurrentSettings().textConvert;
    int v[8] = {t.train,
                t.erase,
                ToThousandths(t.alignment),
                ToThousandths(t.space),
                ToThousandths(t.minSize),
                ToThousandths(t.maxSize),
                t.confirm,
                t.threshold};
    return KeyWriter().Put("ConvertText", JoinInts(v, 8)).Save();
}

void ReadParamFileName() {
    Settings& s = CurrentSettings();
    s.paramFileName = Folders().userFolder + "default.cnv";
    // The whole value: paths may hold blanks (the profile trims its ends).
    std::string text = ReadSetting(kSettingsSection, "ParamFileName");
    if (!text.empty()) s.paramFileName = text;
}

void ReadWorkDirectory() {
    std::string text = ReadSetting(kSettingsSection, "WorkDirectory");
    if (text.empty()) text = kNoWorkFolder;
    else if (text.back() != '/' && text.back() != '\\') text += '/';
    CurrentSettings().workDirectory = text;
}

bool WriteWorkDirectory(const std::string& folder) { return KeyWriter().Put("WorkDirectory", folder).Save(); }

void ReadPointModeSettings() {
    Settings& s = CurrentSettings();
    std::string text = ReadSetting(kSettingsSection, "PntMode");
    if (!text.empty()) {
        long long v[3];
        int n = ScanInts(text, v, 3);
        if (n > 0) s.pointMode.on = Clamp32(v[0]);
        if (n > 1) s.pointMode.searchSize = Clamp32(v[1]);
        if (n > 2) s.pointMode.kinds = static_cast<std::uint32_t>(v[2]);
    }
    int deg;
    if (ReadInts("LineDeg", &deg, 1)) s.lineDeg = deg / 1000.0;
}

bool WritePointModeSettings() {
    const Settings& s = CurrentSettings();
    std::string mode = Int(s.pointMode.on) + "," + Int(s.pointMode.searchSize) + "," + Int(s.pointMode.kinds);
    return KeyWriter().Put("PntMode", mode).Put("LineDeg", Int(ToThousandths(s.lineDeg))).Save();
}

void ReadTextStack(std::vector<std::string>& items) {
    long long count = 0;
    std::vector<std::pair<std::string, std::string>> keys;
    WithSettingsFile([&](const ProfileFile& file) {
        if (ScanInts(file.GetString(kTextStackSection, "TStackCount"), &count, 1) != 1) count = 0;
        keys = file.Keys(kTextStackSection);
    });
    // Walk the keys there are rather than the count the file claims.
    std::vector<std::pair<long long, std::string>> found;
    for (auto& [key, value] : keys) {
        if (key.size() <= 10 || key[10] == '0' || !SameAscii(key.substr(0, 10), "TStackItem")) continue;
        long long n = 0;
        auto [end, ec] = std::from_chars(key.data() + 10, key.data() + key.size(), n);
        if (ec != std::errc() || end != key.data() + key.size() || n < 1 || n > count) continue;
        if (!value.empty()) found.emplace_back(n, std::move(value));
    }
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto& f : found) items.push_back(std::move(f.second));
}

bool WriteTextStack(const std::vector<std::string>& items) {
    KeyWriter w;
    w.File().DeleteSection(kTextStackSection);
    w.Put(kTextStackSection, "TStackCount", Int(static_cast<long long>(items.size())));
    for (std::size_t i = 0; i < items.size(); ++i)
        if (!items[i].empty()) w.Put(kTextStackSection, ("TStackItem" + Int(static_cast<long long>(i + 1))).c_str(), items[i]);
    return w.Save();
}

bool ReadDialogPos(int& x, int& y) {
    std::string text = ReadSetting(kStatesSection, "DialogPos0");
    if (text.empty()) return false;
    long long v[2];
    int n = ScanInts(text, v, 2);
    if (n > 0) x = Clamp32(v[0]);
    if (n > 1) y = Clamp32(v[1]);
    return true;
}

bool WriteDialogPos(int x, int y) { return KeyWriter().Put(kStatesSection, "DialogPos0", Int(x) + "," + Int(y)).Save(); }

void ReadAllSettings() {
    ReadFontSetting();
    ReadDefaultSettings();
    ReadLineSettings();
    ReadColorSettings();
    ReadDimSettings();
    ReadHatchSettings();
    ReadConvertSettings();
    ReadTextConvertSettings();
    ReadWorkDirectory();
    ReadParamFileName();
}

void InitSettings(const std::string& dataFolder, const std::string& userFolder) {
    std::string data = dataFolder.empty() ? FindDataFolder() : dataFolder;
    std::string user = userFolder.empty() ? DefaultUserFolder(data) : userFolder;
    MakeUserFolder(data, user);
    ReloadSettingsFile();
    LoadPaperSettings();
    LoadDxfFontName();
    ReadPointModeSettings();
}

}  // namespace tw::settings
