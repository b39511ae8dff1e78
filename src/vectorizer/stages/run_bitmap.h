// VrRaster: the engine's small black-and-white bitmap, each row a sorted list
// of runs of set pixels, with set, clear, iteration and the drawing of
// rectangles, discs, thick lines, polygons and arcs.
//
// Columns x grow along a row, rows y grow downward. Runs and pieces of shapes
// that fall outside the bitmap are dropped run by run, never clipped. Every
// drawing operation sets its pixels when `set` is nonzero and clears them
// otherwise; they return 0 only for a null bitmap (and the rectangle for its
// empty cases). Out of memory is a fatal engine report ("VrRaster -
// Insufficient memory"). The operations need a current engine context.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace tw::vr {

// One run, start and end columns inclusive.
struct VrRasterRun {
    std::uint16_t start;
    std::uint16_t end;
};

// Every row's runs are sorted by start and separated by at least one clear
// pixel; readers may walk row_runs directly.
struct VrRaster {
    std::uint16_t rows = 0;
    std::uint16_t width = 0;
    std::uint16_t cursor_row = 0xFFFF;  // 0xFFFF before the first row
    std::int16_t empty = 1;             // 1 until the first run is set
    std::size_t cursor_run = 0;         // next run of the cursor row; past its end: none
    std::vector<std::vector<VrRasterRun>> row_runs;
};

using VrRasterPtr = std::unique_ptr<VrRaster>;

struct VrRasterPoint {
    std::int32_t x;
    std::int32_t y;
};

VrRasterPtr VrRaster_create(std::uint16_t rows, std::uint16_t width);
// 0 for a null bitmap, else 1 (the bitmap is released).
int VrRaster_free(VrRasterPtr& raster);
void VrRaster_rewind(VrRaster* raster);
// The next run in row order, left to right: 1 with its start, row and
// length; 0 at the end, for a null bitmap or while nothing was ever set.
int VrRaster_next_run(VrRaster* raster, std::uint16_t* start, std::uint16_t* row, std::uint16_t* length);
// ORs the run into its row: 1 done, 0 rejected (outside the bitmap or empty).
int VrRaster_set_run(VrRaster* raster, std::int32_t start, std::int32_t row, std::int32_t length);
// Clears the run from its row: 1 done or nothing to clear, 0 rejected.
int VrRaster_clear_run(VrRaster* raster, std::int32_t start, std::int32_t row, std::int32_t length);

int VrRaster_rectangle(int set, VrRaster* raster, std::int32_t left, std::int32_t top, std::int32_t right,
                       std::int32_t bottom);
// A filled disc 2r columns wide (cx - r .. cx + r - 1) and 2r + 1 rows high,
// r = diameter / 2; diameters up to 1 are the pixel (cx, cy).
int VrRaster_disc(int set, VrRaster* raster, std::int32_t cx, std::int32_t cy, std::int32_t diameter);
// A line of the given width with disc-shaped ends.
int VrRaster_thick_line(int set, VrRaster* raster, std::int32_t x0, std::int32_t y0, std::int32_t x1,
                        std::int32_t y1, std::int32_t width);
// Fills each row between its outermost edge crossings (exact for convex
// polygons); any number of points.
int VrRaster_polygon(int set, VrRaster* raster, const VrRasterPoint* points, std::size_t count);
// Discs of diameter `width` along the arc about (x0, y0) from (x2, y2) to
// (x1, y1) in the positive sense (from the x axis toward the y axis).
int VrRaster_arc(int set, VrRaster* raster, std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1,
                 std::int32_t x2, std::int32_t y2, std::int32_t width);

}  // namespace tw::vr
