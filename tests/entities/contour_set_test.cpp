/*
 * Checks how a contour set builds, measures, compares and removes its loops, and how single pieces
 * turn into geometry. A piece names an element by its index in the list behind `src`, so the
 * elements go into the list before the pieces are built, measured or compared. Index -1 stands for
 * a straight piece that carries only its own two points. Loops are runs of consecutive pieces, and
 * removing pieces has to keep loop sizes and bounds in step. The contour tolerance is shared state
 * outside the set, so the tests that push one pop it again.
 */
#include "entities/contour_set.h"

#include <gtest/gtest.h>

#include "entities/elem_list.h"
#include "entities/pick_tolerance.h"
#include "contour_fixture.h"
#include "shapes_fixture.h"

namespace tw {
namespace {

using namespace shapes;

class ContourSetTest : public ContourListTest {};

// Both ends are cut points by default. On a list element, clearing hasStart or hasEnd lets the
// piece run to the element's own end on that side, and the point given for it is ignored.
CContourPiece Piece(int element, CDPoint s, CDPoint e, int hasStart = 1, int hasEnd = 1, int reverse = 0) {
    CContourPiece p;
    p.element = element;
    p.start = s;
    p.end = e;
    p.hasStart = static_cast<std::uint8_t>(hasStart);
    p.hasEnd = static_cast<std::uint8_t>(hasEnd);
    p.reverse = static_cast<std::uint8_t>(reverse);
    return p;
}

CContourPiece Whole(int element) {
    CContourPiece p;
    p.element = element;
    p.whole = 1;
    return p;
}

TEST_F(ContourSetTest, PointLoops) {
    CContourSet set(&src);
    // These two points are opposite corners of a rectangle. The walk is (0,0), (4,0), (4,3), (0,3)
    // and back, so piece 1 starts at (4,0) and piece 3 ends at (0,0).
    const CDPoint two[2] = {{0, 0}, {4, 3}};
    ASSERT_EQ(set.AddPointLoop(2, two, -1, 1), 1);
    ASSERT_EQ(set.GetPieceCount(), 4);
    EXPECT_EQ(set.pieces[1].start.x, 4);
    EXPECT_EQ(set.pieces[1].start.y, 0);
    EXPECT_EQ(set.pieces[3].end.x, 0);
    EXPECT_EQ(set.pieces[3].end.y, 0);
    EXPECT_EQ(set.bounds.x2, 4);
    EXPECT_EQ(set.bounds.y2, 3);
    const CDPoint three[3] = {{0, 0}, {5, 0}, {5, 5}};
    ASSERT_EQ(set.AddPointLoop(3, three, -1, 0), 1);
    EXPECT_EQ(set.GetLoopCount(), 2);
    int n = 0;
    // The rectangle took pieces 0 to 3, so this loop holds pieces 4 to 6.
    EXPECT_EQ(set.GetLoopStart(1, &n), 4);
    EXPECT_EQ(n, 3);
    EXPECT_EQ(set.pieces[6].start.x, 5);  // back from the last point to the first
    EXPECT_EQ(set.pieces[6].end.x, 0);
    // The fourth point is 5e-7 away from the first, not equal to it, so closure is judged with a
    // tolerance. The pieces run 0-1, 1-2 and 2-3.
    const CDPoint closed[4] = {{0, 0}, {5, 0}, {5, 5}, {0, 5e-7}};
    ASSERT_EQ(set.AddPointLoop(4, closed, -1, 0), 1);
    EXPECT_EQ(set.loopSizes.back(), 3u);  // the repeated first point adds no closing piece
    const int before = set.GetPieceCount();
    // One point spans no loop, and the refused call must leave the pieces already held untouched.
    EXPECT_EQ(set.AddPointLoop(1, closed, -1, 1), 0);
    EXPECT_EQ(set.GetPieceCount(), before);
}

TEST_F(ContourSetTest, RemovingPiecesAndLoops) {
    CContourSet set(&src);
    const CDPoint two[2] = {{0, 0}, {4, 3}};
    set.AddPointLoop(2, two, -1, 1);
    const CDPoint far2[2] = {{10, 10}, {12, 12}};
    set.AddPointLoop(2, far2, -1, 1);
    set.AddPiece(Piece(-1, {20, 20}, {21, 20}, 0, 0), nullptr);  // traced, in no loop yet
    // Two loops of 4 and the loose piece make 9. Only the loose one goes, so no loop size changes.
    EXPECT_EQ(set.RemoveLastPiece(1, nullptr), 1);
    EXPECT_EQ(set.GetLoopCount(), 2);
    EXPECT_EQ(set.GetPieceCount(), 8);
    CDRect gone;
    // The removed loop's bounds come back in `gone`, and the set's own bounds shrink to the loop
    // that is left, moving x1 from 0 to 10.
    set.RemoveLoop(0, 1, &gone);
    EXPECT_EQ(gone.x2, 4);
    EXPECT_EQ(set.GetLoopCount(), 1);
    EXPECT_EQ(set.bounds.x1, 10);
    // The last piece was the first of the last loop: the loop entry goes with it.
    set.TruncatePieces(1);
    set.RemoveLastPiece(1, nullptr);
    EXPECT_EQ(set.GetLoopCount(), 0);
    EXPECT_EQ(set.GetPieceCount(), 0);
    EXPECT_EQ(set.RemoveLastPiece(1, nullptr), 1);  // empty: nothing
    CDPoint start;
    EXPECT_EQ(set.GetStartPoint(&start), 0);
}

TEST_F(ContourSetTest, PieceGeometryByKind) {
    // The pieces below use these indices: 0 line, 1 arc, 2 circle, 3 oval, 4 guide, 5 quarter of
    // an ellipse.
    list.AddElement(Line({0, 0}, {10, 0}));
    list.AddElement(ArcThrough({0, 0}, 5, {5, 0}, {0, 5}, 1));  // a quarter through increasing angles
    list.AddElement(Circle({0, 0}, 2));
    list.AddElement(Oval({0, 0}, 4, 2, 0));
    list.AddElement(Guide({0, 0}, {1, 1}));
    list.AddElement(EArc({0, 0}, 4, 2, 0, 0, kPi / 2));

    auto line = Piece(0, {2, 0}, {7, 0}, 1, 0, 1).BuildElement(&src);  // reversed: ends at the start
    auto* l = dynamic_cast<CElemLine*>(line.get());
    ASSERT_TRUE(l);
    EXPECT_EQ(l->m_start.x, 2);
    EXPECT_EQ(l->m_end.x, 0);

    // The arc in the list runs from (5,0) to (0,5) with direction 1. Followed backwards it ends at
    // its own start, x = 5, and the direction flips to 0.
    auto arc = Piece(1, {0, 5}, {}, 1, 0, 1).BuildElement(&src);
    auto* a = dynamic_cast<CElemArc*>(arc.get());
    ASSERT_TRUE(a);
    EXPECT_EQ(a->m_direction, 0);
    EXPECT_EQ(a->m_end.x, 5);

    auto whole = CContourPiece{Whole(2)}.BuildElement(&src);
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->GetType(), ELEM_CIRCLE);
    // A closed curve cut at two points becomes an arc. Its direction is 1 when followed forwards
    // and 0 when reversed, as the oval below shows.
    auto part = Piece(2, {2, 0}, {0, 2}).BuildElement(&src);
    auto* pa = dynamic_cast<CElemArc*>(part.get());
    ASSERT_TRUE(pa);
    EXPECT_EQ(pa->m_direction, 1);
    EXPECT_EQ(pa->m_radius, 2);
    auto epart = Piece(3, {4, 0}, {0, 2}, 1, 1, 1).BuildElement(&src);
    auto* ea = dynamic_cast<CElemEArc*>(epart.get());
    ASSERT_TRUE(ea);
    EXPECT_EQ(ea->m_direction, 0);
    // The points lie beyond the two that define the guide, and the result is typed as a line, not
    // as a guide.
    auto guide = Piece(4, {2, 2}, {3, 3}).BuildElement(&src);
    ASSERT_TRUE(guide);
    EXPECT_EQ(guide->GetType(), ELEM_LINE);

