/*
 * Checks the two corrections that turn a raster layer until the line through two clicked points is
 * level or upright. The tests draw a slanted line in black pixels, click two points on it and read
 * back which rows or columns the black pixels cover. Where an image must stay or come back
 * unchanged, the whole pixel lists are compared. Undo is tried both on the store and through the
 * document's commands, which also shows when it is meant to be unavailable.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "tools/manager_fixture.h"
#include "document/raster_layer.h"
#include "tools/edit/correction_tools.h"
#include "tools/edit/edit_tools.h"

namespace tw::tools::testing {
namespace {

// The sheet with a 3 px line from (100, 100) to (1100, 150) px on every
// layer asked for.
class DeskewTest : public ManagerTest {
protected:
    void SetUp() override {
        ManagerTest::SetUp();
        RegisterEditTools();
        OpenSheet();
        Manager();
    }
    void LineOn(CRasterLayer* layer) { DrawRasterLine(layer, {100, 100}, {1100, 150}, 3); }
    // The first and last row holding black pixels.
    static std::pair<int, int> Rows(const CRasterLayer* layer) {
        // The pixels are (column, row) pairs listed row by row, so the first and last of them give
        // the row range. An empty image gives -1, which fails the lower bounds in the tests
        // instead of passing unnoticed.
        const auto black = BlackPixels(layer);
        if (black.empty()) return {-1, -1};
        return {black.front().second, black.back().second};
    }
};

// The first point stays in place. A 3 px line levelled about (100, 100) covers rows 99 to 101;
// picked from the other end it turns about (1100, 150) and covers 149 to 151.
TEST_F(DeskewTest, HorizontalCorrectionLevelsTheLineAboutTheFirstPoint) {
    struct Case {
        const char* name;
        gdi::Point first, second;
        int top, bottom;  // the rows the level line covers
    };
    const Case cases[] = {
        {"left to right", {100, 100}, {1100, 150}, 99, 101},
        {"right to left", {1100, 150}, {100, 100}, 149, 151},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case turns the image, so the next needs a fresh sheet, and the layer must be
        // fetched from it afterwards.
        OpenSheet();
        Manager();
        CRasterLayer* layer = doc_->GetActiveLayer();
        LineOn(layer);
        ASSERT_NE(Start(kCmdHorizontalCorrection), nullptr);
        EXPECT_EQ(Tool().GetToolName(), "水平補正");
        Click(Mm(c.first.x, c.first.y));
        EXPECT_TRUE(AtStep(Tool(), 1, "２点目を指定", "２点目を指定してください。"));
        Click(Mm(c.second.x, c.second.y));
        EXPECT_TRUE(AtStep(Tool(), 0, "１点目を指定", "１点目を指定してください。"));
        const auto rows = Rows(layer);
        EXPECT_GE(rows.first, c.top);
        // The source line's stair steps (one each 20 columns) may land one
        // row lower after resampling; the rest of the line lies in the band.
        EXPECT_LE(rows.second, c.bottom + 1);
        const auto black = BlackPixels(layer);
        const auto below = std::count_if(black.begin(), black.end(), [&](auto p) { return p.second > c.bottom; });
        // Falling 50 rows over 1000 columns, the drawn line consists of 51 level runs, so one
        // stray pixel is allowed for each run.
        EXPECT_LE(below, 51);
        EXPECT_EQ(UndoKind(), document::UNDO_STRAIGHTEN);
    }
}

TEST_F(DeskewTest, VerticalCorrectionStandsTheLineUp) {
    CRasterLayer* layer = doc_->GetActiveLayer();
    DrawRasterLine(layer, {300, 100}, {350, 1100}, 1);
    Start(kCmdVerticalCorrection);
    EXPECT_EQ(Tool().GetToolName(), "垂直補正");
    // The lower point is clicked first, so the line must end up on column 350, with two columns
    // allowed on either side.
    Click(Mm(350, 1100));
    Click(Mm(300, 100));
    const auto black = BlackPixels(layer);
    ASSERT_FALSE(black.empty());
    // Pairs compare by column first, so these are the leftmost and rightmost pixels although the
    // list is ordered by row.
    const auto [lo, hi] = std::minmax_element(black.begin(), black.end());
    EXPECT_GE(lo->first, 348);
    EXPECT_LE(hi->first, 352);
}

TEST_F(DeskewTest, UndoRestoresTheImageAndRedoTurnsItAgain) {
    CRasterLayer* layer = doc_->GetActiveLayer();
    LineOn(layer);
    const auto before = BlackPixels(layer);
    // Turning may change the size of the raster, so undo is checked for the size as well as the
    // pixels.
    const int columns = layer->m_hCurrent->columns, rows = layer->m_hCurrent->rows;
    Start(kCmdHorizontalCorrection);
    Click(Mm(100, 100));
    Click(Mm(1100, 150));
    const auto turned = BlackPixels(layer);
    // Without this check, a correction that did nothing would also pass the comparison after undo.
    ASSERT_NE(turned, before);
    ASSERT_TRUE(Store().Undo());
    // The layer is fetched again so that the checks read what the document holds after undo, not a
    // pointer taken before it.
    layer = doc_->GetActiveLayer();
    EXPECT_EQ(layer->m_hCurrent->columns, columns);
    EXPECT_EQ(layer->m_hCurrent->rows, rows);
    EXPECT_EQ(BlackPixels(layer), before);
    ASSERT_TRUE(Store().Redo());
    EXPECT_EQ(BlackPixels(doc_->GetActiveLayer()), turned);
}

// Esc after a correction, which leaves nothing picked, keeps the correction's
// undo: アンドゥ stays on and takes the raster back. A pick that Esc removes
// still empties the store.
TEST_F(DeskewTest, EscAfterACorrectionKeepsItsUndo) {
    // Asks the document for a command's state by the update route, without running it. In this
    // test 57643 takes the correction back and 57644 is the command that becomes available after
    // that.
    auto enabled = [this](int id) {
        document::CmdState state;
        doc_->OnCmdMsg(id, document::kCmdUpdate, &state);
        return state.enabled;
    };
    for (int id : {kCmdHorizontalCorrection, kCmdVerticalCorrection}) {
        SCOPED_TRACE(id);
        OpenSheet();
        Manager();
        doc_->m_bVectorMode = 0;
        CRasterLayer* layer = doc_->GetActiveLayer();
        LineOn(layer);
        const auto before = BlackPixels(layer);
        Start(id);
        Click(Mm(100, 100));
        Click(Mm(1100, 150));
        ASSERT_NE(BlackPixels(layer), before);
        doc_->OnCmdMsg(33482, document::kCmdExecute);  // Esc
        ASSERT_TRUE(enabled(57643));
        doc_->OnCmdMsg(57643, document::kCmdExecute);
        EXPECT_EQ(BlackPixels(doc_->GetActiveLayer()), before);
        EXPECT_TRUE(enabled(57644));
    }
    Start(kCmdHorizontalCorrection);
    Click(Mm(100, 100));
    Click(Mm(1100, 150));
    // The window covers the start of the levelled line, so this time Esc has a pick to remove, and
    // the undo of the correction goes with it.
    doc_->GetActiveLayer()->PickWindow({0, 0}, {500, 500}, 0);
    doc_->OnCmdMsg(33482, document::kCmdExecute);
    EXPECT_FALSE(enabled(57643));
}

// The second points share the column, the row or both with the first. Each is refused by both
// corrections, and the tool waits at step 1, so another second point can follow without clicking
// the first one again.
TEST_F(DeskewTest, APairOnOneRowOrColumnIsRefused) {
    CRasterLayer* layer = doc_->GetActiveLayer();
    LineOn(layer);
    const auto before = BlackPixels(layer);
    for (int id : {kCmdHorizontalCorrection, kCmdVerticalCorrection}) {
        Start(id);
        Click(Mm(100, 100));
        for (const CDPoint& second : {Mm(100, 150), Mm(1100, 100), Mm(100, 100)}) {
            Click(second);
            EXPECT_EQ(Tool().GetStep(), 1);
        }
        EXPECT_EQ(UndoKind(), 0);
        EXPECT_EQ(BlackPixels(layer), before);
    }
}

// With three layers, the two visible ones are turned by the same pair of points and the hidden one
// keeps its pixels. No undo is offered for this, unlike the correction of a single layer.
TEST_F(DeskewTest, SeveralLayersTurnTheVisibleOnesAndLeaveNothingToUndo) {
    ASSERT_EQ(doc_->AddLayer("", 0, 0), 1);
    ASSERT_EQ(doc_->AddLayer("", 0, 0), 1);
    for (int i = 0; i < 3; ++i) LineOn(doc_->GetLayer(i));
    const auto before = BlackPixels(doc_->GetLayer(1));
    // Clears the lowest bit only, which hides the middle layer and leaves its other flags as they
    // are.
    doc_->GetLayer(1)->m_nVisible &= ~1;
    Start(kCmdHorizontalCorrection);
    Click(Mm(100, 100));
    Click(Mm(1100, 150));
    for (int i : {0, 2}) {
        const auto rows = Rows(doc_->GetLayer(i));
        EXPECT_GE(rows.first, 98) << "layer " << i;
        EXPECT_LE(rows.second, 102) << "layer " << i;
    }
    EXPECT_EQ(BlackPixels(doc_->GetLayer(1)), before);
    EXPECT_FALSE(Store().CanUndo());
}

TEST_F(DeskewTest, RightClicksAndTypedPoints) {
    Start(kCmdHorizontalCorrection);
    RightClick({50, 50});
    EXPECT_EQ(managerHost_.menus.size(), 1u);  // not the tool's: the manager's menu
    Click({10, 10});
    RightClick({50, 50});
    EXPECT_EQ(Tool().GetStep(), 0);
    EXPECT_EQ(managerHost_.menus.size(), 1u);
    Type("10,20");
    EXPECT_EQ(Tool().GetStep(), 1);
    // The text cannot be read as a point, so an error is shown in the input bar and the first
    // point typed before it is kept.
    Type("10,x");
    EXPECT_EQ(Tool().GetStep(), 1);
    EXPECT_FALSE(host_.bar.errors.empty());
}

TEST_F(DeskewTest, FeedbackIsTheRubberBandAtStepOneOnly) {
    Start(kCmdHorizontalCorrection);
    View().record = true;
    Move({20, 20});
    EXPECT_TRUE(View().recorded.empty());
    Click({10, 10});
    // The click itself may draw, so its output is dropped and only the move is judged.
    View().recorded.clear();
    Move({40, 30});
    EXPECT_FALSE(View().recorded.empty());
}

}  // namespace
}  // namespace tw::tools::testing
