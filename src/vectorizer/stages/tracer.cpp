// Tracing a skeleton row by row into chains and vertices, then pruning
// spurs and merging chains through two-link vertices.
#include "vectorizer/stages/tracer.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>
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

constexpr const char* kSource = "SOURCE\\vrtracer";
constexpr int kBlockSteps = kVrChainBlockSteps;
constexpr std::uint16_t kStartCode = 0xFFFF;

[[noreturn]] void NoMemory(int line) {
    vrReportError(kSource, line, 6, VR_ERR_NO_MEMORY, "VrTracer - Insufficient memory");
    throw VrFatalError(6, VR_ERR_NO_MEMORY, "VrTracer - Insufficient memory");  // not reached
}

template <class T>
T* Alloc(int line, std::size_t n) {
    T* p = vrAllocZeroed<T>(n);
    if (!p) NoMemory(line);
    return p;
}

// One zeroed record, cleared here by stores of its fixed size: the heap
// clears through memset, whose choice by size mispredicts as the tracer's
// record sizes alternate (a speckled sheet makes a dozen records an object).
template <class T>
T* Alloc(int line) {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);
    void* p = vrCtx().heap.allocate(sizeof(T), false);
    if (!p) NoMemory(line);
    vrClearFixed<sizeof(T)>(p);
    return static_cast<T*>(p);
}

void FreeChainRecord(VrTraceChain* c) {
    for (VrChainBlock* b = c->first_block; b;) {
        VrChainBlock* next = b->next;
        vrFree(b);
        b = next;
    }
    vrFree(c);
}

void FreeVertexRecord(VrTraceVertex* v) {
    if (v->links != v->inline_links) vrFree(v->links);
    vrFree(v);
}

// Appends steps with the block and fill in locals until Finish. A step
// with value 0 counts as free, so the next one overwrites it.
//
// A block is not cleared when made, only the step after the last one (by
// Finish): every reader stops at a step of value 0 (or at the block's end).
// Clearing the whole block wrote five lines of it for the few steps of most
// chains of a speckled sheet.
class StepWriter {
public:
    explicit StepWriter(VrTraceChain* c) : c_(c), b_(c->last_block), slot_(b_ ? c->last_fill : 0) {}
    void Put(std::uint16_t code, std::uint16_t value) {
        if (!b_ || slot_ == kBlockSteps) {
            auto* nb = static_cast<VrChainBlock*>(vrCtx().heap.allocate(sizeof(VrChainBlock), false));
            if (!nb) NoMemory(__LINE__);
            nb->prev = b_;
            nb->next = nullptr;
            if (b_)
                b_->next = nb;
            else
                c_->first_block = nb;
            c_->last_block = nb;
            b_ = nb;
            slot_ = 0;
        }
        b_->steps[slot_] = {code, value};
        open_ = value != 0;
        if (open_) {
            ++slot_;
        } else {
            // A free step (none come from a skeleton): the rest of the block
            // reads as cleared, as a cleared block would.
            std::fill(b_->steps + slot_ + 1, b_->steps + kBlockSteps, VrChainStep{});
        }
    }
    void Finish() {
        if (!b_) return;
        c_->last_fill = static_cast<std::uint16_t>(slot_);
        if (open_ && slot_ < kBlockSteps) b_->steps[slot_] = {};
    }

private:
    VrTraceChain* c_;
    VrChainBlock* b_;
    int slot_;
    bool open_ = false;  // the last step put is not free: the slot after it is not cleared yet
};

// One step through the writer, for callers that add one at a time.
[[gnu::always_inline]] inline void AppendStep(VrTraceChain* c, std::uint16_t code, std::uint16_t value) {
    StepWriter w(c);
    w.Put(code, value);
    w.Finish();
}

// The vertex list and chain list of a graph under construction.
struct Lists {
    VrTraceGraph* graph;
    VrTraceChain* chain_tail = nullptr;
    VrTraceVertex* vertex_tail = nullptr;

