// The horizontal-mode T.4 coder of the TIFF writer.
#include "exchange/fax_encoder.h"

#include <new>

#include "platform/rasterkit/fax_codes.h"

namespace {

using namespace rastkit::fax_codes;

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
