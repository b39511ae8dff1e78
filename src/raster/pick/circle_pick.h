// Circle and arc pick: the raster curve near a given circle or arc, its
// fitted circle and its width.
#pragma once

#include "platform/rasterkit/rasterkit.h"

namespace tw::pick {

struct CirclePickResult {
    int cx, cy, radius;
    int width;
};

struct ArcPickResult {
    int sx, sy, mx, my, ex, ey;  // start, mid and end on the fitted circle
    int width;
};

// Paints the picked curve's pixels into destination (which must be empty).
// tolerance in pixels (0: 7, else at least 3). 0 on failure, with the
// destination cleared; the source is never changed.
int SelectCircleTPicture(const TPicture* source, TPicture* destination, int cx, int cy, int radius, int closing,
                         int tolerance, CirclePickResult& result);

// S, M, E: three points on the arc, in either order round it. Error 2
// ("SelectArcTPicture") when they lie on a line.
int SelectArcTPicture(const TPicture* source, TPicture* destination, int sx, int sy, int mx, int my, int ex,
                      int ey, int kind, int closing, int tolerance, ArcPickResult& result);

// The kit's three-point circle in integers; false for points on a line.
bool CircleThroughPoints(int x1, int y1, int x2, int y2, int x3, int y3, int& cx, int& cy, int& r);

}  // namespace tw::pick
