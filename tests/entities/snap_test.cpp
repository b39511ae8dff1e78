// Snapping: the kinds' key points and nearest points, the list queries and
// the object snap under the point-mode flags and the search area.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "entities/elem_fill.h"
#include "entities/pick_tolerance.h"
#include "entities/services.h"
#include "settings/active_document.h"
#include "entities/snap.h"
#include "fixtures.h"

namespace tw {
namespace {

using testing::Add;

// Exercises the nearest-point queries of elements and lists, and the snap that picks one target
// from key points, vertices, intersections and points on elements. The list queries ask the active
// document which layers are visible, while the snap takes its own array of layer switches, so the
// fixture supplies both. Pick tolerance, entity settings and document source are global, which is
// why they are reset around each test. A snap returns the flag of the kind it found, or 0, and
// writes the chosen point to the shared output.
class VisibleDocument : public settings::ActiveDocument {
public:
    std::uint64_t hidden = 0;
    int LayerCount() const override { return 64; }
    // A set bit hides the layer of that number. The range test must come before the shift, because
    // shifting a 64-bit value by 64 or more is undefined.
    bool LayerVisible(int layer) const override { return layer >= 0 && layer < 64 && !((hidden >> layer) & 1); }
};

CElemLine* AddLine(CElemList& list, CDPoint a, CDPoint b, int layer = 0) {
    auto* e = Add<CElemLine>(list, layer, 0, 0);
    e->m_start = a;
    e->m_end = b;
    return e;
}

CElemPoly* AddPoly(CElemList& list, std::initializer_list<CDPoint> pts) {
    auto* e = Add<CElemPoly>(list, 0, 0, 0);
    for (const CDPoint& p : pts) e->AppendVertex(p.x, p.y, 1);
    return e;
}

CElemCLine* AddGuide(CElemList& list, CDPoint a, CDPoint b) {
    auto* e = Add<CElemCLine>(list, 0, 0, 0);
    e->m_p1 = a;
    e->m_p2 = b;
    return e;
}

class SnapTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetPickTolerance();
        ResetEntitySettings();
        settings::SetActiveDocumentSource([this] { return &doc; });
        std::memset(layers, 1, sizeof layers);
    }
    void TearDown() override {
        // The source captures this fixture and returns the address of its member, so it must be
        // removed before the fixture is destroyed.
        settings::SetActiveDocumentSource(nullptr);
        ResetEntitySettings();
        ResetPickTolerance();
    }
    // Guidelines are switched on here; a test that wants them off calls the list directly.
    int Snap(int flags, CDPoint p, const CElement* extra = nullptr) {
        return list.SnapToElements(flags, p, &out, layers, 1, extra);
    }

    VisibleDocument doc;
    CElemList list;
    std::uint8_t layers[64];
    CDPoint out;
};

TEST_F(SnapTest, KeyPointsOfEachKind) {
    CElemCirc circle;
    circle.m_center = {1, 2};
    circle.m_radius = 3;
    CDPoint pts[5];
    // A null buffer asks only for the count, so a caller can size its array before the filling
    // call.
    ASSERT_EQ(circle.GetKeyPoints(nullptr), 5);
    circle.GetKeyPoints(pts);
    const CDPoint circleKeys[5] = {{1, 2}, {-2, 2}, {1, 5}, {4, 2}, {1, -1}};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(pts[i].x, circleKeys[i].x) << i;
        EXPECT_EQ(pts[i].y, circleKeys[i].y) << i;
    }
    CElemOval oval;
    oval.m_rx = 2;
    oval.m_ry = 1;
    oval.GetKeyPoints(pts);
    EXPECT_EQ(pts[1].x, -2);  // rotation 0: (cx - a, cy) first
    oval.m_rotation = kPi / 2;
    oval.GetKeyPoints(pts);
    EXPECT_NEAR(pts[1].y, 2, 1e-15);  // centre + a (cos, sin)
    EXPECT_NEAR(pts[2].x, -1, 1e-15);
    CElemPoly poly;
    EXPECT_EQ(poly.GetKeyPoints(nullptr), 0);
    CElemText text;
    CElemFill fill;
    EXPECT_EQ(text.GetKeyPoints(nullptr), 0);
    EXPECT_EQ(fill.GetKeyPoints(nullptr), 0);
}

