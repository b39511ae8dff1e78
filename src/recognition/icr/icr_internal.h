// Helpers shared by the recognizer's source files.
#pragma once

#include "raster/edit_records.h"
#include "recognition/icr/icr_records.h"

namespace icr {

// A double from a caller truncated toward zero, limited to the int range (a
// NaN gives 0).
int TruncInt(double v);
// The pattern goes to the front of the trainable file's references; without
// a trainable file it is dropped.
void LearnReference(IcrRef pattern);

// The preview drawers handed to the verification callbacks; they draw what
// the state's preview holds (centre, size, pixels).
// The raster about the centre, a square of side 10 * size, from the current
// image and then the pick, scaled into the caller's area.
void DrawPreviewContext(int width, int height, IcrSpanFunction span);
// The preview's pixels as runs, scaled like the context.
void DrawPreviewCharacter(int width, int height, IcrSpanFunction span);

}  // namespace icr
