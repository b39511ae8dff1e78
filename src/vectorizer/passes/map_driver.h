// The MAP conversion driver behind the raster command REDIT_CONTOUR (its
// entry points and records are in vectorizer.h): the MAP parameters, the
// object pipeline in MAP mode, hole filling, the MAP passes and junction
// processing, then every line as a code-1 record and every curve and
// polyline as a code-5 point list.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/rasterkit/rasterkit.h"
#include "vectorizer/passes/cad_driver.h"
#include "vectorizer/passes/result_snap.h"
#include "vectorizer/store/context.h"
#include "vectorizer/store/database.h"
#include "vectorizer/vectorizer.h"

namespace tw::vr {

// The line-width class normalisation the driver calls: eight classes become
// the distinct classes in ascending order followed by -1 (room for nine). A
// negative class is fatal ("vrMapR2v - Invalid Line Width", code 7).
std::int32_t* rastSortLineWidths(std::int32_t* classes);

// The emission over a database after junction processing.
void vrMapEmitRecords(VrDatabase* database, const VrMapReceiver& receive);
// The point count of a polyline's emission: sum over members (2 per line or
// connector, the point count of a curve) + 1 - the number of members.
int vrMapPolylinePointCount(VrRecord* polyline);

}  // namespace tw::vr
