// REDIT_WARP: the current image distorted so that source control points
// move onto destination control points, the image corners held fixed, by a
// piecewise affine map over a Delaunay mesh of the source points.
#pragma once

#include <cstdint>

#include "platform/rasterkit/rasterkit.h"

#pragma pack(push, 4)
struct reditWarp {
    std::int32_t mode;  // 1 warp and fill gaps, 2 warp only; other values do nothing
    std::int32_t numberOfPoints;
    gPoint* source;       // image pixels; rewritten in place (normalised)
    gPoint* destination;  // likewise
};
#pragma pack(pop)

// The handler. 0 on success and for n = 0 or another mode; 27 when the mesh
// or a tile of the new image cannot be allocated and 20 without a current
// image (the images are then unchanged).
int RasterWarp(reditWarp* r);

namespace tw::raster::warp_testing {
// Triangles of the mesh built for the (normalised) points, for tests.
int CountMeshTriangles(const gPoint* source, const gPoint* destination, int n);
}  // namespace tw::raster::warp_testing
