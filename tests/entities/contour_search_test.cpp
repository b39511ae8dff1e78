#include "entities/contour_search.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "entities/contour_set.h"
#include "entities/elem_list.h"
#include "entities/pick_tolerance.h"
#include "entities/services.h"
#include "settings/active_document.h"
#include "shapes_fixture.h"

namespace tw {
namespace {

using namespace shapes;

class AllVisible : public settings::ActiveDocument {
public:
    int LayerCount() const override { return 64; }
    bool LayerVisible(int layer) const override { return layer >= 0 && layer < 64 && layer != hiddenLayer; }
    int hiddenLayer = -1;
};

// Answers "stop" once it has been asked `after` times.
class CountingPoll : public AbortPoll {
public:
    explicit CountingPoll(int after) : m_after(after) {}
    bool AbortRequested() override { return ++asked > m_after; }
    int asked = 0;

private:
    int m_after;
};

class ContourSearchTest : public ::testing::Test {
protected:
    void SetUp() override {
        settings::SetActiveDocumentSource([this] { return &doc; });
        src.list = &list;
    }
    void TearDown() override {
        settings::SetActiveDocumentSource(nullptr);
        InstallAbortPoll(nullptr);
        ResetContourTolerance();
        ResetPickTolerance();
    }
    void Square() {
        // Lines crossing at the corners of the square (0,0)-(10,10).
        list.AddElement(Line({-1, 0}, {11, 0}));
        list.AddElement(Line({10, -1}, {10, 11}));
        list.AddElement(Line({11, 10}, {-1, 10}));
        list.AddElement(Line({0, 11}, {0, -1}));
    }