    void AppendChain(VrTraceChain* c) {
        c->prev = chain_tail;
        if (chain_tail)
            chain_tail->next = c;
        else
            graph->first_chain = c;
        chain_tail = c;
    }
    void AppendVertex(VrTraceVertex* v) {
        v->prev = vertex_tail;
        if (vertex_tail)
            vertex_tail->next = v;
        else
            graph->first_vertex = v;
        vertex_tail = v;
    }
};

enum CellState : std::uint16_t { kNone = 0, kPlain = 1, kVertex = 2, kReached = 3 };

// A cell is set when its stamp is its row's: a row is loaded under a fresh
// stamp, so nothing is cleared between rows or objects. A vertex cell
// names its vertex, a reached cell the chain that reached it.
struct Cell {
    std::uint32_t stamp;
    std::uint16_t state;
    std::int16_t value;
    union {
        VrTraceVertex* vertex;
        VrTraceChain* chain;
    };
};

// The stamp of an empty row: no cell ever gets it.
constexpr std::uint32_t kNoStamp = 0xFFFFFFFFu;

struct SkelRun {
    std::int32_t x0, x1;
};

// One row of cells indexed by column - min x + 1, so that both neighbours
// of every column of the frame are inside. The buffer serves every object.
struct CellRow {
    VrScratchVector<Cell> cells;
    VrScratchVector<SkelRun> runs;
    std::int32_t row = -1;  // absolute row, -1 for none
    std::int32_t base = 0;  // min x - 1
    std::uint32_t stamp = kNoStamp;  // of the cells set in this row
    Cell* origin = nullptr;  // cells.data(): the hot paths read no vector

    // Cells of one stretch are filled this many at a time.
    static constexpr std::size_t kFillBlock = 4;

    // Ready for an object of this width.
    void Prepare(std::int32_t width, std::int32_t min_x) {
        // Room past the last cell for a fill's whole blocks.
        const auto n = static_cast<std::size_t>(width) + 2 + kFillBlock;
        if (cells.size() < n) cells.resize(n);  // new cells get stamp 0
        origin = cells.data();
        base = min_x - 1;
        Clear();
    }
    // Every column the tracer asks about lies in [min x - 1, max x + 1].
    bool has(std::int32_t x) const { return origin[x - base].stamp == stamp; }
    Cell& raw(std::int32_t x) { return origin[x - base]; }
    void Clear() {
        runs.clear();
        row = -1;
        stamp = kNoStamp;
    }
    void Restamp() { std::fill(cells.begin(), cells.end(), Cell{}); }
};

// A loaded row as the tracing of one run reads it, in locals: stores to
// cells could otherwise change the row's fields as far as the compiler knows.
struct RowView {
    Cell* origin;
    std::int32_t base;
    std::uint32_t stamp;
    std::int32_t row;
    explicit RowView(const CellRow& r) : origin(r.origin), base(r.base), stamp(r.stamp), row(r.row) {}
    bool has(std::int32_t x) const { return origin[x - base].stamp == stamp; }
    // Bits 0, 1, 2: whether x - 1, x, x + 1 are set.
    unsigned three(std::int32_t x) const {
        const Cell* c = origin + (x - base);
        return static_cast<unsigned>(c[-1].stamp == stamp) | static_cast<unsigned>(c[0].stamp == stamp) << 1 |
               static_cast<unsigned>(c[1].stamp == stamp) << 2;
    }
    Cell& raw(std::int32_t x) const { return origin[x - base]; }
};

// What a run of one pixel does, by the pixels beside it above and below
// (index: bits 0-2 up-left, up, up-right; bits 3-5 the same below): bit 0
// makes it a vertex; bits 1-2 the code of a step from the pixel above
// (0: none), from column x + code - 2; bit 3 a second step, code 3 from
// the up-right pixel. Tabled: the branches of the choice mispredict often.
constexpr std::array<std::uint8_t, 64> SinglePixelActions() {
    std::array<std::uint8_t, 64> t{};
    for (unsigned i = 0; i < 64; ++i) {
        const bool UL = i & 1, U = i & 2, UR = i & 4, LL = i & 8, L = i & 16, LR = i & 32;
        unsigned a = 0;
        if (UL && UR && !U) {
            a = 1 | (1 << 1) | 8;
        } else if (!UL && !U && !UR) {
            a = 1;
        } else {
            if ((!LL && !L && !LR) || (LL && LR && !L)) a |= 1;
            a |= (U ? 2u : UL ? 1u : 3u) << 1;
        }
        t[i] = static_cast<std::uint8_t>(a);
    }
    return t;
}
constexpr std::array<std::uint8_t, 64> kSinglePixel = SinglePixelActions();

