#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <thread>
#include <tuple>
#include <vector>

#include "kit_test_util.h"
#include "platform/rasterkit/rasterkit.h"

using namespace kit_test;
using Pic = std::unique_ptr<TPicture, PictureDeleter>;

namespace {

using CanvasRun = std::tuple<int, int, int>;  // first, last, row

std::vector<CanvasRun> Display(const TPicture* p, int offX, int offY, int cols, int rows, gExtents v, int* result = nullptr) {
    std::vector<CanvasRun> runs;
    int r = rastDisplayImageAsLineDrawCtx(
        p, [](void* ctx, int a, int b, int row) { static_cast<std::vector<CanvasRun>*>(ctx)->emplace_back(a, b, row); }, &runs,
        offX, offY, cols, rows, &v);
    if (result) *result = r;
    return runs;
}

// Canvas pixel (i, j) is black when an image pixel overlapping its area is.
std::vector<std::string> Reference(const TPicture* p, int cols, int rows, gExtents v) {
    std::vector<std::string> out(rows, std::string(cols, '.'));
    double sx = (v.xmax - v.xmin) / cols, sy = (v.ymax - v.ymin) / rows;
    for (int j = 0; j < rows; ++j)
        for (int i = 0; i < cols; ++i) {
            double u0 = v.xmin + i * sx, u1 = i + 1 == cols ? v.xmax : v.xmin + (i + 1) * sx;
            double w0 = v.ymin + j * sy, w1 = j + 1 == rows ? v.ymax : v.ymin + (j + 1) * sy;
            for (int y = static_cast<int>(std::floor(w0)); y < std::ceil(w1) && out[j][i] == '.'; ++y)
                for (int x = static_cast<int>(std::floor(u0)); x < std::ceil(u1); ++x)
                    if (TPicturePixelIsBlack(p, x, y)) {
                        out[j][i] = '#';
                        break;
                    }
        }
    return out;
}

std::vector<std::string> Paint(const std::vector<CanvasRun>& runs, int cols, int rows) {
    std::vector<std::string> out(rows, std::string(cols, '.'));
    for (auto [a, b, row] : runs)
        for (int x = a; x <= b; ++x) out[row][x] = '#';
    return out;
}

TPicture* Random(int rows, int cols, unsigned seed) {
    std::mt19937 rng(seed);
    TPicture* p = AllocTPicture(rows, cols);
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < cols; ++x)
            if (rng() % 7 == 0 || (y % 20 == 3)) DrawSpanTPicture(p, y, x, x, 1);
    return p;
}

// The display as it was first written, kept as the reference the faster one
// must match run for run below a reduction of 2: each image row's runs, their ends mapped by the
// scale, merged into the canvas row.
std::vector<CanvasRun> RunDisplay(const TPicture* image, int cols, int rows, gExtents v) {
    std::vector<CanvasRun> out;
    double sx = (v.xmax - v.xmin) / cols, sy = (v.ymax - v.ymin) / rows;
    long cx0 = static_cast<long>(std::floor(v.xmin));
    long cx1 = std::min<long>(image->columns - 1, static_cast<long>(std::ceil(v.xmax)) - 1);
    std::vector<std::int32_t> list(static_cast<std::size_t>(cx1 - cx0 + 8));
    for (int j = 0; j < rows; ++j) {
        std::vector<char> row(static_cast<std::size_t>(cols), 0);
        double top = v.ymin + j * sy, bottom = j + 1 == rows ? v.ymax : v.ymin + (j + 1) * sy;
        long y0 = static_cast<long>(std::floor(top));
        long y1 = std::min<long>(std::max(y0, static_cast<long>(std::ceil(bottom)) - 1), image->rows - 1);
        for (long y = std::max(0L, y0); y <= y1; ++y) {
            GetSlineTPicture(image, static_cast<int>(y), list.data(), static_cast<int>(cx0), static_cast<int>(cx1), nullptr);
            for (std::int32_t* r = list.data(); r[0] != -1; r += 2) {
                long first = std::max(0L, static_cast<long>(std::floor((r[0] - v.xmin) / sx)));
                long last = std::min<long>(cols - 1, static_cast<long>(std::ceil((r[1] - v.xmin) / sx)) - 1);
                for (long i = first; i <= last; ++i) row[static_cast<std::size_t>(i)] = 1;
            }
        }
        for (int i = 0; i < cols; ++i) {
            if (!row[static_cast<std::size_t>(i)]) continue;
            int a = i;
            while (i + 1 < cols && row[static_cast<std::size_t>(i + 1)]) ++i;
            out.emplace_back(a, i, j);
        }
    }
    return out;
}

