// The multi-point correction (33763): up to 20 pairs of a point on the
// raster and the place it must go, reviewed in the point list (383), then
// the active layer's pick warped so that every point lands on its place.
#pragma once

#include "dialogs/warping_dialog.h"
#include "tools/operate.h"

namespace tw::tools {

inline constexpr int kCmdMultiPointCorrection = 33763;

// Works on the raw mouse events: step 0 no pair pending, 1 a pair pending
// (its destination follows the cursor), 2 while the list is open.
class COpMultiPtCorrect : public VCZOperate {
public:
    std::string GetToolName() const override { return "多点補正"; }
    std::string GetStepCaption() const override;
    std::string GetStepPrompt() const override;
    int DrawFeedback(CDrawContext* ctx) override;
    int OnLButtonDblClk(unsigned flags, gdi::Point mouse, ToolView* view) override;
    int OnLButtonDown(unsigned flags, gdi::Point mouse, ToolView* view) override;
    int OnRButtonDown(unsigned flags, gdi::Point mouse, ToolView* view) override;
    int OnTrackRaw(unsigned flags, gdi::Point mouse, ToolView* view) override;
    int OnEnter(ToolView* view) override;

    int m_bReversed = 0;  // the pending pair is a reopened one moving its source
    int m_bOriginPending = 0;
    dialogs::WarpingPairs m_dlgList;

private:
    // A click (or typed point) at p.
    void PlacePoint(const CDPoint& p);
    void DrawPairs(gdi::Dc& dc);
    // Reopens the pair whose end lies within 3 client pixels of mouse.
    int PickPair(gdi::Point mouse);
    void RunDialog();
    void ApplyWarp();
};

}  // namespace tw::tools
