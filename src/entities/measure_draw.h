// The measure mark's draw (type 17): two extension lines, the dimension line
// with an arrowhead at its second end, and a label with the length in the
// display unit, 15 logical units high at every zoom. With the mark's
// drawing-now flag set nothing is drawn but the length is still stored.
#pragma once

#include <string>

#include "entities/draw_context.h"
#include "geometry/point.h"

namespace tw {

class CElemMeasure;

// The draw operation (installed as the mark's draw body); returns 1.
int DrawElemMeasure(CElemMeasure& mark, CDrawContext* ctx);
// Aligned mode: P1, P1', P2', P2 with P1'P2' parallel to P1P2 through P3.
void GetAlignedPoints(const CElemMeasure& mark, CDPoint out[4]);
// The length of AB in the display unit, stored in the mark; the label text.
std::string FormatMeasureValue(CElemMeasure& mark, const CDPoint& a, const CDPoint& b);
// Puts the ends in reading order (left to right, or upwards on the sheet).
void OrderLabelPoints(int mode, CDPoint& a, CDPoint& b);
int DrawMeasureArrow(const CElemMeasure& mark, CDrawContext& ctx, const CDPoint& a, const CDPoint& b);
int DrawMeasureLabel(CElemMeasure& mark, CDrawContext& ctx, CDPoint a, CDPoint b);

}  // namespace tw
