// Circles touching picked objects for the arc and circle tools: a given
// radius and two objects, two points and an object, a point and two objects,
// three objects. The pick points say on which side, and near which part, of
// each object the circle is wanted. Objects are lines, guidelines, arcs,
// circles, ellipses and elliptic arcs (arcs as full circles, elliptic arcs as
// full ellipses, guidelines as infinite lines); any other kind gives 0.
#pragma once

#include "geometry/point.h"

namespace tw {

class CElement;

// 1 with the centre of the circle of radius r touching both objects; 0
// (centre untouched) when there is none.
int RadiusTwoTangents(double r, const CDPoint& pick1, const CDPoint& pick2, const CElement* e1, const CElement* e2,
                      CDPoint& centre);

// The circle through p1 and p2 touching e, picked at pick. 1 with centre and
// radius; on 0 they may hold an intermediate circle. Each accepts its own
// kinds: circle 2, 3; ellipse 7, 8; line 1, 101; any all of them (with
// unbounded constructions).
int TwoPointsTangentCircle(const CDPoint& p1, const CDPoint& p2, const CDPoint& pick, const CElement* e,
                           CDPoint& centre, double& radius);
int TwoPointsTangentEllipse(const CDPoint& p1, const CDPoint& p2, const CDPoint& pick, const CElement* e,
                            CDPoint& centre, double& radius);
int TwoPointsTangentLine(const CDPoint& p1, const CDPoint& p2, const CDPoint& pick, const CElement* e,
                         CDPoint& centre, double& radius);
int TwoPointsTangentAny(const CDPoint& p1, const CDPoint& p2, const CDPoint& pick, const CElement* e,
                        CDPoint& centre, double& radius);

// Where a line through p touches e, starting from the point of e nearest
// selector (from n for the second form); for p on a curve, a second point of
// the curve's tangent at p. 1 or 0; out is written in every case.
int TangentPointFromPoint(const CDPoint& p, const CDPoint& selector, const CElement* e, CDPoint& out);
int TangentPointFromStart(const CDPoint& p, const CDPoint& n, const CElement* e, CDPoint& out);

// The circle through p touching both objects. 1 with centre and radius.
int TwoTangentsPoint(const CDPoint& pick1, const CDPoint& pick2, const CDPoint& p, const CElement* e1,
                     const CElement* e2, CDPoint& centre, double& radius);
// The circle through p touching two circles that touch each other: 1 with
// the circle, 0 for none, -1 for a configuration it does not handle.
short TouchingCirclesPoint(const CDPoint& p, const CElement* c1, const CElement* c2, double& radius, CDPoint& centre);

// The circle touching three objects. 1 when it settled within 20 steps.
int ThreeTangents(const CDPoint& pick1, const CDPoint& pick2, const CDPoint& pick3, const CElement* e1,
                  const CElement* e2, const CElement* e3, CDPoint& centre, double& radius);

}  // namespace tw
