// Seams for the recognizer's tests.
#pragma once

namespace icr_testing {
// The colour the next conversions extract, set into the graphics context
// after the kit has accepted black (the kit refuses other colours itself).
void ForceExtractionColour(int colour);
void ClearExtractionColour();
// Seeds the generator of the training files' reserved header words.
void SeedReservedWords(unsigned seed);
}  // namespace icr_testing
