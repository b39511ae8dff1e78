// Overlap resolution after the desegmentation passes of one object: links
// owned by several desegmentation records are split, dropped or cut so that
// the records touch but no longer overlap. Plain layout.
#pragma once

#include <cstdint>

#include "vectorizer/store/records.h"

namespace tw::vr {

// Over the store's current object list; new links and nodes go into the current object.
void Resolve_deseg_overlaps();
// Whether object holds no owned line or arc: with the store's list being
// object alone, Resolve_deseg_overlaps changes nothing then.
bool Object_without_owned_links(const VrObject* object);
void Resolve_owner_pair(VrRecord* link);
// Each returns 1 when it changed the records, else 0.
int Split_shared_end_link(VrRecord* link, VrRecord* p0, VrRecord* p1);
int Drop_contained_deseg(VrRecord* link, VrRecord* p0, VrRecord* p1);
int Cut_partial_overlap(VrRecord* link, VrRecord* p0, VrRecord* p1);
// The record's start (end) becomes the junction, its end point the link's end point there.
void Move_deseg_start(VrRecord* deseg, VrRecord* link, VrRecord* junction);
void Move_deseg_end(VrRecord* deseg, VrRecord* link, VrRecord* junction);
void Orient_link_to_owner(VrRecord* link, VrRecord* owner, std::int32_t cx, std::int32_t cy);

}  // namespace tw::vr
