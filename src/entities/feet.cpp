// Feet of a point on an element. Every kind is identified by its type code
// and checked to be of that class before its data is read.
#include "entities/feet.h"

#include <cmath>

#include "entities/elem_basic.h"
#include "entities/elem_ellipse.h"
#include "entities/elem_guide.h"
#include "entities/elem_kind.h"
#include "geometry/ellipse_foot.h"
#include "geometry/lines.h"

namespace tw {

namespace {

// Finds where a point projects onto an element, on the near or the far side of a curve, and reads
// out curve data by kind. The As... functions reduce an element to a segment, an arc or an
// elliptic arc, and the foot search tries them in that order. ChooseFootOnElement runs both modes
// and keeps the foot that suits the reference point q.
enum class Mode { Near, Far };

double FootOnElement(const CElement* e, const CDPoint& p, const CDPoint& q, CDPoint& foot, double& aux, Mode mode) {
    CDPoint seg[2];
    if (AsSegment(e, seg)) {
        // A line has a single foot, so the mode plays no part and both modes give the same answer.
        aux = PointLineDistance(seg[0], seg[1], p, foot);
        return 0;
    }
    ArcShape arc;
    if (AsArc(e, arc)) {
        const CDPoint C = arc.centre;
        const double R = arc.radius;
        // Preset for p at the centre, where the whole circle lies at distance R.
        aux = R;
        CDPoint v = C - p;
        double S = std::hypot(v.x, v.y);
        CDPoint base = p;
        // From the centre no direction is preferred, so q supplies it. A q already on the circle
        // becomes the foot, and if q is at the centre too, the point at angle 0 is taken. These
        // branches also avoid dividing by an S near zero.
        if (S < kTolZero) {
            v = C - q;
            S = std::hypot(v.x, v.y);
            if (std::fabs(S - R) < kTolZero) {
                foot = q;
                return R;
            }
            if (S < kTolZero) {
                foot = {C.x + R, C.y};
                return R;
            }
            base = q;
        }
        if (mode == Mode::Near) {
            // v runs from the base to the centre. For centre (0,0), R=5 and p=(8,0), the near foot
            // is 8 - 8 * 3/8 = 5 and the far foot 8 - 8 * 13/8 = -5, with aux 3 and 13. Inside the
            // circle the factor turns negative and moves the near foot outwards: p=(2,0) also
            // gives 5.
            foot = base + v * ((S - R) / S);
            aux = std::fabs(S - R);
        } else {
            foot = base + v * ((S + R) / S);
            aux = S + R;
        }
        return PointDistance(foot, q);
    }
    EArcShape earc;
    if (AsEArc(e, earc)) {
        aux = EllipseNormalFoot(earc, p, q, foot, mode == Mode::Near ? 0 : 1);
        return PointDistance(foot, q);
    }
    return 0;
}

}  // namespace

// When the answer is false, seg is left unwritten; AsArc and AsEArc treat their output the same
// way.
bool AsSegment(const CElement* e, CDPoint seg[2]) {
    if (const auto* line = Kind<CElemLine>(e, ELEM_LINE)) {
        seg[0] = line->m_start;
        seg[1] = line->m_end;
        return true;
    }
    if (const auto* guide = Kind<CElemCLine>(e, ELEM_CLINE)) {
        seg[0] = guide->m_p1;
        seg[1] = guide->m_p2;
        return true;
    }
    return false;
}

bool AsArc(const CElement* e, ArcShape& arc) {
    if (const auto* a = Kind<CElemArc>(e, ELEM_ARC)) {
        arc.centre = a->m_center;
        arc.radius = a->m_radius;
        arc.start = a->m_start;
        arc.end = a->m_end;
        arc.direction = a->m_direction;
        return true;
    }
    if (const auto* c = Kind<CElemCirc>(e, ELEM_CIRCLE)) {
        arc = CircleAsArc(*c);
        return true;
    }
    return false;
}

bool AsEArc(const CElement* e, EArcShape& earc) {
    if (const auto* a = Kind<CElemEArc>(e, ELEM_EARC)) {
        earc.centre = a->m_center;
        earc.a = a->m_rx;
        earc.b = a->m_ry;
        earc.rotation = a->m_rotation;
        earc.start = a->m_start;
        earc.end = a->m_end;
        earc.direction = a->m_direction;
        return true;
    }
    if (const auto* o = Kind<CElemOval>(e, ELEM_OVAL)) {
        earc = EllipseAsArc(*o);
        return true;
    }
    return false;
}

ArcShape CircleAsArc(const CElemCirc& c) { return CircleShape(c.m_center, c.m_radius); }

EArcShape EllipseAsArc(const CElemOval& e) { return EllipseShape(e.m_center, e.m_rx, e.m_ry, e.m_rotation); }

void GetCurveParams(const CElement* e, CDPoint* centre, CDPoint* start, CDPoint* end, double* a, double* b,
                    double* rotation) {
    // Skips null outputs, so a caller can ask for just the values it needs.
    auto put = [](auto* out, const auto& v) {
        if (out) *out = v;
    };
    if (const auto* arc = Kind<CElemArc>(e, ELEM_ARC)) {
        put(centre, arc->m_center);
        put(start, arc->m_start);
        put(end, arc->m_end);
        put(a, arc->m_radius);
        put(b, arc->m_radius);
        put(rotation, 0.0);
    } else if (const auto* c = Kind<CElemCirc>(e, ELEM_CIRCLE)) {
        // A full circle has no ends of its own, so its point at angle 0 serves as both start and
        // end.
        const CDPoint s{c->m_center.x + c->m_radius, c->m_center.y};
        put(centre, c->m_center);
        put(start, s);
        put(end, s);
        put(a, c->m_radius);
        put(b, c->m_radius);
        put(rotation, 0.0);
    } else if (const auto* o = Kind<CElemOval>(e, ELEM_OVAL)) {
        // start and end are not written for an ellipse, so the caller's values stay in them.
        put(centre, o->m_center);
        put(a, o->m_rx);
        put(b, o->m_ry);
        put(rotation, o->m_rotation == 2 * kPi ? 0.0 : o->m_rotation);
    } else if (const auto* ea = Kind<CElemEArc>(e, ELEM_EARC)) {
        put(centre, ea->m_center);
        put(start, ea->m_start);
        put(end, ea->m_end);
        put(a, ea->m_rx);
        put(b, ea->m_ry);
        put(rotation, ea->m_rotation);
    }
}

double NearFootOnElement(const CElement* e, const CDPoint& p, const CDPoint& q, CDPoint& foot, double& aux) {
    return FootOnElement(e, p, q, foot, aux, Mode::Near);
}

double FarFootOnElement(const CElement* e, const CDPoint& p, const CDPoint& q, CDPoint& foot, double& aux) {
    return FootOnElement(e, p, q, foot, aux, Mode::Far);
}

int ChooseFootOnElement(const CElement* e, const CDPoint& p, const CDPoint& q, CDPoint& foot, double& aux) {
    // Seeded with the caller's values, so an unsupported kind, which writes nothing, hands them
    // back unchanged.
    CDPoint f0 = foot, f1 = foot;
    double a0 = aux, a1 = aux;
    const double d0 = NearFootOnElement(e, p, q, f0, a0);
    const double d1 = FarFootOnElement(e, p, q, f1, a1);
    // A tie goes to the far foot, so lines and unsupported kinds, where both distances are 0,
    // answer 1. On the circle of radius 5 about (0,0) with p=(8,0) and q=(-6,0), the distances are
    // 11 and 1, and the far foot (-5,0) wins.
    if (d1 > d0) {
        foot = f0;
        aux = a0;
        return 0;
    }
    foot = f1;
    aux = a1;
    return 1;
}

}  // namespace tw
