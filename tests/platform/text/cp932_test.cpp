#include "platform/text/cp932.h"

#include <gtest/gtest.h>

namespace tw::text {
namespace {

TEST(Cp932, JapaneseRoundTrip) {
    const std::string bytes("\x90\x7D\x96\xCA\x41\x42\x43", 7);
    EXPECT_EQ(Utf8ToCp932("図面ABC"), bytes);
    EXPECT_EQ(Cp932ToUtf8(bytes), "図面ABC");
    // Trail bytes in the ASCII range ('\\' is 0x5C, the trail byte of 表).
    EXPECT_EQ(Cp932ToUtf8(std::string("\x95\x5C", 2)), "表");
    EXPECT_EQ(Utf8ToCp932("ＭＳ ゴシック"), std::string("\x82\x6C\x82\x72\x20\x83\x53\x83\x56\x83\x62\x83\x4E"));
}

TEST(Cp932, BytesBelow0x80AreThemselvesBothWays) {
    std::string ascii;
    for (int c = 0; c < 0x80; ++c) ascii += static_cast<char>(c);
    EXPECT_EQ(Cp932ToUtf8(ascii), ascii);
    EXPECT_EQ(Utf8ToCp932(ascii), ascii);
    // Mixed with bytes above, the whole text still goes through the converter.
    EXPECT_EQ(Cp932ToUtf8(std::string("\\\x95\x5C~", 4)), "\\表~");
}

TEST(Cp932, LeadBytes) {
    for (int c : {0x81, 0x9F, 0xE0, 0xFC}) EXPECT_TRUE(IsLeadByte932(static_cast<unsigned char>(c))) << c;
    for (int c : {0x00, 0x41, 0x7F, 0x80, 0xA0, 0xDF, 0xFD, 0xFF})
        EXPECT_FALSE(IsLeadByte932(static_cast<unsigned char>(c))) << c;
}

TEST(Cp932, BytesThatDoNotConvertAreReported) {
    // A lone lead byte at the end, and a UTF-8 character without a 932 code.
    EXPECT_FALSE(Cp932ToUtf8(std::string("AB\x90", 3)).has_value());
    EXPECT_FALSE(Utf8ToCp932("A😀B").has_value());
    EXPECT_FALSE(Utf8ToCp932("A\xFF" "B").has_value());
    EXPECT_EQ(Utf8ToCp932Lossy("A😀B"), "A?B");
    EXPECT_EQ(Cp932ToUtf8Lossy(std::string("A\x90", 2)), "A\xEF\xBF\xBD");
}

TEST(Cp932, HalfToFullWidth) {
    EXPECT_EQ(HalfToFullWidth('A'), 0x8260u);
    EXPECT_EQ(HalfToFullWidth(' '), 0x8140u);
    EXPECT_EQ(HalfToFullWidth('1'), 0x8250u);
    EXPECT_EQ(HalfToFullWidth(0xB1), 0x8341u);  // ｱ -> ア
    EXPECT_EQ(HalfToFullWidth(0x0A), 0x0Au);
}

// The text control codes and the symbols of the text dialogs, both ways.
TEST(Cp932, ControlCodesAndDialogSymbols) {
    const struct {
        const char* cp932;
        const char* utf8;
    } rows[] = {
        {"\xF0\xC1", "\uE080"}, {"\xF0\xC5", "\uE084"}, {"\xF0\xCD", "\uE08C"}, {"\x83\xD3", "φ"},
        {"\x81\x7D", "±"},      {"\x81\x7E", "×"},      {"\x81\x8B", "°"},      {"\x81\x8C", "′"},
        {"\x81\x8D", "″"},      {"\x81\xA0", "□"},      {"\x82\x71", "Ｒ"},     {"\x82\x62", "Ｃ"},
        {"\x81\x69", "（"},     {"\x81\x6A", "）"},     {"\x81\x7B", "＋"},     {"\x81\x7C", "－"},
        {"\x81\x40", "\u3000"},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(Cp932ToUtf8(r.cp932), std::optional<std::string>(r.utf8)) << r.utf8;
        EXPECT_EQ(Utf8ToCp932(r.utf8), std::optional<std::string>(r.cp932)) << r.utf8;
    }
}

}  // namespace
}  // namespace tw::text
