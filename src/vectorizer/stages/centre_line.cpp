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

// A pass only writes a cell whose value equals a positive maximum, or the
// marked pixel itself, so it never writes a white cell.
//
// A connection step needs a pixel's value v, the largest value e of its
// neighbours and, when v is 10, whether a neighbour is marked. Values do
// not change while marks come and go, so e is found for every pixel
// first: act holds e where v < e, 1 where v is 10 and not below e, else 0
// (a step that does nothing).
//
// The pixels a pass steps are kept as bits by layout cell: marked with act
// above 0 (forward) and above 1 (backward); every mark set adds its cell,
// the one mark cleared drops it. The layout puts rows top-down and each
// row's cells left to right, so the forward pass takes the bits in
// ascending order and the backward pass in descending order.

// Buffers the connection and centre passes keep in the context between
// objects: most objects of a speckled sheet are a few pixels.
struct CentreScratch {
    std::vector<std::int16_t> cells;  // a copy of a frame's values made by hand
    VrScratchVector<std::int16_t> act;  // by cell, see above
    VrScratchVector<std::uint64_t> fwd, bwd;  // the pixels to step, see above
    std::vector<std::uint32_t> span_of;  // by pixel cell: its span's index, see ByCell
    std::vector<std::uint8_t> centres[2];  // two spans' centre bits, see vrCenterLocate
};

inline std::int32_t V(std::int16_t c) { return U(c) & kValueMask; }
inline int M(std::int16_t c) { return U(c) >> 15; }

inline void SetBit(std::uint64_t* p, std::int64_t i) { p[i >> 6] |= std::uint64_t{1} << (i & 63); }

// A span's place in the cells: the cells of the rows above and below a
// pixel's cell c are c + du and c + dd.
struct Window {
    std::int16_t* base;
    const std::int16_t* act;
    std::uint64_t* fwd;
    std::uint64_t* bwd;
    std::int64_t du = 0, dd = 0;

    void Mark(std::int64_t c) const {
        base[c] = static_cast<std::int16_t>(U(base[c]) | kVrCentreMark);
        if (act[c] > 0) SetBit(fwd, c);
        if (act[c] > 1) SetBit(bwd, c);
    }
    // Marks the neighbours holding the largest value e: the lead one alone
    // when it was unmarked (true: it is walked next), else the two sides
    // that hold e, and the two diagonals only when neither lead nor sides do.
    bool MarkLargest(std::int32_t e, std::int64_t lead, std::int64_t side1, std::int64_t side2, std::int64_t diag1,
                     std::int64_t diag2) const {
        const bool lead_eq = V(base[lead]) == e;
        if (lead_eq && !M(base[lead])) {
            Mark(lead);
            return true;
        }
        const bool eq1 = V(base[side1]) == e;
        const bool eq2 = V(base[side2]) == e;
        if (eq1) Mark(side1);
        if (eq2) Mark(side2);
        if (!lead_eq && !eq1 && !eq2) {
            if (V(base[diag1]) == e) Mark(diag1);
            if (V(base[diag2]) == e) Mark(diag2);
        }
        return false;
    }
};

// One step of the forward pass at the marked pixel of cell c; true when it
// marked the west neighbour, which is then done first and c comes round again.
inline bool ForwardStep(const Window& w, std::int64_t c) {
    const std::int16_t a = w.act[c];
    if (a == 0) return false;
    const std::int16_t* b = w.base;
    if (V(b[c]) == 10) {
        const std::int64_t u = c + w.du, d = c + w.dd;
        const int m = M(b[c + 1]) + M(b[u + 1]) + M(b[u]) + M(b[u - 1]) + M(b[c - 1]) + M(b[d - 1]) + M(b[d]) + M(b[d + 1]);
        if (m == 0) {
            w.base[c] = 10;
            w.bwd[c >> 6] &= ~(std::uint64_t{1} << (c & 63));
            return false;
        }
    }
    if (a == 1) return false;  // v is not below e
    const std::int64_t d = c + w.dd;
    return w.MarkLargest(a, c - 1, d, c + 1, d - 1, d + 1);
}

// The backward pass's step; true when it marked the east neighbour.
inline bool BackwardStep(const Window& w, std::int64_t c) {
    const std::int16_t a = w.act[c];
    if (a <= 1) return false;  // v is not below e
    const std::int64_t u = c + w.du;
    return w.MarkLargest(a, c + 1, u, c - 1, u + 1, u - 1);
}

