// A fixed filter of record addresses: a clear bit says the address was
// never added, so most look-ups of a rarely added kind end without a search.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tw::vr {

class VrAddressFilter {
public:
    void add(const void* p) {
        const std::size_t b = bit(p);
        words_[b >> 6] |= std::uint64_t{1} << (b & 63);
    }
    // False: p was never added since the last clear.
    bool may_hold(const void* p) const {
        const std::size_t b = bit(p);
        return words_[b >> 6] >> (b & 63) & 1;
    }
    void clear() {
        for (std::uint64_t& w : words_) w = 0;
    }

private:
    static std::size_t bit(const void* p) {
        return static_cast<std::size_t>((reinterpret_cast<std::uintptr_t>(p) >> 4) * 0x9E3779B97F4A7C15ull >> 48);
    }
    std::uint64_t words_[1024] = {};
};

}  // namespace tw::vr
