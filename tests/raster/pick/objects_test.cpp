/*
 * Draws small pictures, runs the object pickers on them and compares pixel counts in source and
 * destination with counts worked out by hand. Seed fill and polyline picks move pixels: what
 * arrives in the destination is inverted in the source. The speckle pick only copies, so its
 * source must keep its count. Taken pixels arrive black in the destination even when white regions
 * are picked. A random test also compares the seed fill with a simple flood written in the test.
 */
#include "raster/pick/objects.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "pick_fixture.h"
#include "raster/pick/rast_select.h"

namespace tw::pick {
namespace {

using namespace testing;

TEST(SeedFill, MovesTheObjectAtTheSeedOnly) {
    Pic src = Blank(100, 80), dst = Blank(100, 80);
    Box(src.get(), 10, 10, 19, 19);
    // Pixels (19,19) and (20,20) meet only diagonally. Objects are joined over eight neighbours,
    // so a seed in the first box must bring the second along.
    Box(src.get(), 20, 20, 25, 25);  // touches the first at a corner only
    Box(src.get(), 50, 10, 60, 20);  // separate
    const long before = CountBlack(src.get());
    PickPoint seed{12, 12};
    ASSERT_EQ(SeedFillObjects(src.get(), dst.get(), {0, 0, 99, 79}, 1, &seed, 1), 1);
    // The boxes are 10 x 10 and 6 x 6 because Box takes inclusive corners, which makes 136 pixels
    // moved in all.
    EXPECT_EQ(CountBlack(dst.get()), 100 + 36);
    EXPECT_EQ(CountBlack(src.get()), before - 136);
    EXPECT_TRUE(Black(src.get(), 55, 15));
    EXPECT_FALSE(Black(dst.get(), 55, 15));
}

TEST(SeedFill, WhiteSeedMovesNothingAndSucceeds) {
    Pic src = Blank(40, 40), dst = Blank(40, 40);
    Box(src.get(), 10, 10, 20, 20);
    PickPoint seed{5, 5};
    // The return value reports success, not whether something was found: a seed on the wrong
    // colour still gives 1.
    EXPECT_EQ(SeedFillObjects(src.get(), dst.get(), {0, 0, 39, 39}, 1, &seed, 1), 1);
    EXPECT_EQ(CountBlack(dst.get()), 0);
    EXPECT_EQ(CountBlack(src.get()), 121);
}

TEST(SeedFill, IsCutAtTheWindow) {
    Pic src = Blank(60, 20), dst = Blank(60, 20);
    Box(src.get(), 0, 5, 59, 7);
    PickPoint seed{30, 6};
    // The bar spans columns 0..59 but the window only 20..39, so 20 columns of 3 rows move and the
    // rest of the bar stays in the source.
    ASSERT_EQ(SeedFillObjects(src.get(), dst.get(), {20, 0, 39, 19}, 1, &seed, 1), 1);
    EXPECT_EQ(CountBlack(dst.get()), 20 * 3);
    EXPECT_FALSE(Black(dst.get(), 19, 6));
    EXPECT_FALSE(Black(dst.get(), 40, 6));
    EXPECT_TRUE(Black(src.get(), 19, 6));
}

// Long runs cross whole tiles; the end-run extension must skip them right.
TEST(SeedFill, FollowsLongRunsAcrossTiles) {
    Pic src = Blank(300, 40), dst = Blank(300, 40);
    Box(src.get(), 3, 10, 290, 10);
    Box(src.get(), 3, 11, 3, 30);
    // The seed is at the foot of the vertical stroke, so the fill has to climb 20 rows before it
    // meets the long run. That run covers columns 3..290, which is 288 pixels.
    PickPoint seed{3, 30};
    ASSERT_EQ(SeedFillObjects(src.get(), dst.get(), {0, 0, 299, 39}, 1, &seed, 1), 1);
    EXPECT_EQ(CountBlack(dst.get()), 288 + 20);
    EXPECT_EQ(CountBlack(src.get()), 0);
}

TEST(SeedFill, WhiteRegionsTouchingAtACornerAreOne) {
    // Two white squares inside black, meeting at one corner pixel.
    Pic src = Blank(30, 30), dst = Blank(30, 30);
    Box(src.get(), 0, 0, 29, 29);
    Box(src.get(), 5, 5, 9, 9, 0);
    // Pixels (9,9) and (10,10) are the only contact between the two 5 x 5 holes. White regions use
    // the same eight-neighbour rule as black ones, so one seed takes 25 + 25 pixels.
    Box(src.get(), 10, 10, 14, 14, 0);
    PickPoint seed{6, 6};
    ASSERT_EQ(SeedFillObjects(src.get(), dst.get(), {0, 0, 29, 29}, 0, &seed, 1), 1);
    EXPECT_EQ(CountBlack(dst.get()), 50);
    EXPECT_EQ(CountBlack(src.get()), 900);  // the holes are filled in the source
}

// The fill against a plain 8-neighbour flood on random pictures: black and
// white, several seeds, windows cut anywhere, a destination of another size.
TEST(SeedFill, MatchesAPlainFloodFill) {
    // A fixed seed makes each run draw the same sequence of random numbers, so a failing round can
    // be repeated.
    std::mt19937 rng(7);
    long taken = 0;
    for (int round = 0; round < 40; ++round) {
        const int cols = 40 + static_cast<int>(rng() % 100), rows = 30 + static_cast<int>(rng() % 90);
        Pic src = Blank(cols, rows);
        for (int i = 0; i < 25; ++i) {
            const int x = static_cast<int>(rng() % cols), y = static_cast<int>(rng() % rows);
            // One shape in three is a flat box up to 40 columns wide and 3 rows high, which may
            // reach past the picture's edge; the others are lines of width 1 to 3.
            if (i % 3 == 0)
                Box(src.get(), x, y, x + static_cast<int>(rng() % 40), y + static_cast<int>(rng() % 3));
            else
                Line(src.get(), x, y, static_cast<int>(rng() % cols), static_cast<int>(rng() % rows), 1 + rng() % 3);
        }
        const int colour = static_cast<int>(round % 2);
        // The left and top edges fall in -5..14 and the bottom edge in rows-26..rows+3, so the
        // window may stick out of the picture on those sides or cut through shapes.
        const PickWindow w{static_cast<int>(rng() % 20) - 5, static_cast<int>(rng() % 20) - 5,
                           cols - 1 - static_cast<int>(rng() % 30), rows + 3 - static_cast<int>(rng() % 30)};
        PickPoint seeds[3];
        for (PickPoint& p : seeds)
            p = {static_cast<int>(rng() % cols), static_cast<int>(rng() % rows)};

        // The plain flood.
        std::vector<char> want(static_cast<std::size_t>(cols * rows), 0);
        // Returns a reference, so the same helper both tests and sets a mark. It does no bounds
        // check, so inside has to pass first.
        auto at = [&](int x, int y) -> char& { return want[static_cast<std::size_t>(y * cols + x)]; };
        auto of_colour = [&](int x, int y) { return Black(src.get(), x, y) == (colour == 1); };
        // Clamps the window to the picture, since the window itself may start at -5 or end at
        // rows+3.
        auto inside = [&](int x, int y) {
            return x >= std::max(w.x1, 0) && x <= std::min(w.x2, cols - 1) && y >= std::max(w.y1, 0) &&
                   y <= std::min(w.y2, rows - 1);
        };
        for (const PickPoint& s : seeds) {
            // A seed that an earlier seed's flood already reached is skipped, so several seeds in
            // one object count it once.
            if (!inside(s.x, s.y) || !of_colour(s.x, s.y) || at(s.x, s.y))
                continue;
            std::vector<PickPoint> todo{s};
            at(s.x, s.y) = 1;
            while (!todo.empty()) {
                // A copy, not a reference: the pop and the later push_back calls would leave a
                // reference into the vector dangling.
                const PickPoint p = todo.back();
                todo.pop_back();
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int x = p.x + dx, y = p.y + dy;
                        // The order of the tests matters: inside guards the index used by at.
                        if (inside(x, y) && of_colour(x, y) && !at(x, y)) {
                            // Marked when pushed rather than when popped, so no pixel enters the
                            // stack twice.
                            at(x, y) = 1;
                            todo.push_back({x, y});
                        }
                    }
            }
        }

        Pic before = Blank(cols, rows);
        // ORing the source into a blank picture makes a copy. It has to happen before the fill,
        // which changes the source.
        TPictureOrTPicture(before.get(), src.get(), 0);
        // Rounds 3, 7, 11 and so on get a destination 50 columns wider than the source. Those
        // rounds are odd, so they all pick black.
        Pic dst = Blank(cols + (round % 4 == 3 ? 50 : 0), rows);
        ASSERT_EQ(SeedFillObjects(src.get(), dst.get(), w, colour, seeds, 3), 1);
        for (int y = 0; y < rows; ++y)
            for (int x = 0; x < cols; ++x) {
                ASSERT_EQ(Black(dst.get(), x, y), at(x, y) != 0) << round << " " << x << "," << y;
                const bool was = Black(before.get(), x, y);
                // One rule covers both colours: a taken pixel flips in the source, black to white
                // or white to black, and others keep their value.
                ASSERT_EQ(Black(src.get(), x, y), at(x, y) ? !was : was) << round << " " << x << "," << y;
            }
        // Nothing may land in the extra columns. When both pictures have the same width the range
        // is empty and the count is 0.
        EXPECT_EQ(CountBlack(dst.get(), cols, 0, dst->columns - 1, rows - 1), 0);
        taken += CountBlack(dst.get());
    }
    // Without this, a fill and a flood that both found nothing would pass every comparison above.
    EXPECT_GT(taken, 20000);  // the rounds do fill something
}

TEST(PolylinePick, JoinsEveryObjectItTouchesAndLeavesNoLinePixel) {
    Pic src = Blank(120, 60), dst = Blank(120, 60);
    Box(src.get(), 10, 10, 20, 20);
    Box(src.get(), 60, 10, 70, 20);
    Box(src.get(), 90, 40, 100, 50);  // not touched
    // The line runs along row 15 from one box to the other and crosses white columns 21..59
    // between them. It never comes near the third box.
    const PickPoint v[] = {{15, 15}, {65, 15}};
    ASSERT_EQ(SelectObjectsAlongPolyline(src.get(), dst.get(), {0, 0, 119, 59}, 1, v, 2), 1);
    EXPECT_EQ(CountBlack(dst.get()), 2 * 121);
    // Pixel (40,15) lies on the polyline but on no object, so it must end up white in both
    // pictures.
    EXPECT_FALSE(Black(dst.get(), 40, 15));
    EXPECT_FALSE(Black(src.get(), 40, 15));
    EXPECT_EQ(CountBlack(src.get()), 121);
}

TEST(PolylinePick, MissingTheWindowSelectsNothing) {
    Pic src = Blank(100, 100), dst = Blank(100, 100);
    Box(src.get(), 10, 10, 20, 20);
    const PickPoint v[] = {{60, 60}, {90, 90}};
    // A polyline wholly outside the window gives 0, unlike a seed fill whose seed hits the wrong
    // colour, which gives 1.
    EXPECT_EQ(SelectObjectsAlongPolyline(src.get(), dst.get(), {0, 0, 40, 40}, 1, v, 2), 0);
    EXPECT_EQ(CountBlack(src.get()), 121);
    EXPECT_EQ(CountBlack(dst.get()), 0);
}

TEST(PolylinePick, WhiteRegionsAcrossALine) {
    // Two white rooms separated by a black wall; the polyline crosses it.
    Pic src = Blank(60, 30), dst = Blank(60, 30);
    Box(src.get(), 0, 0, 59, 29);
    Box(src.get(), 5, 5, 25, 25, 0);
    Box(src.get(), 30, 5, 50, 25, 0);
    // The line crosses the wall in columns 26..29. Each room is 21 x 21, so a count of 882 shows
    // that no wall pixel was taken along.
    const PickPoint v[] = {{10, 15}, {45, 15}};
    ASSERT_EQ(SelectObjectsAlongPolyline(src.get(), dst.get(), {0, 0, 59, 29}, 0, v, 2), 1);
    EXPECT_EQ(CountBlack(dst.get()), 2 * 21 * 21);
    EXPECT_TRUE(Black(src.get(), 27, 15));  // the wall is kept
    EXPECT_FALSE(Black(dst.get(), 27, 15));
}

struct SpeckleCase {
    // The limit is compared with last minus first, not with the pixel count: size 2 admits objects
    // up to 3 pixels across.
    int size;
    int w, h;  // object size in pixels
    bool taken;
};

TEST(Speckles, SizeLimitsObjectsEachWay) {
    // Width and height are limited separately, so with size 2 both 4 x 3 and 3 x 4 fail although
    // one side fits. Size 0 admits single pixels only.
    const SpeckleCase cases[] = {
        {0, 1, 1, true}, {0, 2, 1, false}, {0, 1, 2, false}, {2, 3, 3, true},
        {2, 4, 3, false}, {2, 3, 4, false}, {2, 1, 3, true}, {5, 6, 6, true},
    };
    for (const SpeckleCase& c : cases) {
        Pic src = Blank(60, 60), dst = Blank(60, 60);
        Box(src.get(), 20, 20, 20 + c.w - 1, 20 + c.h - 1);
        RastGC gc{1, 1};
        gExtents win{0, 0, 59, 59};
        EXPECT_EQ(rastSelectSpeckles(src.get(), dst.get(), &win, &gc, c.size), c.taken ? 1 : 0)
            << c.size << " " << c.w << "x" << c.h;
        EXPECT_EQ(CountBlack(dst.get()), c.taken ? c.w * c.h : 0);
        // Speckles are copied, so the source keeps the object whether or not it was taken.
        EXPECT_EQ(CountBlack(src.get()), c.w * c.h);
    }
}

TEST(Speckles, NeverTakesObjectsAtTheLastRowsOrColumnsOrCutByTheWindow) {
    Pic src = Blank(50, 50), dst = Blank(50, 50);
    Box(src.get(), 10, 46, 10, 46);  // last four rows (46..49)
    Box(src.get(), 46, 10, 46, 10);  // last four columns
    Box(src.get(), 20, 45, 20, 45);  // just clear of them
    Box(src.get(), 29, 20, 30, 20);  // crosses the window's right edge
    Box(src.get(), 5, 5, 5, 5);
    RastGC gc{1, 1};
    // The right edge at column 29 splits the two-pixel box at 29..30, which is then left out
    // entirely instead of being taken in part. Only the pixels at (20,45) and (5,5) remain.
    gExtents win{0, 0, 29, 49};
    ASSERT_EQ(rastSelectSpeckles(src.get(), dst.get(), &win, &gc, 3), 1);
    EXPECT_EQ(CountBlack(dst.get()), 2);
    EXPECT_TRUE(Black(dst.get(), 20, 45));
    EXPECT_TRUE(Black(dst.get(), 5, 5));
    // Now pixel (46,10) lies inside the window, so only the margin at the picture's border can
    // keep it out.
    gExtents all{0, 0, 49, 49};
    Pic dst2 = Blank(50, 50);
    ASSERT_EQ(rastSelectSpeckles(src.get(), dst2.get(), &all, &gc, 3), 1);
    EXPECT_FALSE(Black(dst2.get(), 10, 46));
    EXPECT_FALSE(Black(dst2.get(), 46, 10));
}

TEST(Speckles, CornerTouchingPixelsAreOneObject) {
    Pic src = Blank(40, 40), dst = Blank(40, 40);
    Box(src.get(), 10, 10, 10, 10);
    Box(src.get(), 11, 11, 11, 11);
    RastGC gc{1, 1};
    gExtents win{0, 0, 39, 39};
    // The two pixels form one object 2 x 2 in extent, last minus first being 1 each way. Size 0
    // therefore rejects it, though each pixel alone would pass, and size 1 takes both.
    EXPECT_EQ(rastSelectSpeckles(src.get(), dst.get(), &win, &gc, 0), 0);
    EXPECT_EQ(rastSelectSpeckles(src.get(), dst.get(), &win, &gc, 1), 1);
    EXPECT_EQ(CountBlack(dst.get()), 2);
}

TEST(Speckles, WhiteHoles) {
    Pic src = Blank(40, 40), dst = Blank(40, 40);
    Box(src.get(), 5, 5, 30, 30);
    Box(src.get(), 10, 10, 11, 11, 0);  // 2 x 2 hole
    Box(src.get(), 20, 20, 25, 25, 0);  // 6 x 6 hole
    // The first field is the colour to pick; 0 asks for white regions.
    RastGC gc{0, 1};
    gExtents win{0, 0, 39, 39};
    // The small hole has extent 1 and passes the limit of 2. The large one has extent 5 and stays
    // out, as does the white surround.
    ASSERT_EQ(rastSelectSpeckles(src.get(), dst.get(), &win, &gc, 2), 1);
    EXPECT_EQ(CountBlack(dst.get()), 4);
    EXPECT_TRUE(Black(dst.get(), 10, 10));
}

TEST(WindowObjects, SizeRangeAndMode) {
    Pic src = Blank(200, 100);
    Box(src.get(), 10, 10, 14, 14);     // 5 x 5: w = h = 4
    Box(src.get(), 30, 10, 49, 12);     // 20 x 3: w = 19
    Box(src.get(), 60, 10, 60, 10);     // 1 x 1
    gExtents win{0, 0, 150, 90};
    Pic pass = Blank(200, 100), fail = Blank(200, 100);
    // The last argument 0 takes objects inside the range 3..10, here only the 5 x 5 box with
    // extent 4.
    ASSERT_EQ(rastSelectWindowObjects(src.get(), pass.get(), &win, 1, 3, 10, 0), 1);
    EXPECT_EQ(CountBlack(pass.get()), 25);
    // With 1 the choice is reversed: extent 19 is above the range and extent 0 below it, so the 20
    // x 3 bar and the single pixel are taken.
    ASSERT_EQ(rastSelectWindowObjects(src.get(), fail.get(), &win, 1, 3, 10, 1), 1);
    EXPECT_EQ(CountBlack(fail.get()), 60 + 1);
    Pic none = Blank(200, 100);
    // When no object qualifies the result is 0 and the destination stays blank.
    EXPECT_EQ(rastSelectWindowObjects(src.get(), none.get(), &win, 1, 50, 60, 0), 0);
    EXPECT_EQ(CountBlack(none.get()), 0);
}

}  // namespace
}  // namespace tw::pick
