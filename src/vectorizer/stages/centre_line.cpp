// Centre-pixel marking through the pattern table and the two connection passes.
#include "vectorizer/stages/centre_line.h"

#include <algorithm>
#include <array>
#include <new>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "vectorizer/stages/internal/frame_rows.h"
#include "vectorizer/store/context.h"
#include "vectorizer/store/error_report.h"
#include "vectorizer/store/store.h"

namespace tw::vr {

extern const std::uint8_t kVrCentreTable[821];

namespace {

constexpr const char* kSource = "SOURCE\\vrctrloc";
constexpr std::uint16_t kValueMask = 0x7FFF;

[[noreturn]] void NoMemory(int line, const char* message) {
    vrReportError(kSource, line, 6, VR_ERR_NO_MEMORY, message);
    throw VrFatalError(6, VR_ERR_NO_MEMORY, message);  // not reached
}

inline std::uint16_t U(std::int16_t v) { return static_cast<std::uint16_t>(v); }
inline bool Marked(const std::int16_t* c) { return c && (U(*c) & kVrCentreMark); }

// A span's cells and those above and below it, index 0 at the column
// before the span (see frame_rows::FrameSpans). A pass only writes a cell
// whose value equals a positive maximum, or the marked pixel itself, so it
// never writes a white cell.
//
// A connection step needs a pixel's value v, the largest value e of its
// neighbours and, when v is 10, whether a neighbour is marked. Values do
// not change while marks come and go, so e is found for every pixel
// first: act holds e where v < e, 1 where v is 10 and not below e, else 0
// (a step that does nothing).
struct Window {
    std::int16_t* up = nullptr;
    std::int16_t* mid = nullptr;
    std::int16_t* down = nullptr;
    const std::int16_t* act = nullptr;
    std::int32_t x0 = 0;  // the column at index 0
};

// Buffers the connection and centre passes keep in the context between
// objects: most objects of a speckled sheet are a few pixels.
struct CentreScratch {
    std::vector<std::int16_t> cells;  // a copy of a frame's values made by hand
    std::vector<std::int16_t> act;  // by cell, see Window
    std::vector<std::int32_t> stack;
    std::vector<std::uint8_t> unmarked;
};

inline std::int32_t V(std::int16_t c) { return U(c) & kValueMask; }
inline int M(std::int16_t c) { return U(c) >> 15; }
inline void Mark(std::int16_t& c) { c = static_cast<std::int16_t>(U(c) | kVrCentreMark); }

// Marks the neighbours holding the largest value e: the lead one alone when
// it was unmarked (true: it is walked next), else the two sides that hold e,
// and the two diagonals only when neither lead nor sides do.
inline bool MarkLargest(std::int32_t e, std::int16_t& lead, std::int16_t& side1, std::int16_t& side2,
                        std::int16_t& diag1, std::int16_t& diag2) {
    const bool lead_eq = V(lead) == e;
    if (lead_eq && !M(lead)) {
        Mark(lead);
        return true;
    }
    const bool eq1 = V(side1) == e;
    const bool eq2 = V(side2) == e;
    if (eq1) Mark(side1);
    if (eq2) Mark(side2);
    if (!lead_eq && !eq1 && !eq2) {
        if (V(diag1) == e) Mark(diag1);
        if (V(diag2) == e) Mark(diag2);
    }
    return false;
}

// One step of the forward pass at a marked pixel; true when it marked the
// west neighbour, which is then done first and x comes round again.
inline bool ForwardStep(const Window& w, std::int32_t x) {
    const std::int32_t i = x - w.x0;
    const std::int16_t a = w.act[i];
    if (a == 0) return false;
    std::int16_t& p = w.mid[i];
    std::int16_t& east = w.mid[i + 1];
    std::int16_t& west = w.mid[i - 1];
    std::int16_t& south = w.down[i];
    std::int16_t& sw = w.down[i - 1];
    std::int16_t& se = w.down[i + 1];
    if (V(p) == 10) {
        const int m = M(east) + M(w.up[i + 1]) + M(w.up[i]) + M(w.up[i - 1]) + M(west) + M(sw) + M(south) + M(se);
        if (m == 0) {
            p = 10;
            return false;
        }
    }
    if (a == 1) return false;  // v is not below e
    return MarkLargest(a, west, south, east, sw, se);
}

// The backward pass's step; true when it marked the east neighbour.
inline bool BackwardStep(const Window& w, std::int32_t x) {
    const std::int32_t i = x - w.x0;
    const std::int16_t a = w.act[i];
    if (a <= 1) return false;  // v is not below e
    return MarkLargest(a, w.mid[i + 1], w.up[i], w.mid[i - 1], w.up[i + 1], w.up[i - 1]);
}

// Fills act (see Window) for every pixel of the table, by cell.
void FindSteps(const frame_rows::FrameSpans& t, const frame_rows::Cells& cells, std::vector<std::int16_t>& act) {
    if (act.size() < t.cells() + 8) act.resize(t.cells() + 8);
    for (const frame_rows::Span& s : t.all()) {
        const std::int16_t* a = cells.up(s);
        const std::int16_t* m = cells.mid(s);
        const std::int16_t* b = cells.down(s);
        std::int16_t* out = act.data() + s.cells;
        const std::int32_t len = s.end - s.start + 1;
#if defined(__SSE2__)
        // Whole groups of eight: the cells written past the span belong to
        // later spans (written again then) or to no pixel.
        const __m128i mask = _mm_set1_epi16(static_cast<std::int16_t>(kValueMask));
        const __m128i ten = _mm_set1_epi16(10);
        const __m128i one = _mm_set1_epi16(1);
        auto value = [&](const std::int16_t* p) {
            return _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), mask);
        };
        for (std::int32_t i = 1; i <= len; i += 8) {
            const __m128i e = _mm_max_epi16(
                _mm_max_epi16(_mm_max_epi16(value(a + i - 1), value(a + i)), _mm_max_epi16(value(a + i + 1), value(m + i - 1))),
                _mm_max_epi16(_mm_max_epi16(value(m + i + 1), value(b + i - 1)), _mm_max_epi16(value(b + i), value(b + i + 1))));
            const __m128i v = value(m + i);
            const __m128i below = _mm_cmpgt_epi16(e, v);
            const __m128i tens = _mm_and_si128(_mm_cmpeq_epi16(v, ten), one);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i),
                             _mm_or_si128(_mm_and_si128(below, e), _mm_andnot_si128(below, tens)));
        }
