/*
 * Drives the commands that move, square up and stretch the ends of lines, arcs and polylines with
 * simulated clicks, moves and typed points, then compares elements, step, prompts, selection and
 * undo kind. The geometry functions underneath are checked first, without a document. In the tool
 * tests elements are added to a fresh sheet, a command is started, and clicks advance its step
 * until the change is made and can be undone. Elements are addressed by the order in which they
 * were added, so that order matters. Tool tests that loop over cases empty both list and selection
 * before each round.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "document/undo_records.h"
#include "entities/elem_poly.h"
#include "entities/elem_text.h"
#include "tools/edit/edit_points.h"
#include "tools/edit/edit_tools.h"
#include "tools/edit/endpoint_tools.h"
#include "tools/manager_fixture.h"

namespace tw::tools::testing {
namespace {

using document::testing::MakeArc;
using document::testing::MakeGuide;
using document::testing::MakeLine;
using document::testing::MakePoly;

std::unique_ptr<CElemCirc> MakeCircle(CDPoint c, double r) {
    auto circle = std::make_unique<CElemCirc>();
    circle->m_center = c;
    circle->m_radius = r;
    return circle;
}

std::unique_ptr<CElemText> MakeText(CDPoint at) {
    auto t = std::make_unique<CElemText>();
    t->m_text = "AB";
    t->m_pos = at;
    t->m_height = 3;
    t->m_textWidth = 6;
    return t;
}

class EndpointTest : public ManagerTest {
protected:
    void SetUp() override {
        ManagerTest::SetUp();
        RegisterEditTools();
        OpenSheet();
        Manager();
    }
    CElemLine& LineNo(int i) { return *static_cast<CElemLine*>(List().GetAt(i)); }
    // The cast is unchecked: the caller must know that the element added as number i is a
    // polyline, or the reference is invalid.
    CElemPoly& PolyNo(int i) { return *static_cast<CElemPoly*>(List().GetAt(i)); }
    // The LineTo calls of one drawing of the current tool's feedback.
    int FeedbackLines() {
        // Recording is on just for this call and starts from an empty list, so calls drawn earlier
        // in the test do not count.
        View().record = true;
        View().recorded.clear();
        Manager().ToggleFeedback();
        // The count is taken between the two toggles. The second toggle puts the feedback back as
        // it was, and counting after it would include its lines as well.
        const int n = static_cast<int>(std::count_if(View().recorded.begin(), View().recorded.end(),
                                                     [](const std::string& c) { return c.rfind("LineTo", 0) == 0; }));
        Manager().ToggleFeedback();
        View().record = false;
        return n;
    }
    // The fence drag of the stretch tool: press at a, move, release at b.
    void Drag(const CDPoint& a, const CDPoint& b) {
        Click(a);
        Move(b);
        // The release goes straight to the manager and not through Click, so the snap result it is
        // to see is set by hand.
        doc_->m_nSnapResult = kSnapMouse;
        Manager().OnLButtonUp(0, Client(b), &View());
    }
};

// --- the point functions

TEST(EditPoints, PickEndPointKeepsTheFirstOnATie) {
    // From p both a and b are exactly 5 away (3-4-5 triangles) and c is 10 away. Mode 0 takes the
    // nearer point and mode 1 the farther; on a tie both modes return the first argument.
    const CDPoint p{0, 0}, a{3, 4}, b{-4, 3}, c{10, 0};
    EXPECT_TRUE(SamePoint(PickEndPoint(p, a, b, 0), a));
    EXPECT_TRUE(SamePoint(PickEndPoint(p, a, b, 1), a));
    EXPECT_TRUE(SamePoint(PickEndPoint(p, a, c, 0), a));
    EXPECT_TRUE(SamePoint(PickEndPoint(p, a, c, 1), c));
    EXPECT_TRUE(PointsIdentical({1, 2}, {1, 2}));
    // The 1e-12 is large enough to change the stored double, so the exact comparison fails while
    // the one with a tolerance still holds.
    EXPECT_FALSE(PointsIdentical({1, 2}, {1, 2 + 1e-12}));
    EXPECT_TRUE(PointsEqual({1, 2}, {1, 2 + 1e-12}));
}

// Each kind has its own idea of a nearest point: lines clamp to their ends, circles and arcs
// project along the radius, and a text gives the asked point back unchanged.
TEST(EditPoints, NearestPointOnElementByKind) {
    struct Case {
        std::unique_ptr<CElement> e;
        CDPoint p, expected;
    };
    // The last argument of MakePoly is 1 for open and 0 for closed. In the closed case the side
    // from (10, 10) back to (0, 0) lies on y = x, so (2, 3) drops to (2.5, 2.5), about 0.7 away,
    // against 3 to the bottom side.
    Case cases[] = {
        {MakeLine(0, 0, 10, 0), {4, 3}, {4, 0}},
        {MakeLine(0, 0, 10, 0), {14, 3}, {10, 0}},  // clamped to the nearer end
        {MakeGuide(0, 0, 0, 10), {2, 5}, {0, 5}},
        {MakeCircle({0, 0}, 5), {0, 10}, {0, 5}},
        // An arc's point need not lie within its span.
        {MakeArc({0, 0}, 5, {5, 0}, {0, -5}), {-10, 0}, {-5, 0}},
        // Equal distances to two segments: the first one's foot.
        {MakePoly({{0, 0}, {10, 0}, {10, 10}}, 1), {5, 5}, {5, 0}},
        {MakePoly({{0, 0}, {10, 0}, {10, 10}}, 0), {2, 3}, {2.5, 2.5}},  // the closing segment
        {MakeText({0, 0}), {7, 8}, {7, 8}},
    };
    for (const Case& c : cases) {
        const CDPoint q = NearestPointOnElement(c.e.get(), c.p);
        EXPECT_NEAR(q.x, c.expected.x, 1e-9) << c.e->GetType();
        EXPECT_NEAR(q.y, c.expected.y, 1e-9) << c.e->GetType();
    }
}

TEST(EditPoints, ExtensionIntersectionsReachBeyondBothAndLevelTheSegment) {
    // The vector is shared by all the calls. The third call finds (4, 30) at index 0, so results
    // of earlier calls do not pile up in front.
    std::vector<CDPoint> out;
    auto boundary = MakeLine(20, 0, 20, 1);  // short: met on its extension
    // The line y = 5 ends at x = 10 and the boundary spans y 0 to 1, so (20, 5) lies outside both
    // pieces.
    ASSERT_EQ(ExtensionIntersections({0, 5}, {10, 5}, boundary.get(), 0, out), 1);
    EXPECT_TRUE(SamePoint(out[0], {20, 5}));
    // Mode 1 levels the segment with its first point; a vertical one gets +10 in x.
    ASSERT_EQ(ExtensionIntersections({0, 5}, {0, 9}, boundary.get(), 1, out), 1);
    EXPECT_TRUE(SamePoint(out[0], {20, 5}));
    auto level = MakeLine(0, 30, 1, 30);
    // Mode 2 stands the segment upright through its first point. Even two equal points work: x = 4
    // meets y = 30 at (4, 30).
    ASSERT_EQ(ExtensionIntersections({4, 0}, {4, 0}, level.get(), 2, out), 1);
    EXPECT_TRUE(SamePoint(out[0], {4, 30}));
    // A closed square: its four sides' lines; the two parallel to a-b give none.
    auto square = MakePoly({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, 0);
    // The line y = 3 meets the sides on x = 0 and x = 10, although the segment itself stops at x =
    // -4.
    EXPECT_EQ(ExtensionIntersections({-5, 3}, {-4, 3}, square.get(), 0, out), 2);
    auto text = MakeText({0, 0});
    EXPECT_EQ(ExtensionIntersections({-5, 3}, {-4, 3}, text.get(), 0, out), 0);
}

// --- 33744 and 33745

TEST_F(EndpointTest, AFreeMoveLeavesTheFixedEndAsStart) {
    Add(MakeLine(10, 10, 30, 10));
    Start(kCmdEndMoveFree);
    EXPECT_TRUE(AtStep(Tool(), 0, "移動元点を指定", "移動元点を指定してください。"));
    EXPECT_EQ(Tool().GetToolName(), "端点移動-自由点");
    // The pick need not hit the end itself: (11, 10.5) is nearer to (10, 10) than to (30, 10), so
    // that end is the one to move.
    EXPECT_EQ(Click({11, 10.5}), 1);
    EXPECT_TRUE(AtStep(Tool(), 1, "移動先点を指定", "移動先点を指定してください。"));
    ASSERT_FALSE(View().warps.empty());
    EXPECT_EQ(View().warps.back().x, Client({10, 10}).x) << "the cursor jumps to the picked end";
    Move({20, 30});
    EXPECT_EQ(Click({20, 30}), 1);
    // The line is rewritten from the fixed end to the new point, so its direction turns round
    // here. The undo below must bring back the old order of the ends too, not just their places.
    EXPECT_TRUE(LineAt(0, {30, 10}, {20, 30}));
    EXPECT_EQ(UndoKind(), document::UNDO_ENDPOINT);
    EXPECT_EQ(Sel().m_total, 0);
    EXPECT_EQ(Tool().GetStep(), 0);
    ASSERT_EQ(Store().Undo(), 1);
    EXPECT_TRUE(LineAt(0, {10, 10}, {30, 10}));
}

TEST_F(EndpointTest, SelectedLinesSharingAnEndMoveTogether) {
    Add(MakeLine(20, 20, 40, 20));
    Add(MakeLine(20, 40, 20, 20));
    Add(MakeLine(5, 5, 20, 20));
    // This line does not touch the shared point. Its end (22, 25) is nearer to the pick than (40,
    // 40), and so it is pulled along.
    Add(MakeLine(22, 25, 40, 40));  // elsewhere: its nearer end goes there too
    Add(MakeText({60, 60}));
    SelectAll();
    // A full record of the text is kept as a string, so a change to anything it holds would show
    // in the comparison after the move.
    const std::string text = document::testing::Record(*List().GetAt(4));
    Start(kCmdEndMoveFree);
    EXPECT_EQ(Sel().m_total, 5) << "a selection with lines is kept";
    EXPECT_EQ(Click({20.5, 20.5}), 1);
    EXPECT_EQ(Sel().m_texts, 0) << "the text is deselected at the pick";
    EXPECT_EQ(Sel().m_lines, 4);
    Click({25, 15});
    EXPECT_TRUE(LineAt(0, {40, 20}, {25, 15}));
    EXPECT_TRUE(LineAt(1, {20, 40}, {25, 15}));
    EXPECT_TRUE(LineAt(2, {5, 5}, {25, 15}));
    EXPECT_TRUE(LineAt(3, {40, 40}, {25, 15}));
    EXPECT_EQ(document::testing::Record(*List().GetAt(4)), text);
    // Several lines moved by one click share a record of another kind than a single line does, and
    // one undo restores them all.
    EXPECT_EQ(UndoKind(), document::UNDO_ENDPOINT2);
    ASSERT_EQ(Store().Undo(), 1);
    EXPECT_TRUE(LineAt(0, {20, 20}, {40, 20}));
    EXPECT_TRUE(LineAt(3, {22, 25}, {40, 40}));
}

TEST_F(EndpointTest, OnElementDeselectsTheArcAndProjectsOntoTheNearestEntity) {
    Add(MakeLine(10, 10, 30, 10));
    Add(MakeArc({60, 60}, 5, {65, 60}, {60, 55}));
    Add(MakeCircle({30, 50}, 10));
    Select(0);
    // The arc is selected along with the line on purpose: this command has no use for arcs and
    // must drop it at the first pick, without losing the line.
    Select(1);
    Start(kCmdEndMoveOnElement);
    EXPECT_EQ(Tool().GetToolName(), "端点移動-要素上点");
    Click({29, 10});
    EXPECT_EQ(Sel().m_arcs, 0);
    EXPECT_TRUE(AtStep(Tool(), 1, "移動先要素を指定", "移動先要素を指定してください。"));
    EXPECT_EQ(Click({100, 100}), 0) << "nothing near";
    EXPECT_EQ(Tool().GetStep(), 1);
    // The circle's centre is (30, 50) and its radius 10, so the click 9 above the centre projects
    // to (30, 40).
    Click({30, 41}, MK_CONTROL);  // near the circle's top; Ctrl plays no part
    EXPECT_TRUE(LineAt(0, {10, 10}, {30, 40}, 1e-12));
    // A typed point is projected as a click would be.
    Start(kCmdEndMoveOnElement);
    Click({22, 28});  // on the line, nearer its end (30, 40)
    host_.bar.text = "41,204";
    CDPoint typed;
    // The tool converts the text itself first, so the expected point comes from the same reading
    // of the bar as the point Type sends. The assertion on x makes sure that the text was really
    // parsed.
    Tool().ReadPointInput(&typed);
    ASSERT_NEAR(typed.x, 41, 1e-9);
    Type("41,204");
    const CDPoint expected = NearestPointOnElement(List().GetAt(2), typed);
    EXPECT_TRUE(LineAt(0, {10, 10}, expected, 1e-12));
}

TEST_F(EndpointTest, ATypedPointIsTakenExactlyWithoutAngleSnap) {
    Add(MakeLine(10, 10, 30, 10));
    Start(kCmdEndMoveFree);
    Click({29, 10});
    host_.bar.text = "33.3,200.7";
    CDPoint typed;
    Tool().ReadPointInput(&typed);
    // With the mouse, Ctrl turns the point to a snapped angle about the fixed end. Here the key is
    // held while the point is typed, and the line must still end exactly on the typed point.
    View().keys = MK_CONTROL;
    Type("33.3,200.7");
    EXPECT_TRUE(LineAt(0, {10, 10}, typed));
}

TEST_F(EndpointTest, CtrlPutsSharedEndsOnTheSnappedCandidateNearerTheCursor) {
    Add(MakeLine(10, 30, 30, 30));
    Add(MakeLine(30, 10, 30, 30));
    SelectAll();
    Start(kCmdEndMoveFree);
    Click({30, 30});
    // About (10, 30) the cursor turns to 0 degrees, about (30, 10) to 90:
    // the first lands 3 mm away, the second 5.
    Move({35, 33}, MK_CONTROL);
    Click({35, 33}, MK_CONTROL);
    // Snapping turns the cursor about the fixed end and keeps its distance. From (10, 30) the
    // cursor is (25, 3) away, so r is about 25.18 and the end lands at x = 35.18, not 35. The
    // second line is sent to the same point, which keeps the corner joined.
    const double r = std::hypot(25, 3);
    EXPECT_TRUE(LineAt(0, {10, 30}, {10 + r, 30}, 1e-9));
    EXPECT_TRUE(LineAt(1, {30, 10}, {10 + r, 30}, 1e-9));
}

TEST_F(EndpointTest, AMoveOntoTheFixedEndIsRefused) {
    Add(MakeLine(10, 10, 30, 10));
    Start(kCmdEndMoveFree);
    Click({29, 10});
    // Accepting this point would leave a line of zero length. The refusal answers 0 and stays at
    // step 1, so another point can be given, and the right click then drops the pick.
    EXPECT_EQ(Click({10, 10}), 0);
    EXPECT_EQ(Tool().GetStep(), 1);
    EXPECT_TRUE(LineAt(0, {10, 10}, {30, 10}));
    RightClick();
    EXPECT_EQ(Tool().GetStep(), 0);
    EXPECT_EQ(Sel().m_total, 0);
}

TEST_F(EndpointTest, AnArcEndStaysOnItsCircleAndNeverOnTheOtherEndsRay) {
    Add(MakeArc({50, 50}, 10, {60, 50}, {50, 40}));
    Start(kCmdEndMoveFree);
    EXPECT_EQ(Click({59.5, 49}), 1);
    EXPECT_EQ(Tool().GetStep(), 1);
    // The fixed end (50, 40) lies on this ray, so projecting the click onto the circle would put
    // both ends on one point.
    EXPECT_EQ(Click({50, 30}), 0) << "on the ray from the centre through the fixed end";
    EXPECT_EQ(Tool().GetStep(), 1);
    // The click is 15 from the centre; its direction is kept and the radius of 10 applied, which
    // gives (50, 60).
    EXPECT_EQ(Click({50, 65}), 1);
    EXPECT_TRUE(ArcAt(0, {50, 50}, 10, {50, 60}, {50, 40}, 1e-9));
    EXPECT_EQ(UndoKind(), document::UNDO_ENDPOINT);
    // 33745 takes no arc.
    Start(kCmdEndMoveOnElement);
    EXPECT_EQ(Click({59.5, 50}), 0);
    EXPECT_EQ(Tool().GetStep(), 0);
}

TEST_F(EndpointTest, APolylineVertexMovesWithItsNeighbouringSegmentsShown) {
    struct Case {
        CDPoint pick;
        int segments;
        int vertex;
    };
    // Vertex 2 lies inside the open polyline and drags two segments. Vertices 0 and 3 are its ends
    // and drag one each.
    const Case cases[] = {{{30, 19}, 2, 2}, {{10.5, 10}, 1, 0}, {{40, 11}, 1, 3}};
    for (const Case& c : cases) {
        List().RemoveAll();
        Sel().Reset();
        Add(MakePoly({{10, 10}, {20, 10}, {30, 20}, {40, 10}}, 1));
        const CDPoint before = PolyNo(0).m_pts[c.vertex];
        Start(kCmdEndMoveFree);
        Click(c.pick);
        Move({33, 35});
        EXPECT_EQ(FeedbackLines(), c.segments) << c.vertex;
        Click({33, 35});
        EXPECT_TRUE(SamePoint(PolyNo(0).m_pts[c.vertex], {33, 35}));
        ASSERT_EQ(Store().Undo(), 1);
        EXPECT_TRUE(SamePoint(PolyNo(0).m_pts[c.vertex], before));
    }
}

// --- 33746

TEST_F(EndpointTest, RightAngleCornerOfTwoLines) {
    struct Case {
        CDPoint a0, a1, b0, b1;
        CDPoint fix;     // the click choosing the ends that stay (the farther ones)
        CDPoint corner;  // the click choosing the corner
        CDPoint expected;
    };
    const Case cases[] = {
        {{10, 10}, {20, 12}, {30, 10}, {22, 13}, {21, 12.5}, {11, 10}, {10, 10}},
        {{10, 10}, {14, 13}, {20, 15}, {17, 12}, {15.5, 12.5}, {10, 14}, {10, 15}},
        {{10, 10}, {14, 13}, {20, 15}, {17, 12}, {15.5, 12.5}, {19, 11}, {20, 10}},
    };
    for (const Case& c : cases) {
        List().RemoveAll();
        Sel().Reset();
        Add(MakeLine(c.a0.x, c.a0.y, c.a1.x, c.a1.y));
        Add(MakeLine(c.b0.x, c.b0.y, c.b1.x, c.b1.y));
        Start(kCmdEndMovePerp);
        EXPECT_TRUE(AtStep(Tool(), 0, "直線(ﾎﾟﾘﾗｲﾝ)１を指定", "直線(ポリライン)１を指定してください。"));
        // Each line is picked at its end nearer to the later fix click. That point lies exactly on
        // the line, and the farther end is the one that stays.
        Click(PickEndPoint(c.fix, c.a0, c.a1, 0));
        Click(PickEndPoint(c.fix, c.b0, c.b1, 0));
        EXPECT_TRUE(AtStep(Tool(), 2, "直角点を指示", "直角点を指示してください。"));
        Click(c.fix);
        Move(c.corner);
        // In the first case the corner falls on a0 itself, so one arm has no length and the count
        // of two lines is not asked for.
        if (!SamePoint(c.expected, c.a0)) {
            EXPECT_EQ(FeedbackLines(), 2);
        }
        Click(c.corner);
        EXPECT_TRUE(LineAt(0, c.a0, c.expected));
        EXPECT_TRUE(LineAt(1, c.b0, c.expected));
        EXPECT_EQ(UndoKind(), document::UNDO_ENDPOINT_PERP);
        EXPECT_EQ(Sel().m_total, 0);
    }
}

TEST_F(EndpointTest, RightAngleBackStepsKeepTheLines) {
    Add(MakeLine(10, 10, 14, 13));
    Add(MakeLine(20, 15, 17, 12));
    Start(kCmdEndMovePerp);
    Click({13, 12.3});
    // The click answers 1 although nothing was taken, so the step has to be checked as well to see
    // that the tool still waits for a second line.
    EXPECT_EQ(Click({13, 12.3}), 1) << "the first line again is no second line";
    EXPECT_EQ(Tool().GetStep(), 1);
    Click({18, 13});
    Click({15.5, 12.5});
    EXPECT_TRUE(AtStep(Tool(), 3, "方向を指示", "方向を指示してください。"));
    RightClick();
    EXPECT_EQ(Tool().GetStep(), 2);
    // Nothing is written before the last click, so a step back from the choice of direction finds
    // both lines as they were.
    EXPECT_TRUE(LineAt(0, {10, 10}, {14, 13}));
    EXPECT_TRUE(LineAt(1, {20, 15}, {17, 12}));
    EXPECT_EQ(Sel().m_total, 2);
    RightClick();
    EXPECT_EQ(Tool().GetStep(), 1);
    EXPECT_EQ(Sel().m_total, 1) << "the second line is forgotten";
    Click({18, 13});
    EXPECT_EQ(Tool().GetStep(), 2);
}

TEST_F(EndpointTest, RightAngleVertexOfAClosedPolyline) {
    Add(MakePoly({{12, 10}, {30, 10}, {30, 30}, {10, 30}}, 0));
    Start(kCmdEndMovePerp);
    // Picking a polyline first changes the course of the command: step 1 asks for one of its
    // vertices and not for a second line.
    Click({20, 10});
    EXPECT_TRUE(AtStep(Tool(), 1, "頂点を指定", "ポリラインの頂点を指定してください。"));
    Click({12, 11});
    EXPECT_TRUE(AtStep(Tool(), 2, "方向を指示", "方向を指示してください。"));
    // Neighbours (10, 30) and (30, 10): corners (10, 10) and (30, 30).
    Move({11, 12});
    EXPECT_EQ(FeedbackLines(), 2);
    // The click is about 2.2 from (10, 10) and far from (30, 30), so vertex 0 goes to the former.
    // One vertex of one element changes, hence the single endpoint kind of undo.
    Click({11, 12});
    EXPECT_TRUE(SamePoint(PolyNo(0).m_pts[0], {10, 10}));
    EXPECT_EQ(UndoKind(), document::UNDO_ENDPOINT);
    // An end vertex of an open polyline is refused.
    List().RemoveAll();
    Sel().Reset();
    Add(MakePoly({{12, 10}, {30, 10}, {30, 30}}, 1));
    Start(kCmdEndMovePerp);
    Click({20, 10});
    // An end vertex has just one neighbour, so there is no angle to square. The tool stays at step
    // 1, and the inner vertex (30, 10) is accepted next.
    Click({12, 10});
    EXPECT_EQ(Tool().GetStep(), 1);
    Click({30, 11});
    EXPECT_EQ(Tool().GetStep(), 2);
}

// --- 33747-33749

TEST_F(EndpointTest, StretchToABoundary) {
    struct Case {
        int command;
        std::unique_ptr<CElement> boundary;
        CDPoint boundaryPick;
        CDPoint a, b;
        CDPoint click;   // near the line, beside it
        CDPoint choose;  // the second click of a curved boundary
        CDPoint start, end;
    };
    // The end nearer to the click moves and the other becomes the start: (29, 19) keeps (20, 20),
    // while (21, 19) keeps (30, 20). The circle about (60, 20) is met by y = 20 at x = 55 and x =
    // 65, so a second click must choose.
    Case cases[] = {
        {kCmdExtendTo, MakeLine(40, 0, 40, 60), {40, 30}, {20, 20}, {30, 20}, {29, 19}, {}, {20, 20}, {40, 20}},
        {kCmdExtendTo, MakeLine(40, 0, 40, 60), {40, 30}, {20, 20}, {30, 20}, {21, 19}, {}, {30, 20}, {40, 20}},
        // A short boundary is met on its extension.
        {kCmdExtendTo, MakeLine(40, 50, 40, 52), {40, 51}, {20, 20}, {30, 20}, {29, 19}, {}, {20, 20}, {40, 20}},
        {kCmdExtendVertical, MakeLine(0, 25, 60, 25), {5, 25}, {20, 20}, {30, 22}, {31, 21}, {}, {20, 20}, {20, 25}},
        // A vertical line stretched horizontally: its moving end goes 10 in +x first.
        {kCmdExtendHorizontal, MakeLine(50, 0, 50, 60), {50, 5}, {20, 20}, {20, 30}, {21, 29}, {}, {20, 20}, {50, 20}},
        // A circle: the candidate nearer the second click.
        {kCmdExtendTo, MakeCircle({60, 20}, 5), {60, 25}, {20, 20}, {30, 20}, {29, 19}, {66, 21}, {20, 20}, {65, 20}},
        {kCmdExtendTo, MakeCircle({60, 20}, 5), {60, 25}, {20, 20}, {30, 20}, {29, 19}, {54, 19}, {20, 20}, {55, 20}},
    };
    for (Case& c : cases) {
        List().RemoveAll();
        Sel().Reset();
        // Add takes the element over and leaves the pointer in the case empty, so the boundary's
        // kind is read from the list further down. The boundary is element 0 and the line to
        // stretch element 1.
        Add(std::move(c.boundary));
        Add(MakeLine(c.a.x, c.a.y, c.b.x, c.b.y));
        Start(c.command);
        EXPECT_TRUE(AtStep(Tool(), 0, "伸縮先要素を指定", "伸縮先要素を指定してください。"));
        Click(c.boundaryPick);
        EXPECT_TRUE(AtStep(Tool(), 1, "伸縮要素を指定", "伸縮要素を指定してください。"));
        if (List().GetAt(0)->GetType() == ELEM_LINE) {
            // A fence that crosses nothing picks the line nearest its release.
            Drag(c.click, {c.click.x + 0.5, c.click.y - 0.5});
        } else {
            Click(c.click);
            EXPECT_EQ(Tool().GetStep(), 2);
            Move(c.choose);
            EXPECT_EQ(FeedbackLines(), 1);
            Click(c.choose);
        }
        EXPECT_TRUE(LineAt(1, c.start, c.end, 1e-9)) << c.command << " click " << c.click.x;
        EXPECT_EQ(UndoKind(), document::UNDO_ENDPOINT);
        EXPECT_EQ(Tool().GetStep(), 1) << "the boundary stays";
        // The one element still selected is the boundary, ready for the next line without being
        // picked again.
        EXPECT_EQ(Sel().m_total, 1);
    }
}

TEST_F(EndpointTest, AClickOnALineWithALineBoundaryStretchesIt) {
    Add(MakeLine(40, 0, 40, 60));
    Add(MakeLine(20, 20, 30, 20));
    Start(kCmdExtendTo);
    Click({40, 30});
    // Press and release at the same point make a fence of no length, which must act as a plain
    // pick of the line under it.
    Drag({29, 20}, {29, 20});
    EXPECT_TRUE(LineAt(1, {20, 20}, {40, 20}));
    EXPECT_EQ(Tool().GetStep(), 1);
}

TEST_F(EndpointTest, ALineMissingTheBoundaryWaitsAtStepTwo) {
    Add(MakeCircle({60, 20}, 5));
    // The circle covers y 15 to 25, so the line on y = 40 misses it even when extended. With no
    // candidate the next click answers 0 and changes nothing.
    Add(MakeLine(20, 40, 30, 40));
    Start(kCmdExtendTo);
    Click({60, 25});
    Click({29, 40});
    EXPECT_TRUE(AtStep(Tool(), 2, "伸縮先点を指定", "伸縮先点を指定してください。"));
    EXPECT_EQ(Click({29, 40}), 0);
    EXPECT_TRUE(LineAt(1, {20, 40}, {30, 40}));
    RightClick();
    EXPECT_EQ(Tool().GetStep(), 1);
    RightClick();
    EXPECT_EQ(Tool().GetStep(), 0);
    EXPECT_EQ(Sel().m_total, 0);
}

TEST_F(EndpointTest, AFenceStretchesEveryLineItCrossesInOneRecord) {
    Add(MakeLine(40, 0, 40, 60));
    Add(MakeLine(10, 10, 30, 10));
    Add(MakeLine(10, 20, 30, 20));
    // This line is drawn from right to left. Its end at x = 30 moves as on the other two, so it
    // comes out running from (10, 30) to (40, 30), and the undo must turn it back.
    Add(MakeLine(30, 30, 10, 30));
    Add(MakeText({22, 40}));
    const std::string text = document::testing::Record(*List().GetAt(4));
    Start(kCmdExtendTo);
    Click({40, 50});
    // The fence runs along x = 25 and crosses the three level lines but not the boundary at x =
    // 40.
    Drag({25, 5}, {25, 42});
    EXPECT_TRUE(LineAt(1, {10, 10}, {40, 10}));
    EXPECT_TRUE(LineAt(2, {10, 20}, {40, 20}));
    EXPECT_TRUE(LineAt(3, {10, 30}, {40, 30}));
    EXPECT_EQ(document::testing::Record(*List().GetAt(4)), text);
    EXPECT_FALSE(List().GetAt(4)->IsSelected());
    EXPECT_EQ(UndoKind(), document::UNDO_ENDPOINT2);
    EXPECT_EQ(Tool().GetStep(), 1);
    ASSERT_EQ(Store().Undo(), 1);
    EXPECT_TRUE(LineAt(3, {30, 30}, {10, 30}));
}

TEST_F(EndpointTest, APolylineStretchesItsEndSegmentNearerTheClick) {
    struct Case {
        CDPoint click;
        bool last;
        CDPoint expected;
    };
    // Vertex 0 at (10, 10), the last at (10, 30): (25, 20) is as far from both.
    const Case cases[] = {{{25, 20}, true, {40, 30}}, {{20, 11}, false, {40, 10}}, {{20, 29}, true, {40, 30}}};
    for (const Case& c : cases) {
        List().RemoveAll();
        Sel().Reset();
        Add(MakePoly({{40, 0}, {40, 60}}, 1));
        Add(MakePoly({{10, 10}, {30, 10}, {30, 30}, {10, 30}}, 1));
        Start(kCmdExtendTo);
        Click({40, 50});
        Click(c.click);
        EXPECT_EQ(Tool().GetStep(), 2);
        // A polyline waits for this second click even though its boundary has a single segment and
        // so offers one candidate.
        Click({39, 20});
        const std::vector<CDPoint>& v = PolyNo(1).m_pts;
        EXPECT_TRUE(SamePoint(c.last ? v.back() : v.front(), c.expected)) << c.click.x;
        // The opposite end of the polyline must not have moved: (10, 10) when the last vertex was
        // stretched, (10, 30) when the first was.
        EXPECT_TRUE(SamePoint(c.last ? v.front() : v.back(), {10, c.last ? 10.0 : 30.0}));
        EXPECT_EQ(UndoKind(), document::UNDO_ENDPOINT);
    }
}

}  // namespace
}  // namespace tw::tools::testing
