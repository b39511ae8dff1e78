// Hatch painting: the draw of the hatching entity (each loop a clip region,
// the region's bounding box filled by one of sixteen pattern painters) and
// the painters themselves. Painters work in document units and map every
// point through the draw context, so a pattern keeps its size at every zoom
// and on paper; they draw with the pen selected by the caller.
#pragma once

#include <cstdint>
#include <vector>

#include "entities/draw_context.h"
#include "geometry/point.h"
#include "platform/gdi/types.h"

namespace tw {

class CElemFill;
class CElemFillLoop;

// The draw operation of the hatching (installed as its draw body); returns 1.
int DrawElemFill(CElemFill& fill, CDrawContext* ctx);
// All loops through one region (their exclusive-or) and one painter.
void DrawFillPattern(CElemFill& fill, CDrawContext& ctx, int kind, const double* block);
// One loop through its own region and painter.
void DrawFillLoop(const CElemFillLoop& loop, CDrawContext& ctx);

// A painter: (draw context, bounds x1 y1 x2 y2 with x1 <= x2 and y1 <= y2,
// the kind's parameter block or null). Every painter returns 1 and draws
// nothing for a block whose steps cannot end the sweep (a step of 0 or less,
// a growth factor below 1, a brick side of 0 or less).
int PaintSolidFill(CDrawContext& ctx, const CDRect& bounds, const double* block);
int PaintSingleHatch(CDrawContext& ctx, const CDRect& bounds, const double* block);
int PaintCrossHatch(CDrawContext& ctx, const CDRect& bounds, const double* block);
int PaintDoubleHatch(CDrawContext& ctx, const CDRect& bounds, const double* block);
int PaintTripleHatch(CDrawContext& ctx, const CDRect& bounds, const double* block);
int PaintFineSand(CDrawContext& ctx, const CDRect& bounds, const double* block);
int PaintCoarseSand(CDrawContext& ctx, const CDRect& bounds, const double* block);
int PaintFineConcrete(CDrawContext& ctx, const CDRect& bounds, const double* block);
int PaintCoarseConcrete(CDrawContext& ctx, const CDRect& bounds, const double* block);
int PaintGround(CDrawContext& ctx, const CDRect& bounds, const double* block);
int PaintWoodGrain(CDrawContext& ctx, const CDRect& bounds, const double* block);
int PaintWater(CDrawContext& ctx, const CDRect& bounds, const double* block);
// The cylinder starts from the loop vertices' chords (document points).
int PaintCylinder(CDrawContext& ctx, const CDRect& bounds, const double* block, const std::vector<CDPoint>& vertices);
int PaintStackBond(CDrawContext& ctx, const CDRect& bounds, const double* block);
int PaintRunningBond(CDrawContext& ctx, const CDRect& bounds, const double* block);

// Runs the painter of a kind (0 to 15; others paint nothing).
int PaintHatchKind(CDrawContext& ctx, int kind, const CDRect& bounds, const double* block,
                   const std::vector<CDPoint>& vertices);

// Channels 0..255 of a and b mixed by p percent: mode 1 tints a fill colour
// b over the background a, any other mode takes (a + b) * p / 100 per channel.
gdi::COLORREF TintColor(gdi::COLORREF a, gdi::COLORREF b, double p, int mode);

// Helpers of the sweeps.
CDRect GetPointsBounds(const CDPoint* pts, int n);
// Where the infinite line through p along d meets the lines of the four
// edges, in the order top, bottom, left, right (at most four points), kept
// when they lie on the bounds' border.
std::vector<CDPoint> IntersectLineRect(const CDRect& bounds, const CDPoint& p, const CDPoint& d);
bool IsPointOnRectBorder(const CDRect& bounds, const CDPoint& p);
// Drops every point closer than 1e-6 to the one before it.
void RemoveAdjacentDuplicates(std::vector<CDPoint>& pts);

// The pseudo-random numbers of the sand, concrete, wood and water patterns:
// 0 to 32767, the same sequence after every Seed(0).
class HatchRandom {
public:
    void Seed(std::uint32_t seed) { state_ = seed; }
    int Next() {
        state_ = state_ * 214013u + 2531011u;
        return int((state_ >> 16) & 0x7FFF);
    }

private:
    std::uint32_t state_ = 0;
};

}  // namespace tw
