// The raster engine's one entry point RasterEdit(command, record): command
// codes, result codes and the parameter records of the image, status and
// display commands. Records are the caller's, laid out field after field
// (a double may start at any multiple of 4 bytes).
#pragma once

#include <cstdint>

#include "platform/rasterkit/rast_file.h"
#include "platform/rasterkit/rasterkit.h"
#include "raster/edit_records.h"

// Command codes.
enum RasterEditCommand : std::uint32_t {
    REDIT_LOAD = 2,
    REDIT_WINDOW = 3,
    REDIT_ERASE = 4,
    REDIT_SAVE = 5,
    REDIT_POLYGON = 6,
    REDIT_MOVE = 7,
    REDIT_PASTE = 8,
    REDIT_LINE = 9,
    REDIT_COPY = 10,
    REDIT_CUT = 11,
    REDIT_ARC = 12,
    REDIT_ROTATE = 13,
    REDIT_CIRCLE = 14,
    REDIT_SPECKLE = 15,
    REDIT_PREVIOUS = 16,
    REDIT_ALL = 17,
    REDIT_OBJECT = 19,
    REDIT_SCALE = 21,
    REDIT_CROP = 22,
    REDIT_FLIP = 23,
    REDIT_CANVAS = 24,
    REDIT_ADD = 25,
    REDIT_UNDO = 26,
    REDIT_REDRAW = 27,
    REDIT_UNPICK = 28,
    REDIT_STATUS = 29,
    REDIT_FUNCTION = 30,
    REDIT_REMOVE = 31,
    REDIT_CLEAR = 32,
    REDIT_COLOR = 33,
    REDIT_CANCEL = 34,
    REDIT_ZOOM = 35,
    REDIT_PICK_SELECT = 36,
    REDIT_PICK_CUT = 37,
    REDIT_PLINE = 38,
    REDIT_APPLY = 39,
    REDIT_CREATE = 41,
    REDIT_MERGE = 42,
    REDIT_REPLACE = 44,
    REDIT_SPECK_END = 45,
    REDIT_DESKEW = 46,
    REDIT_CLOSE = 47,
    REDIT_SAVE_SELECTION = 48,
    REDIT_SCALE_SELECTION = 49,
    REDIT_ZOOM_SELECTION = 50,
    REDIT_BEGIN_RASTERIZE = 51,
    REDIT_END_RASTERIZE = 52,
    REDIT_DISABLE = 53,  // no trace name: disable after an unrecoverable failure
    REDIT_GET_DEFAULTS = 54,
    REDIT_SET_DEFAULTS = 55,
    REDIT_SET_CUR_RAST_LAYER = 56,
    REDIT_SET_LAYER_VISIBLE = 57,
    REDIT_SET_COLOR_BY_LAYER = 58,
    REDIT_SET_INSERT_BY_LAYER = 59,
    REDIT_ROTATE_ALL = 60,
    REDIT_CONVERT = 61,
    REDIT_INVERT = 62,
    REDIT_RESIZE = 63,
    REDIT_TURN = 64,
    REDIT_MIRROR = 66,
    REDIT_PICK_ENT = 67,
    REDIT_PICK_SHOW_ENT = 68,
    REDIT_VIEW = 69,
    REDIT_POINT = 70,
    REDIT_SNAP = 71,
    REDIT_BOUNDS = 72,
    REDIT_RECT_ARRAY = 73,
    REDIT_POLAR_ARRAY = 74,
    REDIT_CROSSING = 75,
    REDIT_PCROSSING = 76,
    REDIT_INSIDE = 77,
    REDIT_PINSIDE = 78,
    REDIT_LAYER = 79,
    REDIT_TEXTLINE = 80,
    REDIT_TEXTWINDOW = 81,
    REDIT_CONVERT_TEXT = 82,
    REDIT_CONTOUR = 84,
    REDIT_PICK_SEGMENT = 85,
    REDIT_EDGE = 86,
    REDIT_LAYER_STATUS = 87,
    REDIT_LAYER_ZOOM = 88,
    REDIT_TEXT_ICR_EDIT = 89,
    REDIT_TEXT_ICR_INIT = 90,
    REDIT_TEXT_ICR_OPEN = 91,
    REDIT_TEXT_ICR_TRAIN = 92,
    REDIT_TEXT_ICR_SAVE = 93,
    REDIT_TEXT_ICR_CLOSE = 94,
    REDIT_LINE_WIDTH = 95,
    REDIT_SEGMENT_SIZE = 96,
    REDIT_POLYGON_ISLANDS = 97,
    REDIT_TEXT_WORD_INIT = 98,
    REDIT_TEXT_WORD_SAVE = 99,
    REDIT_TEXT_TOUCH_INIT = 100,
    REDIT_READ_ROW = 101,
    REDIT_WRITE_ROW = 102,
    REDIT_WARP = 103,
    REDIT_DRAW_SELECTION = 104,
    REDIT_DRAW_CURRENT = 105,
};

