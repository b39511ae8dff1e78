#include "tools/edit/measure_tools.h"

#include <algorithm>
#include <cmath>

#include "dialogs/measure_dialogs.h"
#include "document/sdr_doc.h"
#include "entities/draw_context.h"
#include "entities/elem_basic.h"
#include "tools/manager_services.h"

namespace tw::tools {

namespace {

bool Same(const CDPoint& a, const CDPoint& b) { return a.x == b.x && a.y == b.y; }

long RoundHalfUp(double v) { return static_cast<long>(v + 0.5); }

}  // namespace

void ScaleFraction(double a, double b, int* left, int* right) {
    long l = 10, r = 10;
    if (a < b) r = RoundHalfUp(b / a * 10);
    else l = RoundHalfUp(a / b * 10);
    for (long v = 10; v >= 2; --v)
        if (l % v == 0 && r % v == 0) {
            l /= v;
            r /= v;
            break;
        }
    *left = static_cast<int>(l);
    *right = static_cast<int>(r);
}

// --- COpDistance

std::string COpDistance::GetStepCaption() const { return StepText(m_nStep, {"始点を指定", "終点を指定"}); }
std::string COpDistance::GetStepPrompt() const {
    return StepText(m_nStep, {"始点を指定してください。", "終点を指定してください。"});
}

int COpDistance::DrawFeedback(CDrawContext* ctx) {
    if (m_nStep == 1 && Drawable(ctx)) XorLine(ctx->m_pDC, m_pt[0], m_pt[1]);
    return 1;
}

int COpDistance::OnPoint(unsigned flags, gdi::Point, CDPoint*, CDPoint* snapped) {
    if (m_nStep != 1) {
        m_pt[0] = m_pt[1] = *snapped;
        SetLastPoint(m_pt[0]);
        m_nStep = 1;
        return 1;
    }
    m_pt[1] = *snapped;
    if (!Same(m_pt[0], m_pt[1])) {
        ApplyAngleStep(flags, m_pt[0], m_pt[1], nullptr);
        SetLastPoint(m_pt[1]);
    }
    const double d = Distance(m_pt[0], m_pt[1]);
    ToggleFeedback();  // the line stays up while the result is read
    dialogs::CDlgMeasureDist(d).DoModal();
    ToggleFeedback();
    m_nStep = 0;
    return 1;
}

int COpDistance::OnBackStep(unsigned, gdi::Point) {
    if (m_nStep == 0) return 0;
    m_nStep = 0;
    return 1;
}

int COpDistance::OnTrack(unsigned flags, gdi::Point mouse, CDPoint*, CDPoint* snapped) {
    if (m_nStep != 1) return 0;
    m_pt[1] = *snapped;
    ApplyAngleStep(flags, m_pt[0], m_pt[1], &mouse);
    return 1;
}

int COpDistance::OnValueEntered() { return TypedPointAsClick() ? 1 : 0; }

// --- COpAngle3Pt

std::string COpAngle3Pt::GetStepCaption() const {
    return StepText(m_nStep, {"中心点を指定", "１点目を指定", "２点目を指定"});
}
std::string COpAngle3Pt::GetStepPrompt() const {
    return StepText(m_nStep, {"中心点を指定してください", "１点目を指定してください。", "２点目を指定してください。"});
}

int COpAngle3Pt::DrawFeedback(CDrawContext* ctx) {
    if (m_nStep < 1 || !Drawable(ctx)) return 1;
    const CDPoint& c = m_pt[0];
    XorLine(ctx->m_pDC, c, m_pt[1]);
    if (m_nStep != 2 || Same(m_pt[1], m_pt[2])) return 1;
    XorLine(ctx->m_pDC, c, m_pt[2]);
    const double d1 = Distance(c, m_pt[1]), d2 = Distance(c, m_pt[2]);
    if (d1 <= 0 || d2 <= 0) return 1;
    CElemArc mark;
    ApplyCurrentAttributes(&mark);
    mark.m_center = c;
    mark.m_radius = std::min(d1, d2) / 3;
    mark.m_start = {c.x + (m_pt[1].x - c.x) * mark.m_radius / d1, c.y + (m_pt[1].y - c.y) * mark.m_radius / d1};
    mark.m_end = {c.x + (m_pt[2].x - c.x) * mark.m_radius / d2, c.y + (m_pt[2].y - c.y) * mark.m_radius / d2};
    XorDrawElement(ctx->m_pDC, &mark, gdi::R2_NOTXORPEN, nullptr, 0);
    return 1;
}

int COpAngle3Pt::OnPoint(unsigned, gdi::Point, CDPoint*, CDPoint* snapped) {
    const CDPoint p = *snapped;
    SetLastPoint(p);
    switch (m_nStep) {
    case 1:
        m_pt[1] = m_pt[2] = p;
        m_nStep = 2;
        return 1;
    case 2: {
        m_pt[2] = p;
        const double angle = ArcSweepAngle(m_pt[0], m_pt[2], m_pt[1]);
        ToggleFeedback();
        dialogs::CDlgMeasureAngle(angle).DoModal();
        ToggleFeedback();
        m_nStep = 0;
        return 1;
    }
    default:
        m_pt[0] = m_pt[1] = p;
        m_nStep = 1;
        return 1;
    }
}

int COpAngle3Pt::OnBackStep(unsigned, gdi::Point) {
    if (m_nStep <= 0) return 0;
    --m_nStep;
    if (m_pView && m_nStep <= 2) {
        gdi::Point at;
        m_pView->DocToClient(m_pt[m_nStep], at);
        m_pView->WarpCursor(at.x, at.y, nullptr);
    }
    return 1;
}

int COpAngle3Pt::OnTrack(unsigned, gdi::Point, CDPoint*, CDPoint* snapped) {
    if (m_nStep < 1 || m_nStep > 2) return 0;
    m_pt[m_nStep] = *snapped;
    return 1;
}

int COpAngle3Pt::OnValueEntered() { return TypedPointAsClick() ? 1 : 0; }

// --- COpMeasureScale

std::string COpMeasureScale::GetStepCaption() const {
    return m_nStep == 1 ? "測定点１を指定" : m_nStep == 2 ? "測定点２を指定" : "";
}
std::string COpMeasureScale::GetStepPrompt() const {
    return m_nStep == 1 ? "測定点１を指定してください。" : "測定点２を指定してください。";
}

int COpMeasureScale::DrawFeedback(CDrawContext* ctx) {
    if (m_nStep == 2 && Drawable(ctx)) XorLine(ctx->m_pDC, m_pt[0], m_pt[1]);
    return 1;
}

int COpMeasureScale::OnPoint(unsigned flags, gdi::Point, CDPoint*, CDPoint* snapped) {
    if (m_nStep != 2) {
        m_pt[0] = m_pt[1] = *snapped;
        m_nStep = 2;
        return 1;
    }
    // A second point on the first measures nothing: no scale follows from it.
    if (Same(*snapped, m_pt[0])) return 1;
    m_pt[1] = *snapped;
    ApplyAngleStep(flags, m_pt[0], m_pt[1], nullptr);
    const double d = Distance(m_pt[0], m_pt[1]);
    if (!(d > 0)) return 1;
    ToggleFeedback();
    dialogs::CDlgScaleMeasure measure(d);
    const int answer = measure.DoModal();
    ToggleFeedback();
    if (answer != dialogs::CDlgScaleMeasure::kOk) {
        m_nStep = 1;
        return 1;
    }
    m_nStep = 0;
    int left = 1, right = 1;
    ScaleFraction(measure.m_dMeasured, measure.m_dReal, &left, &right);
    const double proposal[2] = {static_cast<double>(left), static_cast<double>(right)};
    ShowScaleDialog(proposal);
    return 1;
}

void COpMeasureScale::ShowScaleDialog(const double* proposal) {
    ManagerHost& host = GetManagerHost();
    if (m_pDoc && host.RunScaleDialog(*m_pDoc, proposal)) {
        m_nStep = 1;
        return;
    }
    int id = kCmdObjectSelect;
    if (!proposal && m_pDoc) {
        const int current = m_pDoc->Tools().GetCurCommandId();
        if (current != 0 && current != 33613) id = current;
    }
    host.PostCommand(id);
}

int COpMeasureScale::OnBackStep(unsigned, gdi::Point) {
    if (m_nStep == 2) m_nStep = 1;
    else if (m_nStep == 1) ShowScaleDialog(nullptr);
    else m_nStep = 1;
    return 1;
}

int COpMeasureScale::OnTrack(unsigned flags, gdi::Point mouse, CDPoint*, CDPoint* snapped) {
    if (m_nStep != 2) return 0;
    m_pt[1] = *snapped;
    if (!Same(m_pt[1], m_pt[0])) ApplyAngleStep(flags, m_pt[0], m_pt[1], &mouse);
    return 1;
}

int COpMeasureScale::OnValueEntered() { return TypedPointAsClick() ? 1 : 0; }

}  // namespace tw::tools
