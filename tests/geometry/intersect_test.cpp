// Straight and circular intersection pairs, and the arc sweep test.
#include <gtest/gtest.h>

#include <cmath>

#include "geometry/intersect.h"

namespace tw {
namespace {

ArcShape Arc(CDPoint c, double r, double a1, double a2) {
    ArcShape arc;
    arc.centre = c;
    arc.radius = r;
    arc.start = c + CDPoint{std::cos(a1), std::sin(a1)} * r;
    arc.end = c + CDPoint{std::cos(a2), std::sin(a2)} * r;
    arc.direction = 1;
    return arc;
}

TEST(IntersectCircles, CrossingTouchingAndIdentical) {
    CDPoint out[2];
    ASSERT_EQ(IntersectCircles({0, 0}, 5, {8, 0}, 5, out), 2);
    EXPECT_NEAR(out[0].x, 4, 1e-12);
    EXPECT_NEAR(std::fabs(out[0].y), 3, 1e-12);
    EXPECT_NEAR(out[1].y, -out[0].y, 1e-12);
    ASSERT_EQ(IntersectCircles({0, 0}, 2, {5, 0}, 3, out), 1);  // outside touch
    EXPECT_NEAR(out[0].x, 2, 1e-12);
    EXPECT_NEAR(out[0].y, 0, 1e-12);
    ASSERT_EQ(IntersectCircles({0, 0}, 5, {3, 0}, 2, out), 1);  // inside touch, beyond the small one
    EXPECT_NEAR(out[0].x, 5, 1e-12);
    EXPECT_EQ(IntersectCircles({0, 0}, 5, {0, 0}, 5, out), 0);
    EXPECT_EQ(IntersectCircles({0, 0}, 5, {0, 0}, 3, out), 0);
    EXPECT_EQ(IntersectCircles({0, 0}, 1, {5, 0}, 1, out), 0);
}

TEST(IntersectLineArc, TangentReportsTheContactTwice) {
    const CDPoint line[2] = {{-5, 2}, {5, 2}};
    unsigned short n = 0;
    CDPoint pts[4];
    ASSERT_EQ(IntersectLineArc(line, CircleShape({0, 0}, 2), &n, pts, 1), 1);
    ASSERT_EQ(n, 2);
    EXPECT_NEAR(pts[0].x, 0, 1e-12);
    EXPECT_EQ(pts[0].y, 2);
    EXPECT_EQ(pts[1].x, pts[0].x);
    EXPECT_EQ(pts[1].y, pts[0].y);
}

TEST(IntersectLineArc, AxisLinesGiveExactCoordinates) {
    unsigned short n = 0;
    CDPoint pts[4];
    const CDPoint horizontal[2] = {{-10, 0.3}, {10, 0.3}};
    ASSERT_EQ(IntersectLineArc(horizontal, CircleShape({0.1, 0.2}, 3), &n, pts, 0), 1);
    ASSERT_EQ(n, 2);
    EXPECT_EQ(pts[0].y, 0.3);
    EXPECT_EQ(pts[1].y, 0.3);
    const CDPoint vertical[2] = {{0.7, -10}, {0.7, 10}};
    ASSERT_EQ(IntersectLineArc(vertical, CircleShape({0.1, 0.2}, 3), &n, pts, 0), 1);
    EXPECT_EQ(pts[0].x, 0.7);
    EXPECT_EQ(pts[1].x, 0.7);
}

TEST(IntersectLineArc, OnBothRules) {
    unsigned short n = 0;
    CDPoint pts[4];
    // Only the second candidate lies on the segment.
    const CDPoint half[2] = {{0, 0}, {10, 0}};
    ASSERT_EQ(IntersectLineArc(half, CircleShape({0, 0}, 5), &n, pts, 1), 1);
    ASSERT_EQ(n, 1);
    EXPECT_NEAR(std::fabs(pts[0].x), 5, 1e-12);
    EXPECT_GT(pts[0].x, 0);
    // An upper half arc (angles pi..2pi, y < 0) meets the line y = 0 at its two ends only.
    const ArcShape upper = Arc({0, 0}, 5, kPi, 2 * kPi);
    const CDPoint across[2] = {{-10, -3}, {10, -3}};
    ASSERT_EQ(IntersectLineArc(across, upper, &n, pts, 1), 1);
    EXPECT_EQ(n, 2);
    const CDPoint below[2] = {{-10, 3}, {10, 3}};
    EXPECT_EQ(IntersectLineArc(below, upper, &n, pts, 1), 0);
    EXPECT_EQ(IntersectLineArc(below, upper, &n, pts, 0), 1);
    // A point within 1e-5 of a segment end counts even when the dot test fails.
    const CDPoint shortSeg[2] = {{-10, 0}, {-5 - 5e-6, 0}};
    ASSERT_EQ(IntersectLineArc(shortSeg, CircleShape({0, 0}, 5), &n, pts, 1), 1);
    EXPECT_EQ(n, 1);
    EXPECT_NEAR(pts[0].x, -5, 1e-9);
}

TEST(IntersectArcArc, ArcsOfOneCircleThatContinueEachOther) {
    unsigned short n = 0;
    CDPoint pts[4];
    const ArcShape a = Arc({0, 0}, 3, 0, kPi / 2), b = Arc({0, 0}, 3, kPi / 2, 2 * kPi);
    // a's start is b's end and a's end is b's start: both, a's start first.
    ASSERT_EQ(IntersectArcArc(a, b, &n, pts, 0), 1);
    ASSERT_EQ(n, 2);
    EXPECT_NEAR(pts[0].x, 3, 1e-12);
    EXPECT_NEAR(pts[1].y, 3, 1e-12);
    const ArcShape c = Arc({0, 0}, 3, kPi / 2, kPi);
    ASSERT_EQ(IntersectArcArc(a, c, &n, pts, 1), 1);
    ASSERT_EQ(n, 1);
    EXPECT_NEAR(pts[0].y, 3, 1e-12);
    // Two equal circles report their start point twice.
    ASSERT_EQ(IntersectArcArc(CircleShape({1, 1}, 2), CircleShape({1, 1}, 2), &n, pts, 1), 1);
    ASSERT_EQ(n, 2);
    EXPECT_EQ(pts[0].x, 3);
    EXPECT_EQ(pts[1].x, 3);
}

TEST(IntersectArcArc, OnBothKeepsPointsOnBothSweeps) {
    unsigned short n = 0;
    CDPoint pts[4];
    // Circles about (0,0) and (8,0), radius 5, meet at (4, 3) and (4, -3).
    const ArcShape lower = Arc({0, 0}, 5, 0, kPi);  // y >= 0
    const ArcShape other = CircleShape({8, 0}, 5);
    ASSERT_EQ(IntersectArcArc(lower, other, &n, pts, 1), 1);
    ASSERT_EQ(n, 1);
    EXPECT_NEAR(pts[0].y, 3, 1e-12);
    ASSERT_EQ(IntersectArcArc(lower, other, &n, pts, 0), 1);
    EXPECT_EQ(n, 2);
    const ArcShape farSide = Arc({8, 0}, 5, -kPi / 4, kPi / 4);
    EXPECT_EQ(IntersectArcArc(lower, farSide, &n, pts, 1), 0);
}

TEST(PointOnArcSweep, FullArcAndAllowance) {
    const CDPoint c{0, 0}, s{1, 0};
    EXPECT_EQ(PointOnArcSweep({-1, 0}, c, s, s), 1);
    const CDPoint e{0, 1};
    EXPECT_EQ(PointOnArcSweep({0.7, 0.7}, c, s, e), 1);
    EXPECT_EQ(PointOnArcSweep({-1, 0}, c, s, e), 0);
    EXPECT_EQ(PointOnArcSweep({std::cos(-1e-7), std::sin(-1e-7)}, c, s, e), 1);  // within 1e-6 before the start
    // A direction word of 0 reads the arc from its end to its start.
    const CDPoint pts[2] = {{-1, 0}, {0.7, 0.7}};
    EXPECT_EQ(PointsOnArcMask(c, s, e, 1, pts, 2), 2);
    EXPECT_EQ(PointsOnArcMask(c, s, e, 0, pts, 2), 1);
    const CDPoint onLine[2] = {{3, 0}, {1, 0}};
    EXPECT_EQ(PointsOnSegmentMask({0, 0}, {2, 0}, onLine, 2), 2);
}

}  // namespace
}  // namespace tw
