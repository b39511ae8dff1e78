// The scanner on SANE's "test" backend, configured in a folder of the test's
// own, and the packing of scanned rows into the program's bitmap.
#include <gtest/gtest.h>
#include <dlfcn.h>
#include <sane/sane.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "platform/fileio/file.h"
#include "platform/scan/scanner.h"

extern "C" const char* __lsan_default_suppressions() { return "leak:libsane-test.so\n"; }

namespace tw::scan {
namespace {

bool Black(const std::vector<std::uint8_t>& dib, int x, int y) {
    const int w = static_cast<std::int32_t>(GetLE32(&dib[4])), h = static_cast<std::int32_t>(GetLE32(&dib[8]));
    const std::size_t stride = (static_cast<std::size_t>(w) + 31) / 32 * 4;
    const std::uint8_t* row = &dib[48 + static_cast<std::size_t>(h - 1 - y) * stride];
    return (row[x / 8] & (0x80 >> (x % 8))) != 0;
}

// SANE reads where its configuration lies once per process: one folder
// serves every test, each writing its own "test.conf" before SANE starts.
class SaneScannerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        char tmpl[] = "/tmp/tw_sane_XXXXXX";
        folder_ = ::mkdtemp(tmpl);
        ::setenv("SANE_CONFIG_DIR", folder_.c_str(), 1);
        // SANE's test backend leaks a 64 KB read buffer now and then; kept
        // loaded, the leak sanitizer can name it and leave it be.
        Dl_info sane{};
        if (::dladdr(reinterpret_cast<void*>(&sane_init), &sane) && sane.dli_fname) {
            const auto backend = std::filesystem::path(sane.dli_fname).parent_path() / "sane" / "libsane-test.so.1";
            ::dlopen(backend.c_str(), RTLD_NOW | RTLD_NODELETE);
        }
    }
    static void TearDownTestSuite() {
        ::unsetenv("SANE_CONFIG_DIR");
        std::filesystem::remove_all(folder_);
    }
    void SetUp() override { Configure("\"Grid\""); }
    // Only the test backend, its default picture replaced.
    static void Configure(const std::string& picture) {
        std::ofstream(folder_ + "/dll.conf") << "test\n";
        std::ofstream(folder_ + "/test.conf") << "number_of_devices 1\nmode Gray\ndepth 8\nresolution 50.0\n"
                                              << "test-picture " << picture << "\nbr_x 80.0\nbr_y 100.0\n";
    }
    static inline std::string folder_;
};

TEST_F(SaneScannerTest, TheTestBackendScansItsGridAtTheResolutionAskedForAsGreyAtDepthOne) {
    auto scanner = MakeSaneScanner();
    ASSERT_TRUE(scanner->Available());
    const std::vector<ScanDevice> devices = scanner->Devices();
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_EQ(devices[0].name, "test:0");

    std::string error;
    const std::optional<ScannedImage> image = scanner->Acquire(200, &error);
    ASSERT_TRUE(image) << error;
    EXPECT_DOUBLE_EQ(image->resolution, 200.0);
    const std::vector<std::uint8_t>& dib = image->dib;
    ASSERT_GE(dib.size(), 48u);
    EXPECT_EQ(GetLE32(&dib[0]), 40u);
    EXPECT_EQ(GetLE16(&dib[14]), 1);  // one bit per pixel
    // 80 x 100 mm at 200 dpi.
    const int w = static_cast<std::int32_t>(GetLE32(&dib[4])), h = static_cast<std::int32_t>(GetLE32(&dib[8]));
    EXPECT_NEAR(w, 630, 1);
    EXPECT_NEAR(h, 787, 1);
    // A grid: both colours, and the colour changes along a row and down a column.
    int black = 0, changesAcross = 0, changesDown = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            black += Black(dib, x, y);
            if (x > 0 && Black(dib, x, y) != Black(dib, x - 1, y)) ++changesAcross;
            if (y > 0 && Black(dib, x, y) != Black(dib, x, y - 1)) ++changesDown;
        }
    EXPECT_GT(black, w * h / 8);
    EXPECT_LT(black, w * h * 7 / 8);
    EXPECT_GT(changesAcross, 2 * h);
    EXPECT_GT(changesDown, 2 * w);
}

TEST_F(SaneScannerTest, TheDefaultPictureIsSolidBlackAndAMissingDeviceIsReported) {
    Configure("\"Solid black\"");
    auto scanner = MakeSaneScanner();
    std::string error;
    std::optional<ScannedImage> image = scanner->Acquire(100, &error);
    ASSERT_TRUE(image) << error;
    EXPECT_TRUE(Black(image->dib, 0, 0));
    EXPECT_TRUE(Black(image->dib, 20, 30));

    scanner->SelectDevice("test:7");
    image = scanner->Acquire(100, &error);
    EXPECT_FALSE(image);
    EXPECT_NE(error.find("test:7"), std::string::npos) << error;
}

// Every message of the program is in Japanese, this one too.
TEST_F(SaneScannerTest, NoScannerAtAllIsSaidInJapanese) {
    std::ofstream(folder_ + "/dll.conf") << "";  // no backend at all
    auto scanner = MakeSaneScanner();
    ASSERT_TRUE(scanner->Available());
    EXPECT_TRUE(scanner->Devices().empty());
    std::string error;
    EXPECT_FALSE(scanner->Acquire(100, &error));
    EXPECT_EQ(error, "スキャナが見つかりません。");
}

TEST(PackMonoDib, RowsGoBottomUpPaddedWithWhiteAndGreyIsThresholdedAtHalf) {
    // Two rows of 10 pixels at depth 1: the top row's first and tenth black.
    const std::vector<std::uint8_t> bits = {0x80, 0x40 | 0x3F, 0x00, 0x00};
    const std::vector<std::uint8_t> dib = PackMonoDib(bits, 10, 2, 2, 1, 254.0);
    ASSERT_EQ(dib.size(), 48u + 2 * 4);
    EXPECT_EQ(GetLE32(&dib[24]), 10000u);  // 254 dpi in pixels per metre
    EXPECT_EQ(GetLE32(&dib[32]), 2u);
    EXPECT_EQ(dib[40], 255);  // white first
    EXPECT_EQ(dib[44], 0);
    EXPECT_TRUE(Black(dib, 0, 0));
    EXPECT_TRUE(Black(dib, 9, 0));
    EXPECT_FALSE(Black(dib, 1, 0));
    // The samples past the width are not kept.
    EXPECT_EQ(dib[48 + 4 + 1], 0x40);
    EXPECT_EQ(dib[48], 0);

    const std::vector<std::uint8_t> grey = {0, 127, 128, 255};
    const std::vector<std::uint8_t> g = PackMonoDib(grey, 4, 1, 4, 8, 0);
    EXPECT_TRUE(Black(g, 0, 0));
    EXPECT_TRUE(Black(g, 1, 0));
    EXPECT_FALSE(Black(g, 2, 0));
    EXPECT_FALSE(Black(g, 3, 0));
}

}  // namespace
}  // namespace tw::scan
