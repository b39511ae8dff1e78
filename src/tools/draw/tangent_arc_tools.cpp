/*
 * Constructs circles and arcs that touch picked elements, the circle being fixed by a mix of
 * centre, radius, points and objects. In each tool OnPoint gathers this input step by step, points
 * in m_pts and objects in m_picks, and the last defining click must find a circle or the step does
 * not advance. Two more clicks then set the start and end angles through AnglePointAndClear.
 * OnTrack previews the pick or the circle for DrawFeedback. Where the radius is a result, 0 stands
 * for no circle; where it is typed, m_bCircleValid says so instead.
 */
#include "tools/draw/tangent_arc_tools.h"

#include <vector>

#include "entities/draw_context.h"
#include "geometry/circle_solvers.h"
#include "tools/draw/circle_tools.h"

namespace tw::tools {

namespace {

// Exact comparison, used to refuse a click on a point already taken; points merely close to each
// other pass.
bool Same(const CDPoint& a, const CDPoint& b) { return a.x == b.x && a.y == b.y; }

constexpr const char* kStartCaption = "開始点(角)を指定";
constexpr const char* kEndCaption = "終了点(角)を指定";
constexpr const char* kStartPrompt = "弧の開始角を入力、または開始点を指定してください。";
constexpr const char* kEndPrompt = "弧の終了角を入力、または終了点を指定してください。";

}  // namespace

// --- shared

int CTangentArcTool::OnBackStep(unsigned flags, gdi::Point mouse) {
    // The base class changes m_nStep first, so ClearOnBackTo receives the step gone back to, not
    // the one left. Each tool drops there the picks and results that this step will gather anew.
    if (!COpArc::OnBackStep(flags, mouse)) return 0;
    ClearOnBackTo(m_nStep);
    return 1;
}

int CTangentArcTool::AnglePointAndClear(const CDPoint& p) {
    // Read before AnglePoint, which may change m_nStep. The picks are needed until the end angle
    // is accepted; if AnglePoint refuses it, they stay for another try.
    const bool completing = m_nStep == GetDefiningSteps() + 1;
    const int result = AnglePoint(p);
    if (completing && result) m_picks.ClearFrom(0);
    return result;
}

// --- centre and object

std::string COpArcCenterTan::GetStepCaption() const {
    return StepEntry(m_nStep, {"中心点を指定", "接物を指定", kStartCaption, kEndCaption});
}
std::string COpArcCenterTan::GetStepPrompt() const {
    return StepEntry(m_nStep, {"中心点を指定してください。", "接物を指定してください。", kStartPrompt, kEndPrompt});
}

// The radius is cleared first, so each early return leaves no circle behind. The contact point
// nearest to the cursor is chosen among the candidates, and its distance from the centre is the
// radius: centre (0, 0) and contact (3, 4) give 5.
bool COpArcCenterTan::FindTangentRadius(const CDPoint& p) {
    m_circ.m_radius = 0;
    const CElement* o = m_picks.Pick(*this, 0, p, nullptr);
    const std::vector<CDPoint> candidates = CentreContactCandidates(m_pts[0], o);
    if (candidates.empty()) return false;
    CDPoint contact;
    NearestCandidate(p, static_cast<int>(candidates.size()), candidates.data(), contact);
    const double r = Distance(m_pts[0], contact);
    // Refuses a contact in the centre itself, and NaN too, which a test for r <= 0 would let
    // through.
    if (!(r > 0)) return false;
    m_circ.m_center = m_pts[0];
    m_circ.m_radius = r;
    // Moves the point from the cursor to the contact, so that OnPoint passes the contact on to
    // SetLastPoint.
    m_pts[1] = contact;
    return true;
}

int COpArcCenterTan::DrawFeedback(CDrawContext* ctx) {
    if (m_nStep == 1 && Drawable(ctx)) m_picks.Highlight(*this, ctx->m_pDC, 0, 1);
    DrawCircleAndArc(ctx, true);
    return 1;
}

int COpArcCenterTan::OnPoint(unsigned flags, gdi::Point, CDPoint*, CDPoint* snapped) {
    const CDPoint p = *snapped;
    switch (m_nStep) {
    case 0:
        // The radius of an earlier circle is cleared along with the new centre, so nothing is
        // shown until an object has been found.
        m_pts[0] = m_pts[1] = m_circ.m_center = p;
        m_circ.m_radius = 0;
        SetLastPoint(p);
        m_nStep = 1;
        return 1;
    case 1:
        // A click on the centre gives no direction in which to look for a contact.
        if (Same(p, m_pts[0])) return 0;
        m_pts[1] = m_pts[2] = p;
        if (!FindTangentRadius(p)) return 0;
        OfferDialog(flags);
        SetLastPoint(m_pts[1]);
        m_nStep = 2;
        return 1;
    default: return AnglePointAndClear(p);
    }
}

int COpArcCenterTan::OnTrack(unsigned flags, gdi::Point mouse, CDPoint*, CDPoint* snapped) {
    CDPoint p = *snapped;
    if (m_nStep == 1) {
        ApplyAngleStep(flags, m_pts[0], p, &mouse);
        // The cursor position stands as long as no contact is found; on success FindTangentRadius
        // replaces it by the contact.
        m_pts[1] = p;
        FindTangentRadius(p);
    } else {
        AngleTrack(p);
    }
    return 1;
}

void COpArcCenterTan::ClearOnBackTo(int step) {
    // Going back to step 1 keeps the centre and needs no clearing, as the next pick goes into the
    // same slot. Only step 0 starts over.
    if (step > 0) return;
    m_picks.ClearFrom(0);
    m_circ.m_radius = 0;
}

// --- typed radius, an object and a point

std::string COpArcRadiusTanPt::GetStepCaption() const {
    return StepEntry(m_nStep, {"半径を入力", "接物を指定", "円周上の点を指定", kStartCaption, kEndCaption});
}
std::string COpArcRadiusTanPt::GetStepPrompt() const {
    return StepEntry(m_nStep, {"半径を入力してください。", "接物を指定してください。",
                               "円周上の点を指定してください。", kStartPrompt, kEndPrompt});
}

bool COpArcRadiusTanPt::Solve() {
    // The typed radius is input here and must survive a failed attempt, so it cannot be set to 0
    // to mark a missing circle. The flag does that, and it is set again only once the centre has
    // been found.
    m_bCircleValid = 0;
    const CElement* o = Object(0);
    // The second test needs a circumference point different from the pick point. Step 1 sets both
    // to the same value, so there is no circle until the cursor or a click moves m_pts[1].
    if (!(m_circ.m_radius > 0) || !o || Same(m_pts[1], m_pts[0])) return false;
    CDPoint centre;
    if (!SolveRadiusPointTangent(m_circ.m_radius, m_pts[0], m_pts[1], o, centre)) return false;
    m_circ.m_center = centre;
    m_bCircleValid = 1;
    return true;
}

int COpArcRadiusTanPt::DrawFeedback(CDrawContext* ctx) {
    if ((m_nStep == 1 || m_nStep == 2) && Drawable(ctx)) m_picks.Highlight(*this, ctx->m_pDC, 0, 1);
    // The flag is needed here because the radius stays set even when no circle was found.
    DrawCircleAndArc(ctx, m_nStep >= 2 && m_bCircleValid);
    return 1;
}

int COpArcRadiusTanPt::OnPoint(unsigned flags, gdi::Point, CDPoint*, CDPoint* snapped) {
    const CDPoint p = *snapped;
    switch (m_nStep) {
    case 0: return 0;  // the radius is typed
    case 1: {
        CDPoint q;
        // The point returned by the pick is kept instead of the click; Solve passes it on together
        // with the object.
        if (!m_picks.Pick(*this, 0, p, &q)) return 0;
        m_pts[0] = m_pts[1] = q;
        m_bCircleValid = 0;
        SetLastPoint(q);
        m_nStep = 2;
        return 1;
    }
    case 2:
        // Stored before Solve, which reads the circumference point from m_pts[1]. A refusal stays
        // at step 2 with the object kept, so another point can be tried.
        m_pts[1] = m_pts[2] = p;
        if (!Solve()) return 0;
        OfferDialog(flags);
        SetLastPoint(p);
        m_nStep = 3;
        return 1;
    default: {
        const int result = AnglePointAndClear(p);
        // At step 1 the tool is ready for the next object with the same radius; the finished
        // circle must not show up as its preview.
        if (m_nStep == 1) m_bCircleValid = 0;
        return result;
    }
    }
}

int COpArcRadiusTanPt::OnTrack(unsigned, gdi::Point, CDPoint*, CDPoint* snapped) {
    const CDPoint p = *snapped;
    if (m_nStep == 2) {
        m_pts[1] = p;
        // The result is not needed: m_bCircleValid tells DrawFeedback whether there is a circle at
        // this cursor position.
        Solve();
    } else if (m_nStep > 2) {
        AngleTrack(p);
    }
    return 1;
}

void COpArcRadiusTanPt::ClearOnBackTo(int step) {
    // Back at step 2 the object is still wanted and only the point is asked again. From step 1
    // down the object itself is chosen anew.
    if (step > 1) return;
    m_picks.ClearFrom(0);
    m_bCircleValid = 0;
}

// --- two points and an object

std::string COpArc2PtTan::GetStepCaption() const {
    return StepEntry(m_nStep, {"1点目を指定", "2点目を指定", "接物を指定", kStartCaption, kEndCaption});
}
std::string COpArc2PtTan::GetStepPrompt() const {
    return StepEntry(m_nStep, {"円周上点(1点目)を指定してください。", "円周上点(2点目)を指定してください。",
                               "接物を指定してください。", kStartPrompt, kEndPrompt});
}

// Shared by the click and the cursor preview. The radius is cleared before the pick, so moving off
// an object, or onto one without a solution, takes the last circle away.
bool COpArc2PtTan::PickAndSolve(const CDPoint& p) {
    m_circ.m_radius = 0;
    CDPoint q;
    const CElement* o = m_picks.Pick(*this, 0, p, &q);
    if (!o) return false;
    m_pts[2] = q;
    CDPoint centre;
    double r = 0;
    if (!SolveTwoPointsTangent(m_pts[0], m_pts[1], q, o, centre, r)) return false;
    m_circ.m_center = centre;
    m_circ.m_radius = r;
    return true;
}

int COpArc2PtTan::DrawFeedback(CDrawContext* ctx) {
    if (m_nStep <= 0 || !Drawable(ctx)) return 1;
    // With one point fixed there is only a line to the cursor to show; the object comes into play
    // from step 2.
    if (m_nStep == 1) XorLine(ctx->m_pDC, m_pts[0], m_pts[1]);
    else m_picks.Highlight(*this, ctx->m_pDC, 0, 1);
    DrawCircleAndArc(ctx, m_nStep >= 2);
    return 1;
}

int COpArc2PtTan::OnPoint(unsigned flags, gdi::Point, CDPoint*, CDPoint* snapped) {
    const CDPoint p = *snapped;
    switch (m_nStep) {
    case 0:
        m_pts[0] = m_pts[1] = p;
        SetLastPoint(p);
        m_nStep = 1;
        return 1;
    case 1:
        // Cleared so that the circle of an earlier arc does not appear when step 2 begins to draw
        // one.
        m_circ.m_radius = 0;
        if (Same(p, m_pts[0])) return 0;
        m_pts[1] = m_pts[2] = p;
        SetLastPoint(p);
        m_nStep = 2;
        return 1;
    case 2:
        // The object has to be clicked away from both circle points; either of them is refused
        // before any pick is made.
        if (Same(p, m_pts[1]) || Same(p, m_pts[0])) return 0;
        m_pts[2] = p;
        if (!PickAndSolve(p)) return 0;
        // PickAndSolve has replaced the click in m_pts[2] by the pick point, so this copy must
        // come after it.
        m_pts[3] = m_pts[2];
        OfferDialog(flags);
        SetLastPoint(m_pts[2]);
        m_nStep = 3;
        return 1;
    default: return AnglePointAndClear(p);
    }
}

int COpArc2PtTan::OnTrack(unsigned, gdi::Point, CDPoint*, CDPoint* snapped) {
    const CDPoint p = *snapped;
    if (m_nStep == 1) {
        m_pts[1] = p;
    } else if (m_nStep == 2) {
        m_pts[2] = p;
        PickAndSolve(p);
    } else {
        AngleTrack(p);
    }
    return 1;
}

void COpArc2PtTan::ClearOnBackTo(int step) {
    // Going back to step 2 keeps both points, and the next cursor move picks the object again into
    // the same slot.
    if (step < 2) m_picks.ClearFrom(0);
}

// --- two objects and a point

std::string COpArc2TanPt::GetStepCaption() const {
    return StepEntry(m_nStep, {"1番目の接物を指定", "2番目の接物を指定", "円周上の点を指定", kStartCaption,
                               kEndCaption});
}
std::string COpArc2TanPt::GetStepPrompt() const {
    return StepEntry(m_nStep, {"接物1を指定してください。", "接物2を指定してください。", "円周上点を指定してください。",
                               kStartPrompt, kEndPrompt});
}

// Takes the circumference point as an argument, so the click and the cursor preview use the same
// path. The first two entries of m_pts are the pick points on the objects, and p must differ from
// both.
bool COpArc2TanPt::Solve(const CDPoint& p) {
    m_circ.m_radius = 0;
    const CElement* e1 = Object(0);
    const CElement* e2 = Object(1);
    if (!e1 || !e2 || Same(p, m_pts[1]) || Same(p, m_pts[0])) return false;
    CDPoint centre;
    double r = 0;
    if (!SolveTwoTangentsPoint(m_pts[0], m_pts[1], p, e1, e2, centre, r)) return false;
    m_circ.m_center = centre;
    m_circ.m_radius = r;
    return true;
}

int COpArc2TanPt::DrawFeedback(CDrawContext* ctx) {
    if (m_nStep >= 1 && Drawable(ctx)) m_picks.Highlight(*this, ctx->m_pDC, 0, 2);
    DrawCircleAndArc(ctx, m_nStep >= 2);
    return 1;
}

int COpArc2TanPt::OnPoint(unsigned flags, gdi::Point, CDPoint*, CDPoint* snapped) {
    const CDPoint p = *snapped;
    CDPoint q;
    switch (m_nStep) {
    case 0:
        // Drops a second object left from an earlier round, which would otherwise remain beside
        // the new first one.
        m_picks.ClearFrom(1);
        if (!m_picks.Pick(*this, 0, p, &q)) return 0;
        m_pts[0] = q;
        SetLastPoint(q);
        m_nStep = 1;
        return 1;
    case 1:
        m_circ.m_radius = 0;
        if (Same(p, m_pts[0])) return 0;
        if (!m_picks.Pick(*this, 1, p, &q)) return 0;
        // m_pts[2] gets a starting value as well, so that the circumference point is defined
        // before the cursor moves.
        m_pts[1] = m_pts[2] = q;
        SetLastPoint(q);
        m_nStep = 2;
        return 1;
    case 2:
        m_pts[2] = m_pts[3] = p;
        if (!Solve(p)) return 0;
        OfferDialog(flags);
        SetLastPoint(p);
        m_nStep = 3;
        return 1;
    default: return AnglePointAndClear(p);
    }
}

int COpArc2TanPt::OnTrack(unsigned, gdi::Point, CDPoint*, CDPoint* snapped) {
    const CDPoint p = *snapped;
    if (m_nStep == 1) {
        // The pick is made for the highlight only; its point is not needed until the click.
        m_picks.Pick(*this, 1, p, nullptr);
    } else if (m_nStep == 2) {
        m_pts[2] = p;
        Solve(p);
    } else {
        AngleTrack(p);
    }
    return 1;
}

void COpArc2TanPt::ClearOnBackTo(int step) {
    // Objects are picked in steps 0 and 1, so step and slot number agree: going back to step 1
    // drops the second object, to step 0 both. From step 2 on both are kept.
    if (step <= 1) m_picks.ClearFrom(step);
}

// --- typed radius and two objects

std::string COpArcRadius2Tan::GetStepCaption() const {
    return StepEntry(m_nStep, {"半径を入力", "1番目の接物を指定", "2番目の接物を指定", kStartCaption, kEndCaption});
}
std::string COpArcRadius2Tan::GetStepPrompt() const {
    return StepEntry(m_nStep, {"半径を入力してください。", "接物1を指定してください。", "接物2を指定してください。",
                               kStartPrompt, kEndPrompt});
}

// As the radius is typed, a failed attempt leaves it alone and only clears the flag.
bool COpArcRadius2Tan::Solve() {
    m_bCircleValid = 0;
    CDPoint centre;
    if (!SolveRadiusTwoTangents(m_circ.m_radius, m_pts[0], m_pts[1], Object(0), Object(1), centre)) return false;
    m_circ.m_center = centre;
    m_bCircleValid = 1;
    return true;
}

int COpArcRadius2Tan::DrawFeedback(CDrawContext* ctx) {
    if ((m_nStep == 1 || m_nStep == 2) && Drawable(ctx)) m_picks.Highlight(*this, ctx->m_pDC, 0, 2);
    DrawCircleAndArc(ctx, m_nStep >= 2 && m_bCircleValid);
    return 1;
}

int COpArcRadius2Tan::OnPoint(unsigned flags, gdi::Point, CDPoint*, CDPoint* snapped) {
    const CDPoint p = *snapped;
    CDPoint q;
    switch (m_nStep) {
    case 0: return 0;  // the radius is typed
    case 1:
        m_bCircleValid = 0;
        // Only the first object is being chosen now, so a second one from an earlier round is
        // dropped before the pick.
        m_picks.ClearFrom(1);
        if (!m_picks.Pick(*this, 0, p, &q)) return 0;
        m_pts[0] = q;
        SetLastPoint(q);
        m_nStep = 2;
        return 1;
    case 2:
        if (Same(p, m_pts[0])) return 0;
        if (!m_picks.Pick(*this, 1, p, &q)) return 0;
        // Solve reads m_pts[1], so the pick point is stored first. If no circle of this radius
        // fits, the step stays at 2 and another second object can be clicked.
        m_pts[1] = m_pts[2] = q;
        if (!Solve()) return 0;
        OfferDialog(flags);
        SetLastPoint(q);
        m_nStep = 3;
        return 1;
    default: {
        const int result = AnglePointAndClear(p);
        // After a finished arc that leads back to step 1 the radius remains for the next one, but
        // the old circle must not.
        if (m_nStep == 1) m_bCircleValid = 0;
        return result;
    }
    }
}

int COpArcRadius2Tan::OnTrack(unsigned, gdi::Point, CDPoint*, CDPoint* snapped) {
    const CDPoint p = *snapped;
    CDPoint q;
    if (m_nStep == 1) {
        m_picks.Pick(*this, 0, p, nullptr);
    } else if (m_nStep == 2) {
        // Cleared before the pick because Solve, which also clears it, does not run when nothing
        // is under the cursor; the old circle would stay on screen.
        m_bCircleValid = 0;
        if (m_picks.Pick(*this, 1, p, &q)) {
            m_pts[1] = q;
            Solve();
        }
    } else if (m_nStep > 2) {
        AngleTrack(p);
    }
    return 1;
}

void COpArcRadius2Tan::ClearOnBackTo(int step) {
    if (step > 2) return;
    // The typed radius takes step 0, so slots lag one behind the steps: going back to step 2 drops
    // only the second object, to step 1 or 0 both. The flag goes in each of these cases, since the
    // circle depends on both objects.
    m_picks.ClearFrom(step <= 1 ? 0 : 1);
    m_bCircleValid = 0;
}

// --- three objects

std::string COpArc3Tan::GetStepCaption() const {
    return StepEntry(m_nStep, {"1番目の接物を指定", "2番目の接物を指定", "3番目の接物を指定", kStartCaption,
                               kEndCaption});
}
std::string COpArc3Tan::GetStepPrompt() const {
    return StepEntry(m_nStep, {"接物1を指定してください。", "接物2を指定してください。", "接物3を指定してください。",
                               kStartPrompt, kEndPrompt});
}

// Runs only on the third click, when all three pick points and objects are in place. The radius is
// cleared first, so a failure leaves no circle.
bool COpArc3Tan::Solve() {
    m_circ.m_radius = 0;
    CDPoint centre;
    double r = 0;
    if (!SolveThreeTangents(m_pts[0], m_pts[1], m_pts[2], Object(0), Object(1), Object(2), centre, r)) return false;
    m_circ.m_center = centre;
    m_circ.m_radius = r;
    return true;
}

int COpArc3Tan::DrawFeedback(CDrawContext* ctx) {
    if ((m_nStep == 1 || m_nStep == 2) && Drawable(ctx)) m_picks.Highlight(*this, ctx->m_pDC, 0, 3);
    DrawCircleAndArc(ctx, m_nStep >= 2);
    return 1;
}

int COpArc3Tan::OnPoint(unsigned flags, gdi::Point, CDPoint*, CDPoint* snapped) {
    const CDPoint p = *snapped;
    CDPoint q;
    switch (m_nStep) {
    case 0:
        m_picks.ClearFrom(1);
        if (!m_picks.Pick(*this, 0, p, &q)) return 0;
        m_pts[0] = q;
        SetLastPoint(q);
        m_nStep = 1;
        return 1;
    case 1:
        // DrawFeedback asks for the circle from step 2 on, while Solve runs only at the third
        // click. Without this the circle of an earlier arc would show in between.
        m_circ.m_radius = 0;
        if (Same(p, m_pts[0])) return 0;
        if (!m_picks.Pick(*this, 1, p, &q)) return 0;
        m_pts[1] = m_pts[2] = q;
        SetLastPoint(q);
        m_nStep = 2;
        return 1;
    case 2:
        // The third click must differ from both earlier pick points; it is tested before the pick,
        // so a refused click leaves slot 2 as it was.
        if (Same(p, m_pts[1]) || Same(p, m_pts[0])) return 0;
        if (!m_picks.Pick(*this, 2, p, &q)) return 0;
        m_pts[2] = m_pts[3] = q;
        // On failure the step stays at 2, and the next click picks the third object again with the
        // first two kept.
        if (!Solve()) return 0;
        OfferDialog(flags);
        SetLastPoint(q);
        m_nStep = 3;
        return 1;
    default: return AnglePointAndClear(p);
    }
}

int COpArc3Tan::OnTrack(unsigned, gdi::Point, CDPoint*, CDPoint* snapped) {
    const CDPoint p = *snapped;
    // No circle before the third click: only the object under the cursor.
    if (m_nStep == 1) m_picks.Pick(*this, 1, p, nullptr);
    else if (m_nStep == 2) m_picks.Pick(*this, 2, p, nullptr);
    else AngleTrack(p);
    return 1;
}

void COpArc3Tan::ClearOnBackTo(int step) {
    // Slot and step numbers agree, so going back to step 1 keeps the first object and drops the
    // others. At step 2 nothing is dropped, as the next cursor move picks into slot 2 again.
    if (step <= 1) m_picks.ClearFrom(step);
}

}  // namespace tw::tools
