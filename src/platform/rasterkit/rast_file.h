// Raster file import and export of the raster kit: TIFF through libtiff
// (every compression its codecs decode, strips or tiles, any photometric and
// fill order, any page of a multi-page file), 1-bit BMP, CALS type 1, raw
// CCITT G3 and G4 streams and PCX. Colour and grey
// images are thresholded at the middle grey. Every size and offset a file
// gives is checked before anything is allocated, and what a picture may cost
// is checked against a memory budget; a damaged file fails with error 11.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/fileio/file.h"
#include "platform/rasterkit/rasterkit.h"

// Tags of the file read, kept by the engine and handed to every export so
// that a saved file keeps them where its format allows.
struct RastFileInfo {
    int format = 0;          // RastFormat actually read
    std::int32_t width = 0;
    std::int32_t height = 0;
    double rowDpi = 0;       // 0 when the file gives none
    double columnDpi = 0;
    int compression = 0;     // TIFF compression code of the page read
    int photometric = 0;
    int fillOrder = 1;
    int page = 0;            // page read (0 the first)
    int pageCount = 1;
    int bitsPerSample = 1;
    int samplesPerPixel = 1;
    std::string path;        // the file read
};

// Asked by the engine before it writes: request 0 stores in *name the path of
// the file last imported (or an empty string). Returns 1.
using RastReaderCallback = int (*)(int request, const char** name);
// Progress: called now and then during import and export with a percentage;
// 0 stops the operation, which then fails with error 12.
using RastProgressCallback = int (*)(void* data, int percent);

// Opens path for one of the raster readers: without waiting on a FIFO or a
// device, and only when it is a regular file. Raises tw::FileError(Open)
// otherwise, as for a file that cannot be opened.
tw::PosixFile rastOpenImageFile(const std::string& path);

// Reads one image from the file's current content (the whole file is read
// from its start). format: 0 detects from the content (raw G3 and G4 from the
// name's extension ".g3" or ".g4", having no header), RAST_FMT_TIFF,
// RAST_FMT_BMP, RAST_FMT_CALS_G4, RAST_FMT_G3, RAST_FMT_G4 or RAST_FMT_PCX;
// any other code of 0..34 fails with error 10, beyond with 8. A raw fax
// stream is read at the first standard width under which it decodes.
// option: the page of a multi-page TIFF (0 the first; a page beyond the last
// fails with error 2). On success *callback (when given) receives the kit's
// reader callback and *info (when given) a new record the caller frees with
// rastFreeFileInfo. A picture whose image data could be decoded only in part
// (a damaged strip or tile, coded data that ends too soon) is still
// returned, with rastErrorNumber set to 11: callers must look at it.
// Unrecognised content (detection) and a compression or sample layout that
// cannot be decoded fail with error 10, a damaged header or directory with
// 11, a size beyond the kit's limits with 9, and a picture that would pass
// the memory budget with 1 at once, before anything is allocated.
TPicture* rastImportImage(tw::FileObject& file, int format, int option = 0,
                          RastReaderCallback* callback = nullptr, RastFileInfo** info = nullptr,
                          RastProgressCallback progress = nullptr, void* progressData = nullptr);
// The same, resampled to rowDpi rows and columnDpi columns per inch (a file
// without resolution is taken at those values, i.e. not resampled).
TPicture* rastImportImageResampled(tw::FileObject& file, int format, double rowDpi, double columnDpi,
                                   int option = 0, RastReaderCallback* callback = nullptr,
                                   RastFileInfo** info = nullptr, RastProgressCallback progress = nullptr,
                                   void* progressData = nullptr);
// The format the file's header names: RAST_FMT_TIFF, RAST_FMT_BMP,
// RAST_FMT_CALS_G4 or RAST_FMT_PCX; RAST_FMT_DETECT (0) for any other
// content, raw fax streams included, and for a file that cannot be read.
int rastHeaderFormat(tw::FileObject& file);
// Number of pages (images) of a TIFF file, 1 for other formats, 0 when the
// file cannot be read.
int rastCountImagePages(tw::FileObject& file);
// Width and height (pixels) of the first pages of a TIFF file, at most
// maxPages, as their directories state them, without decoding any image
// data; a directory that cannot be read ends the list. Empty for a file that
// is not TIFF.
struct RastPageSize {
    std::int64_t width = 0;
    std::int64_t height = 0;
};
std::vector<RastPageSize> rastGetPageSizes(tw::FileObject& file, int maxPages);
// Whether count pictures of width x height pixels, sizes that a file states,
// may be made together under the limits of import: 0; error 9 when the size
// (rounded to whole pixels) is not positive or one picture passes the pixel
// limit; error 1 when together, each counted as import counts a picture, they
// would pass the memory budget. Nothing is allocated.
int rastCheckImageSizes(int count, double width, double height);
void rastFreeFileInfo(RastFileInfo* info);

// Writes image to the file at its current position (the file should be
// empty; TIFF offsets are from its start). format: RAST_FMT_TIFF (G4 unless
// info names another compression libtiff writes: none, PackBits, G3),
// RAST_FMT_BMP, RAST_FMT_CALS_G4, RAST_FMT_G3 (one-dimensional), RAST_FMT_G4
// or RAST_FMT_PCX (1 bit); other codes of 0..34 fail with error 10. info may
// be null.
// Returns 1 or 0 with rastErrorNumber set.
int rastExportImage(tw::FileObject& file, const TPicture* image, int format, const RastFileInfo* info = nullptr,
                    RastProgressCallback progress = nullptr, void* progressData = nullptr);
// Writes the window (x1, y1, x2, y2 inclusive, pixels, clamped to the
// picture) of image. option and flag are not used.
int rastExportImageWindow(tw::FileObject& file, const TPicture* image, int format, const RastFileInfo* info,
                          RastProgressCallback progress, void* progressData, const gExtents* window,
                          int flag = 0);

namespace rast_file_testing {
// Largest width x height import accepts (default 2^33); the fuzz target
// lowers it to keep each run short.
void SetImportPixelLimit(std::uint64_t pixels);
// Bytes a picture (counted with a buffer in every tile) and the reader's
// buffers may take together (default 2 GiB).
void SetImportMemoryBudget(std::uint64_t bytes);
}  // namespace rast_file_testing
