/*
 * Checks rounding up, the test for tiles of one colour with its error path, and the circle through
 * three points.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "platform/rasterkit/rasterkit.h"
#include "raster/tile_helpers.h"
#include "vectorizer/vectorizer.h"

namespace {

TEST(TileHelpers, CeilToInt) {
    struct Case {
        double x;
        int want;
    };
    for (Case c : {Case{0, 0}, Case{0.2, 1}, Case{1, 1}, Case{1.0000001, 2}, Case{31.5, 32}})
        EXPECT_EQ(CeilToInt(c.x), c.want) << c.x;
}

int g_number = 0;
std::string g_text;
void Hook(int number, const char* text) {
    g_number = number;
    g_text = text;
}

TEST(TileHelpers, TileIsUniformReadsTheSentinels) {
    struct Case {
        std::uint32_t word;
        int colour, want;
    };
    // Words 0 and 1 count as uniform for colour 0, 0xFFFFFFFE and 0xFFFFFFFF for colour 1, and
    // 0x20 for neither.
    for (Case c : {Case{0, 0, 1}, Case{1, 0, 1}, Case{0xFFFFFFFE, 1, 1}, Case{0xFFFFFFFF, 1, 1},
                   Case{0xFFFFFFFE, 0, 0}, Case{0, 1, 0}, Case{0x20, 0, 0}, Case{0x20, 1, 0}})
        EXPECT_EQ(TileIsUniform(c.word, c.colour), c.want) << c.word << " " << c.colour;
    rastSetErrorHook(Hook);
    // Cleared first so that the 18 checked below must come from this call, and cleared again at
    // the end for later tests.
    rastErrorNumber = 0;
    EXPECT_EQ(TileIsUniform(0, 2), 0);
    rastSetErrorHook(nullptr);
    EXPECT_EQ(rastErrorNumber, 18);
    EXPECT_EQ(g_number, 18);
    EXPECT_EQ(g_text, "ERROR: Color value out of range");
    rastErrorNumber = 0;
}

// The warp's circumcircle test uses the vectorizer's helper: centre and
// radius through three points, the output untouched for collinear points.
TEST(TileHelpers, CircleThroughThreePoints) {
    using namespace tw::vr;
    DCircle c{-1, -1, -1};
    // The right angle at (0, 0) makes the side from (10, 0) to (0, 10) the diameter, hence centre
    // (5, 5) and radius sqrt(50).
    ASSERT_EQ(Circle_through_3_points({0, 0}, {10, 0}, {0, 10}, c), 1);
    EXPECT_NEAR(c.cx, 5, 1e-12);
    EXPECT_NEAR(c.cy, 5, 1e-12);
    EXPECT_NEAR(c.r, std::sqrt(50.0), 1e-12);
    DCircle kept{7, 8, 9};
    EXPECT_EQ(Circle_through_3_points({0, 0}, {1, 1}, {2, 2}, kept), 0);
    EXPECT_EQ(kept.cx, 7);
    EXPECT_EQ(kept.r, 9);
}

}  // namespace
