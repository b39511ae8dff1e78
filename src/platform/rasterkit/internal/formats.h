// Kit-private entry points of the archive formats beside TIFF and BMP:
// CALS type 1, raw CCITT G3 and G4 streams, and PCX. Each reader fills an
// ImportResult as the TIFF reader does (a picture decoded only in part is
// kept and marked damaged); each writer writes at the file's position.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/rasterkit/internal/fax.h"
#include "platform/rasterkit/internal/import.h"

namespace rastkit {

// Header recognition for detection (n bytes of the file's start).
bool LooksLikeCals(const std::uint8_t* head, std::size_t n);
bool LooksLikePcx(const std::uint8_t* head, std::size_t n);

bool ReadCals(tw::FileObject& file, const FileProgress& progress, ImportResult& out, int* error);
bool WriteCals(tw::FileObject& file, const TPicture* image, const FileProgress& progress, int* error);

// format: RAST_FMT_G3 or RAST_FMT_G4.
bool ReadRawFax(tw::FileObject& file, int format, const FileProgress& progress, ImportResult& out, int* error);
bool WriteRawFax(tw::FileObject& file, const TPicture* image, int format, const FileProgress& progress, int* error);

bool ReadPcx(tw::FileObject& file, const FileProgress& progress, ImportResult& out, int* error);
bool WritePcx(tw::FileObject& file, const TPicture* image, const FileProgress& progress, int* error);

// Row y of image packed into out (tileColumns * 4 bytes, most significant
// bit leftmost, a set bit black; pixels past the width white).
void PictureRow(const TPicture* image, int y, std::uint8_t* out);

// Decodes rows x columns pixels of fax data in bytes [begin, end) of file
// into a new out.picture, the rows mirrored as RowSink does. Rows the data
// does not hold, or that come after a fault, stay white and mark the result
// damaged. False (with *error) only when nothing could be made.
bool DecodeFaxPicture(tw::FileObject& file, std::int64_t begin, std::int64_t end, std::uint32_t columns,
                      std::uint32_t rows, FaxCoding coding, bool flipRows, bool flipColumns,
                      const FileProgress& progress, ImportResult& out, int* error);

// Codes every row of image into file.
void EncodeFaxPicture(tw::FileObject& file, const TPicture* image, FaxCoding coding, const FileProgress& progress,
                      int* error, bool* ok);

}  // namespace rastkit
