// 1-bit BMP writer and packed DIBs of screen areas.
#include "exchange/bmp_writer.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/fileio/atomic_file.h"
#include "platform/fileio/file.h"
#include "platform/message/message_sink.h"

using tw::gdi::COLORREF;
using tw::gdi::Dib;

namespace {

// Bytes are stored low first by shifting, whatever the byte order of the machine.
void Put16(std::uint8_t* p, std::uint16_t v) {
    p[0] = v & 0xFF;
    p[1] = v >> 8;
}
void Put32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = (v >> (8 * i)) & 0xFF;
}
std::uint16_t Get16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
std::uint32_t Get32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[3]) << 24);
}

// Writes the 40 header bytes field by field, so struct padding and host byte order don't matter.
// The offsets must match those in ReadDibHeader.
void WriteHeader(std::uint8_t* p, const BITMAPINFOHEADER& h) {
    Put32(p, h.biSize);
    Put32(p + 4, static_cast<std::uint32_t>(h.biWidth));
    Put32(p + 8, static_cast<std::uint32_t>(h.biHeight));
    Put16(p + 12, h.biPlanes);
    Put16(p + 14, h.biBitCount);
    Put32(p + 16, h.biCompression);
    Put32(p + 20, h.biSizeImage);
    Put32(p + 24, static_cast<std::uint32_t>(h.biXPelsPerMeter));
    Put32(p + 28, static_cast<std::uint32_t>(h.biYPelsPerMeter));
    Put32(p + 32, h.biClrUsed);
    Put32(p + 36, h.biClrImportant);
}

// Bytes in a row, rounded up to a multiple of four as BMP rows require. 33 pixels of 1 bit give 64
// / 32 * 4 = 8 bytes. The 64-bit width keeps the product from overflowing.
std::uint32_t Stride(std::int64_t width, int bits) { return static_cast<std::uint32_t>((width * bits + 31) / 32 * 4); }

// The weights add up to 1000, so the result stays within 0-255 and white gives exactly 255.
int Luminance(COLORREF c) {
    return (tw::gdi::GetRValue(c) * 299 + tw::gdi::GetGValue(c) * 587 + tw::gdi::GetBValue(c) * 114) / 1000;
}

}  // namespace

// 40 header bytes and two palette entries of four bytes, each stored blue, green, red, reserved.
std::array<std::uint8_t, 48> PackMonoBitmapInfo(const MonoBitmapInfo& info) {
    std::array<std::uint8_t, 48> out{};
    WriteHeader(out.data(), info.header);
    for (int i = 0; i < 2; ++i) {
        const tw::gdi::RGBQUAD& q = info.colors[i];
        std::uint8_t* e = out.data() + 40 + 4 * i;
        e[0] = q.rgbBlue, e[1] = q.rgbGreen, e[2] = q.rgbRed, e[3] = q.rgbReserved;
    }
    return out;
}

// bits must hold at least biSizeImage bytes, already in the file's row order and padding, as they
// are written unchanged. Null bits are accepted only for size 0. A failure is shown to the user
// and answered with 0.
int WriteMonoBmp(const char* path, const MonoBitmapInfo& info, const std::uint8_t* bits) {
    const std::uint32_t size = info.header.biSizeImage;
    bool ok = path && *path && (bits || size == 0) &&
              tw::WriteFileAtomically(path, [&](tw::FileObject& f) {
                  std::uint8_t head[62] = {};
                  head[0] = 'B';
                  head[1] = 'M';
                  // The pixels start at byte 62: 14 bytes of file header and the 48 of the packed
                  // info. Bytes 6-9 are reserved and stay zero.
                  Put32(head + 2, size + 62);
                  Put32(head + 10, 62);
                  const std::array<std::uint8_t, 48> packed = PackMonoBitmapInfo(info);
                  std::copy(packed.begin(), packed.end(), head + 14);
                  f.Write(head, sizeof head);
                  if (size) f.Write(bits, size);
              });
    if (!ok) {
        tw::message::CurrentSink().Show(
            {50016, "ファイルを保存することができません", tw::message::MB_OK | tw::message::MB_ICONERROR, {}});
        return 0;
    }
    return 1;
}

bool CaptureRectToBitmap(const tw::gdi::Dc& dc, int x, int y, int width, int height, Dib& out) {
    if (width <= 0 || height <= 0) return false;
    tw::gdi::Point a = dc.DPtoLP({x, y});
    return dc.CaptureDib({a.x, a.y, a.x + width, a.y + height}, out);
}

