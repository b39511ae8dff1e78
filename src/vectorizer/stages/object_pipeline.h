// The object pipeline: a kit image's black objects, sorted into noise, small
// objects and main objects, each carried through the raster stages and the
// vectorizer of its mode into a main and a small-object database.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "platform/rasterkit/rasterkit.h"
#include "vectorizer/store/database.h"
#include "vectorizer/store/grabbed_objects.h"
#include "vectorizer/store/recog_params.h"

namespace tw::vr {

// Receives (done, total) in pixels after each object.
using VrProgressHook = std::function<void(double done, double total)>;

// Called for each object as it is taken from a grabbed list, before it is
// unlinked: the grab wrote the objects' strips and run blocks long ago,
// scattered over its heap, so the objects that follow are fetched ahead, a
// link deeper for each object closer (what a level reads, the calls for the
// objects before fetched). Inline: GCC takes a call that only reads and
// fetches for a pure one and drops it.
[[gnu::always_inline]] inline void vrFetchObjectsAhead(const VrGrabbedObject* o) {
    const VrGrabbedObject* n1 = o->next;
    if (!n1) return;
    if (const VrGrabbedObject* n2 = n1->next) {
        if (const VrGrabbedObject* n3 = n2->next) {
            __builtin_prefetch(n3->next);
            __builtin_prefetch(n3->first_strip);
        }
        if (const VrRunStrip* s = n2->first_strip) {
            __builtin_prefetch(s->first_block);
            __builtin_prefetch(s->next);
        }
    }
    if (const VrRunStrip* s = n1->first_strip) {
        if (const VrRunBlock* b = s->first_block) {
            // Its first and last line (a block of a few runs may straddle two).
            const char* p = reinterpret_cast<const char*>(b);
            __builtin_prefetch(p);
            __builtin_prefetch(p + sizeof(VrRunBlock) + sizeof(VrRunBlock::Run) * static_cast<std::size_t>(b->capacity) - 1);
            if (b->next) __builtin_prefetch(b->next);
        }
        if (const VrRunStrip* t = s->next) {
            __builtin_prefetch(t->first_block);
            __builtin_prefetch(t->next);
        }
    }
}

// Null when the image has no black pixel. Fatal reports unwind after
// everything the run still held has been freed (vrR2vRecover). The result
// stays registered in the recovery until the next run or vrR2vClearRecovery.
VrR2vResult* vrCadR2v(const TPicture* image, const vrRecogParam& param, const VrProgressHook& progress = {});
VrR2vResult* vrMapR2v(const TPicture* image, const vrRecogParam& param, const VrProgressHook& progress = {});

// The outcome of the object search: the main list is the grabbed list,
// filtered in place; the small-object list is new. The caller frees the
// record with V_Free (the lists are not part of it).
struct VrObjectSearch {
    std::int32_t x1, x2, y1, y2;
    double resolution;
    VrGrabbedObjectList* main;
    VrGrabbedObjectList* small;
};

// Drops objects under 4 pixels and those within the noise range (and the
// small range when small objects are dropped), then moves objects within the
// small maximum to the small-object list (handling 2), the kept-raster list
// (handling 1), or frees them.
VrObjectSearch* vrobjsch(VrGrabbedObjectList* list, const vrRecogParam& param);

// What a fatal error would leave behind: the state of the current context.
struct VrR2vRecovery {
    VrGrabbedObject* pending;    // grabbed objects not yet processed
    VrGrabbedObject* current;    // the object whose frame is being made
    VrDatabase* database;        // database under construction
    VrR2vResult* result;         // result under construction, or the last result
    VrGrabbedObjectList* lists[2];  // main and small-object list headers
    VrObjectSearch* search;
};
VrR2vRecovery& vrR2vRecovery();
// Frees everything the recovery holds, the result included, and clears it.
void vrR2vRecover();
// Forgets the recovery without freeing (the caller has taken the result).
void vrR2vClearRecovery();

// Rewrites eight width classes (raised to at least 2 by the caller) as the
// distinct classes in ascending order followed by -1, and returns the array,
// which needs room for nine. A negative class is the fatal "vrCadR2v -
// Invalid Line Width" (MAP: "vrMapR2v - Invalid Line Width"), code 7.
std::int32_t* vrNormalizeWidthClasses(std::int32_t* classes, bool map);

}  // namespace tw::vr
