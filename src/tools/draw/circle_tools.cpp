#include "tools/draw/circle_tools.h"

#include <cmath>

#include "document/sdr_doc.h"
#include "document/undo_records.h"
#include "entities/draw_context.h"
#include "geometry/circle_solvers.h"
#include "tools/tool_services.h"

namespace tw::tools {

namespace {

bool Same(const CDPoint& a, const CDPoint& b) { return a.x == b.x && a.y == b.y; }

}  // namespace

const char* StepEntry(int step, std::initializer_list<const char*> table) {
    if (step < 0 || step >= static_cast<int>(table.size())) step = 0;
    return table.begin()[step];
}

// --- the base

int COpCircle::Begin(document::CSdrDoc* doc, int commandId) {
    m_pDoc = doc;
    ApplyCurrentAttributes(&m_circ);
    return VCZOperate::Begin(doc, commandId);
}

int COpCircle::OnPointValueEntered() {
    CDPoint p;
    if (const int code = ReadPointInput(&p)) {
        ShowInputError(code);
        return 0;
    }
    CDPoint raw = p, snapped = p;
    OnPoint(0, {0, 0}, &raw, &snapped);
    return 1;
}

int COpCircle::OnRadiusValueEntered() {
    if (m_nStep != 0) return OnPointValueEntered();
    double r = 0;
    int code = ReadValueInput(&r, 0);
    if (code == kInputOk && !TypedRadiusInRange(r)) code = kInputRadius;
    if (code != kInputOk) {
        ShowInputError(code);
        return 0;
    }
    m_circ.m_radius = r;
    m_nStep = 1;
    return 1;
}

void COpCircle::CompleteCircle(unsigned flags) {
    if ((flags & MK_CONTROL) && m_pDoc) m_pDoc->DoRadiusCenterDialog(m_circ.m_center, m_circ.m_radius);
    // Attributes again: the layer or line style may have changed since the tool began.
    ApplyCurrentAttributes(&m_circ);
    AddElement(&m_circ, 1, document::UNDO_ADD_ENTITY, 0);
}

void COpCircle::DrawCircle(CDrawContext* ctx) {
    if (m_circ.m_radius > 0) XorDrawElement(ctx->m_pDC, &m_circ, gdi::R2_NOTXORPEN, nullptr, 0);
}

void COpCircle::WarpTo(const CDPoint& p) {
    if (!m_pView) return;
    gdi::Point at;
    m_pView->DocToClient(p, at);
    m_pView->WarpCursor(at.x, at.y, nullptr);
}

// --- radius and centre

std::string COpCircleRadiusCenter::GetStepCaption() const { return StepEntry(m_nStep, {"半径を入力", "中心点を指定"}); }
std::string COpCircleRadiusCenter::GetStepPrompt() const {
    return StepEntry(m_nStep, {"半径を入力してください。", "中心点を指定してください。"});
}

int COpCircleRadiusCenter::DrawFeedback(CDrawContext* ctx) {
    if (m_nStep > 0 && Drawable(ctx)) DrawCircle(ctx);
    return 1;
}

int COpCircleRadiusCenter::OnPoint(unsigned flags, gdi::Point, CDPoint*, CDPoint* snapped) {
    if (m_nStep == 0) return 0;  // the radius is typed
    m_circ.m_center = *snapped;
    SetLastPoint(*snapped);
    CompleteCircle(flags);
    return 1;
}

int COpCircleRadiusCenter::OnBackStep(unsigned, gdi::Point) {
    if (m_nStep <= 0) return 0;
    m_nStep = 0;
    return 1;
}

int COpCircleRadiusCenter::OnTrack(unsigned, gdi::Point, CDPoint*, CDPoint* snapped) {
    if (m_nStep == 1) m_circ.m_center = *snapped;
    return 1;
}

// --- centre and point

std::string COpCircleCenterPt::GetStepCaption() const { return StepEntry(m_nStep, {"中心点を指定", "円周上の点を指定"}); }
std::string COpCircleCenterPt::GetStepPrompt() const {
    return StepEntry(m_nStep, {"中心点を指定してください。", "円周上の点を指定してください。"});
}

int COpCircleCenterPt::DrawFeedback(CDrawContext* ctx) {
    if (m_nStep == 1 && Drawable(ctx)) DrawCircle(ctx);
    return 1;
}

int COpCircleCenterPt::OnPoint(unsigned flags, gdi::Point, CDPoint*, CDPoint* snapped) {
    const CDPoint p = *snapped;
    if (m_nStep == 0) {
        m_circ.m_center = p;
        SetLastPoint(p);
        m_nStep = 1;
        return 1;
    }
    const double r = Distance(m_circ.m_center, p);
    if (r == 0) return 0;
    m_circ.m_radius = r;
    SetLastPoint(p);
    CompleteCircle(flags);
    m_circ.m_radius = 0;
    m_nStep = 0;
    return 1;
}

int COpCircleCenterPt::OnBackStep(unsigned, gdi::Point) {
    if (m_nStep <= 0) return 0;
    m_circ.m_radius = 0;
    m_nStep = 0;
    return 1;
}

int COpCircleCenterPt::OnTrack(unsigned, gdi::Point, CDPoint*, CDPoint* snapped) {
    const double r = Distance(m_circ.m_center, *snapped);
    if (m_nStep == 1 && r > 0) m_circ.m_radius = r;
    return 1;
}

// --- two points of a diameter

std::string COpCircle2Pt::GetStepCaption() const {
    return StepEntry(m_nStep, {"円周上の１点目を指定", "円周上の２点目を指定"});
}
std::string COpCircle2Pt::GetStepPrompt() const {
    return StepEntry(m_nStep, {"円周上の１点目を指定してください。", "円周上の２点目を指定してください。"});
}

void COpCircle2Pt::Compute() {
    m_circ.m_center = {(m_pts[0].x + m_pts[1].x) / 2, (m_pts[0].y + m_pts[1].y) / 2};
    m_circ.m_radius = Distance(m_pts[0], m_pts[1]) / 2;
}

int COpCircle2Pt::DrawFeedback(CDrawContext* ctx) {
    if (m_nStep == 1 && Drawable(ctx)) DrawCircle(ctx);
    return 1;
}

int COpCircle2Pt::OnPoint(unsigned flags, gdi::Point, CDPoint*, CDPoint* snapped) {
    const CDPoint p = *snapped;
    if (m_nStep == 0) {
        m_pts[0] = m_pts[1] = p;
        SetLastPoint(p);
        m_nStep = 1;
        return 1;
    }
    if (Same(p, m_pts[0])) return 0;
    m_pts[1] = p;
    SetLastPoint(p);
    Compute();
    CompleteCircle(flags);
    m_circ.m_radius = 0;
    m_nStep = 0;
    return 1;
}

int COpCircle2Pt::OnBackStep(unsigned, gdi::Point) {
    if (m_nStep <= 0) return 0;
    m_circ.m_radius = 0;
    m_nStep = 0;
    return 1;
}

int COpCircle2Pt::OnTrack(unsigned, gdi::Point, CDPoint*, CDPoint* snapped) {
    if (m_nStep != 1) return 1;
    m_pts[1] = *snapped;
    Compute();
    return 1;
}

// --- three points

std::string COpCircle3Pt::GetStepCaption() const {
    return StepEntry(m_nStep, {"1点目を指定", "2点目を指定", "3点目を指定"});
}
std::string COpCircle3Pt::GetStepPrompt() const {
    return StepEntry(m_nStep, {"円周上点(1点目)を指定してください。", "円周上点(2点目)を指定してください。",
                               "円周上点(3点目)を指定してください。"});
}

int COpCircle3Pt::DrawFeedback(CDrawContext* ctx) {
    if (m_nStep <= 0 || !Drawable(ctx)) return 1;
    if (m_nStep == 1) XorLine(ctx->m_pDC, m_pts[0], m_pts[1]);
    else DrawCircle(ctx);
    return 1;
}

int COpCircle3Pt::OnPoint(unsigned flags, gdi::Point, CDPoint*, CDPoint* snapped) {
    const CDPoint p = *snapped;
    switch (m_nStep) {
    case 0:
        m_pts[0] = m_pts[1] = p;
        SetLastPoint(p);
        m_nStep = 1;
        return 1;
    case 1:
        if (Same(p, m_pts[0])) return 0;
        m_pts[1] = m_pts[2] = p;
        SetLastPoint(p);
        m_nStep = 2;
        return 1;
    default: {
        if (Same(p, m_pts[0]) || Same(p, m_pts[1])) return 0;
        CDPoint centre;
        double r = 0;
        if (!CircleFrom3Points(m_pts[0], m_pts[1], p, centre, r)) return 0;
        m_pts[2] = p;
        m_circ.m_center = centre;
        m_circ.m_radius = r;
        SetLastPoint(p);
        CompleteCircle(flags);
        m_circ.m_radius = 0;
        m_nStep = 0;
        return 1;
    }
    }
}

int COpCircle3Pt::OnBackStep(unsigned, gdi::Point) {
    if (m_nStep <= 0) return 0;
    m_circ.m_radius = 0;
    --m_nStep;
    WarpTo(m_pts[m_nStep]);
    return 1;
}

int COpCircle3Pt::OnTrack(unsigned, gdi::Point, CDPoint*, CDPoint* snapped) {
    const CDPoint p = *snapped;
    if (m_nStep == 1) {
        m_pts[1] = p;
    } else if (m_nStep == 2) {
        m_pts[2] = p;
        if (Same(p, m_pts[0]) || Same(p, m_pts[1])) {
            m_circ.m_radius = 0;
        } else {
            // Collinear: the last circle that could be found stays.
            CDPoint centre;
            double r = 0;
            if (CircleFrom3Points(m_pts[0], m_pts[1], p, centre, r)) {
                m_circ.m_center = centre;
                m_circ.m_radius = r;
            }
        }
    }
    return 1;
}

// --- typed radius and two points

std::string COpCircleRadius2Pt::GetStepCaption() const {
    return StepEntry(m_nStep, {"半径を入力", "1点目を指定", "2点目を指定"});
}
std::string COpCircleRadius2Pt::GetStepPrompt() const {
    return StepEntry(m_nStep, {"半径を入力してください。", "円周上点(1点目)を指定してください。",
                               "円周上点(2点目)を指定してください。"});
}

int COpCircleRadius2Pt::DrawFeedback(CDrawContext* ctx) {
    if (m_nStep >= 2 && Drawable(ctx) && !Same(m_pts[0], m_pts[1])) DrawCircle(ctx);
    return 1;
}

int COpCircleRadius2Pt::OnPoint(unsigned flags, gdi::Point, CDPoint*, CDPoint* snapped) {
    const CDPoint p = *snapped;
    if (m_nStep == 0) return 0;  // the radius is typed
    if (m_nStep == 1) {
        m_pts[0] = m_pts[1] = p;
        SetLastPoint(p);
        m_nStep = 2;
        return 1;
    }
    if (m_circ.m_radius < Distance(m_pts[0], p) / 2) return 0;
    CDPoint centre;
    if (!CentreFrom2PointsRadius(m_circ.m_radius, m_pts[0], p, centre)) return 0;
    m_pts[1] = p;
    m_circ.m_center = centre;
    SetLastPoint(p);
    CompleteCircle(flags);
    m_nStep = 1;
    return 1;
}

int COpCircleRadius2Pt::OnBackStep(unsigned, gdi::Point) {
    if (m_nStep <= 0) return 0;
    --m_nStep;
    WarpTo(m_pts[m_nStep]);
    return 1;
}

int COpCircleRadius2Pt::OnTrack(unsigned, gdi::Point, CDPoint*, CDPoint* snapped) {
    const CDPoint p = *snapped;
    if (m_nStep == 1) {
        m_pts[0] = p;
    } else if (m_nStep == 2) {
        m_pts[1] = p;
        CDPoint centre;
        if (m_circ.m_radius >= Distance(m_pts[0], p) / 2 && CentreFrom2PointsRadius(m_circ.m_radius, m_pts[0], p, centre))
            m_circ.m_center = centre;
    }
    return 1;
}

}  // namespace tw::tools
