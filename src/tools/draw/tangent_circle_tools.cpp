/*
 * Turns a series of clicks into a circle that touches picked objects. Each tool counts its inputs
 * in m_nStep, keeps points in m_pts and objects in m_picks, and writes the solved result to
 * m_circ. OnTrack follows the cursor and solves ahead of the last click, DrawFeedback draws that
 * state, and OnPoint solves again for the click before it calls CompleteCircle, lets the objects
 * go and resets the step. The tools with a typed radius go back to step 1 and keep it; the others
 * go back to step 0 with the radius zeroed. A refused click returns 0 and leaves the step as it
 * was.
 */
#include "tools/draw/tangent_circle_tools.h"

#include <vector>

#include "entities/draw_context.h"
#include "geometry/circle_solvers.h"

namespace tw::tools {

namespace {

// Exact comparison without a tolerance. That is enough to refuse a repeated snapped point and to
// recognise a slot that was set equal to another on purpose.
bool Same(const CDPoint& a, const CDPoint& b) { return a.x == b.x && a.y == b.y; }

// Which object each step's back step lets go from: the step reached indexes
// the first object cleared.
constexpr int kClearAllBelowStep2[] = {0, 0};
// Going back from step 2 to 1 reads entry 1 and clears from object 1, so the first object stays
// held; going from 1 to 0 clears from object 0.
constexpr int kClearOwnObject[] = {0, 1};

}  // namespace

// The step is lowered before it serves as an index, so with steps 0 to 2 the table is read only at
// 0 or 1 and two entries are enough. At step 0 nothing changes.
int CTangentCircleTool::StepBack(const int* firstObjectOfStep) {
    if (m_nStep <= 0) return 0;
    --m_nStep;
    m_picks.ClearFrom(firstObjectOfStep[m_nStep]);
    WarpTo(m_pts[m_nStep]);
    return 1;
}

// --- centre and object

std::string COpCircleCenterTan::GetStepCaption() const { return StepEntry(m_nStep, {"中心点を指定", "接物を指定"}); }
std::string COpCircleCenterTan::GetStepPrompt() const {
    return StepEntry(m_nStep, {"中心点を指定してください。", "接物を指定してください。"});
}

// Picks into object slot 0 and measures to the chosen contact: centre (0, 0) and contact (3, 4)
// give radius 5. The radius is zeroed first, so a failed pick, which yields an empty candidate
// list, cannot leave the radius of an earlier cursor position.
int COpCircleCenterTan::FindTangentRadius(const CDPoint& p) {
    m_circ.m_radius = 0;
    const CElement* o = m_picks.Pick(*this, 0, p, nullptr);
    const std::vector<CDPoint> candidates = CentreContactCandidates(m_pts[0], o);
    if (candidates.empty()) return 0;
    CDPoint contact;
    NearestCandidate(p, static_cast<int>(candidates.size()), candidates.data(), contact);
    m_circ.m_center = m_pts[0];
    m_circ.m_radius = Distance(m_pts[0], contact);
    m_pts[1] = contact;
    return 1;
}

int COpCircleCenterTan::DrawFeedback(CDrawContext* ctx) {
    if (m_nStep != 1 || !Object(0) || !Drawable(ctx)) return 1;
    m_picks.Highlight(*this, ctx->m_pDC, 0, 1);
    DrawCircle(ctx);
    return 1;
}

int COpCircleCenterTan::OnPoint(unsigned, gdi::Point, CDPoint*, CDPoint* snapped) {
    const CDPoint p = *snapped;
    if (m_nStep == 0) {
        m_pts[0] = m_pts[1] = m_circ.m_center = p;
        SetLastPoint(p);
        m_nStep = 1;
        return 1;
    }
    if (Same(p, m_pts[0])) return 0;
    m_pts[1] = p;
    // A centre that lies on the object can be its own contact, at distance 0, so a successful
    // search still needs a positive radius. The tool then stays at step 1 for another click.
    if (!FindTangentRadius(p) || !(m_circ.m_radius > 0)) {
        m_circ.m_radius = 0;
        return 0;
    }
    SetLastPoint(m_pts[1]);
    // This tool offers no dialog: the circle is added as found.
    CompleteCircle(0);
    m_picks.ClearFrom(0);
    m_circ.m_radius = 0;
    m_nStep = 0;
    return 1;
}

// Step 1 is the only step to come back from, so this goes straight to step 0 without StepBack, and
// the cursor is not moved.
int COpCircleCenterTan::OnBackStep(unsigned, gdi::Point) {
    if (m_nStep <= 0) return 0;
    m_circ.m_radius = 0;
    m_picks.ClearFrom(0);
    m_nStep = 0;
    return 1;
}

int COpCircleCenterTan::OnTrack(unsigned, gdi::Point, CDPoint*, CDPoint* snapped) {
    if (m_nStep != 1) return 1;
    m_pts[1] = *snapped;
    FindTangentRadius(*snapped);
    return 1;
}

// --- typed radius, an object and a point

std::string COpCircleRadiusTanPt::GetStepCaption() const {
    return StepEntry(m_nStep, {"半径を入力", "接物を指定", "円周上の点を指定"});
}
std::string COpCircleRadiusTanPt::GetStepPrompt() const {
    return StepEntry(m_nStep, {"半径を入力してください。", "接物を指定してください。", "円周上の点を指定してください。"});
}

// The typed radius must survive a failed solve, so m_circ is left untouched and the callers mark
// the failure by setting slot 1 equal to slot 0, which DrawFeedback reads as no circle. The radius
// is tested here because SolveRadiusPointTangent does not test it.
int COpCircleRadiusTanPt::SolveTangentCircle() {
    const CElement* o = Object(0);
    if (!o || !(m_circ.m_radius > 0)) return 0;
    CDPoint centre;
    if (!SolveRadiusPointTangent(m_circ.m_radius, m_pts[0], m_pts[1], o, centre)) return 0;
    m_circ.m_center = centre;
    return 1;
}

int COpCircleRadiusTanPt::DrawFeedback(CDrawContext* ctx) {
    if (m_nStep < 2 || !Drawable(ctx)) return 1;
    m_picks.Highlight(*this, ctx->m_pDC, 0, 1);
    if (!Same(m_pts[1], m_pts[0])) DrawCircle(ctx);
    return 1;
}

int COpCircleRadiusTanPt::OnPoint(unsigned flags, gdi::Point, CDPoint*, CDPoint* snapped) {
    const CDPoint p = *snapped;
    if (m_nStep == 0) return 0;  // the radius is typed
    if (m_nStep == 1) {
        CDPoint q;
        if (!m_picks.Pick(*this, 0, p, &q)) return 0;
        // Slot 0 takes the point that Pick found for the object, not the click. Slot 1 starts
        // equal to it, which keeps the circle hidden until a move solves one.
        m_pts[0] = m_pts[1] = q;
        SetLastPoint(q);
        m_nStep = 2;
        return 1;
    }
    if (Same(p, m_pts[0])) return 0;
    m_pts[1] = p;
    if (!SolveTangentCircle()) {
        m_pts[1] = m_pts[0];
        return 0;
    }
    SetLastPoint(p);
    CompleteCircle(flags);
    // The radius is not cleared and the step returns to 1, so the next circle starts with picking
    // an object, without typing the radius again.
    m_picks.ClearFrom(0);
    m_nStep = 1;
    return 1;
}

int COpCircleRadiusTanPt::OnBackStep(unsigned, gdi::Point) { return StepBack(kClearAllBelowStep2); }

int COpCircleRadiusTanPt::OnTrack(unsigned, gdi::Point, CDPoint*, CDPoint* snapped) {
    const CDPoint p = *snapped;
    if (m_nStep == 1) {
        m_pts[0] = p;
    } else if (m_nStep == 2) {
        m_pts[1] = p;
        // A failed solve hides the circle.
        if (!Same(p, m_pts[0]) && !SolveTangentCircle()) m_pts[1] = m_pts[0];
    }
    return 1;
}

// --- typed radius and two objects

std::string COpCircleRadius2Tan::GetStepCaption() const {
    return StepEntry(m_nStep, {"半径を入力", "1番目の接物を指定", "2番目の接物を指定"});
}
std::string COpCircleRadius2Tan::GetStepPrompt() const {
    return StepEntry(m_nStep, {"半径を入力してください。", "接物1を指定してください。", "接物2を指定してください。"});
}

int COpCircleRadius2Tan::SolveTangentCircle() {
    CDPoint centre;
    if (!SolveRadiusTwoTangents(m_circ.m_radius, m_pts[0], m_pts[1], Object(0), Object(1), centre)) return 0;
    m_circ.m_center = centre;
    return 1;
}

int COpCircleRadius2Tan::DrawFeedback(CDrawContext* ctx) {
    if (m_nStep < 1 || !Drawable(ctx)) return 1;
    m_picks.Highlight(*this, ctx->m_pDC, 0, 1);
    if (m_nStep != 2) return 1;
    m_picks.Highlight(*this, ctx->m_pDC, 1, 2);
    if (!Same(m_pts[1], m_pts[0])) DrawCircle(ctx);
    return 1;
}

int COpCircleRadius2Tan::OnPoint(unsigned flags, gdi::Point, CDPoint*, CDPoint* snapped) {
    const CDPoint p = *snapped;
    CDPoint q;
    if (m_nStep == 0) return 0;  // the radius is typed
    if (m_nStep == 1) {
        // Pick refuses an object that another slot holds, so one left in slot 1 could not be
        // chosen as the first object.
        m_picks.ClearFrom(1);
        if (!m_picks.Pick(*this, 0, p, &q)) return 0;
        m_pts[0] = m_pts[1] = q;
        SetLastPoint(q);
        m_nStep = 2;
        return 1;
    }
    if (Same(p, m_pts[0])) return 0;
    if (!m_picks.Pick(*this, 1, p, &q)) {
        m_pts[1] = m_pts[0];
        return 0;
    }
    m_pts[1] = q;
    if (!SolveTangentCircle()) {
        // The object was found but allows no circle of this radius. It is let go while the first
        // one stays, so another second object can be tried at step 2.
        m_picks.Clear(1);
        m_pts[1] = m_pts[0];
        return 0;
    }
    SetLastPoint(q);
    CompleteCircle(flags);
    m_picks.ClearFrom(0);
    m_nStep = 1;
    return 1;
}

int COpCircleRadius2Tan::OnBackStep(unsigned, gdi::Point) { return StepBack(kClearAllBelowStep2); }

int COpCircleRadius2Tan::OnTrack(unsigned, gdi::Point, CDPoint*, CDPoint* snapped) {
    const CDPoint p = *snapped;
    CDPoint q;
    if (m_nStep == 1) {
        // Picking on each move fills object slot 0 before the click, and DrawFeedback highlights
        // it at step 1. Pick writes q only on success, so otherwise the cursor point is used.
        m_pts[0] = m_picks.Pick(*this, 0, p, &q) ? q : p;
    } else if (m_nStep == 2) {
        m_pts[1] = p;
        if (m_picks.Pick(*this, 1, p, &q)) m_pts[1] = q;
        if (!m_picks.Get(*this, 1) || !SolveTangentCircle()) m_pts[1] = m_pts[0];
    }
    return 1;
}

// --- two points and an object

std::string COpCircle2PtTan::GetStepCaption() const {
    return StepEntry(m_nStep, {"1点目を指定", "2点目を指定", "接物を指定"});
}
std::string COpCircle2PtTan::GetStepPrompt() const {
    return StepEntry(m_nStep, {"円周上点(1点目)を指定してください。", "円周上点(2点目)を指定してください。",
                               "接物を指定してください。"});
}

// Here the radius is a result and not an input, so a failed solve can set it to 0; the equal slots
// of the typed radius tools are not needed.
int COpCircle2PtTan::SolveTangentCircle() {
    CDPoint centre;
    double r = 0;
    if (!SolveTwoPointsTangent(m_pts[0], m_pts[1], m_pts[2], Object(0), centre, r)) {
        m_circ.m_radius = 0;
        return 0;
    }
    m_circ.m_center = centre;
    m_circ.m_radius = r;
    return 1;
}

int COpCircle2PtTan::DrawFeedback(CDrawContext* ctx) {
    if (!Drawable(ctx)) return 1;
    if (m_nStep == 1) {
        XorLine(ctx->m_pDC, m_pts[0], m_pts[1]);
    } else if (m_nStep == 2 && Object(0)) {
        m_picks.Highlight(*this, ctx->m_pDC, 0, 1);
        DrawCircle(ctx);
    }
    return 1;
}

int COpCircle2PtTan::OnPoint(unsigned flags, gdi::Point, CDPoint*, CDPoint* snapped) {
    const CDPoint p = *snapped;
    CDPoint q;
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
    default:
        if (Same(p, m_pts[1]) || Same(p, m_pts[0])) return 0;
        // Zeroed before the pick, so a click that finds no object does not keep the circle that
        // OnTrack solved for an earlier cursor position.
        m_circ.m_radius = 0;
        if (!m_picks.Pick(*this, 0, p, &q)) return 0;
        m_pts[2] = q;
        SetLastPoint(q);
        if (!SolveTangentCircle()) return 0;
        CompleteCircle(flags);
        m_picks.ClearFrom(0);
        m_circ.m_radius = 0;
        m_nStep = 0;
        return 1;
    }
}

