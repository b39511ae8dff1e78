#include <gtest/gtest.h>

#include <cmath>

#include "document/raster_layer.h"
#include "entities/entity_settings.h"
#include "raster/edit_records.h"
#include "raster/raster_edit.h"
#include "settings/units.h"
#include "tool_fixture.h"

namespace tw::tools {
namespace {

using document::ToolCursor;
using document::testing::MakeLine;
using testing::FakeView;
using testing::SamePoint;
using testing::ToolTest;

// A tool whose steps ask for a chosen kind of point.
class KindTool : public VCZOperate {
public:
    int GetPointKind() override { return kind; }
    int OnSetCursor(ToolView*, int) override { return ownCursor; }
    int kind = 0;
    int ownCursor = 0;
};

void SetPointMode(int on, int kinds, int area = 1) {
    settings::PointModeSettings& m = settings::CurrentSettings().pointMode;
    m.on = on;
    m.kinds = static_cast<std::uint32_t>(kinds);
    m.searchSize = area;
    InstallEntitySettings();
}

ToolCursor Resource(int id) { return {ToolCursor::kResource, id}; }

class SnapTest : public ToolTest {
public:
    void SetUp() override {
        ToolTest::SetUp();
        Open();
        // A line across the sheet: its end (5, 5) lies 1 mm from the click at (6, 5).
        Add(MakeLine(5, 5, 15, 5));
        tool_.Begin(doc_.get(), 33520);
        toolCursor_ = doc_->m_hToolCursor;
    }
    // A click at the sheet point (x, y) through the view (4 pixels a millimetre).
    int SnapAt(double x, double y, unsigned flags = 0) {
        tool_.ComputeSnapPoint(flags, {static_cast<int>(x * 4), static_cast<int>(y * 4)}, &view_);
        return doc_->m_nSnapResult;
    }

