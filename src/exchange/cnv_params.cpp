// Conversion parameters and their ".cnv" files through the profile layer.
#include "exchange/cnv_params.h"

#include <charconv>
#include <climits>
#include <cmath>

#include "platform/profile/profile.h"
#include "settings/settings.h"

namespace tw::exchange {

namespace {

// Keeps one program-wide set of conversion parameters, with the path and resolution that belong to
// it, and moves it to and from an INI-style profile. On the way in, ReadCnvParams passes each
// value through Reader, which clamps it or falls back to a default; on the way out, WriteCnvParams
// formats the record under the same keys. The accessors return references into the single static
// state, so a change through one is seen by every caller, and nothing here locks it. Reading
// overlays the current record rather than starting afresh, so some fields survive from the file
// read before.
struct CnvState {
    CnvParamRecord params;
    std::string path;
    double resolution = 0;
};

CnvState& State() {
    static CnvState state;
    return state;
}

constexpr const char* kParam = "CNVPARAM";
constexpr const char* kSingle = "CNVSINGLE";
constexpr const char* kMulti = "CNVMULTI";

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// atof in the C locale on at most 29 characters: 0 when the text does not
// begin with a number.
double ParseDouble(std::string text) {
    // Text past 29 characters is dropped before parsing, so a longer number loses its tail digits.
    if (text.size() > 29) text.resize(29);
    const char* p = text.data();
    const char* end = p + text.size();
    while (p < end && IsSpace(*p)) ++p;
    // The sign is taken by hand because std::from_chars does not accept a leading plus.
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-')) negative = *p++ == '-';
    // from_chars accepts a minus itself, so without this test "+-1" would come out as -1 and "--1"
    // as 1.
    if (p < end && *p == '-') return 0;  // "--1"
    double v = 0;
    // Text after the number is ignored ("2.5mm" gives 2.5). A number too large for a double is an
    // error here and gives 0, not infinity.
    if (std::from_chars(p, end, v).ec != std::errc()) return 0;
    return negative ? -v : v;
}

// atoi in the C locale, saturating at the 32-bit range.
std::int32_t ParseInt(std::string text) {
    if (text.size() > 29) text.resize(29);
    std::size_t p = 0;
    while (p < text.size() && IsSpace(text[p])) ++p;
    bool negative = false;
    if (p < text.size() && (text[p] == '+' || text[p] == '-')) negative = text[p++] == '-';
    long long v = 0;
    // Once v passes INT_MAX further digits are skipped, so it stays below 21474836480 and cannot
    // overflow a long long, even with 29 digits.
    for (; p < text.size() && text[p] >= '0' && text[p] <= '9'; ++p)
        if (v <= INT_MAX) v = v * 10 + (text[p] - '0');
    if (negative) v = -v;
    return static_cast<std::int32_t>(v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : v);
}

std::int32_t Clamp(std::int32_t v, std::int32_t lo, std::int32_t hi) { return v < lo ? lo : v > hi ? hi : v; }
// NaN, infinity and negative values become 0, so a stored length is finite and not below zero.
double Length(double v) { return std::isfinite(v) && v > 0 ? v : 0.0; }

// The values the file reader stores, each brought into the range its users
// index with; keys that are missing keep the documented behaviour.
class Reader {
public:
    explicit Reader(const ProfileFile& file) : file_(file) {}

    // The low eight bits are taken before clamping: 256 becomes 0, and -1 becomes 255, which a
    // range of 0 to 1 then turns into 1. A missing key leaves the field alone.
    void Byte(const char* section, const char* key, std::uint8_t& field, int lo = 0, int hi = 255) {
        if (!file_.HasKey(section, key)) return;
        field = static_cast<std::uint8_t>(Clamp(file_.GetInt(section, key, field) & 0xFF, lo, hi));
    }
    void Int(const char* section, const char* key, std::int32_t& field, std::int32_t lo = INT_MIN,
             std::int32_t hi = INT_MAX) {
        if (file_.HasKey(section, key)) field = Clamp(file_.GetInt(section, key, field), lo, hi);
    }
    // A key whose missing value is a fixed default rather than the current value.
    void IntOr(const char* section, const char* key, std::int32_t& field, std::int32_t missing,
               std::int32_t lo = INT_MIN, std::int32_t hi = INT_MAX) {
        field = file_.HasKey(section, key) ? Clamp(file_.GetInt(section, key, missing), lo, hi) : missing;
    }
    // There is no HasKey test here, unlike in Byte and Int: the caller's field is overwritten in
    // any case, with 0 where the text does not begin with a number.
    double Double(const char* section, const std::string& key) {
        return Length(ParseDouble(file_.GetString(section, key)));
    }
    std::int32_t Colour(const std::string& key) { return Clamp(ParseInt(file_.GetString(kParam, key)), 0, 6); }

private:
    const ProfileFile& file_;
};

// The long long parameter makes the byte fields print as numbers, not characters. The longest
// value takes 20 characters, so the buffer suffices.
std::string Text(long long v) {
    char buf[24];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, end);
}

// The largest double has 309 digits before the point; with sign, point and six decimals that is
// 317 characters, within the buffer.
std::string Fixed6(double v) {
    char buf[400];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 6);
    return ec == std::errc() ? std::string(buf, end) : std::string("0.000000");
}

}  // namespace

