// The raster move of the pick by clicks (COpMoveSel) and the rotation of
// the selection, free by a centre and two arms or by the fixed angle of its
// dialog once a click (COpRotate).
#pragma once

#include "geometry/point.h"
#include "tools/operate.h"

namespace tw::tools {

class COpMoveSel : public VCZOperate {
public:
    // Logical points of the view, not sheet points.
    gdi::Point m_pt1{};
    gdi::Point m_pt2{};

    int DrawFeedback(CDrawContext* ctx) override;
    int OnPoint(unsigned flags, gdi::Point mouse, CDPoint* raw, CDPoint* snapped) override;
};

class COpRotate : public VCZOperate {
public:
    CDPoint m_ptCenter;
    CDPoint m_ptStart;
    CDPoint m_ptEnd;

    bool IsFixed() const { return m_nCmdId == 33377; }
    std::string GetToolName() const override;
    std::string GetStepCaption() const override;
    std::string GetStepPrompt() const override;
    // The fixed rotation opens its angle dialog at once.
    int Begin(document::CSdrDoc* doc, int commandId) override;
    int DrawFeedback(CDrawContext* ctx) override;
    int OnPoint(unsigned flags, gdi::Point mouse, CDPoint* raw, CDPoint* snapped) override;
    int OnBackStep(unsigned flags, gdi::Point mouse) override;
    int OnTrack(unsigned flags, gdi::Point mouse, CDPoint* raw, CDPoint* snapped) override;
    int OnValueEntered() override;
    // Turns the selection about centre by angle (radians, counter-clockwise
    // on the screen) under one undo record.
    void Perform(const CDPoint& centre, double angle);

private:
    // The angle dialog; OK sets step 1.
    void AskAngle();
};

}  // namespace tw::tools
