// PCX (ZSoft): a 128-byte header, then the scan lines, each of the header's
// planes one after the other, run-length coded (a byte 0xC0 | n repeats the
// next byte n times). Read: one plane of 1 bit (the darker of the header's
// first two palette entries black, black for bit 0 when they are equal),
// one plane of 8 bits with the 256-colour palette at the end of the file,
// and three or four planes of 8 bits (RGB, RGBA as ImageMagick writes it),
// the colours laid over white by their alpha and thresholded at the middle
// grey (a fully transparent pixel is white). Written: version 5, one plane of 1 bit, bit 1 black with a palette
// that says so (entry 0 white, entry 1 black): readers that go by the
// palette and those that take a set bit as ink (ImageMagick) agree on it.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "platform/fileio/file.h"
#include "platform/rasterkit/internal/formats.h"
#include "platform/rasterkit/internal/store.h"

namespace rastkit {

namespace {

constexpr std::size_t kHeader = 128;

unsigned Luminance(const std::uint8_t* rgb) { return (299u * rgb[0] + 587u * rgb[1] + 114u * rgb[2]) / 1000u; }

// The run-length coded bytes of the file from an offset, a window at a time.
class RleReader {
public:
    RleReader(tw::FileObject& file, std::int64_t begin, std::int64_t end)
        : file_(file), next_(begin), end_(end), window_(1 << 16) {}

    // Fills n decoded bytes; false when the data ends first.
    bool Read(std::uint8_t* out, std::size_t n) {
        while (n > 0) {
            if (repeat_ == 0) {
                int b = Byte();
                if (b < 0) return false;
                if ((b & 0xC0) == 0xC0) {
                    int v = Byte();
                    if (v < 0) return false;
                    repeat_ = static_cast<std::size_t>(b & 0x3F);
                    value_ = static_cast<std::uint8_t>(v);
                    if (repeat_ == 0) continue;
                } else {
                    repeat_ = 1;
                    value_ = static_cast<std::uint8_t>(b);
                }
            }
            std::size_t k = std::min(repeat_, n);
            std::memset(out, value_, k);
            out += k;
            n -= k;
            repeat_ -= k;
        }
        return true;
    }

private:
    int Byte() {
        if (at_ == have_) {
            if (next_ >= end_) return -1;
            file_.Seek(next_, tw::FileObject::Begin);
            have_ = file_.Read(window_.data(), static_cast<std::size_t>(std::min<std::int64_t>(end_ - next_, 1 << 16)));
            if (have_ == 0) return -1;
            next_ += static_cast<std::int64_t>(have_);
            at_ = 0;
        }
        return window_[at_++];
    }