// Result codes.
enum RasterEditResult : int {
    REDIT_OK = 0,
    REDIT_ERR_DISABLED = 1,
    REDIT_ERR_WRITE = 6,
    REDIT_ERR_EMPTY = 7,
    REDIT_ERR_SIZE = 9,
    REDIT_ERR_PREVIOUS_EMPTY = 14,
    REDIT_ERR_PREVIOUS_PICKED = 15,
    REDIT_ERR_NOT_PICK = 17,
    REDIT_ERR_NOTHING_PICKED = 18,
    REDIT_ERR_FILE = 19,
    REDIT_ERR_NO_IMAGE = 20,
    REDIT_ERR_LOST = 21,
    REDIT_ERR_RASTERIZE = 22,
    REDIT_ERR_CREATE = 23,
    REDIT_ERR_KIT = 24,
    REDIT_ERR_READ = 25,
    REDIT_ERR_READ_WARNING = 26,
    REDIT_ERR_MEMORY = 27,
    REDIT_ERR_TURN = 28,
    REDIT_ERR_SCALE_SELECTION = 29,
};

// Drawing callbacks handed over by the display records.
using RasterColourFn = void (*)(int colour, int foreground);

#pragma pack(push, 4)

struct reditLoad {
    char fn[kReditPathSize];
    double angle;  // radians
    std::int32_t fmt;
    double columnDpi;
    double rowDpi;
    std::int32_t option;  // passed to the kit's reader (the page)
};

struct reditSave {
    char fn[kReditPathSize];
    double angle;
    std::int32_t fmt;
    RastReaderCallback reader;
};

struct reditCreate {
    double width;
    double height;
    double rowDpi;
    double columnDpi;
};

struct reditStatus {
    double width;
    double height;
    double rowDpi;
    double columnDpi;
    RastReaderCallback reader;
};

struct reditBounds {
    gExtents current;
    gExtents selection;
};

struct reditDefaults {
    double rowDpi;
    double columnDpi;
};

struct reditPointQuery {
    gPoint point;
    std::int32_t result;
};

struct reditRow {
    std::int32_t row;
    std::uint32_t* buffer;  // (width + 31) / 32 words in the kit's bit order
};

struct reditLayerNumber {
    std::int32_t layer;
};

struct reditLayerVisible {
    std::int32_t value;
    std::int32_t layer;
};

struct reditLayerColor {
    std::int32_t value;
    std::int32_t hilite;
    std::int32_t layer;
};

struct reditLayerInsert {
    std::int32_t layer;
    double units;
    gPoint origin;
};

struct reditLayerStatus {
    double imageWidth;
    double imageHeight;
    double imageRowDpi;
    double imageColumnDpi;
    double worldInsertX;
    double worldInsertY;
    double inchesPerUserUnit;
    std::int32_t layerNum;
};

struct reditZoom {
    gExtents viewport;
    std::int32_t canvasRows;
    std::int32_t canvasColumns;
    std::int32_t canvasOffsetX;
    std::int32_t canvasOffsetY;
};

struct reditLayerZoom {
    gExtents viewport;
    std::int32_t canvasRows;
    std::int32_t canvasColumns;
    std::int32_t canvasOffsetX;
    std::int32_t canvasOffsetY;
    std::int32_t layer;
};

struct reditColor {
    std::int32_t fg;  // -1 keeps the present colour
    std::int32_t bg;
    std::int32_t hl;
    RasterColourFn fn;  // null keeps the present callback
};

struct reditFunction {
    RastZoomFunction zoom;  // line-draw display; null selects the scan-line display
    RastDisplayInit init;
    RastDisplayTerm term;
    RastDisplaySline sline;
    RastDisplayBitmap bitmap;
    std::int32_t* slineBuffer;
    std::uint8_t* bitmapBuffer;
    void* context;
};

struct reditZoomSelection {
    double rowDpi;
    double columnDpi;
    RastZoomFunction zoom;
};

#pragma pack(pop)

// Runs one command; 0 for success, else a RasterEditResult. Commands whose
// handlers are not built yet answer 0 and change nothing.
int RasterEdit(std::uint32_t command, void* handle);

// The rounded integer square root of |n|.
long RoundedSqrt(long n);
