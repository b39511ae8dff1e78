// Database handles: creation, objects, the record scan over a database, the
// scopes over the store, and release.
#include "vectorizer/store/database.h"

#include <vector>

#include "vectorizer/store/error_report.h"
#include "vectorizer/store/grabbed_objects.h"
#include "vectorizer/store/store.h"
#include "vectorizer/store/store_internal.h"

namespace tw::vr {

namespace {

// Owns the life of a database handle and lends its object list to the store, which works on one
// list and one current object at a time. VrDatabaseScope, VrStoreSaver and VrWorkingCopy switch
// that shared state and write their results back in their destructors, so they nest like the calls
// around them. Release goes from objects to chains to records, reading a link before its holder is
// freed, and ends with the raster objects and the handle.
constexpr const char* kSource = "SOURCE\\vrdbutil";

VrObject* CurrentList() { return vrAsObject(V_Get_object_anchor()->next); }

void ReleaseRing(VrRecord* owner) {
    VrListlink* first = owner->first_listlink;
    VrListlink* l = first;
    // Three things end the walk: a null link, the member count, and the return to the first link.
    // In a closed ring of three, the third pass finds next equal to first and stops.
    for (int i = 0; l && i < owner->member_count; ++i) {
        VrListlink* next = l->next;
        V_Free_listlink(l);
        if (next == first) break;
        l = next;
    }
    owner->first_listlink = nullptr;
}

// V_Free_record plus what that leaves to its callers: rings, a crossover's
// own intvec and nodes, an intvec's accumulator.
void ReleaseFully(VrRecord* r) {
    switch (vrType(r)) {
        case VR_POLYLINE:
        case VR_LINESTYLE:
            ReleaseRing(r);
            break;
        case VR_CROSSOVER:
            if (VrRecord* iv = r->intvec) {
                // The nodes are read before the intvec goes, because its fields are gone after
                // V_Free_record.
                VrRecord* n1 = iv->start;
                VrRecord* n2 = iv->end;
                V_Free_record(iv);
                if (n1) V_Free_record(n1);
                // An intvec may start and end at the same node, which must be released once.
                if (n2 && n2 != n1) V_Free_record(n2);
            }
            break;
        case VR_INTVEC:
            V_Free(r->regres);
            break;
        default:
            break;
    }
    V_Free_record(r);
}

void FreeChains(VrObject* obj) {
    for (int t = 0; t < 15; ++t) {
        for (VrRecord* r = obj->chains[t]; r;) {
            VrRecord* n = r->next;
            ReleaseFully(r);
            r = n;
        }
        obj->chains[t] = nullptr;
    }
}

void FreeWholeDatabase(VrDatabase* db) {
    if (!db) return;
    // Objects and records lie cold and scattered: with the list's objects
    // at hand from the store's table, objects and chain heads are fetched
    // well ahead of their release, which keeps the same order.
    VrScratchVector<VrObject*> objects;
    if (vrTakeListedObjects(db->objects, objects)) {
        constexpr std::size_t kObjectAhead = 16, kHeadAhead = 8;
        const std::size_t n = objects.size();
        for (std::size_t k = 0; k < n; ++k) {
            if (k + kObjectAhead < n) {
                const char* o = reinterpret_cast<const char*>(objects[k + kObjectAhead]);
                for (std::size_t at = 0; at < sizeof(VrObject); at += 64) __builtin_prefetch(o + at);
            }
            // Chain heads can be read cheaply once their object is in cache, hence the shorter
            // distance: object 16 is requested at k = 0, its heads at k = 8, and it is released at
            // k = 16.
            if (k + kHeadAhead < n)
                for (const VrRecord* head : objects[k + kHeadAhead]->chains)
                    if (head) __builtin_prefetch(head);
            FreeChains(objects[k]);
            V_Free_record(objects[k]);
        }
    } else {
        for (VrRecord* o = db->objects; o;) {
            VrRecord* next = o->next;
            FreeChains(vrAsObject(o));
            V_Free_record(o);
            o = next;
        }
    }
    db->objects = nullptr;
    vrFreeGrabbedObjects(db->raster_objects);
    V_Free(db);
}

}  // namespace

// The store's former list is not saved here; a caller that needs it back puts a VrStoreSaver
// around the scope. The handle must outlive the scope.
VrDatabaseScope::VrDatabaseScope(VrDatabase* db) : db_(db) {
    V_Set_object_list(db->objects);
    V_Set_current_object(db->objects);
}

VrDatabaseScope::~VrDatabaseScope() { db_->objects = CurrentList(); }

VrStoreSaver::VrStoreSaver() : list_(CurrentList()), current_(V_Get_current_object()) {}

VrStoreSaver::~VrStoreSaver() {
    V_Set_object_list(list_);
    V_Set_current_object(current_);
}

VrWorkingCopy::VrWorkingCopy(VrObject* object)
    : object_(object), work_(*object), outer_(vrSetDetachedObject(&work_)) {
    // Without neighbours the copy is a list of one, so a pass cannot walk on into the real list.
    work_.prev = work_.next = nullptr;
}

VrWorkingCopy::~VrWorkingCopy() {
    V_End_scan();  // the scan must not keep pointing into the copy
    // The object's own links are kept aside because the assignment overwrites them with the copy's
    // nulls.
    VrRecord* prev = object_->prev;
    VrRecord* next = object_->next;
    *object_ = work_;
    object_->prev = prev;
    object_->next = next;
    vrSetDetachedObject(outer_);
    vrObjectOverwritten(object_, &work_);
}

// The destructor does not reset the store's list and current object, so a VrStoreSaver declared
// before the copy is needed to bring the earlier ones back.
void VrWorkingCopy::Use() {
    V_Set_object_list(&work_);
    V_Set_current_object(&work_);
}

VrDatabase* vrCreateVrDatabaseHandle() {
    auto* db = static_cast<VrDatabase*>(V_Calloc(1, sizeof(VrDatabase)));
    // Severity 6 makes the report throw, so a null handle is not returned.
    if (!db) vrReportError(kSource, 60, 6, VR_ERR_NO_MEMORY, "vrCreateVrDatabaseHandle() - out of memory");
    return db;
}

void vrLinkObject(VrObject* object, VrDatabase* db) {
    // Both notices go out before the links change, while db->objects is still the old head.
    vrObjectListChanged();
    vrLinkedInFront(object, db->objects);
    object->prev = nullptr;
    object->next = db->objects;
    if (db->objects) db->objects->prev = object;
    db->objects = object;
}

void vrRemoveFirstObject(VrDatabase* db) {
    VrObject* first = db->objects;
    if (!first) return;
    db->objects = vrAsObject(first->next);
    if (db->objects) db->objects->prev = nullptr;
    V_Free_record(first);  // tells the store
}

int vrVrObjectEmpty(VrObject* object) {
    if (!object) {
        // Severity 3 is logged but does not throw, so the answer 1 is reached.
        vrReportError(kSource, 120, 3, VR_ERR_INVALID, "vrVrObjectEmpty");
        return 1;
    }
    for (VrRecord* head : object->chains)
        if (head) return 0;
    return 1;
}

void vrBeginRecordScan(VrDatabase* db, std::uint16_t mask) {
    V_Set_object_list(db->objects);
    V_Begin_scan(mask, 1);
}

VrRecord* vrNextRecord() { return V_Next_record(); }

void vrEndRecordScan() { V_End_scan(); }

int vrHasDesegResults(VrDatabase* db) {
    if (!db->objects) return 0;
    VrStoreSaver saved;
    V_Set_object_list(db->objects);
    V_Begin_scan(0x520, 0);
    // One matching record settles the answer, so the scan is closed at once; the saver then
    // restores the store's list on return.
    const int found = V_Next_record() ? 1 : 0;
    V_End_scan();
    return found;
}

// Uses plain V_Free_record, so rings, a crossover's intvec and nodes, and accumulators, which
// ReleaseFully handles, are left to the caller.
void vrFreeChain(VrObject* object, int type) {
    for (VrRecord* r = object->chains[type]; r;) {
        VrRecord* next = r->next;
        V_Free_record(r);
        r = next;
    }
}

void vrFreeDatabase(VrDatabase* db) { FreeWholeDatabase(db); }

void vrFreeMapDatabase(VrDatabase* db) { FreeWholeDatabase(db); }

void vrFreeR2vResult(VrR2vResult* result) {
    // Either database may be null, as FreeWholeDatabase returns on null, but the two must differ
    // or one handle would be freed twice.
    if (!result) return;
    vrFreeDatabase(result->main);
    vrFreeDatabase(result->small);
    V_Free(result);
}

void vrFreeMapR2vResult(VrR2vResult* result) {
    if (!result) return;
    vrFreeMapDatabase(result->main);
    vrFreeMapDatabase(result->small);
    V_Free(result);
}

}  // namespace tw::vr
