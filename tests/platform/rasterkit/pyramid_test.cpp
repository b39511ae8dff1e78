#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "kit_test_util.h"
#include "platform/rasterkit/rasterkit.h"

using namespace kit_test;
using Pic = std::unique_ptr<TPicture, PictureDeleter>;

namespace {

// Level pixels that are not the OR of the 2^level x 2^level pixels below.
long LevelFaults(const TPicture* p, std::string* where = nullptr) {
    long faults = 0;
    for (int level = 1; level <= 4; ++level) {
        const long s = 1L << level;
        const long rows = (p->rows + s - 1) / s, cols = (p->columns + s - 1) / s;
        if (rastkit_testing::PyramidPixel(p, level, cols - 1, rows - 1) < 0 ||
            rastkit_testing::PyramidPixel(p, level, cols, rows - 1) != -1 ||
            rastkit_testing::PyramidPixel(p, level, cols - 1, rows) != -1) {
            if (where) *where += "size of level " + std::to_string(level) + "; ";
            ++faults;
            continue;
        }
        for (long y = 0; y < rows; ++y)
            for (long x = 0; x < cols; ++x) {
                int want = 0;
                for (long v = y * s; v < std::min<long>(p->rows, (y + 1) * s) && !want; ++v)
                    for (long u = x * s; u < std::min<long>(p->columns, (x + 1) * s) && !want; ++u)
                        want = TPicturePixelIsBlack(p, static_cast<int>(u), static_cast<int>(v));
                if (rastkit_testing::PyramidPixel(p, level, x, y) != want) {
                    if (where && faults < 5)
                        *where += "level " + std::to_string(level) + " (" + std::to_string(x) + ", " +
                                  std::to_string(y) + "); ";
                    ++faults;
                }
            }
    }
    return faults;
}

// Lines, dots, a black block (whole black tiles) and ink on the last row and
// column of a picture whose size is no multiple of 32.
TPicture* Drawing(int rows = 250, int cols = 333, unsigned seed = 5) {
    TPicture* p = AllocTPicture(rows, cols);
    RastGC* gc = rastAllocGC();
    std::mt19937 rng(seed);
    auto at = [&](int n) { return static_cast<double>(rng() % n); };
    for (int i = 0; i < 12; ++i) {
        rastSetGCLineWidth(gc, 1 + rng() % 2);
        gLine l{at(cols), at(rows), at(cols), at(rows)};
        rastLine(p, &l, gc);
    }
    for (int i = 0; i < 60; ++i) {
        int x = static_cast<int>(at(cols)), y = static_cast<int>(at(rows));
        DrawSpanTPicture(p, y, x, x, 1);
    }
    FillRectangleTPicture(p, 64, 32, 64 + 95, 32 + 63, 1);
    DrawSpanTPicture(p, rows - 1, 0, cols - 1, 1);
    for (int y = 0; y < rows; ++y) DrawSpanTPicture(p, y, cols - 1, cols - 1, 1);
    rastFreeGC(gc);
    return p;
}

}  // namespace

TEST(KitPyramid, EveryLevelPixelIsTheOrOfTheBlockBelow) {
    for (auto [rows, cols] : {std::pair{250, 333}, std::pair{64, 64}, std::pair{1, 1}, std::pair{31, 97}}) {
        Pic p(Drawing(rows, cols));
        ASSERT_EQ(rastBuildImagePyramid(p.get()), 1);
        std::string where;
        EXPECT_EQ(LevelFaults(p.get(), &where), 0) << rows << " x " << cols << ": " << where;
    }
    // A lone pixel survives every level, wherever it lies in its block.
    for (int x : {0, 1, 15, 16, 17, 31, 32, 100}) {
        Pic p(AllocTPicture(40, 120));
        DrawSpanTPicture(p.get(), x % 40, x, x, 1);
        for (int level = 1; level <= 4; ++level)
            EXPECT_EQ(rastkit_testing::PyramidPixel(p.get(), level, x >> level, (x % 40) >> level), 1)
                << x << " at level " << level;
    }
}

