// Hatch painting on the recording device context: the tint, the blocks that
// could never end a sweep, the sweeps' corner case, stable random patterns,
// the retries of the wood grain, the regions of the loops and the clip left
// behind.
#include <gtest/gtest.h>

#include <cmath>

#include "entities/draw_bodies.h"
#include "entities/draw_fixture.h"
#include "entities/elem_fill.h"
#include "entities/hatch_paint.h"
#include "entities/pen_palette.h"
#include "entities/services.h"

namespace tw {
namespace {

using gdi::RGB;
using tw::testing::Count;
using tw::testing::FakeView;
using tw::testing::Only;

class HatchTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetEntitySettings();
        GetPenPalette().Fill(false);
        GetDrawXform() = {};
        InstallStandardDrawBodies();
        ctx_.m_pDC = &dc_;
        ctx_.m_pView = &view_;
        ctx_.m_rcSheet = {0, 0, 1000, 1000};
        ctx_.m_dScaleX = ctx_.m_dScaleY = 1.0;
        ctx_.m_bVectorMode = 1;
        ResetPenCache(dc_, 0, 1, gdi::PS_SOLID);
        dc_.ClearCalls();
    }
    void TearDown() override { ResetDrawBodies(); }

    static std::unique_ptr<CElemFillLoop> Loop(int kind, std::vector<double> block, std::vector<CDPoint> pts) {
        auto loop = std::make_unique<CElemFillLoop>();
        loop->m_kind = kind;
        loop->m_params = std::move(block);
        loop->m_pts = std::move(pts);
        return loop;
    }
    static std::vector<CDPoint> Square(double x, double y, double side) {
        return {{x, y}, {x + side, y}, {x + side, y + side}, {x, y + side}, {x, y}};
    }
    long Strokes() const { return Count(dc_, "LineTo") + Count(dc_, "Polyline") + Count(dc_, "FillRect"); }

    gdi::RecordingDc dc_;
    FakeView view_;
    CDrawContext ctx_;
};

TEST(TintColor, LightAndDarkBackgroundsAndTheMean) {
    struct Case {
        gdi::COLORREF a, b;
        double p;
        int mode;
        gdi::COLORREF expected;
    } cases[] = {
        {RGB(255, 255, 255), RGB(128, 128, 128), 50, 1, RGB(127, 127, 127)},
        {RGB(255, 255, 255), RGB(255, 0, 0), 50, 1, RGB(255, 127, 127)},
        {RGB(0, 0, 0), RGB(128, 128, 128), 50, 1, RGB(127, 127, 127)},
        {RGB(0, 0, 0), RGB(0, 200, 100), 50, 1, RGB(0, 100, 50)},
        {RGB(0, 0, 0), RGB(255, 0, 0), 50, 0, RGB(127, 0, 0)},
        {RGB(200, 100, 0), RGB(0, 100, 200), 50, 0, RGB(100, 100, 100)},
    };
    for (const Case& c : cases) EXPECT_EQ(TintColor(c.a, c.b, c.p, c.mode), c.expected) << std::hex << c.expected;
}

