// Records shared by the raster kit and the raster engine's interface: the
// geometry records, integer points, error numbers and raster format codes.
#pragma once

#include <cstdint>

// Geometry records of the raster interface. Coordinates are image pixels
// (x column, y row, row 0 at the top); angles are radians counted
// counter-clockwise as the image is seen.
struct gPoint {
    double x;
    double y;
};

struct gExtents {
    double xmin;
    double ymin;
    double xmax;
    double ymax;
};

struct gLine {
    double x1;
    double y1;
    double x2;
    double y2;
};

struct gCirc {
    double x;
    double y;
    double radius;
};

struct gArc {
    double x;
    double y;
    double radius;
    double start;  // start angle
    double end;    // end angle
};

// Polygon and polyline: extents of the vertices, a vertex count of which the
// drawing uses the low 16 bits, two flag words passed on unread, the vertices.
struct gPgon {
    gExtents extents;
    std::int32_t count;
    std::uint16_t flags1;
    std::uint16_t flags2;
    gPoint* points;
};

struct gPline {
    gExtents extents;
    std::int32_t count;
    std::uint16_t flags1;
    std::uint16_t flags2;
    gPoint* points;
};

// An integer pixel point (the kit's shared point buffer, polygon fills).
struct RastPoint {
    std::int32_t x;
    std::int32_t y;
};

// Numbers stored in rastErrorNumber.
enum RastError : int {
    RAST_OK = 0,
    RAST_ERR_NO_MEMORY = 1,
    RAST_ERR_RANGE = 2,         // parameter out of range
    RAST_ERR_UNDO_SHIFT = 3,    // a shift on a picture with undo active
    RAST_ERR_UNDO_MOVE = 4,     // move flag on a second operand with undo active
    RAST_ERR_NO_GC = 5,
    RAST_ERR_NO_ARGUMENT = 6,
    RAST_ERR_NO_IMAGE = 7,
    RAST_ERR_MODE = 8,          // mode, colour or kind out of range
    RAST_ERR_SIZE = 9,          // size out of range
    RAST_ERR_NOT_AVAILABLE = 10,
    RAST_ERR_BAD_FILE = 11,     // a raster file that cannot be decoded
    RAST_ERR_IO = 12,           // the file could not be read or written
};

// Raster file format codes (0 to 34 are the kit's range). Only detection,
// TIFF and 1-bit BMP are read and written here; every other code of the
// range answers RAST_ERR_NOT_AVAILABLE.
enum RastFormat : int {
    RAST_FMT_DETECT = 0,
    RAST_FMT_BMP = 1,
    RAST_FMT_RNL = 3,
    RAST_FMT_G3 = 4,
    RAST_FMT_G4 = 5,
    RAST_FMT_CALS_G4 = 6,
    RAST_FMT_RLC = 7,
    RAST_FMT_TIFF = 10,
    RAST_FMT_DSI = 13,
    RAST_FMT_PCX = 20,
    RAST_FMT_IMG = 25,
    RAST_FMT_CIT = 31,
    RAST_FMT_C4 = 32,
    RAST_FMT_B4 = 33,
    RAST_FMT_MMR = 34,
    RAST_FMT_LAST = 34,
};
