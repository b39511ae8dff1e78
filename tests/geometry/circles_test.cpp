/*
 * Checks tangents from a point to a circle, line and circle intersections, and the rounding or
 * cutting of a corner between two segments. Each function returns 0 when there is no solution and
 * otherwise fills caller-owned storage. The nonzero value is not always a number of points: a
 * tangent construction returns 1 but fills two.
 */
#include "geometry/circles.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tw {
namespace {

TEST(Circles, TangentPointsFromPoint) {
    CDPoint pts[2];
    ASSERT_EQ(TangentPointsFromPoint(0, 0, 1, {2, 0}, pts), 1);  // the swap path
    EXPECT_DOUBLE_EQ(pts[0].x, 0.5);
    EXPECT_NEAR(std::fabs(pts[0].y), std::sqrt(0.75), 1e-12);
    EXPECT_DOUBLE_EQ(pts[1].x, 0.5);
    EXPECT_NEAR(pts[0].y, -pts[1].y, 1e-12);
    // A point on the circle is refused just like one inside it.
    EXPECT_EQ(TangentPointsFromPoint(0, 0, 1, {1, 0}, pts), 0);
    EXPECT_EQ(TangentPointsFromPoint(0, 0, 1, {0.2, 0.1}, pts), 0);
    ASSERT_EQ(TangentPointsFromPoint(10, 10, 2, {10, 14}, pts), 1);
    for (const CDPoint& t : pts) {
        EXPECT_NEAR(PointDistance(t, {10, 10}), 2, 1e-12);
        // The radius to a tangent point is perpendicular to the tangent, so this holds whichever
        // point comes first.
        EXPECT_NEAR(DotProduct(t - CDPoint{10, 10}, t - CDPoint{10, 14}), 0, 1e-12);
    }
}

TEST(Circles, IntersectLineCircle) {
    CDPoint pts[2];
    const CDPoint tangent[2] = {{-5, 1}, {5, 1}};
    // Touching still returns 2, with the same point stored twice, so a caller cannot use the count
    // to detect tangency.
    ASSERT_EQ(IntersectLineCircle(tangent, {0, 0}, 1, pts), 2);
    EXPECT_NEAR(pts[0].x, 0, 1e-12);
    EXPECT_NEAR(pts[0].y, 1, 1e-12);
    EXPECT_EQ(pts[0].x, pts[1].x);
    const CDPoint through[2] = {{-5, 0}, {5, 0}};
    ASSERT_EQ(IntersectLineCircle(through, {0, 0}, 1, pts), 2);
    EXPECT_DOUBLE_EQ(pts[0].x, -1);
    EXPECT_DOUBLE_EQ(pts[1].x, 1);
    const CDPoint away[2] = {{-5, 2}, {5, 2}};
    EXPECT_EQ(IntersectLineCircle(away, {0, 0}, 1, pts), 0);
    const CDPoint chord[2] = {{-5, 0.6}, {5, 0.6}};
    ASSERT_EQ(IntersectLineCircle(chord, {0, 0}, 1, pts), 2);
    // Half the chord is sqrt(1 - 0.6 * 0.6) = 0.8.
    EXPECT_NEAR(std::fabs(pts[0].x), 0.8, 1e-12);
    EXPECT_NEAR(pts[0].x, -pts[1].x, 1e-12);
    // A line of zero length has no direction and gives 0 instead of dividing by its length.
    const CDPoint point[2] = {{0, 0}, {0, 0}};
    EXPECT_EQ(IntersectLineCircle(point, {0, 0}, 1, pts), 0);
}

TEST(Circles, FilletCorner) {
    CDPoint corner, centre, pts[2];
    // The segments must share exactly one end, which becomes the corner. At a right angle the
    // tangent points lie one radius from it, with pts[0] on the first segment and pts[1] on the
    // second.
    ASSERT_EQ(FilletCorner({0, 0}, {10, 0}, {0, 0}, {0, 10}, 1, corner, centre, pts), 1);
    EXPECT_EQ(corner.x, 0);
    EXPECT_EQ(corner.y, 0);
    EXPECT_NEAR(centre.x, 1, 1e-12);
    EXPECT_NEAR(centre.y, 1, 1e-12);
    EXPECT_NEAR(pts[0].x, 1, 1e-12);
    EXPECT_NEAR(pts[0].y, 0, 1e-12);
    EXPECT_NEAR(pts[1].x, 0, 1e-12);
    EXPECT_NEAR(pts[1].y, 1, 1e-12);
    // Radius 20 would need tangent points 20 from the corner, but the segments are only 10 long.
    EXPECT_EQ(FilletCorner({0, 0}, {10, 0}, {0, 0}, {0, 10}, 20, corner, centre, pts), 0);
    EXPECT_EQ(FilletCorner({0, 0}, {10, 0}, {0, 0}, {10, 0}, 1, corner, centre, pts), 0);  // both ends shared
    EXPECT_EQ(FilletCorner({0, 0}, {10, 0}, {1, 1}, {0, 10}, 1, corner, centre, pts), 0);  // none shared
    EXPECT_EQ(FilletCorner({0, 0}, {10, 0}, {10, 0}, {20, 0}, 1, corner, centre, pts), 0);  // collinear
}

TEST(Circles, ChamferCorner) {
    CDPoint corner, cuts[2];
    ASSERT_EQ(ChamferCorner({0, 0}, {10, 0}, {0, 0}, {0, 10}, 2, corner, cuts), 1);
    EXPECT_DOUBLE_EQ(cuts[0].x, 2);
    EXPECT_DOUBLE_EQ(cuts[0].y, 0);
    EXPECT_DOUBLE_EQ(cuts[1].x, 0);
    EXPECT_DOUBLE_EQ(cuts[1].y, 2);
    // A cut of 11 does not fit on a segment of length 10.
    EXPECT_EQ(ChamferCorner({0, 0}, {10, 0}, {0, 0}, {0, 10}, 11, corner, cuts), 0);
    CDPoint out;
    // The point is taken on the first segment, 3 from the shared end; on the second, x would be
    // about 2.91.
    EXPECT_EQ(ChamferPoint({0, 0}, {10, 0}, {0, 0}, {20, 5}, 3, out), 1);
    EXPECT_DOUBLE_EQ(out.x, 3);
}

}  // namespace
}  // namespace tw
