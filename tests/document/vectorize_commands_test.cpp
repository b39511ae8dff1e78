// The layer's vectorize methods: the records they hand to the drivers
// (captured by fake drivers behind the engine's dispatcher), their results,
// the conversion state around a run, and the undo store's entities.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "document/raster_layer.h"
#include "entities/elem_basic.h"
#include "raster/convert_hooks.h"
#include "raster/edit_records.h"
#include "raster/engine_state.h"
#include "raster/raster_edit.h"
#include "vectorize_fixture.h"

namespace {

using namespace vectorize_test;
using tw::document::CurrentConvertState;

// Fake CAD and map drivers, installed as hooks, stand in for the real conversion while the layer's
// vectorize methods run. Each copies its arguments into g_driver, then Emit notes the conversion
// state and sends the chosen record codes back through the callback, which adds entities to the
// target list. A test sets options and g_driver first, calls a layer method, then compares the
// captured call, the return value, the list and the pixels left. The last tests cover the outline
// step and entities made straight from raster data.
struct CadCall {
    double orthoTolerance, gridTolerance;
    int orthoUseWidth, gridUseWidth, composed, promote, triangles, spacing, dashed, gap;
    ReditVectorCallback function;
    gPgon rectify;
    std::vector<gPoint> vertices;
};
struct MapCall {
    double lineWidthMax, smoothing, textOption;
    std::vector<double> widths;
    int compose, layerFill, textString;
    char units;
    ReditVectorCallback function;
};

// What the fake drivers saw and what they answer.
struct Driver {
    // The driver's return value. With VectorizeRaster, 0 gives success only if a record was also
    // recognised.
    int status = 0;
    std::vector<std::int32_t> emit;  // codes, each with a small line payload
    // The fake gets only a pointer to the width table, so this says how many entries to copy. The
    // table a method passes must hold at least that many.
    int widthsToRead = 8;
    std::vector<CadCall> cad;
    std::vector<MapCall> map;
    std::vector<tw::CElemList*> targets;
    std::vector<double> divisorsX, divisorsY;
    void (*progress)(int) = nullptr;
};
// It is global because the hooks are plain functions with no context argument. SetUp replaces it
// before each test.
Driver g_driver;

void Emit(ReditVectorCallback function) {
    // The target and divisors are noted while the driver runs, as the target is cleared again once
    // the run is over.
    g_driver.targets.push_back(CurrentConvertState().convertTarget);
    g_driver.divisorsX.push_back(CurrentConvertState().dotsPerMmX);
    g_driver.divisorsY.push_back(CurrentConvertState().dotsPerMmY);
    // Eight integers are enough for the longest integer record used here, the arc. Code 5 must not
    // be emitted with this payload, since polyline records are read as doubles.
    std::int32_t line[8] = {10240, 10240, 51200, 10240, 2048, 0, 0, 0};
    for (std::int32_t code : g_driver.emit) function(code, line);
}

int FakeCad(TPicture*, const tw::vr::VrCadParams& p) {
    // The polygon is read without a null check, so a method with nothing to rectify must still
    // pass one with a count of 0, as VectorizeEdges does.
    const gPgon* rectify = p.rectify_info;
    CadCall c{p.ortho_tolerance, p.grid_tolerance, p.ortho_use_width, p.grid_use_width, p.composed_segments,
              p.promote_alignments, p.triangles, p.spacing_from_data, p.dashed_lines, p.spatial_gap, p.function,
              *rectify, {}};
    // The vertices are copied during the call, so the checks afterwards need not rely on the
    // caller's points still being there.
    for (int i = 0; i < rectify->count; ++i) c.vertices.push_back(rectify->points[i]);
    g_driver.cad.push_back(c);
    Emit(p.function);
    return g_driver.status;
}

int FakeMap(TPicture*, double lineWidthMax, const double* widths, double smoothing, int composeSegments,
            int layerFill, int textString, double textOption, char units, ReditVectorCallback function) {
    g_driver.map.push_back({lineWidthMax, smoothing, textOption,
                            std::vector<double>(widths, widths + g_driver.widthsToRead), composeSegments, layerFill,
                            textString, units, function});
    Emit(function);
    return g_driver.status;
}

void FakeProgress(void (*progress)(int)) { g_driver.progress = progress; }

// A 400 x 200 layer with a bar of black pixels, picked.
class VectorizeCommands : public VectorizeTest {
protected:
    void SetUp() override {
        VectorizeTest::SetUp();
        g_driver = Driver{};
        tw::raster::ResetEngine();
        RasterConvertHooks hooks;
        hooks.cadConvert = FakeCad;
        hooks.mapConvert = FakeMap;
        hooks.setProgressCallback = FakeProgress;
        SetRasterConvertHooks(hooks);
        g_nRasterLayerCount = 0;
        layer_.Init();
        ASSERT_EQ(layer_.Create(400, 200, 400, 400), 1);
        // Colour 9 differs from the current colour 7, so a test can tell whether an entity took
        // its colour from this layer or from the document.
        layer_.m_nColor = 9;
        Bar();
    }
    void TearDown() override {
        // A test may have put in its own engine entry, and gtest runs TearDown even after a failed
        // ASSERT, so the entry is cleared here before the layer is released.
        raster_layer_testing::SetEngineEntry(nullptr);
        layer_.Release();
        SetRasterConvertHooks({});
        tw::raster::ResetEngine();
        VectorizeTest::TearDown();
    }
    void Bar() {
        // Both corners are included: columns 20 to 60 and rows 20 to 22 make 41 * 3 = 123 black
        // pixels. Tests call this again after a run that may have erased the bar or used up its
        // selection.
        ASSERT_TRUE(FillRectangleTPicture(layer_.m_hCurrent, 20, 20, 60, 22, 1));
        ASSERT_EQ(layer_.SelectAll(0, 0), 1);
    }
    static void ExpectCad(const CadCall& c, int composed, int promote, int gap, int vertices) {
        EXPECT_EQ(c.orthoTolerance, 5.0);
        EXPECT_EQ(c.orthoUseWidth, 1);
        EXPECT_EQ(c.gridTolerance, 5.0);
        EXPECT_EQ(c.gridUseWidth, 1);
        EXPECT_EQ(c.composed, composed);
        EXPECT_EQ(c.function, &OnVectorRecord);
        EXPECT_EQ(c.promote, promote);
        EXPECT_EQ(c.triangles, 0);
        EXPECT_EQ(c.dashed, 0);
        EXPECT_EQ(c.spacing, 0);
        EXPECT_EQ(c.gap, gap);
        EXPECT_EQ(c.rectify.extents.xmin, 0);
        EXPECT_EQ(c.rectify.extents.ymin, 0);
        EXPECT_EQ(c.rectify.extents.xmax, 0);
        EXPECT_EQ(c.rectify.extents.ymax, 0);
        // Either five vertices, all at zero, with flags2 at 1, or none with flags2 at 0.
        EXPECT_EQ(c.rectify.count, vertices);
        EXPECT_EQ(c.rectify.flags1, 0);
        EXPECT_EQ(c.rectify.flags2, vertices ? 1 : 0);
        for (const gPoint& p : c.vertices) {
            EXPECT_EQ(p.x, 0);
            EXPECT_EQ(p.y, 0);
        }
    }
    static void ExpectMap(const MapCall& m, double maxWidth, double smoothing, const std::vector<double>& widths) {
        EXPECT_DOUBLE_EQ(m.lineWidthMax, maxWidth);
        EXPECT_EQ(m.smoothing, smoothing);
        EXPECT_EQ(m.textOption, 0.0);
        EXPECT_EQ(m.compose, 1);
        EXPECT_EQ(m.layerFill, 1);
        EXPECT_EQ(m.textString, 1);
        EXPECT_EQ(m.units, 'M');
        EXPECT_EQ(m.function, &OnVectorRecord);
        // A failed ASSERT leaves only this helper, not the test, but it keeps the loop from
        // reading past the shorter vector.
        ASSERT_EQ(m.widths.size(), widths.size());
        for (std::size_t i = 0; i < widths.size(); ++i) EXPECT_NEAR(m.widths[i], widths[i], 1e-12) << i;
    }
    static std::vector<double> TableWidths(int n) {
        return std::vector<double>(tw::LineWidthTable().widths, tw::LineWidthTable().widths + n);
    }
    int PickedBlack() const {
        int n = 0;
        // Counts every black pixel of the layer, in the image and in the selection picture if
        // there is one, so the result does not depend on which of the two holds the bar.
        for (TPicture* p : {layer_.m_hCurrent, layer_.m_hSelection})
            for (int y = 0; p && y < p->rows; ++y)
                for (int x = 0; x < p->columns; ++x) n += TPicturePixelIsBlack(p, x, y) ? 1 : 0;
        return n;
    }

