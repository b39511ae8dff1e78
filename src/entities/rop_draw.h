// Drawing with a given pen and raster operation, as tools draw their rubber
// bands and previews (R2_NOTXORPEN with the palette's XOR pen, so that
// drawing twice erases) and fixed overlays (R2_COPYPEN). Each selects the pen
// and the operation, draws in logical units, then puts the previous pen and
// operation back. A printing device context is always drawn with copy.
#pragma once

#include "platform/gdi/types.h"

namespace tw {

namespace gdi {
class Dc;
}

void DrawLineRop(gdi::Dc& dc, int x1, int y1, int x2, int y2, int rop, const gdi::Pen& pen);
// The arc of the ellipse in the box from the ray through (x3, y3) to the ray
// through (x4, y4), counter-clockwise on the screen.
void DrawArcRop(gdi::Dc& dc, const gdi::Rect& box, int x3, int y3, int x4, int y4, int rop, const gdi::Pen& pen);
void DrawRectRop(gdi::Dc& dc, int x1, int y1, int x2, int y2, int rop, const gdi::Pen& pen);
void DrawPolylineRop(gdi::Dc& dc, int n, const gdi::Point* pts, int rop, const gdi::Pen& pen);
// Outline with the pen, inside with the brush, by copy; the brush is put back.
void FillPolygonPen(gdi::Dc& dc, int n, const gdi::Point* pts, const gdi::Pen& pen, const gdi::Brush& brush);
// Dimension marks: kinds 0, 5 and 6 the segment p0-p1 continued to p2 and p3
// when count is 2; kinds 1, 2, 10 and 4 the segment p0-p1; kind 3 p0-p1
// continued to p2 when count is 2; other kinds nothing.
void DrawMarkRop(gdi::Dc& dc, int kind, int count, const gdi::Point* pts, int rop, const gdi::Pen& pen);
// The segment p0-p1, and p0-p3 when count is 2.
void DrawSegmentsRop(gdi::Dc& dc, int count, const gdi::Point* pts, int rop, const gdi::Pen& pen);
// The survey axes symbol of 21 points: p0 through p1..p6, p7-p8, p9-p10, p0
// through p11..p16, p17 through p18 to p19, p18-p20.
void DrawGridFigureRop(gdi::Dc& dc, const gdi::Point pts[21], int rop, const gdi::Pen& pen);
// An ellipse arc (radii a and b, turned by rotation radians) as a polyline
// in 5 degree steps from start to end; start equal to end: the whole ellipse.
void DrawEllipticArcRop(gdi::Dc& dc, gdi::Point centre, gdi::Point start, gdi::Point end, double a, double b,
                        double rotation, int rop, const gdi::Pen& pen);

}  // namespace tw
