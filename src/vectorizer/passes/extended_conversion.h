// The keep-best-owner pass and the conversion of a database's records to the
// extended-integer layout (pixels x 1024).
#pragma once

#include "vectorizer/store/database.h"
#include "vectorizer/store/records.h"

namespace tw::vr {

void V_Keep_best_owners();              // types 1, 2, 3 of the current list
void V_Keep_best_owner_of_type(int type);
// The same over a whole database; restores the store's list and current object.
void vrKeepBestSubrecords(VrDatabase* database);
void V_Convert_to_extended();           // every record of the current list; scale 1024

void V_Convert_junction(VrRecord* record);
void V_Convert_line_body(VrRecord* record);
void V_Convert_arc_body(VrRecord* record);
void V_Convert_curve(VrRecord* record);
void V_Convert_polyline(VrRecord* record);
// Reference point at the middle of the ends, direction from end toward start.
void V_Refresh_line_middle(VrRecord* record);

}  // namespace tw::vr
