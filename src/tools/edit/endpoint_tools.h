// The endpoint tools: moving the ends of lines, an arc end or a polyline
// vertex to a free point or onto an entity (33744, 33745), to the right-angle
// corner of two lines or a vertex's neighbours (33746), and stretching lines
// and polyline end segments to a boundary, along themselves, horizontally or
// vertically (33747-33749), with a fence drag across several lines.
#pragma once

#include <vector>

#include "entities/elem_basic.h"
#include "tools/operate.h"

namespace tw {
class CElemPoly;
}

namespace tw::tools {

inline constexpr int kCmdEndMoveFree = 33744;
inline constexpr int kCmdEndMoveOnElement = 33745;
inline constexpr int kCmdEndMovePerp = 33746;
inline constexpr int kCmdExtendTo = 33747;
inline constexpr int kCmdExtendHorizontal = 33748;
inline constexpr int kCmdExtendVertical = 33749;

class COpEndMove : public VCZOperate {
public:
    std::string GetToolName() const override;
    std::string GetStepCaption() const override;
    std::string GetStepPrompt() const override;
    int DrawFeedback(CDrawContext* ctx) override;
    int OnPoint(unsigned flags, gdi::Point mouse, CDPoint* raw, CDPoint* snapped) override;
    int OnBackStep(unsigned flags, gdi::Point mouse) override;
    int OnTrack(unsigned flags, gdi::Point mouse, CDPoint* raw, CDPoint* snapped) override;
    int OnValueEntered() override;
    int GetPointKind() override;

    int m_nKind = -1;           // entity type of the picked ones, -1 none
    std::vector<int> m_picked;  // list indices
    // One per picked line: start the fixed end, end the moving point.
    std::vector<CElemLine> m_previews;
    CElemArc m_arc;  // the picked arc's copy, its preview
    int m_nVertex = 0;
    CDPoint m_ptPicked;
    CDPoint m_ptCurrent;

private:
    int Pick(const CDPoint& raw);
    int Move(unsigned flags, const CDPoint& raw, const CDPoint& snapped);
    // The lines' previews end at p, Ctrl turning it to the angle step.
    void SetLineEnds(unsigned flags, CDPoint p);
    // The picked polyline, null when it is gone.
    CElemPoly* Poly() const;
    void Finish();
};

class COpEndMovePerp : public VCZOperate {
public:
    std::string GetToolName() const override { return "端点移動-直角点"; }
    std::string GetStepCaption() const override;
    std::string GetStepPrompt() const override;
    int Begin(document::CSdrDoc* doc, int commandId) override;
    int DrawFeedback(CDrawContext* ctx) override;
    int OnPoint(unsigned flags, gdi::Point mouse, CDPoint* raw, CDPoint* snapped) override;
    int OnBackStep(unsigned flags, gdi::Point mouse) override;
    int OnTrack(unsigned flags, gdi::Point mouse, CDPoint* raw, CDPoint* snapped) override;
    int OnValueEntered() override;
    int GetPointKind() override;

    int m_nKind = -1;  // 1 two lines, 6 a polyline
    std::vector<int> m_picked;
    CElemLine m_previews[2];  // start the fixed end, end the corner
    int m_nVertex = 0;
    CDPoint m_ptNew;

private:
    CElemPoly* Poly() const;
    void Finish();
};

class COpExtendTo : public VCZOperate {
public:
    std::string GetToolName() const override;
    std::string GetStepCaption() const override;
    std::string GetStepPrompt() const override;
    int Begin(document::CSdrDoc* doc, int commandId) override;
    int DrawFeedback(CDrawContext* ctx) override;
    int OnPoint(unsigned flags, gdi::Point mouse, CDPoint* raw, CDPoint* snapped) override;
    int OnLButtonUp(unsigned flags, gdi::Point mouse, ToolView* view) override;
    int OnBackStep(unsigned flags, gdi::Point mouse) override;
    int OnTrack(unsigned flags, gdi::Point mouse, CDPoint* raw, CDPoint* snapped) override;
    int OnValueEntered() override;
    int GetPointKind() override { return 2; }

    int m_nBoundKind = -1;
    int m_nBound = -1;  // the boundary's list index
    std::vector<int> m_picked;
    std::vector<CDPoint> m_candidates;
    CDPoint m_ptFixed;
    CDPoint m_ptMoving;
    int m_bFence = 0;
    CDPoint m_ptFenceStart;
    CDPoint m_ptFenceEnd;

private:
    const CElement* Boundary() const;
    int Mode() const;
    int PickStretched(const CDPoint& p, unsigned flags, gdi::Point mouse, CDPoint* raw, CDPoint* snapped);
    int CommitFence();
    int CommitSingle(const CDPoint& p);
};

}  // namespace tw::tools
