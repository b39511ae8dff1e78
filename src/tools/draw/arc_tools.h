// The arc tools given by points, a centre and a typed radius: one arc
// entity (one undo record of kind 25) per completed input. COpArc builds a
// construction circle from the tool's defining steps, then takes the arc's
// start and end on it by clicks or typed angles (the two angle steps).
// COpArc2PtDir takes the two ends and a point the arc passes through.
#pragma once

#include "entities/elem_basic.h"
#include "tools/operate.h"

namespace tw::tools {

inline constexpr int kCmdArcRadiusCenter = 33560;
inline constexpr int kCmdArcCenterPoint = 33561;
inline constexpr int kCmdArcRadius2Points = 33563;
inline constexpr int kCmdArc2Points = 33566;
inline constexpr int kCmdArc3Points = 33567;
inline constexpr int kCmdArc2PointsDirection = 33571;

// The angle of p about c, counter-clockwise as the sheet is shown, in [0, 2pi).
double SheetAngle(const CDPoint& c, const CDPoint& p);
// The point at angle a on the circle (c, r).
CDPoint PointAtAngle(const CDPoint& c, double r, double a);

class COpArc : public VCZOperate {
public:
    COpArc() { m_arc.m_radius = m_circ.m_radius = 100.0; }
    int Begin(document::CSdrDoc* doc, int commandId) override;
    // The steps that define the circle; the two angle steps follow them.
    virtual int GetDefiningSteps() const { return 3; }
    CElement* GetSnapReference() override { return m_nStep < GetDefiningSteps() ? nullptr : &m_circ; }
    int OnBackStep(unsigned flags, gdi::Point mouse) override;

    const CElemArc& Arc() const { return m_arc; }
    const CElemCirc& Circle() const { return m_circ; }

protected:
    // The arc on m_circ from the start pick counter-clockwise to the end
    // pick; false (no arc shown) for a circle of radius 0 or equal picks.
    bool SetArcFromCircle(const CDPoint& start, const CDPoint& end);
    // Enter: a point at the defining steps, an angle in degrees at the
    // angle steps, handed on as a click without keys.
    int OnArcValueEntered(int n);
    // Enter for the tools that start with a typed radius.
    int OnRadiusValueEntered(int n);

    // The radius tools keep the point of step k in slot k - 1 and start the
    // next arc at step 1 with the same radius.
    virtual bool KeepsRadius() const { return false; }
    int FirstAngleSlot() const { return GetDefiningSteps() - (KeepsRadius() ? 1 : 0); }
    // The angle steps of every tool: a click or a move at step n or n + 1.
    int AnglePoint(const CDPoint& p);
    void AngleTrack(const CDPoint& p);
    // The radius-and-centre dialog when Ctrl is held.
    void OfferDialog(unsigned flags);
    // The circle when showCircle and its radius is above 0, the arc at the
    // last step.
    void DrawCircleAndArc(CDrawContext* ctx, bool showCircle);

