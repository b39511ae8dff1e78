// Distance and crossing answers of every kind, and the list's selection operations.
#include <gtest/gtest.h>

#include <cmath>

#include "entities/pick_tolerance.h"
#include "entities/services.h"
#include "settings/active_document.h"
#include "fixtures.h"

namespace tw {
namespace {

using testing::Add;

// Stands in for the open document. Tests change active and hidden to switch it off or to hide
// layers.
class FakeDocument : public settings::ActiveDocument {
public:
    bool active = true;
    std::uint64_t hidden = 0;  // bit per layer
    int LayerCount() const override { return 64; }
    // The range check comes before the shift because shifting a 64-bit value by 64 or more is
    // undefined.
    bool LayerVisible(int layer) const override { return layer >= 0 && layer < 64 && !((hidden >> layer) & 1); }
};

class PickingTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetPickTolerance();
        // The lambda looks at doc.active on each call, so a test can take the document away
        // halfway through. It captures this, hence the reset in TearDown.
        settings::SetActiveDocumentSource([this]() -> settings::ActiveDocument* { return doc.active ? &doc : nullptr; });
    }
    void TearDown() override { settings::SetActiveDocumentSource(nullptr); }
    FakeDocument doc;
};

struct Near {
    int accepted;
    double d;
    int part;
};

Near Ask(const CElement& e, CDPoint p) {
    // The start values -1 and -7 are not real answers; finding one afterwards shows that the
    // element did not write that output.
    Near n{0, -1, -7};
    n.accepted = e.DistanceTo(p, &n.part, &n.d);
    return n;
}

