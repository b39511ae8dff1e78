// A 64-bit FNV-1a hash of a conversion's record stream (each record's code,
// then its payload words), so that two runs can be compared by one number.
#pragma once

#include <cstdint>

namespace vrdraw {

struct StreamHash {
    std::uint64_t value = 14695981039346656037ull;
    void add(std::int32_t word) {
        auto u = static_cast<std::uint32_t>(word);
        for (int i = 0; i < 4; ++i, u >>= 8) {
            value ^= u & 0xffu;
            value *= 1099511628211ull;
        }
    }
    void add(std::int32_t code, const std::int32_t* payload, int n) {
        add(code);
        for (int i = 0; i < n; ++i) add(payload[i]);
    }
};

// Payload words of a CAD vector record by its code.
inline int CadPayloadWords(std::int32_t code) {
    switch (code & 15) {
        case 1:
            return 5;
        case 2:
            return 8;
        case 3:
            return 4;
        default:
            return 6;
    }
}

}  // namespace vrdraw