// ORs bits into a plane from bit pos.
inline void Put(std::uint64_t* p, std::int64_t pos, std::uint64_t bits) {
    const std::size_t i = static_cast<std::size_t>(pos) >> 6;
    const unsigned o = static_cast<unsigned>(pos) & 63;
    p[i] |= bits << o;
    if (o) p[i + 1] |= bits >> (64 - o);
}

// Whether the passes look up a pixel's span by its cell (FindSteps notes
// them), else by a walk over the spans. The walk's end mispredicts where
// the spans between two stepped pixels vary in count (small and ragged
// objects); a large frame walks, so its table of cells does not raise the
// peak of memory.
inline bool ByCell(const frame_rows::FrameSpans& t) { return t.cells() <= (std::size_t{1} << 16); }

// Fills act (see above) for every pixel of the table, by cell, and the bits
// of the pixels to step.
void FindSteps(const frame_rows::FrameSpans& t, const frame_rows::Cells& cells, CentreScratch& sc) {
    if (sc.act.size() < t.cells() + 8) sc.act.resize(t.cells() + 8);
    const std::size_t words = t.cells() / 64 + 2;
    sc.fwd.assign(words, 0);
    sc.bwd.assign(words, 0);
    const bool by_cell = ByCell(t);
    if (by_cell && sc.span_of.size() < t.cells() + 8) sc.span_of.resize(t.cells() + 8);
    std::uint64_t* fwd = sc.fwd.data();
    std::uint64_t* bwd = sc.bwd.data();
    std::uint32_t index = 0;  // of the span
    for (const frame_rows::Span& s : t.all()) {
        std::uint32_t* span_of = by_cell ? sc.span_of.data() + s.cells : nullptr;
        const std::int16_t* a = cells.up(s);
        const std::int16_t* m = cells.mid(s);
        const std::int16_t* b = cells.down(s);
        std::int16_t* out = sc.act.data() + s.cells;
        const std::int32_t len = s.end - s.start + 1;
#if defined(__SSE2__)
        // Whole groups of eight: the cells written past the span belong to
        // later spans (written again then) or to no pixel.
        const __m128i mask = _mm_set1_epi16(static_cast<std::int16_t>(kValueMask));
        const __m128i ten = _mm_set1_epi16(10);
        const __m128i one = _mm_set1_epi16(1);
        const __m128i zero = _mm_setzero_si128();
        auto value = [&](const std::int16_t* p) {
            return _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), mask);
        };
        const __m128i own = _mm_set1_epi32(static_cast<std::int32_t>(index));
        std::uint64_t f = 0, bk = 0;  // step bits of the word under way
        for (std::int32_t i = 1; i <= len; i += 8) {
            if (by_cell) {
                _mm_storeu_si128(reinterpret_cast<__m128i*>(span_of + i), own);
                _mm_storeu_si128(reinterpret_cast<__m128i*>(span_of + i + 4), own);
            }
            const __m128i e = _mm_max_epi16(
                _mm_max_epi16(_mm_max_epi16(value(a + i - 1), value(a + i)), _mm_max_epi16(value(a + i + 1), value(m + i - 1))),
                _mm_max_epi16(_mm_max_epi16(value(m + i + 1), value(b + i - 1)), _mm_max_epi16(value(b + i), value(b + i + 1))));
            const __m128i raw = _mm_loadu_si128(reinterpret_cast<const __m128i*>(m + i));
            const __m128i v = _mm_and_si128(raw, mask);
            const __m128i below = _mm_cmpgt_epi16(e, v);
            const __m128i tens = _mm_and_si128(_mm_cmpeq_epi16(v, ten), one);
            const __m128i act = _mm_or_si128(_mm_and_si128(below, e), _mm_andnot_si128(below, tens));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), act);
            const __m128i marked = _mm_srai_epi16(raw, 15);
            const unsigned steps = static_cast<unsigned>(_mm_movemask_epi8(_mm_packs_epi16(
                _mm_and_si128(marked, _mm_cmpgt_epi16(act, zero)), _mm_and_si128(marked, _mm_cmpgt_epi16(act, one)))));
            const unsigned in = len - i >= 7 ? 0xFFu : (1u << (len - i + 1)) - 1;
            // Gathered 64 to a word: a read-modify-write of the same plane
            // word per group would wait on the one before.
            const int at = (i - 1) & 63;
            f |= static_cast<std::uint64_t>(steps & in) << at;
            bk |= static_cast<std::uint64_t>((steps >> 8) & in) << at;
            if (at == 56 || i + 8 > len) {
                Put(fwd, s.cells + i - at, f);
                Put(bwd, s.cells + i - at, bk);
                f = bk = 0;
            }
        }
