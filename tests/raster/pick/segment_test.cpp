/*
 * Picks one stroke segment near a seed point and checks how far it is followed. The pick copies
 * pixels, so the source can serve several calls, each with its own destination. Following ends at
 * the window's edge, at a junction with another stroke, or where a loop meets itself, but it goes
 * round a bend and past a short spur.
 */
#include <gtest/gtest.h>

#include "pick_fixture.h"
#include "raster/pick/rast_select.h"

namespace tw::pick {
namespace {

using namespace testing;

// Takes the window by value so that tests can write it as a braced list and its address can still
// be passed on.
int Segment(TPicture* src, TPicture* dst, double x, double y, gExtents win) {
    gPoint p{x, y};
    return rastSelectSegment(src, dst, &p, &win);
}

constexpr double kDpi = 200;  // band 200, tolerance 20 for windows above 200

TEST(SegmentPick, StraightStrokeRunsFromEdgeToEdgeOfTheWindow) {
    Pic src = Blank(600, 600, kDpi), dst = Blank(600, 600, kDpi);
    Box(src.get(), 298, 0, 302, 599);
    ASSERT_EQ(Segment(src.get(), dst.get(), 300, 300, {50, 100, 550, 500}), 1);
    // Rows 100..500 are inclusive, which makes 401 rows of the 5-column stroke. The next two pairs
    // of checks pin both ends to the exact row.
    EXPECT_EQ(CountBlack(dst.get()), 5 * 401);
    EXPECT_TRUE(Black(dst.get(), 300, 100));
    EXPECT_TRUE(Black(dst.get(), 300, 500));
    EXPECT_FALSE(Black(dst.get(), 300, 99));
    EXPECT_FALSE(Black(dst.get(), 300, 501));
    EXPECT_EQ(CountBlack(src.get()), 5 * 600);  // the source stays
}

TEST(SegmentPick, HorizontalStrokeIsFollowedInColumns) {
    Pic src = Blank(600, 400, kDpi), dst = Blank(600, 400, kDpi);
    Box(src.get(), 40, 198, 560, 201);
    // Row 205 is four rows below the stroke, which ends at 201, so the seed need not be on black.
    ASSERT_EQ(Segment(src.get(), dst.get(), 300, 205, {0, 0, 599, 399}), 1);  // seed beside the stroke
    EXPECT_EQ(CountBlack(dst.get()), 521 * 4);
}

TEST(SegmentPick, StopsAtATJunction) {
    Pic src = Blank(600, 600, kDpi), dst = Blank(600, 600, kDpi);
    Box(src.get(), 50, 100, 550, 104);   // bar
    // Starts at row 105, directly under the bar's last row 104, so the two strokes touch.
    Box(src.get(), 298, 105, 302, 500);  // stem hanging from its middle
    ASSERT_EQ(Segment(src.get(), dst.get(), 300, 400, {0, 0, 599, 599}), 1);
    // The stem is taken, the bar is not.
    EXPECT_TRUE(Black(dst.get(), 300, 450));
    EXPECT_TRUE(Black(dst.get(), 300, 120));
    EXPECT_EQ(CountBlack(dst.get(), 0, 95, 599, 104), 0);
    // Equal counts mean that every pixel taken lies inside the stem's own rectangle.
    EXPECT_EQ(CountBlack(dst.get(), 0, 0, 599, 599), CountBlack(dst.get(), 298, 105, 302, 500));

    // From the bar: the walk stops where the stem meets it.
    Pic dst2 = Blank(600, 600, kDpi);
    ASSERT_EQ(Segment(src.get(), dst2.get(), 100, 102, {0, 0, 599, 599}), 1);
    EXPECT_TRUE(Black(dst2.get(), 60, 102));
    EXPECT_EQ(CountBlack(dst2.get(), 298, 105, 302, 500), 0);
    // The far half of the bar must stay out. The check starts at column 320, some way past the
    // stem, and leaves the exact stopping column open.
    EXPECT_EQ(CountBlack(dst2.get(), 320, 95, 599, 110), 0);
}

TEST(SegmentPick, FollowsANinetyDegreeBend) {
    Pic src = Blank(600, 600, kDpi), dst = Blank(600, 600, kDpi);
    Box(src.get(), 100, 100, 104, 400);  // down
    Box(src.get(), 100, 396, 450, 400);  // then right
    // Counted from the picture because the legs share a 5 x 5 corner: 1505 + 1755 - 25 = 3235
    // pixels.
    const long drawn = CountBlack(src.get());
    ASSERT_EQ(Segment(src.get(), dst.get(), 102, 200, {0, 0, 599, 599}), 1);
    EXPECT_EQ(CountBlack(dst.get()), drawn);
    // And from the other leg.
    Pic dst2 = Blank(600, 600, kDpi);
    ASSERT_EQ(Segment(src.get(), dst2.get(), 300, 398, {0, 0, 599, 599}), 1);
    EXPECT_EQ(CountBlack(dst2.get()), drawn);
}

TEST(SegmentPick, TakesAShortSpurAlong) {
    Pic src = Blank(600, 600, kDpi), dst = Blank(600, 600, kDpi);
    Box(src.get(), 298, 50, 302, 550);
    // Begins at column 303, right beside the stroke's last column 302, so it is joined to the
    // stroke.
    Line(src.get(), 303, 300, 312, 309, 3);  // spur of about 10 pixels
    ASSERT_EQ(Segment(src.get(), dst.get(), 300, 100, {0, 0, 599, 599}), 1);
    EXPECT_TRUE(Black(dst.get(), 300, 540));  // went past the spur
    EXPECT_TRUE(Black(dst.get(), 308, 305));  // with the spur
}

TEST(SegmentPick, ClosedLoopEndsWhereItMeetsItself) {
    Pic src = Blank(500, 500, kDpi), dst = Blank(500, 500, kDpi);
    Box(src.get(), 100, 100, 399, 104);
    Box(src.get(), 100, 395, 399, 399);
    Box(src.get(), 100, 100, 104, 399);
    Box(src.get(), 395, 100, 399, 399);
    ASSERT_EQ(Segment(src.get(), dst.get(), 102, 250, {0, 0, 499, 499}), 1);
    // The four bars form a ring of 5900 pixels. All of it has to be taken, and the call has to
    // return although the ring has no end.
    EXPECT_EQ(CountBlack(dst.get()), CountBlack(src.get()));
}

TEST(SegmentPick, SeedOutsideTheWindowOrFarFromAnyStrokeFails) {
    Pic src = Blank(400, 400, kDpi), dst = Blank(400, 400, kDpi);
    Box(src.get(), 198, 250, 202, 399);
    EXPECT_EQ(Segment(src.get(), dst.get(), 10, 300, {50, 50, 350, 350}), 0);
    EXPECT_EQ(Segment(src.get(), dst.get(), 350, 300, {50, 50, 350, 350}), 0);  // x must be below x2
    // The seed is inside the window here, but the stroke starts 138 columns to the right and 190
    // rows below.
    EXPECT_EQ(Segment(src.get(), dst.get(), 60, 60, {50, 50, 350, 350}), 0);    // nothing near
    EXPECT_EQ(CountBlack(dst.get()), 0);
}

}  // namespace
}  // namespace tw::pick
