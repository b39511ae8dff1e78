// The CAD and MAP vectorizers: the last stage of the object pipeline, turning
// the analysed chains of one object into an object container of lines, bent
// lines, arcs and circles (CAD) or lines and curves (MAP), nodes and blobs.
#pragma once

#include "vectorizer/stages/tracer.h"
#include "vectorizer/store/recog_params.h"
#include "vectorizer/store/records.h"

namespace tw::vr {

// Both consume the analysed graph and return a new container (type 15),
// unlinked; the caller owns it. A fatal report ("vrCadVectorizer -
// Insufficient memory" and the like) frees everything made so far.
// CAD reads the small-object size (small_max, 0 read as 5); MAP reads it
// unchanged and its partition tolerance (map_smoothing).
VrObject* vrCadVectorizer(VrTraceGraphPtr graph, const vrRecogParam& param);
VrObject* vrMapVectorizer(VrTraceGraphPtr graph, const vrRecogParam& param);

// Frees a container with all its records.
void vrFreeVrObject(VrObject* object);

}  // namespace tw::vr
