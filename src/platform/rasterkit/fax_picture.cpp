// Pictures to and from fax streams, shared by the CALS and raw fax formats.
#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "platform/fileio/file.h"
#include "platform/rasterkit/internal/formats.h"
#include "platform/rasterkit/internal/store.h"

namespace rastkit {

void PictureRow(const TPicture* image, int y, std::uint8_t* out) {
    const std::uint32_t* dir = image->tileRow[static_cast<std::uint32_t>(y) >> 5];
    for (std::uint32_t c = 0; c < image->tileColumns; ++c) {
        std::uint32_t w = dir[c] & ~kTileUndoMark;
        std::uint32_t v = w == kTileWhite ? 0 : (w == kTileBlack ? 0xFFFFFFFFu : TPictureTile(image, w)[y & 31]);
        if (c + 1 == image->tileColumns) v &= ColumnMask(image, c);
        std::memcpy(out + static_cast<std::size_t>(c) * 4, &v, 4);
    }
}

bool DecodeFaxPicture(tw::FileObject& file, std::int64_t begin, std::int64_t end, std::uint32_t columns,
                      std::uint32_t rows, FaxCoding coding, bool flipRows, bool flipColumns,
                      const FileProgress& progress, ImportResult& out, int* error) {
    TPicture* p = AllocTPicture(static_cast<std::int32_t>(rows), static_cast<std::int32_t>(columns));
    if (!p) {
        *error = RAST_ERR_NO_MEMORY;
        return false;
    }
    out.picture = p;
    std::vector<std::uint8_t> row(FaxEncoder::RowBytes(columns));
    RowSink sink(p, flipRows, flipColumns);
    FaxDecoder decoder(file, begin, end, columns, coding);
    for (std::uint32_t y = 0; y < rows; ++y) {
        if (decoder.Next(row.data()) != FaxDecoder::kRow) {
            out.damaged = true;
            break;
        }
        if (!sink.Put(y, row.data())) {
            *error = RAST_ERR_NO_MEMORY;
            return false;
        }
        if (!progress.Step(y, rows)) {
            *error = RAST_ERR_IO;
            return false;
        }
    }
    if (!sink.Finish()) {
        *error = RAST_ERR_NO_MEMORY;
        return false;
    }
    return true;
}

void EncodeFaxPicture(tw::FileObject& file, const TPicture* image, FaxCoding coding, const FileProgress& progress,
                      int* error, bool* ok) {
    *ok = false;
    std::uint32_t width = static_cast<std::uint32_t>(image->columns);
    std::vector<std::uint8_t> row(std::max<std::size_t>(FaxEncoder::RowBytes(width), image->tileColumns * 4u + 8));
    FaxEncoder encoder(file, width, coding);
    for (int y = 0; y < image->rows; ++y) {
        PictureRow(image, y, row.data());
        encoder.Row(row.data());
        if (!progress.Step(y, image->rows)) {
            *error = RAST_ERR_IO;
            return;
        }
    }
    encoder.Finish();
    *ok = true;
}

}  // namespace rastkit
