// Small geometry helpers of the element kinds' transforms and projections.
#pragma once

#include "geometry/point.h"

namespace tw {

// base + (p - base) * k
CDPoint ScalePoint(const CDPoint& base, double k, const CDPoint& p);
// x' = cx + dx c + dy s, y' = cy - dx s + dy c: counter-clockwise on the screen.
CDPoint RotatePointCosSin(const CDPoint& centre, double c, double s, const CDPoint& p);
// v turned by the same rule about the origin and divided by its length.
CDPoint RotateDirection(double c, double s, const CDPoint& v);
// (x c - y s, x s + y c)
CDPoint RotateVectorSinCos(double x, double y, double s, double c);
// Parameter of the projection of p on a->b; 0 when a equals b exactly.
double ProjectParam(const CDPoint& a, const CDPoint& b, const CDPoint& p);
// Foot of p on the line through a with unit direction u; its parameter in *t.
CDPoint ProjectOnDirection(const CDPoint& a, const CDPoint& u, const CDPoint& p, double* t = nullptr);
// 1 and the foot on the line a-b; 0 and q = a when |b - a| < 1e-20.
int PerpendicularFoot(const CDPoint& p, const CDPoint& a, const CDPoint& b, CDPoint& q);
// 1 and q = base + d (p - base)/|p - base|; 0 and q = (base.x + d, base.y) when that length < 1e-20.
int PointAtDistance(const CDPoint& p, const CDPoint& base, double d, CDPoint& q);
// The ellipse point on the ray from the centre towards p; 0 (q untouched) for p at the centre.
int ProjectOntoEllipse(const CDPoint& p, const CDPoint& centre, double rx, double ry, double rotation, CDPoint& q);

// 2pi added while a < 0; 2pi subtracted while a >= 2pi (ReduceAngle only).
// Values too large for the loop to end are reduced with fmod.
double AddTurnsWhileNegative(double a);
double ReduceAngle(double a);

// One point under Mirror(kind, w, h, x0, y0); kinds 0 and 1 mirror about the
// middle of an integer sheet size, any kind above 3 leaves the point.
void MirrorPoint(CDPoint& p, int kind, int width, int height, double x0, double y0);

}  // namespace tw
