// Raw CCITT G3 and G4 files: a fax stream without a header. The width is
// found by decoding: the standard widths of fax machines and drawing
// scanners are tried from the narrowest, and the first under which every
// row decodes to the width and the stream to its end is kept.
#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "platform/fileio/file.h"
#include "platform/rasterkit/internal/formats.h"
#include "platform/rasterkit/internal/store.h"

namespace rastkit {

namespace {

// Fax and scanner widths, and the short and long sides of A4 to A0 and of
// the ANSI A to E sheets at 200, 300 and 400 dpi.
std::vector<std::uint32_t> StandardWidths() {
    std::vector<std::uint32_t> w = {1728, 2048, 2432, 2560, 3456, 4864, 5120};
    constexpr double kMm[] = {210, 297, 420, 594, 841, 1189};
    constexpr double kInch[] = {8.5, 11, 17, 22, 34, 44};
    for (double dpi : {200.0, 300.0, 400.0}) {
        for (double mm : kMm) w.push_back(static_cast<std::uint32_t>(std::lround(mm / 25.4 * dpi)));
        for (double in : kInch) w.push_back(static_cast<std::uint32_t>(std::lround(in * dpi)));
    }
    std::sort(w.begin(), w.end());
    w.erase(std::unique(w.begin(), w.end()), w.end());
    return w;
}

// Rows the stream holds at width, or 0 when a row fails, the stream does
// not end cleanly, or the picture would pass the size limit.
std::uint32_t RowsAt(tw::FileObject& file, std::int64_t length, std::uint32_t width, FaxCoding coding,
                     bool* tooLarge) {
    FaxDecoder decoder(file, 0, length, width, coding);
    std::uint32_t rows = 0;
    for (;;) {
        FaxDecoder::Result r = decoder.Skip();
        if (r == FaxDecoder::kError) return 0;
        if (r == FaxDecoder::kEnd) return rows;
        if ((++rows & 1023) == 0 && CheckImport(width, rows, {}) == RAST_ERR_SIZE) {
            *tooLarge = true;
            return 0;
        }
    }
}

}  // namespace

bool ReadRawFax(tw::FileObject& file, int format, const FileProgress& progress, ImportResult& out, int* error) {
    try {
        std::int64_t length = file.GetLength();
        if (length <= 0) {
            *error = RAST_ERR_BAD_FILE;
            return false;
        }
        std::vector<FaxCoding> codings;
        if (format == RAST_FMT_G4)
            codings = {FaxCoding::G4};
        else
            codings = {FaxCoding::G3_1D, FaxCoding::G3_2D};
        bool tooLarge = false;
        for (FaxCoding coding : codings) {
            for (std::uint32_t width : StandardWidths()) {
                std::uint32_t rows = RowsAt(file, length, width, coding, &tooLarge);
                if (rows == 0) continue;
                if (int e = CheckImport(width, rows, {})) {
                    *error = e;
                    return false;
                }
                if (!DecodeFaxPicture(file, 0, length, width, rows, coding, false, false, progress, out, error))
                    return false;
                out.info.format = format;
                out.info.width = static_cast<std::int32_t>(width);
                out.info.height = static_cast<std::int32_t>(rows);
                out.info.compression = coding == FaxCoding::G4 ? 4 : 3;
                return true;
            }
        }
        *error = tooLarge ? RAST_ERR_SIZE : RAST_ERR_NOT_AVAILABLE;
    } catch (const tw::FileError&) {
        *error = RAST_ERR_BAD_FILE;
    } catch (const std::bad_alloc&) {
        *error = RAST_ERR_NO_MEMORY;
    }
    return false;
}

bool WriteRawFax(tw::FileObject& file, const TPicture* image, int format, const FileProgress& progress, int* error) {
    if (image->rows <= 0 || image->columns <= 0) {
        *error = RAST_ERR_SIZE;
        return false;
    }
    try {
        bool ok;
        EncodeFaxPicture(file, image, format == RAST_FMT_G4 ? FaxCoding::G4 : FaxCoding::G3_1D, progress, error, &ok);
        return ok;
    } catch (const tw::FileError&) {
        *error = RAST_ERR_IO;
    } catch (const std::bad_alloc&) {
        *error = RAST_ERR_NO_MEMORY;
    }
    return false;
}

}  // namespace rastkit