int COpCircle2PtTan::OnBackStep(unsigned, gdi::Point) {
    if (m_nStep > 0) m_circ.m_radius = 0;
    return StepBack(kClearAllBelowStep2);
}

int COpCircle2PtTan::OnTrack(unsigned, gdi::Point, CDPoint*, CDPoint* snapped) {
    const CDPoint p = *snapped;
    CDPoint q;
    if (m_nStep == 1) {
        m_pts[1] = p;
    } else if (m_nStep == 2) {
        m_pts[2] = p;
        // Each move starts again from radius 0 and solves only when an object is picked, so moving
        // off the object drops its circle.
        m_circ.m_radius = 0;
        if (m_picks.Pick(*this, 0, p, &q)) {
            m_pts[2] = q;
            SolveTangentCircle();
        }
    }
    return 1;
}

// --- two objects and a point

std::string COpCircle2TanPt::GetStepCaption() const {
    return StepEntry(m_nStep, {"1番目の接物を指定", "2番目の接物を指定", "円周上の点を指定"});
}
std::string COpCircle2TanPt::GetStepPrompt() const {
    return StepEntry(m_nStep, {"接物1を指定してください。", "接物2を指定してください。", "円周上点を指定してください。"});
}

// Slots 0 and 1 are the points that Pick found on the two objects. For a polyline they also decide
// which segment the solver sees.
int COpCircle2TanPt::SolveTangentCircle() {
    CDPoint centre;
    double r = 0;
    if (!SolveTwoTangentsPoint(m_pts[0], m_pts[1], m_pts[2], Object(0), Object(1), centre, r)) {
        m_circ.m_radius = 0;
        return 0;
    }
    m_circ.m_center = centre;
    m_circ.m_radius = r;
    return 1;
}

