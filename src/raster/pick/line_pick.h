// Line pick: the raster line near a given line, its fitted centre line and
// its width.
#pragma once

#include "platform/rasterkit/rasterkit.h"

namespace tw::pick {

struct LinePickResult {
    int x1, y1, x2, y2;  // first the end with the smaller row (column when mostly horizontal)
    int width;
};

// Paints the picked line's pixels into destination (which must be empty)
// and fills result. closing 0 or 1, tolerance in pixels (0: 7, else at
// least 3). Kind 0: the line's ends. Kind 1: the line between the crossings
// nearest the walk's ends (runs reaching those ends dropped), ends on those
// crossings. Kind 2: the ends are the outermost crossings (32767 for both
// coordinates of an end with no crossing), junctions at the walk's ends
// left out. 0 on failure with the destination cleared; the source is never
// changed.
int SelectLineTPicture(const TPicture* source, TPicture* destination, int x1, int y1, int x2, int y2, int kind,
                       int closing, int tolerance, LinePickResult& result);

}  // namespace tw::pick
