#include "geometry/point.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tw {
namespace {

TEST(Point, DistanceBelowThresholdIsZeroButPointDistanceIsNot) {
    CDPoint a{0, 0}, b{1e-201, 5e-201};
    EXPECT_EQ(Distance(a, b), 0.0);
    EXPECT_GT(PointDistance(a, b), 0.0);
    EXPECT_EQ(VectorLength(b), 0.0);
    EXPECT_DOUBLE_EQ(Distance({0, 0}, {3, 4}), 5.0);
    EXPECT_DOUBLE_EQ(PointDistanceSq({1, 1}, {4, 5}), 25.0);
}

TEST(Point, EqualAndCoincideTolerances) {
    EXPECT_EQ(PointsEqual({1, 1}, {1 + 5e-11, 1}), 1);
    EXPECT_EQ(PointsEqual({1, 1}, {1 + 2e-10, 1}), 0);
    EXPECT_EQ(PointsCoincide({1, 1}, {1 + 5e-6, 1 - 5e-6}), 1);
    EXPECT_EQ(PointsCoincide({1, 1}, {1 + 2e-5, 1}), 0);
}

TEST(Point, UnitVectorsOfNothingPointAlongX) {
    CDPoint u = UnitVector({0, 0});
    EXPECT_EQ(u.x, 1.0);
    EXPECT_EQ(u.y, 0.0);
    u = UnitDirection({2, 3}, {2, 3});
    EXPECT_EQ(u.x, 1.0);
    EXPECT_EQ(u.y, 0.0);
    u = UnitDirection({1, 1}, {4, 5});
    EXPECT_DOUBLE_EQ(u.x, 0.6);
    EXPECT_DOUBLE_EQ(u.y, 0.8);
}

TEST(Point, QuarterTurnsAreExact) {
    CDPoint r = RotateVector({1, 0}, kPi / 2);
    EXPECT_EQ(r.x, 0.0);
    EXPECT_EQ(r.y, 1.0);
    r = RotateVector({2, 3}, -kPi / 2);
    EXPECT_EQ(r.x, 3.0);
    EXPECT_EQ(r.y, -2.0);
    // Just outside the exact window the result goes through sin and cos.
    r = RotateVector({1, 0}, kPi / 2 + 2e-10);
    EXPECT_NE(r.x, 0.0);
    EXPECT_NEAR(r.x, 0.0, 1e-9);
}

TEST(Point, DirectionAngleTable) {
    struct Case {
        double x, y, angle;
    } cases[] = {
        {0, 0, kPi / 2},  {0, -1, 3 * kPi / 2}, {-1, 0, kPi}, {1, 0, 0.0},
        {-1, -1, 5 * kPi / 4}, {1, 1, kPi / 4},   {0, 2, kPi / 2}, {1, -1, 7 * kPi / 4},
        {1, -1e-300, 0.0},
    };
    for (const Case& c : cases) {
        double a = DirectionAngle(0, 0, c.x, c.y);
        EXPECT_DOUBLE_EQ(a, c.angle) << c.x << "," << c.y;
        EXPECT_LT(a, 2 * kPi);
    }
}

TEST(Point, ArcSweep) {
    CDPoint c{0, 0};
    EXPECT_DOUBLE_EQ(ArcSweepAngle(c, {1, 0}, {2, 0}), 2 * kPi);
    EXPECT_DOUBLE_EQ(ArcSweepAngle(c, {0, -1}, {1, 0}), kPi / 2);
    EXPECT_DOUBLE_EQ(ArcSweepAngle(c, {1, 0}, {0, 1}), kPi / 2);
}

TEST(Rect, EmptyUnionValidity) {
    CDRect e;
    e.SetEmpty();
    EXPECT_EQ(e.x1, EMPTY_COORD);
    EXPECT_EQ(e.x2, -EMPTY_COORD);
    EXPECT_EQ(e.IsValid(), 0);
    CDRect r(1, 2, 3, 4);
    e.Union(r);
    EXPECT_EQ(e.x1, 1);
    EXPECT_EQ(e.y1, 2);
    EXPECT_EQ(e.x2, 3);
    EXPECT_EQ(e.y2, 4);
    EXPECT_EQ(CDRect(CDPoint{5, 5}).IsValid(), 0);
    EXPECT_EQ(CDRect(0, 0, 1, 0).IsValid(), 1);
    EXPECT_DOUBLE_EQ(r.Width(), 2);
    EXPECT_DOUBLE_EQ(r.Height(), 2);
}

TEST(Rect, ContainmentIncludesBorders) {
    CDRect r(0, 0, 10, 5);
    EXPECT_EQ(r.PtInRect({10, 5}, 0), 1);
    EXPECT_EQ(r.PtInRect({0, 0}, 0), 1);
    EXPECT_EQ(r.PtInRect({10.5, 5}, 0), 0);
    EXPECT_EQ(r.PtInRect({10.5, 5}, 0.5), 1);
    EXPECT_EQ(r.RectInRect(CDRect(0, 0, 10, 5), 0), 1);
    EXPECT_EQ(r.RectInRect(CDRect(-1, 0, 10, 5), 0), 0);
    EXPECT_EQ(r.RectInRect(CDRect(-1, 0, 10, 5), 1), 1);
    CDPoint c[4];
    r.GetCorners(c);
    EXPECT_EQ(c[1].x, 10);
    EXPECT_EQ(c[1].y, 0);
    EXPECT_EQ(c[3].x, 0);
    EXPECT_EQ(c[3].y, 5);
}

TEST(Rect, AddPointMovesMaximumOnlyWhenMinimumStays) {
    CDRect r(CDPoint{0, 0});
    r.AddPoint(5, -3);
    r.AddPoint(-2, 4);
    EXPECT_EQ(r.x1, -2);
    EXPECT_EQ(r.x2, 5);
    EXPECT_EQ(r.y1, -3);
    EXPECT_EQ(r.y2, 4);
    // On the empty box only the minimum corner moves.
    CDRect e;
    e.SetEmpty();
    e.AddPoint(1, 1);
    EXPECT_EQ(e.x1, 1);
    EXPECT_EQ(e.x2, -EMPTY_COORD);
}

TEST(Rect, BoundsOfPoints) {
    CDPoint one[1] = {{3, 4}};
    CDRect r;
    BoundsOfPoints(1, one, r);
    EXPECT_EQ(r.x1, 3);
    EXPECT_EQ(r.x2, 3);
    EXPECT_EQ(r.y1, 4);
    EXPECT_EQ(r.y2, 4);
    CDPoint pts[] = {{3, 4}, {-1, 7}, {6, -2}, {0, 0}};
    BoundsOfPoints(4, pts, r);
    EXPECT_EQ(r.x1, -1);
    EXPECT_EQ(r.x2, 6);
    EXPECT_EQ(r.y1, -2);
    EXPECT_EQ(r.y2, 7);
}

TEST(Rect, RectsOverlapWithinAMillionth) {
    const CDRect a{0, 0, 10, 10};
    struct Case {
        CDRect b;
        bool overlap;
    } cases[] = {
        {{5, 5, 20, 20}, true},           {{10, 0, 20, 10}, true},       // sharing an edge
        {{10.0000005, 0, 20, 10}, true},  {{10.00001, 0, 20, 10}, false}, {{-5, 11, 5, 12}, false},
        {{2, 2, 3, 3}, true},             {{-1, -1, 11, 11}, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RectsOverlap(a, c.b), c.overlap) << c.b.x1 << "," << c.b.y1;
        EXPECT_EQ(RectsOverlap(c.b, a), c.overlap) << c.b.x1 << "," << c.b.y1;
    }
}

}  // namespace
}  // namespace tw
