/*
 * Checks that shifting, turning, mirroring, scaling and resizing put each pixel where the geometry
 * says, with y growing downwards. Small cases place a few pixels by hand, while larger ones
 * compare a seeded random picture with the mapping pixel by pixel. Ownership differs between the
 * calls: the functions on image data take a final keep flag, where 1 leaves the source intact, the
 * whole-image turns, scalings and grid mirrors return a new picture, and resizing and the diagonal
 * mirror change the picture in place. Pixel queries take x before y, while allocation takes rows
 * before columns.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <random>

#include "kit_test_util.h"
#include "platform/rasterkit/rasterkit.h"

using namespace kit_test;
using Pic = std::unique_ptr<TPicture, PictureDeleter>;

namespace {

// The same seed gives the same picture on each run. The two resolutions differ, so a transform
// that exchanges rows and columns but forgets to exchange them is caught. The caller owns the
// result.
TPicture* RandomPicture(int rows, int cols, unsigned seed, int percent = 30) {
    std::mt19937 rng(seed);
    TPicture* p = AllocTPicture(rows, cols);
    p->rowDpi = 300;
    p->columnDpi = 200;
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < cols; ++x)
            if (static_cast<int>(rng() % 100) < percent) DrawSpanTPicture(p, y, x, x, 1);
    return p;
}

}  // namespace

// The shift is given as x, then y, and pixels pushed over an edge are lost. The source has black
// at (0, 0) and (4, 2): a shift of (1, -1) sends them to (1, -1) and (5, 1), both outside, while
// (-4, -2) brings the second to (0, 0).
TEST(KitTransform, TranslateMovesPixelsAndConsumesOnlyWithKeepZero) {
    Pic p(FromArt({"#....", ".....", "....#"}));
    TPicture* moved = rastTranslateImageData(p.get(), 1, -1, 1);
    ASSERT_TRUE(moved);
    EXPECT_EQ(ToArt(moved), (std::vector<std::string>{".....", ".....", "....."}));
    rastFreeImage(moved);
    moved = rastTranslateImageData(p.get(), -1, 1, 1);
    EXPECT_EQ(ToArt(moved), (std::vector<std::string>{".....", ".....", "....."}));
    rastFreeImage(moved);
    moved = rastTranslateImageData(p.get(), -4, -2, 1);
    EXPECT_EQ(ToArt(moved), (std::vector<std::string>{"#....", ".....", "....."}));
    rastFreeImage(moved);
    moved = rastTranslateImageData(p.get(), 2, 1, 1);
    EXPECT_EQ(ToArt(moved), (std::vector<std::string>{".....", "..#..", "....."}));
    rastFreeImage(moved);

    TPicture* big = rastTranslateImageData(p.get(), 500, 0, 1);
    EXPECT_EQ(rastImageIsAllWhite(big), 1);
    rastFreeImage(big);

    TPicture* owned = rastCopyImage(p.get());
    rastUndoProtectImage(owned);
    // With keep 0 the source would be consumed, which is refused while it is under undo
    // protection. The refused call leaves it alive, so it can be released from undo and passed
    // again.
    EXPECT_EQ(rastTranslateImageData(owned, 1, 0, 0), nullptr);
    EXPECT_EQ(rastErrorNumber, RAST_ERR_UNDO_SHIFT);
    rastUndoDisableImage(owned);
    // Success ends the caller's ownership of the source. It is held as a raw pointer for that
    // reason, and only the result is freed.
    TPicture* res = rastTranslateImageData(owned, 1, 0, 0);
    ASSERT_TRUE(res);
    EXPECT_EQ(owned->magic, 0u);  // consumed
    EXPECT_EQ(res->rowDpi, p->rowDpi);
    rastFreeImage(res);
}

TEST(KitTransform, RotateMirrorAndScaleOfTheContent) {
    Pic p(AllocTPicture(60, 60));
    DrawSpanTPicture(p.get(), 30, 45, 45, 1);  // 15 to the right of (30, 30)
    gPoint c{30, 30};
    Pic r(rastRotateImageData(p.get(), &c, std::numbers::pi / 2, 1));
    ASSERT_TRUE(r);
    EXPECT_EQ(CountBlack(r.get()), 1);
    EXPECT_TRUE(TPicturePixelIsBlack(r.get(), 30, 15));  // counter-clockwise as seen: upwards

    gPoint on{0, 20};
    DrawSpanTPicture(p.get(), 25, 3, 3, 1);
    // Angle 0 is a horizontal axis through the given point, so y becomes 40 - y: 25 goes to 15 and
    // 30 to 10.
    Pic m(rastMirrorImageData(p.get(), &on, 0, 1));  // about the row y = 20
    EXPECT_TRUE(TPicturePixelIsBlack(m.get(), 3, 15));
    EXPECT_TRUE(TPicturePixelIsBlack(m.get(), 45, 10));
    // The axis rises to the right through (30, 30), which sends (x, y) to (60 - y, 60 - x). Pixel
    // (45, 30) lands on (30, 15) and (3, 25) on (35, 57), both inside the picture, hence the count
    // of 2.
    Pic d(rastMirrorImageData(p.get(), &c, std::numbers::pi / 4, 1));  // about the rising diagonal
    EXPECT_TRUE(TPicturePixelIsBlack(d.get(), 30, 15));
    EXPECT_EQ(CountBlack(d.get()), 2);

    Pic one(AllocTPicture(40, 40));
    DrawSpanTPicture(one.get(), 10, 10, 10, 1);
    gPoint origin{0, 0};
    Pic s(rastScaleImageData(one.get(), &origin, 2, 2, 1));
    // Result columns 19 and 20 map back to 9.5 and 10, which both select source column 10, while
    // 21 maps to 10.5 and selects the next. Rows behave the same way, so one pixel becomes a 2 by
    // 2 block.
    EXPECT_EQ(ToArt(s.get())[19].substr(18, 4), ".##.");
    EXPECT_EQ(ToArt(s.get())[20].substr(18, 4), ".##.");
    EXPECT_EQ(CountBlack(s.get()), 4);
    Pic same(rastScaleImageData(p.get(), &c, 1, 1, 1));
    EXPECT_EQ(CountDifferences(same.get(), p.get()), 0);
    EXPECT_EQ(rastScaleImageData(p.get(), &c, 0, 1, 1), nullptr);
    EXPECT_EQ(rastRotateImageData(p.get(), nullptr, 1, 1), nullptr);
    EXPECT_EQ(rastErrorNumber, RAST_ERR_NO_ARGUMENT);
}

TEST(KitTransform, WholeImageTurnsExchangeRowsAndColumnsExactly) {
    Pic p(RandomPicture(37, 70, 3));
    TPicture* cur = rastCopyImage(p.get());
    // Four quarter turns must restore the picture bit for bit. Each turn returns a new picture, so
    // the previous one is freed before moving on.
    for (int k = 0; k < 4; ++k) {
        TPicture* next = rastRotateImage(cur, std::numbers::pi / 2);
        ASSERT_TRUE(next);
        EXPECT_EQ(next->rows, cur->columns);
        EXPECT_EQ(next->columns, cur->rows);
        if (k == 0) {
            // (x, y) goes to (y, W - 1 - x).
            for (int y = 0; y < 37; ++y)
                for (int x = 0; x < 70; ++x)
                    ASSERT_EQ(TPicturePixelIsBlack(next, y, 69 - x), TPicturePixelIsBlack(p.get(), x, y));
            EXPECT_EQ(next->rowDpi, 200);
            EXPECT_EQ(next->columnDpi, 300);
        }
        rastFreeImage(cur);
        cur = next;
    }
    EXPECT_EQ(CountDifferences(cur, p.get()), 0);
    EXPECT_TRUE(PaddingIsWhite(cur));
    rastFreeImage(cur);

    Pic tilted(rastRotateImage(p.get(), std::numbers::pi / 180));
    ASSERT_TRUE(tilted);
    // The tilted picture is as wide as the turned rectangle's bounding box: 70 * cos 1° + 37 * sin
    // 1° is about 70.63, so 71 columns.
    EXPECT_EQ(tilted->columns, static_cast<int>(std::lround(70 * std::cos(std::numbers::pi / 180) + 37 * std::sin(std::numbers::pi / 180))));
    // At such an angle pixels do not map one to one, so the black count may differ slightly; five
    // percent is allowed.
    EXPECT_NEAR(CountBlack(tilted.get()), CountBlack(p.get()), CountBlack(p.get()) * 0.05);
}

TEST(KitTransform, ScaleWindowCopiesOrScalesTheInclusiveWindow) {
    Pic p(RandomPicture(50, 80, 5));
    // Left, top, right and bottom, all inclusive: columns 10 to 44 are 35 and rows 5 to 30 are 26.
    // Asking for exactly 35 by 26 must therefore give a plain copy.
    gExtents w{10, 5, 44, 30};
    Pic copy(rastScaleImageWindow(p.get(), 35, 26, &w));
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->rowDpi, 300);
    for (int y = 0; y < 26; ++y)
        for (int x = 0; x < 35; ++x)
            ASSERT_EQ(TPicturePixelIsBlack(copy.get(), x, y), TPicturePixelIsBlack(p.get(), x + 10, y + 5));

    // Twice the window's size in both directions, so each source pixel fills a 2 by 2 block and
    // halving the coordinates finds it again.
    Pic twice(rastScaleImageWindow(p.get(), 70, 52, &w));
    for (int y = 0; y < 52; ++y)
        for (int x = 0; x < 70; ++x)
            ASSERT_EQ(TPicturePixelIsBlack(twice.get(), x, y), TPicturePixelIsBlack(p.get(), x / 2 + 10, y / 2 + 5));

    gExtents outside{70, 40, 89, 59};  // partly beyond the picture: white there
    Pic part(rastScaleImageWindow(p.get(), 20, 20, &outside));
    // Pixel (15, 15) of the result stands for (85, 55), outside the 80 by 50 picture.
    EXPECT_FALSE(TPicturePixelIsBlack(part.get(), 15, 15));
    EXPECT_EQ(rastScaleImageWindow(p.get(), 10, 10, nullptr), nullptr);
    EXPECT_EQ(rastErrorNumber, RAST_ERR_NO_ARGUMENT);

    // The first factor applies to rows and the second to columns: 50 * 0.5 = 25 and 80 * 0.25 =
    // 20. The window call above takes width before height instead.
    Pic half(rastScaleImage(p.get(), 0.5, 0.25));
    EXPECT_EQ(half->rows, 25);
    EXPECT_EQ(half->columns, 20);
}

TEST(KitTransform, ResizeKeepsCoordinatesAndWhitensTheCutPadding) {
    Pic p(AllocTPicture(40, 40));
    FillRectangleTPicture(p.get(), 0, 0, 39, 39, 1);
    ASSERT_EQ(rastResizeImage(p.get(), 70, 100), 1);
    EXPECT_EQ(p->columns, 100);
    EXPECT_EQ(p->tileColumns, 4u);
    EXPECT_EQ(CountBlack(p.get()), 1600);
    // Rows come first, so 20 by 10 keeps 200 black pixels. Columns 10 to 31 share the remaining
    // tile and were black until now; they must be whitened because they have become padding.
    ASSERT_EQ(rastResizeImage(p.get(), 20, 10), 1);
    EXPECT_EQ(CountBlack(p.get()), 200);
    EXPECT_TRUE(PaddingIsWhite(p.get()));
    rastUndoProtectImage(p.get());
    EXPECT_EQ(rastResizeImage(p.get(), 30, 30), 0);
    EXPECT_EQ(rastErrorNumber, RAST_ERR_UNDO_SHIFT);
}

// The two grid mirrors flip the whole tile grid, padding included, so 33 rows or 40 columns grow
// to 64 and the padding ends up at the front. Row 0 goes to 63 and row 32 to 31, while column 2
// goes to 61 and column 39 to 24.
TEST(KitTransform, GridMirrorsAndTheDiagonalMirror) {
    Pic p(AllocTPicture(33, 40));
    DrawSpanTPicture(p.get(), 0, 0, 2, 1);
    DrawSpanTPicture(p.get(), 32, 39, 39, 1);
    Pic h(rastHorizontalMirrorImage(p.get()));
    EXPECT_EQ(h->rows, 64);
    EXPECT_TRUE(TPicturePixelIsBlack(h.get(), 1, 63));
    EXPECT_TRUE(TPicturePixelIsBlack(h.get(), 39, 31));
    Pic v(rastVerticalMirrorImage(p.get()));
    EXPECT_EQ(v->columns, 64);
    EXPECT_TRUE(TPicturePixelIsBlack(v.get(), 63, 0));
    EXPECT_TRUE(TPicturePixelIsBlack(v.get(), 61, 0));
    EXPECT_TRUE(TPicturePixelIsBlack(v.get(), 24, 32));
    EXPECT_EQ(CountBlack(v.get()), 4);

    Pic r(RandomPicture(45, 70, 9));
    Pic orig(rastCopyImage(r.get()));
    // Swaps x and y within the same picture object, along with its sizes and resolutions. A copy
    // is needed for the comparison, and a second call must restore the original.
    ASSERT_EQ(MirrorDiagonalTPicture(r.get()), 1);
    EXPECT_EQ(r->rows, 70);
    EXPECT_EQ(r->columns, 45);
    EXPECT_EQ(r->rowDpi, 200);
    for (int y = 0; y < 45; ++y)
        for (int x = 0; x < 70; ++x)
            ASSERT_EQ(TPicturePixelIsBlack(r.get(), y, x), TPicturePixelIsBlack(orig.get(), x, y));
    ASSERT_EQ(MirrorDiagonalTPicture(r.get()), 1);
    EXPECT_EQ(CountDifferences(r.get(), orig.get()), 0);

    // The picture is cleared first, so what is checked is the exchanged shape: 45 by 70 becomes 70
    // by 45, with 3 tile rows and 2 tile columns, still all white.
    ClearTPicture(r.get());
    ASSERT_EQ(MirrorDiagonaTPicturePanic(r.get()), 1);
    EXPECT_EQ(r->rows, 70);
    EXPECT_EQ(r->tileRows, 3u);
    EXPECT_EQ(r->tileColumns, 2u);
    EXPECT_EQ(rastImageIsAllWhite(r.get()), 1);
}
