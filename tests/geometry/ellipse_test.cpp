/*
 * Checks the ellipse helpers against values that can be worked out by hand. The first tests cover
 * the change into the ellipse's frame and back and the quadratic and quartic solvers; the later
 * ones cover nearest points, radial projection and crossings with lines and segments. Most
 * ellipses have half axes 2 and 1 and no rotation, so expected points can be read from x²/4 + y² =
 * 1. A few turned ones check the rotation.
 */
#include "geometry/ellipse.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace tw {
namespace {

// Takes the five coefficients from the highest power down and returns only the n roots found, so
// size() and empty() test the count.
std::vector<double> Roots(std::vector<double> c) {
    double r[4];
    int n = SolveQuartic(c.data(), r);
    return std::vector<double>(r, r + n);
}

TEST(Ellipse, FrameRoundTrip) {
    const double a = 0.7;
    CDPoint p = ToEllipseFrame({3, 4}, {1, 1}, std::sin(a), std::cos(a));
    CDPoint back = FromEllipseFrame(p, {1, 1}, std::sin(a), std::cos(a));
    EXPECT_NEAR(back.x, 3, 1e-12);
    EXPECT_NEAR(back.y, 4, 1e-12);
}

TEST(Ellipse, Quadratic) {
    double r[2];
    // The arguments are p and q of x² + px + q, here with roots 2 and 1, larger first. A double
    // root is reported once.
    EXPECT_EQ(SolveQuadratic(-3, 2, r, 0), 2);
    EXPECT_DOUBLE_EQ(r[0], 2);
    EXPECT_DOUBLE_EQ(r[1], 1);
    EXPECT_EQ(SolveQuadratic(-2, 1, r, 0), 1);
    EXPECT_DOUBLE_EQ(r[0], 1);
    EXPECT_EQ(SolveQuadratic(0, 1, r, 0), 0);
}

TEST(Ellipse, QuarticRootsInTheirOrder) {
    std::vector<double> r = Roots({1, -10, 35, -50, 24});
    ASSERT_EQ(r.size(), 4u);
    // The order fits two quadratic factors, each giving its larger root first: (x² - 3x + 2)(x² -
    // 7x + 12).
    EXPECT_NEAR(r[0], 2, 1e-7);
    EXPECT_NEAR(r[1], 1, 1e-7);
    EXPECT_NEAR(r[2], 4, 1e-7);
    EXPECT_NEAR(r[3], 3, 1e-7);
    EXPECT_TRUE(Roots({1, 0, 0, 0, 1}).empty());
    r = Roots({1, 0, -5, 0, 4});
    ASSERT_EQ(r.size(), 4u);
    const double expected[4] = {1, -1, 2, -2};
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(r[static_cast<std::size_t>(i)], expected[i], 1e-7);
}

TEST(Ellipse, NearestPointCases) {
    struct Case {
        CDPoint p, q;
        CDPoint foot;
        double dist;
    } cases[] = {
        {{3, 0}, {3, 0}, {2, 0}, 1},
        {{0, 3}, {0, 3}, {0, 1}, 2},
        {{0, 0.1}, {0, 0.1}, {0, 1}, 0.9},
        {{0.5, 0}, {0.5, 0}, {2.0 / 3, -std::sqrt(8.0) / 3}, std::hypot(0.5 - 2.0 / 3, std::sqrt(8.0) / 3)},
        {{2, 0}, {2, 0}, {2, 0}, 0},
        {{1, 1}, {1, 1}, {0.965728, 0.875695}, -1},  // through the quartic (foot found by brute force)
    };
    // For (0.5, 0) the nearest point is not the tip at distance 1.5. The foot has x = 4 * 0.5 / (4
    // - 1) = 2/3, and of the two mirrored feet the one with negative y is expected.
    for (const Case& c : cases) {
        CDPoint out;
        const double d = NearestPointOnEllipse({0, 0}, {2, 0}, 2, 1, 0, c.p, c.q, out);
        // A negative dist marks a row whose foot is known to six decimals only; its distance is
        // then compared with the returned foot.
        const double tol = c.dist < 0 ? 1e-5 : 1e-9;
        EXPECT_NEAR(out.x, c.foot.x, tol) << c.p.x << "," << c.p.y;
        EXPECT_NEAR(out.y, c.foot.y, tol) << c.p.x << "," << c.p.y;
        if (c.dist >= 0) {
            EXPECT_NEAR(d, c.dist, 1e-9);
        }
        else EXPECT_NEAR(d, PointDistance(out, c.p), 1e-9);
    }
    // A circle gives the radial point; its centre gives the fallback.
    CDPoint out;
    EXPECT_DOUBLE_EQ(NearestPointOnEllipse({0, 0}, {9, 9}, 2, 2, 0, {0, 5}, {0, 5}, out), 3);
    EXPECT_DOUBLE_EQ(out.y, 2);
    EXPECT_EQ(NearestPointOnEllipse({0, 0}, {9, 9}, 2, 2, 0, {0, 0}, {0, 0}, out), 0);
    EXPECT_EQ(out.x, 9);
    // Rotated by a quarter turn the near vertex moves to the y axis.
    EXPECT_NEAR(NearestPointOnEllipse({0, 0}, {0, 2}, 2, 1, kPi / 2, {0, 3}, {0, 3}, out), 1, 1e-9);
    EXPECT_NEAR(out.y, 2, 1e-9);
}

TEST(Ellipse, RadialProjection) {
    CDPoint r = RadialProjectToEllipse({4, 0}, {0, 0}, 2, 1, 0);
    EXPECT_DOUBLE_EQ(r.x, 2);
    // The centre has no radial direction, yet the result must be a plain 0.
    r = RadialProjectToEllipse({0, 0}, {0, 0}, 2, 1, 0);
    EXPECT_EQ(r.x, 0);
}

TEST(Ellipse, LineAndSegmentIntersections) {
    CDPoint pts[2];
    // The line is given by a point and a direction, not by two points.
    ASSERT_EQ(IntersectLineEllipse({0, 1}, {1, 0}, {0, 0}, 2, 1, 0, pts), 1);
    EXPECT_NEAR(pts[0].x, 0, 1e-12);
    EXPECT_NEAR(pts[0].y, 1, 1e-12);
    ASSERT_EQ(IntersectLineEllipse({0, 0}, {1, 0}, {0, 0}, 2, 1, 0, pts), 2);
    EXPECT_DOUBLE_EQ(pts[0].x, 2);
    EXPECT_DOUBLE_EQ(pts[1].x, -2);
    EXPECT_EQ(IntersectLineEllipse({0, 3}, {1, 0}, {0, 0}, 2, 1, 0, pts), 0);
    ASSERT_EQ(IntersectLineEllipse({1, 5}, {0, 1}, {0, 0}, 2, 1, 0, pts), 2);
    EXPECT_NEAR(std::fabs(pts[0].y), std::sqrt(3.0) / 2, 1e-12);
    const double s = std::sqrt(0.5);
    ASSERT_EQ(IntersectLineEllipse({0, 0}, {s, s}, {10, 10}, 2, 1, 0.3, pts), 2);
    for (const CDPoint& p : pts) {
        // Back in the ellipse's frame a point can be put straight into the equation.
        CDPoint l = ToEllipseFrame(p, {10, 10}, std::sin(0.3), std::cos(0.3));
        EXPECT_NEAR(l.x * l.x / 4 + l.y * l.y, 1, 1e-9);
    }
    const CDPoint tiny[2] = {{0, 0}, {1e-21, 0}};
    EXPECT_EQ(IntersectSegmentEllipse(pts, tiny, {0, 0}, 2, 1, 0, 0), 0);
    // The segment ends before the curve at x = 2: no crossing on the segment itself, two on its
    // line.
    const CDPoint inside[2] = {{0, 0}, {1, 0}};
    EXPECT_EQ(IntersectSegmentEllipse(pts, inside, {0, 0}, 2, 1, 0, 1), 0);
    EXPECT_EQ(IntersectSegmentEllipse(pts, inside, {0, 0}, 2, 1, 0, 0), 2);
    const CDPoint out[2] = {{0, 0}, {3, 0}};
    ASSERT_EQ(IntersectSegmentEllipse(pts, out, {0, 0}, 2, 1, 0, 1), 1);
    EXPECT_DOUBLE_EQ(pts[0].x, 2);
}

}  // namespace
}  // namespace tw
