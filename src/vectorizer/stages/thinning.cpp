// Sequential thinning: the marks of a pass are made final one row behind so
// that they still count as black for the row below.
#include "vectorizer/stages/thinning.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <new>
#include <utility>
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

// Spans in scan order, in room that only grows: a row's scan writes its
// candidates ahead of the count without clearing them first.
struct SpanRefs {
    VrScratchVector<const frame_rows::Span*> room;
    std::size_t n = 0;
    void clear() { n = 0; }
    bool empty() const { return n == 0; }
    const frame_rows::Span* const* begin() const { return room.data(); }
    const frame_rows::Span* const* end() const { return room.data() + n; }
    // Room for `more` after the first n.
    const frame_rows::Span** ahead(std::size_t more) {
        if (room.size() < n + more) room.resize(std::max(n + more, 2 * room.size()));
        return room.data() + n;
    }
};

// The frame's pixels as bit planes over the layout cells (bit i of word
// i / 64 for cell i): black (value not 0) and the marks of the pass under
// way. The passes read and write only bits; a deleted pixel's value goes
// to 0 when its row is finished. Marks are empty between calls.
struct Scratch {
    std::vector<std::int16_t> cells;  // a copy of a frame's values made by hand
    VrScratchVector<std::uint64_t> black, marks;
    bool marks_clear = true;  // false when a call ended half way
    VrScratchVector<std::int32_t> changed;  // rows whose finishing turned marks to 0, ascending
    VrScratchVector<std::int32_t> prev;     // those of the pass before
    SpanRefs marked, marked_above;  // spans with marks, in scan order
    VrScratchVector<std::uint64_t> rows;  // a narrow frame's rows, see Narrow
};

// A frame whose columns, with a white one each side, fit one word: bit
// x - left of a row's word is column x.
struct Narrow {
    bool fits = false;
    std::int32_t left = 0;
};

Narrow NarrowOf(const frame_rows::FrameSpans& table) {
    std::int32_t lo = INT32_MAX, hi = INT32_MIN;
    for (std::size_t y = 0; y < table.rows(); ++y) {
        const frame_rows::SpanList l = table.spans(y);
        if (l.empty()) continue;
        lo = std::min(lo, l[0].start);
        hi = std::max(hi, l[l.size() - 1].end);
        if (static_cast<std::int64_t>(hi) - lo + 3 > 64) return {};
    }
    if (lo > hi) return {};
    return {true, lo - 1};
}

// The non-zero cells of 16 from x, as bits.
inline std::uint64_t Bits16(const std::int16_t* x) {
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(x));
    const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(x + 8));
    return static_cast<std::uint32_t>(
               _mm_movemask_epi8(_mm_packs_epi16(_mm_cmpeq_epi16(lo, zero), _mm_cmpeq_epi16(hi, zero)))) ^
           0xFFFFu;
#else
    std::uint64_t bits = 0;
    for (int k = 0; k < 16; ++k) bits |= static_cast<std::uint64_t>(x[k] != 0) << k;
    return bits;
#endif
}

// The black plane of the cells before `end` (the zero area, white), in
// whole words: the zero area takes the cells a last word reads past `end`.
// Every word after them up to word n / 64 + 2 (n the cells, the zero area
// included) is 0, for the reads of Get.
void Black(const std::int16_t* v, std::size_t end, std::size_t n, std::uint64_t* b) {
    const std::size_t words = (end + 63) / 64;
    for (std::size_t w = 0; w < words; ++w) {
        const std::int16_t* x = v + w * 64;
        b[w] = Bits16(x) | Bits16(x + 16) << 16 | Bits16(x + 32) << 32 | Bits16(x + 48) << 48;
    }
    for (std::size_t w = words; w <= n / 64 + 2; ++w) b[w] = 0;
}

// Bits pos .. pos + 63 of a plane.
inline std::uint64_t Get(const std::uint64_t* p, std::int64_t pos) {
    const std::size_t i = static_cast<std::size_t>(pos) >> 6;
    const unsigned o = static_cast<unsigned>(pos) & 63;
    return (p[i] >> o) | ((p[i + 1] << 1) << (63 - o));
}

// ORs bits into a plane from pos.
inline void Put(std::uint64_t* p, std::int64_t pos, std::uint64_t bits) {
    const std::size_t i = static_cast<std::size_t>(pos) >> 6;
    const unsigned o = static_cast<unsigned>(pos) & 63;
    p[i] |= bits << o;
    p[i + 1] |= (bits >> 1) >> (63 - o);
}

// 1 where exactly one of the four is.
inline std::uint64_t ExactlyOne(std::uint64_t a, std::uint64_t b, std::uint64_t c, std::uint64_t d) {
    return (a ^ b ^ c ^ d) & ~((a & b) | (c & d));
}

