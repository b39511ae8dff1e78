// libtiff over a FileObject, shared by the TIFF reader and writer: offsets
// are relative to the position the file had when the channel was made, and
// libtiff's messages are collected rather than printed.
#pragma once

#include <tiffio.h>

#include <cstdint>
#include <memory>
#include <string>

namespace tw {
class FileObject;
}

namespace rastkit {

struct TiffChannel {
    explicit TiffChannel(tw::FileObject* f) : file(f) {}
    tw::FileObject* file;
    std::int64_t base = 0;
    std::string error;      // first error libtiff reported
    bool decoding = false;  // set once the directory is read
    // A decoder warned of damaged image data while decoding (CCITT data
    // that ends early or has rows of the wrong length, corrupt JPEG data):
    // libtiff goes on with blank rows and reports success.
    bool dataWarning = false;
};

struct TiffCloser {
    void operator()(TIFF* t) const { TIFFClose(t); }
};
using TiffPtr = std::unique_ptr<TIFF, TiffCloser>;

// Largest single allocation libtiff may make while reading or writing a file.
inline constexpr tmsize_t kLibtiffMaxAlloc = 256 << 20;

// Opens a TIFF over ch.file in mode ("rm" to read, "w" to write); null when
// libtiff refuses the file.
TiffPtr OpenTiff(TiffChannel& ch, const char* mode);

}  // namespace rastkit
