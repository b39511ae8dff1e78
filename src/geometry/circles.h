// Circle constructions on points and the corner operations (fillet and
// chamfer of two segments that share one end).
#pragma once

#include "geometry/point.h"

namespace tw {

// 1 and the two tangent points from p to the circle; 0 when p is not outside it.
int TangentPointsFromPoint(double cx, double cy, double r, const CDPoint& p, CDPoint pts[2]);
// 0 or 2; a tangent line gives two equal points.
int IntersectLineCircle(const CDPoint l[2], const CDPoint& c, double r, CDPoint pts[2]);
int FilletCentre(const CDPoint& a, const CDPoint& b, const CDPoint& c, const CDPoint& d, double r, CDPoint& centre);
// 1 with the shared corner, the arc centre and the two trim points.
int FilletCorner(const CDPoint& a, const CDPoint& b, const CDPoint& c, const CDPoint& d, double r, CDPoint& corner,
                 CDPoint& centre, CDPoint pts[2]);
// The point at dist from base towards the clamped foot of p on a-b; always 1.
int ChamferPoint(const CDPoint& a, const CDPoint& b, const CDPoint& base, const CDPoint& p, double dist, CDPoint& out);
int ChamferCorner(const CDPoint& a, const CDPoint& b, const CDPoint& c, const CDPoint& d, double dist, CDPoint& corner,
                  CDPoint cuts[2]);

}  // namespace tw
