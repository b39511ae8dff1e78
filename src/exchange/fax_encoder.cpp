// The modified Huffman code tables of ITU-T T.4 and the horizontal-mode coder.
#include "exchange/fax_encoder.h"

#include <new>

namespace {

struct Code {
    std::uint16_t length;  // bits
    std::uint16_t code;
};

// Terminating codes, runs 0 to 63.
constexpr Code kWhiteTerm[64] = {
    {8, 0x35}, {6, 0x07}, {4, 0x07}, {4, 0x08}, {4, 0x0B}, {4, 0x0C}, {4, 0x0E}, {4, 0x0F},
    {5, 0x13}, {5, 0x14}, {5, 0x07}, {5, 0x08}, {6, 0x08}, {6, 0x03}, {6, 0x34}, {6, 0x35},
    {6, 0x2A}, {6, 0x2B}, {7, 0x27}, {7, 0x0C}, {7, 0x08}, {7, 0x17}, {7, 0x03}, {7, 0x04},
    {7, 0x28}, {7, 0x2B}, {7, 0x13}, {7, 0x24}, {7, 0x18}, {8, 0x02}, {8, 0x03}, {8, 0x1A},
    {8, 0x1B}, {8, 0x12}, {8, 0x13}, {8, 0x14}, {8, 0x15}, {8, 0x16}, {8, 0x17}, {8, 0x28},
    {8, 0x29}, {8, 0x2A}, {8, 0x2B}, {8, 0x2C}, {8, 0x2D}, {8, 0x04}, {8, 0x05}, {8, 0x0A},
    {8, 0x0B}, {8, 0x52}, {8, 0x53}, {8, 0x54}, {8, 0x55}, {8, 0x24}, {8, 0x25}, {8, 0x58},
    {8, 0x59}, {8, 0x5A}, {8, 0x5B}, {8, 0x4A}, {8, 0x4B}, {8, 0x32}, {8, 0x33}, {8, 0x34},
};

constexpr Code kBlackTerm[64] = {
    {10, 0x37}, {3, 0x02},  {2, 0x03},  {2, 0x02},  {3, 0x03},  {4, 0x03},  {4, 0x02},  {5, 0x03},
    {6, 0x05},  {6, 0x04},  {7, 0x04},  {7, 0x05},  {7, 0x07},  {8, 0x04},  {8, 0x07},  {9, 0x18},
    {10, 0x17}, {10, 0x18}, {10, 0x08}, {11, 0x67}, {11, 0x68}, {11, 0x6C}, {11, 0x37}, {11, 0x28},
    {11, 0x17}, {11, 0x18}, {12, 0xCA}, {12, 0xCB}, {12, 0xCC}, {12, 0xCD}, {12, 0x68}, {12, 0x69},
    {12, 0x6A}, {12, 0x6B}, {12, 0xD2}, {12, 0xD3}, {12, 0xD4}, {12, 0xD5}, {12, 0xD6}, {12, 0xD7},
    {12, 0x6C}, {12, 0x6D}, {12, 0xDA}, {12, 0xDB}, {12, 0x54}, {12, 0x55}, {12, 0x56}, {12, 0x57},
    {12, 0x64}, {12, 0x65}, {12, 0x52}, {12, 0x53}, {12, 0x24}, {12, 0x37}, {12, 0x38}, {12, 0x27},
    {12, 0x28}, {12, 0x58}, {12, 0x59}, {12, 0x2B}, {12, 0x2C}, {12, 0x5A}, {12, 0x66}, {12, 0x67},
};

// Make-up codes, runs 64 to 1728 in steps of 64 (index run / 64 - 1).
constexpr Code kWhiteMakeUp[27] = {
    {5, 0x1B}, {5, 0x12}, {6, 0x17}, {7, 0x37}, {8, 0x36}, {8, 0x37}, {8, 0x64}, {8, 0x65}, {8, 0x68},
    {8, 0x67}, {9, 0xCC}, {9, 0xCD}, {9, 0xD2}, {9, 0xD3}, {9, 0xD4}, {9, 0xD5}, {9, 0xD6}, {9, 0xD7},
    {9, 0xD8}, {9, 0xD9}, {9, 0xDA}, {9, 0xDB}, {9, 0x98}, {9, 0x99}, {9, 0x9A}, {6, 0x18}, {9, 0x9B},
};

constexpr Code kBlackMakeUp[27] = {
    {10, 0x0F}, {12, 0xC8}, {12, 0xC9}, {12, 0x5B}, {12, 0x33}, {12, 0x34}, {12, 0x35},
    {13, 0x6C}, {13, 0x6D}, {13, 0x4A}, {13, 0x4B}, {13, 0x4C}, {13, 0x4D}, {13, 0x72},
    {13, 0x73}, {13, 0x74}, {13, 0x75}, {13, 0x76}, {13, 0x77}, {13, 0x52}, {13, 0x53},
    {13, 0x54}, {13, 0x55}, {13, 0x5A}, {13, 0x5B}, {13, 0x64}, {13, 0x65},
};

// Extended make-up codes for both colours, runs 1792 to 2560 (index run / 64 - 28).
constexpr Code kExtendedMakeUp[13] = {
    {11, 0x08}, {11, 0x0C}, {11, 0x0D}, {12, 0x12}, {12, 0x13}, {12, 0x14}, {12, 0x15},
    {12, 0x16}, {12, 0x17}, {12, 0x1C}, {12, 0x1D}, {12, 0x1E}, {12, 0x1F},
};

constexpr std::size_t kGrowth = 10240;

inline int Bit(const std::uint8_t* row, std::int32_t x) { return (row[x >> 3] >> (7 - (x & 7))) & 1; }

}  // namespace

