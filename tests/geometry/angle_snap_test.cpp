/*
 * Checks that a point is turned about a base point to the nearest multiple of a step angle while
 * keeping its distance, along with degree rounding and the in-place rotating and mirroring of
 * point arrays. The step is shared state: SetLineDeg writes it, SnapAngle works from it, and the
 * fixture resets it after each snapping test.
 */
#include "geometry/angle_snap.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tw {
namespace {

CDPoint AtDegrees(double deg, double dist) {
    const double a = deg * kPi / 180;
    return {dist * std::cos(a), dist * std::sin(a)};
}

double DegreesOf(const CDPoint& p) { return std::atan2(p.y, p.x) * 180 / kPi; }

class AngleSnap : public ::testing::Test {
protected:
    // Without this reset a step set by one test would leak into the next, and the test that
    // expects 45 without setting it would depend on test order.
    void TearDown() override { ResetLineDeg(); }
};

TEST_F(AngleSnap, DirectionsGoToTheNearestMultiple) {
    // Halves go away from zero: 22.5 / 45 = 0.5 gives 45 and -22.5 gives -45, while 22.49 gives 0.
    // Multiples count from 0, so with step 50 the angle 170 is 3.4 steps and goes to 150.
    struct Case {
        double step, deg, want;
    } cases[] = {
        {45, 44, 45},       {45, 22.5, 45},     {45, -22.5, -45}, {45, 22.49, 0},
        {45, 157.5, 180},   {45, -157.5, -180}, {50, 170, 150},   {50, -170, -150},
        {30, 100, 90},      {0.5, 10.3, 10.5},
    };
    for (const Case& c : cases) {
        SetLineDeg(c.step);
        const CDPoint base{3, -2};
        CDPoint p = base + AtDegrees(c.deg, 10);
        SnapAngle(base, p);
        EXPECT_NEAR(PointDistance(p, base), 10, 1e-9) << c.step << " " << c.deg;
        const CDPoint want = base + AtDegrees(c.want, 10);
        EXPECT_NEAR(p.x, want.x, 1e-9) << c.step << " " << c.deg;
        EXPECT_NEAR(p.y, want.y, 1e-9) << c.step << " " << c.deg;
    }
}

TEST_F(AngleSnap, DefaultStepIs45AndEqualPointsStay) {
    EXPECT_EQ(GetLineDeg(), 45.0);
    CDPoint p{1, 1};
    // Equal points have no direction to snap, so the point must stay exactly as it was.
    SnapAngle({1, 1}, p);
    EXPECT_EQ(p.x, 1);
    EXPECT_EQ(p.y, 1);
    p = AtDegrees(44, 10);
    SnapAngle({0, 0}, p);
    EXPECT_NEAR(DegreesOf(p), 45, 1e-9);
}

// The point-mode dialog takes any number; such steps leave the point alone
// instead of dividing by zero or snapping to mirrored multiples.
TEST_F(AngleSnap, StepsThatAreNotPositiveLeaveThePoint) {
    // NaN compares false with everything, so a guard written as step <= 0 would let it through.
    for (double step : {0.0, -45.0, -0.0, std::nan("")}) {
        SetLineDeg(step);
        CDPoint p = AtDegrees(37, 10);
        const CDPoint before = p;
        SnapAngle({0, 0}, p);
        EXPECT_EQ(p.x, before.x) << step;
        EXPECT_EQ(p.y, before.y) << step;
    }
}

TEST_F(AngleSnap, TinyStepsDoNotOverflowTheMultiple) {
    // 170 / 1e-12 is 1.7e14 steps, far beyond a 32-bit integer, so the multiple has to stay in
    // floating point.
    SetLineDeg(1e-12);
    CDPoint p = AtDegrees(170, 10);
    SnapAngle({0, 0}, p);
    EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
    EXPECT_NEAR(PointDistance(p, {0, 0}), 10, 1e-9);
}

TEST(RadToDeg, RoundsHalfAwayFromZero) {
    EXPECT_DOUBLE_EQ(RadToDeg3(kPi / 3), 60.0);
    EXPECT_EQ(RadToDeg3(-0.0000087), 0.0);
    EXPECT_DOUBLE_EQ(RadToDeg6(1), 57.29578);
    EXPECT_DOUBLE_EQ(RadToDeg3(-kPi / 4), -45.0);
    EXPECT_DOUBLE_EQ(RadToDeg3(0.0012345 * kPi / 180), 0.001);
    // The last factor puts the value just past the half, so rounding in the conversion cannot pull
    // it below.
    EXPECT_DOUBLE_EQ(RadToDeg3(-0.0015 * kPi / 180 * 1.0000001), -0.002);
}

TEST(PointArrays, RotateAndMirror) {
    CDPoint pts[2] = {{2, 1}, {1, 3}};
    // The sine comes before the cosine: the offset (1, 0) from the centre becomes (0, 1), giving
    // (1, 2).
    RotatePoints(2, pts, {1, 1}, 1, 0);  // a quarter turn from +x towards +y
    EXPECT_NEAR(pts[0].x, 1, 1e-15);
    EXPECT_NEAR(pts[0].y, 2, 1e-15);
    EXPECT_NEAR(pts[1].x, -1, 1e-15);
    EXPECT_NEAR(pts[1].y, 1, 1e-15);

    CDPoint m[1] = {{4, 7}};
    MirrorPointsY(1, m, 5);
    EXPECT_EQ(m[0].y, 3);
    EXPECT_EQ(m[0].x, 4);

    CDPoint h[1] = {{4, 7}};
    MirrorPointsAboutLine(1, h, {0, 5}, 0, 1);  // the horizontal line y = 5
    EXPECT_NEAR(h[0].x, 4, 1e-12);
    EXPECT_NEAR(h[0].y, 3, 1e-12);
    CDPoint v[1] = {{4, 7}};
    MirrorPointsAboutLine(1, v, {1, 0}, 1, 0);  // the vertical line x = 1
    EXPECT_NEAR(v[0].x, -2, 1e-12);
    EXPECT_NEAR(v[0].y, 7, 1e-12);
    CDPoint d[1] = {{3, 0}};
    MirrorPointsAboutLine(1, d, {0, 0}, std::sqrt(0.5), std::sqrt(0.5));  // y = x
    EXPECT_NEAR(d[0].x, 0, 1e-12);
    EXPECT_NEAR(d[0].y, 3, 1e-12);

    // A count of 0 must write nothing, though the array has an element that a stray write would
    // change.
    CDPoint untouched[1] = {{9, 9}};
    RotatePoints(0, untouched, {0, 0}, 1, 0);
    MirrorPointsY(0, untouched, 0);
    MirrorPointsAboutLine(0, untouched, {0, 0}, 1, 0);
    EXPECT_EQ(untouched[0].x, 9);
    EXPECT_EQ(untouched[0].y, 9);
}

}  // namespace
}  // namespace tw
