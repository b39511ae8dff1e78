// The point-defined arc and circle tools through the tool manager on the
// drawing tools' sheet: the circles and arcs they add, typed radii and
// angles with their errors, refused clicks, the Ctrl dialog, back steps and
// the snap partner of the angle steps.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <set>
#include <utility>
#include <string>
#include <vector>

#include "tools/draw/arc_tools.h"
#include "tools/draw/circle_tools.h"
#include "tools/draw/draw_tools.h"
#include "tools/manager_fixture.h"

namespace tw::tools::testing {
namespace {

// One input of a scripted case: a click (with keys), a typed text and
// Enter, or a right click.
struct Input {
    // Run reads p and flags for a click and text for a typed input; a right click uses none of
    // them. The typed text reaches the tool as if entered and confirmed, so "10,254" is a point
    // and "5" a radius or an angle, depending on the step.
    enum Kind { kClick, kType, kRight } kind;
    CDPoint p{};
    unsigned flags = 0;
    const char* text = "";
};
Input At(double x, double y, unsigned flags = 0) { return {Input::kClick, {x, y}, flags}; }
Input Typed(const char* text) { return {Input::kType, {}, 0, text}; }
Input Right() { return {Input::kRight}; }

// What a case adds: a circle (c, r), or an arc from a to b when arc is set.
struct Shape {
    // An arc runs from a to b counter-clockwise as shown, with y growing downward on the sheet.
    // About (5, 0) with radius 5, a = (10, 0) and b = (5, -5) is the upper right quarter; with a
    // and b exchanged it is the other three quarters. For a circle a and b stay unread.
    CDPoint c;
    double r;
    bool arc = false;
    CDPoint a{}, b{};
};
Shape CircleShape(double x, double y, double r) { return {{x, y}, r}; }
Shape ArcShape(CDPoint c, double r, CDPoint a, CDPoint b) { return {c, r, true, a, b}; }

class CurveToolTest : public ManagerTest {
public:
    // The base fixture comes first because the sheet and the manager are built on it. The
    // registrations outlast the fixture object, so TearDown takes them back before the base
    // fixture goes.
    void SetUp() override {
        ManagerTest::SetUp();
        OpenSheet();
        Manager();
        RegisterDrawTools();
    }
    void TearDown() override {
        factory_testing::ResetRegistrations();
        ManagerTest::TearDown();
    }

