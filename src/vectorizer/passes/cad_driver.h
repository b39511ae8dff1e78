// The CAD conversion driver behind the raster command REDIT_CONVERT: the
// object pipeline, the repair passes, result snapping, and one vector record
// per line, arc, circle and solid triangle handed to the caller.
//
// Vector records: code 1 line (x1, y1, x2, y2, width), 2 arc (centre x,
// centre y, radius, x1, y1, x2, y2, width), 3 circle (centre x, centre y,
// radius, width), 4 solid triangle (three corners); +16 dashed, +256 a line
// with aligned neighbours. Payload values are 32-bit, pixels x 1024, valid
// only during the call.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/rasterkit/rasterkit.h"
#include "vectorizer/passes/result_snap.h"
#include "vectorizer/store/context.h"
#include "vectorizer/store/database.h"
#include "vectorizer/store/recog_params.h"

namespace tw::vr {

using VrVectorCallback = int (*)(std::int32_t code, const void* payload);
using VrPercentCallback = void (*)(int percent);

// Status codes of the drivers.
inline constexpr int R2V_OK = 0;
inline constexpr int R2V_NOTHING = 20;
inline constexpr int R2V_FAILED = 24;
inline constexpr int R2V_NO_MEMORY = 27;

// Stores the progress callback of both drivers (null: no progress). Each run
// copies it when it starts.
void r2vSetProgressCallback(VrPercentCallback callback);
// The stored callback, for the MAP driver, which shares it.
VrPercentCallback r2vGetProgressCallback();

// A driver run's status from its body: R2V_OK when it found something,
// R2V_NOTHING when not; when it fails, R2V_NO_MEMORY for memory and
// R2V_FAILED for anything else. Unwinding has freed the run by then.
int r2vRunStatus(const std::function<bool()>& body);
// The object pipeline's hook: done x 90 / total percent, each value once.
// Needs a running conversion (the current context).
void r2vReportProgress(double done, double total);

// REDIT_CONVERT. 0 done (also when nothing was emitted), 20 no black pixel,
// 24 engine failure, 27 out of memory. The image is only read.
int rastCadConvert(TPicture* image, double ortho_tolerance, int ortho_use_width, double grid_tolerance,
                   int grid_use_width, int composed_segments, int promote_alignments, VrVectorCallback function,
                   const gPgon* rectify_info, int triangles, int spacing_from_data, int dashed_lines,
                   int spatial_gap);

struct VrCadParams {
    double ortho_tolerance = 5.0;
    int ortho_use_width = 1;
    double grid_tolerance = 5.0;
    int grid_use_width = 1;
    int composed_segments = 1;
    int promote_alignments = 1;
    VrVectorCallback function = nullptr;
    const gPgon* rectify_info = nullptr;
    int triangles = 0;
    int spacing_from_data = 0;
    int dashed_lines = 0;
    int spatial_gap = 50;
};

// What tools and tests add to a run: a look at the fresh context (allocation
// failures, forced checks, sinks) and an observer after every pass.
struct VrCadRun {
    const VrConfig* config = nullptr;  // the installed one when null
    std::function<void(VrContext&)> prepare;
    VrPassObserver after_pass;
    // A record stream receiver with state, used in place of the params'
    // function when set.
    std::function<void(std::int32_t code, const std::int32_t* payload)> receive;
};
int vrCadConvert(TPicture* image, const VrCadParams& params, const VrCadRun& run = {});

// The repair passes over a fresh main database, in order: hole filling,
// topological desegmentation, bend reclassification, the blob-shape pass and
// spatial desegmentation; after each, done(percent, pass name).
void vrCadRepairPasses(VrDatabase* database, const vrRecogParam& param,
                       const std::function<void(int percent, const char* pass)>& done);

// The emission over an extended-layout database.
void vrEmitRecords(VrDatabase* database,
                   const std::function<void(std::int32_t code, const std::int32_t* payload)>& receive);

}  // namespace tw::vr
