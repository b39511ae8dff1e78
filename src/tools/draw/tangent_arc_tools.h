// The arc tools whose construction circle touches picked objects: a centre
// and an object, a typed radius with an object and a point, two points and
// an object, two objects and a point, a typed radius and two objects, three
// objects. Each builds its circle here and takes the arc on it through the
// angle steps of COpArc.
#pragma once

#include "tools/draw/arc_tools.h"
#include "tools/draw/tangent_support.h"

namespace tw::tools {

inline constexpr int kCmdArcCenterTangent = 33562;
inline constexpr int kCmdArcRadius2Tangents = 33564;
inline constexpr int kCmdArcRadiusTangentPoint = 33565;
inline constexpr int kCmdArc3Tangents = 33568;
inline constexpr int kCmdArc2PointsTangent = 33569;
inline constexpr int kCmdArc2TangentsPoint = 33570;

// The picked objects of a tangent arc tool, let go when their step is taken
// back and after each arc.
class CTangentArcTool : public COpArc {
public:
    int OnBackStep(unsigned flags, gdi::Point mouse) override;
    // Picked object k, null when none is held or it is gone.
    CElement* Object(int k) { return m_picks.Get(*this, k); }

protected:
    // The objects let go on reaching step `step` by a back step.
    virtual void ClearOnBackTo(int step) = 0;
    // The angle steps; after an arc is added the objects are let go.
    int AnglePointAndClear(const CDPoint& p);

    CTangentPicks m_picks;
};

class COpArcCenterTan : public CTangentArcTool {
public:
    int GetDefiningSteps() const override { return 2; }
    std::string GetToolName() const override { return "中心と接物弧"; }
    std::string GetStepCaption() const override;
    std::string GetStepPrompt() const override;
    int GetPointKind() override { return m_nStep == 1 ? 2 : 0; }
    int DrawFeedback(CDrawContext* ctx) override;
    int OnPoint(unsigned flags, gdi::Point mouse, CDPoint* raw, CDPoint* snapped) override;
    int OnTrack(unsigned flags, gdi::Point mouse, CDPoint* raw, CDPoint* snapped) override;
    int OnValueEntered() override { return OnArcValueEntered(GetDefiningSteps()); }

protected:
    void ClearOnBackTo(int step) override;

private:
    // The object picked at p, the radius from the centre to its candidate
    // nearest p, which goes into slot 1. False (radius 0) when none.
    bool FindTangentRadius(const CDPoint& p);
};

class COpArcRadiusTanPt : public CTangentArcTool {
public:
    int GetDefiningSteps() const override { return 3; }
    std::string GetToolName() const override { return "半径と接物点弧"; }
    std::string GetStepCaption() const override;
    std::string GetStepPrompt() const override;
    int GetPointKind() override { return m_nStep == 0 ? 3 : m_nStep == 1 ? 2 : 0; }
    int DrawFeedback(CDrawContext* ctx) override;
    int OnPoint(unsigned flags, gdi::Point mouse, CDPoint* raw, CDPoint* snapped) override;
    int OnTrack(unsigned flags, gdi::Point mouse, CDPoint* raw, CDPoint* snapped) override;
    int OnValueEntered() override { return OnRadiusValueEntered(GetDefiningSteps()); }

    int m_bCircleValid = 0;

protected:
    bool KeepsRadius() const override { return true; }
    void ClearOnBackTo(int step) override;

private:
    bool Solve();
};

class COpArc2PtTan : public CTangentArcTool {
public:
    COpArc2PtTan() { m_arc.m_radius = m_circ.m_radius = 0.0; }
    int GetDefiningSteps() const override { return 3; }
    std::string GetToolName() const override { return "２点と接物弧"; }
    std::string GetStepCaption() const override;
    std::string GetStepPrompt() const override;
    int GetPointKind() override { return m_nStep == 2 ? 2 : 0; }
    int DrawFeedback(CDrawContext* ctx) override;
    int OnPoint(unsigned flags, gdi::Point mouse, CDPoint* raw, CDPoint* snapped) override;
    int OnTrack(unsigned flags, gdi::Point mouse, CDPoint* raw, CDPoint* snapped) override;
    int OnValueEntered() override { return OnArcValueEntered(GetDefiningSteps()); }

protected:
    void ClearOnBackTo(int step) override;

private:
    // The object picked at p into slot 2, then the circle; false (radius 0)
    // when either fails.
    bool PickAndSolve(const CDPoint& p);
};

class COpArc2TanPt : public CTangentArcTool {
public:
    COpArc2TanPt() { m_arc.m_radius = m_circ.m_radius = 0.0; }
    int GetDefiningSteps() const override { return 3; }
    std::string GetToolName() const override { return "２接物と点弧"; }
    std::string GetStepCaption() const override;
    std::string GetStepPrompt() const override;
    int GetPointKind() override { return m_nStep <= 1 ? 2 : 0; }
    int DrawFeedback(CDrawContext* ctx) override;
    int OnPoint(unsigned flags, gdi::Point mouse, CDPoint* raw, CDPoint* snapped) override;
    int OnTrack(unsigned flags, gdi::Point mouse, CDPoint* raw, CDPoint* snapped) override;
    int OnValueEntered() override { return OnArcValueEntered(GetDefiningSteps()); }

protected:
    void ClearOnBackTo(int step) override;

private:
    bool Solve(const CDPoint& p);
};

class COpArcRadius2Tan : public CTangentArcTool {
public:
    int GetDefiningSteps() const override { return 3; }
    std::string GetToolName() const override { return "半径と２接物"; }
    std::string GetStepCaption() const override;
    std::string GetStepPrompt() const override;
    int GetPointKind() override { return m_nStep == 0 ? 3 : m_nStep <= 2 ? 2 : 0; }
    int DrawFeedback(CDrawContext* ctx) override;
    int OnPoint(unsigned flags, gdi::Point mouse, CDPoint* raw, CDPoint* snapped) override;
    int OnTrack(unsigned flags, gdi::Point mouse, CDPoint* raw, CDPoint* snapped) override;
    int OnValueEntered() override { return OnRadiusValueEntered(GetDefiningSteps()); }

    int m_bCircleValid = 0;

protected:
    bool KeepsRadius() const override { return true; }
    void ClearOnBackTo(int step) override;

private:
    bool Solve();
};

class COpArc3Tan : public CTangentArcTool {
public:
    COpArc3Tan() { m_arc.m_radius = m_circ.m_radius = 0.0; }
    int GetDefiningSteps() const override { return 3; }
    std::string GetToolName() const override { return "３接物弧"; }
    std::string GetStepCaption() const override;
    std::string GetStepPrompt() const override;
    int GetPointKind() override { return m_nStep <= 2 ? 2 : 0; }
    int DrawFeedback(CDrawContext* ctx) override;
    int OnPoint(unsigned flags, gdi::Point mouse, CDPoint* raw, CDPoint* snapped) override;
    int OnTrack(unsigned flags, gdi::Point mouse, CDPoint* raw, CDPoint* snapped) override;
    int OnValueEntered() override { return OnArcValueEntered(GetDefiningSteps()); }

protected:
    void ClearOnBackTo(int step) override;

private:
    bool Solve();
};

}  // namespace tw::tools
