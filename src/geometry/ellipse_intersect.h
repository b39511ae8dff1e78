// Intersections of an ellipse or elliptic arc with a line, an arc or another
// ellipse. Conventions as in geometry/intersect.h: at most 4 points into a
// caller array, count from 0, answers 1 when count >= 1.
#pragma once

#include "geometry/point.h"
#include "geometry/shapes.h"

namespace tw {

// Brings an ellipse's rotation into [-pi/2, pi/2] (turning by pi changes nothing).
void NormaliseAxisAngle(double& phi);

// 0, 1 or 2 points of the infinite line through L[0], L[1] with the ellipse.
int IntersectLineEllipseLocal(const CDPoint L[2], const CDPoint& C, double a, double b, double theta, CDPoint out[2]);
int IntersectLineEArc(const CDPoint line[2], const EArcShape& earc, unsigned short* count, CDPoint* points,
                      int onBoth);
// Points of the arc's full circle with the full ellipse, appended to points.
void IntersectCircleEllipse(const ArcShape& arc, const EArcShape& earc, unsigned short* count, CDPoint* points);
int IntersectArcEArc(const ArcShape& arc, const EArcShape& earc, unsigned short* count, CDPoint* points, int onBoth);
// Drop the points outside the arc's sweep and pack the rest.
void KeepPointsOnEArc(const EArcShape& earc, unsigned short* count, CDPoint* points);
void KeepPointsOnArc(const ArcShape& arc, unsigned short* count, CDPoint* points);

// Two ellipses or elliptic arcs: candidates from circular-arc chains, each
// refined onto both curves; an algebraic solution when none converges.
// The same ellipse twice gives no point.
int IntersectEArcEArc(const EArcShape& e1, const EArcShape& e2, unsigned short* count, CDPoint* points, int onBoth);

// The chain of circular arcs (at most 9) approximating the elliptic arc;
// direction 1.0: from start to end through increasing angles, below 1.0 the
// other way. Every arc in out runs forward (direction 1).
int EArcToArcs(const CDPoint& C, const CDPoint& start, const CDPoint& end, double theta, double a, double b,
               double direction, ArcShape out[9]);
// 1 with p moved onto both full ellipses; 0 when the iteration fails.
int RefineEllipsePair(const EArcShape& e1, const EArcShape& e2, CDPoint& p);
// Intersection of the infinite lines p1p2 and q1q2; 0 when parallel.
int IntersectTangentLines(const CDPoint& p1, const CDPoint& p2, const CDPoint& q1, const CDPoint& q2, CDPoint& x);
// The meeting points of the two full ellipses by eliminating y (appended).
void IntersectEllipsesAlgebraic(const EArcShape& e1, const EArcShape& e2, unsigned short* count, CDPoint* points,
                                int sameCentre);

}  // namespace tw
