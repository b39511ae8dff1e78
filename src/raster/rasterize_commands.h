// Drawing shapes into the raster outside a pick phase (begin, shapes, end)
// and the scaled copy of the selection written to a file.
#pragma once

#include <cstdint>

#include "raster/edit_records.h"

#pragma pack(push, 4)
struct reditBeginRasterize {
    std::int32_t colour;  // 0 white, any other value black
};

struct reditScaleSelection {
    gExtents window;
    double scanline;  // vertical factor
    double pixel;     // horizontal factor
    double rowDpi;
    double columnDpi;
    std::int32_t nrows;
    std::int32_t ncols;
    std::int32_t fit;
    double angle;
};

struct reditSaveSelection {
    char fn[kReditPathSize];
    std::int32_t fmt;
};
#pragma pack(pop)

int RasterBeginRasterize(reditBeginRasterize* r);
int RasterEndRasterize();
// A shape code (70, 9, 12, 14, 6, 97, 38) outside a pick phase: 0 when
// drawn or the kit failed for another reason than memory, 22 for memory.
int RasterizeShape(std::uint32_t command, void* handle);
int RasterScaleSelection(reditScaleSelection* r);
int RasterSaveSelection(reditSaveSelection* r);

namespace tw::raster {
// Ends a scaled selection (REDIT_CANCEL without picks).
void EndScaledSelection();
bool ScaledSelectionActive();
}  // namespace tw::raster
