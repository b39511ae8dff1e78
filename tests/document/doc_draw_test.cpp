// The document's drawing on the recording Dc: raster layers with their
// hatching flag and colours, the survey axes and correction grid, the order
// of the passes, the layer preview; and the building of the correction grid.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "document/doc_fixture.h"
#include "document/layer_display.h"
#include "entities/draw_fixture.h"
#include "entities/elem_fill.h"
#include "entities/pen_palette.h"
#include "entities/services.h"

namespace tw::document::testing {
namespace {

using tw::testing::Count;
using tw::testing::FakeView;
using tw::testing::Only;

std::string PenOf(gdi::COLORREF c) { return "SelectPen(" + gdi::DescribePen({gdi::PS_SOLID, 1, c}) + ")"; }
std::string PenOfIndex(int index) { return PenOf(GetPenPalette().Color(index)); }

// A view of the document that hands out a fake draw view.
class PreviewView : public RecordingView {
public:
    CDrawView* GetDrawView() override { return &view; }
    FakeView view;
};

class DocDraw : public DocTest {
public:
    void SetUp() override {
        DocTest::SetUp();
        ResetEntitySettings();
        GetPenPalette().Fill(false);
        GetDrawXform() = {};
        Open();
        ctx.m_pDC = &dc;
        ctx.m_pView = &view;
        ctx.m_rcSheet = {0, 0, 80, 40};
        ctx.m_dScaleX = ctx.m_dScaleY = 4;  // a 20 x 10 mm sheet
        ctx.m_dDotsPerUnitX = doc_->m_dDotsPerMmX / 4;
        ctx.m_dDotsPerUnitY = doc_->m_dDotsPerMmY / 4;
    }
    void TearDown() override {
        FreeRunArrays();
        GetDrawXform() = {};
        ResetEntitySettings();
        DocTest::TearDown();
    }
    // Black runs on a layer: one per row from row 1 on.
    void Ink(int layer, int runs) {
        CRasterLayer* l = doc_->GetLayer(layer);
        for (int i = 0; i < runs; ++i) ASSERT_TRUE(FillRectangleTPicture(l->m_hCurrent, 2, 1 + 2 * i, 5, 1 + 2 * i, 1));
        l->m_bEmpty = 0;
    }
    void AddLayers(int total) {
        while (doc_->GetLayerCount() < total) ASSERT_EQ(doc_->AddLayer(nullptr, 0, 0), 1);
    }
    long Index(const std::string& call) const {
        const auto& calls = dc.Calls();
        return std::find(calls.begin(), calls.end(), call) - calls.begin();
    }

