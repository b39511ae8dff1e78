/*
 * Draws four raster dots, picks them and runs the three-point correction from clicks: a point and
 * its target, three times over. The third pair sets off the warp, with no command in between. Dots
 * are located by the centre of their black pixels, to within 1 pixel, while undo and redo have to
 * match the earlier pixels exactly.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "document/raster_layer.h"
#include "platform/ui/command.h"
#include "tools/edit/correction_tools.h"
#include "tools/edit/edit_tools.h"
#include "tools/manager_fixture.h"

namespace tw::tools::testing {
namespace {

// Three dots (and one at their centroid) inside a picked window.
class ThreePointTest : public ManagerTest {
protected:
    void SetUp() override {
        ManagerTest::SetUp();
        RegisterEditTools();
        OpenSheet();
        Manager();
        layer_ = doc_->GetActiveLayer();
        for (gdi::Point c : kDots) DrawRasterDot(layer_, c, 3);
        DrawRasterDot(layer_, kCentroid, 3);
        ASSERT_EQ(layer_->PickWindow({100, 100}, {700, 700}, 0), 1);
        layer_->UpdateSelectionFlag();
        ASSERT_TRUE(layer_->HasSelection());
    }
    bool Enabled(int id) {
        ui::CmdUI ui(id);
        Manager().OnUpdateCommand(ui);
        return ui.Enabled();
    }
    // The three pairs, each dot moved by d pixels.
    void Correct(gdi::Point d) {
        Start(kCmdThreePointCorrection);
        for (gdi::Point c : kDots) {
            Click(Mm(c.x, c.y));
            Click(Mm(c.x + d.x, c.y + d.y));
        }
    }
    static constexpr gdi::Point kDots[3] = {{200, 200}, {600, 250}, {300, 600}};
    // (200 + 600 + 300) / 3 = 366.7 and (200 + 250 + 600) / 3 = 350, rounded to whole pixels.
    static constexpr gdi::Point kCentroid = {367, 350};
    CRasterLayer* layer_ = nullptr;
};

TEST_F(ThreePointTest, PairsOfEqualEndsKeepThePick) {
    const auto before = BlackPixels(layer_);
    Correct({0, 0});
    EXPECT_EQ(UndoKind(), document::UNDO_THREE_POINT);
    for (gdi::Point c : kDots) {
        const CDPoint m = BlackCentre(layer_, c, 8);
        EXPECT_LE(std::fabs(m.x - c.x), 1.0);
        EXPECT_LE(std::fabs(m.y - c.y), 1.0);
    }
    // Equal counts are asked for, not equal sets: single pixels may shift, as the tolerance above
    // allows.
    EXPECT_EQ(BlackPixels(layer_).size(), before.size());
}

TEST_F(ThreePointTest, TheCentroidMovesWithThePairsAndUndoRestores) {
    const auto before = BlackPixels(layer_);
    Correct({10, 0});
    EXPECT_TRUE(AtStep(Tool(), 0, "移動点を指定", "移動点を指定してください。"));
    // This dot is in no pair, so its shift by 10 shows that the warp also moves what lies between
    // the points.
    const CDPoint moved = BlackCentre(layer_, {kCentroid.x + 10, kCentroid.y}, 8);
    EXPECT_LE(std::fabs(moved.x - (kCentroid.x + 10)), 1.0);
    EXPECT_LE(std::fabs(moved.y - kCentroid.y), 1.0);
    const auto warped = BlackPixels(layer_);
    ASSERT_TRUE(Store().Undo());
    EXPECT_EQ(BlackPixels(doc_->GetActiveLayer()), before);
    ASSERT_TRUE(Store().Redo());
    EXPECT_EQ(BlackPixels(doc_->GetActiveLayer()), warped);
}

// Esc after the correction ends the tool and releases the pick the warp
// left, but keeps the correction's undo: アンドゥ takes the dots back.
TEST_F(ThreePointTest, EscKeepsTheCorrectionsUndo) {
    doc_->m_bVectorMode = 0;
    const auto before = BlackPixels(layer_);
    Correct({10, 0});
    const auto warped = BlackPixels(layer_);
    doc_->OnCmdMsg(33482, document::kCmdExecute);  // Esc
    // Fetched again after Esc, so the checks look at whichever layer is active then and not at a
    // pointer from before.
    layer_ = doc_->GetActiveLayer();
    layer_->UpdateSelectionFlag();
    EXPECT_FALSE(layer_->HasSelection());
    EXPECT_EQ(BlackPixels(layer_), warped);
    ASSERT_EQ(UndoKind(), document::UNDO_THREE_POINT);
    ASSERT_TRUE(Store().Undo());
    EXPECT_EQ(BlackPixels(doc_->GetActiveLayer()), before);
}

TEST_F(ThreePointTest, ARightClickDropsThePendingPair) {
    Start(kCmdThreePointCorrection);
    Click(Mm(200, 200));
    EXPECT_TRUE(AtStep(Tool(), 1, "移動先点を指定", "移動先点を指定してください。"));
    // Only the first half of a pair has been given; the right click discards it without opening a
    // menu.
    RightClick();
    EXPECT_EQ(Tool().GetStep(), 0);
    EXPECT_TRUE(managerHost_.menus.empty());
    EXPECT_EQ(static_cast<COp3PtCorrect&>(Tool()).m_nPairs, 0);
}

TEST_F(ThreePointTest, EnabledOnlyWithAPick) {
    EXPECT_TRUE(Enabled(kCmdThreePointCorrection));
    // No tool is started here: the command's state follows the layer's selection alone.
    layer_->DeselectAll();
    layer_->UpdateSelectionFlag();
    EXPECT_FALSE(Enabled(kCmdThreePointCorrection));
}

}  // namespace
}  // namespace tw::tools::testing
