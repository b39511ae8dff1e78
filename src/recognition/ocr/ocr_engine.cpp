/*
 * Drives a character recognition library that is opened at run time: entry points are looked up by
 * name at each call, and a missing one gives 0 or does nothing. Init has to succeed first; then an
 * image is loaded and turned, the region and the other parameters in params_ are passed as a byte
 * block by Recog, and GetResult copies the records and builds text lines from them. Rerecognize
 * runs this whole sequence again with changed parameters. The rest keeps the parameters in the
 * settings, captures a drawing as a black and white bitmap, and feeds corrected words to the user
 * dictionary.
 */
#include "recognition/ocr/ocr_engine.h"

#include <dlfcn.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <optional>

#include "platform/gdi/bitmap_surface.h"
#include "platform/message/message_sink.h"
#include "platform/ocr/ocr_records.h"
#include "platform/ocr/ocrsys.h"
#include "platform/profile/profile.h"
#include "platform/text/cp932.h"
#include "settings/app_folders.h"
#include "settings/registry_values.h"

namespace tw::ocr {

namespace {

// The 23 registry values in their stored order.
constexpr const char* kNames[23] = {
    "PRM_REGION",      "PRM_MODE",       "PRM_STYLE",      "PRM_DANGUMI",     "PRM_KASURE",      "PRM_WORD_CHECK",
    "PRM_CHAR_KIND",   "PRM_CHAR_ALL",   "PRM_CHAR_SYMBOL", "PRM_CHAR_ALPHA", "PRM_CHAR_NUMBER", "PRM_CHAR_HIRA",
    "PRM_CHAR_KATA",   "PRM_CHAR_KANJI1", "PRM_CHAR_KANJI2", "PRM_SPACE_CHAR", "PRM_SPACE_LINE",  "PRM_CR_INS",
    "PRM_CR_DERIMIT",  "PRM_HALF_SYMBOL", "PRM_HALF_ALPHA", "PRM_HALF_NUM",    "PRM_HALF_KATA"};
// Values 0 to 20 are copied from the machine key; the last two are not.
constexpr int kCopiedValues = 21;

// The class values and their bits; "PRM_CHAR_ALL" stands for all seven.
struct ClassValue {
    const char* name;
    std::uint16_t bits;
};
// The seven single bits add up to 127: 1 + 2 + 4 + 8 + 16 + 32 + 64.
constexpr ClassValue kClasses[8] = {{"PRM_CHAR_ALL", 127},   {"PRM_CHAR_SYMBOL", 1}, {"PRM_CHAR_ALPHA", 2},
                                    {"PRM_CHAR_NUMBER", 4},  {"PRM_CHAR_HIRA", 8},   {"PRM_CHAR_KATA", 16},
                                    {"PRM_CHAR_KANJI1", 32}, {"PRM_CHAR_KANJI2", 64}};

// The result points into p and lives as long as p. The eight class names have no field of their
// own and give null, which is how SaveSettings tells them from the other values.
std::uint16_t* FieldOf(OcrRecogParams& p, std::string_view name) {
    struct F {
        const char* name;
        std::uint16_t OcrRecogParams::*field;
    };
    static const F fields[] = {{"PRM_REGION", &OcrRecogParams::region},
                               {"PRM_MODE", &OcrRecogParams::mode},
                               {"PRM_STYLE", &OcrRecogParams::style},
                               {"PRM_DANGUMI", &OcrRecogParams::dangumi},
                               {"PRM_KASURE", &OcrRecogParams::kasure},
                               {"PRM_WORD_CHECK", &OcrRecogParams::wordCheck},
                               {"PRM_CHAR_KIND", &OcrRecogParams::charKind},
                               {"PRM_SPACE_CHAR", &OcrRecogParams::spaceChar},
                               {"PRM_SPACE_LINE", &OcrRecogParams::spaceLine},
                               {"PRM_CR_INS", &OcrRecogParams::crIns},
                               {"PRM_CR_DERIMIT", &OcrRecogParams::crDerimit},
                               {"PRM_HALF_SYMBOL", &OcrRecogParams::halfSymbol},
                               {"PRM_HALF_ALPHA", &OcrRecogParams::halfAlpha},
                               {"PRM_HALF_NUM", &OcrRecogParams::halfNum},
                               {"PRM_HALF_KATA", &OcrRecogParams::halfKata}};
    for (const F& f : fields)
        if (name == f.name) return &(p.*f.field);
    return nullptr;
}

// A stored value that reads as a number; a value that does not is treated as unreadable.
std::optional<long long> Number(const std::optional<std::string>& text) {
    // Base 0 lets the prefix choose the base: "0x10" reads as 16 and "010" as 8. "12a" and numbers
    // out of range are rejected, so the caller keeps its default.
    if (!text || text->empty()) return std::nullopt;
    errno = 0;
    char* end = nullptr;
    const long long v = std::strtoll(text->c_str(), &end, 0);
    if (errno != 0 || end == text->c_str() || *end != '\0') return std::nullopt;
    return v;
}

// The cast is unchecked, so Fn has to match the library's real signature. A null module gives
// null, which lets callers test one pointer for both cases.
template <class Fn>
Fn Lookup(void* module, const char* name) {
    return module ? reinterpret_cast<Fn>(::dlsym(module, name)) : nullptr;
}

}  // namespace

void OcrRecogParams::SetDefaults() {
    *this = OcrRecogParams{};
    // Only fields that differ from the struct's own initial values need a line here; the reset
    // above takes care of the rest, the region included.
    region = 1;
    mode = 1;
    style = 2;
    wordCheck = 1;
    charKind = 1;
    classes = 127;
    crIns = 1;
    crDerimit = 1;
    spaceChar = 1;
    spaceLine = 1;
    halfAlpha = 1;
    halfNum = 1;
}

// The layout is fixed by position: four 32-bit edges in bytes 0-15, then sixteen 16-bit fields in
// bytes 16-47, and zeros after that. The order of the array is part of the layout and is not that
// of kNames; classes, at index 7, lands at byte 16 + 2 * 7 = 30.
std::vector<std::uint8_t> OcrRecogParams::Bytes() const {
    std::vector<std::uint8_t> b(ocrsys::kParamsBytes, 0);
    ocrsys::detail::PutI32(&b[0], left);
    ocrsys::detail::PutI32(&b[4], top);
    ocrsys::detail::PutI32(&b[8], right);
    ocrsys::detail::PutI32(&b[12], bottom);
    const std::uint16_t all[16] = {region,  mode,      style,     dangumi,   kasure,     wordCheck,
                                   charKind, classes,  crIns,     crDerimit, spaceChar,  spaceLine,
                                   halfSymbol, halfAlpha, halfNum, halfKata};
    for (int i = 0; i < 16; ++i) ocrsys::detail::PutU16(&b[16 + 2 * i], all[i]);
    return b;
}

COcrEngine::COcrEngine() = default;

COcrEngine::~COcrEngine() {
    result_.clear();
    // End calls into the library, so it has to come before dlclose.
    if (initialised_) End();
    if (module_) ::dlclose(module_);
}

// A path set in libraryPath_ wins over the install folder. The result is empty when there is no
// install folder, which Init treats as a failed load.
std::string COcrEngine::LibraryPath() const {
    if (!libraryPath_.empty()) return libraryPath_;
    std::string folder;
    if (settings::GetInstallFolder(folder) == 0) return {};
    return folder + "/libocrsys.so";
}

// The folder is joined without a separator, so userFolder has to end with its own slash.
std::string COcrEngine::UserDicPath() { return settings::Folders().userFolder + "Ocrsys/DIC/UserWord.dic"; }

void* COcrEngine::Entry(const char* name) const { return module_ ? ::dlsym(module_, name) : nullptr; }

// Can be called again after End. When the library cannot be opened, an earlier handle stays in
// place; the reason is kept in startFailure_ for ReportStartFailure.
int COcrEngine::Init() {
    startFailure_.clear();
    startFailureShown_ = false;
    const std::string path = LibraryPath();
    // RTLD_NOW resolves the library's functions at once, so an unresolved one fails here, where it
    // can be reported, and not in the middle of a later call.
    void* module = path.empty() ? nullptr : ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        // dlerror describes the last dl call, so it is asked only when dlopen really ran.
        const char* why = path.empty() ? nullptr : ::dlerror();
        startFailure_ = "OCRライブラリ libocrsys.so を読み込めません。";
        if (why) startFailure_ += std::string("\n（") + why + "）";
        return 0;
    }
    // The loader counts the opens: dropping the earlier handle keeps one.
    if (module_) ::dlclose(module_);
    module_ = module;
    auto fn = Lookup<int (*)(int*)>(module_, "YndInit");
    if (!fn) return 0;
    int err = 0;
    initialised_ = fn(&err) != 0 ? 1 : 0;
    if (!initialised_) startFailure_ = LibraryStartError();
    return initialised_;
}