TEST_F(PickingTest, KindDistances) {
    CElemLine line;
    line.m_end = {10, 10};
    // Distances are squared: (0, 2) lies sqrt(2) from the diagonal, which gives 2. The part stays
    // at -7 because a line has none to report.
    EXPECT_NEAR(Ask(line, {0, 2}).d, 2, 1e-12);
    EXPECT_EQ(Ask(line, {0, 2}).part, -7);
    EXPECT_EQ(Ask(line, {-3, 5}).accepted, 0);  // outside the widened box
    EXPECT_EQ(Ask(line, {-1.5, 5}).accepted, 1);  // inside it, far from the line
    // The foot of the perpendicular is (1.75, 1.75), 3.25 away on both axes. Acceptance depends
    // only on the widened box, so a caller has to compare the distances itself.
    EXPECT_NEAR(Ask(line, {-1.5, 5}).d, 2 * 3.25 * 3.25, 1e-9);
    CElemLine dot;
    // A line without length is not pickable, even at its own point.
    EXPECT_EQ(Ask(dot, {0, 0}).accepted, 0);

    CElemCirc circle;
    circle.m_radius = 1;
    EXPECT_EQ(Ask(circle, {0, 0}).d, 1);  // the centre of a small circle picks it
    // The rim is 1.9 away here and 2.1 away in the next check, so the two points bracket a
    // tolerance of 2.
    EXPECT_EQ(Ask(circle, {2.9, 0}).accepted, 1);
    EXPECT_EQ(Ask(circle, {3.1, 0}).accepted, 0);

    CElemArc arc;
    arc.m_radius = 5;
    arc.m_start = {5, 0};
    arc.m_end = {0, -5};  // first quadrant on the screen
    EXPECT_NEAR(Ask(arc, {4, -4}).d, std::pow(std::sqrt(32.0) - 5, 2), 1e-12);
    // The point is as far from the rim as the one before, but lies opposite the swept quarter and
    // is refused.
    EXPECT_EQ(Ask(arc, {-4, 4}).accepted, 0);

    CElemArrow arrow;
    arrow.m_pts[0] = {0, 0};
    arrow.m_pts[1] = {10, 0};
    arrow.m_pts[2] = {10, 10};
    EXPECT_EQ(Ask(arrow, {9, 5}).part, 1);
    EXPECT_EQ(Ask(arrow, {5, 1}).part, 0);
    // The 41 is 4 * 4 + 5 * 5, the squared distance to (0, 0). The perpendicular distances to the
    // two sides would give 25 and 36.
    EXPECT_NEAR(Ask(arrow, {4, 5}).d, 41, 1e-12);  // nearest end of the first side; no third side (0.5)

    CElemText text;
    text.m_text = "AB";
    text.m_textWidth = 10;
    text.m_height = 3;
    text.m_pos = {0, 10};
    // The box rises from the text's position, here from y 10 up to y 7, and a point inside it has
    // distance 0.
    EXPECT_EQ(Ask(text, {5, 8}).d, 0);
    EXPECT_EQ(Ask(text, {5, 10}).accepted, 1);   // on the border
    EXPECT_EQ(Ask(text, {5, 10.01}).accepted, 0);  // just outside, whatever the tolerance

    CElemPoly poly;
    poly.m_pts = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    // While the shape is open, its first and third sides are equally near and the earlier one is
    // reported. Closing it adds side 3, only 0.5 away.
    EXPECT_EQ(Ask(poly, {-0.5, 5}).part, 0);
    poly.SetOpen(0);
    EXPECT_EQ(Ask(poly, {-0.5, 5}).part, 3);
    EXPECT_NEAR(Ask(poly, {-0.5, 5}).d, 0.25, 1e-12);

    CElemOval oval;
    oval.m_rx = 4;
    oval.m_ry = 2;
    EXPECT_NEAR(Ask(oval, {3, 0}).d, 1, 1e-12);
    EXPECT_NEAR(Ask(oval, {0, 0}).d, 4, 1e-12);
    // The rim's top and bottom are at 2 from the centre, so 4.1 misses by 2.1 and 3.9 is within
    // reach at 1.9.
    EXPECT_EQ(Ask(oval, {0, 4.1}).accepted, 0);
    EXPECT_EQ(Ask(oval, {0, 3.9}).accepted, 1);

    CElemEArc earc;
    earc.m_rx = 4;
    earc.m_ry = 2;
    earc.m_start = {4, 0};
    earc.m_end = {0, -2};
    EXPECT_EQ(Ask(earc, {3, -1}).accepted, 1);
    EXPECT_EQ(Ask(earc, {-3, 1}).accepted, 0);
    EXPECT_EQ(Ask(earc, {0, 0}).accepted, 0);

    CElemFill fill;
    auto far = std::make_unique<CElemFillLoop>();
    for (CDPoint q : {CDPoint{50, 50}, {60, 50}, {60, 60}, {50, 60}, {50, 50}}) far->AppendPoint(q.x, q.y);
    auto loop = std::make_unique<CElemFillLoop>();
    for (CDPoint q : {CDPoint{1, 1}, {11, 1}, {11, 11}, {1, 11}, {1, 1}}) loop->AppendPoint(q.x, q.y);
    // The far loop goes in first, so the part value 1 below proves that the index names the loop
    // that was hit and not simply the first one.
    fill.AddLoop(std::move(far));
    fill.AddLoop(std::move(loop));
    EXPECT_EQ(Ask(fill, {5, 5}).d, 0);
    EXPECT_EQ(Ask(fill, {5, 5}).part, 1);
    EXPECT_NEAR(Ask(fill, {0.5, 5}).d, 0.25, 1e-12);
    EXPECT_EQ(Ask(fill, {30, 30}).accepted, 0);

    EXPECT_EQ(Ask(CElemMeasure(), {0, 0}).accepted, 0);
}