#else
        for (std::int32_t i = 1; i <= len; ++i) {
            const std::int32_t e = std::max({V(a[i - 1]), V(a[i]), V(a[i + 1]), V(m[i - 1]), V(m[i + 1]), V(b[i - 1]),
                                             V(b[i]), V(b[i + 1])});
            const std::int32_t v = V(m[i]);
            out[i] = static_cast<std::int16_t>(v < e ? e : v == 10 ? 1 : 0);
        }
#endif
    }
}

// A marked pixel and the repeats it sets off, kept on a stack instead of
// the call stack (a run can be thousands of pixels long).
template <bool kForward>
void ConnectPixel(const Window& w, std::int32_t x, std::vector<std::int32_t>& stack) {
    stack.clear();
    for (;;) {
        if (kForward ? ForwardStep(w, x) : BackwardStep(w, x)) {
            stack.push_back(x);
            x += kForward ? -1 : 1;
            continue;
        }
        if (stack.empty()) return;
        x = stack.back();
        stack.pop_back();
    }
}

// The centre table as one byte per code, made once.
const std::uint8_t* CentreBytes() {
    static const auto bytes = [] {
        std::array<std::uint8_t, kVrCentreTableEntries * 8> b{};
        for (int c = 0; c < kVrCentreTableEntries * 8; ++c) b[static_cast<std::size_t>(c)] = vrIsCentreCode(c);
        return b;
    }();
    return bytes.data();
}

