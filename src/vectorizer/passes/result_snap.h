// Result snapping, the last pass of a CAD conversion: desegmentation results
// become the drawing's elements (with optional dash analysis), the database
// goes to the extended layout, lines snap to reference directions and grids,
// arcs between snapped lines are rectified, junctions are processed and
// either the composed records or their pieces are kept.
#pragma once

#include <functional>

#include "platform/rasterkit/rast_types.h"
#include "vectorizer/store/database.h"
#include "vectorizer/vectorizer.h"

namespace tw::vr {

// rectify: reference entries of two vertices each (origin; angle in radians
// counter-clockwise with y up, and grid pitch in pixels), at most 64
// vertices read; spacing from data writes the pitch it finds back into the
// entry. Returns the database. Fatal (code 7) when a junction holds more than
// 1024 composed links or owners.
VrDatabase* r2vSnap(VrDatabase* database, double ortho_tolerance, int ortho_use_width, double grid_tolerance,
                    int grid_use_width, int composed_segments, int promote_alignments, int junction_processing,
                    const gPgon* rectify, int spacing_from_data, int dashed_lines);

// The pass observer (VrPassObserver, vectorizer.h) of the current context.
void vrSetPassObserver(VrPassObserver observer);
void vrAfterPass(const char* pass, VrDatabase* database);

// The step observer (VrCadRun::after_step) of the current context.
void vrSetStepObserver(std::function<void(const char* step)> observer);
void vrAfterStep(const char* step);

}  // namespace tw::vr