TEST_F(PickingTest, KindCrossings) {
    CElemLine line;
    line.m_end = {10, 0};
    EXPECT_EQ(line.CrossesSegment({5, -1}, {5, 1}), 1);
    EXPECT_EQ(line.CrossesSegment({5, 1}, {5, 2}), 0);

    CElemCirc circle;
    circle.m_radius = 5;
    // The fence at x = 4 meets the rim at y = -3 and y = 3.
    EXPECT_EQ(circle.CrossesSegment({4, -10}, {4, 10}), 1);
    EXPECT_EQ(circle.CrossesSegment({0, 0}, {1, 0}), 0);  // inside, no rim point on the fence

    CElemArc arc;
    arc.m_radius = 5;
    arc.m_start = {5, 0};
    arc.m_end = {0, -5};
    // The circle meets x = 3 at y = -4, inside the sweep. The next fence meets it at (-3, 4),
    // outside the sweep.
    EXPECT_EQ(arc.CrossesSegment({3, -10}, {3, 0}), 1);
    EXPECT_EQ(arc.CrossesSegment({-3, 0}, {-3, 10}), 0);

    CElemArrow arrow;
    arrow.m_pts[1] = {10, 0};
    arrow.m_pts[2] = {10, 10};
    // The fence cuts the first side of the arrow, but arrows do not answer crossings.
    EXPECT_EQ(arrow.CrossesSegment({5, -1}, {5, 1}), 0);

    CElemText text;
    text.m_text = "A";
    text.m_textWidth = 10;
    text.m_height = 2;
    text.m_pos = {0, 10};
    // One end inside the box is enough. The next fence has both ends outside and counts because it
    // passes through.
    EXPECT_EQ(text.CrossesSegment({5, 9}, {50, 50}), 1);
    EXPECT_EQ(text.CrossesSegment({-5, 9}, {15, 9}), 1);
    EXPECT_EQ(text.CrossesSegment({-5, 0}, {15, 0}), 0);

    CElemPoly poly;
    poly.m_pts = {{0, 0}, {10, 0}, {10, 10}};
    // This fence meets only the missing side from (10, 10) to (0, 0), at (5, 5). Once the shape is
    // closed, the fence below crosses that side at the same point.
    EXPECT_EQ(poly.CrossesSegment({4, 2}, {6, 8}), 0);
    poly.SetOpen(0);
    EXPECT_EQ(poly.CrossesSegment({4, 6}, {6, 4}), 1);

    CElemOval oval;
    oval.m_rx = 4;
    oval.m_ry = 2;
    EXPECT_EQ(oval.CrossesSegment({0, 0}, {10, 0}), 1);
    EXPECT_EQ(oval.CrossesSegment({0, 0}, {1, 0}), 0);

    CElemEArc earc;
    earc.m_rx = 4;
    earc.m_ry = 2;
    earc.m_start = {4, 0};
    earc.m_end = {0, 2};
    EXPECT_EQ(earc.CrossesSegment({2, 0}, {2, 5}), 1);
    EXPECT_EQ(earc.CrossesSegment({-2, 0}, {-2, 5}), 0);

    CElemFill fill;
    auto loop = std::make_unique<CElemFillLoop>();
    for (CDPoint q : {CDPoint{1, 1}, {11, 1}, {11, 11}, {1, 11}}) loop->AppendPoint(q.x, q.y);
    fill.AddLoop(std::move(loop));
    EXPECT_EQ(fill.CrossesSegment({0, 5}, {2, 5}), 1);   // the closing edge counts
    EXPECT_EQ(fill.CrossesSegment({20, 5}, {30, 5}), 0);
}

TEST_F(PickingTest, NearestWinsAndTiesKeepTheEarlier) {
    CElemList list;
    auto* a = Add<CElemLine>(list, 0, 0, 0);
    a->m_start = {0, 1};
    a->m_end = {10, 1};
    auto* b = Add<CElemLine>(list, 0, 0, 0);
    b->m_start = {0, -1};
    b->m_end = {10, -1};
    auto* g = Add<CElemCLine>(list, 0, 0, 0);
    g->m_p1 = {0, 0};
    g->m_p2 = {10, 0};
    int i = -1;
    double d = 0;
    ASSERT_EQ(list.DistanceTo({5, 0}, &i, &d), 1);
    // Guidelines win only when strictly nearer. At (5, 0.5) the first line and the guideline are
    // both 0.5 away, and the line is taken.
    EXPECT_EQ(i, 2);  // the guideline is nearest
    ASSERT_EQ(list.DistanceTo({5, 0.5}, &i, &d), 1);
    EXPECT_EQ(i, 0);  // a line at the guideline's distance wins over it
    g->m_p1 = {100, 100};
    g->m_p2 = {110, 100};
    ASSERT_EQ(list.DistanceTo({5, 0}, &i, &d), 1);
    EXPECT_EQ(i, 0);  // equal distances: the earlier element
    CElemSelection sel;
    // The result tells whether the selection changed: 1 for a new selection, 0 for an element
    // already selected, and 1 again when the toggle clears it.
    EXPECT_EQ(list.PickElement({5, 0}, 0, &sel), 1);
    EXPECT_EQ(a->IsSelected(), 1);
    EXPECT_EQ(list.PickElement({5, 0}, 0, &sel), 0);  // already selected, no toggle
    EXPECT_EQ(list.PickElement({5, 0}, 1, &sel), 1);
    EXPECT_EQ(a->IsSelected(), 0);
    EXPECT_EQ(sel.m_total, 0);
}

