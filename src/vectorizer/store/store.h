// The record store: chains of records per type inside object containers,
// the typed scan, junction references, and the owner and junction editing
// the passes use. All state is the current context's (context.h).
#pragma once

#include <cstddef>
#include <cstdint>

#include "vectorizer/store/records.h"

namespace tw::vr {

// Store state.
VrObject* V_Set_object_list(VrObject* head);
VrObject* V_Get_object_anchor();
// The list's only object; null when the list is empty or holds several.
VrObject* V_Lone_object();
void V_Set_current_object(VrObject* object);
VrObject* V_Get_current_object();
VrRecord* V_Get_scan_object();

// Creation; each reports out of memory as a fatal error.
VrRecord* V_Create_record(int type);  // unlinked; type 15 gives a VrObject
VrObject* V_New_object();             // linked at the head of the current list
VrListlink* V_Create_listlink();
VrRegres* V_Create_regres();
// A zeroed shape with room for ndata values after its header.
VrShape* vrCreateShape(std::int16_t kind, std::int16_t npoints, std::uint16_t ndata);

// Linking.
void V_Link_record(VrRecord* record);
void V_Link_chain(VrRecord* first, VrRecord* last);
void V_Unlink_record(VrRecord* record);

// Type change, deletion, release.
void V_Change_record_type(VrRecord* record, int type);
void V_Delete_record(VrRecord* record);
void V_Free_record(VrRecord* record);
void V_Free_listlink(VrListlink* listlink);
void V_Free_type_records(int type);
void V_Move_chain(int from, int to);
void V_Clear_pass_marks(std::uint16_t mask);
void V_Mark_record(VrRecord* record);
void V_Merge_objects();

// The typed scan: types in ascending order, objects in list order, each
// chain from its head; deleting or retyping the returned record keeps it valid.
void V_Begin_scan(std::uint16_t mask, int skip);
VrRecord* V_Next_record();  // null at the end, and without a running scan
void V_End_scan();

// Topological references of junctions.
VrRecord* vrTopoRefListed(VrRecord* junction, int position);  // V_Get_topo_ref past a blob's inline slots
// A blob's inline slots are read in place: most junctions list a few
// records, and a call per position cost more than the read.
inline VrRecord* V_Get_topo_ref(VrRecord* junction, int position) {
    if (vrType(junction) == VR_BLOB && position >= 0 && position < junction->nlinks && position < VR_INLINE_LINKS)
        return junction->links[position];
    return vrTopoRefListed(junction, position);
}
void V_Set_topo_ref(VrRecord* junction, int position, VrRecord* reference);
void V_Add_topo_ref(VrRecord* blob, VrRecord* reference);
void V_Expand_blob_record(VrRecord* blob);
int V_Junction_references_record(VrRecord* junction, VrRecord* record);
void V_Replace_topo_references(VrRecord* junction, VrRecord* old_ref, VrRecord* new_ref);
void V_Replace_first_topo_reference(VrRecord* junction, VrRecord* old_ref, VrRecord* new_ref);
void V_Remove_topo_references(VrRecord* blob, VrRecord* record);

// 1 line, 6 arc or circle, 9 curve, polyline, crossover or intvec.
int V_Get_basic_line_type(VrRecord* record);

// Memory wrappers over the context's heap; null on failure (the callers report).
void* V_Calloc(std::size_t count, std::size_t size);
int V_Free(void* p);
void* vrIndexMalloc(std::size_t size);
void* vrMalloc(std::size_t size);
void* vrCalloc(std::size_t count, std::size_t size);
int vrFree(void* p);

// Owners.
int V_Has_owner(VrRecord* record, VrRecord* owner);
void V_Remove_owner(VrRecord* record, VrRecord* owner);
int V_Owner_passes_junction(VrRecord* owner, VrRecord* junction);
int V_Records_share_junction(VrRecord* a, VrRecord* b);

// Members of polylines and linestyles, points of curves.
VrRecord* V_Get_member(VrRecord* ring_owner, int n);
VrRecord* V_Get_member_from_end(VrRecord* ring_owner, int n);
int V_Member_forward(VrRecord* ring_owner, int n);
int V_Member_forward_from_end(VrRecord* ring_owner, int n);
VrPointBlock* V_Get_lnpoints_block(VrRecord* curve, int k);
std::uint32_t V_Get_lnpoints_pnt(VrRecord* curve, std::int16_t i, int forward);
void V_Set_lnpoints_pnt(VrRecord* curve, std::int16_t i, int forward, std::uint32_t point);

// Junction editing (plain layout).
void V_Node_to_blob(VrRecord* node);
// The same for a node in no chain (a crossover's own): it stays out of the
// chains, so only its crossover releases it.
void V_Node_to_blob_in_place(VrRecord* node);
void V_Merge_blobs(VrRecord* keep, VrRecord* gone);
void V_Collapse_link(VrRecord* link);
void V_Remove_link(VrRecord* link);
void V_Orient_record(VrRecord* record, std::int32_t px, std::int32_t py, std::int32_t x1, std::int32_t y1,
                     std::int32_t x2, std::int32_t y2);

}  // namespace tw::vr
