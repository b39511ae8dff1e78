// The TIFF writer's fax coder against a plain bit-by-bit coder: the same
// bytes for every row, colour and run length.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "exchange/fax_encoder.h"
#include "platform/rasterkit/fax_codes.h"

namespace {

using namespace rastkit::fax_codes;

// The coder written the plain way, one bit and one pixel at a time: what the
// fast coder must produce byte for byte.
class ReferenceCoder {
public:
    void Put(int n, std::uint32_t value) {
        for (int i = n - 1; i >= 0; --i) {
            if (bit_ % 8 == 0) out_.push_back(0);
            if ((value >> i) & 1) out_.back() |= static_cast<std::uint8_t>(0x80 >> (bit_ % 8));
            ++bit_;
        }
    }
    void Run(std::int32_t run, bool black) {
        const Code* term = black ? kBlackTerm : kWhiteTerm;
        const Code* makeUp = black ? kBlackMakeUp : kWhiteMakeUp;
        for (; run > 2560; run -= 2560) Put(kExtendedMakeUp[12].length, kExtendedMakeUp[12].code);
        if (run >= 64) {
            const Code& c = run / 64 <= 27 ? makeUp[run / 64 - 1] : kExtendedMakeUp[run / 64 - 28];
            Put(c.length, c.code);
        }
        Put(term[run % 64].length, term[run % 64].code);
    }
    // Rows top to bottom, each at least (width + 7) / 8 bytes.
    std::vector<std::uint8_t> Encode(const std::vector<std::vector<std::uint8_t>>& rows, std::int32_t width,
                                     int whiteBit) {
        for (const auto& row : rows) {
            auto pixel = [&](std::int32_t x) { return (row[x / 8] >> (7 - x % 8)) & 1; };
            std::int32_t x = 0;
            while (x < width) {
                std::int32_t white = 0, black = 0;
                for (; x < width && pixel(x) == whiteBit; ++x) ++white;
                for (; x < width && pixel(x) != whiteBit; ++x) ++black;
                Put(3, 1);
                Run(white, false);
                Run(black, true);
            }
        }
        Put(12, 1);
        Put(8 - bit_ % 8, 0);
        return out_;
    }

private:
    std::vector<std::uint8_t> out_;
    std::size_t bit_ = 0;
};

std::size_t Stride(std::int32_t width) { return (static_cast<std::size_t>(width) + 31) / 32 * 4; }

// A strip of rows (top to bottom) laid out as a bottom-up DIB whose padding
// holds garbage. The top row comes last in memory and the buffer ends with its
// last pixel byte, so a read past a row's pixels runs off the allocation.
struct Strip {
    std::vector<std::vector<std::uint8_t>> rows;  // each Stride(width) bytes
    std::int32_t width;

    std::vector<std::uint8_t> Dib() const {
        const std::size_t stride = Stride(width), bytes = (static_cast<std::size_t>(width) + 7) / 8;
        std::vector<std::uint8_t> dib(stride * (rows.size() - 1) + bytes);
        for (std::size_t r = 0; r < rows.size(); ++r) {
            std::size_t at = stride * (rows.size() - 1 - r);
            std::copy(rows[r].begin(), rows[r].begin() + static_cast<std::ptrdiff_t>(std::min(stride, dib.size() - at)),
                      dib.begin() + static_cast<std::ptrdiff_t>(at));
        }
        return dib;
    }
    // Encodes with CFaxEncoder; the DIB pointer is one row past the bottom one.
    std::vector<std::uint8_t> Encode(CFaxEncoder& enc, int whiteBit) const {
        std::vector<std::uint8_t> dib = Dib();
        const std::uint8_t* end = dib.data() + Stride(width) * rows.size();
        std::size_t n = enc.EncodeRows(end, width, static_cast<std::int32_t>(rows.size()), whiteBit);
        return std::vector<std::uint8_t>(enc.GetBuffer(), enc.GetBuffer() + n);
    }
};

// Rows whose pixels are set by pixel(x, row) and whose bits past the width are
// random.
Strip MakeStrip(std::int32_t width, int rows, std::mt19937& rng, const std::function<bool(std::int32_t, int)>& pixel) {
    Strip s{{}, width};
    for (int r = 0; r < rows; ++r) {
        std::vector<std::uint8_t> row(Stride(width));
        for (auto& b : row) b = static_cast<std::uint8_t>(rng());
        for (std::int32_t x = 0; x < width; ++x) {
            const auto mask = static_cast<std::uint8_t>(0x80 >> (x % 8));
            row[x / 8] = pixel(x, r) ? row[x / 8] | mask : row[x / 8] & ~mask;
        }
        s.rows.push_back(std::move(row));
    }
    return s;
}

}  // namespace

