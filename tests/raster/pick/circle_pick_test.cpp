/*
 * Draws circles and arcs into blank pictures, hands the pickers a rough guess of the geometry and
 * checks the refitted centre, radius, width and ends, along with the pixels copied to the
 * destination. The circle tests call rastSelectCircle directly; the arc tests reach rastSelectArc
 * through PickArc, or give three points to SelectArcTPicture. Refusals show as a return of 0, in
 * two tests together with the global rastErrorNumber, which must be cleared before the call.
 * Angles are in radians and grow counter-clockwise as seen, although rows grow downwards.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "pick_fixture.h"
#include "raster/pick/circle_pick.h"
#include "raster/pick/rast_select.h"

namespace tw::pick {
namespace {

using namespace testing;

constexpr double kPi = 3.14159265358979;

TEST(CirclePick, RadiusOneIsRefused) {
    Pic src = Blank(100, 100), dst = Blank(100, 100);
    gCirc c{50, 50, 1}, out{};
    double w = 0;
    // The error number is global, so it is cleared first: the 2 read below can then only come from
    // this call.
    rastErrorNumber = 0;
    EXPECT_EQ(rastSelectCircle(src.get(), dst.get(), &c, 0, 0, &out, &w), 0);
    EXPECT_EQ(rastErrorNumber, 2);
}

TEST(CirclePick, DrawnCircleRefitsWithinAPixel) {
    Pic src = Blank(300, 300), dst = Blank(300, 300);
    Circle(src.get(), 150, 140, 50, 3);
    // The centre is off by hypot(2.4, 2) = 3.1 and the radius by 2.6, so the guess strays at most
    // 5.7 px from the drawn circle.
    gCirc given{152.4, 138, 52.6}, out{};  // rough: within the default tolerance of 7
    double w = 0;
    ASSERT_EQ(rastSelectCircle(src.get(), dst.get(), &given, 0, 0, &out, &w), 1);
    EXPECT_NEAR(out.x, 150, 1);
    EXPECT_NEAR(out.y, 140, 1);
    EXPECT_NEAR(out.radius, 50, 1);
    EXPECT_NEAR(w, 3, 1);
    EXPECT_TRUE(Within(dst.get(), src.get()));
    // The whole circle is taken: all around it.
    const long drawn = CountBlack(src.get());
    // A pick of only part of the ring could still fit well, so the pixel count is checked too.
    // Multiplying before dividing keeps the integer arithmetic from truncating to 0.
    EXPECT_GT(CountBlack(dst.get()), drawn * 9 / 10);
}

TEST(CirclePick, CrossingLinesAreNotTaken) {
    Pic src = Blank(400, 400), dst = Blank(400, 400);
    Circle(src.get(), 200, 200, 100, 3);
    Line(src.get(), 20, 200, 380, 200, 3);
    Line(src.get(), 200, 20, 200, 380, 3);
    gCirc given{202, 198, 97}, out{};
    double w = 0;
    ASSERT_EQ(rastSelectCircle(src.get(), dst.get(), &given, 0, 0, &out, &w), 1);
    EXPECT_NEAR(out.x, 200, 1);
    EXPECT_NEAR(out.y, 200, 1);
    EXPECT_NEAR(out.radius, 100, 1);
    // Pixels of the lines away from the circle stay out.
    EXPECT_EQ(CountBlack(dst.get(), 20, 195, 80, 205), 0);
    // The ring crosses row 200 near columns 100 and 300, so this box stops 20 px short of it on
    // both sides and holds only line pixels.
    EXPECT_EQ(CountBlack(dst.get(), 120, 195, 280, 205), 0);
    EXPECT_EQ(CountBlack(dst.get(), 195, 120, 205, 280), 0);
}

// A circle given over only an arc of its raster is fitted from every
// quarter the arc passes through, also where it stays within half the
// radius of the centre's column or row.
TEST(CirclePick, OnlyAnArcOfTheCircleDrawnStillFitsIt) {
    // From 65 degrees, the first quarter holds only 65 to 90, at most 60 * cos 65 = 25 px from the
    // centre's column, under half the radius (30). From 100, the arc ends at 200, at most 21 px
    // below the centre's row in the third quarter.
    for (double start : {65.0, 100.0}) {
        SCOPED_TRACE(start);
        Pic src = Blank(500, 500), dst = Blank(500, 500);
        Arc(src.get(), 250, 250, 60, start * kPi / 180, (start + 100) * kPi / 180, 3);
        gCirc given{251.4, 248.7, 62.3}, out{};
        double w = 0;
        ASSERT_EQ(rastSelectCircle(src.get(), dst.get(), &given, 0, 0, &out, &w), 1);
        EXPECT_NEAR(out.x, 250, 0.5);
        EXPECT_NEAR(out.y, 250, 0.5);
        EXPECT_NEAR(out.radius, 60, 0.5);
        EXPECT_NEAR(w, 3, 0.5);
        EXPECT_TRUE(Within(dst.get(), src.get()));
        EXPECT_GT(CountBlack(dst.get()), CountBlack(src.get()) * 9 / 10);
    }
}

TEST(CirclePick, NoCircleThereFails) {
    Pic src = Blank(300, 300), dst = Blank(300, 300);
    // The line on row 30 runs 60 px above the top of the given circle, at row 90, far outside the
    // tolerance.
    Line(src.get(), 20, 30, 280, 30, 3);
    gCirc given{150, 150, 60}, out{};
    double w = 0;
    EXPECT_EQ(rastSelectCircle(src.get(), dst.get(), &given, 0, 0, &out, &w), 0);
    EXPECT_EQ(CountBlack(dst.get()), 0);
}

struct ArcRun {
    int ok;
    gArc arc;
    double width;
};

// The destination is dropped on return, so callers can check the fit but not the picked pixels.
ArcRun PickArc(TPicture* src, double cx, double cy, double r, double a1, double a2) {
    Pic dst = Blank(src->columns, src->rows);
    ArcRun run{};
    gArc given{cx, cy, r, a1, a2};
    run.ok = rastSelectArc(src, dst.get(), &given, 0, 0, 0, &run.arc, &run.width);
    return run;
}

TEST(ArcPick, DrawnArcRefitsWithItsEnds) {
    Pic src = Blank(400, 400);
    // From 60 to 200 degrees counter-clockwise as seen.
    Arc(src.get(), 200, 200, 120, 60 * kPi / 180, 200 * kPi / 180, 3);
    ArcRun a = PickArc(src.get(), 202, 198, 118, 60 * kPi / 180, 200 * kPi / 180);
    ASSERT_EQ(a.ok, 1);
    EXPECT_NEAR(a.arc.x, 200, 1.5);
    EXPECT_NEAR(a.arc.y, 200, 1.5);
    EXPECT_NEAR(a.arc.radius, 120, 1.5);
    // At radius 120, 0.03 radians is about 3.6 px along the arc.
    EXPECT_NEAR(a.arc.start, 60 * kPi / 180, 0.03);
    EXPECT_NEAR(a.arc.end, 200 * kPi / 180, 0.03);
    EXPECT_NEAR(a.width, 3, 1);
}

// The same arc given with its three points clockwise or counter-clockwise.
TEST(ArcPick, EitherWayRoundGivesTheSameArc) {
    Pic src = Blank(400, 400);
    Arc(src.get(), 200, 200, 120, 60 * kPi / 180, 200 * kPi / 180, 3);
    auto at = [](double deg) {
        double t = deg * kPi / 180;
        // The sine is subtracted because rows grow downwards. The casts truncate: 130 degrees
        // gives (122.9, 108.1), stored as (122, 108).
        return std::pair<int, int>{static_cast<int>(200 + 120 * std::cos(t)), static_cast<int>(200 - 120 * std::sin(t))};
    };
    // The outer points lie 5 degrees, about 10 px, inside the drawn ends at 60 and 200.
    auto [sx, sy] = at(65);
    auto [mx, my] = at(130);
    auto [ex, ey] = at(195);
    Pic d1 = Blank(400, 400), d2 = Blank(400, 400);
    ArcPickResult r1{}, r2{};
    ASSERT_EQ(SelectArcTPicture(src.get(), d1.get(), sx, sy, mx, my, ex, ey, 0, 0, 0, r1), 1);
    // Only the ends are swapped. The results are compared start to start, so the picker must order
    // the ends itself, whichever way they were given.
    ASSERT_EQ(SelectArcTPicture(src.get(), d2.get(), ex, ey, mx, my, sx, sy, 0, 0, 0, r2), 1);
    EXPECT_EQ(r1.sx, r2.sx);
    EXPECT_EQ(r1.sy, r2.sy);
    EXPECT_EQ(r1.ex, r2.ex);
    EXPECT_EQ(r1.ey, r2.ey);
    EXPECT_EQ(r1.mx, r2.mx);
    EXPECT_EQ(r1.my, r2.my);
    EXPECT_EQ(CountBlack(d1.get()), CountBlack(d2.get()));
    EXPECT_GT(CountBlack(d1.get()), 0);
    EXPECT_TRUE(Within(d1.get(), src.get()));
}

// The three points lie on one diagonal, so no circle passes through them.
TEST(ArcPick, PointsOnALineAreRefused) {
    Pic src = Blank(100, 100), dst = Blank(100, 100);
    ArcPickResult r{};
    rastErrorNumber = 0;
    EXPECT_EQ(SelectArcTPicture(src.get(), dst.get(), 10, 10, 20, 20, 30, 30, 0, 0, 0, r), 0);
    EXPECT_EQ(rastErrorNumber, 2);
}

}  // namespace
}  // namespace tw::pick