// Builds header, palette and pixels in one block. An empty result stands for a failure: an empty
// bitmap, compression, an unsupported depth, or too much memory.
PackedDib BitmapToDib(const Dib& bitmap, int bitmapBits, std::uint32_t compression, int bitCount) {
    if (bitmap.width <= 0 || bitmap.Rows() <= 0 || compression != 0) return {};
    // Depth 0 takes the bitmap's own depth, or 32 if that isn't known. Depths from 9 to 23, such
    // as 16, are then raised to 24.
    if (bitCount == 0) bitCount = bitmapBits > 0 ? bitmapBits : 32;
    if (bitCount > 8 && bitCount < 24) bitCount = 24;
    if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 24 && bitCount != 32) return {};
    const std::int32_t width = bitmap.width, height = bitmap.Rows();
    const std::uint32_t stride = Stride(width, bitCount);
    const std::uint64_t image = std::uint64_t(height) * stride;
    // The modulo avoids a shift by 32, which is undefined. 32 bits thus gives 1 << 0 = 1, one zero
    // entry before the pixels, so they start at byte 44. biClrUsed records it, which lets
    // PackedDibPaletteSize find them.
    const std::uint32_t colours = bitCount == 24 ? 0 : 1u << (bitCount % 32);
    const std::uint32_t headerBytes = 40 + 4 * colours;
    if (image > 0x7FFFFFFF) return {};
    PackedDib out;
    try {
        // Zero filling matters: row padding, the fourth byte of palette entries and 32-bit pixels
        // are not written later, and the 1 and 4 bit cases only OR bits in.
        out.assign(headerBytes + image, 0);
    } catch (const std::bad_alloc&) {
        return {};
    }
    BITMAPINFOHEADER h;
    h.biWidth = width;
    h.biHeight = height;
    h.biBitCount = static_cast<std::uint16_t>(bitCount);
    h.biSizeImage = static_cast<std::uint32_t>(image);
    h.biClrUsed = colours;
    WriteHeader(out.data(), h);
    // Palettes: grey levels for 1, 4 and 8 bits (the display has no
    // palette of its own).
    if (bitCount <= 8)
        for (std::uint32_t i = 0; i < colours; ++i) {
            // Spreads the greys evenly: 16 colours step by 17 up to 255, 2 colours are black and
            // white. The pixel indexes below rely on this order.
            std::uint8_t v = static_cast<std::uint8_t>(colours > 1 ? i * 255 / (colours - 1) : 0);
            std::uint8_t* e = out.data() + 40 + 4 * i;
            e[0] = e[1] = e[2] = v;
        }
    for (std::int32_t y = 0; y < height; ++y) {
        // A positive biHeight means the rows are stored bottom up, so the top row goes last.
        std::uint8_t* row = out.data() + headerBytes + std::uint64_t(height - 1 - y) * stride;
        for (std::int32_t x = 0; x < width; ++x) {
            COLORREF c = bitmap.Pixel(x, y);
            switch (bitCount) {
                case 32:
                    row[4 * x] = tw::gdi::GetBValue(c), row[4 * x + 1] = tw::gdi::GetGValue(c);
                    row[4 * x + 2] = tw::gdi::GetRValue(c);
                    break;
                case 24:
                    row[3 * x] = tw::gdi::GetBValue(c), row[3 * x + 1] = tw::gdi::GetGValue(c);
                    row[3 * x + 2] = tw::gdi::GetRValue(c);
                    break;
                case 8:
                    row[x] = static_cast<std::uint8_t>(Luminance(c));
                    break;
                case 4:
                    // Two pixels share a byte, the even one in the high half. Luminance 128 gives
                    // index 128 * 15 / 255 = 7.
                    row[x / 2] |= static_cast<std::uint8_t>((Luminance(c) * 15 / 255) << (x % 2 ? 0 : 4));
                    break;
                case 1:
                    // The leftmost pixel is the highest bit: x = 10 sets 0x20 in byte 1.
                    if (Luminance(c) >= 128) row[x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
                    break;
            }
        }
    }
    return out;
}

PackedDib ScreenRectToDib(const tw::gdi::Dc& dc, const tw::gdi::Rect& rect) {
    int bits = dc.GetDeviceCaps(tw::gdi::BITSPIXEL) * std::max(1, dc.GetDeviceCaps(tw::gdi::PLANES));
    Dib captured;
    if (!CaptureRectToBitmap(dc, rect.left, rect.top, rect.Width(), rect.Height(), captured)) return {};
    // Depth 0 makes the result follow the display's depth worked out above.
    return BitmapToDib(captured, bits, 0, 0);
}

