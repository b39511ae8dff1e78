// Recognition parameters of a conversion and the MAP parameter block, whose
// values are kept in a unit and converted to pixels at the image resolution.
#pragma once

#include <cstdint>

namespace tw::vr {

struct vrRecogParam {
    std::uint8_t kind;  // 1 CAD, 2 MAP
    std::int16_t resolution;
    std::int16_t noise_min;
    std::int16_t noise_max;
    std::int16_t reserved;
    std::int16_t max_line_width;
    std::int16_t spatial_gap;
    std::int16_t line_widths[9];  // ends at the first -1
    std::int16_t small_min;
    std::int16_t small_max;
    std::int16_t small_spare;
    std::int16_t small_handling;  // 0 drop, 1 keep as raster, 2 vectorize apart
    std::int32_t cad_spatial_alternative;
    std::int16_t map_smoothing;
    std::int32_t map_spare;
    std::int32_t deseg_vec;
    std::int32_t deseg_arc;
    std::int32_t solid_triangles;
};

// kind 1: CAD defaults; any other value: MAP defaults. Fatal when out of memory.
vrRecogParam* vrCreateVrRecogParam(std::uint8_t kind);
void vrFreeVrRecogParam(vrRecogParam* param);

// The MAP parameter block of the current conversion.
struct VrMapParamBlock {
    double resolution = 0;
    char unit = 0;  // 'I' inch, 'M' millimetre, 'P' pixel
    double value0 = 0, value1 = 0;
    std::int32_t value2 = 0;
    std::int32_t switches[4] = {};  // ids 2 to 5
    double value7 = 0;
    double widths[8] = {};
    std::int32_t value6 = 0;
    double value3 = 0, value4 = 0, value5 = 0;
    std::int32_t converted = 0;
    std::int32_t conv[8] = {};          // by id; 2 and 6 unused
    std::int32_t conv_widths[9] = {};  // eight widths and -1
};

void set_mapparam_val(int id, double value);
void set_mapparam_bol(int id, std::int32_t value);
void set_mapparam_widths(const double widths[8]);
void set_mapparam_mode(char unit);
std::int32_t get_mapparam(int id, double resolution);
// The eight converted widths followed by -1; valid until the block changes.
const std::int32_t* get_mapparam_widths(int selector, double resolution);
std::int32_t get_mapparam_bol(int id, double resolution);
void reset_mapparam();  // the next getter converts again

}  // namespace tw::vr
