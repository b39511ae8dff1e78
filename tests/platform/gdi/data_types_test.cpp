/*
 * Pins down the byte layouts of colours, stored font records and bitmaps. The tests compare raw
 * bytes as well as values read back, since a writer and a reader with the same mistake would still
 * agree with each other.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "platform/gdi/dib.h"
#include "platform/gdi/log_font.h"

namespace tw::gdi {
namespace {

TEST(Colorref, IsBlueGreenRed) {
    EXPECT_EQ(RGB(0x12, 0x34, 0x56), 0x00563412u);
    EXPECT_EQ(GetRValue(0x00563412u), 0x12);
    EXPECT_EQ(GetGValue(0x00563412u), 0x34);
    EXPECT_EQ(GetBValue(0x00563412u), 0x56);
}

TEST(LogFont, StoredLayoutIsLittleEndianWithTheFaceAtByte28) {
    LOGFONT lf;
    lf.lfHeight = -20;
    lf.lfEscapement = 900;
    lf.lfWeight = FW_BOLD;
    lf.lfItalic = 1;
    lf.lfCharSet = SHIFTJIS_CHARSET;
    lf.lfPitchAndFamily = 1;
    SetFaceName(lf, "\x82\x6C\x82\x72\x20\x83\x53\x83\x56\x83\x62\x83\x4E");  // ＭＳ ゴシック
    std::uint8_t b[kLogFontBytes];
    LogFontToBytes(lf, b);
    // -20 is 0xFFFFFFEC, stored as EC FF FF FF; 900 is 0x0384, stored at offset 8; the bold weight
    // 700 is 0x02BC, at offset 16. The single-byte fields follow from offset 20.
    const std::uint8_t head[] = {0xEC, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0x84, 0x03, 0, 0, 0, 0, 0, 0, 0xBC, 0x02, 0, 0,
                                 1,    0,    0,    128,  0, 0, 0, 1};
    EXPECT_EQ(std::memcmp(b, head, sizeof head), 0);
    EXPECT_EQ(std::memcmp(b + 28, "\x82\x6C\x82\x72\x20\x83\x53", 7), 0);
    // The name is 13 bytes: two double-byte characters, a space and four more. The first zero must
    // come right after them.
    EXPECT_EQ(b + 28 + 13 == std::find(b + 28, b + 60, 0), true);
    EXPECT_EQ(LogFontFromBytes(b), lf);
    EXPECT_EQ(FaceName(lf).size(), 13u);
}

TEST(LogFont, FaceNameIsCutBeforeASplitDoubleByteCharacter) {
    LOGFONT lf;
    std::string face(30, 'a');
    face += "\x82\x6C";  // a double-byte character at bytes 30-31 does not fit in 31
    SetFaceName(lf, face);
    EXPECT_EQ(FaceName(lf), std::string(30, 'a'));
    SetFaceName(lf, std::string(40, 'b'));
    EXPECT_EQ(FaceName(lf), std::string(31, 'b'));
    SetFaceName(lf, "\x82");  // a lone lead byte is dropped
    EXPECT_EQ(FaceName(lf), "");
    std::memset(lf.lfFaceName, 'c', sizeof lf.lfFaceName);  // no terminator in a stored record
    // Without a terminator the reading must stop at the end of the 32-byte array.
    EXPECT_EQ(FaceName(lf).size(), 32u);
}

TEST(Dib, RowsArePaddedAndBottomUpUnlessHeightIsNegative) {
    Dib up = Dib::Make(10, 3, 1);
    // 10 pixels of 1 bit need 2 bytes, padded to a multiple of 4; three such rows make 12.
    EXPECT_EQ(up.Stride(), 4);
    EXPECT_EQ(up.bits.size(), 12u);
    up.SetBit(0, 0, true);  // top-left pixel lives in the last stored row
    up.SetBit(9, 2, true);
    // Row 0 is stored last, at 2 * 4 = 8, and the leftmost pixel is the top bit. Pixel (9, 2) is
    // in the first stored row, byte 9 / 8 = 1, second bit from the top, so 0x40.
    EXPECT_EQ(up.bits[8], 0x80);
    EXPECT_EQ(up.bits[1], 0x40);
    EXPECT_EQ(up.Pixel(0, 0), RGB(255, 255, 255));
    EXPECT_EQ(up.Pixel(1, 0), RGB(0, 0, 0));

    // A negative height stores the top row first, so pixel (1, 0) starts at byte 4.
    Dib down = Dib::Make(3, -2, 32);
    EXPECT_EQ(down.Stride(), 12);
    down.SetPixel(1, 0, RGB(1, 2, 3));
    EXPECT_EQ(down.bits[4], 3);  // blue first
    EXPECT_EQ(down.bits[6], 1);
    EXPECT_EQ(down.Pixel(1, 0), RGB(1, 2, 3));

    EXPECT_EQ(Dib::Make(4, 4, 8).width, 0);  // only 1 and 32 bits per pixel
    Dib shortBits = Dib::Make(4, 4, 32);
    // 63 of the 64 bytes needed.
    shortBits.bits.pop_back();
    EXPECT_FALSE(shortBits.IsValid());
}

}  // namespace
}  // namespace tw::gdi