int COpCircle2TanPt::DrawFeedback(CDrawContext* ctx) {
    if (m_nStep < 1 || !Drawable(ctx)) return 1;
    m_picks.Highlight(*this, ctx->m_pDC, 0, 1);
    if (m_nStep != 2) return 1;
    m_picks.Highlight(*this, ctx->m_pDC, 1, 2);
    DrawCircle(ctx);
    return 1;
}

int COpCircle2TanPt::OnPoint(unsigned flags, gdi::Point, CDPoint*, CDPoint* snapped) {
    const CDPoint p = *snapped;
    CDPoint q;
    switch (m_nStep) {
    case 0:
        m_picks.ClearFrom(1);
        if (!m_picks.Pick(*this, 0, p, &q)) return 0;
        m_pts[0] = m_pts[1] = q;
        SetLastPoint(q);
        m_nStep = 1;
        return 1;
    case 1:
        if (Same(p, m_pts[0])) return 0;
        if (!m_picks.Pick(*this, 1, p, &q)) return 0;
        m_pts[1] = m_pts[2] = q;
        SetLastPoint(q);
        m_nStep = 2;
        return 1;
    default: {
        if (Same(p, m_pts[1]) || Same(p, m_pts[0])) return 0;
        m_pts[2] = p;
        if (!SolveTangentCircle()) return 0;
        // A point inside a second circle or arc gives no circle the user means,
        // though the rubber band showed one.
        const CElement* second = Object(1);
        const int type = second ? second->GetType() : 0;
        if ((type == ELEM_CIRCLE || type == ELEM_ARC) && second->ContainsPoint(p, 0.0)) {
            // The solve has already succeeded, so its radius must be zeroed by hand when the point
            // is refused. The step stays 2 and both objects stay held for another point.
            m_circ.m_radius = 0;
            return 0;
        }
        SetLastPoint(p);
        CompleteCircle(flags);
        m_picks.ClearFrom(0);
        m_circ.m_radius = 0;
        m_nStep = 0;
        return 1;
    }
    }
}