// Marks the centre pixels 1 .. len of m (0 and len + 1 are the columns
// beside the run), a and b the rows above and below over the same columns.
// A code reads its neighbours as they were before any mark: the marks of
// the row above and of W are masked off, and E and the row below have none
// yet. 0 / 1 / 2 for a lower / equal / higher neighbour, times 3^k.
void MarkCentres(const std::int16_t* a, std::int16_t* m, const std::int16_t* b, int len) {
    const std::uint8_t* centre = CentreBytes();
#if defined(__SSE2__)
    // Eight pixels at a time; a group past the run writes its cells back
    // as they were (the layout has room for the reads).
    const __m128i mask = _mm_set1_epi16(static_cast<std::int16_t>(kValueMask));
    const __m128i lanes = _mm_setr_epi16(1, 2, 4, 8, 16, 32, 64, 128);
    auto load = [](const std::int16_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
    for (int i = 0; i < len; i += 8) {
        const __m128i u = load(m + i + 1);
        // 3280 (all equal) plus 3^k for each higher and minus 3^k for each lower.
        __m128i code = _mm_set1_epi16(3280);
        auto add = [&](__m128i n, std::int16_t weight) {
            const __m128i diff = _mm_sub_epi16(_mm_cmpgt_epi16(u, n), _mm_cmpgt_epi16(n, u));
            code = _mm_add_epi16(code, _mm_mullo_epi16(diff, _mm_set1_epi16(weight)));
        };
        add(load(m + i + 2), 1);
        add(_mm_and_si128(load(a + i + 2), mask), 3);
        add(_mm_and_si128(load(a + i + 1), mask), 9);
        add(_mm_and_si128(load(a + i), mask), 27);
        add(_mm_and_si128(load(m + i), mask), 81);
        add(load(b + i), 243);
        add(load(b + i + 1), 729);
        add(load(b + i + 2), 2187);
        const int bits = centre[_mm_extract_epi16(code, 0)] | centre[_mm_extract_epi16(code, 1)] << 1 |
                         centre[_mm_extract_epi16(code, 2)] << 2 | centre[_mm_extract_epi16(code, 3)] << 3 |
                         centre[_mm_extract_epi16(code, 4)] << 4 | centre[_mm_extract_epi16(code, 5)] << 5 |
                         centre[_mm_extract_epi16(code, 6)] << 6 | centre[_mm_extract_epi16(code, 7)] << 7;
        const int keep = len - i >= 8 ? bits : bits & ((1 << (len - i)) - 1);
        if (!keep) continue;
        const __m128i marks = _mm_cmpeq_epi16(_mm_and_si128(_mm_set1_epi16(static_cast<std::int16_t>(keep)), lanes), lanes);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(m + i + 1),
                         _mm_or_si128(u, _mm_and_si128(marks, _mm_set1_epi16(static_cast<std::int16_t>(kVrCentreMark)))));
    }
#else
    for (int i = 0; i < len; ++i) {
        const std::int32_t u = m[i + 1];
        auto t = [u](std::int32_t n) { return static_cast<std::int32_t>(n >= u) + (n > u); };
        const int code = t(m[i + 2]) + 3 * t(a[i + 2] & kValueMask) + 9 * t(a[i + 1] & kValueMask) +
                         27 * t(a[i] & kValueMask) + 81 * t(m[i] & kValueMask) + 243 * t(b[i]) + 729 * t(b[i + 1]) +
                         2187 * t(b[i + 2]);
        m[i + 1] = static_cast<std::int16_t>(U(m[i + 1]) | (centre[code] << 15));
    }
#endif
}

}  // namespace

void vrInitCentreTable(std::uint16_t* table) {
    for (int i = 0; i < kVrCentreTableEntries; ++i) table[i] = kVrCentreTable[i];
}

int vrCentreCode(std::int32_t u, const std::int32_t neighbours[8]) {
    int code = 0;
    for (int k = 7; k >= 0; --k) code = code * 3 + (u > neighbours[k] ? 0 : u == neighbours[k] ? 1 : 2);
    return code;
}

bool vrIsCentreCode(int code) {
    if (code < 0 || code >= kVrCentreTableEntries * 8) return false;
    return (kVrCentreTable[code >> 3] >> (7 - (code & 7))) & 1;
}

