// The horizontal-mode T.4 coder of the TIFF writer.
#include "exchange/fax_encoder.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <new>

#include "platform/rasterkit/fax_codes.h"

namespace {

using namespace rastkit::fax_codes;

constexpr std::size_t kGrowth = 10240;
constexpr std::int32_t kLongest = 2560;  // the longest run with one make-up code

// The codes of a run of 0 to kLongest pixels, make-up code and terminating
// code together, as length << 26 | bits; white runs start with the 001 of
// the horizontal mode (at most 3 + 12 + 8 bits, black at most 13 + 12).
using RunTable = std::array<std::uint32_t, kLongest + 1>;

constexpr RunTable MakeRunTable(bool black) {
    RunTable t{};
    const Code* term = black ? kBlackTerm : kWhiteTerm;
    const Code* makeUp = black ? kBlackMakeUp : kWhiteMakeUp;
    for (std::int32_t run = 0; run <= kLongest; ++run) {
        std::uint32_t bits = black ? 0 : 1, length = black ? 0 : 3;
        if (run >= 64) {
            const std::int32_t m = run / 64;
            const Code& c = m <= 27 ? makeUp[m - 1] : kExtendedMakeUp[m - 28];
            bits = bits << c.length | c.code;
            length += c.length;
        }
        const Code& c = term[run % 64];
        t[static_cast<std::size_t>(run)] = (length + c.length) << 26 | bits << c.length | c.code;
    }
    return t;
}

constexpr RunTable kWhiteRuns = MakeRunTable(false);
constexpr RunTable kBlackRuns = MakeRunTable(true);

inline std::uint32_t CodeLength(std::uint32_t entry) { return entry >> 26; }
inline std::uint64_t CodeBits(std::uint32_t entry) { return entry & 0x3FFFFFFu; }

inline std::uint64_t BigEndian(std::uint64_t v) {
    if constexpr (std::endian::native == std::endian::little) return __builtin_bswap64(v);
    return v;
}

// n bytes (1 to 8) from p as the top of a word, bit 7 of p[0] the top bit.
inline std::uint64_t LoadPixels(const std::uint8_t* p, std::size_t n) {
    if (n >= 8) [[likely]] {
        std::uint64_t word;
        std::memcpy(&word, p, 8);
        return BigEndian(word);
    }
    std::uint64_t word = 0;
    for (std::size_t i = 0; i < n; ++i) word |= std::uint64_t(p[i]) << (56 - 8 * i);
    return word;
}

// The first pixel at or after x whose bit differs from bit, or width. Only
// the row's (width + 7) / 8 bytes are read; bits past width are garbage.
inline std::int32_t RunEnd(const std::uint8_t* row, std::int32_t width, std::int32_t x, int bit) {
    const std::size_t bytes = (static_cast<std::size_t>(width) + 7) / 8;
    const std::uint64_t same = bit ? ~std::uint64_t{0} : 0;
    while (x < width) {
        const std::size_t at = static_cast<std::size_t>(x) >> 3;
        // Pixel x becomes the top bit, a differing pixel a 1.
        const std::uint64_t diff = (LoadPixels(row + at, bytes - at) ^ same) << (x & 7);
        if (diff) return std::min(width, x + std::countl_zero(diff));
        x += 64 - (x & 7);
    }
    return width;
}

}  // namespace

// Codes go into a 64-bit register that is stored whole at the current byte
// after each code: the bytes before it are done, the partial byte and the
// zeros after it are rewritten by the next store.
class CFaxEncoder::BitWriter {
public:
    BitWriter(std::vector<std::uint8_t>& buffer, std::size_t bitPos)
        : buffer_(buffer), data_(buffer.data()), size_(buffer.size()), byte_(bitPos >> 3),
          pending_(static_cast<int>(bitPos & 7)) {
        if (pending_ && byte_ < size_)
            acc_ = std::uint64_t(data_[byte_] & (0xFF00u >> pending_)) << 56;
    }

    std::size_t BitPosition() const { return byte_ * 8 + static_cast<std::size_t>(pending_); }

    // Room for one store, or false when the buffer cannot grow.
    bool Reserve() {
        if (byte_ + 8 <= size_) [[likely]]
            return true;
        if (!Grow(buffer_)) return false;
        data_ = buffer_.data();
        size_ = buffer_.size();
        return true;
    }

    // Appends the n bits of code, 1 <= n <= 56, most significant first.
    bool Put(int n, std::uint64_t code) {
        if (!Reserve()) return false;
        pending_ += n;
        acc_ |= code << (64 - pending_);
        const std::uint64_t out = BigEndian(acc_);
        std::memcpy(data_ + byte_, &out, 8);
        byte_ += static_cast<std::size_t>(pending_ >> 3);
        acc_ <<= pending_ & ~7;
        pending_ &= 7;
        return true;
    }

    bool PutRun(std::int32_t run, bool black) {
        for (; run > kLongest; run -= kLongest)
            if (!Put(kExtendedMakeUp[12].length, kExtendedMakeUp[12].code)) return false;
        const std::uint32_t entry = (black ? kBlackRuns : kWhiteRuns)[static_cast<std::size_t>(run)];
        std::uint32_t length = CodeLength(entry);
        std::uint64_t bits = CodeBits(entry);
        if (!black) {  // the 001 is written apart
            length -= 3;
            bits &= (std::uint64_t{1} << length) - 1;
        }
        return Put(static_cast<int>(length), bits);
    }

