// The guideline tools through the tool manager on the drawing tools' sheet:
// the nine kinds, the series of the interval dialog in both continuous
// modes, the reference picks with their cursor warp, the tangent kinds'
// refusals, and the layer, colour and undo record of every guideline.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <cmath>
#include <deque>
#include <memory>

#include "dialogs/input_dialogs.h"
#include "entities/elem_guide.h"
#include "entities/elem_text.h"
#include "support/modal_runner.h"
#include "tools/draw/draw_tools.h"
#include "tools/draw/guide_tools.h"
#include "tools/manager_fixture.h"

namespace tw::tools::testing {
namespace {

using document::testing::MakeGuide;
using document::testing::MakeLine;
using document::testing::MakePoly;

// Sine and cosine of 45 degrees, so (kHalf, kHalf) is the unit vector of a diagonal and 10 * kHalf
// the x or y share of a 10 mm step across it.
constexpr double kHalf = 0.70710678118654752;

std::unique_ptr<CElemCirc> MakeCircle(double x, double y, double r) {
    auto c = std::make_unique<CElemCirc>();
    c->m_center = {x, y};
    c->m_radius = r;
    return c;
}

// Runs the guideline tools with their modal dialogs answered from a queue. A test fills answers
// before the click or command that opens a dialog, then compares the guidelines in the entity list
// with the intervals it queued. titles and shownValues gain one entry per dialog, so their size
// also tells how many dialogs have opened.
class GuideToolTest : public ManagerTest {
public:
    void SetUp() override {
        ManagerTest::SetUp();
        OpenSheet();
        Manager();
        RegisterDrawTools();
        dialogs::input_dialogs_testing::ResetModuleState();
        // Needs the document that OpenSheet made. W() and H() read this size, and the expected
        // guidelines end on those edges.
        doc_->GetDrawingSize(size_);
        // Each interval dialog takes the next answer: a number typed and OK,
        // or (empty queue) "終了(&X)". The angle dialog likewise.
        runner_ = std::make_unique<tw::testing::ScopedModalRunner>([this](ui::Dialog& d) {
            // Title and proposed value are recorded before the answer is looked at, so a cancelled
            // dialog is counted as well.
            titles.push_back(d.windowTitle().toStdString());
            // Dialog 334 has its edit field under the name 3236, the other dialog under 3118. The
            // text is read before anything is typed, so shownValues holds what the dialog proposed
            // and not what the test entered.
            shownValues.push_back(d.findChild<QLineEdit*>(d.objectName() == "334" ? "3236" : "3118")->text().toStdString());
            // Cancelling on an empty queue is what ends a series: n queued intervals give n + 1
            // dialogs, the last one cancelled.
            if (answers.empty()) return static_cast<int>(ui::Dialog::kCancel);
            const std::string typed = answers.front();
            answers.pop_front();
            d.findChild<QLineEdit*>(d.objectName() == "334" ? "3236" : "3118")->setText(QString::fromStdString(typed));
            return tw::testing::ScopedModalRunner::PressOk(d);
        });
    }
    void TearDown() override {
        // The runner's callback holds a pointer to this fixture, so it goes first, before the
        // state and the base fixture it could still reach.
        runner_.reset();
        dialogs::input_dialogs_testing::ResetModuleState();
        ManagerTest::TearDown();
    }
    COpGuide& Guide() {
        auto* tool = dynamic_cast<COpGuide*>(&Tool());
        EXPECT_NE(tool, nullptr);
        return *tool;
    }
    // The entity at index is a guideline from a to b (layer 0, colour 0).
    ::testing::AssertionResult GuideAt(int index, const CDPoint& a, const CDPoint& b, double tolerance = 1e-9) {
        // A wrong index becomes a failed assertion with the entity count in its message, so a test
        // that made too few guidelines reports that instead of reading past the list.
        if (index < 0 || index >= List().GetCount())
            return ::testing::AssertionFailure() << "no entity " << index << " of " << List().GetCount();
        const auto* g = dynamic_cast<const CElemCLine*>(List().GetAt(index));
        if (!g) return ::testing::AssertionFailure() << "entity " << index << " is no guideline";
        // Checked with the position, so each test that goes through GuideAt, Horizontal or
        // Vertical also covers the layer and colour.
        if (g->m_layer != 0 || g->m_color != 0)
            return ::testing::AssertionFailure() << "layer " << g->m_layer << " colour " << g->m_color;
        // The ends are compared in order. Horizontal expects the left edge first and Vertical the
        // top edge first; the same line stored from b to a fails here.
        if (Near(g->m_p1, a, tolerance) && Near(g->m_p2, b, tolerance)) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "guideline " << index << " runs (" << g->m_p1.x << ", " << g->m_p1.y
                                             << ")-(" << g->m_p2.x << ", " << g->m_p2.y << ")";
    }
    ::testing::AssertionResult Horizontal(int index, double y) { return GuideAt(index, {0, y}, {W(), y}); }
    ::testing::AssertionResult Vertical(int index, double x) { return GuideAt(index, {x, 0}, {x, H()}); }
    double W() const { return size_.cx; }
    double H() const { return size_.cy; }
    int Count() { return List().GetCount(); }

