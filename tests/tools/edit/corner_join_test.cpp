/*
 * Drives the corner tool and the join tool through the tool manager, with presses and clicks at
 * sheet coordinates. After each gesture it reads back the entity list, the tool's step and prompt,
 * the selection and the undo store. The corner tool opens a modal dialog during the second press,
 * so its answers must be queued before that press. The join tool opens no such dialog, but
 * elements of different heights raise a message box, which is answered from a queue in the message
 * sink.
 */
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QRadioButton>
#include <deque>

#include "dialogs/document_dialogs.h"
#include "document/undo_records.h"
#include "entities/elem_poly.h"
#include "platform/message/message_sink.h"
#include "support/modal_runner.h"
#include "tools/edit/corner_tool.h"
#include "tools/edit/edit_tools.h"
#include "tools/edit/join_tool.h"
#include "tools/manager_fixture.h"

namespace tw::tools::testing {
namespace {

using document::testing::MakeLine;
using document::testing::MakePoly;
using tw::testing::ScopedModalRunner;

// --- 33755

class CornerTest : public ManagerTest {
protected:
    // The corner settings outlive a dialog, so they are reset here; the test that expects the
    // first dialog to show 5 depends on it.
    void SetUp() override {
        ManagerTest::SetUp();
        dialogs::ResetCornerSettings();
        RegisterEditTools();
        OpenSheet();
        Manager();
    }
    // The tests leave a method or a size behind, such as 2.54 mm from the inch test, so the
    // settings are reset for whichever test follows.
    void TearDown() override {
        dialogs::ResetCornerSettings();
        ManagerTest::TearDown();
    }
    // A press as the view hands it on: the tool reads the client point itself.
    int Press(const CDPoint& p) {
        // The press goes straight to the manager, so the snap result is set by hand beforehand.
        // The call returns 1 when the tool takes the pick and 0 when it refuses it.
        doc_->m_nSnapResult = kSnapMouse;
        return Manager().OnLButtonDown(0, Client(p), &View());
    }
    // The answers to the corner dialog in turn: a method and a size typed;
    // an empty size cancels. What it showed and the prompt meanwhile are kept.
    struct Answer {
        int method;
        const char* size;
    };
    // Used front first, one for each dialog. A refused size opens the dialog again, so such a test
    // has to queue an answer for each round.
    std::deque<Answer> answers_;
    // One entry is added for each dialog run and none is removed, so tests that count dialogs
    // later on clear the vector first.
    std::vector<QString> shown_;
    std::vector<std::string> prompts_;
    // Plays the user: it records what the dialog shows, then cancels or fills it in and presses
    // OK. It is declared after the members it uses, so it is destroyed before them and cannot be
    // called on a dead queue.
    ScopedModalRunner runner_{[this](ui::Dialog& d) {
        EXPECT_NE(dynamic_cast<dialogs::CDlgCorner*>(&d), nullptr);
        shown_.push_back(d.findChild<QLineEdit*>(QStringLiteral("3094"))->text());
        prompts_.push_back(host_.status.empty() ? "" : host_.status.back());
        // With no answer left the dialog is cancelled, so a tool that keeps asking again cannot
        // loop for ever.
        if (answers_.empty()) {
            d.OnCancel();
            return d.result();
        }
        const Answer a = answers_.front();
        answers_.pop_front();
        // The first character of an empty string is its terminating zero, so this catches the
        // empty size; the answer's method is then ignored.
        if (!*a.size) {
            d.OnCancel();
            return d.result();
        }
        // Method 0 is the one that yields an arc in the cases below, method 1 the one that yields
        // a straight cut. The button is clicked, not just set, so the dialog reacts as it would to
        // a user.
        d.findChild<QRadioButton*>(a.method ? QStringLiteral("3093") : QStringLiteral("3092"))->click();
        d.findChild<QLineEdit*>(QStringLiteral("3094"))->setText(QString::fromLatin1(a.size));
        return ScopedModalRunner::PressOk(d);
    }};
};

// Each line loses the typed size at the shared corner. With size 2 the ends at (0, 0) move to (2,
// 0) and (0, 2), and an arc about (2, 2) closes the gap; with method 1 and size 3 a line from (3,
// 0) to (0, 3) closes it.
TEST_F(CornerTest, RoundingAndChamferCutTheLinesBackFromTheirCorner) {
    struct Case {
        CDPoint a0, a1, b0, b1;
        Answer answer;
        CDPoint newA0, newA1, newB0, newB1;
        bool arc;
        CDPoint from, to;  // the new arc's or line's ends
    };
    const Case cases[] = {
        {{0, 0}, {10, 0}, {0, 0}, {0, 10}, {0, "2"}, {2, 0}, {10, 0}, {0, 2}, {0, 10}, true, {2, 0}, {0, 2}},
        {{0, 0}, {10, 0}, {0, 0}, {0, 10}, {1, "3"}, {3, 0}, {10, 0}, {0, 3}, {0, 10}, false, {3, 0}, {0, 3}},
        // Meeting at their ends: the starts stay.
        {{10, 0}, {0, 0}, {0, 10}, {0, 0}, {0, "2"}, {10, 0}, {2, 0}, {0, 10}, {0, 2}, true, {2, 0}, {0, 2}},
    };
    for (const Case& c : cases) {
        List().RemoveAll();
        Sel().Reset();
        Add(MakeLine(c.a0.x, c.a0.y, c.a1.x, c.a1.y));
        Add(MakeLine(c.b0.x, c.b0.y, c.b1.x, c.b1.y));
        // Only the first line gets a style of its own, so finding type 2 and width 3 on the new
        // element proves that it takes its style from the first pick.
        static_cast<CElemLine*>(List().GetAt(0))->m_style.type = 2;
        static_cast<CElemLine*>(List().GetAt(0))->m_style.width = 3;
        Start(kCmdCorner);
        EXPECT_TRUE(AtStep(Tool(), 0, "直線1を指定", "直線1を指定してください。"));
        EXPECT_EQ(Tool().GetToolName(), "角処理");
        EXPECT_EQ(Press({5, 0}), 1);
        EXPECT_TRUE(AtStep(Tool(), 1, "直線2を指定", "直線2を指定してください。"));
        answers_ = {c.answer};
        // Dialogs of earlier cases would otherwise count in the size check below.
        prompts_.clear();
        EXPECT_EQ(Press({0, 5}), 1);
        ASSERT_EQ(prompts_.size(), 1u);
        EXPECT_EQ(prompts_[0], "角処理を実行してください。");
        EXPECT_TRUE(LineAt(0, c.newA0, c.newA1, 1e-12));
        EXPECT_TRUE(LineAt(1, c.newB0, c.newB1, 1e-12));
        ASSERT_EQ(List().GetCount(), 3);
        if (c.arc) {
            EXPECT_TRUE(ArcAt(2, {2, 2}, 2, c.from, c.to, 1e-12));
            // The same two ends also bound the other three quarters of the circle, so the
            // direction is checked as well.
            EXPECT_EQ(static_cast<CElemArc*>(List().GetAt(2))->m_direction, 0);
        } else {
            EXPECT_TRUE(LineAt(2, c.from, c.to, 1e-12));
        }
        int type = 0, width = 0;
        List().GetAt(2)->GetLineStyle(&type, &width);
        EXPECT_EQ(type, 2);
        EXPECT_EQ(width, 3);
        EXPECT_EQ(UndoKind(), document::UNDO_CORNER);
        EXPECT_TRUE(AtStep(Tool(), 0, "直線1を指定", "直線1を指定してください。"));
        EXPECT_EQ(Sel().m_total, 0);
        // A single undo has to bring back both shortened lines and remove the added element, as
        // the whole corner is one record.
        ASSERT_EQ(Store().Undo(), 1);
        EXPECT_TRUE(LineAt(0, c.a0, c.a1));
        EXPECT_TRUE(LineAt(1, c.b0, c.b1));
        EXPECT_EQ(List().GetCount(), 2);
        // Undo takes back the drawing but not the dialog's settings.
        EXPECT_EQ(dialogs::CornerSettings().method, c.answer.method) << "kept for the next corner";
    }
}

TEST_F(CornerTest, ASizeTheLinesCannotTakeAsksAgainWithTheValueEntered) {
    Add(MakeLine(0, 0, 10, 0));
    Add(MakeLine(0, 0, 0, 10));
    Start(kCmdCorner);
    Press({5, 0});
    answers_ = {{0, "20"}, {0, ""}};
    Press({0, 5});
    ASSERT_EQ(shown_.size(), 2u);
    EXPECT_EQ(shown_[0], "5");
    EXPECT_EQ(shown_[1], "20");
    ASSERT_EQ(messages_.Messages().size(), 1u);
    EXPECT_EQ(messages_.Messages()[0].id, 50025u);
    // The mask keeps only the icon bits, so the check does not depend on which buttons the box
    // has.
    EXPECT_EQ(messages_.Messages()[0].type & message::MB_ICONMASK, message::MB_ICONWARNING);
    EXPECT_TRUE(LineAt(0, {0, 0}, {10, 0}));
    EXPECT_TRUE(LineAt(1, {0, 0}, {0, 10}));
    EXPECT_EQ(List().GetCount(), 2);
    EXPECT_EQ(Tool().GetStep(), 0);
}

// The typed 0.1 is read as inches: 0.1 × 25.4 = 2.54 mm, which is both the arc's radius and the
// size kept in the settings.
TEST_F(CornerTest, ASizeInInchesBecomesMillimetres) {
    settings::CurrentSettings().unit = settings::kUnitInch;
    Add(MakeLine(0, 0, 10, 0));
    Add(MakeLine(0, 0, 0, 10));
    Start(kCmdCorner);
    Press({5, 0});
    answers_ = {{0, "0.1"}};
    Press({0, 5});
    EXPECT_TRUE(ArcAt(2, {2.54, 2.54}, 2.54, {2.54, 0}, {0, 2.54}, 1e-9));
    EXPECT_DOUBLE_EQ(dialogs::CornerSettings().sizeMm, 2.54);
    // The next dialog shows the kept size in inches.
    Add(MakeLine(20, 20, 30, 20));
    Add(MakeLine(20, 20, 20, 30));
    Press({25, 20});
    shown_.clear();
    // The only queued answer is used up by now, so this dialog is cancelled once its text has been
    // recorded.
    Press({20, 25});
    ASSERT_EQ(shown_.size(), 1u);
    EXPECT_EQ(shown_[0], "0.1");
}

// The second line starts at (0, 1), one unit short of the first line's end. Both refused presses
// leave the tool at step 1 with the first line still picked, and no dialog opens.
TEST_F(CornerTest, LinesWithoutOneSharedEndChangeNothing) {
    Add(MakeLine(0, 0, 10, 0));
    Add(MakeLine(0, 1, 0, 10));
    Start(kCmdCorner);
    Press({5, 0});
    EXPECT_EQ(Press({0, 5}), 0) << "no shared end";
    EXPECT_EQ(Press({5, 0}), 0) << "the first line again";
    EXPECT_EQ(Tool().GetStep(), 1);
    EXPECT_TRUE(shown_.empty());
    EXPECT_TRUE(LineAt(0, {0, 0}, {10, 0}));
    // At step 1 the tool uses the right-click itself to drop the pick, so the manager's menu must
    // not appear.
    RightClick();
    EXPECT_EQ(Tool().GetStep(), 0);
    EXPECT_EQ(Sel().m_total, 0);
    EXPECT_TRUE(managerHost_.menus.empty());
}

TEST_F(CornerTest, StartingTheToolEmptiesTheUndoStore) {
    Add(MakeLine(0, 0, 10, 0));
    int index = 0;
    // The end is moved between BeginUndo and EndUndo so that the store really holds a record;
    // without one, the last check would pass even if the tool cleared nothing.
    Store().BeginUndo(document::UNDO_ENDPOINT, &index);
    static_cast<CElemLine*>(List().GetAt(0))->m_end = {20, 0};
    Store().EndUndo(1);
    ASSERT_TRUE(Store().CanUndo());
    Start(kCmdCorner);
    EXPECT_FALSE(Store().CanUndo());
}

TEST_F(CornerTest, ATypedPointPicksAsAPressThere) {
    Add(MakeLine(0, 0, 10, 0));
    Start(kCmdCorner);
    host_.bar.text = "5,254";
    CDPoint typed;
    Tool().ReadPointInput(&typed);
    // Typed coordinates have another origin than the entities: a typed y of 254 reads back as 0,
    // which is on the line. Checking this first tells a wrong conversion from a failed pick.
    ASSERT_NEAR(typed.y, 0, 1e-9);
    EXPECT_EQ(Type("5,254"), 1);
    EXPECT_EQ(Tool().GetStep(), 1);
}

// --- 33761

class JoinTest : public ManagerTest {
protected:
    void SetUp() override {
        ManagerTest::SetUp();
        RegisterEditTools();
        OpenSheet();
        Manager();
    }
    // The cast is unchecked, so the caller must know that entity i is a polyline.
    CElemPoly& PolyNo(int i) { return *static_cast<CElemPoly*>(List().GetAt(i)); }
    ::testing::AssertionResult Vertices(int i, std::vector<CDPoint> expected) {
        const auto* poly = dynamic_cast<const CElemPoly*>(List().GetAt(i));
        if (!poly) return ::testing::AssertionFailure() << "entity " << i << " is no polyline";
        std::string got;
        for (const CDPoint& p : poly->m_pts) got += "(" + std::to_string(p.x) + ", " + std::to_string(p.y) + ") ";
        // Comparing the sizes first keeps the loop below within both vectors. A closed polyline
        // fails here too, even with the right vertices.
        if (poly->m_pts.size() != expected.size() || !poly->IsOpen())
            return ::testing::AssertionFailure() << got;
        for (std::size_t k = 0; k < expected.size(); ++k)
            if (!Near(poly->m_pts[k], expected[k], 1e-12)) return ::testing::AssertionFailure() << got;
        return ::testing::AssertionSuccess();
    }
};

// In map mode 0 the result is one line between the two far ends, (10, 10) to (40, 20), and the gap
// is forgotten. In map mode 1 each vertex is kept, except that picked ends which coincide become
// one, giving three vertices instead of four.
TEST_F(JoinTest, TwoLinesMakeALineInCadModeAndAPolylineInMapMode) {
    struct Case {
        int mapMode;
        CDPoint b0;  // the second line's start, picked
        std::vector<CDPoint> vertices;
    };
    const Case cases[] = {
        {0, {25, 12}, {}},
        {1, {25, 12}, {{10, 10}, {20, 10}, {25, 12}, {40, 20}}},
        {1, {20, 10}, {{10, 10}, {20, 10}, {40, 20}}},  // the picked ends coincide
    };
    for (const Case& c : cases) {
        List().RemoveAll();
        Sel().Reset();
        settings::CurrentSettings().convert.mapMode = c.mapMode;
        Add(MakeLine(10, 10, 20, 10));
        Add(MakeLine(c.b0.x, c.b0.y, 40, 20));
        static_cast<CElemLine*>(List().GetAt(0))->m_style.type = 4;
        Start(kCmdJoin);
        EXPECT_TRUE(AtStep(Tool(), 0, "連結元点を指定", "連結元点を指定してください。"));
        // The click at x = 18 is nearer to the end at 20 than to the start at 10, and that decides
        // which end is joined. The pointer is then moved onto the end itself, as the warp check
        // shows.
        EXPECT_EQ(Click({18, 10}), 1);
        EXPECT_TRUE(AtStep(Tool(), 1, "連結先点を指定", "連結先点を指定してください。"));
        ASSERT_FALSE(View().warps.empty());
        EXPECT_EQ(View().warps.back().x, Client({20, 10}).x);
        EXPECT_EQ(Click({15, 10}), 0) << "the first element again";
        EXPECT_EQ(List().GetCount(), 2);
        // A fifth of the way along the second line, so its start is the nearer end: for a start of
        // (25, 12) the click falls on (28, 13.6).
        EXPECT_EQ(Click({c.b0.x + (40 - c.b0.x) / 5, c.b0.y + (20 - c.b0.y) / 5}), 1);
        ASSERT_EQ(List().GetCount(), 1);
        if (c.vertices.empty()) EXPECT_TRUE(LineAt(0, {10, 10}, {40, 20}));
        else EXPECT_TRUE(Vertices(0, c.vertices));
        int type = 0;
        List().GetAt(0)->GetLineStyle(&type, nullptr);
        EXPECT_EQ(type, 4);
        EXPECT_TRUE(List().GetAt(0)->IsSelected());
        EXPECT_EQ(UndoKind(), document::UNDO_JOIN);
        // The tool stays at step 1 because the joined element, still selected, already serves as
        // the first element of the next join.
        EXPECT_EQ(Tool().GetStep(), 1);
        EXPECT_TRUE(messages_.Messages().empty());
    }
}

// The last argument of MakePoly is 0 for a closed polyline and 1 for an open one. The closed one
// is refused both as first and as second pick, and the second refusal must leave the line picked
// before it selected.
TEST_F(JoinTest, AClosedPolylineIsNeverJoined) {
    Add(MakePoly({{10, 10}, {20, 10}, {20, 20}}, 0));
    Add(MakeLine(30, 30, 40, 30));
    Start(kCmdJoin);
    EXPECT_EQ(Click({15, 10}), 0);
    EXPECT_EQ(Tool().GetStep(), 0);
    EXPECT_EQ(Sel().m_total, 0);
    Click({39, 30});
    EXPECT_EQ(Click({15, 10}), 0);
    EXPECT_EQ(List().GetCount(), 2);
    EXPECT_EQ(Sel().m_total, 1) << "the closed polyline is not left selected";
}

TEST_F(JoinTest, APolylinePickedAtItsFirstVertexIsReversedAndTheChainGoesOn) {
    settings::CurrentSettings().convert.mapMode = 0;
    Add(MakePoly({{10, 10}, {20, 10}, {20, 20}}, 1));
    Add(MakeLine(5, 10, 0, 10));
    Add(MakeLine(0, 15, 0, 30));
    Start(kCmdJoin);
    // This click is next to the first vertex. New vertices go on at the end, so the polyline is
    // turned round to make (10, 10) its last vertex before the line's (5, 10) and (0, 10) follow.
    Click({11, 10});
    Click({4, 10});
    ASSERT_EQ(List().GetCount(), 2);
    EXPECT_TRUE(Vertices(1, {{20, 20}, {20, 10}, {10, 10}, {5, 10}, {0, 10}})) << "appended last";
    // The joined polyline is the first element of the next join, at its last vertex.
    Click({0, 16});
    EXPECT_TRUE(Vertices(0, {{20, 20}, {20, 10}, {10, 10}, {5, 10}, {0, 10}, {0, 15}, {0, 30}}));
    EXPECT_EQ(List().GetCount(), 1);
}

// The line counts as height 0. Joined to a polyline at height 5 it gives 0 when picked first and 5
// when picked second; equal heights raise no question.
TEST_F(JoinTest, DifferentHeightsAskAndTheFirstElementsHeightIsKept) {
    struct Case {
        double height;
        bool lineFirst;
        int answer;  // 0: no question expected
        int count;   // entities afterwards
        double joined;
    };
    const Case cases[] = {
        {0, true, 0, 1, 0},
        {5, true, message::IDOK, 1, 0},
        {5, false, message::IDOK, 1, 5},
        {5, true, message::IDCANCEL, 2, 0},
    };
    for (const Case& c : cases) {
        List().RemoveAll();
        Sel().Reset();
        messages_.Clear();
        Add(MakeLine(0, 10, 10, 10));
        Add(MakePoly({{20, 10}, {30, 10}, {30, 20}}, 1));
        PolyNo(1).m_elevation = c.height;
        PolyNo(1).m_hasElevation = c.height != 0;
        Start(kCmdJoin);
        // The box opens during the second click, so its answer has to be waiting before the clicks
        // start.
        if (c.answer) messages_.QueueAnswer(c.answer);
        if (c.lineFirst) {
            Click({9, 10});
            Click({21, 10});
        } else {
            Click({21, 10});
            Click({9, 10});
        }
        if (c.answer) {
            ASSERT_EQ(messages_.Messages().size(), 1u) << c.height;
            EXPECT_EQ(messages_.Messages()[0].id, 50216u);
            EXPECT_EQ(messages_.Messages()[0].type, message::MB_OKCANCEL | message::MB_ICONWARNING);
        } else {
            EXPECT_TRUE(messages_.Messages().empty());
        }
        ASSERT_EQ(List().GetCount(), c.count);
        if (c.count == 1) {
            EXPECT_EQ(PolyNo(0).m_elevation, c.joined);
            // Two ends of the line and three vertices of the polyline; the gap from (10, 10) to
            // (20, 10) adds no further vertex.
            EXPECT_EQ(PolyNo(0).GetCount(), 5);
        } else {
            // Cancelling drops the first pick too, so the join has to be started again from step
            // 0.
            EXPECT_EQ(Tool().GetStep(), 0);
            EXPECT_EQ(Sel().m_total, 0);
        }
    }
}

TEST_F(JoinTest, AfterAJoinUndoOffersThatJoinOnly) {
    settings::CurrentSettings().convert.mapMode = 0;
    Add(MakeLine(10, 10, 20, 10));
    Add(MakeLine(20, 10, 30, 20));
    int index = 0;
    Store().BeginUndo(document::UNDO_ENDPOINT, &index);
    static_cast<CElemLine*>(List().GetAt(0))->m_start = {10, 12};
    Store().EndUndo(1);
    Start(kCmdJoin);
    // Unlike the corner tool, starting this tool leaves the store alone; it is emptied at the
    // first pick.
    EXPECT_TRUE(Store().CanUndo());
    Click({18, 10});
    EXPECT_FALSE(Store().CanUndo()) << "the first pick takes the change before away";
    EXPECT_FALSE(Store().CanRedo());
    Click({25, 15});
    ASSERT_TRUE(Store().CanUndo());
    ASSERT_EQ(Store().Undo(), 1);
    EXPECT_EQ(List().GetCount(), 2);
    EXPECT_FALSE(Store().CanUndo());
    EXPECT_TRUE(Store().CanRedo());
    // Undo also ends the chain: the joined element it was waiting to extend no longer exists.
    EXPECT_EQ(Tool().GetStep(), 0);
}

TEST_F(JoinTest, ARightClickStartsAgain) {
    Add(MakeLine(10, 10, 20, 10));
    Start(kCmdJoin);
    Click({18, 10});
    RightClick();
    EXPECT_EQ(Tool().GetStep(), 0);
    EXPECT_EQ(Sel().m_total, 0);
    RightClick();
    // One menu after two right-clicks shows that the first was used up by the tool and only the
    // second reached the manager.
    EXPECT_EQ(managerHost_.menus.size(), 1u) << "at step 0 the manager's menu";
}

}  // namespace
}  // namespace tw::tools::testing
