// Snapping a direction to the user's angle step, radians to rounded degrees,
// and in-place rotation and mirroring of point arrays.
#pragma once

#include "geometry/point.h"

namespace tw {

// The point-mode angle step in degrees ("LineDeg"), held for the whole
// program by the settings code: 45 until the settings are read.
double GetLineDeg();
void SetLineDeg(double degrees);
void ResetLineDeg();

// Turns pt about base so that its direction (angles from +x towards +y) is
// the nearest multiple of the angle step, keeping the distance. A step of 0
// or less, a non-finite step or pt equal to base leave pt unchanged.
void SnapAngle(const CDPoint& base, CDPoint& pt);

// Degrees rounded half away from zero to 3 (6) decimals; the scaled value
// must fit a 32-bit integer.
double RadToDeg3(double radians);
double RadToDeg6(double radians);

// p := centre + (d.x cos - d.y sin, d.x sin + d.y cos) with d = p - centre.
void RotatePoints(int n, CDPoint* pts, const CDPoint& centre, double sn, double cs);
// y := 2 c - y.
void MirrorPointsY(int n, CDPoint* pts, double c);
// Mirror images in the line through p at the angle whose sine and cosine are given.
void MirrorPointsAboutLine(int n, CDPoint* pts, const CDPoint& p, double sn, double cs);

}  // namespace tw
