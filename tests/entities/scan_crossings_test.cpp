// Element parameters and the crossings of scan lines with elements and loops.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "entities/crossing_list.h"
#include "entities/elem_basic.h"
#include "entities/elem_ellipse.h"
#include "entities/elem_guide.h"
#include "entities/elem_list.h"
#include "entities/elem_param.h"
#include "entities/elem_poly.h"
#include "entities/elem_text.h"
#include "entities/scan_crossings.h"
#include "shapes_fixture.h"

namespace tw {
namespace {

using namespace shapes;

// Checks how a point maps to a parameter on an element, how far apart two parameters are, and
// where a horizontal scan line meets elements and closed loops. Elements are built by hand, either
// alone or in a list that owns them, and then passed to the free functions under test. In the
// expected crossings, direction 1 marks a path running towards smaller y and -1 one towards larger
// y, while 2 and -2 mark a touch. The ray and loop tests build on these single-element results,
// adding rules for shared vertices, owners and order by x.
CElemLine* AddLine(CElemList& list, CDPoint a, CDPoint b) {
    auto e = std::make_unique<CElemLine>();
    e->m_start = a;
    e->m_end = b;
    CElemLine* raw = e.get();
    list.AddElement(std::move(e));
    return raw;
}

// Two slots are enough because a line, circle or ellipse meets a horizontal line at most twice.
// The returned count bounds the copy, so zero crossings give an empty vector.
std::vector<ScanCrossing> Crossings(const CElement* e, double y) {
    ScanCrossing out[2];
    const int n = ElementScanCrossings(e, y, out);
    return {out, out + n};
}

TEST(ElementParam, ParametersOfEachKind) {
    const auto arc = ArcThrough({1, 1}, 2, {3, 1}, {1, 3}, 1);
    // Only the direction from the centre (1, 1) matters, not the distance: the point is straight
    // towards smaller y, and -pi/2 is reported as 3 pi/2.
    EXPECT_NEAR(ElementParamAt(arc.get(), {1, -5}), 3 * kPi / 2, 1e-12);
    CElemLine line;
    line.m_start = {0, 0};
    line.m_end = {10, 0};
    // The point is projected onto the line, so its y of 7 drops out and 2.5 / 10 remains.
    EXPECT_DOUBLE_EQ(ElementParamAt(&line, {2.5, 7}), 0.25);
    CElemOval oval;
    oval.m_rx = 2;
    oval.m_ry = 1;
    oval.m_rotation = kPi / 2;
    // The angle is measured from the rotated major axis, so after a quarter turn (0, 2) is the
    // major axis end and has parameter 0.
    EXPECT_NEAR(ElementParamAt(&oval, {0, 2}), 0, 1e-12);
    EXPECT_NEAR(ElementParamAt(&oval, {-1, 0}), kPi / 2, 1e-12);
    CElemText text;
    EXPECT_EQ(ElementParamAt(&text, {1, 1}), 0);
}

TEST(ElementParam, OffsetsInEitherDirection) {
    CElemCirc circle;
    circle.m_radius = 1;
    EXPECT_DOUBLE_EQ(ElementParamOffset(&circle, 1, 0, nullptr), 2 * kPi);
    const CDPoint up{0, 1};
    // Direction 1 takes the given parameter minus the point's, and 0 the reverse. Here 0 - pi/2 is
    // negative and gains a full turn, giving 3 pi/2.
    EXPECT_NEAR(ElementParamOffset(&circle, 1, 0, &up), 3 * kPi / 2, 1e-12);
    EXPECT_NEAR(ElementParamOffset(&circle, 0, 0, &up), kPi / 2, 1e-12);
    CElemLine line;
    line.m_end = {4, 0};
    const CDPoint mid{1, 0};
    // The point lies a quarter of the way along, so the result is 0.75 - 0.25. A line is not
    // periodic, which is why the opposite direction stays negative.
    EXPECT_DOUBLE_EQ(ElementParamOffset(&line, 1, 0.75, &mid), 0.5);
    EXPECT_DOUBLE_EQ(ElementParamOffset(&line, 0, 0.75, &mid), -0.5);  // not wrapped
    // An arc reads the direction against its own direction word.
    auto arc = ArcThrough({0, 0}, 1, {1, 0}, {0, 1}, 1);
    EXPECT_NEAR(ElementParamOffset(arc.get(), 1, kPi, &up), kPi / 2, 1e-12);
    arc->m_direction = 0;
    // With the arc's own direction word at 0 the two senses swap, so argument 0 now gives pi -
    // pi/2, as argument 1 did before.
    EXPECT_NEAR(ElementParamOffset(arc.get(), 0, kPi, &up), kPi / 2, 1e-12);
    EXPECT_NEAR(ElementParamOffset(arc.get(), 1, kPi / 2 + 5e-7, &up), -5e-7, 1e-15);  // within 1e-6: unwrapped
    CElemText text;
    EXPECT_EQ(ElementParamOffset(&text, 1, 1, &up), 0);
}

TEST(ElementParam, ArcAnglesAndStartPoints) {
    auto arc = ArcThrough({0, 0}, 1, {1, 0}, {1, 0}, 1);
    double s = 0, e = 0;
    // Coincident end points are ambiguous, and the last argument settles it: 1 makes them a full
    // turn, 0 an arc of no length.
    EXPECT_EQ(ArcAngles(arc.get(), &s, &e, 1), 1);
    EXPECT_DOUBLE_EQ(e - s, 2 * kPi);
    EXPECT_EQ(ArcAngles(arc.get(), &s, &e, 0), 0);
    EXPECT_DOUBLE_EQ(e, s);
    arc->m_end = {0, 1};
    arc->m_direction = 0;  // from the end to the start through increasing angles
    ArcAngles(arc.get(), &s, &e, 1);
    EXPECT_NEAR(s, kPi / 2, 1e-12);
    // The start point's angle is 0, but a full turn is added so that the second angle stays above
    // the first.
    EXPECT_NEAR(e, 2 * kPi, 1e-12);
    CElemCirc circle;
    // A marker value: for an element that is not an arc the call must return 0 and leave the
    // outputs alone.
    s = 7;
    EXPECT_EQ(ArcAngles(&circle, &s, &e, 1), 0);
    EXPECT_EQ(s, 7);
    // The result points into the element itself, so it is valid only as long as the arc is.
    EXPECT_EQ(GetStartPoint(arc.get()), &arc->m_start);
    EXPECT_EQ(GetStartPoint(&circle), nullptr);
}

TEST(ScanCrossings, CircleTouchAndBand) {
    CElemCirc c;
    c.m_center = {5, 5};
    c.m_radius = 2;
    auto touch = Crossings(&c, 7);
    ASSERT_EQ(touch.size(), 1u);
    // A touch yields one entry with a doubled direction, negative at the largest y and positive at
    // the smallest.
    EXPECT_EQ(touch[0].direction, -2);
    auto top = Crossings(&c, 3);
    ASSERT_EQ(top.size(), 1u);
    EXPECT_EQ(top[0].direction, 2);
    // Just outside the circle, rounding must not lose the contact. It becomes two opposite
    // crossings at the same x, with y pulled back to 7, whereas 0.001 further out is a miss.
    auto band = Crossings(&c, 7 + 1e-11);
    ASSERT_EQ(band.size(), 2u);
    EXPECT_EQ(band[0].x, 5);
    EXPECT_EQ(band[0].direction, 1);
    EXPECT_EQ(band[1].direction, -1);
    EXPECT_EQ(band[0].y, 7);
    EXPECT_TRUE(Crossings(&c, 7.001).empty());
    auto across = Crossings(&c, 5);
    ASSERT_EQ(across.size(), 2u);
    EXPECT_EQ(across[0].x, 3);
    EXPECT_EQ(across[1].x, 7);
}

TEST(ScanCrossings, ArcEndPointAllowance) {
    // Quarter arc from angle 0 to pi/2 (y >= 0 side); its end (0, 2) lies on y = 2.
    const double eps = 4e-6;
    auto arc = ArcThrough({0, 0}, 2, {2, 0}, {2 * std::cos(kPi / 2 - eps), 2 * std::sin(kPi / 2 - eps)}, 1);
    auto at = Crossings(arc.get(), 2 * std::sin(kPi / 2 - eps));
    // At this height the full circle is met at x of about 8e-6 on either side of the axis. The arc
    // ends at the right-hand point and the left one lies 8e-6 radians past that end, so one
    // crossing is expected.
    EXPECT_EQ(at.size(), 1u);
    auto mid = Crossings(arc.get(), 1);
    ASSERT_EQ(mid.size(), 1u);
    // The full circle is met at x = +-sqrt(3), and the quarter arc holds only the positive one, at
    // angle pi/6.
    EXPECT_GT(mid[0].x, 0);
    EXPECT_EQ(mid[0].direction, -1);  // increasing angle runs towards +y on the right
    arc->m_direction = 0;
    mid = Crossings(arc.get(), 1);
    ASSERT_EQ(mid.size(), 1u);
    EXPECT_LT(mid[0].x, 0);  // now the other three quarters
}

TEST(ScanCrossings, KindsWithoutCrossingsAndGuidelines) {
    CElemPoly poly;
    poly.AppendVertex(0, 0, 0);
    poly.AppendVertex(0, 10, 0);
    // The polyline's segment does span y = 5, but polylines yield nothing here.
    EXPECT_TRUE(Crossings(&poly, 5).empty());
    CElemText text;
    EXPECT_TRUE(Crossings(&text, 5).empty());
    CElemCLine guide;
    guide.m_p1 = {0, 0};
    guide.m_p2 = {0, 10};
    EXPECT_EQ(Crossings(&guide, 5).size(), 1u);
    // A guideline is treated as the segment between its two points, so y = 11 lies beyond its end.
    EXPECT_TRUE(Crossings(&guide, 11).empty());
}

TEST(ScanCrossings, EllipseAndEllipticArc) {
    CElemOval oval;
    oval.m_center = {0, 0};
    oval.m_rx = 4;
    oval.m_ry = 2;
    oval.m_rotation = 0.3;
    auto c = Crossings(&oval, 0.5);
    ASSERT_EQ(c.size(), 2u);
    EXPECT_LT(c[0].x, c[1].x);
    EXPECT_EQ(c[0].direction, 1);
    CElemEArc half;
    half.m_rx = 4;
    half.m_ry = 2;
    half.m_start = {4, 0};
    half.m_end = {-4, 0};
    half.m_direction = 1;  // through increasing angles: the y > 0 half
    // The ellipse is met at x = +-3.46, both on this half. Flipping the direction word below
    // selects the other half with the same end points.
    EXPECT_EQ(Crossings(&half, 1).size(), 2u);
    EXPECT_TRUE(Crossings(&half, -1).empty());
    half.m_direction = 0;
    EXPECT_EQ(Crossings(&half, -1).size(), 2u);
}

TEST(ScanCrossings, RayTakesCrossingsStrictlyRightOfThePoint) {
    CElemList list;
    AddLine(list, {10, 0}, {10, 20});
    AddLine(list, {12, 0}, {14, 10});   // ends on the ray from smaller y
    AddLine(list, {5, 0}, {5, 20});     // exactly at p.x
    AddLine(list, {30, 20}, {30, 0});
    AddLine(list, {18, 10}, {25, 10});  // along the ray
    std::vector<CElement*> items;
    for (int i = 0; i < list.GetCount(); ++i) items.push_back(list.GetAt(i));
    // The reversed order shows that the result is sorted by x, and that the owner is the index
    // into items, not the position in this array.
    const int indices[5] = {4, 3, 2, 1, 0};
    CCrossingList crossings;
    ASSERT_EQ(ScanLineCrossings({5, 10}, items.data(), 5, indices, &crossings), 1);
    // Only the lines at x = 10 and x = 30 remain. The second line merely ends on the ray, the
    // third is not strictly right of the point, and the fifth runs along it.
    ASSERT_EQ(crossings.GetCount(), 2);
    EXPECT_EQ(crossings.GetAt(0).owner, 0);
    EXPECT_EQ(crossings.GetAt(0).direction, -1);
    EXPECT_EQ(crossings.GetAt(1).owner, 3);
    EXPECT_EQ(crossings.GetAt(1).direction, 1);
    CCrossingList none;
    EXPECT_EQ(ScanLineCrossings({40, 10}, items.data(), 5, indices, &none), 0);
}

// Where the ray meets a vertex of two lines, the vertex counts for the line
// whose other end has the larger y: once where the outline passes through
// the ray, twice or not at all where it only touches it.
TEST(ScanCrossings, RayCountsAVertexByTheHalfOpenRule) {
    struct Case {
        const char* what;
        CDPoint a, v, b;  // the lines a->v and v->b
        std::vector<int> owners;
    };
    const Case cases[] = {
        {"passing down", {20, 0}, {20, 10}, {20, 20}, {1}},
        {"passing up", {20, 20}, {20, 10}, {20, 0}, {0}},
        {"passing down at a corner", {15, 0}, {20, 10}, {15, 20}, {1}},
        {"touching from larger y", {15, 20}, {20, 10}, {25, 20}, {0, 1}},
        {"touching from smaller y", {15, 0}, {20, 10}, {25, 0}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CElemList list;
        AddLine(list, c.a, c.v);
        AddLine(list, c.v, c.b);
        std::vector<CElement*> items{list.GetAt(0), list.GetAt(1)};
        const int indices[2] = {0, 1};
        CCrossingList crossings;
        // The return value tells whether anything was found, not how many, so two crossings still
        // give 1.
        EXPECT_EQ(ScanLineCrossings({5, 10}, items.data(), 2, indices, &crossings), c.owners.empty() ? 0 : 1);
        std::vector<int> owners;
        for (int i = 0; i < crossings.GetCount(); ++i) {
            owners.push_back(crossings.GetAt(i).owner);
            // The vertex has x = 20 in every case, so a different value would mean a crossing
            // taken elsewhere on a line.
            EXPECT_EQ(crossings.GetAt(i).x, 20);
        }
        EXPECT_EQ(owners, c.owners);
    }
}

TEST(ScanCrossings, DiamondLoop) {
    CElemList list;
    AddLine(list, {5, 0}, {10, 5});
    AddLine(list, {10, 5}, {5, 10});
    AddLine(list, {5, 10}, {0, 5});
    AddLine(list, {0, 5}, {5, 0});
    const int counts[1] = {4};
    // The call below gets no capacity, so the caller must provide enough room.
    std::vector<ScanCrossing> out(3 * 4 + 3);
    // The scan line runs through the corners (0, 5) and (10, 5), each shared by two lines, and
    // each corner must count once.
    ASSERT_EQ(ScanLineCrossingsLoops(&list, 1, counts, 5, out.data()), 2);
    EXPECT_EQ(out[0].x, 0);
    EXPECT_EQ(out[0].direction, 1);
    EXPECT_EQ(out[1].x, 10);
    EXPECT_EQ(out[1].direction, -1);
    EXPECT_EQ(ScanLineCrossingsLoops(&list, 1, counts, 0, out.data()), 0);  // through the top vertex
    EXPECT_EQ(ScanLineCrossingsLoops(&list, 1, counts, 2.5, out.data()), 2);
    // A loop that claims more elements than the list holds yields nothing.
    const int tooMany[1] = {9};
    EXPECT_EQ(ScanLineCrossingsLoops(&list, 1, tooMany, 5, out.data()), 0);
}

TEST(ScanCrossings, LoopsWithGapsAndSeveralLoops) {
    CElemList list;
    // Loop 0: three sides of a square, closed by the gap from (0, 10) back to (0, 0).
    AddLine(list, {0, 0}, {10, 0});
    AddLine(list, {10, 0}, {10, 10});
    AddLine(list, {10, 10}, {0, 10});
    // Loop 1: a circle on its own.
    auto circle = std::make_unique<CElemCirc>();
    circle->m_center = {20, 5};
    circle->m_radius = 2;
    list.AddElement(std::move(circle));
    // The counts split the list in order: the first three elements form loop 0 and the next one
    // loop 1.
    const int counts[2] = {3, 1};
    std::vector<ScanCrossing> out(3 * 4 + 3);
    ASSERT_EQ(ScanLineCrossingsLoops(&list, 2, counts, 5, out.data()), 4);
    // The crossing at x = 0 lies on no element; it comes from the gap that closes the square. The
    // owners below are loop indices, so the circle, element 3, reports 1.
    const double xs[4] = {0, 10, 18, 22};
    const int owners[4] = {0, 0, 1, 1};
    for (int i = 0; i < 4; ++i) {
        EXPECT_DOUBLE_EQ(out[static_cast<std::size_t>(i)].x, xs[i]) << i;
        EXPECT_EQ(out[static_cast<std::size_t>(i)].owner, owners[i]) << i;
    }
}

TEST(CrossingList, TakesOnlyPassagesInOrder) {
    CCrossingList list;
    const ScanCrossing first[3] = {{1, 0, 0, 1}, {4, 0, 0, 2}, {6, 0, 0, -1}};
    const ScanCrossing second[2] = {{1, 0, 0, -1}, {3, 0, 0, 1}};
    list.AddCrossings(7, 3, first);
    list.AddCrossings(8, 2, second);
    ASSERT_EQ(list.GetCount(), 4);
    // The touch at x = 4 is dropped because its direction is 2. Both lists have an entry at x = 1,
    // and the one added first stays first.
    const int owners[4] = {7, 8, 8, 7};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(list.GetAt(i).owner, owners[i]);
}

}  // namespace
}  // namespace tw

namespace tw {
namespace {

TEST(WrongKind, ParametersAndCrossingsOfAnElementOfAnotherClass) {
    for (std::int32_t type : {ELEM_LINE, ELEM_ARC, ELEM_CIRCLE, ELEM_OVAL, ELEM_EARC, ELEM_CLINE}) {
        Impostor fake(type);
        EXPECT_EQ(ElementParamAt(&fake, {1, 1}), 0);
        // The class must be checked as well as the type code, since reading line or arc data from
        // this object would run past its end.
        EXPECT_EQ(GetStartPoint(&fake), nullptr);
        EXPECT_EQ(ArcAngles(&fake, nullptr, nullptr, 1), 0);
        EXPECT_TRUE(Crossings(&fake, 0).empty());
        CElement* items[1] = {&fake};
        const int index = 0;
        CCrossingList list;
        // The ray starts inside the element's box of -100 to 100, so the bounds alone cannot rule
        // it out.
        EXPECT_EQ(ScanLineCrossings({-50, 0}, items, 1, &index, &list), 0);
    }
}

}  // namespace
}  // namespace tw