// At a reduction of 2 or more either way: the level L whose 2^L is at most
// the smaller scale (L at most 4); each 2^L x 2^L cell holding a black pixel
// and meeting the viewport blackens the canvas pixel its centre falls in, or
// the canvas's edge pixel past which it falls.
std::vector<CanvasRun> LevelDisplay(const TPicture* p, int cols, int rows, gExtents v) {
    const double sx = (v.xmax - v.xmin) / cols, sy = (v.ymax - v.ymin) / rows;
    int level = 1;
    while (level < 4 && std::min(sx, sy) >= 2 << level) ++level;
    const long s = 1L << level;
    std::vector<std::vector<char>> canvas(static_cast<std::size_t>(rows), std::vector<char>(static_cast<std::size_t>(cols), 0));
    auto at = [&](long cell, double from, double step, int n) {
        return std::clamp<long>(static_cast<long>(std::floor(((cell + 0.5) * s - from) / step)), 0, n - 1);
    };
    for (long k = static_cast<long>(std::floor(v.ymin / s)); k * s < v.ymax; ++k)
        for (long m = static_cast<long>(std::floor(v.xmin / s)); m * s < v.xmax; ++m) {
            bool black = false;
            for (long y = k * s; y < std::min<long>((k + 1) * s, p->rows) && !black; ++y)
                for (long x = m * s; x < std::min<long>((m + 1) * s, p->columns) && !black; ++x)
                    black = TPicturePixelIsBlack(p, static_cast<int>(x), static_cast<int>(y));
            if (black) canvas[static_cast<std::size_t>(at(k, v.ymin, sy, rows))][static_cast<std::size_t>(at(m, v.xmin, sx, cols))] = 1;
        }
    std::vector<CanvasRun> out;
    for (int j = 0; j < rows; ++j)
        for (int i = 0; i < cols; ++i) {
            if (!canvas[j][i]) continue;
            const int a = i;
            while (i + 1 < cols && canvas[j][i + 1]) ++i;
            out.emplace_back(a, i, j);
        }
    return out;
}

// What the display must give: the run-by-run display, or the reduced copies'
// rule at a reduction of 2 or more.
std::vector<CanvasRun> Expected(const TPicture* p, int cols, int rows, gExtents v) {
    const double sx = (v.xmax - v.xmin) / cols, sy = (v.ymax - v.ymin) / rows;
    return std::min(sx, sy) >= 2 ? LevelDisplay(p, cols, rows, v) : RunDisplay(p, cols, rows, v);
}

// A sheet with the content of a scanned drawing: lines of several widths,
// mostly axis-parallel, circles, specks, a solid block (whole black tiles)
// and a ragged right and bottom edge.
TPicture* Sheet() {
    constexpr int kRows = 1411, kCols = 997;
    TPicture* p = AllocTPicture(kRows, kCols);
    RastGC* gc = rastAllocGC();
    std::mt19937 rng(88);
    auto at = [&](int n) { return static_cast<double>(rng() % n); };
    for (int i = 0; i < 150; ++i) {
        rastSetGCLineWidth(gc, 1 + rng() % 4);
        gLine l{at(kCols), at(kRows), at(kCols), at(kRows)};
        if (i % 3 == 0) l.y2 = l.y1;
        if (i % 3 == 1) l.x2 = l.x1;
        rastLine(p, &l, gc);
    }
    for (int i = 0; i < 40; ++i) {
        rastSetGCLineWidth(gc, 1 + rng() % 3);
        gCirc c{at(kCols), at(kRows), 3.0 + rng() % 200};
        rastDrawCircle(p, &c, gc);
    }
    for (int i = 0; i < 400; ++i) {
        int x = static_cast<int>(at(kCols)), y = static_cast<int>(at(kRows));
        DrawSpanTPicture(p, y, x, x, 1);
    }
    for (int y = 640; y < 640 + 96; ++y) DrawSpanTPicture(p, y, 320, 320 + 127, 1);
    for (int y = kRows - 5; y < kRows; ++y) DrawSpanTPicture(p, y, 0, kCols - 1, 1);
    for (int y = 0; y < kRows; ++y) DrawSpanTPicture(p, y, kCols - 3, kCols - 1, 1);
    rastFreeGC(gc);
    return p;
}

}  // namespace

