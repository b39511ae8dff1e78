// The circle tools given by points, a centre and a typed radius: one circle
// entity (one undo record of kind 25) per completed input. Ctrl on the
// completing click lets the user correct the circle in numbers first.
#pragma once

#include <initializer_list>

#include "entities/elem_basic.h"
#include "tools/operate.h"

namespace tw::tools {

inline constexpr int kCmdCircleRadiusCenter = 33540;
inline constexpr int kCmdCircleCenterPoint = 33541;
inline constexpr int kCmdCircleRadius2Points = 33543;
inline constexpr int kCmdCircle2Points = 33546;
inline constexpr int kCmdCircle3Points = 33547;

// A step's entry of a caption or prompt table; a step beyond the table
// shows its first entry.
const char* StepEntry(int step, std::initializer_list<const char*> table);

class COpCircle : public VCZOperate {
public:
    COpCircle() { m_circ.m_radius = 100.0; }
    int Begin(document::CSdrDoc* doc, int commandId) override;

    const CElemCirc& Circle() const { return m_circ; }

protected:
    // Enter at a step that wants a point: the typed point as a click
    // without keys.
    int OnPointValueEntered();
    // Enter for the tools that start with a typed radius (1e-6 to 1e15).
    int OnRadiusValueEntered();
    // With Ctrl, the radius-and-centre dialog; then the circle is added.
    void CompleteCircle(unsigned flags);
    // The circle drawn when its radius is above 0.
    void DrawCircle(CDrawContext* ctx);
    void WarpTo(const CDPoint& p);

    CElemCirc m_circ;
};

class COpCircleRadiusCenter : public COpCircle {
public:
    std::string GetToolName() const override { return "半径と中心円"; }
    std::string GetStepCaption() const override;
    std::string GetStepPrompt() const override;
    int DrawFeedback(CDrawContext* ctx) override;
    int OnPoint(unsigned flags, gdi::Point mouse, CDPoint* raw, CDPoint* snapped) override;
    int OnBackStep(unsigned flags, gdi::Point mouse) override;
    int OnTrack(unsigned flags, gdi::Point mouse, CDPoint* raw, CDPoint* snapped) override;
    int OnValueEntered() override { return OnRadiusValueEntered(); }
};

class COpCircleCenterPt : public COpCircle {
public:
    COpCircleCenterPt() { m_circ.m_radius = 0.0; }
    std::string GetToolName() const override { return "中心と点円"; }
    std::string GetStepCaption() const override;
    std::string GetStepPrompt() const override;
    int DrawFeedback(CDrawContext* ctx) override;
    int OnPoint(unsigned flags, gdi::Point mouse, CDPoint* raw, CDPoint* snapped) override;
    int OnBackStep(unsigned flags, gdi::Point mouse) override;
    int OnTrack(unsigned flags, gdi::Point mouse, CDPoint* raw, CDPoint* snapped) override;
    int OnValueEntered() override { return OnPointValueEntered(); }
};

class COpCircle2Pt : public COpCircle {
public:
    std::string GetToolName() const override { return "２点円"; }
    std::string GetStepCaption() const override;
    std::string GetStepPrompt() const override;
    int DrawFeedback(CDrawContext* ctx) override;
    int OnPoint(unsigned flags, gdi::Point mouse, CDPoint* raw, CDPoint* snapped) override;
    int OnBackStep(unsigned flags, gdi::Point mouse) override;
    int OnTrack(unsigned flags, gdi::Point mouse, CDPoint* raw, CDPoint* snapped) override;
    int OnValueEntered() override { return OnPointValueEntered(); }

private:
    void Compute();
    CDPoint m_pts[2];
};

class COpCircle3Pt : public COpCircle {
public:
    std::string GetToolName() const override { return "３点円"; }
    std::string GetStepCaption() const override;
    std::string GetStepPrompt() const override;
    int DrawFeedback(CDrawContext* ctx) override;
    int OnPoint(unsigned flags, gdi::Point mouse, CDPoint* raw, CDPoint* snapped) override;
    int OnBackStep(unsigned flags, gdi::Point mouse) override;
    int OnTrack(unsigned flags, gdi::Point mouse, CDPoint* raw, CDPoint* snapped) override;
    int OnValueEntered() override { return OnPointValueEntered(); }

private:
    CDPoint m_pts[3];
};

class COpCircleRadius2Pt : public COpCircle {
public:
    std::string GetToolName() const override { return "半径と２点円"; }
    std::string GetStepCaption() const override;
    std::string GetStepPrompt() const override;
    int DrawFeedback(CDrawContext* ctx) override;
    int OnPoint(unsigned flags, gdi::Point mouse, CDPoint* raw, CDPoint* snapped) override;
    int OnBackStep(unsigned flags, gdi::Point mouse) override;
    int OnTrack(unsigned flags, gdi::Point mouse, CDPoint* raw, CDPoint* snapped) override;
    int OnValueEntered() override { return OnRadiusValueEntered(); }

private:
    CDPoint m_pts[2];  // the point of step k in slot k - 1
};

}  // namespace tw::tools
