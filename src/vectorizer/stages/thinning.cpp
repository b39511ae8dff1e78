// Sequential thinning: marks in a pass are negative values, made final one
// row behind so that they still count as black for the row below.
#include "vectorizer/stages/thinning.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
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

namespace {

constexpr const char* kSource = "SOURCE\\vrthin";

[[noreturn]] void NoMemory(int line) {
    vrReportError(kSource, line, 6, VR_ERR_NO_MEMORY, "VrThinning - Insufficient memory");
    throw VrFatalError(6, VR_ERR_NO_MEMORY, "VrThinning - Insufficient memory");  // not reached
}

// Turns negative values of v[0 .. n - 1] to 0; `marks` when one was seen,
// `positive` when a value above 0 is left. After connection most values
// are zero, so whole words are skipped.
inline void Finish(std::int16_t* v, std::int32_t n, bool& marks, bool& positive) {
    std::int32_t i = 0;
    auto one = [&](std::int32_t k) {
        if (v[k] < 0) {
            v[k] = 0;
            marks = true;
        } else if (v[k] > 0) {
            positive = true;
        }
    };
    for (; i + 4 <= n; i += 4) {
        std::uint64_t w;
        std::memcpy(&w, v + i, sizeof w);
        if (!w) continue;
        for (std::int32_t k = i; k < i + 4; ++k) one(k);
    }
    for (; i < n; ++i) one(i);
}

// vrFinishThinningRow's work on the layout cells of the spans that took
// marks in a pass (the others keep their values, a positive one among
// them); true when there was one.
bool FinishSpans(const std::vector<const frame_rows::Span*>& spans, const frame_rows::Cells& cells) {
    for (const frame_rows::Span* s : spans) {
        bool marks = false, positive = false;
        Finish(cells.mid(*s) + 1, s->end - s->start + 1, marks, positive);
        if (!positive) vrFreeRunValues(*s->run);
    }
    return !spans.empty();
}

struct Scratch {
    std::vector<std::int16_t> cells;                // a copy of a frame's values made by hand
    std::vector<std::uint64_t> ub, up_pos, mb, db;  // bits of a span's three rows
    std::vector<std::int32_t> changed;  // rows whose finishing turned marks to 0, ascending
    std::vector<std::int32_t> prev;     // those of the pass before
    std::vector<const frame_rows::Span*> marked, marked_above;  // spans with marks, in scan order
};

// The non-zero (or, with `positive`, above-zero) cells of 16 from x, as bits.
template <bool positive>
inline std::uint64_t Bits16(const std::int16_t* x) {
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(x));
    const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(x + 8));
    if (positive)
        return static_cast<std::uint32_t>(
            _mm_movemask_epi8(_mm_packs_epi16(_mm_cmpgt_epi16(lo, zero), _mm_cmpgt_epi16(hi, zero))));
    return static_cast<std::uint32_t>(
               _mm_movemask_epi8(_mm_packs_epi16(_mm_cmpeq_epi16(lo, zero), _mm_cmpeq_epi16(hi, zero)))) ^
           0xFFFFu;
#else
    std::uint64_t bits = 0;
    for (int k = 0; k < 16; ++k) bits |= static_cast<std::uint64_t>(positive ? x[k] > 0 : x[k] != 0) << k;
    return bits;
#endif
}

// Bits o .. o + 63 of a bit row (o < 64) starting at word c.
inline std::uint64_t At(const std::uint64_t* b, std::size_t c, int o) {
    return o ? (b[c] >> o) | (b[c + 1] << (64 - o)) : b[c];
}

// 1 where exactly one of the four is.
inline std::uint64_t ExactlyOne(std::uint64_t a, std::uint64_t b, std::uint64_t c, std::uint64_t d) {
    return (a ^ b ^ c ^ d) & ~((a & b) | (c & d));
}

