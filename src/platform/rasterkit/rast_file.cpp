// Raster file import and export: format detection, the size and memory
// checks and the row sink of every reader, the BMP reader, the TIFF and BMP
// writers. The TIFF reader is in tiff_import.cpp.
#include "platform/rasterkit/rast_file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "platform/fileio/file.h"
#include "platform/rasterkit/internal/formats.h"
#include "platform/rasterkit/internal/import.h"
#include "platform/rasterkit/internal/store.h"
#include "platform/rasterkit/internal/tiff_channel.h"

namespace rastkit {

namespace {

// Largest picture import will build. A compressed file can describe a huge
// white image in a few bytes, so the declared size alone is bounded here.
std::uint64_t g_pixelLimit = std::uint64_t(1) << 33;
// Memory a picture and the reader's buffers may come to take. The picture is
// counted as if every tile held a buffer: that is what its pixels may cost.
std::uint64_t g_memoryBudget = std::uint64_t(1) << 31;
// Buffers of a small picture may still take this much.
constexpr std::uint64_t kMinBufferCap = 1 << 20;

// Words in a band of 32 rows. A tile column is 32 pixels wide and takes one word per row, so the
// count equals the width rounded up to 32: 33 pixels need 64 words.
std::uint64_t BandWords(std::int64_t width) { return (static_cast<std::uint64_t>(width) + 31) / 32 * 32; }

}  // namespace

// Each tile is charged 128 bytes of pixels and its 4-byte word, each tile row a pointer. For 1000
// x 1000 that is 32 x 32 tiles, 135168 bytes plus 32 pointers.
std::uint64_t PictureBytes(std::uint64_t rows, std::uint64_t columns) {
    std::uint64_t tileRows = (rows + 31) / 32, tiles = (columns + 31) / 32 * tileRows;
    return tiles * (32 * 4 + 4) + tileRows * sizeof(void*);
}

// Returns 0 or the error code to report. The readers call it before they allocate, with the sizes
// of the buffers they are about to make.
int CheckImport(std::int64_t width, std::int64_t height, std::initializer_list<std::uint64_t> buffers) {
    // Both sides are held to 31 bits first, so the product cannot overflow 64 bits.
    if (width <= 0 || height <= 0 || width > 2147483647 || height > 2147483647 ||
        static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) > g_pixelLimit)
        return RAST_ERR_SIZE;
    std::uint64_t picture = PictureBytes(static_cast<std::uint64_t>(height), static_cast<std::uint64_t>(width));
    // One buffer may not outgrow the picture it serves, except that a small picture allows up to
    // kMinBufferCap. This catches a file that declares huge rows for a tiny picture.
    std::uint64_t cap = std::max(picture, kMinBufferCap);
    std::uint64_t total = picture + RowSink::BandBytes(width);
    for (std::uint64_t b : buffers) {
        if (b > cap) return RAST_ERR_NO_MEMORY;
        total += b;
    }
    return total > g_memoryBudget ? RAST_ERR_NO_MEMORY : 0;
}

RowSink::RowSink(TPicture* picture, bool flipRows, bool flipColumns)
    : p_(picture), flipRows_(flipRows), flipColumns_(flipColumns),
      band_(static_cast<std::size_t>(BandWords(picture->columns))) {
    // An eighth of the band's word count is the byte length of one row padded to whole tiles:
    // width 33 gives 64 words and 8 bytes.
    if (flipColumns_) mirrored_.resize(band_.size() / 8);
}

// The band of 32 rows and, for a mirrored page, one row.
std::uint64_t RowSink::BandBytes(std::int64_t width) { return BandWords(width) * 4 + BandWords(width) / 8; }