TEST_F(SnapTest, NearestPointsOfEachKind) {
    CElement* who = nullptr;
    CDPoint q;
    double d = 0;
    CElemArc arc;  // counter-clockwise on the screen from (2, 0) to (0, -2): the y < 0 quarter
    arc.m_radius = 2;
    arc.m_start = {2, 0};
    arc.m_end = {0, -2};
    ASSERT_EQ(arc.NearestPoint({3, -3}, &who, &q, &d), 1);
    EXPECT_EQ(who, &arc);
    EXPECT_NEAR(q.x, std::sqrt(2.0), 1e-12);
    EXPECT_NEAR(d, PointDistanceSq(q, {3, -3}), 1e-12);
    // The direction to this point lies outside the sweep, and the arc reports failure instead of
    // falling back to an end point.
    EXPECT_EQ(arc.NearestPoint({-3, 3}, &who, &q, &d), 0);
    CElemEArc earc;  // the sweep plays no part
    earc.m_rx = 4;
    earc.m_ry = 2;
    earc.m_start = {4, 0};
    earc.m_end = {0, -2};
    ASSERT_EQ(earc.NearestPoint({0, 5}, &who, &q, &d), 1);
    EXPECT_NEAR(q.y, 2, 1e-12);
    // Distances are squared: from (0, 5) to (0, 2) is 3, reported as 9.
    EXPECT_NEAR(d, 9, 1e-12);
    ASSERT_EQ(earc.NearestEndPoint({3.5, 0.5}, &who, &q, &d), 1);
    EXPECT_EQ(q.x, 4);
    CElemPoly poly;
    EXPECT_EQ(poly.NearestPoint({0, 0}, &who, &q, &d), 0);
    EXPECT_EQ(poly.NearestEndPoint({0, 0}, &who, &q, &d), 0);
    poly.AppendVertex(0, 0, 0);
    poly.AppendVertex(10, 0, 0);
    poly.AppendVertex(10, 10, 0);
    ASSERT_EQ(poly.NearestPoint({5, 3}, &who, &q, &d), 1);
    EXPECT_EQ(q.y, 0);
    poly.SetOpen(0);
    ASSERT_EQ(poly.NearestPoint({3, 4}, &who, &q, &d), 1);  // the closing segment
    // The closing segment runs from (10, 10) to (0, 0), and (3, 4) projects onto it at (3.5, 3.5).
    EXPECT_NEAR(q.x, 3.5, 1e-12);
    CElemFill fill;
    EXPECT_EQ(fill.NearestPoint({0, 0}, &who, &q, &d), 0);
    auto loop = std::make_unique<CElemFillLoop>();
    loop->m_pts = {{0, 0}, {4, 0}, {4, 4}, {0, 0}};
    fill.AddLoop(std::move(loop));
    ASSERT_EQ(fill.NearestEndPoint({3.9, 3}, &who, &q, &d), 1);
    EXPECT_EQ(q.y, 4);
    ASSERT_EQ(fill.NearestPoint({2, -1}, &who, &q, &d), 1);
    EXPECT_EQ(q.y, 0);
    CElemText text;
    EXPECT_EQ(text.NearestPoint({0, 0}, &who, &q, &d), 0);
}

TEST_F(SnapTest, ListQueriesKeepTheFirstOfEqualsAndFilterGuidelines) {
    CElemLine* a = AddLine(list, {0, 0}, {10, 0});
    AddLine(list, {0, 2}, {10, 2});
    CElemCLine* guide = AddGuide(list, {0, 1.5}, {10, 1.5});
    CElement* who = nullptr;
    CDPoint q;
    double d = 0;
    ASSERT_EQ(list.NearestPoint({5, 1}, &who, &q, &d), 1);
    // The guideline is 0.5 away and both lines are 1 away.
    EXPECT_EQ(who, guide);
    // Filter 1 leaves guidelines out, 2 takes nothing else, and 0 admits both.
    ASSERT_EQ(list.NearestPointFiltered({5, 1}, &who, &q, &d, 1), 1);
    EXPECT_EQ(who, a);  // equal distance: the first
    ASSERT_EQ(list.NearestPointFiltered({5, 1}, &who, &q, &d, 2), 1);
    EXPECT_EQ(who, guide);
    ASSERT_EQ(list.NearestEndPoint({9, 0.5}, &who, &q, &d), 1);
    EXPECT_EQ(who, a);
    EXPECT_EQ(q.x, 10);
    doc.hidden = 1;  // layer 0: only the guideline remains with filter 0
    ASSERT_EQ(list.NearestPointFiltered({5, 1}, &who, &q, &d, 0), 1);
    // The guideline is on hidden layer 0 as well, so layer visibility does not apply to guidelines
    // in this query.
    EXPECT_EQ(who, guide);
    EXPECT_EQ(list.NearestPointFiltered({5, 1}, &who, &q, &d, 1), 0);
    EXPECT_EQ(who, nullptr);
    settings::SetActiveDocumentSource(nullptr);
    // A stale pointer is put in so that the null check below proves the filtered query clears it
    // on failure.
    who = a;
    EXPECT_EQ(list.NearestPoint({5, 1}, &who, &q, &d), 0);
    EXPECT_EQ(list.NearestPointFiltered({5, 1}, &who, &q, &d, 0), 0);
    EXPECT_EQ(who, nullptr);
}

