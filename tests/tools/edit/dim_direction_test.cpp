/*
 * Exercises the tool that changes a measured distance and moves chosen points with it. Two clicks
 * give the measured points and a third places a mark, after which a dialog shows the value and
 * decides what follows: collecting points by ranges, releasing them, applying a new value or
 * cancelling. Each finished range opens the dialog again, so its answers are queued before the
 * clicks. The tests compare the entities, the recorded points and the temporary mark at each
 * stage.
 */
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <deque>

#include "dialogs/input_dialogs.h"
#include "entities/draw_bodies.h"
#include "entities/elem_basic.h"
#include "entities/elem_guide.h"
#include "entities/services.h"
#include "support/modal_runner.h"
#include "tools/edit/dim_direction_tool.h"
#include "tools/edit/edit_tools.h"
#include "tools/manager_fixture.h"

namespace tw::tools::testing {
namespace {

using document::testing::MakeLine;
using tw::testing::ScopedModalRunner;
using Dlg = dialogs::CDlgMeasureChange;

struct Answer {
    int button;         // Dlg::kOk, Dlg::kCancel, Dlg::kSetPoints or Dlg::kClearPoints
    const char* value;  // typed into the value field first, when given
};

class DimDirectionTest : public ManagerTest {
protected:
    void SetUp() override {
        ManagerTest::SetUp();
        RegisterEditTools();
        InstallStandardDrawBodies();
        OpenSheet();
        Manager();
    }
    void TearDown() override {
        // Undoes InstallStandardDrawBodies from SetUp, so the bodies do not carry over to other
        // fixtures.
        ResetDrawBodies();
        ManagerTest::TearDown();
    }
    COpDimDirection& StartTool(int command) {
        auto* tool = dynamic_cast<COpDimDirection*>(Start(command));
        EXPECT_NE(tool, nullptr);
        return *tool;
    }
    // P1, P2 and the mark's place; the dialog then answers from the queue.
    void Measure(const CDPoint& p1, const CDPoint& p2, const CDPoint& d) {
        Click(p1);
        Click(p2);
        Click(d);
    }
    void Range(const CDPoint& a, const CDPoint& b) {
        Click(a);
        Click(b);
    }
    // The mark is an entity in the drawing's own list while the tool works, so counting the
    // measure entities shows whether one was left behind.
    int Marks() {
        int n = 0;
        for (int i = 0; i < List().GetCount(); ++i) n += List().GetAt(i)->GetType() == ELEM_MEASURE;
        return n;
    }

