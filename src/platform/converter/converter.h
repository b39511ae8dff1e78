// The outside converter that turns an exported DXF file into the target's
// format. Only DXF targets are written, a copy of the DXF as written (its
// header names the release); DWG is not produced.
#pragma once

#include <string>

namespace tw::converter {

// Converts the DXF file at input into target by the target's extension. 0 on
// success; otherwise a non-zero code with the reason in *error, the target as
// it was.
int Convert(const std::string& input, const std::string& target, std::string* error);

}  // namespace tw::converter
