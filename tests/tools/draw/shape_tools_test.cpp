// The polygon, polyline, double-line and rectangle tools through the tool
// manager on the drawing tools' sheet, their dialogs answered by the modal
// runner: the shapes and the order of their lines, the undo records and
// their counts when the list refuses a line, typed values in the display
// unit, the open/closed choice and the finish button, the back steps.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <cmath>
#include <algorithm>
#include <functional>
#include <numbers>

#include "dialogs/shape_dialogs.h"
#include "entities/elem_list_testing.h"
#include "entities/elem_poly.h"
#include "support/modal_runner.h"
#include "tools/draw/draw_tools.h"
#include "tools/draw/rect_tools.h"
#include "tools/draw/shape_tools.h"
#include "tools/manager_fixture.h"

namespace tw::tools::testing {
namespace {

using document::testing::MakeLine;

// Finds the line edit whose Qt object name is the control's id written in decimal, so 3069 is
// looked up as "3069". A missing field fails the assertion, which leaves this helper but not the
// test that called it.
void SetField(ui::Dialog& d, int id, const char* text) {
    auto* edit = d.findChild<QLineEdit*>(QString::number(id));
    ASSERT_NE(edit, nullptr) << id;
    edit->setText(QString::fromUtf8(text));
}
// Reads a control by id, trying a line edit first and a label second, so one helper serves typed
// values and fixed texts such as the unit. An id that matches neither gives a null string, which
// fails a comparison with expected text instead of stopping the run.
QString Field(ui::Dialog& d, int id) {
    if (auto* edit = d.findChild<QLineEdit*>(QString::number(id))) return edit->text();
    if (auto* label = d.findChild<QLabel*>(QString::number(id))) return label->text();
    return {};
}
// Goes through click(), so a check or radio button changes its state and sends its signals as it
// would under a user's mouse.
void Press(ui::Dialog& d, int id) {
    auto* b = d.findChild<QAbstractButton*>(QString::number(id));
    ASSERT_NE(b, nullptr) << id;
    b->click();
}
// Points as comparable pairs.
std::vector<std::pair<double, double>> Pairs(const std::vector<CDPoint>& pts) {
    // The pairs are compared with ==, so the number of points, their order and the exact
    // coordinates must all agree. That suits vertices which come straight from clicks or whole
    // typed numbers; computed points are compared with a tolerance elsewhere.
    std::vector<std::pair<double, double>> out;
    for (const CDPoint& p : pts) out.push_back({p.x, p.y});
    return out;
}

// Closes the dialog by its own cancel handler and hands back the result that handler left, so the
// modal runner reports what the dialog itself decided.
int Cancel(ui::Dialog& d) {
    d.OnCancel();
    return d.result();
}

// Fixture for the shape tools: a sheet with the draw tools registered, and a modal runner that
// passes each dialog to answer. Tests steer the dialogs by replacing answer, even in the middle of
// a test, because it is read anew whenever a dialog opens.
class ShapeToolTest : public ManagerTest {
public:
    void SetUp() override {
        ManagerTest::SetUp();
        OpenSheet();
        Manager();
        RegisterDrawTools();
        // Every dialog goes to answer; cancelled unless a test says more.
        runner_ = std::make_unique<tw::testing::ScopedModalRunner>([this](ui::Dialog& d) {
            // The title is noted before the dialog is answered, so dialogs_ counts cancelled
            // dialogs as well as accepted ones, in the order they opened.
            dialogs_.push_back(d.windowTitle().toStdString());
            return answer ? answer(d) : Cancel(d);
        });
    }
    void TearDown() override {
        // The append failure is set through a free function and so outlives the fixture object.
        // Resetting it here covers a test that stopped early at an assertion, since TearDown still
        // runs then.
        elem_list_testing::FailNthAppend(0);
        // doc_ may be empty if SetUp did not get as far as the sheet. The document lets go of the
        // tools before the base class takes the rest down.
        if (doc_) doc_->SetTools(nullptr);
        // The runner's callback holds this fixture's address, so it goes while the fixture is
        // still whole.
        runner_.reset();
        ManagerTest::TearDown();
    }
    // Gives the current tool as its own class, so that a test can read members the common
    // interface lacks. The check is an EXPECT because the fatal ASSERT form cannot be used in a
    // function that returns a value.
    template <class T>
    T& ToolAs() {
        auto* t = dynamic_cast<T*>(&Tool());
        EXPECT_NE(t, nullptr);
        return *t;
    }
    // The answer of the next dialogs: these fields typed, then OK.
    void AnswerOk(std::vector<std::pair<int, const char*>> fields, std::vector<int> buttons = {}) {
        // The lists are captured by value because the lambda runs later, when a dialog opens, and
        // the parameters are gone by then. Fields are filled before buttons are pressed, and OK
        // comes last. The answer stays in force for later dialogs until a test replaces it.
        answer = [fields, buttons](ui::Dialog& d) {
            for (auto [id, text] : fields) SetField(d, id, text);
            for (int id : buttons) Press(d, id);
            return tw::testing::ScopedModalRunner::PressOk(d);
        };
    }
    // The list's entities from index first are lines through the points
    // in turn (each line from one point to the next).
    ::testing::AssertionResult Chain(int first, const std::vector<CDPoint>& pts, double tolerance = 1e-9) {
        // Writing the bound as i + 1 < size keeps an empty list from wrapping the unsigned count.
        // Five points check four lines, at first to first + 3, and the first line that differs is
        // returned with its own message.
        for (std::size_t i = 0; i + 1 < pts.size(); ++i)
            if (auto r = LineAt(first + static_cast<int>(i), pts[i], pts[i + 1], tolerance); !r) return r;
        return ::testing::AssertionSuccess();
    }

