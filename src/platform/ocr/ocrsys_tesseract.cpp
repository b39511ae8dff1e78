// libocrsys.so over Tesseract 5 and Leptonica; the behaviour each function
// promises is in ocrsys.h.
#include <dlfcn.h>
#include <leptonica/allheaders.h>
#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <algorithm>
#include <cctype>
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

// Tesseract asks OpenMP for a fixed number of threads, which then wait
// spinning for cores a busy machine does not have: a title block read in
// 1.3 s took 2 min 20 s at a load of 35 on 8 cores. Dynamic threads take
// what the load leaves. OpenMP comes with Tesseract; without it, nothing.
void LetThreadsFollowTheLoad() {
    using SetDynamic = void (*)(int);
    if (auto set = reinterpret_cast<SetDynamic>(::dlsym(RTLD_DEFAULT, "omp_set_dynamic"))) set(1);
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
// larger character's size across the line, is a blank.
bool SpacedApart(const OcrRecord& last, const OcrRecord& next, bool vertical) {
    if (vertical) {
        const long width = std::max<long>(last.right - last.left, next.right - next.left);
        return 4L * (next.top - last.bottom) >= width;
    }
    const long height = std::max<long>(last.bottom - last.top, next.bottom - next.top);
    return 4L * (next.left - last.right) >= height;
}

struct Symbol {
    OcrRecord record;
    bool wordStart = false;
};

struct Line {
    int left = 0, top = 0, right = 0, bottom = 0;  // Tesseract's box of the line
    std::vector<Symbol> symbols;
};

// The image's ink, 1 for black, and whether (x, y) is ink.
struct Ink {
    PixPtr pix;
    l_uint32* data = nullptr;
    int wpl = 0, width = 0, height = 0;
    explicit Ink(Pix* image) : pix(pixConvertTo1(image, 128)) {
        if (!pix) return;
        data = pixGetData(pix.get());
        wpl = pixGetWpl(pix.get());
        width = pixGetWidth(pix.get());
        height = pixGetHeight(pix.get());
    }
    bool At(int x, int y) const { return GET_DATA_BIT(data + static_cast<std::ptrdiff_t>(y) * wpl, x) != 0; }
    int Row(int y, int left, int right) const {
        int n = 0;
        for (int x = left; x < right; ++x) n += At(x, y);
        return n;
    }
};

struct Span {
    int top, bottom;  // rows, bottom exclusive
};

// Boxes of the symbols of a vertical line. Tesseract's symbol boxes there
// are not the characters' (their x is 0 and their y comes from the turned
// line), while the line's box is right: the line's ink is cut, along the
// column, into as many cells as the line has symbols, each a run of inked
// rows; pieces of one character (竹 over 官) join the neighbour that keeps
// the cell shortest, and a run holding touching characters is cut at its
// faintest row.
void BoxColumn(const Ink& ink, Line& line) {
    const std::size_t n = line.symbols.size();
    const int left = std::clamp(line.left, 0, ink.width), right = std::clamp(line.right, 0, ink.width);
    const int top = std::clamp(line.top, 0, ink.height), bottom = std::clamp(line.bottom, 0, ink.height);
    if (n == 0 || !ink.data || right <= left || bottom <= top) return;
    std::vector<int> rows(static_cast<std::size_t>(bottom - top));
    for (int y = top; y < bottom; ++y) rows[static_cast<std::size_t>(y - top)] = ink.Row(y, left, right);
    std::vector<Span> cells;
    for (int y = top; y < bottom; ++y) {
        if (!rows[static_cast<std::size_t>(y - top)]) continue;
        if (cells.empty() || cells.back().bottom < y) cells.push_back({y, y + 1});
        else cells.back().bottom = y + 1;
    }
    if (cells.empty()) return;
    while (cells.size() > n) {
        std::size_t best = 0;
        for (std::size_t i = 1; i + 1 < cells.size(); ++i)
            if (cells[i + 1].bottom - cells[i].top < cells[best + 1].bottom - cells[best].top) best = i;
        cells[best].bottom = cells[best + 1].bottom;
        cells.erase(cells.begin() + static_cast<std::ptrdiff_t>(best) + 1);
    }
    while (cells.size() < n) {
        std::size_t tallest = 0;
        for (std::size_t i = 1; i < cells.size(); ++i)
            if (cells[i].bottom - cells[i].top > cells[tallest].bottom - cells[tallest].top) tallest = i;
        const Span c = cells[tallest];
        if (c.bottom - c.top < 2) break;
        const int quarter = std::max(1, (c.bottom - c.top) / 4);
        int cut = (c.top + c.bottom) / 2;
        for (int y = c.top + quarter; y < c.bottom - quarter; ++y)
            if (rows[static_cast<std::size_t>(y - top)] < rows[static_cast<std::size_t>(cut - top)]) cut = y;
        cells[tallest].bottom = cut;
        cells.insert(cells.begin() + static_cast<std::ptrdiff_t>(tallest) + 1, Span{cut, c.bottom});
    }
    for (std::size_t i = 0; i < n; ++i) {
        OcrRecord& r = line.symbols[i].record;
        const Span c = cells[std::min(i, cells.size() - 1)];
        int x0 = right, x1 = left;
        for (int y = c.top; y < c.bottom; ++y)
            for (int x = left; x < right; ++x)
                if (ink.At(x, y)) {
                    x0 = std::min(x0, x);
                    x1 = std::max(x1, x + 1);
                }
        if (x1 <= x0) x0 = left, x1 = right;
        r.left = x0;
        r.top = c.top;
        r.right = x1;
        r.bottom = c.bottom;
    }
}

// Tesseract reads a table's rules as words of a blank, as tall or as wide as
// the rule: no character.
bool Blank(const char* utf8) {
    if (!utf8) return true;
    for (; *utf8; ++utf8)
        if (!std::isspace(static_cast<unsigned char>(*utf8))) return false;
    return true;
}

// The symbols Tesseract found, line by line, without its blanks; none when
// it found none.
std::vector<Line> ReadLines(tesseract::TessBaseAPI& api) {
    std::vector<Line> lines;
    std::unique_ptr<tesseract::ResultIterator> it(api.GetIterator());
    if (!it || it->Empty(tesseract::RIL_SYMBOL)) return lines;
    bool wordStart = false;
    do {
        Symbol sym;
        const bool lineStart = lines.empty() || it->IsAtBeginningOf(tesseract::RIL_TEXTLINE);
        // A word after a dropped blank starts where the blank's word did.
        wordStart = it->IsAtBeginningOf(tesseract::RIL_WORD) || (wordStart && !lineStart);
        if (lineStart) {
            Line line;
            it->BoundingBox(tesseract::RIL_TEXTLINE, &line.left, &line.top, &line.right, &line.bottom);
            lines.push_back(std::move(line));
        }
        std::unique_ptr<char[]> text(it->GetUTF8Text(tesseract::RIL_SYMBOL));
        if (Blank(text.get())) continue;
        sym.wordStart = wordStart || lineStart;
        wordStart = false;
        OcrRecord& r = sym.record;
        it->BoundingBox(tesseract::RIL_SYMBOL, &r.left, &r.top, &r.right, &r.bottom);
        r.code = CodeOf(text.get());
        tesseract::ChoiceIterator choice(*it);
        std::size_t n = 0;
        do {
            const char* alt = choice.GetUTF8Text();
            if (alt && n < kAltCount) r.alternatives[n++] = CodeOf(alt);
        } while (n < kAltCount && choice.Next());
        lines.back().symbols.push_back(sym);
    } while (it->Next(tesseract::RIL_SYMBOL));
    std::erase_if(lines, [](const Line& line) { return line.symbols.empty(); });
    return lines;
}

// Whether a rule crosses the gap between two words of a line from side to
// side (a vertical rule in a horizontal line): all but a tenth inked, in
// one column of the gap, of the words' breadth and a quarter of a
// character beyond on each side. Tesseract's box of a character may leave
// out a stroke of it (図's left side), which then stands in the gap; no
// stroke reaches that far past its character.
bool RuleBetween(const Ink& ink, const OcrRecord& last, const OcrRecord& next, int size, bool vertical) {
    if (!ink.data) return false;
    const auto inked = [&](int along, int across) { return vertical ? ink.At(across, along) : ink.At(along, across); };
    const int limit = vertical ? ink.height : ink.width, breadth = vertical ? ink.width : ink.height;
    const int from = std::clamp(vertical ? last.bottom : last.right, 0, limit);
    const int to = std::clamp(vertical ? next.top : next.left, 0, limit);
    const int beyond = std::max(1, size / 4);
    const int lo =
        std::clamp((vertical ? std::min(last.left, next.left) : std::min(last.top, next.top)) - beyond, 0, breadth);
    const int hi =
        std::clamp((vertical ? std::max(last.right, next.right) : std::max(last.bottom, next.bottom)) + beyond, 0, breadth);
    if (hi <= lo) return false;
    for (int a = from; a < to; ++a) {
        int n = 0;
        for (int b = lo; b < hi; ++b) n += inked(a, b);
        if (10L * n >= 9L * (hi - lo)) return true;
    }
    return false;
}

// Two words of one line stand in cells of their own, to be placed apart: a
// rule between them, or a gap wider than three of the line's characters.
bool PartedApart(const Ink& ink, const OcrRecord& last, const OcrRecord& next, int size, bool vertical) {
    const long gap = vertical ? long(next.top) - last.bottom : long(next.left) - last.right;
    return gap > 3L * size || RuleBetween(ink, last, next, size, vertical);
}

// The size of a line's characters across it: the tallest (horizontal) or
// widest (vertical) symbol.
int CharacterSize(const Line& line, bool vertical) {
    int size = 0;
    for (const Symbol& s : line.symbols)
        size = std::max(size, vertical ? s.record.right - s.record.left : s.record.bottom - s.record.top);
    return size;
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
    LetThreadsFollowTheLoad();
    tesseract::TessBaseAPI& api = *s.api;
    const bool vertical = p.style == 3;
    api.SetPageSegMode(vertical ? tesseract::PSM_SINGLE_BLOCK_VERT_TEXT : tesseract::PSM_SINGLE_BLOCK);
    // The blank belongs to the list: the LSTM engine would else join the words.
    std::string whitelist;
    if (p.classes == 7)
        for (char c = 0x20; c < 0x7F; ++c) whitelist += c;
    api.SetVariable("tessedit_char_whitelist", whitelist.c_str());
    api.SetImage(s.image.get());
    const int w = pixGetWidth(s.image.get()), h = pixGetHeight(s.image.get());
    const long left = std::clamp<long>(p.left, 0, w), top = std::clamp<long>(p.top, 0, h);
    const long right = std::clamp<long>(p.right, 0, w), bottom = std::clamp<long>(p.bottom, 0, h);
    const bool part = right > left && bottom > top;
    auto run = [&]() -> std::optional<std::vector<Line>> {
        if (part)
            api.SetRectangle(static_cast<int>(left), static_cast<int>(top), static_cast<int>(right - left),
                             static_cast<int>(bottom - top));
        if (api.Recognize(nullptr) != 0) return std::nullopt;
        return ReadLines(api);
    };
    DropResult();
    std::optional<std::vector<Line>> lines = run();
    // A single block finds nothing in lettering held in a table's rules (a
    // title block); the page's own layout analysis reads the cells.
    if (lines && lines->empty()) {
        api.SetPageSegMode(tesseract::PSM_AUTO);
        lines = run();
    }
    if (!lines) return Done(err, 3);
    const Ink ink(s.image.get());
    if (vertical)
        for (Line& line : *lines) BoxColumn(ink, line);

    std::vector<std::uint8_t> out;
    const std::uint16_t blank = p.mode == 2 ? 0x20 : kFullWidthSpace;
    const OcrRecord* last = nullptr;
    for (const Line& line : *lines) {
        const int size = CharacterSize(line, vertical);
        for (const Symbol& sym : line.symbols) {
            const OcrRecord& r = sym.record;
            const bool lineStart = &sym == &line.symbols.front();
            if (last && (lineStart || (sym.wordStart && PartedApart(ink, *last, r, size, vertical)))) {
                OcrRecord end;
                end.code = kLineEnd;
                Put(out, end);
            } else if (last && sym.wordStart && SpacedApart(*last, r, vertical)) {
                OcrRecord gap;
                gap.code = blank;
                if (vertical) {
                    gap.left = last->left;
                    gap.right = last->right;
                    gap.top = last->bottom;
                    gap.bottom = std::max(last->bottom, r.top);
                } else {
                    gap.left = last->right;
                    gap.right = std::max(last->right, r.left);
                    gap.top = last->top;
                    gap.bottom = last->bottom;
                }
                Put(out, gap);
            }
            Put(out, r);
            last = &r;
        }
    }
    if (last) {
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
