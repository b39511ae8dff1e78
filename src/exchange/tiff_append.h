// Appending 1-bit pages (CCITT Group 4) to an existing TIFF file through
// libtiff: each page is linked after the file's last one. The multi-page
// saves use it for the pages of layers 2 to n.
#pragma once

#include <cstdint>
#include <memory>

namespace tw {
class FileObject;
}

class TiffPageAppender {
public:
    // file: a complete TIFF file, open for reading and writing; it must
    // outlive the appender. IsOpen() tells whether libtiff took it.
    explicit TiffPageAppender(tw::FileObject& file);
    ~TiffPageAppender();
    TiffPageAppender(const TiffPageAppender&) = delete;
    TiffPageAppender& operator=(const TiffPageAppender&) = delete;

    bool IsOpen() const;
    // dib: the 40-byte header and colour table of a bottom-up 1-bit DIB (as
    // WriteDibTiffFile takes it); bits: its rows, padded to 32 bits.
    // Resolutions in dots per inch. Returns 1, or 0 when the page is refused
    // or cannot be written (the file then needs to be thrown away).
    int Append(const std::uint8_t* dib, const std::uint8_t* bits, double xResolution, double yResolution);
    // Flushes libtiff's state; 0 when that fails.
    int Close();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};
