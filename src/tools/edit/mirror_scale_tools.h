// Mirroring the selection about a horizontal or vertical axis through a
// click or about the axis through two clicks (COpMirrorCopy), and scaling it
// by the factors of a dialog about a base point carried to a destination
// (COpScaleCopy). Each serves copy and move commands.
#pragma once

#include "geometry/point.h"
#include "tools/edit/transform_tools.h"

namespace tw::tools {

class COpMirrorCopy : public VCZOperate {
public:
    CDPoint m_pt1;  // the axis point (the first of two)
    CDPoint m_pt2;

    enum Axis { kHorizontal, kVertical, kTwoPoints };
    Axis GetAxis() const;
    bool IsMove() const { return m_nCmdId >= 33365 && m_nCmdId <= 33367; }

    std::string GetToolName() const override;
    std::string GetStepCaption() const override;
    std::string GetStepPrompt() const override;
    // Guidelines leave the selection first: they are not mirrored.
    int Begin(document::CSdrDoc* doc, int commandId) override;
    int DrawFeedback(CDrawContext* ctx) override;
    int OnPoint(unsigned flags, gdi::Point mouse, CDPoint* raw, CDPoint* snapped) override;
    int OnBackStep(unsigned flags, gdi::Point mouse) override;
    int OnHover(unsigned flags, gdi::Point mouse, ToolView* view) override;
    int OnTrack(unsigned flags, gdi::Point mouse, CDPoint* raw, CDPoint* snapped) override;
    int OnValueEntered() override;
    // The mirror, when apply is set; corners (when not null) receive the
    // selection box's corners mirrored, in outline order. 0 for two equal
    // axis points, a refused undo record, without apply.
    int Apply(int apply, CDPoint* corners);
};

class COpScaleCopy : public CTransformTool {
public:
    ~COpScaleCopy() override;

    CDPoint m_pt1;    // base point
    CDPoint m_pt2;    // destination
    CDPoint m_ptCur;  // the tracked destination
    double m_dScaleX = 1.0;
    double m_dScaleY = 1.0;

    bool IsMove() const override { return m_nCmdId == 33364; }
    std::string GetToolName() const override;
    std::string GetStepCaption() const override;
    std::string GetStepPrompt() const override;
    int DrawFeedback(CDrawContext* ctx) override;
    int OnPoint(unsigned flags, gdi::Point mouse, CDPoint* raw, CDPoint* snapped) override;
    int OnBackStep(unsigned flags, gdi::Point mouse) override;
    int OnTrack(unsigned flags, gdi::Point mouse, CDPoint* raw, CDPoint* snapped) override;
    int OnValueEntered() override;
};

}  // namespace tw::tools
