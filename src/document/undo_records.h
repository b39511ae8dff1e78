// The 62 undo record kinds and the arguments their Begin takes.
#pragma once

#include <vector>

#include "geometry/point.h"

namespace tw::document {

enum UndoKind : int {
    UNDO_RESIZE_ALL = 1,
    UNDO_INVERT_IMAGE = 2,
    UNDO_STRAIGHTEN = 3,
    UNDO_ROTATE_IMAGE = 4,
    UNDO_PICK = 5,
    UNDO_KIND_6 = 6,
    UNDO_KIND_7 = 7,
    UNDO_KIND_8 = 8,
    UNDO_VECTORIZE_TEXT = 9,
    UNDO_RASTERIZE = 10,
    UNDO_CUT_RASTER = 11,
    UNDO_PASTE_RASTER = 12,
    UNDO_DELETE_RASTER = 13,
    UNDO_ERASE = 14,
    UNDO_MOVE_RASTER = 15,
    UNDO_ROTATE90_RASTER = 16,
    UNDO_FLIP_RASTER = 17,
    UNDO_THREE_POINT = 18,
    UNDO_CUT_ENTITIES = 19,
    UNDO_PASTE_ENTITIES = 20,
    UNDO_DELETE_ENTITIES = 21,
    UNDO_MOVE_ENTITIES = 22,
    UNDO_ROTATE90_ENTITIES = 23,
    UNDO_FLIP_ENTITIES = 24,
    UNDO_ADD_ENTITY = 25,
    UNDO_KIND_26 = 26,
    UNDO_ADD_DIMENSION = 27,
    UNDO_TEXT_RASTER = 28,
    UNDO_LINE_STYLE = 29,
    UNDO_KIND_30 = 30,
    UNDO_ENDPOINT = 31,
    UNDO_ENDPOINT2 = 32,
    UNDO_TEXT_EDIT = 33,
    UNDO_EDGE_EDIT = 34,
    UNDO_CORNER = 35,
    UNDO_OFFSET = 36,
    UNDO_JOIN = 37,
    UNDO_SMOOTHING = 38,
    UNDO_MULTIPOINT = 39,
    UNDO_ENDPOINT_PERP = 40,
    UNDO_LAYER_MOVE_RASTER = 41,
    UNDO_LAYER_MOVE_ENTITIES = 42,
    UNDO_LAYER_COPY_RASTER = 43,
    UNDO_LAYER_COPY_ENTITIES = 44,
    UNDO_MOVE_XFORM_RASTER = 45,
    UNDO_MOVE_XFORM_ENTITIES = 46,
    UNDO_COPY_XFORM_RASTER = 47,
    UNDO_COPY_XFORM_ENTITIES = 48,
    UNDO_ARRAY_RASTER = 49,
    UNDO_ARRAY_ENTITIES = 50,
    UNDO_POLY_VERTEX = 51,
    UNDO_POLY_EXPLODE = 52,
    UNDO_POLY_VERTEX_MOVE = 53,
    UNDO_POLY_HEIGHT = 54,
    UNDO_DIM_DIRECTION = 55,
    UNDO_PROPERTIES = 56,
    UNDO_GROUP = 57,
    UNDO_UNGROUP = 58,
    UNDO_KIND_59 = 59,
    UNDO_MIRROR_RASTER = 60,
    UNDO_LAYER_DELETE = 61,
    UNDO_GRID_CORRECTION = 62,
};

inline constexpr int kUndoKindCount = 62;

// Begin's argument by kind (UndoArg::ptr unless said otherwise):
//   3         const StraightenArgs*
//   4         const double*: the rotation angle, radians
//   28        const TextFramePolygon*: the frame whose raster the text erased
//   34        const int*: the edge-edit mode
//   43        const int*: the target layer's index
//   27        const int*: the dimension code
//   29        LineStyleBlock*: the record takes the block's contents over
//   31        const int*: the changed entity's index
//   32, 56    const std::vector<int>*: the changed entities' indices
//   33        const int*: as many indices as BeginUndo's count
//   35, 40    const int[2]: the two changed entities' indices
//   36        UndoArg::value: the number of entities appended
//   51        const int*: the polyline's index
//   52, 53    const CElement*: the polyline before the change
//   55        const int*: indices ended by -1
//   61        const int*: the deleted layer's index
// The others take nothing.

// The line types and widths before a restyle of the selection (kind 29):
// the new pair and which of it the change set (0 both, 1 the type, 2 the
// width, as CElemList::SetSelectedLineStyle takes it), then one old pair per
// selected line-capable entity in the order the entity list walks them.
struct LineStyleBlock {
    int newType = 0;
    int newWidth = 0;
    std::vector<int> types;
    std::vector<int> widths;
    int which = 0;
};

// The two-point correction's arguments (kind 3), raster pixels.
struct StraightenArgs {
    CDPoint first;
    CDPoint second;
    int vertical = 0;
};

// The frame of a text whose raster was erased (kind 28): up to five
// vertices in raster pixels.
struct TextFramePolygon {
    int count = 0;
    CDPoint points[5];
};

// The number of entities a dimension appended, from its code (hundreds: the
// labels added, tens: a shortened form, units: the kind 0-4); counts, when
// given, receives the five counts the units digit chooses from.
int DimensionEntityCount(int code, int counts[5] = nullptr);

}  // namespace tw::document
