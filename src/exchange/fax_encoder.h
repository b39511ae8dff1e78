// Run-length coder for the TIFF writer: each row in the two-dimensional
// coding of ITU-T T.6 using only the horizontal mode (001, white run, black
// run), one EOL and zero padding closing a strip.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class CFaxEncoder {
public:
    CFaxEncoder() = default;
    // An output buffer of capacity zeroed bytes.
    explicit CFaxEncoder(std::size_t capacity);

    // Codes rows rows of width pixels. rowPointer points one DIB row past the
    // strip's last row in memory (DIB rows are bottom-up, padded to 4 bytes);
    // each row is read after stepping back one DIB row, so the strip goes top
    // to bottom, and only its (width + 7) / 8 pixel bytes are read. Pixels
    // whose bit equals whiteBit (0 or 1) are white. Returns the number of
    // coded bytes, 0 on failure (no memory).
    std::size_t EncodeRows(const std::uint8_t* rowPointer, std::int32_t width, std::int32_t rows, int whiteBit);
    const std::uint8_t* GetBuffer() const { return buffer_.data(); }

    // Length of the white run from x and of the black run after it, both
    // stopped at the row end. Reads only the row's (width + 7) / 8 bytes;
    // the bits past width may be anything.
    static void GetRuns(const std::uint8_t* row, std::int32_t width, std::int32_t x, int whiteBit,
                        std::int32_t* white, std::int32_t* black);

    // The prefix 001 and the codes of a white run; the codes of a black run.
    bool PutWhiteRun(std::int32_t run);
    bool PutBlackRun(std::int32_t run);
    // Appends the low n bits of value (n at most 32), most significant first.
    bool PutBits(int n, std::uint32_t value);

    std::size_t BitPosition() const { return bitPos_; }

private:
    class BitWriter;

    std::vector<std::uint8_t> buffer_;
    std::size_t bitPos_ = 0;
};
