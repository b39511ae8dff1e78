// Failures of the pickers go to the kit's error word and reporting hook.
#pragma once

namespace tw::pick {

void SetPickError(int number, const char* operation);

}  // namespace tw::pick
