// TIFF import: one page of a TIFF file made into a 1-bit picture, colour and
// grey thresholded at the middle grey.
//
// 1. Strips are read a row at a time and tiles a tile at a time, into
//    buffers of one row or one tile: nothing of the file's coding is held
//    for more than one band of 32 picture rows, however the file is made.
// 2. The usual layouts (bilevel, grey, RGB and palette samples of 1 to 16
//    bits, interleaved, with or without alpha; JPEG's YCbCr handed over as
//    RGB by the codec) are converted here. Others go through libtiff's RGBA
//    reader in bands of at most kRgbaPixels pixels, cut into column windows
//    for a wide picture.
// 3. Reading stops at the first damaged strip or tile; the rows read so far
//    are kept and the import reports error 11.
#include <tiffio.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "platform/fileio/file.h"
#include "platform/rasterkit/internal/import.h"
#include "platform/rasterkit/internal/store.h"
#include "platform/rasterkit/internal/tiff_channel.h"

namespace rastkit {

namespace {

// Pixels of one band of libtiff's RGBA reader (4 bytes each).
constexpr std::uint64_t kRgbaPixels = 1u << 20;

std::size_t PackedBytes(std::uint64_t pixels) { return static_cast<std::size_t>((pixels + 7) / 8); }

// How a page's samples become black and white.
struct Samples {
    enum Kind { Grey, Rgb, Palette };
    Kind kind = Grey;
    bool minIsWhite = false;
    int bits = 1;      // per sample: 1, 2, 4, 8 or 16
    int perPixel = 1;  // samples per pixel
    int alpha = -1;    // sample index of the alpha, or -1
    bool alphaAssociated = false;
    std::uint8_t paletteBlack[256] = {};

    // Value of sample i of a row, scaled to 0..255.
    unsigned Sample8(const std::uint8_t* row, std::uint64_t i) const {
        switch (bits) {
            case 8:
                return row[i];
            case 16: {
                std::uint16_t v;  // libtiff has swapped it to host order
                std::memcpy(&v, row + 2 * i, 2);
                return v >> 8;
            }
            default: {
                unsigned max = (1u << bits) - 1;
                return Raw(row, i) * 255 / max;
            }
        }
    }
    unsigned Raw(const std::uint8_t* row, std::uint64_t i) const {
        if (bits == 8) return row[i];
        std::uint64_t at = i * static_cast<unsigned>(bits);
        return (row[at >> 3] >> (8 - bits - (at & 7))) & ((1u << bits) - 1);
    }

    // Black: luminance below the middle grey. With an alpha, a pixel must
    // also be at least half opaque, and its colour counts premultiplied.
    bool Black(const std::uint8_t* row, std::uint64_t x) const {
        std::uint64_t i = x * static_cast<unsigned>(perPixel);
        if (kind == Palette) return paletteBlack[Raw(row, i)] != 0;
        unsigned lum;
        if (kind == Grey) {
            lum = Sample8(row, i);
            if (minIsWhite) lum = 255 - lum;
        } else {
            lum = (299 * Sample8(row, i) + 587 * Sample8(row, i + 1) + 114 * Sample8(row, i + 2)) / 1000;
        }
        if (alpha >= 0) {
            unsigned a = Sample8(row, i + static_cast<unsigned>(alpha));
            if (a < 128) return false;
            if (!alphaAssociated) lum = lum * a / 255;
        }
        return lum < 128;
    }

