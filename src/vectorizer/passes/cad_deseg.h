// The CAD desegmentation passes the CAD driver and the raster object snap run
// on a database, in this order: topological desegmentation per object, the
// bent-line reclassification, the solid-triangle pass, and spatial
// desegmentation over the whole database. Reports go to "osr.err"; a
// parameter record of another kind than CAD is fatal.
#pragma once

#include "vectorizer/store/database.h"
#include "vectorizer/store/recog_params.h"

namespace tw::vr {

VrDatabase* VrCadTopoDeseg(VrDatabase* db, const vrRecogParam* param);
void VrCadTopoDesegObject(VrObject* object, const vrRecogParam* param);
VrDatabase* VrCadReclassifyBends(VrDatabase* db, const vrRecogParam* param);
VrDatabase* VrCadBlobShapes(VrDatabase* db, const vrRecogParam* param);
VrDatabase* VrCadSpatialDeseg(VrDatabase* db, const vrRecogParam* param);
// Removes the line desegmentation results of the current object list.
void Drop_line_deseg_results();

}  // namespace tw::vr