#else
        for (std::int32_t i = 1; i <= len; ++i) {
            const std::int32_t e = std::max({V(a[i - 1]), V(a[i]), V(a[i + 1]), V(m[i - 1]), V(m[i + 1]), V(b[i - 1]),
                                             V(b[i]), V(b[i + 1])});
            const std::int32_t v = V(m[i]);
            out[i] = static_cast<std::int16_t>(v < e ? e : v == 10 ? 1 : 0);
            if (M(m[i]) && out[i] > 0) SetBit(fwd, s.cells + i);
            if (M(m[i]) && out[i] > 1) SetBit(bwd, s.cells + i);
            if (by_cell) span_of[i] = index;
        }
#endif
        ++index;
    }
}

// A marked pixel and the repeats it sets off: each walk to the lead
// neighbour comes back one cell (a run can be thousands of pixels long).
template <bool kForward>
void ConnectPixel(const Window& w, std::int64_t c) {
    std::int64_t back = 0;  // steps to come round again
    for (;;) {
        if (kForward ? ForwardStep(w, c) : BackwardStep(w, c)) {
            ++back;
            c += kForward ? -1 : 1;
            continue;
        }
        if (!back) return;
        --back;
        c += kForward ? 1 : -1;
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

// The centre pixels 1 .. len of m (0 and len + 1 are the columns beside
// the run), a and b the rows above and below over the same columns, as
// bits, eight pixels a byte. A code reads its neighbours as they were
// before any mark: the marks of the row above and of W are masked off,
// and E and the row below have none yet. 0 / 1 / 2 for a lower / equal /
// higher neighbour, times 3^k.
void FindCentres(const std::int16_t* a, const std::int16_t* m, const std::int16_t* b, int len, std::uint8_t* out) {
    const std::uint8_t* centre = CentreBytes();
#if defined(__SSE2__)
    // Eight pixels at a time (the layout has room for the reads).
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
        const int bits = centre[_mm_extract_epi16(code, 0)] | centre[_mm_extract_epi16(code, 1)] << 1 |
                         centre[_mm_extract_epi16(code, 2)] << 2 | centre[_mm_extract_epi16(code, 3)] << 3 |
                         centre[_mm_extract_epi16(code, 4)] << 4 | centre[_mm_extract_epi16(code, 5)] << 5 |
                         centre[_mm_extract_epi16(code, 6)] << 6 | centre[_mm_extract_epi16(code, 7)] << 7;
        out[i / 8] = static_cast<std::uint8_t>(len - i >= 8 ? bits : bits & ((1 << (len - i)) - 1));
    }
#else
    for (int i = 0; i < len; ++i) {
        const std::int32_t u = m[i + 1];
        auto t = [u](std::int32_t n) { return static_cast<std::int32_t>(n >= u) + (n > u); };
        const int code = t(m[i + 2]) + 3 * t(a[i + 2] & kValueMask) + 9 * t(a[i + 1] & kValueMask) +
                         27 * t(a[i] & kValueMask) + 81 * t(m[i] & kValueMask) + 243 * t(b[i]) + 729 * t(b[i + 1]) +
                         2187 * t(b[i + 2]);
        if (i % 8 == 0) out[i / 8] = 0;
        out[i / 8] = static_cast<std::uint8_t>(out[i / 8] | centre[code] << (i % 8));
    }
#endif
}

// ORs the marks FindCentres found into pixels 1 .. len of m.
void SetCentres(std::int16_t* m, int len, const std::uint8_t* bits) {
    for (int i = 0; i < len; i += 8) {
        const unsigned g = bits[i / 8];
#if defined(__SSE2__)
        // A group past the run writes its cells back as they were, and so
        // does a group without a mark (a test for those mispredicts on the
        // short runs of a speckled sheet).
        const __m128i lanes = _mm_setr_epi16(1, 2, 4, 8, 16, 32, 64, 128);
        const __m128i marks = _mm_cmpeq_epi16(_mm_and_si128(_mm_set1_epi16(static_cast<std::int16_t>(g)), lanes), lanes);
        __m128i* p = reinterpret_cast<__m128i*>(m + i + 1);
        _mm_storeu_si128(p, _mm_or_si128(_mm_loadu_si128(p),
                                         _mm_and_si128(marks, _mm_set1_epi16(static_cast<std::int16_t>(kVrCentreMark)))));
#else
        if (!g) continue;
        for (int k = 0; k < 8 && i + k < len; ++k)
            if (g >> k & 1) m[i + k + 1] = static_cast<std::int16_t>(U(m[i + k + 1]) | kVrCentreMark);
#endif
    }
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
        // Codes never read a mark, so each span's marks go in after the next
        // span's codes are found: a vector read of cells just written waits
        // for the write to finish.
        std::vector<std::uint8_t>& found = scratch.centres[0];
        std::vector<std::uint8_t>& set = scratch.centres[1];
        std::int16_t* waiting = nullptr;
        std::int32_t waiting_len = 0;
        for (const frame_rows::Span& s : spans.all()) {
            if (!s.run->values) continue;
            const std::int32_t len = s.end - s.start + 1;
            if (found.size() < static_cast<std::size_t>(len + 7) / 8) found.resize(static_cast<std::size_t>(len + 7) / 8);
            FindCentres(cells.up(s), cells.mid(s), cells.down(s), len, found.data());
            if (waiting) SetCentres(waiting, waiting_len, set.data());
            found.swap(set);
            waiting = cells.mid(s);
            waiting_len = len;
        }
        if (waiting) SetCentres(waiting, waiting_len, set.data());
        cells.commit();
    } catch (const std::bad_alloc&) {
        NoMemory(__LINE__, "vrCenterLocate - Insufficient memory");
    }
    return frame;
}

