// Seams for the recognizer's tests.
#pragma once

namespace icr_testing {
// Seeds the generator of the training files' reserved header words.
void SeedReservedWords(unsigned seed);
}  // namespace icr_testing