// The text is copied into a string, so it does not depend on the library's buffer. Without the
// entry point or a text it is empty, and ReportStartFailure then has nothing to show.
std::string COcrEngine::LibraryStartError() const {
    auto fn = Lookup<const char* (*)(int*)>(module_, "YndStartError");
    int err = 0;
    const char* text = fn ? fn(&err) : nullptr;
    return text ? text : "";
}

// True means that a failure is on record, whether or not the box appeared this time. The box is
// shown once until Init clears the flag, so repeated attempts to use the engine do not repeat it.
bool COcrEngine::ReportStartFailure() {
    if (startFailure_.empty()) return false;
    if (!startFailureShown_)
        message::MessageBox("文字認識を開始できませんでした。\n" + startFailure_, message::MB_OK | message::MB_ICONERROR);
    startFailureShown_ = true;
    return true;
}

// The library stays open, so Init can start it again. The copied records in result_ are kept too.
void COcrEngine::End() {
    if (auto fn = Lookup<int (*)(int*)>(module_, "YndEnd")) {
        int err = 0;
        fn(&err);
    }
    FreeResult();
    initialised_ = 0;
}

int COcrEngine::LoadImage(const std::string& path, int mode) {
    auto fn = Lookup<int (*)(const char*, std::uint16_t, std::uint16_t*, int, int*)>(module_, "YndLoadImage");
    if (!fn) return 0;
    std::uint16_t pages = 0;
    int err = 0;
    return fn(path.c_str(), static_cast<std::uint16_t>(mode), &pages, 0, &err);
}

