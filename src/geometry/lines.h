// Straight-line geometry: intersections, distances and feet, point-list
// queries, small constructions, the preview transform and device clipping.
#pragma once

#include "geometry/point.h"

namespace tw {

// A device rectangle in integer device units (top < bottom, left < right).
struct DeviceRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

// Intersection of the infinite lines through l1[0..1] and l2[0..1]. Parallel
// lines answer 1 only when one segment continues the other at a shared end.
int IntersectLines(const CDPoint l1[2], const CDPoint l2[2], CDPoint& out);
int IntersectSegments(double x1, double y1, double x2, double y2,
                      double x3, double y3, double x4, double y4, CDPoint& out);
// Lines a*x + b*y + c = 0; 0 when the determinant is exactly 0.
int SolveLinePair(double a1, double b1, double c1, double a2, double b2, double c2,
                  double& x, double& y);
// Distance from p to the segment a-b; foot clamped to the segment.
double PointSegmentDistance(const CDPoint& a, const CDPoint& b, const CDPoint& p, CDPoint& foot);
// Distance from p to the infinite line through a and b.
double PointLineDistance(const CDPoint& a, const CDPoint& b, const CDPoint& p, CDPoint& foot);
// Squared distance into out; 0 (out untouched) for a degenerate segment.
int DistSqPointSegment(const CDPoint& p, const CDPoint& a, const CDPoint& b, double& out);
// Nearest segment of a point list (squared distance); the closing segment has index n - 1.
int NearestPolySegment(int n, const CDPoint* pts, const CDPoint& p, int& index, double& dist, int closed);
// Index of the nearest vertex (n >= 1); dist receives the squared distance when given.
int NearestPolyVertex(const CDPoint& p, int n, const CDPoint* pts, double* dist = nullptr);
double PointAlongLine(const CDPoint& a, const CDPoint& b, double d, CDPoint& out);
// Point at distance d from b, square to a->b on its right (a and b distinct).
void PerpendicularPoint(const CDPoint& a, const CDPoint& b, double d, CDPoint& out);
int CountCommonEnds(const CDPoint& a, const CDPoint& b, const CDPoint& c, const CDPoint& d, CDPoint& out);
int IsPointOnSegment(const CDPoint& a, const CDPoint& b, const CDPoint& p);
CDPoint OtherEndPoint(const CDPoint& a, const CDPoint& b, const CDPoint& c);
int PointInTriangle(const CDPoint& a, const CDPoint& b, const CDPoint& c, const CDPoint& p);
// (p - origin) scaled (only when scale >= 1e-12), turned by angle, plus offset.
CDPoint TransformPoint(const CDPoint& p, const CDPoint& origin, const CDPoint& offset, double scale, double angle);
// Rotation of integer points; results truncated toward zero.
void RotateIntPoint(int cx, int cy, int px, int py, int& ox, int& oy, double angle);
// Clips p-q to rect in place; 0 when nothing remains.
int ClipSegmentToRect(const DeviceRect& rect, CDPoint& p, CDPoint& q);
// Where the segment a-b crosses the polyline pts (n points), searched from its
// last segment back to its first: 1 with the segment's index and the
// crossing, 0 when none does. Parallel segments never cross.
int FindCrossedSegment(const CDPoint& a, const CDPoint& b, int n, const CDPoint* pts, int& index, CDPoint& at);
// The infinite line through p with the unit direction d cut at the border
// of the drawing 0 <= x <= w, 0 <= y <= h: 1 with its two end points (e1 on
// the top or a side, e2 on the bottom or a side), 0 when it misses the
// drawing or only touches a corner. A line along a border is kept.
int ClipInfiniteLine(int w, int h, const CDPoint& p, const CDPoint& d, CDPoint& e1, CDPoint& e2);
// v turned, where needed, to point into x > 0, or along +y when vertical
// (exact comparisons; zero counts as non-negative).
CDPoint OrientUpward(const CDPoint& v);

}  // namespace tw
