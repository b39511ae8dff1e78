/*
 * Runs the commands that move, copy, rotate, mirror, array, deskew, crop, flip, turn and resize
 * raster content, and compares the black pixels with a computed expectation. The usual setup picks
 * a square and leaves a bar unpicked; the transformed square is then expected in the selection
 * and, together with the bar, in the current raster. Deskew differs in leaving its result in the
 * selection alone. Rotations and mirrors are compared with the raster kit's own output rather than
 * hand-made pixels. The failure cases pass a NaN angle and require that no pixel is lost.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

#include "engine_fixture.h"
#include "raster/edit_records.h"

using namespace engine_test;
using tw::raster::Engine;

namespace {

class TransformCommands : public EngineTest {
protected:
    // A 100 x 80 raster with a 10 x 10 square (picked) and a bar (not).
    void SquareAndBar() {
        Create(100, 80);
        Fill(Cur(), 10, 10, 19, 19);
        Fill(Cur(), 50, 50, 89, 52);
        StartPick();
        // The window ends at 30 and the bar starts at 50, so the pick takes the square alone: it
        // moves to the selection and the bar stays in the raster.
        ASSERT_EQ(PickWindow(0, 0, 30, 30), 0);
    }
    const Pixels square = Rect(10, 10, 19, 19);
    const Pixels bar = Rect(50, 50, 89, 52);
};

TEST_F(TransformCommands, MoveWithoutAPickDoesNothing) {
    Create(64, 64);
    Fill(Cur(), 1, 1, 5, 5);
    StartPick();
    reditMove m{{0, 0}, {10, 10}, 0};
    // StartPick alone selects nothing, and a move without a selection returns 0 rather than an
    // error.
    EXPECT_EQ(Cmd(REDIT_MOVE, &m), 0);
    EXPECT_EQ(Black(Cur()), Rect(1, 1, 5, 5));
}

TEST_F(TransformCommands, MoveTruncatesThePointsAndUndoTogglesIt) {
    SquareAndBar();
    // Each point is truncated before the difference is taken: (0.7, 0.7) becomes (0, 0) and (1.2,
    // 1.9) becomes (1, 1), a shift of (1, 1). Subtracting first would give (0.5, 1.2) and so a
    // shift of (0, 1).
    reditMove m{{0.7, 0.7}, {1.2, 1.9}, 0};
    ASSERT_EQ(Cmd(REDIT_MOVE, &m), 0);
    Pixels moved = Shifted(square, 1, 1);
    EXPECT_EQ(Black(Sel()), moved);
    EXPECT_EQ(Black(Cur()), Union(moved, bar));
    EXPECT_FALSE(Engine().phaseOpen);
    ASSERT_EQ(Cmd(REDIT_UNDO), 0);
    EXPECT_EQ(Black(Cur()), Union(square, bar));
    EXPECT_EQ(Black(Sel()), square);
    // Undo swaps the two states, so a second one brings the move back.
    ASSERT_EQ(Cmd(REDIT_UNDO), 0);
    EXPECT_EQ(Black(Cur()), Union(moved, bar));
    EXPECT_EQ(Black(Sel()), moved);
}

TEST_F(TransformCommands, MoveWithPreserveLeavesTheOriginal) {
    SquareAndBar();
    // With the last field at 1 the square also stays at its old place; the selection still holds
    // just the moved one.
    reditMove m{{0, 0}, {30, 0}, 1};
    ASSERT_EQ(Cmd(REDIT_MOVE, &m), 0);
    EXPECT_EQ(Black(Cur()), Union(Union(square, Shifted(square, 30, 0)), bar));
    EXPECT_EQ(Black(Sel()), Shifted(square, 30, 0));
}

TEST_F(TransformCommands, WholeSelectionIsTransformedInPlace) {
    Create(100, 80);
    Fill(Cur(), 10, 10, 19, 19);
    StartPick();
    // The window spans the full 100 x 80 raster, which is what makes the selection a whole one.
    ASSERT_EQ(PickWindow(0, 0, 99, 79), 0);
    reditMove m{{0, 0}, {5, 0}, 0};
    ASSERT_EQ(Cmd(REDIT_MOVE, &m), 0);
    EXPECT_TRUE(Engine().wholePrevious);
    EXPECT_EQ(Black(Cur()), Rect(15, 10, 24, 19));
}

// A transform that fails must not lose the selection: the raster is as it
// was before the command and the selection can be picked again.
TEST_F(TransformCommands, FailedTransformKeepsTheSelection) {
    SquareAndBar();
    reditRotate r{std::numeric_limits<double>::quiet_NaN(), {15, 15}, 0};
    EXPECT_EQ(Cmd(REDIT_ROTATE, &r), 27);
    EXPECT_EQ(Black(Cur()), Union(square, bar));
    EXPECT_EQ(Black(Sel()), square);
    StartPick();
    ASSERT_EQ(Cmd(REDIT_PREVIOUS), 0);
    EXPECT_EQ(Black(Cur()), bar);
    EXPECT_EQ(Black(Sel()), square);
}

TEST_F(TransformCommands, RotateAndMirrorMatchTheKit) {
    for (int kind = 0; kind < 2; ++kind) {
        SCOPED_TRACE(kind);
        // Creates the raster anew on each pass, so the mirror does not start from the rotated
        // result.
        SquareAndBar();
        gPoint at{40, 40};
        TPicture* expected = rastAllocRegisterImage(Cur());
        // The reference image gets the square without the bar, because the unpicked bar must not
        // turn with it.
        Fill(expected, 10, 10, 19, 19);
        TPicture* want = kind == 0 ? rastRotateImageData(expected, &at, 0.5, 0) : rastMirrorImageData(expected, &at, 0.5, 0);
        ASSERT_NE(want, nullptr);
        if (kind == 0) {
            reditRotate r{0.5, at, 0};
            ASSERT_EQ(Cmd(REDIT_ROTATE, &r), 0);
        } else {
            reditMirror r{0.5, at, 0};
            ASSERT_EQ(Cmd(REDIT_MIRROR, &r), 0);
        }
        EXPECT_EQ(Black(Sel()), Black(want));
        EXPECT_EQ(Black(Cur()), Union(Black(want), bar));
        rastFreeImage(want);
    }
}

TEST_F(TransformCommands, CopyAddsAShiftedCopy) {
    SquareAndBar();
    reditCopy c{{0, 0}, {0, 40}};
    ASSERT_EQ(Cmd(REDIT_COPY, &c), 0);
    EXPECT_EQ(Black(Cur()), Union(Union(square, Shifted(square, 0, 40)), bar));
    EXPECT_EQ(Black(Sel()), Shifted(square, 0, 40));
}

TEST_F(TransformCommands, RectangularArrays) {
    struct Case {
        int cols, rows;
    };
    // A 1 x 1 array must give back just the original. With 3 x 2 the steps of 20 and 15 exceed the
    // square's side of 10, so the six copies do not overlap, and the last one ends at (59, 34),
    // clear of the bar.
    for (Case c : {Case{1, 1}, Case{3, 2}}) {
        SCOPED_TRACE(c.cols * 10 + c.rows);
        SquareAndBar();
        reditRectArray a{c.cols, c.rows, 20, 15};
        ASSERT_EQ(Cmd(REDIT_RECT_ARRAY, &a), 0);
        Pixels want;
        for (int i = 0; i < c.cols; ++i)
            for (int j = 0; j < c.rows; ++j) want = Union(want, Shifted(square, 20 * i, 15 * j));
        EXPECT_EQ(Black(Sel()), want);
        EXPECT_EQ(Black(Cur()), Union(want, bar));
    }
}

TEST_F(TransformCommands, PolarArrayWithoutTurningPlacesCopiesAroundTheBase) {
    SquareAndBar();
    // Base (15, 15) is the square's centre, data point 20 to its left.
    reditPolarArray a{2, {15, 15}, {-5, 15}, std::numbers::pi, 0};
    // Half a turn about (15, 15) takes the data point from (-5, 15) to (35, 15); the square is
    // shifted by the same 40 columns but not turned itself.
    ASSERT_EQ(Cmd(REDIT_POLAR_ARRAY, &a), 0);
    // The second copy stands half a turn further: 40 pixels to the right.
    EXPECT_EQ(Black(Sel()), Union(square, Shifted(square, 40, 0)));
}

// The correction turns the selection onto the nearest axis.
TEST_F(TransformCommands, DeskewTurnsByTheCorrectionOfTheAngle) {
    const double pi = std::numbers::pi;
    struct Case {
        double angle, correction;
    };
    // The cases cover a turn back to 0, forward to pi/2 and to pi, back to pi, and a negative
    // angle. For example, 1.3 lies nearer to pi/2 (about 1.571) than to 0, so the correction is
    // about +0.271.
    for (Case c : {Case{0.3, -0.3}, Case{1.3, pi / 2 - 1.3}, Case{2.5, pi - 2.5}, Case{3.5, -(3.5 - pi)},
                   Case{-0.2, 0.2}}) {
        SCOPED_TRACE(c.angle);
        Create(100, 80);
        Fill(Cur(), 20, 30, 79, 33);
        // This block lies below the pick window, so it shows what remains in the raster once the
        // bar has been picked.
        Fill(Cur(), 5, 70, 9, 74);
        StartPick();
        ASSERT_EQ(PickWindow(15, 20, 85, 40), 0);
        gPoint at{50, 32};
        TPicture* expected = rastAllocRegisterImage(Cur());
        Fill(expected, 20, 30, 79, 33);
        TPicture* want = rastRotateImageData(expected, &at, c.correction, 0);
        ASSERT_NE(want, nullptr);
        reditDeskew d{c.angle, at};
        ASSERT_EQ(Cmd(REDIT_DESKEW, &d), 0);
        EXPECT_EQ(Black(Sel()), Black(want));
        EXPECT_EQ(Black(Cur()), Rect(5, 70, 9, 74));  // not merged
        rastFreeImage(want);
    }
}

// A turn the kit refuses leaves the raster whole and the engine working.
TEST_F(TransformCommands, FailedDeskewPutsTheSelectionBack) {
    SquareAndBar();
    // Kept so that the check below proves it is still the same image object, not merely one with
    // equal pixels.
    TPicture* raster = Cur();
    reditDeskew d{std::numeric_limits<double>::quiet_NaN(), {15, 15}};
    EXPECT_EQ(Cmd(REDIT_DESKEW, &d), 27);
    EXPECT_EQ(Cur(), raster);
    EXPECT_EQ(Black(Cur()), Union(square, bar));
    EXPECT_FALSE(Engine().disabled);
    EXPECT_NE(Engine().workA(), nullptr);
    EXPECT_NE(Engine().workB(), nullptr);
}

TEST_F(TransformCommands, CropKeepsTheWindowAndUndoRestores) {
    Create(100, 80);
    Fill(Cur(), 10, 10, 59, 19);
    // The right edge of 200 lies beyond the 100 columns and is accepted. Pixels left of 30 are
    // cleared, and the rest keep their coordinates.
    gExtents w{30, 0, 200, 79};
    ASSERT_EQ(Cmd(REDIT_CROP, &w), 0);
    EXPECT_EQ(Black(Cur()), Rect(30, 10, 59, 19));
    ASSERT_EQ(Cmd(REDIT_UNDO), 0);
    EXPECT_EQ(Black(Cur()), Rect(10, 10, 59, 19));
}

TEST_F(TransformCommands, FlipInvertTurnAndResize) {
    Create(64, 40);
    Fill(Cur(), 0, 0, 9, 4);
    // A flip value of 3 is ignored: the command returns 0 and the pixels stay.
    reditFlip bad{3};
    ASSERT_EQ(Cmd(REDIT_FLIP, &bad), 0);
    EXPECT_EQ(Black(Cur()), Rect(0, 0, 9, 4));
    reditFlip lr{2};
    ASSERT_EQ(Cmd(REDIT_FLIP, &lr), 0);
    // Column x goes to 63 - x, so columns 0 to 9 land on 54 to 63.
    EXPECT_EQ(Black(Cur()), Rect(54, 0, 63, 4));
    reditTurn none{0};
    ASSERT_EQ(Cmd(REDIT_TURN, &none), 0);
    reditTurn quarter{std::numbers::pi / 2};
    ASSERT_EQ(Cmd(REDIT_TURN, &quarter), 0);
    EXPECT_EQ(Cur()->rows, 64);
    EXPECT_EQ(Cur()->columns, 40);
    // The block of 10 x 5 pixels must keep its 50 pixels through the quarter turn, while rows and
    // columns change places.
    EXPECT_EQ(Black(Cur()).size(), 50u);
    EXPECT_TRUE(Engine().wholePrevious);
    ASSERT_EQ(Cmd(REDIT_INVERT), 0);
    EXPECT_EQ(Black(Cur()).size(), 64u * 40 - 50);
}

TEST_F(TransformCommands, ResizeShiftsBeforeCutting) {
    Create(100, 50);
    Fill(Cur(), 20, 5, 29, 9);
    // The shift of -10 takes columns 20 to 29 to 10 to 19; the width is then cut from 100 to 60,
    // for the selection image as well.
    reditResize r{60, 50, {-10, 0}};
    ASSERT_EQ(Cmd(REDIT_RESIZE, &r), 0);
    EXPECT_EQ(Cur()->columns, 60);
    EXPECT_EQ(Black(Cur()), Rect(10, 5, 19, 9));
    EXPECT_EQ(Sel()->columns, 60);
    // A zero width is refused with code 23.
    reditResize bad{0.0, 10, {0, 0}};
    EXPECT_EQ(Cmd(REDIT_RESIZE, &bad), 23);
}

}  // namespace
