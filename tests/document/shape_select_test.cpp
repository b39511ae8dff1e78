// Picks by shape on a raster layer: the commands and records they issue,
// a refused removal, and picks through the real engine.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "document/layer_services.h"
#include "document/raster_layer.h"
#include "raster/edit_records.h"
#include "raster/engine_state.h"
#include "raster/raster_edit.h"
#include "settings/settings.h"

namespace {

// Swaps a recording function in for the raster engine, so that CRasterLayer's picks can be judged
// by the commands they send and the records they fill. The recorder is a plain function, so what
// it sees goes into globals; Fake clears the command list and sets the answer to a removal before
// a pick, and Issued searches that list afterwards. The last test installs no recorder and checks
// selection by its results on a real picture.
std::vector<std::uint32_t> g_calls;
int g_removeAnswer = 0;
reditTextLine g_textLine{};
gPgon g_polygon{};
std::vector<gPoint> g_polygonPoints;

int FakeEngine(std::uint32_t command, void* handle) {
    g_calls.push_back(command);
    if (command == REDIT_REMOVE) return g_removeAnswer;
    if (command == REDIT_TEXTLINE) g_textLine = *static_cast<reditTextLine*>(handle);
    if (command == REDIT_POLYGON || command == REDIT_PINSIDE) {
        // The record holds only a pointer to its vertices, so they are copied while the call is
        // running; tests read g_polygonPoints, not g_polygon.points, which may dangle later.
        g_polygon = *static_cast<gPgon*>(handle);
        g_polygonPoints.assign(g_polygon.points, g_polygon.points + g_polygon.count);
    }
    return 0;
}

class ShapeSelect : public testing::Test {
protected:
    void SetUp() override {
        tw::raster::ResetEngine();
        g_nRasterLayerCount = 0;
        layer_.Init();
    }
    void TearDown() override {
        // The fake goes before the layer is released, so no engine command sent by the release can
        // end up in g_calls.
        raster_layer_testing::SetEngineEntry(nullptr);
        tw::document::InstallLayerServices(nullptr);
        tw::settings::ResetSettings();
        layer_.Release();
        tw::raster::ResetEngine();
    }
    // Clears the commands but not g_textLine or g_polygon, which keep the last record until
    // another pick overwrites them.
    void Fake(int removeAnswer) {
        g_calls.clear();
        g_removeAnswer = removeAnswer;
        raster_layer_testing::SetEngineEntry(FakeEngine);
    }
    static bool Issued(std::uint32_t c) { return std::find(g_calls.begin(), g_calls.end(), c) != g_calls.end(); }
    CRasterLayer layer_{};
};

TEST_F(ShapeSelect, ARefusedRemovalIssuesNoShapeCommand) {
    struct Case {
        const char* name;
        std::uint32_t command;
        std::function<int(CRasterLayer&)> pick;
    };
    reditLinePick line{};
    reditCirclePick circle{};
    gPoint poly[3] = {{1, 1}, {5, 1}, {3, 4}};
    std::vector<Case> cases = {
        {"window", REDIT_WINDOW, [](CRasterLayer& l) { return l.PickWindow({0, 0}, {5, 5}, 1); }},
        {"object", REDIT_OBJECT, [](CRasterLayer& l) { return l.PickObject({3, 3}, 1); }},
        {"crossing", REDIT_CROSSING, [](CRasterLayer& l) { return l.PickCrossing({0, 0}, {5, 5}, 1); }},
        {"polygon", REDIT_POLYGON, [&](CRasterLayer& l) { return l.PickPolygon(3, poly, 0, 1); }},
        {"line", REDIT_LINE, [&](CRasterLayer& l) { return l.PickLine(&line, 1); }},
        {"circle", REDIT_CIRCLE, [&](CRasterLayer& l) { return l.PickCircle(&circle, 1); }},
        {"segment", REDIT_PLINE, [](CRasterLayer& l) { return l.PickAlongSegment({0, 0}, {4, 4}, 1); }},
        {"text line", REDIT_TEXTLINE, [](CRasterLayer& l) { return l.PickTextLine({0, 0}, {4, 4}, 1); }},
    };
    for (const Case& c : cases) {
        Fake(REDIT_ERR_NOTHING_PICKED);
        EXPECT_EQ(c.pick(layer_), 0) << c.name;
        EXPECT_FALSE(Issued(c.command)) << c.name;
        // Stops the test here if nothing was recorded, because back() on an empty vector is
        // undefined.
        ASSERT_FALSE(g_calls.empty());
        EXPECT_EQ(g_calls.back(), REDIT_ADD) << c.name;  // left in add mode
        // Accepted, the same pick issues its command.
        Fake(0);
        EXPECT_EQ(c.pick(layer_), 1) << c.name;
        EXPECT_TRUE(Issued(c.command)) << c.name;
    }
}

TEST_F(ShapeSelect, RecordsBuiltForTheEngine) {
    tw::settings::CurrentSettings().dpi = 400;  // no document open: the settings' resolution
    Fake(0);
    layer_.PickTextLine({0, 0}, {10, 10}, 0);
    EXPECT_EQ(g_textLine.charSizeMin, 8u);
    EXPECT_EQ(g_textLine.charSizeMax, 200u);  // 80 / 200 * 1.25 * 400
    // The four extents come from different vertices: xmin 2 from the second, ymin 1 and xmax 8
    // from the third, ymax 12 from the last. A box built from the first and last points alone
    // would fail.
    gPoint poly[4] = {{5, 9}, {2, 3}, {8, 1}, {4, 12}};
    layer_.PickPolygon(4, poly, 1, 0);
    // The third argument picks the command: 1 gives REDIT_PINSIDE here, while the 0 in the refusal
    // test gives REDIT_POLYGON.
    EXPECT_TRUE(Issued(REDIT_PINSIDE));
    EXPECT_EQ(g_polygon.count, 4);
    EXPECT_EQ(g_polygon.flags1, 1);
    EXPECT_EQ(g_polygon.flags2, 0);
    EXPECT_EQ(g_polygon.extents.xmin, 2);
    EXPECT_EQ(g_polygon.extents.ymin, 1);
    EXPECT_EQ(g_polygon.extents.xmax, 8);
    EXPECT_EQ(g_polygon.extents.ymax, 12);
    EXPECT_EQ(g_polygonPoints[3].y, 12);
    reditCirclePick circle{};
    circle.width = 9;
    layer_.PickCircle(&circle, 0);
    // PickCircle writes to the caller's own record: the width of 9 set above comes back as 1.
    EXPECT_EQ(circle.width, 1);
}

TEST_F(ShapeSelect, PicksThroughTheEngine) {
    ASSERT_EQ(layer_.Create(40, 30, 200, 200), 1);
    ASSERT_TRUE(FillRectangleTPicture(layer_.m_hCurrent, 10, 10, 14, 14, 1));
    EXPECT_EQ(layer_.DeselectAll(), 0);  // nothing selected yet
    EXPECT_EQ(layer_.PickWindow({8, 8}, {16, 16}, 0), 1);
    EXPECT_EQ(layer_.HasSelection(), 1);
    EXPECT_EQ(tw::raster::Engine().current(), nullptr);  // swapped out
    EXPECT_EQ(layer_.DeselectAll(), 1);
    EXPECT_EQ(layer_.HasSelection(), 0);
    // A hidden layer refuses SelectAll with 0; the same call succeeds once the layer is visible
    // again, so visibility alone decides.
    layer_.m_nVisible = 0;
    EXPECT_EQ(layer_.SelectAll(0, 0), 0);
    layer_.m_nVisible = 1;
    EXPECT_EQ(layer_.SelectAll(0, 0), 1);
    EXPECT_EQ(layer_.HasSelection(), 1);
}

}  // namespace