// Bit k set where values[k] != 0, for k < n <= 64. The tail of a run is
// read as a last whole block ending at n, overlapping the one before.
inline std::uint64_t NonZeroBits(const std::int16_t* values, std::int32_t n) {
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    auto bits8 = [&](const std::int16_t* p) -> std::uint64_t {
        const __m128i zeros = _mm_cmpeq_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), zero);
        return ~static_cast<unsigned>(_mm_movemask_epi8(_mm_packs_epi16(zeros, zeros))) & 0xFFu;
    };
    if (n >= 8) {
        std::uint64_t bits = 0;
        std::int32_t k = 0;
        for (; k + 8 <= n; k += 8) bits |= bits8(values + k) << k;
        if (k < n) bits |= bits8(values + n - 8) << (n - 8);
        return bits;
    }
#endif
    // The top bit of each 16-bit lane set where the lane is non-zero, then
    // the four top bits moved down to bits 0 to 3.
    auto bits4 = [](const std::int16_t* p) -> std::uint64_t {
        std::uint64_t w;
        std::memcpy(&w, p, sizeof w);
        constexpr std::uint64_t kLow15 = 0x7FFF7FFF7FFF7FFFull;
        const std::uint64_t tops = (((w & kLow15) + kLow15) | w) & ~kLow15;
        return ((tops >> 15) | (tops >> 30) | (tops >> 45) | (tops >> 60)) & 0xF;
    };
    std::uint64_t bits = 0;
    std::int32_t k = 0;
    for (; k + 4 <= n; k += 4) bits |= bits4(values + k) << k;
    if (k < n) {
        if (n >= 4)
            bits |= bits4(values + n - 4) << (n - 4);
        else
            for (; k < n; ++k) bits |= static_cast<std::uint64_t>(values[k] != 0) << k;
    }
    return bits;
}

// The non-zero stretches of values[0, n), in order: f(first, last).
// After thinning nearly every value is 0: they are found 64 at a time from
// a mask of the non-zero values.
template <class F>
void ForEachNonZero(const std::int16_t* values, std::int32_t n, F&& f) {
    std::int32_t open = -1;  // first of a stretch still running
    for (std::int32_t base = 0; base < n; base += 64) {
        const std::int32_t count = std::min<std::int32_t>(64, n - base);
        const std::uint64_t bits = NonZeroBits(values + base, count);
        // Bits from count up are clear, so a stretch is closed by the end of
        // a short chunk too; it is reported at the end instead.
        std::int32_t p = 0;
        while (p < count) {
            if (open < 0) {
                const std::uint64_t rest = bits >> p;
                if (!rest) break;
                p += __builtin_ctzll(rest);
                open = base + p;
            } else {
                const std::uint64_t rest = ~bits >> p;
                if (!rest) break;
                p += __builtin_ctzll(rest);
                if (p >= count) break;
                f(open, base + p - 1);
                open = -1;
            }
        }
    }
    if (open >= 0) f(open, n - 1);
}

// ForEachNonZero for a run of at most 64 values that may read up to 7
// values past its end (an array in a frame's layout, which has cells
// after every run).
template <class F>
[[gnu::always_inline]] inline void ForEachNonZeroShort(const std::int16_t* values, std::int32_t n, F&& f) {
    std::uint64_t bits = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    for (std::int32_t k = 0; k < n; k += 8) {
        const __m128i zeros = _mm_cmpeq_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(values + k)), zero);
        bits |= static_cast<std::uint64_t>(~static_cast<unsigned>(_mm_movemask_epi8(_mm_packs_epi16(zeros, zeros))) & 0xFFu)
                << k;
    }
    if (n < 64) bits &= (std::uint64_t{1} << n) - 1;
