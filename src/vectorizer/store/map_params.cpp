// The MAP parameter block: values in a unit, converted to pixels on first read.
#include <cmath>
#include <cstdint>
#include <limits>

#include "vectorizer/store/context.h"
#include "vectorizer/store/error_report.h"
#include "vectorizer/store/recog_params.h"

namespace tw::vr {

namespace {

constexpr const char* kSource = "SOURCE\\mapparam";

VrMapParamBlock& Block() { return vrCtx().state<VrMapParamBlock>(); }

// Nearest integer, halves away from zero; values beyond 32 bits saturate.
std::int32_t Nearest(double x) {
    // Adding half before truncating gives 2.5 -> 3 and -2.5 -> -3. NaN fails the comparison, stays
    // NaN through trunc and becomes 0 below.
    const double r = x >= 0 ? std::trunc(x + 0.5) : std::trunc(x - 0.5);
    if (std::isnan(r)) return 0;
    // The bounds are tested before the cast, since casting a double outside the 32-bit range is
    // undefined.
    if (r >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
    if (r <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(r);
}

// At a resolution of 300, 0.5 in 'I' gives 150 and 10 in 'M' gives 10 / 25.4 * 300 = 118.1, so
// 118. 'P' ignores the resolution.
std::int32_t ToPixels(double v, char unit, double resolution) {
    switch (unit) {
        case 'I':
            return Nearest(v * resolution);
        case 'M':
            return Nearest(v / 25.4 * resolution);
        case 'P':
            return Nearest(v);
        default:
            vrReportError(kSource, 97, 4, VR_ERR_INVALID, "get_param - invalid Units");
            return 1;
    }
}

std::int32_t Truncated(double v) {
    if (std::isnan(v)) return 0;
    if (v >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
    if (v <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(v);
}

void Convert(VrMapParamBlock& b, double resolution) {
    // The first read fixes the resolution for all later ones: a different resolution passed
    // afterwards has no effect until reset_mapparam.
    if (b.converted) return;
    b.resolution = resolution;
    // Places 2 and 6 only keep the array indexed by id; the loop skips them because those
    // parameters are unitless integers.
    const double values[8] = {b.value0, b.value1, 0, b.value3, b.value4, b.value5, 0, b.value7};
    for (int id : {0, 1, 3, 4, 5, 7}) b.conv[id] = ToPixels(values[id], b.unit, resolution);
    for (int i = 0; i < 8; ++i) b.conv_widths[i] = ToPixels(b.widths[i], b.unit, resolution);
    // Ends the eight widths, so a reader can stop at -1.
    b.conv_widths[8] = -1;
    b.converted = 1;
}

}  // namespace

// Leaves the converted flag alone: after a first read, a new value for a converted id shows only
// once reset_mapparam has run. Ids 2 and 6 are truncated here (2.9 -> 2) and show at once.
void set_mapparam_val(int id, double value) {
    VrMapParamBlock& b = Block();
    switch (id) {
        case 0: b.value0 = value; break;
        case 1: b.value1 = value; break;
        case 2: b.value2 = Truncated(value); break;
        case 3: b.value3 = value; break;
        case 4: b.value4 = value; break;
        case 5: b.value5 = value; break;
        case 6: b.value6 = Truncated(value); break;
        case 7: b.value7 = value; break;
        default: vrReportError(kSource, 214, 4, VR_ERR_INVALID, "set_mapparam_val() - illegal param id");
    }
}

void set_mapparam_bol(int id, std::int32_t value) {
    // Ids 2..5 map to switches 0..3.
    if (id < 2 || id > 5) vrReportError(kSource, 242, 4, VR_ERR_INVALID, "set_mapparam_bol() - illegal param id");
    else Block().switches[id - 2] = value;
}

void set_mapparam_widths(const double widths[8]) {
    VrMapParamBlock& b = Block();
    for (int i = 0; i < 8; ++i) b.widths[i] = widths[i];
}

void set_mapparam_mode(char unit) { Block().unit = unit; }

std::int32_t get_mapparam(int id, double resolution) {
    VrMapParamBlock& b = Block();
    if (id < 0 || id > 7) {
        vrReportError(kSource, 173, 4, VR_ERR_INVALID, "get_mapparam() - illegal param id");
        return 1;
    }
    Convert(b, resolution);
    if (id == 2) return b.value2;
    if (id == 6) return b.value6;
    return b.conv[id];
}

// The pointer leads into the block itself, so a conversion after a reset rewrites what the caller
// holds.
const std::int32_t* get_mapparam_widths(int selector, double resolution) {
    VrMapParamBlock& b = Block();
    if (selector != 0) vrReportError(kSource, 307, 4, VR_ERR_INVALID, "get_mapparam - invalid param id");
    Convert(b, resolution);
    return b.conv_widths;
}

std::int32_t get_mapparam_bol(int id, double resolution) {
    VrMapParamBlock& b = Block();
    if (id < 2 || id > 5) {
        vrReportError(kSource, 280, 4, VR_ERR_INVALID, "get_mapparam - invalid param id");
        return 1;
    }
    // The switch needs no conversion, but this read can still be the one that fixes the
    // resolution.
    Convert(b, resolution);
    return b.switches[id - 2];
}

// Clears only the flag; the set values stay and are converted again on the next read.
void reset_mapparam() { Block().converted = 0; }

}  // namespace tw::vr
