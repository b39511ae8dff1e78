// Display of a picture's viewport on a canvas, as black runs per canvas row
// (line-draw display) or as scan lines and bitmaps.
//
// Mapping: canvas pixel (i, j) covers the viewport area [xmin + i sx,
// xmin + (i + 1) sx) x [ymin + j sy, ymin + (j + 1) sy), sx and sy being the
// viewport's size over the canvas's; it is black when any image pixel
// overlapping that area is black. At 1:1 on whole pixels the runs are
// exactly the image's. A reduction of 2 or more reads the picture's reduced
// copies instead, by the rule at RenderLevel.
#include <algorithm>
#include <bit>
#include <cmath>
#include <memory>
#include <new>
#include <vector>

#include "platform/rasterkit/display_testing.h"
#include "platform/rasterkit/internal/store.h"

using namespace rastkit;

namespace {

// A row of canvas bits, lent by the caller (all clear). The words set since
// the last Clear lie in [lo_, hi_): a row of a cleaned sheet has few, and
// only those are cleared and read.
class CanvasRow {
public:
    CanvasRow(std::uint64_t* bits, int columns)
        : bits_(bits), words_((static_cast<std::size_t>(columns) + 63) / 64), columns_(columns), lo_(words_) {}
    static std::size_t Words(int columns) { return (static_cast<std::size_t>(columns) + 63) / 64; }
    void Clear() {
        if (lo_ < hi_) std::fill(bits_ + lo_, bits_ + hi_, 0);
        lo_ = words_, hi_ = 0;
    }
    // Calls fn(first, last) for each run, left to right.
    template <class Fn>
    void Runs(Fn fn) const {
        long start = -1;
        for (std::size_t w = lo_; w < hi_; ++w) {
            std::uint64_t v = bits_[w];
            long base = static_cast<long>(w) * 64;
            int pos = 0;
            while (pos < 64) {
                std::uint64_t rest = v >> pos;
                if (start < 0) {
                    if (rest == 0) break;
                    pos += std::countr_zero(rest);
                    start = base + pos;
                } else {
                    int ones = std::countr_one(rest);
                    if (ones >= 64 - pos) break;
                    pos += ones;
                    fn(start, base + pos - 1);
                    start = -1;
                }
            }
        }
        // A run to the last word set ends there: the next is clear.
        if (start >= 0) fn(start, std::min(static_cast<long>(columns_), static_cast<long>(hi_) * 64) - 1);
    }
    void Set(long a, long b) {  // inclusive; nothing when a > b
        if (a > b) return;
        std::size_t wa = static_cast<std::size_t>(a) >> 6, wb = static_cast<std::size_t>(b) >> 6;
        lo_ = std::min(lo_, wa), hi_ = std::max(hi_, wb + 1);
        std::uint64_t ma = ~0ull << (a & 63), mb = ~0ull >> (63 - (b & 63));
        if (wa == wb) {
            bits_[wa] |= ma & mb;
            return;
        }
        bits_[wa] |= ma;
        for (std::size_t w = wa + 1; w < wb; ++w) bits_[w] = ~0ull;
        bits_[wb] |= mb;
    }

private:
    std::uint64_t* bits_;
    std::size_t words_;
    int columns_;
    std::size_t lo_, hi_ = 0;
};

bool CheckViewport(const TPicture* image, const gExtents* v, const char* op) {
    if (!Alive(image)) return Fail(RAST_ERR_NO_IMAGE, op);
    if (!v) return Fail(RAST_ERR_NO_ARGUMENT, op);
    if (!(v->xmin >= 0) || !(v->ymin >= 0) || !(v->xmax <= image->columns) || !(v->ymax <= image->rows))
        return Fail(RAST_ERR_MODE, op);
    return true;
}

// The canvas columns each image column covers: pixel x covers canvas
// columns floor((x - xmin) / sx) .. ceil((x + 1 - xmin) / sx) - 1, clipped,
// the arithmetic a run's two ends were always mapped with. Both ends grow
// with x, so a run of black pixels covers first of its first pixel .. last of
// its last one, and a whole row can be ORed down before it is mapped.
struct ColumnMap {
    std::vector<std::int32_t> first, last;
};

ColumnMap MakeColumnMap(int canvasColumns, const gExtents* v, double sx, long cx0, long cx1) {
    ColumnMap m;
    const std::size_t n = static_cast<std::size_t>(cx1 - cx0 + 1);
    m.first.resize(n);
    m.last.resize(n);
    for (std::size_t k = 0; k < n; ++k) {
        const std::int32_t x = static_cast<std::int32_t>(cx0 + static_cast<long>(k));
        const long first = static_cast<long>(std::floor((x - v->xmin) / sx));
        const long last = static_cast<long>(std::ceil((x + 1 - v->xmin) / sx)) - 1;
        m.first[k] = static_cast<std::int32_t>(std::clamp<long>(first, 0, canvasColumns));
        m.last[k] = static_cast<std::int32_t>(std::clamp<long>(last, -1, canvasColumns - 1));
    }
    return m;
}

// The map of the columns shown last on this thread, made again only when
// they change: the bands of a sheet, and the frames of a view, show the
// same columns. A display holds its map while it draws, whatever the
// next display on this thread (one drawn from another's callbacks) keeps.
std::shared_ptr<const ColumnMap> KeptColumnMap(int canvasColumns, const gExtents* v, double sx, long cx0, long cx1) {
    struct Kept {
        int canvasColumns = -1;
        double xmin = 0, sx = 0;
        long cx0 = 0, cx1 = -1;
        std::shared_ptr<const ColumnMap> map;
    };
    thread_local Kept k;
    if (!k.map || k.canvasColumns != canvasColumns || k.xmin != v->xmin || k.sx != sx || k.cx0 != cx0 ||
        k.cx1 != cx1) {
        k.map.reset();  // not to be trusted should making it fail
        k.map = std::make_shared<const ColumnMap>(MakeColumnMap(canvasColumns, v, sx, cx0, cx1));
        k.canvasColumns = canvasColumns;
        k.xmin = v->xmin;
        k.sx = sx;
        k.cx0 = cx0;
        k.cx1 = cx1;
    }
    return k.map;
}

// Row bits with pixel 0 at bit 63 of word 0: the first pixel from x on
// (x .. end) that is black (want 1) or white (want 0); end + 1 when none.
inline long NextPixel(const std::uint64_t* w, long x, long end, bool want) {
    std::size_t k = static_cast<std::size_t>(x) >> 6;
    std::uint64_t v = (want ? w[k] : ~w[k]) & (~0ull >> (x & 63));
    const std::size_t last = static_cast<std::size_t>(end) >> 6;
    while (v == 0) {
        if (++k > last) return end + 1;
        v = want ? w[k] : ~w[k];
    }
    return std::min(end + 1, static_cast<long>(k * 64 + static_cast<std::size_t>(std::countl_zero(v))));
}

constexpr std::uint32_t kAhead = 16;

// What every canvas row of one display shares.
struct Plan {
    const TPicture* image;
    const gExtents* v;
    int canvasColumns, canvasRows;
    double sy;
    long cx0, cx1;      // image columns shown
    std::uint32_t c0, c1;  // their tile columns
    long base;          // the first pixel of tile column c0
    const ColumnMap& map;
};

// A worker's scratch rows: the ORed tile row words and the same as 64-bit
// words with pixel 0 at bit 63.
struct Scratch {
    std::vector<std::uint32_t> acc;
    std::vector<std::uint64_t> bits;
    // The tile columns shown of tile row inkedRow that are not white, where
    // they are few (sparse).
    std::vector<std::uint32_t> inked;
    long inkedRow = -1;
    bool sparse = false;
    explicit Scratch(std::size_t words) : acc(words + 1), bits((words + 1) / 2) {}
};

// The image rows under canvas row j.
void ImageRows(const Plan& p, int j, long& y0, long& y1) {
    const gExtents* v = p.v;
    double top = v->ymin + j * p.sy, bottom = j + 1 == p.canvasRows ? v->ymax : v->ymin + (j + 1) * p.sy;
    y0 = static_cast<long>(std::floor(top));
    y1 = std::max(y0, static_cast<long>(std::ceil(bottom)) - 1);
    y1 = std::min<long>(y1, p.image->rows - 1);
    y0 = std::max(0L, y0);
}

// ORs rows from..to of the tile of word w (not white) into a.
inline void OrTile(const TPicture* image, std::uint32_t w, int from, int to, std::uint32_t& a) {
    if (w == kTileBlack) {
        a = 0xFFFFFFFFu;
        return;
    }
    const std::uint32_t* t = TPictureTile(image, w);
    std::uint32_t m = 0;
    for (int y = from; y <= to; ++y) m |= t[y];
    a |= m;
}

// The runs of the ORed words of the inked tile columns (s.inked, in order)
// into row, each word cleared once read.
void SparseRuns(const Plan& p, Scratch& s, CanvasRow& row) {
    const long from = p.cx0 - p.base, to = p.cx1 - p.base;  // in pixels from the first tile column
    long start = -1, end = -1;  // the run being followed, [start, end)
    auto put = [&] {
        if (start >= 0)
            row.Set(p.map.first[static_cast<std::size_t>(start - from)],
                    p.map.last[static_cast<std::size_t>(end - 1 - from)]);
        start = -1;
    };
    for (const std::uint32_t c : s.inked) {
        std::uint32_t& a = s.acc[c - p.c0];
        std::uint32_t v = __builtin_bswap32(a);  // pixel 0 at bit 31
        a = 0;
        const long x0 = static_cast<long>(c - p.c0) * 32;
        // Only the columns shown.
        if (x0 < from) v &= 0xFFFFFFFFu >> (from - x0);
        if (x0 + 31 > to) v &= ~(0xFFFFFFFFu >> (to - x0 + 1));
        if (start >= 0 && end != x0) put();
        for (int k = 0; k < 32;) {
            const std::uint32_t rest = v << k;
            if (rest == 0) break;
            if (const int gap = std::countl_zero(rest)) {
                put();
                k += gap;
            }
            if (start < 0) start = x0 + k;
            k += std::countl_one(v << k);
            end = x0 + k;
        }
        // A run to the word's last pixel may go on in the next.
        if (start >= 0 && end < x0 + 32) put();
    }
    put();
}

// Canvas row j into row (cleared): the image rows under it ORed a tile row
// word at a time, the result's runs mapped.
void RenderRow(const Plan& p, int j, Scratch& s, CanvasRow& row) {
    row.Clear();
    long y0 = 0, y1 = -1;
    ImageRows(p, j, y0, y1);
    // The ORed words start clear: a sparse tile row clears what it set.
    bool any = false;
    for (long r = y0 >> 5; y0 <= y1 && r <= y1 >> 5; ++r) {
        const int from = static_cast<int>(std::max(y0, r * 32) & 31), to = static_cast<int>(std::min(y1, r * 32 + 31) & 31);
        const std::uint32_t* dir = p.image->tileRow[r];
        // At 1:1 or nearer, a tile row serves many canvas rows: where few of
        // its tiles are inked (a cleaned sheet), only those are looked at.
        if (p.sy <= 2 && s.inkedRow != r) {
            s.inked.clear();
            const std::size_t most = (p.c1 - p.c0 + 1) / 8;
            for (std::uint32_t c = p.c0; c <= p.c1 && s.inked.size() <= most; ++c)
                if ((dir[c] & ~kTileUndoMark) != kTileWhite) s.inked.push_back(c);
            s.sparse = s.inked.size() <= most;
            s.inkedRow = r;
        }
        if (p.sy <= 2 && s.sparse) {
            for (const std::uint32_t c : s.inked) OrTile(p.image, dir[c] & ~kTileUndoMark, from, to, s.acc[c - p.c0]);
            any = any || !s.inked.empty();
            if (y0 >> 5 == y1 >> 5) {
                // The row lies in this tile row alone: its runs from the
                // inked words only, a run crossing into the next word
                // carried on.
                SparseRuns(p, s, row);
                return;
            }
            continue;
        }
        for (std::uint32_t c = p.c0; c <= p.c1; ++c) {
            // Tiles lie scattered over the pool: ask for one a few columns
            // ahead while this one is ORed.
            if (c + kAhead <= p.c1) {
                const std::uint32_t ahead = dir[c + kAhead] & ~kTileUndoMark;
                if (IsHandle(ahead)) {
                    const std::uint32_t* t = TPictureTile(p.image, ahead);
                    __builtin_prefetch(t + from);
                    __builtin_prefetch(t + to);
                }
            }
            const std::uint32_t w = dir[c] & ~kTileUndoMark;
            if (w == kTileWhite) continue;
            any = true;
            OrTile(p.image, w, from, to, s.acc[c - p.c0]);
        }
    }
    if (!any) return;
    for (std::size_t k = 0; k < s.bits.size(); ++k) {
        s.bits[k] = static_cast<std::uint64_t>(__builtin_bswap32(s.acc[2 * k])) << 32 | __builtin_bswap32(s.acc[2 * k + 1]);
        s.acc[2 * k] = s.acc[2 * k + 1] = 0;
    }
    const long from = p.cx0 - p.base, to = p.cx1 - p.base;  // in pixels from the first tile column
    const std::uint64_t* bits = s.bits.data();
    for (long x = NextPixel(bits, from, to, true); x <= to;) {
        const long e = NextPixel(bits, x, to, false);
        row.Set(p.map.first[static_cast<std::size_t>(x - from)], p.map.last[static_cast<std::size_t>(e - 1 - from)]);
        x = e > to ? e : NextPixel(bits, e, to, true);
    }
}

// A display reducing 2 times or more either way reads the reduced copy of
// level L, the coarsest whose pixel is no larger than a canvas pixel (2^L at
// most the smaller of sx and sy, L at most 4). Each level pixel meeting the
// viewport goes to the one canvas pixel its centre falls in, those past the
// canvas's edge to the edge row or column. So a canvas row ORs one or two
// level rows (three at the canvas's edge, more past 1/32), and every black
// image pixel shows on its own canvas pixel or on a neighbouring one, where
// the level's grid and the canvas's do not line up.
bool g_levels = true;  // benches only: false reads the picture at every zoom

int LevelFor(double sx, double sy) {
    const double s = std::min(sx, sy);
    if (!(s >= 2) || !g_levels) return 0;
    int level = 1;
    while (level < kPyramidLevels && s >= static_cast<double>(2 << level)) ++level;
    return level;
}

}  // namespace

