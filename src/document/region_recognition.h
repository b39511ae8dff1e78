// What the region-recognition tool hands to the recognition callbacks of its
// run, and what the character confirmation passes in and out: one object for
// the whole program. The tool fills it before a built-in run and resets it on
// every path out of the run.
#pragma once

#include <cstdint>

#include "platform/gdi/dib.h"
#include "platform/gdi/types.h"

namespace tw::document {

struct RegionRecognition {
    // The direction of the region's first side, radians, 0 to below 2 pi,
    // counter-clockwise on the screen.
    double angle = 0.0;
    // The least corner of the region's bounding box, logical units of the view.
    gdi::Point leastCorner;
    // The bounding box's size in device pixels.
    int width = 0;
    int height = 0;
    // The screen under the bounding box before the run: the picture shown as
    // "before", and the base the strings are drawn over.
    gdi::Dib before;
    gdi::Dib base;

    // The confirmation of one character: its angle in degrees (as the dialog
    // left it afterwards) and its confidence 0-100.
    double ConfirmAngle = 0.0;
    std::int32_t ConfirmConfidence = 0;

    // Every value back to the start-up state and the pictures freed.
    void Reset();
};

RegionRecognition& CurrentRegion();

}  // namespace tw::document
