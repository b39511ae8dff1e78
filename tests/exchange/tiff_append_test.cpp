#include "exchange/tiff_append.h"

#include <gtest/gtest.h>

#include <array>
#include <set>
#include <utility>
#include <vector>

#include "exchange/bmp_writer.h"
#include "exchange/tiff_writer.h"
#include "platform/fileio/file.h"
#include "platform/rasterkit/rast_file.h"
#include "platform/rasterkit/tool_runner.h"

namespace {

using Pixels = std::set<std::pair<int, int>>;

// A bottom-up 1-bit DIB whose black pixels are given; blackFirst puts black
// at palette entry 0 (its bits are then 0 where the pixel is black).
struct Page {
    MonoBitmapInfo info;
    std::vector<std::uint8_t> bits;
    Page(int w, int h, const Pixels& black, bool blackFirst = false) {
        info.header.biWidth = w;
        info.header.biHeight = h;
        const int stride = (w + 31) / 32 * 4;
        info.header.biSizeImage = static_cast<std::uint32_t>(stride * h);
        const tw::gdi::RGBQUAD white{255, 255, 255, 0}, dark{0, 0, 0, 0};
        info.colors[0] = blackFirst ? dark : white;
        info.colors[1] = blackFirst ? white : dark;
        bits.assign(static_cast<std::size_t>(stride * h), blackFirst ? 0xFF : 0);
        for (auto [x, y] : black) bits[static_cast<std::size_t>((h - 1 - y) * stride + x / 8)] ^= 0x80 >> (x % 8);
    }
    std::array<std::uint8_t, 48> Dib() const { return PackMonoBitmapInfo(info); }
};

Pixels Black(tw::FileObject& file, int page) {
    file.Seek(0, tw::FileObject::Begin);
    TPicture* p = rastImportImage(file, RAST_FMT_TIFF, page);
    Pixels out;
    if (!p) return out;
    for (int y = 0; y < p->rows; ++y)
        for (int x = 0; x < p->columns; ++x)
            if (TPicturePixelIsBlack(p, x, y)) out.insert({x, y});
    rastFreeImage(p);
    return out;
}

TEST(TiffPageAppender, AppendsG4PagesAfterTheLastOne) {
    tool_test::ScratchDir dir;
    const std::string path = dir.File("pages.tif");
    const Page first(40, 20, {{0, 0}, {39, 19}});
    ASSERT_EQ(WriteDibTiff(path, first.Dib().data(), first.bits.data(), 300, 300, 4, 0), 1);
    const Page second(70, 9, {{5, 5}, {6, 5}, {69, 8}}), third(33, 33, {{32, 0}, {1, 31}}, true);
    {
        tw::PosixFile f(path, tw::PosixFile::ReadWrite);
        TiffPageAppender appender(f);
        ASSERT_TRUE(appender.IsOpen());
        ASSERT_EQ(appender.Append(second.Dib().data(), second.bits.data(), 300, 300), 1);
        ASSERT_EQ(appender.Append(third.Dib().data(), third.bits.data(), 300, 300), 1);
        ASSERT_EQ(appender.Close(), 1);
    }
    const tool_test::ToolResult info = tool_test::RunTool({"tiffinfo", "-D", path}, dir.path());
    EXPECT_EQ(info.status, 0) << info.err;
    EXPECT_EQ(info.err, "");
    for (const char* s : {"TIFF Directory at offset", "CCITT Group 4", "Resolution: 300, 300 pixels/inch"}) {
        std::size_t n = 0;
        for (std::size_t at = info.out.find(s); at != std::string::npos; at = info.out.find(s, at + 1)) ++n;
        EXPECT_EQ(n, 3u) << s << "\n" << info.out;
    }
    tw::PosixFile f(path, tw::PosixFile::ReadOnly);
    EXPECT_EQ(Black(f, 0), (Pixels{{0, 0}, {39, 19}}));
    EXPECT_EQ(Black(f, 1), (Pixels{{5, 5}, {6, 5}, {69, 8}}));
    EXPECT_EQ(Black(f, 2), (Pixels{{32, 0}, {1, 31}}));
}

TEST(TiffPageAppender, RefusesWhatIsNotATiffFile) {
    tw::MemoryFile text(std::vector<std::uint8_t>{'n', 'o', 't', ' ', 'a', ' ', 'T', 'I', 'F', 'F'});
    TiffPageAppender appender(text);
    EXPECT_FALSE(appender.IsOpen());
    const Page page(8, 8, {{1, 1}});
    EXPECT_EQ(appender.Append(page.Dib().data(), page.bits.data(), 100, 100), 0);
    EXPECT_EQ(text.Bytes().size(), 10u);
}

}  // namespace