// After any edit the levels are those of the edited picture, whichever way
// the edit reached the tiles: spans, uniform tiles, whole-picture operations,
// the undo exchange, a tile move from another picture, new sizes.
TEST(KitPyramid, EditsAreInTheLevelsAtTheNextUse) {
    struct Case {
        const char* name;
        std::function<bool(TPicture*, TPicture*)> edit;  // the picture, a second drawing
    };
    const std::vector<Case> cases = {
        {"a dot", [](TPicture* p, TPicture*) { return DrawSpanTPicture(p, 7, 200, 200, 1) == 1; }},
        {"an erased span", [](TPicture* p, TPicture*) { return DrawSpanTPicture(p, 249, 10, 300, 0) == 1; }},
        {"a black block over whole tiles",
         [](TPicture* p, TPicture*) { return FillRectangleTPicture(p, 160, 96, 160 + 127, 96 + 63, 1) == 1; }},
        {"a white block over whole tiles",
         [](TPicture* p, TPicture*) { return FillRectangleTPicture(p, 64, 32, 64 + 63, 32 + 31, 0) == 1; }},
        {"a painted tile",
         [](TPicture* p, TPicture*) {
             std::uint32_t rows[32];
             for (int i = 0; i < 32; ++i) rows[i] = i % 3 ? 0u : 0x0F0F00F0u;
             return PaintTileTPicture(p, 2, 5, rows, 1) == 1 && PaintTileTPicture(p, 1, 2, rows, 0) == 1;
         }},
        {"a polygon",
         [](TPicture* p, TPicture*) {
             RastPoint pts[] = {{10, 10}, {120, 40}, {60, 200}};
             return FillPolygonTPicture(p, pts, 3, 1) == 1;
         }},
        {"cleared", [](TPicture* p, TPicture*) { return rastClearImage(p) == 1; }},
        {"inverted", [](TPicture* p, TPicture*) { return rastNotImage(p) == 1; }},
        {"ORed with another, its tiles moved", [](TPicture* p, TPicture* q) { return rastOrImage(p, q, 1) == 1; }},
        {"the other's pixels taken out", [](TPicture* p, TPicture* q) { return rastAndNotImage(p, q, 0) == 1; }},
        {"XORed", [](TPicture* p, TPicture* q) { return rastXorImage(p, q, 0) == 1; }},
        {"packed", [](TPicture* p, TPicture*) { return PackTPicture(p) == 1; }},
        {"undone and redone",
         [](TPicture* p, TPicture* q) {
             if (!rastUndoProtectImage(p) || !rastOrImage(p, q, 0) || !rastClearImage(p)) return false;
             if (LevelFaults(p) != 0) return false;
             if (!rastUndoToggleImage(p) || LevelFaults(p) != 0) return false;
             return rastUndoToggleImage(p) == 1;
         }},
        {"resized", [](TPicture* p, TPicture*) { return rastResizeImage(p, 300, 290) == 1; }},
        {"turned over its diagonal", [](TPicture* p, TPicture*) { return MirrorDiagonalTPicture(p) == 1; }},
        {"reshaped", [](TPicture* p, TPicture*) { return MirrorDiagonaTPicturePanic(p) == 1; }},
    };
    for (const Case& c : cases) {
        Pic p(Drawing()), q(Drawing(250, 333, 9));
        ASSERT_EQ(rastBuildImagePyramid(p.get()), 1);
        ASSERT_EQ(rastBuildImagePyramid(q.get()), 1);
        ASSERT_TRUE(c.edit(p.get(), q.get())) << c.name;
        std::string where;
        EXPECT_EQ(LevelFaults(p.get(), &where), 0) << c.name << ": " << where;
        EXPECT_EQ(LevelFaults(q.get(), &where), 0) << c.name << " (the other): " << where;
    }
}

TEST(KitPyramid, HoldsAtMostFourTenthsOfThePictureAndGivesItBack) {
    const long before = rastMemoryInUse();
    {
        Pic p(Drawing(3001, 2050));
        EXPECT_EQ(rastImagePyramidBytes(p.get()), 0);
        const long picture = rastMemoryInUse();
        ASSERT_EQ(rastBuildImagePyramid(p.get()), 1);
        const long bytes = rastImagePyramidBytes(p.get());
        EXPECT_GT(bytes, 0);
        EXPECT_LE(bytes, 0.4 * 3001.0 * 2050.0 / 8);
        EXPECT_EQ(rastMemoryInUse() - picture, bytes);
        // Edits and a rebuild after a new size reuse or account for it.
        DrawSpanTPicture(p.get(), 5, 0, 2000, 1);
        ASSERT_EQ(rastBuildImagePyramid(p.get()), 1);
        EXPECT_EQ(rastImagePyramidBytes(p.get()), bytes);
    }
    EXPECT_EQ(rastMemoryInUse(), before);
}
