/*
 * Checks how single pixels are addressed, set and tested in a picture kept as tiles of 32 x 32. A
 * tile word is either a sentinel for a uniformly white or black tile or leads to 32 lines of pixel
 * data, and the tests watch ink counts and memory in use to see when a sentinel turns into data.
 * The last test puts a stray bit past the image's last column and runs the extraction over it.
 */
#include <gtest/gtest.h>

#include <bit>

#include "icr_test_support.h"
#include "recognition/icr/extraction.h"
#include "recognition/icr/tile_pixels.h"

namespace {

using namespace icr;
using icr_test::IcrTest;
using icr_test::LastError;

// Counts the black pixels of a tile. The sentinels are answered first because they lead to no line
// data; a black tile counts 32 x 32 = 1024.
int InkOfTile(const TPicture* p, std::uint32_t r, std::uint32_t c) {
    const std::uint32_t w = TPictureWord(p, r, c);
    if (w == kTileWhite) return 0;
    if (w == kTileBlack) return 1024;
    int n = 0;
    for (int k = 0; k < 32; ++k) n += std::popcount(TPictureTile(p, w)[k]);
    return n;
}

class TilePixels : public IcrTest {};

TEST_F(TilePixels, MasksAndIndices) {
    // Positions wrap at 32 and bit 0 is the highest: 33 becomes 1, the second highest bit.
    EXPECT_EQ(BitMask31(33), 0x40000000u);
    EXPECT_EQ(BitMask31(0), 0x80000000u);
    EXPECT_EQ(BitMask31(31), 1u);
    EXPECT_EQ(BitIndex(1), 31);
    EXPECT_EQ(BitIndex(0x80000000u), 0);
    EXPECT_EQ(TileWordSwap(0x11223344u), 0x44332211u);
    const TilePixel p = TilePixelAt(70, 33);
    EXPECT_EQ(p.column, 2u);
    EXPECT_EQ(p.row, 1u);
    EXPECT_EQ(p.line, 1);
    EXPECT_EQ(TilePixelX(p), 70);
    EXPECT_EQ(TilePixelY(p), 33);
}

TEST_F(TilePixels, SetAndTestAgainstUniformTiles) {
    struct Case {
        const char* name;
        int fill;    // the tile before: 0 white, 1 black
        int colour;  // set to
        int result, inkAfter;
        bool allocates;
    };
    for (const Case& c : {Case{"white in black", 1, 0, 1, 1023, true}, Case{"black in black", 1, 1, 1, 1024, false},
                          Case{"black in white", 0, 1, 1, 1, true}, Case{"white in white", 0, 0, 1, 0, false},
                          Case{"colour 2", 1, 2, 0, 1024, false}}) {
        SCOPED_TRACE(c.name);
        icr_test::Errors().clear();
        TPicture* p = rastAllocImage(64, 64);
        if (c.fill) {
            ASSERT_TRUE(FillRectangleTPicture(p, 0, 0, 63, 63, 1));
        }
        // Taken after the fill, so the comparison below sees just the memory of the one set.
        const long before = rastMemoryInUse();
        // x 37 lies in tile column 1. Setting the colour the tile already has keeps the sentinel;
        // the opposite colour needs real line data, with 1024 - 1 = 1023 black pixels left after
        // clearing one.
        const TilePixel at = TilePixelAt(37, 5);
        EXPECT_EQ(TilePixelSet(p, at, c.colour), c.result);
        EXPECT_EQ(rastMemoryInUse() > before, c.allocates);
        EXPECT_EQ(InkOfTile(p, 0, 1), c.inkAfter);
        EXPECT_EQ(TilePixelTest(p, at), c.colour == 2 ? 1 : c.colour);
        EXPECT_EQ(InkOfTile(p, 1, 1), c.fill ? 1024 : 0);  // the neighbour tile keeps its sentinel
        if (c.colour == 2) {
            EXPECT_EQ(rastErrorNumber, 18);
            EXPECT_EQ(LastError(), (std::pair<int, std::string>{18, "ERROR: Color value out of range"}));
        }
        rastFreeImage(p);
    }
}

TEST_F(TilePixels, FailedTileAllocationReportsError1) {
    TPicture* p = rastAllocImage(32, 32);
    rastkit_testing::FailTileAllocation(1);
    EXPECT_EQ(TilePixelSet(p, TilePixelAt(3, 3), 1), 0);
    rastkit_testing::FailTileAllocation(0);
    EXPECT_EQ(rastErrorNumber, 1);
    EXPECT_EQ(LastError(), (std::pair<int, std::string>{1, "ERROR: Can't allocate new image tile"}));
    EXPECT_EQ(TilePixelTest(p, TilePixelAt(3, 3)), 0);
    rastFreeImage(p);
}

// 40 x 40: the last tile column and row hold 8 pixels of the image each.
TEST_F(TilePixels, BeyondTheLastPixelAndEdges) {
    TPicture* p = rastAllocImage(40, 40);
    ASSERT_TRUE(FillRectangleTPicture(p, 32, 0, 39, 3, 1));
    const TilePixel last = LastPixel(p);
    EXPECT_EQ(TilePixelX(last), 39);
    EXPECT_EQ(TilePixelY(last), 39);
    // A set bit right of the last column, inside the last tile column.
    const TilePixel outside = TilePixelAt(45, 2);
    // Tile lines are stored byte-swapped against the mask. The fill covered part of this tile, so
    // there is line data to write to.
    TPictureTile(p, TPictureWord(p, 0, 1))[2] |= TileWordSwap(outside.mask);
    EXPECT_EQ(TilePixelTest(p, outside), 1);
    struct Case {
        int x, y;
        bool beyond;
    };
    for (Case c : {Case{45, 2, true}, Case{39, 2, false}, Case{40, 39, true}, Case{39, 39, false}, Case{5, 40, true},
                   Case{5, 39, false}, Case{64, 0, true}, Case{0, 64, true}})
        EXPECT_EQ(TilePixelBeyondLast(TilePixelAt(c.x, c.y), last), c.beyond) << c.x << "," << c.y;
    struct Edge {
        int x, y, direction;
        bool on;
    };
    // Directions 0 to 3 are the top, bottom, left and right of the image; x 32 and x 31 border a
    // tile and do not count.
    for (Edge e : {Edge{5, 0, 0, true}, Edge{5, 1, 0, false}, Edge{5, 39, 1, true}, Edge{5, 38, 1, false},
                   Edge{0, 7, 2, true}, Edge{32, 7, 2, false}, Edge{39, 7, 3, true}, Edge{31, 7, 3, false}})
        EXPECT_EQ(TilePixelOnEdge(TilePixelAt(e.x, e.y), last, e.direction), e.on)
            << e.x << "," << e.y << " " << e.direction;
    // The extraction takes the image's block and leaves the stray bit alone.
    std::vector<IcrChar> chars;
    ASSERT_EQ(ExtractCharacters(p, 1, &chars), 1);
    ASSERT_EQ(chars.size(), 1u);
    EXPECT_EQ(chars[0].points.size(), 32u);
    rastFreeImage(p);
}

}  // namespace