    KindTool tool_;
    FakeView view_{nullptr};
    ToolCursor toolCursor_;
};

TEST_F(SnapTest, EntitySnapByPointModeAndPointKind) {
    const struct {
        int on, kinds, pointKind;
        double x, y;
        int result;
        CDPoint snapped;
    } cases[] = {
        {0, 15, 0, 6, 5, kSnapMouse, {6, 5}},           // point mode off: the mouse point
        {1, 2, 0, 6, 5, kSnapKeyPoint, {5, 5}},         // an end point within 2 mm
        {1, 2, 0, 6, 9, kSnapNone, {6, 9}},             // end points only, nothing near
        {1, 3, 0, 6, 9, kSnapMouse, {6, 9}},            // free points allowed
        {1, 0x10, 0, 10, 6, kSnapOnElement, {10, 5}},   // onto the line
        {1, 1, 0, 6, 5, kSnapMouse, {6, 5}},            // free point only asks for no snap
        {1, 2, 3, 6, 5, kSnapMouse, {6, 5}},            // kinds 3 and 6 never snap
        {1, 2, 6, 6, 5, kSnapMouse, {6, 5}},
        {1, 2, 1, 6, 5, kSnapMouse, {6, 5}},            // kinds 1, 2, 5: free points
        {1, 2, 5, 6, 9, kSnapMouse, {6, 9}},
        {1, 2, 4, 6, 5, kSnapKeyPoint, {5, 5}},         // kind 4 snaps
        {1, 2, 4, 6, 9, kSnapMouse, {6, 9}},            // and falls back to the free point
    };
    for (const auto& c : cases) {
        SetPointMode(c.on, c.kinds);
        tool_.kind = c.pointKind;
        EXPECT_EQ(SnapAt(c.x, c.y), c.result) << c.on << " " << c.kinds << " kind " << c.pointKind;
        EXPECT_TRUE(SamePoint(tool_.m_ptRaw, CDPoint{c.x, c.y}));
        EXPECT_TRUE(SamePoint(tool_.m_ptSnap, c.snapped)) << c.kinds << " kind " << c.pointKind;
    }
    EXPECT_DOUBLE_EQ(GetPickTolerance(), 2.0) << "8 device pixels at 4 pixels a millimetre";
}

TEST_F(SnapTest, CursorFollowsTheSnapResult) {
    const struct {
        int kinds, area;
        double x, y;
        ToolCursor cursor;
    } cases[] = {
        {2, 1, 6, 5, Resource(3432)},
        {2, 0, 6, 5, Resource(3431)},
        {2, 2, 5.5, 5, Resource(3433)},
        {0x10, 1, 10, 6, Resource(3435)},
        {0x10, 2, 10, 5.5, Resource(3436)},
        {2, 1, 6, 9, {}},  // nothing found: the tool cursor stays
        {3, 1, 6, 9, {}},
    };
    for (const auto& c : cases) {
        SetPointMode(1, c.kinds, c.area);
        view_.cursors.clear();
        SnapAt(c.x, c.y);
        ASSERT_EQ(view_.cursors.size(), 1u);
        EXPECT_EQ(view_.cursors[0], c.cursor.kind ? c.cursor : toolCursor_) << c.kinds << " area " << c.area;
    }
    // Point mode off: the mouse point with the tool cursor.
    SetPointMode(0, 15);
    view_.cursors.clear();
    EXPECT_EQ(SnapAt(6, 5), kSnapMouse);
    EXPECT_EQ(view_.cursors, (std::vector<ToolCursor>{toolCursor_}));
    // A tool that sets its own cursor keeps it.
    tool_.ownCursor = 1;
    view_.cursors.clear();
    SnapAt(6, 5);
    EXPECT_TRUE(view_.cursors.empty());
}

// What the raster engine saw of one snap, through the layer records' entry.
struct EngineLog {
    std::vector<std::uint32_t> commands;  // without the display set-up
    reditSnap record{};
    int rc = 0;
    gPoint found{0, 0};
    std::uint32_t type = 4;
};
EngineLog g_log;

int FakeEngine(std::uint32_t command, void* handle) {
    if (command == REDIT_FUNCTION || command == REDIT_ZOOM) return REDIT_OK;
    g_log.commands.push_back(command);
    if (command != REDIT_SNAP) return REDIT_OK;
    auto* r = static_cast<reditSnap*>(handle);
    g_log.record = *r;
    if (g_log.rc == REDIT_OK) {
        r->result = g_log.found;
        r->type = g_log.type;
    }
    return g_log.rc;
}

TEST_F(SnapTest, ShiftSearchesTheRasterWithTheRecordInItsOrder) {
    const double dpmm = doc_->m_dDotsPerMmX;
    const struct {
        int kinds, area;
        std::uint32_t mode;
        double apertureMm;  // 4, 2 and 1 times the pick tolerance of 2 mm
        std::uint32_t foundType;
        int result;
        int cursor;
    } cases[] = {
        {15, 1, 3, 4.0, 4, kSnapOnElement, 3435},
        {15, 0, 3, 8.0, 4, kSnapOnElement, 3434},
        {15, 2, 3, 2.0, 1, kSnapKeyPoint, 3433},
        {0x1F, 1, 7, 4.0, 2, kSnapKeyPoint, 3432},
        {0x10, 1, 4, 4.0, 4, kSnapOnElement, 3435},
        {4, 1, 2, 4.0, 2, kSnapKeyPoint, 3432},
        {8, 1, 1, 4.0, 1, kSnapKeyPoint, 3432},
    };
    raster_layer_testing::SetEngineEntry(FakeEngine);
    for (const auto& c : cases) {
        g_log = {};
        g_log.found = {20.0, 7.0};
        g_log.type = c.foundType;
        SetPointMode(1, c.kinds, c.area);
        view_.cursors.clear();
        EXPECT_EQ(SnapAt(7, 3, MK_SHIFT), c.result) << c.kinds << " area " << c.area;
        EXPECT_EQ(g_log.commands, (std::vector<std::uint32_t>{REDIT_PICK_SELECT, REDIT_ADD, REDIT_SNAP, REDIT_ADD,
                                                               REDIT_PREVIOUS}));
        // The record is packed: its fields are read by value.
        const reditSnap& r = g_log.record;
        const gPoint source = r.source, preset = r.result;
        const double aperture = r.aperture, tolerance = r.tolerance;
        const std::uint32_t mode = r.mode, type = r.type;
        EXPECT_DOUBLE_EQ(source.x, 7 * dpmm);
        EXPECT_DOUBLE_EQ(source.y, 3 * doc_->m_dDotsPerMmY);
        EXPECT_EQ(mode, c.mode);
        EXPECT_NEAR(aperture, c.apertureMm * dpmm, 1e-9) << "area " << c.area;
        EXPECT_NEAR(tolerance, c.apertureMm * dpmm / 2, 1e-9);
        EXPECT_EQ(preset.x, 0.0);
        EXPECT_EQ(preset.y, 0.0);
        EXPECT_EQ(type, 999u);
        EXPECT_NEAR(tool_.m_ptSnap.x, 20.0 / dpmm, 1e-9);
        EXPECT_NEAR(tool_.m_ptSnap.y, 7.0 / doc_->m_dDotsPerMmY, 1e-9);
        ASSERT_EQ(view_.cursors.size(), 1u);
        EXPECT_EQ(view_.cursors[0], Resource(c.cursor));
    }

    // Nothing found: the mouse point, accepted only with free points.
    g_log = {};
    g_log.rc = 20;
    SetPointMode(1, 15);
    EXPECT_EQ(SnapAt(7, 3, MK_SHIFT), kSnapMouse);
    EXPECT_TRUE(SamePoint(tool_.m_ptSnap, CDPoint{7, 3}));
    SetPointMode(1, 2);
    EXPECT_EQ(SnapAt(7, 3, MK_SHIFT), kSnapNone);

    // No search mode: the engine is not asked.
    g_log = {};
    CDPoint raw{7, 3}, snapped{7, 3};
    EXPECT_EQ(tool_.SnapToRaster(kPointFree, &raw, &snapped), kSnapMouse);
    EXPECT_EQ(tool_.SnapToRaster(0, &raw, &snapped), kSnapNone);
    EXPECT_TRUE(g_log.commands.empty());
    raster_layer_testing::SetEngineEntry(nullptr);
}

// A sheet 297 mm high at one dot a millimetre.
class TypedInputTest : public ToolTest {
public:
    void SetUp() override {
        ToolTest::SetUp();
        settings::Settings& s = settings::CurrentSettings();
        s.dpi = 25.4;
        s.paper.width = 420;
        s.paper.height = 297;
        Open();
        tool_.Begin(doc_.get(), 33520);
    }
    KindTool tool_;
};

TEST_F(TypedInputTest, TypedPointsBecomeSheetPoints) {
    CDPoint extent;
    doc_->GetRasterExtent(extent);
    ASSERT_DOUBLE_EQ(extent.y, 297.0);
    const struct {
        int unit, num, den, mode;
        const char* text;
        CDPoint expected;
    } cases[] = {
        {settings::kUnitMM, 1, 1, 0, "10,20", {10, 277}},
        {settings::kUnitMM, 1, 1, 1, "5,5", {15, 272}},  // from the last point (10, 277)
        {settings::kUnitCM, 1, 1, 0, "1,2", {10, 277}},
        {settings::kUnitMM, 1, 2, 0, "20,40", {10, 277}},
        {settings::kUnitCM, 1, 2, 1, "1,-1", {15, 282}},
        {settings::kUnitM, 1, 1, 0, "0.01,0.02", {10, 277}},
    };
    for (const auto& c : cases) {
        settings::CurrentSettings().unit = c.unit;
        doc_->SetScale(c.num, c.den);
        host_.bar.coordMode = c.mode;
        host_.bar.text = c.text;
        tool_.SetLastPoint({10, 277});
        CDPoint p;
        ASSERT_EQ(tool_.ReadPointInput(&p), kInputOk) << c.text;
        EXPECT_NEAR(p.x, c.expected.x, 1e-6) << c.text;
        EXPECT_NEAR(p.y, c.expected.y, 1e-6) << c.text;
    }
}

TEST_F(TypedInputTest, SurveyPointsAreMetresThroughTheSurveyTransform) {
    doc_->SetSurveyOrigin(100, 200);
    doc_->m_surveyXform = {50.0, 250.0, 0.3, 0};
    host_.bar.coordMode = 2;
    host_.bar.text = "100.01,200.02";
    CDPoint expected;
    doc_->SurveyToDoc({100.01, 200.02}, expected);
    for (int unit : {settings::kUnitMM, settings::kUnitCM, settings::kUnitInch}) {
        settings::CurrentSettings().unit = unit;
        CDPoint p;
        ASSERT_EQ(tool_.ReadPointInput(&p), kInputOk);
        EXPECT_TRUE(SamePoint(p, expected)) << "unit " << unit;
    }
}

TEST_F(TypedInputTest, CodesAndValues) {
    CDPoint p{-1, -1};
    for (const auto& [text, code] : std::vector<std::pair<const char*, int>>{{"", 1}, {"5,", 2}, {"10", 3}}) {
        host_.bar.text = text;
        EXPECT_EQ(tool_.ReadPointInput(&p), code) << text;
    }
    EXPECT_TRUE(SamePoint(p, CDPoint{-1, -1}));

    settings::CurrentSettings().unit = settings::kUnitCM;
    doc_->SetScale(1, 2);
    host_.bar.text = "3 + 1";
    double v = 0;
    EXPECT_EQ(tool_.ReadValueInput(&v, 1), kInputOk);
    EXPECT_EQ(v, 4.0) << "raw: as typed";
    EXPECT_EQ(tool_.ReadValueInput(&v, 0), kInputOk);
    EXPECT_NEAR(v, 20.0, 1e-9) << "4 cm at 1/2";
    host_.bar.text = "1 2 3 4";
    EXPECT_EQ(tool_.ReadValueInput(&v, 1), kInputExpression);

    EXPECT_EQ(tool_.ShowInputError(3), 1);
    EXPECT_EQ(host_.bar.errors, (std::vector<int>{3}));
    host_.withBar = false;
    EXPECT_EQ(tool_.ReadPointInput(&p), kInputNoBar);
    EXPECT_EQ(tool_.ReadValueInput(&v, 0), kInputNoBar);
    EXPECT_EQ(tool_.ShowInputError(3), 0);
    host_.withBar = true;
    KindTool alone;
    EXPECT_EQ(alone.ReadPointInput(&p), kInputNoBar);
    alone.SetLastPoint({1, 1});
}

}  // namespace
}  // namespace tw::tools