    // One answer is used for each dialog. Once the queue is empty the dialog is cancelled, which
    // some tests use to end the measurement.
    std::deque<Answer> answers_;
    std::vector<double> shownValues_;
    std::vector<bool> executable_;
    ScopedModalRunner runner_{[this](ui::Dialog& d) {
        auto& dlg = dynamic_cast<Dlg&>(d);
        // Taken before the answer is typed, so the vectors hold what the tool offered: its
        // measured value and whether OK could be pressed.
        shownValues_.push_back(dlg.m_dValue);
        executable_.push_back(dlg.findChild<QPushButton*>(QString::number(Dlg::kOk))->isEnabled());
        EXPECT_EQ(d.windowTitle(), "測定変更");
        const Answer a = answers_.empty() ? Answer{Dlg::kCancel, nullptr} : answers_.front();
        if (!answers_.empty()) answers_.pop_front();
        if (a.value) dlg.findChild<QLineEdit*>("3509")->setText(a.value);
        // Clears any earlier result, so the value returned can only come from the click below. A
        // click on a disabled button does nothing in Qt and would leave 0.
        d.setResult(0);
        dlg.findChild<QPushButton*>(QString::number(a.button))->click();
        return d.result();
    }};
};

// The recorded points move by new length minus old, along the measured direction. Free, (30, 40)
// measures 50; typing 100 adds 50 along (0.6, 0.8), which is (30, 40). Vertical, going from 50 to
// 25 moves them by -25 in y.
TEST_F(DimDirectionTest, NewLengthMovesTheAffectedPointsAlongTheDirection) {
    struct Case {
        int command;
        CDPoint p2;
        double measured;
        const char* value;
        CDPoint offset;
    };
    const Case cases[] = {
        {kCmdDimHorizontal, {100, 50}, 100, "150", {50, 0}},
        {kCmdDimVertical, {100, 50}, 50, "25", {0, -25}},
        {kCmdDimFree, {30, 40}, 50, "100", {30, 40}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        OpenSheet();
        Manager();
        Add(MakeLine(120, 120, 130, 125));
        Add(MakeLine(120, 200, 130, 200));  // outside every range
        COpDimDirection& tool = StartTool(c.command);
        shownValues_.clear();
        executable_.clear();
        answers_ = {{Dlg::kSetPoints, nullptr}, {Dlg::kOk, c.value}};
        Measure({0, 0}, c.p2, {60, 80});
        Range({110, 110}, {140, 140});
        ASSERT_EQ(shownValues_.size(), 2u);
        EXPECT_DOUBLE_EQ(shownValues_[0], c.measured);
        // OK is disabled in the first dialog, when no points are recorded yet, and enabled once
        // the range has recorded some.
        EXPECT_EQ(executable_, (std::vector<bool>{false, true}));
        EXPECT_TRUE(LineAt(0, CDPoint{120, 120} + c.offset, CDPoint{130, 125} + c.offset, 1e-9));
        EXPECT_TRUE(LineAt(1, {120, 200}, {130, 200}));
        EXPECT_EQ(Marks(), 0);
        EXPECT_TRUE(tool.m_affected.empty());
        EXPECT_TRUE(AtStep(tool, 0, "測定点１を指定", "測定点１を指定してください。"));
        EXPECT_EQ(UndoKind(), document::UNDO_DIM_DIRECTION);
        ASSERT_TRUE(Store().Undo());
        EXPECT_TRUE(LineAt(0, {120, 120}, {130, 125}));
    }
}

// A line may give up a single end, but an arc or a circle is recorded only as a whole. The arc's
// end at y = 140 lies above the range's limit of 135, so the arc is left out although its centre
// and start are inside.
TEST_F(DimDirectionTest, RangesRecordEachPointOnceAndKeepWholeShapes) {
    Add(MakeLine(10, 110, 50, 110));  // only its end in the range
    auto arc = std::make_unique<CElemArc>();
    arc->m_center = {60, 130};
    arc->m_radius = 10;
    arc->m_start = {70, 130};
    arc->m_end = {60, 140};
    Add(std::move(arc));  // centre and start in the range, the end not
    auto circle = std::make_unique<CElemCirc>();
    circle->m_center = {80, 120};
    circle->m_radius = 5;
    Add(std::move(circle));
    COpDimDirection& tool = StartTool(kCmdDimHorizontal);
    // The first answer follows the mark and each later one follows a range: record, record again,
    // then switch to releasing for three ranges, and finally apply 120.
    answers_ = {{Dlg::kSetPoints, nullptr},   {Dlg::kSetPoints, nullptr},   {Dlg::kClearPoints, nullptr},
                {Dlg::kClearPoints, nullptr}, {Dlg::kClearPoints, nullptr}, {Dlg::kOk, "120"}};
    Measure({0, 0}, {100, 0}, {50, -10});
    Range({45, 100}, {90, 135});
    Range({90, 135}, {45, 100});  // the same range again
    // The repeated range, dragged from the opposite corner, adds nothing: the line still has only
    // its end, index 1, and the circle its four points.
    ASSERT_EQ(tool.m_affected.size(), 2u);
    EXPECT_EQ(tool.m_affected[0].index, 0);
    ASSERT_EQ(tool.m_affected[0].points.size(), 1u);
    EXPECT_EQ(tool.m_affected[0].points[0].index, 1);
    EXPECT_EQ(tool.m_affected[1].index, 2);
    EXPECT_EQ(tool.m_affected[1].points.size(), 4u);
    // Releasing one of the circle's four points keeps it; the line's end goes.
    Range({84, 119}, {86, 121});
    Range({49, 109}, {51, 111});
    ASSERT_EQ(tool.m_affected.size(), 1u);
    EXPECT_EQ(tool.m_affected[0].index, 2);
    // A range that releases nothing, then 120 in place of 100: the circle moves by 20.
    Range({0, 0}, {1, 1});
    EXPECT_TRUE(CircleAt(2, {100, 120}, 5, 1e-9));
    EXPECT_TRUE(ArcAt(1, {60, 130}, 10, {70, 130}, {60, 140}));
    EXPECT_TRUE(LineAt(0, {10, 110}, {50, 110}));
}

TEST_F(DimDirectionTest, RightClickAtTheRangeDropsTheMarkAndThePoints) {
    Add(MakeLine(10, 110, 50, 110));
    COpDimDirection& tool = StartTool(kCmdDimFree);
    answers_ = {{Dlg::kSetPoints, nullptr}, {Dlg::kSetPoints, nullptr}};
    Measure({0, 0}, {30, 40}, {40, 0});
    EXPECT_EQ(Marks(), 1);
    Range({0, 100}, {60, 120});
    EXPECT_EQ(tool.m_affected.size(), 1u);
    // The right-click goes back one stage only. Both measured points are kept, so a single click
    // for the mark's place is enough to open the dialog again.
    EXPECT_EQ(RightClick({5, 5}), 1);
    EXPECT_TRUE(AtStep(tool, 2, "表示位置を指定", "表示位置を指定してください。"));
    EXPECT_EQ(Marks(), 0);
    EXPECT_TRUE(tool.m_affected.empty());
    // "終了" ends with the drawing as it was.
    Click({40, 10});
    EXPECT_EQ(Marks(), 0);
    EXPECT_EQ(tool.GetStep(), 0);
    EXPECT_TRUE(LineAt(0, {10, 110}, {50, 110}));
    // Adding and removing the mark must leave no undo record.
    EXPECT_EQ(Store().CanUndo(), 0);
    // Another tool taking over takes the mark away too.
    answers_ = {{Dlg::kSetPoints, nullptr}};
    Measure({0, 0}, {30, 40}, {40, 0});
    EXPECT_EQ(Marks(), 1);
    Start(kCmdDimHorizontal);
    EXPECT_EQ(Marks(), 0);
}

TEST_F(DimDirectionTest, SecondPointAcrossTheMeasuredDirectionIsRefused) {
    struct Case {
        int command;
        CDPoint p2;
    };
    // In each case the distance in the measured direction is 0: equal x for horizontal, equal y
    // for vertical, the same point for free. There would be no length to change, so the tool stays
    // at step 1 and never opens the dialog.
    for (const Case& c : {Case{kCmdDimHorizontal, {0, 50}}, Case{kCmdDimVertical, {50, 0}}, Case{kCmdDimFree, {0, 0}}}) {
        SCOPED_TRACE(c.command);
        COpDimDirection& tool = StartTool(c.command);
        Click({0, 0});
        Click(c.p2);
        EXPECT_TRUE(AtStep(tool, 1, "測定点２を指定", "測定点２を指定してください。"));
        Click(c.p2);
        EXPECT_EQ(tool.GetStep(), 1);
        EXPECT_EQ(runner_.runs, 0);
        EXPECT_EQ(Marks(), 0);
        RightClick();
        RightClick();
    }
}

TEST_F(DimDirectionTest, MarksOfTheRecordedPointsAreDrawnWithTheDocument) {
    Add(MakeLine(5, 10, 30, 10));  // in the view's 40 x 25 mm
    StartTool(kCmdDimHorizontal);
    answers_ = {{Dlg::kSetPoints, nullptr}, {Dlg::kSetPoints, nullptr}};
    Measure({0, 0}, {20, 0}, {10, -5});
    Range({0, 5}, {35, 15});
    // The marks are drawn alone on a white image, so a pixel that is not white must belong to one
    // of them.
    View().image.fill(Qt::white);
    qtgdi::QtDc dc(View().image);
    CDrawContext ctx;
    View().SetupDrawContext(&dc, ctx);
    Manager().DrawDirectionMarks(&ctx);
    // An X of half-size 5 units at each end: its arms are drawn, its centre's sides are not.
    const QRgb white = QColor(Qt::white).rgb();
    // Three pixels along both diagonals lies on an arm, while four pixels straight to the side
    // lies between arms; a plus sign or a filled box would fail there.
    for (const CDPoint& p : {CDPoint{5, 10}, CDPoint{30, 10}}) {
        const gdi::Point c = Client(p);
        EXPECT_NE(View().image.pixel(c.x + 3, c.y + 3), white);
        EXPECT_NE(View().image.pixel(c.x - 3, c.y + 3), white);
        EXPECT_EQ(View().image.pixel(c.x + 4, c.y), white);
    }
}

}  // namespace
}  // namespace tw::tools::testing