// A display's mapping, worked out once for all its canvas rows: each row is
// then drawn from it alone, so rows may be drawn in any order, on any thread.
struct RastPreparedDisplay {
    const TPicture* image = nullptr;
    gExtents v{};
    int canvasColumns = 0, canvasRows = 0;
    double sx = 1, sy = 1;
    bool empty = true;  // no row is given at all
    // From a reduced copy: level pixels m0..m1 of rows k0..k1; canvas row j
    // ORs level rows levelRows[j] .. levelRows[j + 1] - 1 (none where equal).
    const PyramidLevel* level = nullptr;
    long m0 = 0, m1 = -1, w0 = 0;
    std::vector<std::int32_t> column;  // the canvas column of each level column
    std::vector<long> levelRows;
    // From the picture itself.
    long cx0 = 0, cx1 = -1;
    std::uint32_t c0 = 0, c1 = 0;
    std::shared_ptr<const ColumnMap> map;
};

namespace {

void PrepareLevel(RastPreparedDisplay& d, const PyramidLevel& l, int level) {
    const gExtents* v = &d.v;
    const double s = static_cast<double>(1 << level);
    const long m0 = static_cast<long>(std::floor(v->xmin / s));
    const long m1 = std::min<long>(l.columns - 1, static_cast<long>(std::ceil(v->xmax / s)) - 1);
    const long k0 = static_cast<long>(std::floor(v->ymin / s));
    const long k1 = std::min<long>(l.rows - 1, static_cast<long>(std::ceil(v->ymax / s)) - 1);
    d.level = &l;
    if (m1 < m0 || k1 < k0) return;
    auto canvasOf = [s](long m, double from, double step, int n) {
        return static_cast<std::int32_t>(
            std::clamp<long>(static_cast<long>(std::floor(((m + 0.5) * s - from) / step)), 0, n - 1));
    };
    d.m0 = m0, d.m1 = m1, d.w0 = m0 >> 6;
    d.column.resize(static_cast<std::size_t>(m1 - m0 + 1));
    for (long m = m0; m <= m1; ++m)
        d.column[static_cast<std::size_t>(m - m0)] = canvasOf(m, v->xmin, d.sx, d.canvasColumns);
    // The level rows whose centres fall in each canvas row: the first of
    // row j is the first whose centre falls in j or below.
    d.levelRows.resize(static_cast<std::size_t>(d.canvasRows) + 1);
    long k = k0;
    for (int j = 0; j <= d.canvasRows; ++j) {
        while (k <= k1 && canvasOf(k, v->ymin, d.sy, d.canvasRows) < j) ++k;
        d.levelRows[static_cast<std::size_t>(j)] = k;
    }
    d.empty = false;
}

// The mapping of a display; throws std::bad_alloc.
void Prepare(RastPreparedDisplay& d, const TPicture* image, int canvasColumns, int canvasRows, const gExtents* v) {
    d.image = image;
    d.v = *v;
    d.canvasColumns = canvasColumns, d.canvasRows = canvasRows;
    if (canvasColumns <= 0 || canvasRows <= 0 || !(v->xmax > v->xmin) || !(v->ymax > v->ymin)) return;
    d.sx = (v->xmax - v->xmin) / canvasColumns, d.sy = (v->ymax - v->ymin) / canvasRows;
    d.cx0 = static_cast<long>(std::floor(v->xmin));
    d.cx1 = std::min<long>(image->columns - 1, static_cast<long>(std::ceil(v->xmax)) - 1);
    if (d.cx1 < d.cx0) return;
    if (const int level = LevelFor(d.sx, d.sy)) {
        // Without memory for the reduced copies, the picture itself.
        if (const TPyramid* pyramid = UpToDatePyramid(image)) {
            PrepareLevel(d, pyramid->level[level - 1], level);
            return;
        }
    }
    d.c0 = static_cast<std::uint32_t>(d.cx0) >> 5, d.c1 = static_cast<std::uint32_t>(d.cx1) >> 5;
    d.map = KeptColumnMap(canvasColumns, v, d.sx, d.cx0, d.cx1);
    d.empty = false;
}

// Canvas rows [first, end) of a prepared display, row after row; emit(j,
// row) gets each row's bits. Reads d and the picture only; throws
// std::bad_alloc.
template <class Emit>
void RenderRows(const RastPreparedDisplay& d, int first, int end, Emit& emit) {
    first = std::max(first, 0), end = std::min(end, d.canvasRows);
    if (d.empty || first >= end) return;
    std::vector<std::uint64_t> bits(CanvasRow::Words(d.canvasColumns));
    CanvasRow row(bits.data(), d.canvasColumns);
    if (d.level) {
        const PyramidLevel& l = *d.level;
        const long from = d.m0 - d.w0 * 64, to = d.m1 - d.w0 * 64;  // in pixels from word w0
        std::vector<std::uint64_t> acc(static_cast<std::size_t>((d.m1 >> 6) - d.w0 + 1));
        for (int j = first; j < end; ++j) {
            const long k = d.levelRows[static_cast<std::size_t>(j)], next = d.levelRows[static_cast<std::size_t>(j) + 1];
            row.Clear();
            if (k < next) {
                const std::uint64_t* line = l.Row(k) + d.w0;
                if (next - k > 1) {
                    std::copy(line, line + acc.size(), acc.begin());
                    for (long n = k + 1; n < next; ++n) {
                        const std::uint64_t* more = l.Row(n) + d.w0;
                        for (std::size_t w = 0; w < acc.size(); ++w) acc[w] |= more[w];
                    }
                    line = acc.data();
                }
                for (long x = NextPixel(line, from, to, true); x <= to;) {
                    const long e = NextPixel(line, x, to, false);
                    row.Set(d.column[static_cast<std::size_t>(x - from)], d.column[static_cast<std::size_t>(e - 1 - from)]);
                    x = e > to ? e : NextPixel(line, e, to, true);
                }
            }
            emit(j, row);
        }
        return;
    }
    const Plan plan{d.image, &d.v, d.canvasColumns, d.canvasRows, d.sy, d.cx0, d.cx1, d.c0, d.c1,
                    static_cast<long>(d.c0) * 32, *d.map};
    Scratch scratch(d.c1 - d.c0 + 1);
    for (int j = first; j < end; ++j) {
        RenderRow(plan, j, scratch, row);
        emit(j, row);
    }
}

// Renders canvas row after canvas row; emit(j, row) gets each row's bits.
template <class Emit>
bool Render(const TPicture* image, int canvasColumns, int canvasRows, const gExtents* v, const char* op, Emit emit) {
    try {
        RastPreparedDisplay d;
        Prepare(d, image, canvasColumns, canvasRows, v);
        RenderRows(d, 0, canvasRows, emit);
    } catch (const std::bad_alloc&) {
        rastReportError(RAST_ERR_NO_MEMORY, op);
        return false;
    }
    return true;
}

// Where this thread's displays go instead of being drawn, when somewhere.
thread_local RastDeferDisplay t_defer = nullptr;
thread_local void* t_deferContext = nullptr;

}  // namespace

