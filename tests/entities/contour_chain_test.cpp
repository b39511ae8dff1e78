/*
 * Elements of a list are wrapped as contour pieces, chained into a path and offset to one side,
 * and the resulting coordinates are checked. The steps build on each other: ChainPieces fills the
 * order array and returns the kind of path, FindPieceAt reads that order to turn a clicked point
 * into a signed side, and OffsetLoops takes order, kind and side to add new elements to a separate
 * target list. The kinds seen here are 1 for an open path, 2 for a circle, 3 for a closed loop and
 * 0 when the pieces do not join. Pieces name their elements by list index.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <utility>
#include <vector>

#include "entities/contour_set.h"
#include "entities/elem_list.h"
#include "entities/pick_tolerance.h"
#include "contour_fixture.h"
#include "shapes_fixture.h"

namespace tw {
namespace {

using namespace shapes;

// Lines and arcs get a copy of their end points, which is what lets them be joined. The index must
// be valid for the list that the contour source points to.
CContourPiece WholeElementPiece(const CElemList& list, int i) {
    CContourPiece p;
    p.element = i;
    const CElement* e = list.GetAt(i);
    if (auto* l = dynamic_cast<const CElemLine*>(e)) {
        p.start = l->m_start;
        p.end = l->m_end;
    } else if (auto* a = dynamic_cast<const CElemArc*>(e)) {
        p.start = a->m_start;
        p.end = a->m_end;
    } else {
        // A circle has no ends to join at, so it counts as a path by itself.
        p.whole = 1;
    }
    return p;
}

class ContourChainTest : public ContourListTest {};

// The sides are added out of walking order and one is reversed, so the chain has to sort and turn
// them before the offset can work.
TEST_F(ContourChainTest, RectangleOffsetInwardMeetsAtTheInnerCorners) {
    list.AddElement(Line({0, 0}, {20, 0}));
    list.AddElement(Line({0, 20}, {20, 20}));  // drawn the other way round
    list.AddElement(Line({20, 0}, {20, 20}));
    list.AddElement(Line({0, 20}, {0, 0}));
    for (int i = 0; i < 4; ++i) {
        auto* l = dynamic_cast<CElemLine*>(list.GetAt(i));
        l->m_style.type = i;
        l->m_style.width = 2;
        l->m_layer = 7;
        l->m_color = 3;
    }
    CContourSet set(&src);
    for (int i = 0; i < 4; ++i) set.AddPiece(WholeElementPiece(list, i), nullptr);
    std::vector<std::int32_t> order(4);
    ASSERT_EQ(set.ChainPieces(4, order.data()), 3);
    EXPECT_EQ(order[0], 0);
    EXPECT_EQ(order[1], 2);
    // The complement marks a reversed piece and still works for piece 0, as ~0 is -1 whereas -0
    // would be lost. Here the walk reaches (20, 20) and must take piece 1 from its end back to (0,
    // 20).
    EXPECT_EQ(order[2], ~1);  // walked backwards
    EXPECT_EQ(order[3], 3);
    // The sign tells the side of the path, so it flips across the bottom line and stays the same
    // throughout the inside.
    const int side = set.FindPieceAt({10, 3}, 4, order.data());
    ASSERT_NE(side, 0);
    EXPECT_EQ(set.FindPieceAt({10, -3}, 4, order.data()), -side);
    EXPECT_EQ(set.FindPieceAt({3, 10}, 4, order.data()), side);  // inside, near another side

    CElemList target;
    CContourSet made(&src);
    ASSERT_EQ(set.OffsetLoops(target, 4, order.data(), 3, side, 5, &made, nullptr), 4);
    ASSERT_EQ(target.GetCount(), 4);
    // Eight line ends should fall on four corners. Rounding merges ends that differ only by
    // floating-point error.
    std::set<std::pair<double, double>> corners;
    for (int i = 0; i < 4; ++i) {
        auto* l = dynamic_cast<CElemLine*>(target.GetAt(i));
        ASSERT_TRUE(l);
        for (const CDPoint& q : {l->m_start, l->m_end}) {
            EXPECT_TRUE((std::fabs(q.x - 5) < 1e-9 || std::fabs(q.x - 15) < 1e-9) &&
                        (std::fabs(q.y - 5) < 1e-9 || std::fabs(q.y - 15) < 1e-9))
                << q.x << "," << q.y;
            corners.insert({std::round(q.x), std::round(q.y)});
        }
        EXPECT_EQ(l->m_layer, 7);
        EXPECT_EQ(l->m_color, 3);
        EXPECT_EQ(l->m_style.width, 2);
    }
    EXPECT_EQ(corners.size(), 4u);
    // Each line ends where the next one starts.
    for (int i = 0; i < 4; ++i) {
        // The modulo also compares the last line with the first, which proves that the loop
        // closes. It holds only because the new lines follow the walk, the reversed one included.
        auto* a = dynamic_cast<CElemLine*>(target.GetAt(i));
        auto* b = dynamic_cast<CElemLine*>(target.GetAt((i + 1) % 4));
        EXPECT_NEAR(a->m_end.x, b->m_start.x, 1e-9);
        EXPECT_NEAR(a->m_end.y, b->m_start.y, 1e-9);
    }
    ASSERT_EQ(made.GetPieceCount(), 4);
    EXPECT_EQ(made.GetLoopCount(), 0);
    EXPECT_EQ(made.pieces[0].element, 0);

    // Outward by 5 instead: the corners of the larger rectangle.
    CElemList outer;
    // Negating the side offsets the other way. The bottom line then runs from (-5, -5) to (25,
    // -5), and the min makes the check independent of its direction.
    ASSERT_EQ(set.OffsetLoops(outer, 4, order.data(), 3, -side, 5, nullptr, nullptr), 4);
    auto* first = dynamic_cast<CElemLine*>(outer.GetAt(0));
    EXPECT_NEAR(std::min(first->m_start.x, first->m_end.x), -5, 1e-9);
    EXPECT_NEAR(first->m_start.y, -5, 1e-9);
}

TEST_F(ContourChainTest, OpenCornerWithTheSecondLineBackwards) {
    list.AddElement(Line({0, 0}, {10, 0}));
    list.AddElement(Line({10, 10}, {10, 0}));
    CContourSet set(&src);
    set.AddPiece(WholeElementPiece(list, 0), nullptr);
    set.AddPiece(WholeElementPiece(list, 1), nullptr);
    std::vector<std::int32_t> order(2);
    ASSERT_EQ(set.ChainPieces(2, order.data()), 1);
    EXPECT_EQ(order[0], 0);
    EXPECT_EQ(order[1], ~1);
    // (8, 2) lies above the first line and left of the second, so an offset of 1 gives the lines y
    // = 1 and x = 9.
    const int side = set.FindPieceAt({8, 2}, 2, order.data());
    CElemList target;
    ASSERT_EQ(set.OffsetLoops(target, 2, order.data(), 1, side, 1, nullptr, nullptr), 2);
    auto* a = dynamic_cast<CElemLine*>(target.GetAt(0));
    auto* b = dynamic_cast<CElemLine*>(target.GetAt(1));
    EXPECT_NEAR(a->m_start.y, 1, 1e-9);  // both on the clicked side, meeting at (9, 1)
    EXPECT_NEAR(a->m_end.x, 9, 1e-9);
    EXPECT_NEAR(b->m_start.x, 9, 1e-9);
    EXPECT_NEAR(b->m_start.y, 1, 1e-9);
    // The free end has no neighbour to meet, so it moves straight across and stays at y = 10.
    EXPECT_NEAR(b->m_end.y, 10, 1e-9);

    // A backward search puts pieces before the first one.
    list.AddElement(Line({0, -10}, {0, 0}));
    list.AddElement(Line({0, -10}, {-5, -10}));
    // The order array holds piece numbers of this set, not list indices: pieces 0, 1 and 2 are
    // elements 0, 2 and 3.
    CContourSet back(&src);
    back.AddPiece(WholeElementPiece(list, 0), nullptr);
    back.AddPiece(WholeElementPiece(list, 2), nullptr);
    back.AddPiece(WholeElementPiece(list, 3), nullptr);
    std::vector<std::int32_t> three(3);
    ASSERT_EQ(back.ChainPieces(3, three.data()), 1);
    // The path runs (-5, -10), (0, -10), (0, 0), (10, 0), so the last piece added comes first.
    EXPECT_EQ(three[0], ~2);  // found at its start: walked backwards, in front
    EXPECT_EQ(three[1], 1);
    EXPECT_EQ(three[2], 0);
    // Pieces that do not join.
    list.AddElement(Line({50, 50}, {60, 50}));
    set.AddPiece(WholeElementPiece(list, 4), nullptr);
    EXPECT_EQ(set.ChainPieces(3, three.data()), 0);
}

TEST_F(ContourChainTest, CirclesAndArcs) {
    list.AddElement(Circle({0, 0}, 3));
    list.AddElement(ArcThrough({0, 0}, 4, {0, 4}, {4, 0}, 0));  // a quarter, as files hold arcs
    CContourSet circle(&src);
    circle.AddPiece(WholeElementPiece(list, 0), nullptr);
    std::int32_t order[1];
    ASSERT_EQ(circle.ChainPieces(1, order), 2);
    const int inside = circle.FindPieceAt({1, 0}, 1, order);
    ASSERT_NE(inside, 0);
    CElemList target;
    // Moving a circle of radius 3 inward by 4 would give a negative radius, so nothing is added
    // and the same target can be used again.
    EXPECT_EQ(circle.OffsetLoops(target, 1, order, 2, inside, 4, nullptr, nullptr), 0);  // past the radius
    EXPECT_EQ(target.GetCount(), 0);
    ASSERT_EQ(circle.OffsetLoops(target, 1, order, 2, inside, 1, nullptr, nullptr), 1);
    EXPECT_EQ(dynamic_cast<CElemCirc*>(target.GetAt(0))->m_radius, 2);

    CContourSet arc(&src);
    arc.AddPiece(WholeElementPiece(list, 1), nullptr);
    ASSERT_EQ(arc.ChainPieces(1, order), 1);
    // (5, 5) is about 7.07 from the centre, beyond the radius of 4, so an offset of 2 gives radius
    // 6.
    const int outside = arc.FindPieceAt({5, 5}, 1, order);
    CElemList arcs;
    ASSERT_EQ(arc.OffsetLoops(arcs, 1, order, 1, outside, 2, nullptr, nullptr), 1);
    auto* a = dynamic_cast<CElemArc*>(arcs.GetAt(0));
    ASSERT_TRUE(a);
    EXPECT_EQ(a->m_radius, 6);
    EXPECT_EQ(a->m_direction, 0);
    EXPECT_NEAR(a->m_start.x, 0, 1e-12);  // the angular extent is kept
    EXPECT_NEAR(a->m_start.y, 6, 1e-12);
    EXPECT_NEAR(a->m_end.x, 6, 1e-12);

    // A straight piece has no geometry to offset.
    CContourSet straight(&src);
    const CDPoint pts[2] = {{0, 0}, {1, 1}};
    straight.AddPointLoop(2, pts, -1, 0);
    EXPECT_EQ(straight.OffsetLoops(arcs, 4, nullptr, 3, 1, 1, nullptr, nullptr), 0);
    // The list already held the arc made above, so a count of 1 means that nothing was added.
    EXPECT_EQ(arcs.GetCount(), 1);
}

}  // namespace
}  // namespace tw
