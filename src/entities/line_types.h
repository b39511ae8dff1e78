// Dashed polylines with the dash phase carried across vertices, and
// flattening of circular and elliptic arcs.
#pragma once

#include <string>
#include <vector>

#include "entities/line_tables.h"
#include "geometry/point.h"
#include "platform/gdi/types.h"

namespace tw {

namespace gdi {
class Dc;
}
struct CDrawContext;

// Draws the polyline (device units) in the line type, dash phase carried
// from segment to segment; dashes of segments outside the clip box are skipped.
void DrawDashedPolyline(const CDrawContext* ctx, gdi::Dc& dc, int type, const CDPoint* pts, int count);
// Angular step in radians for flattening a curve of this radius on the device.
double DeviceArcStep(const CDrawContext* ctx, const gdi::Dc& dc, double radius);
// The arc from start to end (kernel sense) as points; answers their number.
int TessellateArc(const CDrawContext* ctx, const gdi::Dc& dc, const CDPoint& centre, const CDPoint& start,
                  const CDPoint& end, double radius, std::vector<CDPoint>& out);
int TessellateArcFixed(const CDrawContext* ctx, const gdi::Dc& dc, const CDPoint& centre, const CDPoint& start,
                       const CDPoint& end, double radius, double step, std::vector<CDPoint>& out);
// rect is the circle's bounding rectangle; draws from start to end.
void DrawArcStyled(const CDrawContext* ctx, gdi::Dc& dc, int type, const gdi::Rect& rect, gdi::Point end, gdi::Point start);
int TessellateEllipse(const CDrawContext* ctx, const gdi::Dc& dc, const CDPoint& centre, const CDPoint& start,
                      const CDPoint& end, double a, double b, double rotation, double stepRadius,
                      std::vector<CDPoint>& out);
int TessellateEllipseFixed(const CDrawContext* ctx, const gdi::Dc& dc, const CDPoint& centre, const CDPoint& start,
                           const CDPoint& end, double a, double b, double rotation, double step,
                           std::vector<CDPoint>& out);
// Start equal to end draws the whole ellipse.
void DrawEllipseStyled(const CDrawContext* ctx, gdi::Dc& dc, int type, const CDPoint& centre, const CDPoint& start,
                       const CDPoint& end, double a, double b, double rotation);
// The angle whose chord stays within 0.001 of an arc of radius r, at most pi/4.
double ArcStepAngle(double r);

}  // namespace tw
