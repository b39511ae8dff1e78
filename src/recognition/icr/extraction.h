// Character extraction: the picture is cut into its 8-connected components,
// each cleared from the picture as it is taken.
#pragma once

#include <vector>

#include "platform/rasterkit/rasterkit.h"
#include "recognition/icr/icr_records.h"

namespace icr {

// Appends the components of colour (1: black pixels, 0: white ones) to
// chars in the order their first pixel is met: tile row by tile row, tile
// column by tile column, then row by row and left to right inside the tile.
// 1; 0 with error 7 "ERROR: Null image handle" or 5 "ERROR: GC color out of
// range" for a colour other than 0 or 1. A pixel or character that cannot be
// taken (no memory) is left out and the extraction goes on.
int ExtractCharacters(TPicture* image, int colour, std::vector<IcrChar>* chars);

}  // namespace icr
