/*
 * Checks functions that find circle centres, tangent points and perpendicular feet, mostly on
 * figures whose answers can be worked out by hand. Failure shows as a status code, a zero return
 * or an empty list, depending on the function. The lists can be passed on to NearestCandidate,
 * which picks the entry closest to a given point, as the perpendicular feet are here.
 */
#include "geometry/circle_solvers.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tw {
namespace {

TEST(CircleSolvers, CircleThrough3Points) {
    // Passing (0,0), (1,1), (2,0) in order runs clockwise and sets cw to 1; the reverse order
    // gives 0. Collinear points give status 32. When the first and third points coincide, that
    // point is the centre and the second sets the radius: (3,4) gives 5. Three equal points give
    // status 16 and radius 0.
    struct Case {
        CDPoint p1, p2, p3;
        int status, cw;
        CDPoint centre;
        double radius;
    } cases[] = {
        {{0, 0}, {1, 1}, {2, 0}, 0, 1, {1, 0}, 1},
        {{2, 0}, {1, 1}, {0, 0}, 0, 0, {1, 0}, 1},
        {{0, 0}, {1, 0}, {2, 0}, 32, 0, {}, 0},
        {{0, 0}, {3, 4}, {0, 0}, 0, 0, {0, 0}, 5},
        {{1, 1}, {1, 1}, {1, 1}, 16, 0, {1, 1}, 0},
    };
    for (const Case& c : cases) {
        // The starting values match no expected result, so an output that is left unwritten shows
        // up.
        CDPoint centre{-99, -99};
        double radius = -1;
        int status = -1, cw = -1;
        CircleThrough3Points(c.p1.x, c.p1.y, c.p2.x, c.p2.y, c.p3.x, c.p3.y, centre, radius, status, cw);
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(cw, c.cw);
        // For status 32 the centre and radius are not compared, so callers should not rely on
        // them.
        if (status != 32) {
            EXPECT_NEAR(centre.x, c.centre.x, 1e-12);
            EXPECT_NEAR(centre.y, c.centre.y, 1e-12);
            EXPECT_NEAR(radius, c.radius, 1e-12);
        }
    }
}

TEST(CircleSolvers, CircleFrom3Points) {
    CDPoint c;
    double r = 0;
    ASSERT_EQ(CircleFrom3Points({0, 0}, {1, 1}, {2, 0}, c, r), 1);
    EXPECT_NEAR(c.x, 1, 1e-12);
    EXPECT_NEAR(c.y, 0, 1e-12);
    EXPECT_NEAR(r, 1, 1e-12);
    EXPECT_EQ(CircleFrom3Points({0, 0}, {1, 0}, {2, 0}, c, r), 0);
    // Nearly collinear points still give a (very large) circle.
    ASSERT_EQ(CircleFrom3Points({0, 0}, {1, 1e-9}, {2, 0}, c, r), 1);
    // With half chord 1 and height h = 1e-9 the radius is about 1 / (2h) = 5e8.
    EXPECT_GT(r, 1e8);
}

TEST(CircleSolvers, CentreFrom2PointsRadius) {
    CDPoint c;
    // The centre lies left of the direction from the first point to the second, at height sqrt(25
    // - 9) = 4 above the midpoint. Swapping the points moves it to the other side.
    ASSERT_EQ(CentreFrom2PointsRadius(5, {0, 0}, {6, 0}, c), 1);
    EXPECT_NEAR(c.x, 3, 1e-12);
    EXPECT_NEAR(c.y, 4, 1e-12);
    ASSERT_EQ(CentreFrom2PointsRadius(5, {6, 0}, {0, 0}, c), 1);
    EXPECT_NEAR(c.x, 3, 1e-12);
    EXPECT_NEAR(c.y, -4, 1e-12);
    // The radius equals half the chord, so the centre is exactly the midpoint.
    ASSERT_EQ(CentreFrom2PointsRadius(3, {0, 0}, {6, 0}, c), 1);
    EXPECT_EQ(c.x, 3);
    EXPECT_EQ(c.y, 0);
    const CDPoint before = c;
    EXPECT_EQ(CentreFrom2PointsRadius(2, {0, 0}, {6, 0}, c), 0);
    // Points 1e-7 apart count as coincident and are refused, although a circle of radius 2 could
    // pass through both.
    EXPECT_EQ(CentreFrom2PointsRadius(2, {1, 1}, {1, 1 + 1e-7}, c), 0);
    EXPECT_EQ(c.x, before.x);
}

TEST(CircleSolvers, NearestCandidateKeepsTheFirstOfEquals) {
    const CDPoint cands[3] = {{1, 0}, {-1, 0}, {0, 0.5}};
    CDPoint chosen;
    // The result is a zero-based index. The first two candidates are both at distance 1, so only a
    // strictly closer one may replace the earlier choice.
    EXPECT_EQ(NearestCandidate({0, 0}, 2, cands, chosen), 0);
    EXPECT_EQ(chosen.x, 1);
    EXPECT_EQ(NearestCandidate({0, 0}, 3, cands, chosen), 2);
}

TEST(CircleSolvers, TangentCircleAndPointLists) {
    // The two points lie on the line through the centre and the given point, the nearer one first.
    auto pts = CentreTangentCircle({10, 0}, 2, {0, 0});
    ASSERT_EQ(pts.size(), 2u);
    EXPECT_NEAR(pts[0].x, 2, 1e-12);
    EXPECT_NEAR(pts[0].y, 0, 1e-12);
    EXPECT_NEAR(pts[1].x, -2, 1e-12);
    // At a distance of 5e-7 the points are too close to define that line.
    EXPECT_TRUE(CentreTangentCircle({0, 0}, 2, {0, 5e-7}).empty());

    auto tan = TangentPointsToCircle({2, 0}, 1, {0, 0});
    ASSERT_EQ(tan.size(), 2u);
    // The tangent points lie r * r / d = 1 / 2 from the centre along the axis; their order is left
    // open.
    EXPECT_NEAR(tan[0].x, 0.5, 1e-12);
    EXPECT_NEAR(tan[1].x, 0.5, 1e-12);
    EXPECT_NEAR(std::fabs(tan[0].y), std::sqrt(0.75), 1e-12);
    EXPECT_NEAR(tan[0].y, -tan[1].y, 1e-12);
    EXPECT_TRUE(TangentPointsToCircle({0.5, 0}, 1, {0, 0}).empty());

    const CDPoint poly[4] = {{0, 0}, {10, 0}, {10, 10}, {0, 0}};
    // Four points make three sides, and each side gives one foot, in order.
    auto feet = PerpendicularFeet({4, 3}, poly, 3);
    ASSERT_EQ(feet.size(), 3u);
    EXPECT_NEAR(feet[0].x, 4, 1e-12);
    EXPECT_NEAR(feet[0].y, 0, 1e-12);
    EXPECT_NEAR(feet[1].x, 10, 1e-12);
    EXPECT_NEAR(feet[1].y, 3, 1e-12);
    EXPECT_NEAR(feet[2].x, 3.5, 1e-12);
    EXPECT_NEAR(feet[2].y, 3.5, 1e-12);
    CDPoint chosen;
    EXPECT_EQ(NearestCandidate({4, 3}, 3, feet.data(), chosen), 2);
}

TEST(CircleSolvers, TangentPointLocal) {
    const double a = 4, b = 2;
    CDPoint out;
    // A general point: the second point lies on the tangent line there.
    const double t = 0.7;
    const CDPoint p{a * std::cos(t), b * std::sin(t)};
    TangentPointLocal(p, out, a, b);
    EXPECT_NEAR(out.x, p.x + 10, 1e-12);
    EXPECT_NEAR(p.x * out.x / (a * a) + p.y * out.y / (b * b), 1, 1e-12);
    // The tangent is vertical here, so no point with x + 10 exists on it; the result steps by b in
    // y instead.
    TangentPointLocal({-4, 0}, out, a, b);
    EXPECT_EQ(out.x, -4);
    EXPECT_EQ(out.y, 2);
    TangentPointLocal({0, -2}, out, a, b);
    EXPECT_EQ(out.x, 4);
    EXPECT_EQ(out.y, -2);
    TangentPointLocal({0, 0}, out, a, b);  // zero counts as negative
    EXPECT_EQ(out.y, -2);
}

}  // namespace
}  // namespace tw
