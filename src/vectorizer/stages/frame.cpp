// Frame creation from a grabbed object and the two-pass chamfer transform.
#include "vectorizer/stages/frame.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <span>
#include <vector>

#include <sys/mman.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "vectorizer/stages/internal/frame_rows.h"
#include "vectorizer/stages/run_bitmap.h"
#include "vectorizer/store/context.h"
#include "vectorizer/store/error_report.h"
#include "vectorizer/store/store.h"

namespace tw::vr {

namespace frame_rows {

void WarmBuffer::drop() {
    if (lent_to_)
        lent_to_->lend(data_, size_);  // the heap frees it
    else
        std::free(data_);
    data_ = nullptr;
    size_ = 0;
    lent_to_ = nullptr;
}

void WarmBuffer::shrink(std::size_t bytes) {
    if (!data_ || lent_to_ || bytes >= size_) return;
    VrHeap& heap = vrCtx().heap;
    if (!heap.adopt(data_, size_, bytes)) return;
    lent_to_ = &heap;
    size_ = bytes;
}

void WarmBuffer::give_to_heap() {
    if (lent_to_) {
        drop();
    } else if (data_ && vrCtx().heap.adopt(data_, size_)) {
        data_ = nullptr;
        size_ = 0;
    } else {
        drop();
    }
}

bool WarmBuffer::grow(std::size_t bytes) {
    constexpr std::size_t kSmall = 64 * 1024, kHuge = 2 * 1024 * 1024;
    std::size_t size = std::max({bytes, size_ + size_ / 2, kSmall});
    const bool huge = size >= kHuge / 2;
    const std::size_t align = huge ? kHuge : 64;
    size = (size + align - 1) / align * align;  // aligned_alloc takes whole multiples
    drop();
    void* p = std::aligned_alloc(align, size);
    if (!p) return false;
    if (huge) ::madvise(p, size, MADV_HUGEPAGE);  // advice only
    data_ = static_cast<std::byte*>(p);
    size_ = size;
    return true;
}

namespace {

// Cuts n objects of T from p, aligned for T.
template <class T>
T* Cut(std::byte*& p, std::size_t n) {
    auto at = reinterpret_cast<std::uintptr_t>(p);
    at = (at + alignof(T) - 1) / alignof(T) * alignof(T);
    p = reinterpret_cast<std::byte*>(at + sizeof(T) * n);
    return reinterpret_cast<T*>(at);
}

}  // namespace

void FrameSpans::rebuild(VrFrame* frame) {
    frame_ = nullptr;
    std::size_t rows = 0, runs = 0;
    for (VrFrameRow* r = frame->first_row; r; r = r->next) {
        ++rows;
        runs += static_cast<std::size_t>(std::max(r->run_count, 0));
    }
    if (!memory_.reserve(bytes_for(rows, runs))) throw std::bad_alloc();
    build(frame, memory_.data(), rows, runs);
}

std::byte* FrameSpans::build(VrFrame* frame, std::byte* p, std::size_t rows, std::size_t runs) {
    frame_ = nullptr;
    // Per-row arrays first and the covers last, so what a table leaves
    // unused lies at the end.
    rows_ = Cut<VrFrameRow*>(p, rows);
    counts_ = Cut<std::int32_t>(p, rows);
    widths_ = Cut<std::int32_t>(p, rows);
    offsets_ = Cut<std::uint32_t>(p, rows + 1);
    cover_from_ = Cut<std::uint32_t>(p, rows + 1);
    row_cells_ = Cut<std::int32_t>(p, rows + 1);
    spans_ = Cut<Span>(p, runs);
    covers_ = Cut<Cover>(p, 0);
    rows_count_ = rows;
    std::size_t i = 0;
    Span* out = spans_;
    offsets_[0] = 0;
    std::int32_t longest = 0;
    bool single = rows > 0;  // every row one span so far
    for (VrFrameRow* r = frame->first_row; r; r = r->next, ++i) {
        rows_[i] = r;
        counts_[i] = r->run_count;
        std::int32_t width = 0;
        const Span* const from = out;
        ForEachRun(r, [&](VrFrameRun& run) {
            if (!run.length) return;
            *out++ = {run.start, run.start + run.length - 1, &run};
            width += run.length + 2;
            longest = std::max<std::int32_t>(longest, run.length);
        });
        single &= out - from == 1;
        widths_[i] = width;
        offsets_[i + 1] = static_cast<std::uint32_t>(out - spans_);
    }
    spans_count_ = static_cast<std::size_t>(out - spans_);
    one_span_rows_ = single;
    std::byte* end = single ? LaySingle(longest) : nullptr;
    if (!end) end = Lay(longest);
    frame_ = frame;
    return end;
}

// Lay for a frame of one span a row (a stroke without branches: most
// small objects), where each row's cover is the three rows' extent and a
// span's cells follow from its own row's and its neighbours' covers. Null
// where a row's extent is too sparse for that (Lay then does it all).
std::byte* FrameSpans::LaySingle(std::int32_t longest) {
    const std::size_t rows = rows_count_;
    Span* const s = spans_;
    // own + x: the cell of column x - 1 in row y; above: the same for row y - 1.
    std::int32_t next = 0, above = 0;
    for (std::size_t y = 0; y < rows; ++y) {
        std::int64_t lo = s[y].start, hi = s[y].end, cells = widths_[y];
        if (y > 0) {
            lo = std::min<std::int64_t>(lo, s[y - 1].start);
            hi = std::max<std::int64_t>(hi, s[y - 1].end);
            cells += widths_[y - 1];
        }
        if (y + 1 < rows) {
            lo = std::min<std::int64_t>(lo, s[y + 1].start);
            hi = std::max<std::int64_t>(hi, s[y + 1].end);
            cells += widths_[y + 1];
        }
        --lo;
        ++hi;
        if (hi - lo + 1 > 2 * cells + 16) return nullptr;
        row_cells_[y] = next;
        const auto own = static_cast<std::int32_t>(next - lo - 1);
        s[y].cells = own + s[y].start;
        if (y > 0) {
            s[y].up = above + s[y].start;
            s[y - 1].down = own + s[y - 1].start;
        }
        above = own;
        next += static_cast<std::int32_t>(hi - lo + 1);
    }
    row_cells_[rows] = next;
    s[0].up = next;
    s[rows - 1].down = next;
    cells_ = static_cast<std::size_t>(next) + static_cast<std::size_t>(longest) + 2 + kOverRead;
    return reinterpret_cast<std::byte*>(covers_ + rows);  // where Lay's covers would end
}

// The cells of each span and of its neighbours (see the class comment).
std::byte* FrameSpans::Lay(std::int32_t longest) {
    const std::size_t rows = rows_count_;
    std::uint32_t covers = 0;
    cover_from_[0] = 0;
    std::int32_t next = 0;
    // Each row's extent (one white cell either side) and cells, slid down
    // the rows; an empty row or one beyond the frame adds nothing.
    struct Extent {
        std::int64_t lo = INT32_MAX, hi = INT32_MIN, cells = 0;
    };
    auto extent = [&](std::size_t r) {
        Extent e;
        if (r < rows && offsets_[r + 1] != offsets_[r]) {
            e.lo = spans_[offsets_[r]].start - 1;
            e.hi = spans_[offsets_[r + 1] - 1].end + 1;
            e.cells = widths_[r];
        }
        return e;
    };
    Extent e0, e1 = extent(0), e2 = extent(1);
    for (std::size_t y = 0; y < rows; ++y) {
        row_cells_[y] = next;
        // Where the three rows' spans fill most of their extent (most
        // rows of an object), the extent is the cover.
        const std::int64_t lo = std::min({e0.lo, e1.lo, e2.lo}), hi = std::max({e0.hi, e1.hi, e2.hi}),
                           cells = e0.cells + e1.cells + e2.cells;
        e0 = e1;
        e1 = e2;
        e2 = extent(y + 2);
        if (cells && hi - lo + 1 <= 2 * cells + 16) {
            covers_[covers++] = {static_cast<std::int32_t>(lo), static_cast<std::int32_t>(hi), next};
            next += static_cast<std::int32_t>(hi - lo + 1);
            cover_from_[y + 1] = covers;
            continue;
        }
        // Rows of as many spans as their neighbours (the two sides of a
        // ring, a frame's borders) whose spans line up, the i-th of each
        // row overlapping no other: a cover per column of spans.
        const std::uint32_t n = offsets_[y + 1] - offsets_[y];
        if (n > 1 && (y == 0 || offsets_[y] - offsets_[y - 1] == n) &&
            (y + 1 == rows || offsets_[y + 2] - offsets_[y + 1] == n)) {
            const Span* mid = spans_ + offsets_[y];
            const Span* above = y > 0 ? mid - n : mid;
            const Span* below = y + 1 < rows ? mid + n : mid;
            const std::uint32_t from = covers;
            std::int64_t taken = 0, last = INT64_MIN;
            for (std::uint32_t i = 0; i < n; ++i) {
                const std::int32_t lo = std::min({above[i].start, mid[i].start, below[i].start}) - 1;
                const std::int32_t hi = std::max({above[i].end, mid[i].end, below[i].end}) + 1;
                if (lo <= last) break;
                covers_[covers++] = {lo, hi, next + static_cast<std::int32_t>(taken)};
                taken += hi - lo + 1;
                last = hi;
            }
            if (covers - from == n && taken <= 2 * cells + 16) {
                next += static_cast<std::int32_t>(taken);
                cover_from_[y + 1] = covers;
                continue;
            }
            covers = from;
        }
        // Else the three rows' spans merged by start (a spent row reads
        // as starting at the largest column). Heads stay in locals: an
        // indexed array of them goes through memory on every pick.
        const SpanList l0 = y > 0 ? spans(y - 1) : SpanList{}, l1 = spans(y),
                       l2 = y + 1 < rows ? spans(y + 1) : SpanList{};
        const Span *p0 = l0.begin(), *p1 = l1.begin(), *p2 = l2.begin();
        constexpr std::int32_t kSpent = INT32_MAX;
        auto head = [](const Span* p, const SpanList& l) { return p != l.end() ? p->start : kSpent; };
        std::int32_t h0 = head(p0, l0), h1 = head(p1, l1), h2 = head(p2, l2);
        bool open = false;
        Cover c{};
        for (;;) {
            const Span* s;
            if (h0 <= h1 && h0 <= h2) {
                if (h0 == kSpent) break;
                s = p0++;
                h0 = head(p0, l0);
            } else if (h1 <= h2) {
                s = p1++;
                h1 = head(p1, l1);
            } else {
                s = p2++;
                h2 = head(p2, l2);
            }
            if (open && s->start - 1 <= c.end + 1) {
                c.end = std::max(c.end, s->end + 1);
                continue;
            }
            if (open) {
                covers_[covers++] = c;
                next += c.end - c.start + 1;
            }
            c = {s->start - 1, s->end + 1, next};
            open = true;
        }
        if (open) {
            covers_[covers++] = c;
            next += c.end - c.start + 1;
        }
        cover_from_[y + 1] = covers;
    }
    const std::int32_t zero = next;
    row_cells_[rows] = zero;
    // The cell of column x in a row's covers [from, to): a row of one cover
    // (most) by arithmetic, else walking on from the cover the row's
    // previous span was found in.
    struct Finder {
        const Cover* c;
        const Cover* end;
        std::int32_t cell(std::int32_t x) {
            while (c->end < x && c + 1 < end) ++c;
            return c->cell + (x - c->start);
        }
    };
    for (std::size_t y = 0; y < rows; ++y) {
        Span* const first = spans_ + offsets_[y];
        Span* const last = spans_ + offsets_[y + 1];
        if (first == last) continue;
        const std::uint32_t c0 = y > 0 ? cover_from_[y - 1] : cover_from_[y] - 1, c1 = cover_from_[y],
                            c2 = cover_from_[y + 1], c3 = y + 1 < rows ? cover_from_[y + 2] : c2 + 1;
        if (c1 - c0 == 1 && c2 - c1 == 1 && c3 - c2 == 1) {
            // One cover in each of the three rows (or no row, read from the
            // zero area): every cell is a sum.
            const bool top = y == 0, bottom = y + 1 == rows;
            const std::int32_t own = covers_[c1].cell - covers_[c1].start - 1;
            const std::int32_t up = top ? 0 : covers_[c0].cell - covers_[c0].start - 1;
            const std::int32_t down = bottom ? 0 : covers_[c2].cell - covers_[c2].start - 1;
            for (Span* s = first; s != last; ++s) {
                s->cells = own + s->start;
                s->up = top ? zero : up + s->start;
                s->down = bottom ? zero : down + s->start;
            }
            continue;
        }
        Finder own{covers_ + cover_from_[y], covers_ + cover_from_[y + 1]};
        Finder above{y > 0 ? covers_ + cover_from_[y - 1] : nullptr, y > 0 ? covers_ + cover_from_[y] : nullptr};
        Finder below{y + 1 < rows ? covers_ + cover_from_[y + 1] : nullptr,
                     y + 1 < rows ? covers_ + cover_from_[y + 2] : nullptr};
        for (Span* s = first; s != last; ++s) {
            s->cells = own.cell(s->start - 1);
            s->up = y > 0 ? above.cell(s->start - 1) : zero;
            s->down = y + 1 < rows ? below.cell(s->start - 1) : zero;
        }
    }
    cells_ = static_cast<std::size_t>(zero) + static_cast<std::size_t>(longest) + 2 + kOverRead;
    return reinterpret_cast<std::byte*>(covers_ + covers);
}

}  // namespace frame_rows

namespace {

constexpr const char* kFrameSource = "SOURCE\\vrframcr";
constexpr const char* kDistSource = "SOURCE\\vrdstran";

[[noreturn]] void Fatal(const char* source, int line, int code, const char* message) {
    vrReportError(source, line, 6, code, message);
    throw VrFatalError(6, code, message);  // not reached: a fatal report throws
}

[[noreturn]] void FrameNoMemory(int line) {
    Fatal(kFrameSource, line, VR_ERR_NO_MEMORY, "VrFrameCreator - Insufficient memory");
}

[[noreturn]] void DistNoMemory(int line) {
    Fatal(kDistSource, line, VR_ERR_NO_MEMORY, "VrDistTransform - Insufficient memory");
}

// The value blocks of the frames alive in the context, as address ranges
// (rarely more than one).
struct ValueBlocks {
    struct Range {
        std::uintptr_t begin, end;
    };
    std::vector<Range> live;
    ~ValueBlocks();
};

// The block laid out last and its context: the tracer frees the arrays of
// a frame one by one, and finding the context's list for each costs more
// than the rest of the free. Cleared when the block goes.
struct LastBlock {
    const VrContext* ctx = nullptr;
    std::uintptr_t begin = 0, end = 0;
};
thread_local LastBlock last_block;

ValueBlocks::~ValueBlocks() {
    for (const Range& r : live)
        if (r.begin == last_block.begin) last_block = {};
}

void AddLiveBlock(std::uintptr_t begin, std::size_t bytes) {
    vrCtx().state<ValueBlocks>().live.push_back({begin, begin + bytes});
    last_block = {vrCurrentContext(), begin, begin + bytes};
}

constexpr std::int16_t kMax16 = 0x7FFF;

#if defined(__SSE2__)
// One pass of the transform over a run, eight pixels a block: the row
// minimum from `near` (the row above or below, from the column before the
// run), then the running minimum along the run. Each lane of a block takes
// the minimum over its block by doubling shifts (towards higher lanes from
// the left, lower from the right), then the carry (the value next to the
// block, in every lane) plus 10 per step, so the chain of one min per pixel
// becomes one per block. Sums saturate at 0x7FFF and then never win. Cells
// past the run are read (the layout has room) and written back as they
// were; from the right they count as white.
template <bool kFromLeft, int kBytes>
inline __m128i Shift(__m128i v) {
    return kFromLeft ? _mm_slli_si128(v, kBytes) : _mm_srli_si128(v, kBytes);
}

template <bool kFromLeft>
inline __m128i ScanBlock(__m128i x, __m128i carry) {
    const __m128i top = _mm_set1_epi16(kMax16);  // for the lanes shifted in
    const __m128i in1 = Shift<!kFromLeft, 14>(top);
    const __m128i in2 = Shift<!kFromLeft, 12>(top);
    const __m128i in4 = Shift<!kFromLeft, 8>(top);
    x = _mm_min_epi16(x, _mm_adds_epi16(_mm_or_si128(Shift<kFromLeft, 2>(x), in1), _mm_set1_epi16(10)));
    x = _mm_min_epi16(x, _mm_adds_epi16(_mm_or_si128(Shift<kFromLeft, 4>(x), in2), _mm_set1_epi16(20)));
    x = _mm_min_epi16(x, _mm_adds_epi16(_mm_or_si128(Shift<kFromLeft, 8>(x), in4), _mm_set1_epi16(40)));
    const __m128i steps = kFromLeft ? _mm_setr_epi16(10, 20, 30, 40, 50, 60, 70, 80)
                                    : _mm_setr_epi16(80, 70, 60, 50, 40, 30, 20, 10);
    return _mm_min_epi16(x, _mm_adds_epi16(carry, steps));
}

template <bool kFromLeft>
[[gnu::always_inline]] inline void PassRun(std::int16_t* v, const std::int16_t* near, int len) {
    auto load = [](const std::int16_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
    const __m128i lanes = _mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7);
    __m128i carry = _mm_setzero_si128();
    if (len <= 8) {
        // One block (most runs of a small object): the loop below without
        // its bounds and carry.
        const __m128i old = load(v);
        __m128i x = _mm_min_epi16(_mm_adds_epi16(_mm_min_epi16(load(near), load(near + 2)), _mm_set1_epi16(14)),
                                  _mm_adds_epi16(load(near + 1), _mm_set1_epi16(10)));
        const __m128i in = _mm_cmpgt_epi16(_mm_set1_epi16(static_cast<std::int16_t>(len)), lanes);
        if (!kFromLeft) x = _mm_and_si128(_mm_min_epi16(x, old), in);
        x = ScanBlock<kFromLeft>(x, carry);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(v), _mm_or_si128(_mm_and_si128(in, x), _mm_andnot_si128(in, old)));
        return;
    }
    const int last = (len - 1) & ~7;  // the first pixel of the last block
    for (int k = 0; k <= last; k += 8) {
        const int i = kFromLeft ? k : last - k;
        const __m128i old = load(v + i);
        // min(a + 14, b + 10, c + 14) over the three cells near each pixel.
        __m128i x = _mm_min_epi16(_mm_adds_epi16(_mm_min_epi16(load(near + i), load(near + i + 2)), _mm_set1_epi16(14)),
                                  _mm_adds_epi16(load(near + i + 1), _mm_set1_epi16(10)));
        const bool whole = len - i >= 8;
        const __m128i in = whole ? _mm_set1_epi16(-1)
                                 : _mm_cmpgt_epi16(_mm_set1_epi16(static_cast<std::int16_t>(len - i)), lanes);
        if (!kFromLeft) x = _mm_and_si128(_mm_min_epi16(x, old), in);
        x = ScanBlock<kFromLeft>(x, carry);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(v + i),
                         whole ? x : _mm_or_si128(_mm_and_si128(in, x), _mm_andnot_si128(in, old)));
        carry = kFromLeft ? _mm_shufflehi_epi16(x, 0xFF) : _mm_shufflelo_epi16(x, 0);
        carry = kFromLeft ? _mm_unpackhi_epi64(carry, carry) : _mm_unpacklo_epi64(carry, carry);
    }
}
#else
// The same a pixel at a time.
template <bool kFromLeft>
void PassRun(std::int16_t* v, const std::int16_t* near, int len) {
    for (int i = 0; i < len; ++i) {
        const std::int32_t below = std::min({near[i] + 14, near[i + 1] + 10, near[i + 2] + 14, std::int32_t{kMax16}});
        v[i] = static_cast<std::int16_t>(kFromLeft ? below : std::min<std::int32_t>(v[i], below));
    }
    std::int32_t run = 0;
    for (int k = 0; k < len; ++k) {
        const int i = kFromLeft ? k : len - 1 - k;
        run = std::min<std::int32_t>(run + 10, v[i]);
        v[i] = static_cast<std::int16_t>(run);
    }
}
#endif

