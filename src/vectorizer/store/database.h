// Database handles: one converted raster as a list of object containers with
// its grabbed raster objects, bounds and the done-flags of the passes.
#pragma once

#include <cstdint>

#include "vectorizer/store/records.h"

namespace tw::vr {

struct VrGrabbedObject;

struct VrDatabase {
    std::uint8_t kind;  // 1 CAD, 2 MAP
    VrObject* objects;
    VrGrabbedObject* raster_objects;
    std::int16_t xmin, ymin, xmax, ymax;  // grabbed region, pixels
    std::int32_t junctions_done;
    std::int32_t extended;
    std::int32_t map_built;
    std::int32_t map_polyline_deseg_done;
    std::int32_t map_spatial_deseg_done;
    std::int32_t map_topo_polyline_deseg_done;
    std::int32_t map_spatial_polyline_deseg_done;
    std::int32_t map_topo_deseg_done;
    std::int32_t cad_vec_topo_deseg_done;
    std::int32_t cad_arc_topo_deseg_done;
    std::int32_t cad_vec_spatial_deseg_done;
    std::int32_t cad_arc_spatial_deseg_done;
    std::int32_t cad_built;
    std::int32_t blob_shapes_done;
    std::int32_t bends_reclassified;
};

struct VrR2vResult {
    VrDatabase* main;
    VrDatabase* small;
};

VrDatabase* vrCreateVrDatabaseHandle();
void vrLinkObject(VrObject* object, VrDatabase* database);
void vrRemoveFirstObject(VrDatabase* database);
int vrVrObjectEmpty(VrObject* object);  // 1 also when given no object (after its warning)

// Typed scan over a whole database, skipping absorbed records.
void vrBeginRecordScan(VrDatabase* database, std::uint16_t mask);
VrRecord* vrNextRecord();
void vrEndRecordScan();

int vrHasDesegResults(VrDatabase* database);

// Release. vrFreeDatabase releases every record, the rings, the crossovers'
// own intvec and nodes, the grabbed raster objects and the handle, once.
void vrFreeChain(VrObject* object, int type);
void vrFreeDatabase(VrDatabase* database);
void vrFreeR2vResult(VrR2vResult* result);
void vrFreeMapDatabase(VrDatabase* database);
void vrFreeMapR2vResult(VrR2vResult* result);

// Makes the database's list the store's list and current object for a scope
// and writes the (possibly changed) head back into the handle when it ends,
// also when a fatal error unwinds.
class VrDatabaseScope {
public:
    explicit VrDatabaseScope(VrDatabase* database);
    ~VrDatabaseScope();
    VrDatabaseScope(const VrDatabaseScope&) = delete;
    VrDatabaseScope& operator=(const VrDatabaseScope&) = delete;

private:
    VrDatabase* db_;
};

// Saves the store's object list and current object, restores them on exit.
class VrStoreSaver {
public:
    VrStoreSaver();
    ~VrStoreSaver();
    VrStoreSaver(const VrStoreSaver&) = delete;
    VrStoreSaver& operator=(const VrStoreSaver&) = delete;

private:
    VrObject* list_;
    VrObject* current_;
};

// A detached working copy of one object container, for a pass that must see
// that object only: Use makes it the store's sole object (list and current
// object). It goes back into the object, which keeps its own list links, when
// the copy goes out of scope, also when a fatal error unwinds, so the database
// never keeps chains that point at records the pass released.
class VrWorkingCopy {
public:
    explicit VrWorkingCopy(VrObject* object);
    ~VrWorkingCopy();
    VrWorkingCopy(const VrWorkingCopy&) = delete;
    VrWorkingCopy& operator=(const VrWorkingCopy&) = delete;
    void Use();

private:
    VrObject* object_;
    VrObject work_;
    const VrObject* outer_;  // the enclosing working copy's object
};

}  // namespace tw::vr