// Angles from 180 up become negative first: 350 turns into -10 and gives a single step of 10,
// while 260 turns into -100 and gives steps of 45, 45 and 10. An angle of 0, or 360 after that
// change, means the stored skewAngle_; if this is 0 as well, the library is called once with 0.
int COcrEngine::SkewImage(double angle) {
    auto fn = Lookup<int (*)(double, int, int*)>(module_, "YndSkewImage");
    if (!fn) return 0;
    int err = 0;
    if (angle >= 180) angle -= 360;
    if (angle == 0) angle = skewAngle_;
    if (angle == 0) return fn(0.0, 0, &err);
    // Whole degrees only, turned back by the skew in steps of at most 45.
    long long n = static_cast<long long>(-angle);
    // Stays 1 when the angle is below one degree and neither loop runs; otherwise it holds the
    // result of the last step.
    int result = 1;
    // One direction only: the last step of a positive run would leave n
    // negative and must not start turning back.
    const bool positive = n > 0;
    while (positive && n > 0) {
        result = fn(static_cast<double>(std::min<long long>(n, 45)), 0, &err);
        n -= 45;
    }
    while (!positive && n < 0) {
        result = fn(static_cast<double>(std::max<long long>(n, -45)), 0, &err);
        n += 45;
    }
    return result;
}

