/*
 * Draws small shapes as text art, gives their pixels the value 10, runs VrThinning on the
 * resulting frame and looks at which pixels still have a non-zero value. The fixture does that
 * round trip, and the free functions below it measure the outcome. Black is counted with
 * 8-connection and white with 4-connection, so a diagonal step closes a curve instead of letting
 * white through. Some tests ask for exact pixels, others only for topology: one piece, no 2x2
 * block, the right number of white regions. The last test hands neighbour windows straight to
 * vrConnectivityNumber, without a frame.
 */
#include "vectorizer/stages/thinning.h"

#include <gtest/gtest.h>

#include <queue>

#include "vectorizer/stages/stages_fixture.h"

namespace tw::vr {
namespace {

using namespace stages_testing;

class VrThinTest : public StageTest {
protected:
    // A deleted pixel shows up as value 0, so negative values are reported first, before NonZero
    // reduces the result to a plain pixel set.
    Pixels Thin(const Pixels& p) {
        VrFramePtr f = VrThinning(FrameWithValues(FrameWithValuesOf(p, 10)));
        Values v = ValuesOf(f.get());
        for (const auto& [px, value] : v) EXPECT_GE(value, 0);
        return NonZero(v);
    }
};

// Flood fill from each pixel not yet seen; each such start is one more component. With eight
// false, diagonal offsets are skipped, so (0,0) and (1,1) alone count as 2 instead of 1. An empty
// set gives 0.
int Components(const Pixels& p, bool eight) {
    Pixels seen;
    int n = 0;
    for (const Pixel& s : p) {
        if (seen.count(s)) continue;
        ++n;
        std::queue<Pixel> q;
        q.push(s);
        seen.insert(s);
        while (!q.empty()) {
            auto [x, y] = q.front();
            q.pop();
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    if (!eight && dx && dy) continue;
                    Pixel m{x + dx, y + dy};
                    if (p.count(m) && !seen.count(m)) {
                        // Marked when queued rather than when taken out, so no pixel enters the
                        // queue twice.
                        seen.insert(m);
                        q.push(m);
                    }
                }
        }
    }
    return n;
}

// White 4-components inside the box grown by one: 2 or more means a hole.
int WhiteRegions(const Pixels& p) {
    // The bounds start inverted: for an empty set the loops further down do not run and the result
    // is 0.
    int x0 = 1 << 30, x1 = -(1 << 30), y0 = 1 << 30, y1 = -(1 << 30);
    for (auto [x, y] : p) {
        x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
    }
    Pixels white;
    // The extra margin of white joins everything outside the shape into one region, even where the
    // shape touches the sides of its box.
    for (int y = y0 - 1; y <= y1 + 1; ++y)
        for (int x = x0 - 1; x <= x1 + 1; ++x)
            if (!p.count({x, y})) white.insert({x, y});
    return Components(white, false);
}

bool HasBlock(const Pixels& p) {
    for (auto [x, y] : p)
        if (p.count({x + 1, y}) && p.count({x, y + 1}) && p.count({x + 1, y + 1})) return true;
    return false;
}

// Counts over the eight pixels around c; the test (dx || dy) leaves out c itself.
int Neighbours(const Pixels& p, Pixel c) {
    int n = 0;
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) n += (dx || dy) && p.count({c.first + dx, c.second + dy});
    return n;
}

TEST_F(VrThinTest, StraightLinesStay) {
    for (const Pixels& line : {FromArt({"##########"}, 2, 3), FromArt({"#", "#", "#", "#", "#"}),
                               FromArt({"#....", ".#...", "..#..", "...#.", "....#"})})
        EXPECT_EQ(Thin(line), line) << Art(line);
}

TEST_F(VrThinTest, FourConnectedPathLosesItsCorners) {
    // Twelve pixels over nine columns: columns 2, 4 and 6 hold two each. Losing one of each pair
    // leaves nine, which still reach from column 0 to column 8 through diagonal steps.
    const Pixels stairs = FromArt({"###......", "..###....", "....###..", "......###"});
    Pixels got = Thin(stairs);
    EXPECT_EQ(got.size(), stairs.size() - 3) << Art(got);
    EXPECT_TRUE(got.count({0, 0}) && got.count({8, 3})) << Art(got);
    EXPECT_EQ(Components(got, true), 1);
    for (const Pixel& p : got)
        if (p != Pixel{0, 0} && p != Pixel{8, 3}) {
            EXPECT_EQ(Neighbours(got, p), 2) << Art(got);
        }
}

