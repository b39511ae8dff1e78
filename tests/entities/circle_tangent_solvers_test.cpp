#include "entities/circle_tangent_solvers.h"

#include <gtest/gtest.h>

#include <cmath>

#include "entities/feet.h"
#include "entities/tangent_line.h"
#include "shapes_fixture.h"

namespace tw {
namespace {

using namespace shapes;

TEST(RadiusPointTangent, LineCases) {
    auto line = Line({0, 0}, {10, 0});
    const double s3 = std::sqrt(3.0);
    struct Case {
        CDPoint b, pick, n;
        int result;
        CDPoint centre;
    } cases[] = {
        {{3, 0}, {7, 0}, {7, 0}, 1, {3, 2}},          // b and the pick on the line
        {{3, 5}, {0, 0}, {0, 0}, 0, {}},              // too far from the line for radius 2
        {{3, 3}, {0, 0}, {0, 0}, 1, {3 - s3, 2}},     // midpoint start
        {{3, 3}, {7, 0}, {7, 0}, 1, {3 + s3, 2}},
        {{3, 1}, {0, 0}, {0, 0}, 1, {3 - s3, 2}},     // the far-side start is dropped
        {{3, 0}, {5, -4}, {5, 0}, 1, {3, -2}},        // b on the line, pick off it: the pick's side
    };
    for (const Case& c : cases) {
        CDPoint out{-99, -99};
        ASSERT_EQ(RadiusPointTangentLine(2, c.pick, c.b, c.n, line.get(), out), c.result) << c.b.x << "," << c.b.y;
        if (c.result) ExpectNear(out, c.centre, 1e-5);
    }
    // n and b exactly 2r apart: their midpoint at once.
    CDPoint out;
    ASSERT_EQ(RadiusPointTangentLine(2, {0, 0}, {0, 4}, {0, 0}, line.get(), out), 1);
    ExpectNear(out, {0, 2}, 1e-12);
    // A guideline is the line through its two points.
    auto guide = Guide({0, 0}, {1, 0});
    ASSERT_EQ(RadiusPointTangentLine(2, {0, 0}, {3, 3}, {0, 0}, guide.get(), out), 1);
    ExpectNear(out, {3 - s3, 2}, 1e-5);
}

TEST(RadiusPointTangent, CircleAndEllipse) {
    auto circle = Circle({0, 0}, 5);
    CDPoint out;
    ASSERT_EQ(RadiusPointTangentCircle(1, {5, 0}, {5, 0}, {5, 0}, circle.get(), out), 1);
    ExpectNear(out, {6, 0}, 1e-12);
    // General case: the result touches the circle and passes through b.
    ASSERT_EQ(RadiusPointTangentCircle(2, {0, 5}, {3, 6}, {0, 5}, circle.get(), out), 1);
    EXPECT_NEAR(PointDistance(out, {3, 6}), 2, 1e-4);
    const double d = PointDistance(out, {0, 0});
    EXPECT_TRUE(std::fabs(d - 7) < 1e-4 || std::fabs(d - 3) < 1e-4) << d;

    auto oval = Oval({0, 0}, 4, 2, 0);
    ASSERT_EQ(RadiusPointTangentEllipse(1, {0, 2}, {0, 2}, {0, 2}, oval.get(), out), 1);
    ExpectNear(out, {0, 3}, 1e-12);
    ASSERT_EQ(RadiusPointTangentEllipse(1, {4, 0}, {4.5, 1}, {4, 0}, oval.get(), out), 1);
    EXPECT_NEAR(PointDistance(out, {4.5, 1}), 1, 1e-4);
    CDPoint foot;
    double aux = 0;
    NearFootOnElement(oval.get(), out, out, foot, aux);
    EXPECT_NEAR(aux, 1, 1e-4);
}

TEST(RadiusPointTangent, OtherKindsHaveNoSolution) {
    auto circle = Circle({0, 0}, 5);
    auto line = Line({0, 0}, {10, 0});
    CElemText text;
    CDPoint out{7, 7};
    EXPECT_EQ(RadiusPointTangentLine(1, {5, 0}, {5, 1}, {5, 0}, circle.get(), out), 0);
    EXPECT_EQ(RadiusPointTangentCircle(1, {5, 0}, {5, 1}, {5, 0}, line.get(), out), 0);
    EXPECT_EQ(RadiusPointTangentEllipse(1, {5, 0}, {5, 1}, {5, 0}, circle.get(), out), 0);
    EXPECT_EQ(RadiusPointTangentCircle(1, {5, 0}, {5, 1}, {5, 0}, &text, out), 0);
    EXPECT_EQ(RadiusPointTangentLine(1, {5, 0}, {5, 1}, {5, 0}, nullptr, out), 0);
    EXPECT_EQ(out.x, 7);
    EXPECT_TRUE(CentreTangentEllipse({1, 1}, {0, 0}, circle.get()).empty());
    EXPECT_TRUE(TangentPointsToEllipse({9, 9}, {0, 0}, &text).empty());
}

TEST(EllipseTangents, FeetAndTangentPoints) {
    auto oval = Oval({0, 0}, 4, 2, 0);
    auto feet = CentreTangentEllipse({1, 0.5}, {4, 0}, oval.get());
    ASSERT_EQ(feet.size(), 2u);
    EXPECT_GT(feet[0].x, 0);  // nearest the cursor
    EXPECT_LT(feet[1].x, 0);

    const CDPoint p{8, 0};
    auto t = TangentPointsToEllipse(p, {3, 2}, oval.get());
    ASSERT_EQ(t.size(), 1u);
    // On the ellipse, on the upper side picked, with the tangent there through p.
    EXPECT_NEAR(t[0].x * t[0].x / 16 + t[0].y * t[0].y / 4, 1, 1e-6);
    EXPECT_GT(t[0].y, 0);
    EXPECT_NEAR(t[0].x, 2, 1e-5);  // tangent from (8, 0): x = a^2 / 8
    auto lower = TangentPointsToEllipse(p, {3, -2}, oval.get());
    ASSERT_EQ(lower.size(), 1u);
    EXPECT_LT(lower[0].y, 0);

    // p on the ellipse: a second point of the tangent there, 10 further in x.
    auto on = TangentPointsToEllipse({0, 2}, {0, 2}, oval.get());
    ASSERT_EQ(on.size(), 1u);
    ExpectNear(on[0], {4, 2}, 1e-12);
    const CDPoint q = OnEllipse({0, 0}, 4, 2, 0, 0.8);
    on = TangentPointsToEllipse(q, q, oval.get());
    ASSERT_EQ(on.size(), 1u);
    EXPECT_NEAR(on[0].x, q.x + 10, 1e-9);
    EXPECT_TRUE(TangentPointsToEllipse({0, 0}, {4, 0}, oval.get()).empty());  // p at the centre
}

TEST(GuideTangent, TwoCircles) {
    auto c1 = Circle({0, 0}, 1);
    auto c2 = Circle({5, 0}, 1);
    CDPoint out[2];
    // Both picked on their upper halves (smaller y): the outer tangent there.
    ASSERT_EQ(GuideTangent({0, -1}, {5, -1}, c1.get(), c2.get(), out), 2);
    ExpectNear(out[0], {0, -1}, 1e-6);
    ExpectNear(out[1], {5, -1}, 1e-6);
    // Picked on opposite halves: a crossing tangent, through the midpoint.
    ASSERT_EQ(GuideTangent({0, -1}, {5, 1}, c1.get(), c2.get(), out), 2);
    EXPECT_NEAR(PointDistance(out[0], {0, 0}), 1, 1e-6);
    EXPECT_NEAR(PointDistance(out[1], {5, 0}), 1, 1e-6);
    EXPECT_LT(out[0].y, 0);
    EXPECT_GT(out[1].y, 0);
    EXPECT_NEAR(CrossProduct(out[1] - out[0], CDPoint{2.5, 0} - out[0]), 0, 1e-5);

    auto inner = Circle({0, 0}, 3);
    EXPECT_EQ(GuideTangent({0, -1}, {0, -3}, c1.get(), inner.get(), out), 0);  // concentric
    auto line = Line({0, 0}, {1, 0});
    EXPECT_EQ(GuideTangent({0, -1}, {0, 0}, c1.get(), line.get(), out), 0);
}

TEST(GuideTangent, TouchingCurvesGiveTheirCommonTangent) {
    auto c1 = Circle({0, 0}, 1);
    auto c2 = Circle({3, 0}, 2);  // touches c1 at (1, 0)
    CDPoint out[2] = {{2, 0}, {0.5, 0}};
    ASSERT_EQ(TouchTangentLine(c1.get(), c2.get(), out), 1);
    ExpectNear(out[0], {1, 0}, 1e-12);
    EXPECT_NEAR(out[1].x, 1, 1e-12);  // the vertical tangent at (1, 0)
    EXPECT_GT(std::fabs(out[1].y), 0.5);

    auto far1 = Circle({0, 0}, 1);
    auto far2 = Circle({10, 0}, 1);
    CDPoint none[2] = {{0, 0}, {0, 0}};
    EXPECT_EQ(TouchTangentLine(far1.get(), far2.get(), none), 0);
}

}  // namespace
}  // namespace tw
