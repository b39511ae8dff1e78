// Thinning of the centre pixels to a one-pixel skeleton (sequential passes
// with Hilditch's conditions) that keeps their connectivity.
#pragma once

#include "vectorizer/stages/frame.h"

namespace tw::vr {

// Repeats passes until one deletes nothing. Deleted pixels get 0; a run left
// without a positive value loses its value array. Values come in as 0 or
// above (as the connection leaves them).
VrFramePtr VrThinning(VrFramePtr frame);

// The 8-connectivity number of a window of black flags in the order E, NE,
// N, NW, W, SW, S, SE: the count of k in {E, N, W, S} that are white while
// one of the next two neighbours is black.
int vrConnectivityNumber(const bool black[8]);

// Turns the row's deletion marks (negative values) to 0 and frees the value
// array of each run left without a positive value; true when a mark was seen.
bool vrFinishThinningRow(VrFrameRow* row);

}  // namespace tw::vr