TEST(FaxEncoder, SameBytesAsTheBitByBitCoder) {
    std::mt19937 rng(7);
    std::vector<std::pair<std::string, Strip>> cases;
    for (std::int32_t w : {1, 7, 8, 9, 31, 32, 33, 63, 64, 65, 127, 1000, 14043}) {
        const std::string at = " width " + std::to_string(w);
        // Dense noise, and sparse noise whose runs cross many words.
        std::bernoulli_distribution half(0.5), rare(0.01);
        cases.push_back({"noise" + at, MakeStrip(w, 5, rng, [&](auto, int) { return half(rng); })});
        cases.push_back({"sparse" + at, MakeStrip(w, 5, rng, [&](auto, int) { return rare(rng); })});
        cases.push_back({"all clear" + at, MakeStrip(w, 2, rng, [](auto, int) { return false; })});
        cases.push_back({"all set" + at, MakeStrip(w, 2, rng, [](auto, int) { return true; })});
        cases.push_back({"alternating" + at, MakeStrip(w, 2, rng, [](auto x, int r) { return (x + r) % 2 == 1; })});
    }
    // Runs at the borders of the terminating, make-up and extended codes, both
    // colours, at every bit offset within a word.
    for (std::int32_t run : {63, 64, 65, 127, 128, 1727, 1728, 1791, 1792, 2559, 2560, 2561, 2624, 5120, 5121,
                             7681, 12000}) {
        for (std::int32_t start : {0, 1, 5, 8, 13, 63}) {
            const std::string at = "run " + std::to_string(run) + " from " + std::to_string(start);
            auto block = [=](std::int32_t x, int) { return x >= start && x < start + run; };
            cases.push_back({"set " + at, MakeStrip(start + run + 3, 1, rng, block)});
            cases.push_back({"clear " + at, MakeStrip(start + run + 3, 1, rng, [=](auto x, int r) {
                                 return !block(x, r);
                             })});
            cases.push_back({"set to the end " + at, MakeStrip(start + run, 1, rng, block)});
        }
    }
    std::vector<std::vector<std::uint8_t>> singles = {{0x00}, {0x80}, {0x7F}, {0xFF}};
    cases.push_back({"width 1 rows", Strip{{}, 1}});
    for (int r = 0; r < 40; ++r) {
        auto row = singles[static_cast<std::size_t>(r * 7 % 4)];
        row.resize(4, 0x5A);
        cases.back().second.rows.push_back(row);
    }

    // One coder for all cases, as the TIFF writer uses it for all strips: its
    // buffer still holds the codes of the case before.
    CFaxEncoder reused(4096);
    for (const auto& [name, strip] : cases) {
        for (int whiteBit : {0, 1}) {
            ReferenceCoder ref;
            std::vector<std::uint8_t> expect = ref.Encode(strip.rows, strip.width, whiteBit);
            CFaxEncoder fresh(0);
            EXPECT_EQ(strip.Encode(fresh, whiteBit), expect) << name << ", white bit " << whiteBit;
            EXPECT_EQ(strip.Encode(reused, whiteBit), expect) << name << ", white bit " << whiteBit;
        }
    }
}

