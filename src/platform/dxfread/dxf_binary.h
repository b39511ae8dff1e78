// The group pairs of a binary DXF file: after the sentinel, each group is
// its code (2 bytes little-endian from R13 on; 1 byte before, where 255
// leads a 2-byte code) and its value in binary by the code's type.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tw::dxfread {

// The 22 bytes that open every binary DXF file.
inline constexpr std::string_view kBinarySentinel{"AutoCAD Binary DXF\r\n\x1a\0", 22};

inline bool IsBinaryDxf(std::string_view bytes) { return bytes.substr(0, kBinarySentinel.size()) == kBinarySentinel; }

// One group as the file stores it; which member holds the value follows
// from the code, as in ASCII DXF.
struct BinaryGroup {
    int code = 0;
    // Strings: the bytes before their zero. Binary chunks: their bytes as
    // upper-case hex digits, as ASCII DXF writes them. Valid until the next
    // group is read.
    std::string_view text;
    double real = 0.0;
    std::int64_t integer = 0;  // 16, 32 and 64-bit integers and the 1-byte flags
    std::size_t offset = 0;    // of the code, in the file
};

class BinaryTokenizer {
public:
    // bytes: the whole file, sentinel included; it must outlive the tokenizer.
    explicit BinaryTokenizer(std::string_view bytes);

    enum class Step { kGroup, kEnd, kDamaged };
    // kDamaged: a value that runs past the end, a string without its zero or
    // a code of no known type; Error() says what and where.
    Step Next(BinaryGroup& g);
    const std::string& Error() const { return error_; }

private:
    Step Fail(std::size_t at, const std::string& what);

    std::string_view bytes_;
    std::size_t pos_;
    bool wideCodes_;
    std::string chunk_;
    std::string error_;
};

}  // namespace tw::dxfread
