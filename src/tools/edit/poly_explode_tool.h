// The polyline explode (33751): one click on a polyline and a confirmation
// replace it by one line per segment.
#pragma once

#include "tools/operate.h"

namespace tw::tools {

inline constexpr int kCmdPolyExplode = 33751;

// Step 1 lasts only while the question is shown.
class COpPolyExplode : public VCZOperate {
public:
    std::string GetToolName() const override { return "ポリライン分解"; }
    std::string GetStepCaption() const override { return "ポリラインを選択"; }
    std::string GetStepPrompt() const override { return "ポリラインを選択してください。"; }
    int DrawFeedback(CDrawContext* ctx) override;
    int OnLButtonDown(unsigned flags, gdi::Point mouse, ToolView* view) override;
    int GetPointKind() override { return m_nStep == 0 ? 2 : 0; }
    int OnEnter(ToolView* view) override;

    // Explodes the polyline nearest p after the question; 0 when the entity
    // there is not a polyline.
    int ExplodeAt(const CDPoint& p);

    int m_nPoly = 0;
};

void RegisterPolyExplodeTool();

}  // namespace tw::tools