    // Packs count pixels of a row of samples into out (count bits, the rest
    // of the last byte cleared).
    void ToBits(const std::uint8_t* row, std::uint32_t count, std::uint8_t* out) const {
        std::size_t n = PackedBytes(count);
        if (kind == Grey && bits == 1 && perPixel == 1) {
            for (std::size_t i = 0; i < n; ++i) out[i] = minIsWhite ? row[i] : static_cast<std::uint8_t>(~row[i]);
        } else {
            std::memset(out, 0, n);
            for (std::uint32_t x = 0; x < count; ++x)
                if (Black(row, x)) out[x >> 3] |= static_cast<std::uint8_t>(0x80 >> (x & 7));
        }
        if (count & 7) out[n - 1] &= static_cast<std::uint8_t>(0xFF00 >> (count & 7));
    }
};

// ORs count bits of src (from its first bit) into dst from bit position at.
void PlaceBits(std::uint8_t* dst, std::uint64_t at, const std::uint8_t* src, std::uint32_t count) {
    std::size_t n = PackedBytes(count);
    std::uint8_t* d = dst + (at >> 3);
    int shift = static_cast<int>(at & 7);
    if (shift == 0) {
        for (std::size_t i = 0; i < n; ++i) d[i] |= src[i];
        return;
    }
    // src's bits past count are clear: a byte's spill into the next byte of
    // dst carries only pixels of this piece.
    for (std::size_t i = 0; i < n; ++i) {
        d[i] |= static_cast<std::uint8_t>(src[i] >> shift);
        std::uint8_t spill = static_cast<std::uint8_t>(src[i] << (8 - shift));
        if (spill) d[i + 1] |= spill;
    }
}

// The layouts converted here; false sends the page to the RGBA reader.
bool DescribeSamples(TIFF* tif, std::uint16_t photometric, std::uint16_t bits, std::uint16_t perPixel,
                     std::uint16_t planar, std::uint16_t compression, Samples& s) {
    std::uint16_t format = SAMPLEFORMAT_UINT;
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &format);
    if (format != SAMPLEFORMAT_UINT && format != SAMPLEFORMAT_VOID) return false;
    if (bits != 1 && bits != 2 && bits != 4 && bits != 8 && bits != 16) return false;
    if (planar != PLANARCONFIG_CONTIG && perPixel > 1) return false;
    int colours;
    switch (photometric) {
        case PHOTOMETRIC_MINISWHITE:
        case PHOTOMETRIC_MINISBLACK:
            s.kind = Samples::Grey;
            s.minIsWhite = photometric == PHOTOMETRIC_MINISWHITE;
            colours = 1;
            break;
        case PHOTOMETRIC_RGB:
            s.kind = Samples::Rgb;
            colours = 3;
            break;
        case PHOTOMETRIC_YCBCR:
            // The JPEG codec converts to RGB when asked to.
            if (compression != COMPRESSION_JPEG || bits != 8 || perPixel != 3 ||
                !TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB))
                return false;
            s.kind = Samples::Rgb;
            colours = 3;
            break;
        case PHOTOMETRIC_PALETTE: {
            if (bits > 8) return false;
            std::uint16_t *r, *g, *b;
            if (!TIFFGetField(tif, TIFFTAG_COLORMAP, &r, &g, &b)) return false;
            int entries = 1 << bits;
            // Some writers store 8-bit colour maps in the 16-bit fields.
            bool eightBit = true;
            for (int i = 0; i < entries; ++i)
                if (r[i] > 255 || g[i] > 255 || b[i] > 255) eightBit = false;
            int shift = eightBit ? 0 : 8;
            for (int i = 0; i < entries; ++i) {
                unsigned lum = (299 * (r[i] >> shift) + 587 * (g[i] >> shift) + 114 * (b[i] >> shift)) / 1000;
                s.paletteBlack[i] = lum < 128;
            }
            s.kind = Samples::Palette;
            colours = 1;
            break;
        }
        default:
            return false;
    }
    if (perPixel < colours) return false;
    s.bits = bits;
    s.perPixel = perPixel;
    std::uint16_t extraCount = 0;
    std::uint16_t* extra = nullptr;
    TIFFGetFieldDefaulted(tif, TIFFTAG_EXTRASAMPLES, &extraCount, &extra);
    if (extraCount > 0 && extra && perPixel > colours &&
        (extra[0] == EXTRASAMPLE_ASSOCALPHA || extra[0] == EXTRASAMPLE_UNASSALPHA)) {
        s.alpha = colours;
        s.alphaAssociated = extra[0] == EXTRASAMPLE_ASSOCALPHA;
    } else if (extraCount == 0 && photometric == PHOTOMETRIC_RGB && perPixel == 4) {
        s.alpha = 3;  // as libtiff reads such files
        s.alphaAssociated = true;
    }
    return true;
}

