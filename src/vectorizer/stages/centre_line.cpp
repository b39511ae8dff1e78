// Centre-pixel marking through the pattern table and the two connection passes.
#include "vectorizer/stages/centre_line.h"

#include <algorithm>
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

using frame_rows::RowIndex;
using frame_rows::Rows;

constexpr const char* kSource = "SOURCE\\vrctrloc";
constexpr std::uint16_t kValueMask = 0x7FFF;

[[noreturn]] void NoMemory(int line, const char* message) {
    vrReportError(kSource, line, 6, VR_ERR_NO_MEMORY, message);
    throw VrFatalError(6, VR_ERR_NO_MEMORY, message);  // not reached
}

inline std::uint16_t U(std::int16_t v) { return static_cast<std::uint16_t>(v); }
inline bool Marked(const std::int16_t* c) { return c && (U(*c) & kVrCentreMark); }
inline void Mark(std::int16_t* c) { *c = static_cast<std::int16_t>(U(*c) | kVrCentreMark); }

// The values of three rows of a frame, each over the frame's columns +-1,
// white as 0, so a pixel's neighbours are plain array reads. A pass marks
// pixels in the buffers; a row goes back into its arrays once no later
// pixel can change it, and its buffer is cleared at its runs only, so the
// cost follows the pixels, not the frame's width. A white column is never
// written: a pass only writes a cell whose value equals a positive maximum,
// or the marked pixel itself.
struct Window {
    std::int16_t* up = nullptr;
    std::int16_t* mid = nullptr;
    std::int16_t* down = nullptr;
    std::int32_t x0 = 0;  // the column at index 0
};

// Buffers the connection and centre passes keep in the context between
// objects: most objects of a speckled sheet are a few pixels.
struct CentreScratch {
    std::vector<std::int16_t> cells;  // a copy of a frame's values made by hand
    std::vector<std::int16_t> codes;
    std::vector<std::int16_t> rows;
    std::vector<std::int32_t> stack;
    std::vector<std::uint8_t> unmarked;
};

class DenseRows {
public:
    DenseRows(const frame_rows::FrameSpans& t, std::vector<std::int16_t>& buf) : t_(t), buf_(buf) {
        std::int32_t lo = 0, hi = -1;
        for (std::size_t y = 0; y < t.rows(); ++y) {
            const frame_rows::SpanList s = t.spans(y);
            if (s.empty()) continue;
            if (hi < lo) {
                lo = s[0].start;
                hi = s[s.size() - 1].end;
            } else {
                lo = std::min(lo, s[0].start);
                hi = std::max(hi, s[s.size() - 1].end);
            }
        }
        const std::size_t n = hi < lo ? 0 : static_cast<std::size_t>(hi - lo) + 3;
        buf_.assign(3 * n, 0);
        w.x0 = lo - 1;
        w.up = buf_.data();
        w.mid = w.up + n;
        w.down = w.mid + n;
    }
    void load(std::size_t y, std::int16_t* out) const {
        for (const frame_rows::Span& s : t_.spans(y))
            if (s.run->values) std::copy(s.run->values, s.run->values + (s.end - s.start + 1), out + (s.start - w.x0));
    }
    void store(std::size_t y, const std::int16_t* in) const {
        for (const frame_rows::Span& s : t_.spans(y))
            if (s.run->values) std::copy(in + (s.start - w.x0), in + (s.end - w.x0 + 1), s.run->values);
    }
    void clear(std::size_t y, std::int16_t* out) const {
        for (const frame_rows::Span& s : t_.spans(y))
            std::fill(out + (s.start - w.x0), out + (s.end - w.x0 + 1), std::int16_t{0});
    }
    Window w;

private:
    const frame_rows::FrameSpans& t_;
    std::vector<std::int16_t>& buf_;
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
    std::int16_t& p = w.mid[i];
    std::int16_t& east = w.mid[i + 1];
    std::int16_t& west = w.mid[i - 1];
    std::int16_t& south = w.down[i];
    std::int16_t& sw = w.down[i - 1];
    std::int16_t& se = w.down[i + 1];
    const std::int16_t n = w.up[i];
    const std::int16_t nw = w.up[i - 1];
    const std::int16_t ne = w.up[i + 1];
    const std::int32_t v = V(p);
    const int m = M(east) + M(ne) + M(n) + M(nw) + M(west) + M(sw) + M(south) + M(se);
    const std::int32_t e = std::max({V(east), V(ne), V(n), V(nw), V(west), V(sw), V(south), V(se)});
    if (m == 0 && v == 10) {
        p = static_cast<std::int16_t>(v);
        return false;
    }
    if (v >= e) return false;
    return MarkLargest(e, west, south, east, sw, se);
}