// Gathers rows into a band and stores it once a row of another tile row arrives. Rows must
// therefore come in steady order, up or down: going back to a stored tile row would store it
// again, white except for the new rows. Fails only when a tile cannot be stored.
bool RowSink::Put(std::uint32_t y, const std::uint8_t* row) {
    // Row 0 of a flipped picture of 100 rows lands on row 99, in tile row 3, so its bands are
    // filled from the bottom up.
    std::uint32_t target = flipRows_ ? static_cast<std::uint32_t>(p_->rows) - 1 - y : y;
    if (static_cast<std::int64_t>(target >> 5) != tileRow_) {
        if (!Flush()) return false;
        tileRow_ = target >> 5;
    }
    std::size_t rowBytes = (static_cast<std::size_t>(p_->columns) + 7) / 8;
    if (flipColumns_) {
        // The loop below only sets bits, so the previous row has to be wiped first.
        std::fill(mirrored_.begin(), mirrored_.end(), 0);
        std::uint32_t w = static_cast<std::uint32_t>(p_->columns);
        for (std::uint32_t x = 0; x < w; ++x)
            if (row[x >> 3] & (0x80 >> (x & 7))) {
                // With w = 10, pixel 0 moves to 9: byte 1, mask 0x80 >> 1 = 0x40.
                std::uint32_t m = w - 1 - x;
                mirrored_[m >> 3] |= static_cast<std::uint8_t>(0x80 >> (m & 7));
            }
        row = mirrored_.data();
    }
    int yy = static_cast<int>(target & 31);
    for (std::uint32_t c = 0; c < p_->tileColumns; ++c) {
        std::uint8_t b[4] = {0, 0, 0, 0};
        std::size_t at = static_cast<std::size_t>(c) * 4;
        // The caller's row need not be padded to four bytes. A width of 40 has 5 bytes, so the
        // second tile copies just one and the rest of b stays white.
        std::memcpy(b, row + at, std::min<std::size_t>(4, rowBytes - at));
        std::uint32_t w;
        std::memcpy(&w, b, 4);
        // Clears whatever the source row holds past the picture's width, so readers may pass rows
        // with arbitrary padding bits, for instance after inverting them.
        if (c + 1 == p_->tileColumns) w &= ColumnMask(p_, c);
        // The 32 words of one tile lie next to each other, so Flush can hand each tile to
        // StoreTile without rearranging.
        band_[static_cast<std::size_t>(c) * 32 + static_cast<std::size_t>(yy)] = w;
    }
    return true;
}

// Stores the current band, if there is one. A negative tileRow_ means that nothing is pending,
// which makes a second call harmless.
bool RowSink::Flush() {
    if (tileRow_ < 0) return true;
    std::uint32_t first = static_cast<std::uint32_t>(tileRow_) * p_->tileColumns;
    for (std::uint32_t c = 0; c < p_->tileColumns; ++c)
        if (!StoreTile(p_, first + c, band_.data() + static_cast<std::size_t>(c) * 32, "rastImportImage")) return false;
    // The next band starts out white, so rows that are never put, as when a reader stops at
    // damaged data, come out white.
    std::fill(band_.begin(), band_.end(), 0);
    tileRow_ = -1;
    return true;
}

// Must be called after the last row, otherwise the last band never reaches the picture.
bool RowSink::Finish() { return Flush(); }

}  // namespace rastkit

using namespace rastkit;

