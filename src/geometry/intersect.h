// Intersections of segments, circular arcs and circles, with the angle
// tests shared by the elliptic pairs. Results go to a caller array with room
// for 4 points; count starts at 0. With onBoth a point must lie within both
// shapes (between a segment's ends, within an arc's sweep), else only on
// their carriers. Routines answer 1 when count >= 1.
#pragma once

#include "geometry/point.h"
#include "geometry/shapes.h"

namespace tw {

// For a normalised arc: 1 when x lies in the sweep from start to end about
// centre (equal start and end: the whole turn), with a 1e-6 allowance.
int PointOnArcSweep(const CDPoint& x, const CDPoint& centre, const CDPoint& start, const CDPoint& end);
// Sum of i over the points pts[i - 1] (n is 1 or 2) that lie on the shape.
int PointsOnSegmentMask(const CDPoint& s, const CDPoint& e, const CDPoint* pts, int n);
int PointsOnArcMask(const CDPoint& centre, const CDPoint& start, const CDPoint& end, int direction,
                    const CDPoint* pts, int n);
// The points of P a mask names (1: P[0], 2: P[1], 3: both) into points and
// *count; answers 1.
int TakeMaskedPoints(int m, const CDPoint P[2], unsigned short* count, CDPoint* points);

// 0, 1 or 2 points; circles that touch give one, identical circles none.
int IntersectCircles(const CDPoint& c1, double r1, const CDPoint& c2, double r2, CDPoint out[2]);

int IntersectLineLine(const CDPoint l1[2], const CDPoint l2[2], unsigned short* count, CDPoint* points, int onBoth);
// A tangent line reports its point of contact twice.
int IntersectLineArc(const CDPoint line[2], const ArcShape& arc, unsigned short* count, CDPoint* points, int onBoth);
int IntersectArcArc(const ArcShape& a1, const ArcShape& a2, unsigned short* count, CDPoint* points, int onBoth);

}  // namespace tw
