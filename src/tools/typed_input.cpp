#include "tools/typed_input.h"

#include <charconv>
#include <cmath>
#include <numbers>

#include "platform/calc/calc.h"
#include "tools/tool_services.h"

namespace tw::tools {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool InGroup(char c) { return IsDigit(c) || c == '.' || c == ' '; }

enum class Scan { kNumber, kNone, kBad };

// "%lf" at pos: blanks skipped, an optional sign, then a C-locale number.
// pos moves past what was read.
Scan ScanNumber(std::string_view s, std::size_t& pos, double& value) {
    while (pos < s.size() && (s[pos] == ' ' || s[pos] == '\t')) ++pos;
    std::size_t at = pos;
    if (at < s.size() && s[at] == '+') ++at;
    const char* first = s.data() + at;
    const char* last = s.data() + s.size();
    if (first != last && *first == '+') return Scan::kNone;
    const auto [end, ec] = std::from_chars(first, last, value);
    if (ec == std::errc::result_out_of_range) return Scan::kBad;
    if (ec != std::errc()) return Scan::kNone;
    pos = static_cast<std::size_t>(end - s.data());
    return Scan::kNumber;
}

std::string Format(double value, std::chars_format format, int precision) {
    char buffer[400];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, format, precision);
    return ec == std::errc() ? std::string(buffer, end) : std::string("nan");
}

// The value of one group: up to three numbers as degrees, minutes and
// seconds (missing ones 0), negative as a whole when it starts with "-".
std::optional<double> GroupValue(std::string_view group) {
    double part[3] = {0, 0, 0};
    std::size_t pos = 0;
    for (double& p : part) {
        const Scan scan = ScanNumber(group, pos, p);
        if (scan == Scan::kBad) return std::nullopt;
        if (scan == Scan::kNone) break;
    }
    if (group.front() == '-') return part[0] - part[1] / 60.0 - part[2] / 3600.0;
    return part[0] + part[1] / 60.0 + part[2] / 3600.0;
}

}  // namespace

std::optional<std::string> PrepareNumberText(std::string_view input) {
    const std::size_t lead = input.find_first_not_of(' ');
    if (lead == std::string_view::npos) return std::nullopt;
    std::string text(input.substr(lead));

    // Every group removes at least its first blank and writes none back.
    for (std::size_t blank = text.find(' '); blank != std::string::npos; blank = text.find(' ')) {
        // Back over the number in front of the blank and one minus sign:
        // a minus between two numbers is the operator before this group,
        // not part of the number in front of it.
        std::size_t start = blank;
        while (start > 0 && (IsDigit(text[start - 1]) || text[start - 1] == '.')) --start;
        if (start < blank && start > 0 && text[start - 1] == '-') --start;
        std::size_t end = blank;
        int blanks = 0;
        while (end < text.size() && InGroup(text[end])) {
            if (text[end] == ' ' && ++blanks > 2) return std::nullopt;
            ++end;
        }
        const std::string_view group(text.data() + start, end - start);
        std::string replacement;
        // Blanks without a number beside them only separate ("pi * 2").
        if (group.find_first_of("0123456789") != std::string_view::npos) {
            const std::optional<double> value = GroupValue(group);
            if (!value) return std::nullopt;
            replacement = Format(*value, std::chars_format::scientific, 6);
        }
        text.replace(start, end - start, replacement);
    }

    const std::size_t colon = text.find(':');
    if (colon != std::string::npos) {
        double a = 0, b = 0;
        std::size_t pos = 0, after = colon + 1;
        if (ScanNumber(text, pos, a) != Scan::kNumber || ScanNumber(text, after, b) != Scan::kNumber)
            return std::nullopt;
        const double degrees = std::atan(b / a) * 180.0 / std::numbers::pi;
        if (!std::isfinite(degrees)) return std::nullopt;
        text = Format(degrees, std::chars_format::fixed, 12);
    }
    return text;
}

bool EvaluateNumberText(std::string_view text, double& value) {
    const std::optional<std::string> prepared = PrepareNumberText(text);
    if (!prepared) return false;
    return vqsMacroGetScriptValueReal((*prepared + ";").c_str(), &value) != 0;
}

int ParsePointText(std::string_view text, double out[2]) {
    if (text.empty()) return kInputEmpty;
    const std::size_t comma = text.find(',');
    if (comma == std::string_view::npos) return kInputPointFormat;
    const std::string_view rest = text.substr(comma + 1);
    double x = 0, y = 0;
    if (!EvaluateNumberText(text.substr(0, comma), x) || !EvaluateNumberText(rest.substr(0, rest.find(',')), y))
        return kInputExpression;
    out[0] = x;
    out[1] = y;
    return kInputOk;
}

int ParseValueText(std::string_view text, double& out) {
    if (text.empty()) return kInputEmpty;
    double v = 0;
    if (!EvaluateNumberText(text, v)) return kInputExpression;
    out = v;
    return kInputOk;
}

}  // namespace tw::tools
