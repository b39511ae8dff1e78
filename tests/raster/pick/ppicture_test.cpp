/*
 * Exercises pictures stored as rows of black slices, and the pool that hands out fixed-size
 * elements. Tests build a picture by blackening spans or from text, change it, then read the
 * slices back as pairs or text. Within a row the slices stay sorted, separate and clipped to the
 * picture, so touching spans must come back as one. Closing also needs a second picture of the
 * same size as scratch space.
 */
#include "raster/pick/ppicture.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "raster/pick/element_pool.h"

namespace tw::pick {
namespace {

using Row = std::vector<std::pair<int, int>>;

// Follows one row's linked list. Both ends of a pair are inclusive, so {5, 9} is five pixels.
Row Slices(const PPicture& p, int y) {
    Row r;
    for (const PSlice* s = p.Row(y); s; s = s->next)
        r.push_back({s->first, s->last});
    return r;
}

// Pictures as text: '#' black, anything else white.
std::unique_ptr<PPicture> FromText(const std::vector<std::string>& lines) {
    // The size comes from the number of lines and the length of the first, so the text must have
    // at least one line and none shorter than the first.
    auto p = AllocPPicture(static_cast<int>(lines.size()), static_cast<int>(lines[0].size()));
    for (int y = 0; y < p->Rows(); ++y)
        for (int x = 0; x < p->Columns(); ++x)
            if (lines[y][x] == '#') {
                EXPECT_TRUE(BlackPSlice(*p, x, y, 1));
            }
    return p;
}

std::vector<std::string> ToText(const PPicture& p) {
    std::vector<std::string> out(p.Rows(), std::string(p.Columns(), '.'));
    for (int y = 0; y < p.Rows(); ++y)
        for (const PSlice* s = p.Row(y); s; s = s->next)
            for (int x = s->first; x <= s->last; ++x)
                out[y][x] = '#';
    return out;
}

TEST(ElementPool, UsesFreshSlotsThenMostRecentlyFreedThenNewBlock) {
    struct Rec { int a[13]; };
    ElementPool<Rec> pool(52);
    // A block holds 4092 / 52 = 78 elements, with 36 bytes left over. The division rounds down, so
    // no element crosses the block's end.
    ASSERT_EQ(pool.PerBlock(), 4092u / 52);
    std::vector<Rec*> got;
    for (std::size_t i = 0; i < pool.PerBlock(); ++i)
        got.push_back(pool.Take());
    EXPECT_EQ(pool.BlockCount(), 1u);
    pool.Give(got[3]);
    pool.Give(got[7]);
    // Freed slots come back last in, first out: 7 was given back after 3, so it is reused first.
    EXPECT_EQ(pool.Take(), got[7]);
    EXPECT_EQ(pool.Take(), got[3]);
    // All 78 slots are in use again here, so this request has to open a second block.
    Rec* fresh = pool.Take();
    EXPECT_EQ(pool.BlockCount(), 2u);
    EXPECT_NE(fresh, nullptr);
    // Every pointer handed out before this call is dead afterwards, but the pool itself can be
    // used again.
    pool.ReleaseAll();
    EXPECT_EQ(pool.BlockCount(), 0u);
    EXPECT_NE(pool.Take(), nullptr);
}

TEST(PPicture, BlackSliceMergesAndClips) {
    auto p = AllocPPicture(4, 40);
    ASSERT_TRUE(p);
    EXPECT_TRUE(p->IsEmpty());
    BlackPSlice(*p, 5, 1, 3);
    // The arguments are start, row and length. The first span covers 5..7 and this one 8..9; they
    // touch without overlapping and still become one slice.
    BlackPSlice(*p, 8, 1, 2);
    EXPECT_EQ(Slices(*p, 1), (Row{{5, 9}}));
    BlackPSlice(*p, 0, 1, 3);
    EXPECT_EQ(Slices(*p, 1), (Row{{0, 2}, {5, 9}}));
    // Starting at -4 with length 6 covers -4..1, of which only 0..1 lies in the picture.
    BlackPSlice(*p, -4, 2, 6);
    EXPECT_EQ(Slices(*p, 2), (Row{{0, 1}}));
    // One span swallowing several slices, and one reaching past the border.
    BlackPSlice(*p, 20, 3, 2);
    BlackPSlice(*p, 25, 3, 2);
    BlackPSlice(*p, 30, 3, 2);
    // Covers 19..30. It swallows 20..21 and 25..26 and joins 30..31, whose end at 31 must survive.
    BlackPSlice(*p, 19, 3, 12);
    EXPECT_EQ(Slices(*p, 3), (Row{{19, 31}}));
    BlackPSlice(*p, 35, 0, 100);
    EXPECT_EQ(Slices(*p, 0), (Row{{35, 39}}));
    EXPECT_FALSE(p->IsEmpty());
}

TEST(PPicture, SpansOutsideAreIgnored) {
    auto p = AllocPPicture(3, 10);
    // Rows above and below, zero and negative lengths, and spans wholly left or right of the
    // picture. All count as success, so a caller need not clip first.
    const int cases[][3] = {{0, -1, 3}, {0, 3, 3}, {0, 1, 0}, {-5, 1, 4}, {10, 1, 2}, {0, 1, -3}};
    for (auto& c : cases)
        EXPECT_TRUE(BlackPSlice(*p, c[0], c[1], c[2]));
    EXPECT_TRUE(p->IsEmpty());
    for (int y = 0; y < 3; ++y)
        EXPECT_TRUE(Slices(*p, y).empty());
}

TEST(PPicture, WhiteSliceShortensDeletesAndSplits) {
    auto p = AllocPPicture(1, 60);
    BlackPSlice(*p, 10, 0, 11);
    // Whitens 13..15 in the middle of 10..20, so one slice has to become two.
    WhitePSlice(*p, 13, 0, 3);
    EXPECT_EQ(Slices(*p, 0), (Row{{10, 12}, {16, 20}}));
    BlackPSlice(*p, 30, 0, 5);
    BlackPSlice(*p, 40, 0, 5);
    WhitePSlice(*p, 12, 0, 30);  // cuts 10..12 to 10..11, deletes 16..20 and 30..34, shortens 40..44
    EXPECT_EQ(Slices(*p, 0), (Row{{10, 11}, {42, 44}}));
    WhitePSlice(*p, -10, 0, 100);
    EXPECT_TRUE(Slices(*p, 0).empty());
}

TEST(PPicture, WalkGoesInRowThenColumnOrder) {
    auto p = FromText({"..##..#", ".......", "#.....#"});
    std::vector<std::vector<int>> seen;
    int x, y, len;
    p->StartWalk(-1);
    while (p->Next(x, y, len))
        seen.push_back({x, y, len});
    EXPECT_EQ(seen, (std::vector<std::vector<int>>{{2, 0, 2}, {6, 0, 1}, {0, 2, 1}, {6, 2, 1}}));
    // The walk begins at the row after its argument, which is why -1 starts at row 0 and 1 skips
    // straight to row 2.
    p->StartWalk(1);
    ASSERT_TRUE(p->Next(x, y, len));
    EXPECT_EQ(y, 2);
    p->Clear();
    p->StartWalk(-1);
    EXPECT_FALSE(p->Next(x, y, len));
    EXPECT_TRUE(p->IsEmpty());
}

TEST(PPicture, ClosingBridgesAOnePixelGap) {
    auto p = FromText({
        "..........",
        "..........",
        "..###.###.",
        "..........",
        "..........",
    });
    auto scratch = AllocPPicture(5, 10);
    // Growing by one pixel fills the gap at column 5, and shrinking again removes the extra rim.
    // Row 1 is therefore empty afterwards, and the scratch picture is handed back empty.
    ASSERT_TRUE(ClosePPicture(*p, *scratch));
    EXPECT_EQ(ToText(*p)[2], "..#######.");
    EXPECT_TRUE(Slices(*p, 1).empty());
    EXPECT_TRUE(scratch->IsEmpty());
}

TEST(PPicture, ErodeRemovesEveryPixelNextToWhite) {
    auto p = FromText({
        "......",
        ".####.",
        ".####.",
        ".####.",
        "......",
    });
    auto e = AllocPPicture(5, 6);
    ASSERT_TRUE(ErodePPicture(*p, *e));
    // In the 4 x 3 block only columns 2 and 3 of the middle row have no white neighbour.
    EXPECT_EQ(ToText(*e), (std::vector<std::string>{"......", "......", "..##..", "......", "......"}));
}

// The dilation is clipped at the border; closing must neither lose nor add
// pixels there.
TEST(PPicture, ClosingKeepsShapesAtTheBorder) {
    const std::vector<std::string> a = {
        "###.....#",
        "#.......#",
        "........#",
    };
    auto p = FromText(a);
    auto scratch = AllocPPicture(3, 9);
    ASSERT_TRUE(ClosePPicture(*p, *scratch));
    EXPECT_EQ(ToText(*p), a);
}

TEST(PPicture, MirrorTransposes) {
    const std::vector<std::string> a = {
        "#..##",
        "#...#",
        "..#..",
    };
    auto p = FromText(a);
    // Pixel (x,y) moves to (y,x), so a picture of 3 rows and 5 columns comes back with 5 rows and
    // 3 columns.
    auto m = MirrorPPicture(*p);
    ASSERT_TRUE(m);
    ASSERT_EQ(m->Rows(), 5);
    ASSERT_EQ(m->Columns(), 3);
    auto t = ToText(*m);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            EXPECT_EQ(t[x][y], a[y][x] == '#' ? '#' : '.') << x << "," << y;
    auto empty = AllocPPicture(2, 3);
    EXPECT_TRUE(MirrorPPicture(*empty)->IsEmpty());
}

TEST(PPicture, SizesBeyond16BitsAreRefused) {
    // The largest allowed side is 32767. A zero side is refused in the same way, with a null
    // result.
    EXPECT_FALSE(AllocPPicture(32768, 10));
    EXPECT_FALSE(AllocPPicture(10, 0));
    EXPECT_TRUE(AllocPPicture(32767, 1));
}

}  // namespace
}  // namespace tw::pick