#else
    bits = NonZeroBits(values, n);
#endif
    while (bits) {
        const int i = __builtin_ctzll(bits);
        const std::uint64_t from = bits >> i;  // bit 0 set
        const int len = ~from ? __builtin_ctzll(~from) : 64 - i;
        f(i, i + len - 1);
        if (i + len >= 64) break;
        bits &= ~std::uint64_t{0} << (i + len);
    }
}

class Tracer {
public:
    // room: the frame's room for values (see VrFrame), whose arrays go with
    // the frame and are left in place; every other array is freed as its
    // row is loaded.
    Tracer(VrTraceGraph* graph, std::uint32_t& stamps, const VrFrame& frame)
        : lists_{graph},
          stamps_(stamps),
          room_(frame) {}

    void Load(CellRow& cr, VrFrameRow* row, std::int32_t abs_row) {
        cr.Clear();
        cr.row = abs_row;
        const std::uint32_t stamp = cr.stamp = ++stamps_;
        std::int32_t reach = INT32_MIN;  // the right end of the stretches filled so far
        bool ascending = true;  // each stretch right of the ones before it
        frame_rows::ForEachRun(row, [&](VrFrameRun& r) __attribute__((always_inline)) {
            const std::int16_t* values = r.values;
            if (!values) return;
            const bool in_room = room_.holds(values);
            if (r.length) {
                const std::int32_t start = r.start;
                // A plain cell's link is never read: it is not cleared.
                auto exact = [&](std::int32_t i, std::int32_t j) __attribute__((always_inline)) {
                    Cell* cell = &cr.raw(start + i);
                    for (std::int32_t k = i; k <= j; ++k, ++cell) {
                        cell->stamp = stamp;
                        cell->state = kPlain;
                        cell->value = values[k];
                    }
                };
                // Whole blocks (the lengths vary too much for the loop's
                // branch) where the stretch lies right of every one before
                // it, as nearly always: a block's tail then takes cells that
                // are not set, and leaves them so. An array in the layout
                // may be read past its end.
                auto mark_blocks = [&](std::int32_t i, std::int32_t j) __attribute__((always_inline)) {
                    cr.runs.push_back({start + i, start + j});
                    if (start + i > reach) {
                        Cell* cell = &cr.raw(start + i);
                        for (std::int32_t k = i; k <= j; k += CellRow::kFillBlock, cell += CellRow::kFillBlock)
                            for (std::int32_t b = 0; b < static_cast<std::int32_t>(CellRow::kFillBlock); ++b) {
                                cell[b].stamp = stamp & (0u - static_cast<std::uint32_t>(k + b <= j));
                                cell[b].state = kPlain;
                                cell[b].value = values[k + b];
                            }
                        reach = start + j;
                    } else {
                        exact(i, j);
                        ascending = false;
                    }
                };
                auto mark = [&](std::int32_t i, std::int32_t j) {
                    cr.runs.push_back({start + i, start + j});
                    exact(i, j);
                    if (start + i <= reach) ascending = false;
                    reach = std::max(reach, start + j);
                };
                if (in_room && r.length <= 64)
                    ForEachNonZeroShort(values, r.length, mark_blocks);
                else
                    ForEachNonZero(values, r.length, mark);
            }
            if (!in_room) frame_detail::FreeValues(r);
        });
        // A frame row's runs ascend, so this is rarely needed.
        if (!ascending)
            std::sort(cr.runs.begin(), cr.runs.end(), [](const SkelRun& a, const SkelRun& b) { return a.x0 < b.x0; });
    }

    void MakeVertex(const RowView cr, std::int32_t x) {
        Cell& c = cr.raw(x);
        if (c.state != kPlain) return;
        auto* v = Alloc<VrTraceVertex>(__LINE__);
        v->x = x;
        v->row = cr.row;
        v->value = c.value;
        lists_.AppendVertex(v);
        c.state = kVertex;
        c.vertex = v;
    }