    CElemArc m_arc;
    CElemCirc m_circ;
    CDPoint m_pts[10];
};

class COpArc2Pt : public COpArc {
public:
    COpArc2Pt() { m_arc.m_radius = m_circ.m_radius = 0.0; }
    int GetDefiningSteps() const override { return 2; }
    std::string GetToolName() const override { return "２点円弧"; }
    std::string GetStepCaption() const override;
    std::string GetStepPrompt() const override;
    int DrawFeedback(CDrawContext* ctx) override;
    int OnPoint(unsigned flags, gdi::Point mouse, CDPoint* raw, CDPoint* snapped) override;
    int OnTrack(unsigned flags, gdi::Point mouse, CDPoint* raw, CDPoint* snapped) override;
    int OnValueEntered() override { return OnArcValueEntered(GetDefiningSteps()); }

private:
    bool Compute();
};

class COpArc3Pt : public COpArc {
public:
    COpArc3Pt() { m_arc.m_radius = m_circ.m_radius = 0.0; }
    int GetDefiningSteps() const override { return 3; }
    std::string GetToolName() const override { return "３点円弧"; }
    std::string GetStepCaption() const override;
    std::string GetStepPrompt() const override;
    int DrawFeedback(CDrawContext* ctx) override;
    int OnPoint(unsigned flags, gdi::Point mouse, CDPoint* raw, CDPoint* snapped) override;
    int OnTrack(unsigned flags, gdi::Point mouse, CDPoint* raw, CDPoint* snapped) override;
    int OnValueEntered() override { return OnArcValueEntered(GetDefiningSteps()); }

private:
    bool Compute();
};

class COpArcCenterPt : public COpArc {
public:
    COpArcCenterPt() { m_arc.m_radius = m_circ.m_radius = 0.0; }
    int GetDefiningSteps() const override { return 2; }
    std::string GetToolName() const override { return "中心と点弧"; }
    std::string GetStepCaption() const override;
    std::string GetStepPrompt() const override;
    int DrawFeedback(CDrawContext* ctx) override;
    int OnPoint(unsigned flags, gdi::Point mouse, CDPoint* raw, CDPoint* snapped) override;
    int OnTrack(unsigned flags, gdi::Point mouse, CDPoint* raw, CDPoint* snapped) override;
    int OnValueEntered() override { return OnArcValueEntered(GetDefiningSteps()); }

private:
    bool Compute();
};

class COpArcRadiusCenter : public COpArc {
public:
    int GetDefiningSteps() const override { return 2; }
    std::string GetToolName() const override { return "半径と中心弧"; }
    std::string GetStepCaption() const override;
    std::string GetStepPrompt() const override;
    int DrawFeedback(CDrawContext* ctx) override;
    int OnPoint(unsigned flags, gdi::Point mouse, CDPoint* raw, CDPoint* snapped) override;
    int OnTrack(unsigned flags, gdi::Point mouse, CDPoint* raw, CDPoint* snapped) override;
    int OnValueEntered() override { return OnRadiusValueEntered(GetDefiningSteps()); }

protected:
    bool KeepsRadius() const override { return true; }
};

class COpArcRadius2Pt : public COpArc {
public:
    int GetDefiningSteps() const override { return 3; }
    std::string GetToolName() const override { return "半径と２点弧"; }
    std::string GetStepCaption() const override;
    std::string GetStepPrompt() const override;
    int DrawFeedback(CDrawContext* ctx) override;
    int OnPoint(unsigned flags, gdi::Point mouse, CDPoint* raw, CDPoint* snapped) override;
    int OnTrack(unsigned flags, gdi::Point mouse, CDPoint* raw, CDPoint* snapped) override;
    int OnValueEntered() override { return OnRadiusValueEntered(GetDefiningSteps()); }

    int m_bCircleValid = 0;  // m_circ holds the circle of the current two points

protected:
    bool KeepsRadius() const override { return true; }

private:
    bool Compute();
};

class COpArc2PtDir : public VCZOperate {
public:
    int Begin(document::CSdrDoc* doc, int commandId) override;
    std::string GetToolName() const override { return "２点と方向点弧"; }
    std::string GetStepCaption() const override;
    std::string GetStepPrompt() const override;
    int DrawFeedback(CDrawContext* ctx) override;
    int OnPoint(unsigned flags, gdi::Point mouse, CDPoint* raw, CDPoint* snapped) override;
    int OnBackStep(unsigned flags, gdi::Point mouse) override;
    int OnTrack(unsigned flags, gdi::Point mouse, CDPoint* raw, CDPoint* snapped) override;
    int OnValueEntered() override;

    const CElemArc& Arc() const { return m_arc; }

private:
    // The arc from start through the direction point to end; false (radius
    // 0) when the three are collinear. With dialog, the user may correct
    // the circle first.
    bool Compute(bool dialog);

    CElemArc m_arc;
    CDPoint m_start, m_end, m_dir;
};

}  // namespace tw::tools
