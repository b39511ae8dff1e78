/*
 * Tests the correction that warps a raster pick so that chosen points land on given destinations.
 * A click sets a source and moves the tool to step 1, the next sets its destination and returns to
 * step 0; a right click or an empty input line then opens the pair list, whose OK runs the warp.
 * Three dots drawn into the raster serve as markers, and measuring their centres afterwards shows
 * where the warp took them. The pairs live in the tool's m_dlgList, which the tests read directly.
 * The raster engine entry can be replaced to make the warp fail.
 */
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <cmath>

#include "dialogs/warping_dialog.h"
#include "document/raster_layer.h"
#include "raster/raster_edit.h"
#include "support/modal_runner.h"
#include "tools/edit/edit_tools.h"
#include "tools/edit/multi_point_tool.h"
#include "tools/manager_fixture.h"

namespace tw::tools::testing {
namespace {

using dialogs::CDlgWarping;
using tw::testing::ScopedModalRunner;

// Stands in for the raster engine and fails the warp command alone. Other commands go to the real
// engine, so everything around the warp still works.
int FailingWarp(std::uint32_t command, void* handle) {
    if (command == REDIT_WARP) return 27;
    return RasterEdit(command, handle);
}

// Three dots inside a picked window, the tool started by its command.
class MultiPointTest : public ManagerTest {
protected:
    void SetUp() override {
        ManagerTest::SetUp();
        // The steps build on one another: the tools must be registered before the command can
        // start one, and the dots must be drawn before the window is picked, so that the pick
        // contains them.
        RegisterEditTools();
        OpenSheet();
        Manager();
        layer_ = doc_->GetActiveLayer();
        for (gdi::Point c : kDots) DrawRasterDot(layer_, c, 3);
        ASSERT_EQ(layer_->PickWindow({100, 100}, {700, 700}, 0), 1);
        layer_->UpdateSelectionFlag();
        ASSERT_NE(Start(kCmdMultiPointCorrection), nullptr);
    }
    void TearDown() override {
        // The engine entry is global. Clearing it here keeps a failing engine installed by one
        // test from reaching the next.
        raster_layer_testing::SetEngineEntry(nullptr);
        ManagerTest::TearDown();
    }
    COpMultiPtCorrect& Tool() { return static_cast<COpMultiPtCorrect&>(ManagerTest::Tool()); }
    dialogs::WarpingPairs& Pairs() { return Tool().m_dlgList; }

    // Mouse input at document points, the snapped point being p as the
    // mouse move before would have found it.
    void Track(const CDPoint& p, unsigned flags = 0) {
        Tool().m_ptSnap = p;
        Tool().OnTrackRaw(flags, Client(p), &View());
    }
    int Down(const CDPoint& p) {
        doc_->m_nSnapResult = kSnapMouse;
        // At step 1 the destination follows the mouse, so a move to p is sent before the press.
        // The snapped point is set again afterwards, so the press sees p whatever the tracking
        // left there.
        if (Tool().GetStep() == 1) Track(p);
        Tool().m_ptSnap = p;
        return Manager().OnLButtonDown(0, Client(p), &View());
    }
    // A double click arrives as an ordinary press followed by the double-click event, so the tool
    // has already taken p as a source when the second event comes.
    int DoubleClick(const CDPoint& p) {
        Down(p);
        Tool().m_ptSnap = p;
        return Manager().OnLButtonDblClk(0, Client(p), &View());
    }
    // Takes raster pixels, unlike Down, and converts them to document points. From step 0 it adds
    // one complete pair and ends at step 0 again.
    void Pair(gdi::Point from, gdi::Point to) {
        Down(Mm(from.x, from.y));
        Down(Mm(to.x, to.y));
    }
    // Each dot's pair moves it by d pixels.
    void PairsMovingDots(gdi::Point d) {
        for (gdi::Point c : kDots) Pair(c, {c.x + d.x, c.y + d.y});
    }
    ::testing::AssertionResult DotsAt(gdi::Point d, double factor = 1.0) {
        for (gdi::Point c : kDots) {
            const double x = c.x + d.x * factor, y = c.y + d.y * factor;
            const CDPoint m = BlackCentre(layer_, {static_cast<int>(x), static_cast<int>(y)}, 8);
            if (std::fabs(m.x - x) > 1.0 || std::fabs(m.y - y) > 1.0)
                return ::testing::AssertionFailure() << "dot from (" << c.x << ", " << c.y << ") is at (" << m.x
                                                     << ", " << m.y << "), not (" << x << ", " << y << ")";
        }
        return ::testing::AssertionSuccess();
    }

