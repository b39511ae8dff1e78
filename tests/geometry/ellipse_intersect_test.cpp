// Ellipse with line, circle and ellipse; the arc chains; the algebraic fallback.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "geometry/ellipse_intersect.h"

namespace tw {
namespace {

// Distance of p from the ellipse, found by sampling and then polishing.
double DistanceToEllipse(const EArcShape& e, const CDPoint& p) {
    // The ellipse is walked by its parameter t, not by the polar angle. A point is (a cos t, b sin
    // t) in the ellipse's own frame, then turned by the rotation and moved to the centre.
    const double s = std::sin(e.rotation), c = std::cos(e.rotation);
    auto at = [&](double t) {
        const double x = e.a * std::cos(t), y = e.b * std::sin(t);
        return CDPoint{e.centre.x + c * x - s * y, e.centre.y + s * x + c * y};
    };
    double best = 1e300, bt = 0;
    // Sampling the whole turn first, every 0.1 degrees, picks the right valley. The distance can
    // have more than one local minimum in t, and the refinement below finds only the one nearest
    // its start.
    for (int i = 0; i < 3600; ++i) {
        const double t = i * 2 * kPi / 3600, d = PointDistance(at(t), p);
        if (d < best) {
            best = d;
            bt = t;
        }
    }
    // The first step equals the sample spacing, and each round halves it. All rounds together can
    // move t by just under two spacings, which covers the gap to either neighbour of the best
    // sample.
    for (double step = 2 * kPi / 3600; step > 1e-15; step /= 2) {
        // Both trial values are computed before the inner loop runs, so a gain on the left does
        // not shift the trial on the right.
        for (double t : {bt - step, bt + step}) {
            const double d = PointDistance(at(t), p);
            if (d < best) {
                best = d;
                bt = t;
            }
        }
    }
    return best;
}

EArcShape Ellipse(CDPoint c, double a, double b, double rot) { return EllipseShape(c, a, b, rot); }

TEST(IntersectLineEllipse, ThroughTheCentreAlongTheFirstAxis) {
    const double rot = 0.5;
    const EArcShape e = Ellipse({2, 3}, 4, 1, rot);
    // u is the unit vector along the turned first axis, so the crossings must lie at centre - 4u
    // and centre + 4u.
    const CDPoint u{std::cos(rot), std::sin(rot)};
    const CDPoint line[2] = {e.centre - u * 10, e.centre + u * 10};
    unsigned short n = 0;
    CDPoint pts[4];
    // The return value only says whether anything was found; the number of points comes back
    // through n.
    ASSERT_EQ(IntersectLineEArc(line, e, &n, pts, 1), 1);
    ASSERT_EQ(n, 2);
    for (int i = 0; i < 2; ++i) EXPECT_NEAR(PointDistance(pts[i], e.centre), 4, 1e-9);
    // This segment starts at the centre and reaches only centre + 4u. With a last argument of 1
    // the other crossing is dropped; with 0 the segment stands for its whole line and both come
    // back.
    const CDPoint shortLine[2] = {e.centre, e.centre + u * 10};
    ASSERT_EQ(IntersectLineEArc(shortLine, e, &n, pts, 1), 1);
    ASSERT_EQ(n, 1);
    EXPECT_NEAR(pts[0].x, (e.centre + u * 4).x, 1e-9);
    ASSERT_EQ(IntersectLineEArc(shortLine, e, &n, pts, 0), 1);
    EXPECT_EQ(n, 2);
}

TEST(IntersectLineEllipse, TouchingAndMissingLines) {
    CDPoint out[2];
    const CDPoint top[2] = {{-5, 1}, {5, 1}}, bottom[2] = {{-5, -1}, {5, -1}}, left[2] = {{-2, -5}, {-2, 5}};
    // The local variant returns the number of points itself. A touching line must count once, with
    // no second copy of the contact.
    ASSERT_EQ(IntersectLineEllipseLocal(top, {0, 0}, 2, 1, 0, out), 1);
    EXPECT_DOUBLE_EQ(out[0].x, 0);
    EXPECT_DOUBLE_EQ(out[0].y, 1);
    ASSERT_EQ(IntersectLineEllipseLocal(bottom, {0, 0}, 2, 1, 0, out), 1);
    EXPECT_DOUBLE_EQ(out[0].y, -1);
    ASSERT_EQ(IntersectLineEllipseLocal(left, {0, 0}, 2, 1, 0, out), 1);
    EXPECT_DOUBLE_EQ(out[0].x, -2);
    const CDPoint miss[2] = {{-5, 1.01}, {5, 1.02}};
    EXPECT_EQ(IntersectLineEllipseLocal(miss, {0, 0}, 2, 1, 0, out), 0);
    // Read as a line this would be y = 1, which touches the top of the ellipse. The result is 0
    // because ends only 5e-6 apart are taken as giving no direction.
    const CDPoint point[2] = {{1, 1}, {1 + 5e-6, 1}};
    EXPECT_EQ(IntersectLineEllipseLocal(point, {0, 0}, 2, 1, 0, out), 0);
    // A slanted tangent: x/2 * x0 + y * y0 = 1 at (sqrt2, sqrt(1/2)).
    const CDPoint t0{std::sqrt(2.0), std::sqrt(0.5)};
    // t0 is (2 cos t, sin t) at t = pi/4, and dir is the derivative (-2 sin t, cos t) there,
    // written with the coordinates of t0.
    const CDPoint dir{-2 * t0.y, t0.x / 2};
    const CDPoint tangent[2] = {t0 - dir, t0 + dir};
    ASSERT_EQ(IntersectLineEllipseLocal(tangent, {0, 0}, 2, 1, 0, out), 1);
    // The tolerance is wider than for the axis-parallel tangents: near a touch, a tiny rounding
    // error in the line moves the contact by about its square root.
    EXPECT_NEAR(out[0].x, t0.x, 1e-6);
    EXPECT_NEAR(out[0].y, t0.y, 1e-6);
}

TEST(IntersectCircleEllipse, ConcentricCircles) {
    const EArcShape e = Ellipse({1, 2}, 3, 1, 0);
    unsigned short n = 0;
    CDPoint pts[4];
    IntersectCircleEllipse(CircleShape({1, 2}, 2), e, &n, pts);
    ASSERT_EQ(n, 4);
    // From x²/9 + y² = 1 and x² + y² = 4 follows x² = 27/8 and y² = 5/8, which add up to 4.
    const double x = 3 * std::sqrt(3.0 / 8), y = std::sqrt(5.0 / 8);
    // The order of the four points is part of the check: positive x before negative x, and
    // positive y first within each pair.
    const CDPoint expected[4] = {{x, y}, {x, -y}, {-x, y}, {-x, -y}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(pts[i].x, 1 + expected[i].x, 1e-12) << i;
        EXPECT_NEAR(pts[i].y, 2 + expected[i].y, 1e-12) << i;
    }
    n = 0;
    // Radius 3 equals the long half axis, so the circle touches at both tips, x = 1 + 3 and x = 1
    // - 3. Each contact is reported once.
    IntersectCircleEllipse(CircleShape({1, 2}, 3), e, &n, pts);
    ASSERT_EQ(n, 2);
    EXPECT_DOUBLE_EQ(pts[0].x, 4);
    EXPECT_DOUBLE_EQ(pts[1].x, -2);
    n = 0;
    // This circle encloses the whole ellipse without touching it.
    IntersectCircleEllipse(CircleShape({1, 2}, 5), e, &n, pts);
    EXPECT_EQ(n, 0);
}

TEST(IntersectCircleEllipse, EveryPointLiesOnBothCurves) {
    struct Case {
        CDPoint centre;
        double r;
        int expected;
    };
    // Ellipse a = 4, b = 2 at the origin turned by 0.3; circle centres in the frame.
    const EArcShape e = Ellipse({0, 0}, 4, 2, 0.3);
    const double s = std::sin(0.3), c = std::cos(0.3);
    // The ellipse is centred on the origin, so the rotation alone takes a centre from its frame to
    // the world.
    auto world = [&](CDPoint p) { return CDPoint{c * p.x - s * p.y, s * p.x + c * p.y}; };
    const Case cases[] = {
        {{3, 0}, 1.5, 2},     // on the first axis
        {{0, 1}, 2.5, 2},     // on the second axis
        {{2, 1.5}, 1.0, 2},   // general
        {{1, 0.5}, 2.7, 4},   // general, four points
        {{10, 10}, 1.0, 0},
    };
    for (const Case& k : cases) {
        unsigned short n = 0;
        CDPoint pts[4];
        ASSERT_EQ(IntersectArcEArc(CircleShape(world(k.centre), k.r), e, &n, pts, 0), k.expected ? 1 : 0);
        EXPECT_EQ(n, k.expected) << k.centre.x << "," << k.centre.y;
        for (int i = 0; i < n; ++i) {
            // Each point is measured against both curves on its own, so a point that satisfies
            // only one of them is caught.
            EXPECT_NEAR(PointDistance(pts[i], world(k.centre)), k.r, 1e-6);
            EXPECT_LT(DistanceToEllipse(e, pts[i]), 1e-6);
        }
    }
}

TEST(IntersectCircleEllipse, QuarticWhereBairstowCycles) {
    // From the start (1, 1) Bairstow's corrections never settle for this pair;
    // the two crossings are still found.
    const EArcShape e = Ellipse({4.2341135202602409, 0.23279802566436913}, 3.5417796605399698, 6.8956339684523549,
                                4.3094911026813403);
    const ArcShape circle = CircleShape({5.7128782007052905, 1.7427704207961767}, 3.0719664771763555);
    unsigned short n = 0;
    CDPoint pts[4];
    ASSERT_EQ(IntersectArcEArc(circle, e, &n, pts, 0), 1);
    ASSERT_EQ(n, 2);
    for (int i = 0; i < n; ++i) {
        EXPECT_NEAR(PointDistance(pts[i], circle.centre), circle.radius, 1e-6);
        EXPECT_LT(DistanceToEllipse(e, pts[i]), 1e-6);
    }
}

TEST(IntersectArcEArc, RotationOfThreeQuarterTurnsIsMinusAQuarter) {
    double phi = 3 * kPi / 4;
    // An ellipse looks the same after half a turn, so the angle may change by multiples of pi: 3
    // pi/4 - pi = -pi/4.
    NormaliseAxisAngle(phi);
    EXPECT_NEAR(phi, -kPi / 4, 1e-15);
    phi = 1e300;  // a damaged value must not hang
    // Near 1e300 neighbouring doubles lie much further apart than pi, so subtracting pi changes
    // nothing, and a loop of subtractions would never end.
    NormaliseAxisAngle(phi);
    EXPECT_LE(std::fabs(phi), kPi / 2);
}

TEST(KeepPointsOnArc, StartIsInAndJustBeforeTheStartIsOut) {
    ArcShape arc = CircleShape({0, 0}, 1);
    arc.end = {0, 1};  // quarter from angle 0 to pi/2
    // The candidates are the start itself, a point 1e-5 past the end and a point 1e-7 before the
    // start. PointOnArcSweep allows 1e-6 before the start, but here that last point must go. The
    // survivors are moved to the front of pts and n is lowered.
    CDPoint pts[3] = {{1, 0}, {std::cos(kPi / 2 + 1e-5), std::sin(kPi / 2 + 1e-5)},
                      {std::cos(-1e-7), std::sin(-1e-7)}};
    unsigned short n = 3;
    KeepPointsOnArc(arc, &n, pts);
    ASSERT_EQ(n, 1);
    EXPECT_EQ(pts[0].x, 1);
}

TEST(EArcToArcs, FullEllipseGivesNineArcsNearTheCurve) {
    const EArcShape e = Ellipse({5, -3}, 6, 2, 0.4);
    ArcShape out[9];
    const int k = EArcToArcs(e.centre, e.start, e.end, e.rotation, e.a, e.b, 1.0, out);
    ASSERT_EQ(k, 9);
    // The chain follows the ellipse closely and joins up without gaps.
    for (int i = 0; i < k; ++i) {
        // Only the joints are measured against the ellipse, and 0.1 is a loose bound beside half
        // axes of 6 and 2. The middles of the arcs are not sampled.
        EXPECT_LT(DistanceToEllipse(e, out[i].start), 0.1) << i;
        EXPECT_NEAR(PointDistance(out[i].start, out[i].centre), out[i].radius, 1e-9) << i;
        EXPECT_NEAR(PointDistance(out[i].end, out[i].centre), out[i].radius, 1e-9) << i;
        if (i > 0) {
            EXPECT_LT(PointDistance(out[i].start, out[i - 1].end), 1e-9) << i;
        }
    }
    // The loop compares each arc with the one before it, so the joint that closes the ring needs
    // its own check.
    EXPECT_LT(PointDistance(out[8].end, out[0].start), 1e-9);
}

TEST(EArcToArcs, NearlyCircularEllipseIsOneArc) {
    ArcShape out[9];
    // The half axes differ by only 1e-7, which is close enough to count as a circle.
    const EArcShape e = Ellipse({0, 0}, 3, 3 - 1e-7, 0.2);
    ASSERT_EQ(EArcToArcs(e.centre, e.start, e.end, e.rotation, e.a, e.b, 1.0, out), 1);
    EXPECT_EQ(out[0].start.x, out[0].end.x);  // a full circle
    // The arc takes the first half axis as its radius. The mean of the two would be 3 - 5e-8 and
    // would fail this tolerance.
    EXPECT_NEAR(out[0].radius, 3, 1e-12);
    // A half turn keeps its end point rather than becoming a whole circle.
    const CDPoint end = e.centre * 2 - e.start;
    ASSERT_EQ(EArcToArcs(e.centre, e.start, end, e.rotation, e.a, e.b, 1.0, out), 1);
    EXPECT_NEAR(out[0].end.x, end.x, 1e-9);
    EXPECT_NEAR(out[0].end.y, end.y, 1e-9);
}

struct PairCase {
    EArcShape e1, e2;
    int expected;
};

// A failed ASSERT leaves only this helper, so a caller that loops over cases goes on with the next
// one. ASSERT also requires the function to return void.
void ExpectPointsOnBoth(const PairCase& k, int onBoth) {
    unsigned short n = 0;
    CDPoint pts[4];
    IntersectEArcEArc(k.e1, k.e2, &n, pts, onBoth);
    ASSERT_EQ(n, k.expected);
    for (int i = 0; i < n; ++i) {
        EXPECT_LT(DistanceToEllipse(k.e1, pts[i]), 1e-6) << i;
        EXPECT_LT(DistanceToEllipse(k.e2, pts[i]), 1e-6) << i;
        // Points must be clearly apart; otherwise one crossing reported twice could make up the
        // expected count.
        for (int j = 0; j < i; ++j) EXPECT_GT(PointDistance(pts[i], pts[j]), 1e-3);
    }
}

TEST(IntersectEArcEArc, CrossingEllipsesGiveFourPointsOnBoth) {
    const PairCase cases[] = {
        {Ellipse({0, 0}, 5, 2, 0), Ellipse({0, 0}, 2, 5, 0), 4},            // concentric cross
        {Ellipse({0, 0}, 5, 2, 0.1), Ellipse({0.5, 0.3}, 4, 1.5, 1.3), 4},  // general position
        {Ellipse({10, 20}, 50, 20, -0.4), Ellipse({12, 18}, 45, 30, 0.9), 4},
        {Ellipse({0, 0}, 0.5, 0.2, 0), Ellipse({0.1, 0}, 0.2, 0.45, 0.2), 4},
        {Ellipse({0, 0}, 3, 1, 0), Ellipse({5, 0}, 3, 1, 0), 2},
        {Ellipse({0, 0}, 3, 1, 0), Ellipse({20, 0}, 3, 1, 0), 0},
    };
    for (const PairCase& k : cases) {
        // The x of the second centre differs in every row, so it is enough to name the failing
        // case.
        SCOPED_TRACE(k.e2.centre.x);
        ExpectPointsOnBoth(k, 1);
    }
}

TEST(IntersectEArcEArc, CrossingNearTheTipOfASlenderEllipse) {
    // The tangent iteration runs away from the candidate near (-1.39, -9.42).
    const EArcShape e1 = Ellipse({-5.7762839449882248, -9.4827921756914364}, 5.8188124405276609, 3.0102280808634512,
                                 -5.6950099543516579 + 2 * kPi);
    // Whole and half turns leave an ellipse as it is. The first rotation becomes about 0.588 and
    // this one about 0.0187.
    const EArcShape e2 = Ellipse({-1.454625582044093, -8.6288003841002521}, 5.4436528045642154, 0.79449329691153991,
                                 3.1602764834693762 - kPi);
    ExpectPointsOnBoth({e1, e2, 2}, 0);
}

// Equal ellipses share infinitely many points, which is answered with no points at all.
TEST(IntersectEArcEArc, IdenticalEllipsesGiveNone) {
    const EArcShape e = Ellipse({1, 2}, 5, 2, 0.3);
    // Starting from 7 shows that n is set to 0 even when nothing is found.
    unsigned short n = 7;
    CDPoint pts[4];
    EXPECT_EQ(IntersectEArcEArc(e, e, &n, pts, 0), 0);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(IntersectEArcEArc(e, Ellipse({1, 2}, 5, 2, 0.3 + kPi), &n, pts, 0), 0);
    // The same curve described with its radii exchanged.
    EXPECT_EQ(IntersectEArcEArc(e, Ellipse({1, 2}, 2, 5, 0.3 + kPi / 2), &n, pts, 0), 0);
    EXPECT_EQ(n, 0);
}

TEST(IntersectEArcEArc, OrderFollowsTheOperandsAndArcsKeepTheirPart) {
    const EArcShape full = Ellipse({0, 0}, 5, 2, 0);
    EArcShape half = Ellipse({0, 0}, 2, 5, 0);
    half.start = {0, 5};
    half.end = {0, -5};  // through increasing angles from +y to -y: the x < 0 half
    unsigned short n = 0;
    CDPoint pts[4];
    ASSERT_EQ(IntersectEArcEArc(full, half, &n, pts, 1), 1);
    ASSERT_EQ(n, 2);
    // The full curves cross where |x| = |y| = 10/sqrt(29), about 1.857. Of those four points only
    // the two with negative x lie on the half arc.
    for (int i = 0; i < n; ++i) EXPECT_LT(pts[i].x, 0);
}

TEST(IntersectEllipsesAlgebraic, PointsDoNotDependOnScale) {
    for (double scale : {0.01, 1.0, 1000.0}) {
        // Multiplying centres and half axes by one factor keeps the shape of the problem, so a
        // fixed absolute tolerance inside the solver would show up as a lost or extra point at one
        // of the scales.
        const EArcShape e1 = Ellipse({0, 0}, 5 * scale, 2 * scale, 0.1);
        const EArcShape e2 = Ellipse({0.5 * scale, 0.3 * scale}, 4 * scale, 1.5 * scale, 1.3);
        unsigned short n = 0;
        CDPoint pts[4];
        IntersectEllipsesAlgebraic(e1, e2, &n, pts, 0);
        EXPECT_EQ(n, 4) << scale;
        for (int i = 0; i < n; ++i) {
            // The allowed error grows with the scale too, so the relative accuracy demanded is the
            // same for all three sizes.
            EXPECT_LT(DistanceToEllipse(e1, pts[i]), 1e-6 * scale) << scale;
            EXPECT_LT(DistanceToEllipse(e2, pts[i]), 1e-5 * scale) << scale;
        }
    }
}

TEST(IntersectEllipsesAlgebraic, SymmetricAndConcentricPairs) {
    unsigned short n = 0;
    CDPoint pts[4];
    // Symmetric about the first one's x axis: solved by the quadratic in x.
    IntersectEllipsesAlgebraic(Ellipse({0, 0}, 4, 2, 0), Ellipse({3, 0}, 2, 3, 0), &n, pts, 0);
    // Eliminating y gives 8x² - 54x + 61 = 0, with roots near 1.434 and 5.316. The second lies
    // beyond the half axis of 4, so only x = 1.434 with y = ±1.867 remains.
    ASSERT_EQ(n, 2);
    EXPECT_NEAR(pts[0].x, pts[1].x, 1e-12);
    EXPECT_NEAR(pts[0].y, -pts[1].y, 1e-12);
    // Concentric: moved apart, then refined on the true pair.
    n = 0;
    const EArcShape e1 = Ellipse({0, 0}, 5, 2, 0), e2 = Ellipse({0, 0}, 2, 5, 0);
    IntersectEllipsesAlgebraic(e1, e2, &n, pts, 1);
    // This pair has four crossings, but the test asks only for one or more, each of which must lie
    // on both ellipses.
    EXPECT_GE(n, 1);
    for (int i = 0; i < n; ++i) {
        EXPECT_LT(DistanceToEllipse(e1, pts[i]), 1e-6);
        EXPECT_LT(DistanceToEllipse(e2, pts[i]), 1e-6);
    }
    // Degenerate radii give nothing (and must not loop for ever).
    n = 0;
    IntersectEllipsesAlgebraic(Ellipse({0, 0}, 0, 0, 0), Ellipse({1, 0}, 2, 1, 0), &n, pts, 0);
    EXPECT_EQ(n, 0);
}

}  // namespace
}  // namespace tw