CFaxEncoder::CFaxEncoder(std::size_t capacity) {
    try {
        buffer_.assign(capacity, 0);
    } catch (const std::bad_alloc&) {
        // The first PutBits grows the buffer or fails the coding.
    }
}

bool CFaxEncoder::PutBits(int n, std::uint32_t value) {
    std::size_t byte = bitPos_ >> 3;
    if (buffer_.size() < byte + 3) {
        try {
            buffer_.resize(buffer_.size() + kGrowth, 0);
        } catch (const std::bad_alloc&) {
            return false;
        }
    }
    for (int i = n - 1; i >= 0; --i) {
        if ((value >> i) & 1) buffer_[bitPos_ >> 3] |= static_cast<std::uint8_t>(0x80 >> (bitPos_ & 7));
        ++bitPos_;
    }
    return true;
}

bool CFaxEncoder::PutRun(std::int32_t run, bool black) {
    const Code* term = black ? kBlackTerm : kWhiteTerm;
    const Code* makeUp = black ? kBlackMakeUp : kWhiteMakeUp;
    while (run > 2560) {
        const Code& c = kExtendedMakeUp[12];
        if (!PutBits(c.length, c.code)) return false;
        run -= 2560;
    }
    if (run >= 64) {
        std::int32_t m = run / 64;
        const Code& c = m <= 27 ? makeUp[m - 1] : kExtendedMakeUp[m - 28];
        if (!PutBits(c.length, c.code)) return false;
        run -= m * 64;
    }
    return PutBits(term[run].length, term[run].code);
}

bool CFaxEncoder::PutWhiteRun(std::int32_t run) { return PutBits(3, 1) && PutRun(run, false); }

bool CFaxEncoder::PutBlackRun(std::int32_t run) { return PutRun(run, true); }

void CFaxEncoder::GetRuns(const std::uint8_t* row, std::int32_t width, std::int32_t x, int whiteBit,
                          std::int32_t* white, std::int32_t* black) {
    // Whole bytes of one colour are skipped at once.
    auto run = [&](int bit) {
        std::int32_t start = x;
        const std::uint8_t full = bit ? 0xFF : 0x00;
        while (x < width) {
            if ((x & 7) == 0 && x + 8 <= width && row[x >> 3] == full) {
                x += 8;
                continue;
            }
            if (Bit(row, x) != bit) break;
            ++x;
        }
        return x - start;
    };
    *white = run(whiteBit);
    *black = run(1 - whiteBit);
}

std::size_t CFaxEncoder::EncodeRows(const std::uint8_t* rowPointer, std::int32_t width, std::int32_t rows,
                                    int whiteBit) {
    const std::size_t stride = (static_cast<std::size_t>(width) + 31) / 32 * 4;
    bitPos_ = 0;
    std::fill(buffer_.begin(), buffer_.end(), 0);
    for (std::int32_t r = 0; r < rows; ++r) {
        rowPointer -= stride;
        std::int32_t x = 0;
        while (x < width) {
            std::int32_t white, black;
            GetRuns(rowPointer, width, x, whiteBit, &white, &black);
            if (!PutWhiteRun(white) || !PutBlackRun(black)) return 0;
            x += white + black;
        }
    }
    if (!PutBits(12, 1)) return 0;  // EOL
    if (!PutBits(static_cast<int>(8 - (bitPos_ & 7)), 0)) return 0;
    return bitPos_ / 8;
}