    // The step is the one the tool stands at after the last input, and errors holds the numbers
    // shown in the bar in order. A row that leaves errors out therefore demands that no error was
    // shown.
    struct Case {
        const char* what;
        int command;
        std::vector<Input> inputs;
        std::vector<Shape> shapes;
        int step;
        std::vector<int> errors = {};
    };
    // Runs one row from an empty drawing, undo store, error list and menu list, so rows of a table
    // can share a fixture without seeing each other's results. The ASSERTs leave just this
    // function, so the caller's loop still goes on to the next row.
    void Run(const Case& c) {
        SCOPED_TRACE(c.what);
        List().RemoveAll();
        Store().Clear();
        host_.bar.errors.clear();
        managerHost_.menus.clear();
        // The row before may have left its tool in the middle of its input, at step 2 or 3, so
        // each row starts its command anew.
        ASSERT_NE(Start(c.command), nullptr);
        for (const Input& in : c.inputs) {
            // Counting before each input ties an added entity to the input that added it. A
            // comparison at the end alone would miss an input that adds two shapes at once.
            const int before = List().GetCount();
            switch (in.kind) {
            case Input::kClick: Click(in.p, in.flags); break;
            case Input::kType: Type(in.text); break;
            case Input::kRight: RightClick(); break;
            }
            // Whatever an input adds must be one entity under one undo record. The undo check has
            // to leave the entity in the list, because the shapes are counted and compared after
            // the loop, and later inputs of the same row may add more.
            if (List().GetCount() > before) {
                EXPECT_EQ(List().GetCount(), before + 1);
                EXPECT_EQ(UndoKind(), document::UNDO_ADD_ENTITY);
                EXPECT_TRUE(UndoTakesBackLast(1));
            }
        }
        // This has to stop the row when it fails: the loop below reads the entity at each expected
        // index, and a short list would be read past its end.
        ASSERT_EQ(List().GetCount(), static_cast<int>(c.shapes.size()));
        for (std::size_t i = 0; i < c.shapes.size(); ++i) {
            const Shape& s = c.shapes[i];
            const int at = static_cast<int>(i);
            EXPECT_TRUE(s.arc ? ArcAt(at, s.c, s.r, s.a, s.b) : CircleAt(at, s.c, s.r)) << i;
        }
        // Tools that begin with a radius keep it after a finished shape and wait at step 1 for the
        // next point; the others are back at step 0. A refused input leaves the step as it was.
        EXPECT_EQ(Tool().GetStep(), c.step);
        EXPECT_EQ(host_.bar.errors, c.errors);
    }
};

TEST_F(CurveToolTest, PointDefinedArcs) {
    // The first rows build the circle on the diameter (0, 0)-(10, 0): centre (5, 0), radius 5. A
    // pick counts by its direction from the centre, so (5, -8), straight above it, becomes (5,
    // -5), the point that a typed 90 gives too. Angles are taken up to a full turn either way:
    // 360.5 brings error 5 and stays at step 2, -360 goes on to step 3. Typed y runs upward from
    // the 254 mm sheet edge, so "10,264" is (10, -10).
    const Case cases[] = {
        {"two points: start (20, 0) and end (5, -8) project onto the circle",
         kCmdArc2Points,
         {At(0, 0), At(10, 0), At(20, 0), At(5, -8)},
         {ArcShape({5, 0}, 5, {10, 0}, {5, -5})},
         0},
        {"the picks in reverse order give the other arc",
         kCmdArc2Points,
         {At(0, 0), At(10, 0), At(5, -8), At(20, 0)},
         {ArcShape({5, 0}, 5, {5, -5}, {10, 0})},
         0},
        {"typed angles 360 and 90",
         kCmdArc2Points,
         {At(0, 0), At(10, 0), Typed("360"), Typed("90")},
         {ArcShape({5, 0}, 5, {10, 0}, {5, -5})},
         0},
        {"a typed angle of 360.5 is refused", kCmdArc2Points, {At(0, 0), At(10, 0), Typed("360.5")}, {}, 2, {5}},
        {"-360 is taken", kCmdArc2Points, {At(0, 0), At(10, 0), Typed("-360")}, {}, 3},
        {"two picks at one place at the angle steps add nothing",
         kCmdArc2Points,
         {At(0, 0), At(10, 0), At(20, 0), At(20, 0)},
         {},
         3},
        {"a second point on the first is refused", kCmdArc2Points, {At(0, 0), At(0, 0)}, {}, 1},
        {"three points",
         kCmdArc3Points,
         {At(0, 0), At(10, 0), At(5, 5), At(10, 0), At(0, 0)},
         {ArcShape({5, 0}, 5, {10, 0}, {0, 0})},
         0},
        {"three collinear points are refused", kCmdArc3Points, {At(0, 0), At(10, 0), At(20, 0)}, {}, 2},
        {"centre and point",
         kCmdArcCenterPoint,
         {At(50, 50), At(60, 50), At(70, 50), At(50, 30)},
         {ArcShape({50, 50}, 10, {60, 50}, {50, 40})},
         0},
        {"a typed radius of 0.0000005 is refused", kCmdArcRadiusCenter, {Typed("0.0000005")}, {}, 0, {4}},
        {"a click at the radius step is ignored", kCmdArcRadiusCenter, {At(50, 50)}, {}, 0},
        {"radius and centre: the next click is a new centre of the same radius",
         kCmdArcRadiusCenter,
         {Typed("5"), At(50, 50), At(60, 50), At(50, 40), At(100, 100)},
         {ArcShape({50, 50}, 5, {55, 50}, {50, 45})},
         2},
        {"radius 5 and points 12 apart: the second is ignored",
         kCmdArcRadius2Points,
         {Typed("5"), At(0, 0), At(12, 0)},
         {},
         2},
        {"radius 5 and points 10 apart, then the next arc starts at step 1",
         kCmdArcRadius2Points,
         {Typed("5"), At(0, 0), At(10, 0), At(10, 0), At(0, 0)},
         {ArcShape({5, 0}, 5, {10, 0}, {0, 0})},
         1},
        {"two points and direction: a point above the chord",
         kCmdArc2PointsDirection,
         {At(0, 0), At(20, 0), At(10, -10)},
         {ArcShape({10, 0}, 10, {20, 0}, {0, 0})},
         0},
        {"below the chord",
         kCmdArc2PointsDirection,
         {At(0, 0), At(20, 0), At(10, 10)},
         {ArcShape({10, 0}, 10, {0, 0}, {20, 0})},
         0},
        {"a direction point on the chord's line adds nothing",
         kCmdArc2PointsDirection,
         {At(0, 0), At(20, 0), At(30, 0)},
         {},
         2},
        {"typed points", kCmdArc2PointsDirection, {Typed("0,254"), Typed("20,254"), Typed("10,264")},
         {ArcShape({10, 0}, 10, {20, 0}, {0, 0})}, 0},
    };
    for (const Case& c : cases) Run(c);
}

TEST_F(CurveToolTest, PointDefinedCircles) {
    // For radius 5 through (0, 0) and (6, 0), half the chord is 3 and the centre lies sqrt(25 - 9)
    // = 4 off it, at (3, 4) or (3, -4); the row fixes (3, 4). At 10 apart both centres meet in the
    // midpoint, and at 12 no such circle exists, so the step stays 2. In the last row the click at
    // (10, 10) comes before a radius is known and must add nothing.
    const Case cases[] = {
        {"two points", kCmdCircle2Points, {At(0, 0), At(10, 0)}, {CircleShape(5, 0, 5)}, 0},
        {"the second point typed", kCmdCircle2Points, {At(0, 0), Typed("10,254")}, {CircleShape(5, 0, 5)}, 0},
        {"two points at one place", kCmdCircle2Points, {At(0, 0), At(0, 0)}, {}, 1},
        {"three points", kCmdCircle3Points, {At(0, 0), At(10, 0), At(5, 5)}, {CircleShape(5, 0, 5)}, 0},
        {"a repeated second point is ignored", kCmdCircle3Points, {At(0, 0), At(0, 0)}, {}, 1},
        {"a third point in line is ignored", kCmdCircle3Points, {At(0, 0), At(10, 0), At(20, 0)}, {}, 2},
        {"a third point on the second is ignored", kCmdCircle3Points, {At(0, 0), At(10, 0), At(10, 0)}, {}, 2},
        {"radius 5, points (0, 0) and (6, 0)",
         kCmdCircleRadius2Points,
         {Typed("5"), At(0, 0), At(6, 0)},
         {CircleShape(3, 4, 5)},
         1},
        {"points 10 apart: the midpoint", kCmdCircleRadius2Points, {Typed("5"), At(0, 0), At(10, 0)},
         {CircleShape(5, 0, 5)}, 1},
        {"points 12 apart are ignored", kCmdCircleRadius2Points, {Typed("5"), At(0, 0), At(12, 0)}, {}, 2},
        {"a radius of 1e15 is taken", kCmdCircleRadius2Points, {Typed("1e15")}, {}, 1},
        {"a radius of 0.0000005 is refused", kCmdCircleRadius2Points, {Typed("0.0000005")}, {}, 0, {4}},
        {"centre and point", kCmdCircleCenterPoint, {At(50, 50), At(50, 50), At(53, 54)}, {CircleShape(50, 50, 5)},
         0},
        {"radius and centre: circles of one radius until a right click",
         kCmdCircleRadiusCenter,
         {At(10, 10), Typed("5"), At(50, 50), At(80, 50), Right()},
         {CircleShape(50, 50, 5), CircleShape(80, 50, 5)},
         0},
    };
    for (const Case& c : cases) Run(c);
}

// At the last step the arc to be placed is drawn solid where the dotted
// construction circle would run, and the circle goes round the rest of the
// way, dotted: the arc stands out.
TEST_F(CurveToolTest, TheArcToBePlacedStandsOutOfItsCircle) {
    // The three picks lie on the left, top and right of this circle, so the tool must arrive at
    // the same centre and radius that the pixel test below uses.
    const CDPoint c{20, 12.5};
    const double r = 10;
    ASSERT_NE(Start(kCmdArc3Points), nullptr);
    for (const CDPoint& p : {CDPoint{10, 12.5}, CDPoint{20, 2.5}, CDPoint{30, 12.5}}) Click(p);
    Click(CDPoint{30, 12.5});  // the start, at 0 degrees
    // A move draws the preview without taking the end point. A click here would finish the arc,
    // and there would be no preview left to measure.
    Move(CDPoint{20, 2.5});    // the end, at 90 degrees as shown
    ASSERT_EQ(Tool().GetStep(), 4);
    // The inked pixels next to the circle between two angles (degrees,
    // counter-clockwise as shown).
    auto inked = [&](double from, double to) {
        // Samples 0.1 degrees apart are about 0.07 pixels apart on a radius of 40 pixels, so many
        // fall on the same pixel. The set counts each pixel once.
        std::set<std::pair<int, int>> pixels;
        for (double a = from; a <= to; a += 0.1) {
            const double t = a * std::numbers::pi / 180;
            // The view shows 4 pixels a millimetre. The sine is subtracted for y because angles
            // run counter-clockwise while y grows downward.
            const int x = static_cast<int>(std::lround((c.x + r * std::cos(t)) * 4));
            const int y = static_cast<int>(std::lround((c.y - r * std::sin(t)) * 4));
            // The neighbours are looked at as well, since the drawn curve may lie a pixel beside
            // the rounded sample.
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    if (View().image.pixel(x + dx, y + dy) != qRgb(255, 255, 255)) pixels.insert({x + dx, y + dy});
        }
        return static_cast<double>(pixels.size());
    };
    // Both stretches cover 70 degrees and lie opposite each other, so a line of one style would
    // ink about the same number of pixels in both. The 10 degrees left out at each end keep the
    // arc's ends and whatever is drawn there out of the count.
    const double arc = inked(10, 80), rest = inked(190, 260);
    EXPECT_GT(rest, 0) << "the circle is shown";
    EXPECT_GT(arc, 1.6 * rest) << "solid against dotted";
    // Drawn again, all of it goes.
    Tool().ToggleFeedback();
    // The full turn takes in the arc and the dotted rest alike. Zero is exact: a single pixel left
    // other than white fails it.
    EXPECT_EQ(inked(0, 360), 0);
}

TEST_F(CurveToolTest, ARightClickAtStepZeroIsTheManagers) {
    // A tool at step 0 has nothing to take back. OnBackStep answers 0, and the right click then
    // ends in the manager's one menu; the menu list is emptied per command so that the count
    // belongs to this command.
    for (int command : {kCmdArc2Points, kCmdArc3Points, kCmdArcCenterPoint, kCmdArcRadiusCenter, kCmdArcRadius2Points,
                        kCmdArc2PointsDirection, kCmdCircleRadiusCenter, kCmdCircleCenterPoint,
                        kCmdCircleRadius2Points, kCmdCircle2Points, kCmdCircle3Points}) {
        managerHost_.menus.clear();
        ASSERT_NE(Start(command), nullptr);
        EXPECT_EQ(Tool().OnBackStep(0, {}), 0) << command;
        RightClick();
        EXPECT_EQ(managerHost_.menus.size(), 1u) << command;
    }
}

// Ctrl turns the tracked second point of the point-defined arcs; the cursor
// is not moved onto it.
TEST_F(CurveToolTest, CtrlTrackingLeavesTheCursorWhereItIs) {
    for (int command : {kCmdArc2Points, kCmdArc3Points, kCmdArcCenterPoint, kCmdArc2PointsDirection}) {
        SCOPED_TRACE(command);
        Start(command);
        Click({10, 10});
        // The first click may have moved the cursor itself, so the list is emptied just before the
        // move under test.
        View().warps.clear();
        // From (10, 10) the mouse is 30 mm to the right and 12 mm down, nearer to the horizontal
        // than to the vertical, so the tracked point becomes (40, 10).
        Move({40, 22}, MK_CONTROL);  // turned onto the horizontal, 12 mm from the mouse
        EXPECT_EQ(Tool().GetStep(), 1);
        EXPECT_TRUE(View().warps.empty());
    }
}

TEST_F(CurveToolTest, BackStepsMoveTheCursorToThePointOfTheStepTakenAgain) {
    Start(kCmdArc3Points);
    Click({10, 10});
    Click({30, 10});
    // After two clicks the tool is at step 2. The right click returns to step 1, where the second
    // point is chosen again, so the cursor goes back to (30, 10), and the one warp recorded must
    // be that one.
    View().warps.clear();
    RightClick();
    EXPECT_EQ(Tool().GetStep(), 1);
    ASSERT_EQ(View().warps.size(), 1u);
    EXPECT_EQ(View().warps[0].x, Client({30, 10}).x);

    // The radius tools fall back to the radius without moving the cursor.
    Start(kCmdArcRadiusCenter);
    Type("5");
    View().warps.clear();
    RightClick();
    EXPECT_EQ(Tool().GetStep(), 0);
    EXPECT_TRUE(View().warps.empty());

    Start(kCmdArc2PointsDirection);
    Click({0, 0});
    Click({20, 0});
    View().warps.clear();
    RightClick();
    ASSERT_EQ(View().warps.size(), 1u);
    EXPECT_EQ(View().warps[0].x, Client({20, 0}).x);
    // The second step back, to the choice of the first point, moves nothing: the list still holds
    // the one warp from before.
    RightClick();
    EXPECT_EQ(View().warps.size(), 1u);
    EXPECT_EQ(Tool().GetStep(), 0);
}

TEST_F(CurveToolTest, TheSnapPartnerIsTheConstructionCircleAtTheAngleSteps) {
    Start(kCmdArc2Points);
    EXPECT_EQ(Tool().GetSnapReference(), nullptr);
    Click({0, 0});
    EXPECT_EQ(Tool().GetSnapReference(), nullptr);
    Click({10, 0});
    // The cast gives access to the tool's own construction circle. The comparison is by address,
    // so the snap partner must be that very element and no copy of it.
    auto* arcs = dynamic_cast<COpArc*>(&Tool());
    ASSERT_NE(arcs, nullptr);
    CElement* partner = Tool().GetSnapReference();
    ASSERT_EQ(partner, &arcs->Circle());
    EXPECT_EQ(partner->GetType(), ELEM_CIRCLE);
    EXPECT_EQ(arcs->Circle().m_radius, 5);
    // The start angle leads from step 2 to step 3, and the partner stays the same through both
    // angle steps. The next click completes the arc, and with the tool back at its first step
    // there is no partner.
    Click({20, 0});
    EXPECT_EQ(Tool().GetSnapReference(), partner);
    Click({5, -8});
    EXPECT_EQ(Tool().GetSnapReference(), nullptr) << "a new arc begins";
}

TEST_F(CurveToolTest, StepTextsBeyondTheTableShowTheFirstEntry) {
    Start(kCmdCircle3Points);
    EXPECT_EQ(Tool().GetToolName(), "３点円");
    // The step is set by hand, as no input leads there, and is put back to 0 before another tool
    // is started. The direction tool has the steps 0 to 2, so 3 is the first one past its texts
    // and 2 shows its last entry.
    Tool().m_nStep = 7;
    EXPECT_EQ(Tool().GetStepCaption(), "1点目を指定");
    EXPECT_EQ(Tool().GetStepPrompt(), "円周上点(1点目)を指定してください。");
    Tool().m_nStep = 0;
    Start(kCmdArc2PointsDirection);
    Tool().m_nStep = 3;
    EXPECT_EQ(Tool().GetStepCaption(), "始点を指定");
    Tool().m_nStep = 2;
    EXPECT_EQ(Tool().GetStepPrompt(), "円弧状の(方向)点を指定してください。");
    Tool().m_nStep = 0;
}

TEST_F(CurveToolTest, CtrlOnTheCompletingClickOpensTheRadiusAndCentreDialog) {
    // Cancel: the circle as computed; OK with a new radius: the changed one.
    struct Case {
        int command;
        std::vector<Input> inputs;
        // Stands in for the user: it may change the values in place, and returns true for OK and
        // false for Cancel.
        std::function<bool(document::RadiusCenterValues&)> answer;
        Shape shape;
        int dialogs;
    };
    auto cancel = [](document::RadiusCenterValues&) { return false; };
    auto radius7 = [](document::RadiusCenterValues& v) {
        v.radius = 7;
        return true;
    };
    // A new radius keeps the centre and the directions of the arc's ends: with 7 about (10, 0),
    // the ends (20, 0) and (0, 0) become (17, 0) and (3, 0). For the two-point arc Ctrl belongs to
    // the click that completes the circle, so the later picks already project onto radius 7. Ctrl
    // on a click that does not yet fix the circle opens nothing, as the row with the typed point
    // shows.
    const Case cases[] = {
        {kCmdCircle3Points, {At(0, 0), At(10, 0), At(5, 5, MK_CONTROL)}, cancel, CircleShape(5, 0, 5), 1},
        {kCmdCircle3Points, {At(0, 0), At(10, 0), At(5, 5, MK_CONTROL)}, radius7, CircleShape(5, 0, 7), 1},
        {kCmdCircle3Points, {At(0, 0, MK_CONTROL), At(10, 0, MK_CONTROL), Typed("5,249")}, radius7,
         CircleShape(5, 0, 5), 0},  // a typed point never opens it
        {kCmdCircle2Points, {At(0, 0), At(10, 0, MK_CONTROL)}, radius7, CircleShape(5, 0, 7), 1},
        {kCmdCircleCenterPoint, {At(50, 50), At(55, 50, MK_CONTROL)}, radius7, CircleShape(50, 50, 7), 1},
        {kCmdCircleRadiusCenter, {Typed("5"), At(50, 50, MK_CONTROL)}, radius7, CircleShape(50, 50, 7), 1},
        {kCmdCircleRadius2Points, {Typed("5"), At(0, 0), At(10, 0, MK_CONTROL)}, radius7, CircleShape(5, 0, 7), 1},
        {kCmdArc2Points, {At(0, 0), At(10, 0, MK_CONTROL), At(20, 0), At(5, -8)}, radius7,
         ArcShape({5, 0}, 7, {12, 0}, {5, -7}), 1},
        {kCmdArcRadiusCenter, {Typed("5"), At(50, 50, MK_CONTROL), At(60, 50), At(50, 40)}, radius7,
         ArcShape({50, 50}, 7, {57, 50}, {50, 43}), 1},
        {kCmdArc2PointsDirection, {At(0, 0), At(20, 0), At(10, -10, MK_CONTROL)}, radius7,
         ArcShape({10, 0}, 7, {17, 0}, {3, 0}), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        List().RemoveAll();
        DocHost().radiusCenterShown.clear();
        DocHost().radiusCenter = c.answer;
        Start(c.command);
        for (const Input& in : c.inputs) {
            // The rows here hold clicks and typed texts; a right click put into one would be
            // entered as an empty text.
            if (in.kind == Input::kClick) Click(in.p, in.flags);
            else Type(in.text);
        }
        EXPECT_EQ(static_cast<int>(DocHost().radiusCenterShown.size()), c.dialogs);
        ASSERT_EQ(List().GetCount(), 1);
        const Shape& s = c.shape;
        EXPECT_TRUE(s.arc ? ArcAt(0, s.c, s.r, s.a, s.b) : CircleAt(0, s.c, s.r));
    }
    DocHost().radiusCenter = nullptr;
}

TEST_F(CurveToolTest, TheDocumentShowsTheCentreUpwardAndAnUneditedOkChangesNothing) {
    DocHost().radiusCenter = [](document::RadiusCenterValues&) { return true; };  // OK, nothing edited
    CDPoint centre{10, 20};
    double radius = 0.4;
    EXPECT_EQ(doc_->DoRadiusCenterDialog(centre, radius), 0);
    ASSERT_EQ(DocHost().radiusCenterShown.size(), 1u);
    // This refers into the host's list of shown values, so it must not be read after the next
    // dialog, which may grow that list.
    const document::RadiusCenterValues& shown = DocHost().radiusCenterShown[0];
    // The sheet is 203.2 by 254 mm. The dialog counts y upward, so 20 from the top edge is shown
    // as 254 - 20 = 234.
    EXPECT_TRUE(SamePoint(shown.centre, {10, 234})) << "254 mm high";
    EXPECT_TRUE(SamePoint(shown.rangeMax, {203.2, 254}));
    EXPECT_EQ(shown.radius, 0.4);
    EXPECT_TRUE(SamePoint(centre, {10, 20}));
    EXPECT_EQ(radius, 0.4);

    // A centre whose y does not come back exactly through the sheet's height.
    centre = {10, 0.1};
    // 254 - (254 - 0.1) is not quite 0.1 in double arithmetic. The result 0 together with the old
    // centre is what an OK without an edit must give.
    EXPECT_EQ(doc_->DoRadiusCenterDialog(centre, radius), 0);
    EXPECT_TRUE(SamePoint(centre, {10, 0.1}));
    DocHost().radiusCenter = nullptr;
}

TEST(DrawToolRegistration, EveryArcAndCircleCommandHasItsClassAndCursor) {
    // Runs without the fixture, so it clears the registrations itself, first for a known start and
    // at the end for the tests that follow.
    factory_testing::ResetRegistrations();
    RegisterDrawTools();
    struct Row {
        int command, cursor;
    } rows[] = {{kCmdArc2PointsDirection, 3347}, {kCmdArc2Points, 3347},       {kCmdArc3Points, 3347},
                {kCmdArcCenterPoint, 3347},      {kCmdArcRadiusCenter, 3347},  {kCmdArcRadius2Points, 3347},
                {kCmdCircleRadiusCenter, 3348},  {kCmdCircleCenterPoint, 3348}, {kCmdCircleRadius2Points, 3348},
                {kCmdCircle2Points, 3348},       {kCmdCircle3Points, 3348}};
    for (const Row& r : rows) {
        // Set to 0 for each row, so that a command that writes no cursor fails instead of passing
        // with the one before it.
        int cursor = 0;
        EXPECT_NE(CreateTool(r.command, &cursor), nullptr) << r.command;
        EXPECT_EQ(cursor, r.cursor) << r.command;
    }
    factory_testing::ResetRegistrations();
}

}  // namespace
}  // namespace tw::tools::testing
