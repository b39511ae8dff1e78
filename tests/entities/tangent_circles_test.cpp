#include "entities/tangent_circles.h"

#include <gtest/gtest.h>

#include <cmath>

#include "entities/feet.h"
#include "geometry/lines.h"
#include "shapes_fixture.h"

namespace tw {
namespace {

using namespace shapes;

// Distance from a centre to the object (its near foot), arcs as full circles.
double Gap(const CElement* e, const CDPoint& c) {
    CDPoint f;
    double aux = 0;
    NearFootOnElement(e, c, c, f, aux);
    return aux;
}

TEST(RadiusTwoTangents, LinePairs) {
    auto h = Line({-10, 0}, {10, 0});
    auto v = Line({0, -10}, {0, 10});
    CDPoint c{99, 99};
    ASSERT_EQ(RadiusTwoTangents(2, {5, 0}, {0, 5}, h.get(), v.get(), c), 1);
    ExpectNear(c, {2, 2}, 1e-9);  // on the quadrant's bisector, sqrt(2) r from the corner
    ASSERT_EQ(RadiusTwoTangents(2, {-5, 0}, {0, 5}, h.get(), v.get(), c), 1);
    ExpectNear(c, {-2, 2}, 1e-9);
    auto g = Guide({0, 0}, {0, 1});  // a guideline is the line through its points
    ASSERT_EQ(RadiusTwoTangents(2, {5, 0}, {0, -5}, h.get(), g.get(), c), 1);
    ExpectNear(c, {2, -2}, 1e-9);

    const CDPoint before = c;
    auto p1 = Line({-10, 4}, {10, 4});
    EXPECT_EQ(RadiusTwoTangents(2, {0, 0}, {0, 4}, h.get(), p1.get(), c), 0);  // parallel, 2r apart
    EXPECT_EQ(RadiusTwoTangents(2, {0, 0}, {0, 5}, h.get(), v.get(), c), 0);   // pick on the crossing
    // Both picks on one ray from the crossing leave no angle: no circle, not
    // a centre at infinity.
    EXPECT_EQ(RadiusTwoTangents(2, {3, 0}, {5, 0}, h.get(), v.get(), c), 0);
    EXPECT_EQ(c.x, before.x);
    EXPECT_EQ(c.y, before.y);
}

TEST(RadiusTwoTangents, LineAndCircle) {
    auto line = Line({-5, 1}, {5, 1});
    auto circle = Circle({0, 0}, 1);
    CDPoint c;
    // The line touches the circle at (0, 1): the circle in the corner, on the
    // side of the contact point where the circle's pick lies.
    ASSERT_EQ(RadiusTwoTangents(1, {3, 1}, {0.5, 0.866}, line.get(), circle.get(), c), 1);
    ExpectNear(c, {2, 0}, 1e-9);
    ASSERT_EQ(RadiusTwoTangents(1, {0.5, 0.866}, {3, 1}, circle.get(), line.get(), c), 1);
    ExpectNear(c, {2, 0}, 1e-9);
    ASSERT_EQ(RadiusTwoTangents(1, {-3, 1}, {-0.5, 0.866}, line.get(), circle.get(), c), 1);
    ExpectNear(c, {-2, 0}, 1e-9);
    // A pick on the normal through the contact point: the +90 degree side.
    ASSERT_EQ(RadiusTwoTangents(1, {3, 1}, {0, -1}, line.get(), circle.get(), c), 1);
    ExpectNear(c, {-2, 0}, 1e-9);

    // A line apart from the circle: the result touches both near the picks.
    auto apart = Line({-10, 2.5}, {10, 2.5});
    ASSERT_EQ(RadiusTwoTangents(1, {2, 2.5}, {1, 0}, apart.get(), circle.get(), c), 1);
    EXPECT_NEAR(Gap(apart.get(), c), 1, 1e-9);
    EXPECT_NEAR(PointDistance(c, {0, 0}), 2, 1e-9);
    EXPECT_GT(c.x, 0);
    // The line's pick on the circle, or the circle's pick on the line: none.
    EXPECT_EQ(RadiusTwoTangents(1, {0, 1}, {1, 0}, apart.get(), circle.get(), c), 0);
    EXPECT_EQ(RadiusTwoTangents(1, {2, 2.5}, {3, 2.5}, apart.get(), circle.get(), c), 0);
    auto tooFar = Line({-10, 5}, {10, 5});  // 4 from the circle: no circle of radius 1 reaches both
    EXPECT_EQ(RadiusTwoTangents(1, {2, 5}, {1, 0}, tooFar.get(), circle.get(), c), 0);
}

TEST(RadiusTwoTangents, CirclesAndEllipses) {
    auto a = Circle({0, 0}, 2);
    auto b = Arc({6, 0}, 2, 2.0, 4.0);  // an arc counts as its full circle
    CDPoint c;
    ASSERT_EQ(RadiusTwoTangents(3, {1, -1.7}, {5, -1.7}, a.get(), b.get(), c), 1);
    EXPECT_NEAR(PointDistance(c, {0, 0}), 5, 1e-9);
    EXPECT_NEAR(PointDistance(c, {6, 0}), 5, 1e-9);
    EXPECT_LT(c.y, 0);

    auto oval = Oval({0, 0}, 4, 2, 0);
    auto line = Line({-10, 4}, {10, 4});
    ASSERT_EQ(RadiusTwoTangents(1.2, {1, 1.9}, {1, 4}, oval.get(), line.get(), c), 1);
    EXPECT_NEAR(Gap(line.get(), c), 1.2, 1e-5);
    EXPECT_NEAR(Gap(oval.get(), c), 1.2, 1e-5);
    EXPECT_GT(c.y, 2);
    EXPECT_LT(c.y, 4);

    CElemText text;
    EXPECT_EQ(RadiusTwoTangents(1, {0, 2}, {0, 0}, oval.get(), &text, c), 0);
    EXPECT_EQ(RadiusTwoTangents(1, {0, 0}, {0, 2}, &text, oval.get(), c), 0);
    EXPECT_EQ(RadiusTwoTangents(1, {0, 0}, {0, 2}, &text, line.get(), c), 0);
}

TEST(TwoPointsTangent, Constructions) {
    auto line = Line({-10, 0}, {10, 0});
    CDPoint c;
    double r = 0;
    // The general case touches the line near the pick.
    ASSERT_EQ(TwoPointsTangentLine({-1, 2}, {1, 2}, {0, 0}, line.get(), c, r), 1);
    EXPECT_NEAR(c.x, 0, 1e-4);
    EXPECT_NEAR(r, PointDistance(c, {1, 2}), 1e-9);
    EXPECT_NEAR(Gap(line.get(), c), r, 1e-4);
    // Both points on the line: none. Three collinear points: none.
    EXPECT_EQ(TwoPointsTangentLine({-1, 0}, {1, 0}, {0, 0}, line.get(), c, r), 0);
    EXPECT_EQ(TwoPointsTangentLine({0, 1}, {0, 2}, {0, 3}, line.get(), c, r), 0);
    // A given point on the line: the normal there meets the bisector. The
    // tool solver meets them as segments (here they fall short: the circle
    // on the diameter), the unbounded one as lines.
    ASSERT_EQ(TwoPointsTangentLine({0, 0}, {2, 2}, {5, 0}, line.get(), c, r), 1);
    ExpectNear(c, {1, 1}, 1e-12);
    ASSERT_EQ(TwoPointsTangentAny({0, 0}, {2, 2}, {5, 0}, line.get(), c, r), 1);
    ExpectNear(c, {0, 2}, 1e-9);
    EXPECT_NEAR(r, 2, 1e-9);
    ASSERT_EQ(TwoPointsTangentLine({-2, -2}, {0, 0}, {5, 0}, line.get(), c, r), 1);
    ExpectNear(c, {0, -2}, 1e-9);

    auto circle = Circle({0, 0}, 2);
    // The first point on the circle and the line through both tangent there: none.
    EXPECT_EQ(TwoPointsTangentCircle({2, 0}, {2, 3}, {0, 2}, circle.get(), c, r), 0);
    // The second point on the circle: the construction is made there.
    ASSERT_EQ(TwoPointsTangentCircle({1, -1}, {0, -2}, {3, 3}, circle.get(), c, r), 1);
    ExpectNear(c, {0, -1}, 1e-9);  // on the normal at (0, -2)
    EXPECT_NEAR(r, 1, 1e-9);

    // The bisector segment falls short of the true centre: the tool solver
    // answers the circle on the diameter, the unbounded one the true circle.
    const CDPoint p1{2, 0}, p2{2.2, 0.1};
    ASSERT_EQ(TwoPointsTangentCircle(p1, p2, {0, 2}, circle.get(), c, r), 1);
    ExpectNear(c, (p1 + p2) * 0.5, 1e-12);
    ASSERT_EQ(TwoPointsTangentAny(p1, p2, {0, 2}, circle.get(), c, r), 1);
    EXPECT_NEAR(c.y, 0, 1e-9);
    EXPECT_NEAR(PointDistance(c, p2), r, 1e-9);
    EXPECT_NEAR(PointDistance(c, p1), r, 1e-9);

    // Kinds each solver does not take.
    EXPECT_EQ(TwoPointsTangentCircle({5, 1}, {4, 3}, {0, 2}, line.get(), c, r), 0);
    EXPECT_EQ(TwoPointsTangentLine({5, 1}, {4, 3}, {0, 2}, circle.get(), c, r), 0);
    EXPECT_EQ(TwoPointsTangentEllipse({5, 1}, {4, 3}, {0, 2}, circle.get(), c, r), 0);
    CElemText text;
    EXPECT_EQ(TwoPointsTangentAny({5, 1}, {4, 3}, {0, 2}, &text, c, r), 0);
}

TEST(TwoPointsTangent, EllipseAndTangentPoints) {
    auto oval = Oval({0, 0}, 4, 2, 0.3);
    CDPoint c;
    double r = 0;
    ASSERT_EQ(TwoPointsTangentEllipse({6, 1}, {6, 4}, {3, 2}, oval.get(), c, r), 1);
    EXPECT_NEAR(Gap(oval.get(), c), r, 1e-3);

    CDPoint out;
    EXPECT_EQ(TangentPointFromStart({0, 0}, {4, 0}, oval.get(), out), 0);  // at the centre
    auto circle = Circle({0, 0}, 1);
    ASSERT_EQ(TangentPointFromPoint({2, 0}, {1, 1}, circle.get(), out), 1);
    ExpectNear(out, {0.5, std::sqrt(0.75)}, 1e-6);
    ASSERT_EQ(TangentPointFromPoint({0, 1}, {0, 1}, circle.get(), out), 1);
    ExpectNear(out, {1, 1}, 1e-12);  // on the curve: a second point of its tangent
}

TEST(TwoTangentsPoint, CirclesAndFallbacks) {
    auto a = Circle({0, 0}, 1);
    auto b = Circle({6, 0}, 1);
    CDPoint c;
    double r = 0;
    const CDPoint p{3, 4};
    ASSERT_EQ(TwoTangentsPoint({0, 1}, {6, 1}, p, a.get(), b.get(), c, r), 1);
    EXPECT_NEAR(PointDistance(c, p), r, 1e-6);
    EXPECT_NEAR(std::fabs(PointDistance(c, {0, 0}) - r), 1, 1e-5);
    EXPECT_NEAR(std::fabs(PointDistance(c, {6, 0}) - r), 1, 1e-5);

    // The closed construction for touching circles.
    auto t1 = Circle({0, 0}, 1);
    auto t2 = Circle({3, 0}, 2);
    ASSERT_EQ(TouchingCirclesPoint({1, 4}, t1.get(), t2.get(), r, c), 1);
    ExpectNear(c, {1, 2}, 1e-12);  // the diameter from (1, 0) to the point
    EXPECT_NEAR(r, 2, 1e-12);
    EXPECT_EQ(TouchingCirclesPoint({5, 0}, t1.get(), t2.get(), r, c), -1);  // on the centre line
    auto con = Circle({0, 0}, 3);
    EXPECT_EQ(TouchingCirclesPoint({1, 4}, t1.get(), con.get(), r, c), 0);  // concentric
    auto apart = Circle({10, 0}, 1);
    EXPECT_EQ(TouchingCirclesPoint({1, 4}, t1.get(), apart.get(), r, c), -1);
    auto outer = Circle({1, 0}, 2);  // t1 touches it from inside at (-1, 0)
    ASSERT_EQ(TouchingCirclesPoint({0, 5}, outer.get(), t1.get(), r, c), 1);
    ExpectNear(c, (CDPoint{-1, 0} + CDPoint{0, 5}) * 0.5, 1e-12);

    // A line touching a circle, picked so that the iteration does not settle
    // on a circle through p: the circle through the contact point and p.
    auto line = Line({-10, 1}, {10, 1});
    ASSERT_EQ(TwoTangentsPoint({0.6, 0.8}, {3, 1}, {0, 3}, t1.get(), line.get(), c, r), 1);
    EXPECT_NEAR(PointDistance(c, {0, 3}), r, 1e-9);
    EXPECT_NEAR(Gap(line.get(), c), r, 1e-4);
    CElemText text;
    EXPECT_EQ(TwoTangentsPoint({0, 1}, {6, 1}, p, a.get(), &text, c, r), 0);
}

TEST(ThreeTangents, TriangleAndFailures) {
    // The triangle (0,0), (8,0), (0,6): incircle centre (2, 2), radius 2.
    auto l1 = Line({0, 0}, {8, 0});
    auto l2 = Line({8, 0}, {0, 6});
    auto l3 = Line({0, 6}, {0, 0});
    CDPoint c;
    double r = 0;
    ASSERT_EQ(ThreeTangents({3, 0}, {4, 3}, {0, 3}, l1.get(), l2.get(), l3.get(), c, r), 1);
    for (const CElement* e : {static_cast<const CElement*>(l1.get()), static_cast<const CElement*>(l2.get()),
                              static_cast<const CElement*>(l3.get())})
        EXPECT_NEAR(Gap(e, c), r, 1e-5);
    ExpectNear(c, {2, 2}, 1e-5);
    EXPECT_NEAR(r, 2, 1e-5);

    auto p1 = Line({0, 0}, {10, 0});
    auto p2 = Line({0, 2}, {10, 2});
    auto p3 = Line({0, 4}, {10, 4});
    EXPECT_EQ(ThreeTangents({1, 0}, {3, 2}, {5, 4}, p1.get(), p2.get(), p3.get(), c, r), 0);  // parallel
    EXPECT_EQ(ThreeTangents({1, 0}, {2, 0}, {3, 0}, l1.get(), l2.get(), l3.get(), c, r), 0);  // collinear picks

    // A circle whose opposite point is nearer its pick lies inside the solution.
    // x = 0, y = 0 and a small circle at (2, 2): picked on its far side it
    // lies inside the solution, on its near side outside.
    auto small = Circle({2, 2}, 0.5);
    ASSERT_EQ(ThreeTangents({1, 0}, {0, 1}, {2.4, 2.3}, l1.get(), l3.get(), small.get(), c, r), 1);
    EXPECT_NEAR(PointDistance(c, {2, 2}) + 0.5, r, 1e-5);
    EXPECT_NEAR(c.x, r, 1e-5);
    EXPECT_NEAR(c.y, r, 1e-5);
    ASSERT_EQ(ThreeTangents({1, 0}, {0, 1}, {1.6, 1.7}, l1.get(), l3.get(), small.get(), c, r), 1);
    EXPECT_NEAR(PointDistance(c, {2, 2}) - 0.5, r, 1e-5);
    CElemText text;
    EXPECT_EQ(ThreeTangents({3, 0}, {4, 3}, {0, 3}, l1.get(), l2.get(), &text, c, r), 0);
}

}  // namespace
}  // namespace tw