// Marks the deletable pixels of a row in raster order; true when it marked
// one. Each span is taken 64 pixels a word, from bits of its cells and of
// those above and below (from the column before the span to the one after).
//
// During a row's scan no pixel of the three rows turns white (marks stay
// black until the row is finished), the row below holds no mark and the
// row's own pixels are all present until marked (values come in as 0 or
// above); so the deletion test of every pixel is fixed up front except
// through its W neighbour, and a pixel whose W was just marked needs the
// test without W as well. Each word gives A (deletable if W was not
// marked) and C (deletable if it was); C lies inside A, and only the
// pixels of A outside C whose W may have been marked are then settled one
// by one, left to right.
bool ScanRow(frame_rows::SpanList spans, const frame_rows::Cells& cells, Scratch& sc,
             std::vector<const frame_rows::Span*>& marked_spans) {
    bool marked = false;
    // A run without an array has only white cells, so nothing to mark.
    for (const frame_rows::Span& s : spans) {
        const std::int16_t* u = cells.up(s);
        std::int16_t* m = cells.mid(s);
        const std::int16_t* d = cells.down(s);
        // Cell j is column s.start - 1 + j; groups of 16 cells are read
        // whole (the layout has room past a window) and cut at n.
        const std::int32_t n = s.end - s.start + 3;
        const std::size_t words = static_cast<std::size_t>(n + 63) / 64;
        if (sc.ub.size() < words + 1) {
            sc.ub.resize(words + 1);
            sc.up_pos.resize(words + 1);
            sc.mb.resize(words + 1);
            sc.db.resize(words + 1);
        }
        std::uint64_t* UB = sc.ub.data();
        std::uint64_t* UP = sc.up_pos.data();
        std::uint64_t* MB = sc.mb.data();
        std::uint64_t* DB = sc.db.data();
        for (std::size_t c = 0; c < words; ++c) {
            std::uint64_t ub = 0, upp = 0, mb = 0, db = 0;
            const std::int32_t from = static_cast<std::int32_t>(c * 64);
            for (std::int32_t g = 0; g < 64 && from + g < n; g += 16) {
                ub |= Bits16<false>(u + from + g) << g;
                upp |= Bits16<true>(u + from + g) << g;
                mb |= Bits16<false>(m + from + g) << g;
                db |= Bits16<false>(d + from + g) << g;
            }
            if (n - from < 64) {
                const std::uint64_t keep = (std::uint64_t{1} << (n - from)) - 1;
                ub &= keep;
                upp &= keep;
                mb &= keep;
                db &= keep;
            }
            UB[c] = ub;
            UP[c] = upp;
            MB[c] = mb;
            DB[c] = db;
        }
        UB[words] = UP[words] = MB[words] = DB[words] = 0;
        bool span_marked = false;
        std::uint64_t carry = 0;  // whether the pixel before the word was marked
        for (std::size_t c = 0; c < words; ++c) {
            // Pixel k of the word sits at cell 64c + k + 1.
            const std::uint64_t self = At(MB, c, 1);
            if (!self) {
                carry = 0;
                continue;
            }
            const std::uint64_t e = At(MB, c, 2), ne = At(UB, c, 2), no = At(UB, c, 1), nw = At(UB, c, 0);
            const std::uint64_t we = At(MB, c, 0), sw = At(DB, c, 0), so = At(DB, c, 1), se = At(DB, c, 2);
            // The crossing terms of the connectivity number, E N W S.
            const std::uint64_t te = ~e & (ne | no), tn = ~no & (nw | we), tw = ~we & (sw | so), ts = ~so & (se | e);
            std::uint64_t one = 0, two = 0;  // at least one, at least two black neighbours
            for (std::uint64_t x : {e, ne, no, nw, we, sw, so, se}) {
                two |= one & x;
                one |= x;
            }
            const std::uint64_t base = ExactlyOne(te, tn, tw, ts) & ~(e & no & we & so) & two;
            const std::uint64_t without_n = ExactlyOne(~e & ne, nw | we, tw, ts);
            const std::uint64_t without_w = ExactlyOne(te, ~no & nw, sw | so, ts);
            const std::uint64_t n_marked = no & ~At(UP, c, 1);
            const std::uint64_t present = e | At(UP, c, 0) | At(UP, c, 1) | At(UP, c, 2) | sw | so | se;
            const std::uint64_t fixed = self & base & (~n_marked | without_n);
            const std::uint64_t if_w_kept = fixed & (present | we);
            const std::uint64_t if_w_marked = fixed & without_w & present;
            std::uint64_t del = if_w_kept;
            for (std::uint64_t open = if_w_kept & ~if_w_marked & ((if_w_kept << 1) | carry); open; open &= open - 1) {
                const int k = __builtin_ctzll(open);
                const std::uint64_t before = k ? (del >> (k - 1)) & 1 : carry;
                if (before) del &= ~(std::uint64_t{1} << k);
            }
            carry = del >> 63;
            for (std::uint64_t rest = del; rest; rest &= rest - 1) {
                const std::size_t i = c * 64 + static_cast<std::size_t>(__builtin_ctzll(rest)) + 1;
                m[i] = static_cast<std::int16_t>(-m[i]);
            }
            span_marked = span_marked || del;
        }
        if (span_marked) marked_spans.push_back(&s);
        marked = marked || span_marked;
    }
    return marked;
}

