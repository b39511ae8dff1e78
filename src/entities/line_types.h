// Line types (a process-wide dash table), dashed polylines with the dash
// phase carried across vertices, and flattening of circular and elliptic arcs.
#pragma once

#include <string>
#include <vector>

#include "geometry/point.h"
#include "platform/gdi/types.h"

namespace tw {

namespace gdi {
class Dc;
}
struct CDrawContext;

// 5 line types by 6 lengths in millimetres; even entries dash, odd entries gap.
class CDashTable {
public:
    static constexpr int kTypes = 5;
    static constexpr int kEntries = 6;

    CDashTable();  // the values of a new table (before the settings are read)
    double Get(int type, int i) const { return m_len[type][i]; }
    // A settings row "%d,%d,%d,%d,%d,%d" in thousandths of a millimetre. A row
    // that is missing, malformed, or has a length of 0 or less among the
    // entries its type uses gets the defaults; answers false then.
    bool SetRowFromSetting(int type, const std::string* text);
    // The same rule for six lengths in millimetres (the line-type dialog).
    bool SetRow(int type, const double lengths[kEntries]);
    std::string RowSetting(int type) const;
    bool operator==(const CDashTable& other) const;

    // Number of entries a type's pattern uses: 1, 2, 2, 4, 6.
    static int EntriesUsed(int type);
    static void DefaultRow(int type, double out[kEntries]);

private:
    double m_len[kTypes][kEntries];
};

CDashTable& GetDashTable();
void ResetDashTable();
double GetDashLength(int type, int i);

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