// vrFinishThinningRow's work on the spans that took marks in a pass (the
// others keep their values, a positive one among them): each mark turns
// white, its value 0; true when there was one.
bool FinishSpans(const SpanRefs& spans, const frame_rows::Cells& cells, Scratch& sc) {
    std::uint64_t* B = sc.black.data();
    std::uint64_t* M = sc.marks.data();
    for (const frame_rows::Span* s : spans) {
        std::int16_t* v = cells.mid(*s);  // cell j at v[j - s->cells]
        const std::int64_t first = s->cells + 1, last = s->cells + (s->end - s->start + 1);
        std::uint64_t left = 0;  // black bits of the span after finishing
        for (std::int64_t w = first >> 6; w <= last >> 6; ++w) {
            std::uint64_t in = ~std::uint64_t{0};
            if (w == first >> 6) in &= ~std::uint64_t{0} << (first & 63);
            if (w == last >> 6) in &= ~std::uint64_t{0} >> (63 - (last & 63));
            const std::uint64_t m = M[w] & in;
            if (m) {
                B[w] &= ~m;
                M[w] &= ~m;
                for (std::uint64_t r = m; r; r &= r - 1) v[w * 64 + __builtin_ctzll(r) - s->cells] = 0;
            }
            left |= B[w] & in;
        }
        if (!left) vrFreeRunValues(*s->run);
    }
    return !spans.empty();
}

// The test with every neighbour present: connectivity number 1, not an
// inner pixel, at least two black neighbours (bit k of each word is the
// neighbour of pixel k).
inline std::uint64_t BaseTest(std::uint64_t e, std::uint64_t ne, std::uint64_t no, std::uint64_t nw, std::uint64_t we,
                              std::uint64_t sw, std::uint64_t so, std::uint64_t se) {
    // The crossing terms of the connectivity number, E N W S.
    const std::uint64_t te = ~e & (ne | no), tn = ~no & (nw | we), tw = ~we & (sw | so), ts = ~so & (se | e);
    std::uint64_t one = 0, two = 0;  // at least one, at least two black neighbours
    for (std::uint64_t x : {e, ne, no, nw, we, sw, so, se}) {
        two |= one & x;
        one |= x;
    }
    return ExactlyOne(te, tn, tw, ts) & ~(e & no & we & so) & two;
}

// The deletable pixels among `self`, from the black bits of the eight
// neighbours of each and the marks above (bit k of each word is the
// neighbour of pixel k); `carry` when the pixel before bit 0 was marked.
//
// During a row's scan no pixel of the three rows turns white (marks stay
// black until the row is finished), the row below holds no mark and the
// row's own pixels are all present until marked (values come in as 0 or
// above); so the deletion test of every pixel is fixed up front except
// through its W neighbour, and a pixel whose W was just marked needs the
// test without W as well. This gives A (deletable if W was not marked)
// and C (deletable if it was); C lies inside A, and only the pixels of A
// outside C whose W may have been marked are then settled one by one,
// left to right.
inline std::uint64_t Deletions(std::uint64_t self, std::uint64_t e, std::uint64_t ne, std::uint64_t no,
                               std::uint64_t nw, std::uint64_t we, std::uint64_t sw, std::uint64_t so,
                               std::uint64_t se, std::uint64_t mne, std::uint64_t mno, std::uint64_t mnw,
                               std::uint64_t carry) {
    const std::uint64_t te = ~e & (ne | no), tw = ~we & (sw | so), ts = ~so & (se | e);
    const std::uint64_t base = BaseTest(e, ne, no, nw, we, sw, so, se);
    const std::uint64_t without_n = ExactlyOne(~e & ne, nw | we, tw, ts);
    const std::uint64_t without_w = ExactlyOne(te, ~no & nw, sw | so, ts);
    const std::uint64_t n_marked = no & mno;
    const std::uint64_t present = e | (ne & ~mne) | (no & ~mno) | (nw & ~mnw) | sw | so | se;
    const std::uint64_t fixed = self & base & (~n_marked | without_n);
    const std::uint64_t if_w_kept = fixed & (present | we);
    const std::uint64_t if_w_marked = fixed & without_w & present;
    std::uint64_t del = if_w_kept;
    for (std::uint64_t open = if_w_kept & ~if_w_marked & ((if_w_kept << 1) | carry); open; open &= open - 1) {
        const int k = __builtin_ctzll(open);
        const std::uint64_t before = k ? (del >> (k - 1)) & 1 : carry;
        if (before) del &= ~(std::uint64_t{1} << k);
    }
    return del;
}

