// Feet of normals on a full ellipse, nearest or farthest from a selector
// point: the construction solvers' counterpart of NearestPointOnEllipse.
#pragma once

#include "geometry/point.h"
#include "geometry/shapes.h"

namespace tw {

// The first candidate, replaced only by one strictly farther from h; answers
// the chosen candidate's distance to p.
double FarthestOfCandidates(const CDPoint& p, const CDPoint& h, CDPoint& chosen, const CDPoint* candidates, int n);
// The foot of a normal through p on the full ellipse of e: mode 0 the foot
// nearest h, mode 1 the farthest. Answers the distance from p to the foot;
// 0 when p lies on the ellipse, at a circle's centre or the quartic fails.
double EllipseNormalFoot(const EArcShape& e, const CDPoint& p, const CDPoint& h, CDPoint& foot, int mode);

}  // namespace tw
