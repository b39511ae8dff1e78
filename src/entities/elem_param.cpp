// Element parameters.
#include "entities/elem_param.h"

#include <cmath>
#include <utility>

#include "entities/elem_basic.h"
#include "entities/elem_ellipse.h"
#include "entities/elem_guide.h"
#include "entities/elem_kind.h"
#include "entities/element_geometry.h"
#include "geometry/ellipse.h"

namespace tw {

namespace {

// Turns a point on or near an element into one number, and measures how far a second such number
// lies from it in a chosen direction. Lines and guidelines use the parameter of a projection,
// while curves use an angle in radians, so the results of the two families do not compare. The
// offset calculation builds on the point-to-parameter one and folds curve results into a single
// turn.
constexpr double kTwoPi = 2 * kPi;

double PositiveAngle(double a) { return a < 0 ? a + kTwoPi : a; }

// Multiplying by the opposite radius gives the angle of atan2(y/b, x/a) without dividing by a
// radius. With a = 2, b = 1 and the point (1.414, 0.707) in the ellipse's frame, both arguments
// are 1.414 and the answer is pi/4, not the 26.6 degrees seen from the centre.
double EccentricAngle(const CDPoint& p, const CDPoint& c, double a, double b, double rotation) {
    const CDPoint q = ToEllipseFrame(p, c, std::sin(rotation), std::cos(rotation));
    return PositiveAngle(std::atan2(q.y * a, q.x * b));
}

// Values too large for the turn loops to end are reduced first.
double WrapTurn(double v) {
    // Adding a turn to an infinity leaves it infinite, so the loops below would not end.
    if (!std::isfinite(v)) return 0;
    if (std::fabs(v) > 1e6) v = std::fmod(v, kTwoPi);
    while (v < 0) v += kTwoPi;
    while (v >= kTwoPi) v -= kTwoPi;
    return v;
}

}  // namespace

double ElementParamAt(const CElement* e, const CDPoint& p) {
    if (const auto* line = Kind<CElemLine>(e, ELEM_LINE)) return ProjectParam(line->m_start, line->m_end, p);
    if (const auto* guide = Kind<CElemCLine>(e, ELEM_CLINE)) return ProjectParam(guide->m_p1, guide->m_p2, p);
    if (const auto* arc = Kind<CElemArc>(e, ELEM_ARC))
        return PositiveAngle(std::atan2(p.y - arc->m_center.y, p.x - arc->m_center.x));
    if (const auto* c = Kind<CElemCirc>(e, ELEM_CIRCLE))
        return PositiveAngle(std::atan2(p.y - c->m_center.y, p.x - c->m_center.x));
    if (const auto* o = Kind<CElemOval>(e, ELEM_OVAL)) return EccentricAngle(p, o->m_center, o->m_rx, o->m_ry, o->m_rotation);
    if (const auto* ea = Kind<CElemEArc>(e, ELEM_EARC))
        return EccentricAngle(p, ea->m_center, ea->m_rx, ea->m_ry, ea->m_rotation);
    return 0;
}

double ElementParamOffset(const CElement* e, unsigned char direction, double x, const CDPoint* p) {
    if (!e) return 0;
    const std::int32_t type = e->GetType();
    const bool closed = type == ELEM_CIRCLE || type == ELEM_OVAL;
    // Without a reference point a closed curve answers its whole turn, anything else 0.
    if (!p) return closed ? kTwoPi : 0;
    const double f = ElementParamAt(e, *p);
    switch (type) {
    case ELEM_LINE:
    case ELEM_CLINE:
        return direction == 1 ? x - f : f - x;
    case ELEM_CIRCLE:
    case ELEM_OVAL:
        // Going forward from 6.0 to 0.5 gives -5.5, which wraps to about 0.78.
        return WrapTurn(direction == 1 ? x - f : f - x);
    case ELEM_ARC:
    case ELEM_EARC: {
        std::int32_t own = 0;
        if (const auto* arc = Kind<CElemArc>(e, ELEM_ARC)) own = arc->m_direction;
        else if (const auto* ea = Kind<CElemEArc>(e, ELEM_EARC)) own = ea->m_direction;
        else return 0;
        // An arc stored with direction 0 reverses the meaning of the caller's direction.
        const bool forward = own != 0 ? direction == 1 : direction == 0;
        double v = forward ? x - f : f - x;
        if (!std::isfinite(v)) return 0;
        if (std::fabs(v) > 1e6) v = std::fmod(v, kTwoPi);
        // A difference within the tolerance stays as it is, even slightly negative; otherwise
        // rounding at the reference point would turn it into almost a full turn.
        if (std::fabs(v) > kTolGeom)
            while (v < 0) v += kTwoPi;
        while (v >= kTwoPi) v -= kTwoPi;
        return v;
    }
    default:
        return 0;
    }
}

// Answers 1 only when a nearly empty span was widened to a full turn; 0 covers both an ordinary
// arc and an element that is no arc, whose outputs stay unwritten.
int ArcAngles(const CElement* e, double* start, double* end, int fullTurn) {
    const auto* arc = Kind<CElemArc>(e, ELEM_ARC);
    if (!arc) return 0;
    const CDPoint c = arc->m_center;
    double s = PositiveAngle(std::atan2(arc->m_start.y - c.y, arc->m_start.x - c.x));
    double t = PositiveAngle(std::atan2(arc->m_end.y - c.y, arc->m_end.x - c.x));
    if (arc->m_direction == 0) std::swap(s, t);
    // Keeps the end at or after the start: 350 and 10 degrees become 350 and 370, so the end may
    // exceed one turn.
    if (t < s) t += kTwoPi;
    int result = 0;
    if (fullTurn && t - s < 0.5 * kPi / 180 / 100) {
        t = s + kTwoPi;
        result = 1;
    }
    if (start) *start = s;
    if (end) *end = t;
    return result;
}

// The pointer leads into the element itself and lives no longer than it. The stored order is kept,
// without the swap ArcAngles makes for direction 0.
const CDPoint* GetStartPoint(const CElement* e) {
    if (const auto* line = Kind<CElemLine>(e, ELEM_LINE)) return &line->m_start;
    if (const auto* arc = Kind<CElemArc>(e, ELEM_ARC)) return &arc->m_start;
    if (const auto* ea = Kind<CElemEArc>(e, ELEM_EARC)) return &ea->m_start;
    return nullptr;
}

const CDPoint* GetEndPoint(const CElement* e) {
    if (const auto* line = Kind<CElemLine>(e, ELEM_LINE)) return &line->m_end;
    if (const auto* arc = Kind<CElemArc>(e, ELEM_ARC)) return &arc->m_end;
    if (const auto* ea = Kind<CElemEArc>(e, ELEM_EARC)) return &ea->m_end;
    return nullptr;
}

}  // namespace tw
