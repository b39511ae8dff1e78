/*
 * Exercises the raster, a bitmap kept as sorted horizontal runs per row, by drawing runs and
 * shapes into small bitmaps and comparing the result with hand-computed pixels. Results are read
 * back in two ways: straight from the stored rows, which shows how runs were merged or split, or
 * through the rewind and next-run iterator, which is then flattened into a pixel set. The shape
 * calls take a leading 1 to set pixels or 0 to clear them, and both go through the same geometry.
 * The fixture puts a context in scope first, and the last test uses that context's heap to make
 * allocations fail.
 */
#include "vectorizer/stages/run_bitmap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "vectorizer/store/context.h"
#include "vectorizer/store/error_report.h"

namespace tw::vr {
namespace {

using Pixels = std::set<std::pair<int, int>>;  // (x, y)
using Runs = std::vector<std::tuple<int, int, int>>;  // (row, start, end)

class VrRasterTest : public ::testing::Test {
protected:
    VrRasterTest() : ctx_(Config()), scope_(ctx_) {}
    static VrConfig Config() {
        VrConfig c;
        c.log_folder = ::testing::TempDir();
        return c;
    }
    // Must stay declared before scope_: members are built in declaration order and destroyed in
    // reverse, so the scope refers to a live context throughout.
    VrContext ctx_;
    VrContextScope scope_;
};

// Reads the stored runs without the iterator, so two touching runs that failed to merge would show
// up here. Ends are inclusive: start 2 with length 3 is reported as 2 to 4.
Runs RowRuns(const VrRaster& r, int row) {
    Runs out;
    for (const VrRasterRun& run : r.row_runs[row]) out.emplace_back(row, run.start, run.end);
    return out;
}

// Rewinds first, so the same raster can be walked again after further edits. The iterator yields
// start and length; s + n - 1 turns them into the inclusive end that RowRuns also reports.
Runs Iterate(VrRaster* r) {
    Runs out;
    std::uint16_t s, y, n;
    VrRaster_rewind(r);
    while (VrRaster_next_run(r, &s, &y, &n)) out.emplace_back(y, s, s + n - 1);
    return out;
}

// A set hides how the pixels were divided into runs, so use RowRuns where merging or splitting is
// the point of the check.
Pixels PixelsOf(VrRaster* r) {
    Pixels p;
    for (auto [y, s, e] : Iterate(r))
        for (int x = s; x <= e; ++x) p.insert({x, y});
    return p;
}

// All four bounds are inclusive, so Rect(20, 20, 20, 20) is one pixel.
Pixels Rect(int l, int t, int r, int b) {
    Pixels p;
    for (int y = t; y <= b; ++y)
        for (int x = l; x <= r; ++x) p.insert({x, y});
    return p;
}

Pixels Union(std::initializer_list<Pixels> parts) {
    Pixels p;
    for (const Pixels& q : parts) p.insert(q.begin(), q.end());
    return p;
}

TEST_F(VrRasterTest, SetAndClearRuns) {
    VrRasterPtr r = VrRaster_create(4, 40);
    EXPECT_EQ(VrRaster_set_run(r.get(), 2, 0, 3), 1);
    EXPECT_EQ(VrRaster_set_run(r.get(), 6, 0, 3), 1);
    EXPECT_EQ(RowRuns(*r, 0), (Runs{{0, 2, 4}, {0, 6, 8}}));
    // Column 5 touches both 2..4 and 6..8, so the three become the single run 2..8.
    EXPECT_EQ(VrRaster_set_run(r.get(), 5, 0, 1), 1);
    EXPECT_EQ(RowRuns(*r, 0), (Runs{{0, 2, 8}}));

    VrRaster_set_run(r.get(), 2, 1, 3);
    VrRaster_set_run(r.get(), 6, 1, 3);
    VrRaster_set_run(r.get(), 12, 1, 2);
    // Covers 3..10 and so absorbs 2..4 and 6..8, but column 11 stays white, which keeps 12..13 a
    // separate run.
    VrRaster_set_run(r.get(), 3, 1, 8);
    EXPECT_EQ(RowRuns(*r, 1), (Runs{{1, 2, 10}, {1, 12, 13}}));
    VrRaster_set_run(r.get(), 20, 1, 2);
    // Added after 20..21 but belongs before it: runs stay ordered by column, not by insertion.
    VrRaster_set_run(r.get(), 16, 1, 1);
    EXPECT_EQ(RowRuns(*r, 1), (Runs{{1, 2, 10}, {1, 12, 13}, {1, 16, 16}, {1, 20, 21}}));

    // Clearing 4..6 inside 2..8 splits it into 2..3 and 7..8.
    EXPECT_EQ(VrRaster_clear_run(r.get(), 4, 0, 3), 1);
    EXPECT_EQ(RowRuns(*r, 0), (Runs{{0, 2, 3}, {0, 7, 8}}));
    // Clears 8..17, which trims the tail of 2..10 and removes 12..13 and 16 entirely.
    EXPECT_EQ(VrRaster_clear_run(r.get(), 8, 1, 10), 1);
    EXPECT_EQ(RowRuns(*r, 1), (Runs{{1, 2, 7}, {1, 20, 21}}));
    EXPECT_EQ(VrRaster_clear_run(r.get(), 0, 1, 21), 1);
    EXPECT_EQ(RowRuns(*r, 1), (Runs{{1, 21, 21}}));
    EXPECT_EQ(VrRaster_clear_run(r.get(), 0, 1, 22), 1);
    EXPECT_EQ(RowRuns(*r, 1), (Runs{}));
    EXPECT_EQ(VrRaster_clear_run(r.get(), 0, 2, 5), 1);  // nothing to clear
}

TEST_F(VrRasterTest, OutOfRangeRunsAreRejected) {
    VrRasterPtr r = VrRaster_create(4, 40);
    struct Case {
        // The bitmap has 4 rows and 40 columns. Start 39 with length 1 ends on the last column and
        // is accepted; start 38 with length 3 would end at 40 and is refused whole, not clipped.
        int start, row, length, want;
    } cases[] = {
        {39, 0, 1, 1},    {38, 0, 3, 0},  {40, 0, 1, 0},  {0, 4, 1, 0}, {5, 0, 0, 0},
        {-1, 0, 3, 0},    {0, -1, 1, 0},
        {10, 0, 65535, 0},  // would wrap to an end before its start in 16 bits
    };
    for (const Case& c : cases) {
        EXPECT_EQ(VrRaster_set_run(r.get(), c.start, c.row, c.length), c.want) << c.start << "," << c.length;
        // Clearing obeys the same bounds as setting, and also undoes the one accepted run.
        EXPECT_EQ(VrRaster_clear_run(r.get(), c.start, c.row, c.length), c.want);
    }
    EXPECT_EQ(VrRaster_set_run(nullptr, 0, 0, 1), 0);
}

TEST_F(VrRasterTest, IterationWaitsForTheFirstSet) {
    VrRasterPtr r = VrRaster_create(5, 20);
    EXPECT_TRUE(Iterate(r.get()).empty());
    VrRaster_clear_run(r.get(), 0, 1, 5);
    EXPECT_TRUE(Iterate(r.get()).empty());
    VrRaster_set_run(r.get(), 9, 3, 2);
    // Runs are set out of order in both row and column, yet the iteration below must return them
    // by row, then by start.
    VrRaster_set_run(r.get(), 1, 3, 2);
    VrRaster_set_run(r.get(), 4, 0, 1);
    EXPECT_EQ(Iterate(r.get()), (Runs{{0, 4, 4}, {3, 1, 2}, {3, 9, 10}}));
    // Clearing everything again leaves an iteration that yields nothing.
    VrRaster_clear_run(r.get(), 0, 0, 20);
    VrRaster_clear_run(r.get(), 0, 3, 20);
    EXPECT_TRUE(Iterate(r.get()).empty());
    std::uint16_t s, y, n;
    EXPECT_EQ(VrRaster_next_run(nullptr, &s, &y, &n), 0);
    EXPECT_EQ(VrRaster_free(r), 1);
    // The first free leaves the handle empty, so a second one reports 0.
    EXPECT_EQ(VrRaster_free(r), 0);
}

Pixels Disc(int d) {
    VrRasterPtr r = VrRaster_create(40, 40);
    VrRaster_disc(1, r.get(), 20, 20, d);
    return PixelsOf(r.get());
}

TEST_F(VrRasterTest, Discs) {
    // An even diameter is centred between columns 19 and 20 but on row 20, so diameter 4 is four
    // columns wide and five rows high: 2 + 3 * 4 + 2 = 16 pixels.
    EXPECT_EQ(Disc(4), Union({Rect(19, 18, 20, 18), Rect(18, 19, 21, 21), Rect(19, 22, 20, 22)}));
    EXPECT_EQ(Disc(4).size(), 16u);
    EXPECT_EQ(Disc(6), Union({Rect(18, 17, 21, 17), Rect(17, 18, 22, 22), Rect(18, 23, 21, 23)}));
    EXPECT_EQ(Disc(6).size(), 38u);
    // An odd diameter draws the same disc as the even one below it, except that 1 gives a single
    // pixel.
    EXPECT_EQ(Disc(5), Disc(4));
    EXPECT_EQ(Disc(7), Disc(6));
    EXPECT_EQ(Disc(2), Rect(19, 20, 20, 20));
    EXPECT_EQ(Disc(3), Rect(19, 20, 20, 20));
    EXPECT_EQ(Disc(1), Rect(20, 20, 20, 20));
    EXPECT_EQ(Disc(0), Rect(20, 20, 20, 20));
    // A large disc stays symmetric and round: every pixel within its radius.
    const Pixels big = Disc(30);
    // The 0.5 makes up for the centre lying between two columns; 15.5 is the radius of 15 plus
    // half a pixel for rounding.
    for (auto [x, y] : big) EXPECT_LE(std::hypot(x + 0.5 - 20, y - 20), 15.5);
    EXPECT_TRUE(big.count({20 - 15, 20}) && big.count({20 + 14, 20}));
    EXPECT_TRUE(big.count({20, 5}) && big.count({20, 35}));
}

TEST_F(VrRasterTest, DiscCrossingTheLeftEdgeLosesWholeRuns) {
    VrRasterPtr r = VrRaster_create(20, 20);
    // The five middle rows would span -1..4 and are refused as runs, while rows 7 and 13 span 0..3
    // and fit.
    VrRaster_disc(1, r.get(), 2, 10, 6);
    EXPECT_EQ(PixelsOf(r.get()), Union({Rect(0, 7, 3, 7), Rect(0, 13, 3, 13)}));
    // Clearing the same disc drops the same runs only.
    VrRaster_set_run(r.get(), 0, 10, 20);
    VrRaster_disc(0, r.get(), 12, 10, 6);
    EXPECT_EQ(RowRuns(*r, 10), (Runs{{10, 0, 8}, {10, 15, 19}}));
}

TEST_F(VrRasterTest, ThickLines) {
    VrRasterPtr r = VrRaster_create(30, 40);
    // The expected shape is a body of rows 8..12 plus a disc at each end, which sticks out two
    // columns on the left and one on the right.
    VrRaster_thick_line(1, r.get(), 10, 10, 20, 10, 5);
    const Pixels ends = Union({Rect(9, 8, 10, 8), Rect(8, 9, 11, 11), Rect(9, 12, 10, 12), Rect(19, 8, 20, 8),
                               Rect(18, 9, 21, 11), Rect(19, 12, 20, 12)});
    EXPECT_EQ(PixelsOf(r.get()), Union({Rect(10, 8, 20, 12), ends}));

    // Vertical, and one pixel wide along a diagonal.
    VrRasterPtr v = VrRaster_create(30, 40);
    VrRaster_thick_line(1, v.get(), 5, 20, 5, 4, 3);
    EXPECT_EQ(PixelsOf(v.get()), Rect(4, 4, 6, 20));  // end discs of diameter 3 are two pixels
    VrRasterPtr d = VrRaster_create(30, 40);
    // Six columns across and three rows down: one pixel per column, with the row advancing at
    // every second one.
    VrRaster_thick_line(1, d.get(), 3, 2, 9, 5, 1);
    EXPECT_EQ(PixelsOf(d.get()),
              (Pixels{{3, 2}, {4, 2}, {5, 3}, {6, 3}, {7, 4}, {8, 4}, {9, 5}}));

    // An oblique thick line covers its centre line and stays within its half width.
    VrRasterPtr o = VrRaster_create(60, 60);
    VrRaster_thick_line(1, o.get(), 10, 10, 40, 30, 6);
    const Pixels px = PixelsOf(o.get());
    for (int i = 0; i <= 30; ++i) EXPECT_TRUE(px.count({10 + i, 10 + (2 * i) / 3})) << i;
    for (auto [x, y] : px) {
        // Projects the pixel onto the segment: 1300 is 30² + 20², and the clamp measures pixels
        // past an end from that end point. The limit of 4.5 is the half width 3 plus 1.5 for
        // rounding.
        const double t = std::clamp(((x - 10) * 30.0 + (y - 10) * 20.0) / 1300.0, 0.0, 1.0);
        EXPECT_LE(std::hypot(x - (10 + 30 * t), y - (10 + 20 * t)), 4.5) << x << "," << y;
    }
}

TEST_F(VrRasterTest, ShapesAtTheTopEdgeKeepTheirRowsInside) {
    // The band above row 0 is dropped; rows 0..3 stay (no wrap round 16 bits).
    VrRasterPtr r = VrRaster_create(10, 40);
    VrRaster_thick_line(1, r.get(), 10, 1, 20, 1, 5);
    const Pixels px = PixelsOf(r.get());
    EXPECT_EQ(px, Union({Rect(10, 0, 20, 3), Rect(8, 0, 11, 2), Rect(9, 3, 10, 3), Rect(18, 0, 21, 2),
                         Rect(19, 3, 20, 3)}));
    // A triangle whose apex lies above the bitmap keeps its rows 0..10.
    const VrRasterPoint tri[3] = {{10, -10}, {20, 10}, {0, 10}};
    VrRasterPtr t = VrRaster_create(12, 40);
    VrRaster_polygon(1, t.get(), tri, 3);
    // The half width grows by one column every two rows from the apex at row -10, so row 0 reaches
    // 5 columns either side of 10. Row 9 would be 0.5..19.5 and comes out as 1..19.
    EXPECT_EQ(RowRuns(*t, 0), (Runs{{0, 5, 15}}));
    EXPECT_EQ(RowRuns(*t, 9), (Runs{{9, 1, 19}}));
    EXPECT_EQ(RowRuns(*t, 10), (Runs{{10, 0, 20}}));
    EXPECT_EQ(RowRuns(*t, 11), (Runs{}));
    // One that sticks out to the left loses those rows whole.
    const VrRasterPoint left[3] = {{5, 0}, {15, 10}, {-5, 10}};
    VrRasterPtr u = VrRaster_create(12, 40);
    VrRaster_polygon(1, u.get(), left, 3);
    EXPECT_EQ(RowRuns(*u, 2), (Runs{{2, 3, 7}}));
    // Here the half width equals the row number, so row 6 would start at 5 - 6 = -1 and is
    // dropped.
    EXPECT_EQ(RowRuns(*u, 6), (Runs{}));
}

TEST_F(VrRasterTest, Polygons) {
    // Bow tie: each row is filled between its outermost crossings.
    const VrRasterPoint bow[4] = {{0, 0}, {10, 0}, {0, 10}, {10, 10}};
    VrRasterPtr r = VrRaster_create(20, 20);
    VrRaster_polygon(1, r.get(), bow, 4);
    for (int y = 0; y <= 10; ++y) {
        // The two diagonals cross at row 5. Row 3 meets them at columns 3 and 7, row 5 at column 5
        // alone.
        const int a = std::min(y, 10 - y), b = std::max(y, 10 - y);
        EXPECT_EQ(RowRuns(*r, y), (Runs{{y, a, b}})) << y;
    }
    // More than 256 points: a 1000-gon approximating a circle of radius 8.
    std::vector<VrRasterPoint> ring;
    // Neighbouring points are only about 0.05 pixels apart before rounding, so many repeat and the
    // polygon must cope with edges of zero length.
    for (int i = 0; i < 1000; ++i) {
        const double a = i * 2 * M_PI / 1000;
        ring.push_back({static_cast<int>(std::lround(10 + 8 * std::cos(a))),
                        static_cast<int>(std::lround(10 + 8 * std::sin(a)))});
    }
    VrRasterPtr c = VrRaster_create(20, 20);
    EXPECT_EQ(VrRaster_polygon(1, c.get(), ring.data(), ring.size()), 1);
    EXPECT_EQ(RowRuns(*c, 10), (Runs{{10, 2, 18}}));
    EXPECT_EQ(VrRaster_polygon(1, nullptr, ring.data(), ring.size()), 0);
}

TEST_F(VrRasterTest, Rectangles) {
    VrRasterPtr r = VrRaster_create(10, 10);
    // Rows past the bottom are cut off, so 3..12 becomes 3..9. A rectangle wholly below the
    // bitmap, or with its bounds reversed, returns 0 instead.
    EXPECT_EQ(VrRaster_rectangle(1, r.get(), 2, 3, 4, 12), 1);
    EXPECT_EQ(PixelsOf(r.get()), Rect(2, 3, 4, 9));
    EXPECT_EQ(VrRaster_rectangle(1, r.get(), 2, 10, 4, 12), 0);
    EXPECT_EQ(VrRaster_rectangle(1, r.get(), 2, 5, 4, 4), 0);
    EXPECT_EQ(VrRaster_rectangle(1, r.get(), 4, 5, 3, 6), 0);
    EXPECT_EQ(VrRaster_rectangle(0, r.get(), 0, 0, 9, 5), 1);
    EXPECT_EQ(PixelsOf(r.get()), Rect(2, 6, 4, 9));
}

TEST_F(VrRasterTest, ArcsTurnFromTheSecondEndInThePositiveSense) {
    // Centre (30, 30), from (50, 30) on the x axis toward (30, 50) on the y axis.
    VrRasterPtr r = VrRaster_create(80, 80);
    // The end points are passed as (30, 50), then (50, 30); the arc starts at the second.
    VrRaster_arc(1, r.get(), 30, 30, 30, 50, 50, 30, 1);
    const Pixels px = PixelsOf(r.get());
    ASSERT_FALSE(px.empty());
    for (auto [x, y] : px) {
        EXPECT_NEAR(std::hypot(x - 30, y - 30), 20, 1.5) << x << "," << y;
        EXPECT_TRUE(x >= 29 && y >= 29) << x << "," << y;  // the quarter between the ends
    }
    // The 45 degree point is at 30 + 20 / √2, about 44.14, so rounding may land on any of these
    // neighbours.
    EXPECT_TRUE(px.count({44, 44}) || px.count({44, 45}) || px.count({45, 44}));
    // Ends swapped: the other three quarters.
    VrRasterPtr o = VrRaster_create(80, 80);
    VrRaster_arc(1, o.get(), 30, 30, 50, 30, 30, 50, 3);
    const Pixels po = PixelsOf(o.get());
    EXPECT_TRUE(po.count({10, 30}) && po.count({30, 10}));
    EXPECT_FALSE(po.count({44, 44}));
}

TEST_F(VrRasterTest, OutOfMemoryIsAFatalReport) {
    VrRasterPtr r = VrRaster_create(4, 40);
    // The count picks which coming allocation fails, here the very next. It fails once only, since
    // later calls in this test succeed without a reset.
    ctx_.heap.fail_allocation(1);
    try {
        VrRaster_set_run(r.get(), 1, 0, 3);
        FAIL() << "no report";
    } catch (const VrFatalError& e) {
        EXPECT_EQ(e.code(), VR_ERR_NO_MEMORY);
        EXPECT_EQ(std::string(e.message()), "VrRaster - Insufficient memory");
    }
    EXPECT_EQ(vrGetLastErrorCode(), VR_ERR_NO_MEMORY);
    // Creating a raster takes at least two allocations, so this fails with the first already made.
    ctx_.heap.fail_allocation(2);
    EXPECT_THROW(VrRaster_create(4, 4), VrFatalError);
    // Splitting a run needs a new one too.
    VrRaster_set_run(r.get(), 0, 1, 10);
    ctx_.heap.fail_allocation(1);
    // Cutting 4..5 out of 0..9 leaves 0..3 and 6..9, so even a clear can run out of memory.
    EXPECT_THROW(VrRaster_clear_run(r.get(), 4, 1, 2), VrFatalError);
}

}  // namespace
}  // namespace tw::vr
