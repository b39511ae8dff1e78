// Free helpers of the raster layer operations: exports to scratch files and
// the progress callback of every import and export.
#pragma once

#include "platform/rasterkit/rasterkit.h"

// Always continues.
int ContinueCallback(void* data, int percent);
// Writes image to path (through a temporary file); message 50016 and 0 on
// any failure, the file at path then unchanged.
int ExportImage(const char* path, const TPicture* image, int format);
// The same for the image's bounds, cut to the engine's current image.
int ExportImageWindow(const char* path, const TPicture* image, int format);
// The same for a given window (pixels, inclusive).
int ExportImageWindowAt(const char* path, const TPicture* image, int format, const gExtents& window);