    // One step from the source pixel to the target pixel with the code.
    [[gnu::always_inline]] void Step(const RowView sr, std::int32_t sx, const RowView tr, std::int32_t tx,
                                     std::uint16_t code) {
        Cell& src = sr.raw(sx);
        Cell& dst = tr.raw(tx);
        VrTraceChain* chain;
        if (src.state == kVertex) {
            chain = Alloc<VrTraceChain>(__LINE__);
            lists_.AppendChain(chain);
            chain->start = src.vertex;
            vrVertexAddLink(src.vertex, chain);
            AppendStep(chain, kStartCode, static_cast<std::uint16_t>(src.vertex->value));
        } else {
            chain = src.chain;
        }
        ++chain->step_count;
        chain->orth_count += 1 - (code & 1);  // no branch: the code varies
        std::uint16_t value;
        if (dst.state == kVertex) {
            chain->end = dst.vertex;
            vrVertexAddLink(dst.vertex, chain);
            value = static_cast<std::uint16_t>(dst.vertex->value);
        } else {
            value = static_cast<std::uint16_t>(dst.value);
            dst.state = kReached;
            dst.chain = chain;
        }
        AppendStep(chain, code, value);
    }

    [[gnu::always_inline]] void TraceRun(const RowView up, const RowView cur, const RowView down, const SkelRun run) {
        const std::int32_t x0 = run.x0, x1 = run.x1;
        if (x0 == x1) {
            const std::int32_t x = x0;
            const unsigned a = kSinglePixel[up.three(x) | down.three(x) << 3];
            if (a & 1) MakeVertex(cur, x);
            if (const unsigned code = (a >> 1) & 3) {
                Step(up, x + static_cast<std::int32_t>(code) - 2, cur, x, static_cast<std::uint16_t>(code));
                if (a & 8) Step(up, x + 1, cur, x, 3);
            }
            return;
        }
        const bool UL = up.has(x0 - 1), UR = up.has(x1 + 1), LL = down.has(x0 - 1), LR = down.has(x1 + 1);
        bool U = up.has(x0), L = down.has(x0);
        for (std::int32_t x = x0 + 1; x <= x1; ++x) {
            U |= up.has(x);
            L |= down.has(x);
        }

        if (U || L) {
            if (up.has(x0)) {
                MakeVertex(cur, x0);
                Step(up, x0, cur, x0, 2);
            } else if (down.has(x0)) {
                MakeVertex(cur, x0);
                if (UL) Step(up, x0 - 1, cur, x0, 1);
            } else if (UL && LL) {
                MakeVertex(cur, x0);
                Step(up, x0 - 1, cur, x0, 1);
            } else if (UL) {
                Step(up, x0 - 1, cur, x0, 1);
            } else {
                MakeVertex(cur, x0);
            }
            if (up.has(x1)) {
                MakeVertex(cur, x1);
            } else if (down.has(x1)) {
                MakeVertex(cur, x1);
                if (UR) Step(up, x1 + 1, cur, x1, 3);
            } else if (UR) {
                MakeVertex(cur, x1);
                Step(up, x1 + 1, cur, x1, 3);
            } else if (!LR) {
                MakeVertex(cur, x1);
            }
            for (std::int32_t x = x0 + 1; x <= x1; ++x) {
                if (up.has(x)) {
                    MakeVertex(cur, x);
                    Step(up, x, cur, x, 2);
                } else if (down.has(x)) {
                    MakeVertex(cur, x);
                }
                Step(cur, x - 1, cur, x, 0);
            }
            return;
        }

        if ((!LL && !UL) || (LL && UL) || (UL && UR && !LL && !LR)) MakeVertex(cur, x0);
        if ((!UR && !LR) || (UR && LR) || (LL && LR && !UL && !UR)) MakeVertex(cur, x1);
        bool downward;
        if (UL) {
            Step(up, x0 - 1, cur, x0, 1);
            if (UR) Step(up, x1 + 1, cur, x1, 3);
            downward = UR && !LR;
        } else if (UR) {
            Step(up, x1 + 1, cur, x1, 3);
            downward = true;
        } else {
            downward = LL;
        }
        if (downward)
            for (std::int32_t x = x1; x > x0; --x) Step(cur, x, cur, x - 1, 4);
        else
            for (std::int32_t x = x0; x < x1; ++x) Step(cur, x, cur, x + 1, 0);
    }

private:
    Lists lists_;
    std::uint32_t& stamps_;
    VrFrameRoom room_;
};

