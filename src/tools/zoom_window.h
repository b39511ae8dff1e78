// COpZoomWindow (command 33854, 部分拡大): two corners of a rectangle, given
// by clicks or typed points, and the view zooms so that the rectangle fills
// the window; then the tool asks to be ended. The tool manager runs it as a
// temporary tool on top of the current one.
#pragma once

#include "tools/operate.h"

namespace tw::tools {

// Sent when a temporary tool is done (the tool manager ends it).
inline constexpr int kCmdEndTemporary = 33101;
inline constexpr int kCmdZoomWindow = 33854;

class COpZoomWindow : public VCZOperate {
public:
    std::string GetToolName() const override { return "部分拡大"; }
    std::string GetStepCaption() const override { return m_nStep == 1 ? "2点目指定" : "1点目指定"; }
    std::string GetStepPrompt() const override {
        return m_nStep == 1 ? "ゾーン2点目を指定してください。" : "ゾーン1点目を指定してください。";
    }
    int DrawFeedback(CDrawContext* ctx) override;
    int OnPoint(unsigned flags, gdi::Point mouse, CDPoint* raw, CDPoint* snapped) override;
    int OnBackStep(unsigned flags, gdi::Point mouse) override;
    int OnTrack(unsigned flags, gdi::Point mouse, CDPoint* raw, CDPoint* snapped) override;
    int OnValueEntered() override;

    CDPoint m_ptFirst;
    CDPoint m_ptSecond;
};

}  // namespace tw::tools
