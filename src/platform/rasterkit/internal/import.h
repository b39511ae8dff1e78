// Kit-private pieces of raster file import shared by the TIFF and BMP
// readers: the size and memory checks made before anything is allocated,
// the row sink that builds the picture, and the progress step.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "platform/rasterkit/rast_file.h"

namespace tw {
class FileObject;
}

namespace rastkit {

struct FileProgress {
    RastProgressCallback fn;
    void* data;
    // False when the callback asks to stop; called for every 256th row.
    bool Step(long done, long total) const {
        if (!fn || total <= 0 || (done & 255) != 0) return true;
        return fn(data, static_cast<int>(done * 100 / total)) != 0;
    }
};

struct ImportResult {
    TPicture* picture = nullptr;
    RastFileInfo info;
    bool damaged = false;  // the picture was read in part
};

// Bytes a picture of rows x columns may come to take: a buffer for every
// tile, its directory word and the tile-row table.
std::uint64_t PictureBytes(std::uint64_t rows, std::uint64_t columns);

// The checks made before a picture of width x height is allocated: 0, or
// RAST_ERR_SIZE beyond the pixel limit (or a non-positive size), or
// RAST_ERR_NO_MEMORY when the picture with the reader's working buffers
// (their sizes in bytes; the row sink's band is counted here) would pass
// the memory budget, or when any one buffer is larger than the picture
// itself may become (a file cannot make the reader allocate more for its
// coding than the picture it describes).
int CheckImport(std::int64_t width, std::int64_t height, std::initializer_list<std::uint64_t> buffers);

// Builds a new picture from packed rows (most significant bit leftmost, a
// set bit black) delivered in any order that finishes one band of 32 rows
// before starting another. Each band is stored as it completes: a uniform
// tile becomes a white or black directory word and never holds a buffer.
class RowSink {
public:
    // flipRows and flipColumns mirror the rows given (file order) into the
    // picture: row y lands on rows - 1 - y, column x on columns - 1 - x.
    RowSink(TPicture* picture, bool flipRows, bool flipColumns);
    // Size of the band the sink allocates for a picture width wide.
    static std::uint64_t BandBytes(std::int64_t width);
    // Stores row y; bits beyond the picture's width are ignored. False
    // (error 1 reported) without memory.
    bool Put(std::uint32_t y, const std::uint8_t* row);
    // Stores the band in progress. False without memory.
    bool Finish();

private:
    bool Flush();

    TPicture* p_;
    bool flipRows_, flipColumns_;
    std::vector<std::uint32_t> band_;  // tile column after tile column, 32 words each
    std::vector<std::uint8_t> mirrored_;
    std::int64_t tileRow_ = -1;
};

// Reads page of a TIFF file into out (the file read from its start). False
// with *error set when no picture could be made.
bool ReadTiff(tw::FileObject& file, int page, const FileProgress& progress, ImportResult& out, int* error);

}  // namespace rastkit