void UnlinkVertex(VrTraceGraph* graph, VrTraceVertex* v) {
    if (v->prev)
        v->prev->next = v->next;
    else
        graph->first_vertex = v->next;
    if (v->next) v->next->prev = v->prev;
    FreeVertexRecord(v);
}

void StepsOf(VrTraceChain* c, VrScratchVector<VrChainStep>& steps) {
    steps.clear();
    std::int32_t left = c->step_count + 1;
    for (VrChainBlock* b = c->first_block; b && left > 0; b = b->next) {
        const std::int32_t n = std::min<std::int32_t>(left, kBlockSteps);
        steps.insert(steps.end(), b->steps, b->steps + n);
        left -= n;
    }
}

VrTraceChain* OtherLink(VrTraceVertex* v, VrTraceChain* arrived) {
    // Two links: the one that is not the chain we came by (the second
    // occurrence when both are that chain, a loop).
    if (v->links[0] == arrived) return v->links[1];
    return v->links[0];
}

VrTraceVertex* FarEnd(VrTraceChain* c, VrTraceVertex* v) { return c->start == v ? c->end : c->start; }

}  // namespace

VrChainStep* vrChainStep(VrTraceChain* chain, std::int32_t i) {
    if (!chain || i < 0) return nullptr;
    for (VrChainBlock* b = chain->first_block; b; b = b->next, i -= kBlockSteps)
        if (i < kBlockSteps) return &b->steps[i];
    return nullptr;
}

void vrVertexAddLink(VrTraceVertex* v, VrTraceChain* chain) {
    if (v->link_count == v->link_capacity) {
        if (v->link_capacity == 0) {
            v->links = v->inline_links;
            v->link_capacity = kVrTraceInlineLinks;
        } else {
            if (v->link_capacity >= 0x7FFF) NoMemory(__LINE__);
            const auto cap = static_cast<std::uint16_t>(v->link_capacity * 2);
            auto** links = Alloc<VrTraceChain*>(__LINE__, cap);
            std::copy(v->links, v->links + v->link_count, links);
            if (v->links != v->inline_links) vrFree(v->links);
            v->links = links;
            v->link_capacity = cap;
        }
    }
    v->links[v->link_count++] = chain;
}

bool vrVertexRemoveLink(VrTraceVertex* v, VrTraceChain* chain) {
    for (std::uint16_t i = 0; i < v->link_count; ++i)
        if (v->links[i] == chain) {
            std::copy(v->links + i + 1, v->links + v->link_count, v->links + i);
            --v->link_count;
            return true;
        }
    return false;
}

bool vrVertexReplaceLink(VrTraceVertex* v, VrTraceChain* from, VrTraceChain* to) {
    for (std::uint16_t i = 0; i < v->link_count; ++i)
        if (v->links[i] == from) {
            v->links[i] = to;
            return true;
        }
    return false;
}

void vrDetachChain(VrTraceGraph* graph, VrTraceChain* chain) {
    VrTraceVertex* a = chain->start;
    VrTraceVertex* b = chain->end;
    if (a && a == b) {
        const bool r1 = vrVertexRemoveLink(a, chain);
        const bool r2 = vrVertexRemoveLink(a, chain);
        if ((r1 || r2) && a->link_count == 0) UnlinkVertex(graph, a);
    } else {
        for (VrTraceVertex* v : {a, b})
            if (v && vrVertexRemoveLink(v, chain) && v->link_count == 0) UnlinkVertex(graph, v);
    }
    chain->start = chain->end = nullptr;
}

