// Hole filling: short bent-line loops and short parallel pairs are absorbed
// into their blobs; group records that duplicate a member, stubby shared
// links and member loops are removed. Plain layout only.
#pragma once

#include "vectorizer/store/records.h"

namespace tw::vr {

void Fill_holes();            // over the current object list
void Merge_adjacent_blobs();  // over the current object list

}  // namespace tw::vr
