// Connected objects (8-neighbour) picked from a source picture into a
// destination: seed fill, objects along a polyline, and the size filters
// over all objects of a window.
#pragma once

#include "raster/pick/runs.h"

namespace tw::pick {

// Moves the objects of the colour at the seeds (inside the window) out of the
// source and paints them black into the destination, cut at the window. A
// seed on the other colour moves nothing. 0 when painting fails (the source
// is then restored from the destination, which is emptied).
int SeedFillObjects(TPicture* source, TPicture* destination, PickWindow window, int colour,
                    const PickPoint* seeds, int count);

// Moves every object that the polyline touches inside the window, joined
// through the line, into the destination; the line's own pixels are left in
// neither. 0 when the polyline misses the window or nothing was picked.
int SelectObjectsAlongPolyline(TPicture* source, TPicture* destination, PickWindow window, int colour,
                               const PickPoint* vertices, int count);

// Size filters over the objects of a window (the source stays unchanged).
// Window objects: bounding box w x h (pixels minus one) passing
// (w >= min or h >= min) and w, h <= max; size mode 2 keeps those that
// pass, 1 those that fail. Speckles: min 0, max size, mode 2, and both w and
// h between min and max. Only objects wholly inside the window and clear of
// the last four rows and columns are taken. 1 when any object was painted.
enum class SizeFilter { WindowObjects, Speckles };
int SelectComponents(const TPicture* source, TPicture* destination, PickWindow window, int colour, int min,
                     int max, int size_mode, SizeFilter filter);

}  // namespace tw::pick
