// The polyline vertex editor (33750): a polyline is picked, its vertices
// marked; a vertex is dragged, double-clicked away, or handled from the
// pop-up menu 109 that a right click on the polyline opens (move, add,
// delete a vertex, open, close, split).
#pragma once

#include "entities/elem_poly.h"
#include "tools/op_cmd_manager.h"
#include "tools/operate.h"

namespace tw::tools {

inline constexpr int kCmdPolyEdit = 33750;
inline constexpr int kPolyEditMenu = 109;
inline constexpr int kCmdVertexMove = 33370;
inline constexpr int kCmdVertexAdd = 33371;
inline constexpr int kCmdVertexDelete = 33372;
inline constexpr int kCmdPolyOpen = 33373;
inline constexpr int kCmdPolyClose = 33374;
inline constexpr int kCmdPolySplit = 33375;

// Steps: 0 no polyline, 1 polyline current, 2 a vertex dragged, 3 a vertex
// following the cursor after "頂点移動".
class COpPolyEdit : public VCZOperate, public PolyEditIndex {
public:
    COpPolyEdit();

    std::string GetToolName() const override { return "ポリライン編集"; }
    std::string GetStepCaption() const override;
    std::string GetStepPrompt() const override;
    int DrawFeedback(CDrawContext* ctx) override;
    int OnLButtonDblClk(unsigned flags, gdi::Point mouse, ToolView* view) override;
    int OnLButtonDown(unsigned flags, gdi::Point mouse, ToolView* view) override;
    int OnLButtonUp(unsigned flags, gdi::Point mouse, ToolView* view) override;
    int OnRButtonDown(unsigned flags, gdi::Point mouse, ToolView* view) override;
    int OnTrackRaw(unsigned flags, gdi::Point mouse, ToolView* view) override;
    int GetPointKind() override { return m_nStep == 0 ? 2 : 0; }
    int OnEnter(ToolView* view) override;

    // The kind-53 record's undo and redo name the polyline that is current now.
    void SetEditedIndex(int index) override { m_nPoly = index; }

    void OnVertexCommand(int id);
    void OnUpdateVertexCommand(ui::CmdUI& ui);
    // Appends the two parts of the current polyline split at vertex k; 0
    // (with the message) at its start, or at the end of an open one.
    int SplitAt(int k);

    int m_nPoly = 0;
    int m_nVertex = 0;
    CDPoint m_ptCur;
    CDPoint m_ptDragStart;
    int m_bDragging = 0;

private:
    // The current polyline, null when the index names none.
    CElemPoly* Poly() const;
    int NearestVertex() const;
    int NearestSegment() const;
    // Picks the polyline at m_ptCur afresh: 1 with its index when it is one.
    bool PickPoly(int* index);
    // An undo record of kind 51 for the current polyline, the document marked modified.
    void RecordVertexChange();
    void Repaint();
};

void RegisterPolyEditTool();

namespace poly_edit_testing {
// The program-wide double-click guard back to its start: no timer, double clicks refused.
void ResetModuleState();
// The guard's timer runs out now.
void ElapseDoubleClickTime();
bool DoubleClickAllowed();
bool DoubleClickTimerActive();
int DoubleClickTimerInterval();
}  // namespace poly_edit_testing

}  // namespace tw::tools