void vrDeleteChain(VrTraceGraph* graph, VrTraceChain* chain) {
    if (chain->prev)
        chain->prev->next = chain->next;
    else
        graph->first_chain = chain->next;
    if (chain->next) chain->next->prev = chain->prev;
    FreeChainRecord(chain);
}

void vrFreeTraceGraph(VrTraceGraph* graph) {
    if (!graph) return;
    for (VrTraceChain* c = graph->first_chain; c;) {
        VrTraceChain* next = c->next;
        FreeChainRecord(c);
        c = next;
    }
    for (VrTraceVertex* v = graph->first_vertex; v;) {
        VrTraceVertex* next = v->next;
        FreeVertexRecord(v);
        v = next;
    }
    vrFree(graph);
}

void vrPruneSpurs(VrTraceGraph* graph, std::int32_t threshold) {
    for (VrTraceChain* c = graph->first_chain; c;) {
        VrTraceChain* next = c->next;
        VrTraceVertex* a = c->start;
        VrTraceVertex* b = c->end;
        auto free_end = [](const VrTraceVertex* v) { return v->link_count == 1 && (v->flags & 0x3FF) == 0; };
        const bool spur = a && b && ((free_end(a) && b->link_count != 1) || (free_end(b) && a->link_count != 1));
        if (spur) {
            const std::int32_t length = 14 * (c->step_count - c->orth_count) + 10 * c->orth_count;
            if (length - std::abs(a->value - b->value) <= threshold) {
                a->flags = static_cast<std::uint16_t>((a->flags & 0xFC00) | 1);
                b->flags = static_cast<std::uint16_t>((b->flags & 0xFC00) | 1);
                vrDetachChain(graph, c);
                vrDeleteChain(graph, c);
            }
        }
        c = next;
    }
}

namespace {

void MergeChains(VrTraceGraph* graph, VrScratchVector<VrTraceChain*>& work, VrScratchVector<VrTraceChain*>& back,
                 VrScratchVector<VrChainStep>& steps) {
    for (VrTraceChain* c = graph->first_chain; c;) {
        // Neither end passes on to another chain (most chains of small
        // objects): nothing to merge.
        if ((!c->start || c->start->link_count != 2) && (!c->end || c->end->link_count != 2)) {
            c = c->next;
            continue;
        }
        work.clear();
        // Backward from the start vertex.
        back.clear();
        VrTraceVertex* v = c->start;
        VrTraceChain* arrived = c;
        bool loop = false;
        while (v && v->link_count == 2) {
            VrTraceChain* d = OtherLink(v, arrived);
            if (d == c) {
                loop = true;
                break;
            }
            back.push_back(d);
            v = FarEnd(d, v);
            arrived = d;
        }
        VrTraceVertex* s = v;
        work.assign(back.rbegin(), back.rend());
        work.push_back(c);
        if (!loop) {
            v = c->end;
            arrived = c;
            while (v && v->link_count == 2) {
                VrTraceChain* d = OtherLink(v, arrived);
                if (d == c) break;
                work.push_back(d);
                v = FarEnd(d, v);
                arrived = d;
            }
        }
        VrTraceChain* next = c->next;
        while (next && std::find(work.begin(), work.end(), next) != work.end()) next = next->next;
        if (work.size() > 1) {
            auto* m = Alloc<VrTraceChain>(__LINE__);
            m->next = graph->first_chain;
            if (graph->first_chain) graph->first_chain->prev = m;
            graph->first_chain = m;
            m->start = s;
            vrVertexReplaceLink(s, work.front(), m);
            StepWriter out(m);
            out.Put(kStartCode, static_cast<std::uint16_t>(s->value));
            VrTraceVertex* at = s;
            for (VrTraceChain* d : work) {
                m->step_count += d->step_count;
                m->orth_count += d->orth_count;
                StepsOf(d, steps);
                if (d->start == at) {
                    for (std::size_t i = 1; i < steps.size(); ++i) out.Put(steps[i].code, steps[i].value);
                    at = d->end;
                } else {
                    for (std::size_t i = steps.size() - 1; i >= 1; --i)
                        out.Put(static_cast<std::uint16_t>(((steps[i].code & 7) + 4) & 7), steps[i - 1].value);
                    at = d->start;
                }
            }
            out.Finish();
            m->end = at;
            vrVertexReplaceLink(at, work.back(), m);
            for (VrTraceChain* d : work) {
                vrDetachChain(graph, d);
                vrDeleteChain(graph, d);
            }
        }
        c = next;
    }
}

}  // namespace