TEST(KitDisplay, EveryZoomGivesTheRunsOfTheRunByRunDisplay) {
    Pic p(Sheet());
    const double w = p->columns, h = p->rows;
    const std::tuple<int, int, gExtents> cases[] = {
        {1920, 1080, {0, 0, w, h}},                 // whole sheet, wider than it
        {640, 905, {0, 0, w, h}},                   // whole sheet, about 1.56 x reduced
        {250, 353, {0, 0, w, h}},                   // 4 x reduced
        {61, 45, {0, 0, w, h}},                     // more than 16 x, spans over many words
        {997, 1411, {0, 0, w, h}},                  // 1:1
        {1994, 2822, {0, 0, w, h}},                 // 2 x enlarged
        {777, 555, {100.25, 200.5, 777.75, 980.1}}, // fractional viewport, non-integer scale
        {1920, 1080, {300, 600, 420, 667.5}},       // 16 x enlarged near the block
        {333, 1000, {w - 96.5, h - 300, w, h}},     // the ragged corner, unequal scales
        {1024, 768, {31.9, 0.5, 1031.9 - 64, 768.5}},
    };
    for (auto [cols, rows, v] : cases) {
        std::vector<CanvasRun> now = Display(p.get(), 0, 0, cols, rows, v);
        EXPECT_EQ(now, Expected(p.get(), cols, rows, v)) << cols << "x" << rows << " of " << v.xmin << "," << v.ymin << " "
                                                           << v.xmax << "," << v.ymax;
    }
}

// A cleaned sheet, wide and nearly white: specks, a short line and a solid
// block of whole black tiles, so that most tile rows have few inked tiles.
// At 1:1 and enlarged (where only those are looked at) and reduced, the runs
// are the run-by-run display's.
TEST(KitDisplay, SparseTileRowsGiveTheRunsOfTheRunByRunDisplay) {
    constexpr int kRows = 300, kCols = 2000;
    Pic p(AllocTPicture(kRows, kCols));
    std::mt19937 rng(7);
    for (int i = 0; i < 30; ++i) {
        const int x = static_cast<int>(rng() % (kCols - 4)), y = static_cast<int>(rng() % kRows);
        DrawSpanTPicture(p.get(), y, x, x + static_cast<int>(rng() % 4), 1);
    }
    FillRectangleTPicture(p.get(), 1024, 64, 1024 + 63, 127, 1);
    for (int y = 200; y < 203; ++y) DrawSpanTPicture(p.get(), y, 100, 900, 1);
    // Runs across tile columns, to a tile column's last pixel and from its
    // first, and to the sheet's edge (in tile rows that stay sparse).
    DrawSpanTPicture(p.get(), 170, 30, 100, 1);
    DrawSpanTPicture(p.get(), 230, 64, 127, 1);
    DrawSpanTPicture(p.get(), 231, 31, 32, 1);
    DrawSpanTPicture(p.get(), 232, 95, 95, 1);
    DrawSpanTPicture(p.get(), 258, 223, 223, 1);
    DrawSpanTPicture(p.get(), 258, 256, 257, 1);
    DrawSpanTPicture(p.get(), 270, 1950, kCols - 1, 1);
    const double w = kCols, h = kRows;
    const std::tuple<int, int, gExtents> cases[] = {
        {kCols, kRows, {0, 0, w, h}},                  // 1:1
        {1900, 250, {37, 10, 1937, 260}},              // 1:1 from inside a tile column to inside another
        {1963, 120, {37, 100, w, 220}},                // 1:1 to the sheet's edge
        {2 * kCols, 2 * kRows, {0, 0, w, h}},          // 2 x enlarged
        {1500, 120, {1000.5, 50.25, 1750.5, 110.25}},  // enlarged part, through the block
        {kCols / 3, kRows / 3, {0, 0, w, h}},          // reduced
    };
    for (auto [cols, rows, v] : cases)
        EXPECT_EQ(Display(p.get(), 0, 0, cols, rows, v), Expected(p.get(), cols, rows, v)) << cols << "x" << rows;
}

