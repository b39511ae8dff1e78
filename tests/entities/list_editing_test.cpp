/*
 * Exercises the editing operations of CElemList: moving and copying elements between lists,
 * pasting, transforming a selection, finding the nearest straight piece and breaking up polylines.
 * The tests build small lists, flag elements as selected when they are created, run an operation
 * and read the coordinates back. A second list often plays the clipboard: cut and copy fill it,
 * paste reads it. Flags given at creation bypass CElemSelection, so a test that checks its counts
 * has to prepare them first.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "entities/pick_tolerance.h"
#include "fixtures.h"

namespace tw {
namespace {

using testing::Add;

// The list owns the new line. The returned pointer is only for inspection and lasts as long as the
// list that holds the element.
CElemLine* AddLine(CElemList& list, CDPoint a, CDPoint b, int flags = 0) {
    auto* l = Add<CElemLine>(list, 0, 0, flags);
    l->m_start = a;
    l->m_end = b;
    return l;
}

TEST(ListEditing, CutCopyRemove) {
    CElemList list, clip;
    CElement* a = AddLine(list, {0, 0}, {1, 1}, EF_SELECTED);
    CElement* b = AddLine(list, {5, 5}, {6, 6});
    CElement* g = Add<CElemCLine>(list, 0, 0, EF_SELECTED);
    const SheetSize sheet{420, 297};
    CElemSelection sel;
    // Both elements were flagged without going through sel, so its total is set by hand; the cut
    // has to bring it from 2 to 0.
    sel.m_total = 2;
    ASSERT_EQ(list.CutSelected(&sheet, &sel, clip), 1);
    EXPECT_EQ(list.GetCount(), 1);
    EXPECT_EQ(list.GetAt(0), b);
    EXPECT_EQ(list.GetGuidelineCount(), 0);
    ASSERT_EQ(clip.GetCount(), 2);
    // The pointers are unchanged because a cut moves the objects instead of cloning them, and they
    // keep their selected flag.
    EXPECT_EQ(clip.GetAt(0), a);
    EXPECT_EQ(clip.GetAt(1), g);
    EXPECT_EQ(a->IsSelected(), 1);
    EXPECT_EQ(clip.GetGuidelineCount(), 1);
    EXPECT_EQ(clip.GetSheetWidth(), 420);
    EXPECT_EQ(sel.m_total, 0);

    b->OrFlags(EF_SELECTED);
    // A copy replaces what the clip held, so the count is 1 and not 3. From here on a and g must
    // not be used.
    ASSERT_EQ(list.CopySelected(&sheet, clip), 1);
    ASSERT_EQ(clip.GetCount(), 1);
    EXPECT_NE(clip.GetAt(0), b);
    CDRect box;
    ASSERT_EQ(clip.GetBounds(box), 1);
    EXPECT_EQ(box.x1, 5);

    std::vector<std::unique_ptr<CElement>> taken;
    // Ownership passes to taken, which keeps b alive for the comparison after the list has let go
    // of it.
    ASSERT_EQ(list.RemoveSelected(&sel, &taken), 1);
    EXPECT_EQ(list.GetCount(), 0);
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(taken[0].get(), b);
}

TEST(ListEditing, PastePlacement) {
    // On the same sheet the clip shifts by d on each axis: 10 + 2 = 12. Since 99 + 2 passes the
    // edge at 100, x goes the other way, 10 - 2 = 8; where 1 - 2 fails too, it stays at 1. From
    // another sheet d plays no part: a clip that fits stays put, one 200 wide shrinks by 100 / 200
    // = 0.5, and one beyond the edge is centred, (100 - 20) / 2 = 40 and (100 - 10) / 2 = 45.
    struct Case {
        const char* what;
        SheetSize sheet, clipSheet;
        CDRect bounds;
        double d;
        CDPoint first;   // where the clip's (x1, y1) lands
        double scale;
    } cases[] = {
        {"same sheet, room to the right and below", {100, 100}, {100, 100}, {10, 10, 20, 20}, 2, {12, 12}, 1},
        {"same sheet, right edge close", {100, 100}, {100, 100}, {10, 10, 99, 20}, 2, {8, 12}, 1},
        {"same sheet, no room either way", {100, 100}, {100, 100}, {1, 1, 99, 99}, 2, {1, 1}, 1},
        {"other sheet, fits", {200, 200}, {100, 100}, {10, 10, 20, 20}, 2, {10, 10}, 1},
        {"other sheet, twice too wide", {100, 100}, {300, 300}, {50, 10, 250, 60}, 2, {0, 0}, 0.5},
        {"other sheet, fits but beyond the edge", {100, 100}, {300, 300}, {150, 150, 170, 160}, 2, {40, 45}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CElemList source, clip, target;
        // The line joins opposite corners of the bounds, so its start shows where the clip lands
        // and its x extent shows the scale.
        AddLine(source, {c.bounds.x1, c.bounds.y1}, {c.bounds.x2, c.bounds.y2}, EF_SELECTED);
        source.CopySelected(&c.clipSheet, clip);
        CElemSelection sel;
        ASSERT_EQ(target.Paste(&c.sheet, &sel, 1, c.d, clip), 1);
        ASSERT_EQ(target.GetCount(), 1);
        auto* l = static_cast<CElemLine*>(target.GetAt(0));
        EXPECT_NEAR(l->m_start.x, c.first.x, 1e-12);
        EXPECT_NEAR(l->m_start.y, c.first.y, 1e-12);
        EXPECT_NEAR(l->m_end.x - l->m_start.x, (c.bounds.x2 - c.bounds.x1) * c.scale, 1e-12);
        EXPECT_EQ(sel.m_indices, (std::vector<unsigned>{0}));
        EXPECT_EQ(clip.GetCount(), 1);  // can be pasted again
    }
    // Without place nothing moves; PasteToLayer sets layer and colour.
    CElemList source, clip, target;
    // With placement on, this clip would start at 12, as in the first case above; with place 0 it
    // has to stay at 10.
    AddLine(source, {10, 10}, {20, 20}, EF_SELECTED);
    const SheetSize sheet{100, 100};
    source.CopySelected(&sheet, clip);
    target.PasteToLayer(&sheet, nullptr, 0, 2, 4, 6, clip);
    EXPECT_EQ(static_cast<CElemLine*>(target.GetAt(0))->m_start.x, 10);
    EXPECT_EQ(target.GetAt(0)->m_layer, 4);
    EXPECT_EQ(target.GetAt(0)->m_color, 6);
}

TEST(ListEditing, CopyLastToLayerAndArray) {
    CElemList list, clip;
    for (int k = 0; k < 4; ++k) AddLine(list, {double(k), 0}, {double(k), 1});
    // The copies come newest first, so the starts run 3, 2, 1.
    list.CopyLast(nullptr, 3, clip);
    ASSERT_EQ(clip.GetCount(), 3);
    EXPECT_EQ(static_cast<CElemLine*>(clip.GetAt(0))->m_start.x, 3);
    EXPECT_EQ(static_cast<CElemLine*>(clip.GetAt(2))->m_start.x, 1);

    list.GetAt(0)->OrFlags(EF_SELECTED);
    // Layer -1 is refused with 0, while layer 2 is accepted.
    EXPECT_EQ(list.CopySelectedToLayer(nullptr, -1, 0, clip), 0);
    EXPECT_EQ(list.CopySelectedToLayer(nullptr, 2, 3, clip), 1);
    ASSERT_EQ(clip.GetCount(), 1);
    EXPECT_EQ(clip.GetAt(0)->m_layer, 2);

    // Three columns by two rows make 3 * 2 - 1 = 5 copies, as the original fills the first cell.
    // Rows advance up the screen, hence the negative y.
    ASSERT_EQ(list.CopyArrayTo(nullptr, 3, 2, 10, 5, clip), 1);
    ASSERT_EQ(clip.GetCount(), 5);  // 2 more in the first row, 3 in the second
    const CDPoint expected[5] = {{10, 0}, {20, 0}, {0, -5}, {10, -5}, {20, -5}};
    for (int k = 0; k < 5; ++k) {
        EXPECT_EQ(static_cast<CElemLine*>(clip.GetAt(k))->m_start.x, expected[k].x);
        EXPECT_EQ(static_cast<CElemLine*>(clip.GetAt(k))->m_start.y, expected[k].y);
    }
}

TEST(ListEditing, SelectionTransforms) {
    CElemList list;
    // The start of a runs (1, 0), (2, 1), (4, 2), (2, -4), (-2, -4), (-2, 4) through the first
    // five transforms. The unselected b shows that the rest of the list is left alone.
    auto* a = AddLine(list, {1, 0}, {2, 0}, EF_SELECTED);
    auto* b = AddLine(list, {1, 0}, {2, 0});
    list.MoveSelected(1, 1);
    EXPECT_EQ(a->m_start.x, 2);
    EXPECT_EQ(b->m_start.x, 1);
    list.ScaleSelected({0, 0}, 2);
    EXPECT_EQ(a->m_start.x, 4);
    list.RotateSelected({0, 0}, kPi / 2);
    EXPECT_NEAR(a->m_start.x, 2, 1e-12);
    EXPECT_NEAR(a->m_start.y, -4, 1e-12);  // counter-clockwise on the screen
    list.MirrorSelected(2, 0, 0, 0, 0);
    EXPECT_NEAR(a->m_start.x, -2, 1e-12);
    list.MirrorSelectedLine({0, 0}, 0, 1);  // about the x axis
    EXPECT_NEAR(a->m_start.y, 4, 1e-12);
    EXPECT_EQ(list.MoveScaleRotateSelected({0, 0}, {1, 1}, {0, 0}, 0, 1, 0), 0);
    EXPECT_NEAR(a->m_start.x, -2, 1e-12);
    // The move comes first, (-2, 4) + (2, -4) = (0, 0). The scale by 3 is then taken about the
    // target point (2, -4), which gives (-4, 8).
    EXPECT_EQ(list.MoveScaleRotateSelected({0, 0}, {2, -4}, {0, 0}, 0, 3, 1), 1);
    EXPECT_NEAR(a->m_start.x, 2 + (0 - 2) * 3, 1e-12);
    EXPECT_NEAR(a->m_start.y, -4 + (0 + 4) * 3, 1e-12);
}

TEST(ListEditing, FindNearestLinear) {
    // The pick tolerance is shared state, so it is reset in case another test changed it.
    ResetPickTolerance();
    CElemList list;
    AddLine(list, {0, 0}, {10, 0});
    auto* poly = Add<CElemPoly>(list, 1, 0, 0);
    poly->m_pts = {{0, 5}, {10, 5}, {10, 15}};
    auto* g = Add<CElemCLine>(list, 2, 0, 0);
    g->m_p1 = {0, 20};
    g->m_p2 = {10, 20};
    // Only layers 0 and 1 are on. The guideline on layer 2 is still found, so the table does not
    // apply to it.
    std::uint8_t layers[64] = {1, 1};
    CDPoint out[2];
    EXPECT_EQ(list.FindNearestLinear({5, 1}, out, layers, 0), 0);
    EXPECT_EQ(out[1].x, 10);
    // For a polyline, out receives the ends of the nearest side, here (10, 5) to (10, 15), not
    // those of the whole shape.
    EXPECT_EQ(list.FindNearestLinear({9.5, 10}, out, layers, 0), 1);
    EXPECT_EQ(out[0].x, 10);
    EXPECT_EQ(out[0].y, 5);
    EXPECT_EQ(out[1].y, 15);
    EXPECT_EQ(list.FindNearestLinear({5, 19}, out, layers, 0), 2);
    EXPECT_EQ(list.FindNearestLinear({5, 19}, out, layers, 1), -1);
    EXPECT_EQ(list.FindNearestLinear({5, 1}, out, layers, 2), -1);
    layers[0] = 0;
    EXPECT_EQ(list.FindNearestLinear({5, 1}, out, layers, 0), -1);
    EXPECT_EQ(list.FindNearestLinear({5, 3}, out, nullptr, 0), -1);
}

TEST(ListEditing, SplitPolylines) {
    auto make = [](CElemList& list, int vertices, int open) {
        auto* p = Add<CElemPoly>(list, 3, 5, 0);
        p->m_style = {2, 1, 0.4};
        p->m_hasElevation = 1;
        p->m_elevation = 7;
        // With vertices at (k, k * k), an x coordinate in the checks below names the vertex it
        // came from.
        for (int k = 0; k < vertices; ++k) p->AppendVertex(k, k * k, 1);
        p->SetOpen(open);
    };
    CElemList closed;
    make(closed, 3, 0);
    EXPECT_EQ(closed.SplitPolylines(1), 0);
    // Two vertices a piece is the smallest split, and such pieces become plain lines. The closed
    // shape gives a third one, from vertex 2 back to vertex 0.
    ASSERT_EQ(closed.SplitPolylines(2), 1);
    ASSERT_EQ(closed.GetCount(), 3);
    auto* last = static_cast<CElemLine*>(closed.GetAt(2));
    EXPECT_EQ(last->GetType(), ELEM_LINE);
    EXPECT_EQ(last->m_start.x, 2);
    EXPECT_EQ(last->m_end.x, 0);
    EXPECT_EQ(last->m_layer, 3);
    EXPECT_EQ(last->m_color, 5);
    EXPECT_EQ(last->m_origin, 1);
    EXPECT_EQ(last->m_style.type, 2);
    EXPECT_EQ(last->m_style.measured, 0);

    CElemList open;
    make(open, 3, 1);
    open.SplitPolylines(2);
    EXPECT_EQ(open.GetCount(), 2);

    CElemList five;
    AddLine(five, {0, 0}, {1, 1});
    make(five, 5, 1);
    // Neighbouring pieces share a vertex: five vertices split as 0 1 2 and 2 3 4, in the place of
    // the old polyline after the untouched line.
    ASSERT_EQ(five.SplitPolylines(3), 1);
    ASSERT_EQ(five.GetCount(), 3);
    EXPECT_EQ(five.GetAt(0)->GetType(), ELEM_LINE);
    auto* p1 = static_cast<CElemPoly*>(five.GetAt(1));
    auto* p2 = static_cast<CElemPoly*>(five.GetAt(2));
    ASSERT_EQ(p1->GetCount(), 3);
    EXPECT_EQ(p1->m_pts[0].x, 0);
    EXPECT_EQ(p1->m_pts[2].x, 2);
    EXPECT_EQ(p1->m_pts[2].y, 4);
    EXPECT_EQ(p2->GetCount(), 3);
    EXPECT_EQ(p2->m_pts.front().x, 2);
    EXPECT_EQ(p2->m_pts.back().x, 4);
    EXPECT_EQ(p2->m_hasElevation, 0);
    EXPECT_EQ(p2->m_origin, 1);

    CElemList ring;
    make(ring, 4, 0);
    ring.SplitPolylines(3);
    ASSERT_EQ(ring.GetCount(), 2);
    EXPECT_EQ(static_cast<CElemPoly*>(ring.GetAt(1))->m_pts.back().x, 0);  // closed: ends at vertex 0
}

}  // namespace
}  // namespace tw
