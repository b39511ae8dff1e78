/*
 * Covers free rotation by a centre and two arms, fixed-angle rotation repeated click by click, and
 * moving a raster pick in the same click-by-click way. Fixed rotation takes its angle from a
 * dialog or from typed text and keeps it in module state that outlives the tool, so the fixture
 * resets that state on both sides of a test. A turned entity goes to the end of the drawing, which
 * is why the tests look for it at the last index. Since y grows downwards, a counter-clockwise
 * turn on the screen subtracts the sine from y.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "dialogs/input_dialogs.h"
#include "support/modal_runner.h"
#include "tools/edit/move_rotate_tools.h"
#include "transform_fixture.h"

namespace tw::tools::testing {
namespace {

using tw::testing::ScopedModalRunner;

constexpr int kCmdFreeRotate = 33376;
constexpr int kCmdFixedRotate = 33377;
constexpr int kCmdMoveSel = 33362;

class RotateTest : public TransformTest {
protected:
    void SetUp() override {
        TransformTest::SetUp();
        // The fixed angle is a module-wide value. Resetting it gives the 10 degrees the tests
        // count on, and the second reset in TearDown keeps a typed angle, such as 90, from
        // reaching later tests.
        dialogs::input_dialogs_testing::ResetModuleState();
    }
    void TearDown() override {
        dialogs::input_dialogs_testing::ResetModuleState();
        TransformTest::TearDown();
    }
    // OK unless cancel_ is set.
    bool cancel_ = false;
    // Reads cancel_ when a dialog opens, so a test can cancel the first dialog and accept the
    // next. Cancelling on start leaves fixed rotation at step 0, waiting for a typed angle; OK
    // takes it to step 1.
    ScopedModalRunner dialogs_{[this](ui::Dialog& d) {
        if (cancel_) {
            d.OnCancel();
            return d.result();
        }
        return ScopedModalRunner::PressOk(d);
    }};
    const CElemLine& LastLine() { return *static_cast<const CElemLine*>(Last()); }
};

TEST_F(RotateTest, FreeRotationTurnsTheStartArmOntoTheEndArm) {
    struct Case {
        CDPoint endArm;
        double angle;  // counter-clockwise on the screen
    };
    const Case cases[] = {
        {{-10, -1}, std::atan2(1.0, -10.0)},   // about 3.0419
        {{-10, 1}, -std::atan2(1.0, -10.0)},   // about -3.0419
        {{10, 0}, 0.0},
    };
    const CDPoint c{100, 100};
    for (const Case& k : cases) {
        List().RemoveAll();
        Sel().Reset();
        AddSelectedLine(c.x, c.y, c.x + 10, c.y);
        Start(kCmdFreeRotate);
        EXPECT_TRUE(AtStep(Tool(), 0, "中心点を指定", "中心点を指定してください。"));
        Click(c);
        Click(c + CDPoint{10, 0});
        EXPECT_TRUE(AtStep(Tool(), 2, "終了点を指定", "終了点を指定してください。"));
        Click(c + k.endArm);
        EXPECT_EQ(Tool().GetStep(), 0);
        // The line keeps its length of 10 although the end arm is about 10.05 long: the arms
        // supply directions, not distances.
        const CDPoint expected = c + CDPoint{10 * std::cos(k.angle), -10 * std::sin(k.angle)};
        EXPECT_TRUE(LineAt(List().GetCount() - 1, c, expected, 1e-9)) << k.endArm.x << "," << k.endArm.y;
        EXPECT_EQ(UndoKind(), document::UNDO_ROTATE90_ENTITIES);
    }
}

TEST_F(RotateTest, FixedRotationTurnsOnceAClickAndOnlyTheLastIsUndone) {
    AddSelectedLine(100, 100, 110, 100);
    Start(kCmdFixedRotate);
    EXPECT_EQ(dialogs_.runs, 1);
    EXPECT_TRUE(AtStep(Tool(), 1, "回転実行", "クリックで回転を実行します。"));
    // Three clicks of 10 degrees add up to 30. Where they fall does not matter, because the turn
    // is about the centre of the selection's box.
    for (int i = 0; i < 3; ++i) Click({0, 0});
    // About the box centre (105, 100), 30 degrees counter-clockwise on the screen.
    const double a = 30.0 * kPi / 180.0;
    const CDPoint c{105, 100};
    EXPECT_TRUE(LineAt(List().GetCount() - 1, c + CDPoint{-5 * std::cos(a), 5 * std::sin(a)},
                       c + CDPoint{5 * std::cos(a), -5 * std::sin(a)}, 1e-9));
    // Undo goes back from 30 to 20 degrees and no further: each click's record replaces the one
    // before, so nothing is left to undo afterwards.
    ASSERT_TRUE(Store().Undo());
    const double b = 20.0 * kPi / 180.0;
    EXPECT_TRUE(LineAt(List().GetCount() - 1, c + CDPoint{-5 * std::cos(b), 5 * std::sin(b)},
                       c + CDPoint{5 * std::cos(b), -5 * std::sin(b)}, 1e-9));
    EXPECT_FALSE(Store().CanUndo());
}

// The tool puts the turned copy at the end of the drawing; its undo puts
// the entity back at its own place, so the drawing order is as it was.
TEST_F(RotateTest, UndoPutsTheTurnedEntityBackAtItsPlace) {
    Add(document::testing::MakeLine(10, 10, 20, 10));
    AddSelectedLine(100, 100, 110, 100);
    Add(document::testing::MakeLine(30, 30, 40, 40));
    auto inOrder = [this] {
        std::vector<std::string> out;
        for (int i = 0; i < List().GetCount(); ++i) out.push_back(document::testing::Record(*List().GetAt(i)));
        return out;
    };
    const auto before = inOrder();
    Start(kCmdFixedRotate);
    Click({0, 0});
    const auto after = inOrder();
    ASSERT_EQ(after.size(), 3u);
    // The middle entity was turned and moved to the end, so the former third one now stands at
    // index 1. Redo must bring back this same order.
    EXPECT_EQ(after[1], before[2]);
    ASSERT_TRUE(Store().Undo());
    EXPECT_EQ(inOrder(), before);
    ASSERT_TRUE(Store().Redo());
    EXPECT_EQ(inOrder(), after);
}

TEST_F(RotateTest, PasteAfterARotationGivesTheUnturnedCopies) {
    // An earlier Copy of another line made Paste a paste of entities.
    AddSelectedLine(10, 10, 10, 30);
    doc_->OnEditCopy();
    DeselectAll();
    AddSelectedLine(100, 100, 110, 100);
    Start(kCmdFixedRotate);
    Click({0, 0});
    doc_->OnEditPaste();
    ASSERT_EQ(List().GetCount(), 3);
    const auto* pasted = dynamic_cast<const CElemLine*>(Last());
    ASSERT_NE(pasted, nullptr);
    // The pasted line measures (10, 0), the second line before its turn. The line copied earlier
    // would give (0, 20), and the turned one about (9.85, -1.74), so the rotation has replaced
    // what Paste inserts.
    EXPECT_DOUBLE_EQ(pasted->m_end.x - pasted->m_start.x, 10.0);
    EXPECT_DOUBLE_EQ(pasted->m_end.y - pasted->m_start.y, 0.0);
}

TEST_F(RotateTest, RightClickAtTheEndArmPutsTheCursorOnTheStart) {
    AddSelectedLine(100, 100, 110, 100);
    Start(kCmdFreeRotate);
    Click({100, 100});
    Click({120, 90});
    Move({130, 130});
    // Each right click goes back one step, from 2 to 1 and then to 0. The first also returns the
    // cursor to the start arm at (120, 90), ready to be placed again, and neither opens the
    // context menu.
    RightClick({130, 130});
    EXPECT_EQ(Tool().GetStep(), 1);
    ASSERT_FALSE(View().warps.empty());
    EXPECT_EQ(View().warps.back().x, Client({120, 90}).x);
    EXPECT_EQ(View().warps.back().y, Client({120, 90}).y);
    RightClick({130, 130});
    EXPECT_EQ(Tool().GetStep(), 0);
    EXPECT_TRUE(managerHost_.menus.empty());
}

TEST_F(RotateTest, FixedRotationEnter) {
    AddSelectedLine(100, 100, 110, 100);
    cancel_ = true;
    Start(kCmdFixedRotate);
    EXPECT_TRUE(AtStep(Tool(), 0, "角度を指定", "角度を指定してください。"));
    // A bad number at step 0 is shown; an empty line keeps the angle.
    Type("1+");
    EXPECT_EQ(host_.bar.errors.back(), kInputExpression);
    EXPECT_EQ(Tool().GetStep(), 0);
    Type("");
    EXPECT_EQ(Tool().GetStep(), 1);
    EXPECT_EQ(dialogs::g_dFixedRotateAngle, 10.0);
    // At step 1 Enter turns once whatever the line holds.
    const std::size_t errors = host_.bar.errors.size();
    Type("1+");
    EXPECT_EQ(host_.bar.errors.size(), errors);
    const double a = 10.0 * kPi / 180.0;
    EXPECT_TRUE(LineAt(List().GetCount() - 1, CDPoint{105 - 5 * std::cos(a), 100 + 5 * std::sin(a)},
                       CDPoint{105 + 5 * std::cos(a), 100 - 5 * std::sin(a)}, 1e-9));
    // A right click shows the dialog again; a typed number becomes the angle.
    cancel_ = false;
    RightClick();
    EXPECT_EQ(dialogs_.runs, 2);
}

TEST_F(RotateTest, TypedAngleBecomesTheFixedAngle) {
    AddSelectedLine(100, 100, 110, 100);
    cancel_ = true;
    Start(kCmdFixedRotate);
    Type("90");
    EXPECT_EQ(dialogs::g_dFixedRotateAngle, 90.0);
    Click({0, 0});
    // A quarter turn about (105, 100): the left end goes to the bottom at y = 105 and the right
    // end to the top at y = 95.
    EXPECT_TRUE(LineAt(List().GetCount() - 1, {105, 105}, {105, 95}, 1e-9));
}

TEST_F(RotateTest, MoveSelCarriesThePickClickByClick) {
    CRasterLayer& layer = PickRasterRect(100, 100, 109, 109);
    Start(kCmdMoveSel);
    Click(Mm(100, 100));
    EXPECT_EQ(Tool().GetStep(), 1);
    // The first click took hold of the pick at (100, 100). This one carries it by (40, 20), and
    // the next by a further (20, 0) measured from here, so the corner ends at (160, 120).
    Click(Mm(140, 120));
    Click(Mm(160, 120));
    const auto b = BlackBounds();
    // Client pixels are a quarter millimetre: within a pixel of the clicks.
    EXPECT_NEAR(b[0], 160, 2);
    EXPECT_NEAR(b[1], 120, 2);
    // Checked without tolerance: a move must keep the block's 10 columns even where its position
    // is rounded.
    EXPECT_EQ(b[2] - b[0], 9);
    // The carried pick leaves no undo record at this point, and the tool stays at step 1 for more
    // clicks.
    EXPECT_EQ(UndoKind(), 0);
    EXPECT_EQ(Tool().GetStep(), 1);
    (void)layer;
}

}  // namespace
}  // namespace tw::tools::testing
