/*
 * Exercises the coordinate tool in its two uses: setting the scale, origin and axis of a drawing,
 * and correcting a raster against a survey grid. A fake host answers the dialogs from queues and
 * records what they were shown, so a result is read from the values given to the next coordinate
 * dialog. The grid tests click the intersections in the tool's order, then answer the closing
 * list, which either applies the correction or asks again. Answers must be queued before the click
 * or command that opens their dialog.
 */
#include <gtest/gtest.h>

#include <QLineEdit>
#include <cmath>

#include "dialogs/measure_dialogs.h"
#include "document/raster_layer.h"
#include "settings/settings.h"
#include "support/modal_runner.h"
#include "tools/edit/coord_tool.h"
#include "tools/edit/edit_tools.h"
#include "tools/manager_fixture.h"

namespace tw::tools::testing {
namespace {

using tw::testing::ScopedModalRunner;

// The coordinate dialog hands back what it was given and answers from a
// queue; the grid list notes which points were placed when it opened.
class CoordHost : public FakeManagerHost {
public:
    int RunCoordManageDialog(document::CSdrDoc&, CoordValues& values) override {
        shown.push_back(CoordParams::FromWords(values));
        dialogs.push_back("coord");
        // An empty queue means Cancel, so a test that queues one answer has the second dialog end
        // the tool.
        const int r = coordResults.empty() ? kCoordManageCancel : coordResults.front();
        if (!coordResults.empty()) coordResults.erase(coordResults.begin());
        return r;
    }
    bool RunGridCorrectDialog(document::CSdrDoc& doc, int x, int y) override {
        // A placed point has a correction word of 1, so the sum is the number of placed points. It
        // is taken before the answer is given, as that may change them.
        int placed = 0;
        for (const document::CGridPoint& g : doc.m_gridPoints) placed += g.correctionWord;
        placedAtList.push_back(placed);
        return FakeManagerHost::RunGridCorrectDialog(doc, x, y);
    }
    std::vector<CoordParams> shown;
    std::vector<int> placedAtList;
};

// A view that keeps the windows it was zoomed to.
class ZoomingView : public FakeView {
public:
    using FakeView::FakeView;
    void ZoomToRect(const CDPoint& a, const CDPoint& b) override { windows.push_back({a.x, a.y, b.x, b.y}); }
    double GetZoom() const override { return zoom; }
    // Adds the argument, so only calls with 1 count as restores; a call with 0 to save leaves the
    // count alone.
    void SaveRestoreZoom(int restore) override { restores += restore; }
    std::vector<CDRect> windows;
    double zoom = 1.0;
    int restores = 0;
};

// Lets the document reach the fake tool view through its own list of views. It does not own the
// view.
class ViewHandle : public document::DocumentView {
public:
    explicit ViewHandle(ToolView* v) : view(v) {}
    void OnUpdate(document::DocumentView*, long, const void*) override {}
    ToolView* GetToolView() override { return view; }
    ToolView* view;
};

class CoordTest : public ManagerTest {
protected:
    void SetUp() override {
        ManagerTest::SetUp();
        // Installed after the base set-up so that commands are posted to this host; the scale test
        // checks that the base's own host receives none.
        InstallManagerHost(&host_);
        RegisterEditTools();
        OpenSheet();
        doc_->m_bVectorMode = 0;
        settings::CurrentSettings().surveyMode = 1;
        auto view = std::make_unique<ZoomingView>(doc_.get());
        // The plain pointer is taken before ownership moves to view_, and is good for as long as
        // view_ keeps this view.
        zoomView_ = view.get();
        view_ = std::move(view);
        handle_ = std::make_unique<ViewHandle>(zoomView_);
        doc_->AddView(handle_.get());
        Manager();
    }
    void TearDown() override {
        // The document holds a bare pointer to the handle, so it is taken off the list while both
        // still exist.
        doc_->RemoveView(handle_.get());
        ManagerTest::TearDown();
    }
    // Null when another tool is current, which is what the tests' null checks catch.
    COpCoord* Coord() { return dynamic_cast<COpCoord*>(Manager().GetCurOperation()); }
    // The scale settings started with the coordinate dialog answering first.
    COpCoord* StartScale(int first) {
        host_.coordResults = {first};
        Start(kCmdScaleSettings);
        return Coord();
    }

