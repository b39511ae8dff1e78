// The post-desegmentation fold: desegmentation results replace their pieces
// and become ordinary lines, bent lines, arcs and circles.
#pragma once

#include "vectorizer/store/database.h"
#include "vectorizer/store/records.h"

namespace tw::vr {

void V_Fold_deseg_results();  // folds the current object list (plain layout)
void V_Redirect_links_to_owners(VrRecord* junction);
void V_Drop_loop_junction(VrRecord* junction);
void V_Widen_node(VrRecord* node);
void V_Fold_type(int from, int to);

// Folds every object of a database that holds desegmentation results, each
// through a working copy; restores the store's list and current object.
void vrFoldDesegResults(VrDatabase* database);

}  // namespace tw::vr
