// The display's switch for benches comparing its two ways of reducing.
#pragma once

namespace rastkit_testing {
// Whether a display reducing 2 times or more reads the picture's reduced
// copies (the default) or the picture itself.
void DisplayFromReducedCopies(bool on);
}  // namespace rastkit_testing
