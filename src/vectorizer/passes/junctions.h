// Junction processing: end placement at every junction, crossovers
// dissolved, split records, refits. Works on the store's current object list
// in the extended layout.
#pragma once

namespace tw::vr {

struct VrDatabase;

// The whole pass over the current object list and current object.
void juncproc();

// Junction processing of one database: refuses a second run and a database
// already converted (fatal, code 7), then keep-best-owner, extended
// conversion and juncproc. Restores the store's list and current object.
void VrProcessJunctions(VrDatabase* database);

}  // namespace tw::vr
