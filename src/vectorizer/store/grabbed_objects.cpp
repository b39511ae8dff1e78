// Release of grabbed raster objects.
#include "vectorizer/store/grabbed_objects.h"

#include <cstring>

#include "vectorizer/store/context.h"

namespace tw::vr {

namespace {

template <class T>
T* NewPacked(std::size_t bytes = sizeof(T), int stream = 0) {
    void* p = vrCtx().heap.allocate_packed(bytes, stream);
    if (p) std::memset(p, 0, bytes);
    return static_cast<T*>(p);
}

void FreePacked(void* p) { vrCtx().heap.release_packed(p); }

}  // namespace

// Objects apart from their runs: the object search and the pipeline walk
// the list of a speckled sheet's objects, and dense headers are cheaper to
// walk.
VrGrabbedObject* vrNewGrabbedObject() { return NewPacked<VrGrabbedObject>(sizeof(VrGrabbedObject), 1); }

VrRunStrip* vrNewRunStrip() { return NewPacked<VrRunStrip>(); }

VrRunBlock* vrNewRunBlock(std::int32_t capacity) {
    if (capacity < 1) capacity = 1;
    // Only the header is cleared: the slots past count are never read.
    void* p = vrCtx().heap.allocate_packed(sizeof(VrRunBlock) + sizeof(VrRunBlock::Run) * static_cast<std::size_t>(capacity));
    if (!p) return nullptr;
    auto* b = static_cast<VrRunBlock*>(std::memset(p, 0, sizeof(VrRunBlock)));
    b->capacity = capacity;
    return b;
}

void vrFreeGrabbedObject(VrGrabbedObject* object) {
    if (!object) return;
    for (VrRunStrip* s = object->first_strip; s;) {
        VrRunStrip* next_strip = s->next;
        for (VrRunBlock* b = s->first_block; b;) {
            VrRunBlock* next_block = b->next;
            FreePacked(b);
            b = next_block;
        }
        FreePacked(s);
        s = next_strip;
    }
    FreePacked(object);
}

void vrFreeGrabbedObjects(VrGrabbedObject* first) {
    while (first) {
        VrGrabbedObject* next = first->next;
        vrFreeGrabbedObject(first);
        first = next;
    }
}

}  // namespace tw::vr
