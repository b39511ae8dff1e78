/*
 * Exercises the commands that pick black pixels out of the current image into the selection.
 * StartPick opens a phase, pick steps move pixels between the two images, and commands such as
 * cancel or the end of a speckle filter close it and decide where the pixels go. Most checks
 * compare sets of black pixels with expected rectangles; some compare image pointers, because
 * certain steps exchange whole images instead of copying. The phase state in Engine(), such as the
 * mode and the step count, decides which commands are accepted, so the order of calls is part of
 * each test.
 */
#include <gtest/gtest.h>

#include "engine_fixture.h"
#include "raster/edit_records.h"

using namespace engine_test;
using tw::raster::Engine;

namespace {

class SelectCommands : public EngineTest {};

TEST_F(SelectCommands, RemoveBeforeAnyCountedStepGives18) {
    Create(100, 80);
    Fill(Cur(), 10, 10, 19, 19);
    Pixels before = Black(Cur());
    StartPick();
    EXPECT_EQ(Cmd(REDIT_REMOVE), 18);
    // A step that finds nothing is not counted either.
    reditLinePick none{{40, 60, 90, 60}, {}, 0};
    EXPECT_EQ(Cmd(REDIT_LINE, &none), 7);
    EXPECT_EQ(Cmd(REDIT_REMOVE), 18);
    EXPECT_EQ(Black(Cur()), before);
    EXPECT_TRUE(Black(Sel()).empty());
    // A refused switch leaves the phase in add mode, so picking can simply go on.
    EXPECT_EQ(Engine().pickMode, tw::raster::kModeAdd);
}

TEST_F(SelectCommands, WindowPickLiftsPixelsAndASecondPickAddsNothing) {
    Create(100, 80);
    Fill(Cur(), 10, 10, 29, 19);
    StartPick();
    // The right edge 19.6 reaches column 20, so columns 10 to 20 are lifted and 21 to 29 stay.
    // Repeating the window finds nothing new but still succeeds and counts, which makes pickCount
    // 2.
    ASSERT_EQ(PickWindow(5, 5, 19.6, 30), 0);
    EXPECT_EQ(Black(Sel()), Rect(10, 10, 20, 19));
    EXPECT_EQ(Black(Cur()), Rect(21, 10, 29, 19));
    ASSERT_EQ(PickWindow(5, 5, 19.6, 30), 0);
    EXPECT_EQ(Black(Sel()), Rect(10, 10, 20, 19));
    EXPECT_EQ(Engine().pickCount, 2);
}

TEST_F(SelectCommands, RemoveModeGivesPixelsBackAndAddRestoresTheSlots) {
    Create(100, 80);
    Fill(Cur(), 10, 10, 29, 19);
    TPicture* raster = Cur();
    StartPick();
    ASSERT_EQ(PickWindow(0, 0, 99, 79), 0);
    ASSERT_EQ(Cmd(REDIT_REMOVE), 0);
    // In remove mode the pick works the other way round: columns 20 to 29 return to the raster and
    // 10 to 19 stay selected.
    ASSERT_EQ(PickWindow(20, 0, 99, 79), 0);
    ASSERT_EQ(Cmd(REDIT_ADD), 0);
    // Compares the pointer, not the pixels: after returning to add mode the original image object
    // must be back in its place.
    EXPECT_EQ(Cur(), raster);
    EXPECT_EQ(Black(Cur()), Rect(20, 10, 29, 19));
    EXPECT_EQ(Black(Sel()), Rect(10, 10, 19, 19));
}

// Each step, undone and redone: the images after two REDIT_UNPICKs equal
// those after the step, and after one those before it.
TEST_F(SelectCommands, UnpickUndoesAndRedoesTheLastStep) {
    struct Case {
        const char* name;
        bool remove;
    };
    for (Case c : {Case{"add", false}, Case{"remove", true}}) {
        SCOPED_TRACE(c.name);
        Create(120, 90);
        Fill(Cur(), 10, 10, 49, 39);
        Fill(Cur(), 70, 50, 79, 59);
        StartPick();
        // The add case first lifts columns 10 to 29 and the remove case lifts everything. The
        // second window then moves the rest of the large block and the small block, out of the
        // raster or back into it.
        ASSERT_EQ(PickWindow(0, 0, c.remove ? 119 : 29, 89), 0);
        if (c.remove) {
            ASSERT_EQ(Cmd(REDIT_REMOVE), 0);
        }
        Pixels cur0 = Black(Engine().images[0]), sel0 = Black(Engine().images[1]);
        ASSERT_EQ(PickWindow(30, 0, 119, 89), 0);
        Pixels cur1 = Black(Engine().images[0]), sel1 = Black(Engine().images[1]);
        // Without a visible change by the step, the undo checks below would pass even if
        // REDIT_UNPICK did nothing.
        ASSERT_NE(cur1, cur0);
        ASSERT_EQ(Cmd(REDIT_UNPICK), 0);
        EXPECT_EQ(Black(Engine().images[0]), cur0);
        EXPECT_EQ(Black(Engine().images[1]), sel0);
        ASSERT_EQ(Cmd(REDIT_UNPICK), 0);
        EXPECT_EQ(Black(Engine().images[0]), cur1);
        EXPECT_EQ(Black(Engine().images[1]), sel1);
    }
}

TEST_F(SelectCommands, UnpickAfterASegmentPickGives17) {
    Create(120, 90);
    Fill(Cur(), 10, 40, 99, 42);
    StartPick();
    reditPointPick p{{50, 41}, 1};
    ASSERT_EQ(Cmd(REDIT_PICK_SEGMENT, &p), 0);
    EXPECT_FALSE(Black(Sel()).empty());
    Pixels sel = Black(Sel());
    // A segment pick cannot be undone in this way: the command returns 17 and the selection keeps
    // its pixels.
    EXPECT_EQ(Cmd(REDIT_UNPICK), 17);
    EXPECT_EQ(Black(Sel()), sel);
}

TEST_F(SelectCommands, ObjectPickTakesTheConnectedObject) {
    Create(100, 80);
    Fill(Cur(), 10, 10, 19, 19);
    Fill(Cur(), 40, 10, 49, 19);
    StartPick();
    gPoint at{12, 12};
    ASSERT_EQ(Cmd(REDIT_OBJECT, &at), 0);
    EXPECT_EQ(Black(Sel()), Rect(10, 10, 19, 19));
    EXPECT_EQ(Black(Cur()), Rect(40, 10, 49, 19));
}

TEST_F(SelectCommands, InsideLeavesCrossingObjectsAndCrossingTakesThem) {
    for (std::uint32_t cmd : {REDIT_INSIDE, REDIT_CROSSING}) {
        SCOPED_TRACE(cmd);
        Create(120, 90);
        Fill(Cur(), 20, 20, 29, 29);  // inside the window
        Fill(Cur(), 55, 20, 69, 29);  // across its right edge
        Fill(Cur(), 90, 70, 99, 79);  // outside
        StartPick();
        gExtents w{10, 10, 60, 40};
        ASSERT_EQ(Cmd(cmd, &w), 0);
        Pixels want = Rect(20, 20, 29, 29);
        // A crossing pick takes the whole object, including its columns 61 to 69 beyond the
        // window's edge at 60; an inside pick leaves the same object whole in the raster.
        if (cmd == REDIT_CROSSING) want = Union(want, Rect(55, 20, 69, 29));
        EXPECT_EQ(Black(Sel()), want);
        EXPECT_EQ(Black(Cur()).count({95, 75}), 1u);
    }
}

TEST_F(SelectCommands, LinePickLeavesACrossingLineWholeInTheRaster) {
    Create(200, 120);
    Fill(Cur(), 10, 59, 189, 61);   // the line picked, 3 pixels wide
    Fill(Cur(), 100, 10, 102, 109);  // a line crossing it
    StartPick();
    // The record also carries the result: it goes in with a width of 0 and comes back with the
    // fitted line and the measured width.
    reditLinePick r{{10, 60, 189, 60}, {}, 0};
    ASSERT_EQ(Cmd(REDIT_LINE, &r), 0);
    EXPECT_NEAR(r.width, 3, 1);
    EXPECT_NEAR(r.fitted.y1, 60, 1);
    Pixels sel = Black(Sel()), cur = Black(Cur());
    EXPECT_TRUE(sel.count({50, 60}) && !cur.count({50, 60}));
    // Beside the picked line the crossing line stays whole in the raster, and
    // its pixels inside the fitted band are selected as well.
    int inBoth = 0;
    for (int y = 10; y <= 109; ++y) {
        // In these rows the two lines overlap, so the pixels belong to the picked line as well and
        // are left out of the check.
        if (y >= 59 && y <= 61) continue;
        EXPECT_TRUE(cur.count({101, y})) << y;
        inBoth += sel.count({101, y}) && cur.count({101, y});
    }
    EXPECT_GE(inBoth, 1);
    EXPECT_FALSE(sel.count({101, 20}));
}

TEST_F(SelectCommands, CancelPutsBackAndPreviousLiftsTheSelectionAgain) {
    Create(100, 80);
    Fill(Cur(), 10, 10, 29, 19);
    Pixels all = Black(Cur());
    StartPick();
    ASSERT_EQ(PickWindow(0, 0, 19, 79), 0);
    ASSERT_EQ(Cmd(REDIT_CANCEL), 0);
    EXPECT_EQ(Black(Cur()), all);
    // Cancelling restores the raster but keeps the selected pixels, so columns 10 to 19 are now in
    // both images. REDIT_PREVIOUS uses that copy to clear them from the raster again.
    EXPECT_EQ(Black(Sel()), Rect(10, 10, 19, 19));
    StartPick();
    ASSERT_EQ(Cmd(REDIT_PREVIOUS), 0);
    EXPECT_EQ(Black(Cur()), Rect(20, 10, 29, 19));
    EXPECT_EQ(Black(Sel()), Rect(10, 10, 19, 19));
    // A second REDIT_PREVIOUS in the same phase has nothing further to lift and returns 15.
    EXPECT_EQ(Cmd(REDIT_PREVIOUS), 15);
    // Undoing the previous-selection step puts it back; redoing lifts it again.
    ASSERT_EQ(Cmd(REDIT_UNPICK), 0);
    EXPECT_EQ(Black(Cur()), all);
    ASSERT_EQ(Cmd(REDIT_UNPICK), 0);
    EXPECT_EQ(Black(Cur()), Rect(20, 10, 29, 19));
    EXPECT_EQ(Black(Sel()), Rect(10, 10, 19, 19));
}

TEST_F(SelectCommands, WholeImagePickedIsHandedBackByExchange) {
    Create(100, 80);
    Fill(Cur(), 10, 10, 29, 19);
    TPicture* raster = Cur();
    TPicture* selection = Sel();
    StartPick();
    ASSERT_EQ(PickWindow(0, 0, 99, 79), 0);
    ASSERT_EQ(Cmd(REDIT_CANCEL), 0);
    // With everything picked, the selection already equals the full raster, so the two images
    // change places instead of being merged. A pointer to either one held across the cancel
    // therefore names the other role afterwards.
    EXPECT_EQ(Cur(), selection);
    EXPECT_EQ(Sel(), raster);
    EXPECT_TRUE(Engine().wholePrevious);
    StartPick();
    ASSERT_EQ(Cmd(REDIT_PREVIOUS), 0);
    EXPECT_EQ(Cur(), raster);
    EXPECT_EQ(Sel(), selection);
    // Undone and redone by exchanging again.
    ASSERT_EQ(Cmd(REDIT_UNPICK), 0);
    EXPECT_EQ(Cur(), selection);
    EXPECT_EQ(Black(Cur()), Rect(10, 10, 29, 19));
    ASSERT_EQ(Cmd(REDIT_UNPICK), 0);
    EXPECT_EQ(Cur(), raster);
}

TEST_F(SelectCommands, PreviousOfAnEmptySelectionGives14) {
    Create(64, 64);
    StartPick();
    EXPECT_EQ(Cmd(REDIT_PREVIOUS), 14);
    EXPECT_EQ(Engine().pickCount, 0);
}

TEST_F(SelectCommands, AllMarksEverythingUntilTheNextCommandUsesIt) {
    Create(100, 80);
    Fill(Cur(), 10, 10, 29, 19);
    StartPick();
    // Nothing moves yet; the actual lifting is left to the next command, here the cancel.
    ASSERT_EQ(Cmd(REDIT_ALL), 0);
    EXPECT_EQ(Black(Cur()), Rect(10, 10, 29, 19));  // only marked
    EXPECT_EQ(Engine().lastPickCommand, static_cast<std::uint32_t>(REDIT_ALL));
    ASSERT_EQ(Cmd(REDIT_CANCEL), 0);
    // Everything went into the selection and was handed back by exchange.
    EXPECT_TRUE(Engine().wholePrevious);
    EXPECT_EQ(Black(Cur()), Rect(10, 10, 29, 19));
}

TEST_F(SelectCommands, SpeckleFilterPicksOnlySmallObjectsAndEndRemovesThem) {
    Create(100, 80);
    Fill(Cur(), 10, 10, 11, 11);  // speckle
    Fill(Cur(), 30, 30, 59, 49);  // large
    // The record gives height before width: 500 is held to the 80 rows of the image and 3000 to
    // its 100 columns.
    reditSpeckle big{500, 3000, 1};
    ASSERT_EQ(Cmd(REDIT_SPECKLE, &big), 0);
    EXPECT_EQ(Engine().speckleHeight, 80);  // held to the image
    EXPECT_EQ(Engine().speckleWidth, 100);
    ASSERT_EQ(Cmd(REDIT_CANCEL), 0);
    // With a limit of 3 by 3 the 2 x 2 speck is picked, while the block of 30 x 20 stays in the
    // raster.
    reditSpeckle sp{3, 3, 1};
    ASSERT_EQ(Cmd(REDIT_SPECKLE, &sp), 0);
    EXPECT_TRUE(Engine().phaseOpen && Engine().cutPhase);
    ASSERT_EQ(PickWindow(0, 0, 99, 79), 0);
    EXPECT_EQ(Black(Sel()), Rect(10, 10, 11, 11));
    ASSERT_EQ(Cmd(REDIT_SPECK_END), 0);
    EXPECT_EQ(Black(Cur()), Rect(30, 30, 59, 49));
    EXPECT_TRUE(Black(Sel()).empty());
    // Ending the filter erases the specks for good as far as the phase is concerned, but the
    // result is still one undoable edit.
    ASSERT_EQ(Cmd(REDIT_UNDO), 0);
    EXPECT_EQ(Black(Cur()), Union(Rect(10, 10, 11, 11), Rect(30, 30, 59, 49)));
}

TEST_F(SelectCommands, EntityPickLeavesTheLineInWorkImageAForTheCaller) {
    Create(200, 120);
    Fill(Cur(), 10, 59, 189, 61);
    StartPick(REDIT_PICK_ENT);
    reditLinePick r{{10, 60, 189, 60}, {}, 0};
    ASSERT_EQ(Cmd(REDIT_LINE, &r), 0);
    EXPECT_TRUE(Black(Sel()).empty());
    // An entity pick takes the line out of the raster without filling the selection; the pixels
    // wait in work image A until a command such as REDIT_ERASE settles them.
    Pixels held = Black(Engine().workA());
    EXPECT_TRUE(held.count({100, 60}));
    EXPECT_FALSE(Black(Cur()).count({100, 60}));
    ASSERT_EQ(Cmd(REDIT_ERASE), 0);
    EXPECT_FALSE(Black(Cur()).count({100, 60}));
    ASSERT_EQ(Cmd(REDIT_UNDO), 0);
    EXPECT_TRUE(Black(Cur()).count({100, 60}));
}

TEST_F(SelectCommands, PolygonAndPolylinePicks) {
    Create(100, 80);
    Fill(Cur(), 10, 10, 49, 49);
    Fill(Cur(), 70, 10, 79, 19);
    StartPick();
    gPoint tri[3] = {{0, 0}, {40, 0}, {0, 40}};
    gPgon polygon{{0, 0, 40, 40}, 3, 0, 0, tri};
    ASSERT_EQ(Cmd(REDIT_POLYGON, &polygon), 0);
    Pixels sel = Black(Sel());
    EXPECT_TRUE(sel.count({12, 12}) && !sel.count({40, 40}));
    // The sloping side runs along x + y = 40; the limit of 41 allows one pixel for rounding at
    // that edge.
    for (auto [x, y] : sel) EXPECT_LE(x + y, 41);
    // The path crosses the small block along row 15. The pixel checked at (75, 12) lies three rows
    // above it, so the pick must reach beyond the path itself.
    gPoint path[2] = {{60, 15}, {90, 15}};
    reditPlinePick pl{{{60, 15, 90, 15}, 2, 0, 0, path}, 1};
    ASSERT_EQ(Cmd(REDIT_PLINE, &pl), 0);
    EXPECT_TRUE(Black(Sel()).count({75, 12}));
    EXPECT_FALSE(Black(Cur()).count({75, 12}));
}

TEST_F(SelectCommands, HoleFilterFillsTheHolesAtTheEnd) {
    Create(100, 80);
    Fill(Cur(), 10, 10, 49, 49);
    ASSERT_TRUE(FillRectangleTPicture(Cur(), 20, 20, 21, 21, 0));  // a hole
    // A last field of 0 makes the filter look for white holes instead of black specks. The
    // selection then marks the hole's pixels, and ending the phase paints them black.
    reditSpeckle sp{3, 3, 0};
    ASSERT_EQ(Cmd(REDIT_SPECKLE, &sp), 0);
    ASSERT_EQ(PickWindow(0, 0, 99, 79), 0);
    EXPECT_EQ(Black(Sel()), Rect(20, 20, 21, 21));
    ASSERT_EQ(Cmd(REDIT_SPECK_END), 0);
    EXPECT_EQ(Black(Cur()), Rect(10, 10, 49, 49));
}

TEST_F(SelectCommands, PickStepsWithoutAnImageFailWithoutCounting) {
    StartPick();
    // Without an image the step returns 20, and the count stays at 0 so that no later command
    // takes it for a completed pick.
    EXPECT_EQ(PickWindow(0, 0, 10, 10), 20);
    EXPECT_EQ(Engine().pickCount, 0);
}

}  // namespace
