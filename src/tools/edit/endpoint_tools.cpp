#include "tools/edit/endpoint_tools.h"

#include "document/sdr_doc.h"
#include "document/undo_records.h"
#include "entities/draw_context.h"
#include "entities/elem_poly.h"
#include "geometry/angle_snap.h"
#include "geometry/circle_solvers.h"
#include "tools/edit/edit_points.h"

namespace tw::tools {

namespace {

// The segments either side of vertex v as the polyline would run through p:
// none before the first vertex or after the last of an open polyline.
void XorVertexSegments(VCZOperate& tool, gdi::Dc* dc, const CElemPoly& poly, int v, const CDPoint& p) {
    const int n = poly.GetCount();
    if (n < 2 || v < 0 || v >= n) return;
    if (v > 0 || !poly.IsOpen()) tool.XorLine(dc, poly.m_pts[v == 0 ? n - 1 : v - 1], p);
    if (v < n - 1 || !poly.IsOpen()) tool.XorLine(dc, p, poly.m_pts[(v + 1) % n]);
}

template <typename T>
T* EntityAt(document::CSdrDoc* doc, int index, int type) {
    return static_cast<T*>(EntityOfType(doc, index, type));
}

}  // namespace

// --- COpEndMove

std::string COpEndMove::GetToolName() const {
    if (m_nCmdId == kCmdEndMoveFree) return "端点移動-自由点";
    if (m_nCmdId == kCmdEndMoveOnElement) return "端点移動-要素上点";
    return "端点移動";
}

std::string COpEndMove::GetStepCaption() const {
    if (m_nStep != 1) return "移動元点を指定";
    return m_nCmdId == kCmdEndMoveFree ? "移動先点を指定" : "移動先要素を指定";
}

std::string COpEndMove::GetStepPrompt() const {
    if (m_nStep != 1) return "移動元点を指定してください。";
    return m_nCmdId == kCmdEndMoveFree ? "移動先点を指定してください。" : "移動先要素を指定してください。";
}

int COpEndMove::GetPointKind() { return m_nCmdId == kCmdEndMoveFree && m_nStep != 0 ? 0 : 2; }

CElemPoly* COpEndMove::Poly() const {
    return m_picked.empty() ? nullptr : EntityAt<CElemPoly>(m_pDoc, m_picked[0], ELEM_POLY);
}

int COpEndMove::DrawFeedback(CDrawContext* ctx) {
    if (m_nStep == 0) return 1;
    if (m_nStep != 1 || !Drawable(ctx)) return 1;
    switch (m_nKind) {
    case ELEM_LINE:
        for (CElemLine& preview : m_previews) XorDrawElement(ctx->m_pDC, &preview, gdi::R2_NOTXORPEN, nullptr, 0);
        break;
    case ELEM_ARC: XorDrawElement(ctx->m_pDC, &m_arc, gdi::R2_NOTXORPEN, nullptr, 0); break;
    case ELEM_POLY:
        if (const CElemPoly* poly = Poly()) XorVertexSegments(*this, ctx->m_pDC, *poly, m_nVertex, m_ptCurrent);
        break;
    default: break;
    }
    return 1;
}

int COpEndMove::OnPoint(unsigned flags, gdi::Point, CDPoint* raw, CDPoint* snapped) {
    if (!m_pDoc) return 0;
    if (m_nStep == 0) return Pick(*raw);
    return Move(flags, *raw, *snapped);
}

int COpEndMove::Pick(const CDPoint& raw) {
    CElemList& list = m_pDoc->m_elemList;
    CElemSelection& sel = m_pDoc->m_selection;
    m_picked.clear();
    if (sel.m_lines == 0 && sel.m_arcs == 0 && sel.m_polys == 0) list.PickElement(raw, 0, &sel);
    m_nKind = -1;
    int i = -1;
    for (CElement* e = list.GetFirstSelected(&i); e; e = list.GetNextSelected(&i)) {
        const int type = e->GetType();
        const bool acceptable =
            type == ELEM_LINE || type == ELEM_POLY || (type == ELEM_ARC && m_nCmdId == kCmdEndMoveFree);
        if (acceptable && (m_nKind == -1 || m_nKind == type)) {
            m_nKind = type;
            m_picked.push_back(i);
        } else {
            list.DeselectAt(i, &sel);
        }
    }
    if (m_picked.empty()) return 0;

    m_previews.clear();
    if (m_nKind == ELEM_LINE) {
        const auto* first = static_cast<const CElemLine*>(list.GetAt(m_picked[0]));
        m_ptPicked = PickEndPoint(raw, first->m_start, first->m_end, 0);
        for (std::size_t k = 1; k < m_picked.size(); ++k) {
            const auto* line = static_cast<const CElemLine*>(list.GetAt(m_picked[k]));
            m_ptPicked = PickEndPoint(raw, m_ptPicked, line->m_start, 0);
            m_ptPicked = PickEndPoint(raw, m_ptPicked, line->m_end, 0);
        }
        for (int index : m_picked) {
            const auto* line = static_cast<const CElemLine*>(list.GetAt(index));
            CElemLine preview = *line;
            preview.AndFlags(~EF_SELECTED);
            preview.m_start = PickEndPoint(m_ptPicked, line->m_start, line->m_end, 1);
            preview.m_end = m_ptPicked;
            m_previews.push_back(preview);
        }
        m_ptCurrent = m_ptPicked;
    } else if (m_nKind == ELEM_ARC) {
        m_arc = *static_cast<const CElemArc*>(list.GetAt(m_picked[0]));
        m_arc.AndFlags(~EF_SELECTED);
        m_ptPicked = m_ptCurrent = PickEndPoint(raw, m_arc.m_start, m_arc.m_end, 0);
    } else {
        const CElemPoly* poly = Poly();
        if (!poly || poly->GetCount() == 0) {
            m_picked.clear();
            return 0;
        }
        m_nVertex = NearestVertex(*poly, raw);
        m_ptPicked = m_ptCurrent = poly->m_pts[m_nVertex];
    }
    if (m_pView) {
        gdi::Point at;
        m_pView->DocToClient(m_ptPicked, at);
        m_pView->WarpCursor(at.x, at.y, nullptr);
    }
    m_nStep = 1;
    m_pDoc->UpdateAllViews(nullptr);
    return 1;
}

void COpEndMove::SetLineEnds(unsigned flags, CDPoint p) {
    if ((flags & MK_CONTROL) && !m_previews.empty()) {
        if (m_previews.size() == 1) {
            SnapAngle(m_previews[0].m_start, p);
        } else {
            // The snapped direction of the line whose turn lands nearest the cursor.
            CDPoint best = p;
            SnapAngle(m_previews[0].m_start, best);
            double bestDistance = Distance(best, p);
            for (std::size_t k = 1; k < m_previews.size(); ++k) {
                CDPoint c = p;
                SnapAngle(m_previews[k].m_start, c);
                const double d = Distance(c, p);
                if (d < bestDistance) {
                    bestDistance = d;
                    best = c;
                }
            }
            p = best;
        }
    }
    for (CElemLine& preview : m_previews) preview.m_end = p;
}

int COpEndMove::Move(unsigned flags, const CDPoint& raw, const CDPoint& snapped) {
    CElemList& list = m_pDoc->m_elemList;
    CDPoint to = snapped;
    if (m_nCmdId == kCmdEndMoveOnElement) {
        int found = -1;
        double d = 0;
        if (!list.DistanceTo(raw, &found, &d) || found < 0) return 0;
        to = NearestPointOnElement(list.GetAt(found), raw);
        flags &= ~MK_CONTROL;
    }
    if (m_picked.empty()) return 0;

    if (m_nKind == ELEM_LINE) {
        SetLineEnds(flags, to);
        for (const CElemLine& preview : m_previews)
            if (PointsIdentical(preview.m_start, preview.m_end)) return 0;
        if (m_picked.size() == 1) m_pDoc->m_undo.BeginUndo(document::UNDO_ENDPOINT, &m_picked[0], 1);
        else m_pDoc->m_undo.BeginUndo(document::UNDO_ENDPOINT2, &m_picked, 1);
        for (std::size_t k = 0; k < m_picked.size(); ++k) {
            auto* line = static_cast<CElemLine*>(list.GetAt(m_picked[k]));
            line->m_start = m_previews[k].m_start;
            line->m_end = m_previews[k].m_end;
        }
    } else if (m_nKind == ELEM_ARC) {
        auto* arc = EntityAt<CElemArc>(m_pDoc, m_picked[0], ELEM_ARC);
        if (!arc) return 0;
        const CDPoint c = arc->m_center;
        if (flags & MK_CONTROL) SnapAngle(c, to);
        const bool movesStart = PointsIdentical(m_ptPicked, arc->m_start) != 0;
        const CDPoint fixed = movesStart ? arc->m_end : arc->m_start;
        if (PointsEqual(UnitDirection(c, to), UnitDirection(c, fixed))) return 0;
        to = c + RotateVector(fixed - c, DirectionAngle(c, to) - DirectionAngle(c, fixed));
        m_pDoc->m_undo.BeginUndo(document::UNDO_ENDPOINT, &m_picked[0], 1);
        (movesStart ? arc->m_start : arc->m_end) = to;
    } else {
        CElemPoly* poly = Poly();
        if (!poly) return 0;
        m_pDoc->m_undo.BeginUndo(document::UNDO_ENDPOINT, &m_picked[0], 1);
        poly->SetVertex(m_nVertex, to.x, to.y);
    }
    m_pDoc->m_undo.EndUndo(1);
    m_pDoc->SetModifiedFlag(1);
    m_nStep = 0;
    Finish();
    return 1;
}

void COpEndMove::Finish() {
    m_previews.clear();
    m_picked.clear();
    if (!m_pDoc) return;
    m_pDoc->ClearSelection(0);
    m_pDoc->UpdateAllViews(nullptr);
}

int COpEndMove::OnBackStep(unsigned, gdi::Point) {
    if (m_nStep == 0) return 0;
    if (--m_nStep == 0) Finish();
    return 1;
}

int COpEndMove::OnTrack(unsigned flags, gdi::Point, CDPoint*, CDPoint* snapped) {
    if (m_nStep != 1) return 1;
    CDPoint p = *snapped;
    if (m_nKind == ELEM_LINE) {
        SetLineEnds(flags, p);
    } else if (m_nKind == ELEM_ARC) {
        if (flags & MK_CONTROL) SnapAngle(m_arc.m_center, p);
        const CElemArc* arc = m_picked.empty() ? nullptr : EntityAt<CElemArc>(m_pDoc, m_picked[0], ELEM_ARC);
        if (arc && PointsIdentical(m_ptPicked, arc->m_start)) m_arc.m_start = p;
        else m_arc.m_end = p;
    }
    m_ptCurrent = *snapped;
    return 1;
}

int COpEndMove::OnValueEntered() {
    int answer = 0;
    return TypedPointAsClick(&answer) ? answer : 0;
}

// --- COpEndMovePerp

std::string COpEndMovePerp::GetStepCaption() const {
    if (m_nKind == ELEM_POLY && m_nStep > 0) return m_nStep == 1 ? "頂点を指定" : "方向を指示";
    return StepText(m_nStep, {"直線(ﾎﾟﾘﾗｲﾝ)１を指定", "直線２を指定", "直角点を指示", "方向を指示"});
}

std::string COpEndMovePerp::GetStepPrompt() const {
    if (m_nKind == ELEM_POLY && m_nStep > 0)
        return m_nStep == 1 ? "ポリラインの頂点を指定してください。" : "方向を指示してください。";
    return StepText(m_nStep, {"直線(ポリライン)１を指定してください。", "直線２を指定してください。",
                              "直角点を指示してください。", "方向を指示してください。"});
}

int COpEndMovePerp::GetPointKind() {
    if (m_nKind == ELEM_POLY) return m_nStep < 1 ? 2 : 4;
    return m_nStep < 2 ? 2 : 4;
}

int COpEndMovePerp::Begin(document::CSdrDoc* doc, int commandId) {
    const int result = VCZOperate::Begin(doc, commandId);
    if (m_pDoc && m_pDoc->m_selection.m_total > 0) {
        m_pDoc->ClearSelection(0);
        m_pDoc->UpdateAllViews(nullptr);
    }
    return result;
}

CElemPoly* COpEndMovePerp::Poly() const {
    return m_picked.empty() ? nullptr : EntityAt<CElemPoly>(m_pDoc, m_picked[0], ELEM_POLY);
}

int COpEndMovePerp::DrawFeedback(CDrawContext* ctx) {
    if (!Drawable(ctx)) return 1;
    if (m_nKind == ELEM_LINE && m_nStep == 3) {
        for (CElemLine& preview : m_previews) XorDrawElement(ctx->m_pDC, &preview, gdi::R2_NOTXORPEN, nullptr, 0);
    } else if (m_nKind == ELEM_POLY && m_nStep == 2) {
        if (const CElemPoly* poly = Poly()) XorVertexSegments(*this, ctx->m_pDC, *poly, m_nVertex, m_ptNew);
    }
    return 1;
}

int COpEndMovePerp::OnPoint(unsigned, gdi::Point, CDPoint* raw, CDPoint*) {
    if (!m_pDoc) return 0;
    const CDPoint p = *raw;
    CElemList& list = m_pDoc->m_elemList;
    CElemSelection& sel = m_pDoc->m_selection;
    if (m_nStep == 0) {
        m_picked.clear();
        if (!list.PickElement(p, 0, &sel)) return 0;
        int i = -1;
        const CElement* e = list.GetFirstSelected(&i);
        const int type = e ? e->GetType() : 0;
        if (type == ELEM_LINE || type == ELEM_POLY) {
            m_nKind = type;
            m_picked.push_back(i);
            m_nStep = 1;
        } else {
            m_nKind = -1;
            m_pDoc->ClearSelection(0);
        }
        m_pDoc->UpdateAllViews(nullptr);
        return 1;
    }

    if (m_nKind == ELEM_POLY) {
        CElemPoly* poly = Poly();
        if (!poly || poly->GetCount() < 2) return 1;
        if (m_nStep == 1) {
            const int v = NearestVertex(*poly, p);
            if (poly->IsOpen() && (v == 0 || v == poly->GetCount() - 1)) return 1;
            m_nVertex = v;
            m_ptNew = RightAngleCornerAtVertex(*poly, v, p);
            m_nStep = 2;
            return 1;
        }
        m_ptNew = RightAngleCornerAtVertex(*poly, m_nVertex, p);
        m_pDoc->m_undo.BeginUndo(document::UNDO_ENDPOINT, &m_picked[0], 1);
        poly->SetVertex(m_nVertex, m_ptNew.x, m_ptNew.y);
        m_pDoc->m_undo.EndUndo(1);
        m_pDoc->SetModifiedFlag(1);
        Finish();
        return 1;
    }

    switch (m_nStep) {
    case 1: {
        CDPoint seg[2];
        const int index = PickReferenceLine(p, seg, 0);
        if (index < 0 || index == m_picked[0] || list.GetAt(index)->GetType() != ELEM_LINE) return 1;
        list.SelectAt(index, &sel);
        m_picked.push_back(index);
        m_pDoc->UpdateAllViews(nullptr);
        m_nStep = 2;
        return 1;
    }
    case 2:
        for (int k = 0; k < 2; ++k) {
            const auto* line = static_cast<const CElemLine*>(list.GetAt(m_picked[k]));
            m_previews[k] = *line;
            m_previews[k].AndFlags(~EF_SELECTED);
            m_previews[k].m_start = PickEndPoint(p, line->m_start, line->m_end, 1);
        }
        m_ptNew = RightAngleCorner(m_previews, p);
        m_nStep = 3;
        return 1;
    default: {
        m_ptNew = RightAngleCorner(m_previews, p);
        const int pair[2] = {m_picked[0], m_picked[1]};
        m_pDoc->m_undo.BeginUndo(document::UNDO_ENDPOINT_PERP, pair, 1);
        for (int k = 0; k < 2; ++k) {
            auto* line = static_cast<CElemLine*>(list.GetAt(pair[k]));
            line->m_start = m_previews[k].m_start;
            line->m_end = m_previews[k].m_end;
        }
        m_pDoc->m_undo.EndUndo(1);
        m_pDoc->SetModifiedFlag(1);
        Finish();
        return 1;
    }
    }
}

void COpEndMovePerp::Finish() {
    m_picked.clear();
    m_nStep = 0;
    if (!m_pDoc) return;
    m_pDoc->ClearSelection(0);
    m_pDoc->UpdateAllViews(nullptr);
}

int COpEndMovePerp::OnBackStep(unsigned, gdi::Point) {
    if (m_nStep == 0) return 0;
    --m_nStep;
    if (m_nStep == 0) {
        Finish();
    } else if (m_nStep == 1 && m_nKind == ELEM_LINE && m_picked.size() == 2) {
        if (m_pDoc) m_pDoc->m_elemList.DeselectAt(m_picked[1], &m_pDoc->m_selection);
        m_picked.pop_back();
        if (m_pDoc) m_pDoc->UpdateAllViews(nullptr);
    }
    return 1;
}

int COpEndMovePerp::OnTrack(unsigned, gdi::Point, CDPoint* raw, CDPoint*) {
    if (m_nKind == ELEM_LINE && m_nStep == 3) {
        m_ptNew = RightAngleCorner(m_previews, *raw);
    } else if (m_nKind == ELEM_POLY && m_nStep == 2) {
        if (const CElemPoly* poly = Poly()) m_ptNew = RightAngleCornerAtVertex(*poly, m_nVertex, *raw);
    }
    return 1;
}

int COpEndMovePerp::OnValueEntered() {
    int answer = 0;
    return TypedPointAsClick(&answer) ? answer : 0;
}

// --- COpExtendTo

std::string COpExtendTo::GetToolName() const {
    switch (m_nCmdId) {
    case kCmdExtendTo: return "指示要素に伸縮";
    case kCmdExtendHorizontal: return "指示要素に水平";
    case kCmdExtendVertical: return "指示要素に垂直";
    default: return "端点移動";
    }
}

std::string COpExtendTo::GetStepCaption() const {
    return StepText(m_nStep, {"伸縮先要素を指定", "伸縮要素を指定", "伸縮先点を指定"});
}

std::string COpExtendTo::GetStepPrompt() const {
    return StepText(m_nStep,
                    {"伸縮先要素を指定してください。", "伸縮要素を指定してください。", "伸縮先点を指定してください。"});
}

int COpExtendTo::Begin(document::CSdrDoc* doc, int commandId) {
    const int result = VCZOperate::Begin(doc, commandId);
    if (m_pDoc && m_pDoc->m_selection.m_total > 0) {
        m_pDoc->ClearSelection(0);
        m_pDoc->UpdateAllViews(nullptr);
    }
    return result;
}

int COpExtendTo::Mode() const {
    if (m_nCmdId == kCmdExtendHorizontal) return 1;
    if (m_nCmdId == kCmdExtendVertical) return 2;
    return 0;
}

const CElement* COpExtendTo::Boundary() const {
    if (!m_pDoc || m_nBound < 0 || m_nBound >= m_pDoc->m_elemList.GetCount()) return nullptr;
    const CElement* e = m_pDoc->m_elemList.GetAt(m_nBound);
    return e && e->GetType() == m_nBoundKind ? e : nullptr;
}

int COpExtendTo::DrawFeedback(CDrawContext* ctx) {
    if (!m_bFence && m_nStep != 2) return 0;
    if (!Drawable(ctx)) return 1;
    if (m_bFence) XorLine(ctx->m_pDC, m_ptFenceStart, m_ptFenceEnd);
    if (m_nStep == 2) XorLine(ctx->m_pDC, m_ptFixed, m_ptMoving);
    return 1;
}

int COpExtendTo::OnPoint(unsigned flags, gdi::Point mouse, CDPoint* raw, CDPoint* snapped) {
    if (!m_pDoc) return 0;
    const CDPoint p = *raw;
    CElemList& list = m_pDoc->m_elemList;
    if (m_nStep == 0) {
        m_bFence = 0;
        if (!list.PickElement(p, 0, &m_pDoc->m_selection)) return 0;
        int i = -1;
        const CElement* e = list.GetFirstSelected(&i);
        const int type = e ? e->GetType() : 0;
        switch (type) {
        case ELEM_CLINE:
        case ELEM_LINE:
        case ELEM_CIRCLE:
        case ELEM_ARC:
        case ELEM_OVAL:
        case ELEM_EARC:
        case ELEM_POLY:
            m_nBound = i;
            m_nBoundKind = type;
            m_nStep = 1;
            m_pDoc->UpdateAllViews(nullptr);
            return 1;
        default:
            m_pDoc->ClearSelection(0);
            m_nBound = -1;
            m_nBoundKind = -1;
            m_pDoc->UpdateAllViews(nullptr);
            return 0;
        }
    }
    if (m_nStep == 1) return PickStretched(p, flags, mouse, raw, snapped);
    if (m_bFence && !m_picked.empty()) return CommitFence();
    if (!m_candidates.empty()) return CommitSingle(p);
    return 0;
}

int COpExtendTo::PickStretched(const CDPoint& p, unsigned, gdi::Point mouse, CDPoint* raw, CDPoint* snapped) {
    CElemList& list = m_pDoc->m_elemList;
    const CElement* boundary = Boundary();
    if (!boundary) return 0;
    m_picked.clear();
    if (!m_bFence && (m_nBoundKind == ELEM_LINE || m_nBoundKind == ELEM_CLINE)) {
        m_bFence = 1;
        m_ptFenceStart = m_ptFenceEnd = p;
        return 1;
    }
    m_bFence = 0;
    CDPoint seg[2];
    const int index = PickReferenceLine(p, seg, 0);
    if (index < 0) return 0;
    m_candidates.clear();
    const CElement* e = list.GetAt(index);
    if (e->GetType() == ELEM_LINE) {
        m_ptFixed = PickEndPoint(p, seg[0], seg[1], 1);
        m_ptMoving = PickEndPoint(p, seg[0], seg[1], 0);
    } else if (e->GetType() == ELEM_POLY) {
        const auto* poly = static_cast<const CElemPoly*>(e);
        const int n = poly->GetCount();
        if (n < 2) return 0;
        const double d0 = PointDistance(p, poly->m_pts[0]);
        const double d1 = PointDistance(p, poly->m_pts[n - 1]);
        if (d1 <= d0) {
            m_ptFixed = poly->m_pts[n - 2];
            m_ptMoving = poly->m_pts[n - 1];
        } else {
            m_ptFixed = poly->m_pts[1];
            m_ptMoving = poly->m_pts[0];
        }
    } else {
        return 0;
    }
    ExtensionIntersections(m_ptFixed, m_ptMoving, boundary, Mode(), m_candidates);
    if (m_candidates.empty()) {
        m_nStep = 2;
        return 1;
    }
    m_picked.push_back(index);
    m_nStep = 2;
    if (m_nBoundKind == ELEM_LINE || m_nBoundKind == ELEM_CLINE) return OnPoint(0, mouse, raw, snapped);
    NearestCandidate(p, static_cast<int>(m_candidates.size()), m_candidates.data(), m_ptMoving);
    return 1;
}

int COpExtendTo::OnLButtonUp(unsigned flags, gdi::Point mouse, ToolView* view) {
    if (!m_bFence || !m_pDoc) return 1;
    ToggleFeedback();
    m_bBusy = 1;
    m_pView = view;
    ComputeSnapPoint(flags, mouse, view);
    m_ptFenceEnd = m_ptRaw;
    CElemList& list = m_pDoc->m_elemList;
    CElemSelection& sel = m_pDoc->m_selection;
    list.SelectCrossing(m_ptFenceStart, m_ptFenceEnd, 0, &sel);
    m_picked.clear();
    int i = -1;
    for (CElement* e = list.GetFirstSelected(&i); e; e = list.GetNextSelected(&i)) {
        if (i == m_nBound) continue;
        if (e->GetType() == ELEM_LINE) m_picked.push_back(i);
        else list.DeselectAt(i, &sel);
    }
    m_bBusy = 0;
    ToggleFeedback();
    int result = 1;
    if (m_picked.empty()) {
        result = OnPoint(flags, mouse, &m_ptRaw, &m_ptSnap);
    } else {
        m_nStep = 2;
        result = OnPoint(flags, mouse, &m_ptRaw, &m_ptSnap);
        m_bFence = 0;
    }
    RefreshPrompt(1);
    return result;
}

int COpExtendTo::CommitFence() {
    CElemList& list = m_pDoc->m_elemList;
    const CElement* boundary = Boundary();
    m_pDoc->m_undo.BeginUndo(document::UNDO_ENDPOINT2, &m_picked, 1);
    std::vector<CDPoint> points;
    for (int index : m_picked) {
        auto* line = static_cast<CElemLine*>(list.GetAt(index));
        if (!ExtensionIntersections(m_ptFenceStart, m_ptFenceEnd, line, 0, points)) continue;
        const CDPoint c = points[0];
        const CDPoint fixed = PickEndPoint(c, line->m_start, line->m_end, 1);
        const CDPoint moving = PickEndPoint(c, line->m_start, line->m_end, 0);
        if (!boundary || !ExtensionIntersections(fixed, moving, boundary, Mode(), points)) continue;
        line->m_start = fixed;
        line->m_end = points[0];
    }
    m_pDoc->m_undo.EndUndo(1);
    m_pDoc->SetModifiedFlag(1);
    m_bFence = 0;
    // Back to step 1 with the same boundary.
    m_candidates.clear();
    for (int index : m_picked) list.DeselectAt(index, &m_pDoc->m_selection);
    m_picked.clear();
    m_nStep = 1;
    m_pDoc->UpdateAllViews(nullptr);
    return 1;
}

int COpExtendTo::CommitSingle(const CDPoint& p) {
    CElemList& list = m_pDoc->m_elemList;
    NearestCandidate(p, static_cast<int>(m_candidates.size()), m_candidates.data(), m_ptMoving);
    if (!m_picked.empty()) {
        const int index = m_picked[0];
        CElement* e = list.GetAt(index);
        if (e->GetType() == ELEM_LINE) {
            m_pDoc->m_undo.BeginUndo(document::UNDO_ENDPOINT, &m_picked[0], 1);
            auto* line = static_cast<CElemLine*>(e);
            line->m_start = m_ptFixed;
            line->m_end = m_ptMoving;
            m_pDoc->m_undo.EndUndo(1);
        } else if (e->GetType() == ELEM_POLY) {
            m_pDoc->m_undo.BeginUndo(document::UNDO_ENDPOINT, &m_picked[0], 1);
            auto* poly = static_cast<CElemPoly*>(e);
            const int v = PointsIdentical(m_ptFixed, poly->m_pts[1]) ? 0 : poly->GetCount() - 1;
            poly->SetVertex(v, m_ptMoving.x, m_ptMoving.y);
            m_pDoc->m_undo.EndUndo(1);
        }
        m_pDoc->SetModifiedFlag(1);
    }
    m_candidates.clear();
    for (int index : m_picked) list.DeselectAt(index, &m_pDoc->m_selection);
    m_picked.clear();
    m_nStep = 1;
    m_pDoc->UpdateAllViews(nullptr);
    return 1;
}

int COpExtendTo::OnBackStep(unsigned, gdi::Point) {
    if (m_nStep == 0 || !m_pDoc) return 0;
    if (m_nStep == 2) {
        m_candidates.clear();
        for (int index : m_picked) m_pDoc->m_elemList.DeselectAt(index, &m_pDoc->m_selection);
        m_picked.clear();
        m_nStep = 1;
    } else {
        m_nBound = -1;
        m_nBoundKind = -1;
        m_bFence = 0;
        m_pDoc->ClearSelection(0);
        m_nStep = 0;
    }
    m_pDoc->UpdateAllViews(nullptr);
    return 1;
}

int COpExtendTo::OnTrack(unsigned, gdi::Point, CDPoint* raw, CDPoint*) {
    if (m_bFence) m_ptFenceEnd = *raw;
    if (!m_candidates.empty())
        NearestCandidate(*raw, static_cast<int>(m_candidates.size()), m_candidates.data(), m_ptMoving);
    return 1;
}

int COpExtendTo::OnValueEntered() {
    int answer = 0;
    return TypedPointAsClick(&answer) ? answer : 0;
}

}  // namespace tw::tools
