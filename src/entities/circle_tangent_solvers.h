// Construction solvers on one picked object: centres of circles with a given
// centre touching an ellipse, tangent points from a point to an ellipse, and
// the circle of given radius through a point touching an object.
#pragma once

#include <vector>

#include "geometry/point.h"

namespace tw {

class CElement;

// The feet of the normals through p on the ellipse or elliptic arc e nearest
// and farthest from q; empty for other kinds.
std::vector<CDPoint> CentreTangentEllipse(const CDPoint& p, const CDPoint& q, const CElement* e);
// One point: where a line through p touches the ellipse or elliptic arc e,
// on the tangent nearest q; for p on e a second point of e's tangent at p.
// Empty when p is at e's centre, the iteration does not settle or e is of
// another kind.
std::vector<CDPoint> TangentPointsToEllipse(const CDPoint& p, const CDPoint& q, const CElement* e);

// The centre of a circle of radius r through b touching e: pick is where e
// was picked and n the point of e nearest the pick. 1 with out set, 0 when
// there is none or e is not of the solver's kinds (circle: arc, circle;
// line: line, guideline; ellipse: ellipse, elliptic arc).
int RadiusPointTangentCircle(double r, const CDPoint& pick, const CDPoint& b, const CDPoint& n, const CElement* e,
                             CDPoint& out);
int RadiusPointTangentLine(double r, const CDPoint& pick, const CDPoint& b, const CDPoint& n, const CElement* e,
                           CDPoint& out);
int RadiusPointTangentEllipse(double r, const CDPoint& pick, const CDPoint& b, const CDPoint& n, const CElement* e,
                              CDPoint& out);

}  // namespace tw
