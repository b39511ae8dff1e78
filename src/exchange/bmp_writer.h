// 1-bit BMP files, and device-independent bitmaps packed in one block
// (header, colour table, bottom-up rows: the clipboard's CF_DIB form) made
// from a screen rectangle or cut out of another packed DIB.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "platform/gdi/dc.h"

struct BITMAPINFOHEADER {
    std::uint32_t biSize = 40;
    std::int32_t biWidth = 0;
    std::int32_t biHeight = 0;  // > 0: rows bottom-up
    std::uint16_t biPlanes = 1;
    std::uint16_t biBitCount = 1;
    std::uint32_t biCompression = 0;
    std::uint32_t biSizeImage = 0;
    std::int32_t biXPelsPerMeter = 0;
    std::int32_t biYPelsPerMeter = 0;
    std::uint32_t biClrUsed = 0;
    std::uint32_t biClrImportant = 0;
};

// The header of a 1-bit DIB followed by its two colour entries.
struct MonoBitmapInfo {
    BITMAPINFOHEADER header;
    tw::gdi::RGBQUAD colors[2];
};

// Told of a 1-bit bitmap's rows, top down, as they become final while it is
// drawn: a writer codes and writes them meanwhile.
class MonoRowsSink {
public:
    virtual ~MonoRowsSink() = default;
    // Once, before any rows: the bitmap's header and its bits (bottom-up
    // rows, as a DIB's), which stay where they are until it is drawn. True
    // where the sink takes each row as it is told final: the bits are then
    // not needed once drawn. ringRows > 0: the bits hold that many rows only,
    // row y in the place of row y % ringRows of a bitmap that high, and a
    // row's place is written again once the sink has taken the row
    // (RowsTaken); a multiple of RowsAtOnce.
    virtual bool Begin(const MonoBitmapInfo& info, const std::uint8_t* bits, int ringRows = 0) = 0;
    // Rows [0, rows) from the top are final. From any thread, several at once.
    virtual void RowsReady(int rows) = 0;
    // As RowsReady, taking a piece of them at most (a thread with other work
    // to look after takes rows a little at a time): true where more of them
    // are left to take.
    virtual bool RowsReadyInPart(int rows) {
        RowsReady(rows);
        return false;
    }
    // Rows [0, n) from the top are taken (every row, where the sink failed).
    virtual int RowsTaken() const { return 0; }
    // The rows the sink takes at once, for a bitmap of info; 0 where it
    // cannot take rows in a ring.
    virtual int RowsAtOnce(const MonoBitmapInfo& /*info*/) const { return 0; }
};

// The 48 bytes of a MonoBitmapInfo as DIBs and the TIFF writer read them:
// the header little-endian, then each entry blue, green, red, reserved.
std::array<std::uint8_t, 48> PackMonoBitmapInfo(const MonoBitmapInfo& info);

// A packed DIB; empty stands for "no DIB".
using PackedDib = std::vector<std::uint8_t>;

// Writes the 62-byte headers and biSizeImage bytes of bits (through a
// temporary file). 1, or 0 after message 50016 with the target unchanged.
int WriteMonoBmp(const char* path, const MonoBitmapInfo& info, const std::uint8_t* bits);

// The pixels of a device rectangle (left, top, right, bottom) as a packed
// DIB of the device's depth (9 to 23 bits become 24).
PackedDib ScreenRectToDib(const tw::gdi::Dc& dc, const tw::gdi::Rect& rect);
// Copies width x height device pixels at (x, y); false when the device
// cannot be read.
bool CaptureRectToBitmap(const tw::gdi::Dc& dc, int x, int y, int width, int height, tw::gdi::Dib& out);
// A packed DIB of bitmap at bitCount bits (0: bitmapBits); only
// uncompressed DIBs (compression 0) are made.
PackedDib BitmapToDib(const tw::gdi::Dib& bitmap, int bitmapBits, std::uint32_t compression, int bitCount);
// The rectangle (pixels, from the top-left) of a packed DIB; the left edge
// moves down to a byte boundary for 1 and 4 bits. Empty when the DIB is
// damaged or the rectangle is not inside it.
PackedDib CopyDibRect(const PackedDib& dib, const tw::gdi::Rect& rect);

// Bytes of the colour table of a packed DIB header (3 per entry for a
// 12-byte core header, else 4).
std::uint32_t PackedDibPaletteSize(const PackedDib& dib);
// The header of a packed DIB (little-endian); false when too short.
bool ReadDibHeader(const PackedDib& dib, BITMAPINFOHEADER& out);
