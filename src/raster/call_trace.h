// The call trace of RasterEdit: every call written, before it runs, as C
// text that would repeat it, to the file named by RASTTRACE (appended; the
// file is opened and closed per call). Without RASTTRACE at the first call
// the environment is never read again.
#pragma once

#include <cstdint>

void RasterTrace(std::uint32_t command, const void* handle);

namespace tw::raster::trace_testing {
// Forgets that RASTTRACE was found unset (tests).
void Reset();
}  // namespace tw::raster::trace_testing
