/*
 * Draws a whole ellipse from three picks, or an elliptical arc from five, as a state machine on
 * m_nStep. The first two picks are the ends of one axis, the third sets the other semi-axis by its
 * distance from that axis, and for an arc two more give its ends. Moves and picks run through the
 * same shape helpers into m_oval, so the rubber band shows what a pick would add. The arc is
 * derived from m_oval, which must therefore be complete before the start and end are taken. The
 * last pick adds the element and returns to step 0, ready for another.
 */
#include "tools/draw/ellipse_tools.h"

#include <cmath>
#include <numbers>
#include <utility>

#include "document/undo_records.h"
#include "entities/draw_context.h"
#include "entities/elem_basic.h"
#include "entities/feet.h"
#include "entities/intersect_elements.h"
#include "entities/pen_palette.h"
#include "geometry/circle_solvers.h"
#include "geometry/lines.h"
#include "tools/draw/circle_tools.h"
#include "tools/tool_services.h"

namespace tw::tools {

namespace {

// Exact, with no tolerance: points a hair apart count as different, and the length computed from
// them can still be tiny.
bool Same(const CDPoint& a, const CDPoint& b) { return a.x == b.x && a.y == b.y; }

// The point of the ellipse on the ray from its centre through pick, the
// intersection nearest pick; false when the ray finds none.
bool OnRay(const CElemOval& oval, const CDPoint& pick, CDPoint& out) {
    // On failure out is left as it was; ComputeArc relies on this to keep the end it stored
    // beforehand.
    CElemLine ray;
    ray.m_start = oval.m_center;
    ray.m_end = pick;
    unsigned short count = 0;
    CDPoint found[4];
    if (!IntersectElements(&ray, &oval, &count, found, 0) || count == 0) return false;
    NearestCandidate(pick, count, found, out);
    return true;
}

}  // namespace

// --- shared

CEllipseToolBase::CEllipseToolBase() {
    m_oval.m_rx = 100.0;
    m_oval.m_ry = 50.0;
    m_oval.m_rotation = 0.0;
}

int CEllipseToolBase::Begin(document::CSdrDoc* doc, int commandId) {
    m_pDoc = doc;
    ApplyCurrentAttributes(&m_oval);
    return VCZOperate::Begin(doc, commandId);
}

// Returns to the previous step and puts the cursor on the point now to be chosen again: from step
// 2 it goes to m_pts[1]. At step 0 there is nothing to take back, and the result is 0.
int CEllipseToolBase::OnBackStep(unsigned, gdi::Point) {
    if (m_nStep <= 0) return 0;
    --m_nStep;
    if (m_pView) {
        gdi::Point at;
        m_pView->DocToClient(m_pts[m_nStep], at);
        m_pView->WarpCursor(at.x, at.y, nullptr);
    }
    return 1;
}

// p is both input and result: the angle step may move it, so callers store p afterwards. Ends
// (0,0) and (200,0) give centre (100,0) and m_rx 100. m_ry becomes 0, which keeps DrawOval from
// drawing an ellipse until SecondAxis succeeds. A p equal to the first point leaves m_oval
// untouched.
bool CEllipseToolBase::FirstAxis(unsigned flags, CDPoint& p, const gdi::Point* mouse) {
    ApplyAngleStep(flags, m_pts[0], p, mouse);
    if (Same(p, m_pts[0])) return false;
    m_oval.m_rotation = DirectionAngle(m_pts[0], p);
    m_oval.m_center = {(m_pts[0].x + p.x) / 2, (m_pts[0].y + p.y) / 2};
    m_oval.m_rx = Distance(m_pts[0], p) / 2;
    m_oval.m_ry = 0.0;
    return true;
}

// Only the distance from the axis line counts, not where along it p lies: with the axis from (0,0)
// to (200,0), both (100,50) and (30,50) give m_ry 50. A point on the line is refused and the
// former m_ry stays.
bool CEllipseToolBase::SecondAxis(const CDPoint& p) {
    if (Same(p, m_pts[0]) || Same(p, m_pts[1])) return false;
    CDPoint foot;
    const double b = PointLineDistance(m_pts[0], m_pts[1], p, foot);
    if (!(b > 0)) return false;
    m_oval.m_ry = b;
    return true;
}

// Sends typed coordinates through the derived tool's OnPoint, so they meet the same checks as a
// pick. Bad input is reported and the step stays.
int CEllipseToolBase::TypedPoint() {
    CDPoint p;
    if (const int code = ReadPointInput(&p)) {
        ShowInputError(code);
        return 0;
    }
    CDPoint raw = p, snapped = p;
    return OnPoint(0, {0, 0}, &raw, &snapped);
}

void CEllipseToolBase::DrawOval(CDrawContext* ctx) {
    if (m_nStep == 1) XorLine(ctx->m_pDC, m_pts[0], m_pts[1]);
    else if (m_oval.m_rx > 0 && m_oval.m_ry > 0) XorDrawElement(ctx->m_pDC, &m_oval, gdi::R2_NOTXORPEN, nullptr, 0);
}

// --- COpEllipse3Pt

std::string COpEllipse3Pt::GetStepCaption() const {
    return StepEntry(m_nStep, {"1点目を指定", "2点目を指定", "形状決定点を指定"});
}
std::string COpEllipse3Pt::GetStepPrompt() const {
    return StepEntry(m_nStep, {"1点目を指定してください。", "2点目を指定してください。", "形状決定点を指定してください。"});
}

int COpEllipse3Pt::DrawFeedback(CDrawContext* ctx) {
    if (m_nStep > 0 && Drawable(ctx)) DrawOval(ctx);
    return 1;
}

int COpEllipse3Pt::OnPoint(unsigned flags, gdi::Point, CDPoint*, CDPoint* snapped) {
    CDPoint p = *snapped;
    switch (m_nStep) {
    case 0:
        // Both ends start equal, so the rubber line has no length until the cursor moves.
        m_pts[0] = m_pts[1] = p;
        SetLastPoint(p);
        m_nStep = 1;
        return 1;
    case 1:
        if (!FirstAxis(flags, p, nullptr)) return 0;
        m_pts[1] = m_pts[2] = p;
        SetLastPoint(p);
        m_nStep = 2;
        return 1;
    default:
        if (!SecondAxis(p)) return 0;
        m_pts[2] = p;
        SetLastPoint(p);
        // Taken again here, so the ellipse gets the attributes current at the last pick rather
        // than those at Begin.
        ApplyCurrentAttributes(&m_oval);
        AddElement(&m_oval, 1, document::UNDO_ADD_ENTITY, 0);
        m_nStep = 0;
        return 1;
    }
}

int COpEllipse3Pt::OnTrack(unsigned flags, gdi::Point mouse, CDPoint*, CDPoint* snapped) {
    CDPoint p = *snapped;
    if (m_nStep == 1) {
        if (FirstAxis(flags, p, &mouse)) m_pts[1] = p;
        else m_pts[1] = m_pts[0];
        return 1;
    }
    m_pts[2] = p;
    CDPoint axisEnd = m_pts[1];
    // Redoing the first axis sets m_ry back to 0, so a cursor on the axis line shows no ellipse
    // instead of the last one. The copy keeps m_pts[1] from being changed.
    FirstAxis(0, axisEnd, nullptr);
    SecondAxis(p);
    return 1;
}

// --- COpEllipseArc3Pt

COpEllipseArc3Pt::COpEllipseArc3Pt() {
    m_earc.m_rx = m_oval.m_rx;
    m_earc.m_ry = m_oval.m_ry;
    m_earc.m_rotation = m_oval.m_rotation;
    m_earc.m_direction = 0;
}

int COpEllipseArc3Pt::Begin(document::CSdrDoc* doc, int commandId) {
    m_pDoc = doc;
    ApplyCurrentAttributes(&m_earc);
    return CEllipseToolBase::Begin(doc, commandId);
}

std::string COpEllipseArc3Pt::GetStepCaption() const {
    return StepEntry(m_nStep,
                     {"1点目を指定", "2点目を指定", "形状決定点を指定", "開始点(角)を指定", "終了点(角)を指定"});
}
std::string COpEllipseArc3Pt::GetStepPrompt() const {
    return StepEntry(m_nStep, {"1点目を指定してください。", "2点目を指定してください。", "形状決定点を指定してください。",
                               "弧の開始角を入力、または開始点を指定してください。",
                               "弧の終了角を入力、または終了点を指定してください。"});
}

// Starts from the full turn of m_oval, then replaces each end with the point where the ray from
// the centre through its pick meets the ellipse. The picks need not lie on the curve.
void COpEllipseArc3Pt::ComputeArc() {
    ApplyCurrentAttributes(&m_earc);
    const EArcShape shape = EllipseAsArc(m_oval);
    m_earc.m_center = shape.centre;
    m_earc.m_rx = shape.a;
    m_earc.m_ry = shape.b;
    m_earc.m_rotation = shape.rotation;
    m_earc.m_start = shape.start;
    m_earc.m_end = shape.end;
    m_earc.m_direction = 0;
    // A pick at the centre gives no ray; that end keeps the full turn's.
    OnRay(m_oval, m_pts[3], m_earc.m_start);
    OnRay(m_oval, m_pts[4], m_earc.m_end);
}

int COpEllipseArc3Pt::DrawFeedback(CDrawContext* ctx) {
    if (m_nStep <= 0 || !Drawable(ctx)) return 1;
    // While the end is unset m_earc.m_rx is 0, and the plain ellipse is drawn instead.
    if (m_nStep != 4 || !(m_earc.m_rx > 0 && m_earc.m_ry > 0)) {
        DrawOval(ctx);
        return 1;
    }
    // The ellipse's dots under the arc would make the arc dotted too: the
    // ellipse goes round the rest of the way, and the arc is solid in the
    // rubber band's colour (the feedback colour is the background's, which
    // XOR leaves unseen).
    CElemEArc rest = m_earc;
    std::swap(rest.m_start, rest.m_end);
    XorDrawElement(ctx->m_pDC, &rest, gdi::R2_NOTXORPEN, nullptr, 0);
    const gdi::Pen solid{gdi::PS_SOLID, 0, GetPenPalette().m_xorColor};
    XorDrawElement(ctx->m_pDC, &m_earc, gdi::R2_NOTXORPEN, &solid, 0);
    return 1;
}

int COpEllipseArc3Pt::OnPoint(unsigned flags, gdi::Point, CDPoint*, CDPoint* snapped) {
    CDPoint p = *snapped;
    switch (m_nStep) {
    case 0:
        m_pts[0] = m_pts[1] = p;
        SetLastPoint(p);
        m_nStep = 1;
        return 1;
    case 1: {
        // FirstAxis writes m_oval before the length can be tested, so the old shape is kept to put
        // back if distinct points still give a zero radius.
        const CElemOval before = m_oval;
        if (!FirstAxis(flags, p, nullptr)) return 0;
        if (!(m_oval.m_rx > 0)) {
            m_oval = before;
            return 0;
        }
        m_pts[1] = m_pts[2] = p;
        SetLastPoint(p);
        m_nStep = 2;
        return 1;
    }
    case 2:
        if (!SecondAxis(p)) return 0;
        m_pts[2] = m_pts[3] = p;
        SetLastPoint(p);
        m_nStep = 3;
        return 1;
    case 3:
        m_pts[3] = m_pts[4] = p;
        m_earc.m_rx = 0.0;  // no arc until the next move
        SetLastPoint(p);
        m_nStep = 4;
        return 1;
    default:
        m_pts[4] = p;
        SetLastPoint(p);
        // Computed again from the pick itself, which may differ from the last tracked position or
        // come from typed input with no move before it.
        ComputeArc();
        AddElement(&m_earc, 1, document::UNDO_ADD_ENTITY, 0);
        m_nStep = 0;
        return 1;
    }
}

int COpEllipseArc3Pt::OnTrack(unsigned flags, gdi::Point mouse, CDPoint*, CDPoint* snapped) {
    CDPoint p = *snapped;
    switch (m_nStep) {
    case 1:
        if (FirstAxis(flags, p, &mouse)) m_pts[1] = p;
        else m_pts[1] = m_pts[0];
        return 1;
    case 2:
        m_pts[2] = m_pts[3] = p;
        SecondAxis(p);
        return 1;
    case 3: m_pts[3] = p; return 1;
    // Step 0 lands here too; the arc is computed but DrawFeedback shows nothing at that step.
    default:
        m_pts[4] = p;
        ComputeArc();
        return 1;
    }
}

int COpEllipseArc3Pt::OnValueEntered() {
    if (m_nStep < 3) return TypedPoint();
    double degrees = 0;
    int code = ReadValueInput(&degrees, 1);
    // Written as a negated range so that a NaN is refused as well.
    if (code == kInputOk && !(degrees >= -360 && degrees <= 360)) code = kInputAngle;
    if (code != kInputOk) {
        ShowInputError(code);
        return 0;
    }
    // Counted from the sheet's x axis on the circle of the first semi-axis;
    // the ray through it then finds the ellipse.
    const double t = degrees * std::numbers::pi / 180.0;
    // The minus makes positive angles run towards smaller y. With centre (100,0), m_rx 100, m_ry
    // 50 and no rotation, 90 degrees gives (100,-100), and the ray then meets the ellipse at
    // (100,-50).
    CDPoint p{m_oval.m_center.x + m_oval.m_rx * std::cos(t), m_oval.m_center.y - m_oval.m_rx * std::sin(t)};
    CDPoint raw = p;
    return OnPoint(0, {0, 0}, &raw, &p);
}

}  // namespace tw::tools