// The backward pass's step; true when it marked the east neighbour.
inline bool BackwardStep(const Window& w, std::int32_t x) {
    const std::int32_t i = x - w.x0;
    std::int16_t& east = w.mid[i + 1];
    std::int16_t& west = w.mid[i - 1];
    std::int16_t& north = w.up[i];
    std::int16_t& nw = w.up[i - 1];
    std::int16_t& ne = w.up[i + 1];
    const std::int32_t v = V(w.mid[i]);
    const std::int32_t e =
        std::max({V(east), V(ne), V(north), V(nw), V(west), V(w.down[i - 1]), V(w.down[i]), V(w.down[i + 1])});
    if (v >= e) return false;
    return MarkLargest(e, east, north, west, ne, nw);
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

// The codes of pixels 1 .. len of m (0 and len + 1 are the columns beside
// the run), a and b the rows above and below over the same columns; the
// marks of the row above are masked off. 0 / 1 / 2 for a lower / equal /
// higher neighbour, times 3^k; written for whole groups of eight, so codes
// needs room for len + 7 (the cells read past the run are the layout's).
void CentreCodes(const std::int16_t* a, const std::int16_t* m, const std::int16_t* b, int len, std::int16_t* codes) {
#if defined(__SSE2__)
    const __m128i mask = _mm_set1_epi16(static_cast<std::int16_t>(kValueMask));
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
        _mm_storeu_si128(reinterpret_cast<__m128i*>(codes + i), code);
    }
#else
    for (int i = 0; i < len; ++i) {
        const std::int32_t u = m[i + 1];
        auto t = [u](std::int32_t n) { return static_cast<std::int32_t>(n >= u) + (n > u); };
        codes[i] = static_cast<std::int16_t>(t(m[i + 2]) + 3 * t(a[i + 2] & kValueMask) + 9 * t(a[i + 1] & kValueMask) +
                                             27 * t(a[i] & kValueMask) + 81 * t(m[i] & kValueMask) + 243 * t(b[i]) +
                                             729 * t(b[i + 1]) + 2187 * t(b[i + 2]));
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
    // The codes are looked up in the constant table itself: a copy per object
    // cost a speckled sheet more than its pixels did.
    const std::uint8_t* table = kVrCentreTable;
    try {
        if (!frame_rows::Admit()) NoMemory(__LINE__, "vrCenterLocate - Insufficient memory");
        // A pixel's code reads its neighbours as they were before any mark,
        // so marks in the row above are masked off and a run's codes are
        // found before its marks are set.
        CentreScratch& scratch = vrCtx().state<CentreScratch>();  // reused across objects
        std::vector<std::int16_t>& codes = scratch.codes;
        const frame_rows::FrameSpans& spans = frame_rows::FrameSpans::of(frame.get());
        frame_rows::Cells cells(frame.get(), spans, scratch.cells);
        for (const frame_rows::Span& s : spans.all()) {
            VrFrameRun& r = *s.run;
            if (!r.values) continue;
            const int len = s.end - s.start + 1;
            if (codes.size() < static_cast<std::size_t>(len) + 8) codes.resize(static_cast<std::size_t>(len) + 8);
            const std::int16_t* a = cells.up(s);  // columns start - 1 .. end + 1
            std::int16_t* m = cells.mid(s);
            const std::int16_t* b = cells.down(s);
            CentreCodes(a, m, b, len, codes.data());
            for (int i = 0; i < len; ++i) {
                const std::int32_t code = codes[static_cast<std::size_t>(i)];
                if ((table[code >> 3] >> (7 - (code & 7))) & 1) Mark(&m[i + 1]);
            }
        }
        cells.commit();
    } catch (const std::bad_alloc&) {
        NoMemory(__LINE__, "vrCenterLocate - Insufficient memory");
    }
    return frame;
}

// Marks a pass sets land in the row in hand and the one it moves to, so
// the forward pass writes a row back when it leaves it and the backward
// pass likewise; the rows it moves away from are final.
void vrConnectForward(VrFrame* frame) {
    const frame_rows::FrameSpans& t = frame_rows::FrameSpans::of(frame);
    const std::size_t rows = t.rows();
    if (rows == 0) return;
    CentreScratch& scratch = vrCtx().state<CentreScratch>();
    DenseRows d(t, scratch.rows);
    Window& w = d.w;
    std::vector<std::int32_t>& stack = scratch.stack;
    d.load(0, w.mid);
    if (rows > 1) d.load(1, w.down);
    for (std::size_t y = 0; y < rows; ++y) {
        for (const frame_rows::Span& s : t.spans(y))
            for (std::int32_t x = s.start; x <= s.end; ++x)
                if (M(w.mid[x - w.x0])) ConnectPixel<true>(w, x, stack);
        d.store(y, w.mid);
        if (y > 0) d.clear(y - 1, w.up);
        std::int16_t* free_row = w.up;
        w.up = w.mid;
        w.mid = w.down;
        w.down = free_row;
        if (y + 2 < rows) d.load(y + 2, w.down);
    }
}

namespace {

// The backward pass; with `keep` it also does vrKeepCentrePixels' work on
// each row as it writes it back (the row is final then), so the values are
// not read once more, and frees the arrays left without a mark afterwards,
// in vrKeepCentrePixels' order (first row to last) so the heap sees the
// same frees.
void ConnectBackward(VrFrame* frame, bool keep) {
    const frame_rows::FrameSpans& t = frame_rows::FrameSpans::of(frame);
    const std::size_t rows = t.rows();
    if (rows == 0) return;
    CentreScratch& scratch = vrCtx().state<CentreScratch>();
    DenseRows d(t, scratch.rows);
    Window& w = d.w;
    std::vector<std::int32_t>& stack = scratch.stack;
    std::vector<std::uint8_t>& unmarked = scratch.unmarked;  // by span, in table order
    const frame_rows::Span* first = t.spans(0).begin();
    if (keep) unmarked.assign(static_cast<std::size_t>(t.spans(rows - 1).end() - first), 0);
    d.load(rows - 1, w.mid);
    if (rows > 1) d.load(rows - 2, w.up);
    for (std::size_t y = rows; y-- > 0;) {
        const frame_rows::SpanList spans = t.spans(y);
        for (auto it = spans.rbegin(); it != spans.rend(); ++it)
            for (std::int32_t x = it->end; x >= it->start; --x)
                if (M(w.mid[x - w.x0])) ConnectPixel<false>(w, x, stack);
        if (keep) {
            for (const frame_rows::Span& s : spans) {
                if (!s.run->values) continue;
                const std::int16_t* in = w.mid + (s.start - w.x0);
                std::uint16_t any = 0;
                for (std::int32_t i = 0, n = s.end - s.start + 1; i < n; ++i) {
                    const std::uint16_t c = U(in[i]);
                    const std::uint16_t m = static_cast<std::uint16_t>(0 - (c >> 15));  // all ones when marked
                    s.run->values[i] = static_cast<std::int16_t>(c & m & kValueMask);
                    any |= c;
                }
                unmarked[static_cast<std::size_t>(&s - first)] = !(any & kVrCentreMark);
            }
        } else {
            d.store(y, w.mid);
        }
        if (y + 1 < rows) d.clear(y + 1, w.down);
        std::int16_t* free_row = w.down;
        w.down = w.mid;
        w.mid = w.up;
        w.up = free_row;
        if (y >= 2) d.load(y - 2, w.up);
    }
    if (keep)
        for (std::size_t i = 0; i < unmarked.size(); ++i)
            if (unmarked[i]) {
                vrFreeRunValues(*first[i].run);
            }
}

}  // namespace

void vrConnectBackward(VrFrame* frame) { ConnectBackward(frame, false); }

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
        vrConnectForward(frame.get());
        ConnectBackward(frame.get(), true);  // and keeps only the centre pixels
    } catch (const std::bad_alloc&) {
        NoMemory(__LINE__, "vrConnect - Insufficient memory");
    }
    return frame;
}

}  // namespace tw::vr
