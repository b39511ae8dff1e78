// The edit, correction and measuring tools of this folder enter their
// classes in the tool factory here; the program calls it once at start-up,
// tests for what they use.
#pragma once

namespace tw::tools {

void RegisterEditTools();

}  // namespace tw::tools
