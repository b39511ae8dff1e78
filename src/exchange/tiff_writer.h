// The program's own TIFF writer for 1-bit DIBs: single-page files and pages
// appended to an open multi-page file. Little-endian TIFF 6.0, a 13-entry
// directory, strips coded with CFaxEncoder (compression 4) or stored raw (1).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "exchange/bmp_writer.h"

namespace tw {
class FileObject;
}

// Values derived from the DIB header.
struct TiffPageLayout {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::uint32_t bytesPerRow = 0;  // (width + 7) / 8: rows are not padded in the file
    std::uint32_t imageSize = 0;
    std::uint32_t rowsPerStrip = 0;
    std::uint32_t strips = 0;
    std::uint32_t lastStripRows = 0;
    int photometric = 0;  // 0 WhiteIsZero, 1 BlackIsZero
    int whiteBit = 0;     // the bit value that photometric calls white (the coder
                          // always codes 0 bits as white: see WritePage)
};

inline constexpr std::uint32_t kTiffIfdHeadSize = 178;  // count, 13 entries, next, two rationals

// dib: a 40-byte BITMAPINFOHEADER followed by the colour table. Fails (0) for
// a bit count other than 1 and for a DIB that is not bottom-up with a
// positive size.
int FillTiffHeader(const std::uint8_t* dib, int negative, TiffPageLayout* layout);
// The directory block's first kTiffIfdHeadSize bytes for base offset base.
void BuildTiffIfd(const TiffPageLayout& layout, std::uint32_t base, double xResolution, double yResolution,
                  int compression, std::uint8_t* out);
// Strip offsets and byte counts of the uncompressed layout.
void BuildStripOffsets(const TiffPageLayout& layout, std::uint32_t base, std::vector<std::uint32_t>* offsets,
                       std::vector<std::uint32_t>* counts);

// Writes a single-page file through a temporary file renamed over path, so a
// failure leaves any earlier file as it was. Returns 1 or 0 (message 50029
// for an unsupported DIB, 50016 when the file cannot be written).
int WriteDibTiff(const std::string& path, const std::uint8_t* dib, const std::uint8_t* bits, double xResolution,
                 double yResolution, int compression, int negative);
// A single-page file written as WriteDibTiff writes it, while its bitmap is
// drawn: the strips of rows told final are coded and written ahead, on the
// threads that tell them. Finish writes the rest.
class TiffStreamWriter : public MonoRowsSink {
public:
    TiffStreamWriter(std::string path, double xResolution, double yResolution);
    ~TiffStreamWriter() override;
    TiffStreamWriter(const TiffStreamWriter&) = delete;
    TiffStreamWriter& operator=(const TiffStreamWriter&) = delete;

    // Where the file cannot be begun, nothing is written ahead (false):
    // Finish writes it all (and tells why it cannot).
    bool Begin(const MonoBitmapInfo& info, const std::uint8_t* bits, int ringRows = 0) override;
    void RowsReady(int rows) override;
    bool RowsReadyInPart(int rows) override;  // a strip at most
    int RowsTaken() const override;
    int RowsAtOnce(const MonoBitmapInfo& info) const override;  // a strip's
    // Once the bitmap is drawn (dib and bits as WriteDibTiff's, the bits
    // Begin was given; null where every row was told final): 1, or 0 after
    // WriteDibTiff's messages.
    int Finish(const std::uint8_t* dib, const std::uint8_t* bits);

private:
    struct Stream;
    std::string path_;
    double xResolution_, yResolution_;
    std::unique_ptr<Stream> stream_;
};

// Writes one page's directory block at offset *position of the caller's open
// file (its current end). On success *position becomes the offset of the
// page's next-directory field and the file is left at its end. Never closes
// the file; returns 1 or 0.
int WriteDibTiffFile(tw::FileObject& file, std::uint32_t* position, const std::uint8_t* dib, const std::uint8_t* bits,
                     double xResolution, double yResolution, int compression, int negative);