    tw::FileObject& file_;
    std::int64_t next_, end_;
    std::vector<std::uint8_t> window_;
    std::size_t at_ = 0, have_ = 0;
    std::size_t repeat_ = 0;
    std::uint8_t value_ = 0;
};

}  // namespace

bool LooksLikePcx(const std::uint8_t* head, std::size_t n) {
    if (n < 4 || head[0] != 0x0A) return false;
    std::uint8_t version = head[1], encoding = head[2], bits = head[3];
    return (version == 0 || version == 2 || version == 3 || version == 4 || version == 5) && encoding <= 1 &&
           (bits == 1 || bits == 2 || bits == 4 || bits == 8);
}

bool ReadPcx(tw::FileObject& file, const FileProgress& progress, ImportResult& out, int* error) {
    try {
        std::int64_t length = file.GetLength();
        std::uint8_t h[kHeader];
        file.Seek(0, tw::FileObject::Begin);
        if (length < static_cast<std::int64_t>(kHeader) || file.Read(h, kHeader) != kHeader ||
            !LooksLikePcx(h, kHeader)) {
            *error = RAST_ERR_BAD_FILE;
            return false;
        }
        const bool rle = h[2] == 1;
        const int bits = h[3], planes = h[65];
        const std::int64_t xmin = tw::GetLE16(h + 4), ymin = tw::GetLE16(h + 6);
        const std::int64_t xmax = tw::GetLE16(h + 8), ymax = tw::GetLE16(h + 10);
        const std::size_t lineBytes = tw::GetLE16(h + 66);
        const std::int64_t width = xmax - xmin + 1, height = ymax - ymin + 1;
        if (width <= 0 || height <= 0) {
            *error = RAST_ERR_BAD_FILE;
            return false;
        }
        enum { Mono, Indexed, Rgb, Rgba } kind;
        if (bits == 1 && planes == 1)
            kind = Mono;
        else if (bits == 8 && planes == 1)
            kind = Indexed;
        else if (bits == 8 && planes == 3)
            kind = Rgb;
        else if (bits == 8 && planes == 4)
            kind = Rgba;
        else {
            *error = RAST_ERR_NOT_AVAILABLE;
            return false;
        }
        if (lineBytes < static_cast<std::size_t>((width * bits + 7) / 8)) {
            *error = RAST_ERR_BAD_FILE;
            return false;
        }
        const std::size_t scan = lineBytes * static_cast<std::size_t>(planes);
        const std::size_t packed = static_cast<std::size_t>(width + 7) / 8;
        if (int e = CheckImport(width, height, {scan, packed})) {
            *error = e;
            return false;
        }
        std::int64_t dataEnd = length;
        bool blackBit1 = false;  // which bit value is black in a 1-bit file
        std::uint8_t blackIndex[256] = {};
        if (kind == Mono) {
            unsigned l0 = Luminance(h + 16), l1 = Luminance(h + 19);
            blackBit1 = l1 < l0;
        } else if (kind == Indexed) {
            // The palette closes the file behind a byte 12.
            if (length < static_cast<std::int64_t>(kHeader) + 769) {
                *error = RAST_ERR_BAD_FILE;
                return false;
            }
            std::uint8_t pal[769];
            file.Seek(length - 769, tw::FileObject::Begin);
            file.ReadExact(pal, sizeof pal);
            if (pal[0] != 12) {
                *error = RAST_ERR_BAD_FILE;
                return false;
            }
            for (int i = 0; i < 256; ++i) blackIndex[i] = Luminance(pal + 1 + 3 * i) < 128;
            dataEnd = length - 769;
        }
        // Two coded bytes hold 63 at most: a window the data cannot fill is
        // damage, found before the picture is made.
        if (rle && static_cast<std::uint64_t>(dataEnd - static_cast<std::int64_t>(kHeader)) * 63 / 2 + 63 <
                       static_cast<std::uint64_t>(height) * scan) {
            *error = RAST_ERR_BAD_FILE;
            return false;
        }
        TPicture* p = AllocTPicture(static_cast<std::int32_t>(height), static_cast<std::int32_t>(width));
        if (!p) {
            *error = RAST_ERR_NO_MEMORY;
            return false;
        }
        out.picture = p;
        std::uint16_t hdpi = tw::GetLE16(h + 12), vdpi = tw::GetLE16(h + 14);
        p->columnDpi = static_cast<float>(hdpi);
        p->rowDpi = static_cast<float>(vdpi);
        out.info.format = RAST_FMT_PCX;
        out.info.width = static_cast<std::int32_t>(width);
        out.info.height = static_cast<std::int32_t>(height);
        out.info.columnDpi = hdpi;
        out.info.rowDpi = vdpi;
        out.info.bitsPerSample = bits;
        out.info.samplesPerPixel = planes;

        std::vector<std::uint8_t> line(scan), row(packed + 8);
        RleReader reader(file, static_cast<std::int64_t>(kHeader), dataEnd);
        std::int64_t at = static_cast<std::int64_t>(kHeader);
        RowSink sink(p, false, false);
        for (std::int64_t y = 0; y < height; ++y) {
            bool got;
            if (rle) {
                got = reader.Read(line.data(), scan);
            } else {
                file.Seek(at, tw::FileObject::Begin);
                got = at + static_cast<std::int64_t>(scan) <= dataEnd && file.Read(line.data(), scan) == scan;
                at += static_cast<std::int64_t>(scan);
            }
            if (!got) {
                out.damaged = true;
                break;
            }
            if (kind == Mono) {
                for (std::size_t i = 0; i < packed; ++i)
                    row[i] = blackBit1 ? line[i] : static_cast<std::uint8_t>(~line[i]);
            } else {
                std::memset(row.data(), 0, packed);
                for (std::int64_t x = 0; x < width; ++x) {
                    bool black;
                    if (kind == Indexed) {
                        black = blackIndex[line[static_cast<std::size_t>(x)]];
                    } else {
                        std::uint8_t rgb[3] = {line[static_cast<std::size_t>(x)],
                                               line[lineBytes + static_cast<std::size_t>(x)],
                                               line[2 * lineBytes + static_cast<std::size_t>(x)]};
                        unsigned l = Luminance(rgb);
                        if (kind == Rgba) {
                            const unsigned a = line[3 * lineBytes + static_cast<std::size_t>(x)];
                            l = (l * a + 255u * (255u - a)) / 255u;
                        }
                        black = l < 128;
                    }
                    if (black) row[static_cast<std::size_t>(x) >> 3] |= static_cast<std::uint8_t>(0x80 >> (x & 7));
                }
            }
            if (!sink.Put(static_cast<std::uint32_t>(y), row.data())) {
                *error = RAST_ERR_NO_MEMORY;
                return false;
            }
            if (!progress.Step(static_cast<long>(y), static_cast<long>(height))) {
                *error = RAST_ERR_IO;
                return false;
            }
        }
        if (!sink.Finish()) {
            *error = RAST_ERR_NO_MEMORY;
            return false;
        }
        return true;
    } catch (const tw::FileError&) {
        *error = RAST_ERR_BAD_FILE;
    } catch (const std::bad_alloc&) {
        *error = RAST_ERR_NO_MEMORY;
    }
    return false;
}

bool WritePcx(tw::FileObject& file, const TPicture* image, const FileProgress& progress, int* error) {
    if (image->rows <= 0 || image->columns <= 0 || image->rows > 65535 || image->columns > 65535) {
        *error = RAST_ERR_SIZE;
        return false;
    }
    const std::size_t lineBytes = (static_cast<std::size_t>(image->columns) + 15) / 16 * 2;
    auto dpi = [](float d) { return static_cast<std::uint16_t>(d > 0 && d < 65535.5f ? std::lround(d) : 0); };
    std::uint8_t h[kHeader] = {};
    h[0] = 0x0A;
    h[1] = 5;
    h[2] = 1;
    h[3] = 1;
    tw::PutLE16(h + 8, static_cast<std::uint16_t>(image->columns - 1));
    tw::PutLE16(h + 10, static_cast<std::uint16_t>(image->rows - 1));
    tw::PutLE16(h + 12, dpi(image->columnDpi));
    tw::PutLE16(h + 14, dpi(image->rowDpi));
    h[16] = h[17] = h[18] = 0xFF;  // palette: 0 white, 1 black
    h[65] = 1;
    tw::PutLE16(h + 66, static_cast<std::uint16_t>(lineBytes));
    tw::PutLE16(h + 68, 1);
    try {
        file.Write(h, sizeof h);
        std::vector<std::uint8_t> row(std::max<std::size_t>(image->tileColumns * 4u, lineBytes));
        std::vector<std::uint8_t> coded;
        coded.reserve(lineBytes * 2 + 2);
        for (int y = 0; y < image->rows; ++y) {
            // The pixels past the width are white (0).
            std::fill(row.begin(), row.end(), 0);
            PictureRow(image, y, row.data());
            coded.clear();
            for (std::size_t i = 0; i < lineBytes;) {
                std::size_t n = 1;
                while (i + n < lineBytes && n < 63 && row[i + n] == row[i]) ++n;
                if (n > 1 || (row[i] & 0xC0) == 0xC0) coded.push_back(static_cast<std::uint8_t>(0xC0 | n));
                coded.push_back(row[i]);
                i += n;
            }
            file.Write(coded.data(), coded.size());
            if (!progress.Step(y, image->rows)) {
                *error = RAST_ERR_IO;
                return false;
            }
        }
    } catch (const tw::FileError&) {
        *error = RAST_ERR_IO;
        return false;
    } catch (const std::bad_alloc&) {
        *error = RAST_ERR_NO_MEMORY;
        return false;
    }
    return true;
}

}  // namespace rastkit