CnvParamRecord& CnvParams() { return State().params; }
std::string& CnvParamPath() { return State().path; }
double& CnvResolution() { return State().resolution; }
void ResetCnvParams() {
    // This also empties the path, so the next LoadDefaultCnvParam takes it from the settings
    // again. The assignment is in place: references handed out earlier stay valid.
    State() = CnvState{};
}

void ReadCnvParamFile(const std::string& path) {
    ProfileFile file(path);
    file.Load();
    ReadCnvParams(file);
}

void ReadCnvParams(const ProfileFile& file) {
    CnvParamRecord& p = CnvParams();
    Reader r(file);
    r.Byte(kParam, "SEPLAYER", p.SEPLAYER);
    r.Int(kParam, "CNVTYPE", p.CNVTYPE, 0, 3);
    r.Byte(kParam, "ENABLELAYER", p.ENABLELAYER);
    r.Byte(kParam, "CNVUNIT", p.CNVUNIT);
    // Keys count from 1 and the arrays from 0: LAYERWIDTH16 lands in LAYERWIDTH[15].
    for (int n = 1; n <= 16; ++n) {
        p.LAYERWIDTH[n - 1] = r.Double(kParam, "LAYERWIDTH" + Text(n));
        p.LAYERCOL[n - 1] = r.Colour("LAYERCOL" + Text(n));
    }
    r.Byte(kParam, "SEPARC", p.SEPARC);
    r.Byte(kParam, "SEPARROW", p.SEPARROW);
    r.IntOr(kParam, "POLYCUT", p.POLYCUT, 0);
    r.IntOr(kParam, "POLYCUTNUM", p.POLYCUTNUM, 2, 2, INT_MAX);
    r.IntOr(kParam, "OUTRASTIMAGE", p.OUTRASTIMAGE, 0);
    r.IntOr(kParam, "OUTBLOCK", p.OUTBLOCK, 0);
    r.Byte(kSingle, "VECTONLY", p.VECTONLY);
    r.Byte(kMulti, "USEFILLTER", p.USEFILLTER);
    p.FILLTERHEIGHT = r.Double(kMulti, "FILLTERHEIGHT");
    p.FILLTERWIDTH = r.Double(kMulti, "FILLTERWIDTH");
    r.Byte(kMulti, "CNVMODE", p.CNVMODE, 0, 1);
    // The range holds for a value from the file; with the key missing, the 0 of a fresh record
    // stays.
    r.Int(kMulti, "CNVSMOOTH", p.CNVSMOOTH, 1, 9);
    p.MAXLINEWIDTH = r.Double(kMulti, "MAXLINEWIDTH");
    r.IntOr(kMulti, "OUTTYPE", p.OUTTYPE, 0, 0, 5);
}

bool WriteCnvParamFile(const std::string& path) {
    ProfileFile f(path);
    // The profile is loaded before the keys are set in it, and Save is reached only when every key
    // was accepted.
    if (!f.Load()) return false;
    return WriteCnvParams(f) && f.Save();
}

bool WriteCnvParams(ProfileFile& f) {
    const CnvParamRecord& p = CnvParams();
    bool ok = true;
    auto put = [&](const char* section, const std::string& key, const std::string& value) {
        // WriteString stands before "&& ok" so that the remaining keys are still set after one has
        // failed.
        ok = f.WriteString(section, key, value) && ok;
    };
    put(kParam, "SEPLAYER", Text(p.SEPLAYER));
    put(kParam, "CNVTYPE", Text(p.CNVTYPE));
    put(kParam, "ENABLELAYER", Text(p.ENABLELAYER));
    put(kParam, "CNVUNIT", Text(p.CNVUNIT));
    // Six decimals are kept, so a width below 0.0000005 reads back as 0.
    for (int n = 1; n <= 16; ++n) put(kParam, "LAYERWIDTH" + Text(n), Fixed6(p.LAYERWIDTH[n - 1]));
    for (int n = 1; n <= 16; ++n) put(kParam, "LAYERCOL" + Text(n), Text(p.LAYERCOL[n - 1]));
    put(kParam, "SEPARC", Text(p.SEPARC));
    put(kParam, "SEPARROW", Text(p.SEPARROW));
    put(kParam, "POLYCUT", Text(p.POLYCUT));
    put(kParam, "POLYCUTNUM", Text(p.POLYCUTNUM));
    put(kParam, "OUTRASTIMAGE", Text(p.OUTRASTIMAGE));
    put(kParam, "OUTBLOCK", Text(p.OUTBLOCK));
    put(kSingle, "VECTONLY", Text(p.VECTONLY));
    put(kMulti, "USEFILLTER", Text(p.USEFILLTER));
    put(kMulti, "FILLTERHEIGHT", Fixed6(p.FILLTERHEIGHT));
    put(kMulti, "FILLTERWIDTH", Fixed6(p.FILLTERWIDTH));
    put(kMulti, "CNVMODE", Text(p.CNVMODE));
    put(kMulti, "CNVSMOOTH", Text(p.CNVSMOOTH));
    put(kMulti, "MAXLINEWIDTH", Fixed6(p.MAXLINEWIDTH));
    put(kMulti, "OUTTYPE", Text(p.OUTTYPE));
    return ok;
}

void LoadDefaultCnvParam() {
    if (CnvParamPath().empty()) CnvParamPath() = settings::CurrentSettings().paramFileName;
    ReadCnvParamFile(CnvParamPath());
}

}  // namespace tw::exchange
