#include "tools/draw/arc_tools.h"

#include <cmath>
#include <numbers>
#include <utility>

#include "document/sdr_doc.h"
#include "document/undo_records.h"
#include "entities/draw_context.h"
#include "entities/pen_palette.h"
#include "geometry/circle_solvers.h"
#include "tools/draw/circle_tools.h"
#include "tools/tool_services.h"

namespace tw::tools {

namespace {

bool Same(const CDPoint& a, const CDPoint& b) { return a.x == b.x && a.y == b.y; }

// The captions and prompts of the two angle steps.
constexpr const char* kStartCaption = "開始点(角)を指定";
constexpr const char* kEndCaption = "終了点(角)を指定";
constexpr const char* kStartPrompt = "弧の開始角を入力、または開始点を指定してください。";
constexpr const char* kEndPrompt = "弧の終了角を入力、または終了点を指定してください。";

void WarpTo(ToolView* view, const CDPoint& p) {
    if (!view) return;
    gdi::Point at;
    view->DocToClient(p, at);
    view->WarpCursor(at.x, at.y, nullptr);
}

}  // namespace

double SheetAngle(const CDPoint& c, const CDPoint& p) {
    double a = std::atan2(c.y - p.y, p.x - c.x);
    if (a < 0) a += 2 * std::numbers::pi;
    return a;
}

CDPoint PointAtAngle(const CDPoint& c, double r, double a) { return {c.x + r * std::cos(a), c.y - r * std::sin(a)}; }

// --- the base

int COpArc::Begin(document::CSdrDoc* doc, int commandId) {
    m_pDoc = doc;
    ApplyCurrentAttributes(&m_arc);
    ApplyCurrentAttributes(&m_circ);
    return VCZOperate::Begin(doc, commandId);
}

bool COpArc::SetArcFromCircle(const CDPoint& start, const CDPoint& end) {
    if (m_circ.m_radius == 0 || Same(start, end)) {
        m_arc.m_radius = 0;
        return false;
    }
    m_arc.m_center = m_circ.m_center;
    m_arc.m_radius = m_circ.m_radius;
    m_arc.m_start = PointAtAngle(m_circ.m_center, m_circ.m_radius, SheetAngle(m_circ.m_center, start));
    m_arc.m_end = PointAtAngle(m_circ.m_center, m_circ.m_radius, SheetAngle(m_circ.m_center, end));
    return true;
}

int COpArc::OnArcValueEntered(int n) {
    CDPoint p;
    int code = kInputOk;
    if (m_nStep < n) {
        code = ReadPointInput(&p);
    } else {
        double degrees = 0;
        code = ReadValueInput(&degrees, 1);
        if (code == kInputOk && !(degrees >= -360 && degrees <= 360)) code = kInputAngle;
        if (code == kInputOk) p = PointAtAngle(m_circ.m_center, m_circ.m_radius, degrees * std::numbers::pi / 180);
    }
    if (code != kInputOk) {
        ShowInputError(code);
        return 0;
    }
    CDPoint raw = p, snapped = p;
    OnPoint(0, {0, 0}, &raw, &snapped);
    return 1;
}

int COpArc::OnRadiusValueEntered(int n) {
    if (m_nStep != 0) return OnArcValueEntered(n);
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

int COpArc::AnglePoint(const CDPoint& p) {
    const int s = FirstAngleSlot();
    if (m_nStep == GetDefiningSteps()) {
        m_pts[s] = m_pts[s + 1] = p;
        SetLastPoint(p);
        ++m_nStep;
        return 1;
    }
    m_pts[s + 1] = p;
    if (!SetArcFromCircle(m_pts[s], m_pts[s + 1])) return 0;
    SetLastPoint(p);
    // Attributes again: the layer or line style may have changed since the tool began.
    ApplyCurrentAttributes(&m_arc);
    AddElement(&m_arc, 1, document::UNDO_ADD_ENTITY, 0);
    m_arc.m_radius = 0;
    m_nStep = KeepsRadius() ? 1 : 0;
    return 1;
}

void COpArc::AngleTrack(const CDPoint& p) {
    const int s = FirstAngleSlot();
    if (m_nStep == GetDefiningSteps()) {
        m_pts[s] = m_pts[s + 1] = p;
    } else if (m_nStep == GetDefiningSteps() + 1) {
        m_pts[s + 1] = p;
        SetArcFromCircle(m_pts[s], m_pts[s + 1]);
    }
}

void COpArc::OfferDialog(unsigned flags) {
    if ((flags & MK_CONTROL) && m_pDoc) m_pDoc->DoRadiusCenterDialog(m_circ.m_center, m_circ.m_radius);
}

int COpArc::OnBackStep(unsigned, gdi::Point) {
    if (m_nStep <= 0) return 0;
    --m_nStep;
    // The radius tools fall back to the typed radius without moving the cursor.
    if (!(KeepsRadius() && m_nStep == 0)) WarpTo(m_pView, m_pts[m_nStep]);
    return 1;
}

void COpArc::DrawCircleAndArc(CDrawContext* ctx, bool showCircle) {
    if (m_nStep <= 0 || !Drawable(ctx)) return;
    const bool arc = m_nStep == GetDefiningSteps() + 1 && m_arc.m_radius > 0;
    if (showCircle && m_circ.m_radius > 0) {
        if (arc) {
            // The circle's dots under the arc would make an arc drawn over
            // them dotted too: the circle goes round the rest of the way.
            CElemArc rest = m_arc;
            std::swap(rest.m_start, rest.m_end);
            XorDrawElement(ctx->m_pDC, &rest, gdi::R2_NOTXORPEN, nullptr, 0);
        } else {
            XorDrawElement(ctx->m_pDC, &m_circ, gdi::R2_NOTXORPEN, nullptr, 0);
        }
    }
    // Solid in the rubber band's colour: the feedback colour is the
    // background's, which XOR leaves unseen.
    if (arc) {
        const gdi::Pen solid{gdi::PS_SOLID, 0, GetPenPalette().m_xorColor};
        XorDrawElement(ctx->m_pDC, &m_arc, gdi::R2_NOTXORPEN, &solid, 0);
    }
}

// --- two points of a diameter

std::string COpArc2Pt::GetStepCaption() const {
    return StepEntry(m_nStep, {"1点目を指定", "2点目を指定", kStartCaption, kEndCaption});
}
std::string COpArc2Pt::GetStepPrompt() const {
    return StepEntry(m_nStep, {"円周上点(1点目)を指定してください。", "円周上点(2点目)を指定してください。",
                               kStartPrompt, kEndPrompt});
}

bool COpArc2Pt::Compute() {
    m_circ.m_radius = 0;
    if (Same(m_pts[0], m_pts[1])) return false;
    m_circ.m_center = {(m_pts[0].x + m_pts[1].x) / 2, (m_pts[0].y + m_pts[1].y) / 2};
    m_circ.m_radius = Distance(m_pts[0], m_pts[1]) / 2;
    return true;
}

int COpArc2Pt::DrawFeedback(CDrawContext* ctx) {
    DrawCircleAndArc(ctx, true);
    return 1;
}

int COpArc2Pt::OnPoint(unsigned flags, gdi::Point, CDPoint*, CDPoint* snapped) {
    const CDPoint p = *snapped;
    if (m_nStep == 0) {
        m_pts[0] = m_pts[1] = p;
        SetLastPoint(p);
        m_nStep = 1;
        return 1;
    }
    if (m_nStep == 1) {
        m_pts[1] = m_pts[2] = m_pts[3] = p;
        if (!Compute()) return 0;
        OfferDialog(flags);
        SetLastPoint(p);
        m_nStep = 2;
        return 1;
    }
    return AnglePoint(p);
}

int COpArc2Pt::OnTrack(unsigned flags, gdi::Point, CDPoint*, CDPoint* snapped) {
    CDPoint p = *snapped;
    if (m_nStep == 1) {
        // Ctrl turns the tracked point; the cursor is left where it is.
        ApplyAngleStep(flags, m_pts[0], p, nullptr);
        m_pts[1] = p;
        Compute();
    } else {
        AngleTrack(p);
    }
    return 1;
}

// --- three points

std::string COpArc3Pt::GetStepCaption() const {
    return StepEntry(m_nStep, {"1点目を指定", "2点目を指定", "3点目を指定", kStartCaption, kEndCaption});
}
std::string COpArc3Pt::GetStepPrompt() const {
    return StepEntry(m_nStep, {"円周上点(1点目)を指定してください。", "円周上点(2点目)を指定してください。",
                               "円周上点(3点目)を指定してください。", kStartPrompt, kEndPrompt});
}

bool COpArc3Pt::Compute() {
    m_circ.m_radius = 0;
    if (Same(m_pts[2], m_pts[1]) || Same(m_pts[2], m_pts[0])) return false;
    CDPoint centre;
    double r = 0;
    if (!CircleFrom3Points(m_pts[0], m_pts[1], m_pts[2], centre, r)) return false;
    m_circ.m_center = centre;
    m_circ.m_radius = r;
    return true;
}

int COpArc3Pt::DrawFeedback(CDrawContext* ctx) {
    if (m_nStep == 1 && Drawable(ctx)) XorLine(ctx->m_pDC, m_pts[0], m_pts[1]);
    DrawCircleAndArc(ctx, m_nStep >= 2);
    return 1;
}

int COpArc3Pt::OnPoint(unsigned flags, gdi::Point, CDPoint*, CDPoint* snapped) {
    const CDPoint p = *snapped;
    switch (m_nStep) {
    case 0:
        m_pts[0] = m_pts[1] = p;
        SetLastPoint(p);
        m_nStep = 1;
        return 1;
    case 1:
        m_circ.m_radius = 0;
        if (Same(p, m_pts[0])) return 0;
        m_pts[1] = m_pts[2] = p;
        SetLastPoint(p);
        m_nStep = 2;
        return 1;
    case 2:
        m_pts[2] = m_pts[3] = p;
        if (!Compute()) return 0;
        OfferDialog(flags);
        SetLastPoint(p);
        m_nStep = 3;
        return 1;
    default: return AnglePoint(p);
    }
}

int COpArc3Pt::OnTrack(unsigned flags, gdi::Point, CDPoint*, CDPoint* snapped) {
    CDPoint p = *snapped;
    if (m_nStep == 1) {
        ApplyAngleStep(flags, m_pts[0], p, nullptr);
        m_pts[1] = p;
    } else if (m_nStep == 2) {
        m_pts[2] = p;
        Compute();
    } else {
        AngleTrack(p);
    }
    return 1;
}

// --- centre and a point on the circle

std::string COpArcCenterPt::GetStepCaption() const {
    return StepEntry(m_nStep, {"中心点を指定", "円周上の点を指定", kStartCaption, kEndCaption});
}
std::string COpArcCenterPt::GetStepPrompt() const {
    return StepEntry(m_nStep, {"中心点を指定してください。", "円周上の任意点を指定してください。", kStartPrompt,
                               kEndPrompt});
}

bool COpArcCenterPt::Compute() {
    m_circ.m_radius = 0;
    if (Same(m_pts[1], m_pts[0])) return false;
    m_circ.m_center = m_pts[0];
    m_circ.m_radius = Distance(m_pts[0], m_pts[1]);
    return true;
}

int COpArcCenterPt::DrawFeedback(CDrawContext* ctx) {
    DrawCircleAndArc(ctx, true);
    return 1;
}

int COpArcCenterPt::OnPoint(unsigned flags, gdi::Point, CDPoint*, CDPoint* snapped) {
    const CDPoint p = *snapped;
    if (m_nStep == 0) {
        m_pts[0] = m_pts[1] = m_circ.m_center = p;
        m_circ.m_radius = 0;
        SetLastPoint(p);
        m_nStep = 1;
        return 1;
    }
    if (m_nStep == 1) {
        m_pts[1] = p;
        if (!Compute()) return 0;
        OfferDialog(flags);
        SetLastPoint(p);
        m_nStep = 2;
        return 1;
    }
    return AnglePoint(p);
}

int COpArcCenterPt::OnTrack(unsigned flags, gdi::Point, CDPoint*, CDPoint* snapped) {
    CDPoint p = *snapped;
    if (m_nStep == 1) {
        ApplyAngleStep(flags, m_pts[0], p, nullptr);
        m_pts[1] = p;
        Compute();
    } else {
        AngleTrack(p);
    }
    return 1;
}

// --- typed radius and a centre

std::string COpArcRadiusCenter::GetStepCaption() const {
    return StepEntry(m_nStep, {"半径を入力", "中心点を指定", kStartCaption, kEndCaption});
}
std::string COpArcRadiusCenter::GetStepPrompt() const {
    return StepEntry(m_nStep, {"半径を入力してください。", "中心点を指定してください。", kStartPrompt, kEndPrompt});
}

int COpArcRadiusCenter::DrawFeedback(CDrawContext* ctx) {
    DrawCircleAndArc(ctx, true);
    return 1;
}

int COpArcRadiusCenter::OnPoint(unsigned flags, gdi::Point, CDPoint*, CDPoint* snapped) {
    const CDPoint p = *snapped;
    if (m_nStep == 0) return 0;  // the radius is typed
    if (m_nStep == 1) {
        m_pts[0] = m_circ.m_center = p;
        OfferDialog(flags);
        SetLastPoint(p);
        m_nStep = 2;
        return 1;
    }
    return AnglePoint(p);
}

int COpArcRadiusCenter::OnTrack(unsigned, gdi::Point, CDPoint*, CDPoint* snapped) {
    if (m_nStep == 1) m_pts[0] = m_circ.m_center = *snapped;
    else AngleTrack(*snapped);
    return 1;
}

// --- typed radius and two points on the circle

std::string COpArcRadius2Pt::GetStepCaption() const {
    return StepEntry(m_nStep, {"半径を入力", "1点目を指定", "2点目を指定", kStartCaption, kEndCaption});
}
std::string COpArcRadius2Pt::GetStepPrompt() const {
    return StepEntry(m_nStep, {"半径を入力してください。", "円周上点(1点目)を指定してください。",
                               "円周上点(2点目)を指定してください。", kStartPrompt, kEndPrompt});
}

bool COpArcRadius2Pt::Compute() {
    m_bCircleValid = 0;
    const double h = Distance(m_pts[0], m_pts[1]) / 2;
    if (h == 0 || h > m_circ.m_radius) return false;
    CDPoint centre;
    if (!CentreFrom2PointsRadius(m_circ.m_radius, m_pts[0], m_pts[1], centre)) return false;
    m_circ.m_center = centre;
    m_bCircleValid = 1;
    return true;
}

int COpArcRadius2Pt::DrawFeedback(CDrawContext* ctx) {
    DrawCircleAndArc(ctx, m_nStep >= 2 && m_bCircleValid);
    return 1;
}

int COpArcRadius2Pt::OnPoint(unsigned flags, gdi::Point, CDPoint*, CDPoint* snapped) {
    const CDPoint p = *snapped;
    switch (m_nStep) {
    case 0: return 0;  // the radius is typed
    case 1:
        m_pts[0] = m_pts[1] = p;
        m_bCircleValid = 0;
        SetLastPoint(p);
        m_nStep = 2;
        return 1;
    case 2:
        m_pts[1] = m_pts[2] = p;
        if (!Compute()) return 0;
        OfferDialog(flags);
        SetLastPoint(p);
        m_nStep = 3;
        return 1;
    default: {
        const int result = AnglePoint(p);
        if (m_nStep == 1) m_bCircleValid = 0;
        return result;
    }
    }
}

int COpArcRadius2Pt::OnTrack(unsigned, gdi::Point, CDPoint*, CDPoint* snapped) {
    const CDPoint p = *snapped;
    if (m_nStep == 1) {
        m_pts[0] = p;
    } else if (m_nStep == 2) {
        m_pts[1] = p;
        Compute();
    } else {
        AngleTrack(p);
    }
    return 1;
}

// --- two ends and a direction point

int COpArc2PtDir::Begin(document::CSdrDoc* doc, int commandId) {
    m_pDoc = doc;
    ApplyCurrentAttributes(&m_arc);
    m_arc.m_radius = 0;
    return VCZOperate::Begin(doc, commandId);
}

std::string COpArc2PtDir::GetStepCaption() const {
    return StepEntry(m_nStep, {"始点を指定", "終点を指定", "円弧上(方向)点を指定"});
}
std::string COpArc2PtDir::GetStepPrompt() const {
    return StepEntry(m_nStep,
                     {"始点を指定してください。", "終点を指定してください。", "円弧状の(方向)点を指定してください。"});
}

bool COpArc2PtDir::Compute(bool dialog) {
    CDPoint centre;
    double r = 0;
    int status = 0, cw = 0;
    CircleThrough3Points(m_start.x, m_start.y, m_dir.x, m_dir.y, m_end.x, m_end.y, centre, r, status, cw);
    if (status != 0) {
        m_arc.m_radius = 0;
        return false;
    }
    double a1 = SheetAngle(centre, m_start), a2 = SheetAngle(centre, m_end);
    // Counter-clockwise from the arc's start through the direction point.
    if (cw == 0) std::swap(a1, a2);
    if (dialog && m_pDoc) m_pDoc->DoRadiusCenterDialog(centre, r);
    m_arc.m_center = centre;
    m_arc.m_radius = r;
    m_arc.m_start = PointAtAngle(centre, r, a1);
    m_arc.m_end = PointAtAngle(centre, r, a2);
    return true;
}

int COpArc2PtDir::DrawFeedback(CDrawContext* ctx) {
    if (m_nStep <= 0 || !Drawable(ctx)) return 1;
    if (m_nStep == 1 || m_arc.m_radius <= 0) XorLine(ctx->m_pDC, m_start, m_end);
    else XorDrawElement(ctx->m_pDC, &m_arc, gdi::R2_NOTXORPEN, nullptr, 0);
    return 1;
}

int COpArc2PtDir::OnPoint(unsigned flags, gdi::Point, CDPoint*, CDPoint* snapped) {
    CDPoint p = *snapped;
    switch (m_nStep) {
    case 0:
        m_start = m_end = p;
        SetLastPoint(p);
        m_nStep = 1;
        return 1;
    case 1:
        ApplyAngleStep(flags, m_start, p, nullptr);
        if (Distance(m_start, p) < 1e-6) return 0;
        m_end = p;
        SetLastPoint(p);
        m_arc.m_radius = 0;
        m_nStep = 2;
        return 1;
    default:
        m_dir = p;
        if (!Compute((flags & MK_CONTROL) != 0)) return 0;
        SetLastPoint(p);
        ApplyCurrentAttributes(&m_arc);
        AddElement(&m_arc, 1, document::UNDO_ADD_ENTITY, 0);
        m_arc.m_radius = 0;
        m_nStep = 0;
        return 1;
    }
}

int COpArc2PtDir::OnBackStep(unsigned, gdi::Point) {
    if (m_nStep <= 0) return 0;
    --m_nStep;
    if (m_nStep == 1) WarpTo(m_pView, m_end);
    return 1;
}

int COpArc2PtDir::OnTrack(unsigned flags, gdi::Point, CDPoint*, CDPoint* snapped) {
    CDPoint p = *snapped;
    if (m_nStep == 1) {
        ApplyAngleStep(flags, m_start, p, nullptr);
        m_end = p;
    } else if (m_nStep == 2) {
        m_dir = p;
        Compute(false);
    }
    return 1;
}

int COpArc2PtDir::OnValueEntered() {
    CDPoint p;
    if (const int code = ReadPointInput(&p)) {
        ShowInputError(code);
        return 0;
    }
    CDPoint raw = p, snapped = p;
    OnPoint(0, {0, 0}, &raw, &snapped);
    return 1;
}

}  // namespace tw::tools