void vrMergeChains(VrTraceGraph* graph) {
    VrScratchVector<VrTraceChain*> work, back;
    VrScratchVector<VrChainStep> steps;
    MergeChains(graph, work, back, steps);
}

// Buffers kept by the context between objects: a speckled sheet traces
// tens of thousands of objects of a few pixels.
struct TracerScratch {
    CellRow rows[3];
    std::uint32_t stamps = 0;  // the last stamp given to a loaded row
    VrScratchVector<VrTraceChain*> work, back;
    VrScratchVector<VrChainStep> steps;
};

VrTraceGraphPtr VrTracer(VrFramePtr frame) {
    if (!frame) return nullptr;
    VrTraceGraphPtr graph(Alloc<VrTraceGraph>(__LINE__));
    graph->pixel_count = frame->pixel_count;
    graph->min_x = frame->min_x;
    graph->max_x = frame->max_x;
    graph->min_row = frame->min_row;
    graph->max_row = frame->max_row;
    try {
        if (!frame_rows::Admit()) NoMemory(__LINE__);
        // The 16-bit bounds hold columns up to 65535: read them unsigned.
        const std::int32_t min_x = static_cast<std::uint16_t>(frame->min_x);
        const std::int32_t width = static_cast<std::uint16_t>(frame->max_x) - min_x + 1;
        TracerScratch& sc = vrCtx().state<TracerScratch>();
        // Stamps of earlier loads must not come back: the counter starts
        // again, every cell reset, before an object's rows (at most 65,536
        // of them) could make it wrap.
        if (sc.stamps > 0xFFF00000u) {
            for (CellRow& r : sc.rows) r.Restamp();
            sc.stamps = 0;
        }
        Tracer t(graph.get(), sc.stamps, *frame);
        for (CellRow& r : sc.rows) r.Prepare(width, min_x);
        CellRow* up = &sc.rows[0];
        CellRow* cur = &sc.rows[1];
        CellRow* down = &sc.rows[2];
        std::int32_t abs_row = frame->min_row;
        VrFrameRow* row = frame->first_row;
        if (row) t.Load(*cur, row, abs_row);
        while (row) {
            VrFrameRow* below = row->next;
            down->Clear();
            if (below) {
                // Row records of a large frame lie scattered: fetch ahead
                // (null at the end: harmless, and cheaper than a test that
                // mispredicts at the end of every small object).
                __builtin_prefetch(below->next);
                t.Load(*down, below, abs_row + 1);
            }
            const RowView uv(*up), cv(*cur), dv(*down);
            for (const SkelRun& run : cur->runs) t.TraceRun(uv, cv, dv, run);
            // The row above is done with: free its record. A row cut from
            // the frame's buffer holds nothing more to free (its load freed
            // the arrays outside the room): it goes with the frame.
            if (row->prev) {
                VrFrameRow* done = row->prev;
                frame->first_row = row;
                row->prev = nullptr;
                if (!done->pooled) vrFreeFrameRow(done);
            }
            if (!below) break;
            std::swap(up, cur);
            std::swap(cur, down);
            row = below;
            ++abs_row;
        }
        frame.reset();

        const std::int32_t w =
            static_cast<std::uint16_t>(graph->max_x) - static_cast<std::uint16_t>(graph->min_x) + 1;
        const std::int32_t h = graph->max_row - graph->min_row + 1;
        vrPruneSpurs(graph.get(), (w <= 50 && h <= 50) ? 10 : 20);
        MergeChains(graph.get(), sc.work, sc.back, sc.steps);
    } catch (const std::bad_alloc&) {
        NoMemory(__LINE__);
    }
    return graph;
}

}  // namespace tw::vr
