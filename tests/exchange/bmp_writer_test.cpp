// The 1-bit BMP writer against a hand-made file, its failure path, and
// packed DIBs of a screen area and of a rectangle cut from another.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "exchange/bmp_writer.h"
#include "platform/gdi/recording_dc.h"
#include "platform/message/message_sink.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::uint8_t> ReadBytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Collects what the command prints on standard output. A pipe that cannot be opened gives an empty
// string, and the command's exit status is dropped.
std::string RunCommand(const std::string& command) {
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buf[256];
        while (fgets(buf, sizeof buf, p)) out += buf;
        pclose(p);
    }
    return out;
}

// A row of 10 one-bit pixels needs 2 bytes and is padded to 4, so 10 rows make the 40 bytes of
// biSizeImage.
MonoBitmapInfo TenByTen() {
    MonoBitmapInfo info{};
    info.header.biWidth = 10;
    info.header.biHeight = 10;
    info.header.biBitCount = 1;
    info.header.biSizeImage = 40;
    info.colors[1] = {255, 255, 255, 0};
    return info;
}

class BmpWriter : public testing::Test {
protected:
    void SetUp() override {
        // The process id in the name keeps test processes that run at the same time out of each
        // other's folder.
        dir_ = fs::temp_directory_path() / ("tw-bmp-" + std::to_string(getpid()));
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    fs::path dir_;
};

TEST_F(BmpWriter, TenByTenIsTheHandMadeFileAndImageMagickReadsIt) {
    std::uint8_t bits[40] = {};
    // One pixel is set in each row, at column y, which draws a diagonal. Row 0 sets 0x80 in byte
    // 36; row 9 sets 0x40 in byte 1.
    for (int y = 0; y < 10; ++y) {
        int stored = 9 - y;  // bottom-up
        bits[stored * 4 + y / 8] |= static_cast<std::uint8_t>(0x80 >> (y % 8));
    }
    fs::path out = dir_ / "out.bmp";
    ASSERT_EQ(WriteMonoBmp(out.c_str(), TenByTen(), bits), 1);
    auto got = ReadBytes(out);
    // 14 bytes of file header, 40 of info header, 8 for two colours and 40 of pixels. The fixed
    // size also keeps two unreadable files, both empty, from passing as equal.
    EXPECT_EQ(got.size(), 102u);
    EXPECT_EQ(got, ReadBytes(fs::path(TW_TEST_DATA_DIR) / "exchange" / "mono_10x10.bmp"));
    // The skip ends the test here, after the byte comparison has already run.
    if (std::system("command -v identify >/dev/null 2>&1") != 0) GTEST_SKIP() << "ImageMagick identify not installed";
    EXPECT_EQ(RunCommand("identify -format '%w x %h' '" + out.string() + "'"), "10 x 10");
}

TEST_F(BmpWriter, AFailedWriteShowsTheMessageAndKeepsTheTarget) {
    tw::message::RecordingSink sink;
    // Declared after the sink it points at, so it is destroyed first.
    tw::message::ScopedSink scoped(sink);
    std::uint8_t bits[40] = {};
    EXPECT_EQ(WriteMonoBmp((dir_ / "missing" / "a.bmp").c_str(), TenByTen(), bits), 0);
    ASSERT_EQ(sink.Messages().size(), 1u);
    EXPECT_EQ(sink.Messages()[0].id, 50016u);
    EXPECT_EQ(sink.Messages()[0].type & tw::message::MB_ICONMASK, tw::message::MB_ICONERROR);
    // A target that is a folder cannot be replaced; it stays.
    fs::create_directories(dir_ / "folder.bmp");
    EXPECT_EQ(WriteMonoBmp((dir_ / "folder.bmp").c_str(), TenByTen(), bits), 0);
    EXPECT_TRUE(fs::is_directory(dir_ / "folder.bmp"));
}

TEST(PackedDib, SixteenBitDisplayGivesTwentyFourBitsWithoutColourTable) {
    tw::gdi::RecordingDc dc;
    dc.SetDeviceCaps(tw::gdi::BITSPIXEL, 16);
    // Red holds x and green holds y, so a stored pixel tells which screen position it came from.
    dc.SetCapturePixel([](int x, int y) { return tw::gdi::RGB(std::uint8_t(x), std::uint8_t(y), 7); });
    // The right and bottom edges are not included: 15 - 10 gives 5 columns, 23 - 20 gives 3 rows.
    PackedDib dib = ScreenRectToDib(dc, {10, 20, 15, 23});
    BITMAPINFOHEADER h;
    ASSERT_TRUE(ReadDibHeader(dib, h));
    EXPECT_EQ(h.biBitCount, 24);
    EXPECT_EQ(h.biWidth, 5);
    EXPECT_EQ(h.biHeight, 3);
    EXPECT_EQ(h.biClrUsed, 0u);
    EXPECT_EQ(PackedDibPaletteSize(dib), 0u);
    // Five pixels of 3 bytes take 15, padded to 16 a row.
    EXPECT_EQ(h.biSizeImage, 3u * 16);
    ASSERT_EQ(dib.size(), 40u + 48);
    // The top-left pixel is the last stored row's first: blue, green, red.
    const std::uint8_t* top = dib.data() + 40 + 2 * 16;
    EXPECT_EQ(top[0], 7);
    EXPECT_EQ(top[1], 20);
    EXPECT_EQ(top[2], 10);
}

TEST(PackedDib, OneBitCropMovesTheLeftEdgeToAByte) {
    // 40 x 4, 1 bit, two colours; source rows hold their row index in
    // every byte.
    PackedDib src(40 + 8 + 8 * 4, 0);
    BITMAPINFOHEADER h;
    h.biWidth = 40, h.biHeight = 4, h.biBitCount = 1, h.biSizeImage = 32, h.biClrUsed = 2;
    auto put32 = [&](int at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) src[at + i] = std::uint8_t(v >> (8 * i));
    };
    // Header offsets: 4 width, 8 height, 12 planes, 14 bits a pixel, 20 image size, 32 colours
    // used.
    put32(0, 40), put32(4, 40), put32(8, 4), src[12] = 1, src[14] = 1, put32(20, 32), put32(32, 2);
    // Rows are stored bottom-up, so the high digit is the source row and the low digit the byte
    // within it: 0x21 is byte 1 of row 2.
    for (int stored = 0; stored < 4; ++stored)
        for (int b = 0; b < 8; ++b) src[48 + stored * 8 + b] = std::uint8_t(0x10 * (3 - stored) + b);
    // The left edge 13 moves down to 8, so the width is 22 instead of 17. That takes 3 bytes,
    // padded to 4 a row.
    PackedDib out = CopyDibRect(src, {13, 1, 30, 3});
    BITMAPINFOHEADER o;
    ASSERT_TRUE(ReadDibHeader(out, o));
    EXPECT_EQ(o.biWidth, 30 - 8);  // 17 wide, grown by 5
    EXPECT_EQ(o.biHeight, 2);
    EXPECT_EQ(o.biSizeImage, 2u * 4);
    // New rows start at pixel 8 (byte 1); the bottom stored row is source row 2.
    EXPECT_EQ(out[48], 0x21);
    EXPECT_EQ(out[48 + 4], 0x11);
    // Column 41 lies past the 40 pixels of the source, and the result is empty, not clipped.
    EXPECT_TRUE(CopyDibRect(src, {0, 0, 41, 1}).empty());
    // The header is whole here, but only 12 of the 32 pixel bytes are left.
    EXPECT_TRUE(CopyDibRect(PackedDib(src.begin(), src.begin() + 60), {0, 0, 8, 1}).empty());
}

}  // namespace