namespace {

// One path shared by all imports, replaced by each that succeeds.
std::string& LastPath() {
    static std::string path;
    return path;
}

int ReaderCallback(int request, const char** name) {
    // The pointer goes into the shared string, so the name holds only until the next import
    // changes it. Other requests leave name untouched and still return 1.
    if (request == 0 && name) *name = LastPath().c_str();
    return 1;
}

// Accepts uncompressed pictures of 1 bit per pixel. Everything the header claims is checked
// against the file length before the picture is allocated. Once out.picture is set, a failure
// leaves it there for Import to free.
bool ReadBmp(tw::FileObject& file, const FileProgress& progress, ImportResult& out, int* error) {
    try {
        std::int64_t length = file.Seek(0, tw::FileObject::End);
        file.Seek(0, tw::FileObject::Begin);
        std::uint8_t head[54];
        if (length < 26) {
            *error = RAST_ERR_BAD_FILE;
            return false;
        }
        // 54 bytes are the 14-byte file header and a 40-byte info header. The old 12-byte info
        // header needs only 26, so a shorter read can still be valid.
        std::size_t got = file.Read(head, std::min<std::int64_t>(length, 54));
        if (got < 26 || head[0] != 'B' || head[1] != 'M') {
            *error = RAST_ERR_BAD_FILE;
            return false;
        }
        std::uint32_t offBits = tw::GetLE32(head + 10), infoSize = tw::GetLE32(head + 14);
        std::int64_t width, height;
        std::uint16_t planes, bitCount;
        std::uint32_t compression = 0, colours = 0;
        std::int32_t xppm = 0, yppm = 0;
        if (infoSize == 12) {
            width = tw::GetLE16(head + 18);
            // Read as signed, so that a negative height means top-down here as well as in the
            // longer header.
            height = static_cast<std::int16_t>(tw::GetLE16(head + 20));
            planes = tw::GetLE16(head + 22);
            bitCount = tw::GetLE16(head + 24);
        } else if (infoSize >= 40 && got == 54) {
            width = static_cast<std::int32_t>(tw::GetLE32(head + 18));
            height = static_cast<std::int32_t>(tw::GetLE32(head + 22));
            planes = tw::GetLE16(head + 26);
            bitCount = tw::GetLE16(head + 28);
            compression = tw::GetLE32(head + 30);
            xppm = static_cast<std::int32_t>(tw::GetLE32(head + 38));
            yppm = static_cast<std::int32_t>(tw::GetLE32(head + 42));
            colours = tw::GetLE32(head + 46);
        } else {
            *error = RAST_ERR_BAD_FILE;
            return false;
        }
        if (bitCount != 1 || compression != 0) {
            *error = RAST_ERR_NOT_AVAILABLE;
            return false;
        }
        bool topDown = height < 0;
        // The height is held in 64 bits, so even -2147483648 can be negated. The result is one
        // above what CheckImport lets through.
        if (topDown) height = -height;
        if (planes != 1 || width <= 0 || height <= 0) {
            *error = RAST_ERR_BAD_FILE;
            return false;
        }
        // Rows are padded to four bytes: 33 pixels take 8 bytes.
        std::int64_t stride = (width + 31) / 32 * 4;
        if (int e = CheckImport(width, height, {static_cast<std::uint64_t>(stride)})) {
            *error = e;
            return false;
        }
        std::int64_t paletteAt = 14 + static_cast<std::int64_t>(infoSize);
        // The 12-byte header goes with palette entries of 3 bytes, the longer ones with entries of
        // 4.
        int entry = infoSize == 12 ? 3 : 4;
        if (colours == 0 || colours > 2) colours = 2;
        // The palette and all the rows must lie inside the file, so a truncated file is refused
        // here rather than imported in part. CheckImport has already bounded the sizes, which
        // keeps the product within range.
        if (paletteAt + entry * 2 > length || offBits < paletteAt || static_cast<std::int64_t>(offBits) > length ||
            stride * height > length - static_cast<std::int64_t>(offBits)) {
            *error = RAST_ERR_BAD_FILE;
            return false;
        }
        // Which bit value is black: the darker palette entry.
        std::uint8_t pal[8] = {};
        file.Seek(paletteAt, tw::FileObject::Begin);
        file.ReadExact(pal, static_cast<std::size_t>(entry * 2));
        // Palette entries are stored blue, green, red, hence the order of the weights.
        auto lum = [](const std::uint8_t* bgr) { return (114 * bgr[0] + 587 * bgr[1] + 299 * bgr[2]) / 1000; };
        // With two equally dark entries this is false, so bit 0 counts as black.
        bool oneIsBlack = lum(pal + entry) < lum(pal);
        TPicture* p = AllocTPicture(static_cast<std::int32_t>(height), static_cast<std::int32_t>(width));
        if (!p) {
            *error = RAST_ERR_NO_MEMORY;
            return false;
        }
        // Handed over at once, so that Import can free the picture if a later row fails.
        out.picture = p;
        // Pixels per metre to dots per inch: 11811 gives 299.9994. Zero, negative or absurdly
        // large values become 0, which stands for an unknown resolution.
        auto toDpi = [](std::int32_t ppm) { return ppm > 0 && ppm < 100000000 ? ppm * 0.0254 : 0.0; };
        p->columnDpi = static_cast<float>(toDpi(xppm));
        p->rowDpi = static_cast<float>(toDpi(yppm));
        out.info.format = RAST_FMT_BMP;
        out.info.width = static_cast<std::int32_t>(width);
        out.info.height = static_cast<std::int32_t>(height);
        out.info.columnDpi = p->columnDpi;
        out.info.rowDpi = p->rowDpi;
        std::vector<std::uint8_t> row(static_cast<std::size_t>(stride));
        // A positive height means that the file starts with the bottom row, so the sink turns the
        // rows over.
        RowSink sink(p, !topDown, false);
        file.Seek(offBits, tw::FileObject::Begin);
        for (std::int64_t k = 0; k < height; ++k) {
            file.ReadExact(row.data(), static_cast<std::size_t>(stride));
            // In the picture a set bit is black. The padding bits are inverted too, but the sink
            // masks them off.
            if (!oneIsBlack)
                for (std::int64_t i = 0; i < stride; ++i) row[i] = static_cast<std::uint8_t>(~row[i]);
            if (!sink.Put(static_cast<std::uint32_t>(k), row.data())) {
                *error = RAST_ERR_NO_MEMORY;
                return false;
            }
            // A stop asked for through the progress callback is reported as an I/O error.
            if (!progress.Step(k, height)) {
                *error = RAST_ERR_IO;
                return false;
            }
        }
        if (!sink.Finish()) {
            *error = RAST_ERR_NO_MEMORY;
            return false;
        }
    } catch (const tw::FileError&) {
        *error = RAST_ERR_BAD_FILE;
        return false;
    } catch (const std::bad_alloc&) {
        *error = RAST_ERR_NO_MEMORY;
        return false;
    }
    return true;
}

// Formats with a header are known by it; raw fax streams have none and are
// known by the extension of the file's name alone.
int Detect(tw::FileObject& file) {
    const int format = rastHeaderFormat(file);
    if (format > 0) return format;
    const std::string& path = file.GetFilePath();
    std::size_t dot = path.rfind('.');
    // A slash after the dot means that the dot belongs to a directory: "/a.g4/scan" has no
    // extension.
    if (dot != std::string::npos && path.find('/', dot) == std::string::npos) {
        std::string ext = path.substr(dot);
        // Folds ASCII letters only, so the result does not depend on the locale.
        for (char& c : ext) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        if (ext == ".g3") return RAST_FMT_G3;
        if (ext == ".g4") return RAST_FMT_G4;
    }
    return -1;
}

bool Readable(int format) {
    return format == RAST_FMT_TIFF || format == RAST_FMT_BMP || format == RAST_FMT_CALS_G4 || format == RAST_FMT_G3 ||
           format == RAST_FMT_G4 || format == RAST_FMT_PCX;
}

// Common path of both import functions: settles the format, runs its reader, then publishes the
// path and the file info. The picture returned belongs to the caller, and so does *info when it
// was asked for.
TPicture* Import(tw::FileObject& file, int format, int option, RastReaderCallback* callback, RastFileInfo** info,
                 RastProgressCallback progressFn, void* progressData, const char* op) {
    if (format < 0 || format > RAST_FMT_LAST) return FailNull<TPicture>(RAST_ERR_MODE, op);
    if (option < 0) return FailNull<TPicture>(RAST_ERR_RANGE, op);
    if (format == RAST_FMT_DETECT) {
        format = Detect(file);
        if (format < 0) return FailNull<TPicture>(RAST_ERR_NOT_AVAILABLE, op);
    }
    if (!Readable(format)) return FailNull<TPicture>(RAST_ERR_NOT_AVAILABLE, op);
    ImportResult result;
    // A reader that fails without setting a code is reported as a bad file.
    int error = 0;
    FileProgress progress{progressFn, progressData};
    bool ok;
    if (format == RAST_FMT_TIFF)
        ok = ReadTiff(file, option, progress, result, &error);
    else if (option != 0)  // one picture in every other format
        ok = (error = RAST_ERR_RANGE, false);
    else if (format == RAST_FMT_BMP)
        ok = ReadBmp(file, progress, result, &error);
    else if (format == RAST_FMT_CALS_G4)
        ok = ReadCals(file, progress, result, &error);
    else if (format == RAST_FMT_PCX)
        ok = ReadPcx(file, progress, result, &error);
    else
        ok = ReadRawFax(file, format, progress, result, &error);
    if (!ok) {
        // A reader can fail after it has made its picture, so the partial one is released here.
        FreeTPicture(result.picture);
        return FailNull<TPicture>(error ? error : RAST_ERR_BAD_FILE, op);
    }
    result.info.path = file.GetFilePath();
    try {
        // Copying the path and making the info can both run out of memory. In that case the
        // finished picture is freed and the import fails as a whole.
        LastPath() = result.info.path;
        if (info) *info = new RastFileInfo(result.info);
    } catch (const std::bad_alloc&) {
        FreeTPicture(result.picture);
        return FailNull<TPicture>(RAST_ERR_NO_MEMORY, op);
    }
    if (callback) *callback = ReaderCallback;
    // A picture read only in part is still handed over, with the error word
    // telling the caller so.
    if (result.damaged) rastReportError(RAST_ERR_BAD_FILE, op);
    return result.picture;
}

// ---- Export

bool WriteTiff(tw::FileObject& file, const TPicture* image, const RastFileInfo* info, const FileProgress& progress,
               int* error) {
    TiffChannel ch(&file);
    try {
        ch.base = file.GetPosition();
    } catch (const tw::FileError&) {
        *error = RAST_ERR_IO;
        return false;
    }
    if (image->rows <= 0 || image->columns <= 0) {
        *error = RAST_ERR_SIZE;
        return false;
    }
    // Group 4 with 0 as white is the default. The caller's info can change it only to one of the
    // compressions listed below, so an imported file's info with another compression still
    // exports.
    std::uint16_t compression = COMPRESSION_CCITTFAX4;
    std::uint16_t photometric = PHOTOMETRIC_MINISWHITE;
    if (info) {
        switch (info->compression) {
            case COMPRESSION_NONE:
            case COMPRESSION_PACKBITS:
            case COMPRESSION_CCITTFAX3:
            case COMPRESSION_CCITTFAX4:
                compression = static_cast<std::uint16_t>(info->compression);
                break;
            default:
                break;
        }
        if (info->photometric == PHOTOMETRIC_MINISBLACK) photometric = PHOTOMETRIC_MINISBLACK;
    }
    // Declared after ch and so destroyed before it: closing the TIFF may still need the channel.
    TiffPtr tif = OpenTiff(ch, "w");
    if (!tif) {
        *error = RAST_ERR_IO;
        return false;
    }
    TIFF* t = tif.get();
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(image->columns));
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(image->rows));
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(t, TIFFTAG_COMPRESSION, compression);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, photometric);
    TIFFSetField(t, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    // The resolution is written only when both directions are known. Otherwise the tags are left
    // out instead of claiming 0.
    if (image->columnDpi > 0 && image->rowDpi > 0) {
        TIFFSetField(t, TIFFTAG_XRESOLUTION, image->columnDpi);
        TIFFSetField(t, TIFFTAG_YRESOLUTION, image->rowDpi);
        TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    }
    bool fax = compression == COMPRESSION_CCITTFAX3 || compression == COMPRESSION_CCITTFAX4;
    // Fax data goes into a single strip holding all rows. Otherwise libtiff picks the strip size,
    // which it works out from the fields set above, so this call has to follow them.
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP,
                 fax ? static_cast<std::uint32_t>(image->rows) : TIFFDefaultStripSize(t, 0));
    std::size_t rowBytes = (static_cast<std::size_t>(image->columns) + 7) / 8;
    std::vector<std::uint8_t> row;
    try {
        // Sized in whole tiles because the loop below writes 4 bytes per tile column. libtiff
        // reads only the scan line's own bytes: 5 of the 8 for 33 pixels.
        row.resize(static_cast<std::size_t>(image->tileColumns) * 4);
    } catch (const std::bad_alloc&) {
        *error = RAST_ERR_NO_MEMORY;
        return false;
    }
    for (int y = 0; y < image->rows; ++y) {
        for (std::uint32_t c = 0; c < image->tileColumns; ++c) {
            // The undo mark is a flag inside the tile word. Left in, a marked white or black tile
            // would match neither constant and be looked up as a buffer.
            std::uint32_t w = image->tileRow[static_cast<std::uint32_t>(y) >> 5][c] & ~kTileUndoMark;
            // Tile words already have the file's byte and bit order, so they are copied without a
            // swap.
            std::uint32_t v = w == kTileWhite ? 0 : (w == kTileBlack ? 0xFFFFFFFFu : TPictureTile(image, w)[y & 31]);
            if (photometric == PHOTOMETRIC_MINISBLACK) v = ~v;
            std::memcpy(row.data() + c * 4, &v, 4);
        }
        if (TIFFWriteScanline(t, row.data(), static_cast<std::uint32_t>(y), 0) < 0) {
            *error = RAST_ERR_IO;
            return false;
        }
        if (!progress.Step(y, image->rows)) {
            *error = RAST_ERR_IO;
            return false;
        }
    }
    (void)rowBytes;
    // Written explicitly, because a failure while the handle is being closed could no longer be
    // returned. The channel collects its own errors, so both results are checked.
    if (!TIFFWriteDirectory(t) || !ch.error.empty()) {
        *error = RAST_ERR_IO;
        return false;
    }
    // Pushes out what libtiff still buffers, then the channel's error is looked at once more, as
    // these writes can fail too.
    TIFFFlush(t);
    if (!ch.error.empty()) {
        *error = RAST_ERR_IO;
        return false;
    }
    return true;
}