TEST_F(VrThinTest, SquareRingLosesItsCornersAndStaysClosed) {
    Pixels ring = FromArt({"########", "#......#", "#......#", "#......#", "#......#", "########"});
    Pixels expected = ring;
    for (Pixel corner : {Pixel{0, 0}, Pixel{7, 0}, Pixel{0, 5}, Pixel{7, 5}}) expected.erase(corner);
    Pixels got = Thin(ring);
    EXPECT_EQ(got, expected) << Art(got);
    // Without the corner, (1,0) and (0,1) touch only diagonally. White is 4-connected and cannot
    // pass between them, so inside and outside remain two regions.
    EXPECT_EQ(WhiteRegions(got), 2);
}

TEST_F(VrThinTest, TwoByTwoBlockLeavesOnePixel) {
    VrFramePtr f = VrThinning(FrameWithValues(FrameWithValuesOf(FromArt({"##", "##"}), 10)));
    EXPECT_EQ(NonZero(ValuesOf(f.get())).size(), 1u);
    // The row left without a skeleton pixel has no value array.
    const bool first_empty = f->first_row->runs[0].values == nullptr;
    const bool last_empty = f->last_row->runs[0].values == nullptr;
    // Exactly one of the two rows must have lost its array; the test leaves open which one.
    EXPECT_NE(first_empty, last_empty);
}

TEST_F(VrThinTest, ThickShapesBecomeOnePixelPaths) {
    struct Case {
        const char* name;
        std::vector<std::string> art;
        // 1 is the outside alone; a ring adds its hole and gives 2.
        int white_regions;
    };
    const std::vector<Case> cases = {
        {"L of width 2", {"##........", "##........", "##........", "##........", "##########", "##########"}, 1},
        {"ring two wide",
         {"##########", "##########", "##......##", "##......##", "##......##", "##......##", "##########",
          "##########"},
         2},
        {"bar three wide", {"###############", "###############", "###############"}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Pixels got = Thin(FromArt(c.art));
        EXPECT_EQ(Components(got, true), 1) << Art(got);
        EXPECT_FALSE(HasBlock(got)) << Art(got);
        EXPECT_EQ(WhiteRegions(got), c.white_regions) << Art(got);
    }
}

TEST_F(VrThinTest, EndPointsAreNeverDeleted) {
    const Pixels l = FromArt({"#.....", "#.....", "#.....", "######"});
    Pixels got = Thin(l);
    EXPECT_TRUE(got.count({0, 0}));
    EXPECT_TRUE(got.count({5, 3}));
    for (const Pixel& p : got) EXPECT_GE(Neighbours(got, p), 1);
}

// The centre pixels that vrConnect leaves at the square ends of strokes 2 px
// wide (taken from drawn strokes). The pixels of the end have two black
// neighbours each, so they go, and the tip, where the vector ends, lies one
// or two columns inside the stroke: what a small gap between two such ends
// measures between the vectors.
TEST_F(VrThinTest, SquareEndsOfTwoPixelStrokesLoseTheirLastPixels) {
    struct Case {
        const char* name;
        std::vector<std::string> art;
        bool right_end;  // the end looked at: the rightmost pixel, else the leftmost
        // In the first case (9,0) and (9,1) touch two black pixels each and go, so the tip is
        // (8,0), one column in from the end at 9.
        Pixel tip;
    };
    const std::vector<Case> cases = {
        {"horizontal, end", {"##########", ".........#"}, true, {8, 0}},
        {"horizontal, start", {"##########", "#........."}, false, {1, 0}},
        {"falling 23 degrees, end", {".###......", "...####...", "......####", "........##"}, true, {8, 3}},
        {"falling 23 degrees, start", {"##........", ".####.....", "....###...", "......####"}, false, {1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Pixels got = Thin(FromArt(c.art));
        ASSERT_FALSE(got.empty());
        // Pixels compare by x first, so these are the rightmost and the leftmost column; y decides
        // only between pixels of the same column.
        const Pixel extreme = c.right_end ? *std::max_element(got.begin(), got.end())
                                          : *std::min_element(got.begin(), got.end());
        EXPECT_EQ(extreme, c.tip) << Art(got);
        EXPECT_EQ(Neighbours(got, c.tip), 1) << Art(got);
    }
}

// A centre with no black neighbour and one with eight both give 0. E, NE and N touch each other
// and count once, while the four diagonal neighbours are separate and give 4.
TEST(VrThinConnectivity, NumberOfTheWindow) {
    struct Case {
        bool black[8];  // E, NE, N, NW, W, SW, S, SE
        int number;
    };
    const std::vector<Case> cases = {
        {{false, false, false, false, false, false, false, false}, 0},
        {{true, false, false, false, true, false, false, false}, 2},  // on a horizontal line
        {{true, false, false, false, false, false, false, false}, 1},  // end of a line
        {{true, true, true, true, true, true, true, true}, 0},
        {{false, true, false, true, false, true, false, true}, 4},
        {{true, true, true, false, false, false, false, false}, 1},
    };
    for (const Case& c : cases) EXPECT_EQ(vrConnectivityNumber(c.black), c.number);
}

}  // namespace
}  // namespace tw::vr
