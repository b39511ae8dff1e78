#include "tools/edit/edit_points.h"

#include <algorithm>

#include "entities/elem_basic.h"
#include "entities/elem_ellipse.h"
#include "entities/elem_guide.h"
#include "entities/elem_poly.h"
#include "entities/intersect_elements.h"
#include "document/sdr_doc.h"
#include "geometry/lines.h"

namespace tw::tools {

CElement* EntityOfType(document::CSdrDoc* doc, int index, int type) {
    if (!doc || index < 0 || index >= doc->m_elemList.GetCount()) return nullptr;
    CElement* e = doc->m_elemList.GetAt(index);
    return e && e->GetType() == type ? e : nullptr;
}

int NearestVertex(const CElemPoly& poly, const CDPoint& p) {
    double best = 3.4e38;
    int found = 0;
    for (int i = 0; i < poly.GetCount(); ++i) {
        const double d = Distance(p, poly.m_pts[static_cast<std::size_t>(i)]);
        if (d < best) {
            best = d;
            found = i;
        }
    }
    return found;
}

CDPoint PickEndPoint(const CDPoint& p, const CDPoint& a, const CDPoint& b, int farthest) {
    const double da = Distance(p, a), db = Distance(p, b);
    if (farthest) return da >= db ? a : b;
    return da <= db ? a : b;
}

CDPoint NearestPointOnElement(const CElement* e, const CDPoint& p) {
    if (!e) return p;
    CDPoint out = p;
    switch (e->GetType()) {
    case ELEM_LINE: {
        const auto* line = static_cast<const CElemLine*>(e);
        PointSegmentDistance(line->m_start, line->m_end, p, out);
        return out;
    }
    case ELEM_CLINE: {
        const auto* guide = static_cast<const CElemCLine*>(e);
        PointSegmentDistance(guide->m_p1, guide->m_p2, p, out);
        return out;
    }
    case ELEM_ARC: {
        const auto* arc = static_cast<const CElemArc*>(e);
        PointAlongLine(arc->m_center, p, arc->m_radius, out);
        return out;
    }
    case ELEM_CIRCLE: {
        const auto* circle = static_cast<const CElemCirc*>(e);
        PointAlongLine(circle->m_center, p, circle->m_radius, out);
        return out;
    }
    case ELEM_POLY: {
        const auto* poly = static_cast<const CElemPoly*>(e);
        const int n = poly->GetCount();
        const int segments = poly->IsOpen() ? n - 1 : n;
        double best = EMPTY_COORD;
        for (int i = 0; i < segments; ++i) {
            CDPoint foot;
            const double d = PointSegmentDistance(poly->m_pts[i], poly->m_pts[(i + 1) % n], p, foot);
            if (d < best) {
                best = d;
                out = foot;
            }
        }
        return out;
    }
    case ELEM_OVAL:
    case ELEM_EARC: {
        // Their own nearest point is the ellipse foot the tools want.
        CElement* self = const_cast<CElement*>(e);
        CElement* hit = nullptr;
        double d = 0;
        if (!self->NearestPoint(p, &hit, &out, &d)) out = p;
        return out;
    }
    default: return p;
    }
}

int PolylineLineIntersections(const CDPoint& a, const CDPoint& b, const CElemPoly& poly, std::vector<CDPoint>& out) {
    const int n = poly.GetCount();
    const int segments = poly.IsOpen() ? n - 1 : n;
    const CDPoint line[2] = {a, b};
    int count = 0;
    for (int i = 0; i < segments; ++i) {
        const CDPoint seg[2] = {poly.m_pts[i], poly.m_pts[(i + 1) % n]};
        CDPoint at;
        if (IntersectLines(line, seg, at)) {
            out.push_back(at);
            ++count;
        }
    }
    return count;
}

int ExtensionIntersections(CDPoint a, CDPoint b, const CElement* e, int mode, std::vector<CDPoint>& out) {
    out.clear();
    if (!e) return 0;
    if (mode == 1) {
        b.y = a.y;
        if (b.x == a.x) b.x += 10.0;
    } else if (mode == 2) {
        b.x = a.x;
        if (b.y == a.y) b.y += 10.0;
    }
    switch (e->GetType()) {
    case ELEM_LINE:
    case ELEM_ARC:
    case ELEM_CIRCLE:
    case ELEM_OVAL:
    case ELEM_EARC:
    case ELEM_CLINE: {
        CElemLine probe;
        probe.m_start = a;
        probe.m_end = b;
        CDPoint points[4];
        unsigned short count = 0;
        IntersectElements(&probe, e, &count, points, 0);
        out.assign(points, points + std::min<int>(count, 4));
        return static_cast<int>(out.size());
    }
    case ELEM_POLY: return PolylineLineIntersections(a, b, *static_cast<const CElemPoly*>(e), out);
    default: return 0;
    }
}

CDPoint RightAngleCorner(CElemLine preview[2], const CDPoint& p) {
    const CDPoint s0 = preview[0].m_start, s1 = preview[1].m_start;
    const CDPoint c = PickEndPoint(p, {s0.x, s1.y}, {s1.x, s0.y}, 0);
    preview[0].m_end = preview[1].m_end = c;
    return c;
}

CDPoint RightAngleCornerAtVertex(const CElemPoly& poly, int v, const CDPoint& p) {
    const int n = poly.GetCount();
    const CDPoint prev = poly.m_pts[v == 0 ? n - 1 : v - 1];
    const CDPoint next = poly.m_pts[(v + 1) % n];
    return PickEndPoint(p, {prev.x, next.y}, {next.x, prev.y}, 0);
}

}  // namespace tw::tools