// Blocks whose sweeps would never end draw nothing.
TEST_F(HatchTest, BlocksThatCannotEndDrawNothing) {
    struct Case {
        const char* what;
        int kind;
        std::vector<double> block;
    } cases[] = {
        {"single, pitch 0", 1, {45, 0}},
        {"cross, negative second pitch", 2, {45, 135, 0, -10}},
        {"double, negative spacing", 3, {45, 10, -3}},
        {"triple, pitch 0", 14, {45, 0, 3}},
        {"ground, cell 0", 8, {0, 0}},
        {"cylinder, growth 0.5", 10, {0, 1.6, 0.5}},
        {"cylinder, spacing 0", 10, {0, 0, 1.6}},
        {"stack bond, width 0", 12, {0, 18, 0, 2, 2}},
        {"running bond, width plus joint 0", 13, {0, 18, 2, -2, 2}},
        {"stack bond, height plus joint below 0", 12, {0, 1, 28, 2, -3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CElemFill fill;
        fill.AddLoop(Loop(c.kind, c.block, Square(10, 10, 100)));
        dc_.ClearCalls();
        EXPECT_EQ(fill.Draw(&ctx_), 1);
        EXPECT_EQ(Count(dc_, "LineTo") + Count(dc_, "Polyline"), 0);
    }
}

TEST_F(HatchTest, SingleHatchThroughTwoCornersStillDraws) {
    // At 45 degrees the first line (10 / sqrt 2 in from the far corner) runs
    // through the corners (10, 0) and (0, 10); the next one touches the
    // corner (0, 0) alone, the one after misses and ends the sweep.
    CDRect bounds{0, 0, 10, 10};
    const double block[2] = {45, 10 / std::sqrt(2.0)};
    EXPECT_EQ(PaintSingleHatch(ctx_, bounds, block), 1);
    EXPECT_EQ(Only(dc_, {"MoveTo", "LineTo"}),
              (std::vector<std::string>{"MoveTo(10,0)", "LineTo(0,10)", "MoveTo(0,0)", "LineTo(0,0)"}));
}

TEST_F(HatchTest, SweepSpacingsFollowTheKind) {
    // Horizontal lines (angle 0) up from the bottom edge of a 0..30 box.
    auto rows = [&](int kind, std::vector<double> block) {
        dc_.ClearCalls();
        PaintHatchKind(ctx_, kind, {0, 0, 100, 30}, block.data(), {});
        std::vector<int> ys;
        for (const std::string& c : Only(dc_, {"MoveTo"})) ys.push_back(std::stoi(c.substr(c.find(',') + 1)));
        return ys;
    };
    EXPECT_EQ(rows(1, {0, 10}), (std::vector<int>{20, 10, 0}));
    EXPECT_EQ(rows(3, {0, 10, 3}), (std::vector<int>{20, 17, 7, 4}));
    EXPECT_EQ(rows(14, {0, 10, 3}), (std::vector<int>{20, 17, 14, 4, 1}));
}

TEST_F(HatchTest, RandomPatternsRepeatAtEveryPaintAndOnPaper) {
    for (int kind : {4, 5, 6, 7, 9, 11}) {
        SCOPED_TRACE(kind);
        CElemFill fill;
        fill.AddLoop(Loop(kind, {}, Square(5, 5, 60)));
        dc_.ClearCalls();
        fill.Draw(&ctx_);
        const std::vector<std::string> first = Only(dc_, {"MoveTo", "LineTo"});
        EXPECT_GT(first.size(), 10u);
        dc_.ClearCalls();
        fill.Draw(&ctx_);
        EXPECT_EQ(Only(dc_, {"MoveTo", "LineTo"}), first);
        // On a printer the same strokes land at the same document places.
        gdi::RecordingDc printer;
        printer.SetPrinting(true);
        printer.SetDeviceCaps(gdi::TECHNOLOGY, gdi::DT_RASPRINTER);
        CDrawContext paper = ctx_;
        paper.m_pDC = &printer;
        fill.Draw(&paper);
        EXPECT_EQ(Only(printer, {"MoveTo", "LineTo"}), first);
    }
}

TEST_F(HatchTest, RandomNumbersStayInTheirRange) {
    HatchRandom r;
    r.Seed(0);
    const int first = r.Next();
    int low = 32767, high = 0;
    for (int i = 0; i < 100000; ++i) {
        const int v = r.Next();
        low = std::min(low, v);
        high = std::max(high, v);
    }
    EXPECT_GE(low, 0);
    EXPECT_LE(high, 32767);
    EXPECT_GT(high, 32000);
    r.Seed(0);
    EXPECT_EQ(r.Next(), first);
}

TEST_F(HatchTest, WoodGrainOnANarrowLoopRetriesWithShorterSegments) {
    // 20 wide: no 25 mm segment fits; then 12.5 mm segments every 5 mm.
    PaintWoodGrain(ctx_, {0, 0, 20, 30}, nullptr);
    const std::vector<std::string> moves = Only(dc_, {"MoveTo"});
    ASSERT_EQ(moves.size(), 6u);
    EXPECT_EQ(Count(dc_, "LineTo"), 6);
    for (std::size_t i = 0; i < moves.size(); ++i) {
        const int y = std::stoi(moves[i].substr(moves[i].find(',') + 1));
        const int row = 25 - 5 * int(i);
        EXPECT_GE(y, row);  // moved down by up to 6
        EXPECT_LE(y, row + 6);
    }
}

TEST_F(HatchTest, FullTintPaintsTheTintOf99999) {
    SetPenColor(dc_, RGB(255, 0, 0));
    const double block[1] = {100};
    PaintSolidFill(ctx_, {10, 10, 20, 20}, block);
    const std::vector<std::string> fills = Only(dc_, {"FillRect"});
    ASSERT_EQ(fills.size(), 1u);
    EXPECT_EQ(fills[0], "FillRect(8,8,22,22,solid,color=0xFEFEFF)");
}

TEST_F(HatchTest, LoopsOfOneKindShareAnExclusiveRegion) {
    CElemFill fill;
    fill.AddLoop(Loop(0, {}, Square(10, 10, 80)));
    fill.AddLoop(Loop(0, {}, Square(30, 30, 20)));
    fill.Draw(&ctx_);
    EXPECT_EQ(Only(dc_, {"SelectClipRegion"}),
              (std::vector<std::string>{
                  "SelectClipRegion(10,10 90,10 90,90 10,90 10,10 | 30,30 50,30 50,50 30,50 30,30)",
                  "SelectClipRegion(null)"}));
    EXPECT_EQ(Count(dc_, "FillRect"), 1);
}

TEST_F(HatchTest, LoopsOfDifferentKindsPaintEachWithItsOwn) {
    CElemFill fill;
    fill.AddLoop(Loop(0, {}, Square(10, 10, 20)));
    fill.AddLoop(Loop(1, {0, 5}, Square(50, 50, 20)));
    fill.Draw(&ctx_);
    const std::vector<std::string> regions = Only(dc_, {"SelectClipRegion(1", "SelectClipRegion(5"});
    EXPECT_EQ(regions, (std::vector<std::string>{"SelectClipRegion(10,10 30,10 30,30 10,30 10,10)",
                                                 "SelectClipRegion(50,50 70,50 70,70 50,70 50,50)"}));
    EXPECT_EQ(Count(dc_, "FillRect"), 1);
    EXPECT_EQ(Count(dc_, "LineTo"), 4);  // rows 65, 60, 55, 50
}

TEST_F(HatchTest, TheClipIsTheBoxItWasAfterwards) {
    dc_.IntersectClipRect(5, 5, 400, 300);
    const gdi::Rect before = dc_.GetClipBox();
    CElemFill fill;
    fill.AddLoop(Loop(1, {45, 10}, Square(10, 10, 80)));
    fill.Draw(&ctx_);
    EXPECT_EQ(dc_.GetClipBox(), before);
    EXPECT_FALSE(dc_.State().regionClipped);
    EXPECT_TRUE(dc_.State().clipped);
}

TEST_F(HatchTest, BandsOfBandedPrintingTakeNoHatching) {
    CElemFill fill;
    fill.AddLoop(Loop(0, {}, Square(10, 10, 20)));
    ctx_.m_bBandPass = 1;
    EXPECT_EQ(fill.Draw(&ctx_), 1);
    EXPECT_EQ(Strokes(), 0);
    ctx_.m_bVectorsAfterBands = 1;
    fill.Draw(&ctx_);
    EXPECT_EQ(Strokes(), 1);
}

TEST_F(HatchTest, ATintedRedrawOfRunsMixesTheirColoursAndKeepsGreen) {
    const gdi::Point starts[3] = {{12, 15}, {12, 16}, {12, 17}};
    const gdi::Point ends[3] = {{18, 15}, {18, 16}, {18, 17}};
    const gdi::COLORREF colours[3] = {RGB(0, 0, 0), RGB(0, 255, 0), RGB(0, 255, 0)};
    ctx_.m_bRasterPresent = 1;
    ctx_.m_pRunStarts = starts;
    ctx_.m_pRunEnds = ends;
    ctx_.m_pRunColors = colours;
    ctx_.m_nRunCount = 3;
    SetPenColor(dc_, RGB(255, 0, 0));
    dc_.ClearCalls();
    const double block[1] = {50};
    PaintSolidFill(ctx_, {10, 10, 20, 20}, block);
    EXPECT_EQ(Only(dc_, {"SelectPen", "LineTo"}),
              (std::vector<std::string>{"SelectPen(style=0,width=1,color=0x00007F)", "LineTo(19,15)",
                                        "SelectPen(style=0,width=1,color=0x00FF00)", "LineTo(19,16)", "LineTo(19,17)",
                                        "SelectPen(style=0,width=1,color=0x0000FF)"}));
}

}  // namespace
}  // namespace tw