    // An empty function means that each dialog is cancelled, so tests set it to nullptr to get
    // back to that.
    std::function<int(ui::Dialog&)> answer;
    std::vector<std::string> dialogs_;
    // Held by pointer so that TearDown can end it at a chosen moment, ahead of the base class.
    std::unique_ptr<tw::testing::ScopedModalRunner> runner_;
};

// --- polygon

TEST_F(ShapeToolTest, PolygonsFromTheDialogsValues) {
    // One dialog filling and the polygon it must give: the fields by control id, the buttons to
    // press, the centre to click and a check of the lines. A field left out keeps what the dialog
    // shows, so the rows without 3118 rely on the rotation it opens with.
    struct Case {
        const char* what;
        std::vector<std::pair<int, const char*>> fields;
        std::vector<int> buttons;
        CDPoint centre;
        std::function<void(ShapeToolTest&)> check;
    };
    const Case cases[] = {
        {"a square: four lines from the left vertex, clockwise as shown",
         {{3069, "10"}, {3070, "4"}, {3118, "0"}},
         {},
         {0, 0},
         [](ShapeToolTest& t) {
             // With radius 10 and four sides the vertices lie 90 degrees apart: left, top, right,
             // bottom. The y axis points down on the sheet, so (0, -10) is the top. The fifth
             // point repeats the first to check the closing line.
             EXPECT_TRUE(t.Chain(0, {{-10, 0}, {0, -10}, {10, 0}, {0, 10}, {-10, 0}}, 1e-9));
         }},
        {"a triangle has a vertex straight above the centre",
         {{3069, "10"}, {3070, "3"}},
         {},
         {50, 50},
         [](ShapeToolTest& t) {
             EXPECT_EQ(t.List().GetCount(), 3);
             // The second vertex is 120 degrees on from the top one: x is 50 + 10 cos 30 = 58.66
             // and y is 50 + 10 sin 30 = 55, below the centre because y grows downward.
             EXPECT_TRUE(t.LineAt(0, {50, 40}, {50 + 10 * std::cos(std::numbers::pi / 6), 55}, 1e-9));
         }},
        {"a hexagon whose sides touch the circle",
         {{3069, "10"}, {3070, "6"}},
         {3527},
         {50, 50},
         [](ShapeToolTest& t) {
             ASSERT_EQ(t.List().GetCount(), 6);
             for (int i = 0; i < 6; ++i) {
                 const auto* line = static_cast<const CElemLine*>(t.List().GetAt(i));
                 // When the sides touch the circle, the vertices lie outside it at radius /
                 // cos(180 / sides). For radius 10 and six sides that is 10 / cos 30 = 11.547.
                 EXPECT_NEAR(Distance(line->m_start, {50, 50}), 11.547005, 1e-6) << i;
             }
         }},
        {"a rotation of 30 degrees turns the square counter-clockwise as shown",
         {{3069, "10"}, {3070, "4"}, {3118, "30"}},
         {},
         {0, 0},
         [](ShapeToolTest& t) {
             // The left vertex (-10, 0) turned by 30 degrees becomes (-8.66, 5), lower on the
             // sheet, and the top vertex (0, -10) becomes (-5, -8.66), further left. Both moves
             // are counter-clockwise to the eye.
             const double c = 10 * std::cos(std::numbers::pi / 6), s = 5;
             EXPECT_TRUE(t.LineAt(0, {-c, s}, {-s, -c}, 1e-9));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each row starts with an empty list and no undo records, so its lines begin at index 0
        // and the record looked at later is its own.
        List().RemoveAll();
        Store().Clear();
        AnswerOk(c.fields, c.buttons);
        ASSERT_NE(Start(kCmdPolygon), nullptr);
        // The accepted dialog supplies radius, sides and rotation together, so the tool goes
        // straight to step 3, where it waits for the centre.
        EXPECT_EQ(Tool().GetStep(), 3);
        Click(c.centre);
        c.check(*this);
        const int n = List().GetCount();
        EXPECT_EQ(UndoKind(), document::UNDO_OFFSET);
        // The next click is expected to bring the count to 2 * n, so this check has to leave the n
        // lines in the list.
        EXPECT_TRUE(UndoTakesBackLast(n));
        EXPECT_TRUE(SamePoint(doc_->m_ptLast, c.centre));
        // Each further click places another.
        Click(CDPoint{150, 150});
        EXPECT_EQ(List().GetCount(), 2 * n);
        EXPECT_EQ(Tool().GetStep(), 3);
    }
}

TEST_F(ShapeToolTest, PolygonOneUndoTakesTheWholePolygonAndNothingBefore) {
    // A line drawn beforehand shows where the undo stops: the list goes from five entities back to
    // one, and that one must be this line.
    Add(MakeLine(1, 1, 2, 2));
    AnswerOk({{3069, "10"}, {3070, "4"}});
    Start(kCmdPolygon);
    Click(CDPoint{0, 0});
    ASSERT_EQ(List().GetCount(), 5);
    ASSERT_EQ(Store().Undo(), 1);
    ASSERT_EQ(List().GetCount(), 1);
    EXPECT_TRUE(LineAt(0, {1, 1}, {2, 2}));
}

TEST_F(ShapeToolTest, PolygonTypedValues) {
    // Cancelled at the start: the values are typed.
    Start(kCmdPolygon);
    COpPolygon& tool = ToolAs<COpPolygon>();
    EXPECT_TRUE(AtStep(tool, 0, "形状値を入力", "半径、角数、回転角を入力してください。"));
    // A radius too small or too large for a polygon either way: the radius
    // error, nothing taken.
    for (const char* typed : {"0", "1e-9", "-1e-9", "1e16", "-1e16"}) {
        // Cleared for each value, so that the comparison below means exactly one error from this
        // entry and not one left by the entry before.
        host_.bar.errors.clear();
        Type(typed);
        EXPECT_EQ(host_.bar.errors, std::vector<int>{kInputRadius}) << typed;
        EXPECT_EQ(tool.GetStep(), 0) << typed;
        // 100 is the radius the tool starts with; a refused entry must leave it as it was.
        EXPECT_EQ(tool.m_radius, 100.0) << typed;
    }
    settings::CurrentSettings().unit = settings::kUnitCM;
    Type("1");
    EXPECT_EQ(tool.m_radius, 10.0) << "a radius typed in cm";
    EXPECT_TRUE(AtStep(tool, 1, "", "ﾚﾃﾞｨ"));

    // Our bound on the typed sides: the dialog's range, the generic error.
    for (const char* typed : {"0", "2", "361", "-4", "1e12"}) {
        // 2 and 361 lie just outside the accepted range on either side. A refused count keeps both
        // the step and the tool's starting value of 3 sides.
        host_.bar.errors.clear();
        Type(typed);
        EXPECT_EQ(host_.bar.errors, std::vector<int>{6}) << typed;
        EXPECT_EQ(tool.GetStep(), 1) << typed;
        EXPECT_EQ(tool.m_sides, 3) << typed;
    }
    Type("4.9");
    EXPECT_EQ(tool.m_sides, 4) << "truncated";
    Type("1+");
    // Only the last error is compared, because the list still holds the 6 from the refused side
    // counts. The unfinished expression leaves the tool at the rotation step.
    EXPECT_EQ(host_.bar.errors.back(), kInputExpression);
    EXPECT_EQ(tool.GetStep(), 2);
    Type("0");
    // Back to millimetres before the centre is typed, since typed numbers are read in the display
    // unit.
    settings::CurrentSettings().unit = settings::kUnitMM;
    EXPECT_TRUE(AtStep(tool, 3, "中心点を指定", "中心点を指定してください。"));
    Type("100,200");  // y upward from the layer's 254 mm
    ASSERT_EQ(List().GetCount(), 4);
    // The typed y of 200 becomes 254 - 200 = 54 on the sheet, so the centre is (100, 54) and the
    // left vertex of the radius 10 square is (90, 54).
    EXPECT_TRUE(Chain(0, {{90, 54}, {100, 44}, {110, 54}, {100, 64}, {90, 54}}, 1e-9));
}

// A negative typed radius draws the polygon turned by 180 degrees.
TEST_F(ShapeToolTest, PolygonTypedNegativeRadiusTurnsIt) {
    // Each vertex for -10 is the one for 10 mirrored through the centre (100, 54): (90, 54)
    // becomes (110, 54), and (100, 44) becomes (100, 64). The order of the lines stays the same.
    const std::pair<const char*, std::vector<CDPoint>> cases[] = {
        {"10", {{90, 54}, {100, 44}, {110, 54}, {100, 64}, {90, 54}}},
        {"-10", {{110, 54}, {100, 64}, {90, 54}, {100, 44}, {110, 54}}},
    };
    for (const auto& [radius, chain] : cases) {
        SCOPED_TRACE(radius);
        List().RemoveAll();
        host_.bar.errors.clear();
        Start(kCmdPolygon);
        // No answer is set, so the dialog at the start is cancelled and all four steps are typed:
        // radius, sides, rotation, then the centre.
        for (const char* typed : {radius, "4", "0", "100,200"}) Type(typed);
        EXPECT_TRUE(host_.bar.errors.empty());
        ASSERT_EQ(List().GetCount(), 4);
        EXPECT_TRUE(Chain(0, chain, 1e-9));
    }
}

TEST_F(ShapeToolTest, PolygonBackStepsReturnToTheValues) {
    AnswerOk({{3069, "10"}, {3070, "5"}});
    Start(kCmdPolygon);
    ASSERT_EQ(dialogs_.size(), 1u);
    EXPECT_EQ(dialogs_[0], "多角形");
    answer = nullptr;  // cancelled: the tool waits for values
    // A right click at the centre step opens the dialog again, and its cancellation puts the tool
    // at step 0, not back at step 3.
    EXPECT_EQ(RightClick(), 1);
    EXPECT_EQ(dialogs_.size(), 2u);
    EXPECT_EQ(Tool().GetStep(), 0);
    EXPECT_EQ(Click(CDPoint{10, 10}), 0) << "a click opens the dialog; cancelled, it is refused";
    EXPECT_EQ(dialogs_.size(), 3u);
    EXPECT_EQ(List().GetCount(), 0);
    // Just the side count is typed here; the radius comes from what the dialog already shows.
    AnswerOk({{3070, "4"}});
    EXPECT_EQ(Click(CDPoint{10, 10}), 1);
    EXPECT_EQ(Tool().GetStep(), 3);
    EXPECT_EQ(List().GetCount(), 0) << "the click that took the values places nothing";
    EXPECT_EQ(ToolAs<COpPolygon>().m_sides, 4);
    // Typed values walk back one at a time; at 0 the dialog again.
    answer = nullptr;
    // The dialog opened by this right click is cancelled, which leaves the tool at step 0 ready
    // for typed values.
    RightClick();
    Type("20");
    Type("6");
    EXPECT_EQ(Tool().GetStep(), 2);
    RightClick();
    EXPECT_EQ(Tool().GetStep(), 1);
    // From step 2 a right click goes to step 1 without a dialog, while from step 1 it opens one.
    // The count is taken between the two so that it isolates the second.
    const std::size_t before = dialogs_.size();
    RightClick();
    EXPECT_EQ(dialogs_.size(), before + 1);
    EXPECT_EQ(Tool().GetStep(), 0);
    managerHost_.menus.clear();
    RightClick();
    EXPECT_EQ(managerHost_.menus.size(), 1u) << "at step 0 the manager's";
}

// The dialog's Cancel keeps the tool's radius, sides and rotation and sets
// its circle mode to "内接円", which the dialog then shows.
TEST_F(ShapeToolTest, PolygonCancelKeepsTheValuesAndGoesBackToInscribed) {
    AnswerOk({{3069, "30"}, {3070, "7"}, {3118, "15"}}, {3527});
    Start(kCmdPolygon);
    COpPolygon& tool = ToolAs<COpPolygon>();
    // Compares all four values each time, since the circle mode is the one expected to change
    // between the calls.
    auto same = [&](int mode) {
        EXPECT_EQ(tool.m_radius, 30.0);
        EXPECT_EQ(tool.m_sides, 7);
        EXPECT_EQ(tool.m_angle, 15.0);
        EXPECT_EQ(tool.m_mode, mode);
    };
    same(1);
    Click(CDPoint{100, 100});  // a polygon drawn "外接円"
    bool circumscribed = false;
    // The state of the button is read before the cancel, so it shows the mode the tool handed to
    // the dialog: still circumscribed, although the tool is back at inscribed once the dialog
    // closes.
    answer = [&](ui::Dialog& d) {
        circumscribed = d.findChild<QAbstractButton*>("3527")->isChecked();
        return Cancel(d);
    };
    RightClick();
    EXPECT_TRUE(circumscribed);
    same(0);
    // The button is pressed and the dialog then cancelled, so the mode must remain 0: a choice
    // made in a cancelled dialog does not reach the tool.
    answer = [](ui::Dialog& d) {
        EXPECT_TRUE(d.findChild<QAbstractButton*>("3526")->isChecked());
        Press(d, 3527);
        return Cancel(d);
    };
    Click(CDPoint{10, 10});
    same(0);
    AnswerOk({}, {3527});
    Click(CDPoint{10, 10});
    same(1);
    answer = [](ui::Dialog& d) {
        SetField(d, 3118, "45");
        SetField(d, 3070, "9");
        SetField(d, 3069, "0.001");  // below one pixel: the last check refuses
        // A refused OK gives 0 and the dialog stays open, so the callback has to cancel it to
        // finish. The 45 degrees and 9 sides typed alongside must not reach the tool, even though
        // the radius was the value at fault.
        EXPECT_EQ(tw::testing::ScopedModalRunner::PressOk(d), 0);
        return Cancel(d);
    };
    RightClick();
    same(0);
}

// --- polyline

TEST_F(ShapeToolTest, PolylineFinishesWithEnoughVertices) {
    Start(kCmdPolyline);
    VCZOperate& tool = Tool();
    // Copies the tool's array of field ids into a vector for comparison. In this test 107 joins
    // 101 and 103 as soon as the path has enough vertices to be finished.
    auto fields = [&] {
        int count = 0;
        const int* ids = tool.GetInputFields(&count);
        return std::vector<int>(ids, ids + count);
    };
    EXPECT_EQ(fields(), (std::vector<int>{101, 103}));
    SetOption(kOptionOpenClosed, 1);
    Click(CDPoint{10, 10});
    Click(CDPoint{40, 10});
    EXPECT_EQ(fields(), (std::vector<int>{101, 103})) << "two vertices do not close";
    // Neither the finish button nor Enter on an empty line may end a closed path of two vertices:
    // nothing is added and the tool stays at step 2, so the path can go on.
    ChangeOption(kOptionFinish, 0);
    EXPECT_EQ(List().GetCount(), 0);
    EXPECT_EQ(tool.GetStep(), 2);
    Type("");
    EXPECT_EQ(List().GetCount(), 0);
    Click(CDPoint{40, 40});
    EXPECT_EQ(fields(), (std::vector<int>{101, 103, 107}));
    ChangeOption(kOptionFinish, 0);
    ASSERT_EQ(List().GetCount(), 1);
    const auto* poly = dynamic_cast<const CElemPoly*>(List().GetAt(0));
    ASSERT_NE(poly, nullptr);
    EXPECT_EQ(Pairs(poly->m_pts), Pairs({{10, 10}, {40, 10}, {40, 40}}));
    // The option and the entity use opposite values: a closed path is option 1 but m_open 0, and
    // an open one is option 0 but m_open 1. The closed path stores its three vertices without
    // repeating the first.
    EXPECT_EQ(poly->m_open, 0);
    EXPECT_EQ(UndoKind(), document::UNDO_ADD_ENTITY);
    EXPECT_EQ(tool.GetStep(), 0);
    EXPECT_TRUE(SamePoint(doc_->m_ptLast, {40, 40}));

    // Open: Enter on an empty line finishes two vertices; at step 0 nothing.
    SetOption(kOptionOpenClosed, 0);
    Type("");
    EXPECT_EQ(List().GetCount(), 1);
    Click(CDPoint{60, 60});
    EXPECT_EQ(Click(CDPoint{60, 60}), 0) << "the last vertex again is refused";
    // Typed y runs upward from 254, so 194 is y = 60 on the sheet, level with the first vertex.
    Type("80,194");
    EXPECT_EQ(fields(), (std::vector<int>{101, 103, 107}));
    Type("");
    ASSERT_EQ(List().GetCount(), 2);
    poly = dynamic_cast<const CElemPoly*>(List().GetAt(1));
    ASSERT_NE(poly, nullptr);
    EXPECT_EQ(Pairs(poly->m_pts), Pairs({{60, 60}, {80, 60}}));
    EXPECT_EQ(poly->m_open, 1);
    EXPECT_TRUE(UndoTakesBackLast(1));
}

TEST_F(ShapeToolTest, PolylineBackStepLeavesTheVerticesBeforeAndWarpsOntoTheLast) {
    Start(kCmdPolyline);
    COpPolyline& tool = ToolAs<COpPolyline>();
    EXPECT_TRUE(AtStep(tool, 0, "開始点を指定", "開始点を指定してください。"));
    for (CDPoint p : {CDPoint{10, 10}, CDPoint{40, 10}, CDPoint{40, 40}}) Click(p);
    // The mouse is moved first so that the path holds a moving fourth vertex when the right click
    // comes; the step counts just the three vertices that were clicked.
    Move(CDPoint{70, 50});
    EXPECT_TRUE(AtStep(tool, 3, "頂点を指定", "頂点を指定してください。"));
    View().warps.clear();
    EXPECT_EQ(RightClick(), 1);
    EXPECT_EQ(tool.GetStep(), 2);
    // The cursor is sent to the vertex that was just taken back, (40, 40), so the user can place
    // it again from there.
    EXPECT_EQ(View().warps, std::vector<gdi::Point>{Client({40, 40})});
    Move(CDPoint{50, 45});
    // The path keeps the placed vertices and ends with one that follows the mouse: two clicked
    // points and the cursor at (50, 45).
    EXPECT_EQ(Pairs(tool.Path().m_pts), Pairs({{10, 10}, {40, 10}, {50, 45}})) << "the third follows the mouse";
    RightClick();
    RightClick();
    EXPECT_EQ(tool.GetStep(), 0);
    EXPECT_TRUE(tool.Path().m_pts.empty());
    managerHost_.menus.clear();
    RightClick();
    EXPECT_EQ(managerHost_.menus.size(), 1u) << "at step 0 the manager's";
}

TEST_F(ShapeToolTest, PolylineCtrlTurnsTheNewVertex) {
    Start(kCmdPolyline);
    Click(CDPoint{10, 10});
    const double a = 30 * std::numbers::pi / 180;
    Click(CDPoint{10 + 20 * std::cos(a), 10 + 20 * std::sin(a)}, MK_CONTROL);
    // The click lies 20 from the first vertex at 30 degrees, nearer to 45 than to 0. Ctrl turns it
    // to 45 degrees and keeps the length of 20.
    const CDPoint turned{10 + 20 * std::cos(std::numbers::pi / 4), 10 + 20 * std::sin(std::numbers::pi / 4)};
    const CDPoint got = ToolAs<COpPolyline>().Path().m_pts[1];
    EXPECT_NEAR(got.x, turned.x, 1e-9);
    EXPECT_NEAR(got.y, turned.y, 1e-9);
}

// --- double lines

TEST(OffsetPathTest, JoinsEdgesAndFallbacks) {
    // Expected offsets of a path by d. A segment along +x with d = 5 moves to y = 5, to the right
    // of travel with y pointing down. At a corner the two offset lines are cut: the L with d = -5
    // has y = -5 and x = 105, which meet at (105, -5). Rows without such a cut check the
    // fallbacks.
    struct Case {
        const char* what;
        std::vector<CDPoint> path;
        double d;
        bool closed;
        std::vector<CDPoint> expected;
    } cases[] = {
        {"one point", {{0, 0}}, 5, false, {}},
        {"a segment, positive d to the right as shown", {{0, 0}, {10, 0}}, 5, false, {{0, 5}, {10, 5}}},
        {"a closed segment is its offset", {{0, 0}, {10, 0}}, -2, true, {{0, -2}, {10, -2}}},
        {"an L, left as shown", {{0, 0}, {100, 0}, {100, 100}}, -5, false, {{0, -5}, {105, -5}, {105, 100}}},
        {"straight on: the shared offset point", {{0, 0}, {10, 0}, {20, 0}}, 1, false, {{0, 1}, {10, 1}, {20, 1}}},
        {"doubling back: the next segment's offset start",
         {{0, 0}, {10, 0}, {0, 0}},
         1,
         false,
         {{0, 1}, {10, -1}, {0, -1}}},
        {"a closed square, mitred at its first point",
         {{0, 0}, {100, 0}, {100, 100}, {0, 100}},
         -5,
         true,
         {{-5, -5}, {105, -5}, {105, 105}, {-5, 105}}},
        {"a zero-length last segment keeps the previous offset", {{0, 0}, {10, 0}, {10, 0}}, 2, false,
         {{0, 2}, {10, 2}, {10, 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<CDPoint> q = OffsetPath(c.path, c.d, c.closed);
        // The sizes are asserted before the loop, because the expected points are read by the same
        // index.
        ASSERT_EQ(q.size(), c.expected.size());
        for (std::size_t i = 0; i < q.size(); ++i) {
            EXPECT_NEAR(q[i].x, c.expected[i].x, 1e-9) << i;
            EXPECT_NEAR(q[i].y, c.expected[i].y, 1e-9) << i;
        }
    }
}

TEST_F(ShapeToolTest, DoubleLinesAlongOpenAndClosedPaths) {
    struct Case {
        const char* what;
        const char* line;
        bool typed;
        int closed;
        std::vector<CDPoint> path;
        std::vector<CDPoint> first, second;
    };
    // With full width W and line width w, the first chain is the path offset by -w and the second
    // by W - w. So W 10 and w 5 give -5 and 5, w 10 gives -10 and 0, w 0 gives 0 and 10, and w -5
    // gives 5 and 15.
    const Case cases[] = {
        {"an L with W 10 and w 5", "5", false, 0, {{0, 0}, {100, 0}, {100, 100}}, {{0, -5}, {105, -5}, {105, 100}},
         {{0, 5}, {95, 5}, {95, 100}}},
        {"w = W (typed): the second chain on the path", "10", true, 0, {{0, 0}, {100, 0}, {100, 100}},
         {{0, -10}, {110, -10}, {110, 100}}, {{0, 0}, {100, 0}, {100, 100}}},
        {"w 0 (typed): the first chain on the path", "0", true, 0, {{0, 0}, {100, 0}, {100, 100}},
         {{0, 0}, {100, 0}, {100, 100}}, {{0, 10}, {90, 10}, {90, 100}}},
        {"w -5 (typed): both chains right of the path", "-5", true, 0, {{0, 0}, {100, 0}, {100, 100}},
         {{0, 5}, {95, 5}, {95, 100}}, {{0, 15}, {85, 15}, {85, 100}}},
        {"closed: as many lines as points, the first corner mitred", "5", false, 1,
         {{0, 0}, {100, 0}, {100, 100}, {0, 100}}, {{-5, -5}, {105, -5}, {105, 105}, {-5, 105}, {-5, -5}},
         {{5, 5}, {95, 5}, {95, 95}, {5, 95}, {5, 5}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        List().RemoveAll();
        Store().Clear();
        if (c.typed) {
            // The dialog is cancelled for these rows, so the two widths are entered at steps 0 and
            // 1 instead.
            answer = nullptr;
            Start(kCmdParallelLine);
            Type("10");
            Type(c.line);
        } else {
            AnswerOk({{3528, "10"}, {3337, c.line}});
            Start(kCmdParallelLine);
        }
        EXPECT_TRUE(AtStep(Tool(), 2, "通過点を指定", "通過点を指定してください。"));
        // Set in every row, so that no row depends on the choice left by the one before.
        SetOption(kOptionOpenClosed, c.closed);
        for (const CDPoint& p : c.path) Click(p);
        // Steps 0 and 1 are the widths, so the step is 2 plus the number of points placed. The
        // texts now offer to finish as well.
        EXPECT_TRUE(AtStep(Tool(), 2 + static_cast<int>(c.path.size()), "通過点を指定又は、終了",
                           "通過点を指定してください、又は終了してください。"));
        ChangeOption(kOptionFinish, 0);
        // A chain of k points is k - 1 lines, so two chains have the sum of their sizes less 2: 3
        // + 3 - 2 = 4 for the L and 5 + 5 - 2 = 8 for the closed square. The second chain starts
        // halfway.
        const int n = static_cast<int>(c.first.size() + c.second.size()) - 2;
        ASSERT_EQ(List().GetCount(), n);
        EXPECT_TRUE(Chain(0, c.first));
        EXPECT_TRUE(Chain(n / 2, c.second));
        EXPECT_EQ(UndoKind(), document::UNDO_OFFSET);
        EXPECT_TRUE(UndoTakesBackLast(n));
        // The next path starts with the same widths.
        EXPECT_EQ(Tool().GetStep(), 2);
        EXPECT_TRUE(ToolAs<COpParallelLine>().Path().m_pts.empty());
        EXPECT_EQ(ToolAs<COpParallelLine>().m_total, 10.0);
    }
}

TEST_F(ShapeToolTest, DoubleLinesNeedEnoughPointsAndEnterFinishes) {
    AnswerOk({});
    Start(kCmdParallelLine);
    Click(CDPoint{0, 0});
    // One point makes no line, so neither the button nor Enter adds anything, and the path is kept
    // for the next click.
    ChangeOption(kOptionFinish, 0);
    Type("");
    EXPECT_EQ(List().GetCount(), 0);
    Click(CDPoint{50, 0});
    SetOption(kOptionOpenClosed, 1);
    ChangeOption(kOptionFinish, 0);
    EXPECT_EQ(List().GetCount(), 0) << "two points do not close";
    SetOption(kOptionOpenClosed, 0);
    Type("");
    ASSERT_EQ(List().GetCount(), 2);
    EXPECT_TRUE(LineAt(0, {0, -5}, {50, -5}));
    EXPECT_TRUE(LineAt(1, {0, 5}, {50, 5}));
}

// The record counts the lines the list took: one undo takes only those.
TEST_F(ShapeToolTest, DoubleLinesTheListRefusesAreNotCountedByTheUndo) {
    Add(MakeLine(1, 1, 2, 2));
    Add(MakeLine(3, 3, 4, 4));
    AnswerOk({});
    Start(kCmdParallelLine);
    for (CDPoint p : {CDPoint{0, 0}, CDPoint{100, 0}, CDPoint{100, 100}}) Click(p);
    // The L would give four lines. The third append fails, so three are added to the two drawn
    // before and the list holds five.
    elem_list_testing::FailNthAppend(3);
    ChangeOption(kOptionFinish, 0);
    ASSERT_EQ(List().GetCount(), 5);
    EXPECT_EQ(UndoKind(), document::UNDO_OFFSET);
    EXPECT_TRUE(UndoTakesBackLast(3));
    // If the record counted all four lines, this undo would also take one of the two older lines;
    // both must still be there.
    ASSERT_EQ(Store().Undo(), 1);
    ASSERT_EQ(List().GetCount(), 2);
    EXPECT_TRUE(LineAt(0, {1, 1}, {2, 2}));
    EXPECT_TRUE(LineAt(1, {3, 3}, {4, 4}));
}

TEST_F(ShapeToolTest, DoubleLinesTypedWidthsAndBackSteps) {
    Start(kCmdParallelLine);  // cancelled: the widths are typed
    COpParallelLine& tool = ToolAs<COpParallelLine>();
    EXPECT_TRUE(AtStep(tool, 0, "幅を指定", "全幅、線幅を入力してください。"));
    settings::CurrentSettings().unit = settings::kUnitCM;
    // At a scale of 1/2 a real length is halved on the sheet, so the typed widths pass through
    // both the unit and the scale.
    doc_->m_nScaleNum = 1;
    doc_->m_nScaleDen = 2;
    Type("");
    EXPECT_EQ(tool.GetStep(), 0);
    // A width that is no finite length on the sheet: the generic input
    // error, nothing taken (0 and negative widths are taken).
    auto refused = [&](int step) {
        for (const char* typed : {"1e308", "-1e308"}) {
            host_.bar.errors.clear();
            Type(typed);
            EXPECT_EQ(host_.bar.errors, std::vector<int>{6}) << typed;
            EXPECT_EQ(tool.GetStep(), step) << typed;
        }
    };
    refused(0);
    Type("2");
    refused(1);
    Type("0.5");
    // 2 cm is 20 mm and becomes 10 at half scale; 0.5 cm is 5 mm and becomes 2.5.
    EXPECT_EQ(tool.m_total, 10.0) << "2 cm at 1/2 on the sheet";
    EXPECT_EQ(tool.m_line, 2.5);
    EXPECT_EQ(tool.GetStep(), 2);
    for (CDPoint p : {CDPoint{10, 10}, CDPoint{60, 10}}) Click(p);
    View().warps.clear();
    // The first back step removes the second point and sends the cursor to it. The next one
    // empties the path and sends the cursor to the first point.
    RightClick();
    EXPECT_EQ(tool.GetStep(), 3);
    EXPECT_EQ(View().warps, std::vector<gdi::Point>{Client({60, 10})});
    RightClick();
    EXPECT_EQ(tool.GetStep(), 2);
    EXPECT_TRUE(tool.Path().m_pts.empty());
    EXPECT_EQ(View().warps.back(), Client({10, 10})) << "the remembered first point";
    dialogs_.clear();
    RightClick();
    EXPECT_EQ(dialogs_, std::vector<std::string>{"平行線"});
    // Stepping back from the first point step opens the dialog; when that is cancelled, the tool
    // stands at the line width, not at the full width.
    EXPECT_EQ(tool.GetStep(), 1);
}

// --- rectangles

TEST_F(ShapeToolTest, RectangleByTwoCorners) {
    Start(kCmdRect);
    VCZOperate& tool = Tool();
    EXPECT_TRUE(AtStep(tool, 0, "１点目を指定", "１点目を指定してください。"));
    Click(CDPoint{10, 10});
    EXPECT_TRUE(AtStep(tool, 1, "２点目を指定", "２点目を指定してください。"));
    Click(CDPoint{30, 50});
    ASSERT_EQ(List().GetCount(), 4);
    // The outline leaves the first corner along x, passes the corner that was clicked second and
    // returns along y, whatever the entities before it.
    EXPECT_TRUE(Chain(0, {{10, 10}, {30, 10}, {30, 50}, {10, 50}, {10, 10}}));
    EXPECT_EQ(UndoKind(), document::UNDO_KIND_26);
    EXPECT_TRUE(UndoTakesBackLast(4));
    EXPECT_TRUE(SamePoint(doc_->m_ptLast, {30, 50}));
    EXPECT_EQ(tool.GetStep(), 0);

    // Ctrl turns a corner at 10 degrees onto the horizontal: nothing added.
    Click(CDPoint{10, 10});
    const double a = 10 * std::numbers::pi / 180;
    // The turned corner is level with the first, so the rectangle would have no height. The click
    // is refused and the tool keeps waiting for a second corner, as it does for the plain click at
    // (40, 10).
    EXPECT_EQ(Click(CDPoint{10 + 30 * std::cos(a), 10 - 30 * std::sin(a)}, MK_CONTROL), 0);
    EXPECT_EQ(List().GetCount(), 4);
    EXPECT_EQ(tool.GetStep(), 1);
    EXPECT_EQ(Click(CDPoint{40, 10}), 0);
    EXPECT_EQ(RightClick(), 1);
    EXPECT_EQ(tool.GetStep(), 0);
    // Typed y values 244 and 234 are 10 and 20 on the sheet, so this second rectangle starts at
    // index 4 with the line from (10, 10) to (20, 10).
    Type("10,244");
    Type("20,234");
    ASSERT_EQ(List().GetCount(), 8);
    EXPECT_TRUE(LineAt(4, {10, 10}, {20, 10}, 1e-9));
}

TEST_F(ShapeToolTest, RectangleOfTwoSides) {
    struct Case {
        const char* what;
        const char* angle;
        bool lowerLeft;
        CDPoint at;
        std::vector<CDPoint> outline;
    };
    // For width 40 and height 20 about (100, 100) the outline starts at the lower left, (80, 110),
    // then goes up, right, down and back. Turned 90 degrees about that corner, the upward side of
    // 20 points left, to (-20, 0), and the width of 40 points up.
    const Case cases[] = {
        {"by its centre", "0", false, {100, 100}, {{80, 110}, {80, 90}, {120, 90}, {120, 110}, {80, 110}}},
        {"by its lower-left corner", "0", true, {100, 100}, {{100, 100}, {100, 80}, {140, 80}, {140, 100}, {100, 100}}},
        {"turned 90 degrees about its lower-left corner", "90", true, {0, 0},
         {{0, 0}, {-20, 0}, {-20, -40}, {0, -40}, {0, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        List().RemoveAll();
        Store().Clear();
        AnswerOk({{4043, "40"}, {4037, "20"}, {3118, c.angle}}, c.lowerLeft ? std::vector<int>{4044} : std::vector<int>{});
        Start(kCmdRect2Side);
        EXPECT_TRUE(AtStep(Tool(), 1, "配置点指定", "配置点を指定してください。"));
        // Remembered before the click, because placing this rectangle must leave the document's
        // last point alone, unlike the rectangle by two corners.
        const CDPoint last = doc_->m_ptLast;
        Click(c.at);
        ASSERT_EQ(List().GetCount(), 4);
        EXPECT_TRUE(Chain(0, c.outline, 1e-9));
        EXPECT_EQ(UndoKind(), document::UNDO_KIND_26);
        EXPECT_TRUE(SamePoint(doc_->m_ptLast, last)) << "the last point stays";
        Click(CDPoint{150, 150});
        EXPECT_EQ(List().GetCount(), 8) << "each click places another";
    }
}

TEST_F(ShapeToolTest, RectangleOfTwoSidesShowsRealLengthsInTheUnit) {
    settings::CurrentSettings().unit = settings::kUnitCM;
    answer = [](ui::Dialog& d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("矩形"));
        // The tool's width of 100 mm is shown as 10 in centimetres. Typing 5 for the height must
        // give 50, and the untouched width must come back through its field as 100.
        EXPECT_EQ(Field(d, 4043), "10");
        EXPECT_EQ(Field(d, 3097), "cm");
        SetField(d, 4037, "5");
        return tw::testing::ScopedModalRunner::PressOk(d);
    };
    Start(kCmdRect2Side);
    COpRect2Side& tool = ToolAs<COpRect2Side>();
    EXPECT_EQ(tool.m_width, 100.0);
    EXPECT_EQ(tool.m_height, 50.0);
    // Cancelled: the values stay, and a click or Enter asks again.
    answer = nullptr;
    EXPECT_EQ(RightClick(), 1);
    EXPECT_TRUE(AtStep(tool, 0, "形状値を入力", "幅、高さ、回転角を指定してください。"));
    EXPECT_EQ(tool.m_height, 50.0);
    dialogs_.clear();
    // At step 0 any entry, even one that is no number, opens the dialog, and so does a click. Both
    // are cancelled here, which makes two dialogs and no rectangle.
    Type("x");
    EXPECT_EQ(Click(CDPoint{1, 1}), 0);
    EXPECT_EQ(dialogs_.size(), 2u);
    EXPECT_EQ(List().GetCount(), 0);
}

// --- rubber bands

TEST_F(ShapeToolTest, RubberBandsAreDrawnOnDisplaysOnlyWhileAShapeIsUnderWay) {
    // The line counts are lower bounds, so a tool may draw more in its rubber band without failing
    // the test.
    struct Case {
        int command;
        bool dialog;
        std::vector<CDPoint> clicks;
        int lines;  // at least as many lines drawn
    } cases[] = {
        {kCmdPolygon, true, {}, 4},                    // three sides and the circle
        {kCmdPolyline, false, {{10, 10}, {30, 10}}, 1},  // one polyline
        {kCmdParallelLine, true, {{10, 10}, {30, 10}}, 6},
        {kCmdRect, false, {{10, 10}}, 1},
        {kCmdRect2Side, true, {}, 1},
    };
    View().record = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        if (c.dialog) AnswerOk({});
        else answer = nullptr;
        Start(c.command);
        for (const CDPoint& p : c.clicks) Click(p);
        // The rubber band needs a cursor position as well as the clicks, so the mouse is moved
        // before anything is recorded.
        Move(CDPoint{60, 40});
        View().recorded.clear();
        // This toggle draws the rubber band into the recorder, and the one after the count puts
        // the feedback back as it was.
        Manager().ToggleFeedback();
        const std::vector<std::string>& calls = View().recorded;
        EXPECT_GE(std::count(calls.begin(), calls.end(), "SetROP2(10)"), c.lines);
        Manager().ToggleFeedback();
        gdi::RecordingDc dc;
        // The same feedback is sent to a device marked as printing while the shape is still under
        // way, so an empty record is due to the print check and not to an idle tool.
        dc.SetPrinting(1);
        CDrawContext ctx;
        View().SetupDrawContext(&dc, ctx);
        Manager().DrawFeedback(&ctx);
        EXPECT_TRUE(dc.Calls().empty()) << "nothing into a print";
    }
    // Nothing before the first point.
    Start(kCmdPolyline);
    Move(CDPoint{60, 40});
    View().recorded.clear();
    Manager().ToggleFeedback();
    EXPECT_TRUE(View().recorded.empty());
}

// Uses the command numbers themselves and not the named constants, so a changed constant shows up
// here. The registrations are cleared before, so that just those of RegisterDrawTools count, and
// again after, so that nothing is left for other tests.
TEST(DrawToolRegistration, EveryShapeCommandHasItsClassAndCursor) {
    factory_testing::ResetRegistrations();
    RegisterDrawTools();
    const std::pair<int, int> rows[] = {{33525, 3357}, {33526, 3357}, {33527, 3429}, {33528, 3418},
                                        {33529, 3428}, {33580, 3425}, {33581, 3426}};
    for (auto [id, cursor] : rows) {
        int got = 0;
        EXPECT_NE(CreateTool(id, &got), nullptr) << id;
        EXPECT_EQ(got, cursor) << id;
    }
    factory_testing::ResetRegistrations();
}

}  // namespace
}  // namespace tw::tools::testing