TEST_F(SnapTest, FreeFlagsAndNoLayers) {
    AddLine(list, {0, 0}, {10, 0});
    const CDPoint p{0.5, 0.5};
    EXPECT_EQ(Snap(0, p), 0);
    // Flag 1 accepts the point itself. It is the fallback when nothing is in reach, as the next
    // call with flags 3 shows.
    EXPECT_EQ(Snap(1, p), 1);
    EXPECT_EQ(out.x, p.x);
    EXPECT_EQ(Snap(3, {50, 50}), 1);
    EXPECT_EQ(out.x, 50);
    // Without layer switches the snap fails, but the output still receives the input point.
    EXPECT_EQ(list.SnapToElements(2, p, &out, nullptr, 1, nullptr), 0);
    EXPECT_EQ(out.y, p.y);
    EXPECT_EQ(GetPickTolerance(), 2.0);
    EXPECT_EQ(Snap(2, p), 2);
    EXPECT_EQ(out.x, 0);
    EXPECT_EQ(out.y, 0);
}

TEST_F(SnapTest, SearchAreaScalesTheToleranceAndRestoresIt) {
    SetPickTolerance(1.0);
    AddLine(list, {0, 0}, {20, 0});
    struct Case {
        int area;
        double distance;
        int expected;
    };
    // With a base tolerance of 1, area 0 doubles the reach to 2, area 1 keeps it and area 2 halves
    // it to 0.5. Each distance lies just inside or outside the reach it tests.
    const Case cases[] = {{0, 1.5, 2}, {0, 2.1, 0}, {1, 1.5, 0}, {1, 0.9, 2}, {2, 0.45, 2}, {2, 0.6, 0}};
    for (const Case& c : cases) {
        GetEntitySettings().pointSearchArea = c.area;
        // The point lies on the line's extension before its start, so the distance to the nearest
        // key point is exactly c.distance.
        EXPECT_EQ(Snap(2, {-c.distance, 0}), c.expected) << c.area << " " << c.distance;
        EXPECT_EQ(GetPickTolerance(), 1.0);
        EXPECT_EQ(GetPickToleranceSq(), 1.0);
    }
    {
        // The scaled tolerance lasts as long as this object. The squared value must change with
        // it, and the base of 1 is back after the block.
        CSnapTolerance scope(0);
        EXPECT_EQ(GetPickTolerance(), 2.0);
        EXPECT_EQ(GetSnapToleranceSq(), 4.0);
    }
    {
        CSnapTolerance scope(2);
        EXPECT_EQ(GetPickToleranceSq(), 0.25);
    }
    EXPECT_EQ(GetPickTolerance(), 1.0);
}

TEST_F(SnapTest, KeyPointTieGoesToTheLaterElement) {
    AddLine(list, {-1, 0}, {-10, 0});
    AddLine(list, {1, 0}, {10, 0});
    ASSERT_EQ(Snap(2, {0, 0}), 2);
    // Both starts are 1 away and the later one wins, the opposite of the list queries, which keep
    // the first.
    EXPECT_EQ(out.x, 1);
    // The extra element is visited first, so a list element wins its tie too.
    CElemLine extra;
    extra.m_start = {0, 1};
    extra.m_end = {0, 10};
    ASSERT_EQ(Snap(2, {0, 0}, &extra), 2);
    EXPECT_EQ(out.x, 1);
    extra.m_start = {0, 0.5};
    ASSERT_EQ(Snap(2, {0, 0}, &extra), 2);
    EXPECT_EQ(out.y, 0.5);
}

TEST_F(SnapTest, IntersectionAgainstKeyPoint) {
    // Two lines crossing at (0, 0); a third line's end lies 1 from P = (0, 1).
    AddLine(list, {-5, -5}, {5, 5});
    AddLine(list, {-5, 5}, {5, -5});
    CElemLine* end = AddLine(list, {0, 2}, {0, 9});
    ASSERT_EQ(Snap(2 | 4, {0, 1}), 2);  // equal distance: the key point stays
    EXPECT_EQ(out.y, 2);
    end->m_start = {0, 2.1};
    // The key point is now 1.1 away and the crossing still 1, so the intersection wins.
    ASSERT_EQ(Snap(2 | 4, {0, 1}), 4);
    EXPECT_NEAR(out.x, 0, 1e-12);
    EXPECT_NEAR(out.y, 0, 1e-12);
    EXPECT_EQ(Snap(4, {0, 2.5}), 0);  // too far from the crossing
}

