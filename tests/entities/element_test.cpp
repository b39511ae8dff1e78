/*
 * Checks how drawing elements answer through the common CElement interface, and how the free
 * geometry helpers behave on normal and degenerate input. Elements are built singly or taken from
 * MixedDrawing, whose order the clone and size tests rely on. Queries report through a 1 or 0
 * answer and through output arguments, so the tests look at both.
 */
#include "entities/element.h"

#include <gtest/gtest.h>

#include <cmath>

#include "entities/element_geometry.h"
#include "entities/factory.h"
#include "entities/services.h"
#include "fixtures.h"

namespace tw {
namespace {

TEST(Element, SetLineStyleWhich) {
    // which selects the part to change: 1 the type, 2 the width, 0 or 3 both. Starting from type 1
    // and width 2, SetLineStyle(7, 9, 1) leaves 7 and 2.
    struct Case {
        int which, type, width;
    } cases[] = {{1, 7, 2}, {2, 1, 9}, {0, 7, 9}, {3, 7, 9}};
    for (const Case& c : cases) {
        CElemLine line;
        line.m_style = {1, 2, 0};
        EXPECT_EQ(line.SetLineStyle(7, 9, c.which), 1);
        int t = -1, w = -1;
        EXPECT_EQ(line.GetLineStyle(&t, &w), 1);
        EXPECT_EQ(t, c.type);
        EXPECT_EQ(w, c.width);
    }
    // Text and guideline have no line style; the guideline still answers 1.
    CElemText text;
    int t = -1;
    EXPECT_EQ(text.SetLineStyle(1, 1, 0), 0);
    EXPECT_EQ(text.GetLineStyle(&t, nullptr), 0);
    CElemCLine guide;
    EXPECT_EQ(guide.GetLineStyle(&t, nullptr), 1);
    // The answer 1 above does not mean that t was written: it still holds its starting value.
    EXPECT_EQ(t, -1);
}

TEST(Element, GroupBits) {
    CElemLine e;
    e.SetFlags(EF_SELECTED | EF_GROUP_MEMBER);
    EXPECT_EQ(e.IsGroupMember(), 1);
    // Head and member exclude each other: setting one clears the other and leaves the selection
    // bit alone.
    e.SetGroupHead();
    EXPECT_EQ(e.GetFlags(), EF_SELECTED | EF_GROUP_HEAD);
    EXPECT_EQ(e.IsInGroup(), 1);
    e.SetGroupMember();
    EXPECT_EQ(e.GetFlags(), EF_SELECTED | EF_GROUP_MEMBER);
    e.ClearGroup();
    EXPECT_EQ(e.GetFlags(), EF_SELECTED);
    EXPECT_EQ(e.IsSelected(), 1);
    e.AndFlags(~EF_SELECTED);
    EXPECT_EQ(e.IsSelected(), 0);
    e.OrFlags(EF_SELECTED);
    EXPECT_EQ(e.IsSelected(), 1);
}

TEST(Element, CloneIsDeepAndNullForListAndMark) {
    EXPECT_EQ(CElemList().Clone(), nullptr);
    EXPECT_EQ(CElemMeasure().Clone(), nullptr);
    CElemList list;
    testing::MixedDrawing(list);
    for (int i = 0; i < list.GetCount(); ++i) {
        const CElement* e = list.GetAt(i);
        if (e->GetType() == ELEM_MEASURE) continue;
        std::unique_ptr<CElement> c = e->Clone();
        ASSERT_TRUE(c);
        EXPECT_EQ(c->GetType(), e->GetType());
        EXPECT_EQ(c->GetSize(), e->GetSize());
        EXPECT_EQ(c->m_layer, e->m_layer);
        EXPECT_EQ(c->m_serial, e->m_serial);
    }
    // Index 9 is the fill in MixedDrawing's order. Its first point has x = 20, so a copy that
    // shared the loops would show 999 below.
    auto* fill = static_cast<CElemFill*>(list.GetAt(9));
    auto copy = fill->Clone();
    fill->m_loops[0]->m_pts[0].x = 999;
    EXPECT_EQ(static_cast<CElemFill&>(*copy).m_loops[0]->m_pts[0].x, 20);
    CElemArc arc;
    arc.m_direction = 1;
    EXPECT_EQ(static_cast<CElemArc&>(*arc.Clone()).m_direction, 1);
}

TEST(Element, SizesFollowTheDataBlocks) {
    CElemList list;
    testing::MixedDrawing(list);
    // 16 bytes of header plus the data of the kind, in MixedDrawing's order. A fill has 24 fixed
    // bytes, then per loop 16 bytes, 16 per point and 8 per parameter: five points and two
    // parameters take 16 + 80 + 16 = 112.
    const int sizes[] = {16 + 48, 16 + 72, 16 + 40, 16 + 56, 16 + 56 + 6, 16 + 40 + 48,
                         16 + 60, 16 + 56, 16 + 88, 16 + 24 + (16 + 80 + 16) + (16 + 64 + 8), 16 + 32};
    for (int i = 0; i < list.GetCount(); ++i) EXPECT_EQ(list.GetAt(i)->GetSize(), sizes[i]) << i;
}

TEST(Element, DefaultsOfTheInterface) {
    CElemArrow e;  // keeps most defaults
    CDPoint q;
    // hit and n start with values other than the expected ones, so the checks show that the calls
    // reset them.
    CElement* hit = &e;
    double d = 0;
    int part = 0;
    EXPECT_EQ(e.CrossesSegment({0, 0}, {1, 1}), 0);
    EXPECT_EQ(e.DistanceTo({0, 0}, &part, &d), 0);
    EXPECT_EQ(e.HitTest({0, 0}, &part, &d), 0);
    EXPECT_EQ(e.NearestEndPoint({0, 0}, &hit, &q, &d), 0);
    EXPECT_EQ(e.NearestPoint({0, 0}, &hit, &q, &d), 0);
    EXPECT_EQ(e.NearestPointFiltered({0, 0}, &hit, &q, &d, 0), 0);
    EXPECT_EQ(hit, nullptr);
    EXPECT_EQ(e.ContainsPoint({0, 0}, 1), 0);
    EXPECT_EQ(e.GetKeyPoints(nullptr), 0);
    int n = 5;
    EXPECT_EQ(e.GetVertices(&n), nullptr);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(e.ProjectPoint({0, 0}, &q), 0);
    EXPECT_EQ(e.IsGuideline(), 0);
    EXPECT_EQ(e.Draw(nullptr), 0);  // no draw body installed
}

TEST(Element, CurveTypes) {
    for (std::int32_t t : {1, 2, 3, 6, 7, 8, 101}) EXPECT_TRUE(IsCurveType(t)) << t;
    for (std::int32_t t : {0, 4, 5, 9, 17, 199604}) EXPECT_FALSE(IsCurveType(t)) << t;
}

TEST(ElementGeometry, Helpers) {
    CDPoint q{7, 7};
    // Two equal line points give no direction: the answer is 0 and q becomes that point.
    EXPECT_EQ(PerpendicularFoot({5, 5}, {1, 1}, {1, 1}, q), 0);
    EXPECT_EQ(q.x, 1);
    EXPECT_EQ(PerpendicularFoot({5, 5}, {0, 0}, {10, 0}, q), 1);
    EXPECT_EQ(q.x, 5);
    EXPECT_EQ(q.y, 0);
    // Without a direction the distance is laid off along x: 3 + 2 = 5.
    EXPECT_EQ(PointAtDistance({3, 3}, {3, 3}, 2, q), 0);
    EXPECT_EQ(q.x, 5);
    // The distance counts from the second argument: (3,3) to (6,7) has length 5, so 10 units along
    // it end at (9,11).
    EXPECT_EQ(PointAtDistance({6, 7}, {3, 3}, 10, q), 1);
    EXPECT_DOUBLE_EQ(q.x, 9);
    EXPECT_DOUBLE_EQ(q.y, 11);
    EXPECT_EQ(ProjectParam({1, 1}, {1, 1}, {5, 5}), 0);
    EXPECT_DOUBLE_EQ(ProjectParam({0, 0}, {4, 0}, {1, 9}), 0.25);
    double t = 0;
    q = ProjectOnDirection({0, 0}, {0, 1}, {3, 4}, &t);
    EXPECT_EQ(q.x, 0);
    EXPECT_EQ(t, 4);
    // A positive turn is counter-clockwise on the screen (y down).
    q = RotatePointCosSin({0, 0}, 0, 1, {1, 0});
    EXPECT_NEAR(q.x, 0, 1e-15);
    EXPECT_NEAR(q.y, -1, 1e-15);
    q = RotateDirection(std::cos(0.3), std::sin(0.3), {0.6, 0.8});
    EXPECT_NEAR(VectorLength(q), 1.0, 1e-15);
    EXPECT_EQ(ProjectOntoEllipse({2, 2}, {2, 2}, 3, 1, 0, q), 0);
    EXPECT_EQ(ProjectOntoEllipse({10, 2}, {2, 2}, 3, 1, 0, q), 1);
    EXPECT_DOUBLE_EQ(q.x, 5);
    // Turned by a right angle, the half-axis of 3 lies along y, hence 2 + 3 = 5.
    EXPECT_EQ(ProjectOntoEllipse({2, 10}, {2, 2}, 3, 1, kPi / 2, q), 1);
    EXPECT_NEAR(q.y, 5, 1e-12);
}

}  // namespace
}  // namespace tw