int COpCircle2TanPt::OnBackStep(unsigned, gdi::Point) {
    if (m_nStep > 0) m_circ.m_radius = 0;
    return StepBack(kClearOwnObject);
}

int COpCircle2TanPt::OnTrack(unsigned, gdi::Point, CDPoint*, CDPoint* snapped) {
    const CDPoint p = *snapped;
    CDPoint q;
    if (m_nStep == 1) {
        // The second object follows the cursor, since Pick empties slot 1 before each search;
        // OnPoint picks it again at the click.
        m_pts[1] = m_picks.Pick(*this, 1, p, &q) ? q : p;
    } else if (m_nStep == 2) {
        m_pts[2] = p;
        SolveTangentCircle();
    }
    return 1;
}

// --- three objects

std::string COpCircle3Tan::GetStepCaption() const {
    return StepEntry(m_nStep, {"1番目の接物を指定", "2番目の接物を指定", "3番目の接物を指定"});
}
std::string COpCircle3Tan::GetStepPrompt() const {
    return StepEntry(m_nStep, {"接物1を指定してください。", "接物2を指定してください。", "接物3を指定してください。"});
}

int COpCircle3Tan::SolveTangentCircle() {
    CDPoint centre;
    double r = 0;
    if (!SolveThreeTangents(m_pts[0], m_pts[1], m_pts[2], Object(0), Object(1), Object(2), centre, r)) {
        m_circ.m_radius = 0;
        return 0;
    }
    m_circ.m_center = centre;
    m_circ.m_radius = r;
    return 1;
}