TEST_F(SnapTest, PolylineVerticesAndSegments) {
    AddPoly(list, {{0, 0}, {10, 0}, {10, 10}});
    // The answer is 8 although flag 2 is set too: the vertex kind takes over at an equal distance.
    ASSERT_EQ(Snap(2 | 8, {0.5, 0.5}), 8);  // an end vertex is also a vertex
    EXPECT_EQ(out.x, 0);
    ASSERT_EQ(Snap(2 | 8, {10.5, 0.5}), 8);
    // The inner corner (10, 0) is no key point, and both ends of the polyline are out of reach.
    EXPECT_EQ(Snap(2, {10.5, 0.5}), 0);
    // Point on element: beyond the end of the last segment, on its extension.
    ASSERT_EQ(Snap(0x10, {10.5, 11}), 16);
    EXPECT_EQ(out.x, 10);
    EXPECT_EQ(out.y, 11);
}

TEST_F(SnapTest, PolylineIntersectsOnlyThroughItsNearestSegment) {
    // The line y = 1.5 crosses the polyline's vertical segment at (10, 1.5).
    AddPoly(list, {{0, 0}, {10, 0}, {10, 10}});
    AddLine(list, {0, 1.5}, {20, 1.5});
    // The bottom segment is 0.6 away and the vertical one 0.8. The crossing itself is only about
    // 1.2 away, so it is the choice of segment that rules it out, not the reach.
    EXPECT_EQ(Snap(4, {9.2, 0.6}), 0);  // the bottom segment is nearer and runs parallel
    ASSERT_EQ(Snap(4, {9.5, 1.4}), 4);
    EXPECT_EQ(out.x, 10);
    EXPECT_EQ(out.y, 1.5);
}

TEST_F(SnapTest, GuidelinesOfferIntersectionsAndPointsButNoKeyPoints) {
    AddGuide(list, {0, 0}, {0, 20});
    AddLine(list, {-5, 10}, {5, 10});
    // The point is close to the guideline's first defining point, which is not offered as a key
    // point.
    EXPECT_EQ(Snap(2, {0.2, 0.1}), 0);
    ASSERT_EQ(Snap(4, {0.5, 10.5}), 4);
    EXPECT_EQ(out.x, 0);
    ASSERT_EQ(Snap(0x10, {0.5, 3}), 16);
    EXPECT_EQ(out.x, 0);
    EXPECT_EQ(list.SnapToElements(0x10, {0.5, 3}, &out, layers, 0, nullptr), 0);  // guidelines hidden
}

TEST_F(SnapTest, HiddenLayersAndTheExtraElement) {
    AddLine(list, {0, 0}, {10, 0}, 3);
    layers[3] = 0;
    EXPECT_EQ(Snap(2 | 0x10, {0.5, 0.5}), 0);
    CElemLine extra;
    extra.m_start = {-5, -5};
    extra.m_end = {5, 5};
    // The extra element takes part in intersections (its layer plays no part there).
    layers[3] = 1;
    extra.m_layer = 9;
    layers[9] = 0;
    ASSERT_EQ(Snap(4, {0.5, 0.5}, &extra), 4);
    EXPECT_NEAR(out.x, 0, 1e-12);
    // The point is exactly on the extra element's start, but key points do respect the layer
    // switch, and layer 9 is off.
    EXPECT_EQ(Snap(2, {-5, -5}, &extra), 0);
}

TEST_F(SnapTest, EllipseAndLineCompeteBySquaredDistance) {
    auto* oval = Add<CElemOval>(list, 0, 0, 0);
    oval->m_center = {0, 0};
    oval->m_rx = 4;
    oval->m_ry = 2;
    AddLine(list, {-10, 3}, {10, 3});
    // The line is 0.4 away and the ellipse about 0.66. In the next call the ellipse is nearer,
    // about 0.3 against 0.7.
    ASSERT_EQ(Snap(0x10, {1, 2.6}), 16);
    EXPECT_NEAR(out.y, 3, 1e-12);
    ASSERT_EQ(Snap(0x10, {0.5, 2.3}), 16);
    EXPECT_LT(out.y, 2.01);
}

}  // namespace
}  // namespace tw
