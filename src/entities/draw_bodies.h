// The draw bodies of the hatching and the measure mark, which the program
// installs at start-up (entities/services.h holds the slots).
#pragma once

namespace tw {

void InstallStandardDrawBodies();

}  // namespace tw
