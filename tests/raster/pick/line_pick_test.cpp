#include <gtest/gtest.h>

#include <cmath>

#include "pick_fixture.h"
#include "raster/pick/rast_select.h"

namespace tw::pick {
namespace {

using namespace testing;

struct Picked {
    int ok;
    gLine line;
    double width;
};

Picked PickLine(TPicture* src, TPicture* dst, double x1, double y1, double x2, double y2, int tolerance = 0) {
    Picked p{};
    gLine given{x1, y1, x2, y2};
    p.ok = rastSelectLine(src, dst, &given, 0, 0, tolerance, &p.line, &p.width);
    return p;
}

TEST(LinePick, FiveWideVerticalLineGivesWidthSixOnTheCentreColumn) {
    Pic src = Blank(200, 300), dst = Blank(200, 300);
    Box(src.get(), 98, 40, 102, 260);  // centre column 100
    Picked p = PickLine(src.get(), dst.get(), 103, 60, 97, 240);
    ASSERT_EQ(p.ok, 1);
    EXPECT_EQ(p.width, 6);
    EXPECT_EQ(p.line.x1, 100);
    EXPECT_EQ(p.line.x2, 100);
    EXPECT_LT(p.line.y1, p.line.y2);
    EXPECT_TRUE(Within(dst.get(), src.get()));
    // The line's pixels in the walked rows are taken.
    EXPECT_EQ(CountBlack(dst.get(), 0, 70, 199, 230), 5 * 161);
}

TEST(LinePick, CrossingLineStaysOutOfThePickOutsideTheLinesCourse) {
    Pic src = Blank(300, 300), dst = Blank(300, 300);
    Box(src.get(), 148, 20, 152, 280);  // picked line, columns 148..152
    Line(src.get(), 20, 140, 280, 160, 4);  // crossing line
    Picked p = PickLine(src.get(), dst.get(), 150, 30, 150, 270);
    ASSERT_EQ(p.ok, 1);
    EXPECT_EQ(p.width, 6);
    EXPECT_EQ(p.line.x1, 150);
    EXPECT_EQ(p.line.x2, 150);
    // Nothing of the crossing line outside the picked line's columns, even
    // inside the 30-pixel band.
    EXPECT_EQ(CountBlack(dst.get(), 0, 0, 147, 299), 0);
    EXPECT_EQ(CountBlack(dst.get(), 153, 0, 299, 299), 0);
    // Picked through the crossing: every row of the line between the ends.
    for (int y = 40; y <= 260; ++y)
        EXPECT_TRUE(Black(dst.get(), 150, y)) << y;
}

// A line running into a blob with one edge going straight on is carried
// into the blob along its course, and no further sideways.
TEST(LinePick, IsCarriedIntoABlobAlongItsStraightEdge) {
    Pic src = Blank(250, 300), dst = Blank(250, 300);
    Box(src.get(), 98, 40, 102, 199);
    Box(src.get(), 98, 200, 130, 240);
    Picked p = PickLine(src.get(), dst.get(), 100, 50, 100, 230);
    ASSERT_EQ(p.ok, 1);
    EXPECT_EQ(p.line.x2, 100);
    EXPECT_GE(p.line.y2, 225);
    EXPECT_TRUE(Black(dst.get(), 100, 220));
    EXPECT_EQ(CountBlack(dst.get(), 103, 0, 249, 299), 0);
}

TEST(LinePick, DirectionOfTheGivenLineDoesNotMatter) {
    Pic src = Blank(400, 300);
    Line(src.get(), 30, 50, 370, 250, 3);  // mostly horizontal, transposed inside
    Pic d1 = Blank(400, 300), d2 = Blank(400, 300);
    Picked a = PickLine(src.get(), d1.get(), 40, 58, 360, 242);
    Picked b = PickLine(src.get(), d2.get(), 360, 242, 40, 58);
    ASSERT_EQ(a.ok, 1);
    ASSERT_EQ(b.ok, 1);
    EXPECT_EQ(a.line.x1, b.line.x1);
    EXPECT_EQ(a.line.y1, b.line.y1);
    EXPECT_EQ(a.line.x2, b.line.x2);
    EXPECT_EQ(a.line.y2, b.line.y2);
    EXPECT_LT(a.line.x1, a.line.x2);  // smaller column first
    EXPECT_EQ(a.width, b.width);
    EXPECT_NEAR(a.width, 3, 1);
    // End points on the drawn line's centre within a pixel.
    auto off = [](double x, double y) {
        return std::abs((250 - 50) * x - (370 - 30) * y + 370 * 50 - 250 * 30) / std::hypot(200.0, 340.0);
    };
    EXPECT_LE(off(a.line.x1, a.line.y1), 1.0);
    EXPECT_LE(off(a.line.x2, a.line.y2), 1.0);
}

TEST(LinePick, TooThickOrMissingLinesAreNotPicked) {
    Pic src = Blank(300, 300), dst = Blank(300, 300);
    Box(src.get(), 100, 20, 149, 280);  // 50 wide
    EXPECT_EQ(PickLine(src.get(), dst.get(), 125, 40, 125, 260).ok, 0);
    EXPECT_EQ(CountBlack(dst.get()), 0);
    Pic empty = Blank(300, 300);
    EXPECT_EQ(PickLine(empty.get(), dst.get(), 125, 40, 125, 260).ok, 0);
    EXPECT_EQ(CountBlack(dst.get()), 0);
}

// No caller uses kinds 1 and 2; they differ only in how the ends are taken
// and must never take pixels off the line.
TEST(LinePick, OtherKindsStayOnTheLine) {
    Pic src = Blank(300, 300);
    Box(src.get(), 148, 20, 152, 280);
    Line(src.get(), 20, 140, 280, 160, 4);
    for (int kind : {1, 2}) {
        Pic dst = Blank(300, 300);
        gLine given{150, 10, 150, 200}, fitted{};
        double width = 0;
        if (rastSelectLine(src.get(), dst.get(), &given, kind, 0, 0, &fitted, &width)) {
            EXPECT_EQ(fitted.x1, 150) << kind;
            EXPECT_EQ(CountBlack(dst.get(), 0, 0, 147, 299) + CountBlack(dst.get(), 153, 0, 299, 299), 0) << kind;
        } else {
            EXPECT_EQ(CountBlack(dst.get()), 0) << kind;
        }
    }
}

TEST(LinePick, ClosingBridgesSmallGaps) {
    Pic src = Blank(200, 300), dst = Blank(200, 300);
    for (int y = 20; y < 280; y += 20)
        Box(src.get(), 98, y, 102, y + 18);  // one-pixel gaps every 20 rows
    gLine given{100, 30, 100, 270}, fitted{};
    double width = 0;
    ASSERT_EQ(rastSelectLine(src.get(), dst.get(), &given, 0, 1, 0, &fitted, &width), 1);
    EXPECT_EQ(width, 6);
    // The bridged gaps are in the pick (the engine ANDs it with the source).
    EXPECT_TRUE(Black(dst.get(), 100, 99));
    EXPECT_EQ(CountBlack(dst.get(), 0, 0, 97, 299) + CountBlack(dst.get(), 103, 0, 199, 299), 0);
    EXPECT_LE(fitted.y1, 36);
    EXPECT_GE(fitted.y2, 264);
}

TEST(LinePick, SourceIsNeverChanged) {
    Pic src = Blank(200, 200), dst = Blank(200, 200);
    Line(src.get(), 50, 20, 60, 180, 3);
    Line(src.get(), 20, 100, 180, 100, 3);
    const long before = CountBlack(src.get());
    ASSERT_EQ(PickLine(src.get(), dst.get(), 50, 25, 60, 175).ok, 1);
    EXPECT_EQ(CountBlack(src.get()), before);
}

}  // namespace
}  // namespace tw::pick