VrFramePtr vrCenterLocate(VrFramePtr frame) {
    if (!frame) return frame;
    try {
        if (!frame_rows::Admit()) NoMemory(__LINE__, "vrCenterLocate - Insufficient memory");
        CentreScratch& scratch = vrCtx().state<CentreScratch>();  // reused across objects
        const frame_rows::FrameSpans& spans = frame_rows::FrameSpans::of(frame.get());
        frame_rows::Cells cells(frame.get(), spans, scratch.cells);
        for (const frame_rows::Span& s : spans.all())
            if (s.run->values) MarkCentres(cells.up(s), cells.mid(s), cells.down(s), s.end - s.start + 1);
        cells.commit();
    } catch (const std::bad_alloc&) {
        NoMemory(__LINE__, "vrCenterLocate - Insufficient memory");
    }
    return frame;
}

namespace {

// Bits 0 .. 15: the pixels of cells c .. c + 15 that are marked and whose
// step may do something (act above `least`).
inline unsigned Steps16(const std::int16_t* c, const std::int16_t* act, std::int16_t least) {
#if defined(__SSE2__)
    auto load = [](const std::int16_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
    const __m128i floor = _mm_set1_epi16(least);
    const __m128i lo = _mm_and_si128(load(c), _mm_cmpgt_epi16(load(act), floor));
    const __m128i hi = _mm_and_si128(load(c + 8), _mm_cmpgt_epi16(load(act + 8), floor));
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_packs_epi16(lo, hi)));
#else
    unsigned bits = 0;
    for (int k = 0; k < 16; ++k) bits |= static_cast<unsigned>(M(c[k]) && act[k] > least) << k;
    return bits;
#endif
}

// The forward pass: rows top-down, pixels left to right, every marked pixel
// stepped as it is met (a mark set ahead of the scan is met later). Marks
// are found 16 cells at a time, read again after each step.
void ConnectForward(const frame_rows::FrameSpans& t, const frame_rows::Cells& cells, const std::int16_t* act,
                    std::vector<std::int32_t>& stack) {
    for (const frame_rows::Span& s : t.all()) {
        const Window w{cells.up(s), cells.mid(s), cells.down(s), act + s.cells, s.start - 1};
        const std::int32_t len = s.end - s.start + 1;
        for (std::int32_t i = 1; i <= len;) {
            unsigned bits = Steps16(w.mid + i, w.act + i, 0);
            if (len + 1 - i < 16) bits &= (1u << (len + 1 - i)) - 1;
            if (!bits) {
                i += 16;
                continue;
            }
            i += __builtin_ctz(bits);
            ConnectPixel<true>(w, w.x0 + i, stack);
            ++i;
        }
    }
}

// The backward pass: rows bottom-up, pixels right to left. With `keep` it
// also does vrKeepCentrePixels' work on each row once the row above it is
// done (the row above reads its values and marks), noting the runs left
// without a mark.
void ConnectBackward(const frame_rows::FrameSpans& t, const frame_rows::Cells& cells, const std::int16_t* act,
                     std::vector<std::int32_t>& stack, std::vector<std::uint8_t>* unmarked) {
    const std::size_t rows = t.rows();
    const frame_rows::Span* first = t.all().begin();
    auto keep = [&](std::size_t y) {
        for (const frame_rows::Span& s : t.spans(y)) {
            if (!s.run->values) continue;
            std::int16_t* v = cells.mid(s) + 1;
            const std::int32_t n = s.end - s.start + 1;
            bool any = false;
#if defined(__SSE2__)
            // Eight cells at a time; past the run the cells go back as they were.
            const __m128i mask = _mm_set1_epi16(static_cast<std::int16_t>(kValueMask));
            const __m128i lanes = _mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7);
            __m128i seen = _mm_setzero_si128();
            for (std::int32_t i = 0; i < n; i += 8) {
                __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(v + i));
                __m128i kept = _mm_and_si128(_mm_and_si128(c, _mm_srai_epi16(c, 15)), mask);
                if (n - i < 8) {
                    const __m128i in = _mm_cmpgt_epi16(_mm_set1_epi16(static_cast<std::int16_t>(n - i)), lanes);
                    kept = _mm_or_si128(_mm_and_si128(in, kept), _mm_andnot_si128(in, c));
                    c = _mm_and_si128(c, in);
                }
                seen = _mm_or_si128(seen, c);
                _mm_storeu_si128(reinterpret_cast<__m128i*>(v + i), kept);
            }
            any = _mm_movemask_epi8(_mm_packs_epi16(seen, seen)) != 0;
#else
            for (std::int32_t i = 0; i < n; ++i) {
                any = any || M(v[i]);
                v[i] = static_cast<std::int16_t>(M(v[i]) ? U(v[i]) & kValueMask : 0);
            }
#endif
            (*unmarked)[static_cast<std::size_t>(&s - first)] = !any;
        }
    };
    for (std::size_t y = rows; y-- > 0;) {
        const frame_rows::SpanList spans = t.spans(y);
        for (auto it = spans.rbegin(); it != spans.rend(); ++it) {
            const Window w{cells.up(*it), cells.mid(*it), cells.down(*it), act + it->cells, it->start - 1};
            const std::int32_t len = it->end - it->start + 1;
            for (std::int32_t i = len; i >= 1;) {
                // Cells i - 15 .. i, the lowest cut at 1.
                const std::int32_t from = std::max(i - 15, 1);
                unsigned bits = Steps16(w.mid + from, w.act + from, 1);
                bits &= (2u << (i - from)) - 1;
                if (!bits) {
                    i = from - 1;
                    continue;
                }
                i = from + 31 - __builtin_clz(bits);
                ConnectPixel<false>(w, w.x0 + i, stack);
                --i;
            }
        }
        if (unmarked && y + 1 < rows) keep(y + 1);
    }
    if (unmarked && rows) keep(0);
}

}  // namespace

