// Double-precision plane geometry on points, segments, circles and arcs, with
// one tolerance (kDgeomEps) for every "equal" and "on" test.
//
// Angles are radians from the positive x axis toward the positive y axis. An
// arc runs in the positive sense from its start to its end angle and wraps
// through 0 when the end is not greater than the start. Functions that find
// nothing return 0 and leave their outputs unchanged.
#pragma once

#include "geometry/point.h"
#include "vectorizer/vectorizer.h"

namespace tw::vr {

inline constexpr double kDgeomEps = 1e-8;
inline constexpr double kTwoPi = 2 * kPi;

struct DSegment {
    DPoint p1;
    DPoint p2;
};

struct DArc {
    double cx = 0;
    double cy = 0;
    double r = 0;
    double start = 0;
    double end = 0;
};

// Brings an angle into 0..2π; -2π gives 2π and values within ε below 0 keep
// their absolute value (see the .cpp).
double Normalize_angle(double angle);
// Angle of p seen from the circle's centre, normalised; 0 at the centre.
double Angle_of(const DCircle& c, const DPoint& p);
// low..high widened by ε; wraps through 0 when low >= high.
bool Angle_within(double low, double high, double value);
bool Angle_strictly_within(double low, double high, double value);
bool Angle_in_arc(const DArc& arc, double angle);
bool On_circle(const DCircle& c, const DPoint& p);
bool On_arc(const DArc& arc, const DPoint& p);
void Arc_end_points(const DArc& arc, DPoint& start, DPoint& end);
DPoint Point_at_angle(double cx, double cy, double r, double angle);
// The point at the arc's middle angle, normalised.
DPoint Arc_mid_point(const DArc& arc);
// 1 on the circle, 2 inside, 3 outside.
int Circle_side(const DCircle& c, const DPoint& p);
double Mirror_angle(double a, double b);

// Circle_through_3_points, DPoint and DCircle are declared in vectorizer.h,
// where the raster warp reaches them.

// Start angle at p1, end at p3, swapped when p2 is not between them; 0 when collinear.
int Arc_through_3_points(const DPoint& p1, const DPoint& p2, const DPoint& p3, DArc& out);

// Crossings of the infinite line through the segment with the circle: 0, 1 or
// 2 points, the one with the smaller x (for a vertical line smaller y) first.
int Line_circle_intersections(const DSegment& line, const DCircle& c, DPoint& o1, DPoint& o2);
// The two points where the line from p through the centre meets the circle; 0 at the centre.
int Radial_intersections(const DCircle& c, const DPoint& p, DPoint& o1, DPoint& o2);
// The radial intersections that lie on the arc, in order; returns their number.
int Radial_points_on_arc(const DArc& arc, const DPoint& p, DPoint out[2]);
// Nearest point of the circle and its squared distance from p.
double Nearest_on_circle(const DCircle& c, const DPoint& p, DPoint& out);
double Nearest_on_arc(const DArc& arc, const DPoint& p, DPoint& out);
// Tangent points from p: 2 outside, 1 (p itself) on the circle, 0 inside.
int Tangent_points(const DCircle& c, const DPoint& p, DPoint& o1, DPoint& o2);
int Tangent_points_on_arc(const DArc& arc, const DPoint& p, DPoint out[2]);
// 0 when the angle lies in the arc; else it becomes the nearer end angle (the
// start on a tie) and the result is 2 for the end, 1 for the start.
int Clamp_angle_to_arc(const DArc& arc, double& angle);

bool Point_on_segment(const DSegment& s, const DPoint& p);
// Foot of the perpendicular from p on the segment's line, and its squared distance.
double Foot_on_line(const DSegment& s, const DPoint& p, DPoint& out);
// B when it is nearer to ref than A by at least ε, else A.
DPoint Nearer_point(const DPoint& a, const DPoint& b, const DPoint& ref);
DPoint Farther_point(const DPoint& a, const DPoint& b, const DPoint& ref);
double Nearest_on_segment(const DSegment& s, const DPoint& p, DPoint& out);
DPoint Segment_mid_point(const DSegment& s);
// 1 on the line, 2 on the positive side, 3 on the negative side.
int Side_of_line(const DSegment& s, const DPoint& p);
// Sign (-1, 0, 1) of p.y - slope * p.x - intercept; non-vertical lines only.
int Side_by_slope(double slope, double intercept, const DPoint& p);
// 0 when p is on the segment, else p moves to the nearer end: 2 for the second, 1 for the first.
int Clamp_to_segment(const DSegment& s, DPoint& p);

}  // namespace tw::vr