namespace {

// The first set bit of a plane at or after `from`, or n.
inline std::int64_t NextBit(const std::uint64_t* p, std::int64_t from, std::int64_t n) {
    if (from >= n) return n;
    std::size_t w = static_cast<std::size_t>(from) >> 6;
    std::uint64_t bits = p[w] & (~std::uint64_t{0} << (from & 63));
    const std::size_t last = static_cast<std::size_t>(n - 1) >> 6;
    while (!bits) {
        if (++w > last) return n;
        bits = p[w];
    }
    return std::min<std::int64_t>(static_cast<std::int64_t>(w * 64 + __builtin_ctzll(bits)), n);
}

// The last set bit of a plane at or before `from`, or -1.
inline std::int64_t PrevBit(const std::uint64_t* p, std::int64_t from) {
    if (from < 0) return -1;
    std::size_t w = static_cast<std::size_t>(from) >> 6;
    std::uint64_t bits = p[w] & (~std::uint64_t{0} >> (63 - (from & 63)));
    while (!bits) {
        if (w == 0) return -1;
        bits = p[--w];
    }
    return static_cast<std::int64_t>(w * 64 + 63 - __builtin_clzll(bits));
}

Window WindowOf(const frame_rows::Span& s, const frame_rows::Cells& cells, CentreScratch& sc) {
    return Window{cells.base(), sc.act.data(), sc.fwd.data(), sc.bwd.data(), s.up - s.cells, s.down - s.cells};
}

// The span of a pixel's cell c, as FindSteps noted it: a walk over the
// spans from one stepped pixel to the next would end after a varying count
// of them, which mispredicts.
inline const frame_rows::Span& SpanAt(const frame_rows::SpanList& all, const CentreScratch& sc, std::int64_t c) {
    return all[sc.span_of[static_cast<std::size_t>(c)]];
}

inline std::int64_t LastCell(const frame_rows::Span& s) { return s.cells + (s.end - s.start + 1); }

// The forward pass: rows top-down, pixels left to right, every marked pixel
// stepped as it is met (a mark set ahead of the scan is met later).
void ConnectForward(const frame_rows::FrameSpans& t, const frame_rows::Cells& cells, CentreScratch& sc) {
    const frame_rows::SpanList all = t.all();
    if (all.empty()) return;
    const auto n = static_cast<std::int64_t>(t.cells());
    if (ByCell(t)) {
        for (std::int64_t c = NextBit(sc.fwd.data(), 0, n); c < n; c = NextBit(sc.fwd.data(), c + 1, n))
            ConnectPixel<true>(WindowOf(SpanAt(all, sc, c), cells, sc), c);
        return;
    }
    // A span's window serves all its pixels.
    const frame_rows::Span* s = all.begin();
    std::int64_t c = NextBit(sc.fwd.data(), 0, n);
    while (c < n) {
        while (LastCell(*s) < c) ++s;
        const Window w = WindowOf(*s, cells, sc);
        const std::int64_t last = LastCell(*s);
        do {
            ConnectPixel<true>(w, c);
            c = NextBit(sc.fwd.data(), c + 1, n);
        } while (c <= last);
    }
}

// The backward pass: rows bottom-up, pixels right to left.
void ConnectBackward(const frame_rows::FrameSpans& t, const frame_rows::Cells& cells, CentreScratch& sc) {
    const frame_rows::SpanList all = t.all();
    if (all.empty()) return;
    const bool by_cell = ByCell(t);
    const frame_rows::Span* s = all.end() - 1;
    for (std::int64_t c = PrevBit(sc.bwd.data(), static_cast<std::int64_t>(t.cells()) - 1); c >= 0;
         c = PrevBit(sc.bwd.data(), c - 1)) {
        if (by_cell) {
            ConnectPixel<false>(WindowOf(SpanAt(all, sc, c), cells, sc), c);
        } else {
            while (s->cells >= c) --s;
            ConnectPixel<false>(WindowOf(*s, cells, sc), c);
        }
    }
}

// vrKeepCentrePixels' work on the cells before `end` (the zero area) at
// once, in order (cells outside runs with an array are 0 and stay 0), with
// a bit per marked cell; a pass by span would write past each span's end,
// and the next span's first read of those cells would wait for the write.
// Whole words of 64 cells: the zero area takes the cells a last word reads
// past `end` (0, and written back as 0).
void KeepCentres(std::int16_t* v, std::size_t end, std::uint64_t* marked) {
    const std::size_t words = (end + 63) / 64;
    for (std::size_t w = 0; w < words; ++w) {
        std::int16_t* x = v + w * 64;
        std::uint64_t bits = 0;
#if defined(__SSE2__)
        const __m128i mask = _mm_set1_epi16(static_cast<std::int16_t>(kValueMask));
        for (int g = 0; g < 64; g += 16) {
            const __m128i c0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(x + g));
            const __m128i c1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(x + g + 8));
            const __m128i m0 = _mm_srai_epi16(c0, 15), m1 = _mm_srai_epi16(c1, 15);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(x + g), _mm_and_si128(_mm_and_si128(c0, m0), mask));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(x + g + 8), _mm_and_si128(_mm_and_si128(c1, m1), mask));
            bits |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(_mm_packs_epi16(m0, m1))))
                    << g;
        }
