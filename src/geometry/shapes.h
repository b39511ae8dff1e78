// Plain records of the curve shapes that the intersection and foot solvers
// work on: a circular arc and an elliptic arc. A direction word of 0 means
// the arc runs from its end point to its start point through increasing
// angles (angles from +x towards +y); any other value, from start to end.
#pragma once

#include <cstdint>

#include "geometry/point.h"

namespace tw {

struct ArcShape {
    CDPoint centre;
    double radius = 0.0;
    CDPoint start;
    CDPoint end;
    std::int32_t direction = 1;
};

struct EArcShape {
    CDPoint centre;
    double a = 0.0;         // radius along the ellipse's own x axis
    double b = 0.0;
    double rotation = 0.0;  // radians, from +x towards +y
    CDPoint start;
    CDPoint end;
    std::int32_t direction = 1;
};

inline bool RunsForward(std::int32_t direction) { return direction != 0; }

// A copy whose start and end are exchanged when it runs backwards, so that
// it runs from start to end through increasing angles (direction 1).
ArcShape NormaliseArc(const ArcShape& arc);
EArcShape NormaliseArc(const EArcShape& arc);
// The whole circle as an arc starting at (cx + r, cy).
ArcShape CircleShape(const CDPoint& centre, double radius);
// The whole ellipse as an elliptic arc starting at the end of its a axis.
EArcShape EllipseShape(const CDPoint& centre, double a, double b, double rotation);

}  // namespace tw
