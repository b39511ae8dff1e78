// Intersections of element pairs through the dispatch, and feet of a point on elements.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "entities/elem_basic.h"
#include "entities/elem_ellipse.h"
#include "entities/elem_fill.h"
#include "entities/elem_guide.h"
#include "entities/elem_list.h"
#include "entities/elem_poly.h"
#include "entities/elem_text.h"
#include "entities/feet.h"
#include "entities/intersect_elements.h"
#include "shapes_fixture.h"

namespace tw {
namespace {

using namespace shapes;

std::vector<CDPoint> Meet(const CElement* a, const CElement* b, int onBoth) {
    unsigned short n = 99;
    CDPoint pts[4];
    const int r = IntersectElements(a, b, &n, pts, onBoth);
    EXPECT_EQ(r, n > 0 ? 1 : 0);
    return {pts, pts + n};
}

TEST(IntersectElements, MixedPairsGiveTheSamePointsWhicheverComesFirst) {
    std::vector<std::unique_ptr<CElement>> kinds;
    kinds.push_back(Line({-6, 0.5}, {6, 1.5}));
    kinds.push_back(Guide({0.5, -6}, {1.5, 6}));
    kinds.push_back(Arc({0.2, 0.1}, 3, -1, 4));
    kinds.push_back(Circle({1, -0.5}, 2.5));
    kinds.push_back(Oval({0, 0}, 4, 2, 0.2));
    kinds.push_back(EArc({0.3, 0.2}, 3.5, 1.5, -0.3, -2, 3));
    int pairsWithPoints = 0;
    for (std::size_t i = 0; i < kinds.size(); ++i) {
        for (std::size_t j = i + 1; j < kinds.size(); ++j) {
            for (int onBoth : {0, 1}) {
                const auto ab = Meet(kinds[i].get(), kinds[j].get(), onBoth);
                const auto ba = Meet(kinds[j].get(), kinds[i].get(), onBoth);
                SCOPED_TRACE(testing::Message() << kinds[i]->GetType() << " x " << kinds[j]->GetType());
                ASSERT_EQ(ab.size(), ba.size());
                for (std::size_t k = 0; k < ab.size(); ++k) {
                    // Two operands of one shape (arc and circle, two ellipses) follow the operands' order.
                    auto shape = [](const CElement* e) {
                        const int t = e->GetType();
                        return t == ELEM_CLINE ? ELEM_LINE : t == ELEM_CIRCLE ? ELEM_ARC : t == ELEM_OVAL ? ELEM_EARC : t;
                    };
                    if (shape(kinds[i].get()) != shape(kinds[j].get())) {
                        EXPECT_EQ(ab[k].x, ba[k].x);
                        EXPECT_EQ(ab[k].y, ba[k].y);
                    }
                }
                pairsWithPoints += ab.empty() ? 0 : 1;
            }
        }
    }
    EXPECT_EQ(pairsWithPoints, 30);
}

TEST(IntersectElements, TangentLineAndCircleGiveTwoEqualPoints) {
    const auto circle = Circle({3, 4}, 2);
    const auto line = Line({0, 6}, {10, 6});
    for (int onBoth : {0, 1}) {
        const auto pts = Meet(line.get(), circle.get(), onBoth);
        ASSERT_EQ(pts.size(), 2u);
        EXPECT_NEAR(pts[0].x, 3, 1e-12);
        EXPECT_EQ(pts[0].y, 6);
        EXPECT_EQ(pts[1].x, pts[0].x);
        EXPECT_EQ(pts[1].y, pts[0].y);
    }
}

TEST(IntersectElements, EllipseAndConcentricCircleGiveFour) {
    const auto oval = Oval({2, 3}, 5, 2, 0.6);
    const auto circle = Circle({2, 3}, 3);
    for (const auto& pts : {Meet(oval.get(), circle.get(), 1), Meet(circle.get(), oval.get(), 1)}) {
        ASSERT_EQ(pts.size(), 4u);
        for (const CDPoint& p : pts) EXPECT_NEAR(PointDistance(p, {2, 3}), 3, 1e-9);
    }
}

TEST(IntersectElements, CrossingAndIdenticalEllipses) {
    const auto e1 = Oval({0, 0}, 5, 2, 0.1), e2 = Oval({0.5, 0.3}, 4, 1.5, 1.3);
    const auto pts = Meet(e1.get(), e2.get(), 1);
    EXPECT_EQ(pts.size(), 4u);
    EXPECT_TRUE(Meet(e1.get(), e1.get(), 0).empty());
}

TEST(IntersectElements, OtherKindsGiveNoPointAndLeaveTheArray) {
    std::vector<std::unique_ptr<CElement>> others;
    auto poly = std::make_unique<CElemPoly>();
    poly->AppendVertex(-10, 0, 0);
    poly->AppendVertex(10, 0, 0);
    others.push_back(std::move(poly));
    others.push_back(std::make_unique<CElemText>());
    others.push_back(std::make_unique<CElemArrow>());
    others.push_back(std::make_unique<CElemFill>());
    others.push_back(std::make_unique<CElemMeasure>());
    others.push_back(std::make_unique<CElemList>());
    const auto line = Line({0, -5}, {0, 5});
    for (const auto& other : others) {
        CDPoint pts[4] = {{7, 7}, {7, 7}, {7, 7}, {7, 7}};
        unsigned short n = 5;
        EXPECT_EQ(IntersectElements(other.get(), line.get(), &n, pts, 0), 0);
        EXPECT_EQ(n, 0);
        EXPECT_EQ(IntersectElements(line.get(), other.get(), &n, pts, 0), 0);
        EXPECT_EQ(IntersectElementsWithGuides(line.get(), other.get(), pts, 1), 0);
        EXPECT_EQ(pts[0].x, 7);
    }
    unsigned short n = 3;
    EXPECT_EQ(IntersectElements(nullptr, line.get(), &n, nullptr, 0), 0);
}

TEST(IntersectElements, GuidelinesAreReadAsTheirSegments) {
    const auto guide = Guide({0, -1}, {0, 1});
    const auto line = Line({-5, 3}, {5, 3});
    CDPoint pts[4];
    EXPECT_EQ(IntersectElementsWithGuides(guide.get(), line.get(), pts, 1), 0);
    ASSERT_EQ(IntersectElementsWithGuides(guide.get(), line.get(), pts, 0), 1);
    EXPECT_DOUBLE_EQ(pts[0].y, 3);
}

TEST(Feet, CircleNearAndFar) {
    const auto circle = Circle({0, 0}, 2);
    struct Case {
        CDPoint p, q;
        CDPoint nearFoot;
        double nearResult;
        CDPoint farFoot;
        double farResult;
        int chosen;
    };
    const Case cases[] = {
        {{5, 0}, {5, 0}, {2, 0}, 3, {-2, 0}, 7, 0},
        {{5, 0}, {-3, 0}, {2, 0}, 5, {-2, 0}, 1, 1},
        {{0, 0}, {0, 5}, {0, 2}, 3, {0, -2}, 7, 0},
        {{0, 0}, {0, 0}, {2, 0}, 2, {2, 0}, 2, 1},
    };
    for (const Case& c : cases) {
        CDPoint foot;
        double aux = 0;
        EXPECT_NEAR(NearFootOnElement(circle.get(), c.p, c.q, foot, aux), c.nearResult, 1e-12);
        EXPECT_NEAR(foot.x, c.nearFoot.x, 1e-12);
        EXPECT_NEAR(foot.y, c.nearFoot.y, 1e-12);
        EXPECT_NEAR(FarFootOnElement(circle.get(), c.p, c.q, foot, aux), c.farResult, 1e-12);
        EXPECT_NEAR(foot.x, c.farFoot.x, 1e-12);
        EXPECT_NEAR(foot.y, c.farFoot.y, 1e-12);
        EXPECT_EQ(ChooseFootOnElement(circle.get(), c.p, c.q, foot, aux), c.chosen);
    }
    CDPoint foot;
    double aux = 0;
    NearFootOnElement(circle.get(), {5, 0}, {5, 0}, foot, aux);
    EXPECT_DOUBLE_EQ(aux, 3);
    FarFootOnElement(circle.get(), {5, 0}, {5, 0}, foot, aux);
    EXPECT_DOUBLE_EQ(aux, 7);
}

TEST(Feet, StraightKindsAndOtherKinds) {
    const auto line = Line({0, 0}, {10, 0});
    const auto guide = Guide({0, 1}, {10, 1});
    CDPoint foot;
    double aux = 0;
    EXPECT_EQ(NearFootOnElement(line.get(), {3, 4}, {0, 0}, foot, aux), 0);
    EXPECT_DOUBLE_EQ(aux, 4);
    EXPECT_DOUBLE_EQ(foot.x, 3);
    EXPECT_EQ(ChooseFootOnElement(line.get(), {3, 4}, {0, 0}, foot, aux), 1);
    EXPECT_DOUBLE_EQ(foot.y, 0);
    NearFootOnElement(guide.get(), {3, 4}, {0, 0}, foot, aux);
    EXPECT_DOUBLE_EQ(aux, 3);
    CElemText text;
    foot = {9, 9};
    aux = 42;
    EXPECT_EQ(NearFootOnElement(&text, {3, 4}, {0, 0}, foot, aux), 0);
    EXPECT_EQ(foot.x, 9);
    EXPECT_EQ(aux, 42);
}

TEST(Feet, EllipseFeetAndCurveParams) {
    const auto oval = Oval({0, 0}, 2, 1, 2 * kPi);
    CDPoint centre{9, 9}, start{9, 9}, end{9, 9};
    double a = 0, b = 0, rot = 1;
    GetCurveParams(oval.get(), &centre, &start, &end, &a, &b, &rot);
    EXPECT_EQ(rot, 0);
    EXPECT_EQ(a, 2);
    EXPECT_EQ(start.x, 9);  // an ellipse writes no start or end
    const auto circle = Circle({1, 1}, 3);
    GetCurveParams(circle.get(), &centre, &start, &end, &a, &b, &rot);
    EXPECT_EQ(start.x, 4);
    EXPECT_EQ(end.y, 1);
    CDPoint foot;
    double aux = 0;
    EXPECT_NEAR(NearFootOnElement(oval.get(), {0, 5}, {0, 5}, foot, aux), 4, 1e-12);
    EXPECT_NEAR(aux, 4, 1e-12);
    // On the minor axis outside the evolute the axis end on the selector's side is the only foot.
    EXPECT_NEAR(FarFootOnElement(oval.get(), {0, 5}, {0, 5}, foot, aux), 4, 1e-12);
    EXPECT_NEAR(foot.y, 1, 1e-12);
    const double far = FarFootOnElement(oval.get(), {3, 0.5}, {3, 0.5}, foot, aux);
    EXPECT_NEAR(far, PointDistance(foot, {3, 0.5}), 1e-12);
    EXPECT_LT(foot.x, 0);
}

}  // namespace
}  // namespace tw

namespace tw {
namespace {

TEST(WrongKind, EveryRoutineAnswersNoResult) {
    const auto line = Line({-5, 0}, {5, 0});
    for (std::int32_t type : {ELEM_LINE, ELEM_ARC, ELEM_CIRCLE, ELEM_OVAL, ELEM_EARC, ELEM_CLINE}) {
        const Impostor fake(type);
        unsigned short n = 9;
        CDPoint pts[4] = {{7, 7}};
        EXPECT_EQ(IntersectElements(&fake, line.get(), &n, pts, 0), 0);
        EXPECT_EQ(n, 0);
        EXPECT_EQ(pts[0].x, 7);
        CDPoint foot{7, 7};
        double aux = 7;
        EXPECT_EQ(NearFootOnElement(&fake, {1, 1}, {1, 1}, foot, aux), 0);
        EXPECT_EQ(foot.x, 7);
        EXPECT_EQ(aux, 7);
        CDPoint centre{7, 7};
        double a = 7;
        GetCurveParams(&fake, &centre, nullptr, nullptr, &a, nullptr, nullptr);
        EXPECT_EQ(centre.x, 7);
        EXPECT_EQ(a, 7);
    }
}

}  // namespace
}  // namespace tw