// Under 40 bytes h is left alone; with another biSize it is filled but the answer is false, so
// callers must check the result.
bool ReadDibHeader(const PackedDib& dib, BITMAPINFOHEADER& h) {
    if (dib.size() < 40) return false;
    const std::uint8_t* p = dib.data();
    h.biSize = Get32(p);
    h.biWidth = static_cast<std::int32_t>(Get32(p + 4));
    h.biHeight = static_cast<std::int32_t>(Get32(p + 8));
    h.biPlanes = Get16(p + 12);
    h.biBitCount = Get16(p + 14);
    h.biCompression = Get32(p + 16);
    h.biSizeImage = Get32(p + 20);
    h.biXPelsPerMeter = static_cast<std::int32_t>(Get32(p + 24));
    h.biYPelsPerMeter = static_cast<std::int32_t>(Get32(p + 28));
    h.biClrUsed = Get32(p + 32);
    h.biClrImportant = Get32(p + 36);
    return h.biSize == 40;
}

// Answers bytes, not entries. An unreadable header gives 0, and 0xFFFFFFFF marks a count above
// 256, which callers must test before adding it to an offset.
std::uint32_t PackedDibPaletteSize(const PackedDib& dib) {
    BITMAPINFOHEADER h;
    if (!ReadDibHeader(dib, h)) return 0;
    std::uint32_t entries = h.biClrUsed;
    // A zero count means a full palette up to 8 bits: 4 bits give 16 entries, 64 bytes.
    if (entries == 0 && h.biBitCount <= 8) entries = 1u << h.biBitCount;
    if (entries > 256) return 0xFFFFFFFF;  // damaged
    return entries * 4;
}

// Cuts r, in top-down pixel coordinates, out of an uncompressed bottom-up DIB by copying whole
// bytes, never shifting bits. The result can therefore begin a few pixels left of r. Header and
// palette are carried over. Anything invalid, or r reaching outside the image, gives an empty
// result.
PackedDib CopyDibRect(const PackedDib& dib, const tw::gdi::Rect& r) {
    BITMAPINFOHEADER h;
    if (!ReadDibHeader(dib, h) || h.biCompression != 0 || h.biWidth <= 0 || h.biHeight <= 0) return {};
    const int bits = h.biBitCount;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) return {};
    const std::uint32_t palette = PackedDibPaletteSize(dib);
    const std::uint32_t srcStride = Stride(h.biWidth, bits);
    const std::uint64_t bitsAt = 40ull + palette;
    // Checked before any pixel is read, in 64 bits, so a header claiming more rows than the data
    // holds is refused.
    if (palette == 0xFFFFFFFF || bitsAt + std::uint64_t(srcStride) * h.biHeight > dib.size()) return {};
    if (r.left < 0 || r.top < 0 || r.right > h.biWidth || r.bottom > h.biHeight || r.IsEmpty()) return {};
    int left = r.left;
    if (bits == 4) left &= ~1;
    // Moves left back to a byte boundary. With 1 bit, left 13 and right 20 become left 8 and width
    // 12, so the five extra pixels stay in the copy.
    if (bits == 1) left &= ~7;
    const std::int32_t width = r.right - left, height = r.bottom - r.top;
    const std::uint32_t stride = Stride(width, bits);
    PackedDib out;
    try {
        out.assign(bitsAt + std::uint64_t(stride) * height, 0);
    } catch (const std::bad_alloc&) {
        return {};
    }
    std::memcpy(out.data(), dib.data(), bitsAt);
    // Only width, height and image size differ from the copied header.
    Put32(out.data() + 4, static_cast<std::uint32_t>(width));
    Put32(out.data() + 8, static_cast<std::uint32_t>(height));
    Put32(out.data() + 20, stride * static_cast<std::uint32_t>(height));
    std::uint32_t offset, count;
    if (bits >= 8) {
        offset = static_cast<std::uint32_t>(bits * left / 8);
        count = stride;
    } else if (bits == 4) {
        offset = r.left / 2;
        count = (r.right + 1) / 2 - r.left / 2;
    } else {
        offset = r.left / 8;
        // For left 13 and right 20 this is 3 - 1 = 2 bytes, from byte 1 of the row.
        count = (r.right + 7) / 8 - r.left / 8;
    }
    // Keeps the copy inside both rows. A 24-bit row 5 pixels wide has 16 bytes; from left 3 the
    // offset is 9, so 7 bytes are copied although the new stride is 8.
    count = std::min({count, stride, srcStride - std::min(srcStride, offset)});
    // Stored rows run bottom up, so the first one wanted is r's lowest: height 10 and bottom 7
    // start at stored row 3. Both images keep that order, so the loop just goes upward.
    const std::uint8_t* src = dib.data() + bitsAt + std::uint64_t(h.biHeight - r.bottom) * srcStride;
    std::uint8_t* dst = out.data() + bitsAt;
    for (std::int32_t y = 0; y < height; ++y) std::memcpy(dst + std::uint64_t(y) * stride, src + std::uint64_t(y) * srcStride + offset, count);
    return out;
}