// Zeroes cells from .. to - 1 of the first pass, and perhaps up to 8
// cells from `from` in all: those lie in the run that follows (written
// whole by its pass), in cells of this row or a later one still to be
// cleared or written, or in the zero area. Most gaps are a cell or two,
// where a call to memset costs more than the store.
inline void ClearAhead(std::int16_t* from, std::int16_t* to) {
#if defined(__SSE2__)
    if (to - from <= 8) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(from), _mm_setzero_si128());
        return;
    }
#endif
    std::fill(from, to, std::int16_t{0});
}

#if defined(__SSE2__)
// Lane k of the result is lane k + n of p (0 past either end), for p's low
// four lanes; the high four must be 0. A count past 63, negative ones
// included, shifts everything out.
inline __m128i Lanes4(__m128i p, std::int64_t n) {
    return _mm_or_si128(_mm_srl_epi64(p, _mm_cvtsi64_si128(16 * n)), _mm_sll_epi64(p, _mm_cvtsi64_si128(-16 * n)));
}

// Both passes over a frame of one span a row. Each row's pass waits for the
// row before (above, then below), and read back from the cells that
// neighbour is a load across the stores just made, which waits for them to
// reach the cache. Where both runs are four pixels or fewer the neighbour's
// values stay in a register instead (its run's lanes, white around it, as
// the cells hold them); otherwise PassRun reads the cells.
void OneSpanPasses(const frame_rows::FrameSpans& table, std::int16_t* base, bool zeroed) {
    const frame_rows::SpanList all = table.all();
    const std::size_t rows = all.size();
    const __m128i lanes = _mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7);
    auto near_of = [](__m128i held, std::int64_t shift) {
        // min(a + 14, b + 10, c + 14) over the three cells near each pixel.
        return _mm_min_epi16(_mm_adds_epi16(_mm_min_epi16(Lanes4(held, shift), Lanes4(held, shift + 2)), _mm_set1_epi16(14)),
                             _mm_adds_epi16(Lanes4(held, shift + 1), _mm_set1_epi16(10)));
    };
    __m128i held = _mm_setzero_si128();
    bool have = false;  // held is the row before
    std::int32_t held_start = 0;
    for (std::size_t y = 0; y < rows; ++y) {
        const frame_rows::Span& s = all[y];
        std::int16_t* v = base + s.cells + 1;
        const std::int32_t len = s.end - s.start + 1;
        if (!zeroed) ClearAhead(base + table.row_cell(y), v);
        const bool small = len <= 4;
        const __m128i in = _mm_cmpgt_epi16(_mm_set1_epi16(static_cast<std::int16_t>(len)), lanes);
        if (small && have) {
            const __m128i old = _mm_loadu_si128(reinterpret_cast<const __m128i*>(v));
            const __m128i x = ScanBlock<true>(near_of(held, s.start - 1 - held_start), _mm_setzero_si128());
            _mm_storeu_si128(reinterpret_cast<__m128i*>(v), _mm_or_si128(_mm_and_si128(in, x), _mm_andnot_si128(in, old)));
            held = _mm_and_si128(in, x);
        } else {
            PassRun<true>(v, base + s.up, len);
            if (small) held = _mm_and_si128(in, _mm_loadu_si128(reinterpret_cast<const __m128i*>(v)));
        }
        have = small;
        held_start = s.start;
        if (!zeroed) ClearAhead(v + len, base + table.row_cell(y + 1));
    }
    have = false;
    for (std::size_t y = rows; y-- > 0;) {
        const frame_rows::Span& s = all[y];
        std::int16_t* v = base + s.cells + 1;
        const std::int32_t len = s.end - s.start + 1;
        const bool small = len <= 4;
        const __m128i in = _mm_cmpgt_epi16(_mm_set1_epi16(static_cast<std::int16_t>(len)), lanes);
        if (small && have) {
            const __m128i old = _mm_loadu_si128(reinterpret_cast<const __m128i*>(v));
            const __m128i x = ScanBlock<false>(_mm_and_si128(_mm_min_epi16(near_of(held, s.start - 1 - held_start), old), in),
                                               _mm_setzero_si128());
            _mm_storeu_si128(reinterpret_cast<__m128i*>(v), _mm_or_si128(_mm_and_si128(in, x), _mm_andnot_si128(in, old)));
            held = _mm_and_si128(in, x);
        } else {
            PassRun<false>(v, base + s.down, len);
            if (small) held = _mm_and_si128(in, _mm_loadu_si128(reinterpret_cast<const __m128i*>(v)));
        }
        have = small;
        held_start = s.start;
    }
}
#endif

