// Circles touching picked objects. Lines, circles and their pairs have closed
// forms; every other case iterates on the tangent points: the circle through
// the current tangent points (or the given points) is made, the tangent
// points of the objects for its centre are taken with the variant (near or
// far foot) chosen once from the pick points, until the centre settles.
#include "entities/tangent_circles.h"

#include <cmath>
#include <utility>

#include "entities/solver_kinds.h"
#include "geometry/circle_solvers.h"
#include "geometry/circles.h"
#include "geometry/constructions.h"
#include "geometry/ellipse.h"
#include "geometry/intersect.h"
#include "geometry/lines.h"

namespace tw {

namespace {

// How far the two picks lie off the circle of radius r around c, as the sum of both gaps. It is 0
// when both picks sit exactly on that circle, so the lowest score marks the candidate the user
// pointed at.
double Score(const CDPoint& c, const CDPoint& pick1, const CDPoint& pick2, double r) {
    return std::fabs(PointDistance(c, pick1) - r) + std::fabs(PointDistance(c, pick2) - r);
}

// The earliest of the lowest score.
CDPoint BestByScore(int n, const CDPoint* cands, const CDPoint& pick1, const CDPoint& pick2, double r) {
    // Candidate 0 is read without a test, so callers must pass n of at least 1. The strict
    // comparison below keeps the earlier candidate on a tie, which makes the order of the
    // candidates part of the result.
    int best = 0;
    double bestScore = Score(cands[0], pick1, pick2, r);
    for (int i = 1; i < n; ++i) {
        const double s = Score(cands[i], pick1, pick2, r);
        if (s < bestScore) {
            bestScore = s;
            best = i;
        }
    }
    return cands[best];
}

// --- radius and two objects

int RadiusTangentLineLine(const CDPoint l1[2], const CDPoint l2[2], const CDPoint& p1, const CDPoint& p2, double r,
                          CDPoint& centre) {
    // The centre lies on the bisector of the angle the picks select, at r / sin(half angle) from
    // the corner x. With the axes as lines, picks (3,0) and (0,5) and r = 1: u2 is scaled to
    // (0,3), b = (3,3), s = 0.707, and the centre comes out as (1,1).
    const CDPoint d1 = l1[0] - l1[1], d2 = l2[0] - l2[1];
    const double cosA = DotProduct(d1, d2) / (VectorLength(d1) * VectorLength(d2));
    // Parallel lines have no corner. The test is written negated so that a line of zero length,
    // whose cosine is NaN, also ends here.
    if (!(std::fabs(std::fabs(cosA) - 1) >= kTolGeom)) return 0;
    CDPoint x;
    if (!IntersectLines(l1, l2, x)) return 0;
    const CDPoint u1 = p1 - x, u2 = p2 - x;
    const double lu1 = VectorLength(u1), lu2 = VectorLength(u2);
    if (lu2 < kTolTiny) return 0;
    // Scaling u2 to the length of u1 makes the sum point along the bisector; with unequal lengths
    // it would lean towards the farther pick. A first pick on the corner gives a zero b and is
    // turned away by the next test.
    const CDPoint b = u1 + u2 * (lu1 / lu2);
    const double lb = VectorLength(b);
    if (lb < kTolGeom || lu1 * lb < kTolTiny) return 0;
    const double s = std::fabs(CrossProduct(u1, b)) / (lu1 * lb);
    // Picks on one ray of the two lines leave no angle to bisect.
    if (s < kTolTiny) return 0;
    centre = x + b * (r / (s * lb));
    return 1;
}

// The centre must lie at r from the line, on the side of the circle's pick, and at R + r or |R -
// r| from the circle's centre. So the line is moved by r and cut with circles of those radii. A
// line that already touches the circle has its own closed form at the end.
int RadiusTangentLineCircle(const CDPoint l[2], const Curve& circle, const CDPoint& pl, const CDPoint& pc, double r,
                            CDPoint& centre) {
    const CDPoint o = circle.centre;
    const double R = circle.a;
    CDPoint f;
    const double a = DistanceToLine(l[0], l[1], o, f);
    if (std::fabs(a - R) >= kTolGeom) {
        CDPoint g;
        const double c = DistanceToLine(l[0], l[1], pc, g);
        // A circle pick on the line itself names no side to move the line to, and n would divide
        // by zero.
        if (c < kTolGeom) return 0;
        const CDPoint n = (pc - g) * (r / c);
        const CDPoint moved[2] = {l[0] + n, l[1] + n};
        const double m = PointDistance(pl, o);
        if (std::fabs(m - R) < kTolGeom) return 0;
        CDPoint cands[4];
        int count = 0;
        // A line pick outside the circle allows both outer and inner contact; one inside allows
        // only inner contact. Each cut adds up to two centres, hence room for four.
        if (m > R) count += IntersectLineCircle(moved, o, R + r, cands + count);
        count += IntersectLineCircle(moved, o, std::fabs(R - r), cands + count);
        if (count == 0) return 0;
        centre = BestByScore(count, cands, pl, pc, r);
        return 1;
    }
    // The line touches the circle at f. A circle on the same side of the line that touches both
    // has its centre R - r from o towards f and 2 * sqrt(R * r) sideways, since (R - r)^2 + 4Rr =
    // (R + r)^2. For R = 4 and r = 1 that is 3 along and 4 across, so 5 = R + r between the
    // centres.
    CDPoint h;
    double s = DistanceToLine(f, o, pc, h);
    CDPoint p = pc - h;
    const CDPoint d = f - o;
    // A pick on the axis through o and f gives no sideways direction, so a quarter turn of d picks
    // one. Its length is R, which s must match because p is divided by s.
    if (s < kTolGeom) {
        p = RotateVector(d, kPi / 2);
        s = R;
    }
    centre = o + d * ((R - r) / R) + p * (2 * std::sqrt(R * r) / s);
    return 1;
}

// The centre lies at |R + sign * r| from each circle's centre: sign 1 is outer contact, -1 means
// one circle lies inside the other. With R = 5 and r = 2 the distances are 7 and 3. The signs are
// read from reference points near the wanted centre, and each reference contributes at most one
// result.
int RadiusTangentCircleCircle(const CElement* ea, const CElement* eb, const CDPoint& pa, const CDPoint& pb, double r,
                              CDPoint& centre) {
    const Curve ca = CurveOf(ea), cb = CurveOf(eb);
    CDPoint refs[2];
    int nrefs = 0;
    CDPoint s0, s1;
    // The circles of radius r through both picks, one on each side of the chord, are the best
    // guesses for the centre. Swapping the picks gives the other side. Without such circles the
    // middle of the picks serves as the only reference.
    if (CentreFromChordRadius(pa, pb, r, s0) && CentreFromChordRadius(pb, pa, r, s1)) {
        refs[nrefs++] = s0;
        refs[nrefs++] = s1;
    } else {
        refs[nrefs++] = (pa + pb) * 0.5;
    }
    CDPoint results[2];
    int nres = 0;
    for (int i = 0; i < nrefs; ++i) {
        const CDPoint s = refs[i];
        auto signOf = [&](const CElement* e, const Curve& c, const CDPoint& pick) {
            // A reference inside or on the circle means inner contact. From outside, the foot
            // nearer to the pick decides: the near foot means outer contact, the far foot means
            // that the new circle reaches around this one.
            if (!(PointDistance(c.centre, s) > c.a)) return -1.0;
            CDPoint f;
            double aux = 0;
            const double dn = NearFootOnElement(e, s, pick, f, aux);
            const double df = FarFootOnElement(e, s, pick, f, aux);
            return dn < df ? 1.0 : -1.0;
        };
        const double sa = signOf(ea, ca, pa), sb = signOf(eb, cb, pb);
        CDPoint pts[2];
        const int n = IntersectCircles(ca.centre, std::fabs(ca.a + sa * r), cb.centre, std::fabs(cb.a + sb * r), pts);
        if (n == 0) continue;
        results[nres++] = n == 1 ? pts[0] : BestByScore(2, pts, pa, pb, r);
    }
    if (nres == 0) return 0;
    centre = nres == 1 ? results[0] : BestByScore(2, results, pa, pb, r);
    return 1;
}

// One object's share of the iteration state. Object, pick, variant and tangent point stay together
// so that two of them can be swapped whole; t is also the starting point for the next foot.
struct Tangency {
    const CElement* e;
    CDPoint pick;
    int variant = 0;
    CDPoint t;
};

// One step of the ellipse iteration: the meeting point of the two tangent
// lines, each moved inward by r.
CDPoint RadiusStep(Tangency& k1, Tangency& k2, const CDPoint& c, double r) {
    auto offset = [&](Tangency& k, CDPoint& d) {
        FootOfVariant(k.e, k.variant, c, k.t, k.t);
        d = c - k.t;
        const double ld = VectorLength(d);
        return ld < kTolZero ? k.t : k.t + d * (r / ld);
    };
    CDPoint d1, d2;
    const CDPoint q1 = offset(k1, d1), q2 = offset(k2, d2);
    // The result is q1 + t * Perp(d1), with t chosen so that it also lies on the moved tangent
    // through q2. With the axes as objects, c = (2,3) and r = 1: q1 = (2,1), q2 = (1,3), k = -6, t
    // = 1/3, and the step lands on (1,1).
    const double k = CrossProduct(d1, d2);
    double t = 1;
    if (k != 0) {
        t = DotProduct(q2 - q1, d2) / k;
        // Nearly parallel tangents meet far away. A jump there would throw the iteration off, so
        // it takes a step of one length of d1 along the first tangent, as it does when k is 0.
        if (std::fabs(t) > 10000) t = 1;
    }
    return {q1.x - t * d1.y, q1.y + t * d1.x};
}

// Runs RadiusStep from each starting centre until it stands still. The counter is not reset
// between starts, so a first start that uses up its 60 steps leaves the second only its exchange
// attempt.
int RadiusTangentIterate(const CElement* e1, const CElement* e2, const CDPoint& p1, const CDPoint& p2, double r,
                         CDPoint& centre) {
    CDPoint starts[2];
    int nstarts = 0;
    CDPoint s0, s1;
    if (CentreFromChordRadius(p1, p2, r, s0) && CentreFromChordRadius(p2, p1, r, s1)) {
        starts[nstarts++] = s0;
        starts[nstarts++] = s1;
    } else {
        starts[nstarts++] = (p1 + p2) * 0.5;
    }
    Tangency k1{e1, p1, 0, {}}, k2{e2, p2, 0, {}};
    int counter = 0, mask = 0;
    CDPoint found[2];
    for (int j = 0; j < nstarts; ++j) {
        CDPoint c = starts[j];
        // Captures c by reference, so c must hold the starting centre before each call. The
        // variants then stay fixed while the steps run; choosing anew at each step could make the
        // centre jump between near and far feet.
        auto choose = [&] {
            double aux = 0;
            k1.variant = ChooseFootOnElement(k1.e, c, k1.pick, k1.t, aux);
            k2.variant = ChooseFootOnElement(k2.e, c, k2.pick, k2.t, aux);
        };
        choose();
        bool exchanged = false;
        for (;;) {
            const CDPoint next = RadiusStep(k1, k2, c, r);
            if (WithinEach(next, c, kTolGeom)) {
                // Start 0 adds 1 and start 1 adds 2, so the mask tells which entries of found are
                // filled: 3 means both settled and the picks decide.
                mask += j + 1;
                found[j] = next;
                break;
            }
            c = next;
            if (++counter < 60) continue;
            if (exchanged) break;
            // The budget is spent: one more step with the objects' roles exchanged.
            std::swap(k1, k2);
            c = starts[j];
            choose();
            exchanged = true;
        }
    }
    switch (mask) {
    case 1: centre = found[0]; return 1;
    case 2: centre = found[1]; return 1;
    case 3: centre = BestByScore(2, found, p1, p2, r); return 1;
    default: return 0;
    }
}

// --- two points and an object

enum Accept { kAcceptCircle = 1, kAcceptEllipse = 2, kAcceptLine = 4, kAcceptAll = 7 };

// Answers the bit of the object's kind in terms of Accept, so that callers can test it against a
// set of kinds; 0 means a kind the solvers do not handle.
int KindMask(const CElement* e) {
    if (IsStraightKind(e)) return kAcceptLine;
    if (IsCircleKind(e)) return kAcceptCircle;
    if (IsEllipseKind(e)) return kAcceptEllipse;
    return 0;
}

// The radius of the circle centred at p touching e, and its foot.
double TouchRadius(const CElement* e, const CDPoint& p, CDPoint& foot) {
    double aux = 0;
    ChooseFootOnElement(e, p, p, foot, aux);
    return aux;
}

// The two solvers return radius and centre in opposite order; this wrapper hides that from its
// callers.
int CircleThrough(bool any, const CDPoint& a, const CDPoint& b, const CDPoint& c, CDPoint& centre, double& radius) {
    return any ? Circumcentre(a, b, c, radius, centre) : CircleFrom3Points(a, b, c, centre, radius);
}

// The meeting point of (a0, a1) and (b0, b1): segments, or lines when any.
bool Meet(bool any, const CDPoint& a0, const CDPoint& a1, const CDPoint& b0, const CDPoint& b1, CDPoint& out) {
    if (any) {
        const CDPoint l1[2] = {a0, a1}, l2[2] = {b0, b1};
        return IntersectLines(l1, l2, out) != 0;
    }
    return IntersectSegments(a0.x, a0.y, a1.x, a1.y, b0.x, b0.y, b1.x, b1.y, out) != 0;
}

// Two ways to a result. If a given point lies on e, the circle must touch e there, and the centre
// is where the bisector of p1 and p2 meets the normal of e at that point. Otherwise the tangent
// point is iterated from the circle through p1, p2 and the pick.
int TwoPointsTangent(int accept, bool any, const CDPoint& p1, const CDPoint& p2, const CDPoint& pick,
                     const CElement* e, CDPoint& centre, double& radius) {
    const int kind = KindMask(e);
    if (!(kind & accept)) return 0;
    CDPoint t1, t2;
    const bool on1 = TouchRadius(e, p1, t1) < kTolGeom;
    const bool on2 = TouchRadius(e, p2, t2) < kTolGeom;
    if (on1 || on2) {
        const CDPoint pk = on1 ? p1 : p2, po = on1 ? p2 : p1, tk = on1 ? t1 : t2;
        const bool bothOn = on1 && on2;
        const CDPoint mid = (p1 + p2) * 0.5;
        const CDPoint b = mid + RotateVector(p1 - p2, kPi / 2);
        CDPoint normal;
        if (kind == kAcceptLine) {
            // A circle that touches a line meets it in one point only, so two points on the line
            // leave no solution.
            if (bothOn) return 0;
            CDPoint seg[2];
            AsSegment(e, seg);
            normal = RotateVector(seg[0] - seg[1], kPi / 2);
        } else {
            if (!bothOn) {
                const Curve c = CurveOf(e);
                CDPoint f;
                DistanceToLine(p1, p2, c.centre, f);
                // For a circle, the foot of its centre on the line p1-p2 falls on the tangent
                // point just when that line is the tangent there. No circle through both points
                // can then touch the object at that point.
                if (PointDistance(tk, f) < 1e-4) return 0;
            }
            CDPoint t;
            double aux = 0;
            ChooseFootOnElement(e, po, pk, t, aux);
            // The foot from po is pk itself, so po lies on the normal at pk. The two points are
            // then the ends of a diameter, and the bisector and normal need not be intersected.
            if (PointDistance(t, pk) < 1e-4) {
                centre = mid;
                radius = PointDistance(mid, pk);
                return 1;
            }
            CDPoint x;
            if (!TangentPointFromPoint(pk, t, e, x)) return 0;
            normal = RotateVector(x - pk, kPi / 2);
        }
        CDPoint c;
        // Worked case with unbounded lines: e is the x axis, p1 = (0,0) and p2 = (2,2). The normal
        // is x = 0 and the bisector runs through (1,1) with x + y = 2, so the centre is (0,2) and
        // the radius 2.
        if (!Meet(any, mid, b, pk, pk + normal, c)) c = mid;
        centre = c;
        radius = PointDistance(c, pk);
        return 1;
    }
    if (!CircleThrough(any, p1, p2, pick, centre, radius)) return 0;
    CDPoint t;
    double aux = 0;
    // The variant is chosen once, from the starting circle, and kept for the whole loop so that
    // the tangent point stays on the picked side.
    const int variant = ChooseFootOnElement(e, centre, pick, t, aux);
    for (int i = 0; i < 20; ++i) {
        const CDPoint prev = centre;
        if (!CircleThrough(any, p1, p2, t, centre, radius)) return 0;
        // Tested before the foot is moved, so the circle handed back goes through p1, p2 and the t
        // it was made from.
        if (WithinEach(centre, prev, 1e-4)) return 1;
        FootOfVariant(e, variant, centre, t, t);
    }
    return 0;
}

}  // namespace

int RadiusTwoTangents(double r, const CDPoint& pick1, const CDPoint& pick2, const CElement* e1, const CElement* e2,
                      CDPoint& centre) {
    const int k1 = KindMask(e1), k2 = KindMask(e2);
    if (!k1 || !k2) return 0;
    CDPoint out;
    int found = 0;
    // Ellipses are tested first because one is enough to rule out the closed forms. The branches
    // after this can rely on lines and circles only.
    if (k1 == kAcceptEllipse || k2 == kAcceptEllipse) {
        found = RadiusTangentIterate(e1, e2, pick1, pick2, r, out);
    } else if (k1 == kAcceptLine && k2 == kAcceptLine) {
        CDPoint l1[2], l2[2];
        AsSegment(e1, l1);
        AsSegment(e2, l2);
        found = RadiusTangentLineLine(l1, l2, pick1, pick2, r, out);
    } else if (k1 == kAcceptLine) {
        CDPoint l[2];
        AsSegment(e1, l);
        found = RadiusTangentLineCircle(l, CurveOf(e2), pick1, pick2, r, out);
    } else if (k2 == kAcceptLine) {
        CDPoint l[2];
        AsSegment(e2, l);
        // The solver wants the line first, so the objects change places and each pick moves with
        // its object.
        found = RadiusTangentLineCircle(l, CurveOf(e1), pick2, pick1, r, out);
    } else {
        found = RadiusTangentCircleCircle(e2, e1, pick2, pick1, r, out);
    }
    // The solvers write to a local, which keeps the caller's centre untouched when nothing is
    // found.
    if (found) centre = out;
    return found;
}

int TwoPointsTangentCircle(const CDPoint& p1, const CDPoint& p2, const CDPoint& pick, const CElement* e,
                           CDPoint& centre, double& radius) {
    return TwoPointsTangent(kAcceptCircle, false, p1, p2, pick, e, centre, radius);
}
int TwoPointsTangentEllipse(const CDPoint& p1, const CDPoint& p2, const CDPoint& pick, const CElement* e,
                            CDPoint& centre, double& radius) {
    return TwoPointsTangent(kAcceptEllipse, false, p1, p2, pick, e, centre, radius);
}
int TwoPointsTangentLine(const CDPoint& p1, const CDPoint& p2, const CDPoint& pick, const CElement* e,
                         CDPoint& centre, double& radius) {
    return TwoPointsTangent(kAcceptLine, false, p1, p2, pick, e, centre, radius);
}
int TwoPointsTangentAny(const CDPoint& p1, const CDPoint& p2, const CDPoint& pick, const CElement* e,
                        CDPoint& centre, double& radius) {
    return TwoPointsTangent(kAcceptAll, true, p1, p2, pick, e, centre, radius);
}

int TangentPointFromPoint(const CDPoint& p, const CDPoint& selector, const CElement* e, CDPoint& out) {
    CDPoint n = selector;
    // NearestPoint does not change the element; the interface is not const.
    // An arc answers nothing outside its sweep: its full circle's point then.
    if (!e || !const_cast<CElement*>(e)->NearestPoint(selector, nullptr, &n, nullptr)) {
        double aux = 0;
        NearFootOnElement(e, selector, selector, n, aux);
    }
    return TangentPointFromStart(p, n, e, out) > 0 ? 1 : 0;
}

// For a straight object the answer is the foot of p, or 0 with p on the line. For a curve, t is
// moved until the line from p to t is the tangent at t. The curve's centre is refused as p.
int TangentPointFromStart(const CDPoint& p, const CDPoint& n, const CElement* e, CDPoint& out) {
    CDPoint seg[2];
    if (AsSegment(e, seg)) {
        const double d = PointLineDistance(seg[0], seg[1], p, out);
        return d < kTolGeom ? 0 : 1;
    }
    if (!IsCurveKind(e)) return 0;
    const Curve c = CurveOf(e);
    if (PointDistance(c.centre, p) < kTolGeom) return 0;
    // A point very far out, at right angles to p - n, has its feet where the curve runs nearly
    // parallel to p - n. With radius 3 about the origin and p = (5,0), t = (1.8, 2.4) gives Perp(p
    // - t) = (2.4, 3.2), which points along t, so t stays put. The far foot settles on the other
    // tangent point, (1.8, -2.4).
    CDPoint fp = n + Perp(p - n) * 1000;
    CDPoint t;
    double aux = 0;
    const int mode = ChooseFootOnElement(e, fp, n, t, aux);
    CDPoint onE;
    NearFootOnElement(e, p, p, onE, aux);
    if (!WithinEach(onE, p, kTolGeom)) {
        bool settled = false;
        for (int i = 0; i < 20 && !settled; ++i) {
            const CDPoint prev = t;
            fp = t + Perp(p - t) * 1000;
            FootOfVariant(e, mode, fp, t, t);
            settled = WithinEach(t, prev, kTolGeom);
        }
        out = t;
        if (!settled) return 0;
        if (WithinEach(t, p, kTolGeom)) out = t + Perp(fp - t) * 0.01;
        return 1;
    }
    // With p on the curve, p - t would shrink to nothing and give the iteration no direction. The
    // tangent at p is taken directly in the ellipse's own frame instead.
    const double sn = std::sin(c.rotation), cs = std::cos(c.rotation);
    CDPoint x;
    TangentPointLocal(ToEllipseFrame(p, c.centre, sn, cs), x, c.a, c.b);
    out = FromEllipseFrame(x, c.centre, sn, cs);
    return 1;
}

short TouchingCirclesPoint(const CDPoint& p, const CElement* c1, const CElement* c2, double& radius, CDPoint& centre) {
    if (!IsCircleKind(c1) || !IsCircleKind(c2)) return 0;
    const Curve k1 = CurveOf(c1), k2 = CurveOf(c2);
    const CDPoint o1 = k1.centre, o2 = k2.centre;
    const double r1 = k1.a, r2 = k2.a;
    const CDPoint dv = o2 - o1;
    const double d = VectorLength(dv);
    // Circles with a common centre have no line of centres, and the divisions by d below need it
    // to be nonzero.
    if (d < kTolGeom) return 0;
    CDPoint foot;
    if (PointLineDistance(o1, o2, p, foot) == 0) return -1;
    const double d1 = PointDistance(p, o1), d2 = PointDistance(p, o2);
    const bool on1 = std::fabs(d1 - r1) < kTolGeom, on2 = std::fabs(d2 - r2) < kTolGeom;
    if (on1 && on2) return 0;
    auto throughTouch = [&](const CDPoint& t) {
        centre = (t + p) * 0.5;
        radius = PointDistance(centre, p);
        return short{1};
    };
    if (std::fabs(d - r1 - r2) < kTolGeom) {
        if (on1 || on2) {
            centre = o1 + dv * (r2 / d);
            radius = d;
            return 1;
        }
        return throughTouch(o1 + dv * (r1 / d));
    }
    // One circle touches the other from inside. As d is at least kTolGeom and differs from |r1 -
    // r2| by less than that, r1 - r2 cannot be 0 in the divisions below.
    if (std::fabs(d - std::fabs(r1 - r2)) < kTolGeom) {
        if (on1 || on2) {
            centre = o1 - dv * (r2 / (r1 - r2));
            radius = d;
            return 1;
        }
        // The sign of r1 - r2 puts the touching point on the right side. With o1 = (0,0) and o2 =
        // (3,0), radii 5 and 2 give (5,0), and radii 2 and 5 give (-2,0).
        return throughTouch(o1 + dv * (r1 / (r1 - r2)));
    }
    return -1;
}

// Iterates like TwoPointsTangent, but with one fixed point and two moving tangent points. Centre
// and radius are used as working values, so they may hold an intermediate circle when the answer
// is 0.
int TwoTangentsPoint(const CDPoint& pick1, const CDPoint& pick2, const CDPoint& p, const CElement* e1,
                     const CElement* e2, CDPoint& centre, double& radius) {
    const int k1 = KindMask(e1), k2 = KindMask(e2);
    if (!k1 || !k2) return 0;
    if (!Circumcentre(p, pick1, pick2, radius, centre)) return 0;
    CDPoint t1, t2;
    double aux = 0;
    const int v1 = ChooseFootOnElement(e1, centre, pick1, t1, aux);
    const int v2 = ChooseFootOnElement(e2, centre, pick2, t2, aux);
    for (int i = 0; i < 50; ++i) {
        const CDPoint prev = centre;
        if (!Circumcentre(p, t1, t2, radius, centre)) return 0;
        if (WithinEach(centre, prev, kTolGeom)) return 1;
        FootOfVariant(e1, v1, centre, t1, t1);
        FootOfVariant(e2, v2, centre, t2, t2);
    }
    // Not settled: objects that touch each other get the circle that touches
    // both at their touching point.
    if (k1 == kAcceptCircle && k2 == kAcceptCircle) {
        const short r = TouchingCirclesPoint(p, e1, e2, radius, centre);
        // Only -1 goes on to the general search for a touching point; 0 and 1 are final.
        if (r != -1) return r;
    }
    if (k1 == kAcceptLine && k2 == kAcceptLine) return 0;
    auto onObject = [](const CElement* e, const CDPoint& x) {
        CDPoint f;
        double r = 0;
        NearFootOnElement(e, x, x, f, r);
        return r < kTolGeom;
    };
    if (k1 != kAcceptLine && k2 != kAcceptLine) {
        if (k1 != kAcceptCircle) return 0;
        const CDPoint c1 = CurveOf(e1).centre;
        CDPoint o;
        // The foot of e1's centre on e2 is the touching point if it also lies on e1. A circle
        // through it that touches e2 there shares the tangent with e1 too, so one call for e2 is
        // enough.
        NearFootOnElement(e2, c1, c1, o, aux);
        if (!onObject(e1, o)) return 0;
        return TwoPointsTangentAny(o, p, t2, e2, centre, radius);
    }
    if (k2 == kAcceptLine) {
        if (k1 != kAcceptCircle) return 0;
        CDPoint seg[2], f;
        AsSegment(e2, seg);
        // A line touches a circle just at the foot of the circle's centre, so that foot lying on
        // the circle proves the contact. The mirrored case with the line first follows below.
        DistanceToLine(seg[0], seg[1], CurveOf(e1).centre, f);
        if (!onObject(e1, f)) return 0;
        return TwoPointsTangentAny(f, p, t1, e1, centre, radius);
    }
    if (k2 != kAcceptCircle) return 0;
    CDPoint seg[2], f;
    AsSegment(e1, seg);
    DistanceToLine(seg[0], seg[1], CurveOf(e2).centre, f);
    if (!onObject(e2, f)) return 0;
    return TwoPointsTangentAny(f, p, t2, e1, centre, radius);
}

// The circle through the three picks starts the iteration and fixes each object's variant. Centre
// and radius are written along the way, so after a 0 they may not hold a solution.
int ThreeTangents(const CDPoint& pick1, const CDPoint& pick2, const CDPoint& pick3, const CElement* e1,
                  const CElement* e2, const CElement* e3, CDPoint& centre, double& radius) {
    if (!KindMask(e1) || !KindMask(e2) || !KindMask(e3)) return 0;
    if (!CircleFrom3Points(pick1, pick2, pick3, centre, radius)) return 0;
    const CElement* objects[3] = {e1, e2, e3};
    const CDPoint picks[3] = {pick1, pick2, pick3};
    CDPoint t[3];
    int variant[3];
    for (int i = 0; i < 3; ++i) {
        double aux = 0;
        variant[i] = ChooseFootOnElement(objects[i], centre, picks[i], t[i], aux);
    }
    for (int step = 0; step < 20; ++step) {
        const CDPoint prev = centre;
        if (!CircleFrom3Points(t[0], t[1], t[2], centre, radius)) return 0;
        if (WithinEach(centre, prev, kTolGeom)) return 1;
        // All three feet are taken for the same centre, so the order of the objects does not
        // influence a step.
        for (int i = 0; i < 3; ++i) FootOfVariant(objects[i], variant[i], centre, t[i], t[i]);
    }
    return 0;
}

}  // namespace tw
