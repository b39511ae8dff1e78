// Little-endian encoding of element records: blocks are built in a small
// buffer and go through the file object in one Write or Read.
#pragma once

#include <cstdint>

#include "geometry/point.h"
#include "platform/fileio/file.h"

namespace tw::codec {

inline void Put32(std::uint8_t*& p, std::int32_t v) { PutLE32(p, static_cast<std::uint32_t>(v)); p += 4; }
inline void PutD(std::uint8_t*& p, double v) { PutLEDouble(p, v); p += 8; }
inline void PutPt(std::uint8_t*& p, const CDPoint& v) { PutD(p, v.x); PutD(p, v.y); }
inline std::int32_t Get32(const std::uint8_t*& p) { std::int32_t v = static_cast<std::int32_t>(GetLE32(p)); p += 4; return v; }
inline double GetD(const std::uint8_t*& p) { double v = GetLEDouble(p); p += 8; return v; }
inline CDPoint GetPt(const std::uint8_t*& p) { double x = GetD(p); return {x, GetD(p)}; }

void WriteI32(FileObject& f, std::int32_t v);
// Raises FileError(EndOfFile) on a short read.
std::int32_t ReadI32(FileObject& f);

// True when count items of unit bytes each can still be in the file
// (count >= 0 and count * unit <= the bytes that remain).
bool Fits(const FileObject& f, std::int64_t count, std::int64_t unit);

}  // namespace tw::codec