    static constexpr int kCmdScaleSettings = 33813;
    CoordHost host_;
    ZoomingView* zoomView_ = nullptr;
    std::unique_ptr<ViewHandle> handle_;
};

// The new scale is the true length over the measured one. 500 over 50 mm gives 1/10, and 100 over
// 299.97 mm is rounded to 3/1. At 1/500 the proposed length for 50 mm is 25000, so Cancel yields
// 1/500 again even with 100 typed.
TEST_F(CoordTest, AMeasurementGivesTheScaleTheDialogShowsNext) {
    struct Case {
        double measuredMm;
        const char* real;  // typed, or null for nothing typed
        bool cancel;
        // Denominator first here, but numerator first in the wanted pair below: 500, 1, 1, 500
        // means 1/500 both times.
        int den, num;      // the drawing's scale
        int wantNum, wantDen;
    };
    // Cancel leaves the proposed true length, whatever was typed.
    const Case cases[] = {
        {50, "500", false, 1, 1, 1, 10},
        {299.97, "100", false, 1, 1, 3, 1},
        {50, nullptr, true, 500, 1, 1, 500},
        {50, "100", true, 500, 1, 1, 500},
    };
    for (const Case& c : cases) {
        doc_->m_nScaleDen = c.den;
        doc_->m_nScaleNum = c.num;
        host_.shown.clear();
        ASSERT_NE(StartScale(kCoordManageMeasure), nullptr);
        EXPECT_TRUE(AtStep(*Coord(), 1, "始点を指定", "始点を指定してください。"));
        // Answers the measuring dialog that the second click opens; it has to be in place before
        // that click.
        ScopedModalRunner runner([&](ui::Dialog& d) {
            if (c.real) d.findChild<QLineEdit*>(QString::number(dialogs::CDlgScaleMeasure::kReal))->setText(c.real);
            if (!c.cancel) return ScopedModalRunner::PressOk(d);
            d.OnCancel();
            return d.result();
        });
        Click({20, 30});
        EXPECT_TRUE(AtStep(*Coord(), 2, "終点を指定", "終点を指定してください。"));
        Click({20 + c.measuredMm, 30});
        EXPECT_EQ(runner.runs, 1);
        // One showing when the command started and one after the measurement, which carries the
        // new scale.
        ASSERT_EQ(host_.shown.size(), 2u);
        EXPECT_EQ(host_.shown[1].scaleNum, c.wantNum) << c.measuredMm;
        EXPECT_EQ(host_.shown[1].scaleDen, c.wantDen) << c.measuredMm;
        // Cancel in the coordinate dialog ends the tool with object selection.
        EXPECT_EQ(managerHost_.posted.size(), 0u);
        EXPECT_EQ(host_.posted.back(), 33451);
        host_.posted.clear();
        // The fake host only records the posted command, so it is carried out here to leave the
        // tool before the next case.
        Manager().OnCommand(33451);
    }
}

TEST_F(CoordTest, ThePickSetsTheSurveyOrigin) {
    ASSERT_NE(StartScale(kCoordManagePick), nullptr);
    EXPECT_TRUE(AtStep(*Coord(), 1, "移動する原点を指定", "移動する原点を指定してください。"));
    Click({40, 60});
    ASSERT_EQ(host_.shown.size(), 2u);
    EXPECT_TRUE(SamePoint(host_.shown[1].surveyOrigin, {40, 60}));
}

TEST_F(CoordTest, AThirdPointAcrossTheAxisFlipsTheYAxisSide) {
    ASSERT_NE(StartScale(kCoordManageThreePoints), nullptr);
    // Queued once the starting answer is used up. The first round's closing dialog asks for three
    // points again, which starts the second round, and the second round's dialog cancels.
    host_.coordResults = {kCoordManageThreePoints, kCoordManageCancel};
    int sides[2] = {-1, -1};
    for (int i = 0; i < 2; ++i) {
        Click({50, 50});
        Click({100, 50});
        EXPECT_TRUE(AtStep(*Coord(), 3, "３点目を指定", "３点目を指定してください。"));
        // The axis runs along y = 50, so 20 and 80 lie on opposite sides of it while origin and
        // angle stay the same.
        Move({75, i == 0 ? 20.0 : 80.0});
        Click({75, i == 0 ? 20.0 : 80.0});
        ASSERT_EQ(host_.shown.size(), static_cast<std::size_t>(i + 2));
        sides[i] = host_.shown.back().yAxisSide;
        EXPECT_NEAR(host_.shown.back().axisAngle, 0.0, 1e-12);
        EXPECT_TRUE(SamePoint(host_.shown.back().surveyOrigin, {50, 50}));
    }
    EXPECT_NE(sides[0], sides[1]);
}

// At the first step a right click goes back to the dialog and opens no menu. The queue is empty by
// then, so the reopened dialog is cancelled.
TEST_F(CoordTest, ARightClickAtStepOneReopensTheCoordinateDialog) {
    for (int mode : {kCoordManageMeasure, kCoordManagePick, kCoordManageThreePoints}) {
        host_.dialogs.clear();
        ASSERT_NE(StartScale(mode), nullptr);
        ASSERT_EQ(Coord()->GetStep(), 1);
        EXPECT_EQ(RightClick(), 1) << mode;
        EXPECT_EQ(host_.dialogs, (std::vector<std::string>{"coord", "coord"})) << mode;
        EXPECT_TRUE(host_.menus.empty());
        Manager().OnCommand(33451);
    }
}

// The grid correction at 1/500 over a 100 m grid (200 mm on the sheet) or a
// 50 m one (100 mm), started by its command through every dialog.
class GridTest : public CoordTest {
protected:
    // Queues the answers that carry the command through to the first point. Tests that reach the
    // closing list queue its answer again after this.
    COpCoord* StartGrid(int metres) {
        doc_->m_nScaleNum = 1;
        doc_->m_nScaleDen = 500;
        doc_->m_nGridX = doc_->m_nGridY = metres;
        host_.coordResults = {kCoordManageOk};
        host_.intervalResults = {true};
        host_.gridResults = {true};
        Start(kCmdGridCorrection);
        return Coord();
    }
};

TEST_F(GridTest, TheFirstPointIsShownAsOneGridCellAboutItsIdealPlace) {
    COpCoord* tool = StartGrid(100);
    ASSERT_NE(tool, nullptr);
    ASSERT_FALSE(tool->m_grid.empty());
    EXPECT_EQ(tool->m_bGridRunning, 1);
    // At 1/500 a 100 m cell is 200 mm on the sheet, so the window must be 200 mm square with the
    // first point's ideal place in its middle.
    ASSERT_EQ(zoomView_->windows.size(), 1u);
    const CDRect w = zoomView_->windows[0];
    const CDPoint ideal = tool->m_grid[0].sheet;
    EXPECT_NEAR(w.x2 - w.x1, 200.0, 1e-9);
    EXPECT_NEAR(w.y2 - w.y1, 200.0, 1e-9);
    EXPECT_NEAR((w.x1 + w.x2) / 2, ideal.x, 1e-9);
    EXPECT_NEAR((w.y1 + w.y2) / 2, ideal.y, 1e-9);
    char caption[32];
    std::snprintf(caption, sizeof caption, "No.%dを指定", tool->m_grid[0].number);
    EXPECT_EQ(tool->GetStepCaption(), caption);
    EXPECT_EQ(tool->GetToolName(), "方眼補正");
}

TEST_F(GridTest, MeasuredPointsMoveOntoTheirIdealPlacesInOneRecord) {
    COpCoord* tool = StartGrid(50);
    ASSERT_NE(tool, nullptr);
    ASSERT_GE(tool->m_grid.size(), 3u);
    // The first intersection lies 10 pixels right of its place on the raster;
    // the others lie where they belong and must stay.
    CRasterLayer* layer = doc_->GetActiveLayer();
    std::vector<gdi::Point> ideal;
    std::vector<CDPoint> measured;
    for (const document::CGridPoint& g : tool->m_grid) {
        const CDPoint d = doc_->MmToDots(g.sheet);
        ideal.push_back({static_cast<int>(std::lround(d.x)), static_cast<int>(std::lround(d.y))});
        // The list is empty only for the first point, so that one alone is drawn 10 pixels off.
        const int shift = measured.empty() ? 10 : 0;
        DrawRasterDot(layer, {ideal.back().x + shift, ideal.back().y}, 3);
        measured.push_back(Mm(ideal.back().x + shift, ideal.back().y));
    }
    // The dots were drawn straight into the raster, so the layer is marked as not empty by hand.
    layer->m_bEmpty = 0;
    const auto before = BlackPixels(layer);
    host_.gridResults = {true};
    // In the order of m_grid, since the tool asks for one point after another; the last click
    // opens the list, whose OK applies the correction.
    for (const CDPoint& p : measured) Click(p);
    EXPECT_EQ(UndoKind(), document::UNDO_GRID_CORRECTION);
    // Fetched again rather than trusting the pointer from before the correction; the check after
    // the undo does the same.
    layer = doc_->GetActiveLayer();
    for (gdi::Point c : ideal) {
        const CDPoint m = BlackCentre(layer, c, 8);
        // A dot left 10 pixels off would fail this, and so would a neighbour dragged along with
        // the first.
        EXPECT_LE(std::fabs(m.x - c.x), 1.0) << c.x << ", " << c.y;
        EXPECT_LE(std::fabs(m.y - c.y), 1.0) << c.x << ", " << c.y;
    }
    EXPECT_FALSE(layer->HasSelection());
    EXPECT_EQ(doc_->m_bGridCorrecting, 0);
    EXPECT_EQ(host_.posted.back(), 33451);
    EXPECT_EQ(zoomView_->restores, 1);
    ASSERT_TRUE(Store().Undo());
    EXPECT_EQ(BlackPixels(doc_->GetActiveLayer()), before);
}

// The list shows where each point was placed in survey coordinates, beside
// its destination: placed on its ideal place, the two agree.
TEST_F(GridTest, APlacedPointKeepsItsSurveyCoordinatesForTheList) {
    COpCoord* tool = StartGrid(50);
    ASSERT_NE(tool, nullptr);
    ASSERT_GE(tool->m_grid.size(), 2u);
    // Cancel in the closing list keeps the raster uncorrected while the placed coordinates remain
    // to be read.
    host_.gridResults = {false};
    const CDPoint off = {tool->m_grid[0].sheet.x + 2, tool->m_grid[0].sheet.y - 3};
    Click(off);
    for (std::size_t i = 1; i < tool->m_grid.size(); ++i) Click(tool->m_grid[i].sheet);
    int x = 0, y = 0;
    doc_->DocToSurveyPoint(off, x, y);
    // Point numbers count from 1 in the document's full list, whereas m_grid holds the points to
    // be clicked, so its index cannot be used here.
    const document::CGridPoint& first = doc_->m_gridPoints[static_cast<std::size_t>(tool->m_grid[0].number - 1)];
    ASSERT_EQ(first.correctionWord, 1);
    EXPECT_EQ(std::pair(first.correctionSurveyX, first.correctionSurveyY), std::pair(x, y));
    // 2 mm right and 3 mm up on the sheet at 1/500: 1 m east and 1.5 m north.
    EXPECT_NEAR(first.correctionSurveyX - first.surveyX, 1, 1);
    // Survey coordinates are whole numbers, so 1.5 can only be met as 1 or 2; the tolerance allows
    // for that.
    EXPECT_NEAR(first.correctionSurveyY - first.surveyY, 1.5, 1);
    for (const document::CGridPoint& g : doc_->m_gridPoints) {
        if (!g.flag || g.number == first.number) continue;
        EXPECT_NEAR(g.correctionSurveyX, g.surveyX, 1) << g.number;
        EXPECT_NEAR(g.correctionSurveyY, g.surveyY, 1) << g.number;
    }
}

TEST_F(GridTest, CancelInTheFinalListAsksForTheLastPointAgain) {
    COpCoord* tool = StartGrid(50);
    ASSERT_NE(tool, nullptr);
    const int n = static_cast<int>(tool->m_grid.size());
    host_.gridResults = {false};
    for (int i = 0; i < n; ++i) Click(tool->m_grid[static_cast<std::size_t>(i)].sheet);
    EXPECT_EQ(UndoKind(), 0);
    // With n points placed the next index goes back to n - 1, so only the last one has to be
    // clicked again.
    EXPECT_EQ(tool->m_nNext, n - 1);
    EXPECT_EQ(tool->m_bGridRunning, 1);
    EXPECT_EQ(host_.placedAtList.back(), n);
    // Back to the first point, then once more: the list again, nothing placed.
    for (int i = 0; i < n - 1; ++i) RightClick();
    EXPECT_EQ(tool->m_nNext, 0);
    // Even OK leaves the tool running at the first point here, since the list was opened from the
    // start and not after the last point.
    host_.gridResults = {true};
    RightClick();
    EXPECT_EQ(host_.placedAtList.back(), 0);
    EXPECT_EQ(tool->m_nNext, 0);
    EXPECT_EQ(tool->m_bGridRunning, 1);
}

}  // namespace
}  // namespace tw::tools::testing