void COcrEngine::FreeImage() {
    if (auto fn = Lookup<int (*)(int*)>(module_, "YndFreeImage")) {
        int err = 0;
        fn(&err);
    }
}

// Only stores the edges; they reach the library with the next Recog.
void COcrEngine::SetRegion(int left, int top, int right, int bottom) {
    params_.left = left;
    params_.top = top;
    params_.right = right;
    params_.bottom = bottom;
}

int COcrEngine::Recog() {
    auto fn = Lookup<int (*)(int, const void*, int, int*)>(module_, "YndRecog");
    if (!fn) return 0;
    const std::vector<std::uint8_t> bytes = params_.Bytes();
    int err = 0;
    const int result = fn(1, bytes.data(), 0, &err);
    // The reason is fetched right after the failed call, so that the caller can show it with
    // ReportStartFailure.
    if (!result) startFailure_ = LibraryStartError();
    return result;
}

// The new records are built aside, so a failure before the swap leaves the earlier result and its
// lines untouched. skewAngle_ and the image offsets go into the lines, so they have to be set
// before this call.
int COcrEngine::GetResult() {
    auto fn = Lookup<OcrsysResult* (*)(int, int*)>(module_, "YndGetResult");
    if (!fn) return 0;
    int err = 0;
    const OcrsysResult* block = fn(2, &err);
    // A block without data is accepted when its size is 0: that is an empty result, and the
    // function still returns 1.
    if (!block || (!block->data && block->size != 0)) return 0;
    // The records are copied: the library may drop its block at any later call.
    const std::size_t count = (block->size / ocrsys::kRecordBytes) % 65536;
    std::vector<OcrCharRecord> records(count);
    const auto* bytes = static_cast<const std::uint8_t*>(block->data);
    for (std::size_t i = 0; i < count; ++i) {
        const ocrsys::OcrRecord r = ocrsys::ReadRecord(bytes + i * ocrsys::kRecordBytes);
        records[i].code = r.code;
        records[i].alternatives = r.alternatives;
        records[i].left = r.left;
        records[i].top = r.top;
        records[i].right = r.right;
        records[i].bottom = r.bottom;
    }
    // The lines made from the old records are dropped before those records are replaced.
    lines_.Clear();
    result_ = std::move(records);
    hasResult_ = true;
    lines_.Build(result_, static_cast<int>(skewAngle_), offsetX_, offsetY_);
    return 1;
}

// Releases only the library's block; result_ and lines_ are copies and stay usable.
void COcrEngine::FreeResult() {
    if (auto fn = Lookup<int (*)(int*)>(module_, "YndFreeResult")) {
        int err = 0;
        fn(&err);
    }
}

int COcrEngine::CheckUsrDic(const std::string& path) {
    auto fn = Lookup<int (*)(const char*, int, int*)>(module_, "YndCheckUsrDic");
    int err = 0;
    return fn ? fn(path.c_str(), 3, &err) : 0;
}

int COcrEngine::CreateUsrDic(const std::string& path) {
    auto fn = Lookup<int (*)(const char*, int, int*)>(module_, "YndCreateUsrDic");
    int err = 0;
    return fn ? fn(path.c_str(), 3, &err) : 0;
}

int COcrEngine::LoadUsrWrdDic(const std::string& path) {
    auto fn = Lookup<int (*)(const char*, int*)>(module_, "YndLoadUsrWrdDic");
    int err = 0;
    return fn ? fn(path.c_str(), &err) : 0;
}

int COcrEngine::AppendUsrWord(const std::string& word) {
    auto fn = Lookup<int (*)(const char*, std::int32_t*, int*)>(module_, "YndAppendUsrWord");
    std::int32_t existing = 0;
    int err = 0;
    return fn ? fn(word.c_str(), &existing, &err) : 0;
}