    gdi::RecordingDc dc;
    FakeView view;
    CDrawContext ctx;
};

TEST_F(DocDraw, HatchingFlagCollectsTheRunsOfTheFirstLayerDrawn) {
    // One raster dot per device unit: every run is one callback.
    ctx.m_rcSheet = {0, 0, 39, 19};
    ctx.m_dDotsPerUnitX = ctx.m_dDotsPerUnitY = 1;
    AddLayers(2);
    Ink(1, 1);  // drawn first (not active)
    Ink(0, 2);
    struct Case {
        const char* what;
        bool hatching;
        int layers;
        int runs;  // collected when the first non-empty layer gets 1 and the others 0
    } cases[] = {{"no hatching", false, 2, 0}, {"one layer", true, 1, 2}, {"two layers", true, 2, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        List().RemoveAll();
        if (c.hatching) Add(std::make_unique<CElemFill>());
        doc_->GetLayer(1)->m_nVisible = c.layers == 2 ? 1 : 0;
        g_nRunCount = 99;
        doc_->Draw(ctx, 1);
        EXPECT_EQ(g_nRunCount, c.runs);
        EXPECT_EQ(ctx.m_bRasterPresent, 1);
    }
}

TEST_F(DocDraw, RasterColoursForModesDimmingAndDarkPrinting) {
    AddLayers(2);
    Ink(0, 1);
    Ink(1, 1);
    struct Case {
        const char* what;
        int vectorMode, dimming, dark;
        bool printing;
        int own0, own1;        // layer 0 active
        int shown0, shown1;
    } cases[] = {
        {"vector mode on screen", 1, 0, 0, false, 2, 6, 25, 25},
        {"vector mode printing", 1, 0, 0, true, 2, 6, 2, 6},
        {"raster mode with dimming", 0, 1, 0, false, 7, 7, 7, 21},
        {"raster mode without dimming", 0, 0, 0, false, 7, 7, 7, 7},
        {"dark printing 0 and 14", 0, 0, 1, true, 0, 14, 14, 0},
        {"dark printing 1 and 15", 0, 0, 1, true, 1, 15, 14, 0},
        {"dark printing leaves others", 0, 0, 1, true, 5, 12, 5, 12},
        {"dark on screen", 0, 0, 1, false, 0, 14, 0, 14},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        doc_->m_bVectorMode = c.vectorMode;
        GetEntitySettings().colors.vectorColorMode = c.dimming;
        GetEntitySettings().colors.darkBackground = c.dark;
        doc_->GetLayer(0)->m_nColor = c.own0;
        doc_->GetLayer(1)->m_nColor = c.own1;
        dc.SetPrinting(c.printing);
        dc.SetDeviceCaps(gdi::TECHNOLOGY, c.printing ? gdi::DT_RASPRINTER : gdi::DT_RASDISPLAY);
        dc.ClearCalls();
        doc_->Draw(ctx, 1);
        // Layer 1 first, then the active layer 0.
        const long first = Index(PenOfIndex(c.shown1));
        const long second = Index(PenOfIndex(c.shown0));
        EXPECT_LT(first, static_cast<long>(dc.Calls().size()));
        EXPECT_LT(second, static_cast<long>(dc.Calls().size()));
        if (c.shown0 != c.shown1) {
            EXPECT_LT(first, second);
        }
        EXPECT_EQ(doc_->GetLayer(0)->m_nColor, c.own0);
        EXPECT_EQ(doc_->GetLayer(1)->m_nColor, c.own1);
    }
}

TEST_F(DocDraw, TheOrderOfADraw) {
    AddLayers(3);
    doc_->SetActiveLayer(1, 0);
    const int colours[3] = {10, 6, 8};  // magenta, blue, yellow
    for (int i = 0; i < 3; ++i) {
        doc_->GetLayer(i)->m_nColor = colours[i];
        Ink(i, 1);
    }
    doc_->m_bVectorMode = 0;
    host_.coordinateMode = 2;  // survey coordinates: the axes are shown
    tools_->command = 33758;   // a measurement-change tool
    Add(MakeLine(1, 2, 5, 2, 0));
    Add(MakeLine(1, 6, 5, 6, 1));
    Select(1);
    doc_->Draw(ctx, 1);
    const long raster2 = Index(PenOfIndex(8)), raster0 = Index(PenOfIndex(10)), raster1 = Index(PenOfIndex(6));
    const long axes = Index(PenOf(GetPenPalette().m_xorColor));
    const long pass0 = Index("MoveTo(4,8)"), marks = Index("TextOut(0,0,\"marks\")");
    const long pass1 = Index("MoveTo(4,24)"), feedback = Index("TextOut(0,0,\"feedback\")");
    EXPECT_LT(raster2, raster0);
    EXPECT_LT(raster0, raster1);
    EXPECT_LT(raster1, axes);
    EXPECT_LT(axes, pass0);
    EXPECT_LT(pass0, marks);
    EXPECT_LT(marks, pass1);
    EXPECT_LT(pass1, feedback);
    EXPECT_LT(feedback, static_cast<long>(dc.Calls().size()));
    EXPECT_EQ(doc_->m_bGridShown, 1);
    // The entity passes end with the device context as it was.
    EXPECT_EQ(dc.Calls().back().rfind("RestoreDC", 0), 0u);
    EXPECT_EQ(ctx.m_pLayerFlags, nullptr);

    // Without the draw-feedback flag, and away from the tools and modes
    // that show the grid, neither feedback nor axes are drawn.
    ctx.m_bDrawFeedback = 0;
    host_.coordinateMode = 0;
    tools_->command = 33453;
    dc.ClearCalls();
    doc_->Draw(ctx, 1);
    EXPECT_EQ(Count(dc, "TextOut"), 0);
    EXPECT_EQ(Index(PenOf(GetPenPalette().m_xorColor)), static_cast<long>(dc.Calls().size()));
}

TEST_F(DocDraw, TheAxesSymbolOnlyOnTheScreen) {
    tools_->command = 33813;  // scale setting
    doc_->Draw(ctx, 1);
    const long lines = Count(dc, "LineTo");
    EXPECT_EQ(lines, 17);  // the symbol (no entities, an empty layer)
    dc.SetPrinting(true);
    dc.SetDeviceCaps(gdi::TECHNOLOGY, gdi::DT_RASPRINTER);
    dc.ClearCalls();
    doc_->Draw(ctx, 1);
    EXPECT_EQ(Count(dc, "LineTo"), 0);
    // Survey mode off: no symbol on the screen either.
    settings::CurrentSettings().surveyMode = 0;
    gdi::RecordingDc screen;
    ctx.m_pDC = &screen;
    doc_->Draw(ctx, 1);
    EXPECT_EQ(Count(screen, "LineTo"), 0);
}

TEST_F(DocDraw, TheTransformPreviewIsOffForTheViewsPaint) {
    Add(MakeLine(1, 2, 5, 2, 0));
    GetDrawXform().m_bOn = 1;
    GetDrawXform().m_offset = {10, 0};
    doc_->Draw(ctx, 1);
    EXPECT_LT(Index("MoveTo(4,8)"), static_cast<long>(dc.Calls().size()));
    EXPECT_EQ(GetDrawXform().m_bOn, 1);
    dc.ClearCalls();
    doc_->Draw(ctx, 0);  // the preview's own draw
    EXPECT_LT(Index("MoveTo(44,8)"), static_cast<long>(dc.Calls().size()));
}

TEST_F(DocDraw, GridLabelsStayInsideTheClientArea) {
    doc_->m_gridPoints.resize(2);
    doc_->m_gridPoints[0].number = 7;
    doc_->m_gridPoints[0].sheet = {2, 2};
    doc_->m_gridPoints[0].flag = 1;
    doc_->m_gridPoints[1].number = 8;
    doc_->m_gridPoints[1].sheet = {19, 9.5};  // near the lower right corner
    doc_->m_gridPoints[1].flag = 1;
    doc_->m_bGridCorrecting = 1;
    view.client = {80, 40};
    view.scroll = {0, 0};
    doc_->DrawCorrectionGrid(ctx);
    // Extents: one byte is 7 units wide, 14 high (the recording Dc's rule).
    const auto texts = Only(dc, {"TextOut"});
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0], "TextOut(10,10,\"7\")");   // right below (8, 8)
    EXPECT_EQ(texts[1], "TextOut(67,22,\"8\")");  // left above (76, 38)
    const auto fonts = Only(dc, {"SelectFont"});
    ASSERT_FALSE(fonts.empty());
    EXPECT_NE(fonts[0].find("height=14"), std::string::npos);
    EXPECT_NE(fonts[0].find("ＭＳ ゴシック"), std::string::npos);
    // A point switched off gets no label.
    doc_->m_gridPoints[1].flag = 0;
    dc.ClearCalls();
    doc_->DrawCorrectionGrid(ctx);
    EXPECT_EQ(Count(dc, "TextOut"), 1);
}

TEST_F(DocDraw, LayerPreview) {
    PreviewView pv;
    pv.view.zoom = 2.0;
    pv.view.centerX = 0.25;
    doc_->AddView(&pv);
    AddLayers(2);
    Add(MakeLine(1, 2, 5, 2, 0));
    Add(MakeLine(1, 6, 5, 6, 1));
    doc_->DrawLayerPreview(dc, {0, 0, 100, 60}, -1);
    EXPECT_TRUE(dc.Calls().empty());
    EXPECT_EQ(pv.view.zoom, 2.0);
    EXPECT_EQ(pv.view.centerX, 0.25);
    // Only the previewed layer's entities, at the preview's own scale, and
    // none culled by what the view shows of the sheet.
    pv.view.whole = 0;
    pv.view.visible = {15, 8, 20, 10};
    doc_->DrawLayerPreview(dc, {0, 0, 100, 60}, 1);
    EXPECT_EQ(Count(dc, "LineTo"), 1);
    EXPECT_EQ(pv.view.zoom, 2.0);
    EXPECT_EQ(pv.view.fit, 0);
    EXPECT_EQ(pv.view.extentX, 96.0);  // the view had no size yet
    doc_->RemoveView(&pv);
}

TEST_F(DocDraw, CorrectionGridOfANewA4Sheet) {
    settings::Settings& s = settings::CurrentSettings();
    s.paper.width = 297;
    s.paper.height = 210;
    Open();
    doc_->SetScale(1, 1000);
    RecordingView recording;
    doc_->AddView(&recording);
    doc_->BuildCorrectionGrid();
    doc_->RemoveView(&recording);
    EXPECT_EQ(doc_->m_bGridCorrecting, 1);
    EXPECT_EQ(recording.updates.size(), 1u);
    ASSERT_EQ(doc_->m_gridPoints.size(), 4u);
    const CDPoint expected[4] = {{100, 10}, {200, 10}, {100, 110}, {200, 110}};
    for (int i = 0; i < 4; ++i) {
        const CGridPoint& g = doc_->m_gridPoints[static_cast<std::size_t>(i)];
        EXPECT_EQ(g.number, i + 1);
        EXPECT_EQ(g.flag, 1);
        EXPECT_NEAR(g.sheet.x, expected[i].x, 1e-9);
        EXPECT_NEAR(g.sheet.y, expected[i].y, 1e-9);
    }
    EXPECT_EQ(doc_->m_gridPoints[0].surveyX, 100);
    EXPECT_EQ(doc_->m_gridPoints[0].surveyY, 200);
    // Vertical lines at x = 0, 100, 200; horizontal ones at y = 100 and 200
    // (the raster's 413 rows at 50 dpi are 209.8 mm: survey y = 0 lies below it).
    EXPECT_EQ(doc_->m_gridLines.size(), 5u);
    // An interval far too fine for the sheet builds no grid.
    doc_->m_nGridX = doc_->m_nGridY = 0;
    doc_->BuildCorrectionGrid();
    EXPECT_TRUE(doc_->m_gridPoints.empty());
}

TEST(CorrectionGrid, GridLinesAreClippedToTheEdgesOfTheSheet) {
    const CDPoint square[4] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    const CDPoint diamond[4] = {{5, 0}, {10, 5}, {5, 10}, {0, 5}};
    struct Case {
        const char* what;
        int vertical;
        const CDPoint* corners;
        CDPoint a, b;
        double lo, hi;
        int result;
        CDPoint p1, p2;
    } cases[] = {
        {"through the square", 1, square, {4, -30}, {4, 40}, 0, 10, 1, {4, 0}, {4, 10}},
        {"through the diamond, edges in order", 1, diamond, {2, -30}, {2, 40}, 0, 10, 1, {2, 7}, {2, 3}},
        {"through a corner: completed to the farther bound", 1, diamond, {10, -30}, {10, 40}, -2, 10, 1, {10, 5}, {10, -2}},
        {"outside the bounds", 1, square, {4, -30}, {4, 40}, 2, 8, 0, {}, {}},
        {"outside", 0, square, {-30, 20}, {40, 20}, 0, 10, 0, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const CDPoint line[2] = {c.a, c.b};
        CDPoint p1, p2;
        ASSERT_EQ(CSdrDoc::IntersectGridLines(c.vertical, c.lo, c.hi, line, c.corners, p1, p2), c.result);
        if (!c.result) continue;
        EXPECT_NEAR(p1.x, c.p1.x, 1e-9);
        EXPECT_NEAR(p1.y, c.p1.y, 1e-9);
        EXPECT_NEAR(p2.x, c.p2.x, 1e-9);
        EXPECT_NEAR(p2.y, c.p2.y, 1e-9);
    }
}

}  // namespace
}  // namespace tw::document::testing