void FreeSlotValues(VrFrameRun* runs, int n) {
    for (int i = 0; i < n; ++i) vrFreeRunValues(runs[i]);
}

// The arrays of a row cut from its frame's buffer that lie outside the
// frame's room (those in it go with the buffer).
void FreeOutsideRoom(VrFrameRow* row, const VrFrameRoom& room) {
    auto free = [&](VrFrameRun* runs, int n) {
        for (int i = 0; i < n; ++i)
            if (runs[i].values && !room.holds(runs[i].values))
                frame_detail::FreeValues(runs[i]);
    };
    free(row->runs, 7);
    for (VrFrameRowExt* e = row->ext; e; e = e->next) free(e->runs, 9);
}

constexpr bool kKeepBuffers = kVrHeapPools;

// Buffers for frames' rows and value blocks, kept by the context between
// objects: the first touch of fresh memory costs more than filling it, and
// the heap's blocks of a row each came on their own. A frame takes one
// buffer of each kind and gives it back when it is freed, so the next frame
// finds its memory warm. (Under AddressSanitizer a buffer is dropped when
// given back, so a read of a freed frame is still caught.)
struct FramePool {
    struct Buffer {
        frame_rows::WarmBuffer memory;
        bool busy = false;
        // A batch's buffer: the frames cut from it still alive, the bytes
        // cut, and whether the batch still takes frames.
        int parts = 0;
        std::size_t cut = 0;
        bool open = false;
    };
    std::vector<std::unique_ptr<Buffer>> all;
    Buffer* batch = nullptr;  // of the open batch
    // Only a buffer far beyond the usual is cut, and with room for objects
    // a few times larger than the one at hand.
    static constexpr std::size_t kCutFrom = std::size_t{8} << 20, kCutTo = std::size_t{4} << 20, kHuge = std::size_t{2} << 20;
    static constexpr std::size_t kBatchBytes = 256 * 1024;

