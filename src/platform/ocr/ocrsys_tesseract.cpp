// libocrsys.so over Tesseract 5 and Leptonica; the behaviour each function
// promises is in ocrsys.h.
#include <leptonica/allheaders.h>
#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/ocr/ocr_records.h"
#include "platform/ocr/ocrsys.h"
#include "platform/ocr/user_dic.h"
#include "platform/text/cp932.h"

namespace {

using namespace tw::ocrsys;

struct PixFree {
    void operator()(Pix* p) const { pixDestroy(&p); }
};
using PixPtr = std::unique_ptr<Pix, PixFree>;

struct State {
    bool initialised = false;
    PixPtr image;
    std::unique_ptr<tesseract::TessBaseAPI> api;
    std::string apiLanguage;      // what api was initialised with
    std::string apiWords;         // and the user words it was given
    std::string dicPath;          // the loaded user dictionary, empty when none
    std::vector<std::string> words;  // its words, code page 932
    std::vector<std::uint8_t> result;
    OcrsysResult handle{};
    bool hasResult = false;
    std::string startError;  // why the last YndRecog could not start
};

State& S() {
    static State s;
    return s;
}

int Done(int* err, int code) {
    if (err) *err = code;
    return code == 0 ? 1 : 0;
}

void DropResult() {
    S().result.clear();
    S().hasResult = false;
}

// The code page 932 code of one symbol, "？" when it has none.
std::uint16_t CodeOf(const char* utf8) {
    if (!utf8 || !*utf8) return kUnknownChar;
    std::optional<std::string> b = tw::text::Utf8ToCp932(utf8);
    if (!b || b->empty() || b->size() > 2) return kUnknownChar;
    const auto* u = reinterpret_cast<const unsigned char*>(b->data());
    if (b->size() == 1) return tw::text::IsLeadByte932(u[0]) ? kUnknownChar : u[0];
    if (!tw::text::IsLeadByte932(u[0])) return kUnknownChar;
    return static_cast<std::uint16_t>(u[0] << 8 | u[1]);
}

std::string Language(std::uint16_t mode, std::uint16_t style) {
    if (style == 3) return "jpn_vert";
    if (mode == 2) return "eng";
    if (mode == 3) return "jpn+eng";
    return "jpn";
}

// The user words as Tesseract reads them: UTF-8, one a line, in a scratch file
// that lives only while the engine is initialised.
std::string WordsText() {
    std::string text;
    for (const std::string& w : S().words) {
        std::optional<std::string> u = tw::text::Cp932ToUtf8(w);
        if (u && !u->empty()) text += *u + "\n";
    }
    return text;
}

bool PrepareApi(const std::string& language) {
    State& s = S();
    const std::string words = WordsText();
    if (s.api && s.apiLanguage == language && s.apiWords == words) return true;
    s.api.reset();
    auto api = std::make_unique<tesseract::TessBaseAPI>();
    std::vector<std::string> names, values;
    std::string wordsFile;
    if (!words.empty()) {
        char name[] = "/tmp/ocrsys-words-XXXXXX";
        const int fd = ::mkstemp(name);
        if (fd >= 0) {
            const bool ok = ::write(fd, words.data(), words.size()) == static_cast<ssize_t>(words.size());
            ::close(fd);
            if (ok) {
                wordsFile = name;
                names.push_back("user_words_file");
                values.push_back(wordsFile);
            } else {
                ::unlink(name);
            }
        }
    }
    const int rc = api->Init(nullptr, language.c_str(), tesseract::OEM_DEFAULT, nullptr, 0, &names, &values, false);
    if (!wordsFile.empty()) ::unlink(wordsFile.c_str());
    if (rc != 0) {
        s.startError = "Tesseract の言語データ「" + language + "」を読み込めません。";
        if (const char* prefix = std::getenv("TESSDATA_PREFIX"))
            s.startError += "\n（TESSDATA_PREFIX: " + std::string(prefix) + "）";
        return false;
    }
    s.api = std::move(api);
    s.apiLanguage = language;
    s.apiWords = words;
    return true;
}

void Put(std::vector<std::uint8_t>& out, const OcrRecord& r) {
    std::uint8_t b[kRecordBytes];
    WriteRecord(r, b);
    out.insert(out.end(), b, b + kRecordBytes);
}

// Tesseract starts a new word where the script changes ("図面" then "ABC")
// even when the characters touch; only a visible gap, a quarter of the
// taller character's height, is a blank.
bool SpacedApart(const OcrRecord& last, int left, int top, int bottom) {
    const long height = std::max<long>(last.bottom - last.top, bottom - top);
    return 4L * (left - last.right) >= height;
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) int YndInit(int* err) {
    S().initialised = true;
    S().startError.clear();
    return Done(err, 0);
}

__attribute__((visibility("default"))) int YndEnd(int* err) {
    State& s = S();
    s.initialised = false;
    s.api.reset();
    s.apiLanguage.clear();
    DropResult();
    return Done(err, 0);
}

__attribute__((visibility("default"))) int YndLoadImage(const char* path, std::uint16_t, std::uint16_t* pages, int,
                                                        int* err) {
    if (!path) return Done(err, 1);
    Pix* pix = pixRead(path);
    if (!pix) return Done(err, 2);
    if (pixGetXRes(pix) <= 0) pixSetResolution(pix, 300, 300);
    S().image.reset(pix);
    if (pages) *pages = 1;
    return Done(err, 0);
}

__attribute__((visibility("default"))) int YndSkewImage(double step, int, int* err) {
    State& s = S();
    if (!s.image) return Done(err, 1);
    if (step == 0.0) return Done(err, 0);
    // Leptonica turns clockwise for a positive angle; the step is counter-clockwise.
    const float radians = static_cast<float>(-step * M_PI / 180.0);
    Pix* turned = pixRotate(s.image.get(), radians, L_ROTATE_SAMPLING, L_BRING_IN_WHITE, pixGetWidth(s.image.get()),
                            pixGetHeight(s.image.get()));
    if (!turned) return Done(err, 2);
    s.image.reset(turned);
    return Done(err, 0);
}

__attribute__((visibility("default"))) int YndFreeImage(int* err) {
    S().image.reset();
    return Done(err, 0);
}

__attribute__((visibility("default"))) int YndRecog(int, const void* params, int, int* err) {
    State& s = S();
    if (!params || !s.image) return Done(err, 1);
    const Params p = ReadParams(static_cast<const std::uint8_t*>(params));
    s.startError.clear();
    if (!PrepareApi(Language(p.mode, p.style))) return Done(err, 2);
    tesseract::TessBaseAPI& api = *s.api;
    api.SetPageSegMode(p.style == 3 ? tesseract::PSM_SINGLE_BLOCK_VERT_TEXT : tesseract::PSM_SINGLE_BLOCK);
    // The blank belongs to the list: the LSTM engine would else join the words.
    std::string whitelist;
    if (p.classes == 7)
        for (char c = 0x20; c < 0x7F; ++c) whitelist += c;
    api.SetVariable("tessedit_char_whitelist", whitelist.c_str());
    api.SetImage(s.image.get());
    const int w = pixGetWidth(s.image.get()), h = pixGetHeight(s.image.get());
    const long left = std::clamp<long>(p.left, 0, w), top = std::clamp<long>(p.top, 0, h);
    const long right = std::clamp<long>(p.right, 0, w), bottom = std::clamp<long>(p.bottom, 0, h);
    if (right > left && bottom > top)
        api.SetRectangle(static_cast<int>(left), static_cast<int>(top), static_cast<int>(right - left),
                         static_cast<int>(bottom - top));
    DropResult();
    if (api.Recognize(nullptr) != 0) return Done(err, 3);

    std::vector<std::uint8_t> out;
    std::unique_ptr<tesseract::ResultIterator> it(api.GetIterator());
    const std::uint16_t blank = p.mode == 2 ? 0x20 : kFullWidthSpace;
    bool any = false;
    std::ptrdiff_t pendingBlank = -1;  // a blank record waiting for the next symbol's left edge
    if (it && !it->Empty(tesseract::RIL_SYMBOL)) {
        do {
            OcrRecord r;
            int l = 0, t = 0, rr = 0, b = 0;
            it->BoundingBox(tesseract::RIL_SYMBOL, &l, &t, &rr, &b);
            if (any && it->IsAtBeginningOf(tesseract::RIL_TEXTLINE)) {
                OcrRecord end;
                end.code = kLineEnd;
                Put(out, end);
                pendingBlank = -1;
            } else if (any && it->IsAtBeginningOf(tesseract::RIL_WORD) &&
                       SpacedApart(ReadRecord(out.data() + out.size() - kRecordBytes), l, t, b)) {
                OcrRecord gap;
                gap.code = blank;
                OcrRecord last = ReadRecord(out.data() + out.size() - kRecordBytes);
                gap.left = last.right;
                gap.top = last.top;
                gap.right = last.right;
                gap.bottom = last.bottom;
                pendingBlank = static_cast<std::ptrdiff_t>(out.size());
                Put(out, gap);
            }
            if (pendingBlank >= 0) {
                OcrRecord gap = ReadRecord(out.data() + pendingBlank);
                gap.right = std::max(gap.left, l);
                WriteRecord(gap, out.data() + pendingBlank);
                pendingBlank = -1;
            }
            std::unique_ptr<char[]> text(it->GetUTF8Text(tesseract::RIL_SYMBOL));
            r.code = CodeOf(text.get());
            tesseract::ChoiceIterator choice(*it);
            std::size_t n = 0;
            do {
                const char* alt = choice.GetUTF8Text();
                if (alt && n < kAltCount) r.alternatives[n++] = CodeOf(alt);
            } while (n < kAltCount && choice.Next());
            r.left = l;
            r.top = t;
            r.right = rr;
            r.bottom = b;
            Put(out, r);
            any = true;
        } while (it->Next(tesseract::RIL_SYMBOL));
    }
    if (any) {
        OcrRecord end;
        end.code = kLineEnd;
        Put(out, end);
    }
    Put(out, OcrRecord{});
    s.result = std::move(out);
    s.hasResult = true;
    return Done(err, 0);
}

__attribute__((visibility("default"))) OcrsysResult* YndGetResult(int, int* err) {
    State& s = S();
    if (!s.hasResult) {
        Done(err, 1);
        return nullptr;
    }
    s.handle.data = s.result.data();
    s.handle.size = s.result.size();
    Done(err, 0);
    return &s.handle;
}

__attribute__((visibility("default"))) int YndFreeResult(int* err) {
    DropResult();
    return Done(err, 0);
}

__attribute__((visibility("default"))) int YndCheckUsrDic(const char* path, int, int* err) {
    return Done(err, path && ReadUserDic(path, nullptr) ? 0 : 1);
}

__attribute__((visibility("default"))) int YndCreateUsrDic(const char* path, int, int* err) {
    return Done(err, path && CreateUserDic(path) ? 0 : 1);
}

__attribute__((visibility("default"))) int YndLoadUsrWrdDic(const char* path, int* err) {
    State& s = S();
    std::vector<std::string> words;
    if (!path || !ReadUserDic(path, &words)) return Done(err, 1);
    s.dicPath = path;
    s.words = std::move(words);
    return Done(err, 0);
}

__attribute__((visibility("default"))) int YndAppendUsrWord(const char* word, std::int32_t* existing, int* err) {
    State& s = S();
    if (existing) *existing = 0;
    if (!word || s.dicPath.empty() || !IsUserWord(word)) return Done(err, 1);
    for (const std::string& w : s.words)
        if (w == word) {
            if (existing) *existing = 1;
            return Done(err, 0);
        }
    if (!AppendUserWord(s.dicPath, word)) return Done(err, 2);
    s.words.emplace_back(word);
    return Done(err, 0);
}

__attribute__((visibility("default"))) int YndUnloadUsrWrdDic(int* err) {
    S().dicPath.clear();
    S().words.clear();
    return Done(err, 0);
}

__attribute__((visibility("default"))) const char* YndStartError(int* err) {
    Done(err, 0);
    return S().startError.c_str();
}

}  // extern "C"
