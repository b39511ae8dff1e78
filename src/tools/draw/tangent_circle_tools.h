// The circle tools whose circle touches picked objects: a centre and an
// object, a typed radius with an object and a point, a typed radius and two
// objects, two points and an object, two objects and a point, three
// objects. One circle entity (undo kind 25) per completed input.
#pragma once

#include "tools/draw/circle_tools.h"
#include "tools/draw/tangent_support.h"

namespace tw::tools {

inline constexpr int kCmdCircleCenterTangent = 33542;
inline constexpr int kCmdCircleRadius2Tangents = 33544;
inline constexpr int kCmdCircleRadiusTangentPoint = 33545;
inline constexpr int kCmdCircle2PointsTangent = 33548;
inline constexpr int kCmdCircle2TangentsPoint = 33549;
inline constexpr int kCmdCircle3Tangents = 33550;

// The picked objects and point slots of a tangent circle tool.
class CTangentCircleTool : public COpCircle {
public:
    // Picked object k, null when none is held or it is gone.
    CElement* Object(int k) { return m_picks.Get(*this, k); }
    const CDPoint& Slot(int k) const { return m_pts[k]; }

protected:
    // One step back with the cursor moved to the slot of the new step; the
    // objects of the steps left let go (objects from firstObjectOfStep).
    int StepBack(const int* firstObjectOfStep);

    CTangentPicks m_picks;
    CDPoint m_pts[3];
};

class COpCircleCenterTan : public CTangentCircleTool {
public:
    std::string GetToolName() const override { return "中心と接物円"; }
    std::string GetStepCaption() const override;
    std::string GetStepPrompt() const override;
    int GetPointKind() override { return m_nStep == 1 ? 2 : 0; }
    int DrawFeedback(CDrawContext* ctx) override;
    int OnPoint(unsigned flags, gdi::Point mouse, CDPoint* raw, CDPoint* snapped) override;
    int OnBackStep(unsigned flags, gdi::Point mouse) override;
    int OnTrack(unsigned flags, gdi::Point mouse, CDPoint* raw, CDPoint* snapped) override;
    int OnValueEntered() override { return OnPointValueEntered(); }

private:
    // The object nearest p and the radius from the centre to its candidate
    // point of contact nearest p (into slot 1); 0 (radius 0) when none.
    int FindTangentRadius(const CDPoint& p);
};

class COpCircleRadiusTanPt : public CTangentCircleTool {
public:
    std::string GetToolName() const override { return "半径と接物点円"; }
    std::string GetStepCaption() const override;
    std::string GetStepPrompt() const override;
    int GetPointKind() override { return m_nStep == 0 ? 3 : m_nStep == 1 ? 2 : 0; }
    int DrawFeedback(CDrawContext* ctx) override;
    int OnPoint(unsigned flags, gdi::Point mouse, CDPoint* raw, CDPoint* snapped) override;
    int OnBackStep(unsigned flags, gdi::Point mouse) override;
    int OnTrack(unsigned flags, gdi::Point mouse, CDPoint* raw, CDPoint* snapped) override;
    int OnValueEntered() override { return OnRadiusValueEntered(); }

private:
    int SolveTangentCircle();
};

class COpCircleRadius2Tan : public CTangentCircleTool {
public:
    std::string GetToolName() const override { return "半径と２接物円"; }
    std::string GetStepCaption() const override;
    std::string GetStepPrompt() const override;
    int GetPointKind() override { return m_nStep == 0 ? 3 : 2; }
    int DrawFeedback(CDrawContext* ctx) override;
    int OnPoint(unsigned flags, gdi::Point mouse, CDPoint* raw, CDPoint* snapped) override;
    int OnBackStep(unsigned flags, gdi::Point mouse) override;
    int OnTrack(unsigned flags, gdi::Point mouse, CDPoint* raw, CDPoint* snapped) override;
    int OnValueEntered() override { return OnRadiusValueEntered(); }

private:
    int SolveTangentCircle();
};

class COpCircle2PtTan : public CTangentCircleTool {
public:
    COpCircle2PtTan() { m_circ.m_radius = 0.0; }
    std::string GetToolName() const override { return "２点と接物円"; }
    std::string GetStepCaption() const override;
    std::string GetStepPrompt() const override;
    int GetPointKind() override { return m_nStep == 2 ? 2 : 0; }
    int DrawFeedback(CDrawContext* ctx) override;
    int OnPoint(unsigned flags, gdi::Point mouse, CDPoint* raw, CDPoint* snapped) override;
    int OnBackStep(unsigned flags, gdi::Point mouse) override;
    int OnTrack(unsigned flags, gdi::Point mouse, CDPoint* raw, CDPoint* snapped) override;
    int OnValueEntered() override { return OnPointValueEntered(); }

private:
    int SolveTangentCircle();
};

class COpCircle2TanPt : public CTangentCircleTool {
public:
    COpCircle2TanPt() { m_circ.m_radius = 0.0; }
    std::string GetToolName() const override { return "２接物と点円"; }
    std::string GetStepCaption() const override;
    std::string GetStepPrompt() const override;
    int GetPointKind() override { return m_nStep <= 1 ? 2 : 0; }
    int DrawFeedback(CDrawContext* ctx) override;
    int OnPoint(unsigned flags, gdi::Point mouse, CDPoint* raw, CDPoint* snapped) override;
    int OnBackStep(unsigned flags, gdi::Point mouse) override;
    int OnTrack(unsigned flags, gdi::Point mouse, CDPoint* raw, CDPoint* snapped) override;
    int OnValueEntered() override { return OnPointValueEntered(); }

private:
    int SolveTangentCircle();
};

class COpCircle3Tan : public CTangentCircleTool {
public:
    COpCircle3Tan() { m_circ.m_radius = 0.0; }
    std::string GetToolName() const override { return "３接物円"; }
    std::string GetStepCaption() const override;
    std::string GetStepPrompt() const override;
    int GetPointKind() override { return 2; }
    int DrawFeedback(CDrawContext* ctx) override;
    int OnPoint(unsigned flags, gdi::Point mouse, CDPoint* raw, CDPoint* snapped) override;
    int OnBackStep(unsigned flags, gdi::Point mouse) override;
    int OnTrack(unsigned flags, gdi::Point mouse, CDPoint* raw, CDPoint* snapped) override;
    int OnValueEntered() override { return OnPointValueEntered(); }

private:
    int SolveTangentCircle();
};

}  // namespace tw::tools
