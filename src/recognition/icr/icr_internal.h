// Helpers shared by the recognizer's source files.
#pragma once

#include "recognition/icr/icr_records.h"

namespace icr {

// A double from a caller truncated toward zero, limited to the int range (a
// NaN gives 0).
int TruncInt(double v);
// The pattern goes to the front of the trainable file's references; without
// a trainable file it is dropped.
void LearnReference(IcrRef pattern);

}  // namespace icr
