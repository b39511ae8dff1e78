// The drawing state handed to every element's Draw. The view fills it for a
// device context; the default mapping is linear (device = doc * scale + origin)
// and a view may replace it.
#pragma once

#include "geometry/point.h"
#include "platform/gdi/types.h"

namespace tw {

namespace gdi {
class Dc;
}

struct CDrawContext {
    virtual ~CDrawContext() = default;

    gdi::Dc* dc = nullptr;
    bool printing = false;       // the device context prints
    int colorMode = 1;           // the document's vector-mode switch: 0 draws every entity grey
    int currentLayer = 0;
    bool feedback = false;
    bool elementFeedback = false;
    bool keepColor = false;      // draw bodies leave the pen colour alone

    // Fields of the raster display.
    gdi::Rect sheet;             // device units
    double pixelsPerUnitX = 1.0;
    double pixelsPerUnitY = 1.0;
    int bandOffset = 0;
    bool partialDrawA = false;
    bool partialDrawB = false;

    double scale = 1.0;          // device units per millimetre
    double originX = 0.0;        // device point of the sheet origin
    double originY = 0.0;

    virtual gdi::Point DocToLogical(const CDPoint& p) const;
    // Rounded to whole device units.
    virtual int DocToLogicalLength(double length) const;
    virtual double DocToLogicalLengthF(double length) const { return length * scale; }
    void DocToLogicalPoints(int n, const CDPoint* in, gdi::Point* out) const;
};

// The view's transformed preview (move, scale, rotate of the selection):
// while active, draw bodies pass every defining point through
// TransformPoint(p, origin, offset, scale, angle) (document units) and draw
// with the raster operation rop.
struct PreviewXform {
    bool active = false;
    CDPoint origin;
    CDPoint offset;
    double scale = 1.0;
    double angle = 0.0;
    int rop = 10;  // R2_NOTXORPEN
};

PreviewXform& GetPreviewXform();

}  // namespace tw
