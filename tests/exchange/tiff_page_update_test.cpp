#include "exchange/tiff_page_update.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <set>
#include <utility>
#include <vector>

#include "exchange/bmp_writer.h"
#include "exchange/tiff_writer.h"
#include "platform/fileio/atomic_file.h"
#include "platform/fileio/file.h"
#include "platform/rasterkit/rast_file.h"
#include "platform/rasterkit/tool_runner.h"

namespace {

using Pixels = std::set<std::pair<int, int>>;
using Bytes = std::vector<std::uint8_t>;

// A single-page file of w x h pixels with the given black pixels.
void WritePage(const std::string& path, int w, int h, const Pixels& black) {
    MonoBitmapInfo info;
    info.header.biWidth = w;
    info.header.biHeight = h;
    const int stride = (w + 31) / 32 * 4;
    info.header.biSizeImage = static_cast<std::uint32_t>(stride * h);
    info.colors[0] = {255, 255, 255, 0};
    info.colors[1] = {0, 0, 0, 0};
    Bytes bits(static_cast<std::size_t>(stride * h), 0);
    for (auto [x, y] : black) bits[static_cast<std::size_t>((h - 1 - y) * stride + x / 8)] |= 0x80 >> (x % 8);
    ASSERT_EQ(WriteDibTiff(path, PackMonoBitmapInfo(info).data(), bits.data(), 200, 200, 4, 0), 1);
}

Pixels Black(const std::string& path, int page) {
    tw::PosixFile file(path, tw::PosixFile::ReadOnly);
    TPicture* p = rastImportImage(file, RAST_FMT_TIFF, page);
    Pixels out;
    if (!p) return out;
    for (int y = 0; y < p->rows; ++y)
        for (int x = 0; x < p->columns; ++x)
            if (TPicturePixelIsBlack(p, x, y)) out.insert({x, y});
    rastFreeImage(p);
    return out;
}

Bytes ReadAll(const std::string& path) {
    const std::string s = tool_test::ReadAll(path);
    return Bytes(s.begin(), s.end());
}

class TiffPageUpdateTest : public ::testing::Test {
protected:
    void SetUp() override {
        WritePage(dir_.File("p1.tif"), 40, 20, {{0, 0}, {39, 19}});
        WritePage(dir_.File("p2.tif"), 40, 20, {{5, 5}});
        WritePage(dir_.File("p3.tif"), 33, 17, {{32, 16}, {1, 1}});
        WritePage(dir_.File("new.tif"), 50, 30, {{49, 0}, {0, 29}, {25, 15}});
    }
    // The three pages joined by tiffcp; the last one PackBits, so that a page
    // this program never writes is in the file.
    std::string Join(const std::vector<std::string>& options) {
        const std::string packed = dir_.File("p3p.tif"), out = dir_.File("three.tif");
        EXPECT_EQ(Tool({"tiffcp", "-c", "packbits", dir_.File("p3.tif"), packed}).status, 0);
        std::vector<std::string> args{"tiffcp"};
        args.insert(args.end(), options.begin(), options.end());
        for (const char* p : {"p1.tif", "p2.tif"}) args.push_back(dir_.File(p));
        args.push_back(packed);
        args.push_back(out);
        EXPECT_EQ(Tool(args).status, 0);
        return out;
    }
    tool_test::ToolResult Tool(const std::vector<std::string>& args) { return tool_test::RunTool(args, tools_.path()); }

    tool_test::ScratchDir dir_, tools_;
};

TEST_F(TiffPageUpdateTest, TheChosenPageIsReplacedAndTheOthersKeepTheirBytes) {
    for (const char* order : {"-L", "-B"}) {
        SCOPED_TRACE(order);
        const std::string target = Join({order});
        const Bytes before = ReadAll(target);
        ASSERT_EQ(ReplaceTiffPage(target, 1, dir_.File("new.tif")), TiffPageUpdate::Ok);

        const tool_test::ToolResult info = Tool({"tiffinfo", target});
        EXPECT_EQ(info.status, 0) << info.err;
        EXPECT_EQ(info.err, "");
        std::size_t dirs = 0;
        for (std::size_t at = info.out.find("TIFF Directory"); at != std::string::npos;
             at = info.out.find("TIFF Directory", at + 1))
            ++dirs;
        EXPECT_EQ(dirs, 3u) << info.out;
        EXPECT_NE(info.out.find("Image Width: 50 Image Length: 30"), std::string::npos) << info.out;
        EXPECT_NE(info.out.find("PackBits"), std::string::npos);

        EXPECT_EQ(Black(target, 0), (Pixels{{0, 0}, {39, 19}}));
        EXPECT_EQ(Black(target, 1), (Pixels{{49, 0}, {0, 29}, {25, 15}}));
        EXPECT_EQ(Black(target, 2), (Pixels{{32, 16}, {1, 1}}));
        // The old file is still there, byte for byte, but for one link.
        const Bytes after = ReadAll(target);
        ASSERT_GT(after.size(), before.size());
        int changed = 0;
        for (std::size_t i = 0; i < before.size(); ++i) changed += before[i] != after[i];
        EXPECT_GE(changed, 1);
        EXPECT_LE(changed, 4);
    }
}

TEST_F(TiffPageUpdateTest, TheFirstAndTheLastPageCanBeReplaced) {
    for (int page : {0, 2}) {
        SCOPED_TRACE(page);
        const std::string target = Join({});
        ASSERT_EQ(ReplaceTiffPage(target, page, dir_.File("new.tif")), TiffPageUpdate::Ok);
        EXPECT_EQ(Black(target, page), (Pixels{{49, 0}, {0, 29}, {25, 15}}));
        EXPECT_EQ(Black(target, 1), (Pixels{{5, 5}}));
        tw::PosixFile f(target, tw::PosixFile::ReadOnly);
        EXPECT_EQ(rastCountImagePages(f), 3);
    }
}

TEST_F(TiffPageUpdateTest, AFailedUpdateLeavesTheTargetAsItWas) {
    const std::string target = Join({});
    const std::string text = dir_.File("text.tif");
    { std::ofstream(text) << "not a TIFF file at all"; }
    struct Case {
        const char* what;
        std::string target;
        int page;
        std::string source;
        bool failRename;
        TiffPageUpdate result;
    };
    const Case cases[] = {
        {"no such page", target, 3, dir_.File("new.tif"), false, TiffPageUpdate::BadTarget},
        {"negative page", target, -1, dir_.File("new.tif"), false, TiffPageUpdate::BadTarget},
        {"target not TIFF", text, 0, dir_.File("new.tif"), false, TiffPageUpdate::BadTarget},
        {"page not TIFF", target, 1, text, false, TiffPageUpdate::BadPage},
        {"page missing", target, 1, dir_.File("missing.tif"), false, TiffPageUpdate::BadPage},
        {"rename fails", target, 1, dir_.File("new.tif"), true, TiffPageUpdate::WriteFailed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes before = ReadAll(c.target);
        if (c.failRename) tw::fileio_testing::FailNextRename();
        EXPECT_EQ(ReplaceTiffPage(c.target, c.page, c.source), c.result);
        tw::fileio_testing::FailRenames(0);
        EXPECT_EQ(ReadAll(c.target), before);
    }
    for (const auto& e : std::filesystem::directory_iterator(dir_.path()))
        EXPECT_EQ(e.path().filename().string().rfind(".tracewright.", 0), std::string::npos) << e.path();
}

}  // namespace
