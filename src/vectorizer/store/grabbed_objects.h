// The grabbed raster objects: connected black objects as strips of runs.
#pragma once

#include <cstdint>

namespace tw::vr {

// Runs of consecutive rows of a strip. A strip's blocks grow along it
// (vrRunBlockCapacity): most strips of a speckled sheet are a few rows long.
struct VrRunBlock {
    struct Run {
        std::int32_t x;
        std::int32_t length;
    };
    VrRunBlock* next;
    std::int32_t capacity;  // runs the block has room for
    std::int32_t count;     // runs stored, the first count slots
    Run* runs() { return reinterpret_cast<Run*>(this + 1); }
    const Run* runs() const { return reinterpret_cast<const Run*>(this + 1); }
};

// The room of a strip's n-th block (0 the first).
constexpr std::int32_t vrRunBlockCapacity(int n) {
    constexpr std::int32_t kRoom[] = {4, 12, 28, 60};
    return kRoom[n < 3 ? n : 3];
}

// One run in each of a range of consecutive rows. Forward links only, here
// and in the blocks: a speckled sheet holds about a million strips, and the
// bytes of their first touch are most of the grab's cost.
struct VrRunStrip {
    VrRunStrip* next;
    std::int32_t first_row, last_row;
    VrRunBlock* first_block;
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

// Made and released through the current context's heap, as packed blocks:
// null when memory runs out; fields zero (a block's capacity set, its run
// slots unset).
VrGrabbedObject* vrNewGrabbedObject();
VrRunStrip* vrNewRunStrip();
VrRunBlock* vrNewRunBlock(std::int32_t capacity);
void vrFreeGrabbedObject(VrGrabbedObject* object);
void vrFreeGrabbedObjects(VrGrabbedObject* first);

}  // namespace tw::vr
