// The program's side of raster-to-vector conversion: the settings the
// vectorize methods of CRasterLayer read (installed by the upper layer), the
// state of the running conversion, and the callback that turns the drivers'
// vector records into entities of the target list.
#pragma once

#include <cstdint>

#include "geometry/point.h"
#include "platform/rasterkit/rast_types.h"

namespace tw {
class CElemList;
}

namespace tw::raster {

// The "Convert" settings group.
struct ConvertOptions {
    int mapMode = 0;  // 0 CAD, 1 MAP
    int smoothing = 5;
    double maxLineWidth = 5.0;  // mm
    int erase = 1;
    double straightenAngle = 5.0;    // degrees
    double straightenLength = 10.0;  // mm
    int straightenLines = 0;
    int promoteAlignments = 1;
};

// What the export conversion reads of the conversion parameters; lengths are
// pixels at the resolution.
struct ExportConvertParams {
    int mapMode = 0;
    int smoothing = 5;
    double maxLineWidth = 0;
    int unit = 0;  // 3: the sixteen widths below are the MAP width classes
    double widths[16] = {};
    double resolution = 0;  // dots per inch
};

// What the vectorize methods need from the layers above. Without an
// installed implementation the defaults serve (tests).
class VectorizeServices {
public:
    virtual ~VectorizeServices() = default;
    virtual ConvertOptions Convert() const { return {}; }
    // The "Edge" setting: the edge-outline command also vectorises.
    virtual bool EdgeVectorize() const { return false; }
    virtual ExportConvertParams ConversionParams() const { return {}; }
    // A length in pixels at dpi in millimetres (25.399999 mm per inch,
    // rounded to six decimals), as the unit conversion of the settings does.
    virtual double PixelsToMM(double pixels, double dpi) const;
};

// Installs services (null: the defaults); the caller keeps ownership.
void InstallVectorizeServices(const VectorizeServices* services);
const VectorizeServices& VectorizeSettings();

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

// Installs the vector-record bodies of the entity kinds' building slots;
// the vectorize methods do it themselves when they are missing.
void InstallVectorRecordBodies();
void EnsureVectorRecordBodies();

}  // namespace tw::raster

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