// Rows of the page flipped by its orientation (into the top-left order of
// the picture).
void OrientationFlips(TIFF* tif, bool* rows, bool* columns) {
    std::uint16_t o = ORIENTATION_TOPLEFT;
    TIFFGetFieldDefaulted(tif, TIFFTAG_ORIENTATION, &o);
    *rows = o == ORIENTATION_BOTLEFT || o == ORIENTATION_BOTRIGHT || o == ORIENTATION_LEFTBOT ||
            o == ORIENTATION_RIGHTBOT;
    *columns = o == ORIENTATION_TOPRIGHT || o == ORIENTATION_BOTRIGHT || o == ORIENTATION_RIGHTTOP ||
               o == ORIENTATION_RIGHTBOT;
}

struct Page {
    TIFF* tif;
    TiffChannel* ch;
    std::uint32_t width, height;
    const FileProgress* progress;
    bool damaged = false;
    int error = 0;

    bool Damaged() const { return damaged || ch->dataWarning; }
    std::size_t RowBytes() const { return PackedBytes(width); }
};

// Strips, a row at a time.
bool ReadStrips(Page& pg, const Samples& s, RowSink& sink, std::size_t scanline) {
    std::vector<std::uint8_t> samples(scanline), row(pg.RowBytes() + 1);
    for (std::uint32_t y = 0; y < pg.height; ++y) {
        if (TIFFReadScanline(pg.tif, samples.data(), y, 0) < 0 || pg.ch->dataWarning) {
            pg.damaged = true;
            break;
        }
        s.ToBits(samples.data(), pg.width, row.data());
        if (!sink.Put(y, row.data())) return pg.error = RAST_ERR_NO_MEMORY, false;
        if (!pg.progress->Step(y, pg.height)) return pg.error = RAST_ERR_IO, false;
    }
    return true;
}

// Tiles, a row of tiles at a time into a band of packed rows.
bool ReadTiles(Page& pg, const Samples& s, RowSink& sink, std::uint32_t tileWidth, std::uint32_t tileLength,
               std::size_t tileBytes, std::size_t tileRowBytes) {
    std::size_t rowBytes = pg.RowBytes() + 1;
    std::uint32_t bandRows = std::min(tileLength, pg.height);
    std::vector<std::uint8_t> tile(tileBytes), band(static_cast<std::size_t>(bandRows) * rowBytes),
        bits(PackedBytes(tileWidth) + 1);
    for (std::uint32_t y0 = 0; y0 < pg.height; y0 += tileLength) {
        std::uint32_t rows = std::min(tileLength, pg.height - y0);
        std::fill(band.begin(), band.end(), 0);
        for (std::uint32_t x0 = 0; x0 < pg.width && !pg.Damaged(); x0 += tileWidth) {
            if (TIFFReadEncodedTile(pg.tif, TIFFComputeTile(pg.tif, x0, y0, 0, 0), tile.data(),
                                    static_cast<tmsize_t>(tileBytes)) < 0) {
                pg.damaged = true;
                break;
            }
            std::uint32_t count = std::min(tileWidth, pg.width - x0);
            for (std::uint32_t k = 0; k < rows; ++k) {
                s.ToBits(tile.data() + k * tileRowBytes, count, bits.data());
                PlaceBits(band.data() + k * rowBytes, x0, bits.data(), count);
            }
        }
        if (pg.Damaged()) break;  // a band with a hole is not kept
        for (std::uint32_t k = 0; k < rows; ++k)
            if (!sink.Put(y0 + k, band.data() + k * rowBytes)) return pg.error = RAST_ERR_NO_MEMORY, false;
        if (!pg.progress->Step(y0 & ~255u, pg.height)) return pg.error = RAST_ERR_IO, false;
    }
    return true;
}

