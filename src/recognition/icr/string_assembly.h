// Reading frames of the recognised characters and their assembly into the
// strings of one orientation: reading order, alignment, spacing.
#pragma once

#include <string>
#include <vector>

#include "recognition/icr/icr_records.h"

namespace icr {

struct IcrAssemblyOptions {
    int charAlignment = 0;  // percent of each height two characters of a string share; 0 or more
    double spaceSize = 1.0;  // one space in units of the character size; 0 or less means 1
    int maxSpaces = 0;       // most spaces between two characters of one string
};

// A character or a space of an assembled string; a character carries its box
// in raster coordinates (corners of the frame box turned back).
struct IcrItem {
    char ch = ' ';
    bool space = true;
    gPoint corner1{};
    gPoint corner2{};
};

struct IcrString {
    std::string text;
    double height = 0;  // height sum / items, integer division
    gPoint origin{};    // origin of its first character
    std::vector<IcrItem> items;
};

// Sets each character's centre (middle of its pixel box, truncated) and its
// result's origin: the lower left corner of the box of its pixels turned by
// minus its angle about the centre, turned back.
void ComputeReadingFrames(std::vector<IcrChar>& chars, std::vector<IcrResult>& results);

// The strings of the characters whose angle is the orientation and whose id
// is not empty, in reading order. Leaves the frame boxes in results. Raises
// std::bad_alloc.
std::vector<IcrString> AssembleStrings(const std::vector<IcrChar>& chars, std::vector<IcrResult>& results,
                                       int orientation, const IcrAssemblyOptions& options);

}  // namespace icr
