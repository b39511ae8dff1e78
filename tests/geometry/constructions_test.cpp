// Shared constructions, feet of normals on an ellipse, and point matching.
#include <gtest/gtest.h>

#include <cmath>

#include "geometry/constructions.h"
#include "geometry/ellipse_foot.h"
#include "geometry/proximity.h"

namespace tw {
namespace {

TEST(Constructions, DistanceToLineGivesExactFootOnAxisLines) {
    CDPoint foot;
    EXPECT_DOUBLE_EQ(DistanceToLine({0, 2}, {10, 2}, {3, 5}, foot), 3);
    // The foot is compared exactly, so a horizontal line must not pick up rounding error from a
    // general projection.
    EXPECT_EQ(foot.x, 3);
    EXPECT_EQ(foot.y, 2);
    // With equal ends there is no line, so the foot is that point and the distance is the plain
    // 3-4-5 one.
    EXPECT_DOUBLE_EQ(DistanceToLine({1, 1}, {1, 1}, {4, 5}, foot), 5);
    EXPECT_EQ(foot.x, 1);
    EXPECT_EQ(foot.y, 1);
    EXPECT_NEAR(DistanceToLine({0, 0}, {1, 1}, {0, 2}, foot), std::sqrt(2.0), 1e-12);
    EXPECT_NEAR(foot.x, 1, 1e-12);
    EXPECT_NEAR(foot.y, 1, 1e-12);
}

TEST(Constructions, CentreFromChordRadius) {
    CDPoint c;
    // Half the chord is 1, the smallest radius that works, and it puts the centre at the midpoint;
    // 0.999 already fails.
    ASSERT_EQ(CentreFromChordRadius({0, 0}, {2, 0}, 1, c), 1);
    EXPECT_NEAR(c.x, 1, 1e-12);
    EXPECT_NEAR(c.y, 0, 1e-12);
    EXPECT_EQ(CentreFromChordRadius({0, 0}, {2, 0}, 0.999, c), 0);
    // The height is sqrt(2 - 1) = 1, to the left of the direction from the first end to the
    // second, so reversing the chord flips the centre.
    ASSERT_EQ(CentreFromChordRadius({0, 0}, {2, 0}, std::sqrt(2.0), c), 1);
    EXPECT_NEAR(c.x, 1, 1e-9);
    EXPECT_NEAR(c.y, 1, 1e-9);
    ASSERT_EQ(CentreFromChordRadius({2, 0}, {0, 0}, std::sqrt(2.0), c), 1);
    EXPECT_NEAR(c.x, 1, 1e-9);
    EXPECT_NEAR(c.y, -1, 1e-9);
    EXPECT_EQ(CentreFromChordRadius({1, 1}, {1, 1}, 5, c), 0);
}

TEST(Constructions, Circumcentre) {
    double r = 0;
    CDPoint c;
    EXPECT_EQ(Circumcentre({0, 0}, {1, 1}, {2, 2}, r, c), 0);
    // The right angle is at the origin, so the centre is the midpoint of the hypotenuse and the
    // radius is half its length.
    ASSERT_EQ(Circumcentre({0, 0}, {2, 0}, {0, 2}, r, c), 1);
    EXPECT_NEAR(c.x, 1, 1e-12);
    EXPECT_NEAR(c.y, 1, 1e-12);
    EXPECT_NEAR(r, std::sqrt(2.0), 1e-12);
}

TEST(EllipseNormalFoot, CircleRecordNearAndFar) {
    const EArcShape circle = EllipseShape({0, 0}, 1, 1, 0);
    CDPoint foot;
    // The arguments are the ellipse, the point, a selector point, the foot and a mode. Mode 0 asks
    // for the near foot and mode 1 for the far one, here (1, 0) and (-1, 0).
    EXPECT_DOUBLE_EQ(EllipseNormalFoot(circle, {3, 0}, {3, 0}, foot, 0), 2);
    EXPECT_DOUBLE_EQ(foot.x, 1);
    EXPECT_DOUBLE_EQ(EllipseNormalFoot(circle, {3, 0}, {3, 0}, foot, 1), 4);
    EXPECT_DOUBLE_EQ(foot.x, -1);
    // At the centre of a circle every point is equally near; the result is 0, not the radius, so
    // it cannot be read as the distance to the foot.
    EXPECT_EQ(EllipseNormalFoot(circle, {0, 0}, {3, 0}, foot, 0), 0);
    EXPECT_DOUBLE_EQ(foot.x, 1);  // the record's start point
}

TEST(EllipseNormalFoot, PointOnTheEllipseGivesItselfOrTheOppositePoint) {
    const EArcShape e = EllipseShape({1, 1}, 2, 1, 0.3);
    const CDPoint p = e.start;
    CDPoint foot;
    EXPECT_EQ(EllipseNormalFoot(e, p, p, foot, 0), 0);
    EXPECT_DOUBLE_EQ(foot.x, p.x);
    // The far foot is p mirrored through the centre (1, 1), hence 2 - p.x. The return value stays
    // 0 even though the foot is elsewhere.
    EXPECT_EQ(EllipseNormalFoot(e, p, p, foot, 1), 0);
    EXPECT_NEAR(foot.x, 2 - p.x, 1e-12);
    EXPECT_NEAR(foot.y, 2 - p.y, 1e-12);
}

TEST(EllipseNormalFoot, PointOnTheMajorAxisChoosesBySelector) {
    const EArcShape e = EllipseShape({0, 0}, 2, 1, 0);
    const double y = std::sqrt(8.0 / 9.0);
    struct Case {
        CDPoint h;
        int mode;
        CDPoint expected;
    };
    // For the point (0.5, 0) the slanted normals meet the ellipse at x = 4 * 0.5 / (4 - 1) = 2/3
    // and y = ±sqrt(8/9). The signs of H's coordinates pick one axis end and one slanted foot;
    // mode 0 then takes the candidate nearer H and mode 1 the other.
    const Case cases[] = {
        {{0.7, 0.9}, 0, {2.0 / 3, y}},    // candidates (2, 0), (2/3, +0.9428)
        {{0.7, -0.9}, 0, {2.0 / 3, -y}},  // (2, 0), (2/3, -0.9428)
        {{3, 0.1}, 0, {2, 0}},
        {{3, 0.1}, 1, {2.0 / 3, y}},
        {{-3, 0.1}, 1, {2.0 / 3, y}},     // (-2, 0) lies near H
    };
    for (const Case& c : cases) {
        CDPoint foot;
        const double d = EllipseNormalFoot(e, {0.5, 0}, c.h, foot, c.mode);
        EXPECT_NEAR(foot.x, c.expected.x, 1e-9) << c.h.x << "," << c.h.y << " mode " << c.mode;
        EXPECT_NEAR(foot.y, c.expected.y, 1e-9);
        // The distance is measured from the point itself, not from the selector H.
        EXPECT_NEAR(d, std::hypot(foot.x - 0.5, foot.y), 1e-12);
    }
}

TEST(EllipseNormalFoot, MinorAxisAndCentre) {
    const EArcShape e = EllipseShape({0, 0}, 2, 1, 0);
    CDPoint foot;
    EXPECT_NEAR(EllipseNormalFoot(e, {0, 5}, {0, 5}, foot, 0), 4, 1e-12);
    EXPECT_DOUBLE_EQ(foot.y, 1);
    EXPECT_DOUBLE_EQ(foot.x, 0);
    // At the centre the axis end nearest the selector, in either mode.
    EllipseNormalFoot(e, {0, 0}, {0.1, -3}, foot, 1);
    EXPECT_DOUBLE_EQ(foot.x, 0);
    EXPECT_DOUBLE_EQ(foot.y, -1);
}

TEST(EllipseNormalFoot, GeneralPointGivesANormalFoot) {
    const EArcShape e = EllipseShape({3, -2}, 5, 2, 0.7);
    const CDPoint p{9, 4};
    CDPoint n, f;
    const double dn = EllipseNormalFoot(e, p, p, n, 0);
    const double df = EllipseNormalFoot(e, p, p, f, 1);
    EXPECT_LT(dn, df);
    EXPECT_NEAR(dn, std::hypot(n.x - p.x, n.y - p.y), 1e-9);
    // The foot lies on the ellipse and p - foot is normal to it.
    for (const CDPoint& q : {n, f}) {
        const double s = std::sin(0.7), c = std::cos(0.7);
        // The foot is moved to the centre and turned back by 0.7, so the ellipse equation can be
        // tested along its own axes.
        const double x = c * (q.x - 3) + s * (q.y + 2), y = -s * (q.x - 3) + c * (q.y + 2);
        EXPECT_NEAR(x * x / 25 + y * y / 4, 1, 1e-9);
        CDPoint t;
        ASSERT_EQ(EllipseTangentAt(q, {3, -2}, 5, 2, 0.7, t), 1);
        // A normal is perpendicular to the tangent, so the dot product must vanish for both the
        // near and the far foot.
        EXPECT_NEAR(DotProduct(t, p - q), 0, 1e-7);
    }
}

TEST(Proximity, StrictToleranceAndFirstMatch) {
    // A difference equal to the tolerance does not match.
    EXPECT_EQ(NearPoint({1, 0}, {0, 0}, 1.0), 0);
    // The tolerance applies to each axis separately: this point is about 1.12 away, yet both
    // differences are under 1.
    EXPECT_EQ(NearPoint({0.999, -0.5}, {0, 0}, 1.0), 1);
    // The tested point comes first, then the two ends. Both ends match here and the first wins,
    // although the second is an exact hit.
    EXPECT_EQ(NearEitherEnd({0, 0}, {0.1, 0}, {0, 0}, 1.0), 1);
    EXPECT_EQ(NearEitherEnd({0, 0}, {3, 0}, {0, 0.5}, 1.0), 2);
    EXPECT_EQ(NearEitherEnd({0, 0}, {3, 0}, {0, 2}, 1.0), 0);
    const CDPoint pts[3] = {{5, 5}, {0.2, 0}, {0, 0}};
    // The result counts from 1 because 0 means no match, and the first match wins over the closer
    // third point. NearestCandidate, in contrast, returns a zero-based index.
    EXPECT_EQ(NearAnyPoint({0, 0}, 3, pts, 0.5), 2);
    EXPECT_EQ(NearAnyPoint({9, 9}, 3, pts, 0.5), 0);
}

TEST(Proximity, DirectionsAndSides) {
    CDPoint u;
    // Equal points return 0 but still set the vector to (1, 0), so the output is usable either
    // way.
    EXPECT_EQ(UnitVectorTo({1, 1}, {1, 1}, u), 0);
    EXPECT_EQ(u.x, 1);
    EXPECT_EQ(u.y, 0);
    // The direction runs from the second argument to the first.
    EXPECT_EQ(UnitVectorTo({3, 4}, {0, 0}, u), 1);
    EXPECT_DOUBLE_EQ(u.x, 0.6);
    EXPECT_EQ(UnitNormalTo({2, 0}, {0, 0}, u), 1);  // increasing angle at angle 0 runs towards +y
    EXPECT_DOUBLE_EQ(u.x, 0);
    EXPECT_DOUBLE_EQ(u.y, 1);
    EXPECT_EQ(UnitNormalTo({0, 0}, {0, 0}, u), 0);
    // The centre of the ellipse has no tangent direction, so the call reports failure.
    EXPECT_EQ(EllipseTangentAt({0, 0}, {0, 0}, 2, 1, 0, u), 0);
    EXPECT_EQ(EllipseTangentAt({0, 1}, {0, 0}, 2, 1, 0, u), 1);
    EXPECT_NEAR(u.x, -1, 1e-12);
    // Both results are nonzero, so test the sign rather than truth: the +y side of this line gives
    // -1, the -y side gives 1, and a point on the line counts as 1.
    EXPECT_EQ(IsLeftOf({0, 1}, {0, 0}, {1, 0}), -1);
    EXPECT_EQ(IsLeftOf({0, -1}, {0, 0}, {1, 0}), 1);
    EXPECT_EQ(IsLeftOf({5, 0}, {0, 0}, {1, 0}), 1);
}

}  // namespace
}  // namespace tw