    // With no element behind it there is nothing to build from, yet the bounds further down still
    // come from the piece's own two points.
    EXPECT_FALSE(Piece(-1, {0, 0}, {1, 1}).BuildElement(&src));
    EXPECT_FALSE(Piece(99, {0, 0}, {1, 1}).BuildElement(&src));  // out of range
    CDRect box;
    EXPECT_EQ(Piece(99, {0, 0}, {1, 1}).GetBounds(&src, box), 0);
    ASSERT_EQ(Piece(-1, {3, 1}, {1, 2}).GetBounds(&src, box), 1);
    EXPECT_EQ(box.x1, 1);
    EXPECT_EQ(box.y2, 2);

    CDPoint s[4];
    // An open piece is sampled at its middle: (2 + 6) / 2 = 4 on the line, 45 degrees on the
    // quarter arc. A whole closed curve gives four points a quarter turn apart.
    ASSERT_EQ(Piece(0, {2, 0}, {6, 0}).GetSamplePoints(&src, s), 1);
    EXPECT_EQ(s[0].x, 4);
    ASSERT_EQ(Piece(1, {}, {}, 0, 0).GetSamplePoints(&src, s), 1);
    EXPECT_NEAR(s[0].x, 5 * std::cos(kPi / 4), 1e-12);
    EXPECT_NEAR(s[0].y, 5 * std::sin(kPi / 4), 1e-12);
    ASSERT_EQ(Whole(2).GetSamplePoints(&src, s), 4);
    EXPECT_EQ(s[1].y, 2);
    ASSERT_EQ(Whole(3).GetSamplePoints(&src, s), 4);
    EXPECT_NEAR(s[2].x, -4, 1e-12);
    ASSERT_EQ(Piece(5, {}, {}, 0, 0).GetSamplePoints(&src, s), 1);
    EXPECT_NEAR(s[0].x, 4 * std::cos(kPi / 4), 1e-9);
    EXPECT_EQ(Piece(-1, {0, 0}, {1, 1}).GetSamplePoints(&src, s), 1);  // a straight piece: its line
}

TEST_F(ContourSetTest, SameLoopTest) {
    list.AddElement(Circle({0, 0}, 5));
    list.AddElement(Line({0, 0}, {10, 0}));
    CContourSet set(&src);
    CContourSet circle(&src);
    circle.AddPiece(Whole(0), nullptr);
    EXPECT_EQ(set.ToggleContourAt(0, circle, 1, 1), 1);  // added
    // Arcs of the circle are the same loop as the whole circle.
    CContourSet arcs(&src);
    // Two halves, from (5,0) to (-5,0) and back, cover the full circumference.
    arcs.AddPiece(Piece(0, {5, 0}, {-5, 0}), nullptr);
    arcs.AddPiece(Piece(0, {-5, 0}, {5, 0}), nullptr);
    PushContourTolerance(0.001);
    EXPECT_EQ(set.FindLoop(arcs), 0);
    PopContourTolerance();
    // Picked twice with toggle: off again.
    EXPECT_EQ(set.ToggleContourAt(0, circle, 1, 1), -1);
    EXPECT_EQ(set.GetLoopCount(), 0);
    EXPECT_EQ(set.ToggleContourAt(1, circle, 1, 0), 0);  // remove mode, absent: nothing

    // The same line cut at other points is not the same loop.
    CContourSet a(&src), b(&src);
    a.AddPiece(Piece(1, {1, 0}, {3, 0}), nullptr);
    b.AddPiece(Piece(1, {5, 0}, {9, 0}), nullptr);
    set.AddLoopFrom(a, 0);
    PushContourTolerance(0.001);
    // Both pieces lie on element 1 but span x 1 to 3 and x 5 to 9, so the element index alone must
    // not decide a match.
    EXPECT_EQ(set.FindLoop(b), -1);
    EXPECT_EQ(set.FindLoop(a), 0);
    PopContourTolerance();
    EXPECT_EQ(GetPickTolerance(), 1.0);  // popping sets the previous contour value
}

TEST_F(ContourSetTest, FreeTracePieces) {
    list.AddElement(Line({0, 0}, {10, 0}));
    list.AddElement(Circle({0, 0}, 5));
    CContourPiece p;
    // The target (7,1) drops onto the line at (7,0). Seen from x = 2 that is forwards, so reverse
    // stays 0.
    ASSERT_EQ(MatchPointToElement(list.GetAt(0), {2, 0}, {}, {7, 1}, p), 1);
    EXPECT_EQ(p.reverse, 0);
    EXPECT_EQ(p.hasStart, 1);
    EXPECT_EQ(p.hasEnd, 1);
    EXPECT_EQ(p.end.x, 7);
    ASSERT_EQ(MatchPointToElement(list.GetAt(0), {7, 0}, {}, {-3, 1}, p), 1);
    EXPECT_EQ(p.reverse, 1);
    EXPECT_EQ(p.end.x, 0);  // past the element's end: its end point in that direction
    EXPECT_EQ(p.hasEnd, 0);
    EXPECT_EQ(MatchPointToElement(list.GetAt(0), {7, 0}, {}, {7, 3}, p), 0);  // no length
    // On the circle the third argument gives the direction of travel. At (5,0) the direction (0,5)
    // means increasing angles, and the target (0,-7) is drawn in to (0,-5).
    ASSERT_EQ(MatchPointToElement(list.GetAt(1), {5, 0}, {0, 5}, {0, -7}, p), 1);
    EXPECT_EQ(p.whole, 0);
    EXPECT_EQ(p.reverse, 0);
    EXPECT_NEAR(p.end.y, -5, 1e-12);
    // The target falls back on the start point. On a circle that means a full turn, not an empty
    // piece as on the line.
    ASSERT_EQ(MatchPointToElement(list.GetAt(1), {5, 0}, {0, -5}, {6, 0}, p), 1);
    EXPECT_EQ(p.whole, 1);
    EXPECT_EQ(p.reverse, 1);
}

}  // namespace
}  // namespace tw
