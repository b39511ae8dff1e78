// The program's side of raster-to-vector conversion: the state of the
// running conversion, and the callback that turns the drivers' vector
// records into entities of the target list.
#pragma once

#include <cstdint>

#include "geometry/point.h"
#include "platform/rasterkit/rast_types.h"

namespace tw {
class CElemList;
class CElement;
struct LineStyle;
}

namespace tw::document {

// The running conversion: the list receiving its entities (null between
// runs), whether no record arrived yet, and the image's dots per millimetre
// x 1024 (the divisors from the records' pixels x 1024 to millimetres).
struct ConvertState {
    tw::CElemList* convertTarget = nullptr;
    std::int32_t nothingRecognised = 0;
    double dotsPerMmX = 0;
    double dotsPerMmY = 0;
};
ConvertState& CurrentConvertState();
void ResetConvertState();

// Fills e, made by the factory for the record's kind, from a driver's record
// (pixels x 1024 at the running conversion's divisors) with the active
// document's layer and colour: 0 without an active document or for a kind
// the drivers do not make. The ellipse, elliptic arc and hatching kinds have
// nothing to fill and answer 1.
int FromVectorRecord(CElement& e, CElemList* list, const void* payload);
// A line from two points and a width in pixels x 1024, without the end offset
// of the drivers' lines; 0 for every other kind.
int FromDoubles(CElement& e, CElemList* list, double x1, double y1, double x2, double y2, double w);
// The measured width in mm, its class in the line-width table and line type 0.
void StyleFromWidth(LineStyle& style, double mm);

}  // namespace tw::document

// The drivers' record callback: 1 when the record was taken (or ignored),
// 0 when no entity was made or added.
int OnVectorRecord(std::int32_t code, const void* payload);
// The progress callback of every conversion run: shows nothing.
int OnConvertProgress(int percent);
// 1 (the line lies near horizontal) or 2 (near vertical) with the mean of
// both points in *mid; 0 for short lines and other directions.
int StraightenLine(tw::CDPoint start, tw::CDPoint end, tw::CDPoint* mid);
// The closed rectangle (x1, y1), (x1, y2), (x2, y2), (x2, y1), (x1, y1).
void MakeRectifyPolygon(double x1, double y1, double x2, double y2, gPoint out[5]);

// Raster objects an undo record stored (pixels, radians).
struct RasterLineData {
    double x1, y1, x2, y2;
    std::uint32_t width;
};
struct RasterArcData {
    double cx, cy, radius, startAngle, endAngle;
    std::uint32_t width;
};
struct RasterCircleData {
    double cx, cy, radius;
    std::uint32_t width;
};