    // The memory of a frame of `bytes` and the buffer it goes back to. Null
    // when the memory cannot be had (or the heap's test hook refuses).
    std::byte* take(std::size_t bytes, Buffer*& owner) {
        if (!vrCtx().heap.admit()) return nullptr;
        if (batch && batch->memory.size() - batch->cut >= bytes) {
            std::byte* p = batch->memory.data() + batch->cut;
            batch->cut += (bytes + 63) / 64 * 64;
            ++batch->parts;
            owner = batch;
            return p;
        }
        owner = pick(bytes);
        return owner ? owner->memory.data() : nullptr;
    }
    // Gives back the end of the part just cut from the open batch's buffer,
    // from `end` on; false when the part is not from there.
    bool trim(Buffer* b, std::byte* end) {
        if (b != batch) return false;
        const auto used = static_cast<std::size_t>(end - b->memory.data());
        b->cut = std::min(b->cut, (used + 63) / 64 * 64);
        return true;
    }
    void open_batch() {
        if (!kKeepBuffers || batch) return;  // (a freed frame's memory must go at once)
        batch = pick(kBatchBytes);
        if (!batch) return;  // frames take buffers of their own
        batch->open = true;
        batch->cut = 0;
        batch->parts = 0;
    }
    void close_batch() {
        if (!batch) return;
        batch->open = false;
        if (!batch->parts) give(batch);
        batch = nullptr;
    }

