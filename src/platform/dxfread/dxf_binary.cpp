// Binary DXF group pairs.
#include "platform/dxfread/dxf_binary.h"

#include <bit>
#include <cstring>

namespace tw::dxfread {

namespace {

enum class Store { kNone, kString, kChunk, kDouble, kInt16, kInt32, kInt64, kByte };

// How a code's value is stored; the same ranges as the value types of ASCII
// DXF, with their widths.
Store StoreOf(int code) {
    if (code < 0) return code >= -5 ? Store::kString : Store::kNone;
    if (code <= 9) return Store::kString;
    if (code <= 59) return Store::kDouble;
    if (code <= 79) return Store::kInt16;
    if (code >= 90 && code <= 99) return Store::kInt32;
    if (code >= 100 && code <= 109) return Store::kString;
    if (code >= 110 && code <= 149) return Store::kDouble;
    if (code >= 160 && code <= 169) return Store::kInt64;
    if (code >= 170 && code <= 179) return Store::kInt16;
    if (code >= 210 && code <= 239) return Store::kDouble;
    if (code >= 270 && code <= 289) return Store::kInt16;
    if (code >= 290 && code <= 299) return Store::kByte;
    if (code >= 310 && code <= 319) return Store::kChunk;
    if (code >= 300 && code <= 369) return Store::kString;
    if (code >= 370 && code <= 389) return Store::kInt16;
    if (code >= 390 && code <= 399) return Store::kString;
    if (code >= 400 && code <= 409) return Store::kInt16;
    if (code >= 410 && code <= 419) return Store::kString;
    if (code >= 420 && code <= 429) return Store::kInt32;
    if (code >= 430 && code <= 439) return Store::kString;
    if (code >= 440 && code <= 459) return Store::kInt32;
    if (code >= 460 && code <= 469) return Store::kDouble;
    if (code >= 470 && code <= 481) return Store::kString;
    if (code == 999) return Store::kString;
    if (code == 1004) return Store::kChunk;
    if (code >= 1000 && code <= 1009) return Store::kString;
    if (code >= 1010 && code <= 1059) return Store::kDouble;
    if (code >= 1060 && code <= 1070) return Store::kInt16;
    if (code == 1071) return Store::kInt32;
    return Store::kNone;
}

std::uint64_t LittleEndian(const char* p, std::size_t n) {
    std::uint64_t v = 0;
    for (std::size_t i = n; i-- > 0;) v = v << 8 | static_cast<unsigned char>(p[i]);
    return v;
}

}  // namespace

// Every file opens with a 0 group ("SECTION"), or a 999 comment. Read with
// 1-byte codes that is 0 and the string's first letter, or 255 and a 2-byte
// 999; with 2-byte codes it is two zeros, or the 999 itself.
BinaryTokenizer::BinaryTokenizer(std::string_view bytes) : bytes_(bytes), pos_(kBinarySentinel.size()) {
    const auto at = [&](std::size_t i) { return i < bytes_.size() ? static_cast<unsigned char>(bytes_[i]) : 0; };
    wideCodes_ = !(at(pos_) == 255 || (at(pos_) == 0 && at(pos_ + 1) != 0));
}

BinaryTokenizer::Step BinaryTokenizer::Fail(std::size_t at, const std::string& what) {
    error_ = "byte " + std::to_string(at) + ": " + what;
    return Step::kDamaged;
}

BinaryTokenizer::Step BinaryTokenizer::Next(BinaryGroup& g) {
    if (pos_ >= bytes_.size()) return Step::kEnd;
    const std::size_t start = pos_;
    const std::size_t left = bytes_.size() - pos_;
    int code = 0;
    if (wideCodes_) {
        if (left < 2) return Fail(start, "group code cut short");
        code = static_cast<std::int16_t>(LittleEndian(bytes_.data() + pos_, 2));
        pos_ += 2;
    } else if (static_cast<unsigned char>(bytes_[pos_]) == 255) {
        if (left < 3) return Fail(start, "group code cut short");
        code = static_cast<std::int16_t>(LittleEndian(bytes_.data() + pos_ + 1, 2));
        pos_ += 3;
    } else {
        code = static_cast<unsigned char>(bytes_[pos_]);
        pos_ += 1;
    }
    g = BinaryGroup{};
    g.code = code;
    g.offset = start;
    const Store store = StoreOf(code);
    if (store == Store::kNone) return Fail(start, "unknown group code " + std::to_string(code));
    const std::size_t rest = bytes_.size() - pos_;
    const char* p = bytes_.data() + pos_;
    auto fixed = [&](std::size_t n) {
        if (rest < n) return false;
        pos_ += n;
        return true;
    };
    switch (store) {
    case Store::kString: {
        const void* zero = std::memchr(p, 0, rest);
        if (!zero) return Fail(pos_, "string without its terminating zero");
        const std::size_t n = static_cast<std::size_t>(static_cast<const char*>(zero) - p);
        g.text = std::string_view(p, n);
        pos_ += n + 1;
        break;
    }
    case Store::kChunk: {
        if (rest < 1) return Fail(pos_, "binary chunk without its length");
        const std::size_t n = static_cast<unsigned char>(*p);
        if (rest - 1 < n) return Fail(pos_, "binary chunk longer than the file");
        static const char kHex[] = "0123456789ABCDEF";
        chunk_.clear();
        for (std::size_t i = 0; i < n; ++i) {
            const auto b = static_cast<unsigned char>(p[1 + i]);
            chunk_ += kHex[b >> 4];
            chunk_ += kHex[b & 15];
        }
        g.text = chunk_;
        pos_ += 1 + n;
        break;
    }
    case Store::kDouble:
        if (!fixed(8)) return Fail(start, "value cut short");
        g.real = std::bit_cast<double>(LittleEndian(p, 8));
        break;
    case Store::kInt16:
        if (!fixed(2)) return Fail(start, "value cut short");
        g.integer = static_cast<std::int16_t>(LittleEndian(p, 2));
        break;
    case Store::kInt32:
        if (!fixed(4)) return Fail(start, "value cut short");
        g.integer = static_cast<std::int32_t>(LittleEndian(p, 4));
        break;
    case Store::kInt64:
        if (!fixed(8)) return Fail(start, "value cut short");
        g.integer = static_cast<std::int64_t>(LittleEndian(p, 8));
        break;
    case Store::kByte:
        if (!fixed(1)) return Fail(start, "value cut short");
        g.integer = static_cast<unsigned char>(*p);
        break;
    case Store::kNone: break;
    }
    return Step::kGroup;
}

}  // namespace tw::dxfread
