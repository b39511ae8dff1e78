// Hole filling: short bent-line loops and short parallel pairs are absorbed
// into their blobs; group records that duplicate a member, stubby shared
// links and member loops are removed. Plain layout only.
#pragma once

#include "vectorizer/store/database.h"
#include "vectorizer/store/records.h"

namespace tw::vr {

void Fill_holes();            // over the current object list
void Merge_adjacent_blobs();  // over the current object list
// Whether Merge_adjacent_blobs, the store's list being object alone, would
// change nothing; and what it does then, but for the store's scan state
// (left to the caller) without that list.
bool Merge_leaves_object_alone(const VrObject* object);
void Merge_adjacent_blobs_left_alone();

// The same over a whole database, and over one object through a working
// copy; both restore the store's list and current object.
void vrFillHoles(VrDatabase* database);
void vrFillObjectHoles(VrObject* object);

}  // namespace tw::vr
