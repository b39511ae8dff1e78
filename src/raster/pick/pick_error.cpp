// Failures of the pickers go to the kit's error word and reporting hook.
#include "raster/pick/pick_error.h"

#include "platform/rasterkit/rasterkit.h"

namespace tw::pick {

void SetPickError(int number, const char* operation) { rastReportError(number, operation); }

}  // namespace tw::pick
