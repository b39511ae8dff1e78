/*
 * Checks the tool that moves and resizes a selection by dragging its tracker box. Each test builds
 * a selection, starts the tool through the manager and sends press, move and release events in
 * client pixels, then reads the result back in millimetres. Where a drag begins decides what it
 * does: on a handle it scales, inside it moves, outside it draws a rubber band, and with Shift it
 * looks for an entity to grab. The tracker factory and the beep counter are shared between tests,
 * so the fixture sets them up and clears the factory again.
 */
#include <gtest/gtest.h>

#include "platform/message/message_sink.h"
#include "tools/edit/move_resize_tool.h"
#include "tools/sel_tracking.h"
#include "transform_fixture.h"
#include "view/sel_tracker.h"

namespace tw::tools::testing {
namespace {

constexpr int kCmdMoveResize = 33389;

// Installs the real selection tracker for the length of a test. The beep counter outlives a single
// test, so it is zeroed here and tests can compare absolute counts.
class MoveResizeTest : public TransformTest {
protected:
    void SetUp() override {
        TransformTest::SetUp();
        InstallSelTrackerMaker(view::MakeToolSelTracker);
        move_resize_testing::Beeps() = 0;
    }
    void TearDown() override {
        // The tools are detached from the document while the tracker factory is still installed
        // and before the base fixture tears the document down. doc_ is tested first because it may
        // be null here.
        if (doc_) doc_->SetTools(nullptr);
        InstallSelTrackerMaker(nullptr);
        TransformTest::TearDown();
    }
    // A 40 x 20 mm rectangle of lines at (20, 20), selected: client
    // (80, 80)-(240, 160) at 4 pixels a millimetre.
    void Rectangle() {
        AddSelectedLine(20, 20, 60, 20);
        AddSelectedLine(60, 20, 60, 40);
        AddSelectedLine(60, 40, 20, 40);
        AddSelectedLine(20, 40, 20, 20);
    }
    COpMoveResize& StartTool() {
        Manager().OnCommand(kCmdMoveResize);
        auto* tool = dynamic_cast<COpMoveResize*>(Manager().GetCurOperation());
        EXPECT_NE(tool, nullptr);
        return *tool;
    }
    // A drag with the left button from a to b through the manager.
    void Drag(gdi::Point a, gdi::Point b, unsigned keys = 0) {
        doc_->m_nSnapResult = kSnapMouse;
        Manager().OnLButtonDown(MK_LBUTTON | keys, a, &View());
        Manager().OnMouseMove(MK_LBUTTON | keys, {(a.x + b.x) / 2, (a.y + b.y) / 2}, &View());
        Manager().OnMouseMove(MK_LBUTTON | keys, b, &View());
        Manager().OnLButtonUp(keys, b, &View());
    }
    ::testing::AssertionResult BoundsAre(const CDRect& want, double tolerance = 1e-9) {
        CDRect got;
        if (!doc_->GetSelectionBounds(got, 0)) return ::testing::AssertionFailure() << "no selection";
        if (std::fabs(got.x1 - want.x1) <= tolerance && std::fabs(got.y1 - want.y1) <= tolerance &&
            std::fabs(got.x2 - want.x2) <= tolerance && std::fabs(got.y2 - want.y2) <= tolerance)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << "bounds (" << got.x1 << ", " << got.y1 << ")-(" << got.x2 << ", " << got.y2 << ")";
    }
};

TEST_F(MoveResizeTest, HandlesScaleKeepingTheAspect) {
    struct Case {
        gdi::Point from, to;
        CDRect bounds;
    };
    const Case cases[] = {
        // The lower-right corner to twice the width, whatever the height dragged.
        {{238, 158}, {398, 170}, {20, 20, 100, 60}},
        // The top handle sets the height; the width follows about the bottom's middle.
        {{160, 82}, {160, 62}, {15, 15, 65, 40}},
        // Inside: a move.
        {{150, 120}, {190, 100}, {30, 15, 70, 35}},
    };
    for (const Case& c : cases) {
        List().RemoveAll();
        Sel().Reset();
        // Leaves the tool of the previous case, so StartTool begins afresh with a tracker around
        // the new rectangle.
        doc_->SelectDefaultTool();
        Rectangle();
        COpMoveResize& tool = StartTool();
        EXPECT_TRUE(AtStep(tool, 1, "移動実行", "ドラッグで移動、赤枠指示でサイズ変更、ESCで終了します。"));
        Drag(c.from, c.to);
        EXPECT_TRUE(BoundsAre(c.bounds)) << c.from.x << "," << c.from.y;
        EXPECT_TRUE(doc_->IsModified());
    }
}

TEST_F(MoveResizeTest, UndoAfterSeveralDragsGoesBackToTheStart) {
    Rectangle();
    StartTool();
    Drag({238, 158}, {398, 158});
    Drag({200, 150}, {220, 170});
    Drag({160, 85}, {160, 60});
    EXPECT_FALSE(doc_->CanRedo());
    EXPECT_TRUE(doc_->CanUndo());
    // A single undo takes back the whole session with the tool, not just the last drag: the first
    // drag alone had already doubled the rectangle to (20, 20)-(100, 60).
    doc_->OnEditUndo();
    EXPECT_TRUE(BoundsAre({20, 20, 60, 40}));
    EXPECT_TRUE(LineAt(0, {20, 20}, {60, 20}));
}

TEST_F(MoveResizeTest, RubberBandsOutsideOnlyBeepOrMarkTheDocument) {
    Rectangle();
    StartTool();
    // Building the rectangle may have marked the document, so the flag is cleared to show what the
    // drags do.
    doc_->SetModifiedFlag(0);
    // This band ends at (60, 60), short of the box corner at client (80, 80): it beeps and changes
    // nothing.
    Drag({20, 20}, {60, 60});
    EXPECT_EQ(move_resize_testing::Beeps(), 1);
    EXPECT_FALSE(doc_->IsModified());
    const QImage before = View().image;
    // This band reaches (100, 100) and so overlaps the box. It marks the document as modified
    // although no entity moves, and the picture must match the one taken before it, with no trace
    // of the band left.
    Drag({30, 30}, {100, 100});
    EXPECT_EQ(move_resize_testing::Beeps(), 2);
    EXPECT_TRUE(doc_->IsModified());
    EXPECT_TRUE(BoundsAre({20, 20, 60, 40}));
    EXPECT_TRUE(SameImage(View().image, before));
}

TEST_F(MoveResizeTest, ShiftDragGrabsTheCircleByItsCentre) {
    Add(std::make_unique<CElemCirc>());
    auto* circle = static_cast<CElemCirc*>(Last());
    circle->m_center = {40, 30};
    circle->m_radius = 5;
    Select(0);
    StartTool();
    // The press is 10 pixels left of and 8 above the centre, which lies at client (160, 120). The
    // cursor jumps to the centre, so the centre ends exactly under the release point: (200, 180) /
    // 4 = (50, 45). Without the jump the circle would move by (12.5, 17) mm instead of (10, 15).
    Drag({150, 112}, {200, 180}, MK_SHIFT);
    ASSERT_FALSE(View().warps.empty());
    EXPECT_EQ(View().warps.back().x, 160);
    EXPECT_EQ(View().warps.back().y, 120);
    EXPECT_TRUE(CircleAt(0, {50, 45}, 5));
}

TEST_F(MoveResizeTest, ShiftDragInRasterModeFindsNoEntity) {
    PickRasterRect(400, 400, 439, 419);
    message::RecordingSink sink;
    message::ScopedSink scoped(sink);
    StartTool();
    CDRect box;
    ASSERT_TRUE(doc_->GetSelectionBounds(box, 0));
    const gdi::Point mid = Client({(box.x1 + box.x2) / 2, (box.y1 + box.y2) / 2});
    Drag(mid, {mid.x + 20, mid.y + 8}, MK_SHIFT);
    ASSERT_EQ(sink.Messages().size(), 1u);
    EXPECT_EQ(sink.Messages()[0].id, 50030u);
    EXPECT_EQ(sink.Messages()[0].type & message::MB_ICONMASK, message::MB_ICONERROR);
    // The drag started from the press: the pick moved by it.
    const auto b = BlackBounds();
    // 20 client pixels are 5 mm, and at 200 dpi that is about 39.4 raster pixels, so the left edge
    // is expected near 439. The error message does not stop the move.
    EXPECT_NEAR(b[0], 400 + 20 * 200 / 25.4 / 4, 2);
}

TEST_F(MoveResizeTest, WithoutASelectionTheToolIsInert) {
    AddSelectedLine(20, 20, 60, 40);
    COpMoveResize& tool = StartTool();
    Sel().Reset();
    List().SelectEvery(1, &Sel());
    CDRect none;
    // With nothing selected Begin reports 0, and the drag that follows must leave the line where
    // it was.
    EXPECT_EQ(tool.Begin(doc_.get(), kCmdMoveResize), 0);
    Drag({150, 120}, {190, 100});
    EXPECT_TRUE(LineAt(0, {20, 20}, {60, 40}));
}

}  // namespace
}  // namespace tw::tools::testing