// A span of more than 62 pixels, 64 pixels a word; true when it marked one.
bool ScanLongSpan(const frame_rows::Span& s, const std::uint64_t* B, std::uint64_t* M) {
    const std::int32_t len = s.end - s.start + 1;
    std::uint64_t any = 0;
    std::uint64_t carry = 0;  // whether the pixel before the word was marked
    for (std::int32_t from = 0; from < len; from += 64) {
        // Pixel k of the word is pixel from + k of the span.
        const std::int64_t mid = s.cells + 1 + from, up = s.up + 1 + from, down = s.down + 1 + from;
        const std::uint64_t we = Get(B, mid - 1), e = Get(B, mid + 1);
        std::uint64_t self = (we >> 1) | (e << 1);
        if (len - from < 64) self &= (std::uint64_t{1} << (len - from)) - 1;
        const std::uint64_t nw = Get(B, up - 1), ne = Get(B, up + 1), no = (nw >> 1) | (ne << 1);
        const std::uint64_t mnw = Get(M, up - 1), mne = Get(M, up + 1), mno = (mnw >> 1) | (mne << 1);
        const std::uint64_t sw = Get(B, down - 1), se = Get(B, down + 1), so = (sw >> 1) | (se << 1);
        const std::uint64_t del = Deletions(self, e, ne, no, nw, we, sw, so, se, mne, mno, mnw, carry);
        carry = del >> 63;
        Put(M, mid, del);
        any |= del;
    }
    return any != 0;
}

// Marks the deletable pixels of a row in raster order; true when it marked
// one. Spans in one row do not touch (a white pixel lies between), so
// their tests are independent: short spans are packed into one word, each
// with its window of cells from the column before it to the one after
// (bit j of a window is cell j of the span's row, the row above and the
// row below), and tested together; a window's end cells are white and
// never marked, so no neighbour or W chain crosses into the next.
bool ScanRow(frame_rows::SpanList spans, Scratch& sc, SpanRefs& marked_spans) {
    const std::uint64_t* B = sc.black.data();
    std::uint64_t* M = sc.marks.data();
    const frame_rows::Span** out = marked_spans.ahead(spans.size());
    std::size_t listed = 0;
    // The word being packed: its spans and where their windows start.
    const frame_rows::Span* packed[32];
    int from[32];
    int count = 0, used = 0;
    std::uint64_t up = 0, up_marks = 0, mid = 0, down = 0;
    auto flush = [&] {
        if (!count) return;
        const std::uint64_t del = Deletions(mid, mid >> 1, up >> 1, up, up << 1, mid << 1, down << 1, down,
                                            down >> 1, up_marks >> 1, up_marks, up_marks << 1, 0);
        // Branches on the data mispredict about as often as not, so the
        // spans with marks are listed without one.
        for (int i = 0; i < count; ++i) {
            const std::uint64_t bits = del >> from[i] & ((std::uint64_t{1} << (packed[i]->end - packed[i]->start + 2)) - 1);
            Put(M, packed[i]->cells, bits);
            out[listed] = packed[i];
            listed += bits != 0;
        }
        count = used = 0;
        up = up_marks = mid = down = 0;
    };
    for (const frame_rows::Span& s : spans) {
        const std::int32_t len = s.end - s.start + 1;
        if (len > 62) {
            flush();
            out[listed] = &s;
            listed += ScanLongSpan(s, B, M);
            continue;
        }
        const int width = len + 2;
        const std::uint64_t in = (std::uint64_t{2} << (len + 1)) - 1;  // the window's bits
        if (used + width > 64) flush();
        packed[count] = &s;
        from[count++] = used;
        up |= (Get(B, s.up) & in) << used;
        up_marks |= (Get(M, s.up) & in) << used;
        mid |= (Get(B, s.cells) & in) << used;
        down |= (Get(B, s.down) & in) << used;
        used += width;
    }
    flush();
    marked_spans.n += listed;
    return listed != 0;
}

// The first pass looks at every row; rows are finished one row behind.
bool FullPass(const frame_rows::FrameSpans& table, const frame_rows::Cells& cells, Scratch& sc) {
    const auto rows = static_cast<std::int32_t>(table.rows());
    bool deleted = false;
    sc.marked_above.clear();
    for (std::int32_t y = 0; y < rows; ++y) {
        sc.marked.clear();
        ScanRow(table.spans(static_cast<std::size_t>(y)), sc, sc.marked);
        if (y > 0 && FinishSpans(sc.marked_above, cells, sc)) {
            deleted = true;
            sc.changed.push_back(y - 1);
        }
        std::swap(sc.marked, sc.marked_above);
    }
    if (rows > 0 && FinishSpans(sc.marked_above, cells, sc)) {
        deleted = true;
        sc.changed.push_back(rows - 1);
    }
    return deleted;
}

// A later pass: a pixel's test reads only its eight neighbours, so its
// outcome can change only in a row next to one where marks went to 0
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
        marked_above = ScanRow(table.spans(static_cast<std::size_t>(r)), sc, sc.marked);
        if (marked_above) sc.changed.push_back(r);  // rows to finish
    }
    return FinishSpans(sc.marked, cells, sc);
}