// libtiff's RGBA reader, for the layouts not converted here.
class RgbaReader {
public:
    RgbaReader(Page& pg, std::uint32_t unitRows) : pg_(pg) {
        // Whole strips (or tile rows) per band where they fit, so that each
        // is decoded once; a wider picture is read in column windows.
        std::uint64_t w = pg.width;
        unitRows = std::clamp<std::uint32_t>(unitRows, 1, pg.height);
        if (w * unitRows <= kRgbaPixels)
            bandRows_ = static_cast<std::uint32_t>(std::min<std::uint64_t>(kRgbaPixels / (w * unitRows) * unitRows, pg.height));
        else
            bandRows_ = static_cast<std::uint32_t>(std::clamp<std::uint64_t>(kRgbaPixels / w, 1, unitRows));
        windowColumns_ = static_cast<std::uint32_t>(std::min<std::uint64_t>(w, kRgbaPixels / bandRows_));
    }
    std::uint64_t BufferBytes() const {
        return std::uint64_t(windowColumns_) * bandRows_ * 4 + std::uint64_t(bandRows_) * (pg_.RowBytes() + 1);
    }

    bool Read(RowSink& sink, bool tiled, std::uint16_t compression, std::size_t tileBytes) {
        // libtiff 4.5's RGBA reader refuses uncompressed tiles smaller than
        // its own read buffer ("Invalid tile byte count"); a buffer of
        // exactly one tile, given to libtiff, avoids that.
        std::vector<std::uint8_t> raw;
        if (tiled && compression == COMPRESSION_NONE) {
            raw.resize(tileBytes);
            if (!TIFFReadBufferSetup(pg_.tif, raw.data(), static_cast<tmsize_t>(tileBytes))) {
                pg_.error = RAST_ERR_NO_MEMORY;
                return false;
            }
        }
        char message[1024] = "";
        TIFFRGBAImage img;
        if (!TIFFRGBAImageBegin(&img, pg_.tif, 0, message)) {
            pg_.error = RAST_ERR_BAD_FILE;
            return false;
        }
        img.req_orientation = ORIENTATION_TOPLEFT;
        bool ok = ReadBands(img, sink);
        TIFFRGBAImageEnd(&img);
        return ok;
    }

private:
    bool ReadBands(TIFFRGBAImage& img, RowSink& sink) {
        std::size_t rowBytes = pg_.RowBytes() + 1;
        std::vector<std::uint32_t> raster(static_cast<std::size_t>(windowColumns_) * bandRows_);
        std::vector<std::uint8_t> band(static_cast<std::size_t>(bandRows_) * rowBytes), bits(PackedBytes(windowColumns_) + 1);
        for (std::uint32_t y0 = 0; y0 < pg_.height && !pg_.Damaged(); y0 += bandRows_) {
            std::uint32_t n = std::min(bandRows_, pg_.height - y0);
            std::fill(band.begin(), band.end(), 0);
            for (std::uint32_t x0 = 0; x0 < pg_.width; x0 += windowColumns_) {
                std::uint32_t m = std::min(windowColumns_, pg_.width - x0);
                img.row_offset = static_cast<int>(y0);
                img.col_offset = static_cast<int>(x0);
                std::fill(raster.begin(), raster.end(), 0xFFFFFFFFu);
                if (!TIFFRGBAImageGet(&img, raster.data(), m, n)) pg_.damaged = true;
                for (std::uint32_t k = 0; k < n; ++k) {
                    const std::uint32_t* px = raster.data() + static_cast<std::size_t>(k) * m;
                    std::fill(bits.begin(), bits.end(), 0);
                    for (std::uint32_t x = 0; x < m; ++x) {
                        std::uint32_t v = px[x];
                        unsigned lum = (299 * TIFFGetR(v) + 587 * TIFFGetG(v) + 114 * TIFFGetB(v)) / 1000;
                        if (TIFFGetA(v) >= 128 && lum < 128) bits[x >> 3] |= static_cast<std::uint8_t>(0x80 >> (x & 7));
                    }
                    PlaceBits(band.data() + k * rowBytes, x0, bits.data(), m);
                }
                if (pg_.damaged) break;
            }
            for (std::uint32_t k = 0; k < n; ++k)
                if (!sink.Put(y0 + k, band.data() + k * rowBytes)) return pg_.error = RAST_ERR_NO_MEMORY, false;
            if (!pg_.progress->Step(y0 & ~255u, pg_.height)) return pg_.error = RAST_ERR_IO, false;
        }
        return true;
    }

