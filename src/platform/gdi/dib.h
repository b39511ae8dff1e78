// Device-independent bitmaps: 1-bit (with a two-entry palette) or 32-bit
// pixels in the row layout of a BMP file, so writers can store them as they are.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "platform/gdi/types.h"

namespace tw::gdi {

// A palette entry as stored: blue, green, red, reserved.
struct RGBQUAD {
    std::uint8_t rgbBlue = 0;
    std::uint8_t rgbGreen = 0;
    std::uint8_t rgbRed = 0;
    std::uint8_t rgbReserved = 0;
    friend bool operator==(const RGBQUAD&, const RGBQUAD&) = default;
};

// height > 0: rows stored bottom-up (the first stored row is the bottom one);
// height < 0: top-down. Each stored row is padded to a multiple of 4 bytes.
// 1-bit rows: bit 7 of the first byte is the leftmost pixel, the bit selects
// palette[0] or palette[1]. 32-bit rows: blue, green, red, unused per pixel.
struct Dib {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::uint16_t bitCount = 32;
    std::array<RGBQUAD, 2> palette{};
    std::vector<std::uint8_t> bits;
    // Rows held elsewhere in place of bits, Stride() * Rows() bytes (a
    // sheet whose pages are had from the system as they are first written);
    // with lentRows > 0, that many rows only, row y in the place of row
    // y % lentRows (a ring of rows, each taken before its place is reused).
    std::uint8_t* lent = nullptr;
    std::int32_t lentRows = 0;

    // An all-zero bitmap of that size; height as above. Empty for a bit count other than 1 or 32.
    static Dib Make(std::int32_t width, std::int32_t height, std::uint16_t bitCount);

    std::int32_t Rows() const { return height < 0 ? -height : height; }
    std::int32_t Stride() const { return ((width * bitCount + 31) / 32) * 4; }
    bool IsValid() const;
    std::uint8_t* Data() { return lent ? lent : bits.data(); }
    const std::uint8_t* Data() const { return lent ? lent : bits.data(); }
    // Row y counted from the top whatever the storage order.
    std::uint8_t* Row(std::int32_t y);
    const std::uint8_t* Row(std::int32_t y) const;
    // The colour of pixel (x, y), y from the top.
    COLORREF Pixel(std::int32_t x, std::int32_t y) const;
    void SetPixel(std::int32_t x, std::int32_t y, COLORREF c);  // 32-bit only
    void SetBit(std::int32_t x, std::int32_t y, bool on);        // 1-bit only
};

}  // namespace tw::gdi
