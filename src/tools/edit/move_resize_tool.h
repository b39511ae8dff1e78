// Move and resize (33389): a tracker around the selection; a drag inside it
// moves the selection, a drag on one of its handles scales it keeping its
// aspect. Everything done with one activation is one undo step: the manager
// commits the record of the state before when it starts the tool.
#pragma once

#include <memory>

#include "geometry/point.h"
#include "tools/op_cmd_manager.h"
#include "tools/operate.h"
#include "tools/sel_tracking.h"

namespace tw::tools {

class COpMoveResize : public VCZOperate, public SelectionTracking {
public:
    COpMoveResize();
    ~COpMoveResize() override;

    std::unique_ptr<SelTracker> m_tracker;
    double m_dAspect = 1.0;

    std::string GetToolName() const override { return "移動とサイズ変更"; }
    std::string GetStepCaption() const override { return "移動実行"; }
    std::string GetStepPrompt() const override;
    // 0 without a selection: the tool then stays inert until it ends.
    int Begin(document::CSdrDoc* doc, int commandId) override;
    // The tracker goes with a repaint.
    void End() override;
    int DrawFeedback(CDrawContext* ctx) override;
    // The press, at the client point mouse.
    int OnPoint(unsigned flags, gdi::Point mouse, CDPoint* raw, CDPoint* snapped) override;
    int OnBackStep(unsigned flags, gdi::Point mouse) override;
    int OnSetCursor(ToolView* view, int hitTest) override;
    int GetPointKind() override { return 6; }
    // The drag runs on the view's own button and move events.
    int OnLButtonDown(unsigned flags, gdi::Point mouse, ToolView* view) override;
    int OnLButtonUp(unsigned flags, gdi::Point mouse, ToolView* view) override;
    int OnMouseMove(unsigned flags, gdi::Point mouse, ToolView* view) override;
    int OnRButtonDown(unsigned flags, gdi::Point mouse, ToolView* view) override;
    void TrackSelectionBounds(const CDRect& bounds) override;

    // The Shift drag's grab point: the key point of the selected entities
    // nearest p; false when none has one.
    bool NearestKeyPoint(const CDPoint& p, CDPoint& out) const;

private:
    void ApplyDrag();
    void DrawBand();
    void EndBand(gdi::Point at);

    bool inert_ = true;
    bool band_ = false;
    gdi::Point bandFrom_{}, bandTo_{};
    gdi::Point lastMouse_{};
};

namespace move_resize_testing {
// The beeps of rubber bands dragged outside the tracker.
int& Beeps();
}  // namespace move_resize_testing

}  // namespace tw::tools
