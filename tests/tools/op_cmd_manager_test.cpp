/*
 * Checks the tool table and the manager that turns command ids into running tools, with a primary
 * tool and a temporary one that can run on top of it. The tests register fake tool classes, set
 * the document's mode, layer and snap state by hand, send commands or clicks, and read back the
 * current command, cursor, status text, view image and what the fake host recorded. Classes have
 * to be registered before a command can create them, and Manager() is called before doc_ is
 * touched. Tool feedback is XOR drawing, so image comparisons show whether it was toggled the
 * right number of times. Table-driven tests drop the document and manager pointer between cases,
 * so no tool or mode carries over.
 */
#include "tools/op_cmd_manager.h"

#include <gtest/gtest.h>

#include <set>

#include "manager_fixture.h"
#include "platform/ui/cursors.h"
#include "tools/zoom_window.h"

namespace tw::tools {
namespace {

using document::testing::MakeLine;
using testing::FakeTool;
using testing::FakeView;
using testing::ManagerTest;
using testing::SameImage;

// Builds the expected cursor as kind plus id, so a comparison with m_hToolCursor fails on a
// standard cursor even when the number matches.
document::ToolCursor Resource(int id) { return {document::ToolCursor::kResource, id}; }

TEST_F(ManagerTest, TheTableHoldsEachIdOnceWithTheDocumentedRows) {
    // A set drops repeats, so 130 rows and 130 distinct ids together prove that no id occurs
    // twice; one duplicate would leave the set at 129.
    std::set<int> ids;
    for (const ToolRow& row : ToolTable()) ids.insert(row.id);
    EXPECT_EQ(ToolTable().size(), 130u);
    EXPECT_EQ(ids.size(), 130u);
    struct Case {
        int id;
        const char* className;
        int cursor;
    };
    const Case cases[] = {
        {33352, "COp2PtScaleCopy", 3344}, {33363, "COp2PtScaleCopy", 3344}, {33451, "COpObjectSelect", 1032},
        {33457, "COpObjectSelect", 1032}, {33463, "COpRectSelect", 1039},   {33601, "COpDimension", 3437},
        {33613, "COpDxfAdd", 3404},       {33689, "COpGuide2Tan", 3401},    {33756, "COpCharRecog", 3372},
        {33757, "COp3PtCorrect", 3374},   {33763, "COpMultiPtCorrect", 3413}, {33854, "COpZoomWindow", 3332},
    };
    for (const Case& c : cases) {
        const ToolRow* row = FindToolRow(c.id);
        ASSERT_NE(row, nullptr) << c.id;
        EXPECT_STREQ(row->className, c.className) << c.id;
        EXPECT_EQ(row->cursor, c.cursor) << c.id;
    }
    EXPECT_STREQ(FindToolRow(33457)->name, "オブジェクト選択");
    // These ids lie outside the table or in its gaps: 33351 is one below the row 33352 and 33855
    // one above 33854. A lookup that settled for the nearest row would pass the cases above and
    // fail here.
    for (int unknown : {0, 33351, 33357, 33599, 33681, 33743, 33855}) EXPECT_EQ(FindToolRow(unknown), nullptr) << unknown;
}

TEST_F(ManagerTest, EveryCursorTheToolsUseIsDrawn) {
    // The four cursors that the grid correction and scale flows set when they start a tool, as the
    // last test expects. 3413 also stands in the row of 33763, which the set absorbs.
    std::set<int> cursors = {3413, 3417, 3423, 3424};
    for (const ToolRow& row : ToolTable()) cursors.insert(row.cursor);
    for (int id : cursors) {
        EXPECT_TRUE(ui::HasDrawnCursor(id)) << id;
        // Qt reports BitmapCursor only for a cursor made from an image, so a fallback to a
        // standard arrow would be caught even if HasDrawnCursor said yes.
        EXPECT_EQ(ui::ResourceCursor(id).shape(), Qt::BitmapCursor) << id;
    }
    EXPECT_FALSE(ui::HasDrawnCursor(3999));
}

TEST_F(ManagerTest, EveryIdCreatesItsClassAndSetsItsCursor) {
    // The loop needs a FakeTool for each row, 33854 included, hence the false. Tests that call
    // RegisterFakes without an argument get a real COpZoomWindow for that id.
    RegisterFakes(false);
    COpCmdManager& m = Manager();
    for (const ToolRow& row : ToolTable()) {
        // Each creation replaces the tool of the row before without ending it first, so the loop
        // also walks through 129 replacements. The new tool must have begun exactly once.
        ASSERT_TRUE(m.CreateOperation(row.id, 0)) << row.id;
        FakeTool* tool = Current();
        ASSERT_NE(tool, nullptr) << row.id;
        EXPECT_EQ(tool->className, row.className) << row.id;
        EXPECT_EQ(tool->begins, 1) << row.id;
        EXPECT_EQ(m.GetCurCommandId(), row.id);
        EXPECT_EQ(m.m_nPrimaryCursor, row.cursor);
        EXPECT_EQ(doc_->m_hToolCursor, Resource(row.cursor)) << row.id;
    }
}

TEST_F(ManagerTest, AnIdWithoutARegisteredClassCreatesNothing) {
    COpCmdManager& m = Manager();
    // Nothing is registered but the zoom window, which this folder builds.
    EXPECT_FALSE(m.CreateOperation(33521, 0));
    EXPECT_FALSE(m.CreateOperation(33357, 0));  // no row
    EXPECT_EQ(m.GetCurOperation(), nullptr);
    EXPECT_TRUE(m.CreateOperation(33854, 1));
    EXPECT_NE(dynamic_cast<COpZoomWindow*>(m.GetCurOperation()), nullptr);
    EXPECT_EQ(doc_->m_hToolCursor, Resource(3332));
}

TEST_F(ManagerTest, MoveAndResizeThatCannotStartGivesObjectSelection) {
    RegisterFakes();
    // Registering null after RegisterFakes takes this one class away again, so the table row is
    // found but nothing can be built from it.
    RegisterToolClass("COpMoveResize", nullptr);
    COpCmdManager& m = Manager();
    doc_->m_bVectorMode = 1;
    // The selected line gives the move command something to work on. The same selection serves the
    // successful start below, so the absent class is the only difference between the two halves.
    Add(MakeLine(1, 1, 5, 5));
    Select(0);
    ASSERT_TRUE(m.CreateOperation(33521, 0));
    // The command counts as handled although its own tool never started: object selection takes
    // over, and the line tool that ran before is not kept.
    EXPECT_TRUE(m.OnCommand(33389));
    EXPECT_EQ(m.GetCurCommandId(), 33451);
    EXPECT_EQ(Current()->className, "COpObjectSelect");

    // Registered, it starts and leaves a committed move record of its mode.
    RegisterFakes();
    EXPECT_TRUE(m.OnCommand(33389));
    EXPECT_EQ(m.GetCurCommandId(), 33389);
    EXPECT_TRUE(Store().CanUndo());
}

TEST_F(ManagerTest, ALeftClickWithoutASnapPointDoesNotReachTheTool) {
    RegisterFakes();
    COpCmdManager& m = Manager();
    FakeView view(doc_.get());
    ASSERT_TRUE(m.CreateOperation(33521, 0));
    // The manager tests the snap result before it passes the click on. Both clicks use the same
    // position, so the step moves from 0 to 1 only because the result changes from kSnapNone to
    // kSnapMouse.
    doc_->m_nSnapResult = kSnapNone;
    EXPECT_EQ(m.OnLButtonDown(0, gdi::Point{8, 8}, &view), 0);
    EXPECT_EQ(Current()->GetStep(), 0);
    doc_->m_nSnapResult = kSnapMouse;
    EXPECT_EQ(m.OnLButtonDown(0, gdi::Point{8, 8}, &view), 1);
    EXPECT_EQ(Current()->GetStep(), 1);
}

TEST_F(ManagerTest, ARightClickAtStepZeroEndsTheTemporaryToolAndBringsThePrimaryBack) {
    RegisterFakes();
    COpCmdManager& m = Manager();
    FakeView view(doc_.get());
    ASSERT_TRUE(m.CreateOperation(33521, 0));
    doc_->m_nSnapResult = kSnapMouse;
    m.OnLButtonDown(0, gdi::Point{8, 8}, &view);  // the primary tool shows its feedback
    // Taken with the primary tool's feedback on screen. Getting this exact image back at the end
    // means the feedback was redrawn once; a missing or doubled XOR pass would leave it erased.
    const QImage before = view.image.copy();
    const document::ToolCursor primaryCursor = doc_->m_hToolCursor;
    // Pins the starting cursor to a known number, so that the later comparison with primaryCursor
    // cannot pass on an empty or default value.
    ASSERT_EQ(primaryCursor, Resource(3337));

    ASSERT_TRUE(m.OnCommand(33854));
    EXPECT_NE(dynamic_cast<COpZoomWindow*>(m.GetCurOperation()), nullptr);
    EXPECT_FALSE(SameImage(view.image, before)) << "the primary tool's feedback is erased under the zoom window";
    EXPECT_EQ(doc_->m_hToolCursor, Resource(3332));
    EXPECT_EQ(host_.status.back(), "ゾーン1点目を指定してください。");

    // The zoom window is at step 0 and has nothing to step back from, so the manager uses the
    // click to end it. The click is then spent, which is why no context menu opens.
    EXPECT_EQ(m.OnRButtonDown(0, gdi::Point{8, 8}, &view), 1);
    EXPECT_EQ(m.m_pTemp, nullptr);
    EXPECT_EQ(m.GetCurCommandId(), 33521);
    EXPECT_TRUE(SameImage(view.image, before));
    EXPECT_EQ(doc_->m_hToolCursor, primaryCursor);
    // The prompt is that of step 1, not step 0: the primary tool was suspended and resumed with
    // its first point kept, not created anew.
    EXPECT_EQ(host_.status.back(), "COpLine step 1");
    EXPECT_TRUE(managerHost_.menus.empty());
}

TEST_F(ManagerTest, ARightClickTheTemporaryToolLeavesAtALaterStepOpensTheContextMenu) {
    RegisterFakes();
    COpCmdManager& m = Manager();
    FakeView view(doc_.get());
    doc_->m_nSnapResult = kSnapMouse;
    // The eraser is enabled only in raster mode on an image that holds something (see
    // UpdateRules), so both have to be set before the command is sent.
    doc_->m_bVectorMode = 0;
    doc_->GetActiveLayer()->m_bEmpty = 0;
    ASSERT_TRUE(m.OnCommand(33388));  // the eraser runs as a temporary tool
    ASSERT_EQ(m.m_nTempCmd, 33388);
    // The fake now declines to step back, so the right click returns to the manager unused. At
    // step 1 the manager must not end the tool as it would at step 0; it keeps it running and
    // opens menu 103, the one for raster mode without a selection.
    Current()->backSteps = false;
    m.OnLButtonDown(0, gdi::Point{8, 8}, &view);
    ASSERT_EQ(Current()->GetStep(), 1);
    EXPECT_EQ(m.OnRButtonDown(0, gdi::Point{12, 9}, &view), 1);
    EXPECT_EQ(m.m_nTempCmd, 33388);
    EXPECT_EQ(managerHost_.menus, std::vector<int>{103});
}

TEST_F(ManagerTest, TheZoomWindowWhileItRunsIsNotStartedAgain) {
    RegisterFakes();
    COpCmdManager& m = Manager();
    ASSERT_TRUE(m.CreateOperation(33521, 0));
    ASSERT_TRUE(m.OnCommand(33854));
    VCZOperate* zoom = m.GetCurOperation();
    // Set by hand as a marker. A restarted zoom window would be at step 0, which the test notices
    // even if a new object happened to get the old one's address.
    zoom->m_nStep = 1;
    EXPECT_TRUE(m.OnCommand(33854));
    EXPECT_EQ(m.GetCurOperation(), zoom);
    EXPECT_EQ(zoom->GetStep(), 1);
    EXPECT_EQ(m.m_nPrimaryCmd, 33521);
}

// Sends a mode command while a given tool stands at a given step, then checks the mode, the tool,
// its step and what was posted to the host.
TEST_F(ManagerTest, SelectionModeSwitches) {
    RegisterFakes();
    struct Case {
        const char* what;
        int vectorMode;
        int tool;  // the current command before, 0 for none
        int step;
        int command;
        int expectMode;
        int expectTool;
        int expectStep;
        std::vector<int> posted;
    };
    // Points already given normally block the switch: tool 33521 at step 1 stays in mode 1 at step
    // 1. Insertion, grid correction and scale settings give up their points instead and end at
    // step 0. Going to raster only posts 33458, so the old tool is still current when the handler
    // returns; going to vector starts 33451 at once and posts nothing.
    const Case cases[] = {
        {"vector selection in vector mode", 1, 33457, 0, 33486, 1, 33457, 0, {}},
        {"raster selection in raster mode", 0, 33458, 0, 33487, 0, 33458, 0, {}},
        {"a drawing tool with points", 1, 33521, 1, 33487, 1, 33521, 1, {}},
        {"a drawing tool with points", 0, 33521, 2, 33486, 0, 33521, 2, {}},
        {"DXF/DWG insertion with points", 1, 33613, 1, 33487, 0, 33613, 0, {33458}},
        {"grid correction with points", 0, 33765, 1, 33486, 1, 33451, 0, {}},
        {"scale settings with points", 1, 33813, 2, 33487, 0, 33813, 0, {33458}},
        {"to raster mode", 1, 33457, 0, 33487, 0, 33457, 0, {33458}},
        {"to vector mode", 0, 33458, 0, 33486, 1, 33451, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clearing both makes Manager() set up the case anew. It has to be called before the mode
        // is set below, since doc_ is empty until then.
        doc_.reset();
        manager_ = nullptr;
        COpCmdManager& m = Manager();
        managerHost_.posted.clear();
        // 33765 and 33813 start through their dialogs; here as plain tools.
        auto tool = std::make_unique<FakeTool>("tool");
        // Set before the tool is handed over; SetOperation leaves the step alone, which the rows
        // expecting 1 and 2 rely on.
        tool->m_nStep = c.step;
        ASSERT_TRUE(m.SetOperation(std::move(tool), c.tool, 0, 0));
        doc_->m_bVectorMode = c.vectorMode;
        m.OnCommand(c.command);
        EXPECT_EQ(doc_->m_bVectorMode, c.expectMode);
        EXPECT_EQ(m.GetCurCommandId(), c.expectTool);
        EXPECT_EQ(m.GetCurStep(), c.expectStep);
        EXPECT_EQ(managerHost_.posted, c.posted);
    }
}

TEST_F(ManagerTest, SwitchingModeDropsTheSelectionAndTheFilter) {
    RegisterFakes();
    COpCmdManager& m = Manager();
    Add(MakeLine(1, 1, 5, 5));
    Select(0);
    // The pick action and the filter start at nonzero values so that their reset to 0 can be seen.
    // Raster mode is needed too, because 33486 in vector mode would switch nothing.
    doc_->m_nPickAction = 3;
    doc_->m_bVectorMode = 0;
    doc_->m_bPickFilter = 1;
    m.OnCommand(33486);
    EXPECT_EQ(doc_->m_bVectorMode, 1);
    EXPECT_EQ(doc_->m_nPickAction, 0);
    EXPECT_EQ(doc_->m_bPickFilter, 0);
}

TEST_F(ManagerTest, AltSpaceShowsTheTransformPreviewOnlyFromTheThirdInputAndTwiceLeavesTheBuffer) {
    RegisterFakes();
    COpCmdManager& m = Manager();
    FakeView view(doc_.get());
    ASSERT_TRUE(m.CreateOperation(33352, 0));
    const QImage before = view.image.copy();
    // With fewer than three inputs the toggle must do nothing at all: no preview call, no flag and
    // no changed pixel. Step 3 is the first at which it works.
    for (int step : {0, 1, 2}) {
        Current()->m_nStep = step;
        qtgdi::QtDc dc(view.image);
        m.TogglePreview(&dc, &view);
        EXPECT_EQ(managerHost_.previews, 0) << step;
        EXPECT_EQ(g_bTransformPreview, 0);
    }
    EXPECT_TRUE(SameImage(view.image, before));
    Current()->m_nStep = 3;
    {
        // The device context lives in its own block so that it has finished with the image before
        // the pixels are compared.
        qtgdi::QtDc dc(view.image);
        m.TogglePreview(&dc, &view);
    }
    EXPECT_EQ(g_bTransformPreview, 1);
    EXPECT_FALSE(SameImage(view.image, before));
    {
        qtgdi::QtDc dc(view.image);
        m.TogglePreview(&dc, &view);
    }
    EXPECT_EQ(g_bTransformPreview, 0);
    // Showing and hiding each make one preview call. The second draws the same shape again and XOR
    // restores the buffer, so a skipped call would leave the preview on screen.
    EXPECT_EQ(managerHost_.previews, 2);
    EXPECT_TRUE(SameImage(view.image, before));

    // A tool without a preview only turns the flag off.
    g_bTransformPreview = 1;
    ASSERT_TRUE(m.CreateOperation(33521, 0));
    Current()->m_nStep = 1;
    // A null device context is enough since this path clears the flag without drawing; the preview
    // count stays at 2.
    m.TogglePreview(nullptr, &view);
    EXPECT_EQ(g_bTransformPreview, 0);
    EXPECT_EQ(managerHost_.previews, 2);
}

TEST_F(ManagerTest, UpdateRules) {
    RegisterFakes();
    struct Case {
        const char* what;
        int id;
        int vectorMode;
        int image;      // the active layer's image holds something
        int pick;       // the active layer has a raster selection
        int survey;     // the SurveyMode setting
        int current;    // the current command before, 0 for none
        bool enabled;
        int check;
    };
    // The conditions add up. The eraser needs raster mode and a non-empty image, grid correction
    // also the survey setting, and multi-point correction also a raster selection. Radius change,
    // which has no row in the table, stays disabled in both modes. The check mark of 33486 and
    // 33487 follows the mode, that of a line tool the current command, while 33360 stays unchecked
    // even when current.
    const Case cases[] = {
        {"eraser, vector mode", 33388, 1, 1, 0, 1, 0, false, 0},
        {"eraser, raster mode", 33388, 0, 1, 0, 1, 0, true, 0},
        {"eraser, empty image", 33388, 0, 0, 0, 1, 0, false, 0},
        {"recognition, vector mode", 33756, 1, 1, 0, 1, 0, false, 0},
        {"recognition, empty image", 33756, 0, 0, 0, 1, 0, false, 0},
        {"recognition, raster mode", 33756, 0, 1, 0, 1, 0, true, 0},
        {"grid correction, survey off", 33765, 0, 1, 0, 0, 0, false, 0},
        {"grid correction, vector mode", 33765, 1, 1, 0, 1, 0, false, 0},
        {"grid correction, empty image", 33765, 0, 0, 0, 1, 0, false, 0},
        {"grid correction", 33765, 0, 1, 0, 1, 0, true, 0},
        {"multi-point correction, no pick", 33763, 0, 1, 0, 1, 0, false, 0},
        {"multi-point correction, pick", 33763, 0, 1, 1, 1, 0, true, 0},
        {"radius change", 33743, 0, 1, 1, 1, 0, false, 0},
        {"radius change, vector", 33743, 1, 1, 1, 1, 0, false, 0},
        {"vector selection, vector mode", 33486, 1, 1, 0, 1, 0, true, 1},
        {"vector selection, raster mode", 33486, 0, 1, 0, 1, 0, true, 0},
        {"raster selection, raster mode", 33487, 0, 1, 0, 1, 0, true, 1},
        {"raster selection, vector mode", 33487, 1, 1, 0, 1, 0, true, 0},
        {"copy to clipboard while current", 33360, 1, 1, 0, 1, 33360, true, 0},
        {"a line tool while current", 33521, 0, 1, 0, 1, 33521, true, 1},
        {"the zoom window", 33854, 1, 0, 0, 1, 0, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        doc_.reset();
        manager_ = nullptr;
        COpCmdManager& m = Manager();
        settings::CurrentSettings().surveyMode = c.survey;
        if (c.current) {
            ASSERT_TRUE(m.CreateOperation(c.current, 0));
        }
        // Set after the current tool was created, so the update handler has to read the state of
        // this moment and not one remembered from the start of the tool.
        doc_->m_bVectorMode = c.vectorMode;
        CRasterLayer* layer = doc_->GetActiveLayer();
        ASSERT_NE(layer, nullptr);
        layer->m_bEmpty = c.image ? 0 : 1;
        layer->m_bHasSelection = c.pick;
        if (c.pick) {
            // Makes sure that the flag set by hand really counts as a selection; otherwise a
            // disabled command could be put down to the wrong cause.
            ASSERT_TRUE(CRasterLayer::HasSelection(layer));
        }
        ui::CmdUI ui(c.id);
        ASSERT_TRUE(m.OnUpdateCommand(ui));
        EXPECT_EQ(ui.Enabled(), c.enabled);
        // A command that never sets its check reads as 0, so a 0 in the table means either
        // unchecked or left alone.
        EXPECT_EQ(ui.Check().value_or(0), c.check);
    }
}

TEST_F(ManagerTest, ARightClickNoToolTakesOpensTheMenuOfModeAndSelection) {
    RegisterFakes();
    struct Case {
        int vectorMode;
        int selected;
        int menu;
    };
    // The menu number is 103, plus 1 in vector mode, plus 2 with a selection: vector mode with a
    // selected line gives 103 + 1 + 2 = 106.
    for (const Case& c : {Case{0, 0, 103}, Case{0, 1, 105}, Case{1, 0, 104}, Case{1, 1, 106}}) {
        doc_.reset();
        manager_ = nullptr;
        COpCmdManager& m = Manager();
        FakeView view(doc_.get());
        managerHost_.menus.clear();
        ASSERT_TRUE(m.CreateOperation(33457, 0));
        doc_->m_bVectorMode = c.vectorMode;
        // What counts as selected depends on the mode: a picked entity in vector mode, the active
        // layer's selection flag in raster mode.
        if (c.selected && c.vectorMode) {
            Add(MakeLine(1, 1, 5, 5));
            Select(0);
        }
        if (c.selected && !c.vectorMode) doc_->GetActiveLayer()->m_bHasSelection = 1;
        EXPECT_EQ(m.OnRButtonDown(0, gdi::Point{30, 20}, &view), 1);
        EXPECT_EQ(managerHost_.menus, std::vector<int>{c.menu}) << c.vectorMode << c.selected;
        EXPECT_EQ(m.GetCurCommandId(), 33457);
    }
}

TEST_F(ManagerTest, ATemporaryToolGivingWayToAnotherLeavesThePrimaryFeedbackErased) {
    RegisterFakes();
    COpCmdManager& m = Manager();
    FakeView view(doc_.get());
    ASSERT_TRUE(m.CreateOperation(33521, 0));
    doc_->m_nSnapResult = kSnapMouse;
    m.OnLButtonDown(0, gdi::Point{8, 8}, &view);
    const QImage shown = view.image.copy();
    ASSERT_TRUE(m.OnCommand(33388));
    const QImage erased = view.image.copy();
    // The eraser ends and the zoom window starts while the primary tool stays suspended. If ending
    // the first temporary tool redrew the primary's feedback, the image would match shown here
    // instead of erased.
    ASSERT_TRUE(m.OnCommand(33854));
    EXPECT_TRUE(SameImage(view.image, erased));
    EXPECT_TRUE(m.OnCommand(kCmdEndTemporary));
    EXPECT_TRUE(SameImage(view.image, shown));
    // Without a temporary tool the end command changes nothing.
    EXPECT_TRUE(m.OnCommand(kCmdEndTemporary));
    EXPECT_TRUE(SameImage(view.image, shown));
}

TEST_F(ManagerTest, CommandsGoToTheTemporaryToolOnlyThenThePrimaryThenTheMap) {
    RegisterFakes();
    COpCmdManager& m = Manager();
    ASSERT_TRUE(m.CreateOperation(33521, 0));
    int primaryRan = 0, tempRan = 0;
    Current()->On(40000, [&] { ++primaryRan; });
    Current()->On(40001, [&] { ++primaryRan; });
    ASSERT_TRUE(m.OnCommand(33388));
    // Current() is the eraser by now, so this handler shares id 40000 with the primary tool's.
    // Only the temporary one may run.
    Current()->On(40000, [&] { ++tempRan; });
    EXPECT_TRUE(m.OnCommand(40000));
    EXPECT_FALSE(m.OnCommand(40001));  // the primary tool is not asked while a temporary one runs
    EXPECT_EQ(tempRan, 1);
    EXPECT_EQ(primaryRan, 0);
    // Ending the temporary tool makes the primary reachable again with its handlers intact, so
    // 40001 now finds its target.
    m.OnEndTemporary();
    EXPECT_TRUE(m.OnCommand(40001));
    EXPECT_EQ(primaryRan, 1);
}

TEST_F(ManagerTest, AToolThatReplacesItselfInItsOwnHandlerIsDeletedAfterward) {
    RegisterFakes();
    COpCmdManager& m = Manager();
    ASSERT_TRUE(m.CreateOperation(33521, 0));
    int ends = 0;
    // The counter belongs to the test, not to the tool, so it can still be read once the tool is
    // gone.
    Current()->ends = &ends;
    Current()->On(40000, [&m, &ends] {
        // Replaces the tool whose handler is running. Deleting it at once would destroy this
        // lambda and its captures in mid-call, so the manager must end the tool now and delete it
        // after the handler returns.
        m.SelectDefaultOperation();
        EXPECT_EQ(ends, 1);  // ended, and still here to return to
    });
    EXPECT_TRUE(m.OnCommand(40000));
    EXPECT_EQ(m.GetCurCommandId(), 33451);
}

TEST_F(ManagerTest, TheSelectionFilterEndsTheOtherDrawingsFiltersAndThePrimaryTool) {
    RegisterFakes();
    COpCmdManager& m = Manager();
    doc_->m_bVectorMode = 1;
    ASSERT_TRUE(m.CreateOperation(33521, 0));
    // Turning the filter on clears the selections of the other drawings and ends the line tool
    // with no successor, which is why the standard arrow is expected in place of a resource
    // cursor.
    m.OnCommand(33488);
    EXPECT_EQ(doc_->m_bPickFilter, 1);
    EXPECT_EQ(managerHost_.otherSelectionsCleared, 1);
    EXPECT_EQ(m.GetCurOperation(), nullptr);
    EXPECT_EQ(doc_->m_hToolCursor, (document::ToolCursor{document::ToolCursor::kStandard, document::kArrowCursor}));
    ui::CmdUI ui(33488);
    m.OnUpdateCommand(ui);
    EXPECT_EQ(ui.Check().value_or(0), 1);
    m.OnCommand(33488);
    EXPECT_EQ(doc_->m_bPickFilter, 0);
    // Still 1: turning the filter off must not clear the other drawings a second time.
    EXPECT_EQ(managerHost_.otherSelectionsCleared, 1);
}

// A coordinate tool records what it was asked to be.
class FakeCoordTool : public FakeTool {
public:
    explicit FakeCoordTool(const CoordToolStart& s) : FakeTool("COpCoord"), start(s) {}
    // Held by value, because the test reads it after the dialog flow that built it has returned.
    CoordToolStart start;
};

TEST_F(ManagerTest, GridCorrectionAndScaleSettingsFlows) {
    RegisterFakes();
    // Coordinate tools have a registration of their own because their factory takes the start
    // values, which the plain class factory below has no parameter for.
    RegisterCoordTool([](const CoordToolStart& s) { return std::unique_ptr<VCZOperate>(std::make_unique<FakeCoordTool>(s)); });
    RegisterToolClass("COpMeasureScale", [] { return std::unique_ptr<VCZOperate>(std::make_unique<FakeTool>("COpMeasureScale")); });
    struct Case {
        const char* what;
        int command;
        int survey;
        std::vector<int> coord;
        std::vector<bool> interval;
        std::vector<bool> grid;
        bool scaleMeasure;
        std::vector<std::string> dialogs;
        int cursor;  // 0: no tool started
        int origin;
        int input;
        int gridCorrecting;
    };
    // The result lists are the answers the fake dialogs give in turn. In the third row the
    // coordinate dialog answers 0, the interval dialog is cancelled, the coordinate dialog comes
    // back and answers 3, and measuring starts with cursor 3417. In the fourth, cancelling the
    // grid dialog leads back to the interval and from there to the coordinate dialog, where 2 ends
    // the flow without a tool.
    const Case cases[] = {
        {"grid: cancel", 33765, 1, {2}, {}, {}, false, {"coord"}, 0, 0, 0, 0},
        {"grid: pick", 33765, 1, {4}, {}, {}, false, {"coord"}, 3424, 3, 2, 0},
        {"grid: OK, interval cancelled, then measure", 33765, 1, {0, 3}, {false}, {}, false,
         {"coord", "interval", "coord"}, 3417, 3, 1, 0},
        {"grid: grid dialog cancelled, back to the interval", 33765, 1, {0, 2}, {true, false}, {false}, false,
         {"coord", "interval", "grid", "interval", "coord"}, 0, 0, 0, 0},
        {"grid: the grid points", 33765, 1, {0}, {true}, {true}, false, {"coord", "interval", "grid"}, 3413, 2, 0, 1},
        {"scale: three points", 33813, 1, {5}, {}, {}, false, {"coord"}, 3423, 1, 3, 0},
        {"scale: OK ends", 33813, 1, {0}, {}, {}, false, {"coord"}, 0, 0, 0, 0},
        {"scale without survey: measure", 33813, 0, {}, {}, {}, true, {"scale"}, 3417, 0, 0, 0},
        {"scale without survey: closed", 33813, 0, {}, {}, {}, false, {"scale"}, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        doc_.reset();
        manager_ = nullptr;
        COpCmdManager& m = Manager();
        settings::CurrentSettings().surveyMode = c.survey;
        doc_->m_bVectorMode = 0;
        doc_->GetActiveLayer()->m_bEmpty = 0;
        managerHost_.coordResults = c.coord;
        managerHost_.intervalResults = c.interval;
        managerHost_.gridResults = c.grid;
        managerHost_.scaleMeasure = c.scaleMeasure;
        managerHost_.dialogs.clear();
        m.OnCommand(c.command);
        EXPECT_EQ(managerHost_.dialogs, c.dialogs);
        EXPECT_EQ(doc_->m_bGridCorrecting, c.gridCorrecting);
        // Cursor 0 stands for a flow that starts nothing, so origin and input are not looked at in
        // those rows.
        if (!c.cursor) {
            EXPECT_EQ(m.GetCurOperation(), nullptr);
            continue;
        }
        EXPECT_EQ(m.GetCurCommandId(), c.command);
        EXPECT_EQ(doc_->m_hToolCursor, Resource(c.cursor));
        // Without the survey setting the scale command starts the plain measuring tool, which has
        // no start values; its origin and input columns are therefore unchecked.
        if (auto* coord = dynamic_cast<FakeCoordTool*>(m.GetCurOperation())) {
            EXPECT_EQ(coord->start.origin, c.origin);
            EXPECT_EQ(coord->start.input, c.input);
            EXPECT_EQ(coord->start.values.scaleDen, 7);
        } else {
            EXPECT_EQ(Current()->className, "COpMeasureScale");
        }
    }
}

}  // namespace
}  // namespace tw::tools
