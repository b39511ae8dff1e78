/*
 * Keeps the objects picked by the tangent tools and prepares them for the geometry solvers. Pick
 * stores an object in one of three slots against the document's element list, and Get looks it up
 * there again on each use. The Solve functions wrap each object in a SolverObject, which replaces
 * a polyline by one of its segments, and then call a solver. They return 0 when nothing fits, and
 * those that also give a radius write their results only when it is positive.
 */
#include "tools/draw/tangent_support.h"

#include "document/sdr_doc.h"
#include "entities/circle_tangent_solvers.h"
#include "entities/elem_ellipse.h"
#include "entities/elem_guide.h"
#include "entities/elem_poly.h"
#include "entities/element_geometry.h"
#include "entities/tangent_circles.h"
#include "geometry/circle_solvers.h"
#include "tools/operate.h"

namespace tw::tools {

namespace {

// A polyline's points with its first again at the end when it is closed.
std::vector<CDPoint> PolylineRun(const CElemPoly& poly) {
    // Repeating the first point lets neighbouring pairs describe every segment: a closed triangle
    // gives 4 points and 3 segments, an open run of 3 points gives 2. A single point is not
    // repeated, so the callers' size test still rejects it.
    std::vector<CDPoint> run = poly.m_pts;
    if (poly.m_open == 0 && run.size() > 1) run.push_back(run.front());
    return run;
}

bool IsCircular(int type) { return type == ELEM_CIRCLE || type == ELEM_ARC; }
bool IsElliptic(int type) { return type == ELEM_OVAL || type == ELEM_EARC; }

// Centre and radius of a circle or arc.
void CircleOf(const CElement* e, CDPoint& centre, double& radius) {
    if (e->GetType() == ELEM_CIRCLE) {
        const auto* c = static_cast<const CElemCirc*>(e);
        centre = c->m_center;
        radius = c->m_radius;
    } else {
        // Anything but a circle is cast to an arc without a test, so callers check IsCircular
        // first.
        const auto* a = static_cast<const CElemArc*>(e);
        centre = a->m_center;
        radius = a->m_radius;
    }
}

// The two points of a line, guideline or temporary segment.
bool LineOf(const CElement* e, CDPoint& a, CDPoint& b) {
    if (e->GetType() == ELEM_LINE) {
        const auto* l = static_cast<const CElemLine*>(e);
        a = l->m_start;
        b = l->m_end;
        return true;
    }
    if (e->GetType() == ELEM_CLINE) {
        const auto* g = static_cast<const CElemCLine*>(e);
        a = g->m_p1;
        b = g->m_p2;
        return true;
    }
    return false;
}

}  // namespace

// --- picks

CElement* CTangentPicks::Pick(VCZOperate& tool, int k, const CDPoint& p, CDPoint* nearest) {
    // The slot is emptied before anything can fail, so after a null result it holds nothing.
    m_held[k].Clear();
    if (!tool.m_pDoc) return nullptr;
    CDPoint q;
    CElement* e = tool.PickTouchObject(p, &q);
    if (!e) return nullptr;
    // The objects of one tool must differ, so one that another slot already holds is refused.
    for (int i = 0; i < 3; ++i)
        if (i != k && Get(tool, i) == e) return nullptr;
    m_held[k].Hold(tool.m_pDoc->m_elemList, e);
    if (!m_held[k].IsHeld()) return nullptr;
    if (nearest) *nearest = q;
    return e;
}

CElement* CTangentPicks::Get(VCZOperate& tool, int k) {
    return tool.m_pDoc ? m_held[k].Get(tool.m_pDoc->m_elemList) : nullptr;
}

// The range excludes `to`: 1 and 3 mark slots 1 and 2. Slots without an object are skipped.
void CTangentPicks::Highlight(VCZOperate& tool, gdi::Dc* dc, int from, int to) {
    for (int k = from; k < to; ++k)
        if (CElement* e = Get(tool, k)) tool.XorElement(dc, e, -1, 0);
}

// --- the solvers' view of an object

SolverObject::SolverObject(const CElement* e, const CDPoint& from, const CDPoint& chooser) {
    if (!e || e->GetType() != ELEM_POLY) {
        m_object = e;
        return;
    }
    const std::vector<CDPoint> run = PolylineRun(*static_cast<const CElemPoly*>(e));
    if (run.size() < 2) return;
    const int segments = static_cast<int>(run.size()) - 1;
    const std::vector<CDPoint> feet = PerpendicularFeet(from, run.data(), segments);
    CDPoint chosen;
    // Foot i belongs to the segment from run[i] to run[i + 1], so the index of the foot nearest
    // chooser also selects the segment.
    const int i = NearestCandidate(chooser, segments, feet.data(), chosen);
    // This SolverObject owns the temporary line, so the pointer from Get() must not outlive it.
    // The Solve functions keep it as a local until their solver has returned.
    m_segment = std::make_unique<CElemLine>();
    m_segment->m_start = run[i];
    m_segment->m_end = run[i + 1];
    m_object = m_segment.get();
}

// --- one-object constructions

std::vector<CDPoint> CentreContactCandidates(const CDPoint& c, const CElement* e) {
    if (!e) return {};
    const int type = e->GetType();
    if (IsCircular(type)) {
        CDPoint k;
        double r = 0;
        CircleOf(e, k, r);
        return CentreTangentCircle(c, r, k);
    }
    if (IsElliptic(type)) return CentreTangentEllipse(c, c, e);
    if (type == ELEM_POLY) {
        const std::vector<CDPoint> run = PolylineRun(*static_cast<const CElemPoly*>(e));
        if (run.size() < 2) return {};
        // Gives the feet for all segments; the caller chooses the one nearest the click.
        return PerpendicularFeet(c, run.data(), static_cast<int>(run.size()) - 1);
    }
    CDPoint line[2];
    if (LineOf(e, line[0], line[1])) return PerpendicularFeet(c, line, 1);
    return {};
}

// For a polyline, feet are dropped from q and the second point p chooses the segment. r is passed
// on untested, so the caller must make sure that it is positive.
int SolveRadiusPointTangent(double r, const CDPoint& q, const CDPoint& p, const CElement* e, CDPoint& centre) {
    const SolverObject object(e, q, p);
    const CElement* o = object.Get();
    if (!o) return 0;
    const int type = o->GetType();
    // Starts as q, so the solver gets a defined point even if a projection below writes none.
    CDPoint onObject = q;
    if (IsCircular(type)) {
        CDPoint k;
        double radius = 0;
        CircleOf(o, k, radius);
        PointAtDistance(q, k, radius, onObject);
        return RadiusPointTangentCircle(r, q, p, onObject, o, centre);
    }
    if (IsElliptic(type)) {
        if (type == ELEM_OVAL) {
            const auto* v = static_cast<const CElemOval*>(o);
            ProjectOntoEllipse(q, v->m_center, v->m_rx, v->m_ry, v->m_rotation, onObject);
        } else {
            const auto* v = static_cast<const CElemEArc*>(o);
            ProjectOntoEllipse(q, v->m_center, v->m_rx, v->m_ry, v->m_rotation, onObject);
        }
        return RadiusPointTangentEllipse(r, q, p, onObject, o, centre);
    }
    CDPoint a, b;
    if (!LineOf(o, a, b)) return 0;
    PerpendicularFoot(q, a, b, onObject);
    return RadiusPointTangentLine(r, q, p, onObject, o, centre);
}

int SolveTwoPointsTangent(const CDPoint& a, const CDPoint& b, const CDPoint& t, const CElement* e, CDPoint& centre,
                          double& radius) {
    const SolverObject object(e, a, t);
    const CElement* o = object.Get();
    if (!o) return 0;
    const int type = o->GetType();
    CDPoint c;
    double r = 0;
    int found = 0;
    if (IsCircular(type)) found = TwoPointsTangentCircle(a, b, t, o, c, r);
    else if (IsElliptic(type)) found = TwoPointsTangentEllipse(a, b, t, o, c, r);
    else if (type == ELEM_LINE || type == ELEM_CLINE) found = TwoPointsTangentLine(a, b, t, o, c, r);
    // Types without a solver arrive here with found still 0. The form !(r > 0) also refuses a NaN,
    // which r <= 0 would let through.
    if (found <= 0 || !(r > 0)) return 0;
    centre = c;
    radius = r;
    return found;
}

int SolveTwoTangentsPoint(const CDPoint& q1, const CDPoint& q2, const CDPoint& p, const CElement* e1,
                          const CElement* e2, CDPoint& centre, double& radius) {
    // Each pick point is both the origin of the feet and the chooser, so a polyline gives the
    // segment whose foot lies nearest the place where it was picked.
    const SolverObject o1(e1, q1, q1), o2(e2, q2, q2);
    if (!o1.Get() || !o2.Get()) return 0;
    CDPoint c;
    double r = 0;
    const int found = TwoTangentsPoint(q1, q2, p, o1.Get(), o2.Get(), c, r);
    if (found <= 0 || !(r > 0)) return 0;
    centre = c;
    radius = r;
    return found;
}

int SolveRadiusTwoTangents(double r, const CDPoint& q1, const CDPoint& q2, const CElement* e1, const CElement* e2,
                           CDPoint& centre) {
    const SolverObject o1(e1, q1, q1), o2(e2, q2, q2);
    // The radius is tested here, so COpCircleRadius2Tan can pass its typed value on unchecked.
    if (!(r > 0) || !o1.Get() || !o2.Get()) return 0;
    CDPoint c;
    const int found = RadiusTwoTangents(r, q1, q2, o1.Get(), o2.Get(), c);
    if (found <= 0) return 0;
    centre = c;
    return found;
}

int SolveThreeTangents(const CDPoint& q1, const CDPoint& q2, const CDPoint& q3, const CElement* e1,
                       const CElement* e2, const CElement* e3, CDPoint& centre, double& radius) {
    const SolverObject o1(e1, q1, q1), o2(e2, q2, q2), o3(e3, q3, q3);
    if (!o1.Get() || !o2.Get() || !o3.Get()) return 0;
    // Solving into locals leaves the caller's centre and radius as they were when no circle is
    // found.
    CDPoint c;
    double r = 0;
    const int found = ThreeTangents(q1, q2, q3, o1.Get(), o2.Get(), o3.Get(), c, r);
    if (found <= 0 || !(r > 0)) return 0;
    centre = c;
    radius = r;
    return found;
}

}  // namespace tw::tools
