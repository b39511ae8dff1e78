// The tool manager: tool lifetime, routing, the view's events and the
// manager's own command map (selection modes, filter, correction flows).
#include "tools/op_cmd_manager.h"

#include "document/sdr_doc.h"
#include "document/tool_view.h"
#include "document/undo_records.h"
#include "settings/settings.h"
#include "tools/manager_services.h"
#include "tools/tool_factory.h"
#include "tools/tool_services.h"
#include "tools/zoom_window.h"

namespace tw::tools {

// Nonzero while TogglePreview has the transformed selection drawn. It is one flag for the whole
// program, not one for each manager or drawing.
int g_bTransformPreview = 0;

namespace {

constexpr int kCmdObjectSelect = 33451;
constexpr int kCmdRectRegionSelect = 33458;
constexpr int kCmdPolygonRegionSelect = 33460;
constexpr int kCmdVectorSelect = 33486;
constexpr int kCmdRasterSelect = 33487;
constexpr int kCmdPickFilter = 33488;
constexpr int kCmdEraser = 33388;
constexpr int kCmdMoveResize = 33389;
constexpr int kCmdCopyToClipboard = 33360;
constexpr int kCmdDxfAdd = 33613;
constexpr int kCmdGridCorrection = 33765;
constexpr int kCmdScaleSettings = 33813;
constexpr int kCmdCharRecog = 33756;
constexpr int kCmdMultiPtCorrect = 33763;
constexpr int kCmdThreePointCorrect = 33757;
constexpr int kCmdRadiusChange = 33743;
// Both ends belong to the range, so 33661 and 33699 are themselves guideline commands.
constexpr int kFirstGuideline = 33661;
constexpr int kLastGuideline = 33699;

// The cursors of the coordinate tool: measure, pick, three points; grid points.
constexpr int kCoordCursors[3] = {3417, 3424, 3423};
constexpr int kGridPointCursor = 3413;

// The copy, move, mirror and rotate commands; the six mirrors do not count guidelines.
constexpr int kTransformCommands[] = {33352, 33353, 33354, 33355, 33356, 33358, 33359, 33362,
                                      33363, 33364, 33365, 33366, 33367, 33368, 33369, 33376, 33377};
bool IsMirror(int id) { return (id >= 33354 && id <= 33356) || (id >= 33365 && id <= 33367); }

// The commands whose Alt+Space preview is the document's transformed selection.
bool PreviewsSelection(int id) {
    switch (id) {
    case 33352: case 33353: case 33358: case 33359: case 33363: case 33364: case 33368: case 33369:
    case kCmdMoveResize: return true;
    default: return false;
    }
}

}  // namespace

// Keeps a tool that ends during a call into it alive until the call returns.
class COpCmdManager::Dispatch {
public:
    // Guards nest. A command routed to a tool opens depth 1, a SetOperation the tool then calls
    // opens depth 2, and the EndOperation inside that opens depth 3.
    explicit Dispatch(COpCmdManager& m) : m_(m) { ++m_.depth_; }
    ~Dispatch() {
        // Inner guards leave the retired tools alone, because an outer frame may still be running
        // inside one of them. The outermost guard destroys them when the depth is back at 0.
        if (--m_.depth_ == 0) m_.retired_.clear();
    }
    // A copied guard would lower the depth a second time for one increment, and tools would be
    // destroyed while still in use.
    Dispatch(const Dispatch&) = delete;
    Dispatch& operator=(const Dispatch&) = delete;

private:
    COpCmdManager& m_;
};

// The handlers registered here capture this, so the manager must stay at the address where it was
// built. doc may be null; the command handlers below test for it.
COpCmdManager::COpCmdManager(document::CSdrDoc* doc) : m_pDoc(doc) { BuildCommands(); }

// The temporary tool goes first, since it was started on top of the primary one. End is not called
// from here.
COpCmdManager::~COpCmdManager() {
    m_pTemp.reset();
    m_pPrimary.reset();
}

// Takes over a tool that has ended. EndOperation calls this under its own guard, so depth_ is at
// least 1 there and the tool lives on until the outermost guard closes. With no guard open it is
// destroyed at once.
void COpCmdManager::Retire(std::unique_ptr<VCZOperate> tool) {
    if (tool) retired_.push_back(std::move(tool));
    if (depth_ == 0) retired_.clear();
}

// --- routing

bool COpCmdManager::OnCommand(int id) {
    // The tool may start another tool or end itself in reply; the guard keeps the object valid
    // until its OnCommand has returned.
    Dispatch guard(*this);
    // The current tool has the first say. The manager's own map sees a command that the tool did
    // not take, so a tool can override an entry of BuildCommands.
    if (VCZOperate* tool = GetCurOperation(); tool && tool->OnCommand(id)) return true;
    return ui::CommandMap::OnCommand(id);
}

bool COpCmdManager::OnUpdateCommand(ui::CmdUI& ui) {
    if (VCZOperate* tool = GetCurOperation(); tool && tool->OnUpdateCommand(ui)) return true;
    return ui::CommandMap::OnUpdateCommand(ui);
}

bool COpCmdManager::HasCommand(int id) const {
    if (const VCZOperate* tool = GetCurOperation(); tool && tool->HasCommand(id)) return true;
    return ui::CommandMap::HasCommand(id);
}

// Answers 0 when no tool is running, which callers here use as "no command".
int COpCmdManager::GetCurCommandId() const {
    const VCZOperate* tool = GetCurOperation();
    return tool ? tool->GetCommandId() : 0;
}

int COpCmdManager::IsGuidelineCommand() const {
    const int id = GetCurCommandId();
    return id >= kFirstGuideline && id <= kLastGuideline;
}

void COpCmdManager::DrawFeedback(CDrawContext* ctx) {
    VCZOperate* tool = GetCurOperation();
    // A tool that has marked itself busy is left out of the redraw; ToggleFeedback below keeps to
    // the same rule, so drawing and erasing stay paired.
    if (tool && !tool->m_bBusy) tool->DrawFeedback(ctx);
}

int COpCmdManager::ToggleFeedback() {
    VCZOperate* tool = GetCurOperation();
    return tool && !tool->m_bBusy ? tool->ToggleFeedback() : 0;
}

// --- tool lifetime

int COpCmdManager::CreateOperation(int commandId, int temporary) {
    // Returns 0 without a document or when the factory has no tool for the id. In both cases the
    // running tool goes on undisturbed, because SetOperation tests the new tool before it ends the
    // old one.
    if (!m_pDoc) return 0;
    int cursor = 0;
    std::unique_ptr<VCZOperate> tool = CreateTool(commandId, &cursor);
    return SetOperation(std::move(tool), commandId, cursor, temporary);
}

// Starts a tool that works on entities and puts the drawing into vector mode. The tool is created
// first, so that a failure leaves the selection and the mode as they were.
int COpCmdManager::CreateVectorOperation(int commandId, int temporary) {
    if (!CreateOperation(commandId, temporary)) return 0;
    const int deselected = m_pDoc->ClearSelection(0);
    if (!m_pDoc->m_bVectorMode) {
        // The history is dropped when a selection was lost in the change from raster to vector
        // mode. In a drawing already in vector mode it is kept.
        if (deselected) m_pDoc->m_undo.Clear();
        m_pDoc->m_bVectorMode = 1;
        m_pDoc->UpdateAllViews(nullptr);
    } else if (deselected) {
        m_pDoc->UpdateAllViews(nullptr);
    }
    return 1;
}

// Takes ownership of tool and makes it the temporary or the primary one; returns 0 for a null tool
// and 1 otherwise. A temporary tool leaves the primary in place to be resumed, while a primary
// tool replaces both.
int COpCmdManager::SetOperation(std::unique_ptr<VCZOperate> tool, int commandId, int cursorId, int temporary) {
    if (!tool) return 0;
    // The call may come from the very tool that is being replaced, so that tool must outlive this
    // function.
    Dispatch guard(*this);
    if (CommandLine* bar = GetCommandLineBar()) bar->SetMessage(nullptr);
    // A temporary tool that gives way to another leaves the primary tool's
    // feedback erased: it is erased once, when the first one starts.
    const bool primaryShown = !m_pTemp;
    // Empties m_pTemp, so primaryShown has to be read before it. No restore is asked for, because
    // a new tool follows at once. Example: with primary P under temporary A, starting temporary B
    // ends A, leaves P erased and skips the toggle below, which would draw P again.
    EndOperation(1, 0);
    // The plain pointer stays usable even if Begin ends the tool: EndOperation then moves it to
    // the retired list, which the guard above keeps alive.
    VCZOperate* started = tool.get();
    if (temporary) {
        if (m_pPrimary && primaryShown) m_pPrimary->ToggleFeedback();
        m_pTemp = std::move(tool);
        m_nTempCmd = commandId;
        m_nTempCursor = cursorId;
        started->Begin(m_pDoc, commandId);
        started->RefreshPrompt(1);
    } else {
        // The temporary tool has already ended above, so tools end in the reverse of the order in
        // which they were stacked.
        EndOperation(0, 1);
        m_pPrimary = std::move(tool);
        m_nPrimaryCmd = commandId;
        m_nPrimaryCursor = cursorId;
        started->RefreshPrompt(1);
        started->Begin(m_pDoc, commandId);
        started->RefreshPrompt(1);
    }
    // A cursor id of 0 leaves the present cursor as it is.
    if (cursorId && m_pDoc) m_pDoc->SetCursorResource(cursorId);
    return 1;
}

// Ends the temporary tool when temporary is nonzero, otherwise the primary one. restore matters
// for a temporary tool alone: it gives feedback, prompt and cursor back to the primary.
void COpCmdManager::EndOperation(int temporary, int restore) {
    Dispatch guard(*this);
    if (!temporary) {
        // The member is emptied before End runs, so a call that comes back here from End finds no
        // tool and cannot end the same one twice.
        std::unique_ptr<VCZOperate> tool = std::move(m_pPrimary);
        m_nPrimaryCmd = m_nPrimaryCursor = 0;
        if (tool) tool->End();
        Retire(std::move(tool));
        return;
    }
    std::unique_ptr<VCZOperate> tool = std::move(m_pTemp);
    m_nTempCmd = m_nTempCursor = 0;
    if (!tool) return;  // nothing was drawn over the primary tool: nothing to restore
    tool->End();
    Retire(std::move(tool));
    if (!restore) return;
    if (!m_pPrimary || m_pPrimary->GetCommandId() == 0) {
        // No tool to give the input back to: the prompts must not go on naming the one that ended.
        if (CommandLine* bar = GetCommandLineBar()) bar->UpdatePrompt(1);
        GetToolHost().ShowStatusText("ﾚﾃﾞｨ");
        return;
    }
    // Draws again the feedback that SetOperation erased when the temporary tool started. The two
    // toggles must stay paired, or the primary's marks come out inverted.
    m_pPrimary->ToggleFeedback();
    m_pPrimary->RefreshPrompt(1);
    if (m_nPrimaryCursor && m_pDoc) m_pDoc->SetCursorResource(m_nPrimaryCursor);
}

// One entry for three questions: an update request fills state, a query only asks whether the
// command is known, and anything else runs it. Returns nonzero when the command was handled or is
// known.
int COpCmdManager::OnCmdMsg(int id, int code, document::CmdState* state, int query) {
    if (code == document::kCmdUpdate) {
        ui::CmdUI ui(id);
        if (!state || !OnUpdateCommand(ui)) return 0;
        state->enabled = ui.Enabled();
        // Check mark and text are optional. When the handler set neither, the caller's values stay
        // untouched, whereas the enabled state is written on every handled update.
        if (ui.Check()) state->check = *ui.Check();
        if (ui.Text()) {
            state->hasText = true;
            state->text = *ui.Text();
        }
        return 1;
    }
    return query ? HasCommand(id) : OnCommand(id);
}

// Starts object selection as the primary tool, which also ends a temporary tool.
void COpCmdManager::SelectDefaultOperation() { CreateOperation(kCmdObjectSelect, 0); }

// --- the view's events

int COpCmdManager::OnLButtonDown(unsigned flags, const gdi::Point& client, ToolView* view) {
    VCZOperate* tool = GetCurOperation();
    // A press where the last move found no acceptable point is not an input.
    if (!tool || !m_pDoc || m_pDoc->m_nSnapResult == kSnapNone) return 0;
    Dispatch guard(*this);
    // The tool gets its tolerance for this view just before the button event, so that it picks
    // with a current value.
    tool->UpdatePickTolerance(view);
    return tool->OnLButtonDown(flags, {client.x, client.y}, view);
}

// Unlike the press, a release is passed on whatever the snap result, so a tool can finish a drag
// that ends where there is no acceptable point.
int COpCmdManager::OnLButtonUp(unsigned flags, const gdi::Point& client, ToolView* view) {
    VCZOperate* tool = GetCurOperation();
    if (!tool) return 0;
    Dispatch guard(*this);
    tool->UpdatePickTolerance(view);
    return tool->OnLButtonUp(flags, {client.x, client.y}, view);
}

int COpCmdManager::OnLButtonDblClk(unsigned flags, const gdi::Point& client, ToolView* view) {
    VCZOperate* tool = GetCurOperation();
    if (!tool) return 0;
    Dispatch guard(*this);
    tool->UpdatePickTolerance(view);
    return tool->OnLButtonDblClk(flags, {client.x, client.y}, view);
}

int COpCmdManager::OnRButtonUp(unsigned flags, const gdi::Point& client, ToolView* view) {
    VCZOperate* tool = GetCurOperation();
    if (!tool) return 0;
    Dispatch guard(*this);
    tool->UpdatePickTolerance(view);
    return tool->OnRButtonUp(flags, {client.x, client.y}, view);
}

int COpCmdManager::OnMouseMove(unsigned flags, const gdi::Point& client, ToolView* view) {
    VCZOperate* tool = GetCurOperation();
    if (!tool) return 0;
    Dispatch guard(*this);
    return tool->OnMouseMove(flags, {client.x, client.y}, view);
}

int COpCmdManager::OnRButtonDown(unsigned flags, const gdi::Point& client, ToolView* view) {
    VCZOperate* tool = GetCurOperation();
    if (!tool || !m_pDoc) return 0;
    Dispatch guard(*this);
    tool->UpdatePickTolerance(view);
    // The tool may use the click itself; the menu comes after it has declined.
    if (tool->OnRButtonDown(flags, {client.x, client.y}, view)) return 1;
    // A right click leaves a temporary tool that has not yet taken any step. From step 1 on, the
    // click falls through to the context menu.
    if (tool == m_pTemp.get() && tool->GetStep() == 0) {
        OnEndTemporary();
        return 1;
    }
    int menu = 0;
    // Menu by mode and selection: 106 or 104 in vector mode with or without selected entities, 105
    // or 103 in raster mode with or without a raster selection.
    if (m_pDoc->m_bVectorMode) menu = m_pDoc->m_selection.m_total > 0 ? 106 : 104;
    else menu = CRasterLayer::HasSelection(m_pDoc->GetActiveLayer()) ? 105 : 103;
    // Without a view the point is handed on unconverted. The click counts as handled even when the
    // host shows no menu.
    GetManagerHost().ShowContextMenu(menu, view ? view->ClientToScreen(client) : client);
    return 1;
}

int COpCmdManager::OnSetCursor(ToolView* view, int hitTest) {
    VCZOperate* tool = GetCurOperation();
    return tool ? tool->OnSetCursor(view, hitTest) : 0;
}

int COpCmdManager::OnEnter(ToolView* view) {
    VCZOperate* tool = GetCurOperation();
    if (!tool) return 0;
    Dispatch guard(*this);
    return tool->OnEnter(view);
}

int COpCmdManager::OnCtrlArrow(int commandId) {
    VCZOperate* tool = GetCurOperation();
    if (!tool) return 0;
    Dispatch guard(*this);
    return tool->OnCtrlArrow(commandId);
}

void COpCmdManager::OnViewActivate(int state) {
    if (VCZOperate* tool = GetCurOperation()) tool->OnViewActivate(state);
}

bool COpCmdManager::RefreshPrompt(int focus) {
    VCZOperate* tool = GetCurOperation();
    if (!tool) return false;
    tool->RefreshPrompt(focus);
    return true;
}

// Switches the preview of the current tool on or off. Nothing changes before the tool has reached
// the step at which its transformation can be shown.
void COpCmdManager::TogglePreview(gdi::Dc* dc, ToolView* view) {
    VCZOperate* tool = GetCurOperation();
    const int id = GetCurCommandId();
    if (!tool || !m_pDoc || id == 0) return;
    const int step = tool->GetStep();
    if (step == 0) return;
    // These two commands need step 3 and the next pair step 2; the others preview from step 1.
    // Example: 33352 at step 2 returns here with the flag unchanged.
    if ((id == 33352 || id == 33363) && step < 3) return;
    if ((id == 33358 || id == 33368) && step < 2) return;
    if (PreviewsSelection(id)) {
        // Drawn with the flag on both times: the second drawing erases the first.
        if (!g_bTransformPreview) {
            g_bTransformPreview = 1;
            GetManagerHost().DrawSelectionPreview(*m_pDoc, dc, view);
        } else {
            GetManagerHost().DrawSelectionPreview(*m_pDoc, dc, view);
            g_bTransformPreview = 0;
        }
    } else if (id == kCmdDxfAdd) {
        // Erases the feedback while the flag still has the value it was drawn with, then flips the
        // flag and draws the new form. Flipping first would leave the old drawing on the screen.
        tool->ToggleFeedback();
        g_bTransformPreview = g_bTransformPreview ? 0 : 1;
        tool->ToggleFeedback();
    } else {
        // Commands without a preview clear a flag that an earlier tool may have left set.
        g_bTransformPreview = 0;
    }
}

// --- roles of particular tools

void COpCmdManager::StartMoveResize() { OnMoveResize(); }

// Fits the move and resize tool's frame to the selection of the current layer. It does nothing
// under another command, and the frame stays as it was when no bounds are found.
void COpCmdManager::SyncTrackerWithSelection() {
    if (GetCurCommandId() != kCmdMoveResize || !m_pDoc) return;
    auto* tracking = dynamic_cast<SelectionTracking*>(GetCurOperation());
    CDRect bounds;
    if (tracking && m_pDoc->GetSelectionBounds(bounds, m_pDoc->GetCurLayer())) tracking->TrackSelectionBounds(bounds);
}

int COpCmdManager::GetCurStep() const {
    const VCZOperate* tool = GetCurOperation();
    return tool ? tool->GetStep() : 0;
}

// Takes the current tool back to step 0. The feedback depends on the step, so it is toggled off
// under the old value and on again under the new one.
void COpCmdManager::ResetCurStep() {
    VCZOperate* tool = GetCurOperation();
    if (!tool) return;
    tool->ToggleFeedback();
    tool->m_nStep = 0;
    tool->ToggleFeedback();
}

// Applies when the current tool implements DimensionLabels. The cast gives null for another tool
// and for no tool at all, and the call then does nothing; the next three methods work the same
// way.
void COpCmdManager::PrevDimensionLabel(long owner) {
    if (auto* labels = dynamic_cast<DimensionLabels*>(GetCurOperation())) labels->PrevLabel(owner);
}

void COpCmdManager::NextDimensionLabel(long owner) {
    if (auto* labels = dynamic_cast<DimensionLabels*>(GetCurOperation())) labels->NextLabel(owner);
}

void COpCmdManager::SetPolyEditIndex(int index) {
    if (auto* edit = dynamic_cast<PolyEditIndex*>(GetCurOperation())) edit->SetEditedIndex(index);
}

void COpCmdManager::DrawDirectionMarks(CDrawContext* ctx) {
    if (auto* marks = dynamic_cast<DirectionMarks*>(GetCurOperation())) marks->DrawMarks(ctx);
}

// --- selection mode and filter

int COpCmdManager::SetSpeckleFilter(int on) {
    CRasterLayer* layer = m_pDoc->GetActiveLayer();
    if (!layer) return 0;
    const settings::Settings& s = settings::CurrentSettings();
    return layer->Speckle(on, s.speckleWidth * m_pDoc->m_dDotsPerMmX, s.speckleHeight * m_pDoc->m_dDotsPerMmX);
}

void COpCmdManager::ToggleSelectMode(int commandId) {
    if (!m_pDoc) return;
    const int vector = m_pDoc->m_bVectorMode;
    // Choosing the mode that is already active does nothing, so the selection and the history
    // survive it.
    if ((commandId == kCmdVectorSelect && vector) || (commandId == kCmdRasterSelect && !vector)) return;
    // A tool in the middle of its input blocks the change. Three commands are exceptions: they are
    // put back to step 0 and the change goes on.
    if (VCZOperate* tool = GetCurOperation(); tool && tool->GetStep() > 0) {
        const int id = GetCurCommandId();
        if (id != kCmdDxfAdd && id != kCmdGridCorrection && id != kCmdScaleSettings) return;
        ResetCurStep();
    }
    if (m_pDoc->ClearSelection(0)) m_pDoc->m_undo.Clear();
    m_pDoc->m_bVectorMode = vector ? 0 : 1;
    m_pDoc->UpdateAllViews(nullptr);
    if (m_pDoc->m_bVectorMode) {
        m_pDoc->m_nPickAction = 0;
        if (m_pDoc->m_bPickFilter) {
            // The filter acts on the raster layer, so it is switched off there before its flag is
            // cleared; the order keeps layer and flag in step.
            SetSpeckleFilter(0);
            m_pDoc->m_bPickFilter = 0;
        }
        SelectDefaultOperation();
    } else {
        // Posted rather than run: the region tool starts after this command has returned to the
        // event loop, and until then the present tool stays current.
        GetManagerHost().PostCommand(kCmdRectRegionSelect);
    }
}

// Switches the pick filter on or off. The selection goes first in either direction, and the
// history with it if there was one.
void COpCmdManager::OnPickFilter() {
    if (!m_pDoc) return;
    if (m_pDoc->ClearSelection(0)) {
        m_pDoc->UpdateAllViews(nullptr);
        m_pDoc->m_undo.Clear();
    }
    // The flag still holds the old state here, so this runs when the filter is about to be
    // switched on.
    if (!m_pDoc->m_bPickFilter) GetManagerHost().ClearOtherSelections(*m_pDoc);
    // Ends the primary tool unless it is one of the two region selections, which may go on under
    // the filter. The answer tells whether a tool was ended. The arrow is set here because ending
    // a primary tool does not touch the cursor.
    auto endTool = [this] {
        const int id = GetCurCommandId();
        if (id == 0 || id == kCmdRectRegionSelect || id == kCmdPolygonRegionSelect) return false;
        EndOperation(0, 1);
        m_pDoc->SetStandardCursor(document::kArrowCursor);
        return true;
    };
    if (m_pDoc->m_bVectorMode) {
        // In vector mode the flag alone changes; the speckle filter of the raster layer is not
        // involved.
        m_pDoc->m_bPickFilter = m_pDoc->m_bPickFilter ? 0 : 1;
        if (!m_pDoc->m_bPickFilter) return;
        m_pDoc->m_nPickAction = 0;
        if (endTool())
            if (CommandLine* bar = GetCommandLineBar()) bar->UpdatePrompt(1);
        return;
    }
    // The layer is switched before the flag. If it refuses, or there is no active layer, the flag
    // keeps its value and still tells the true state.
    if (!SetSpeckleFilter(m_pDoc->m_bPickFilter ? 0 : 1)) return;
    m_pDoc->m_bPickFilter = m_pDoc->m_bPickFilter ? 0 : 1;
    if (!m_pDoc->m_bPickFilter) return;
    m_pDoc->m_nPickAction = 0;
    endTool();
}

// --- correction and scale flows

void COpCmdManager::OnGridCorrection() {
    if (!m_pDoc) return;
    ManagerHost& host = GetManagerHost();
    host.SaveActiveViewZoom();
    for (;;) {
        CoordToolStart start;
        // Read again on each round, so the dialog reopens with the document's present values.
        start.values = CoordValuesOf(*m_pDoc);
        const int result = host.RunCoordManageDialog(*m_pDoc, start.values);
        if (result >= kCoordManageMeasure && result <= kCoordManageThreePoints) {
            start.origin = CoordToolStart::kGridCommandCoordinates;
            // The results 3, 4 and 5 map to consecutive inputs and cursors. Example:
            // kCoordManagePick is 4, and 4 - 3 = 1 gives the input after kMeasure and cursor 3424.
            start.input = result - kCoordManageMeasure + CoordToolStart::kMeasure;
            m_pDoc->GetGridInterval(start.gridX, start.gridY);
            SetOperation(CreateCoordTool(start), kCmdGridCorrection, kCoordCursors[result - kCoordManageMeasure], 0);
            return;
        }
        if (result != kCoordManageOk) return;
        while (host.RunGridIntervalDialog(*m_pDoc)) {
            // The grid is built from the intervals just confirmed, before the correction dialog is
            // shown over it.
            m_pDoc->BuildCorrectionGrid();
            // Set before the dialog opens and left set when the point tool starts. On cancel it is
            // cleared below, and the views are redrawn without the correction state.
            m_pDoc->m_bGridCorrecting = 1;
            if (host.RunGridCorrectDialog(*m_pDoc, m_pDoc->m_nGridX, m_pDoc->m_nGridY)) {
                start.origin = CoordToolStart::kGridCorrection;
                start.input = CoordToolStart::kGridPoints;
                start.gridX = m_pDoc->m_nGridX;
                start.gridY = m_pDoc->m_nGridY;
                SetOperation(CreateCoordTool(start), kCmdGridCorrection, kGridPointCursor, 0);
                return;
            }
            m_pDoc->m_bGridCorrecting = 0;
            m_pDoc->UpdateAllViews(nullptr);
        }
    }
}

// Outside survey mode the plain scale dialog is used, and its measure button starts the measuring
// tool. In survey mode the coordinate dialog takes its place.
void COpCmdManager::OnScaleSettings() {
    if (!m_pDoc) return;
    ManagerHost& host = GetManagerHost();
    if (!settings::CurrentSettings().surveyMode) {
        if (host.RunScaleDialog(*m_pDoc, nullptr))
            SetOperation(CreateToolOfClass("COpMeasureScale"), kCmdScaleSettings, kCoordCursors[0], 0);
        return;
    }
    CoordToolStart start;
    start.values = CoordValuesOf(*m_pDoc);
    const int result = host.RunCoordManageDialog(*m_pDoc, start.values);
    // OK and cancel both finish here; the three results 3 to 5 go on to start a tool.
    if (result < kCoordManageMeasure || result > kCoordManageThreePoints) return;
    start.origin = CoordToolStart::kScaleSettings;
    start.input = result - kCoordManageMeasure + CoordToolStart::kMeasure;
    SetOperation(CreateCoordTool(start), kCmdScaleSettings, kCoordCursors[result - kCoordManageMeasure], 0);
}

void COpCmdManager::OnMoveResize() {
    // A second call while the tool is current would restart it and add another undo record.
    if (!m_pDoc || GetCurCommandId() == kCmdMoveResize) return;
    // If the tool cannot be created, object selection takes over, so the drawing is not left with
    // the former tool.
    if (!CreateOperation(kCmdMoveResize, 0)) {
        SelectDefaultOperation();
        return;
    }
    // The kind of record follows the mode: entities in vector mode, raster data otherwise. It is
    // opened and closed here, as the tool starts.
    const int kind = m_pDoc->m_bVectorMode ? document::UNDO_MOVE_ENTITIES : document::UNDO_MOVE_RASTER;
    m_pDoc->m_undo.EndUndo(m_pDoc->m_undo.BeginUndo(kind));
    m_pDoc->UpdateAllViews(nullptr);
}

// --- the command map

int COpCmdManager::ImagePresent() const {
    const CRasterLayer* layer = m_pDoc ? m_pDoc->GetActiveLayer() : nullptr;
    return layer && !layer->IsEmpty();
}

int COpCmdManager::ElementsPresent() const { return m_pDoc && m_pDoc->m_elemList.GetCount() > 0; }

// An unchecked command is left without a mark, so that the menus show no empty check box.
void COpCmdManager::CheckCurrent(ui::CmdUI& ui) const {
    if (GetCurCommandId() == ui.Id()) ui.SetCheck(1);
}

// Fills the command map; it runs once, from the constructor. Tools are asked before this map, so
// an entry applies when the current tool does not take the command. Update handlers run
// repeatedly, and some of them also change the tool.
void COpCmdManager::BuildCommands() {
    ui::CommandMap& m = *this;
    auto always = [this](ui::CmdUI& ui) {
        ui.Enable(true);
        CheckCurrent(ui);
    };
    // Enabled while the drawing holds an entity (guidelines count).
    auto withElements = [this](ui::CmdUI& ui) {
        ui.Enable(ElementsPresent());
        CheckCurrent(ui);
    };
    auto withImage = [this](ui::CmdUI& ui) {
        ui.Enable(ImagePresent());
        CheckCurrent(ui);
    };

    m.On(kCmdEndTemporary, [this] { OnEndTemporary(); });
    m.OnUpdate(kCmdEndTemporary, always);

    m.OnRange(33450, 33479, [this](int id) { CreateOperation(id, 0); });
    // In vector mode 33453 and 33457 alone can be enabled, and they need an entity. In raster mode
    // the whole range needs an image.
    m.OnUpdateRange(33450, 33479, [this](ui::CmdUI& ui) {
        if (!m_pDoc) return ui.Enable(false);
        if (m_pDoc->m_bVectorMode) ui.Enable((ui.Id() == 33453 || ui.Id() == 33457) && ElementsPresent());
        else ui.Enable(ImagePresent());
        CheckCurrent(ui);
    });
    m.OnRange(33520, 33639, [this](int id) { CreateVectorOperation(id, 0); });
    m.OnUpdateRange(33520, 33639, always);
    m.OnRange(kFirstGuideline, kLastGuideline, [this](int id) {
        // Guidelines are made visible first, so that what the tool draws can be seen.
        if (m_pDoc) m_pDoc->m_elemList.SetShowGuideline(1);
        CreateVectorOperation(id, 0);
    });
    m.OnUpdateRange(kFirstGuideline, kLastGuideline, always);

    m.On(kCmdZoomWindow, [this] {
        // Started as a temporary tool, so the primary resumes afterwards. The test covers both
        // slots, because the command would otherwise replace a zoom window already running.
        if (m_nPrimaryCmd != kCmdZoomWindow && m_nTempCmd != kCmdZoomWindow) CreateOperation(kCmdZoomWindow, 1);
    });
    m.OnUpdate(kCmdZoomWindow, always);

    for (int id : kTransformCommands) {
        m.On(id, [this, id] { CreateOperation(id, 0); });
        m.OnUpdate(id, [this](ui::CmdUI& ui) {
            // Mirrors pass 1 and the other transforms 0, so a selection of guidelines alone does
            // not enable a mirror.
            const int enabled = m_pDoc && m_pDoc->HasSelection(m_pDoc->GetCurLayer(), IsMirror(ui.Id()) ? 1 : 0);
            ui.Enable(enabled);
            CheckCurrent(ui);
            // This update also acts: once the selection is gone, a transform still running as
            // primary has nothing to work on and gives way to object selection. Example: with
            // 33352 running, clearing the selection makes the next update start 33451.
            if (!enabled && m_nPrimaryCmd == ui.Id()) SelectDefaultOperation();
        });
    }
    m.On(kCmdMoveResize, [this] { OnMoveResize(); });
    m.OnUpdate(kCmdMoveResize, [this](ui::CmdUI& ui) {
        const int enabled = m_pDoc && m_pDoc->HasSelection(m_pDoc->GetCurLayer(), 0);
        ui.Enable(enabled);
        CheckCurrent(ui);
        if (!enabled && m_nPrimaryCmd == ui.Id()) SelectDefaultOperation();
    });

    m.On(kCmdEraser, [this] { CreateOperation(kCmdEraser, 1); });
    m.OnUpdate(kCmdEraser, [this](ui::CmdUI& ui) {
        // Stays enabled while the eraser is current, whatever the mode or image; otherwise it
        // needs raster mode and an image.
        if (GetCurCommandId() == kCmdEraser) ui.Enable(true);
        else ui.Enable(m_pDoc && !m_pDoc->m_bVectorMode && ImagePresent());
        CheckCurrent(ui);
    });

    m.On(kCmdCopyToClipboard, [this] {
        CreateOperation(kCmdCopyToClipboard, 0);
        // Follows the start of the tool, so the selection is still there while the tool begins.
        if (m_pDoc) m_pDoc->ClearSelection(1);
    });
    m.OnUpdate(kCmdCopyToClipboard, [](ui::CmdUI& ui) { ui.Enable(true); });

    for (int id : {33750, 33751, 33752, 33761, 33746, 33747}) {
        m.On(id, [this, id] { CreateVectorOperation(id, 0); });
        m.OnUpdate(id, withElements);
    }
    for (int id : {33748, 33749, 33755}) {
        m.On(id, [this, id] {
            CreateVectorOperation(id, 0);
            // Clears the history after the tool has started, so earlier edits can no longer be
            // undone from here.
            if (m_pDoc) m_pDoc->m_undo.Clear();
        });
        m.OnUpdate(id, withElements);
    }
    for (int id : {33744, 33745}) {
        m.On(id, [this, id] {
            CreateOperation(id, 0);
            if (!m_pDoc) return;
            const CElemSelection& s = m_pDoc->m_selection;
            // A selection with lines and no polys is kept for the tool to work on. Example: 3
            // lines and 0 polys stay selected, while 3 lines and 1 poly are dropped, as is an
            // empty selection.
            if (s.m_lines > 0 && s.m_polys == 0) return;
            const int deselected = m_pDoc->ClearSelection(0);
            if (!m_pDoc->m_bVectorMode) {
                m_pDoc->m_bVectorMode = 1;
                m_pDoc->UpdateAllViews(nullptr);
            } else if (deselected) {
                m_pDoc->UpdateAllViews(nullptr);
            }
        });
        m.OnUpdate(id, withElements);
    }
    for (int id : {33758, 33759, 33760}) {
        m.On(id, [this, id] { CreateOperation(id, 0); });
        m.OnUpdate(id, withElements);
    }

    m.On(kCmdCharRecog, [this] {
        CreateOperation(kCmdCharRecog, 0);
        if (m_pDoc) m_pDoc->UpdateAllViews(nullptr);
    });
    m.OnUpdate(kCmdCharRecog, [this](ui::CmdUI& ui) {
        ui.Enable(m_pDoc && !m_pDoc->m_bVectorMode && ImagePresent());
        CheckCurrent(ui);
    });

    // Horizontal and vertical correction.
    for (int id : {33737, 33738}) {
        m.On(id, [this, id] {
            // CreateOperation returns 0 without a document, so m_pDoc may be used here untested.
            // The filter is switched off on the layer first, then its flag, as in
            // ToggleSelectMode.
            if (CreateOperation(id, 0) && m_pDoc->m_bPickFilter) {
                SetSpeckleFilter(0);
                m_pDoc->m_bPickFilter = 0;
            }
            if (m_pDoc) m_pDoc->ClearSelection(1);
        });
        m.OnUpdate(id, withImage);
    }

    // The multi-point and three-point corrections warp the pick they find.
    for (int id : {kCmdMultiPtCorrect, kCmdThreePointCorrect}) {
        m.On(id, [this, id] { CreateOperation(id, 0); });
        m.OnUpdate(id, [this, id](ui::CmdUI& ui) {
            // Needs an actual raster selection, not just an image. When it disappears, the primary
            // tool falls back to object selection, as with the transforms.
            const int enabled = m_pDoc && CRasterLayer::HasSelection(m_pDoc->GetActiveLayer());
            ui.Enable(enabled);
            CheckCurrent(ui);
            if (!enabled && m_nPrimaryCmd == id) SelectDefaultOperation();
        });
    }

    m.On(kCmdGridCorrection, [this] { OnGridCorrection(); });
    m.OnUpdate(kCmdGridCorrection, [this](ui::CmdUI& ui) {
        // Four conditions together: survey mode in the settings, a document, raster mode and an
        // image.
        ui.Enable(settings::CurrentSettings().surveyMode && m_pDoc && !m_pDoc->m_bVectorMode && ImagePresent());
        CheckCurrent(ui);
    });
    m.On(kCmdScaleSettings, [this] { OnScaleSettings(); });

    for (int id : {33700, 33701}) {
        m.On(id, [this, id] { CreateOperation(id, 0); });
        m.OnUpdate(id, always);
    }

    m.On(kCmdRadiusChange, [] {});
    m.OnUpdate(kCmdRadiusChange, [](ui::CmdUI& ui) { ui.Enable(false); });

    for (int id : {kCmdVectorSelect, kCmdRasterSelect}) {
        m.On(id, [this, id] { ToggleSelectMode(id); });
        m.OnUpdate(id, [this](ui::CmdUI& ui) {
            ui.Enable(true);
            const int vector = m_pDoc && m_pDoc->m_bVectorMode;
            // The two commands behave as a pair with one mark. Example: in raster mode vector is
            // 0, so for 33487 both sides are false, the comparison holds and raster gets the mark.
            // Without a document raster is marked too.
            if ((ui.Id() == kCmdVectorSelect) == (vector != 0)) ui.SetCheck(1);
        });
    }
    BuildLayerCommands();
    m.On(kCmdPickFilter, [this] { OnPickFilter(); });
    m.OnUpdate(kCmdPickFilter, [this](ui::CmdUI& ui) {
        ui.Enable(true);
        // The mark follows the document's flag, so it shows the state of this drawing and not of
        // the other open ones.
        if (m_pDoc && m_pDoc->m_bPickFilter) ui.SetCheck(1);
    });
}

}  // namespace tw::tools