TEST(KitDisplay, OneToOneGivesExactlyTheImageRunsWithOffsets) {
    Pic p(Random(70, 100, 1));
    std::vector<CanvasRun> runs = Display(p.get(), 7, 11, 100, 70, {0, 0, 100, 70});
    std::vector<CanvasRun> expect;
    std::int32_t list[120];
    for (int y = 0; y < 70; ++y) {
        GetSlineTPicture(p.get(), y, list, 0, 99, nullptr);
        for (std::int32_t* r = list; r[0] != -1; r += 2) expect.emplace_back(r[0] + 7, r[1] - 1 + 7, y + 11);
    }
    EXPECT_EQ(runs, expect);
}

TEST(KitDisplay, OtherZoomsCoverTheSamePixelsAsTheReference) {
    Pic p(Random(90, 130, 2));
    const std::tuple<int, int, gExtents> cases[] = {
        {40, 30, {0, 0, 130, 90}},      // reduction
        {260, 180, {0, 0, 130, 90}},    // enlargement by 2
        {97, 41, {10.5, 3.25, 117, 80}},
        {300, 200, {20, 20, 37.5, 31}},  // strong enlargement of a part
    };
    for (auto [cols, rows, v] : cases) {
        std::vector<CanvasRun> runs = Display(p.get(), 0, 0, cols, rows, v);
        for (size_t i = 1; i < runs.size(); ++i) {  // row order, left to right, disjoint
            auto [a0, b0, r0] = runs[i - 1];
            auto [a1, b1, r1] = runs[i];
            EXPECT_TRUE(r1 > r0 || (r1 == r0 && a1 > b0 + 1));
        }
        const bool reduced = (v.xmax - v.xmin) / cols >= 2 && (v.ymax - v.ymin) / rows >= 2;
        EXPECT_EQ(Paint(runs, cols, rows),
                  reduced ? Paint(LevelDisplay(p.get(), cols, rows, v), cols, rows) : Reference(p.get(), cols, rows, v))
            << cols << "x" << rows;
    }
}

// The rule of a reduced picture: every black image pixel in the viewport
// shows on its own canvas pixel (the one its centre falls in) or on one of
// the eight around it, every black canvas pixel has a black image pixel so
// near, and a line one pixel wide stays one unbroken line. Dots and lines at
// every level, on the whole picture and on a viewport that does not start on
// a level's grid.
TEST(KitDisplay, AReductionShowsEveryBlackPixelOnItsCanvasPixelOrANeighbour) {
    constexpr int kRows = 700, kCols = 1000;
    Pic dots(AllocTPicture(kRows, kCols)), lines(AllocTPicture(kRows, kCols));
    for (int y = 3, j = 0; y < kRows; y += 41 + j % 7, ++j)
        for (int x = 1 + j % 5, i = 0; x < kCols; x += 37 + i % 5, ++i) DrawSpanTPicture(dots.get(), y, x, x, 1);
    DrawSpanTPicture(dots.get(), kRows - 1, kCols - 1, kCols - 1, 1);
    const int kLines = 4;
    DrawSpanTPicture(lines.get(), 333, 160, 950, 1);
    DrawThinLineTPicture(lines.get(), 77, 20, 77, 680, 1);
    DrawThinLineTPicture(lines.get(), 400, 420, 990, 690, 1);
    DrawThinLineTPicture(lines.get(), 150, 150, 700, 10, 1);
    for (double scale : {2.0, 2.5, 3.9, 4.0, 6.3, 8.0, 12.0, 16.0, 23.7}) {
        for (gExtents v : {gExtents{0, 0, kCols, kRows}, gExtents{13.3, 7.7, kCols - 2.5, kRows}}) {
            const int cols = static_cast<int>((v.xmax - v.xmin) / scale), rows = static_cast<int>((v.ymax - v.ymin) / scale);
            const double sx = (v.xmax - v.xmin) / cols, sy = (v.ymax - v.ymin) / rows;
            auto own = [&](int x, int y) {
                return std::pair{std::clamp(static_cast<int>(std::floor((x + 0.5 - v.xmin) / sx)), 0, cols - 1),
                                 std::clamp(static_cast<int>(std::floor((y + 0.5 - v.ymin) / sy)), 0, rows - 1)};
            };
            for (const TPicture* p : {dots.get(), lines.get()}) {
                const std::vector<std::string> shown = Paint(Display(p, 0, 0, cols, rows, v), cols, rows);
                std::vector<std::string> near(rows, std::string(cols, '.'));
                // (A pixel just past the viewport's edge may show at the edge.)
                for (int y = 0; y < kRows; ++y)
                    for (int x = 0; x < kCols; ++x) {
                        if (!TPicturePixelIsBlack(p, x, y)) continue;
                        auto [i, j] = own(x, y);
                        bool seen = false;
                        for (int b = std::max(0, j - 1); b <= std::min(rows - 1, j + 1); ++b)
                            for (int a = std::max(0, i - 1); a <= std::min(cols - 1, i + 1); ++a) {
                                seen = seen || shown[b][a] == '#';
                                near[b][a] = '#';
                            }
                        const bool inside = x + 1 > v.xmin && x < v.xmax && y + 1 > v.ymin && y < v.ymax;
                        ASSERT_TRUE(seen || !inside) << "pixel " << x << "," << y << " lost at " << scale << " from " << v.xmin;
                    }
                for (int j = 0; j < rows; ++j)
                    for (int i = 0; i < cols; ++i)
                        ASSERT_FALSE(shown[j][i] == '#' && near[j][i] != '#')
                            << "canvas pixel " << i << "," << j << " black from nowhere at " << scale;
                if (p != lines.get()) continue;
                // Each line one 8-connected piece: as many pieces as lines.
                std::vector<std::string> left = shown;
                int pieces = 0;
                for (int j = 0; j < rows; ++j)
                    for (int i = 0; i < cols; ++i) {
                        if (left[j][i] != '#') continue;
                        ++pieces;
                        std::vector<std::pair<int, int>> todo{{i, j}};
                        left[j][i] = '.';
                        while (!todo.empty()) {
                            auto [a, b] = todo.back();
                            todo.pop_back();
                            for (int db = -1; db <= 1; ++db)
                                for (int da = -1; da <= 1; ++da) {
                                    const int x = a + da, y = b + db;
                                    if (x < 0 || y < 0 || x >= cols || y >= rows || left[y][x] != '#') continue;
                                    left[y][x] = '.';
                                    todo.emplace_back(x, y);
                                }
                        }
                    }
                EXPECT_EQ(pieces, kLines) << "lines broken or merged at " << scale << " from " << v.xmin;
            }
        }
    }
}

