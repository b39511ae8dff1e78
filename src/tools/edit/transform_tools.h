// The copy-and-move tools that carry the selection (the selected entities,
// or the active layer's raster pick) by a transform through
// CSdrDoc::TransformSelection: from a base point to a destination, by two
// reference points scaled (two-point scale) or turned (two-point
// alignment). Each class serves a copy and a move command. Points are
// sheet millimetres, y down.
#pragma once

#include "geometry/point.h"
#include "tools/operate.h"

namespace tw::tools {

// The selection through the transform preview (GetDrawXform(), switched on
// only for the drawing) into dc: XOR, so drawn twice it is gone.
void DrawTransformedSelection(document::CSdrDoc& doc, gdi::Dc* dc);

// What the tools of the family share: the selection box and its moved
// copy, the preview record and the ending of an application.
class CTransformTool : public VCZOperate {
public:
    CTransformTool();
    ~CTransformTool() override;

    CDRect m_rcSel;    // the selection's bounds when the operation started
    CDRect m_rcMoved;  // the same after the transform, for the feedback

    // The manager's command-id pair decides copy or move.
    virtual bool IsMove() const = 0;
    // Stores document and command id, reads the selection box (0 when there
    // is none; the tool stays anyway) into both boxes, then the base Begin.
    int Begin(document::CSdrDoc* doc, int commandId) override;

protected:
    // The box read afresh at the start of an operation: in raster mode the
    // pick's bounds, in vector mode the document's (widened) selection box.
    int ReadSelectionBox(CDRect& box) const;
    // The closed outline of four corners in XOR with the rubber-band pen.
    void XorOutline(gdi::Dc* dc, const CDPoint corners[4]);
    // Fills the preview record and, while Alt+Space has it on, draws the
    // transformed selection.
    void Preview(gdi::Dc* dc, const CDPoint& source, const CDPoint& target, double sx, double sy, double angle);
    // After an application: the box read again, the preview off, the
    // document modified and repainted, step 0.
    void FinishApplication();
};

class COpBasePtCopy : public CTransformTool {
public:
    CDPoint m_ptBase;
    CDPoint m_ptDest;

    bool IsMove() const override { return m_nCmdId == 33369; }
    std::string GetToolName() const override;
    std::string GetStepCaption() const override;
    std::string GetStepPrompt() const override;
    int DrawFeedback(CDrawContext* ctx) override;
    int OnPoint(unsigned flags, gdi::Point mouse, CDPoint* raw, CDPoint* snapped) override;
    int OnBackStep(unsigned flags, gdi::Point mouse) override;
    int OnTrack(unsigned flags, gdi::Point mouse, CDPoint* raw, CDPoint* snapped) override;
    int OnValueEntered() override;
    // Ctrl+Left, Right, Up, Down (33020-33023): one screen pixel a press.
    int OnCtrlArrow(int commandId) override;
};

class COp2PtScaleCopy : public CTransformTool {
public:
    ~COp2PtScaleCopy() override;

    CDPoint m_pt1, m_pt2;  // reference segment
    CDPoint m_pt3, m_pt4;  // target segment
    CDPoint m_corners[4];  // the moved box turned, for the feedback
    CDPoint m_ptCur;
    double m_dAngle = 0.0;  // DirectionAngle(P1, P2) - DirectionAngle(P3, P4)
    double m_dScale = 1.0;

    bool IsMove() const override { return m_nCmdId == 33363; }
    std::string GetToolName() const override;
    std::string GetStepCaption() const override;
    std::string GetStepPrompt() const override;
    int DrawFeedback(CDrawContext* ctx) override;
    int OnPoint(unsigned flags, gdi::Point mouse, CDPoint* raw, CDPoint* snapped) override;
    int OnBackStep(unsigned flags, gdi::Point mouse) override;
    int OnTrack(unsigned flags, gdi::Point mouse, CDPoint* raw, CDPoint* snapped) override;
    int OnValueEntered() override;
    void UpdateTarget();
};

class COp2PtAlign : public CTransformTool {
public:
    CDPoint m_pt1, m_pt2;  // reference axis
    CDPoint m_pt3;         // where P1 goes
    CDPoint m_pt4;         // the new direction of the axis

    bool IsMove() const override { return m_nCmdId == 33368; }
    std::string GetToolName() const override;
    std::string GetStepCaption() const override;
    std::string GetStepPrompt() const override;
    int DrawFeedback(CDrawContext* ctx) override;
    int OnPoint(unsigned flags, gdi::Point mouse, CDPoint* raw, CDPoint* snapped) override;
    int OnBackStep(unsigned flags, gdi::Point mouse) override;
    int OnTrack(unsigned flags, gdi::Point mouse, CDPoint* raw, CDPoint* snapped) override;
    int OnValueEntered() override;
    // The line through p with the direction v across the drawing area
    // (0..W x 0..H in whole millimetres); 0 when no piece of it is inside.
    int ClipAxisToDrawing(const CDPoint& p, const CDPoint& v, CDPoint& e1, CDPoint& e2) const;
};

}  // namespace tw::tools
