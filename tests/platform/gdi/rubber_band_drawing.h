// The rubber band a tool draws: a closed outline with the NOT-XOR pen,
// restoring the previous pen and raster operation. Shared by the back-end tests.
#pragma once

#include "platform/gdi/dc.h"

namespace tw::gdi::testing {

inline void DrawRubberBand(Dc& dc, Rect r) {
    const int oldRop = dc.SetROP2(R2_NOTXORPEN);
    const Pen oldPen = dc.SelectPen(Pen{PS_SOLID, 1, RGB(0, 0, 0)});
    const Point outline[] = {{r.left, r.top}, {r.right, r.top}, {r.right, r.bottom}, {r.left, r.bottom}, {r.left, r.top}};
    dc.Polyline(outline);
    dc.SelectPen(oldPen);
    dc.SetROP2(oldRop);
}

}  // namespace tw::gdi::testing
