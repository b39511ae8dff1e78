// The raster pickers' entries, in the style of the raster kit: argument
// checks, conversion of the geometry records to pixels, one picker from a
// source picture into a destination picture. Each returns 1 on success and
// 0 on failure; a failure found by the entry sets rastErrorNumber (7 image,
// 6 record, 5 graphics context, 8 range, 2 circle radius) and reports the
// entry's own name. Pixel coordinates: x column, y row, row 0 at the top;
// doubles are truncated unless said otherwise.
#pragma once

#include "platform/rasterkit/rasterkit.h"

// The connected object of the GC's colour at the point (a non-zero colour
// picks black objects, 0 white regions), cut at the window, moves from the
// source into the destination (painted black there).
int rastSelectObject(TPicture* source, TPicture* destination, const gPoint* point, const gExtents* window,
                     const RastGC* gc);

// The stroke segment near the point, followed to its junctions and ends
// inside the window, painted into the destination. The source stays.
int rastSelectSegment(TPicture* source, TPicture* destination, const gPoint* point, const gExtents* window);

// rastSelectObject from every vertex of the list.
int rastSelectObjectPoints(TPicture* source, TPicture* destination, const gPline* points, const gExtents* window,
                           const RastGC* gc);

// Every object the polyline touches inside the window moves into the
// destination.
int rastSelectObjectPolyLines(TPicture* source, TPicture* destination, const gPline* polyline,
                              const gExtents* window, const RastGC* gc);

// Objects of the colour wholly inside the window whose bounding box, w x h
// (pixels minus one), has w or h at least min and neither above max (mode
// 0), or fails that test (any other mode), are painted into the
// destination. 1 when any object was selected.
int rastSelectWindowObjects(TPicture* source, TPicture* destination, const gExtents* window, int colour,
                            double min, double max, int mode);

// The raster line along the given line (kind 0..2, closing 0 or 1,
// tolerance in pixels, 0 for the default): its pixels into the destination,
// its fitted end points (smaller row first, or smaller column for a mostly
// horizontal line) and its width. A line whose end points coincide gives 0
// without an error.
int rastSelectLine(TPicture* source, TPicture* destination, const gLine* line, int kind, int closing,
                   int tolerance, gLine* result, double* width);

// The raster circle near the given one (centre and radius rounded half away
// from zero; a radius not above 1 is error 2): fitted centre, radius and
// width.
int rastSelectCircle(TPicture* source, TPicture* destination, const gCirc* circle, int closing, int tolerance,
                     gCirc* result, double* width);

// The raster arc near the given one: the fitted arc (angles counter-clockwise
// as seen) and width. An arc whose start, mid or end points coincide in
// pixels gives 0 without an error.
int rastSelectArc(TPicture* source, TPicture* destination, const gArc* arc, int kind, int closing, int tolerance,
                  gArc* result, double* width);

// Objects of the GC's colour wholly inside the window, neither wider nor
// taller than size + 1 pixels. 1 when any was selected.
int rastSelectSpeckles(TPicture* source, TPicture* destination, const gExtents* window, const RastGC* gc,
                       double size);
