// The post-desegmentation fold: desegmentation results replace their pieces
// and become ordinary lines, bent lines, arcs and circles.
#pragma once

#include "vectorizer/store/database.h"
#include "vectorizer/store/records.h"

namespace tw::vr {

void V_Fold_deseg_results();  // folds the current object list (plain layout)
void V_Redirect_links_to_owners(VrRecord* junction);
bool V_Drop_loop_junction(VrRecord* junction);  // true when it deleted the junction
void V_Widen_node(VrRecord* node);
void V_Fold_type(int from, int to);

// Folds every object of a database that holds desegmentation results, each
// through a working copy; restores the store's list and current object.
// False when the database holds none (nothing was folded).
bool vrFoldDesegResults(VrDatabase* database);

}  // namespace tw::vr
