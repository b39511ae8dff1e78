// Ellipse geometry: frame changes, a quartic solver (Bairstow), the nearest
// point of an ellipse and line-ellipse intersections. An ellipse is a centre,
// radii a (own x axis) and b, and the angle from the world x axis to its own.
#pragma once

#include "geometry/point.h"

namespace tw {

CDPoint ToEllipseFrame(const CDPoint& p, const CDPoint& origin, double sn, double cs);
CDPoint FromEllipseFrame(const CDPoint& p, const CDPoint& origin, double sn, double cs);
// Appends the real roots of x^2 + r x + s; answers the new count.
int SolveQuadratic(double r, double s, double* roots, int count);
// One correction of the factor x^2 + r x + s of the quartic c[5].
void BairstowStep(const double c[5], double b[5], double d[5], double& r, double& s, double& dr, double& ds);
// Real roots of the monic quartic c[5] (at most 4); 0 when the iteration fails.
int SolveQuartic(const double c[5], double roots[4]);
// The candidate nearest q (first of equals) into chosen; answers its distance to p.
double NearestOfCandidates(const CDPoint& p, const CDPoint& q, CDPoint& chosen, const CDPoint* candidates, int n);
double EllipseFootY(double x, double X, double Y, double a, double b);
// The feet of (X, Y), off both axes, on the ellipse (a, b) in its own frame,
// from the quartic in x (k = b^2/a^2 - 1, c2 as the foot solvers derive it):
// written from cand[n] on (at most 4), answers the new count.
int QuarticFeet(double X, double Y, double a, double b, double k, double c2, CDPoint* cand, int n);
CDPoint RadialProjectToEllipse(const CDPoint& p, const CDPoint& centre, double a, double b, double angle);
// The point of the ellipse nearest p (q chooses among several feet); answers
// its distance to p, 0 when p is on the ellipse or no foot was found.
double NearestPointOnEllipse(const CDPoint& centre, const CDPoint& fallback, double a, double b, double angle,
                             const CDPoint& p, const CDPoint& q, CDPoint& out);
// u a unit vector; answers 0, 1 or 2.
int IntersectLineEllipse(const CDPoint& p0, const CDPoint& u, const CDPoint& centre, double a, double b, double angle,
                         CDPoint pts[2]);
int IntersectSegmentEllipse(CDPoint pts[2], const CDPoint seg[2], const CDPoint& centre, double a, double b,
                            double angle, int onSegment);

}  // namespace tw