    document::IntSize size_;
    // Taken from the front, one per dialog. Answers left over stay queued until a test assigns a
    // new list.
    std::deque<std::string> answers;
    std::vector<std::string> titles;
    std::vector<std::string> shownValues;
    std::unique_ptr<tw::testing::ScopedModalRunner> runner_;
};

// In single mode a click at step 1 makes one guideline and stays at step 1. After a right click
// the tool is at step 0, where the next click just leads back to step 1.
TEST_F(GuideToolTest, HorizontalSingleClicksAndTheRightClick) {
    ASSERT_GT(W(), 150);
    ASSERT_GT(H(), 150);
    ASSERT_NE(Start(33662), nullptr);
    EXPECT_EQ(Tool().GetToolName(), "ｶﾞｲﾄﾞﾗｲﾝ-水平");
    int count = 0;
    const int* fields = Tool().GetInputFields(&count);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(fields[1], 102);
    EXPECT_TRUE(AtStep(Tool(), 1, "通過点を指定", "通過点を指定してください。"));
    // The x of 40 plays no part: a horizontal guideline takes the y of the click and spans the
    // whole width.
    for (double y : {10.0, 20.0, 30.0}) EXPECT_EQ(Click({40, y}), 1);
    ASSERT_EQ(Count(), 3);
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(Horizontal(i, 10.0 * (i + 1)));
    EXPECT_EQ(UndoKind(), 25);
    RightClick();
    EXPECT_EQ(Tool().GetStep(), 0);
    Click({40, 50});
    // Still three: the click at y = 50 was used up by the return to step 1, and the one at y = 60
    // makes the fourth.
    EXPECT_EQ(Count(), 3);
    Click({40, 60});
    ASSERT_EQ(Count(), 4);
    EXPECT_TRUE(Horizontal(3, 60));
    // Single mode asks for no interval, so no dialog may have opened up to here.
    EXPECT_TRUE(titles.empty());

    // A vertical one, and a typed point makes one at once, also at step 0.
    Start(33663);
    Click({70, 5});
    EXPECT_TRUE(Vertical(4, 70));
    RightClick();
    // Unlike a click, a typed point at step 0 is used as the through point straight away, which
    // brings the count from 5 to 6.
    EXPECT_EQ(Type("80,10"), 1);
    EXPECT_EQ(Count(), 6);
    // The type is checked before the cast on the next line relies on it. The x of the first end is
    // enough to place a vertical line.
    EXPECT_EQ(List().GetAt(5)->GetType(), ELEM_CLINE);
    EXPECT_NEAR(static_cast<CElemCLine*>(List().GetAt(5))->m_p1.x, 80, 1e-9);
}

// A series subtracts the interval from the y of its reference. In mode 2 the reference moves to
// the guideline just made, so 10 and 10 give 100, 90, 80. In mode 1 it stays at the clicked one,
// so 10 and 15 give 90 and 85. A negative interval goes the other way: 100 - (-10) = 110.
TEST_F(GuideToolTest, SeriesStepFromTheFixedOrTheMovingReference) {
    struct Case {
        const char* what;
        int command;
        int mode;
        std::vector<std::string> intervals;
        std::vector<double> ys;
    } cases[] = {
        {"moving", 33662, 2, {"10", "10"}, {100, 90, 80}},
        {"fixed", 33662, 1, {"10", "15"}, {100, 90, 85}},
        {"negative steps below", 33662, 2, {"-10"}, {100, 110}},
        {"the fixed command runs single with 単一", 33671, 0, {"10"}, {100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The indices below count from 0, so the guidelines of the case before must go.
        List().RemoveAll();
        titles.clear();
        shownValues.clear();
        SetOption(kOptionGuideMode, c.mode);
        Start(c.command);
        // Assigning replaces the queue. The last case opens no dialog and leaves its 10 behind,
        // which would otherwise answer a later one.
        answers.assign(c.intervals.begin(), c.intervals.end());
        Click({40, 100});
        ASSERT_EQ(Count(), static_cast<int>(c.ys.size()));
        for (std::size_t i = 0; i < c.ys.size(); ++i) EXPECT_TRUE(Horizontal(static_cast<int>(i), c.ys[i]));
        EXPECT_EQ(Tool().GetStep(), 1);
        // Mode 0 opens no dialog, so there is nothing recorded to compare.
        if (c.mode) {
            // The dialog came back with the interval entered last.
            ASSERT_EQ(shownValues.size(), c.intervals.size() + 1);
            // The interval starts at 1 again in each of these cases, although the case before
            // ended with another number.
            EXPECT_EQ(shownValues[0], "1");
            EXPECT_EQ(shownValues.back(), c.intervals.back());
            EXPECT_EQ(titles.front(), "間隔入力");
        }
    }
    // One undo takes only the last of a series.
    EXPECT_TRUE(Horizontal(0, 100));
    SetOption(kOptionGuideMode, 2);
    Start(33662);
    List().RemoveAll();
    answers = {"10", "10"};
    Click({40, 100});
    ASSERT_EQ(Count(), 3);
    // The check leaves the three guidelines in place, which is why the real Undo after it brings
    // the count from 3 to 2.
    EXPECT_TRUE(UndoTakesBackLast(1));
    ASSERT_TRUE(Store().Undo());
    EXPECT_EQ(Count(), 2);
    EXPECT_TRUE(Horizontal(1, 90));

    // 固定基準 with the single command, vertical: steps right.
    SetOption(kOptionGuideMode, 1);
    Start(33663);
    List().RemoveAll();
    // From a fixed reference at x = 50 the results are 50 + 10 = 60 and 50 + 20 = 70. A moving
    // reference would put the second at 80.
    answers = {"10", "20"};
    Click({50, 40});
    ASSERT_EQ(Count(), 3);
    EXPECT_TRUE(Vertical(1, 60));
    EXPECT_TRUE(Vertical(2, 70));
}

// The option is changed while the tool is running and waiting at step 1, without a new start of
// the command. The second click at y = 50 must then open the interval dialog and add 50 - 5 = 45.
TEST_F(GuideToolTest, TheModeIsReadAfterEachGuideline) {
    Start(33662);
    Click({40, 100});
    EXPECT_EQ(Count(), 1);
    SetOption(kOptionGuideMode, 1);
    answers = {"5"};
    Click({40, 50});
    ASSERT_EQ(Count(), 3);
    EXPECT_TRUE(Horizontal(2, 45));
    // The prompt of the open dialog, then the step back.
    EXPECT_EQ(Tool().GetStep(), 1);
}

// One click makes a horizontal guideline through its y and a vertical one through its x, in that
// order. Both share a single undo record of kind 36, where a lone horizontal guideline has kind
// 25.
TEST_F(GuideToolTest, CrossPairIsOneRecord) {
    Start(33664);
    Click({50, 60});
    ASSERT_EQ(Count(), 2);
    EXPECT_TRUE(Horizontal(0, 60));
    EXPECT_TRUE(Vertical(1, 50));
    EXPECT_EQ(UndoKind(), 36);
    EXPECT_TRUE(UndoTakesBackLast(2));

    SetOption(kOptionGuideMode, 1);
    // One interval moves both lines of the pair: y goes from 60 up to 50 and x from 50 right to
    // 60. With the pair before and the clicked pair this makes 2 + 2 + 2 = 6.
    answers = {"10"};
    Click({50, 60});
    ASSERT_EQ(Count(), 6);
    EXPECT_TRUE(Horizontal(4, 50));
    EXPECT_TRUE(Vertical(5, 60));

    // Right of the drawing, within its height: the horizontal line alone.
    SetOption(kOptionGuideMode, 0);
    // x = W + 10 lies off the drawing, so no vertical line can cross it there. The record keeps
    // kind 36 though it holds one guideline.
    Click({W() + 10, 30});
    ASSERT_EQ(Count(), 7);
    EXPECT_TRUE(Horizontal(6, 30));
    EXPECT_EQ(UndoKind(), 36);
    EXPECT_TRUE(UndoTakesBackLast(1));
}

// The two points fix the direction and the guideline is extended to the edges of the drawing.
// After it, and after its series, the tool returns to step 0 for a new pair of points.
TEST_F(GuideToolTest, TwoPoints) {
    Start(33665);
    EXPECT_TRUE(AtStep(Tool(), 0, "１点目を指定", "１点目を指定してください。"));
    Click({10, 10});
    EXPECT_TRUE(AtStep(Tool(), 1, "２点目を指定", "２点目を指定してください。"));
    // Set between the two clicks, which is early enough because the mode is read once the
    // guideline is made.
    SetOption(kOptionGuideMode, 1);
    answers = {"10"};
    Click({20, 20});
    EXPECT_EQ(Tool().GetStep(), 0);
    EXPECT_NEAR(Guide().Direction().x, kHalf, 1e-12);
    EXPECT_NEAR(Guide().Direction().y, kHalf, 1e-12);
    ASSERT_EQ(Count(), 2);
    // A diagonal from the top left corner leaves through the bottom edge at (H, H) on a wide sheet
    // and through the right edge at (W, W) on a tall one, so either end is accepted.
    EXPECT_TRUE(GuideAt(0, {0, 0}, {H(), H()}, 1e-9) || GuideAt(0, {0, 0}, {W(), W()}, 1e-9));
    // The series steps to the upper right: (20, 20) + 10 (0.707, -0.707).
    const auto* second = static_cast<CElemCLine*>(List().GetAt(1));
    const CDPoint q{20 + 10 * kHalf, 20 - 10 * kHalf};
    // This is the distance of the first end from the 45 degree line through q. With q at about
    // (27.07, 12.93) that line meets the top edge at x = 27.07 - 12.93 = 14.14, which is why the
    // next check wants y = 0.
    EXPECT_NEAR((second->m_p1.x - q.x) * kHalf - (second->m_p1.y - q.y) * kHalf, 0, 1e-9);
    EXPECT_NEAR(second->m_p1.y, 0, 1e-9);

    // Equal points: horizontal.
    SetOption(kOptionGuideMode, 0);
    // Two equal points give a vector of length zero and so no direction of their own; the tool
    // falls back to a horizontal line through them.
    Click({30, 40});
    Click({30, 40});
    EXPECT_TRUE(Horizontal(2, 40));
    // Both typed (y upward from the raster's 254 mm): through both points.
    Type("10,100");
    Type("20,110");
    ASSERT_EQ(Count(), 4);
    const auto* typed = static_cast<CElemCLine*>(List().GetAt(3));
    for (CDPoint p : {CDPoint{10, 154}, CDPoint{20, 144}}) {
        const CDPoint a = typed->m_p1, b = typed->m_p2;
        // Cross product over length gives the distance of p from the guideline. The typed y of 100
        // and 110 become 254 - 100 = 154 and 254 - 110 = 144.
        const double off = ((b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x)) / std::hypot(b.x - a.x, b.y - a.y);
        EXPECT_NEAR(off, 0, 1e-9);
    }
}

// Starting the command opens the angle dialog at once, so both the proposed value and the answer
// must be set before Start. An accepted angle leads to step 1, where clicks place guidelines of
// that direction until a right click.
TEST_F(GuideToolTest, AngleDialogAndDirections) {
    dialogs::g_dFixedRotateAngle = 33;
    answers = {"90"};
    Start(33666);
    ASSERT_EQ(titles.size(), 1u);
    EXPECT_EQ(titles[0], "角度入力");
    EXPECT_EQ(shownValues[0], "33");
    EXPECT_EQ(Tool().GetStep(), 1);
    // Compared exactly: the cosine of 90 degrees computed in doubles is about 6e-17, and that
    // remainder must not show in the direction.
    EXPECT_EQ(Guide().Direction().x, 0);
    EXPECT_EQ(Guide().Direction().y, 1);
    Click({30, 40});
    Click({60, 40});
    EXPECT_TRUE(Vertical(0, 30));
    EXPECT_TRUE(Vertical(1, 60));
    EXPECT_TRUE(AtStep(Tool(), 1, "通過点を指定", "通過点を指定してください"));

    struct Case {
        double angle;
        // y grows downward, so 45 degrees has a negative y. Opposite angles describe the same line
        // and give one direction: 0 and 180 give (1, 0), and -90 gives the (0, 1) that 90 gave
        // above.
        CDPoint dir;
    } cases[] = {{0, {1, 0}}, {180, {1, 0}}, {45, {kHalf, -kHalf}}, {-90, {0, 1}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.angle);
        const CDPoint d = COpGuideAngle::AngleDirection(c.angle);
        EXPECT_NEAR(d.x, c.dir.x, 1e-12);
        EXPECT_NEAR(d.y, c.dir.y, 1e-12);
    }
    EXPECT_EQ(COpGuideAngle::AngleDirection(180).x, 1.0);

    // A right click asks again; cancel leaves step 0 and its prompt.
    RightClick();
    ASSERT_EQ(titles.size(), 2u);
    EXPECT_EQ(shownValues[1], "90");
    EXPECT_TRUE(AtStep(Tool(), 0, "角度を入力", "角度を入力してください。"));
    // A typed angle needs no dialog.
    EXPECT_EQ(Type("30"), 1);
    EXPECT_EQ(titles.size(), 2u);
    EXPECT_EQ(Tool().GetStep(), 1);
    EXPECT_NEAR(Guide().Direction().x, std::cos(M_PI / 6), 1e-12);
    EXPECT_NEAR(Guide().Direction().y, -0.5, 1e-12);
    // A click at step 0 opens the dialog again.
    RightClick();
    EXPECT_EQ(titles.size(), 3u);
    answers = {"45"};
    Click({10, 10});
    EXPECT_EQ(titles.size(), 4u);
    EXPECT_EQ(Tool().GetStep(), 1);
    // The accepted angle is written back to the variable the first dialog took its 33 from.
    EXPECT_EQ(dialogs::g_dFixedRotateAngle, 45);
}

// The reference is picked within a limited reach, the cursor is moved to the foot of the pick on
// the line, and the guideline follows from the interval dialog. With a cancelled first dialog
// there is none, since the line itself already lies at distance zero.
TEST_F(GuideToolTest, ReferenceParallelAtTheEnteredDistance) {
    Add(MakeLine(20, 100, 60, 100));
    Start(33667);
    EXPECT_EQ(Tool().GetPointKind(), 2);
    EXPECT_EQ(Click({200, 180}), 0);  // nothing within 22 mm
    EXPECT_TRUE(titles.empty());
    answers = {"5"};
    // The pick is 4 mm below the line, yet the guideline lands above it at 100 - 5 = 95: the side
    // does not follow the pick.
    EXPECT_EQ(Click({40, 104}), 1);
    ASSERT_EQ(Count(), 2);
    EXPECT_TRUE(Horizontal(1, 95));
    EXPECT_EQ(Tool().GetStep(), 0);
    ASSERT_FALSE(View().warps.empty());
    // The foot (40, 100) in client pixels at 4 per millimetre: 160 and 400.
    EXPECT_EQ(View().warps.back().x, 160);
    EXPECT_EQ(View().warps.back().y, 400);
    // Beyond the line's end the cursor still goes onto the foot; 終了 makes none.
    List().RemoveAll();
    Add(MakeLine(20, 100, 60, 100));
    // The pick is about 18 mm from the line's end at (60, 100), so it is still in reach. The foot
    // is taken on the extended line, (75, 100), hence the warp to 300, 400.
    EXPECT_EQ(Click({75, 110}), 1);
    EXPECT_EQ(Count(), 1);
    EXPECT_EQ(Tool().GetStep(), 0);
    EXPECT_EQ(View().warps.back().x, 300);
    EXPECT_EQ(View().warps.back().y, 400);
    // A moving series from the line.
    SetOption(kOptionGuideMode, 2);
    answers = {"5", "5"};
    Click({40, 102});
    ASSERT_EQ(Count(), 3);
    EXPECT_TRUE(Horizontal(1, 95));
    EXPECT_TRUE(Horizontal(2, 90));
}

// The reference stays picked at step 1, so further clicks give more perpendiculars to it until a
// right click goes back to step 0.
TEST_F(GuideToolTest, PerpendicularToTheReference) {
    Add(MakeLine(20, 100, 60, 100));
    Start(33668);
    EXPECT_TRUE(AtStep(Tool(), 0, "基準要素を指定", "基準要素を指定してください。"));
    Click({40, 104});
    EXPECT_TRUE(AtStep(Tool(), 1, "通過点を指定", "通過点を指定してください。"));
    Click({30, 50});
    Click({45, 50});
    EXPECT_TRUE(Vertical(1, 30));
    EXPECT_TRUE(Vertical(2, 45));
    SetOption(kOptionGuideMode, 1);
    answers = {"10", "20"};
    Click({100, 50});
    // The line, the two singles and a series of three: 100, then 110 and 120, both measured from
    // the fixed 100.
    ASSERT_EQ(Count(), 6);
    EXPECT_TRUE(Vertical(4, 110));
    EXPECT_TRUE(Vertical(5, 120));
    RightClick();
    EXPECT_EQ(Tool().GetStep(), 0);
}

// The guideline runs through the first point and touches the element picked second. Where no such
// line exists the pick returns 0 and the tool keeps the point and waits at step 1.
TEST_F(GuideToolTest, PointAndTangent) {
    Add(MakeCircle(120, 100, 5));
    Start(33669);
    Click({100, 100});
    EXPECT_TRUE(AtStep(Tool(), 1, "接物を指定", "接物を指定してください。"));
    EXPECT_EQ(Click({118.75, 95.16}), 1);
    ASSERT_EQ(Count(), 2);
    const auto* g = static_cast<CElemCLine*>(List().GetAt(1));
    // Through (100, 100) and (118.75, 95.158771).
    const CDPoint t{118.75, 95.158771};
    const double cross = (g->m_p2.x - g->m_p1.x) * (t.y - g->m_p1.y) - (g->m_p2.y - g->m_p1.y) * (t.x - g->m_p1.x);
    const double crossP = (g->m_p2.x - g->m_p1.x) * (100 - g->m_p1.y) - (g->m_p2.y - g->m_p1.y) * (100 - g->m_p1.x);
    const double len = std::hypot(g->m_p2.x - g->m_p1.x, g->m_p2.y - g->m_p1.y);
    // The looser tolerance allows for the six decimals of t; the through point in the next check
    // is exact.
    EXPECT_NEAR(cross / len, 0, 1e-5);
    EXPECT_NEAR(crossP / len, 0, 1e-9);
    EXPECT_EQ(Tool().GetStep(), 0);

    // A through point inside the circle is refused.
    Click({121, 100});
    EXPECT_EQ(Click({120, 95.5}), 0);
    EXPECT_EQ(Tool().GetStep(), 1);
    EXPECT_EQ(Count(), 2);
    RightClick();

    struct Case {
        const char* what;
        std::function<void(GuideToolTest&)> drawing;
        CDPoint through, click;
        // What the second click must return: 1 when a guideline is made, 0 when the pick is
        // refused.
        int result;
        CDPoint dir;  // of the guideline made
    } cases[] = {
        {"a line gives the perpendicular", [](GuideToolTest& t) { t.Add(MakeLine(20, 50, 80, 50)); }, {40, 20},
         {45, 50}, 1, {0, 1}},
        {"a closed polyline's closing segment counts",
         [](GuideToolTest& t) { t.Add(MakePoly({{20, 20}, {60, 20}, {60, 60}, {20, 60}}, 0)); }, {5, 40}, {20, 41},
         1, {1, 0}},
        {"a through point on the line is refused", [](GuideToolTest& t) { t.Add(MakeLine(20, 50, 80, 50)); },
         {40, 50}, {45, 50}, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        List().RemoveAll();
        c.drawing(*this);
        Start(33669);
        Click(c.through);
        EXPECT_EQ(Click(c.click), c.result);
        if (!c.result) {
            // Just the drawn element is left in the list, and the tool still waits for another
            // pick.
            EXPECT_EQ(Count(), 1);
            EXPECT_EQ(Tool().GetStep(), 1);
            continue;
        }
        ASSERT_EQ(Count(), 2);
        EXPECT_NEAR(Guide().Direction().x, c.dir.x, 1e-12);
        EXPECT_NEAR(Guide().Direction().y, c.dir.y, 1e-12);
    }
}

// Straight elements are refused at both steps, and so is the circle already picked. The side on
// which both circles are picked decides which common tangent is made: the tops at y = 45 or the
// bottoms at y = 55.
TEST_F(GuideToolTest, TwoTangents) {
    Add(MakeLine(10, 150, 60, 150));
    Add(MakePoly({{10, 170}, {60, 170}}, 1));
    Add(MakeGuide(0, 190, W(), 190));
    const int circles = Add(MakeCircle(50, 50, 5));
    Add(MakeCircle(70, 50, 5));
    (void)circles;
    Start(33670);
    for (CDPoint p : {CDPoint{30, 150}, CDPoint{30, 170}, CDPoint{30, 190}}) {
        EXPECT_EQ(Click(p), 0);
        EXPECT_EQ(Tool().GetStep(), 0);
    }
    EXPECT_EQ(Click({50, 45}), 1);
    EXPECT_TRUE(AtStep(Tool(), 1, "接物2を指定", "接物2を指定してください。"));
    EXPECT_EQ(Click({50, 55}), 0);  // the same circle
    EXPECT_EQ(Click({30, 150}), 0);
    EXPECT_EQ(Tool().GetStep(), 1);
    EXPECT_EQ(Click({70, 45}), 1);
    ASSERT_EQ(Count(), 6);
    // Five elements were drawn, so the guideline has index 5 and the one of the next pair index 6.
    EXPECT_TRUE(Horizontal(5, 45));
    EXPECT_EQ(Tool().GetStep(), 0);
    // Picked below, the tangent below.
    Click({50, 55});
    Click({70, 55});
    EXPECT_TRUE(Horizontal(6, 55));
}

TEST_F(GuideToolTest, TwoTangentsToATextFindNone) {
    auto text = std::make_unique<CElemText>();
    text->m_pos = {60, 45};
    text->m_height = 5.0;
    text->m_textWidth = 5.0;
    text->m_text = "A";
    Add(std::move(text));
    Add(MakeCircle(20, 50, 5));
    Start(33670);
    EXPECT_EQ(Click({20, 45}), 1);
    // The refused text adds nothing and does not drop the circle picked first, so the step stays
    // 1.
    EXPECT_EQ(Click({61, 44}), 0);
    EXPECT_EQ(Count(), 2);
    EXPECT_EQ(Tool().GetStep(), 1);
}

TEST_F(GuideToolTest, GuidelinesTakeLayerZeroAndTheCommandShowsThem) {
    while (doc_->GetLayerCount() < 4) ASSERT_EQ(doc_->AddLayer(nullptr, 5, 0), 1);
    // With layer 3 active, a guideline that took the active layer would fail the layer check
    // inside GuideAt.
    doc_->SetActiveLayer(3, 0);
    List().SetShowGuideline(0);
    // Guidelines were hidden just above, and starting the command alone, before a click, must show
    // them again.
    Start(33664);
    EXPECT_EQ(List().GetShowGuideline(), 1);
    Click({30, 40});
    ASSERT_EQ(Count(), 2);
    EXPECT_TRUE(Horizontal(0, 40));
    EXPECT_TRUE(Vertical(1, 30));
    // Every kind's command starts its tool.
    for (int id : {33662, 33663, 33664, 33665, 33667, 33668, 33669, 33670, 33671, 33680, 33689})
        EXPECT_NE(dynamic_cast<COpGuide*>(Start(id)), nullptr) << id;
}

}  // namespace
}  // namespace tw::tools::testing