int rastDisplayImageAsLineDrawCtx(const TPicture* image, RastZoomFunctionCtx zoom, void* context, int offsetX,
                                  int offsetY, int canvasColumns, int canvasRows, const gExtents* viewport) {
    static const char* op = "rastDisplayImageAsLineDraw";
    if (!CheckViewport(image, viewport, op)) return 0;
    if (!zoom) return Fail(RAST_ERR_NO_ARGUMENT, op);
    if (t_defer) {
        RastPreparedDisplay* display = rastPrepareDisplay(image, canvasColumns, canvasRows, viewport);
        if (!display) return 0;
        t_defer(t_deferContext, display, offsetX, offsetY);
        return 1;
    }
    return Render(image, canvasColumns, canvasRows, viewport, op, [&](int j, CanvasRow row) {
        row.Runs([&](long a, long b) {
            zoom(context, static_cast<int>(a) + offsetX, static_cast<int>(b) + offsetX, j + offsetY);
        });
    }) ? 1 : 0;
}

int rastDisplayImageAsLineDraw(const TPicture* image, RastZoomFunction zoom, int offsetX, int offsetY,
                               int canvasColumns, int canvasRows, const gExtents* viewport) {
    if (!zoom) return Fail(RAST_ERR_NO_ARGUMENT, "rastDisplayImageAsLineDraw");
    struct Thunk {
        RastZoomFunction fn;
    } thunk{zoom};
    return rastDisplayImageAsLineDrawCtx(
        image, [](void* ctx, int a, int b, int row) { static_cast<Thunk*>(ctx)->fn(a, b, row); }, &thunk, offsetX,
        offsetY, canvasColumns, canvasRows, viewport);
}