// FullPass and its FinishSpans on a narrow frame, a row a word read from
// the values (a row's spans lie apart, so the word's tests are those of
// the spans' windows); the planes are left alone. Then, when the pass
// deleted pixels, whether the next pass deletes any: the first pass tested
// every pixel, and one that kept its neighbours and saw no mark among them
// (a marked neighbour is a deleted one) would meet the same test again. So
// the first pixel the next pass marks lies beside a deleted one and meets
// its test with no mark yet made: no such pixel passing the test without
// marks means the next pass deletes nothing. `more` when it deletes.
bool NarrowFullPass(const frame_rows::FrameSpans& table, const frame_rows::Cells& cells, Scratch& sc,
                    std::int32_t left, bool& more) {
    const auto rows = static_cast<std::int32_t>(table.rows());
    auto in = [](const frame_rows::Span& s) { return (std::uint64_t{1} << (s.end - s.start + 1)) - 1; };
    // Row y's black word at black[y], its deleted pixels at gone[y]; white
    // words above and below.
    sc.rows.assign(2 * static_cast<std::size_t>(rows) + 5, 0);
    std::uint64_t* black = sc.rows.data() + 1;
    std::uint64_t* gone = black + rows + 3;
    for (std::int32_t y = 0; y < rows; ++y)
        for (const frame_rows::Span& s : table.spans(static_cast<std::size_t>(y))) {
            const std::int16_t* v = cells.mid(s) + 1;
            std::uint64_t bits = Bits16(v);
            for (std::int32_t k = 16; k <= s.end - s.start; k += 16) bits |= Bits16(v + k) << k;
            black[y] |= (bits & in(s)) << (s.start - left);
        }
    bool deleted = false;
    std::uint64_t marks_above = 0;
    for (std::int32_t y = 0; y <= rows; ++y) {
        std::uint64_t marks = 0;
        const std::uint64_t up = black[y - 1], mid = black[y], down = black[y + 1];
        if (y < rows && mid)
            marks = Deletions(mid, mid >> 1, up >> 1, up, up << 1, mid << 1, down << 1, down, down >> 1,
                              marks_above >> 1, marks_above, marks_above << 1, 0);
        if (marks_above) {
            const std::int32_t r = y - 1;
            black[r] &= ~marks_above;
            gone[r] = marks_above;
            for (const frame_rows::Span& s : table.spans(static_cast<std::size_t>(r))) {
                const int at = s.start - left;
                std::uint64_t m = (marks_above >> at) & in(s);
                if (!m) continue;
                std::int16_t* v = cells.mid(s) + 1;
                for (; m; m &= m - 1) v[__builtin_ctzll(m)] = 0;
                if (!((black[r] >> at) & in(s))) vrFreeRunValues(*s.run);
            }
            deleted = true;
            sc.changed.push_back(r);
        }
        marks_above = marks;
    }
    more = false;
    if (!deleted) return false;
    // With no marks yet, the leftmost pixel of a row that passes the test
    // is marked (its W is not), so the test alone tells; every row is
    // tested, the rows' outcomes being too mixed to branch on.
    std::uint64_t passing = 0;
    for (std::int32_t y = 0; y < rows; ++y) {
        const std::uint64_t g = gone[y - 1] | gone[y] | gone[y + 1];
        const std::uint64_t up = black[y - 1], mid = black[y], down = black[y + 1];
        passing |= mid & (g | g << 1 | g >> 1) &
                   BaseTest(mid >> 1, up >> 1, up, up << 1, mid << 1, down << 1, down, down >> 1);
    }
    more = passing != 0;
    return true;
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
        const std::size_t words = table.cells() / 64 + 3;
        if (sc.black.size() < words) sc.black.resize(words);
        if (!sc.marks_clear) std::fill(sc.marks.begin(), sc.marks.end(), 0);
        if (sc.marks.size() < words) sc.marks.resize(words);
        const auto black = [&] {
            Black(cells.base(), static_cast<std::size_t>(table.row_cell(table.rows())), table.cells(), sc.black.data());
        };
        sc.marks_clear = false;
        const Narrow narrow = NarrowOf(table);
        bool more;
        if (narrow.fits) {
            NarrowFullPass(table, cells, sc, narrow.left, more);
            if (more) black();  // the later passes read the plane
        } else {
            black();
            more = FullPass(table, cells, sc);
        }
        if (more) {
            while (SparsePass(table, cells, sc)) {
            }
        }
        sc.marks_clear = true;  // every mark was finished
        cells.commit();
    } catch (const std::bad_alloc&) {
        NoMemory(__LINE__);
    }
    return frame;
}

}  // namespace tw::vr
