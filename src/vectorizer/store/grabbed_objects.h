// The grabbed raster objects: connected black objects as strips of runs.
#pragma once

#include <cstdint>

namespace tw::vr {

// 18 runs of consecutive rows of a strip; unused slots have length 0.
struct VrRunBlock {
    struct Run {
        std::int32_t x;
        std::int32_t length;
    } runs[18];
    VrRunBlock* prev;
    VrRunBlock* next;
};

// One run in each of a range of consecutive rows.
struct VrRunStrip {
    VrRunStrip* prev;
    VrRunStrip* next;
    std::int32_t first_row, last_row;
    VrRunBlock* first_block;
    VrRunBlock* last_block;
};

struct VrGrabbedObject {
    VrGrabbedObject* prev;
    VrGrabbedObject* next;
    VrRunStrip* first_strip;
    VrRunStrip* last_strip;
    std::int32_t pixel_count;
    std::int32_t min_x, max_x, min_row, max_row;  // inclusive
};

struct VrGrabbedObjectList {
    std::int32_t x1, x2, y1, y2;  // image bounds given by the caller
    std::int32_t object_count;
    double resolution;  // dots per inch
    VrGrabbedObject* first;
    VrGrabbedObject* kept_raster;  // filled by the object search
};

// Release through the current context's heap.
void vrFreeGrabbedObject(VrGrabbedObject* object);
void vrFreeGrabbedObjects(VrGrabbedObject* first);

}  // namespace tw::vr
