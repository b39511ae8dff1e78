// Code page 932 (Shift-JIS) text as the model and the files hold it, and its
// conversion to and from UTF-8 for the widgets.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tw::text {

// The lead bytes of a double-byte character: 0x81-0x9F and 0xE0-0xFC.
inline bool IsLeadByte932(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

// Empty when some bytes do not convert.
std::optional<std::string> Cp932ToUtf8(std::string_view cp932);
std::optional<std::string> Utf8ToCp932(std::string_view utf8);

// Never fail: bytes that do not convert become U+FFFD (to UTF-8) or '?' (to 932).
std::string Cp932ToUtf8Lossy(std::string_view cp932);
std::string Utf8ToCp932Lossy(std::string_view utf8);

// Half-width to full-width character (the _mbbtombc rule): single-byte ASCII
// 0x20-0x7E and half-width katakana 0xA1-0xDF give their double-byte code;
// any other byte is returned unchanged.
unsigned int HalfToFullWidth(unsigned int c);

}  // namespace tw::text
