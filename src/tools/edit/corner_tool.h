// The corner tool (33755): two lines sharing one end are cut back from the
// corner and joined by a rounding arc or a chamfer line, the method and
// size asked in the corner dialog.
#pragma once

#include "tools/operate.h"

namespace tw::tools {

inline constexpr int kCmdCorner = 33755;

class COpCorner : public VCZOperate {
public:
    std::string GetToolName() const override { return "角処理"; }
    std::string GetStepCaption() const override;
    std::string GetStepPrompt() const override;
    int OnLButtonDown(unsigned flags, gdi::Point mouse, ToolView* view) override;
    int OnRButtonDown(unsigned flags, gdi::Point mouse, ToolView* view) override;
    int GetPointKind() override { return m_nStep < 2 ? 2 : 0; }
    int OnEnter(ToolView* view) override;

    int m_nLines[2] = {-1, -1};  // first, second: the corner record takes them together

    // Rounding with radius r (mm) or chamfering with depth d of the two
    // lines; 1 done, 0 (with message 50025) when the size does not fit.
    int Round(double r);
    int Chamfer(double d);

private:
    int Corner(int method, double size);
};

}  // namespace tw::tools