    Buffer* pick(std::size_t bytes) {
        Buffer* fit = nullptr;  // the smallest that is large enough, else the largest
        for (const std::unique_ptr<Buffer>& b : all) {
            if (b->busy) continue;
            const std::size_t have = b->memory.size(), best = fit ? fit->memory.size() : 0;
            if (!fit || (best < bytes ? have > best : have >= bytes && have < best)) fit = b.get();
        }
        if (!fit) {
            all.push_back(std::make_unique<Buffer>());
            fit = all.back().get();
        }
        // The buffer of a very large object (a sheet's border) would hold
        // its warm pages idle through the many small objects that follow:
        // the records take them instead.
        if (fit->memory.size() >= kCutFrom && fit->memory.size() / 8 >= bytes)
            fit->memory.shrink(std::max((4 * bytes + kHuge - 1) / kHuge * kHuge, kCutTo));
        if (!fit->memory.reserve(bytes)) return nullptr;
        fit->busy = true;
        return fit;
    }
    static void give(void* buffer) {
        auto* b = static_cast<Buffer*>(buffer);
        if (b->parts > 0 && (--b->parts > 0 || b->open)) return;
        b->cut = 0;
        b->busy = false;
        if (!kKeepBuffers) b->memory.drop();
    }
};

}  // namespace

void vrFrameMemoryToHeap() {
    frame_rows::FrameSpans::release();
    std::vector<std::unique_ptr<FramePool::Buffer>>& all = vrCtx().state<FramePool>().all;
    for (const std::unique_ptr<FramePool::Buffer>& b : all)
        if (!b->busy) b->memory.give_to_heap();
    std::erase_if(all, [](const std::unique_ptr<FramePool::Buffer>& b) { return !b->busy; });
}

void frame_rows::OpenBatch() { vrCtx().state<FramePool>().open_batch(); }

void frame_rows::CloseBatch() { vrCtx().state<FramePool>().close_batch(); }

void frame_rows::HoldBlock(Held& held) {
    held.block_begin = last_block.begin;
    held.block_end = last_block.end;
}

void frame_rows::Resume(const Held& held) {
    FrameSpans::restore(held.table);
    if (held.block_begin) last_block = {vrCurrentContext(), held.block_begin, held.block_end};
}

namespace {

// An array outside the block laid out last.
[[gnu::noinline]] void FreeOutsideLast(std::int16_t* p) {
    const auto at = reinterpret_cast<std::uintptr_t>(p);
    for (const ValueBlocks::Range& r : vrCtx().state<ValueBlocks>().live)
        if (at >= r.begin && at < r.end) return;
    vrFree(p);
}

}  // namespace

void frame_detail::FreeValues(VrFrameRun& run) {
    std::int16_t* p = run.values;
    run.values = nullptr;
    const auto at = reinterpret_cast<std::uintptr_t>(p);
    if (at >= last_block.begin && at < last_block.end && last_block.ctx == vrCurrentContext()) return;
    FreeOutsideLast(p);
}