// A display prepared once and drawn in pieces of rows, the pieces in
// reverse order and on threads of their own, gives every row the runs the
// whole display gives it, from the picture and from its reduced copies;
// rows asked for past the canvas are none.
TEST(KitDisplay, APreparedDisplayDrawnInPiecesGivesTheWholeDisplaysRuns) {
    Pic p(Sheet());
    const double w = p->columns, h = p->rows;
    const std::tuple<int, int, gExtents> cases[] = {
        {1920, 1080, {0, 0, w, h}}, {250, 353, {0, 0, w, h}},     {61, 45, {0, 0, w, h}},
        {997, 1411, {0, 0, w, h}},  {1994, 2822, {0, 0, w, h}},   {777, 555, {100.25, 200.5, 777.75, 980.1}},
        {333, 1000, {w - 96.5, h - 300, w, h}}, {120, 90, {3.5, 7.25, w - 11, h - 2.5}},
    };
    auto collect = [](void* ctx, int a, int b, int row) {
        static_cast<std::vector<CanvasRun>*>(ctx)->emplace_back(a, b, row);
    };
    for (auto [cols, rows, v] : cases) {
        SCOPED_TRACE(::testing::Message() << cols << "x" << rows << " of " << v.xmin << "," << v.ymin);
        const std::vector<CanvasRun> whole = Display(p.get(), 5, 9, cols, rows, v);
        RastPreparedDisplay* d = rastPrepareDisplay(p.get(), cols, rows, &v);
        ASSERT_NE(d, nullptr);
        std::vector<int> cuts = {-10};
        for (int at = 3; at < rows; at += 1 + at % 37) cuts.push_back(at);
        cuts.push_back(rows + 50);
        const std::size_t pieces = cuts.size() - 1;
        std::vector<std::vector<CanvasRun>> got(pieces);
        std::vector<std::thread> threads;
        for (std::size_t k = pieces; k-- > 0;) {
            auto draw = [&, k] {
                EXPECT_EQ(rastDisplayPreparedRows(d, collect, &got[k], 5, 9, cuts[k], cuts[k + 1]), 1);
            };
            if (k % 3 == 0) threads.emplace_back(draw);
            else draw();
        }
        for (std::thread& t : threads) t.join();
        rastFreePreparedDisplay(d);
        std::vector<CanvasRun> joined;
        for (const auto& piece : got) joined.insert(joined.end(), piece.begin(), piece.end());
        EXPECT_EQ(joined, whole);
    }
}