    Page& pg_;
    std::uint32_t bandRows_ = 1, windowColumns_ = 1;
};

bool ReadPage(TIFF* tif, TiffChannel& ch, const FileProgress& progress, ImportResult& out, int* error) {
    std::uint32_t width = 0, height = 0;
    std::uint16_t bps = 1, spp = 1, photometric = 0, compression = 1, fillOrder = 1, unit = RESUNIT_INCH, planar = 1;
    float xres = 0, yres = 0;
    if (!TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width) || !TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height)) {
        *error = RAST_ERR_BAD_FILE;
        return false;
    }
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bps);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &spp);
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
    TIFFGetFieldDefaulted(tif, TIFFTAG_FILLORDER, &fillOrder);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(tif, TIFFTAG_RESOLUTIONUNIT, &unit);
    if (!TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric)) photometric = PHOTOMETRIC_MINISWHITE;
    TIFFGetField(tif, TIFFTAG_XRESOLUTION, &xres);
    TIFFGetField(tif, TIFFTAG_YRESOLUTION, &yres);
    if (int e = CheckImport(width, height, {})) {
        *error = e;
        return false;
    }
    // A compression no codec here decodes is not damage.
    if (!TIFFIsCODECConfigured(compression)) {
        *error = RAST_ERR_NOT_AVAILABLE;
        return false;
    }
    double scale = unit == RESUNIT_CENTIMETER ? 2.54 : (unit == RESUNIT_NONE ? 0 : 1);
    auto dpi = [&](float r) { return std::isfinite(r) && r > 0 && r < 1e6 ? r * scale : 0.0; };
    out.info.format = RAST_FMT_TIFF;
    out.info.width = static_cast<std::int32_t>(width);
    out.info.height = static_cast<std::int32_t>(height);
    out.info.columnDpi = dpi(xres);
    out.info.rowDpi = dpi(yres);
    out.info.compression = compression;
    out.info.photometric = photometric;
    out.info.fillOrder = fillOrder;
    out.info.bitsPerSample = bps;
    out.info.samplesPerPixel = spp;

    Page pg{tif, &ch, width, height, &progress};
    Samples samples;
    bool own = DescribeSamples(tif, photometric, bps, spp, planar, compression, samples);
    bool tiled = TIFFIsTiled(tif);
    std::uint32_t tileWidth = 0, tileLength = 0;
    std::size_t unitBytes = 0, tileRowBytes = 0;  // a scanline, or a tile and its rows
    if (tiled) {
        if (!TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tileWidth) || !TIFFGetField(tif, TIFFTAG_TILELENGTH, &tileLength) ||
            tileWidth == 0 || tileLength == 0) {
            *error = RAST_ERR_BAD_FILE;
            return false;
        }
        unitBytes = static_cast<std::size_t>(std::max<tmsize_t>(0, TIFFTileSize(tif)));
        tileRowBytes = static_cast<std::size_t>(std::max<tmsize_t>(0, TIFFTileRowSize(tif)));
    } else {
        unitBytes = static_cast<std::size_t>(std::max<tmsize_t>(0, TIFFScanlineSize(tif)));
    }
    std::uint64_t rowBytes = PackedBytes(width) + 1;
    std::uint64_t need = own ? PackedBytes(std::uint64_t(width) * spp * bps) : 0;
    int checked;
    std::uint32_t rgbaUnit = 1;
    std::unique_ptr<RgbaReader> rgba;
    if (own) {
        if (unitBytes == 0 || (tiled ? tileRowBytes < PackedBytes(std::uint64_t(tileWidth) * spp * bps) ||
                                           unitBytes < tileRowBytes * tileLength
                                     : unitBytes < need)) {
            *error = RAST_ERR_BAD_FILE;
            return false;
        }
        checked = tiled ? CheckImport(width, height,
                                      {unitBytes, std::uint64_t(std::min(tileLength, height)) * rowBytes,
                                       PackedBytes(tileWidth) + 1})
                        : CheckImport(width, height, {unitBytes, rowBytes});
    } else {
        char message[1024] = "";
        if (!TIFFRGBAImageOK(tif, message)) {
            *error = RAST_ERR_NOT_AVAILABLE;
            return false;
        }
        if (tiled) {
            rgbaUnit = tileLength;
        } else {
            TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rgbaUnit);
            unitBytes = static_cast<std::size_t>(std::max<tmsize_t>(0, TIFFStripSize(tif)));
        }
        if (unitBytes == 0) {
            *error = RAST_ERR_BAD_FILE;
            return false;
        }
        rgba = std::make_unique<RgbaReader>(pg, rgbaUnit);
        // libtiff holds a strip or tile of each plane while it converts.
        std::uint64_t planes = planar == PLANARCONFIG_SEPARATE ? spp : 1;
        checked = CheckImport(width, height, {rgba->BufferBytes(), unitBytes * planes});
    }
    if (checked) {
        *error = checked;
        return false;
    }

    TPicture* p = AllocTPicture(static_cast<std::int32_t>(height), static_cast<std::int32_t>(width));
    if (!p) {
        *error = RAST_ERR_NO_MEMORY;
        return false;
    }
    p->columnDpi = static_cast<float>(out.info.columnDpi);
    p->rowDpi = static_cast<float>(out.info.rowDpi);
    out.picture = p;
    bool flipRows = false, flipColumns = false;
    if (own) OrientationFlips(tif, &flipRows, &flipColumns);  // the RGBA reader turns the page itself
    RowSink sink(p, flipRows, flipColumns);
    ch.decoding = true;
    bool ok = !own ? rgba->Read(sink, tiled, compression, unitBytes)
                   : tiled ? ReadTiles(pg, samples, sink, tileWidth, tileLength, unitBytes, tileRowBytes)
                           : ReadStrips(pg, samples, sink, unitBytes);
    if (ok && !sink.Finish()) pg.error = RAST_ERR_NO_MEMORY, ok = false;
    if (!ok) {
        *error = pg.error ? pg.error : RAST_ERR_BAD_FILE;
        return false;
    }
    out.damaged = pg.Damaged() || !ch.error.empty();
    return true;
}

}  // namespace

bool ReadTiff(tw::FileObject& file, int page, const FileProgress& progress, ImportResult& out, int* error) {
    TiffChannel ch(&file);
    try {
        ch.base = file.Seek(0, tw::FileObject::Begin);
    } catch (const tw::FileError&) {
        *error = RAST_ERR_IO;
        return false;
    }
    TiffPtr tif = OpenTiff(ch, "rm");
    if (!tif) {
        *error = RAST_ERR_BAD_FILE;
        return false;
    }
    int pages = TIFFNumberOfDirectories(tif.get());
    if (pages < 1) pages = 1;
    if (page >= pages || !TIFFSetDirectory(tif.get(), static_cast<tdir_t>(page))) {
        *error = page >= pages ? RAST_ERR_RANGE : RAST_ERR_BAD_FILE;
        return false;
    }
    out.info.page = page;
    out.info.pageCount = pages;
    try {
        return ReadPage(tif.get(), ch, progress, out, error);
    } catch (const std::bad_alloc&) {
        *error = RAST_ERR_NO_MEMORY;
        return false;
    }
}

}  // namespace rastkit