// The first pass looks at every row; rows are finished one row behind.
bool FullPass(const frame_rows::FrameSpans& table, const frame_rows::Cells& cells, Scratch& sc) {
    const auto rows = static_cast<std::int32_t>(table.rows());
    bool deleted = false;
    sc.marked_above.clear();
    for (std::int32_t y = 0; y < rows; ++y) {
        sc.marked.clear();
        ScanRow(table.spans(static_cast<std::size_t>(y)), cells, sc, sc.marked);
        if (y > 0 && FinishSpans(sc.marked_above, cells)) {
            deleted = true;
            sc.changed.push_back(y - 1);
        }
        sc.marked.swap(sc.marked_above);
    }
    if (rows > 0 && FinishSpans(sc.marked_above, cells)) {
        deleted = true;
        sc.changed.push_back(rows - 1);
    }
    return deleted;
}

// A later pass: a pixel's test reads only the signs of its eight neighbours,
// so its outcome can change only in a row next to one where marks went to 0
// since the last pass, or below a row this pass marked in. Only those rows
// are scanned, in order. Every run that keeps an array still holds a
// positive value, so only rows with marks need finishing; they are finished
// in row order, as before.
bool SparsePass(const frame_rows::FrameSpans& table, const frame_rows::Cells& cells, Scratch& sc) {
    const auto rows = static_cast<std::int32_t>(table.rows());
    sc.prev.swap(sc.changed);
    sc.changed.clear();
    sc.marked.clear();
    std::int32_t current = -2;
    bool marked_above = false;
    std::size_t k = 0;
    for (;;) {
        while (k < sc.prev.size() && sc.prev[k] + 1 <= current) ++k;
        std::int32_t r = k < sc.prev.size() ? std::max({0, current + 1, sc.prev[k] - 1}) : rows;
        if (marked_above) r = current + 1;
        if (r >= rows) break;
        current = r;
        marked_above = ScanRow(table.spans(static_cast<std::size_t>(r)), cells, sc, sc.marked);
        if (marked_above) sc.changed.push_back(r);  // rows to finish
    }
    return FinishSpans(sc.marked, cells);
}

}  // namespace

int vrConnectivityNumber(const bool black[8]) {
    int n = 0;
    for (int k = 0; k < 8; k += 2)
        if (!black[k] && (black[(k + 1) & 7] || black[(k + 2) & 7])) ++n;
    return n;
}

bool vrFinishThinningRow(VrFrameRow* row) {
    bool marks = false;
    frame_rows::ForEachRun(row, [&](VrFrameRun& r) {
        if (!r.length || !r.values) return;
        bool positive = false;
        Finish(r.values, r.length, marks, positive);
        if (!positive) vrFreeRunValues(r);
    });
    return marks;
}

VrFramePtr VrThinning(VrFramePtr frame) {
    if (!frame) return frame;
    try {
        if (!frame_rows::Admit()) NoMemory(__LINE__);
        // Kept by the context: a speckled sheet thins a hundred thousand
        // tiny objects, and fresh buffers for each cost more than their pixels.
        Scratch& sc = vrCtx().state<Scratch>();
        sc.changed.clear();
        sc.prev.clear();
        const frame_rows::FrameSpans& table = frame_rows::FrameSpans::of(frame.get());
        frame_rows::Cells cells(frame.get(), table, sc.cells);
        if (FullPass(table, cells, sc)) {
            while (SparsePass(table, cells, sc)) {
            }
        }
        cells.commit();
    } catch (const std::bad_alloc&) {
        NoMemory(__LINE__);
    }
    return frame;
}

}  // namespace tw::vr
