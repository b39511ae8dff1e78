// Positions of points along an element: the parameter of a point (the
// projection parameter on a line or guideline, the angle about the centre on
// a circle or arc, the eccentric angle on an ellipse or elliptic arc; angles
// from +x towards +y in [0, 2pi)), parameter distances and start points.
#pragma once

#include "geometry/point.h"

namespace tw {

class CElement;

// 0 for kinds without a parameter.
double ElementParamAt(const CElement* e, const CDPoint& p);
// The parameter distance from x to p's parameter, walking in the given
// direction (1 or 0, read against an arc's own direction word). A closed
// curve with a null p gives 2pi; other kinds, or a null p on an open
// element, give 0.
double ElementParamOffset(const CElement* e, unsigned char direction, double x, const CDPoint* p);
// Angle range [start, end] (end >= start) of an arc in increasing angle; with
// fullTurn a sweep below 0.005 degrees becomes a full turn and answers 1.
// Other kinds answer 0 and write nothing.
int ArcAngles(const CElement* arc, double* start, double* end, int fullTurn);
// The stored start point of a line, arc or elliptic arc; null for other kinds.
const CDPoint* GetStartPoint(const CElement* e);
// The stored end point of the same kinds.
const CDPoint* GetEndPoint(const CElement* e);

}  // namespace tw