    // 001, the white run and the black run.
    bool PutPair(std::int32_t white, std::int32_t black) {
        if (white <= kLongest && black <= kLongest) [[likely]] {
            const std::uint32_t w = kWhiteRuns[static_cast<std::size_t>(white)];
            const std::uint32_t b = kBlackRuns[static_cast<std::size_t>(black)];
            return Put(static_cast<int>(CodeLength(w) + CodeLength(b)), CodeBits(w) << CodeLength(b) | CodeBits(b));
        }
        return Put(3, 1) && PutRun(white, false) && PutRun(black, true);
    }

private:
    // Out of line and apart from the writer, which then stays in registers.
    [[gnu::noinline]] static bool Grow(std::vector<std::uint8_t>& buffer) {
        try {
            buffer.resize(buffer.size() + kGrowth, 0);
        } catch (const std::bad_alloc&) {
            return false;
        }
        return true;
    }

    std::vector<std::uint8_t>& buffer_;
    std::uint8_t* data_;
    std::size_t size_;
    std::size_t byte_;
    int pending_;  // bits of the partial byte, at the top of acc_
    std::uint64_t acc_ = 0;
};

CFaxEncoder::CFaxEncoder(std::size_t capacity) {
    try {
        buffer_.assign(capacity, 0);
    } catch (const std::bad_alloc&) {
        // The first PutBits grows the buffer or fails the coding.
    }
}

bool CFaxEncoder::PutBits(int n, std::uint32_t value) {
    BitWriter out(buffer_, bitPos_);
    if (n <= 0) return out.Reserve();
    if (!out.Put(n, n < 32 ? value & ((std::uint32_t{1} << n) - 1) : value)) return false;
    bitPos_ = out.BitPosition();
    return true;
}

bool CFaxEncoder::PutWhiteRun(std::int32_t run) {
    BitWriter out(buffer_, bitPos_);
    bool ok = out.Put(3, 1) && out.PutRun(run, false);
    bitPos_ = out.BitPosition();
    return ok;
}

bool CFaxEncoder::PutBlackRun(std::int32_t run) {
    BitWriter out(buffer_, bitPos_);
    bool ok = out.PutRun(run, true);
    bitPos_ = out.BitPosition();
    return ok;
}

void CFaxEncoder::GetRuns(const std::uint8_t* row, std::int32_t width, std::int32_t x, int whiteBit,
                          std::int32_t* white, std::int32_t* black) {
    const int w = whiteBit ? 1 : 0;
    const std::int32_t x1 = RunEnd(row, width, x, w);
    *white = x1 - x;
    *black = RunEnd(row, width, x1, 1 - w) - x1;
}

std::size_t CFaxEncoder::EncodeRows(const std::uint8_t* rowPointer, std::int32_t width, std::int32_t rows,
                                    int whiteBit) {
    const std::size_t stride = (static_cast<std::size_t>(width) + 31) / 32 * 4;
    // Every byte up to the end of the codes is stored before it is returned,
    // so the buffer needs no clearing.
    BitWriter out(buffer_, 0);
    const std::size_t bytes = width > 0 ? (static_cast<std::size_t>(width) + 7) / 8 : 0;
    const std::uint64_t flip = whiteBit ? ~std::uint64_t{0} : 0;
    bool ok = true;
    for (std::int32_t r = 0; ok && r < rows; ++r) {
        rowPointer -= stride;
        // Words of pixels with white as 0; a 1 in edges marks a pixel whose
        // colour differs from the one before it, the row starting white. The
        // edges alternate: white to black (blackAt), then black to white,
        // which closes a pair.
        std::int32_t x = 0, blackAt = -1;
        std::uint64_t last = 0;  // the previous word's last pixel, at the top
        for (std::size_t at = 0; ok && at < bytes; at += 8) {
            const std::uint64_t word = LoadPixels(rowPointer + at, bytes - at) ^ flip;
            std::uint64_t edges = word ^ (word >> 1 | last);
            last = word << 63;
            const std::int32_t base = static_cast<std::int32_t>(at * 8);
            if (width - base < 64) edges &= ~(~std::uint64_t{0} >> (width - base));  // bits past the width
            while (edges) {
                const int k = std::countl_zero(edges);
                edges &= ~(std::uint64_t{1} << 63 >> k);
                const std::int32_t pos = base + k;
                if (blackAt < 0) {
                    blackAt = pos;
                } else {
                    ok = ok && out.PutPair(blackAt - x, pos - blackAt);
                    x = pos;
                    blackAt = -1;
                }
            }
        }
        if (blackAt >= 0)
            ok = ok && out.PutPair(blackAt - x, width - blackAt);
        else if (x < width)
            ok = ok && out.PutPair(width - x, 0);
    }
    // EOL, then zeros to the next byte: a whole zero byte when already there.
    ok = ok && out.Put(12, 1) && out.Put(static_cast<int>(8 - (out.BitPosition() & 7)), 0);
    bitPos_ = out.BitPosition();
    return ok ? bitPos_ / 8 : 0;
}
