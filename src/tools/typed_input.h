// Typed numbers of the command line. A number text may hold
// degree-minute-second groups ("35 30 15", a minus in front makes the whole
// group negative) and a ratio ("1:2", read as the angle atan(2 / 1) in
// degrees); both are turned into numbers before the evaluator
// (platform/calc) computes the expression.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tw::tools {

// The text as it goes to the evaluator: leading blanks removed, every group
// replaced by its value written as "%e", a ratio by its angle written as
// "%.12f". Empty for an empty text, a group with three blanks or a ratio
// whose numbers cannot be read.
std::optional<std::string> PrepareNumberText(std::string_view text);
// Prepares and evaluates one number text; false when it fails.
bool EvaluateNumberText(std::string_view text, double& value);

// The command line's parsers, with the typed-input codes of
// tools/tool_services.h: empty text 1, a failed evaluation 2, a point
// without a comma 3, else 0 with the result written. A point is the text
// before the first comma and the text after it up to a second comma (the
// rest is ignored).
int ParsePointText(std::string_view text, double out[2]);
int ParseValueText(std::string_view text, double& out);

}  // namespace tw::tools