TEST(FaxEncoder, EmptyRowsGiveOnlyTheEol) {
    const std::uint8_t row[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    CFaxEncoder enc;
    ASSERT_EQ(enc.EncodeRows(row + 4, 0, 3, 0), 2u);
    EXPECT_EQ(enc.GetBuffer()[0], 0x00);
    EXPECT_EQ(enc.GetBuffer()[1], 0x10);
}

TEST(FaxEncoder, LongStripGrowsTheBuffer) {
    // Alternating pixels: about six code bits a pixel, many times the first
    // capacity.
    std::mt19937 rng(3);
    Strip s = MakeStrip(2000, 60, rng, [](auto x, int r) { return (x + r) % 2 == 0; });
    ReferenceCoder ref;
    std::vector<std::uint8_t> expect = ref.Encode(s.rows, s.width, 0);
    ASSERT_GT(expect.size(), 80000u);
    CFaxEncoder enc(16);
    EXPECT_EQ(s.Encode(enc, 0), expect);
    // A short strip after it: the rest of the buffer is not part of it.
    Strip one = MakeStrip(16, 1, rng, [](auto, int) { return false; });
    ReferenceCoder ref1;
    EXPECT_EQ(one.Encode(enc, 0), ref1.Encode(one.rows, one.width, 0));
}

TEST(FaxEncoder, GetRunsStopsAtTheWidth) {
    struct Case {
        std::vector<std::uint8_t> row;  // exactly the row's pixel bytes
        std::int32_t width, x;
        int whiteBit;
        std::int32_t white, black;
    } cases[] = {
        {{0x00}, 5, 0, 0, 5, 0},                      // clear bits past the width
        {{0x07}, 5, 0, 0, 5, 0},                      // set bits past the width
        {{0x0F}, 5, 0, 0, 4, 1},
        {{0xF8}, 5, 0, 1, 5, 0},
        {{0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01}, 71, 0, 0, 71, 0},
        {{0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01}, 72, 0, 0, 71, 1},
        {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE}, 79, 3, 0, 0, 76},
        {{0x0F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xF0, 0x00}, 88, 2, 0, 2, 72},
        {{0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80},
         128, 9, 0, 111, 1},
        {{0xAA}, 8, 8, 0, 0, 0},                      // at the row end
    };
    for (const Case& c : cases) {
        // Its own allocation, so that a read past the pixel bytes is caught
        // by the address sanitizer.
        auto* row = new std::uint8_t[c.row.size()];
        std::copy(c.row.begin(), c.row.end(), row);
        std::int32_t white = -1, black = -1;
        CFaxEncoder::GetRuns(row, c.width, c.x, c.whiteBit, &white, &black);
        delete[] row;
        EXPECT_EQ(white, c.white) << c.width << " from " << c.x;
        EXPECT_EQ(black, c.black) << c.width << " from " << c.x;
    }
}

TEST(FaxEncoder, PutBitsKeepsItsPosition) {
    CFaxEncoder enc;
    ReferenceCoder ref;
    std::mt19937 rng(11);
    std::size_t bits = 0;
    for (int i = 0; i < 3000; ++i) {
        int n = static_cast<int>(rng() % 33);
        std::uint32_t v = rng();
        ASSERT_TRUE(enc.PutBits(n, v));
        ref.Put(n, v);
        bits += static_cast<std::size_t>(n);
        ASSERT_EQ(enc.BitPosition(), bits);
    }
    ASSERT_TRUE(enc.PutWhiteRun(6000));
    ASSERT_TRUE(enc.PutBlackRun(70));
    ref.Put(3, 1);
    ref.Run(6000, false);
    ref.Run(70, true);
    std::vector<std::uint8_t> expect = ref.Encode({}, 0, 0);  // adds the EOL and padding
    // The coder's EOL and padding are those of EncodeRows; compare the bits
    // before them.
    const std::size_t whole = enc.BitPosition() / 8;
    EXPECT_EQ(std::vector<std::uint8_t>(enc.GetBuffer(), enc.GetBuffer() + whole),
              std::vector<std::uint8_t>(expect.begin(), expect.begin() + static_cast<std::ptrdiff_t>(whole)));
    const int rest = static_cast<int>(enc.BitPosition() % 8);
    const std::uint8_t mask = static_cast<std::uint8_t>(0xFF00 >> rest);
    EXPECT_EQ(enc.GetBuffer()[whole] & mask, expect[whole] & mask);
}