TEST_F(PickingTest, HiddenLayersGuidelinesAndNoDocument) {
    CElemList list;
    auto* line = Add<CElemLine>(list, 3, 0, 0);
    line->m_end = {10, 0};
    auto* g = Add<CElemCLine>(list, 9, 0, 0);
    g->m_p1 = {0, 5};
    g->m_p2 = {10, 5};
    // The layer of the line is hidden and the guideline is 4.5 away from the point, so nothing is
    // left to pick.
    doc.hidden = 1u << 3;
    int i = -1;
    double d;
    EXPECT_EQ(list.DistanceTo({5, 0.5}, &i, &d), 0);
    list.SetShowGuideline(0);
    EXPECT_EQ(list.SelectInWindow({-1, -1}, {11, 11}, 0, nullptr), 0);
    list.SetShowGuideline(1);
    // Without a document a pick finds nothing, even exactly on the guideline. The window still
    // takes the guideline, but not the line, whose layer cannot be shown visible.
    doc.active = false;
    EXPECT_EQ(list.PickElement({5, 5}, 0, nullptr), 0);
    EXPECT_EQ(list.SelectInWindow({-1, -1}, {11, 11}, 0, nullptr), 1);
    EXPECT_EQ(g->IsSelected(), 1);
    EXPECT_EQ(line->IsSelected(), 0);
}

// Lines 0..4 along y = k; 1..3 form a group.
void Groupish(CElemList& list) {
    // The lines are 10 apart, well beyond the tolerance, so a pick on one of them cannot reach its
    // neighbour.
    for (int k = 0; k < 5; ++k) {
        auto* l = Add<CElemLine>(list, 0, 0, k == 1 ? EF_GROUP_HEAD : (k == 2 || k == 3) ? EF_GROUP_MEMBER : 0);
        l->m_start = {0, double(k) * 10};
        l->m_end = {10, double(k) * 10};
    }
}

TEST_F(PickingTest, WindowSelectionTakesWholeGroupsOnly) {
    CElemList list;
    Groupish(list);
    CElemSelection sel;
    // The window holds elements 0 to 2: half the group, so none of it.
    EXPECT_EQ(list.SelectInWindow({-1, -1}, {11, 21}, 0, &sel), 1);
    EXPECT_EQ(sel.m_indices, (std::vector<unsigned>{0}));
    // The whole group: each member reported once, then element 4.
    sel.Reset();
    // Reset empties only the record, while element 0 is still flagged. Clearing the elements too
    // brings the flags and the record back into step.
    list.SelectAll(1, &sel);
    EXPECT_EQ(list.SelectInWindow({-1, 5}, {11, 45}, 0, &sel), 1);
    EXPECT_EQ(sel.m_indices, (std::vector<unsigned>{1, 2, 3, 4}));
    EXPECT_EQ(sel.m_groupHeads, 1);
    EXPECT_EQ(sel.m_groupMembers, 2);
    // A toggle pick on a member clears the whole group.
    EXPECT_EQ(list.PickElement({5, 20}, 1, &sel), 1);
    EXPECT_EQ(sel.m_indices, (std::vector<unsigned>{4}));
    for (int k = 1; k <= 3; ++k) EXPECT_EQ(list.GetAt(k)->IsSelected(), 0);
}

TEST_F(PickingTest, GroupEndingTheListIsVisitedOnce) {
    CElemList list;
    Groupish(list);
    list.GetAt(4)->SetGroupMember();  // the group now ends the list
    CElemSelection sel;
    // The fence misses the head at y 10 but crosses elements 2, 3 and 4. Unlike a window, a single
    // hit takes the whole group: the hit element comes first, then the others from the head on,
    // and later hits add nothing.
    EXPECT_EQ(list.SelectCrossing({5, 15}, {5, 45}, 0, &sel), 1);
    EXPECT_EQ(sel.m_indices, (std::vector<unsigned>{2, 1, 3, 4}));
    EXPECT_EQ(sel.m_total, 4);
}

