/*
 * Pins the results of the circle, arc, line and segment helpers with small shapes that can be
 * worked out by hand. Helpers that produce points, circles or arcs return a count, a code or a
 * squared distance and write the result through output arguments, so the tests check both. Where
 * no result exists, several cases start from marked outputs and require them to stay as they were.
 * Angles are in radians.
 */
#include "vectorizer/store/circle_helpers.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tw::vr {
namespace {

constexpr double kPi = kTwoPi / 2;

TEST(CircleHelpers, NormalizeAngle) {
    struct Case {
        double in, want;
    } cases[] = {
        {7 * kPi / 2, 3 * kPi / 2}, {-2 * kPi, kTwoPi}, {kTwoPi, 0},     {-kPi / 2, 3 * kPi / 2},
        {1.0, 1.0},                 {-1e-9, 1e-9},      {-5 * kPi / 2, 3 * kPi / 2},
    };
    // Full turns are not treated alike: kTwoPi gives 0, but -2 * kPi gives kTwoPi. A tiny negative
    // angle returns as its positive value, -1e-9 as 1e-9, not as just under a full turn.
    for (const Case& c : cases) EXPECT_NEAR(Normalize_angle(c.in), c.want, 1e-12) << c.in;
}

TEST(CircleHelpers, AngleInWrappingArc) {
    // A start greater than the end means the arc runs through angle 0. The query -kPi / 4 is the
    // same direction as 7 * kPi / 4, so it lies inside.
    const DArc arc{0, 0, 1, 3 * kPi / 2, kPi / 2};
    EXPECT_TRUE(Angle_in_arc(arc, 0));
    EXPECT_TRUE(Angle_in_arc(arc, kTwoPi - 1e-9));
    EXPECT_TRUE(Angle_in_arc(arc, -kPi / 4));
    EXPECT_FALSE(Angle_in_arc(arc, kPi));
    // Bounds are widened by the tolerance only.
    const DArc upper{0, 0, 1, 0, kPi};
    // An overshoot of 0.5e-8 is accepted and 2e-8 is refused, which brackets the tolerance.
    EXPECT_TRUE(Angle_in_arc(upper, kPi + 0.5e-8));
    EXPECT_FALSE(Angle_in_arc(upper, kPi + 2e-8));
}

TEST(CircleHelpers, CircleThrough3Points) {
    DCircle c;
    // The right angle is at (0, 0), so the centre is the middle of the opposite side, (1, 1).
    ASSERT_EQ(Circle_through_3_points({0, 0}, {2, 0}, {0, 2}, c), 1);
    EXPECT_NEAR(c.cx, 1, 1e-12);
    EXPECT_NEAR(c.cy, 1, 1e-12);
    EXPECT_NEAR(c.r, std::sqrt(2.0), 1e-12);

    // Collinear points have no circle: the call returns 0 and must not write to the output.
    DCircle untouched{7, 8, 9};
    EXPECT_EQ(Circle_through_3_points({0, 0}, {1, 1}, {2, 2}, untouched), 0);
    EXPECT_EQ(untouched.cx, 7);
    EXPECT_EQ(untouched.cy, 8);
    EXPECT_EQ(untouched.r, 9);

    // Any order of a non-degenerate triple gives the same circle.
    const DPoint p[3] = {{3, -1}, {10, 4}, {-2, 7}};
    DCircle a, b;
    ASSERT_EQ(Circle_through_3_points(p[0], p[1], p[2], a), 1);
    ASSERT_EQ(Circle_through_3_points(p[2], p[0], p[1], b), 1);
    EXPECT_NEAR(a.cx, b.cx, 1e-9);
    EXPECT_NEAR(a.cy, b.cy, 1e-9);
    // Agreement of a and b alone would also pass for two equally wrong circles, so the distances
    // are checked too.
    for (const DPoint& q : p) EXPECT_NEAR(std::hypot(q.x - a.cx, q.y - a.cy), a.r, 1e-9);
}

TEST(CircleHelpers, NearestOnSegment) {
    struct Case {
        DPoint p, want;
        double d2;
    } cases[] = {
        {{5, 3}, {5, 0}, 9},
        {{-2, 1}, {0, 0}, 5},
        {{12, -1}, {10, 0}, 5},
        {{5, 0}, {5, 0}, 0},
    };
    const DSegment s{{0, 0}, {10, 0}};
    for (const Case& c : cases) {
        DPoint out;
        // The return value is the squared distance: (-2, 1) is nearest to the end (0, 0), giving 4
        // + 1 = 5.
        EXPECT_DOUBLE_EQ(Nearest_on_segment(s, c.p, out), c.d2);
        EXPECT_DOUBLE_EQ(out.x, c.want.x);
        EXPECT_DOUBLE_EQ(out.y, c.want.y);
    }
    // Oblique segment: the foot lies inside, at the perpendicular.
    DPoint out;
    EXPECT_NEAR(Nearest_on_segment({{0, 0}, {10, 10}}, {0, 10}, out), 50, 1e-9);
    EXPECT_NEAR(out.x, 5, 1e-9);
    EXPECT_NEAR(out.y, 5, 1e-9);
    // Equally near ends: the first one wins.
    EXPECT_NEAR(Nearest_on_segment({{0, 0}, {0, 0}}, {3, 4}, out), 25, 1e-12);
}

TEST(CircleHelpers, NearestOnArcAddsEndPoints) {
    const DArc upper{0, 0, 10, 0, kPi};
    DPoint out;
    // The radial projection (0, -10) is off the arc, so the ends compete. Both are at 100 + 400 =
    // 500, and the start point (10, 0) wins.
    EXPECT_NEAR(Nearest_on_arc(upper, {0, -20}, out), 500, 1e-9);
    EXPECT_NEAR(out.x, 10, 1e-9);
    EXPECT_NEAR(out.y, 0, 1e-9);
    // A point above the arc projects radially.
    EXPECT_NEAR(Nearest_on_arc(upper, {0, 20}, out), 100, 1e-9);
    EXPECT_NEAR(out.x, 0, 1e-9);
    EXPECT_NEAR(out.y, 10, 1e-9);

    // The centre has no radial direction; the point at angle 0 is expected.
    EXPECT_NEAR(Nearest_on_circle({0, 0, 10}, {0, 0}, out), 100, 1e-12);
    EXPECT_EQ(out.x, 10);
}

TEST(CircleHelpers, LineCircleIntersections) {
    const DCircle unit{0, 0, 1};
    DPoint a, b;
    // The line is unbounded: one hit has x near -0.91, before the first given point. Hits come in
    // order of x, or of y on a vertical line.
    ASSERT_EQ(Line_circle_intersections({{0, 0.5}, {1, 1.5}}, unit, a, b), 2);
    EXPECT_TRUE(On_circle(unit, a));
    EXPECT_TRUE(On_circle(unit, b));
    EXPECT_LT(a.x, b.x);
    EXPECT_NEAR(a.y, a.x + 0.5, 1e-12);

    ASSERT_EQ(Line_circle_intersections({{0.5, 0}, {0.5, 3}}, unit, a, b), 2);
    EXPECT_LT(a.y, b.y);
    ASSERT_EQ(Line_circle_intersections({{1, 0}, {1, 3}}, unit, a, b), 1);
    EXPECT_EQ(a.x, 1);
    EXPECT_EQ(a.y, 0);
    DPoint keep{42, 42};
    EXPECT_EQ(Line_circle_intersections({{0, 2}, {1, 2.1}}, unit, keep, b), 0);
    EXPECT_EQ(keep.x, 42);

    EXPECT_EQ(Radial_intersections(unit, {0, 0}, keep, b), 0);
    EXPECT_EQ(keep.x, 42);
}

TEST(CircleHelpers, TangentsAndClamps) {
    const DCircle c{0, 0, 5};
    DPoint a, b;
    ASSERT_EQ(Tangent_points(c, {10, 0}, a, b), 2);
    for (const DPoint& t : {a, b}) {
        EXPECT_TRUE(On_circle(c, t));
        // The radius is perpendicular to the tangent line.
        EXPECT_NEAR(t.x * (10 - t.x) + t.y * (0 - t.y), 0, 1e-9);
    }
    // Since 9 + 16 = 25, the point lies on the circle and is its own single tangent point; an
    // inside point has none.
    EXPECT_EQ(Tangent_points(c, {3, 4}, a, b), 1);
    EXPECT_EQ(Tangent_points(c, {1, 1}, a, b), 0);

    const DArc arc{0, 0, 1, 0, kPi / 2};
    double ang = kPi / 4;
    EXPECT_EQ(Clamp_angle_to_arc(arc, ang), 0);
    ang = kPi / 2 + 0.3;
    // Code 0 means already inside, 1 moved to the start, 2 moved to the end. Clamp_to_segment
    // below uses the same codes.
    EXPECT_EQ(Clamp_angle_to_arc(arc, ang), 2);
    EXPECT_DOUBLE_EQ(ang, kPi / 2);
    ang = -0.3;
    EXPECT_EQ(Clamp_angle_to_arc(arc, ang), 1);
    EXPECT_DOUBLE_EQ(ang, 0);

    DPoint p{-3, 0};
    EXPECT_EQ(Clamp_to_segment({{0, 0}, {10, 0}}, p), 1);
    EXPECT_EQ(p.x, 0);
    p = {13, 1};
    EXPECT_EQ(Clamp_to_segment({{0, 0}, {10, 0}}, p), 2);
    EXPECT_EQ(p.x, 10);
    p = {4, 0};
    EXPECT_EQ(Clamp_to_segment({{0, 0}, {10, 0}}, p), 0);

    EXPECT_EQ(Side_of_line({{0, 0}, {10, 0}}, {5, 0}), 1);
    EXPECT_EQ(Side_of_line({{0, 0}, {10, 0}}, {5, -1}), 2);
    EXPECT_EQ(Side_of_line({{0, 0}, {10, 0}}, {5, 1}), 3);
    // Code 1 is on the circle, 2 inside and 3 outside, as 81 + 1 = 82 exceeds 25.
    EXPECT_EQ(Circle_side(c, {3, 4}), 1);
    EXPECT_EQ(Circle_side(c, {1, 1}), 2);
    EXPECT_EQ(Circle_side(c, {9, 1}), 3);
}

TEST(CircleHelpers, ArcThrough3PointsRunsThroughTheMiddlePoint) {
    DArc arc;
    // Clockwise order on the screen: the ends swap so the arc still holds (0, 1).
    ASSERT_EQ(Arc_through_3_points({-1, 0}, {0, 1}, {1, 0}, arc), 1);
    EXPECT_NEAR(arc.start, 0, 1e-12);
    EXPECT_NEAR(arc.end, kPi, 1e-12);
    EXPECT_TRUE(On_arc(arc, {0, 1}));
    // This point is on the full circle but in the other half, so the angle range has to be tested
    // as well.
    EXPECT_FALSE(On_arc(arc, {0, -1}));
    const DPoint mid = Arc_mid_point(arc);
    EXPECT_NEAR(mid.x, 0, 1e-12);
    EXPECT_NEAR(mid.y, 1, 1e-12);
}

}  // namespace
}  // namespace tw::vr
