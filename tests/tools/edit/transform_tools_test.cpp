/*
 * Runs the base point and two-point transform tools through the real manager and checks where a
 * line lands, which step the tool is at and which undo kind is left. A test adds a selected line,
 * starts a tool by command id and feeds it points in sheet millimetres, y growing downwards; the
 * tool changes the document's list, which the test reads back by index. The selection must exist
 * before the first click, since the base point is refused without one. After its last point a base
 * point tool returns to step 0 and stays current, so a second sequence needs no new start.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "geometry/lines.h"
#include "tools/edit/transform_tools.h"
#include "transform_fixture.h"

namespace tw::tools::testing {
namespace {

// Start sends the four tool ids through OnCommand, as a menu would; the arrow id goes to
// OnCtrlArrow instead.
constexpr int kCmdBasePtCopy = 33359;
constexpr int kCmdBasePtMove = 33369;
constexpr int kCmd2PtScaleMove = 33363;
constexpr int kCmd2PtAlignMove = 33368;
constexpr int kCmdCtrlRight = 33021;

using BasePointTest = TransformTest;

// The line is 0.5 long and has no height, so its own bounds would give a flat box. With the
// fixture's screen factor of 1.0 each half side must reach 1.0, and the box must grow evenly: its
// middle stays at (50 + 50.5) / 2 = 50.25.
TEST_F(BasePointTest, AShortLineGetsABoxOfAtLeastTheScreenFactor) {
    AddSelectedLine(50, 50, 50.5, 50);
    auto* tool = dynamic_cast<COpBasePtCopy*>(Start(kCmdBasePtCopy));
    ASSERT_NE(tool, nullptr);
    EXPECT_GE(tool->m_rcSel.Width() / 2, 1.0);
    EXPECT_GE(tool->m_rcSel.Height() / 2, 1.0);
    EXPECT_DOUBLE_EQ((tool->m_rcSel.x1 + tool->m_rcSel.x2) / 2, 50.25);
}

// Both sequences shift by (10, 20). The second gives three lines, not four, because the first copy
// took over the selection and the original was left out of it.
TEST_F(BasePointTest, CopySelectsTheCopiesWhichTheNextSequenceCopies) {
    AddSelectedLine(50, 50, 60, 50);
    Start(kCmdBasePtCopy);
    EXPECT_TRUE(AtStep(Tool(), 0, "基準点を指定", "基準点を指定してください。"));
    Click({50, 50});
    EXPECT_TRUE(AtStep(Tool(), 1, "コピー先点を指定", "コピー先点を指定してください。"));
    Click({60, 70});
    EXPECT_EQ(UndoKind(), document::UNDO_COPY_XFORM_ENTITIES);
    ASSERT_EQ(List().GetCount(), 2);
    EXPECT_TRUE(LineAt(0, {50, 50}, {60, 50}));
    EXPECT_TRUE(LineAt(1, {60, 70}, {70, 70}, 1e-9));
    EXPECT_EQ(Selected(), std::vector<int>{1});
    Click({60, 70});
    Click({70, 90});
    ASSERT_EQ(List().GetCount(), 3);
    EXPECT_TRUE(LineAt(2, {70, 90}, {80, 90}, 1e-9));
    EXPECT_EQ(Selected(), std::vector<int>{2});
    EXPECT_EQ(Tool().GetStep(), 0);
    EXPECT_TRUE(doc_->IsModified());
}

// The shift is destination minus base, (40, 45) - (50, 50) = (-10, -5), and the line keeps its
// index because it is changed in place in the list.
TEST_F(BasePointTest, MoveCarriesTheSelection) {
    AddSelectedLine(50, 50, 60, 50);
    Start(kCmdBasePtMove);
    EXPECT_EQ(Tool().GetToolName(), "基点移動");
    Click({50, 50});
    EXPECT_TRUE(AtStep(Tool(), 1, "移動先点を指定", "移動先点を指定してください。"));
    Click({40, 45});
    ASSERT_EQ(List().GetCount(), 1);
    EXPECT_TRUE(LineAt(0, {40, 45}, {50, 45}, 1e-9));
    EXPECT_EQ(UndoKind(), document::UNDO_MOVE_XFORM_ENTITIES);
}

TEST_F(BasePointTest, AltSpaceShowsTheMovedSelectionAndTakesItAway) {
    AddSelectedLine(50, 50, 60, 50);
    Start(kCmdBasePtMove);
    // The device context lives only inside the lambda, so it is gone before a test reads the
    // view's image.
    auto toggle = [this] {
        document::ClientDc dc = View().GetClientDc();
        Manager().TogglePreview(dc.get(), &View());
    };
    // With no base point there is no shift to show, so the toggle must leave both the image and
    // the flag alone.
    const QImage start = View().image;
    toggle();
    EXPECT_TRUE(SameImage(View().image, start));
    EXPECT_EQ(g_bTransformPreview, 0);

    // The shift is now (10, 30), which takes the line's middle from (55, 50) to (65, 80), the two
    // pixels compared below.
    Click({50, 50});
    Move({60, 80});
    const QImage before = View().image;
    toggle();
    EXPECT_EQ(g_bTransformPreview, 1);
    EXPECT_FALSE(SameImage(View().image, before));
    // The line is shown where the move takes it, not where it is.
    const gdi::Point moved = Client({65, 80}), original = Client({55, 50});
    EXPECT_NE(View().image.pixel(moved.x, moved.y), before.pixel(moved.x, moved.y));
    EXPECT_EQ(View().image.pixel(original.x, original.y), before.pixel(original.x, original.y));
    // Tracking with it on carries it along.
    Move({60, 90});
    const gdi::Point further = Client({65, 90});
    EXPECT_NE(View().image.pixel(further.x, further.y), qRgb(255, 255, 255));
    // The line has moved on to y = 90, so the pixel it covered at y = 80 must be back to what it
    // was before the tool drew anything.
    EXPECT_EQ(View().image.pixel(moved.x, moved.y), start.pixel(moved.x, moved.y));
    const QImage shown = View().image;
    // Off and on again must give the same picture bit for bit; a remnant of the XOR drawing would
    // show up here.
    toggle();
    toggle();
    EXPECT_TRUE(SameImage(View().image, shown));
    EXPECT_EQ(g_bTransformPreview, 1);
    // Placing the point ends the preview and switches the shared transform off, so nothing drawn
    // later is shifted by it.
    Click({60, 90});
    EXPECT_EQ(g_bTransformPreview, 0);
    EXPECT_FALSE(GetDrawXform().m_bOn);
}

TEST_F(BasePointTest, CtrlArrowsPlaceThePointsPixelByPixel) {
    AddSelectedLine(50, 50, 60, 55);
    auto* tool = dynamic_cast<COpBasePtCopy*>(Start(kCmdBasePtCopy));
    ASSERT_NE(tool, nullptr);
    // A copy of the box is taken before the key presses, and the points are checked against it
    // rather than against the line's own ends.
    const CDRect box = tool->m_rcSel;
    // The first press sets the base point on a corner of the box and moves on to step 1; the other
    // two push the destination right by a pixel each.
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(Manager().OnCtrlArrow(kCmdCtrlRight));
    EXPECT_EQ(tool->GetStep(), 1);
    EXPECT_TRUE(SamePoint(tool->m_ptBase, {box.x1, box.y2}));
    // Two screen pixels at 4 pixels a millimetre.
    EXPECT_TRUE(SamePoint(tool->m_ptDest, {box.x1 + 0.5, box.y2}));
    ASSERT_FALSE(View().warps.empty());
    EXPECT_EQ(View().warps.back().x, Client(tool->m_ptDest).x);
    // Enter on the empty command line places the copy there.
    EXPECT_EQ(Type(""), 1);
    EXPECT_EQ(tool->GetStep(), 0);
    ASSERT_EQ(List().GetCount(), 2);
    EXPECT_TRUE(LineAt(1, {50.5, 50}, {60.5, 55}, 1e-9));
    EXPECT_EQ(UndoKind(), document::UNDO_COPY_XFORM_ENTITIES);
}

TEST_F(BasePointTest, TypedPointsActAsClicksAndAnEmptyLineTakesTheCursorsPoint) {
    AddSelectedLine(50, 50, 60, 50);
    auto* tool = dynamic_cast<COpBasePtCopy*>(Start(kCmdBasePtMove));
    ASSERT_NE(tool, nullptr);
    Click({50, 50});
    // A malformed expression is reported on the bar and returns 0, and the tool keeps its step and
    // base point for another try.
    EXPECT_EQ(Type("1+,2"), 0);
    EXPECT_EQ(host_.bar.errors.back(), kInputExpression);
    EXPECT_EQ(tool->GetStep(), 1);
    // Typed y counts up from the sheet's foot (254 mm).
    EXPECT_EQ(Type("70,194"), 1);
    EXPECT_EQ(tool->GetStep(), 0);
    EXPECT_TRUE(LineAt(0, {70, 60}, {80, 60}, 1e-9));
    // An empty line: the base point where the cursor stands, then the
    // destination it has tracked to.
    Move({90, 100});
    EXPECT_EQ(Type(""), 1);
    EXPECT_EQ(tool->GetStep(), 1);
    EXPECT_TRUE(SamePoint(tool->m_ptBase, {90, 100}));
    Move({95, 110});
    EXPECT_EQ(Type(""), 1);
    EXPECT_EQ(tool->GetStep(), 0);
    // The shift (95, 110) - (90, 100) = (5, 10) is added to the line already moved to (70, 60).
    EXPECT_TRUE(LineAt(0, {75, 70}, {85, 70}, 1e-9));
}

TEST_F(BasePointTest, CtrlTurnsTheDestinationOntoTheAngleStepAndTheCursorFollows) {
    AddSelectedLine(50, 50, 60, 50);
    auto* tool = dynamic_cast<COpBasePtCopy*>(Start(kCmdBasePtMove));
    ASSERT_NE(tool, nullptr);
    Click({50, 50});
    Move({60, 52}, MK_CONTROL);
    // The point keeps its distance from the base, about 10.2, while its angle of about 11.3
    // degrees drops to 0.
    const CDPoint snapped{50 + std::hypot(10.0, 2.0), 50};
    EXPECT_NEAR(tool->m_ptDest.x, snapped.x, 1e-9);
    EXPECT_NEAR(tool->m_ptDest.y, snapped.y, 1e-9);
    ASSERT_FALSE(View().warps.empty());
    EXPECT_EQ(View().warps.back().y, Client(snapped).y);
    // Within 5 pixels the cursor stays.
    const std::size_t warps = View().warps.size();
    // Half a millimetre off the axis is 2 pixels at this zoom; the 2 mm of the move before were 8,
    // enough to warp the cursor.
    Move({60, 50.5}, MK_CONTROL);
    EXPECT_EQ(View().warps.size(), warps);
    Click({60, 52}, MK_CONTROL);
    EXPECT_TRUE(LineAt(0, {snapped.x, 50}, {snapped.x + 10, 50}, 1e-9));
}

TEST_F(BasePointTest, NoSelectionNoBasePoint) {
    Start(kCmdBasePtCopy);
    EXPECT_EQ(Click({10, 10}), 0);
    EXPECT_EQ(Tool().GetStep(), 0);
}

using TwoPointTest = TransformTest;

TEST_F(TwoPointTest, ScaleMapsTheReferenceSegmentOntoTheTarget) {
    struct Case {
        CDPoint p3, p4;
        CDPoint start, end;  // where the line (10,10)-(20,10) lands
    };
    const Case cases[] = {
        {{50, 50}, {70, 50}, {50, 50}, {70, 50}},  // twice as long, parallel: doubled about P3
        {{50, 50}, {50, 40}, {50, 50}, {50, 40}},  // square to it, same length: a quarter turn about P3
    };
    for (const Case& c : cases) {
        // Each case needs an empty list and selection, as the result is read at index 0 and the
        // line of the case before would be scaled as well.
        List().RemoveAll();
        Sel().Reset();
        AddSelectedLine(10, 10, 20, 10);
        Start(kCmd2PtScaleMove);
        EXPECT_TRUE(AtStep(Tool(), 0, "基準点１を指定", "基準点１を指定してください。"));
        Click({10, 10});
        Click({20, 10});
        EXPECT_TRUE(AtStep(Tool(), 2, "移動先点１を指定", "移動先点１を指定してください。"));
        Click(c.p3);
        Move(c.p4);
        Click(c.p4);
        EXPECT_EQ(Tool().GetStep(), 0);
        EXPECT_TRUE(LineAt(0, c.start, c.end, 1e-9));
    }
}

// A segment without length, reference or target, gives no scale: its
// second point is refused, and nothing is scaled to a point.
TEST_F(TwoPointTest, ASecondPointOnTheFirstIsRefused) {
    AddSelectedLine(10, 10, 20, 10);
    Start(kCmd2PtScaleMove);
    Click({10, 10});
    EXPECT_EQ(Click({10, 10}), 0);
    EXPECT_EQ(Tool().GetStep(), 1);
    // The reference is now 5 long and the target below 10, so the factor is 2 and the line of
    // length 10 ends up 20 long, from (40, 40) to (60, 40).
    Click({15, 10});
    EXPECT_EQ(Tool().GetStep(), 2);
    Click({40, 40});
    Move({40, 40});
    EXPECT_EQ(Click({40, 40}), 0);
    EXPECT_EQ(Tool().GetStep(), 3);
    EXPECT_TRUE(LineAt(0, {10, 10}, {20, 10}));
    Click({50, 40});
    EXPECT_EQ(Tool().GetStep(), 0);
    EXPECT_TRUE(LineAt(0, {40, 40}, {60, 40}, 1e-9));
}

TEST_F(TwoPointTest, AlignmentTurnsTheAxisOntoTheAnglePoint) {
    // The axis runs down the screen; the angle point lies to the right.
    AddSelectedLine(10, 10, 10, 20);
    Start(kCmd2PtAlignMove);
    EXPECT_TRUE(AtStep(Tool(), 0, "基準1点目を指定", "基準1点目を指定してください。"));
    // The four clicks are the two axis points, the place the first one goes to, and the point
    // giving the new direction.
    Click({10, 10});
    Click({10, 20});
    Click({50, 50});
    EXPECT_TRUE(AtStep(Tool(), 3, "角度点を指定", "角度点を指定してください。"));
    Click({60, 50});
    EXPECT_TRUE(LineAt(0, {50, 50}, {60, 50}, 1e-9));
    EXPECT_EQ(GetDrawXform().m_dAngle, 0.0);
}

TEST_F(TwoPointTest, TheAxisIsDrawnOnlyAcrossTheDrawing) {
    AddSelectedLine(10, 10, 10, 20);
    auto* tool = dynamic_cast<COp2PtAlign*>(Start(kCmd2PtAlignMove));
    ASSERT_NE(tool, nullptr);
    CDPoint e1, e2;
    // The axis is given as a point and a direction. The sheet is 203 wide, so a level axis at y =
    // 40 is cut to x = 0 and x = 203; one that misses the sheet returns false.
    ASSERT_TRUE(tool->ClipAxisToDrawing({30, 40}, {1, 0}, e1, e2));
    EXPECT_TRUE(SamePoint(e1, {0, 40}));
    EXPECT_TRUE(SamePoint(e2, {203, 40}));
    EXPECT_FALSE(tool->ClipAxisToDrawing({30, -5}, {1, 0}, e1, e2));
    EXPECT_FALSE(tool->ClipAxisToDrawing({-30, 40}, {0, 1}, e1, e2));
    // Off the drawing, no line reaches the view: only the box outline is drawn.
    View().record = true;
    Click({-30, -30});
    Move({-30, -20});
    const long lines = std::count_if(View().recorded.begin(), View().recorded.end(),
                                     [](const std::string& c) { return c.rfind("LineTo", 0) == 0; });
    // Emptied so that the second count holds just the next move, whose axis from (-30, -30) to
    // (30, 40) enters the sheet at (0, 5).
    View().recorded.clear();
    Move({30, 40});
    const long across = std::count_if(View().recorded.begin(), View().recorded.end(),
                                      [](const std::string& c) { return c.rfind("LineTo", 0) == 0; });
    EXPECT_GT(across, lines);
}

// The sign of x decides first: (1, -1) is kept although y is negative. Only when x is 0 does y
// decide, which turns (0, -1) round.
TEST(OrientUpward, PointsRightOrDown) {
    struct Case {
        CDPoint in, out;
    };
    const Case cases[] = {{{-1, 0}, {1, 0}}, {{0, -1}, {0, 1}}, {{0, 1}, {0, 1}}, {{1, -1}, {1, -1}}};
    for (const Case& c : cases) EXPECT_TRUE(SamePoint(OrientUpward(c.in), c.out)) << c.in.x << "," << c.in.y;
}

}  // namespace
}  // namespace tw::tools::testing
