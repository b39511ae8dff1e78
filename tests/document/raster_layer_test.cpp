/*
 * Exercises raster layer records that take turns with one shared engine. A layer's images go into
 * the engine on SwapIn and come back to the layer's own handles on SwapOut, so between calls the
 * engine's image words should all be null. The tests check that hand-over, the count of live
 * records that decides when the engine closes, and the size, selection and zoom queries built on
 * it. Engine, record count and command log are global, so the fixture resets them around each
 * test.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "document/raster_layer.h"
#include "raster/engine_state.h"
#include "raster/raster_edit.h"

using tw::raster::Engine;

namespace {

std::vector<std::uint32_t> g_commands;

// Logs the command, then forwards it, so the layer still works on the real engine. CreateImage
// calls RasterEdit directly, and its create command therefore never reaches the log.
int CountingEntry(std::uint32_t command, void* handle) {
    g_commands.push_back(command);
    return RasterEdit(command, handle);
}

class RasterLayerTest : public testing::Test {
protected:
    void SetUp() override {
        tw::raster::ResetEngine();
        g_nRasterLayerCount = 0;
        g_commands.clear();
        raster_layer_testing::SetEngineEntry(CountingEntry);
    }
    void TearDown() override {
        raster_layer_testing::SetEngineEntry(nullptr);
        tw::raster::ResetEngine();
        g_nRasterLayerCount = 0;
    }
};

bool EngineWordsNull() {
    for (TPicture* w : Engine().images)
        if (w) return false;
    return true;
}

// Gives the layer an image through the engine, as Create does.
void CreateImage(CRasterLayer& layer, double w, double h, double rowDpi, double colDpi) {
    // The create command fills the engine's words, not the layer. SwapOut then moves the new
    // images into the layer and leaves the words null for the next record.
    layer.SwapIn();
    layer.SetNoDisplay();
    reditCreate c{w, h, rowDpi, colDpi};
    ASSERT_EQ(RasterEdit(REDIT_CREATE, &c), 0);
    layer.SetFullZoom();
    layer.SwapOut();
    layer.m_bHasSelection = 0;
    layer.m_bEmpty = 1;
}

int CloseCount() {
    int n = 0;
    for (std::uint32_t c : g_commands) n += c == REDIT_CLOSE;
    return n;
}

}  // namespace

TEST_F(RasterLayerTest, InitSetsTheDocumentedFields) {
    CRasterLayer layer;
    // The pattern exposes whatever Init does not write: an untouched 32-bit field reads
    // 0x5A5A5A5A.
    std::memset(&layer, 0x5A, sizeof layer);
    layer.Init();
    EXPECT_EQ(layer.m_hCurrent, nullptr);
    EXPECT_EQ(layer.m_hWork2, nullptr);
    EXPECT_EQ(layer.m_bNoDisplay, 0u);
    EXPECT_EQ(layer.m_nColor, 0);
    EXPECT_EQ(layer.m_nVisible, 1);
    EXPECT_STREQ(layer.m_szName, "");
    EXPECT_EQ(layer.m_bEmpty, 0x5A5A5A5A);  // left for Create or Load
    EXPECT_EQ(g_nRasterLayerCount, 1);
    layer.Release();
}

TEST_F(RasterLayerTest, TwoRecordsShareTheEngineAndTheLastReleaseClosesOnce) {
    CRasterLayer a, b;
    a.Init();
    b.Init();
    CreateImage(a, 40, 30, 200, 200);
    EXPECT_TRUE(EngineWordsNull());
    CreateImage(b, 60, 20, 300, 300);
    EXPECT_TRUE(EngineWordsNull());
    ASSERT_TRUE(a.m_hCurrent && a.m_hSelection && a.m_hWork1 && a.m_hWork2);
    ASSERT_TRUE(b.m_hCurrent && b.m_hSelection);
    EXPECT_NE(a.m_hCurrent, b.m_hCurrent);
    EXPECT_EQ(a.m_hCurrent->columns, 40);
    EXPECT_EQ(b.m_hCurrent->columns, 60);

    CRasterLayer::SizeMM mm{};
    a.GetSizeMM(&mm);
    EXPECT_TRUE(EngineWordsNull());

    TPicture* freedByA = a.m_hCurrent;
    a.Release();
    EXPECT_EQ(freedByA->magic, 0u);  // freed, not closed
    EXPECT_EQ(CloseCount(), 0);
    EXPECT_EQ(a.m_hCurrent, nullptr);
    EXPECT_TRUE(EngineWordsNull());
    EXPECT_EQ(b.m_hCurrent->magic, kTPictureMagic);

    b.Release();
    EXPECT_EQ(CloseCount(), 1);
    EXPECT_EQ(b.m_hCurrent, nullptr);
    EXPECT_TRUE(EngineWordsNull());
    EXPECT_EQ(g_nRasterLayerCount, 0);

    // This record is also the last one alive, but it never held an image, so its release sends no
    // close.
    CRasterLayer empty;
    empty.Init();
    g_commands.clear();
    empty.Release();
    EXPECT_EQ(CloseCount(), 0);
}

TEST_F(RasterLayerTest, SizeInMillimetresPairsEachSideWithItsOwnResolution) {
    CRasterLayer layer;
    layer.Init();
    // Across: 2000 / 200 * 25.4 = 254. Down: 1000 / 400 * 25.4 = 63.5. With the resolutions
    // swapped both sides would give 127.
    CreateImage(layer, 2000, 1000, 400, 200);  // 200 dpi across, 400 dpi down
    CRasterLayer::SizeMM mm{};
    layer.GetSizeMM(&mm);
    EXPECT_EQ(mm.width, 254);
    EXPECT_EQ(mm.height, 64);  // 63.5 mm, rounded to whole millimetres
    double px, py, w, h;
    layer.GetMMPerPixel(&px, &py);
    layer.GetPixelSize(&w, &h);
    EXPECT_NEAR(w * px, 254, 1e-3);
    EXPECT_NEAR(h * py, 63.5, 1e-3);
    EXPECT_LE(std::fabs(mm.width - w * px), 0.5);
    // 63.5 rounds to 64, exactly half a millimetre off, so the limit needs slack for
    // floating-point error.
    EXPECT_LE(std::fabs(mm.height - h * py), 0.5 + 1e-3);
    double first, second;
    layer.GetResolution(&first, &second);
    EXPECT_EQ(first, 200);
    EXPECT_EQ(second, 400);
    layer.Release();

    CRasterLayer narrow;
    narrow.Init();
    // 3 / 200 * 25.4 is about 0.38, which plain rounding would turn into 0; the size is held at 1
    // instead.
    CreateImage(narrow, 3, 1700, 200, 200);
    narrow.GetSizeMM(&mm);
    EXPECT_EQ(mm.width, 1);  // under half a millimetre
    EXPECT_EQ(mm.height, 216);
    narrow.Release();
}

TEST_F(RasterLayerTest, QueriesAndFlags) {
    EXPECT_EQ(CRasterLayer::IsEmpty(nullptr), 1);
    EXPECT_EQ(CRasterLayer::HasSelection(nullptr), 0);
    EXPECT_EQ(CRasterLayer::TestBlank(nullptr), 1);
    CRasterLayer layer;
    layer.Init();
    // The flag alone is not enough: without a selection image the answer stays 0.
    layer.m_bHasSelection = 1;
    EXPECT_EQ(layer.HasSelection(), 0);  // no selection image
    EXPECT_EQ(layer.TestBlank(), 1);
    double x1 = 7, y1 = 7, x2 = 7, y2 = 7;
    EXPECT_EQ(layer.GetPickImageBounds(&x1, &y1, &x2, &y2), 0);

    CreateImage(layer, 100, 80, 200, 200);
    EXPECT_EQ(layer.TestBlank(), 1);
    DrawSpanTPicture(layer.m_hSelection, 40, 33, 35, 1);
    // CreateImage left the flag at 0, and drawing straight into the picture does not change it.
    layer.UpdateSelectionFlag();
    EXPECT_EQ(layer.HasSelection(), 1);
    ASSERT_EQ(layer.GetPickImageBounds(&x1, &y1, &x2, &y2), 1);
    // The bounds are coarser than the span: its lowest coordinate is 33 and its highest 40, yet
    // they come out as 32 and 63.
    EXPECT_EQ(x1, 32);
    EXPECT_EQ(y2, 63);

    // The corners come in reversed and outside the image. They are put in order and clamped to 0
    // and the full 100 x 80, not to 99 and 79.
    double a = 120, b = 90, c = -5, d = -3;
    layer.ClipToImage(&a, &b, &c, &d);
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 0);
    EXPECT_EQ(c, 100);
    EXPECT_EQ(d, 80);
    layer.Release();
}

TEST_F(RasterLayerTest, SetNoDisplayAndFullZoomPrepareTheEngine) {
    CRasterLayer layer;
    layer.Init();
    CreateImage(layer, 120, 70, 200, 200);
    // CreateImage ended with SwapOut, so the image must go back in before the zoom can take its
    // 120 x 70 canvas from it.
    layer.SwapIn();
    layer.SetNoDisplay();
    layer.SetFullZoom();
    EXPECT_TRUE(Engine().function.zoom);
    EXPECT_EQ(Engine().function.init, nullptr);
    EXPECT_EQ(Engine().zoom.canvasColumns, 120);
    EXPECT_EQ(Engine().zoom.canvasRows, 70);
    EXPECT_EQ(Engine().zoom.viewport.xmax, 120);
    EXPECT_EQ(RasterEdit(REDIT_REDRAW, nullptr), 0);  // draws nowhere
    layer.SwapOut();
    EXPECT_TRUE(EngineWordsNull());

    // The undo copy's destructor steps: the last live record closes the engine.
    CRasterLayer copy = layer;
    g_commands.clear();
    // Only one Init ran and copying adds nothing to the count, so this one call takes it to 0. The
    // original still holds the same handles and must not be released afterwards.
    copy.Destroy();
    EXPECT_EQ(CloseCount(), 1);
    EXPECT_EQ(g_nRasterLayerCount, 0);
}
