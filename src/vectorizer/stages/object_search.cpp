// The object search: noise and small objects sorted out of the grabbed list.
#include "vectorizer/stages/object_pipeline.h"
#include "vectorizer/stages/grabber.h"
#include "vectorizer/store/error_report.h"
#include "vectorizer/store/store.h"

namespace tw::vr {

namespace {

constexpr const char* kSource = "SOURCE\\vrobjsch";
constexpr const char* kNoMemory = "vrobjsch - Insufficient memory";

// Bridges the neighbours of o, or moves list->first when o is the head, then clears its links so
// it can join another chain or be freed alone. A walk must therefore read o->next before calling
// this.
void Unlink(VrGrabbedObjectList* list, VrGrabbedObject* o) {
    if (o->prev)
        o->prev->next = o->next;
    else
        list->first = o->next;
    if (o->next) o->next->prev = o->prev;
    o->prev = o->next = nullptr;
    --list->object_count;
}

// Keeps arrival order without walking the chain. tail starts null for an empty chain, and the
// first object then sets head as well.
void AppendTo(VrGrabbedObject*& head, VrGrabbedObject*& tail, VrGrabbedObject* o) {
    o->prev = tail;
    o->next = nullptr;
    if (tail)
        tail->next = o;
    else
        head = o;
    tail = o;
}

}  // namespace

// Both records are allocated before the list is touched, so a failed allocation leaves the grabbed
// list as it was. Noise is tested before size, so an object that meets both tests is freed
// whatever small_handling says.
VrObjectSearch* vrobjsch(VrGrabbedObjectList* list, const vrRecogParam& param) {
    auto* search = static_cast<VrObjectSearch*>(V_Calloc(1, sizeof(VrObjectSearch)));
    if (!search) {
        vrReportError(kSource, 61, 6, VR_ERR_NO_MEMORY, kNoMemory);
        throw VrFatalError(6, VR_ERR_NO_MEMORY, kNoMemory);  // not reached
    }
    auto* small = static_cast<VrGrabbedObjectList*>(V_Calloc(1, sizeof(VrGrabbedObjectList)));
    if (!small) {
        V_Free(search);
        vrReportError(kSource, 66, 6, VR_ERR_NO_MEMORY, kNoMemory);
        throw VrFatalError(6, VR_ERR_NO_MEMORY, kNoMemory);  // not reached
    }
    search->x1 = small->x1 = list->x1;
    search->x2 = small->x2 = list->x2;
    search->y1 = small->y1 = list->y1;
    search->y2 = small->y2 = list->y2;
    search->resolution = small->resolution = list->resolution;
    search->main = list;
    search->small = small;

    // One walk of a speckled sheet's long list: noise is freed and small
    // objects are moved as they come, which leaves both lists as two walks
    // would.
    const VrGrabDrop noise = vrSearchNoise(param);
    VrGrabbedObject* kept_tail = nullptr;
    VrGrabbedObject* small_tail = nullptr;
    for (VrGrabbedObject* o = list->first; o;) {
        VrGrabbedObject* next = o->next;
        // Extents count both end pixels: min_x 10 and max_x 12 give a width of 3. With small_max
        // 10, a 10 by 11 object that is not noise stays in the main list, as both sides must fit.
        const std::int32_t w = o->max_x - o->min_x + 1, h = o->max_row - o->min_row + 1;
        if (noise.drops(*o)) {
            Unlink(list, o);
            vrFreeGrabbedObject(o);
        } else if (w <= param.small_max && h <= param.small_max) {
            Unlink(list, o);
            if (param.small_handling == 1) {
                AppendTo(small->kept_raster, kept_tail, o);
                // The count covers kept_raster here and first below; small_handling is fixed for
                // the call, so at most one of the two chains grows.
                ++small->object_count;
            } else if (param.small_handling == 2) {
                AppendTo(small->first, small_tail, o);
                ++small->object_count;
            } else {
                vrFreeGrabbedObject(o);
            }
        }
        o = next;
    }
    return search;
}

}  // namespace tw::vr