int COpCircle3Tan::DrawFeedback(CDrawContext* ctx) {
    if (m_nStep < 1 || !Drawable(ctx)) return 1;
    m_picks.Highlight(*this, ctx->m_pDC, 0, 1);
    if (m_nStep != 2) return 1;
    m_picks.Highlight(*this, ctx->m_pDC, 1, 3);
    DrawCircle(ctx);
    return 1;
}

int COpCircle3Tan::OnPoint(unsigned flags, gdi::Point, CDPoint*, CDPoint* snapped) {
    const CDPoint p = *snapped;
    CDPoint q;
    switch (m_nStep) {
    case 0:
        m_picks.ClearFrom(1);
        if (!m_picks.Pick(*this, 0, p, &q)) return 0;
        m_pts[0] = m_pts[1] = q;
        SetLastPoint(q);
        m_nStep = 1;
        return 1;
    case 1:
        if (Same(p, m_pts[0])) return 0;
        // An object left in slot 2 would make Pick refuse it as the second one.
        m_picks.Clear(2);
        if (!m_picks.Pick(*this, 1, p, &q)) return 0;
        m_pts[1] = m_pts[2] = q;
        SetLastPoint(q);
        m_nStep = 2;
        return 1;
    default:
        if (Same(p, m_pts[1]) || Same(p, m_pts[0])) return 0;
        m_circ.m_radius = 0;
        if (!m_picks.Pick(*this, 2, p, &q)) return 0;
        m_pts[2] = q;
        // A failure leaves the step at 2 with the first two objects held, so only the third click
        // has to be repeated.
        if (!SolveTangentCircle()) return 0;
        SetLastPoint(q);
        CompleteCircle(flags);
        m_picks.ClearFrom(0);
        m_circ.m_radius = 0;
        m_nStep = 0;
        return 1;
    }
}

int COpCircle3Tan::OnBackStep(unsigned, gdi::Point) {
    if (m_nStep > 0) m_circ.m_radius = 0;
    return StepBack(kClearOwnObject);
}

// At step 2 each move picks into slot 2 and solves with all three objects. With no object found,
// or one that slot 0 or 1 already holds, the radius stays 0.
int COpCircle3Tan::OnTrack(unsigned, gdi::Point, CDPoint*, CDPoint* snapped) {
    const CDPoint p = *snapped;
    CDPoint q;
    if (m_nStep == 1) {
        m_pts[1] = m_picks.Pick(*this, 1, p, &q) ? q : p;
    } else if (m_nStep == 2) {
        m_pts[2] = p;
        m_circ.m_radius = 0;
        // The circle is previewed before the third click.
        if (m_picks.Pick(*this, 2, p, &q)) {
            m_pts[2] = q;
            SolveTangentCircle();
        }
    }
    return 1;
}

}  // namespace tw::tools
