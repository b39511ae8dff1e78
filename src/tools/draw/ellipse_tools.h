// The ellipse (33580) and elliptic-arc (33581) tools: two clicks give the
// ends of one axis, a third the other semi-axis (its distance from the
// axis line); the arc tool then takes a start and an end, clicked or typed
// as angles, projected along their rays from the centre onto the ellipse.
// Each adds a copy of its working element in one undo record of kind 25.
#pragma once

#include "entities/elem_ellipse.h"
#include "tools/operate.h"

namespace tw::tools {

inline constexpr int kCmdEllipse3Pt = 33580;
inline constexpr int kCmdEllipseArc3Pt = 33581;

// What the two share: the working ellipse and the points of the steps.
class CEllipseToolBase : public VCZOperate {
public:
    CEllipseToolBase();
    int Begin(document::CSdrDoc* doc, int commandId) override;
    int OnBackStep(unsigned flags, gdi::Point mouse) override;

    const CElemOval& Oval() const { return m_oval; }

protected:
    // Step 1 from m_pts[0] and p (turned under Ctrl, with the cursor warp
    // when mouse is given): false, nothing changed, when p is the first point.
    bool FirstAxis(unsigned flags, CDPoint& p, const gdi::Point* mouse);
    // The second semi-axis from the shape point p; false, nothing changed,
    // when p is an axis end or lies on the axis line.
    bool SecondAxis(const CDPoint& p);
    // A typed point at every step but those handled by the tool.
    int TypedPoint();
    void DrawOval(CDrawContext* ctx);

    CElemOval m_oval;
    CDPoint m_pts[5];
};

class COpEllipse3Pt : public CEllipseToolBase {
public:
    std::string GetToolName() const override { return "3点楕円"; }
    std::string GetStepCaption() const override;
    std::string GetStepPrompt() const override;
    int DrawFeedback(CDrawContext* ctx) override;
    int OnPoint(unsigned flags, gdi::Point mouse, CDPoint* raw, CDPoint* snapped) override;
    int OnTrack(unsigned flags, gdi::Point mouse, CDPoint* raw, CDPoint* snapped) override;
    int OnValueEntered() override { return TypedPoint(); }
};

class COpEllipseArc3Pt : public CEllipseToolBase {
public:
    COpEllipseArc3Pt();
    std::string GetToolName() const override { return "3点楕円弧"; }
    std::string GetStepCaption() const override;
    std::string GetStepPrompt() const override;
    int Begin(document::CSdrDoc* doc, int commandId) override;
    int DrawFeedback(CDrawContext* ctx) override;
    int OnPoint(unsigned flags, gdi::Point mouse, CDPoint* raw, CDPoint* snapped) override;
    int OnTrack(unsigned flags, gdi::Point mouse, CDPoint* raw, CDPoint* snapped) override;
    int OnValueEntered() override;
    CElement* GetSnapReference() override { return m_nStep >= 3 ? &m_oval : nullptr; }

    const CElemEArc& Arc() const { return m_earc; }

private:
    // The arc on m_oval from the start pick m_pts[3] to the end pick m_pts[4].
    void ComputeArc();

    CElemEArc m_earc;
};

}  // namespace tw::tools
