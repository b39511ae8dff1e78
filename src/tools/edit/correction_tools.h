// The raster corrections: the whole drawing turned so that a line through
// two points lies level or upright (33737, 33738), and the pick warped so
// that three points land on three others (33757).
#pragma once

#include "tools/operate.h"

namespace tw::tools {

inline constexpr int kCmdHorizontalCorrection = 33737;
inline constexpr int kCmdVerticalCorrection = 33738;
inline constexpr int kCmdThreePointCorrection = 33757;

// Step 0 waits for the line's first point, step 1 for its second; the
// rubber band joins them. Every raster layer turns about the first point.
class COpDeskew : public VCZOperate {
public:
    std::string GetToolName() const override;
    std::string GetStepCaption() const override;
    std::string GetStepPrompt() const override;
    int DrawFeedback(CDrawContext* ctx) override;
    int OnPoint(unsigned flags, gdi::Point mouse, CDPoint* raw, CDPoint* snapped) override;
    int OnBackStep(unsigned flags, gdi::Point mouse) override;
    int OnTrack(unsigned flags, gdi::Point mouse, CDPoint* raw, CDPoint* snapped) override;
    int OnValueEntered() override;

    CDPoint m_ptFirst;
    CDPoint m_ptSecond;
};

// Clicks alternate between a point to move (step 0) and where it goes
// (step 1, a rubber band from the point); the third pair warps the active
// layer's pick under one record of kind 18.
class COp3PtCorrect : public VCZOperate {
public:
    std::string GetToolName() const override { return "３点補正"; }
    std::string GetStepCaption() const override;
    std::string GetStepPrompt() const override;
    int DrawFeedback(CDrawContext* ctx) override;
    int OnPoint(unsigned flags, gdi::Point mouse, CDPoint* raw, CDPoint* snapped) override;
    int OnBackStep(unsigned flags, gdi::Point mouse) override;
    int OnTrack(unsigned flags, gdi::Point mouse, CDPoint* raw, CDPoint* snapped) override;
    int OnValueEntered() override;

    CDPoint m_src[3];
    CDPoint m_dst[3];
    int m_nPairs = 0;  // complete pairs; m_src/m_dst[m_nPairs] is the pending one

private:
    void ApplyWarp();
};

}  // namespace tw::tools