TEST_F(PickingTest, SelectAllSmallEveryAndText) {
    CElemList list;
    Groupish(list);
    auto* small = Add<CElemCirc>(list, 0, 0, 0);
    small->m_center = {50, 50};
    small->m_radius = 1;
    auto* hidden = Add<CElemCirc>(list, 5, 0, 0);
    hidden->m_radius = 1;
    auto* t1 = Add<CElemText>(list, 0, 0, EF_GROUP_HEAD);
    t1->m_text = "A";
    t1->m_pos = {0, 100};
    t1->m_textWidth = 2;
    t1->m_height = 2;
    auto* t2 = Add<CElemText>(list, 0, 0, EF_GROUP_MEMBER);
    *t2 = *t1;
    t2->m_pos = {5, 100};
    // Hides layer 5, so the second circle, element 6, is passed over by selections that respect
    // visibility.
    doc.hidden = 1u << 5;

    CElemSelection sel;
    EXPECT_EQ(list.SelectAll(0, &sel), 1);
    // Nine elements less the hidden one.
    EXPECT_EQ(sel.m_total, 8);
    EXPECT_EQ(hidden->IsSelected(), 0);
    EXPECT_EQ(list.SelectAll(1, &sel), 1);
    EXPECT_EQ(sel.m_total, 0);
    EXPECT_TRUE(sel.m_indices.empty());
    EXPECT_EQ(list.GetFirstSelected(nullptr), nullptr);

    EXPECT_EQ(list.SelectSmall(0, 5, 5, &sel), 1);
    EXPECT_EQ(sel.m_indices, (std::vector<unsigned>{5}));  // not grouped, not text, small, visible
    EXPECT_EQ(list.SelectSmallInWindow({0, 0}, {100, 100}, 1, 5, 5, &sel), 1);  // toggles it off
    EXPECT_EQ(small->IsSelected(), 0);

    // Unlike SelectAll, this takes elements on hidden layers too.
    EXPECT_EQ(list.SelectEvery(0, &sel), 1);
    EXPECT_EQ(hidden->IsSelected(), 1);
    list.SelectEvery(1, &sel);

    EXPECT_EQ(list.SelectTextInWindow({-1, 90}, {20, 110}, 0, &sel), 1);
    EXPECT_EQ(sel.m_indices, (std::vector<unsigned>{7, 8}));
    EXPECT_EQ(sel.m_texts, 2);
    EXPECT_EQ(CElemList().SelectAll(0, &sel), 0);
}

TEST_F(PickingTest, SingleMarksAndLineStyles) {
    CElemList list;
    Groupish(list);
    auto* g = Add<CElemCLine>(list, 0, 0, 0);
    auto* text = Add<CElemText>(list, 0, 0, 0);
    CElemSelection sel;
    EXPECT_EQ(list.SelectAt(9, &sel), 0);
    EXPECT_EQ(list.SelectAt(0, &sel), 1);
    // Selecting an element again still succeeds, but it must not be counted twice.
    EXPECT_EQ(list.SelectAt(0, &sel), 1);
    EXPECT_EQ(sel.m_total, 1);
    list.SelectAt(5, &sel);
    list.SelectAt(6, &sel);
    list.SelectAt(2, &sel);  // no group handling
    EXPECT_EQ(list.GetAt(1)->IsSelected(), 0);
    // Elements 0, 2, 5 and 6 are selected by now; only the guideline at 5 is dropped.
    list.DeselectGuidelines(&sel);
    EXPECT_EQ(g->IsSelected(), 0);
    EXPECT_EQ(sel.m_guidelines, 0);

    static_cast<CElemLine*>(list.GetAt(2))->m_style = {3, 4, 0};
    int types[8], widths[8];
    // Styles come in list order, so entry 0 belongs to element 0 and entry 1 to element 2. Only
    // these two entries of the arrays may be read.
    ASSERT_EQ(list.GetSelectedLineStyles(8, types, widths), 2);  // the text has none
    EXPECT_EQ(types[1], 3);
    EXPECT_EQ(widths[1], 4);
    // The last argument, 2, limits the change to the width: it becomes 8 while the type stays 3.
    list.SetSelectedLineStyle(7, 8, 2);
    EXPECT_EQ(static_cast<CElemLine*>(list.GetAt(2))->m_style.type, 3);
    EXPECT_EQ(static_cast<CElemLine*>(list.GetAt(2))->m_style.width, 8);
    // Writing the saved arrays back restores the width of 4. This relies on the same elements
    // still being selected in the same order.
    list.SetSelectedLineStyles(2, types, widths);
    EXPECT_EQ(static_cast<CElemLine*>(list.GetAt(2))->m_style.width, 4);

    // A null element is refused with 0. After the text and element 0 are dropped, only element 2
    // is left.
    EXPECT_EQ(list.DeselectElement(nullptr, &sel), 0);
    EXPECT_EQ(list.DeselectElement(text, &sel), 1);
    EXPECT_EQ(list.DeselectAt(0, &sel), 1);
    EXPECT_EQ(sel.m_indices, (std::vector<unsigned>{2}));
}

}  // namespace
}  // namespace tw