void vrFreeFrameRow(VrFrameRow* row) {
    if (!row) return;
    frame_rows::FrameSpans::forget();
    FreeSlotValues(row->runs, 7);
    for (VrFrameRowExt* e = row->ext; e;) {
        VrFrameRowExt* next = e->next;
        FreeSlotValues(e->runs, 9);
        if (!row->pooled) vrFree(e);
        e = next;
    }
    if (!row->pooled) vrFree(row);
}

void vrFreeFrame(VrFrame* frame) {
    if (!frame) return;
    frame_rows::FrameSpans::release();
    const VrFrameRoom room(*frame);
    for (VrFrameRow* r = frame->first_row; r;) {
        VrFrameRow* next = r->next;
        if (r->pooled)
            FreeOutsideRoom(r, room);
        else
            vrFreeFrameRow(r);
        r = next;
    }
    if (frame->value_block) {
        std::vector<ValueBlocks::Range>& live = vrCtx().state<ValueBlocks>().live;
        const auto at = reinterpret_cast<std::uintptr_t>(frame->value_block);
        if (last_block.begin == at && last_block.ctx == vrCurrentContext()) last_block = {};
        live.erase(std::remove_if(live.begin(), live.end(), [at](const ValueBlocks::Range& r) { return r.begin == at; }),
                   live.end());
        if (frame->value_block != frame->room) vrFree(frame->value_block);
    }
    if (frame->buffer) FramePool::give(frame->buffer);
    vrFree(frame);
}

VrFrameRun* vrFrameRowRun(VrFrameRow* row, int i) {
    if (!row || i < 0) return nullptr;
    if (i < 7) return &row->runs[i];
    i -= 7;
    for (VrFrameRowExt* e = row->ext; e; e = e->next, i -= 9)
        if (i < 9) return &e->runs[i];
    return nullptr;
}

namespace {

// The row record of n runs (n >= 1), sorted, apart from each other.
VrFrameRow* MakeFrameRow(const VrRasterRun* runs, int n) {
    frame_rows::FrameSpans::forget();
    auto* row = vrAllocZeroed<VrFrameRow>();
    if (!row) FrameNoMemory(__LINE__);
    row->run_count = n;
    VrFrameRowExt* block = nullptr;
    for (int i = 0; i < n; ++i) {
        VrFrameRun* slot;
        if (i < 7) {
            slot = &row->runs[i];
        } else {
            if ((i - 7) % 9 == 0) {
                auto* b = vrAllocZeroed<VrFrameRowExt>();
                if (!b) {
                    vrFreeFrameRow(row);
                    FrameNoMemory(__LINE__);
                }
                if (block) {
                    b->back = block;
                    block->next = b;
                } else {
                    b->back = row;
                    row->ext = b;
                }
                block = b;
            }
            slot = &block->runs[(i - 7) % 9];
        }
        slot->start = runs[i].start;
        slot->length = static_cast<std::uint16_t>(runs[i].end - runs[i].start + 1);
    }
    return row;
}

// The grabbed runs sorted into rows, kept by the context between objects
// (a speckled sheet makes tens of thousands of frames of a few rows).
struct FrameScratch {
    VrScratchVector<std::uint32_t> from;  // per row, its first run in `runs`; one more at the end
    VrScratchVector<std::uint32_t> kept;  // per row, its runs after joining
    VrScratchVector<VrRasterRun> runs;    // by row
};

// Room for n elements: the scratch vectors are read by index only, and a
// resize down and up again for each object of a speckled sheet costs more
// than the runs it places.
template <class V>
inline void Room(V& v, std::size_t n) {
    if (v.size() < n) v.resize(n);
}

}  // namespace

VrFrameRow* CreateFrameRecd(VrRaster* bitmap, int index) {
    if (!bitmap || index < 0 || index >= bitmap->rows || bitmap->row_runs[index].empty())
        Fatal(kFrameSource, __LINE__, VR_ERR_INVALID, "VrFrameCreator - illegal offset in CreateFrameRecd");
    const std::vector<VrRasterRun>& runs = bitmap->row_runs[index];
    return MakeFrameRow(runs.data(), static_cast<int>(runs.size()));
}

