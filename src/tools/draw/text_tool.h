// The text tool (33610, "文字入力と置換"): a box from the start and end of a
// baseline and a height, then the text dialog with the text previewed live
// in the box. "入力(&I)" adds the text; "置換(&R)" also erases the raster the
// box covers on the active layer. Steps: 0 start, 1 end, 2 height, 3 the
// dialog is open.
#pragma once

#include "entities/elem_text.h"
#include "geometry/point.h"
#include "tools/operate.h"

namespace tw::dialogs {
class CDlgTextReplace;
}

namespace tw::tools {

inline constexpr int kCmdTextTool = 33610;
// The dialog's change notice, routed to the current tool.
inline constexpr int kCmdTextChanged = 33100;

// The third corner of the box: point projected on the perpendicular to the
// baseline start -> end through end, on the box's upper side (the side
// 90 degrees counter-clockwise on the screen); end itself for a point on
// or below the baseline.
CDPoint ProjectHeightPoint(const CDPoint& end, const CDPoint& start, const CDPoint& point);

class COpText : public VCZOperate {
public:
    COpText();
    ~COpText() override;

    std::string GetToolName() const override { return "文字"; }
    std::string GetStepCaption() const override;
    std::string GetStepPrompt() const override;
    int Begin(document::CSdrDoc* doc, int commandId) override;
    // Closes an open dialog first (as cancel).
    void End() override;
    int DrawFeedback(CDrawContext* ctx) override;
    int OnPoint(unsigned flags, gdi::Point mouse, CDPoint* raw, CDPoint* snapped) override;
    int OnBackStep(unsigned flags, gdi::Point mouse) override;
    int OnTrack(unsigned flags, gdi::Point mouse, CDPoint* raw, CDPoint* snapped) override;
    int OnValueEntered() override;

    // Builds and adds the text of the preview; box grows by its bounds.
    // TRUE for an empty text (nothing added).
    int CreateText(int replace, CDRect* box);
    // Command 33100.
    void OnTextChanged();

    const CElemText& Preview() const { return m_preview; }
    dialogs::CDlgTextReplace* Dialog() const { return m_pDlg; }

    CDPoint m_pt[5];        // baseline start, end, height corner, fourth corner, start again
    int m_nBaselinePx = 0;  // in pixels of the view
    int m_nHeightPx = 0;

private:
    void CloseBox();
    // All views repaint the box at once (the preview with them).
    void RepaintBox(const CDRect& box);

    dialogs::CDlgTextReplace* m_pDlg = nullptr;
    CElemText m_preview;
    bool m_bEnded = false;
};

}  // namespace tw::tools