    CRasterLayer layer_{};
};

TEST_F(VectorizeCommands, CadRecordsOfEachMethod) {
    // VectorizeRaster: promote alignments and erase from the settings.
    struct Case {
        // The gap is 50 with composed segments and 0 without, here and in the calls below. The
        // erase setting is not among the captured values; its effect on the pixels has its own
        // test.
        int promote, erase, composed, gap;
    } cases[] = {{1, 1, 1, 50}, {0, 0, 0, 0}};
    for (const auto& c : cases) {
        options_.promoteAlignments = c.promote;
        options_.erase = c.erase;
        g_driver.cad.clear();
        layer_.VectorizeRaster(&list_, c.composed);
        ASSERT_EQ(g_driver.cad.size(), 1u);
        ExpectCad(g_driver.cad[0], c.composed, c.promote, c.gap, 5);
        Bar();
    }

    tw::settings::CurrentSettings().edge = 1;
    // VectorizeEdges asks for promoted alignments although the setting is now off, and
    // VectorizeForExport below does not although it is on: only VectorizeRaster follows the
    // setting.
    options_.promoteAlignments = 0;
    g_driver.cad.clear();
    // The result is 1 although the fake delivers no record, and the same goes for
    // VectorizeForExport. VectorizeRaster answers 0 in that case.
    EXPECT_EQ(layer_.VectorizeEdges(&list_), 1);
    ASSERT_EQ(g_driver.cad.size(), 1u);
    ExpectCad(g_driver.cad[0], 1, 1, 50, 0);

    options_.promoteAlignments = 1;
    g_driver.cad.clear();
    EXPECT_EQ(layer_.VectorizeForExport(&list_, 0, 0, 0), 1);
    ASSERT_EQ(g_driver.cad.size(), 1u);
    ExpectCad(g_driver.cad[0], 0, 0, 0, 5);
}

TEST_F(VectorizeCommands, EraseFieldFollowsTheSettingExceptForExport) {
    // Erase set: the picked bar is gone; off: it stays.
    options_.erase = 0;
    // One line record makes the run count as successful, so the calls below return 1.
    g_driver.emit = {1};
    EXPECT_EQ(layer_.VectorizeRaster(&list_, 1), 1);
    EXPECT_EQ(PickedBlack(), 41 * 3);
    options_.erase = 1;
    Bar();
    EXPECT_EQ(layer_.VectorizeRaster(&list_, 1), 1);
    EXPECT_EQ(PickedBlack(), 0);
    options_.erase = 0;
    Bar();
    ASSERT_EQ(layer_.DeselectAll(), 1);
    // The erase setting is still 0 here, yet the bar is gone afterwards: this export call erases
    // whatever the setting says.
    EXPECT_EQ(layer_.VectorizeForExport(&list_, 1, 0, 0), 1);  // selects the whole image itself
    EXPECT_EQ(PickedBlack(), 0);
}

TEST_F(VectorizeCommands, MapRecordsTakeTheSettingsAndTheWidthTable) {
    options_.mapMode = 1;
    options_.maxLineWidth = 2.5;
    options_.smoothing = 7;
    // One changed entry shows that the methods pass the live width table. TableWidths reads it
    // when comparing, so it expects the 0.8 too.
    tw::LineWidthTable().widths[3] = 0.8;
    EXPECT_EQ(layer_.VectorizeRaster(&list_, 0), 0);  // nothing delivered
    ASSERT_EQ(g_driver.map.size(), 1u);
    ExpectMap(g_driver.map[0], 2.5, 7, TableWidths(8));
    EXPECT_TRUE(g_driver.cad.empty());

    Bar();
    tw::settings::CurrentSettings().edge = 1;
    EXPECT_EQ(layer_.VectorizeEdges(&list_), 1);
    ASSERT_EQ(g_driver.map.size(), 2u);
    ExpectMap(g_driver.map[1], 2.5, 7, TableWidths(8));

    // The export is checked over sixteen widths, the two calls above only over the first eight.
    g_driver.widthsToRead = 16;
    EXPECT_EQ(layer_.VectorizeForExport(&list_, 1, 0, 0), 1);
    ASSERT_EQ(g_driver.map.size(), 3u);
    ExpectMap(g_driver.map[2], 2.5, 7, TableWidths(16));
}

TEST_F(VectorizeCommands, ExportTakesTheConversionParametersInMillimetres) {
    options_.mapMode = 0;
    auto& p = tw::exchange::CnvParams();
    // The last argument of VectorizeForExport picks the source of the mode, the maximum width and
    // the smoothing. With 1 they come from these parameters, so CNVMODE 1 reaches the map driver
    // although mapMode is 0.
    p.CNVMODE = 1;
    p.CNVSMOOTH = 3;
    p.MAXLINEWIDTH = 40;  // pixels at 200 dpi: 5.08 mm
    tw::exchange::CnvResolution() = 200;
    p.CNVTYPE = 3;
    for (int i = 0; i < 16; ++i) p.LAYERWIDTH[i] = 2 * (i + 1);
    g_driver.widthsToRead = 16;
    EXPECT_EQ(layer_.VectorizeForExport(&list_, 1, 0, 1), 1);
    ASSERT_EQ(g_driver.map.size(), 1u);
    std::vector<double> mm;
    // Widths are rounded to six decimals: 2 pixels at 200 dpi are 0.25399999 mm, expected as
    // 0.254. ExpectMap compares to 1e-12, so the unrounded value would fail.
    for (int i = 0; i < 16; ++i) mm.push_back(std::round(2 * (i + 1) * 25.399999 / 200 * 1e6) / 1e6);
    ExpectMap(g_driver.map[0], 5.08, 3, mm);
    // The parameters' widths stand whenever their layer split is 3.
    EXPECT_EQ(layer_.VectorizeForExport(&list_, 1, 0, 0), 1);
    ASSERT_EQ(g_driver.cad.size(), 1u);  // the settings' CAD mode
    options_.mapMode = 1;
    EXPECT_EQ(layer_.VectorizeForExport(&list_, 1, 0, 0), 1);
    ASSERT_EQ(g_driver.map.size(), 2u);
    // With 0 as the last argument the maximum width 5.0 and smoothing 5 come from the settings,
    // while the layer widths still come from the parameters.
    ExpectMap(g_driver.map[1], 5.0, 5, mm);
    // Before any conversion set their resolution, the image's stands in.
    tw::exchange::CnvResolution() = 0;
    EXPECT_EQ(layer_.VectorizeForExport(&list_, 1, 0, 1), 1);
    ASSERT_EQ(g_driver.map.size(), 3u);
    // At the layer's own 400 dpi the 40 pixels are 2.54 mm, half the earlier 5.08, and the first
    // width of 2 pixels is 0.127 mm.
    EXPECT_DOUBLE_EQ(g_driver.map[2].lineWidthMax, 2.54);
    EXPECT_DOUBLE_EQ(g_driver.map[2].widths[0], 0.127);
    p.CNVTYPE = 0;
    EXPECT_EQ(layer_.VectorizeForExport(&list_, 1, 0, 1), 1);
    ASSERT_EQ(g_driver.map.size(), 4u);
    // Without the split of 3 only the widths change source, to the shared table. The maximum width
    // and smoothing stay with the parameters.
    ExpectMap(g_driver.map[3], 2.54, 3, TableWidths(16));
}

TEST_F(VectorizeCommands, ResultsFollowTheStatusAndTheRecords) {
    struct Case {
        int status;
        std::vector<std::int32_t> emit;
        // A triangle, code 4, gives success without an entity. Status 24 gives 0 although a line
        // was delivered, and that line stays in the list: a failed run does not take back what it
        // added.
        int result, entities;
    } cases[] = {{20, {}, 0, 0}, {0, {}, 0, 0}, {0, {4}, 1, 0}, {0, {1}, 1, 1}, {24, {1}, 0, 1}};
    for (const auto& c : cases) {
        g_driver.status = c.status;
        g_driver.emit = c.emit;
        g_driver.targets.clear();
        tw::CElemList list;
        EXPECT_EQ(layer_.VectorizeRaster(&list, 1), c.result) << c.status;
        EXPECT_EQ(list.GetCount(), c.entities);
        ASSERT_EQ(g_driver.targets.size(), 1u);
        EXPECT_EQ(g_driver.targets[0], &list);
        // The target is cleared after failed runs as well, so the state keeps no pointer to a list
        // that is destroyed at the end of each pass.
        EXPECT_EQ(CurrentConvertState().convertTarget, nullptr);
        Bar();
    }
    ASSERT_NE(g_driver.progress, nullptr);
    // The progress callback handed to the driver must still be callable when no run is in
    // progress.
    g_driver.progress(50);
}

TEST_F(VectorizeCommands, DivisorsAreDotsPerMillimetreTimes1024) {
    EXPECT_EQ(layer_.VectorizeRaster(&list_, 1), 0);
    ASSERT_EQ(g_driver.divisorsX.size(), 1u);
    // 400 / 25.4 * 1024 is about 16125.98. GetDotsPerMm below gives the same ratio without the
    // factor 1024.
    EXPECT_NEAR(g_driver.divisorsX[0], 16125.98, 0.01);
    EXPECT_NEAR(g_driver.divisorsY[0], 16125.98, 0.01);
    double x = 0, y = 0;
    layer_.GetDotsPerMm(&x, &y);
    EXPECT_DOUBLE_EQ(x, 400 / 25.4);
    EXPECT_DOUBLE_EQ(y, 400 / 25.4);
}

TEST_F(VectorizeCommands, EveryEntityOfARunTakesTheCurrentLayer) {
    g_driver.emit = {1, 2, 3, 4};
    EXPECT_EQ(layer_.VectorizeRaster(&list_, 1), 1);
    // Four codes but three entities, since the triangle makes none. They take layer 3 and colour 7
    // from the document, not the raster layer's colour 9.
    ASSERT_EQ(list_.GetCount(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(list_.GetAt(i)->m_flags, 0);
        EXPECT_EQ(list_.GetAt(i)->m_layer, 3);
        EXPECT_EQ(list_.GetAt(i)->m_color, 7);
    }
}

int g_edgeMode = -1;
// It starts as a non-null pointer, so the nullptr checked later can only have been written by
// EdgeEngine.
void* g_edgeHandle = &g_edgeMode;
int EdgeEngine(std::uint32_t command, void* handle) {
    // Only the edge command is intercepted. The rest goes to the real engine, so painting and
    // selecting the bar still work.
    if (command != REDIT_EDGE) return RasterEdit(command, handle);
    auto* r = static_cast<reditEdge*>(handle);
    g_edgeMode = r->mode;
    g_edgeHandle = r->handle;
    return 5;
}

TEST_F(VectorizeCommands, EdgesWithoutVectorizingKeepTheOutline) {
    tw::settings::CurrentSettings().edge = 0;
    const int before = PickedBlack();
    EXPECT_EQ(layer_.VectorizeEdges(&list_), 1);
    EXPECT_TRUE(g_driver.cad.empty());
    EXPECT_TRUE(g_driver.map.empty());
    EXPECT_GT(PickedBlack(), 0);
    EXPECT_LT(PickedBlack(), before);  // the bar's inside is gone, its outline kept

    raster_layer_testing::SetEngineEntry(EdgeEngine);
    Bar();
    EXPECT_EQ(layer_.VectorizeEdges(&list_), 0);  // the outline step's answer
    EXPECT_EQ(g_edgeMode, 1);
    EXPECT_EQ(g_edgeHandle, nullptr);
}

TEST_F(VectorizeCommands, VectorizeAllPicksTheWholeImageFirst) {
    // The fixture has already picked the bar, so the pick is dropped first. Otherwise the test
    // would not show that VectorizeAll needs none.
    ASSERT_EQ(layer_.DeselectAll(), 1);
    g_driver.emit = {1};
    EXPECT_EQ(layer_.VectorizeAll(&list_, 1, 0), 1);
    ASSERT_EQ(g_driver.cad.size(), 1u);
    EXPECT_EQ(list_.GetCount(), 1);
}

// A fax-like layer: 200 dpi across (columns), 400 dpi down (rows).
TEST_F(VectorizeCommands, UndoStoreEntitiesUseEachAxisResolution) {
    layer_.Release();
    layer_.Init();
    // The third argument is the resolution down the rows and the fourth the one across the
    // columns, as GetResolution confirms with cx 200 and cy 400.
    ASSERT_EQ(layer_.Create(400, 200, 400, 200), 1);
    layer_.m_nColor = 9;
    double cx = 0, cy = 0;
    layer_.GetResolution(&cx, &cy);
    ASSERT_EQ(cx, 200);
    ASSERT_EQ(cy, 400);

    Bar();
    // Raster data is in whole pixels, with no factor of 1024 and no 0.175 offset: x 100 is 12.7 mm
    // and y 100 is 6.35 mm. The width goes by the horizontal resolution: 4 * 25.4 / 200 = 0.508
    // mm.
    RasterLineData line{0, 100, 100, 100, 4};
    EXPECT_EQ(layer_.AddLineEntity(&list_, &line), 1);
    EXPECT_EQ(PickedBlack(), 0);  // the pick is erased
    auto* l = dynamic_cast<tw::CElemLine*>(list_.GetAt(0));
    ASSERT_NE(l, nullptr);
    EXPECT_NEAR(l->m_start.x, 0, 1e-12);
    EXPECT_NEAR(l->m_start.y, 6.35, 1e-9);
    EXPECT_NEAR(l->m_end.x, 12.7, 1e-9);
    EXPECT_NEAR(l->m_style.measured, 0.508, 1e-9);
    EXPECT_EQ(l->m_style.width, 2);
    EXPECT_EQ(l->m_flags, 0);
    // Unlike the records of a vectorize run, these entities get layer 0 and the raster layer's own
    // colour.
    EXPECT_EQ(l->m_layer, 0);
    EXPECT_EQ(l->m_color, 9);

    // Angles turn towards smaller y. The end, a quarter turn from the start, is at pixel (100,
    // 50), so its y is 50 * 25.4 / 400 = 3.175 mm. The radius uses the horizontal resolution, 50
    // pixels giving 6.35 mm.
    RasterArcData arc{100, 100, 50, 0, M_PI / 2, 2};
    EXPECT_EQ(layer_.AddArcEntity(&list_, &arc), 1);
    auto* a = dynamic_cast<tw::CElemArc*>(list_.GetAt(1));
    ASSERT_NE(a, nullptr);
    EXPECT_NEAR(a->m_center.x, 12.7, 1e-9);
    EXPECT_NEAR(a->m_center.y, 6.35, 1e-9);
    EXPECT_NEAR(a->m_radius, 6.35, 1e-9);
    EXPECT_NEAR(a->m_start.x, 19.05, 1e-9);
    EXPECT_NEAR(a->m_start.y, 6.35, 1e-9);
    EXPECT_NEAR(a->m_end.x, 12.7, 1e-9);
    EXPECT_NEAR(a->m_end.y, 3.175, 1e-9);
    EXPECT_EQ(a->m_color, 9);

    RasterCircleData circle{100, 100, 50, 2};
    EXPECT_EQ(layer_.AddCircleEntity(&list_, &circle), 1);
    auto* c = dynamic_cast<tw::CElemCirc*>(list_.GetAt(2));
    ASSERT_NE(c, nullptr);
    EXPECT_NEAR(c->m_center.y, 6.35, 1e-9);
    EXPECT_NEAR(c->m_radius, 6.35, 1e-9);
    EXPECT_NEAR(c->m_style.measured, 0.254, 1e-9);
    EXPECT_EQ(c->m_style.width, 1);
}

}  // namespace
