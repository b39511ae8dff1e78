// The base-point, two-point scale and two-point alignment tools and what the
// copy-and-move family shares.
#include "tools/edit/transform_tools.h"

#include <algorithm>
#include <cmath>

#include "document/raster_layer.h"
#include "document/sdr_doc.h"
#include "entities/draw_context.h"
#include "entities/pen_palette.h"
#include "entities/rop_draw.h"
#include "geometry/angle_snap.h"
#include "geometry/lines.h"
#include "tools/op_cmd_manager.h"
#include "tools/tool_services.h"

namespace tw::tools {

namespace {

// Turns clicks, typed points and Ctrl+arrow presses into one transform of the selection, which is
// then copied or moved. The click at step 0 reads the selection box afresh and stores the first
// point; later clicks store the next ones, and the last calls TransformSelection and then
// FinishApplication, which goes back to step 0. In between, OnTrack writes the cursor's point into
// the members that DrawFeedback reads for its XOR outlines. The transformed selection itself goes
// through the shared record of GetDrawXform, filled by Preview and drawn from there while
// g_bTransformPreview is set.
constexpr int kCmdCtrlLeft = 33020;

CDPoint MinCorner(const CDRect& r) { return {std::min(r.x1, r.x2), std::min(r.y1, r.y2)}; }

CDRect Shifted(const CDRect& r, const CDPoint& d) { return {r.x1 + d.x, r.y1 + d.y, r.x2 + d.x, r.y2 + d.y}; }

}  // namespace

// The record must be filled beforehand, as Preview does; here only its switch changes. It goes
// back to 0 at the end because the record is shared, and later drawing that reads it would
// otherwise be transformed too.
void DrawTransformedSelection(document::CSdrDoc& doc, gdi::Dc* dc) {
    CDrawXform& xf = GetDrawXform();
    xf.m_bOn = 1;
    doc.DrawPreview(dc);
    xf.m_bOn = 0;
}

// --- the family

CTransformTool::CTransformTool() { g_bTransformPreview = 0; }

CTransformTool::~CTransformTool() { g_bTransformPreview = 0; }

// IsMove compares m_nCmdId, so the id has to be stored before the tool can tell a copy from a
// move. Without a document the result is 0.
int CTransformTool::Begin(document::CSdrDoc* doc, int commandId) {
    m_pDoc = doc;
    m_nCmdId = commandId;
    const int found = doc && doc->GetSelectionBounds(m_rcSel, doc->GetCurLayer());
    m_rcMoved = m_rcSel;
    VCZOperate::Begin(doc, commandId);
    return found;
}

// In raster mode box stays untouched when there is no active layer, no pick or no bounds. The
// raster pick is measured in dots and has to be converted, because the points it is combined with
// are sheet millimetres.
int CTransformTool::ReadSelectionBox(CDRect& box) const {
    if (!m_pDoc) return 0;
    if (m_pDoc->m_bVectorMode) return m_pDoc->GetSelectionBounds(box, m_pDoc->GetCurLayer());
    CRasterLayer* layer = m_pDoc->GetActiveLayer();
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    if (!layer || !CRasterLayer::HasSelection(layer) || !layer->GetSelectionBounds(&x1, &y1, &x2, &y2)) return 0;
    box = m_pDoc->DotsToMmRect({x1, y1, x2, y2});
    return 1;
}

void CTransformTool::XorOutline(gdi::Dc* dc, const CDPoint corners[4]) {
    if (!dc || !m_pView) return;
    const CDPoint closed[5] = {corners[0], corners[1], corners[2], corners[3], corners[0]};
    gdi::Point pts[5];
    m_pView->DocToLogicalPoints(5, closed, pts);
    DrawPolylineRop(*dc, 5, pts, gdi::R2_NOTXORPEN, GetPenPalette().m_xorPen);
}

// Both points are stored twice, in sheet coordinates and in the view's logical ones. The record is
// filled on each call that has a view, even with the preview off; only the drawing waits for the
// switch. The angle has the opposite sign to the one for TransformSelection: the two-point scale
// passes -m_dAngle here and m_dAngle there.
void CTransformTool::Preview(gdi::Dc* dc, const CDPoint& source, const CDPoint& target, double sx, double sy,
                             double angle) {
    if (!m_pView) return;
    CDrawXform& xf = GetDrawXform();
    xf.m_origin = source;
    xf.m_offset = target;
    m_pView->DocToLogical(source, xf.m_ptRasterOrigin);
    m_pView->DocToLogical(target, xf.m_ptRasterOffset);
    xf.m_dScaleX = sx;
    xf.m_dScaleY = sy;
    xf.m_dAngle = angle;
    xf.m_bTracker = 0;
    xf.m_nDrawMode = gdi::R2_NOTXORPEN;
    if (g_bTransformPreview && m_pDoc) DrawTransformedSelection(*m_pDoc, dc);
}

// Expects m_pDoc to be set and the transform to be done. The box is read again because the
// selection may now lie elsewhere, and a Ctrl+arrow at step 0 takes its starting corner from it.
void CTransformTool::FinishApplication() {
    if (ReadSelectionBox(m_rcSel)) m_rcMoved = m_rcSel;
    g_bTransformPreview = 0;
    m_pDoc->SetModifiedFlag();
    // The repaint leaves the feedback to the button handler, which draws it after us.
    m_bBusy = 1;
    m_pDoc->UpdateAllViews(nullptr);
    m_bBusy = 0;
    m_nStep = 0;
}

// --- COpBasePtCopy

std::string COpBasePtCopy::GetToolName() const { return IsMove() ? "基点移動" : "基点コピー"; }

std::string COpBasePtCopy::GetStepCaption() const {
    return StepText(m_nStep, {"基準点を指定", IsMove() ? "移動先点を指定" : "コピー先点を指定"});
}

std::string COpBasePtCopy::GetStepPrompt() const {
    return StepText(m_nStep,
                    {"基準点を指定してください。", IsMove() ? "移動先点を指定してください。" : "コピー先点を指定してください。"});
}

int COpBasePtCopy::DrawFeedback(CDrawContext* ctx) {
    if (m_nStep != 1 || !Drawable(ctx)) return 1;
    const CDPoint d = m_ptDest - m_ptBase;
    CDPoint corners[4];
    Shifted(m_rcSel, d).GetCorners(corners);
    XorOutline(ctx->m_pDC, corners);
    const CDPoint source = MinCorner(m_rcSel);
    Preview(ctx->m_pDC, source, source + d, 1.0, 1.0, 0.0);
    return 1;
}

int COpBasePtCopy::OnPoint(unsigned flags, gdi::Point, CDPoint*, CDPoint* snapped) {
    if (m_nStep != 1) {
        if (!ReadSelectionBox(m_rcSel)) return 0;
        m_ptBase = m_ptDest = *snapped;
        m_rcMoved = m_rcSel;
        SetLastPoint(m_ptBase);
        m_nStep = 1;
        return 1;
    }
    m_ptDest = *snapped;
    ApplyAngleStep(flags, m_ptBase, m_ptDest, nullptr);
    SetLastPoint(m_ptDest);
    // Base (10, 10) and destination (25, 5) shift by (15, -5), so a box with its least corner at
    // (12, 20) goes to (27, 15). The two corners given to TransformSelection carry that same
    // shift.
    m_rcMoved = Shifted(m_rcSel, m_ptDest - m_ptBase);
    m_bBusy = 1;
    m_pDoc->TransformSelection(MinCorner(m_rcSel), MinCorner(m_rcMoved), m_ptDest, 0.0, 1.0, 1.0, 1, IsMove() ? 1 : 0);
    m_bBusy = 0;
    FinishApplication();
    return 1;
}

int COpBasePtCopy::OnBackStep(unsigned, gdi::Point) {
    if (m_nStep == 0) return 0;
    --m_nStep;
    RefreshPrompt(1);
    return 1;
}

int COpBasePtCopy::OnTrack(unsigned flags, gdi::Point mouse, CDPoint*, CDPoint* snapped) {
    if (m_nStep != 1) return 0;
    m_ptDest = *snapped;
    ApplyAngleStep(flags, m_ptBase, m_ptDest, &mouse);
    return 1;
}

// An empty line stands for the point where the cursor is: the destination
// at step 1 (so a copy placed with Ctrl+arrows is committed by Enter), the
// last tracked point at step 0.
int COpBasePtCopy::OnValueEntered() {
    CDPoint p;
    const int code = ReadPointInput(&p);
    if (code == kInputEmpty) {
        p = m_nStep == 1 ? m_ptDest : m_ptSnap;
    } else if (code != kInputOk) {
        ShowInputError(code);
        return 0;
    }
    CDPoint raw = p, snapped = p;
    return OnPoint(0, {0, 0}, &raw, &snapped);
}

// Moves the destination without the mouse. The first press at step 0 only starts the operation,
// with base and destination on the lower left corner of m_rcSel (the largest y, as y runs down);
// later presses shift the destination. Nothing is applied here.
int COpBasePtCopy::OnCtrlArrow(int commandId) {
    const int which = commandId - kCmdCtrlLeft;
    if (which < 0 || which > 3) return 0;
    if (!m_pView && m_pDoc) m_pView = m_pDoc->FirstToolView();
    if (!m_pView) return 0;
    const double scale = m_pView->GetDrawContext().m_dScaleX;
    // One pixel is 1 / scale millimetres: at 4 pixels per millimetre a press moves 0.25 mm. The
    // negated test also turns away a NaN, which scale <= 0 would let through.
    if (!(scale > 0)) return 0;
    static const CDPoint kSteps[4] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
    const CDPoint offset = kSteps[which] * (1.0 / scale);
    // The feedback is XOR, so the old picture has to be taken away while m_ptDest still has the
    // value it was drawn with. The second call below draws the new one.
    ToggleFeedback();
    if (m_nStep == 0) {
        m_nStep = 1;
        m_ptBase = m_ptDest = {std::min(m_rcSel.x1, m_rcSel.x2), std::max(m_rcSel.y1, m_rcSel.y2)};
    } else {
        m_ptDest = m_ptDest + offset;
    }
    gdi::Point at;
    m_pView->DocToClient(m_ptDest, at);
    m_pView->WarpCursor(at.x, at.y, nullptr);
    ToggleFeedback();
    RefreshPrompt(1);
    return 1;
}

// --- COp2PtScaleCopy

COp2PtScaleCopy::~COp2PtScaleCopy() {
    // The record outlives the tool, so the last scale and angle are taken out for whatever draws
    // through it next.
    CDrawXform& xf = GetDrawXform();
    xf.m_dAngle = 0.0;
    xf.m_dScaleX = xf.m_dScaleY = 1.0;
}

std::string COp2PtScaleCopy::GetToolName() const { return IsMove() ? "２点拡縮移動" : "２点拡縮コピー"; }

std::string COp2PtScaleCopy::GetStepCaption() const {
    if (IsMove()) return StepText(m_nStep, {"基準点１を指定", "基準点２を指定", "移動先点１を指定", "移動先点２を指定"});
    return StepText(m_nStep, {"基準点１を指定", "基準点２を指定", "コピー先点１を指定", "コピー先点２を指定"});
}

std::string COp2PtScaleCopy::GetStepPrompt() const {
    if (IsMove())
        return StepText(m_nStep, {"基準点１を指定してください。", "基準点２を指定してください。",
                                  "移動先点１を指定してください。", "移動先点２を指定してください。"});
    return StepText(m_nStep, {"基準点１を指定してください。", "基準点２を指定してください。",
                              "コピー先点１を指定してください。", "コピー先点２を指定してください。"});
}

// Expects P1 and P2 apart, which OnPoint ensures before step 2, since the ratio divides by their
// distance. The box is scaled and carried from P1 to P3, then its corners are turned about P3.
// With P1 (0, 0), P2 (10, 0), P3 (50, 50) and P4 (70, 50) the scale is 2, the angle 0, and a left
// edge at x 3 goes to 50 + 3 * 2 = 56.
void COp2PtScaleCopy::UpdateTarget() {
    m_dScale = Distance(m_pt3, m_pt4) / Distance(m_pt1, m_pt2);
    const double s = m_dScale;
    m_rcMoved = {m_pt3.x + (m_rcSel.x1 - m_pt1.x) * s, m_pt3.y + (m_rcSel.y1 - m_pt1.y) * s,
                 m_pt3.x + (m_rcSel.x2 - m_pt1.x) * s, m_pt3.y + (m_rcSel.y2 - m_pt1.y) * s};
    m_dAngle = DirectionAngle(m_pt1, m_pt2) - DirectionAngle(m_pt3, m_pt4);
    const double c = std::cos(m_dAngle), sn = std::sin(m_dAngle);
    m_rcMoved.GetCorners(m_corners);
    for (CDPoint& p : m_corners) {
        const CDPoint d = p - m_pt3;
        // A positive angle turns counter-clockwise on the screen: with pi / 2 the offset (1, 0)
        // becomes (0, -1), which is upwards.
        p = {m_pt3.x + c * d.x + sn * d.y, m_pt3.y - sn * d.x + c * d.y};
    }
}

int COp2PtScaleCopy::DrawFeedback(CDrawContext* ctx) {
    if (m_nStep < 1 || m_nStep > 3 || !Drawable(ctx)) return 1;
    gdi::Dc* dc = ctx->m_pDC;
    CDPoint box[4];
    m_rcSel.GetCorners(box);
    XorOutline(dc, box);
    if (m_nStep == 1) {
        XorLine(dc, m_pt1, m_ptCur);
        return 1;
    }
    XorLine(dc, m_pt1, m_pt2);
    if (m_nStep == 3) {
        XorLine(dc, m_pt3, m_ptCur);
        XorOutline(dc, m_corners);
        Preview(dc, MinCorner(m_rcSel), m_corners[0], m_dScale, m_dScale, -m_dAngle);
    }
    return 1;
}

int COp2PtScaleCopy::OnPoint(unsigned flags, gdi::Point mouse, CDPoint*, CDPoint* snapped) {
    CDPoint cur = *snapped;
    if (m_nStep >= 1 && m_nStep <= 3) {
        const CDPoint& previous = m_nStep == 1 ? m_pt1 : m_nStep == 2 ? m_pt2 : m_pt3;
        ApplyAngleStep(flags, previous, cur, &mouse);
    }
    switch (m_nStep) {
    case 1:
        // A reference segment without length has no scale to give.
        if (Distance(m_pt1, cur) == 0.0) return 0;
        m_ptCur = m_pt2 = cur;
        SetLastPoint(cur);
        m_nStep = 2;
        return 1;
    case 2:
        // P4 starts on P3, so UpdateTarget gives scale 0 here and the moved box shrinks to the
        // point P3 until the cursor moves away.
        m_ptCur = m_pt3 = m_pt4 = cur;
        SetLastPoint(cur);
        m_nStep = 3;
        UpdateTarget();
        return 1;
    case 3:
        // Nor has a target segment without length: it would scale by 0.
        if (Distance(m_pt3, cur) == 0.0) return 0;
        m_ptCur = m_pt4 = cur;
        SetLastPoint(cur);
        // Computed again for the final P4, which may differ from the last tracked one.
        UpdateTarget();
        m_bBusy = 1;
        m_pDoc->TransformSelection(m_pt1, m_pt3, m_pt3, m_dAngle, m_dScale, m_dScale, 1, IsMove() ? 1 : 0);
        m_bBusy = 0;
        FinishApplication();
        return 1;
    default:
        if (!ReadSelectionBox(m_rcSel)) return 0;
        m_rcMoved = m_rcSel;
        m_ptCur = m_pt1 = m_pt2 = cur;
        SetLastPoint(cur);
        m_nStep = 1;
        return 1;
    }
}

// Only the step goes back; the points stay and are overwritten when their step is clicked again.
int COp2PtScaleCopy::OnBackStep(unsigned, gdi::Point) {
    if (m_nStep == 0) return 0;
    --m_nStep;
    if (m_nStep == 0 && m_pDoc) m_pDoc->UpdateAllViews(nullptr);
    return 1;
}

int COp2PtScaleCopy::OnTrack(unsigned flags, gdi::Point mouse, CDPoint*, CDPoint* snapped) {
    if (m_nStep < 1 || m_nStep > 3) return 0;
    m_ptCur = *snapped;
    const CDPoint& previous = m_nStep == 1 ? m_pt1 : m_nStep == 2 ? m_pt2 : m_pt3;
    ApplyAngleStep(flags, previous, m_ptCur, &mouse);
    if (m_nStep == 3) {
        m_pt4 = m_ptCur;
        UpdateTarget();
    }
    return 1;
}

int COp2PtScaleCopy::OnValueEntered() { return TypedPointAsClick() ? 1 : 0; }

// --- COp2PtAlign

std::string COp2PtAlign::GetToolName() const { return "２点基準合わせ"; }

std::string COp2PtAlign::GetStepCaption() const {
    return StepText(m_nStep,
                    {"基準1点目を指定", "基準2点目を指定", IsMove() ? "移動先点を指定" : "コピー先点を指定", "角度点を指定"});
}

std::string COp2PtAlign::GetStepPrompt() const {
    return StepText(m_nStep, {"基準1点目を指定してください。", "基準2点目を指定してください。",
                              IsMove() ? "移動先点を指定してください。" : "コピー先点を指定してください。",
                              "角度点を指定してください。"});
}

int COp2PtAlign::ClipAxisToDrawing(const CDPoint& p, const CDPoint& v, CDPoint& e1, CDPoint& e2) const {
    if (!m_pDoc) return 0;
    document::IntSize size;
    m_pDoc->GetDrawingSize(size);
    return ClipInfiniteLine(size.cx, size.cy, p, v, e1, e2);
}

int COp2PtAlign::DrawFeedback(CDrawContext* ctx) {
    if (m_nStep < 1 || m_nStep > 3 || !Drawable(ctx)) return 1;
    gdi::Dc* dc = ctx->m_pDC;
    auto axis = [&](const CDPoint& through, const CDPoint& direction) {
        CDPoint e1, e2;
        if (ClipAxisToDrawing(through, direction, e1, e2)) XorLine(dc, e1, e2);
    };
    const CDPoint reference = OrientUpward(UnitDirection(m_pt1, m_pt2));
    if (m_nStep == 1) {
        axis(m_pt1, reference);
        XorRect(dc, {m_rcSel.x1, m_rcSel.y1}, {m_rcSel.x2, m_rcSel.y2});
        return 1;
    }
    // The shift depends on P1 and P3 alone. P2 gives only the direction, so the length of the
    // reference segment has no effect and the scale stays 1.
    const CDPoint shift = m_pt3 - m_pt1;
    CDPoint corners[4];
    Shifted(m_rcSel, shift).GetCorners(corners);
    const CDPoint source = MinCorner(m_rcSel);
    if (m_nStep == 2) {
        axis(m_pt3, reference);
        XorOutline(dc, corners);
        Preview(dc, source, source + shift, 1.0, 1.0, 0.0);
        return 1;
    }
    axis(m_pt3, OrientUpward(UnitDirection(m_pt3, m_pt4)));
    const double d = DirectionAngle(m_pt3, m_pt4) - DirectionAngle(m_pt1, m_pt2);
    const double c = std::cos(d), s = std::sin(d);
    // The turn is about P3, where the shift has already put P1. Here d is the new direction minus
    // the old, the reverse of m_dAngle in the two-point scale, so the signs of the sine terms are
    // reversed as well.
    for (CDPoint& p : corners) {
        const CDPoint v = p - m_pt3;
        p = {m_pt3.x + c * v.x - s * v.y, m_pt3.y + s * v.x + c * v.y};
    }
    XorOutline(dc, corners);
    Preview(dc, source, corners[0], 1.0, 1.0, d);
    return 1;
}

int COp2PtAlign::OnPoint(unsigned flags, gdi::Point, CDPoint*, CDPoint* snapped) {
    switch (m_nStep) {
    case 1:
        m_pt2 = *snapped;
        ApplyAngleStep(flags, m_pt1, m_pt2, nullptr);
        // P3 gets a first value so that step 2 can draw before the cursor moves: P1 (10, 10) and
        // P2 (40, 10) show the box shifted by (30, 0).
        m_pt3 = m_pt2;
        SetLastPoint(m_pt2);
        m_nStep = 2;
        return 1;
    case 2:
        m_pt3 = *snapped;
        ApplyAngleStep(flags, m_pt2, m_pt3, nullptr);
        m_pt4 = m_pt3;
        SetLastPoint(m_pt3);
        m_nStep = 3;
        return 1;
    case 3: {
        g_bTransformPreview = 0;
        m_pt4 = *snapped;
        ApplyAngleStep(flags, m_pt3, m_pt4, nullptr);
        SetLastPoint(m_pt4);
        m_rcMoved = Shifted(m_rcSel, m_pt3 - m_pt1);
        // Counter-clockwise on the screen, each in [0, 2pi).
        auto screenAngle = [](const CDPoint& a, const CDPoint& b) {
            const double r = std::atan2(-(b.y - a.y), b.x - a.x);
            return r < 0 ? r + 2 * kPi : r;
        };
        // The difference lies between -2pi and 2pi and is not reduced: a1 of 3pi/2 and a2 of 0
        // give -3pi/2, the same turn as pi/2.
        const double a1 = screenAngle(m_pt1, m_pt2), a2 = screenAngle(m_pt3, m_pt4);
        m_bBusy = 1;
        m_pDoc->TransformSelection(MinCorner(m_rcSel), MinCorner(m_rcMoved), m_pt3, a2 - a1, 1.0, 1.0, 1,
                                   IsMove() ? 1 : 0);
        m_bBusy = 0;
        FinishApplication();
        CDrawXform& xf = GetDrawXform();
        xf.m_dAngle = 0.0;
        xf.m_dScaleX = xf.m_dScaleY = 1.0;
        return 1;
    }
    default:
        if (!ReadSelectionBox(m_rcSel)) return 0;
        m_pt1 = m_pt2 = *snapped;
        m_rcMoved = m_rcSel;
        SetLastPoint(m_pt1);
        m_nStep = 1;
        return 1;
    }
}

int COp2PtAlign::OnBackStep(unsigned, gdi::Point) {
    if (m_nStep == 0) return 0;
    --m_nStep;
    return 1;
}

// The point under way is written into the member that the coming click will set, since
// DrawFeedback reads these and has no separate cursor point.
int COp2PtAlign::OnTrack(unsigned flags, gdi::Point mouse, CDPoint*, CDPoint* snapped) {
    switch (m_nStep) {
    case 1:
        m_pt2 = *snapped;
        ApplyAngleStep(flags, m_pt1, m_pt2, &mouse);
        return 1;
    case 2:
        m_pt3 = *snapped;
        ApplyAngleStep(flags, m_pt2, m_pt3, &mouse);
        return 1;
    case 3:
        m_pt4 = *snapped;
        ApplyAngleStep(flags, m_pt3, m_pt4, &mouse);
        return 1;
    default: return 0;
    }
}

int COp2PtAlign::OnValueEntered() { return TypedPointAsClick() ? 1 : 0; }

}  // namespace tw::tools
