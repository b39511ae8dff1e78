/*
 * Draws lines, circles, arcs, polygons, polylines, points and rectangles on small pictures and
 * judges each by its pixels: an exact count of black ones, or probes at chosen places. Most tests
 * own their picture and graphics context through smart pointers, and clear the picture between
 * shapes so that each count belongs to one shape. Coordinates name pixels and both ends are drawn,
 * so a span from 2 to 10 is 9 pixels. Refused calls are checked by a 0 result together with the
 * global rastErrorNumber.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>

#include "kit_test_util.h"
#include "platform/rasterkit/rasterkit.h"

using namespace kit_test;
using Pic = std::unique_ptr<TPicture, PictureDeleter>;

namespace {

struct GcDeleter {
    void operator()(RastGC* gc) const { rastFreeGC(gc); }
};
using Gc = std::unique_ptr<RastGC, GcDeleter>;

// Colour 1 draws black and 0 erases to white. The setters' results are not looked at, so pass only
// values they accept; a colour of 2 is refused.
Gc MakeGc(int color, double width) {
    Gc gc(rastAllocGC());
    rastSetGCColor(gc.get(), color);
    rastSetGCLineWidth(gc.get(), width);
    return gc;
}

// Black pixels of column x, or of row y.
int ColumnCount(const TPicture* p, int x) {
    int n = 0;
    for (int y = 0; y < p->rows; ++y) n += TPicturePixelIsBlack(p, x, y);
    return n;
}

}  // namespace

TEST(KitDraw, LineWidthZeroOrOneIsOnePixelAndWiderLinesHaveTheirWidth) {
    for (double width : {0.0, 1.0}) {
        Pic p(AllocTPicture(20, 20));
        Gc gc = MakeGc(1, width);
        gLine h{2, 5, 10, 5};
        ASSERT_EQ(rastLine(p.get(), &h, gc.get()), 1);
        EXPECT_EQ(CountBlack(p.get()), 9);
        // The line spans 16 columns but only 8 rows, so it steps along x and puts one pixel in
        // each column.
        gLine d{0, 0, 15, 7};
        ClearTPicture(p.get());
        ASSERT_EQ(rastLine(p.get(), &d, gc.get()), 1);
        EXPECT_EQ(CountBlack(p.get()), 16);  // one pixel per column
        for (int x = 0; x <= 15; ++x) EXPECT_EQ(ColumnCount(p.get(), x), 1) << x;
    }
    for (int width : {2, 3, 4, 7}) {
        Pic p(AllocTPicture(40, 60));
        Gc gc = MakeGc(1, width);
        gLine h{10, 20, 50, 20};
        ASSERT_EQ(rastLine(p.get(), &h, gc.get()), 1);
        // Column 30 is halfway along the line from 10 to 50, so the shape of the line's ends
        // cannot affect the count.
        EXPECT_EQ(ColumnCount(p.get(), 30), width) << width;
        gLine v{5, 2, 5, 30};
        ClearTPicture(p.get());
        ASSERT_EQ(rastLine(p.get(), &v, gc.get()), 1);
        int across = 0;
        for (int x = 0; x < 60; ++x) across += TPicturePixelIsBlack(p.get(), x, 15);
        EXPECT_EQ(across, width) << width;
    }
}

TEST(KitDraw, WhiteColourErasesAndLinesAreClippedToThePicture) {
    Pic p(AllocTPicture(10, 10));
    FillRectangleTPicture(p.get(), 0, 0, 9, 9, 1);
    Gc gc = MakeGc(0, 1);
    gLine l{-100, 4, 100, 4};
    ASSERT_EQ(rastLine(p.get(), &l, gc.get()), 1);
    // Row 4 loses its 10 pixels from the 100 black ones.
    EXPECT_EQ(CountBlack(p.get()), 90);
    // The ends lie far outside, yet the clipped line must still run through the diagonal pixel
    // 3,3.
    gLine far{-5e7, -5e7, 5e7, 5e7};
    ASSERT_EQ(rastLine(p.get(), &far, gc.get()), 1);
    EXPECT_FALSE(TPicturePixelIsBlack(p.get(), 3, 3));
    EXPECT_TRUE(PaddingIsWhite(p.get()));
}

TEST(KitDraw, CirclesAndArcs) {
    Pic p(AllocTPicture(60, 60));
    Gc gc = MakeGc(1, 1);
    // The refused circle must also leave no mark: the picture is not cleared before the next one,
    // and a pixel this near the centre would fail the distance check below.
    gCirc tiny{30, 30, 1};
    EXPECT_EQ(rastDrawCircle(p.get(), &tiny, gc.get()), 0);
    EXPECT_EQ(rastErrorNumber, RAST_ERR_RANGE);

    gCirc c{30, 30, 20};
    ASSERT_EQ(rastDrawCircle(p.get(), &c, gc.get()), 1);
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 60; ++x)
            if (TPicturePixelIsBlack(p.get(), x, y)) {
                double d = std::hypot(x - 30, y - 30);
                EXPECT_NEAR(d, 20, 0.5 + 1e-9) << x << "," << y;
            }
    for (int k = 0; k < 360; ++k) {  // no gaps
        double t = k * std::numbers::pi / 180;
        // Rows grow downwards, so the sine is subtracted: 90 degrees gives 30,10, the top of the
        // circle.
        int x = static_cast<int>(std::lround(30 + 20 * std::cos(t))), y = static_cast<int>(std::lround(30 - 20 * std::sin(t)));
        bool near = false;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) near |= TPicturePixelIsBlack(p.get(), x + dx, y + dy) != 0;
        EXPECT_TRUE(near) << k;
    }

    // A quarter arc counter-clockwise from 0: the upper right quadrant as seen.
    ClearTPicture(p.get());
    gArc a{30, 30, 20, 0, std::numbers::pi / 2};
    ASSERT_EQ(rastDrawArc(p.get(), &a, gc.get()), 1);
    EXPECT_TRUE(TPicturePixelIsBlack(p.get(), 50, 30));
    EXPECT_TRUE(TPicturePixelIsBlack(p.get(), 30, 10));
    // At 45 degrees the offset is 20 * 0.707 = 14.1, which gives 30 + 14 and 30 - 14.
    EXPECT_TRUE(TPicturePixelIsBlack(p.get(), 44, 16));
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 60; ++x)
            if (TPicturePixelIsBlack(p.get(), x, y)) {
                EXPECT_GE(x, 30);
                EXPECT_LE(y, 30);
            }
    // Wide circle: an annulus of that width.
    ClearTPicture(p.get());
    Gc wide = MakeGc(1, 5);
    ASSERT_EQ(rastDrawCircle(p.get(), &c, wide.get()), 1);
    EXPECT_EQ(ColumnCount(p.get(), 30), 10);  // top and bottom crossings, 5 each
}

TEST(KitDraw, FilledPolygonsIncludeTheirBoundaryAndFollowEvenOdd) {
    Pic p(AllocTPicture(40, 40));
    Gc gc = MakeGc(1, 1);
    gPoint square[] = {{2, 2}, {8, 2}, {8, 8}, {2, 8}};
    gPgon pg{{2, 2, 8, 8}, 4, 0, 0, square};
    ASSERT_EQ(rastDrawFilledPolygon(p.get(), &pg, gc.get()), 1);
    // Columns and rows 2 to 8 are 7 each, and 7 * 7 = 49.
    EXPECT_EQ(CountBlack(p.get()), 49);

    // Outer square and inner square as one ring joined by a bridge.
    ClearTPicture(p.get());
    // The closing edge from 10,10 to 0,0 retraces the bridge, so the two cancel under even-odd.
    // From 15,15 outwards one inner and one outer edge are crossed, an even number, which leaves
    // the hole white.
    gPoint ring[] = {{0, 0}, {30, 0}, {30, 30}, {0, 30}, {0, 0}, {10, 10}, {10, 20}, {20, 20}, {20, 10}, {10, 10}};
    gPgon holed{{0, 0, 30, 30}, 10, 0, 0, ring};
    ASSERT_EQ(rastDrawFilledPolygon(p.get(), &holed, gc.get()), 1);
    EXPECT_TRUE(TPicturePixelIsBlack(p.get(), 5, 25));
    EXPECT_FALSE(TPicturePixelIsBlack(p.get(), 15, 15));
    EXPECT_TRUE(TPicturePixelIsBlack(p.get(), 10, 15));  // inner boundary included

    RastPoint tri[] = {{0, 39}, {39, 39}, {0, 0}};
    ClearTPicture(p.get());
    ASSERT_EQ(FillPolygonTPicture(p.get(), tri, 3, 1), 1);
    // Row y holds the pixels 0 to y, so the rows add up to 1 + 2 + ... + 40 = 820.
    EXPECT_EQ(CountBlack(p.get()), 40 * 41 / 2);
}

TEST(KitDraw, PolylinePointAndShapeErrors) {
    Pic p(AllocTPicture(30, 30));
    Gc gc = MakeGc(1, 1);
    gPoint pts[] = {{1, 1}, {10, 1}, {10, 10}};
    // Taken whole, the count would be 196611 and reach far past the three points.
    gPline pl{{1, 1, 10, 10}, 3 | 0x30000, 0, 0, pts};  // only the low 16 bits count
    ASSERT_EQ(rastDrawPline(p.get(), &pl, gc.get()), 1);
    // Two sides of 10 pixels share the corner 10,1, and no edge closes the shape.
    EXPECT_EQ(CountBlack(p.get()), 19);
    gPoint pt{20.4, 20.6};
    ASSERT_EQ(rastPoint(p.get(), &pt, gc.get()), 1);
    EXPECT_TRUE(TPicturePixelIsBlack(p.get(), 20, 21));

    // Each call has a single bad argument, and the error number is read before the next failure
    // replaces it.
    EXPECT_EQ(rastPoint(nullptr, &pt, gc.get()), 0);
    EXPECT_EQ(rastErrorNumber, RAST_ERR_NO_IMAGE);
    EXPECT_EQ(rastPoint(p.get(), nullptr, gc.get()), 0);
    EXPECT_EQ(rastErrorNumber, RAST_ERR_NO_ARGUMENT);
    EXPECT_EQ(rastPoint(p.get(), &pt, nullptr), 0);
    EXPECT_EQ(rastErrorNumber, RAST_ERR_NO_GC);
    EXPECT_EQ(rastSetGCColor(gc.get(), 2), 0);
    EXPECT_EQ(rastErrorNumber, RAST_ERR_MODE);
    // NaN makes every ordered comparison false, so a range check has to be written to reject it.
    gPoint bad{std::nan(""), 3};
    EXPECT_EQ(rastPoint(p.get(), &bad, gc.get()), 0);
    EXPECT_EQ(rastErrorNumber, RAST_ERR_RANGE);
}

TEST(KitDraw, FillRectangleUsesUniformTilesInside) {
    Pic p(AllocTPicture(100, 100));
    ASSERT_EQ(FillRectangleTPicture(p.get(), 5, 5, 90, 90, 1), 1);
    EXPECT_EQ(CountBlack(p.get()), 86 * 86);
    // This tile lies wholly inside the rectangle, so its entry must be the uniform black marker
    // itself.
    EXPECT_EQ(p->tileRow[1][1], kTileBlack);
    EXPECT_TRUE(PaddingIsWhite(p.get()));
    ASSERT_EQ(FillRectangleTPicture(p.get(), 0, 0, 99, 99, 0), 1);
    EXPECT_EQ(CountBlack(p.get()), 0);
}

TEST(KitDraw, SharedPointBufferGrows) {
    RastPoint* b = getRastPointsBuffer(10);
    ASSERT_NE(b, nullptr);
    // The index equals the size asked for, so a request for n must give room for n + 1 points.
    b[10] = {1, 2};
    RastPoint* c = getRastPointsBuffer(5000);
    ASSERT_NE(c, nullptr);
    c[5000] = {3, 4};
    EXPECT_EQ(getRastPointsBuffer(-1), nullptr);
}
