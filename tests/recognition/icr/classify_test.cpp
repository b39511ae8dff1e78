/*
 * Tests how a character's pixels are normalised to a 20 x 20 grid and matched against stored
 * references. Pattern turns pixels into a reference, OpenFile puts references into the engine's
 * global state, and Run classifies an unknown pattern against that state. Orientations must be
 * called before Run, as it builds the rotation tables the match uses. The expected results cover
 * the size limits, the scaling of the reported size, the choice among orientations, ties,
 * references without sizes and the pruning by a coarse score.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "icr_test_support.h"
#include "recognition/icr/classify.h"

namespace {

using namespace icr;
using icr_test::IcrTest;
using icr_test::IdOf;

class Classification : public IcrTest {
protected:
    static void Orientations(std::vector<std::int16_t> list) {
        ASSERT_EQ(icrInit(list.data(), static_cast<int>(list.size())), 1);
    }
    // A filled rectangle's pixels.
    static std::vector<gPoint> Block(int x0, int y0, int x1, int y1) {
        std::vector<gPoint> out;
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) out.push_back({double(x), double(y)});
        return out;
    }
    static IcrRef Pattern(const std::vector<gPoint>& points, const char* id = "?") {
        IcrRef r;
        IcrBox box;
        // Limits of 0 to 1000 let through every block used here, so a size refusal cannot disturb
        // the matching tests.
        EXPECT_TRUE(Normalise(points, 0, 1000, &r, &box));
        // Normalise leaves "?" as the id; it is cleared so that nothing of it remains behind the
        // new one.
        std::memset(r.id, 0, sizeof r.id);
        std::memcpy(r.id, id, std::strlen(id));
        return r;
    }
    // An open, trainable file holding refs (front first).
    static void OpenFile(std::vector<IcrRef> refs) {
        IcrFileEntry f;
        f.fileID = static_cast<int>(Icr().files.size()) + 1;
        f.refs.assign(refs.begin(), refs.end());
        Icr().files.push_back(std::move(f));
    }
    static IcrMatch Run(const IcrRef& u) { return Classify(u, Icr().files, Icr().rotTables); }
};

TEST_F(Classification, WeightAndRotationTables) {
    Orientations({0, 90, 45});
    const IcrState& s = Icr();
    struct W {
        int i, j, value;
    };
    // The weight falls off from 255 at the centre to 0 at (3, 5). The diagonal values follow from
    // those on the axis: 208 * 208 / 255 is about 170, and 114 * 114 / 255 about 51.
    for (W w : {W{0, 0, 255}, W{0, 1, 208}, W{1, 1, 170}, W{0, 2, 114}, W{2, 2, 51}, W{0, 5, 1}, W{3, 5, 0}})
        EXPECT_EQ(s.W[w.i][w.j], w.value) << w.i << "," << w.j;
    // P is a table of products, indexed by the first factor times 256 plus the second: 255 * 3 =
    // 765.
    EXPECT_EQ(s.P[255 * 256 + 3], 765);
    ASSERT_EQ(s.rotTables.size(), 3u);
    for (int cell = 0; cell < 400; ++cell) EXPECT_EQ(s.rotTables[0].cell[cell], cell);
    EXPECT_EQ(s.rotTables[1].orientation, 90);
    EXPECT_EQ(s.rotTables[1].cell[0], 0 * 20 + 19);
    const RotatedCell r45 = TurnCell(45, 0, 0);
    EXPECT_EQ(r45.x, -3);
    // Turned by 45 degrees, the corner cell falls at x = -3, outside the 0 to 19 grid, and the
    // table marks that with -1.
    EXPECT_EQ(s.rotTables[2].cell[0], -1);
}

TEST_F(Classification, SizeLimitsAreInclusive) {
    // A block 11 wide and 6 high has the extent 10.
    const std::vector<gPoint> block = Block(100, 50, 110, 55);
    struct Case {
        int min, max;
        bool made;
    };
    for (Case c : {Case{10, 20, true}, Case{5, 10, true}, Case{11, 20, false}, Case{5, 9, false}}) {
        IcrRef r;
        IcrBox box;
        EXPECT_EQ(Normalise(block, c.min, c.max, &r, &box), c.made) << c.min << ".." << c.max;
        // The centre is set even when the size is refused, and it is cut to whole pixels: (50 +
        // 55) / 2 is 52.5 and becomes 52.
        EXPECT_EQ(box.cx, 105);
        EXPECT_EQ(box.cy, 52);
    }
}

TEST_F(Classification, OnePixelCharacterInks16By16Cells) {
    IcrRef r;
    IcrBox box;
    ASSERT_TRUE(Normalise({{7, 9}}, 0, 10, &r, &box));
    int ink = 0;
    for (int x = 0; x < 20; ++x)
        for (int y = 0; y < 20; ++y) {
            // Exactly 255 marks an ink cell; cells that get their value from smoothing stay below
            // it.
            if (r.grid[x][y] != 255) continue;
            ++ink;
            EXPECT_TRUE(x >= 3 && x <= 18 && y >= 3 && y <= 18) << x << "," << y;
        }
    EXPECT_EQ(ink, 256);
    EXPECT_EQ(IdOf(r.id), "?");
    // A single pixel has the extent 0, which size keeps, while gsize is held at 1.
    EXPECT_EQ(r.gsize, 1);
    EXPECT_EQ(r.size, 0);
    // Smoothing: next to the ink W[1][0] over the ink cells in reach.
    EXPECT_GT(r.grid[2][10], 0);
    EXPECT_LT(r.grid[2][10], 255);
    EXPECT_EQ(r.sumsqrs, SumSquares(r));
}

TEST_F(Classification, WithoutReferencesNothingIsFound) {
    Orientations({0});
    const IcrMatch m = Run(Pattern(Block(0, 0, 9, 29)));
    EXPECT_EQ(m.confidence, 0);
    EXPECT_EQ(m.id[0], 0);
    // With no reference to scale by, the size is the pattern's own extent.
    EXPECT_EQ(m.size, 29);
}

TEST_F(Classification, TheSizeScalesWithTheReference) {
    Orientations({0});
    IcrRef bar = Pattern(Block(0, 0, 3, 29), "I");  // extent 29
    IcrRef block = Pattern(Block(0, 0, 29, 29), "O");
    // Differs from the measured extent of 29, so the scaling shows in the result.
    bar.size = 30;
    OpenFile({block, bar});
    // Twice as large, it normalises to the same cells.
    const IcrMatch m = Run(Pattern(Block(50, 0, 57, 59)));
    EXPECT_EQ(IdOf(m.id), "I");
    EXPECT_EQ(m.confidence, 100);
    // The extent 59 is scaled by the reference's size over its measured extent, in whole numbers:
    // 1770 / 29 gives 61.
    EXPECT_EQ(m.size, 59 * 30 / 29);
}

TEST_F(Classification, AReferenceLearnedAtAnAngleNeedsThatOrientation) {
    IcrRef turned = Pattern(Block(0, 0, 3, 29), "I");
    turned.orient = 90;
    turned.size = 30;
    OpenFile({turned});
    const IcrRef u = Pattern(Block(0, 0, 3, 29));
    Orientations({0});
    EXPECT_EQ(Run(u).id[0], 0);
    Orientations({0, 90});
    // Compared under 90 cell for cell: the same pattern scores in full.
    const IcrMatch m = Run(u);
    EXPECT_EQ(IdOf(m.id), "I");
    EXPECT_EQ(m.angle, 90);
    EXPECT_EQ(m.confidence, 100);
}

TEST_F(Classification, OfEqualScoresTheFirstMetWins) {
    Orientations({0, 360});
    const IcrRef same = Pattern(Block(0, 0, 9, 19));
    IcrRef a = same, b = same;
    std::memcpy(a.id, "first", 5);
    std::memcpy(b.id, "second", 6);
    OpenFile({a, b});
    const IcrMatch m = Run(same);
    EXPECT_EQ(IdOf(m.id), "first");
    EXPECT_EQ(m.angle, 0);  // 360 turns every cell onto itself too, but later
    Orientations({360});
    EXPECT_EQ(Run(same).angle, 360);
    // A negative angle is brought into range, -90 becoming 270, whereas 360 above is kept as it
    // is.
    Orientations({-90});
    EXPECT_EQ(Run(same).angle, 270);
}

TEST_F(Classification, AReferenceWithoutSizesIsMendedOrPassedOver) {
    Orientations({0});
    const IcrRef u = Pattern(Block(0, 0, 9, 19));
    // Both copies have the same cells as the pattern and would tie, so "none", which comes first,
    // would win if it were not passed over.
    IcrRef none = u, half = u;
    std::memcpy(none.id, "none", 4);
    none.size = 0;
    none.gsize = 0;
    std::memcpy(half.id, "half", 4);
    half.size = 0;
    half.gsize = 19;
    OpenFile({none, half});
    const IcrMatch m = Run(u);
    EXPECT_EQ(IdOf(m.id), "half");
    EXPECT_EQ(Icr().files.front().refs.back().size, 19);  // mended in the store
    EXPECT_EQ(Icr().files.front().refs.front().size, 0);
}

TEST_F(Classification, TheCoarseScorePrunesWorseReferences) {
    Orientations({0, 90, 180, 270});
    std::vector<IcrRef> refs;
    // The first width equals the pattern classified below, so the best possible score is known
    // from the start.
    for (int w = 1; w <= 20; ++w) refs.push_back(Pattern(Block(0, 0, w, 20), "r"));
    OpenFile(refs);
    IcrClassifyStats stats;
    Classify(Pattern(Block(0, 0, 1, 20)), Icr().files, Icr().rotTables, &stats);
    // Twenty references under four orientations make 80 coarse comparisons.
    EXPECT_EQ(stats.coarse, 80);
    // The exact match comes first, and no coarse score exceeds its full one.
    EXPECT_EQ(stats.fine, 1);
}

}  // namespace
