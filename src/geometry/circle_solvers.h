// Circle constructions on points for the drawing tools: circles through
// three points or two points and a radius, centres and tangent points of
// circles touching a given circle, perpendicular feet on a polyline, and the
// choice among candidates by the cursor.
#pragma once

#include <vector>

#include "geometry/point.h"

namespace tw {

// status 0 with the circle; 16 when the first and third points are equal and
// the second too; 32 for collinear points. cw is 1 when the points turn
// clockwise (negative cross product, angles from +x towards +y).
void CircleThrough3Points(double x1, double y1, double x2, double y2, double x3, double y3, CDPoint& centre,
                          double& radius, int& status, int& cw);
// 1 with the circle; 0 only when the bisectors are exactly parallel.
int CircleFrom3Points(const CDPoint& p1, const CDPoint& p2, const CDPoint& p3, CDPoint& centre, double& radius);
// 1 with the centre left of p1->p2 of the circle of radius r through both;
// 0 when the points coincide (1e-6) or lie more than 2r apart.
int CentreFrom2PointsRadius(double r, const CDPoint& p1, const CDPoint& p2, CDPoint& centre);
// Index of the candidate nearest p (the first of equals); n >= 1.
int NearestCandidate(const CDPoint& p, int n, const CDPoint* candidates, CDPoint& chosen);
// The two points where circles centred at c touch the circle (k, R); empty
// when c and k coincide within 1e-6.
std::vector<CDPoint> CentreTangentCircle(const CDPoint& c, double R, const CDPoint& k);
// Feet of the perpendiculars from p on the m lines pts[i]-pts[i+1]; reads m + 1 points.
std::vector<CDPoint> PerpendicularFeet(const CDPoint& p, const CDPoint* pts, int m);
// The two tangent points from p to the circle (k, R); empty when p is not outside.
std::vector<CDPoint> TangentPointsToCircle(const CDPoint& p, double R, const CDPoint& k);
// For a point on the axis-parallel ellipse x^2/a^2 + y^2/b^2 = 1, a second
// point of its tangent line.
void TangentPointLocal(const CDPoint& p, CDPoint& out, double a, double b);

}  // namespace tw
