// Failures of the pickers go to the kit's error word and reporting hook.
#include "raster/pick/pick_error.h"

namespace tw::pick {

namespace {
int last_error = 0;
}

void SetPickError(int number, const char*) { last_error = number; }

}  // namespace tw::pick
