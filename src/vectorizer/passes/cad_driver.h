// The CAD conversion driver behind the raster command REDIT_CONVERT (its
// entry points and records are in vectorizer.h): the object pipeline, the
// repair passes, result snapping, and one vector record per line, arc, circle
// and solid triangle handed to the caller.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/rasterkit/rasterkit.h"
#include "vectorizer/passes/result_snap.h"
#include "vectorizer/store/context.h"
#include "vectorizer/store/database.h"
#include "vectorizer/store/recog_params.h"
#include "vectorizer/vectorizer.h"

namespace tw::vr {

// The stored callback, for the MAP driver, which shares it.
VrPercentCallback r2vGetProgressCallback();

// A driver run's status from its body: R2V_OK when it found something,
// R2V_NOTHING when not; when it fails, R2V_NO_MEMORY for memory and
// R2V_FAILED for anything else. Unwinding has freed the run by then.
int r2vRunStatus(const std::function<bool()>& body);
// The object pipeline's hook: done x 90 / total percent, each value once.
// Needs a running conversion (the current context).
void r2vReportProgress(double done, double total);

// The repair passes over a fresh main database, in order: hole filling,
// topological desegmentation, bend reclassification, the blob-shape pass and
// spatial desegmentation; after each, done(percent, pass name).
void vrCadRepairPasses(VrDatabase* database, const vrRecogParam& param,
                       const std::function<void(int percent, const char* pass)>& done);

// The emission over an extended-layout database.
void vrEmitRecords(VrDatabase* database,
                   const std::function<void(std::int32_t code, const std::int32_t* payload)>& receive);

}  // namespace tw::vr