    AllVisible doc;
    CElemList list;
    CContourSource src;
};

TEST_F(ContourSearchTest, SquareOfFourLinesGivesFourPieces) {
    Square();
    CContourSet result(&src);
    CDRect box;
    ASSERT_EQ(src.FindContourAt(0, {4, 5}, result, &box, 0, 1), 1);
    ASSERT_EQ(result.GetLoopCount(), 1);
    ASSERT_EQ(result.GetPieceCount(), 4);
    EXPECT_EQ(result.pieces.back().element, 1);  // the line the ray crossed first comes last
    for (const CContourPiece& piece : result.pieces) {
        for (const CDPoint& q : {piece.start, piece.end}) {
            EXPECT_TRUE((std::fabs(q.x) < 1e-9 || std::fabs(q.x - 10) < 1e-9) &&
                        (std::fabs(q.y) < 1e-9 || std::fabs(q.y - 10) < 1e-9))
                << q.x << "," << q.y;
        }
    }
    EXPECT_NEAR(box.x1, 0, 1e-9);
    EXPECT_NEAR(box.y1, 0, 1e-9);
    EXPECT_NEAR(box.x2, 10, 1e-9);
    EXPECT_NEAR(box.y2, 10, 1e-9);
    // The pieces chain into a closed loop.
    std::vector<std::int32_t> order(4);
    EXPECT_EQ(result.ChainPieces(4, order.data()), 3);

    // The same click again: without the toggle nothing changes, with it the
    // whole loop goes.
    EXPECT_EQ(src.FindContourAt(0, {6, 2}, result, &box, 0, 1), 0);
    EXPECT_EQ(result.GetPieceCount(), 4);
    ASSERT_EQ(src.FindContourAt(0, {6, 2}, result, &box, 1, 1), 1);
    EXPECT_EQ(result.GetPieceCount(), 0);
    EXPECT_EQ(result.GetLoopCount(), 0);
    // Outside every region: nothing.
    EXPECT_EQ(src.FindContourAt(0, {20, 5}, result, &box, 0, 1), 0);
    EXPECT_EQ(src.FindContourAt(0, {-5, 5}, result, &box, 0, 1), 0);
    // The search restores the contour tolerance and leaves 1.0 in the pick tolerance.
    EXPECT_EQ(GetPickTolerance(), 1.0);
}

TEST_F(ContourSearchTest, CirclesGiveWholePieces) {
    list.AddElement(Circle({0, 0}, 10));
    list.AddElement(Circle({0, 0}, 4));
    CContourSet result(&src);
    CDRect box;
    // Left of the inner circle: the inner circle's crossings fail, the outer one wins.
    ASSERT_EQ(src.FindContourAt(0, {-7, 0.5}, result, &box, 0, 1), 1);
    ASSERT_EQ(result.GetPieceCount(), 1);
    EXPECT_EQ(result.pieces[0].element, 0);
    EXPECT_EQ(result.pieces[0].whole, 1);
    EXPECT_NEAR(box.x1, -10, 1e-9);
    // Inside the inner circle: its whole piece; a second click with the toggle removes it.
    ASSERT_EQ(src.FindContourAt(0, {1, 1}, result, &box, 1, 1), 1);
    ASSERT_EQ(result.GetLoopCount(), 2);
    EXPECT_EQ(result.pieces[1].element, 1);
    ASSERT_EQ(src.FindContourAt(0, {-1, 2}, result, &box, 1, 1), 1);
    ASSERT_EQ(result.GetLoopCount(), 1);
    EXPECT_EQ(result.pieces[0].element, 0);
}

TEST_F(ContourSearchTest, FiltersAndHiddenLayers) {
    Square();
    CContourSet result(&src);
    CDRect box;
    list.GetAt(1)->m_layer = 3;
    doc.hiddenLayer = 3;
    EXPECT_EQ(src.FindContourAt(0, {4, 5}, result, &box, 0, 1), 0);  // the right side is hidden
    doc.hiddenLayer = -1;
    EXPECT_EQ(src.FindContourAt(0, {4, 5}, result, &box, 0, 2), 0);  // guidelines only
    CContourSource none;
    EXPECT_EQ(none.FindContourAt(0, {4, 5}, result, &box, 0, 1), 0);
}

TEST_F(ContourSearchTest, AbortPollStopsTheSearchAtOnce) {
    Square();
    CContourSet result(&src);
    CDRect box;
    CountingPoll poll(0);
    InstallAbortPoll(&poll);
    EXPECT_EQ(src.FindContourAt(0, {4, 5}, result, &box, 0, 1), 0);
    EXPECT_EQ(poll.asked, 1);  // the first node, and no further crossing is tried
    EXPECT_EQ(src.abort, 1);
    EXPECT_EQ(result.GetPieceCount(), 0);
    EXPECT_EQ(GetPickTolerance(), 1.0);

    CountingPoll late(2);
    InstallAbortPoll(&late);
    EXPECT_EQ(src.FindContourAt(0, {4, 5}, result, &box, 0, 1), 0);
    EXPECT_EQ(late.asked, 3);
    InstallAbortPoll(nullptr);
    EXPECT_EQ(src.FindContourAt(0, {4, 5}, result, &box, 0, 1), 1);
    EXPECT_EQ(src.abort, 0);
}

TEST_F(ContourSearchTest, ArcsAndLinesMakeAMixedLoop) {
    // A slot: two lines joined by two half circles.
    list.AddElement(Line({0, 0}, {10, 0}));
    list.AddElement(ArcThrough({10, 5}, 5, {10, 10}, {10, 0}, 0));  // arcs as files hold them
    list.AddElement(Line({10, 10}, {0, 10}));
    list.AddElement(ArcThrough({0, 5}, 5, {0, 0}, {0, 10}, 0));
    CContourSet result(&src);
    CDRect box;
    ASSERT_EQ(src.FindContourAt(0, {5, 5}, result, &box, 0, 1), 1);
    EXPECT_EQ(result.GetPieceCount(), 4);
    EXPECT_NEAR(box.x1, -5, 1e-6);
    EXPECT_NEAR(box.x2, 15, 1e-6);
    ASSERT_EQ(src.FindContourAt(0, {14, 5}, result, &box, 1, 1), 1);  // inside the same slot
    EXPECT_EQ(result.GetPieceCount(), 0);
}

// Clicks whose ray runs exactly through a vertex of the outline.
TEST_F(ContourSearchTest, ARayThroughAVertexFindsTheOutline) {
    struct Case {
        std::string what;
        std::vector<CDPoint> outline;  // closed: lines from each point to the next, the last back to the first
        CDPoint click;
    };
    std::vector<Case> cases;
    // Even regular polygons at rotation 0, as the polygon tool places them:
    // vertices straight left and right of the centre, which is clicked.
    for (int n : {4, 6, 8, 12}) {
        std::vector<CDPoint> v;
        for (int k = 0; k < n; ++k) {
            const double a = 2 * kPi * k / n;
            v.push_back({50 - 20 * std::cos(a), 40 - 20 * std::sin(a)});
        }
        cases.push_back({std::to_string(n) + " sides, clicked at the centre", v, {50, 40}});
    }
    // A rectangle turned by 30 degrees, clicked inside at the height of its
    // rightmost corner.
    const CDPoint c{50, 50}, u{std::cos(kPi / 6), std::sin(kPi / 6)}, w{-u.y, u.x};
    const std::vector<CDPoint> rect{c - u * 20 - w * 10, c + u * 20 - w * 10, c + u * 20 + w * 10, c - u * 20 + w * 10};
    cases.push_back({"a turned rectangle at the height of its corner", rect, rect[1] - CDPoint{5, 0}});
    // An outline whose notch has its vertex on the ray, the only point the
    // ray meets, and one whose notch only touches the ray before the far side.
    cases.push_back({"a notch's vertex on the ray", {{0, 0}, {30, 0}, {20, 10}, {30, 20}, {0, 20}}, {5, 10}});
    cases.push_back({"a notch touching the ray",
                     {{0, 0}, {40, 0}, {40, 20}, {30, 20}, {25, 10}, {20, 20}, {0, 20}},
                     {5, 10}});
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        list.RemoveAll();
        const std::size_t n = k.outline.size();
        for (std::size_t i = 0; i < n; ++i) list.AddElement(Line(k.outline[i], k.outline[(i + 1) % n]));
        CContourSet result(&src);
        CDRect box;
        ASSERT_EQ(src.FindContourAt(0, k.click, result, &box, 0, 1), 1);
        EXPECT_EQ(result.GetPieceCount(), static_cast<int>(n));
        CDRect outline;
        BoundsOfPoints(static_cast<int>(n), k.outline.data(), outline);
        EXPECT_NEAR(box.x1, outline.x1, 1e-9);
        EXPECT_NEAR(box.y1, outline.y1, 1e-9);
        EXPECT_NEAR(box.x2, outline.x2, 1e-9);
        EXPECT_NEAR(box.y2, outline.y2, 1e-9);
    }
}

TEST_F(ContourSearchTest, RandomLinesGiveTheSameContourTwice) {
    std::mt19937 rng(12345);
    std::uniform_real_distribution<double> pos(0, 1000), len(-40, 40);
    for (int i = 0; i < 10000; ++i) {
        const CDPoint a{pos(rng), pos(rng)};
        list.AddElement(Line(a, a + CDPoint{len(rng), len(rng)}));
    }
    auto run = [&](const CDPoint& p) {
        CContourSet result(&src);
        CDRect box;
        const int r = src.FindContourAt(0, p, result, &box, 0, 1);
        std::vector<double> trace;
        for (const CContourPiece& piece : result.pieces) {
            trace.push_back(piece.element);
            trace.push_back(piece.start.x);
            trace.push_back(piece.start.y);
            trace.push_back(piece.end.x);
            trace.push_back(piece.end.y);
        }
        return std::make_pair(r, trace);
    };
    int found = 0;
    for (const CDPoint& p : {CDPoint{500, 500}, CDPoint{250.5, 750.25}, CDPoint{800, 100}}) {
        const auto first = run(p);
        const auto second = run(p);
        EXPECT_EQ(first.first, second.first);
        EXPECT_EQ(first.second, second.second);
        found += first.first;
    }
    EXPECT_GT(found, 0);
}

TEST(PointInRegion, LoopsOfElements) {
    CElemList loop;
    loop.AddElement(Line({0, 0}, {10, 0}));
    loop.AddElement(Line({10, 0}, {10, 10}));
    loop.AddElement(Line({10, 10}, {0, 10}));
    loop.AddElement(Line({0, 10}, {0, 0}));
    const int sizes[1] = {4};
    EXPECT_EQ(PointInRegion(&loop, {5, 5}, 1, sizes, 0), 1);
    EXPECT_EQ(PointInRegion(&loop, {15, 5}, 1, sizes, 0), 0);
    EXPECT_EQ(PointInRegion(&loop, {10, 5}, 1, sizes, 0), 1);  // on the boundary
    CElemList one;
    one.AddElement(Circle({0, 0}, 2));
    EXPECT_EQ(PointInRegion(&one, {1, 1}, 1, sizes, 0), 1);
    EXPECT_EQ(PointInRegion(&one, {3, 0}, 1, sizes, 0), 0);
    CElemList empty;
    EXPECT_EQ(PointInRegion(&empty, {0, 0}, 0, sizes, 0), 0);
}

}  // namespace
}  // namespace tw
