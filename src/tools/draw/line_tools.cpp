#include "tools/draw/line_tools.h"

#include <vector>

#include "document/sdr_doc.h"
#include "document/undo_records.h"
#include "entities/circle_tangent_solvers.h"
#include "entities/draw_context.h"
#include "entities/elem_guide.h"
#include "entities/elem_poly.h"
#include "entities/tangent_line.h"
#include "geometry/circle_solvers.h"
#include "geometry/lines.h"

namespace tw::tools {

namespace {

// A step beyond the table shows its first entry.
std::string StepText(int step, const char* first, const char* second) { return step == 1 ? second : first; }

bool Same(const CDPoint& a, const CDPoint& b) { return a.x == b.x && a.y == b.y; }

// The kinds the two-tangent line cannot touch.
bool IsStraight(const CElement* e) {
    const int type = e->GetType();
    return type == ELEM_LINE || type == ELEM_POLY || type == ELEM_CLINE;
}

bool IsCurve(const CElement* e) {
    const int type = e->GetType();
    return type == ELEM_CIRCLE || type == ELEM_ARC || type == ELEM_OVAL || type == ELEM_EARC;
}

CDPoint Foot(const CDPoint& p, const CDPoint& a, const CDPoint& b) {
    CDPoint foot;
    PointLineDistance(a, b, p, foot);
    return foot;
}

// Where a line from s may end on o: tangent points of curves, feet of the
// perpendiculars on straight kinds; cursor chooses among curve tangents.
std::vector<CDPoint> TangentEnds(const CDPoint& s, const CDPoint& cursor, const CElement* o) {
    switch (o->GetType()) {
    case ELEM_CIRCLE: {
        const auto* c = static_cast<const CElemCirc*>(o);
        return TangentPointsToCircle(s, c->m_radius, c->m_center);
    }
    case ELEM_ARC: {
        const auto* a = static_cast<const CElemArc*>(o);
        return TangentPointsToCircle(s, a->m_radius, a->m_center);
    }
    case ELEM_LINE: {
        const auto* l = static_cast<const CElemLine*>(o);
        return {Foot(s, l->m_start, l->m_end)};
    }
    case ELEM_CLINE: {
        const auto* g = static_cast<const CElemCLine*>(o);
        return {Foot(s, g->m_p1, g->m_p2)};
    }
    case ELEM_POLY: {
        const auto* poly = static_cast<const CElemPoly*>(o);
        const std::vector<CDPoint>& v = poly->m_pts;
        std::vector<CDPoint> feet;
        for (std::size_t i = 0; i + 1 < v.size(); ++i) feet.push_back(Foot(s, v[i], v[i + 1]));
        if (!poly->IsOpen() && v.size() > 1) feet.push_back(Foot(s, v.back(), v.front()));
        return feet;
    }
    case ELEM_OVAL:
    case ELEM_EARC: return TangentPointsToEllipse(s, cursor, o);
    default: return {};
    }
}

}  // namespace

// --- shared

int CLineToolBase::Begin(document::CSdrDoc* doc, int commandId) {
    m_pDoc = doc;
    ApplyCurrentAttributes(&m_line);
    return VCZOperate::Begin(doc, commandId);
}

int CLineToolBase::OnBackStep(unsigned, gdi::Point) {
    if (m_nStep <= 0) return 0;
    m_nStep = 0;
    ClearPicks();
    return 1;
}

int CLineToolBase::OnValueEntered() {
    CDPoint p;
    if (const int code = ReadPointInput(&p)) {
        ShowInputError(code);
        return 0;
    }
    CDPoint raw = p, snapped = p;
    OnPoint(0, {0, 0}, &raw, &snapped);
    return 1;
}

int CLineToolBase::AddLine() {
    // Attributes again: the layer or line style may have changed since the last line.
    ApplyCurrentAttributes(&m_line);
    const int result = AddElement(&m_line, 1, document::UNDO_ADD_ENTITY, 0);
    SetLastPoint(m_line.m_end);
    return result;
}

// --- COpLine

std::string COpLine::GetToolName() const { return GetCommandId() == kCmdSingleLine ? "単直線" : "連続直線"; }
std::string COpLine::GetStepCaption() const { return StepText(m_nStep, "始点を指定", "終点を指定"); }
std::string COpLine::GetStepPrompt() const {
    return StepText(m_nStep, "始点を指定してください。", "終点を指定してください。");
}

int COpLine::DrawFeedback(CDrawContext* ctx) {
    if (m_nStep <= 0 || !Drawable(ctx)) return 1;
    XorDrawElement(ctx->m_pDC, &m_line, gdi::R2_NOTXORPEN, nullptr, 0);
    return 1;
}

int COpLine::OnPoint(unsigned flags, gdi::Point, CDPoint*, CDPoint* snapped) {
    const CDPoint p = *snapped;
    if (m_nStep == 0) {
        m_line.m_start = m_line.m_end = p;
        SetLastPoint(p);
        m_nStep = 1;
        return 1;
    }
    m_line.m_end = p;
    if (Same(m_line.m_end, m_line.m_start)) return 1;
    ApplyAngleStep(flags, m_line.m_start, m_line.m_end, nullptr);
    AddLine();
    if (GetCommandId() == kCmdContinuousLine) m_line.m_start = m_line.m_end;
    else m_nStep = 0;
    return 1;
}

int COpLine::OnTrack(unsigned flags, gdi::Point mouse, CDPoint*, CDPoint* snapped) {
    m_line.m_end = *snapped;
    ApplyAngleStep(flags, m_line.m_start, m_line.m_end, &mouse);
    return 1;
}

// --- COpLinePtTan

std::string COpLinePtTan::GetToolName() const { return "点と接物直線"; }
std::string COpLinePtTan::GetStepCaption() const { return StepText(m_nStep, "始点を指定", "接物を指定"); }
std::string COpLinePtTan::GetStepPrompt() const {
    return StepText(m_nStep, "始点を指定してください。", "接物を指定してください。");
}

CElement* COpLinePtTan::Picked() { return m_pDoc ? m_pick.Get(m_pDoc->m_elemList) : nullptr; }

int COpLinePtTan::DrawFeedback(CDrawContext* ctx) {
    if (m_nStep <= 0 || !Drawable(ctx)) return 1;
    XorDrawElement(ctx->m_pDC, &m_line, gdi::R2_NOTXORPEN, nullptr, 0);
    if (CElement* o = Picked()) XorElement(ctx->m_pDC, o, -1, 0);
    return 1;
}

bool COpLinePtTan::TouchNearest(CDPoint& end) {
    m_pick.Clear();
    CElement* o = PickTouchObject(end, nullptr);
    if (!o) return false;
    if (IsCurve(o) && o->ContainsPoint(m_line.m_start, 0.0)) return false;
    m_pick.Hold(m_pDoc->m_elemList, o);
    const std::vector<CDPoint> ends = TangentEnds(m_line.m_start, end, o);
    if (!ends.empty()) NearestCandidate(end, static_cast<int>(ends.size()), ends.data(), end);
    return true;
}

int COpLinePtTan::OnPoint(unsigned flags, gdi::Point, CDPoint*, CDPoint* snapped) {
    const CDPoint p = *snapped;
    if (m_nStep == 0) {
        m_line.m_start = m_line.m_end = p;
        SetLastPoint(p);
        m_nStep = 1;
        return 1;
    }
    // A refused click changes nothing the user sees: end and pick come back.
    const CDPoint shownEnd = m_line.m_end;
    const CPickHandle shownPick = m_pick;
    m_line.m_end = p;
    if (Same(m_line.m_end, m_line.m_start)) return 1;
    ApplyAngleStep(flags, m_line.m_start, m_line.m_end, nullptr);
    if (!TouchNearest(m_line.m_end)) {
        m_line.m_end = shownEnd;
        m_pick = shownPick;
        return 0;
    }
    AddLine();
    m_nStep = 0;
    m_pick.Clear();
    return 1;
}

int COpLinePtTan::OnTrack(unsigned flags, gdi::Point mouse, CDPoint*, CDPoint* snapped) {
    m_line.m_end = *snapped;
    ApplyAngleStep(flags, m_line.m_start, m_line.m_end, &mouse);
    TouchNearest(m_line.m_end);
    return 1;
}

// --- COpLine2Tan

std::string COpLine2Tan::GetToolName() const { return "2接物直線"; }
std::string COpLine2Tan::GetStepCaption() const { return StepText(m_nStep, "1番目の接物を指定", "2番目の接物を指定"); }
std::string COpLine2Tan::GetStepPrompt() const {
    return StepText(m_nStep, "接物1を指定してください。", "接物2を指定してください。");
}

CElement* COpLine2Tan::FirstObject() { return m_pDoc ? m_first.Get(m_pDoc->m_elemList) : nullptr; }
CElement* COpLine2Tan::SecondObject() { return m_pDoc ? m_second.Get(m_pDoc->m_elemList) : nullptr; }

int COpLine2Tan::DrawFeedback(CDrawContext* ctx) {
    if (m_nStep <= 0 || !Drawable(ctx)) return 1;
    if (CElement* first = FirstObject()) XorElement(ctx->m_pDC, first, -1, 0);
    XorDrawElement(ctx->m_pDC, &m_line, gdi::R2_NOTXORPEN, nullptr, 0);
    if (CElement* second = SecondObject(); second && !IsStraight(second)) XorElement(ctx->m_pDC, second, -1, 0);
    return 1;
}

int COpLine2Tan::TouchSecond(CDPoint& start, CDPoint& end) {
    CElement* first = FirstObject();
    CDPoint nearest;
    CElement* o = PickTouchObject(end, &nearest);
    if (o) m_second.Hold(m_pDoc->m_elemList, o);
    else m_second.Clear();
    // A first object that went (an undo, a delete) counts as none.
    if (!first || !o || o == first || IsStraight(o)) return 0;
    end = nearest;
    CDPoint touching[2];
    if (GuideTangent(start, end, first, o, touching) != 2) return 2;
    start = touching[0];
    end = touching[1];
    return 1;
}

int COpLine2Tan::OnPoint(unsigned flags, gdi::Point, CDPoint*, CDPoint* snapped) {
    const CDPoint p = *snapped;
    if (m_nStep == 0) {
        CDPoint nearest;
        CElement* o = PickTouchObject(p, &nearest);
        if (!o || IsStraight(o)) return 0;
        m_first.Hold(m_pDoc->m_elemList, o);
        if (!m_first.IsHeld()) return 0;
        m_second.Clear();
        m_line.m_start = m_line.m_end = nearest;
        SetLastPoint(nearest);
        m_nStep = 1;
        return 1;
    }
    // A refused click changes nothing the user sees.
    const CDPoint shownStart = m_line.m_start, shownEnd = m_line.m_end;
    const CPickHandle shownSecond = m_second;
    m_line.m_end = p;
    if (Same(m_line.m_end, m_line.m_start)) return 1;
    ApplyAngleStep(flags, m_line.m_start, m_line.m_end, nullptr);
    CDPoint start = m_line.m_start, end = m_line.m_end;
    if (TouchSecond(start, end) != 1) {
        m_line.m_start = shownStart;
        m_line.m_end = shownEnd;
        m_second = shownSecond;
        return 0;
    }
    m_line.m_start = start;
    m_line.m_end = end;
    AddLine();
    m_nStep = 0;
    ClearPicks();
    return 1;
}

int COpLine2Tan::OnTrack(unsigned flags, gdi::Point mouse, CDPoint*, CDPoint* snapped) {
    m_line.m_end = *snapped;
    ApplyAngleStep(flags, m_line.m_start, m_line.m_end, &mouse);
    CDPoint start = m_line.m_start, end = m_line.m_end;
    const int touched = TouchSecond(start, end);
    if (touched == 0) return 0;
    if (touched == 1) m_line.m_start = start;
    m_line.m_end = end;
    return 1;
}

}  // namespace tw::tools