int rastDisplayImage(const TPicture* image, void* context, RastDisplayInit init, RastDisplayTerm term,
                     std::int32_t* slineBuffer, RastDisplaySline sline, std::uint8_t* bitmapBuffer,
                     RastDisplayBitmap bitmap, int canvasColumns, int canvasRows, int offsetX, int offsetY,
                     const gExtents* viewport) {
    static const char* op = "rastDisplayImage";
    if (!CheckViewport(image, viewport, op)) return 0;
    if (canvasColumns <= 0 || canvasRows <= 0) return 1;
    if (init && !init(context)) return 1;
    std::vector<std::int32_t> ownRuns;
    std::vector<std::uint8_t> ownBits;
    int bytes = (canvasColumns + 7) / 8;
    try {
        if (sline && !slineBuffer) {
            ownRuns.resize(static_cast<std::size_t>(canvasColumns) + 4);
            slineBuffer = ownRuns.data();
        }
        if (bitmap && !bitmapBuffer) {
            ownBits.resize(static_cast<std::size_t>(bytes));
            bitmapBuffer = ownBits.data();
        }
    } catch (const std::bad_alloc&) {
        if (term) term(context);
        return Fail(RAST_ERR_NO_MEMORY, op);
    }
    bool ok = Render(image, canvasColumns, canvasRows, viewport, op, [&](int j, CanvasRow row) {
        if (sline) {
            std::int32_t* out = slineBuffer;
            row.Runs([&](long a, long b) {
                *out++ = static_cast<std::int32_t>(a) + offsetX;
                *out++ = static_cast<std::int32_t>(b) + 1 + offsetX;
            });
            out[0] = out[1] = -1;
            sline(context, j + offsetY, slineBuffer);
        }
        if (bitmap) {
            std::fill(bitmapBuffer, bitmapBuffer + bytes, 0);
            row.Runs([&](long a, long b) {
                for (long x = a; x <= b; ++x) bitmapBuffer[x >> 3] |= static_cast<std::uint8_t>(0x80 >> (x & 7));
            });
            bitmap(context, j + offsetY, bitmapBuffer, bytes);
        }
    });
    if (term) term(context);
    return ok ? 1 : 0;
}