VrFramePtr VrFrameCreator(const VrGrabbedObject& object) {
    VrFramePtr frame(vrAllocZeroed<VrFrame>());
    if (!frame) FrameNoMemory(__LINE__);
    frame->pixel_count = object.pixel_count;
    frame->min_x = static_cast<std::int16_t>(object.min_x);
    frame->max_x = static_cast<std::int16_t>(object.max_x);
    frame->min_row = static_cast<std::uint16_t>(object.min_row);
    frame->max_row = static_cast<std::uint16_t>(object.max_row);

    // Rows or columns beyond 16 bits truncate the box; the runs that then
    // fall outside it are refused below as a bad slice.
    const auto rows = static_cast<std::uint16_t>(object.max_row - object.min_row + 1);
    const auto width = static_cast<std::uint16_t>(object.max_x + 1);
    if (!vrCtx().heap.admit()) FrameNoMemory(__LINE__);
    frame_rows::FrameSpans::forget();
    try {
        FrameScratch& sc = vrCtx().state<FrameScratch>();
        // One strip from the first row (most small objects): a run for
        // each row in turn, placed in one walk, each row's union (its one
        // run) and its measures taken on the way. Anything else, a bad
        // slice included, goes the general way, which reports it.
        Room(sc.kept, rows);
        std::size_t blocks = 0, spans = 0, widths = 0, longest = 0;
        auto one_strip = [&]() {
            const VrRunStrip* strip = object.first_strip;
            if (!strip || strip->next || strip->first_row != object.min_row) return false;
            Room(sc.from, static_cast<std::size_t>(rows) + 1);
            Room(sc.runs, rows);
            std::uint32_t row = 0;
            for (const VrRunBlock* b = strip->first_block; b; b = b->next)
                for (const VrRunBlock::Run& run : std::span(b->runs(), static_cast<std::size_t>(b->count))) {
                    if (run.length == 0) continue;
                    const std::int64_t x = run.x, n = run.length;
                    if (row >= rows || n < 1 || x < 0 || x + n - 1 >= width) return false;
                    sc.runs[row] = {static_cast<std::uint16_t>(run.x), static_cast<std::uint16_t>(run.x + run.length - 1)};
                    sc.from[row] = row;
                    sc.kept[row] = 1;
                    widths += static_cast<std::size_t>(n) + 2;
                    longest = std::max(longest, static_cast<std::size_t>(n));
                    ++row;
                }
            sc.from[rows] = row;
            return row == rows;
        };
        const bool single = one_strip();
        if (single) {
            spans = rows;
        } else {
            widths = longest = 0;
            // Two walks over the strips: count each row's runs, then place them.
            Room(sc.from, static_cast<std::size_t>(rows) + 1);
            std::fill_n(sc.from.begin(), std::size_t{rows} + 1, 0u);
            std::uint32_t* count = sc.from.data() + 1;
            for (const VrRunStrip* s = object.first_strip; s; s = s->next) {
                std::int32_t row = s->first_row - object.min_row;
                for (const VrRunBlock* b = s->first_block; b; b = b->next)
                    for (const VrRunBlock::Run& run : std::span(b->runs(), static_cast<std::size_t>(b->count))) {
                        if (run.length == 0) continue;
                        const std::int64_t x = run.x, n = run.length;
                        if (row < 0 || row >= rows || n < 1 || x < 0 || x + n - 1 >= width)
                            Fatal(kFrameSource, __LINE__, VR_ERR_INVALID, "VrFrameCreator - BlackSlice");
                        ++count[row];
                        ++row;
                    }
            }
            for (std::size_t i = 1; i <= rows; ++i) sc.from[i] += sc.from[i - 1];
            Room(sc.runs, sc.from[rows]);
            {
                std::uint32_t* next = sc.from.data();  // advanced while placing, then moved back
                VrRasterRun* runs = sc.runs.data();
                for (const VrRunStrip* s = object.first_strip; s; s = s->next) {
                    std::int32_t row = s->first_row - object.min_row;
                    for (const VrRunBlock* b = s->first_block; b; b = b->next)
                        for (const VrRunBlock::Run& run : std::span(b->runs(), static_cast<std::size_t>(b->count))) {
                            if (run.length == 0) continue;
                            runs[next[row]++] = {static_cast<std::uint16_t>(run.x),
                                                 static_cast<std::uint16_t>(run.x + run.length - 1)};
                            ++row;
                        }
                }
                for (std::size_t i = rows; i > 0; --i) next[i] = next[i - 1];
                next[0] = 0;
            }
            // Each row's runs as their union, touching runs joined (as ORing
            // them into a bitmap row would).
            for (std::size_t i = 0; i < rows; ++i) {
                VrRasterRun* first = sc.runs.data() + sc.from[i];
                VrRasterRun* last = sc.runs.data() + sc.from[i + 1];
                if (first == last)
                    Fatal(kFrameSource, __LINE__, VR_ERR_INVALID, "VrFrameCreator - illegal offset in CreateFrameRecd");
                VrRasterRun* out = first;
                if (last - first > 1) {
                    for (VrRasterRun* a = first + 1; a < last; ++a)
                        for (VrRasterRun* b = a; b > first && b[-1].start > b->start; --b) std::swap(b[-1], *b);
                    for (VrRasterRun* a = first + 1; a < last; ++a) {
                        if (a->start <= out->end + 1) {
                            out->end = std::max(out->end, a->end);
                        } else {
                            *++out = *a;
                        }
                    }
                }
                const auto n = static_cast<std::uint32_t>(out - first) + 1;
                sc.kept[i] = n;
                spans += n;
                if (n > 7) blocks += (n - 7 + 8) / 9;
                for (const VrRasterRun* r = first; r <= out; ++r) {
                    const std::size_t len = std::size_t{r->end} - r->start + 1;
                    widths += len + 2;
                    longest = std::max(longest, len);
                }
            }
        }

        // The rows and their extension blocks, the span table and room for
        // the value block, in one buffer of the pool. The room's bound: a
        // row's layout takes at most twice its three rows' cells and 16.
        const std::size_t table = frame_rows::FrameSpans::bytes_for(rows, spans);
        const std::size_t room = 6 * widths + 16 * std::size_t{rows} + longest + 2 + frame_rows::FrameSpans::kOverRead;
        const std::size_t head = sizeof(VrFrameRow) * rows + sizeof(VrFrameRowExt) * blocks;
        FramePool::Buffer* buffer = nullptr;
        FramePool& pool = vrCtx().state<FramePool>();
        std::byte* memory = pool.take(head + table + 16 + sizeof(std::int16_t) * room, buffer);
        if (!memory) FrameNoMemory(__LINE__);
        frame->buffer = buffer;
        auto* row = reinterpret_cast<VrFrameRow*>(memory);
        auto* ext = reinterpret_cast<VrFrameRowExt*>(row + rows);
        frame->first_row = row;
        frame->last_row = row + rows - 1;
        for (std::size_t i = 0; i < rows; ++i, ++row) {
            const VrRasterRun* runs = sc.runs.data() + sc.from[i];
            const auto n = static_cast<int>(sc.kept[i]);
            row->prev = i > 0 ? row - 1 : nullptr;
            row->next = i + 1 < rows ? row + 1 : nullptr;
            row->run_count = n;
            row->pooled = 1;
            row->back = nullptr;
            row->ext = nullptr;
            // All seven slots cleared at once: a loop over the unused ones
            // costs more than the stores (and a string store's start-up
            // more than plain vector stores).
#if defined(__SSE2__)
            static_assert(sizeof row->runs == 7 * sizeof(__m128i));
            for (int z = 0; z < 7; ++z)
                _mm_storeu_si128(reinterpret_cast<__m128i*>(row->runs) + z, _mm_setzero_si128());
#else
            std::memset(static_cast<void*>(row->runs), 0, sizeof row->runs);
#endif
            if (single) {
                row->runs[0] = {runs[0].start, static_cast<std::uint16_t>(runs[0].end - runs[0].start + 1), nullptr};
                continue;
            }
            int k = 0;
            for (; k < n && k < 7; ++k)
                row->runs[k] = {runs[k].start, static_cast<std::uint16_t>(runs[k].end - runs[k].start + 1), nullptr};
            void* back = row;
            VrFrameRowExt** link = &row->ext;
            while (k < n) {
                VrFrameRowExt* e = ext++;
                e->back = back;
                e->next = nullptr;
                *link = e;
                link = &e->next;
                back = e;
                int j = 0;
                for (; j < 9 && k < n; ++j, ++k)
                    e->runs[j] = {runs[k].start, static_cast<std::uint16_t>(runs[k].end - runs[k].start + 1), nullptr};
                for (; j < 9; ++j) e->runs[j] = {};
            }
        }
        std::byte* after = frame_rows::FrameSpans::build_in(frame.get(), memory + head, rows, spans);
        auto at = reinterpret_cast<std::uintptr_t>(after);
        at = (at + 15) / 16 * 16;
        frame->room = reinterpret_cast<std::int16_t*>(at);
        frame->room_cells = room;
        // Cut from a batch's buffer: the room is the bound, the layout
        // takes less, and the frames that follow lie closer.
        const std::size_t cells = frame_rows::FrameSpans::built_cells();
        if (cells <= room && pool.trim(buffer, reinterpret_cast<std::byte*>(frame->room + cells))) frame->room_cells = cells;
    } catch (const std::bad_alloc&) {
        FrameNoMemory(__LINE__);
    }
    return frame;
}

