// The line tools through the tool manager on the drawing tools' sheet:
// chains and single lines, the Ctrl angle step and its cursor warp, typed
// points, the tangent ends, the two-tangent line, picks that went away,
// the rubber band and the undo records.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>

#include "entities/elem_ellipse.h"
#include "entities/elem_fill.h"
#include "entities/elem_list_testing.h"
#include "entities/elem_text.h"
#include "tools/draw/draw_tools.h"
#include "tools/draw/line_tools.h"
#include "tools/manager_fixture.h"

namespace tw::tools::testing {
namespace {

using document::testing::MakeGuide;
using document::testing::MakeLine;
using document::testing::MakePoly;

std::unique_ptr<CElemCirc> MakeCircle(double x, double y, double r) {
    auto c = std::make_unique<CElemCirc>();
    c->m_center = {x, y};
    c->m_radius = r;
    return c;
}

std::unique_ptr<CElemText> MakeText(double x, double y) {
    auto t = std::make_unique<CElemText>();
    t->m_pos = {x, y};
    t->m_height = 5.0;
    t->m_textWidth = 5.0;
    t->m_text = "A";
    return t;
}

// A square hatching of side 10 from (x, y).
std::unique_ptr<CElemFill> MakeHatching(double x, double y) {
    auto loop = std::make_unique<CElemFillLoop>();
    for (CDPoint p : {CDPoint{x, y}, CDPoint{x + 10, y}, CDPoint{x + 10, y + 10}, CDPoint{x, y + 10}, CDPoint{x, y}})
        loop->AppendPoint(p.x, p.y);
    auto fill = std::make_unique<CElemFill>();
    fill->AddLoop(std::move(loop));
    return fill;
}

CDPoint Polar(const CDPoint& from, double length, double degrees) {
    const double a = degrees * std::numbers::pi / 180.0;
    return {from.x + length * std::cos(a), from.y + length * std::sin(a)};
}

class LineToolTest : public ManagerTest {
public:
    void SetUp() override {
        ManagerTest::SetUp();
        OpenSheet();
        Manager();
        RegisterDrawTools();
    }
    void TearDown() override {
        elem_list_testing::FailNthAppend(0);
        ManagerTest::TearDown();
    }
    CLineToolBase& LineTool() {
        auto* tool = dynamic_cast<CLineToolBase*>(&Tool());
        EXPECT_NE(tool, nullptr);
        return *tool;
    }
};

// One input of a scripted case.
struct Input {
    enum Kind { kClick, kType, kRight, kCoordMode, kHoldCtrl } kind;
    CDPoint p{};
    unsigned flags = 0;
    const char* text = "";
    int choice = 0;
};
Input ClickAt(double x, double y, unsigned flags = 0) { return {Input::kClick, {x, y}, flags}; }
Input Typed(const char* text) { return {Input::kType, {}, 0, text}; }
Input RightClickInput() { return {Input::kRight}; }
Input CoordMode(int choice) { return {Input::kCoordMode, {}, 0, "", choice}; }
Input HoldCtrl() { return {Input::kHoldCtrl}; }

struct Segment {
    CDPoint a, b;
};

TEST_F(LineToolTest, LinesFromClicksAndTypedPoints) {
    const CDPoint turned = Polar({10, 10}, 20, 45);
    struct Case {
        const char* what;
        int command;
        std::vector<Input> inputs;
        std::vector<Segment> lines;
        int step;
    };
    const Case cases[] = {
        {"continuous: three clicks, two lines sharing the middle point",
         kCmdContinuousLine,
         {ClickAt(10, 10), ClickAt(50, 10), ClickAt(50, 40)},
         {{{10, 10}, {50, 10}}, {{50, 10}, {50, 40}}},
         1},
        {"continuous: a right click ends the chain, the lines stay",
         kCmdContinuousLine,
         {ClickAt(10, 10), ClickAt(50, 10), ClickAt(50, 40), RightClickInput()},
         {{{10, 10}, {50, 10}}, {{50, 10}, {50, 40}}},
         0},
        {"single: the click after a line starts a new one",
         kCmdSingleLine,
         {ClickAt(10, 10), ClickAt(50, 10), ClickAt(60, 60), ClickAt(70, 70)},
         {{{10, 10}, {50, 10}}, {{60, 60}, {70, 70}}},
         0},
        {"a second click on the first point adds nothing", kCmdSingleLine, {ClickAt(10, 10), ClickAt(10, 10)}, {}, 1},
        {"Ctrl turns the end from 30 to 45 degrees, 20 away",
         kCmdSingleLine,
         {ClickAt(10, 10), {Input::kClick, Polar({10, 10}, 20, 30), MK_CONTROL}},
         {{{10, 10}, turned}},
         0},
        {"typed absolute 10,20 then relative 5,5",
         kCmdSingleLine,
         {Typed("10,20"), CoordMode(1), Typed("5,5")},
         {{{10, 234}, {15, 229}}},
         0},
        {"a typed end is never turned, Ctrl held or not",
         kCmdSingleLine,
         {ClickAt(10, 10), HoldCtrl(), Typed("40,234")},
         {{{10, 10}, {40, 20}}},
         0},
        {"a typed point that does not read leaves the tool as it was",
         kCmdContinuousLine,
         {ClickAt(10, 10), Typed("1+,2"), Typed("12")},
         {},
         1},
        {"the right click at step 0 is the manager's", kCmdSingleLine, {RightClickInput()}, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        List().RemoveAll();
        Store().Clear();
        host_.bar.coordMode = 0;
        View().keys = 0;
        managerHost_.menus.clear();
        ASSERT_NE(Start(c.command), nullptr);
        for (const Input& in : c.inputs) {
            const int before = List().GetCount();
            switch (in.kind) {
            case Input::kClick: Click(in.p, in.flags); break;
            case Input::kType: Type(in.text); break;
            case Input::kRight: RightClick(); break;
            case Input::kCoordMode: ChangeOption(kOptionCoordType, in.choice); break;
            case Input::kHoldCtrl: View().keys = MK_CONTROL; break;
            }
            if (List().GetCount() > before) {
                // Every line is its own record of kind 25.
                EXPECT_EQ(UndoKind(), document::UNDO_ADD_ENTITY);
                EXPECT_TRUE(UndoTakesBackLast(1));
                EXPECT_TRUE(SamePoint(doc_->m_ptLast, LineTool().WorkingLine().m_end)) << "the end is the last point";
            }
        }
        ASSERT_EQ(List().GetCount(), static_cast<int>(c.lines.size()));
        for (std::size_t i = 0; i < c.lines.size(); ++i)
            EXPECT_TRUE(LineAt(static_cast<int>(i), c.lines[i].a, c.lines[i].b, 1e-9)) << i;
        EXPECT_EQ(Tool().GetStep(), c.step);
    }
    // The last case: the manager's context menu.
    EXPECT_EQ(managerHost_.menus, std::vector<int>{104});
}

TEST_F(LineToolTest, OneUndoTakesOnlyTheLastLineOfAChain) {
    Start(kCmdContinuousLine);
    for (CDPoint p : {CDPoint{10, 10}, CDPoint{50, 10}, CDPoint{50, 40}}) Click(p);
    ASSERT_EQ(List().GetCount(), 2);
    RightClick();
    EXPECT_EQ(Tool().GetStep(), 0);
    ASSERT_EQ(Store().Undo(), 1);
    ASSERT_EQ(List().GetCount(), 1);
    EXPECT_TRUE(LineAt(0, {10, 10}, {50, 10}));
}

TEST_F(LineToolTest, TheInputErrorsOfTypedPoints) {
    Start(kCmdSingleLine);
    for (auto [text, code] : {std::pair{"", 1}, std::pair{"1+,2", 2}, std::pair{"12", 3}}) {
        host_.bar.errors.clear();
        EXPECT_EQ(Type(text), 0) << text;
        EXPECT_EQ(host_.bar.errors, std::vector<int>{code}) << text;
        EXPECT_EQ(Tool().GetStep(), 0);
    }
}

TEST_F(LineToolTest, CtrlWhileTrackingTurnsTheEndAndWarpsTheCursorBeyondFivePixels) {
    const CDPoint start{10, 10};
    const CDPoint turned = Polar(start, 20, 45);
    struct Case {
        double degrees;
        unsigned flags;
        bool warps;
    };
    // At 4 pixels a mm the turned point lies 12 pixels (30 degrees) or 1
    // pixel (44 degrees) from the mouse in x and y.
    const Case cases[] = {{30, MK_CONTROL, true}, {44, MK_CONTROL, false}, {30, 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.degrees);
        Start(kCmdSingleLine);
        Click(start);
        View().warps.clear();
        const CDPoint mouse = Polar(start, 20, c.degrees);
        Move(mouse, c.flags);
        const CDPoint end = LineTool().WorkingLine().m_end;
        if (c.flags & MK_CONTROL) {
            EXPECT_NEAR(end.x, turned.x, 1e-9);
            EXPECT_NEAR(end.y, turned.y, 1e-9);
        } else {
            EXPECT_TRUE(SamePoint(end, mouse));
        }
        if (c.warps) EXPECT_EQ(View().warps, std::vector<gdi::Point>{Client(turned)});
        else EXPECT_TRUE(View().warps.empty());
    }
}

TEST_F(LineToolTest, NamesCaptionsAndPrompts) {
    struct Case {
        int command;
        const char* name;
        const char* caption[2];
        const char* prompt[2];
        std::function<void(LineToolTest&)> toStep1;
    };
    const Case cases[] = {
        {kCmdSingleLine, "単直線", {"始点を指定", "終点を指定"}, {"始点を指定してください。", "終点を指定してください。"},
         [](LineToolTest& t) { t.Click(CDPoint{10, 10}); }},
        {kCmdContinuousLine, "連続直線", {"始点を指定", "終点を指定"},
         {"始点を指定してください。", "終点を指定してください。"}, [](LineToolTest& t) { t.Click(CDPoint{10, 10}); }},
        {kCmdLinePointTangent, "点と接物直線", {"始点を指定", "接物を指定"},
         {"始点を指定してください。", "接物を指定してください。"}, [](LineToolTest& t) { t.Click(CDPoint{10, 10}); }},
        {kCmdLineTwoTangents, "2接物直線", {"1番目の接物を指定", "2番目の接物を指定"},
         {"接物1を指定してください。", "接物2を指定してください。"}, [](LineToolTest& t) { t.Click(CDPoint{50, 55}); }},
    };
    Add(MakeCircle(50, 50, 5));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VCZOperate* tool = Start(c.command);
        ASSERT_NE(tool, nullptr);
        EXPECT_EQ(doc_->m_hToolCursor.id, 3337);
        EXPECT_EQ(tool->GetToolName(), c.name);
        EXPECT_TRUE(AtStep(*tool, 0, c.caption[0], c.prompt[0]));
        c.toStep1(*this);
        EXPECT_TRUE(AtStep(*tool, 1, c.caption[1], c.prompt[1]));
        EXPECT_EQ(RightClick(), 1);
        EXPECT_TRUE(AtStep(*tool, 0, c.caption[0], c.prompt[0]));
        tool->m_nStep = 2;  // beyond the tables: their first entries
        EXPECT_EQ(tool->GetStepCaption(), c.caption[0]);
        EXPECT_EQ(tool->GetStepPrompt(), c.prompt[0]);
        tool->m_nStep = 0;
    }
}

TEST_F(LineToolTest, EachLineTakesTheAttributesCurrentWhenItIsAdded) {
    Start(kCmdContinuousLine);
    Click(CDPoint{10, 10});
    Click(CDPoint{20, 10});
    settings::CurrentSettings().lineType = 2;
    settings::CurrentSettings().lineWidthIndex = 5;
    Click(CDPoint{20, 20});
    ASSERT_EQ(List().GetCount(), 2);
    int type = -1, width = -1;
    List().GetAt(0)->GetLineStyle(&type, &width);
    EXPECT_EQ(type, 0);
    EXPECT_EQ(width, 0);
    List().GetAt(1)->GetLineStyle(&type, &width);
    EXPECT_EQ(type, 2);
    EXPECT_EQ(width, 5);
}

TEST_F(LineToolTest, ALineTheListRefusesLeavesNoRecordAndTheToolGoesOn) {
    Start(kCmdSingleLine);
    Click(CDPoint{10, 10});
    elem_list_testing::FailNthAppend(1);
    Click(CDPoint{20, 10});
    EXPECT_EQ(List().GetCount(), 0);
    EXPECT_EQ(Store().CanUndo(), 0);
    Click(CDPoint{30, 10});
    Click(CDPoint{40, 10});
    ASSERT_EQ(List().GetCount(), 1);
    EXPECT_TRUE(LineAt(0, {30, 10}, {40, 10}));
}

// --- point and tangent

TEST_F(LineToolTest, PointTangentEnds) {
    struct Case {
        const char* what;
        std::function<void(LineToolTest&)> drawing;
        CDPoint start, click;
        bool added;
        CDPoint end;
    };
    const Case cases[] = {
        {"circle: the tangent point nearer the cursor",
         [](LineToolTest& t) { t.Add(MakeCircle(0, 0, 5)); }, {10, 0}, {2.5, -4.3}, true, {2.5, -4.330127}},
        {"circle: the other one", [](LineToolTest& t) { t.Add(MakeCircle(0, 0, 5)); }, {10, 0}, {2.5, 4.3}, true,
         {2.5, 4.330127}},
        {"a start inside the circle is refused", [](LineToolTest& t) { t.Add(MakeCircle(0, 0, 5)); }, {1, 1},
         {4, 3}, false, {}},
        {"line: the foot beyond its end", [](LineToolTest& t) { t.Add(MakeLine(0, 0, 10, 0)); }, {20, 5}, {8, 1},
         true, {20, 0}},
        {"closed polyline: its closing segment counts",
         [](LineToolTest& t) { t.Add(MakePoly({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, 0)); }, {-5, 5}, {0.5, 5},
         true, {0, 5}},
        {"open polyline: no closing segment",
         [](LineToolTest& t) { t.Add(MakePoly({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, 1)); }, {-5, 5}, {0.5, 5},
         true, {-5, 0}},
        {"ellipse: the tangent point from the start",
         [](LineToolTest& t) {
             auto e = std::make_unique<CElemOval>();
             e->m_rx = 10;
             e->m_ry = 5;
             t.Add(std::move(e));
         },
         {20, 0}, {5, -4}, true, {5, -4.330127}},
        {"a shown guideline is picked",
         [](LineToolTest& t) { t.Add(MakeGuide(0, 0, 10, 0)); }, {20, 5}, {5, 1}, true, {20, 0}},
        {"a hidden guideline is not",
         [](LineToolTest& t) {
             t.Add(MakeGuide(0, 0, 10, 0));
             t.List().SetShowGuideline(0);
         },
         {20, 5}, {5, 1}, false, {}},
        {"an entity on a hidden layer is not",
         [](LineToolTest& t) {
             const int layer = t.doc_->AddLayer(nullptr, 0, 0);
             t.doc_->GetLayer(layer)->m_nVisible &= ~1;
             t.Add(MakeLine(0, 0, 10, 0, layer));
         },
         {20, 5}, {5, 1}, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        List().RemoveAll();
        List().SetShowGuideline(1);
        c.drawing(*this);
        Start(kCmdLinePointTangent);
        EXPECT_EQ(Tool().GetPointKind(), 0);
        Click(c.start);
        EXPECT_EQ(Tool().GetPointKind(), 2);
        Move(c.click);
        const CDPoint tracked = LineTool().WorkingLine().m_end;
        const int figures = List().GetCount();
        EXPECT_EQ(Click(c.click), c.added ? 1 : 0);
        EXPECT_EQ(List().GetCount(), figures + (c.added ? 1 : 0));
        if (c.added) {
            EXPECT_TRUE(LineAt(figures, c.start, c.end, 1e-6));
            EXPECT_EQ(Tool().GetStep(), 0);
        } else {
            EXPECT_EQ(Tool().GetStep(), 1);
            EXPECT_TRUE(SamePoint(LineTool().WorkingLine().m_end, tracked)) << "a refused click changes nothing";
        }
    }
}

// --- two tangents

TEST_F(LineToolTest, TwoTangentLineRefusesStraightFirstObjects) {
    const std::function<std::unique_ptr<CElement>()> kinds[] = {
        [] { return MakeLine(0, 0, 10, 0); },
        [] { return MakePoly({{0, 0}, {10, 0}, {10, 10}}, 1); },
        [] { return MakeGuide(0, 0, 10, 0); },
    };
    for (const auto& make : kinds) {
        List().RemoveAll();
        Add(make());
        Start(kCmdLineTwoTangents);
        EXPECT_EQ(Click(CDPoint{5, 1}), 0);
        EXPECT_EQ(Tool().GetStep(), 0);
    }
}

// Texts answer no nearest point, so they are never picked; a hatching is,
// and the tangent solver answers none for it.
TEST_F(LineToolTest, TwoTangentLine) {
    struct Case {
        const char* what;
        std::function<void(LineToolTest&)> drawing;
        CDPoint second;
        bool added;
        Segment line;
    };
    const auto circles = [](LineToolTest& t) {
        t.Add(MakeCircle(0, 0, 5));
        t.Add(MakeCircle(20, 0, 5));
    };
    const Case cases[] = {
        {"two circles picked on their tops: the outer tangent above both", circles, {20, -5}, true,
         {{0, -5}, {20, -5}}},
        {"the same circle twice", circles, {0, 5}, false, {}},
        {"a hatching as second object",
         [](LineToolTest& t) {
             t.Add(MakeCircle(0, 0, 5));
             t.Add(MakeHatching(30, -5));
         },
         {30, -2}, false, {}},
        {"a text is never picked: the first circle again",
         [](LineToolTest& t) {
             t.Add(MakeCircle(0, 0, 5));
             t.Add(MakeText(30, 0));
         },
         {31, -2}, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        List().RemoveAll();
        c.drawing(*this);
        const int figures = List().GetCount();
        Start(kCmdLineTwoTangents);
        EXPECT_EQ(Tool().GetPointKind(), 2);
        ASSERT_EQ(Click(CDPoint{0, -5}), 1);
        EXPECT_EQ(Tool().GetStep(), 1);
        EXPECT_TRUE(SamePoint(doc_->m_ptLast, {0, -5})) << "the first object's point nearest the click";
        Move(c.second);
        const CElemLine shown = LineTool().WorkingLine();
        EXPECT_EQ(Click(c.second), c.added ? 1 : 0);
        EXPECT_EQ(Tool().GetStep(), c.added ? 0 : 1);
        ASSERT_EQ(List().GetCount(), figures + (c.added ? 1 : 0));
        if (c.added) {
            EXPECT_TRUE(LineAt(figures, c.line.a, c.line.b, 1e-6));
        } else {
            EXPECT_TRUE(SamePoint(LineTool().WorkingLine().m_start, shown.m_start) &&
                        SamePoint(LineTool().WorkingLine().m_end, shown.m_end))
                << "a refused click changes nothing";
        }
    }
}

// The first object goes while the tool holds it: taken off by the undo and
// then freed when the next record replaces the undo's (its slot empty or
// filled by another entity).
TEST_F(LineToolTest, AFirstObjectThatWentCountsAsNone) {
    for (bool slotRefilled : {false, true}) {
        SCOPED_TRACE(slotRefilled);
        List().RemoveAll();
        Store().Clear();
        Add(MakeCircle(20, 0, 5));
        VCZOperate adder;
        adder.m_pDoc = doc_.get();
        adder.AddElement(MakeCircle(0, 0, 5).release(), 0, -1, 0);
        View().record = true;
        Start(kCmdLineTwoTangents);
        auto& tool = dynamic_cast<COpLine2Tan&>(Tool());
        ASSERT_EQ(Click(CDPoint{0, -5}), 1);
        ASSERT_NE(tool.FirstObject(), nullptr);

        ASSERT_EQ(Store().Undo(), 1);
        // The circle's record goes, and the circle with it.
        if (slotRefilled) adder.AddElement(MakeText(40, 0).release(), 0, -1, 0);
        else Store().Clear();
        View().recorded.clear();
        Move(CDPoint{20, -5});
        EXPECT_EQ(Click(CDPoint{20, -5}), 0) << "no first object: no tangent";
        EXPECT_EQ(tool.FirstObject(), nullptr);
        EXPECT_EQ(Tool().GetStep(), 1);
        EXPECT_EQ(List().GetCount(), slotRefilled ? 2 : 1);
        View().record = false;
        RightClick();
    }
}

// --- rubber band

TEST_F(LineToolTest, TheRubberBandIsDrawnInNotXorOnDisplaysOnly) {
    View().record = true;
    Start(kCmdSingleLine);
    Move(CDPoint{10, 10});
    Click(CDPoint{10, 10});
    View().recorded.clear();
    Move(CDPoint{20, 10});
    const std::vector<std::string> shown = View().recorded;
    EXPECT_NE(std::find(shown.begin(), shown.end(), "SetROP2(10)"), shown.end());
    EXPECT_NE(std::find(shown.begin(), shown.end(), "LineTo(80,40)"), shown.end()) << "the line to 20, 10 mm";

    // Step 0 draws nothing, not even on a display.
    RightClick();
    View().recorded.clear();
    Move(CDPoint{30, 10});
    Manager().ToggleFeedback();
    EXPECT_TRUE(View().recorded.empty());

    // A print or its preview and a device that is no display get nothing.
    Click(CDPoint{10, 10});
    for (int printing : {1, 0}) {
        gdi::RecordingDc dc;
        dc.SetPrinting(printing);
        if (!printing) dc.SetDeviceCaps(gdi::TECHNOLOGY, gdi::DT_RASPRINTER);
        CDrawContext ctx;
        View().SetupDrawContext(&dc, ctx);
        Manager().DrawFeedback(&ctx);
        EXPECT_TRUE(dc.Calls().empty()) << printing;
    }
    View().recordPrinting = true;
    View().recorded.clear();
    Move(CDPoint{40, 10});
    EXPECT_TRUE(View().recorded.empty());
}

TEST_F(LineToolTest, TheTangentToolsMarkTheirObjects) {
    Add(MakeCircle(0, 0, 5));
    Add(MakeCircle(20, 0, 5));
    View().record = true;
    for (int command : {kCmdLinePointTangent, kCmdLineTwoTangents}) {
        SCOPED_TRACE(command);
        Start(command);
        Click(command == kCmdLinePointTangent ? CDPoint{10, -20} : CDPoint{0, -5});
        View().recorded.clear();
        Manager().ToggleFeedback();
        const std::vector<std::string>& calls = View().recorded;
        EXPECT_EQ(std::count(calls.begin(), calls.end(), "SetROP2(7)"), command == kCmdLinePointTangent ? 0 : 1)
            << "the two-tangent line's first object";
        Manager().ToggleFeedback();
        Move(CDPoint{20, -5});
        View().recorded.clear();
        Manager().ToggleFeedback();
        EXPECT_EQ(std::count(calls.begin(), calls.end(), "SetROP2(7)"), command == kCmdLinePointTangent ? 1 : 2)
            << "and the object under the cursor";
        EXPECT_EQ(std::count(calls.begin(), calls.end(), "SetROP2(10)"), 1) << "the working line";
        Manager().ToggleFeedback();
        RightClick();
    }
}

TEST(DrawToolRegistration, EveryLineCommandHasItsClass) {
    factory_testing::ResetRegistrations();
    RegisterDrawTools();
    for (const char* name : {"COpLine", "COpLinePtTan", "COpLine2Tan"}) EXPECT_TRUE(IsToolClassRegistered(name));
    for (int id : {kCmdSingleLine, kCmdContinuousLine, kCmdLinePointTangent, kCmdLineTwoTangents}) {
        int cursor = 0;
        EXPECT_NE(CreateTool(id, &cursor), nullptr);
        EXPECT_EQ(cursor, 3337);
    }
    factory_testing::ResetRegistrations();
}

}  // namespace
}  // namespace tw::tools::testing