RastPreparedDisplay* rastPrepareDisplay(const TPicture* image, int canvasColumns, int canvasRows,
                                        const gExtents* viewport) {
    static const char* op = "rastPrepareDisplay";
    if (!CheckViewport(image, viewport, op)) return nullptr;
    try {
        auto display = std::make_unique<RastPreparedDisplay>();
        Prepare(*display, image, canvasColumns, canvasRows, viewport);
        return display.release();
    } catch (const std::bad_alloc&) {
        return FailNull<RastPreparedDisplay>(RAST_ERR_NO_MEMORY, op);
    }
}

int rastDisplayPreparedRows(const RastPreparedDisplay* display, RastZoomFunctionCtx zoom, void* context, int offsetX,
                            int offsetY, int firstRow, int endRow) {
    if (!display || !zoom) return 0;
    auto emit = [&](int j, const CanvasRow& row) {
        row.Runs([&](long a, long b) {
            zoom(context, static_cast<int>(a) + offsetX, static_cast<int>(b) + offsetX, j + offsetY);
        });
    };
    try {
        RenderRows(*display, firstRow, endRow, emit);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    return 1;
}

void rastFreePreparedDisplay(RastPreparedDisplay* display) { delete display; }

void rastDeferDisplays(RastDeferDisplay defer, void* context) {
    t_defer = defer;
    t_deferContext = context;
}

void rastkit_testing::DisplayFromReducedCopies(bool on) { g_levels = on; }
