// Directions and tolerance matching of points along elements: unit vectors,
// tangent directions, side tests and strict square-tolerance comparisons.
#pragma once

#include "geometry/point.h"

namespace tw {

// 1 with (a - b) / |a - b|; 0 with (1, 0) when that length is below 1e-200.
int UnitVectorTo(const CDPoint& a, const CDPoint& b, CDPoint& out);
// 1 with the direction of increasing angle of the circle about centre at p.
int UnitNormalTo(const CDPoint& p, const CDPoint& centre, CDPoint& out);
// 1 with the unit tangent of increasing parameter of the ellipse at p.
int EllipseTangentAt(const CDPoint& p, const CDPoint& centre, double a, double b, double rotation, CDPoint& out);
// 1 when (p - a) x d >= 0, else -1.
int IsLeftOf(const CDPoint& p, const CDPoint& a, const CDPoint& d);
// Strict: a difference equal to the tolerance is not near.
int NearPoint(const CDPoint& p, const CDPoint& q, double tolerance);
// 1 or 2 for the first of q1, q2 near p; 0 for neither.
int NearEitherEnd(const CDPoint& p, const CDPoint& q1, const CDPoint& q2, double tolerance);
// 1-based index of the first of the n points near p; 0 for none.
int NearAnyPoint(const CDPoint& p, int n, const CDPoint* pts, double tolerance);

}  // namespace tw
