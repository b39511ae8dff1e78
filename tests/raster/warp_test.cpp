// REDIT_WARP: the mesh, the forward map with the corners held, gap filling,
// control points landing on their destinations, and failures reported.
#include <cstdlib>

#include "engine_fixture.h"
#include "raster/warp.h"

namespace {

using engine_test::EngineTest;
using engine_test::Pixels;

class Warp : public EngineTest {
protected:
    int RunWarp(int mode, std::vector<gPoint> from, std::vector<gPoint> to) {
        reditWarp r{mode, static_cast<std::int32_t>(from.size()), from.data(), to.data()};
        return Cmd(REDIT_WARP, &r);
    }
    static bool Near(const Pixels& p, int x, int y) {
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (p.count({x + dx, y + dy})) return true;
        return false;
    }
    // White pixels inside the box of the black ones (rows and columns
    // between the first and last black pixel of each).
    static int Holes(const Pixels& p, int x1, int y1, int x2, int y2, bool* tileEdgesOnly = nullptr) {
        int n = 0;
        if (tileEdgesOnly) *tileEdgesOnly = true;
        for (int y = y1; y <= y2; ++y)
            for (int x = x1; x <= x2; ++x)
                if (!p.count({x, y})) {
                    ++n;
                    if (tileEdgesOnly && x % 32 != 0) *tileEdgesOnly = false;
                }
        return n;
    }
};

TEST_F(Warp, MeshCountsAndIgnoredPoints) {
    gPoint src[3] = {{0.5, 0.5}, {0.25, 0.3}, {1.5, 0.5}};
    gPoint dst[3] = {{0.5, 0.5}, {0.25, 0.3}, {1.5, 0.5}};
    EXPECT_EQ(tw::raster::warp_testing::CountMeshTriangles(src, dst, 1), 4);
    EXPECT_EQ(tw::raster::warp_testing::CountMeshTriangles(src, dst, 2), 6);
    // Outside the unit square: skipped.
    EXPECT_EQ(tw::raster::warp_testing::CountMeshTriangles(src, dst, 3), 6);
    // On the edge between two triangles (the diagonal from the corner).
    gPoint onEdge[2] = {{0.5, 0.5}, {0.25, 0.25}};
    EXPECT_EQ(tw::raster::warp_testing::CountMeshTriangles(onEdge, onEdge, 2), 6);
}

TEST_F(Warp, OneControlPointPullsTheImageAndKeepsTheCorners) {
    Create(100, 100);
    for (auto [x, y] : {std::pair{0, 0}, {99, 0}, {0, 99}, {99, 99}, {50, 50}}) Fill(Cur(), x, y, x, y);
    ASSERT_EQ(RunWarp(2, {{50, 50}}, {{60, 55}}), 0);
    Pixels got = Black(Cur());
    for (auto [x, y] : {std::pair{0, 0}, {99, 0}, {0, 99}, {99, 99}}) EXPECT_TRUE(got.count({x, y})) << x << "," << y;
    EXPECT_TRUE(got.count({60, 55}));
    EXPECT_FALSE(got.count({50, 50}));
    // The selection image holds the unwarped pixels.
    EXPECT_TRUE(Black(Sel()).count({50, 50}));
}

TEST_F(Warp, GapFillingClosesTheHolesOfAStretch) {
    auto holes = [&](int mode, bool* tileEdgesOnly) {
        engine_test::EngineTest::SetUp();
        Create(100, 100);
        Fill(Cur(), 20, 20, 60, 60);
        EXPECT_EQ(RunWarp(mode, {{50, 50}}, {{75, 50}}), 0);
        // Interior of the stretched square, away from its edges.
        return Holes(Black(Cur()), 30, 30, 70, 55, tileEdgesOnly);
    };
    bool edges = false;
    int withoutFill = holes(2, &edges);
    EXPECT_GT(withoutFill, 100);
    EXPECT_FALSE(edges);
    // Filling looks right, up and down within a tile only, so what is left
    // lies in the first column of a tile.
    int withFill = holes(1, &edges);
    EXPECT_LT(withFill * 4, withoutFill);
    EXPECT_TRUE(edges) << withFill;
}

TEST_F(Warp, ThreeControlPairsLandWithinOnePixel) {
    Create(120, 100);
    std::vector<gPoint> from = {{30, 30}, {80, 40}, {50, 70}};
    std::vector<gPoint> to = {{36, 27}, {74, 46}, {53, 78}};
    for (const gPoint& p : from) Fill(Cur(), int(p.x), int(p.y), int(p.x), int(p.y));
    ASSERT_EQ(RunWarp(1, from, to), 0);
    Pixels got = Black(Cur());
    for (const gPoint& p : to) EXPECT_TRUE(Near(got, int(p.x), int(p.y))) << p.x << "," << p.y;
}

TEST_F(Warp, FailuresAreReported) {
    gPoint a{1, 1}, b{2, 2};
    reditWarp r{1, 1, &a, &b};
    EXPECT_EQ(Cmd(REDIT_WARP, &r), REDIT_ERR_NO_IMAGE);
    Create(10, 10);
    reditWarp none{1, 0, nullptr, nullptr};
    EXPECT_EQ(Cmd(REDIT_WARP, &none), 0);
}

}  // namespace