    // The dots and their shifted places, up to (620, 260) at twice the displacement, lie inside
    // the picked window (100, 100)-(700, 700).
    static constexpr gdi::Point kDots[3] = {{200, 200}, {600, 250}, {300, 600}};
    CRasterLayer* layer_ = nullptr;
};

TEST_F(MultiPointTest, ThreePairsMoveTheirDotsOntoTheirDestinations) {
    PairsMovingDots({10, 5});
    EXPECT_TRUE(AtStep(Tool(), 0, "移動点を指定", "移動点を指定してください。"));
    EXPECT_EQ(Pairs().m_nCount, 3);
    int shownRows = -1;
    ScopedModalRunner runner([&](ui::Dialog& d) {
        EXPECT_EQ(Tool().GetStep(), 2);
        shownRows = d.findChild<QTreeWidget*>(QString::number(CDlgWarping::kList))->topLevelItemCount();
        return ScopedModalRunner::PressOk(d);
    });
    // With no pair pending and pairs in the list, a right click opens the list at step 2 instead
    // of the context menu. After OK the list is emptied and the tool is ready at step 0 for a new
    // set.
    EXPECT_EQ(RightClick(), 1);
    EXPECT_EQ(shownRows, 3);
    EXPECT_TRUE(DotsAt({10, 5}));
    EXPECT_EQ(UndoKind(), document::UNDO_MULTIPOINT);
    EXPECT_EQ(Pairs().m_nCount, 0);
    EXPECT_EQ(Tool().GetStep(), 0);
    EXPECT_TRUE(managerHost_.menus.empty());
}

TEST_F(MultiPointTest, MagnificationTwoDoublesTheDisplacements) {
    PairsMovingDots({10, 5});
    const CDPoint firstSource = Pairs().m_ptOld[0];
    const CDPoint firstTarget = Pairs().m_ptNew[0];
    ScopedModalRunner runner([](ui::Dialog& d) {
        d.findChild<QLineEdit*>(QString::number(CDlgWarping::kScale))->setText("2");
        return ScopedModalRunner::PressOk(d);
    });
    RightClick();
    EXPECT_TRUE(DotsAt({10, 5}, 2.0));
    // The warp writes the magnified destination back into the pair. The list's count is reset
    // after OK, but its entries keep their values and can still be read here.
    const CDPoint stored = Pairs().m_ptNew[0];
    EXPECT_NEAR(stored.x - firstSource.x, 2 * (firstTarget.x - firstSource.x), 1e-9);
    EXPECT_NEAR(stored.y - firstSource.y, 2 * (firstTarget.y - firstSource.y), 1e-9);
}

TEST_F(MultiPointTest, ADoubleClickOnFreeSpaceAddsAFixedPoint) {
    const CDPoint p = Mm(300, 600);
    // The first press opens a pair at p and the double click closes it there. Source and
    // destination coincide, so the pair pins that spot of the picture in place.
    EXPECT_EQ(DoubleClick(p), 1);
    EXPECT_EQ(Pairs().m_nCount, 1);
    EXPECT_TRUE(SamePoint(Pairs().m_ptOld[0], p));
    EXPECT_TRUE(SamePoint(Pairs().m_ptNew[0], p));
    EXPECT_EQ(Tool().GetStep(), 0);
}

TEST_F(MultiPointTest, ADoubleClickNearASourceReopensItsPair) {
    const CDPoint s0 = Mm(200, 200), d0 = Mm(220, 210);
    Down(s0);
    Down(d0);
    Pair({600, 250}, {600, 250});
    // Within 3 client pixels of the first pair's source.
    gdi::Point near = Client(s0);
    near.x += 3;
    near.y -= 2;
    doc_->m_nSnapResult = kSnapMouse;
    // The snapped point and the mouse position differ here, which the DoubleClick helper cannot
    // express, so the events are sent by hand.
    Tool().m_ptSnap = s0;
    Manager().OnLButtonDown(0, near, &View());  // the double click's first click
    Manager().OnLButtonDblClk(0, near, &View());
    // The first pair has left the list and the second has moved up to index 0. The reopened pair
    // waits at index 1, not yet counted, with m_bReversed set to show that its ends are exchanged:
    // the old-point slot holds the destination for now.
    EXPECT_EQ(Pairs().m_nCount, 1);
    EXPECT_EQ(Tool().m_bReversed, 1);
    EXPECT_EQ(Tool().GetStep(), 1);
    // The destination stays; the source follows the cursor and is placed by the next click.
    EXPECT_TRUE(SamePoint(Pairs().m_ptOld[1], d0));
    const CDPoint s1 = Mm(190, 195);
    // Placing the source closes the pair and exchanges the ends back, so m_ptOld is the source
    // again. The reopened pair now stands last in the list.
    Down(s1);
    EXPECT_EQ(Pairs().m_nCount, 2);
    EXPECT_EQ(Tool().m_bReversed, 0);
    EXPECT_TRUE(SamePoint(Pairs().m_ptOld[1], s1));
    EXPECT_TRUE(SamePoint(Pairs().m_ptNew[1], d0));
}

TEST_F(MultiPointTest, CancelDiscardsEveryPairAndWarpsNothing) {
    const auto before = BlackPixels(layer_);
    PairsMovingDots({10, 5});
    ScopedModalRunner runner([](ui::Dialog& d) {
        d.OnCancel();
        return d.result();
    });
    RightClick();
    EXPECT_EQ(Pairs().m_nCount, 0);
    EXPECT_EQ(UndoKind(), 0);
    EXPECT_EQ(BlackPixels(layer_), before);
    EXPECT_EQ(Tool().GetStep(), 0);
}

TEST_F(MultiPointTest, TheOriginMoveListsRelativePointsAndWarpsAbsoluteOnes) {
    PairsMovingDots({10, 5});
    const CDPoint source = Pairs().m_ptOld[0];
    const CDPoint origin = Mm(100, 100);
    QString shown;
    int run = 0;
    ScopedModalRunner runner([&](ui::Dialog& d) {
        auto& dialog = static_cast<CDlgWarping&>(d);
        // The first run leaves through the move-origin button, the second through OK. Both happen
        // within one runner because the tool reopens the dialog itself once the origin has been
        // clicked.
        if (++run == 1) {
            dialog.findChild<QPushButton*>(QString::number(CDlgWarping::kMoveOrigin))->click();
            return d.result();
        }
        shown = dialog.findChild<QTreeWidget*>(QString::number(CDlgWarping::kList))->topLevelItem(0)->text(1);
        return ScopedModalRunner::PressOk(d);
    });
    RightClick();
    EXPECT_EQ(Tool().m_bOriginPending, 1);
    EXPECT_EQ(Pairs().m_nCount, 3);
    // While the origin is pending a click supplies the origin instead of starting a new pair, so
    // the count stays at 3 and the dialog opens again.
    Down(origin);
    EXPECT_EQ(run, 2);
    // The list shows points relative to the origin with y counting upwards. The first source lies
    // right of and below the origin, so its x is shown positive and its y negative. The warp below
    // still uses the absolute points.
    EXPECT_EQ(shown, QString::asprintf("%f, %f", source.x - origin.x, -(source.y - origin.y)));
    EXPECT_TRUE(DotsAt({10, 5}));
    EXPECT_EQ(Tool().m_bOriginPending, 0);
}

TEST_F(MultiPointTest, TwentyPairsTakeNoMoreClicks) {
    // Fills the list to its limit of 20. The next press must not even open a pair, so the tool
    // stays at step 0.
    for (int i = 0; i < 20; ++i) Pair({150 + 20 * i, 800}, {150 + 20 * i, 810});
    ASSERT_EQ(Pairs().m_nCount, 20);
    Down(Mm(900, 900));
    EXPECT_EQ(Tool().GetStep(), 0);
    EXPECT_EQ(Pairs().m_nCount, 20);
}

TEST_F(MultiPointTest, AFailingWarpLeavesNoRecord) {
    // Installed after SetUp, so the dots and the pick were made with the real engine.
    raster_layer_testing::SetEngineEntry(FailingWarp);
    const auto before = BlackPixels(layer_);
    PairsMovingDots({10, 5});
    ScopedModalRunner runner([](ui::Dialog& d) { return ScopedModalRunner::PressOk(d); });
    RightClick();
    // A failed warp must leave neither an undo record nor a changed pixel.
    EXPECT_EQ(UndoKind(), 0);
    EXPECT_EQ(BlackPixels(layer_), before);
}

TEST_F(MultiPointTest, RightClicksDropThePendingPairThenReachTheMenu) {
    Down(Mm(200, 200));
    EXPECT_TRUE(AtStep(Tool(), 1, "移動先点を指定", "移動先点を指定してください。"));
    // A right click first drops a pending source. With no pending point and an empty list there is
    // nothing left for the tool to handle, and the next one reaches the context menu.
    EXPECT_EQ(RightClick(), 1);
    EXPECT_EQ(Tool().GetStep(), 0);
    EXPECT_EQ(Pairs().m_nCount, 0);
    EXPECT_TRUE(managerHost_.menus.empty());
    RightClick();
    EXPECT_EQ(managerHost_.menus.size(), 1u);
}

TEST_F(MultiPointTest, TypedPointsActAsClicksAndAnEmptyLineOpensTheList) {
    Type("10,20");
    Type("12,21");
    EXPECT_EQ(Pairs().m_nCount, 1);
    // Typed y counts up from the foot of the 254 mm sheet.
    EXPECT_TRUE(Near(Pairs().m_ptNew[0], {12, 254 - 21}, 1e-9));
    ScopedModalRunner runner([](ui::Dialog& d) {
        d.OnCancel();
        return d.result();
    });
    // An empty line at step 0 acts like the right click and opens the list; cancelling it discards
    // the typed pair.
    Type("");
    EXPECT_EQ(runner.runs, 1);
    EXPECT_EQ(Pairs().m_nCount, 0);
}

// Esc after the correction ends the tool and releases the pick the warp
// left, but keeps the correction's undo: アンドゥ takes the dots back.
TEST_F(MultiPointTest, EscKeepsTheCorrectionsUndo) {
    // Asks the document for a command's state the way a menu would, without executing it.
    auto enabled = [this](int id) {
        document::CmdState state;
        doc_->OnCmdMsg(id, document::kCmdUpdate, &state);
        return state.enabled;
    };
    doc_->m_bVectorMode = 0;
    PairsMovingDots({10, 5});
    {
        ScopedModalRunner runner([](ui::Dialog& d) { return ScopedModalRunner::PressOk(d); });
        RightClick();
    }
    ASSERT_TRUE(DotsAt({10, 5}));
    ASSERT_TRUE(enabled(57643));
    doc_->OnCmdMsg(33482, document::kCmdExecute);  // Esc
    // The layer is fetched again after each command, so the dots are measured on the document's
    // current layer and not through an earlier pointer.
    layer_ = doc_->GetActiveLayer();
    EXPECT_TRUE(DotsAt({10, 5}));
    ASSERT_TRUE(enabled(57643));
    doc_->OnCmdMsg(57643, document::kCmdExecute);
    layer_ = doc_->GetActiveLayer();
    EXPECT_TRUE(DotsAt({0, 0}));
}

}  // namespace
}  // namespace tw::tools::testing
