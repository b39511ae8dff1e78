// The two records of ocrsys.h as plain values, read and written byte by byte
// so that neither side depends on the host's layout.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>

#include "platform/ocr/ocrsys.h"

namespace tw::ocrsys {

struct OcrRecord {
    std::uint16_t code = 0;
    std::array<std::uint16_t, kAltCount> alternatives{};
    std::int32_t left = 0, top = 0, right = 0, bottom = 0;
};

struct Params {
    std::int32_t left = 0, top = 0, right = 0, bottom = 0;
    std::array<std::uint16_t, 16> values{};  // PRM_REGION ... PRM_HALF_KATA
    std::uint16_t mode = 0, style = 0, charKind = 0, classes = 0;
};

namespace detail {
inline std::uint16_t U16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
inline std::int32_t I32(const std::uint8_t* p) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
                                     static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24);
}
inline void PutU16(std::uint8_t* p, std::uint16_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}
inline void PutI32(std::uint8_t* p, std::int32_t v) {
    const auto u = static_cast<std::uint32_t>(v);
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(u >> (8 * i));
}
}  // namespace detail

inline OcrRecord ReadRecord(const std::uint8_t* b) {
    OcrRecord r;
    r.code = detail::U16(b + kCodeAt);
    for (std::size_t i = 0; i < kAltCount; ++i) r.alternatives[i] = detail::U16(b + kAltAt + 2 * i);
    r.left = detail::I32(b + kBoxAt);
    r.top = detail::I32(b + kBoxAt + 4);
    r.right = detail::I32(b + kBoxAt + 8);
    r.bottom = detail::I32(b + kBoxAt + 12);
    return r;
}

inline void WriteRecord(const OcrRecord& r, std::uint8_t* b) {
    std::memset(b, 0, kRecordBytes);
    detail::PutU16(b + kCodeAt, r.code);
    for (std::size_t i = 0; i < kAltCount; ++i) detail::PutU16(b + kAltAt + 2 * i, r.alternatives[i]);
    detail::PutI32(b + kBoxAt, r.left);
    detail::PutI32(b + kBoxAt + 4, r.top);
    detail::PutI32(b + kBoxAt + 8, r.right);
    detail::PutI32(b + kBoxAt + 12, r.bottom);
}

inline Params ReadParams(const std::uint8_t* b) {
    Params p;
    p.left = detail::I32(b + kRegionLeft);
    p.top = detail::I32(b + kRegionTop);
    p.right = detail::I32(b + kRegionRight);
    p.bottom = detail::I32(b + kRegionBottom);
    for (std::size_t i = 0; i < p.values.size(); ++i) p.values[i] = detail::U16(b + 16 + 2 * i);
    p.mode = detail::U16(b + kMode);
    p.style = detail::U16(b + kStyle);
    p.charKind = detail::U16(b + kCharKind);
    p.classes = detail::U16(b + kCharClasses);
    return p;
}

}  // namespace tw::ocrsys