void vrConnectForward(VrFrame* frame) {
    const frame_rows::FrameSpans& t = frame_rows::FrameSpans::of(frame);
    CentreScratch& scratch = vrCtx().state<CentreScratch>();
    frame_rows::Cells cells(frame, t, scratch.cells);
    FindSteps(t, cells, scratch.act);
    ConnectForward(t, cells, scratch.act.data(), scratch.stack);
    cells.commit();
}

void vrConnectBackward(VrFrame* frame) {
    const frame_rows::FrameSpans& t = frame_rows::FrameSpans::of(frame);
    CentreScratch& scratch = vrCtx().state<CentreScratch>();
    frame_rows::Cells cells(frame, t, scratch.cells);
    FindSteps(t, cells, scratch.act);
    ConnectBackward(t, cells, scratch.act.data(), scratch.stack, nullptr);
    cells.commit();
}

void vrKeepCentrePixels(VrFrameRow* row) {
    frame_rows::ForEachRun(row, [](VrFrameRun& r) {
        if (!r.length || !r.values) return;
        bool any = false;
        for (int i = 0; i < r.length; ++i) {
            if (Marked(&r.values[i])) {
                r.values[i] = static_cast<std::int16_t>(U(r.values[i]) & kValueMask);
                any = true;
            } else {
                r.values[i] = 0;
            }
        }
        if (!any) vrFreeRunValues(r);
    });
}

VrFramePtr vrConnect(VrFramePtr frame) {
    if (!frame) return frame;
    try {
        if (!frame_rows::Admit()) NoMemory(__LINE__, "vrConnect - Insufficient memory");
        const frame_rows::FrameSpans& t = frame_rows::FrameSpans::of(frame.get());
        CentreScratch& scratch = vrCtx().state<CentreScratch>();
        frame_rows::Cells cells(frame.get(), t, scratch.cells);
        std::vector<std::uint8_t>& unmarked = scratch.unmarked;  // by span, in table order
        unmarked.assign(t.all().size(), 0);
        FindSteps(t, cells, scratch.act);
        ConnectForward(t, cells, scratch.act.data(), scratch.stack);
        ConnectBackward(t, cells, scratch.act.data(), scratch.stack, &unmarked);  // and keeps only the centre pixels
        cells.commit();
        // Freed first row to last, as vrKeepCentrePixels would.
        const frame_rows::Span* first = t.all().begin();
        for (std::size_t i = 0; i < unmarked.size(); ++i)
            if (unmarked[i]) vrFreeRunValues(*first[i].run);
    } catch (const std::bad_alloc&) {
        NoMemory(__LINE__, "vrConnect - Insufficient memory");
    }
    return frame;
}

}  // namespace tw::vr
