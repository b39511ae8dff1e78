// Release of grabbed raster objects.
#include "vectorizer/store/grabbed_objects.h"

#include "vectorizer/store/store.h"

namespace tw::vr {

void vrFreeGrabbedObject(VrGrabbedObject* object) {
    if (!object) return;
    for (VrRunStrip* s = object->first_strip; s;) {
        VrRunStrip* next_strip = s->next;
        for (VrRunBlock* b = s->first_block; b;) {
            VrRunBlock* next_block = b->next;
            vrFree(b);
            b = next_block;
        }
        vrFree(s);
        s = next_strip;
    }
    vrFree(object);
}

void vrFreeGrabbedObjects(VrGrabbedObject* first) {
    while (first) {
        VrGrabbedObject* next = first->next;
        vrFreeGrabbedObject(first);
        first = next;
    }
}

}  // namespace tw::vr
