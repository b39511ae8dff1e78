/*
 * Exercises mirroring and factor scaling from selection to result: a line or a block of pixels is
 * selected, a command id starts the tool, and clicks carry it through its steps. The tests then
 * compare the tool's step, the geometry or pixels, the selection and the kind of undo record.
 * Scaling opens a modal dialog inside the first click, so its fixture answers that dialog from
 * fields which must be set before the click. Coordinates are millimetres with y growing downwards;
 * raster tests convert from pixels with Mm.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <cmath>

#include "dialogs/input_dialogs.h"
#include "support/modal_runner.h"
#include "tools/edit/mirror_scale_tools.h"
#include "transform_fixture.h"

namespace tw::tools::testing {
namespace {

using tw::testing::ScopedModalRunner;

constexpr int kCmdScaleCopy = 33353;
constexpr int kCmdHMirrorCopy = 33354;
constexpr int kCmd2PtMirrorCopy = 33356;
constexpr int kCmdScaleMove = 33364;
constexpr int kCmdVMirrorMove = 33366;
constexpr int kCmd2PtMirrorMove = 33367;

using MirrorTest = TransformTest;

// The click at y = 30 sets a horizontal axis, and its x plays no part: y = 10 becomes 2 * 30 - 10
// = 50 and y = 12 becomes 48. The original stays at index 0 and the copy is appended at index 1,
// which is then the whole selection.
TEST_F(MirrorTest, HorizontalCopyLandsBelowTheAxisAndBecomesTheSelection) {
    AddSelectedLine(10, 10, 20, 12);
    Start(kCmdHMirrorCopy);
    EXPECT_TRUE(AtStep(Tool(), 0, "対称基準点を指定", "対称基準点を指定してください。"));
    Click({100, 30});
    EXPECT_EQ(Tool().GetStep(), 0);
    ASSERT_EQ(List().GetCount(), 2);
    EXPECT_TRUE(LineAt(0, {10, 10}, {20, 12}));
    EXPECT_TRUE(LineAt(1, {10, 50}, {20, 48}, 1e-9));
    EXPECT_EQ(Selected(), std::vector<int>{1});
    EXPECT_EQ(UndoKind(), document::UNDO_COPY_XFORM_ENTITIES);
}

// Mirroring about the line y = x swaps the coordinates, so (20, 10) lands on (10, 20) while (10,
// 10) stays put. The move leaves one entity, where the copy command would leave two.
TEST_F(MirrorTest, TwoPointMirrorAboutTheDiagonal) {
    AddSelectedLine(10, 10, 20, 10);
    Start(kCmd2PtMirrorMove);
    EXPECT_TRUE(AtStep(Tool(), 0, "軸点１を指定", "対称移動軸(１点目)を指定してください。"));
    Click({0, 0});
    EXPECT_TRUE(AtStep(Tool(), 1, "軸点２を指定", "対称移動軸(２点目)を指定してください。"));
    Click({30, 30});
    EXPECT_EQ(Tool().GetStep(), 0);
    ASSERT_EQ(List().GetCount(), 1);
    EXPECT_TRUE(LineAt(0, {10, 10}, {10, 20}, 1e-9));
    EXPECT_EQ(UndoKind(), document::UNDO_MOVE_XFORM_ENTITIES);
}

// Ctrl turns the second axis point onto the angle step and leaves the
// cursor alone.
TEST_F(MirrorTest, CtrlTurnsTheSecondAxisPointAndTheCursorStays) {
    AddSelectedLine(10, 10, 20, 10);
    Start(kCmd2PtMirrorMove);
    Click({50, 50});
    // Forgets warps recorded while the tool started and took its first point, so the final check
    // speaks for the Ctrl move alone.
    View().warps.clear();
    Move({80, 58}, MK_CONTROL);  // turned onto the horizontal, 8 mm from the mouse
    auto* tool = dynamic_cast<COpMirrorCopy*>(&Tool());
    ASSERT_NE(tool, nullptr);
    // Turning keeps the distance from the first axis point: the offset (30, 8) has length 31.05,
    // so the point lands at about (81.05, 50), not at (80, 50).
    EXPECT_NEAR(tool->m_pt2.x, 50 + std::hypot(30.0, 8.0), 1e-9);
    EXPECT_NEAR(tool->m_pt2.y, 50, 1e-9);
    EXPECT_TRUE(View().warps.empty());
}

TEST_F(MirrorTest, EqualAxisPointsAreRefusedAtStepOne) {
    AddSelectedLine(10, 10, 20, 10);
    Start(kCmd2PtMirrorCopy);
    Click({5, 5});
    // Two equal points give no axis direction. The click is refused without leaving step 1, so
    // another second point can still be given, and neither an undo record nor the modified flag
    // appears.
    Click({5, 5});
    EXPECT_EQ(Tool().GetStep(), 1);
    EXPECT_EQ(List().GetCount(), 1);
    EXPECT_EQ(UndoKind(), 0);
    EXPECT_FALSE(doc_->IsModified());
}

TEST_F(MirrorTest, GuidelinesLeaveTheSelection) {
    AddSelectedLine(10, 10, 20, 10);
    Add(document::testing::MakeGuide(0, 40, 100, 40));
    Select(1);
    doc_->UpdateGuidelineCount();
    // Makes sure the guideline really was counted as selected; otherwise the last check could pass
    // without the tool having dropped anything.
    ASSERT_EQ(Sel().m_guidelines, 1);
    Start(kCmdHMirrorCopy);
    EXPECT_EQ(Selected(), std::vector<int>{0});
}

TEST_F(MirrorTest, VerticalRasterMoveIsUndoneByOneRecord) {
    PickRasterRect(100, 100, 119, 109);
    const auto before = BlackPixels(doc_->GetActiveLayer());
    Start(kCmdVMirrorMove);
    // The vertical through x = 150 pixels.
    Click(Mm(150, 300));
    EXPECT_EQ(UndoKind(), document::UNDO_MIRROR_RASTER);
    const auto b = BlackBounds();
    // Columns 100 to 119 reflect about 150 into 2 * 150 - 119 = 181 to 2 * 150 - 100 = 200. The
    // tolerance of one pixel covers the axis being clicked in client pixels. Rows are untouched,
    // so the top is compared exactly.
    EXPECT_NEAR(b[0], 181, 1);
    EXPECT_NEAR(b[2], 200, 1);
    EXPECT_EQ(b[1], 100);
    ASSERT_TRUE(Store().Undo());
    EXPECT_EQ(BlackPixels(doc_->GetActiveLayer()), before);
}

// Answers the scale dialog with x_ and y_, or cancels it, and records how it looked beforehand.
// The runner reads these fields when a dialog runs, so a test may set them at any time before the
// click that opens it.
class FactorTest : public TransformTest {
protected:
    std::string x_ = "100", y_ = "100";
    bool cancel_ = false;
    // What the dialog showed: single factor, its X label, Y enabled.
    int separate_ = -1;
    QString xLabel_;
    bool yEnabled_ = true;
    // Declared last because its handler uses the fields above: they exist before the runner is
    // built and outlive it on destruction. Recording comes before the cancel branch, so a
    // cancelled dialog is recorded too.
    ScopedModalRunner dialogs_{[this](ui::Dialog& d) {
        auto* f = dynamic_cast<dialogs::CDlgScaleFactor*>(&d);
        if (!f) return ScopedModalRunner::PressOk(d);
        separate_ = f->m_bSeparateXY;
        for (QLabel* l : f->findChildren<QLabel*>())
            if (l->text().contains("方向") && !l->text().startsWith("Y")) xLabel_ = l->text();
        yEnabled_ = f->findChild<QLineEdit*>("3494")->isEnabled();
        if (cancel_) {
            d.OnCancel();
            return d.result();
        }
        f->findChild<QLineEdit*>("3491")->setText(QString::fromStdString(x_));
        f->findChild<QLineEdit*>("3494")->setText(QString::fromStdString(y_));
        return ScopedModalRunner::PressOk(d);
    }};
};

TEST_F(FactorTest, RasterFactorsScaleEachAxisAboutTheBasePoint) {
    PickRasterRect(100, 100, 139, 119);  // 40 x 20 pixels
    x_ = "50";
    y_ = "200";
    Start(kCmdScaleMove);
    Click(Mm(100, 100));
    EXPECT_EQ(separate_, 1);
    EXPECT_TRUE(yEnabled_);
    EXPECT_TRUE(AtStep(Tool(), 1, "移動先点を指定", "移動先点を指定してください。"));
    Click(Mm(300, 400));
    EXPECT_EQ(Tool().GetStep(), 0);
    EXPECT_EQ(UndoKind(), document::UNDO_MOVE_XFORM_RASTER);
    const auto b = BlackBounds();
    EXPECT_NEAR(b[0], 300, 2) << b[0] << "," << b[1] << "-" << b[2] << "," << b[3];
    EXPECT_NEAR(b[1], 400, 2);
    // 50 % of 40 columns is 20 and 200 % of 20 rows is 40. The base point is the block's own
    // corner, so that corner lands on the destination (300, 400).
    EXPECT_NEAR(b[2] - b[0] + 1, 20, 1);
    EXPECT_NEAR(b[3] - b[1] + 1, 40, 1);
}

TEST_F(FactorTest, VectorModeAsksForOneFactor) {
    AddSelectedLine(10, 10, 20, 15);
    x_ = "200";
    y_ = "50";  // not used: the Y field is off
    Start(kCmdScaleCopy);
    EXPECT_TRUE(AtStep(Tool(), 0, "基準点を指定", "基準点を指定してください。"));
    Click({10, 10});
    EXPECT_EQ(separate_, 0);
    EXPECT_EQ(xLabel_, "XY方向");
    EXPECT_FALSE(yEnabled_);
    auto* tool = dynamic_cast<COpScaleCopy*>(&Tool());
    ASSERT_NE(tool, nullptr);
    EXPECT_EQ(tool->m_dScaleX, 2.0);
    // Both factors come from the X field: 200 % gives 2.0 twice, although "50" was written into
    // the disabled Y field.
    EXPECT_EQ(tool->m_dScaleY, 2.0);
    Move({50, 50});
    Click({50, 50});
    ASSERT_EQ(List().GetCount(), 2);
    // The end lies (10, 5) from the base point; doubled to (20, 10) and carried to (50, 50) it
    // becomes (70, 60).
    EXPECT_TRUE(LineAt(1, {50, 50}, {70, 60}, 1e-9));
}

// The factor scale's destination is turned under Ctrl, and the cursor
// follows it once it is more than 5 pixels away.
TEST_F(FactorTest, CtrlTurnsTheDestinationAndTheCursorFollows) {
    AddSelectedLine(10, 10, 20, 15);
    x_ = "100";
    Start(kCmdScaleMove);
    Click({10, 10});
    View().warps.clear();
    Move({30, 14}, MK_CONTROL);
    // The offset (20, 4) has length about 20.4, so the turned point is near (30.4, 10). That is
    // some 4 mm from the mouse, far enough for the cursor to be moved.
    const CDPoint turned{10 + std::hypot(20.0, 4.0), 10};
    ASSERT_EQ(View().warps.size(), 1u);
    EXPECT_EQ(View().warps[0], Client(turned));
}

TEST_F(FactorTest, CancelGoesBackToTheBasePoint) {
    AddSelectedLine(10, 10, 20, 15);
    cancel_ = true;
    Start(kCmdScaleCopy);
    Click({10, 10});
    EXPECT_EQ(Tool().GetStep(), 0);
    // Back at step 0 an empty line is refused with an input error, since there is no default base
    // point to fall back on.
    EXPECT_EQ(Type(""), 0);
    EXPECT_EQ(host_.bar.errors.back(), kInputEmpty);
}

}  // namespace
}  // namespace tw::tools::testing
