// Chord-split partition of corner lists and the three piece merges.
#include <cmath>
#include <random>

#include "vectorizer/stages/vectorizer_fixture.h"

namespace tw::vr {
namespace {

using namespace vec_testing;

class PartitionTest : public VecTest {};

std::vector<int> Breakpoints(const std::int16_t* bp) {
    std::vector<int> out;
    for (int i = 0; bp[i] >= 0; ++i) out.push_back(bp[i]);
    return out;
}

TEST_F(PartitionTest, ChordSplitTable) {
    struct Case {
        Path corners;
        int tolerance;
        std::vector<int> breakpoints;
    };
    const Case cases[] = {
        {{{0, 0}, {5, 1}, {10, 0}}, 2, {0, 2}},
        {{{0, 0}, {5, 1}, {10, 0}}, 1, {0, 1, 2}},
        // Both inner corners 1.32 px off the chord: the later one splits first.
        {{{0, 0}, {4, 2}, {8, 0}, {12, 2}}, 2, {0, 3}},
        {{{0, 0}, {4, 2}, {8, 0}, {12, 2}}, 1, {0, 1, 2, 3}},
        {{{3, 4}, {9, 4}}, 1, {0, 1}},
        // A tolerance of 0 would never accept a chord; it is taken as 1.
        {{{0, 0}, {5, 1}, {10, 0}}, 0, {0, 1, 2}},
    };
    for (const Case& c : cases) {
        std::uint16_t xs[8], ys[8];
        for (std::size_t i = 0; i < c.corners.size(); ++i) {
            xs[i] = static_cast<std::uint16_t>(c.corners[i].first);
            ys[i] = static_cast<std::uint16_t>(c.corners[i].second);
        }
        const int n = static_cast<int>(c.corners.size());
        s_->tolerance = static_cast<std::int16_t>(c.tolerance);
        const int segs = Partition_corners(s_, s_->segs1, xs, ys, n);
        EXPECT_EQ(Breakpoints(s_->breakpoints), c.breakpoints) << "tolerance " << c.tolerance;
        ASSERT_EQ(segs, static_cast<int>(c.breakpoints.size()) - 1);
        for (int i = 0; i < segs; ++i) {
            const int a = c.breakpoints[i], b = c.breakpoints[i + 1];
            EXPECT_EQ(s_->segs1[i].x1, xs[a]);
            EXPECT_EQ(s_->segs1[i].y1, ys[a]);
            EXPECT_EQ(s_->segs1[i].x2, xs[b]);
            EXPECT_EQ(s_->segs1[i].y2, ys[b]);
        }
    }
    const std::uint16_t xs[] = {0, 4, 8, 12}, ys[] = {0, 2, 0, 2};
    const VrChordPoint f = Farthest_from_chord(0, 3, xs, ys);
    EXPECT_EQ(f.index, 2);
    EXPECT_EQ(f.distance, 1);
    EXPECT_EQ(Farthest_from_chord(1, 1, xs, ys).distance, 0);  // chord of zero length
}

// A zigzag of 999 corners needs 998 segments; every one is kept.
TEST_F(PartitionTest, FullCornerListKeepsEverySegment) {
    for (int i = 0; i < kVrMaxCorners; ++i) {
        s_->xs[i] = static_cast<std::uint16_t>(100 + 3 * i);
        s_->ys[i] = static_cast<std::uint16_t>(i % 2 ? 103 : 100);
    }
    s_->tolerance = 1;
    EXPECT_EQ(Partition_corners(s_, s_->segs1, s_->xs, s_->ys, kVrMaxCorners), kVrMaxCorners - 1);
    EXPECT_EQ(s_->segs1[997].x2, 100 + 3 * 998);
    EXPECT_EQ(s_->segs1[998].x1, kVrEndOfList);
}

TEST_F(PartitionTest, PartitionOutOfMemoryIsFatal) {
    const std::uint16_t xs[] = {0, 5, 10}, ys[] = {0, 1, 0};
    for (bool map : {false, true}) {
        s_->map = map;
        ctx_.heap.fail_allocation(1);
        try {
            PRTITION(s_, s_->breakpoints, xs, ys, 3, 1);
            ADD_FAILURE() << "no report";
        } catch (const VrFatalError& e) {
            EXPECT_EQ(e.code(), 6);
            EXPECT_EQ(e.message(), "PRTITION - Insufficient memory");
        }
    }
    ctx_.heap.fail_allocation(0);
}

Path Line(int x0, int y0, int x1, int y1) {
    return Trace([&](double t) { return std::pair<double, double>(x0 + (x1 - x0) * t, y0 + (y1 - y0) * t); }, 0, 1,
                 4 * (std::abs(x1 - x0) + std::abs(y1 - y0)) + 1);
}

// Three distinct pixels lie exactly on a circle: arc error 0 is refused.
TEST_F(PartitionTest, ExactCircleThroughThreePixelsStaysLines) {
    VrPiece** p = PiecesOf(s_, {{{0, 0}, {5, 3}}, {{5, 3}, {10, 0}}});
    Merge_pieces(s_, s_->segs1, p);
    ASSERT_EQ(Present(p, 2), 2);
    EXPECT_EQ(p[0]->kind, 1);
    EXPECT_EQ(p[1]->kind, 1);
}

TEST_F(PartitionTest, QuarterCircleMergesIntoOneArc) {
    const Path q = Trace([](double t) { return std::pair<double, double>(60 + 50 * std::cos(t), 60 + 50 * std::sin(t)); },
                         0, M_PI / 2, 4000);
    std::vector<int> at;
    const int n = CornersOf(q, s_->xs, s_->ys, &at);
    const int segs = Partition_corners(s_, s_->segs1, s_->xs, s_->ys, n);
    ASSERT_GT(segs, 2);
    std::vector<int> cuts;
    for (int i = 0; s_->breakpoints[i] >= 0; ++i) cuts.push_back(at[s_->breakpoints[i]]);
    VrPiece** p = PiecesOf(s_, SplitPath(q, cuts));
    Merge_pieces(s_, s_->segs1, p);
    ASSERT_EQ(Present(p, segs), 1);
    EXPECT_EQ(p[0]->kind, 3);
    EXPECT_NEAR(p[0]->arc.r, 50, 1);
    EXPECT_NEAR(p[0]->arc.cx, 60, 1);
    EXPECT_EQ(s_->segs1[0].x2, q.back().first);
    EXPECT_EQ(s_->segs1[0].y2, q.back().second);
}

// A bow of sagitta 2 over 100 px: arc error 72, line error 186.
Path Bow() {
    return Trace([](double x) { return std::pair<double, double>(x + 10, 20 - 2 * (1 - (x - 50) * (x - 50) / 2500.0)); },
                 0, 100, 2000);
}

TEST_F(PartitionTest, GentleBowIsBentLineAndAbsorbsStraightContinuation) {
    const Path bow = Bow();
    const int mid = static_cast<int>(bow.size() / 2);
    {
        VrPiece** p = PiecesOf(s_, SplitPath(bow, {0, mid, static_cast<int>(bow.size()) - 1}));
        Merge_pieces(s_, s_->segs1, p);
        ASSERT_EQ(Present(p, 2), 1);
        EXPECT_EQ(p[0]->kind, 2);
        EXPECT_GT(p[0]->arc.r, 100);  // keeps its arc fit
    }
    // Bow and straight together fit no arc (error 144) but a line (191).
    Path all = bow;
    const Path straight = Line(110, 20, 140, 20);
    all.insert(all.end(), straight.begin() + 1, straight.end());
    VrPiece** p = PiecesOf(s_, SplitPath(all, {0, mid, static_cast<int>(bow.size()) - 1, static_cast<int>(all.size()) - 1}));
    Merge_pieces(s_, s_->segs1, p);
    ASSERT_EQ(Present(p, 3), 1);
    EXPECT_EQ(p[0]->kind, 1);
    EXPECT_EQ(s_->segs1[0].x2, 140);
    EXPECT_EQ(p[0]->moments.n, static_cast<std::int32_t>(all.size()) + 2);  // shared ends counted twice
}

TEST_F(PartitionTest, LinePiecesNeverBecomeArcs) {
    const Path bow = Bow();
    const int mid = static_cast<int>(bow.size() / 2);
    VrPiece** p = PiecesOf(s_, SplitPath(bow, {0, mid, static_cast<int>(bow.size()) - 1}));
    Merge_line_pieces(s_, s_->segs1, p);
    ASSERT_EQ(Present(p, 2), 1);
    EXPECT_EQ(p[0]->kind, 1);
    EXPECT_NE(p[0]->line.dx, 0);
}

// MAP: eight pieces of a wavy line (whole-stretch error 210) become one line,
// although no two of them grow at half a pixel.
TEST_F(PartitionTest, MapWholeStretchLine) {
    Path z;
    static const int kWave[6] = {0, 0, 1, 2, 2, 1};
    for (int x = 0; x < 80; ++x) z.push_back({x + 5, 10 + kWave[x % 6]});
    VrRegres all;
    Regres_clear(&all);
    for (auto [x, y] : z) Regres_add_point(&all, x, y);
    VrLineFit f;
    const int e = Regres_fit_line(&all, VR_FIT_ERROR, &f);
    ASSERT_GT(e, 127);
    ASSERT_LE(e, 255);
    std::vector<int> cuts;
    for (int i = 0; i <= 8; ++i) cuts.push_back(std::min(10 * i, 79));
    VrPiece** p = PiecesOf(s_, SplitPath(z, cuts));
    Merge_map_pieces(s_, s_->segs1, p);
    ASSERT_EQ(Present(p, 8), 1);
    EXPECT_EQ(p[0]->kind, 1);
    EXPECT_EQ(p[0]->curve, 0);
    EXPECT_EQ(s_->segs1[0].x2, 84);
}

// MAP: a U stays in pieces: forward growth takes the first side, backward
// growth the last; the middle side's two pieces only grow towards neither.
TEST_F(PartitionTest, MapUStaysCurve) {
    Path l = Line(10, 10, 40, 10);
    const Path down = Line(40, 10, 40, 40);
    l.insert(l.end(), down.begin() + 1, down.end());
    const Path back = Line(40, 40, 10, 40);
    l.insert(l.end(), back.begin() + 1, back.end());
    VrPiece** p = PiecesOf(s_, SplitPath(l, {0, 15, 30, 45, 60, 75, 90}));
    Merge_map_pieces(s_, s_->segs1, p);
    ASSERT_EQ(vrSegmentCount(s_->segs1), 4);
    ASSERT_EQ(Present(p, 6), 4);
    EXPECT_TRUE(p[0] && p[1] && p[2] && p[3]);
    EXPECT_EQ(p[0]->curve, 1);
    const std::vector<std::vector<int>> want = {{10, 10, 40, 10}, {40, 10, 40, 25}, {40, 25, 40, 40}, {40, 40, 10, 40}};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ((std::vector<int>{s_->segs1[i].x1, s_->segs1[i].y1, s_->segs1[i].x2, s_->segs1[i].y2}), want[i]);
}

// Every merge leaves a line piece holding the pixel fit of its moments, or
// a zero direction where they have none: a record's free ends take the fit
// in 1/1024 pixel from it without fitting again.
TEST_F(PartitionTest, LinePiecesHoldTheFitOfTheirMoments) {
    using Merge = void (*)(VrVectorizerState*, VrSegment*, VrPiece**);
    const Merge merges[] = {Merge_pieces, Merge_line_pieces, Merge_map_pieces};
    std::mt19937 rng(20261215);
    int lines = 0, merged = 0;
    for (int round = 0; round < 600; ++round) {
        // Short straight and diagonal runs (a dash, a bent stroke, a hook),
        // cut at random pixels; a run may double back over the last.
        Path path{{200, 200}};
        const int runs = 1 + static_cast<int>(rng() % 6);
        for (int r = 0; r < runs; ++r) {
            const int dx = static_cast<int>(rng() % 3) - 1, dy = static_cast<int>(rng() % 3) - 1;
            const int len = dx || dy ? 1 + static_cast<int>(rng() % 12) : 0;
            for (int i = 0; i < len; ++i) path.push_back({path.back().first + dx, path.back().second + dy});
        }
        if (path.size() < 2) continue;
        std::vector<int> cuts{0};
        for (int i = 1; i + 1 < static_cast<int>(path.size()); ++i)
            if (rng() % 4 == 0) cuts.push_back(i);
        cuts.push_back(static_cast<int>(path.size()) - 1);
        const int count = static_cast<int>(cuts.size()) - 1;
        VrPiece** p = PiecesOf(s_, SplitPath(path, cuts));
        merges[round % 3](s_, s_->segs1, p);
        merged += Present(p, count) < count;
        for (int i = 0; i < count; ++i) {
            if (!p[i] || p[i]->kind != 1) continue;
            ++lines;
            VrLineFit fit{};
            Regres_fit_line(&p[i]->moments, 0, &fit);
            EXPECT_EQ(p[i]->line.dx, fit.dx) << "round " << round << " piece " << i;
            EXPECT_EQ(p[i]->line.dy, fit.dy) << "round " << round << " piece " << i;
            EXPECT_EQ(p[i]->line.cx, fit.cx) << "round " << round << " piece " << i;
            EXPECT_EQ(p[i]->line.cy, fit.cy) << "round " << round << " piece " << i;
        }
        for (int i = 0; i < count; ++i) V_Free(p[i]);
        V_Free(p);
        s_->pieces = nullptr;
        s_->piece_count = 0;
    }
    EXPECT_GT(lines, 500);
    EXPECT_GT(merged, 100);
}

}  // namespace
}  // namespace tw::vr