namespace {

struct DistScratch {
    std::vector<std::int16_t> cells;
};

// The value block of a fresh frame: the layout cells of its table, with
// every run's array at its place; in the frame's room when it has one. True
// when the block is zero; else only the zero area is, and the first pass
// clears the white cells of each row as it goes (it writes every black one).
bool LayValues(VrFrame* frame, const frame_rows::FrameSpans& table) {
    const std::size_t bytes = sizeof(std::int16_t) * table.cells();
    std::int16_t* block = frame->room;
    const bool in_room = block && table.cells() <= frame->room_cells;
    if (in_room) {
        const std::size_t zero = static_cast<std::size_t>(table.row_cell(table.rows()));
        std::memset(block + zero, 0, bytes - sizeof(std::int16_t) * zero);
    } else {
        block = static_cast<std::int16_t*>(vrCtx().heap.allocate(bytes, true));
        if (!block) DistNoMemory(__LINE__);
    }
    frame->value_block = block;
    AddLiveBlock(reinterpret_cast<std::uintptr_t>(block), bytes);
    for (const frame_rows::Span& s : table.all()) s.run->values = block + s.cells + 1;
    return !in_room;
}

// Arrays for the runs without one, of a frame that has some already (made
// by hand): one block for them when the frame has none yet, as before.
void AddValues(VrFrame* frame, const frame_rows::FrameSpans& table) {
    if (!frame->value_block) {
        std::size_t cells = 0;
        for (const frame_rows::Span& s : table.all())
            if (!s.run->values) cells += s.run->length;
        if (cells) {
            auto* block = static_cast<std::int16_t*>(vrCtx().heap.allocate(sizeof(std::int16_t) * cells, false));
            if (!block) DistNoMemory(__LINE__);
            frame->value_block = block;
            AddLiveBlock(reinterpret_cast<std::uintptr_t>(block), sizeof(std::int16_t) * cells);
            for (const frame_rows::Span& s : table.all())
                if (!s.run->values) {
                    s.run->values = block;
                    block += s.run->length;
                }
        }
    }
    for (const frame_rows::Span& s : table.all())
        if (!s.run->values) {
            s.run->values = static_cast<std::int16_t*>(
                vrCtx().heap.allocate(sizeof(std::int16_t) * static_cast<std::size_t>(s.run->length), false));
            if (!s.run->values) DistNoMemory(__LINE__);
        }
}

}  // namespace

VrFramePtr VrDistTransform(VrFramePtr frame) {
    if (!frame) return frame;
    try {
        if (!frame_rows::Admit()) DistNoMemory(__LINE__);
        const frame_rows::FrameSpans& table = frame_rows::FrameSpans::of(frame.get());
        bool fresh = !frame->value_block;
        if (fresh && !frame_rows::FrameSpans::vouched(frame.get()))
            for (const frame_rows::Span& s : table.all())
                if (s.run->values) {
                    fresh = false;
                    break;
                }
        bool zeroed = true;
        if (fresh)
            zeroed = LayValues(frame.get(), table);
        else
            AddValues(frame.get(), table);
        std::vector<std::int16_t>& scratch = vrCtx().state<DistScratch>().cells;
        frame_rows::Cells cells = fresh ? frame_rows::Cells(frame.get(), table, scratch, frame_rows::Cells::LaidOut{})
                                        : frame_rows::Cells(frame.get(), table, scratch);

#if defined(__SSE2__)
        if (table.one_span_rows()) {
            OneSpanPasses(table, cells.base(), zeroed);
            cells.commit();
            return frame;
        }
#endif
        // Pass 1: top-down, left to right, from the upper and left neighbours
        // (every run is written before the row below reads it).
        if (zeroed) {
            for (const frame_rows::Span& s : table.all())
                PassRun<true>(cells.mid(s) + 1, cells.up(s), s.end - s.start + 1);
        } else {
            // The white cells of a row lie before, between and after its
            // runs' cells; a pass may rewrite cells past a run as they were,
            // so each row is cleared as it is reached.
            std::int16_t* base = cells.base();
            for (std::size_t y = 0; y < table.rows(); ++y) {
                std::int32_t at = table.row_cell(y);
                for (const frame_rows::Span& s : table.spans(y)) {
                    ClearAhead(base + at, base + s.cells + 1);
                    const std::int32_t len = s.end - s.start + 1;
                    PassRun<true>(base + s.cells + 1, cells.up(s), len);
                    at = s.cells + 1 + len;
                }
                ClearAhead(base + at, base + table.row_cell(y + 1));
            }
        }

        // Pass 2: bottom-up, right to left, from the lower and right neighbours.
        const frame_rows::SpanList all = table.all();
        for (auto s = all.rbegin(); s != all.rend(); ++s) PassRun<false>(cells.mid(*s) + 1, cells.down(*s), s->end - s->start + 1);
        cells.commit();
    } catch (const std::bad_alloc&) {
        DistNoMemory(__LINE__);
    }
    return frame;
}

}  // namespace tw::vr
