// The measuring tools: the distance of two points (33700), the angle at a
// centre between two points (33701), and the two points whose distance
// proposes the drawing scale (33813). They change nothing in the drawing.
#pragma once

#include "tools/operate.h"

namespace tw::tools {

inline constexpr int kCmdMeasureDistance = 33700;
inline constexpr int kCmdMeasureAngle = 33701;
inline constexpr int kCmdScaleSettings = 33813;
inline constexpr int kCmdObjectSelect = 33451;

// The fraction a measured length a and real length b (one unit) propose:
// the larger over the smaller scaled to 10, reduced once by the largest
// common divisor from 10 down to 2. a must be above 0.
void ScaleFraction(double a, double b, int* left, int* right);

class COpDistance : public VCZOperate {
public:
    std::string GetToolName() const override { return "２点距離"; }
    std::string GetStepCaption() const override;
    std::string GetStepPrompt() const override;
    int DrawFeedback(CDrawContext* ctx) override;
    int OnPoint(unsigned flags, gdi::Point mouse, CDPoint* raw, CDPoint* snapped) override;
    int OnBackStep(unsigned flags, gdi::Point mouse) override;
    int OnTrack(unsigned flags, gdi::Point mouse, CDPoint* raw, CDPoint* snapped) override;
    int OnValueEntered() override;

    CDPoint m_pt[2];
};

class COpAngle3Pt : public VCZOperate {
public:
    std::string GetToolName() const override { return "３点角度"; }
    std::string GetStepCaption() const override;
    std::string GetStepPrompt() const override;
    int DrawFeedback(CDrawContext* ctx) override;
    int OnPoint(unsigned flags, gdi::Point mouse, CDPoint* raw, CDPoint* snapped) override;
    int OnBackStep(unsigned flags, gdi::Point mouse) override;
    int OnTrack(unsigned flags, gdi::Point mouse, CDPoint* raw, CDPoint* snapped) override;
    int OnValueEntered() override;

    CDPoint m_pt[3];  // centre, first point, second point
};

// Step 1 waits for the first point, step 2 for the second; step 0 once the
// scale dialog has taken the result.
class COpMeasureScale : public VCZOperate {
public:
    COpMeasureScale() { m_nStep = 1; }
    std::string GetToolName() const override { return "測定"; }
    std::string GetStepCaption() const override;
    std::string GetStepPrompt() const override;
    int DrawFeedback(CDrawContext* ctx) override;
    int OnPoint(unsigned flags, gdi::Point mouse, CDPoint* raw, CDPoint* snapped) override;
    int OnBackStep(unsigned flags, gdi::Point mouse) override;
    int OnTrack(unsigned flags, gdi::Point mouse, CDPoint* raw, CDPoint* snapped) override;
    int OnValueEntered() override;

    CDPoint m_pt[2];

private:
    // The scale dialog, with the proposal when given; then step 1 when its
    // measure button closed it, else the tool ends by command.
    void ShowScaleDialog(const double* proposal);
};

}  // namespace tw::tools
