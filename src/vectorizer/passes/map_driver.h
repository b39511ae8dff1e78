// The MAP conversion driver behind the raster command REDIT_CONTOUR: the
// MAP parameters, the object pipeline in MAP mode, hole filling, the MAP
// passes and junction processing, then every line as a code-1 record and
// every curve and polyline as a code-5 point list.
//
// Code 1 payload: 32-bit x1, y1, x2, y2, width, pixels x 1024. Code 5
// payload: doubles, width (pixels x 1024), point count n, then n points as
// x, y in whole pixels. Payloads are valid only during the call.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/rasterkit/rasterkit.h"
#include "vectorizer/passes/cad_driver.h"
#include "vectorizer/passes/result_snap.h"
#include "vectorizer/store/context.h"
#include "vectorizer/store/database.h"

namespace tw::vr {

// REDIT_CONTOUR: 0 done, 20 no black pixel, 24 engine failure (an invalid
// unit included), 27 out of memory. units: 'I', 'M' or 'P'; widths: eight
// line-width classes in the unit. The image is only read.
int rastMapConvert(TPicture* image, double line_width_max, const double* widths, double smoothing,
                   int compose_segments, int layer_fill, int text_string, double text_option, char units,
                   VrVectorCallback function);

struct VrMapParams {
    double line_width_max = 0;
    double widths[8] = {};
    double smoothing = 0;
    int compose_segments = 0;
    int layer_fill = 0;
    int text_string = 0;
    double text_option = 0;
    char units = 'P';
    VrVectorCallback function = nullptr;
};

// Receives one vector record: code 1 with int32 payload, code 5 with doubles.
using VrMapReceiver = std::function<void(std::int32_t code, const void* payload)>;

// What tools and tests add to a run (see VrCadRun).
struct VrMapRun {
    const VrConfig* config = nullptr;  // the installed one when null
    std::function<void(VrContext&)> prepare;
    VrPassObserver after_pass;
    VrMapReceiver receive;  // used in place of the params' function when set
    // Called with each progress value, also without an installed callback.
    std::function<void(int percent)> progress;
    // Sees the recognition parameters once they are filled.
    std::function<void(const vrRecogParam&)> parameters;
};
int vrMapConvert(TPicture* image, const VrMapParams& params, const VrMapRun& run = {});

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
