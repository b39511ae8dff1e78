// Small constructions shared by the intersection and construction solvers.
// Their tolerances are part of the behaviour: the solvers branch on them.
#pragma once

#include "geometry/point.h"

namespace tw {

// Distance from q to the infinite line a-b with the foot of the perpendicular;
// a horizontal or vertical line gives a foot exactly on it.
double DistanceToLine(const CDPoint& a, const CDPoint& b, const CDPoint& q, CDPoint& foot);
// 1 with the centre, left of the direction p1->p2, of the circle of radius r
// through both points; 0 when they coincide or r is shorter than half the chord.
int CentreFromChordRadius(const CDPoint& p1, const CDPoint& p2, double r, CDPoint& centre);
// 1 with the circle through three points; 0 when they are collinear.
int Circumcentre(const CDPoint& a, const CDPoint& b, const CDPoint& c, double& radius, CDPoint& centre);

}  // namespace tw