// While deferred, a line-draw display calls nothing and hands over its
// display with its offsets, which draws what the display would have.
TEST(KitDisplay, ADeferredDisplayIsHandedOverUndrawn) {
    Pic p(Random(70, 100, 3));
    struct Taken {
        RastPreparedDisplay* display = nullptr;
        int x = 0, y = 0, count = 0;
    } taken;
    rastDeferDisplays(
        [](void* ctx, RastPreparedDisplay* d, int x, int y) {
            Taken& t = *static_cast<Taken*>(ctx);
            t = {d, x, y, t.count + 1};
        },
        &taken);
    const std::vector<CanvasRun> none = Display(p.get(), 7, 11, 40, 30, {0, 0, 100, 70});
    rastDeferDisplays(nullptr, nullptr);
    EXPECT_TRUE(none.empty());
    ASSERT_EQ(taken.count, 1);
    EXPECT_EQ(taken.x, 7);
    EXPECT_EQ(taken.y, 11);
    std::vector<CanvasRun> later;
    rastDisplayPreparedRows(
        taken.display, [](void* ctx, int a, int b, int row) { static_cast<std::vector<CanvasRun>*>(ctx)->emplace_back(a, b, row); },
        &later, taken.x, taken.y, 0, 30);
    rastFreePreparedDisplay(taken.display);
    EXPECT_EQ(later, Display(p.get(), 7, 11, 40, 30, {0, 0, 100, 70}));
    EXPECT_FALSE(later.empty());
}

TEST(KitDisplay, EmptyCanvasCallsNothingAndABadViewportIsRefused) {
    Pic p(Random(20, 20, 3));
    int result = 0;
    EXPECT_TRUE(Display(p.get(), 0, 0, 0, 10, {0, 0, 20, 20}, &result).empty());
    EXPECT_EQ(result, 1);
    EXPECT_TRUE(Display(p.get(), 0, 0, 10, 0, {0, 0, 20, 20}).empty());
    for (gExtents bad : {gExtents{-1, 0, 20, 20}, gExtents{0, 0, 21, 20}, gExtents{0, -0.5, 10, 10}}) {
        EXPECT_TRUE(Display(p.get(), 0, 0, 10, 10, bad, &result).empty());
        EXPECT_EQ(result, 0);
        EXPECT_EQ(rastErrorNumber, RAST_ERR_MODE);
    }
}

TEST(KitDisplay, ScanLineDisplayGivesRunsAndBitsBetweenInitAndTerm) {
    Pic p(FromArt({"##..#", ".....", "#####"}));
    struct Log {
        std::vector<std::string> calls;
        int initResult = 1;
    } log;
    auto init = [](void* c) {
        static_cast<Log*>(c)->calls.push_back("init");
        return static_cast<Log*>(c)->initResult;
    };
    auto term = [](void* c) { static_cast<Log*>(c)->calls.push_back("term"); };
    auto sline = [](void* c, int row, const std::int32_t* runs) {
        std::string s = "sline " + std::to_string(row) + ":";
        for (; runs[0] != -1; runs += 2) s += " " + std::to_string(runs[0]) + "-" + std::to_string(runs[1]);
        static_cast<Log*>(c)->calls.push_back(s);
    };
    auto bitmap = [](void* c, int row, const std::uint8_t* bits, int bytes) {
        static_cast<Log*>(c)->calls.push_back("bits " + std::to_string(row) + ": " + std::to_string(bits[0]) + "/" +
                                             std::to_string(bytes));
    };
    gExtents v{0, 0, 5, 3};
    ASSERT_EQ(rastDisplayImage(p.get(), &log, init, term, nullptr, sline, nullptr, bitmap, 5, 3, 0, 10, &v), 1);
    EXPECT_EQ(log.calls, (std::vector<std::string>{"init", "sline 10: 0-2 4-5", "bits 10: 200/1", "sline 11:",
                                                   "bits 11: 0/1", "sline 12: 0-5", "bits 12: 248/1", "term"}));
    log.calls.clear();
    log.initResult = 0;
    rastDisplayImage(p.get(), &log, init, term, nullptr, sline, nullptr, bitmap, 5, 3, 0, 0, &v);
    EXPECT_EQ(log.calls, (std::vector<std::string>{"init"}));
}