bool WriteBmp(tw::FileObject& file, const TPicture* image, const FileProgress& progress, int* error) {
    if (image->rows <= 0 || image->columns <= 0) {
        *error = RAST_ERR_SIZE;
        return false;
    }
    std::uint64_t stride = (static_cast<std::uint64_t>(image->columns) + 31) / 32 * 4;
    std::uint64_t dataSize = stride * static_cast<std::uint64_t>(image->rows);
    // The file size field has 32 bits. The 62 bytes are the 14-byte file header, the 40-byte info
    // header and two palette entries of 4.
    if (dataSize + 62 > 0xFFFFFFFFull) {
        *error = RAST_ERR_SIZE;
        return false;
    }
    std::uint8_t head[62] = {};
    head[0] = 'B';
    head[1] = 'M';
    tw::PutLE32(head + 2, static_cast<std::uint32_t>(dataSize + 62));
    tw::PutLE32(head + 10, 62);
    tw::PutLE32(head + 14, 40);
    tw::PutLE32(head + 18, static_cast<std::uint32_t>(image->columns));
    // A positive height announces rows from the bottom up, which is the order of the loop below.
    tw::PutLE32(head + 22, static_cast<std::uint32_t>(image->rows));
    tw::PutLE16(head + 26, 1);
    tw::PutLE16(head + 28, 1);
    tw::PutLE32(head + 34, static_cast<std::uint32_t>(dataSize));
    // Dots per inch to pixels per metre: 300 / 0.0254 is 11811.02, written as 11811.
    tw::PutLE32(head + 38, static_cast<std::uint32_t>(std::lround(image->columnDpi / 0.0254)));
    tw::PutLE32(head + 42, static_cast<std::uint32_t>(std::lround(image->rowDpi / 0.0254)));
    tw::PutLE32(head + 46, 2);
    tw::PutLE32(head + 50, 2);
    head[54] = head[55] = head[56] = 0xFF;  // entry 0 white, entry 1 black
    try {
        file.Write(head, sizeof head);
        // The stride and the tile columns both round the width up to 32 pixels, so the tile loop
        // fills the row exactly.
        std::vector<std::uint8_t> row(static_cast<std::size_t>(stride));
        for (int y = image->rows - 1; y >= 0; --y) {
            for (std::uint32_t c = 0; c < image->tileColumns; ++c) {
                std::uint32_t w = image->tileRow[static_cast<std::uint32_t>(y) >> 5][c] & ~kTileUndoMark;
                std::uint32_t v = w == kTileWhite ? 0 : (w == kTileBlack ? 0xFFFFFFFFu : TPictureTile(image, w)[y & 31]);
                std::memcpy(row.data() + c * 4, &v, 4);
            }
            file.Write(row.data(), row.size());
            // y runs downwards, so the count is turned round to let progress rise from 0.
            if (!progress.Step(image->rows - 1 - y, image->rows)) {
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

// Checks the image before anything reads its fields, then passes it to the format's writer. Only
// the TIFF writer makes use of info. Returns 1, or the result of Fail.
int Export(tw::FileObject& file, const TPicture* image, int format, const RastFileInfo* info,
           RastProgressCallback progressFn, void* progressData, const char* op) {
    if (!Alive(image)) return Fail(RAST_ERR_NO_IMAGE, op);
    if (format < 0 || format > RAST_FMT_LAST) return Fail(RAST_ERR_MODE, op);
    FileProgress progress{progressFn, progressData};
    int error = 0;
    bool ok;
    switch (format) {
        case RAST_FMT_TIFF: ok = WriteTiff(file, image, info, progress, &error); break;
        case RAST_FMT_BMP: ok = WriteBmp(file, image, progress, &error); break;
        case RAST_FMT_CALS_G4: ok = WriteCals(file, image, progress, &error); break;
        case RAST_FMT_G3:
        case RAST_FMT_G4: ok = WriteRawFax(file, image, format, progress, &error); break;
        case RAST_FMT_PCX: ok = WritePcx(file, image, progress, &error); break;
        default: return Fail(RAST_ERR_NOT_AVAILABLE, op);
    }
    // A writer that sets no code is reported as an I/O error.
    if (!ok) return Fail(error ? error : RAST_ERR_IO, op);
    return 1;
}

}  // namespace

// Opens a regular file for reading and throws FileError for anything else.
tw::PosixFile rastOpenImageFile(const std::string& path) {
    // Without O_NONBLOCK, opening a named pipe that has no writer would hang before the type could
    // be checked. O_NOCTTY keeps a terminal from becoming the controlling one.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) throw tw::FileError(tw::FileError::Open, path, errno);
    tw::PosixFile file = tw::PosixFile::Adopt(fd, path);
    // The type is asked of the open descriptor, not the path, so the answer holds even if the path
    // is replaced meanwhile.
    struct stat st;
    if (::fstat(fd, &st) != 0) throw tw::FileError(tw::FileError::Open, path, errno);
    if (!S_ISREG(st.st_mode)) throw tw::FileError(tw::FileError::Open, path, S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
    // The flag was needed only for the open, so it is taken off again before the file is handed
    // out.
    int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) throw tw::FileError(tw::FileError::Open, path, errno);
    return file;
}

// Knows a format by its first bytes and returns RAST_FMT_DETECT when none fits. It moves the file
// position, so callers have to seek before they read.
int rastHeaderFormat(tw::FileObject& file) {
    std::uint8_t sig[128] = {};
    std::size_t got = 0;
    try {
        file.Seek(0, tw::FileObject::Begin);
        got = file.Read(sig, sizeof sig);
    } catch (const tw::FileError&) {
        // An unreadable start counts as no header, which lets Detect go on to the file's
        // extension.
        return RAST_FMT_DETECT;
    }
    // II and MM give the byte order, which decides where the version's low byte sits. 42 is
    // classic TIFF, 43 BigTIFF.
    if (got >= 4 && ((sig[0] == 'I' && sig[1] == 'I' && (sig[2] == 42 || sig[2] == 43) && sig[3] == 0) ||
                     (sig[0] == 'M' && sig[1] == 'M' && sig[2] == 0 && (sig[3] == 42 || sig[3] == 43))))
        return RAST_FMT_TIFF;
    if (got >= 2 && sig[0] == 'B' && sig[1] == 'M') return RAST_FMT_BMP;
    if (LooksLikeCals(sig, got)) return RAST_FMT_CALS_G4;
    if (LooksLikePcx(sig, got)) return RAST_FMT_PCX;
    return RAST_FMT_DETECT;
}

TPicture* rastImportImage(tw::FileObject& file, int format, int option, RastReaderCallback* callback,
                          RastFileInfo** info, RastProgressCallback progress, void* progressData) {
    return Import(file, format, option, callback, info, progress, progressData, "rastImportImage");
}

// Imports, then scales to the wanted resolution. The file info keeps the file's own size and
// resolution, not those of the scaled picture.
TPicture* rastImportImageResampled(tw::FileObject& file, int format, double rowDpi, double columnDpi, int option,
                                   RastReaderCallback* callback, RastFileInfo** info, RastProgressCallback progress,
                                   void* progressData) {
    static const char* op = "rastImportImageResampled";
    // Written as !(x > 0) so that a NaN is refused as well.
    if (!(rowDpi > 0) || !(columnDpi > 0) || rowDpi > 1e6 || columnDpi > 1e6) return FailNull<TPicture>(RAST_ERR_RANGE, op);
    // Held locally until the end: *info is set only on success, and the info can be freed if
    // scaling fails.
    RastFileInfo* got = nullptr;
    TPicture* p = Import(file, format, option, callback, &got, progress, progressData, op);
    if (!p) return nullptr;
    // A picture read only in part leaves its error here. Scaling may overwrite it, so it is put
    // back before returning.
    int warning = rastErrorNumber;
    // A file of 200 dpi wanted at 300 is scaled by 1.5. An unknown resolution gives factor 1: the
    // pixels stay as they are and only the wanted dpi is recorded.
    double fy = p->rowDpi > 0 ? rowDpi / p->rowDpi : 1, fx = p->columnDpi > 0 ? columnDpi / p->columnDpi : 1;
    if (std::fabs(fy - 1) > 1e-9 || std::fabs(fx - 1) > 1e-9) {
        TPicture* scaled = rastScaleImage(p, fy, fx);
        // The unscaled picture is no longer needed, whether or not scaling worked.
        FreeTPicture(p);
        if (!scaled) {
            delete got;
            return nullptr;
        }
        p = scaled;
    }
    p->rowDpi = static_cast<float>(rowDpi);
    p->columnDpi = static_cast<float>(columnDpi);
    if (info)
        *info = got;
    else
        delete got;
    rastErrorNumber = warning;
    return p;
}

// Returns 0 for an unknown format or an unreadable TIFF. For other formats it returns 1 from
// detection alone, without checking that the file can be read.
int rastCountImagePages(tw::FileObject& file) {
    int format = Detect(file);
    if (format < 0) return 0;
    if (format != RAST_FMT_TIFF) return 1;
    TiffChannel ch(&file);
    try {
        file.Seek(0, tw::FileObject::Begin);
    } catch (const tw::FileError&) {
        return 0;
    }
    // The m tells libtiff not to map the file into memory, so it reads through the channel.
    TiffPtr tif = OpenTiff(ch, "rm");
    if (!tif) return 0;
    int n = TIFFNumberOfDirectories(tif.get());
    return n < 1 ? 1 : n;
}

// Lists the sizes of the first maxPages pages. The list is empty for anything but a TIFF, and
// stops early at a page without both sizes.
std::vector<RastPageSize> rastGetPageSizes(tw::FileObject& file, int maxPages) {
    std::vector<RastPageSize> sizes;
    if (maxPages < 1 || Detect(file) != RAST_FMT_TIFF) return sizes;
    TiffChannel ch(&file);
    try {
        ch.base = file.Seek(0, tw::FileObject::Begin);
    } catch (const tw::FileError&) {
        return sizes;
    }
    TiffPtr tif = OpenTiff(ch, "rm");
    if (!tif) return sizes;
    do {
        std::uint32_t width = 0, height = 0;
        if (!TIFFGetField(tif.get(), TIFFTAG_IMAGEWIDTH, &width) || !TIFFGetField(tif.get(), TIFFTAG_IMAGELENGTH, &height))
            break;
        // The count is tested before the next directory is read, so no page beyond maxPages is
        // touched.
        sizes.push_back({width, height});
    } while (static_cast<int>(sizes.size()) < maxPages && TIFFReadDirectory(tif.get()));
    return sizes;
}

// Tells in advance whether count pictures of this size would fit, with the same limits as an
// import but without its buffers. Returns 0 if so, otherwise the error code.
int rastCheckImageSizes(int count, double width, double height) {
    if (count < 1) return 0;
    // Rounded as rastAllocImage rounds the sizes it is given.
    if (!(width >= 0.5) || !(height >= 0.5) || width > 2147483647.0 || height > 2147483647.0) return RAST_ERR_SIZE;
    // Halves round up, so 0.5, the smallest size accepted, becomes 1.
    const auto w = static_cast<std::uint64_t>(std::floor(width + 0.5));
    const auto h = static_cast<std::uint64_t>(std::floor(height + 0.5));
    if (w * h > g_pixelLimit) return RAST_ERR_SIZE;
    const std::uint64_t total = PictureBytes(h, w) * static_cast<std::uint64_t>(count);
    return total > g_memoryBudget ? RAST_ERR_NO_MEMORY : 0;
}

// Releases the info an import handed out. Null is allowed, as delete ignores it.
void rastFreeFileInfo(RastFileInfo* info) { delete info; }

int rastExportImage(tw::FileObject& file, const TPicture* image, int format, const RastFileInfo* info,
                    RastProgressCallback progress, void* progressData) {
    return Export(file, image, format, info, progress, progressData, "rastExportImage");
}

// Cuts the window out as a picture of its own and exports that. The last argument is ignored.
int rastExportImageWindow(tw::FileObject& file, const TPicture* image, int format, const RastFileInfo* info,
                          RastProgressCallback progress, void* progressData, const gExtents* window, int) {
    static const char* op = "rastExportImageWindow";
    if (!Alive(image)) return Fail(RAST_ERR_NO_IMAGE, op);
    if (!window) return Fail(RAST_ERR_NO_ARGUMENT, op);
    // NaN would pass through std::clamp unchanged, so it has to be refused first.
    for (double v : {window->xmin, window->ymin, window->xmax, window->ymax})
        if (!std::isfinite(v)) return Fail(RAST_ERR_RANGE, op);
    // The corners may come in either order. A window beside the picture shrinks to its edge: 500
    // to 600 on 100 columns becomes 99 to 99, one column.
    double x0 = std::clamp(std::min(window->xmin, window->xmax), 0.0, image->columns - 1.0);
    double x1 = std::clamp(std::max(window->xmin, window->xmax), 0.0, image->columns - 1.0);
    double y0 = std::clamp(std::min(window->ymin, window->ymax), 0.0, image->rows - 1.0);
    double y1 = std::clamp(std::max(window->ymin, window->ymax), 0.0, image->rows - 1.0);
    gExtents w{std::floor(x0), std::floor(y0), std::floor(x1), std::floor(y1)};
    // Both ends belong to the window, hence the + 1: 10.7 to 20.2 is floored to 10 and 20, which
    // makes 11 columns.
    TPicture* part = rastScaleImageWindow(image, w.xmax - w.xmin + 1, w.ymax - w.ymin + 1, &w);
    if (!part) return 0;
    int ok = Export(file, part, format, info, progress, progressData, op);
    // The cut-out is temporary and is freed whether or not the export worked.
    FreeTPicture(part);
    return ok;
}

namespace rast_file_testing {
// The limit is global: it stays changed for later imports and for rastCheckImageSizes until it is
// set again.
void SetImportPixelLimit(std::uint64_t pixels) { rastkit::g_pixelLimit = pixels; }
void SetImportMemoryBudget(std::uint64_t bytes) { rastkit::g_memoryBudget = bytes; }
}  // namespace rast_file_testing
