// CCITT fax coding (ITU-T T.4 one- and two-dimensional, T.6) of the raster
// formats that carry a bare fax stream: CALS, raw G3 and G4 files.
//
// The decoder reads its stream from a file through a small window, so a
// large drawing never needs its coded data in memory; it reports every
// fault of the stream (a code that does not exist, a row that does not end
// on the picture's width, data that stops inside a row) instead of
// guessing, which is what lets raw files be tried against several widths.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tw {
class FileObject;
}

namespace rastkit {

enum class FaxCoding {
    G3_1D,  // modified Huffman, rows behind EOL codes or back to back
    G3_2D,  // modified READ: every EOL followed by a tag bit
    G4,     // T.6
};

class FaxDecoder {
public:
    // Reads bytes [begin, end) of file. Raises nothing itself; file errors
    // surface as tw::FileError from Next.
    FaxDecoder(tw::FileObject& file, std::int64_t begin, std::int64_t end, std::uint32_t width, FaxCoding coding);

    enum Result { kRow, kEnd, kError };
    // Decodes the next row into row ((width + 7) / 8 bytes, most significant
    // bit leftmost, a set bit black). kEnd: the stream ended cleanly before
    // a row (end of data, only fill bits left, EOFB or RTC).
    Result Next(std::uint8_t* row);
    // The same without producing the pixels.
    Result Skip();

private:
    Result Decode();
    bool Fill();
    std::uint32_t Peek(int n);
    void Drop(int n) {
        acc_ <<= n;
        count_ -= n;
        used_ += static_cast<std::uint64_t>(n);
    }
    bool Overrun() const { return used_ > total_; }
    bool RestIsZero();
    int Run(bool black);
    Result Row1D();
    Result Row2D();
    void Push(std::uint32_t x);

    tw::FileObject& file_;
    std::int64_t next_, end_;
    std::vector<std::uint8_t> window_;
    std::size_t at_ = 0, have_ = 0;
    std::uint64_t acc_ = 0;  // bits not yet used, from bit 63 down
    int count_ = 0;
    std::uint64_t used_ = 0, total_;
    std::uint32_t width_;
    FaxCoding coding_;
    bool first_ = true;
    bool eolRows_ = false;  // G3: the stream began with an EOL, so every row ends with one
    bool twoD_ = false;     // G3 2-D: the tag of the row at hand
    std::vector<std::uint32_t> ref_, cur_;
};

// Codes rows in G4 (every mode of T.6, EOFB at the end) or G3 1-D (an EOL
// before every row, RTC at the end), writing through to file as it goes.
class FaxEncoder {
public:
    FaxEncoder(tw::FileObject& file, std::uint32_t width, FaxCoding coding);
    // row: (width + 7) / 8 bytes as above, readable 8 bytes past its end.
    void Row(const std::uint8_t* row);
    // Ends the stream and pads it to a byte. Raises tw::FileError.
    void Finish();
    // Bytes a row buffer for the encoder needs.
    static std::size_t RowBytes(std::uint32_t width) { return (width + 7) / 8 + 8; }

private:
    void Put(int n, std::uint32_t bits);
    void PutRun(std::uint32_t run, bool black);
    void Flush(bool all);

    tw::FileObject& file_;
    std::uint32_t width_;
    FaxCoding coding_;
    std::uint64_t acc_ = 0;
    int count_ = 0;
    std::vector<std::uint8_t> out_;
    std::vector<std::uint32_t> ref_, cur_;
};

// Changing elements of a packed row: the positions where the colour changes,
// the first a change to black, closed by width twice.
void RowChanges(const std::uint8_t* row, std::uint32_t width, std::vector<std::uint32_t>& out);

}  // namespace rastkit
