// Dib row access.
#include "platform/gdi/dib.h"

#include <cstddef>
#include <utility>

namespace tw::gdi {

Dib Dib::Make(std::int32_t width, std::int32_t height, std::uint16_t bitCount) {
    Dib d;
    if ((bitCount != 1 && bitCount != 32) || width < 0) return d;
    d.width = width;
    d.height = height;
    d.bitCount = bitCount;
    if (bitCount == 1) d.palette = {RGBQUAD{0, 0, 0, 0}, RGBQUAD{255, 255, 255, 0}};
    d.bits.assign(std::size_t(d.Stride()) * std::size_t(d.Rows()), 0);
    return d;
}

bool Dib::IsValid() const {
    return (bitCount == 1 || bitCount == 32) && width >= 0 &&
           (lent || bits.size() >= std::size_t(Stride()) * std::size_t(Rows()));
}

std::uint8_t* Dib::Row(std::int32_t y) { return const_cast<std::uint8_t*>(std::as_const(*this).Row(y)); }

const std::uint8_t* Dib::Row(std::int32_t y) const {
    const bool ring = lent && lentRows > 0;
    const std::int32_t rows = ring ? lentRows : Rows(), at = ring ? y % lentRows : y;
    const std::int32_t stored = height > 0 ? rows - 1 - at : at;
    return Data() + std::size_t(stored) * std::size_t(Stride());
}

COLORREF Dib::Pixel(std::int32_t x, std::int32_t y) const {
    const std::uint8_t* row = Row(y);
    if (bitCount == 1) {
        const RGBQUAD& q = palette[(row[x >> 3] >> (7 - (x & 7))) & 1];
        return RGB(q.rgbRed, q.rgbGreen, q.rgbBlue);
    }
    const std::uint8_t* p = row + std::size_t(x) * 4;
    return RGB(p[2], p[1], p[0]);
}

void Dib::SetPixel(std::int32_t x, std::int32_t y, COLORREF c) {
    std::uint8_t* p = Row(y) + std::size_t(x) * 4;
    p[0] = GetBValue(c);
    p[1] = GetGValue(c);
    p[2] = GetRValue(c);
    p[3] = 0;
}

void Dib::SetBit(std::int32_t x, std::int32_t y, bool on) {
    std::uint8_t& b = Row(y)[x >> 3];
    const std::uint8_t mask = std::uint8_t(0x80 >> (x & 7));
    b = on ? std::uint8_t(b | mask) : std::uint8_t(b & ~mask);
}

}  // namespace tw::gdi
