// Copying a rectangle of the view, exactly as the screen shows it, to the
// clipboard as a bitmap (COpCopyToClipboard, 33360): two corners.
#pragma once

#include "tools/operate.h"

namespace tw::tools {

class COpCopyToClipboard : public VCZOperate {
public:
    // Client points of the view.
    gdi::Point m_pt1{};
    gdi::Point m_pt2{};

    std::string GetToolName() const override { return "クリップボードへコピー"; }
    std::string GetStepCaption() const override;
    std::string GetStepPrompt() const override;
    int DrawFeedback(CDrawContext* ctx) override;
    int OnPoint(unsigned flags, gdi::Point mouse, CDPoint* raw, CDPoint* snapped) override;
    int OnBackStep(unsigned flags, gdi::Point mouse) override;
    int OnTrack(unsigned flags, gdi::Point mouse, CDPoint* raw, CDPoint* snapped) override;
    int OnValueEntered() override;

private:
    // The view's pixels between the two corners onto the clipboard.
    void CopyRect();
};

namespace clipboard_tool_testing {
// While set, the clipboard counts as held by another program.
bool& ClipboardBusy();
}  // namespace clipboard_tool_testing

}  // namespace tw::tools
