// The frame that carries one object through the raster stages (rows of black
// runs with per-pixel values), its creation from a grabbed object and the
// 10/14 chamfer distance transform.
//
// Columns are absolute image columns, rows count from the frame's min row.
// Every record is a block of the current engine context's heap; an owner
// (VrFramePtr) frees the whole frame, so a stage that fails leaves nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "vectorizer/store/grabbed_objects.h"

namespace tw::vr {

struct VrFrameRun {
    std::uint16_t start;   // absolute column
    std::uint16_t length;  // 0: slot not in use
    std::int16_t* values;  // one per pixel, null until the distance transform
};

struct VrFrameRowExt;

// Up to 7 runs in the row record, then 9 in each extension block, ascending x.
struct VrFrameRow {
    VrFrameRow* prev;
    VrFrameRow* next;
    std::int32_t run_count;
    // Non-zero when the row was cut from its frame's row buffer (see
    // VrFrame): freeing the row then frees only its value arrays.
    std::int32_t pooled;
    VrFrameRun runs[7];
    void* back;  // always null in a row record
    VrFrameRowExt* ext;
};

struct VrFrameRowExt {
    VrFrameRun runs[9];
    void* back;  // the row record or the block before
    VrFrameRowExt* next;
};

struct VrFrame {
    void* link0;
    void* link1;
    VrFrameRow* first_row;
    VrFrameRow* last_row;
    std::int32_t pixel_count;
    std::int16_t min_x, max_x;
    std::uint16_t min_row, max_row;
    // The value arrays the distance transform made, as one block (null
    // when it made none); it goes with the frame.
    std::int16_t* value_block;
    // Memory the context keeps between frames (opaque; null for frames made
    // by hand): the row records and extension blocks, the span table and
    // room for the value block (room_cells cells at room, null if none).
    void* buffer;
    std::int16_t* room;
    std::size_t room_cells;
};

// Whether a value array lies in a frame's room, where it goes with the frame
// instead of being freed alone.
class VrFrameRoom {
public:
    explicit VrFrameRoom(const VrFrame& frame)
        : base_(reinterpret_cast<std::uintptr_t>(frame.room)),
          bytes_(frame.room ? sizeof(std::int16_t) * frame.room_cells : 0) {}
    bool holds(const std::int16_t* values) const { return reinterpret_cast<std::uintptr_t>(values) - base_ < bytes_; }

private:
    std::uintptr_t base_;
    std::size_t bytes_;
};

// Frees every value array, the extension blocks, the rows and the frame.
void vrFreeFrame(VrFrame* frame);
namespace frame_detail {
void FreeValues(VrFrameRun& run);  // run.values not null
}
// Frees a run's value array and clears the run's pointer; an array of a
// frame's value block stays in the block until the frame is freed. Inline:
// most runs a freed row holds have no array left.
inline void vrFreeRunValues(VrFrameRun& run) {
    if (run.values) frame_detail::FreeValues(run);
}

struct VrFrameDeleter {
    void operator()(VrFrame* frame) const { vrFreeFrame(frame); }
};
using VrFramePtr = std::unique_ptr<VrFrame, VrFrameDeleter>;

struct VrRaster;

// One row record per row of the object's box, each with the row's runs
// sorted and merged where they touch. The grabbed object stays untouched.
// Fatal reports: "VrFrameCreator - Insufficient memory", "VrFrameCreator -
// BlackSlice" (a run outside the box), "VrFrameCreator - illegal offset in
// CreateFrameRecd" (a row without a run).
VrFramePtr VrFrameCreator(const VrGrabbedObject& object);
// The row record of one bitmap row; the caller owns it (free with vrFreeFrameRow).
VrFrameRow* CreateFrameRecd(VrRaster* bitmap, int index);
void vrFreeFrameRow(VrFrameRow* row);

// Fills every run's value array with its chamfer distance (10 per orthogonal
// step, 14 per diagonal step) to the nearest white pixel. Values are
// saturated at 0x7FFF: bit 15 belongs to the later stages' marks.
VrFramePtr VrDistTransform(VrFramePtr frame);

// When the last frame is done: the memory kept between frames goes to the
// run heap, so the records made after the stages reuse it warm.
void vrFrameMemoryToHeap();

// Run slot i (0-based) of a row, null beyond the slots the row has blocks for.
VrFrameRun* vrFrameRowRun(VrFrameRow* row, int i);

}  // namespace tw::vr