#else
        for (int k = 0; k < 64; ++k) {
            bits |= static_cast<std::uint64_t>(M(x[k])) << k;
            x[k] = static_cast<std::int16_t>(M(x[k]) ? U(x[k]) & kValueMask : 0);
        }
#endif
        marked[w] = bits;
    }
    marked[words] = 0;
}

// Whether a span has a marked cell, from KeepCentres' bits.
bool AnyMarked(const frame_rows::Span& s, const std::uint64_t* marked) {
    const std::int64_t first = s.cells + 1, last = s.cells + (s.end - s.start + 1);
    for (std::int64_t w = first >> 6; w <= last >> 6; ++w) {
        std::uint64_t in = ~std::uint64_t{0};
        if (w == first >> 6) in &= ~std::uint64_t{0} << (first & 63);
        if (w == last >> 6) in &= ~std::uint64_t{0} >> (63 - (last & 63));
        if (marked[w] & in) return true;
    }
    return false;
}

}  // namespace

namespace {

// One connection pass on its own, the steps found afresh.
template <class Pass>
void ConnectAlone(VrFrame* frame, Pass pass) {
    const frame_rows::FrameSpans& t = frame_rows::FrameSpans::of(frame);
    CentreScratch& scratch = vrCtx().state<CentreScratch>();
    frame_rows::Cells cells(frame, t, scratch.cells);
    FindSteps(t, cells, scratch);
    pass(t, cells, scratch);
    cells.commit();
}

}  // namespace

void vrConnectForward(VrFrame* frame) {
    ConnectAlone(frame, [](auto& t, auto& cells, auto& scratch) { ConnectForward(t, cells, scratch); });
}

void vrConnectBackward(VrFrame* frame) {
    ConnectAlone(frame, [](auto& t, auto& cells, auto& scratch) { ConnectBackward(t, cells, scratch); });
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
        FindSteps(t, cells, scratch);
        ConnectForward(t, cells, scratch);
        ConnectBackward(t, cells, scratch);
        // The backward step of a row reads that row and the one above, so
        // keeping only the centre pixels can wait until every row is done.
        // The fwd bits are spent by now and take the marked cells.
        KeepCentres(cells.base(), static_cast<std::size_t>(t.row_cell(t.rows())), scratch.fwd.data());
        cells.commit();
        // Freed first row to last, as vrKeepCentrePixels would.
        for (const frame_rows::Span& s : t.all())
            if (!AnyMarked(s, scratch.fwd.data())) vrFreeRunValues(*s.run);
    } catch (const std::bad_alloc&) {
        NoMemory(__LINE__, "vrConnect - Insufficient memory");
    }
    return frame;
}

}  // namespace tw::vr
