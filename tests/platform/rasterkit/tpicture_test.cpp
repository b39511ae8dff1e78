/*
 * Checks the tiled bitmap TPicture from its directory words up to run lists, boolean operations,
 * undo, bounds and nearest-pixel search. The tests draw a picture with spans, rectangles or text
 * art, run one operation, and compare the result with single pixels or with a copy taken
 * beforehand. Directory words are inspected directly where it matters whether a 32 by 32 tile is a
 * white or black sentinel or has its own buffer. The error number, the error hook and the tile
 * allocation fault are shared state, so tests that use the hook or the fault must leave them
 * disarmed. Spans are given as row, first and last column, while pixel queries take x before y.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

#include "kit_test_util.h"
#include "platform/rasterkit/rasterkit.h"

using namespace kit_test;
using Pic = std::unique_ptr<TPicture, PictureDeleter>;

// 33 is one more than a tile's 32 pixels, so each axis needs a second tile that holds a single row
// or column. Blackening (32, 32) must give a buffer to the last tile alone and leave the other
// three as white sentinels.
TEST(TPictureLayout, ThirtyThreeSquareHasFourTilesAndThePixelLivesInTheLastOne) {
    Pic p(rastAllocImage(33, 33));
    ASSERT_TRUE(p);
    EXPECT_EQ(p->magic, kTPictureMagic);
    EXPECT_EQ(p->rows, 33);
    EXPECT_EQ(p->columns, 33);
    EXPECT_EQ(p->tileColumns, 2u);
    EXPECT_EQ(p->tileRows, 2u);
    EXPECT_EQ(p->tileCount, 4u);
    // The tile-row table points into one directory, tile row after tile row.
    EXPECT_EQ(p->tileRow[1], p->tileRow[0] + 2);

    ASSERT_TRUE(DrawSpanTPicture(p.get(), 32, 32, 32, 1));
    // The undo mark shares the word with the tile's value, so it is masked off before the word is
    // compared with the sentinels or used to find the buffer.
    std::uint32_t w = p->tileRow[1][1] & ~kTileUndoMark;
    ASSERT_TRUE(w != kTileWhite && w != kTileBlack);
    EXPECT_EQ(w % 2, 0u);
    const std::uint8_t* bytes = reinterpret_cast<const std::uint8_t*>(TPictureTile(p.get(), w));
    EXPECT_EQ(bytes[0], 0x80);  // row word 0, bit 7 of the first byte
    // A tile is 32 rows of 4 bytes, 128 in all. Picture pixel (32, 32) is pixel (0, 0) of its
    // tile, so byte 0 is the one that changes.
    for (int i = 1; i < 128; ++i) EXPECT_EQ(bytes[i], 0) << i;
    EXPECT_EQ(p->tileRow[0][0], kTileWhite);
    EXPECT_EQ(p->tileRow[0][1], kTileWhite);
    EXPECT_EQ(p->tileRow[1][0], kTileWhite);
}

// Pixel 0 is the top bit of a row's first byte, and words are read with that byte lowest. Pixel 8
// therefore opens the second byte, giving 0x8000, and pixel 31 is the lowest bit of the fourth
// byte. Mask entry n has the first n pixels cleared: entry 1 lacks only 0x80, and entry 32 is
// empty.
TEST(TPictureLayout, MaskTableAndPixelBitsFollowTheByteOrder) {
    EXPECT_EQ(TPictureMask[0], 0xFFFFFFFFu);
    EXPECT_EQ(TPictureMask[1], 0xFFFFFF7Fu);
    EXPECT_EQ(TPictureMask[8], 0xFFFFFF00u);
    EXPECT_EQ(TPictureMask[32], 0u);
    EXPECT_EQ(TPixelBit(0), 0x80u);
    EXPECT_EQ(TPixelBit(7), 0x01u);
    EXPECT_EQ(TPixelBit(8), 0x8000u);
    EXPECT_EQ(TPixelBit(31), 0x01000000u);
}

TEST(TPictureLayout, MarkedSentinelsReadLikePlainOnes) {
    Pic p(AllocTPicture(64, 64));
    // The directory is contiguous, so the first row's pointer reaches all four words: 0 and 1 are
    // the upper tiles, 2 and 3 the lower ones.
    std::uint32_t* dir = p->tileRow[0];
    dir[0] = 1;            // white, undo mark
    dir[1] = 0xFFFFFFFFu;  // black, undo mark
    dir[2] = 0;
    dir[3] = 0xFFFFFFFEu;
    std::int32_t list[8];
    // Rows 0 and 31 both lie in the upper tiles with the marked words, row 40 in the lower tiles
    // with the plain ones. They must give the same run, from 32 up to but not including 64.
    for (int row : {0, 31}) {
        EXPECT_EQ(GetSlineTPicture(p.get(), row, list, 0, 63, nullptr), 1);
        EXPECT_EQ(list[0], 32);
        EXPECT_EQ(list[1], 64);
        EXPECT_EQ(list[2], -1);
    }
    EXPECT_EQ(GetSlineTPicture(p.get(), 40, list, 0, 63, nullptr), 1);
    EXPECT_EQ(list[0], 32);
    EXPECT_FALSE(TPicturePixelIsBlack(p.get(), 5, 5));
    EXPECT_TRUE(TPicturePixelIsBlack(p.get(), 35, 5));
    EXPECT_TRUE(TileWordIsWhite(1));
    EXPECT_TRUE(TileWordIsBlack(0xFFFFFFFFu));
}

// Sizes arrive as doubles, rows first, and are rounded to the nearest integer: 10.5 gives 11 and
// 2.4 gives 2. 2147483648 is one above the largest 32-bit signed integer, so it must be refused
// rather than wrapped.
TEST(TPictureAlloc, SizesAreRoundedAndCheckedAndFreedHeadersLoseTheirMagic) {
    Pic p(rastAllocImage(10.5, 2.4));
    ASSERT_TRUE(p);
    EXPECT_EQ(p->rows, 11);
    EXPECT_EQ(p->columns, 2);

    rastErrorNumber = 0;
    EXPECT_EQ(rastAllocImage(2147483648.0, 1), nullptr);
    EXPECT_EQ(rastErrorNumber, RAST_ERR_SIZE);
    EXPECT_EQ(rastAllocImage(-1, 5), nullptr);

    TPicture* q = rastAllocImage(40, 40);
    ASSERT_TRUE(q);
    EXPECT_EQ(rastFreeImage(q), 1);
    EXPECT_EQ(q->magic, 0u);  // still readable after the free
    rastErrorNumber = 0;
    // The cleared magic marks the header as dead, so a second free reports a missing image and
    // returns 0.
    EXPECT_EQ(rastFreeImage(q), 0);
    EXPECT_EQ(rastErrorNumber, RAST_ERR_NO_IMAGE);
    EXPECT_EQ(rastFreeImage(nullptr), 0);
}

TEST(TPictureAlloc, ErrorHookSeesNumberAndOperation) {
    // The hook captures nothing and leaves its findings in these statics, which the test reads
    // once the hook has been removed.
    static int seen = 0;
    static std::string name;
    rastSetErrorHook([](int n, const char* op) {
        seen = n;
        name = op;
    });
    EXPECT_EQ(alloc_sline(-1), nullptr);
    // The hook is shared state and would keep firing in later tests if it stayed installed.
    rastSetErrorHook(nullptr);
    EXPECT_EQ(seen, RAST_ERR_SIZE);
    EXPECT_EQ(name, "alloc_sline");
    EXPECT_EQ(rastErrorNumber, RAST_ERR_SIZE);
}

TEST(TPictureAlloc, MemoryCountersFollowAllocations) {
    // The counter covers more than this picture, so the test compares against its starting value
    // instead of zero.
    long before = rastMemoryInUse();
    TPicture* p = rastAllocImage(1000, 1000);
    // The rectangle covers rows 0 to 10 of a 32-row tile row. These tiles are neither all white
    // nor all black, so they need real buffers and the counter has to rise.
    FillRectangleTPicture(p, 0, 0, 999, 10, 1);
    EXPECT_GT(rastMemoryInUse(), before);
    EXPECT_GE(rastMemoryPeak(), rastMemoryInUse());
    rastFreeImage(p);
    EXPECT_EQ(rastMemoryInUse(), before);
}

// The test hook fails exactly the nth tile allocation: the operation that
// needed it reports no memory and leaves the pixels it had not reached.
TEST(TPictureAlloc, TileAllocationFaultHitsOnlyTheNthTile) {
    // Row 5 crosses three tiles, columns 0-31, 32-63 and 64-95, and each needs a buffer for its
    // part of the span. Failing the second allocation therefore leaves the first tile painted and
    // the second white.
    Pic p(rastAllocImage(64, 96));  // 2 x 3 tiles
    rastkit_testing::FailTileAllocation(2);
    EXPECT_EQ(DrawSpanTPicture(p.get(), 5, 0, 95, 1), 0);
    EXPECT_EQ(rastErrorNumber, RAST_ERR_NO_MEMORY);
    EXPECT_EQ(TPicturePixelIsBlack(p.get(), 31, 5), 1);   // first tile painted
    EXPECT_EQ(TPicturePixelIsBlack(p.get(), 32, 5), 0);   // second refused
    // The first tile already has its buffer, so the repeated span allocates only for the tiles
    // that were not painted before.
    EXPECT_EQ(DrawSpanTPicture(p.get(), 5, 0, 95, 1), 1);  // the fault was one-shot
    EXPECT_EQ(TPicturePixelIsBlack(p.get(), 95, 5), 1);
    // Each call returns the count still pending from the previous one and then arms its own. This
    // one returns 0 because the earlier fault has struck, and the next returns the 3 armed here
    // while disarming it, so the span on row 40 can allocate its three tiles.
    EXPECT_EQ(rastkit_testing::FailTileAllocation(3), 0);  // struck
    EXPECT_EQ(rastkit_testing::FailTileAllocation(0), 3);  // still waiting
    EXPECT_EQ(DrawSpanTPicture(p.get(), 40, 0, 95, 1), 1);
}

// A tile painted from 32 row words: only the set pixels change, pixels
// beyond the picture stay white, nothing to change allocates nothing, and
// the first change is recorded for undo.
TEST(TPictureSline, PaintTileSetsAndClearsOnlyTheGivenPixels) {
    Pic p(rastAllocImage(40, 40));  // the second tile row and column are partial
    std::uint32_t rows[32] = {};
    // In tile (1, 1) of a 40 by 40 picture only the first 8 rows and columns are real. Bit 31 of
    // row 0 would be picture column 63 and must be dropped, while bit 0 is pixel (32, 32).
    rows[0] = TPixelBit(0) | TPixelBit(31);
    rows[7] = 0xFFFFFFFFu;
    ASSERT_EQ(PaintTileTPicture(p.get(), 1, 1, rows, 1), 1);
    EXPECT_EQ(TPicturePixelIsBlack(p.get(), 32, 32), 1);
    EXPECT_EQ(TPicturePixelIsBlack(p.get(), 39, 39), 1);
    EXPECT_EQ(TPicturePixelIsBlack(p.get(), 33, 32), 0);
    // Row 39 of the picture is its last: columns beyond 39 stay white.
    const std::uint32_t w = TPictureWord(p.get(), 1, 1);
    // The expression keeps the first 8 pixels of the word, 0xFFFFFFFF & 0x000000FF = 0x000000FF,
    // which are picture columns 32 to 39.
    EXPECT_EQ(TPictureTile(p.get(), w)[7], TPictureMask[0] & ~TPictureMask[8]);
    EXPECT_EQ(TPictureTile(p.get(), w)[0], TPixelBit(0));

    // Black over a black sentinel changes nothing and must succeed without touching the armed
    // fault. Clearing pixels in the same tile needs a buffer, so that call consumes the fault,
    // fails and must leave the tile black. The repeat then succeeds.
    FillRectangleTPicture(p.get(), 0, 0, 31, 31, 1);  // a black sentinel tile
    rastkit_testing::FailTileAllocation(1);
    EXPECT_EQ(PaintTileTPicture(p.get(), 0, 0, rows, 1), 1);  // no change, no tile
    EXPECT_EQ(PaintTileTPicture(p.get(), 0, 0, rows, 0), 0);  // needs one: refused
    EXPECT_EQ(rastErrorNumber, RAST_ERR_NO_MEMORY);
    EXPECT_EQ(TPicturePixelIsBlack(p.get(), 0, 0), 1);
    ASSERT_EQ(PaintTileTPicture(p.get(), 0, 0, rows, 0), 1);
    EXPECT_EQ(TPicturePixelIsBlack(p.get(), 0, 0), 0);
    EXPECT_EQ(TPicturePixelIsBlack(p.get(), 1, 0), 1);
    EXPECT_EQ(TPicturePixelIsBlack(p.get(), 5, 7), 0);

    // Protection starts only now, so the earlier paints are not part of the undo step. Clearing
    // pixel (3, 0) records this one tile, and the toggle must bring the pixel back.
    rastUndoProtectImage(p.get());
    rows[0] = TPixelBit(3);
    ASSERT_EQ(PaintTileTPicture(p.get(), 0, 0, rows, 0), 1);
    EXPECT_EQ(p->undoCount, 1u);
    rastUndoToggleImage(p.get());
    EXPECT_EQ(TPicturePixelIsBlack(p.get(), 3, 0), 1);
    EXPECT_EQ(PaintTileTPicture(p.get(), 5, 0, rows, 1), 1);  // outside: nothing
}

// One reading of a row drawn as text. from and to are both inclusive, while expect holds flattened
// pairs of a run's first column and the column after its last.
struct SlineCase {
    const char* row;
    int from, to;
    std::vector<int> expect;
};

TEST(TPictureSline, RunsWithinTheInterval) {
    const SlineCase cases[] = {
        {"..##....###.", 0, 11, {2, 4, 8, 11}},
        {"..##....###.", 3, 9, {3, 4, 8, 10}},   // runs cut at both ends, stop = to + 1
        {"############", 2, 7, {2, 8}},          // all black: the single pair (from, to + 1)
        {"#..........#", 0, 11, {0, 1, 11, 12}},
        {"............", 0, 11, {}},
    };
    for (const SlineCase& c : cases) {
        Pic p(FromArt({c.row}));
        std::int32_t* list = alloc_sline(c.to - c.from + 3);
        // After the call this points at the stop value of the last pair. For an empty list it
        // points at the second terminator, list + 1.
        std::int32_t* last = nullptr;
        int runs = GetSlineTPicture(p.get(), 0, list, c.from, c.to, &last);
        EXPECT_EQ(runs, static_cast<int>(c.expect.size() / 2)) << c.row;
        for (size_t i = 0; i < c.expect.size(); ++i) EXPECT_EQ(list[i], c.expect[i]) << c.row << " " << i;
        // Two -1 entries follow the last pair, so a reader stepping by pairs finds a full
        // terminating pair. For an empty row they are the first two entries.
        EXPECT_EQ(list[c.expect.size()], -1);
        EXPECT_EQ(list[c.expect.size() + 1], -1);
        EXPECT_EQ(last, c.expect.empty() ? list + 1 : list + c.expect.size() - 1);
        free_sline(list);
    }
}

// The word-at-a-time reader against a walk over single pixels: rows of
// every density, with whole white and black words, read over random
// intervals (ends inside words, on word edges, a single pixel).
TEST(TPictureSline, RunListsMatchAPixelWalk) {
    std::mt19937 rng(46);
    const int cols = 200;
    Pic p(AllocTPicture(8, cols));
    for (int row = 0; row < 8; ++row) {
        // Rows 0 to 7 get densities 0, 3, 6, 9, 2, 5, 8 and 1. Row 0 stays white, and row 3 is
        // black everywhere except in its cleared word.
        const unsigned density = row * 13 % 10;  // black in density of 9
        for (int x = 0; x < cols; ++x) {
            const bool solid = x >= 64 && x < 96, clear = x >= 128 && x < 160;
            // Columns 128 to 159 stay white in every row. Odd rows also have columns 64 to 95
            // fully black, so the reader meets whole words of both kinds beside mixed ones.
            const bool black = row % 2 ? !clear && (solid || rng() % 9 < density) : rng() % 9 < density && !clear;
            if (black) DrawSpanTPicture(p.get(), row, x, x, 1);
        }
    }
    for (int trial = 0; trial < 400; ++trial) {
        const int row = trial % 8;
        int from = static_cast<int>(rng() % cols), to = static_cast<int>(rng() % cols);
        // Every fifth trial starts on a word edge and spans one, two or three words, cut at the
        // last column. For example, from 160 with three words would end at 255 and is held at 199.
        if (trial % 5 == 0) from = 32 * static_cast<int>(rng() % 6), to = std::min(cols - 1, from + 31 + 32 * (trial % 3));
        if (from > to) std::swap(from, to);
        // Collects each column where the colour changes, taking the pixel before from as white so
        // that a run cut there starts at from. An odd count means the last run is still open at
        // to, and to + 1 closes it. Reading columns 3 to 9 of ..##....###. records 3, 4 and 8,
        // then adds 10.
        std::vector<std::int32_t> expect;
        for (int x = from; x <= to; ++x) {
            const bool b = TPicturePixelIsBlack(p.get(), x, row);
            const bool before = x > from && TPicturePixelIsBlack(p.get(), x - 1, row);
            if (b != before) expect.push_back(x);
        }
        if (expect.size() % 2) expect.push_back(to + 1);
        std::int32_t* list = alloc_sline(cols);
        std::int32_t* last = nullptr;
        const int runs = GetSlineTPicture(p.get(), row, list, from, to, &last);
        ASSERT_EQ(runs, static_cast<int>(expect.size() / 2)) << row << " " << from << ".." << to;
        for (size_t i = 0; i < expect.size(); ++i) ASSERT_EQ(list[i], expect[i]) << row << " " << from << ".." << to;
        EXPECT_EQ(list[expect.size()], -1);
        EXPECT_EQ(list[expect.size() + 1], -1);
        EXPECT_EQ(last, expect.empty() ? list + 1 : list + expect.size() - 1);
        free_sline(list);
    }
}

TEST(TPictureSline, RunsAcrossTilesMatchPixelsOnARandomRow) {
    std::mt19937 rng(7);
    Pic p(AllocTPicture(3, 300));
    std::vector<int> bits(300);
    for (int x = 0; x < 300; ++x) {
        // About two pixels in five are black, and columns 64 to 127 are entirely so. That gives
        // two solid tiles in a row between mixed ones.
        bits[x] = (rng() % 5) < 2 || (x >= 64 && x < 128);
        if (bits[x]) DrawSpanTPicture(p.get(), 1, x, x, 1);
    }
    // The intervals are the whole row, the two solid tiles with one pixel on either side, the two
    // pixels that meet at a tile edge, a single pixel, and the end of the row inside its partial
    // last tile.
    for (auto [from, to] : {std::pair{0, 299}, {63, 128}, {31, 32}, {100, 100}, {290, 299}}) {
        std::int32_t* list = alloc_sline(to - from + 3);
        GetSlineTPicture(p.get(), 1, list, from, to, nullptr);
        // Expands the pairs back to pixels, so the check does not depend on where a run is split,
        // only on which columns it covers.
        std::vector<int> rebuilt(300, 0);
        for (std::int32_t* q = list; q[0] != -1; q += 2)
            for (int x = q[0]; x < q[1]; ++x) rebuilt[x] = 1;
        for (int x = from; x <= to; ++x) EXPECT_EQ(rebuilt[x], bits[x]) << from << ".." << to << " x=" << x;
        free_sline(list);
    }
}

// Stops are exclusive, as in the lists that GetSlineTPicture fills: 3, 6 paints columns 3 to 5 and
// 4, 5 erases column 4 alone. The run 30, 99 must end at column 39 and not spill into columns 40
// to 63, which the last tile holds as padding.
TEST(TPictureSline, PutSlinePaintsAndClipsAtTheLastColumn) {
    Pic p(AllocTPicture(2, 40));
    std::int32_t runs[] = {3, 6, 30, 99, -1, -1};
    ASSERT_TRUE(PutSlineTPicture(p.get(), 1, runs, 1));
    EXPECT_EQ(ToArt(p.get())[1], "...###........................##########");
    std::int32_t erase[] = {4, 5, 35, 36, -1, -1};
    ASSERT_TRUE(PutSlineTPicture(p.get(), 1, erase, 0));
    EXPECT_EQ(ToArt(p.get())[1], "...#.#........................#####.####");
    EXPECT_TRUE(PaddingIsWhite(p.get()));
}

// Each result pixel is compared with the same operation on two bools. The first picture may be
// smaller or larger than the second, and each pairing runs with the second picture kept and with
// it moved.
TEST(TPictureBoolean, OperationsMatchPixelLogic) {
    std::mt19937 rng(11);
    auto random = [&](int rows, int cols, int density) {
        TPicture* p = AllocTPicture(rows, cols);
        for (int y = 0; y < rows; ++y)
            for (int x = 0; x < cols; ++x)
                if (static_cast<int>(rng() % 100) < density) DrawSpanTPicture(p, y, x, x, 1);
        // Makes the top tile row's first two tiles uniform: white in the first operand, drawn at
        // density 40, and black in the second, at 70. Uniform tiles thus get combined as well as
        // mixed ones.
        FillRectangleTPicture(p, 0, 0, std::min(cols, 64) - 1, std::min(rows, 32) - 1, density > 50);
        return p;
    };
    using Fn = int (*)(TPicture*, TPicture*, int);
    struct {
        Fn fn;
        bool (*pixel)(bool, bool);
    } ops[] = {
        {rastOrImage, [](bool a, bool b) { return a || b; }},
        {rastAndImage, [](bool a, bool b) { return a && b; }},
        {rastAndNotImage, [](bool a, bool b) { return a && !b; }},
        {rastXorImage, [](bool a, bool b) { return a != b; }},
    };
    // Second larger than the first (its extra pixels must not leak into the
    // first's padding) and smaller (the first's other tiles stay).
    for (auto [r1, c1, r2, c2] : {std::tuple{70, 90, 100, 130}, {100, 130, 70, 90}}) {
        for (auto& op : ops) {
            for (int move : {0, 1}) {
                Pic a(random(r1, c1, 40)), b(random(r2, c2, 70));
                // The operation overwrites the first picture and, with move set, empties the
                // second, so the expected pixels have to come from copies made before the call.
                Pic a0(rastCopyImage(a.get())), b0(rastCopyImage(b.get()));
                ASSERT_EQ(op.fn(a.get(), b.get(), move), 1);
                for (int y = 0; y < r1; ++y)
                    for (int x = 0; x < c1; ++x) {
                        bool pa = TPicturePixelIsBlack(a0.get(), x, y);
                        // The operation works on whole tiles, so the second picture counts up to
                        // its tile-rounded size, with white padding past its real edge. At 70 rows
                        // by 90 columns it reaches 96 by 96: an AND clears a black pixel at (92,
                        // 10), but one at (100, 10) stays.
                        bool inB = x < (c2 + 31) / 32 * 32 && y < (r2 + 31) / 32 * 32;
                        bool expect = inB ? op.pixel(pa, TPicturePixelIsBlack(b0.get(), x, y)) : pa;
                        ASSERT_EQ(TPicturePixelIsBlack(a.get(), x, y), expect) << x << "," << y;
                    }
                EXPECT_TRUE(PaddingIsWhite(a.get()));
                // Moving hands over the second picture's content and leaves it all white. Without
                // the move it must come through pixel for pixel unchanged.
                if (move) {
                    EXPECT_EQ(rastImageIsAllWhite(b.get()), 1);
                } else {
                    EXPECT_EQ(CountDifferences(b.get(), b0.get()), 0);
                }
            }
        }
    }
}

// The flag must be 0 or 1. A source under undo protection cannot be moved from, and a missing
// operand is reported as an error. Each refusal returns 0 with its own error number.
TEST(TPictureBoolean, MoveFlagChecks) {
    Pic a(AllocTPicture(40, 40)), b(AllocTPicture(40, 40));
    EXPECT_EQ(rastOrImage(a.get(), b.get(), 2), 0);
    EXPECT_EQ(rastErrorNumber, RAST_ERR_MODE);
    rastUndoProtectImage(b.get());
    EXPECT_EQ(TPictureOrTPicture(a.get(), b.get(), 1), 0);
    EXPECT_EQ(rastErrorNumber, RAST_ERR_UNDO_MOVE);
    EXPECT_EQ(rastOrImage(a.get(), nullptr, 0), 0);
    EXPECT_EQ(rastErrorNumber, RAST_ERR_NO_IMAGE);
}

// Inverting whole tiles would also blacken columns 45 to 63 and rows 33 to 63, which exist only as
// padding. Black there could surface when tiles are combined or the picture is resized, so the
// count must be exactly 33 * 45.
TEST(TPictureBoolean, NotKeepsThePaddingWhite) {
    Pic p(AllocTPicture(33, 45));
    ASSERT_TRUE(rastNotImage(p.get()));
    EXPECT_EQ(CountBlack(p.get()), 33 * 45);
    EXPECT_TRUE(PaddingIsWhite(p.get()));
    ASSERT_TRUE(rastNotImage(p.get()));
    EXPECT_EQ(rastImageIsAllWhite(p.get()), 1);
}

TEST(TPictureUndo, ToggleTwiceIsTheIdentityAndInquireGivesTheChange) {
    Pic p(FromArt({"##......", "........", "....####"}));
    Pic before(rastCopyImage(p.get()));
    rastUndoProtectImage(p.get());
    // Covers columns 2 to 5 of all three rows. In the last row columns 4 and 5 are black already,
    // so the difference read below shows only columns 2 and 3 there.
    FillRectangleTPicture(p.get(), 2, 0, 5, 2, 1);
    EXPECT_GT(p->undoCount, 0u);
    // The mark in the directory word shows that this tile's earlier state is already held in the
    // undo list.
    EXPECT_EQ(p->tileRow[0][0] & kTileUndoMark, 1u);
    Pic after(rastCopyImage(p.get()));

    Pic diff(rastAllocRegisterImage(p.get()));
    ASSERT_TRUE(rastUndoInquireImage(p.get(), diff.get()));
    EXPECT_EQ(ToArt(diff.get()), (std::vector<std::string>{"..####..", "..####..", "..##...."}));

    // A toggle swaps the current and the recorded state instead of discarding one, so the first
    // call undoes the fill and the second redoes it.
    ASSERT_TRUE(rastUndoToggleImage(p.get()));
    EXPECT_EQ(CountDifferences(p.get(), before.get()), 0);
    ASSERT_TRUE(rastUndoToggleImage(p.get()));
    EXPECT_EQ(CountDifferences(p.get(), after.get()), 0);

    // Only the first change of a tile is recorded.
    FillRectangleTPicture(p.get(), 7, 2, 7, 2, 1);
    ASSERT_TRUE(rastUndoToggleImage(p.get()));
    EXPECT_EQ(CountDifferences(p.get(), before.get()), 0);
}

// A 64 by 64 picture has four tiles, hence the counts of 4. Resetting drops the recorded step but
// keeps recording, disabling stops recording too, and abandoning leaves no undo list at all.
TEST(TPictureUndo, ResetDisableAndAbandonForgetTheStep) {
    Pic p(AllocTPicture(64, 64));
    rastUndoProtectImage(p.get());
    FillRectangleTPicture(p.get(), 0, 0, 63, 63, 1);  // uniform tiles recorded too
    EXPECT_EQ(p->undoCount, 4u);
    ASSERT_TRUE(rastUndoResetImage(p.get()));
    EXPECT_EQ(p->undoCount, 0u);
    EXPECT_EQ(p->tileRow[0][0], kTileBlack);  // marks cleared
    // The step was just reset, so there is nothing to swap and the picture must stay black.
    rastUndoToggleImage(p.get());
    EXPECT_EQ(CountBlack(p.get()), 64 * 64);

    ClearTPicture(p.get());  // recording is still on
    EXPECT_EQ(p->undoCount, 4u);
    rastUndoToggleImage(p.get());
    EXPECT_EQ(CountBlack(p.get()), 64 * 64);
    // Stops recording and drops the step, which is why the following clear leaves the count at 0.
    rastUndoDisableImage(p.get());
    EXPECT_EQ(p->undoActive, 0);
    EXPECT_EQ(p->undoCount, 0u);
    ClearTPicture(p.get());
    EXPECT_EQ(p->undoCount, 0u);
    rastUndoAbandonImage(p.get());
    EXPECT_EQ(p->undoList, nullptr);
}

// The bounds skip the tiles between a row's first black one and the widest
// column found so far; a few black pixels scattered at random must still give
// the tile-rounded box of every black pixel.
TEST(TPictureUniform, BoundsMatchEveryBlackPixel) {
    std::mt19937 random(7);
    for (int round = 0; round < 40; ++round) {
        const int width = 40 + static_cast<int>(random() % 300), height = 40 + static_cast<int>(random() % 200);
        Pic p(AllocTPicture(height, width));
        // -1 stands for no pixel yet. The maxima can grow from it directly, but the minima must
        // test for it or they would stay at -1.
        long x0 = -1, x1 = -1, y0 = -1, y1 = -1;
        const int dots = static_cast<int>(random() % 6);
        for (int i = 0; i < dots; ++i) {
            const int x = static_cast<int>(random() % width), y = static_cast<int>(random() % height);
            DrawSpanTPicture(p.get(), y, x, x, 1);
            x0 = x0 < 0 ? x : std::min<long>(x0, x);
            x1 = std::max<long>(x1, x);
            y0 = y0 < 0 ? y : std::min<long>(y0, y);
            y1 = std::max<long>(y1, y);
        }
        double bx0, by0, bx1, by1;
        ASSERT_TRUE(rastGetImageBounds(p.get(), &bx0, &by0, &bx1, &by1));
        // A picture without black pixels still succeeds and reports four zeros. Its box must not
        // go through the tile rounding below.
        if (dots == 0) {
            EXPECT_EQ(bx0 + by0 + bx1 + by1, 0) << round;
            continue;
        }
        EXPECT_EQ(bx0, x0 / 32 * 32) << round;
        EXPECT_EQ(by0, y0 / 32 * 32) << round;
        // The right and bottom edges are the last pixel of their tile and may lie past the
        // picture. With its rightmost dot at x = 70, a picture 75 wide reports 70 / 32 * 32 + 31 =
        // 95.
        EXPECT_EQ(bx1, x1 / 32 * 32 + 31) << round;
        EXPECT_EQ(by1, y1 / 32 * 32 + 31) << round;
    }
}

// Pixel (40, 70) falls in tile row 2, column 1, which covers x 32 to 63 and y 64 to 95. The bounds
// report exactly that tile, even though the picture ends at column 49.
TEST(TPictureUniform, PackingAndBounds) {
    Pic p(AllocTPicture(1000, 50));
    gPoint pt{40, 70};
    EXPECT_EQ(rastPixelIsWhite(p.get(), &pt), 1);
    DrawSpanTPicture(p.get(), 70, 40, 40, 1);
    EXPECT_EQ(rastPixelIsBlack(p.get(), &pt), 1);
    double x0, y0, x1, y1;
    ASSERT_TRUE(rastGetImageBounds(p.get(), &x0, &y0, &x1, &y1));
    EXPECT_EQ(x0, 32);
    EXPECT_EQ(y0, 64);
    EXPECT_EQ(x1, 63);
    EXPECT_EQ(y1, 95);

    DrawSpanTPicture(p.get(), 70, 40, 40, 0);
    // Erasing the only black pixel leaves a buffer full of white rather than a sentinel. This
    // check must come before the all-white test, which replaces such a buffer with the sentinel as
    // it looks.
    EXPECT_TRUE(IsHandleWord(p->tileRow[2][1]));
    EXPECT_EQ(rastImageIsAllWhite(p.get()), 1);
    EXPECT_EQ(p->tileRow[2][1], kTileWhite);  // released by the all-white test
    ASSERT_TRUE(rastGetImageBounds(p.get(), &x0, &y0, &x1, &y1));
    EXPECT_EQ(x0 + y0 + x1 + y1, 0);

    FillRectangleTPicture(p.get(), 0, 0, 49, 999, 1);
    PackTPicture(p.get());
    EXPECT_EQ(p->tileRow[0][0], kTileBlack);
    // Only columns 32 to 49 of this tile belong to the picture. Its padding stays white, so the
    // tile is not uniformly black and cannot be packed into a sentinel.
    EXPECT_TRUE(IsHandleWord(p->tileRow[0][1]));  // partial tile stays a buffer
}

TEST(TPicturePixels, ClosestBlackPixelTakesTheFirstOfEquals) {
    Pic p(AllocTPicture(100, 100));
    // The fractions are dropped, so the search starts from pixel (50, 50). Rounding x up to 51
    // would put (55, 50) nearest at distance 4 and break the four-way tie below.
    gPoint at{50.7, 50.2}, found{};
    EXPECT_EQ(rastFindClosestBlackPixel(p.get(), &at, &found), 0);
    EXPECT_NE(rastErrorNumber, RAST_ERR_NO_MEMORY);
    // Four pixels at distance 5 from (50, 50): the top one wins.
    for (auto [x, y] : {std::pair{55, 50}, {50, 55}, {45, 50}, {50, 45}}) DrawSpanTPicture(p.get(), y, x, x, 1);
    ASSERT_EQ(rastFindClosestBlackPixel(p.get(), &at, &found), 1);
    EXPECT_EQ(found.x, 50);
    EXPECT_EQ(found.y, 45);
    // Same row, equal distance: the left one.
    DrawSpanTPicture(p.get(), 48, 47, 47, 1);
    DrawSpanTPicture(p.get(), 48, 53, 53, 1);
    ASSERT_EQ(rastFindClosestBlackPixel(p.get(), &at, &found), 1);
    EXPECT_EQ(found.x, 47);
    EXPECT_EQ(found.y, 48);
    // From far outside the picture.
    gPoint far{-1e6, 3e5};
    ASSERT_EQ(rastFindClosestBlackPixel(p.get(), &far, &found), 1);
    EXPECT_EQ(found.x, 45);
    EXPECT_EQ(found.y, 50);
}
