// Drawing a layer through the run callbacks into a recording device
// context: lines, raster-printer fills, the preview transform, the viewport
// from the draw context, and the run collection.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "document/layer_display.h"
#include "document/layer_services.h"
#include "platform/gdi/recording_dc.h"
#include "platform/message/message_sink.h"
#include "raster/engine_state.h"
#include "settings/settings.h"

namespace {

using tw::gdi::RecordingDc;
using tw::gdi::Rect;

// Stands in for the program's captured screen view with a 30 x 20 picture to be put at (7, 9).
// Both differ from the layer's 20 x 10 size and its origin, so a blit that used the layer's own
// measures would show. The picture is handed out by address and belongs to this object, which must
// outlive the drawing.
struct CapturedViewServices : tw::document::LayerServices {
    tw::gdi::Dib view = tw::gdi::Dib::Make(30, 20, 32);
    const tw::gdi::Dib* CapturedView(tw::gdi::Point* destination) const override {
        *destination = {7, 9};
        return &view;
    }
};

class LayerDisplay : public testing::Test {
protected:
    void SetUp() override {
        tw::raster::ResetEngine();
        g_nRasterLayerCount = 0;
        tw::GetDrawXform() = tw::CDrawXform{};
        layer_.Init();
        ASSERT_EQ(layer_.Create(20, 10, 200, 200), 1);
    }
    // The run arrays, settings, transform and layer services are shared by the whole process, so
    // each goes back to its default here. The services matter most: a test installs a local object
    // that is gone by now, and its pointer must not stay installed. The run capacity is restored
    // because one test cuts it to 2.
    void TearDown() override {
        layer_.Release();
        FreeRunArrays();
        raster_display_testing::SetRunCapacity(1000000, 500000);
        raster_display_testing::FailGrowth(0);
        tw::document::InstallLayerServices(nullptr);
        tw::settings::ResetSettings();
        tw::GetDrawXform() = tw::CDrawXform{};
        tw::raster::ResetEngine();
    }
    // Blackens x1 to x2 in row y, both ends included, so Dot(5, 5, 3) is one pixel. The fill goes
    // straight into the picture, so the empty flag is cleared by hand; Draw skips a layer that
    // still has it set.
    void Dot(int x1, int x2, int y) {
        ASSERT_TRUE(FillRectangleTPicture(layer_.m_hCurrent, x1, y, x2, y, 1));
        layer_.m_bEmpty = 0;
    }
    void DrawAll(RecordingDc& dc, int collect = 0) {
        layer_.DrawRuns(dc, {0, 0, 20, 10}, Rect{0, 0, 20, 10}, collect);
    }
    // Keeps the recorded calls that begin with the prefix, in their order. rfind from position 0
    // can match only at the start.
    static std::vector<std::string> Only(const RecordingDc& dc, const std::string& prefix) {
        std::vector<std::string> out;
        for (const auto& c : dc.Calls())
            if (c.rfind(prefix, 0) == 0) out.push_back(c);
        return out;
    }
    CRasterLayer layer_{};
};

TEST_F(LayerDisplay, AOnePixelRunIsALineOnePixelLong) {
    // LineTo leaves out its end point, so a run is drawn to one past its last pixel: 5 to 5 ends
    // at 6, and 8 to 12 ends at 13. Drawn to its own end, a one-pixel run would vanish.
    Dot(5, 5, 3);
    Dot(8, 12, 7);
    RecordingDc dc;
    DrawAll(dc);
    std::vector<std::string> lines;
    // Both kinds of call go into one list so that their pairing is checked too; two filtered lists
    // would lose it.
    for (const auto& c : dc.Calls())
        if (c.rfind("MoveTo", 0) == 0 || c.rfind("LineTo", 0) == 0) lines.push_back(c);
    EXPECT_EQ(lines, (std::vector<std::string>{"MoveTo(5,3)", "LineTo(6,3)", "MoveTo(8,7)", "LineTo(13,7)"}));
    EXPECT_TRUE(Only(dc, "PatBlt").empty());
    // The layer's words are back in the record and the engine holds none.
    EXPECT_NE(layer_.m_hCurrent, nullptr);
    EXPECT_EQ(tw::raster::Engine().current(), nullptr);
}

TEST_F(LayerDisplay, RasterPrinterWithPlotZeroFillsInPaletteColourZero) {
    tw::settings::CurrentSettings().plot = 0;
    layer_.m_nColor = 6;  // blue
    Dot(5, 5, 3);
    RecordingDc dc;
    dc.SetDeviceCaps(tw::gdi::TECHNOLOGY, tw::gdi::DT_RASPRINTER);
    DrawAll(dc);
    // The width includes both ends of the run: 5 - 5 + 1 = 1.
    EXPECT_EQ(Only(dc, "PatBlt"), std::vector<std::string>{"PatBlt(5,3,1,1,PATCOPY)"});
    EXPECT_TRUE(Only(dc, "LineTo").empty());
    auto brushes = Only(dc, "SelectBrush");
    ASSERT_GE(brushes.size(), 1u);
    // The layer's colour 6 must not reach the brush; the fill uses colour 0 instead.
    EXPECT_EQ(brushes[0], "SelectBrush(" + tw::gdi::DescribeBrush(tw::gdi::Brush::Solid(0)) + ")");
    // With "Plot" 1 the printer gets lines.
    tw::settings::ResetSettings();
    RecordingDc lines;
    lines.SetDeviceCaps(tw::gdi::TECHNOLOGY, tw::gdi::DT_RASPRINTER);
    DrawAll(lines);
    EXPECT_TRUE(Only(lines, "PatBlt").empty());
    EXPECT_EQ(Only(lines, "LineTo"), std::vector<std::string>{"LineTo(6,3)"});
}

TEST_F(LayerDisplay, PreviewTransformTurnsRunsAboutTheSourceOrigin) {
    // A quarter turn takes (x, y) to (-y, x), so (3, 4) becomes (-4, 3); the opposite turn gives
    // (y, -x), which is (4, -3).
    EXPECT_EQ(RotateIntVector(3, 4, 1.5707963267948966).x, -4);
    EXPECT_EQ(RotateIntVector(3, 4, 1.5707963267948966).y, 3);
    EXPECT_EQ(RotateIntVector(3, 4, -1.5707963267948966).x, 4);
    EXPECT_EQ(RotateIntVector(3, 4, -1.5707963267948966).y, -3);
    // The preview draws only the picked pixels.
    Dot(5, 5, 5);
    // The window covers the whole 20 x 10 image, so the dot becomes part of the selection.
    ASSERT_EQ(layer_.PickWindow({0, 0}, {20, 10}, 0), 1);
    tw::CDrawXform& x = tw::GetDrawXform();
    x.m_bOn = 1;
    x.m_ptRasterOrigin = {2, 1};
    x.m_ptRasterOffset = {100, 200};
    x.m_dAngle = 1.5707963267948966;
    x.m_nDrawMode = 7;
    RecordingDc dc;
    DrawAll(dc, 1);
    // (5, 5) - (2, 1) = (3, 4) -> (-4, 3) -> (96, 203).
    EXPECT_EQ(Only(dc, "MoveTo"), std::vector<std::string>{"MoveTo(96,203)"});
    EXPECT_EQ(Only(dc, "LineTo"), std::vector<std::string>{"LineTo(97,203)"});
    EXPECT_EQ(Only(dc, "SetROP2"), std::vector<std::string>{"SetROP2(7)"});
    // Collection was asked for, yet runs drawn through the preview transform are not added to the
    // arrays.
    EXPECT_EQ(g_nRunCount, 0);  // nothing collected
}

TEST_F(LayerDisplay, DrawCutsTheViewportAndSkipsEmptyLayers) {
    Dot(0, 19, 9);
    tw::CDrawContext ctx;
    RecordingDc dc;
    ctx.m_pDC = &dc;
    // 40 x 20 device units for 20 x 10 pixels make 0.5 dots per unit, the value set below; the two
    // must agree.
    ctx.m_rcSheet = {0, 0, 40, 20};  // two device units per pixel
    ctx.m_dDotsPerUnitX = ctx.m_dDotsPerUnitY = 0.5;
    layer_.Draw(ctx, 0);
    // The viewport's right edge beyond the image is cut at its width.
    EXPECT_FALSE(Only(dc, "LineTo").empty());
    dc.ClearCalls();
    ctx.m_rcSheet = {2000, 2000, 2040, 2020};  // the clip box lies outside it
    layer_.Draw(ctx, 0);
    EXPECT_TRUE(Only(dc, "LineTo").empty());
    dc.ClearCalls();
    // The sheet is back where lines were drawn before, so only the band flags can account for
    // their absence.
    ctx.m_rcSheet = {0, 0, 40, 20};
    // The vectors printed after raster bands take no raster.
    ctx.m_bBandPass = ctx.m_bVectorsAfterBands = 1;
    layer_.Draw(ctx, 0);
    EXPECT_TRUE(Only(dc, "LineTo").empty());
    ctx.m_bBandPass = ctx.m_bVectorsAfterBands = 0;
    layer_.m_bEmpty = 1;
    // A count left by an earlier collection. Draw has to zero it even when it leaves early, or
    // readers of the arrays would take old runs for this layer's.
    g_nRunCount = 5;
    layer_.Draw(ctx, 1);
    // The calls were last cleared before the banded draw, so this covers both draws: neither
    // touched the device context.
    EXPECT_TRUE(dc.Calls().empty());
    EXPECT_EQ(g_nRunCount, 0);
}

TEST_F(LayerDisplay, CollectionGrowsAndStopsCleanlyWhenGrowthFails) {
    raster_display_testing::SetRunCapacity(2, 2);
    // Row y runs from 1 to 2 + y, so the end tells the rows apart: row 6 ends at 8 and row 3 at 5.
    // Collected ends are the last pixel itself, not one past it as in LineTo.
    for (int y = 0; y < 7; ++y) Dot(1, 2 + y, y);
    RecordingDc dc;
    dc.SelectPen(tw::gdi::Pen{tw::gdi::PS_SOLID, 1, tw::gdi::RGB(1, 2, 3)});
    DrawAll(dc, 1);
    ASSERT_EQ(g_nRunCount, 7);
    EXPECT_GE(g_nRunCapacity, 7);
    EXPECT_EQ(RunStarts()[6].x, 1);
    EXPECT_EQ(RunEnds()[6].x, 8);
    EXPECT_EQ(RunEnds()[6].y, 6);
    CRasterRunSnapshot snap;
    EXPECT_EQ(snap.m_nCount, 7);
    EXPECT_EQ(snap.m_ends[3].x, 5);

    // A failed growth shows "エラー4", keeps the capacity and the runs so
    // far, and collects no further.
    FreeRunArrays();
    tw::message::RecordingSink sink;
    tw::message::ScopedSink scoped(sink);
    raster_display_testing::FailGrowth(1);
    RecordingDc again;
    DrawAll(again, 1);
    EXPECT_EQ(g_nRunCount, 2);
    EXPECT_EQ(g_nRunCapacity, 2);
    // Five of the seven runs find no room, but the message comes once.
    ASSERT_EQ(sink.Messages().size(), 1u);
    EXPECT_EQ(sink.Messages()[0].text, "エラー4");
    EXPECT_EQ(Only(again, "LineTo").size(), 7u);  // drawing goes on
}

TEST_F(LayerDisplay, DrawToDcPaintsBlackOnWhiteBySelection) {
    Dot(2, 2, 1);
    // One pixel lies in the current image and another in the selection, so each mode has something
    // to draw whichever of the two it takes.
    ASSERT_TRUE(FillRectangleTPicture(layer_.m_hSelection, 9, 4, 9, 4, 1));
    for (int mode : {0, 1, 2}) {
        RecordingDc dc;
        layer_.DrawToDC(dc, nullptr, nullptr, mode);
        auto pens = Only(dc, "SelectPen");
        ASSERT_FALSE(pens.empty());
        EXPECT_EQ(pens.back(), "SelectPen(" + tw::gdi::DescribePen({tw::gdi::PS_NULL, 0, 0}) + ")");
        EXPECT_FALSE(Only(dc, "LineTo").empty()) << mode;
    }
}

TEST_F(LayerDisplay, SuppressedDisplayCopiesTheCapturedView) {
    CapturedViewServices services;
    tw::document::InstallLayerServices(&services);
    Dot(5, 5, 3);
    layer_.m_bNoDisplay = 1;
    RecordingDc dc;
    DrawAll(dc);
    EXPECT_TRUE(Only(dc, "LineTo").empty());
    auto blits = Only(dc, "StretchDIBits");
    ASSERT_EQ(blits.size(), 1u);
    // Compares only the start of the call: the destination (7, 9), its size and the source
    // rectangle. The remaining arguments are left open.
    EXPECT_EQ(blits[0].rfind("StretchDIBits(7,9,30,20,0,0,30,20", 0), 0u) << blits[0];
}

}  // namespace