void COcrEngine::UnloadUsrWrdDic() {
    if (auto fn = Lookup<int (*)(int*)>(module_, "YndUnloadUsrWrdDic")) {
        int err = 0;
        fn(&err);
    }
}

// Returns 1 when a dictionary file may be used. For an existing file any non-zero recreate
// replaces one that fails the check, while 0 keeps it; a missing file is created only when
// recreate is exactly 1. Call it after Init: CheckUsrDic also returns 0 without a library, and 0
// counts as a failed check here.
int COcrEngine::EnsureUserDic(const std::string& path, int recreate) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::file_status st = fs::status(path, ec);
    if (fs::exists(st)) {
        if (fs::is_directory(st)) return 0;
        if (CheckUsrDic(path) != 0 || recreate == 0) return 1;
        if (!fs::remove(path, ec)) return 0;
        return CreateUsrDic(path);
    }
    return recreate == 1 ? CreateUsrDic(path) : 0;
}

// Lines marked for learning are widened and cut at the two-byte code 0x8140, the full-width space.
// The results of the single words are not collected, so the return value is 1 in any case.
int COcrEngine::RegisterUserWords(const COcrLines& lines) {
    for (int i = 0; i < lines.GetLineCount(); ++i) {
        if (!lines.GetLearn(i)) continue;
        const char* text = lines.GetLineText(i);
        if (!text) continue;
        const std::string full = ToFullWidth(text);
        std::string word;
        for (std::size_t k = 0; k < full.size();) {
            const auto c = static_cast<unsigned char>(full[k]);
            // Two-byte characters are taken as a whole, so that a second byte is never examined as
            // a character of its own. The variable text does not hide the namespace here, because
            // a name before :: is looked up only among namespaces and types.
            if (text::IsLeadByte932(c) && k + 1 < full.size()) {
                if (c == 0x81 && static_cast<unsigned char>(full[k + 1]) == 0x40) {
                    AppendUsrWord(word);
                    word.clear();
                } else {
                    word.append(full, k, 2);
                }
                k += 2;
            } else {
                word += full[k];
                ++k;
            }
        }
        // The last word has no space behind it and is handed over here.
        AppendUsrWord(word);
    }
    return 1;
}

