// COpCmdManager: the tools of one document. It holds at most one primary
// tool, current until another replaces it, and at most one temporary tool
// (the zoom window, the raster eraser) that runs on top of the primary one
// and gives the input back when it ends. It creates tools by command id
// through the factory, offers commands to the current tool before its own
// command map, forwards the view's mouse and keys to the current tool and
// opens the context menu on a right click no tool took.
//
// The command entry point is the ui::CommandTarget interface (OnCmdMsg):
// OnCommand(id) and OnUpdateCommand(ui) for running and updating a command.
#pragma once

#include <memory>
#include <vector>

#include "document/doc_services.h"
#include "platform/ui/command.h"
#include "tools/operate.h"
#include "tools/tool_view.h"

namespace tw::tools {

// The Alt+Space preview of a copy or move transformation: the document's
// preview drawing and the copy and move tools read it.
extern int g_bTransformPreview;

// Roles a few tool classes take on for the manager and the document; the
// manager finds them on the current tool by a dynamic_cast.
class SelectionTracking {  // move and resize (33389)
public:
    virtual ~SelectionTracking() = default;
    // The selection's bounds (document mm) become the tool's and its tracker's rectangle.
    virtual void TrackSelectionBounds(const CDRect& bounds) = 0;
};
class DirectionMarks {  // measurement change (33758-33760)
public:
    virtual ~DirectionMarks() = default;
    virtual void DrawMarks(CDrawContext* ctx) = 0;
};
class DimensionLabels {  // the dimension tool's automatic label counter
public:
    virtual ~DimensionLabels() = default;
    // owner: the token of the tool object whose label made the undone record.
    virtual void PrevLabel(long owner) = 0;
    virtual void NextLabel(long owner) = 0;
};
class PolyEditIndex {  // polyline edit (33750)
public:
    virtual ~PolyEditIndex() = default;
    virtual void SetEditedIndex(int index) = 0;
};

// The first entry of an index array (the entity selected first), -1 when it is empty.
int FirstIdOrNone(const std::vector<unsigned>& ids);

class COpCmdManager : public document::DocumentTools, public ui::CommandMap {
public:
    explicit COpCmdManager(document::CSdrDoc* doc);
    // The temporary tool goes, then the primary tool, neither told End.
    ~COpCmdManager() override;
    COpCmdManager(const COpCmdManager&) = delete;
    COpCmdManager& operator=(const COpCmdManager&) = delete;

    // OnCmdMsg: the temporary tool when there is one, else the primary
    // tool, then the manager's own command map.
    bool OnCommand(int id) override;
    bool OnUpdateCommand(ui::CmdUI& ui) override;
    bool HasCommand(int id) const override;
    // The document's routing (CSdrDoc::OnCmdMsg) through the same map: run,
    // query or update.
    int OnCmdMsg(int id, int code, document::CmdState* state, int query) override;

    VCZOperate* GetCurOperation() const override { return m_pTemp ? m_pTemp.get() : m_pPrimary.get(); }
    int GetCurCommandId() const override;
    int IsGuidelineCommand() const override;
    void DrawFeedback(CDrawContext* ctx) override;
    int ToggleFeedback();

    // The factory: the tool of the command id, made current. FALSE when the
    // id creates no tool.
    int CreateOperation(int commandId, int temporary) override;
    // CreateOperation, then the selection goes and vector mode is on.
    int CreateVectorOperation(int commandId, int temporary);
    // tool becomes the temporary or the primary tool (the manager owns it);
    // a non-zero cursorId becomes the document's tool cursor.
    int SetOperation(std::unique_ptr<VCZOperate> tool, int commandId, int cursorId, int temporary);
    // Ends the temporary (restore: the primary tool's feedback, prompt and
    // cursor come back) or the primary tool.
    void EndOperation(int temporary, int restore);
    void SelectDefaultOperation() override;
    void OnEndTemporary() { EndOperation(1, 1); }

    // The view's events.
    int OnLButtonDown(unsigned flags, const gdi::Point& client, document::ToolView* view) override;
    int OnLButtonUp(unsigned flags, const gdi::Point& client, document::ToolView* view) override;
    int OnLButtonDblClk(unsigned flags, const gdi::Point& client, document::ToolView* view) override;
    int OnRButtonDown(unsigned flags, const gdi::Point& client, document::ToolView* view) override;
    int OnRButtonUp(unsigned flags, const gdi::Point& client, document::ToolView* view) override;
    int OnMouseMove(unsigned flags, const gdi::Point& client, document::ToolView* view) override;
    int OnSetCursor(document::ToolView* view, int hitTest) override;
    int OnEnter(document::ToolView* view) override;
    void TogglePreview(gdi::Dc* dc, document::ToolView* view) override;
    int OnCtrlArrow(int commandId) override;
    void OnViewActivate(int state) override;
    bool RefreshPrompt(int focus) override;

    // 33486 vector selection, 33487 raster selection.
    void ToggleSelectMode(int commandId);
    void OnPickFilter();
    void OnGridCorrection();
    void OnScaleSettings();

    // The layer menu and the object panel (layer_commands.cpp).
    void OnLayerAdd();
    void OnLayerDelete();
    void OnActiveLayer();
    void OnLayerMove();
    void OnLayerCopy();
    void OnLayerImage();
    void OnObjectPanel();

    void StartMoveResize() override;
    void SyncTrackerWithSelection() override;
    int GetCurStep() const override;
    void ResetCurStep() override;
    void PrevDimensionLabel(long owner) override;
    void NextDimensionLabel(long owner) override;
    void SetPolyEditIndex(int index) override;
    void DrawDirectionMarks(CDrawContext* ctx) override;

    // Members, in the documented order.
    document::CSdrDoc* m_pDoc = nullptr;
    int m_nPrimaryCmd = 0;
    int m_nTempCmd = 0;
    int m_nPrimaryCursor = 0;
    int m_nTempCursor = 0;
    std::unique_ptr<VCZOperate> m_pPrimary;
    std::unique_ptr<VCZOperate> m_pTemp;

private:
    class Dispatch;
    void BuildCommands();
    void BuildLayerCommands();
    // The active layer's pick place in pixels: its left edge and the edge below
    // its last row, the lower-left corner a paste takes; 0 without a pick.
    int LayerPlace(double* x, double* y) const;
    // With the selection filter on, the active layer's speckle filter ends and starts again.
    void RestartSpeckleFilter();
    void Retire(std::unique_ptr<VCZOperate> tool);
    void OnMoveResize();
    // Switches the active layer's speckle filter; 0 when the layer refuses.
    int SetSpeckleFilter(int on);
    int ImagePresent() const;
    int ElementsPresent() const;
    // The check mark of a command that is current.
    void CheckCurrent(ui::CmdUI& ui) const;

    // Tools that ended while a call into a tool was under way wait here
    // until it has returned.
    std::vector<std::unique_ptr<VCZOperate>> retired_;
    int depth_ = 0;
};

}  // namespace tw::tools