int COcrEngine::CaptureRegion(const RegionDraw& draw, int left, int top, int right, int bottom) {
    // Widened before subtracting, since the difference of two int edges can exceed an int.
    const long long w = static_cast<long long>(right) - left, h = static_cast<long long>(bottom) - top;
    // The old bitmap and its extent go first, so each failure below leaves an empty bitmap of size
    // 0 by 0. The offsets change only on success.
    bitmap_ = gdi::Dib{};
    extentW_ = extentH_ = 0;
    if (w <= 0 || h <= 0 || w > 1000000 || h > 1000000) return 0;
    gdi::Dib dib;
    dib.width = static_cast<std::int32_t>(w);
    dib.height = static_cast<std::int32_t>(h);
    dib.bitCount = 1;
    // Index 0 is black and 1 is white, so the zeroed bits are an all-black image until the fill
    // below makes it white paper.
    dib.palette = {gdi::RGBQUAD{0, 0, 0, 0}, gdi::RGBQUAD{255, 255, 255, 0}};
    try {
        dib.bits.assign(static_cast<std::size_t>(dib.Stride()) * static_cast<std::size_t>(h), 0);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    std::unique_ptr<gdi::BitmapSurface> surface = gdi::MakeMonoSurface(dib);
    if (!surface) return 0;
    surface->GetDc().PatBlt(0, 0, dib.width, dib.height, gdi::WHITENESS);
    if (draw) draw(surface->GetDc(), left, top, right, bottom);
    if (!surface->Flush()) return 0;
    // Flushed and released before the move, because the surface was made on dib.
    surface.reset();
    bitmap_ = std::move(dib);
    extentW_ = bitmap_.width;
    extentH_ = bitmap_.height;
    // The negated corner: a region starting at left 120 gives the offset -120.
    offsetX_ = -left;
    offsetY_ = -top;
    return 1;
}

void COcrEngine::GetImageExtent(int* width, int* height) const {
    if (width) *width = extentW_;
    if (height) *height = extentH_;
}

void COcrEngine::GetImageOffset(int* x, int* y) const {
    if (x) *x = offsetX_;
    if (y) *y = offsetY_;
}

void COcrEngine::SetImageOffset(int x, int y) {
    offsetX_ = x;
    offsetY_ = y;
}

void COcrEngine::SelectAllCharKinds() {
    params_.charKind = 1;
    params_.classes = 127;
    params_.halfSymbol = 0;
}

// Class bits 7 are symbols 1, letters 2 and digits 4.
void COcrEngine::SelectAlnumCharKinds() {
    params_.charKind = 2;
    params_.classes = 7;
    params_.halfSymbol = 1;
}

// The defaults are set first, so a value that is missing or not a number keeps its default.
// Without a user key the first 21 values are copied from the machine key; without either key the
// defaults stand alone.
void COcrEngine::LoadSettings() {
    params_.SetDefaults();
    if (!settings::RegistryKeyExists(kOcrKey)) {
        if (!settings::MachineRegistryKeyExists(kOcrKey)) return;
        if (!settings::CreateRegistryKey(kOcrKey)) return;
        for (int i = 0; i < kCopiedValues; ++i)
            if (std::optional<std::string> v = settings::ReadMachineRegistryValue(kOcrKey, kNames[i]))
                settings::WriteRegistryString(kOcrKey, kNames[i], *v);
    }
    ProfileFile file(settings::Folders().registryFile);
    file.Load();
    auto read = [&](const char* name) -> std::optional<long long> {
        if (!file.HasKey(kOcrKey, name)) return std::nullopt;
        return Number(file.GetString(kOcrKey, name));
    };
    // Class names have no field and are passed over here. Only the low 16 bits of a number are
    // kept, so 65537 becomes 1.
    for (const char* name : kNames)
        if (std::uint16_t* field = FieldOf(params_, name))
            if (std::optional<long long> v = read(name)) *field = static_cast<std::uint16_t>(*v & 0xFFFF);
    params_.classes = 127;
    for (const ClassValue& c : kClasses)
        if (std::optional<long long> v = read(c.name); v && *v != 0) params_.classes |= c.bits;
}

void COcrEngine::SaveSettings() {
    if (!settings::RegistryKeyExists(kOcrKey)) return;
    ProfileFile file(settings::Folders().registryFile);
    // Without this return a file that could not be read would be written back with nothing but
    // these values.
    if (!file.Load()) return;
    for (const char* name : kNames) {
        long long value = 0;
        if (std::uint16_t* field = FieldOf(params_, name)) {
            // Only the low byte is stored, so a field holding 258 is saved as 2. Class values are
            // saved as 0 or 1: with classes 7 the alphabet value is 1 and the hiragana value 0.
            value = *field & 0xFF;
        } else {
            for (const ClassValue& c : kClasses)
                if (std::string_view(name) == c.name) value = (params_.classes & c.bits) != 0 ? 1 : 0;
        }
        file.WriteString(kOcrKey, name, std::to_string(value));
    }
    file.Save();
}

// The flags are tested in order and the later one wins: with horizontal and vertical both 1, style
// ends as 3. With no flag set, style and mode stay as they are, but the character kinds are always
// reset first.
int COcrEngine::Rerecognize(int japanese, int alphanumeric, int both, int horizontal, int vertical) {
    SelectAllCharKinds();
    auto writeSenior = [](const char* name, int value) {
        // Written only under an existing key; the key is not created here.
        if (settings::RegistryKeyExists(kOcrSeniorKey)) settings::WriteRegistryInt(kOcrSeniorKey, name, value);
    };
    if (horizontal == 1) {
        params_.style = 2;
        writeSenior("PRM_STYLE", 2);
    }
    if (vertical == 1) {
        params_.style = 3;
        writeSenior("PRM_STYLE", 3);
    }
    if (japanese == 1) {
        params_.mode = 1;
        writeSenior("PRM_MODE", 1);
    }
    if (alphanumeric == 1) {
        params_.mode = 2;
        // Has to follow the reset to all kinds at the top, which would otherwise undo it.
        SelectAlnumCharKinds();
        writeSenior("PRM_MODE", 2);
    }
    if (both == 1) {
        params_.mode = 3;
        writeSenior("PRM_MODE", 3);
    }
    // Result and image are released while the library is still running, then it is ended and
    // started afresh. params_ is untouched by this, so the choices above reach the new Recog.
    FreeResult();
    FreeImage();
    End();
    if (!Init()) {
        ReportStartFailure();
        return 0;
    }
    const std::string dic = UserDicPath();
    // Not checked: when the user dictionary cannot be prepared, recognition goes on without it.
    EnsureUserDic(dic, 1);
    LoadUsrWrdDic(dic);
    LoadImage(workImage_, 1);
    SkewImage(skewAngle_);
    SetRegion(0, 0, 65535, 65535);
    // A failure is shown, but the return value still comes from GetResult.
    if (!Recog()) ReportStartFailure();
    return GetResult();
}

// Created at the first call and destroyed at program exit, where the destructor ends and closes
// the library.
COcrEngine& TheOcrEngine() {
    static COcrEngine engine;
    return engine;
}

int WriteOcrSysIni(const std::string& iniPath, const std::string& programDir) {
    WriteProfileString(iniPath, "General", "ProgramDir", programDir);
    return 1;
}

// Converts code page 932 text so that half-width characters become two-byte ones. A half-width
// kana and a following voicing mark merge into one character, so the text can have fewer
// characters than before.
std::string ToFullWidth(std::string_view in) {
    std::string out;
    // High byte first, the order in which code page 932 stores a two-byte character.
    auto putCode = [&](unsigned code) {
        out += static_cast<char>(code >> 8);
        out += static_cast<char>(code & 0xFF);
    };
    for (std::size_t i = 0; i < in.size();) {
        const auto b = static_cast<unsigned char>(in[i]);
        const bool half = b >= 0xA1 && b <= 0xDF;
        const bool control = b < 0x20 || b == 0x7F;
        if (!half && !text::IsLeadByte932(b) && !control) {
            const unsigned full = text::HalfToFullWidth(b);
            // A code below 0x100 is no two-byte character; the byte is then left out of the
            // result.
            if (full >= 0x100) putCode(full);
            ++i;
        } else if (!half) {
            // Copied unchanged. substr stops at the end of the text, so a lead byte in last place
            // is copied alone.
            out.append(in.substr(i, 2));
            i += 2;
        } else {
            // 0 stands for the end of the text and matches neither voicing mark.
            const unsigned next = i + 1 < in.size() ? static_cast<unsigned char>(in[i + 1]) : 0;
            const unsigned full = text::HalfToFullWidth(b);
            // In code page 932 the voiced form follows its plain kana directly and the half-voiced
            // form comes after that: B6 DE gives 834A + 1 = 834B, and CA DF gives 836E + 2 = 8370.
            // The ranges admit only kana that have such forms; after others the mark is converted
            // as a character of its own.
            if (next == 0xDE && ((b >= 0xB6 && b <= 0xC4) || (b >= 0xCA && b <= 0xCE) || b == 0xB3)) {
                putCode(b == 0xB3 ? 0x8394 : full + 1);  // ヴ lies apart from ウ
                i += 2;
            } else if (next == 0xDF && b >= 0xCA && b <= 0xCE) {
                putCode(full + 2);
                i += 2;
            } else {
                if (full >= 0x100) putCode(full);
                ++i;
            }
        }
    }
    return out;
}

}  // namespace tw::ocr
