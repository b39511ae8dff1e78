// TIFF import: sample layouts in strips and in every tile layout tiffcp
// writes, decompression bombs against the memory budget, and damaged files.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "kit_test_util.h"
#include "platform/fileio/file.h"
#include "platform/rasterkit/rast_file.h"
#include "tool_runner.h"

using namespace kit_test;
using namespace tool_test;
using Pic = std::unique_ptr<TPicture, PictureDeleter>;

namespace {

std::string Fixture(const std::string& name) { return std::string(TW_TEST_DATA_DIR) + "/raster/import/" + name; }

TPicture* ImportPath(const std::string& path, int page = 0) {
    tw::PosixFile f(path, tw::PosixFile::ReadOnly);
    rastErrorNumber = 0;
    return rastImportImage(f, 0, page);
}

// The black and white pattern every layout encodes: speckle, with runs and
// whole black tiles so that the bit order, tile edges and uniform tiles all
// show.
std::vector<std::vector<bool>> Pattern(int w, int h) {
    std::mt19937 rng(8);
    std::vector<std::vector<bool>> black(h, std::vector<bool>(w));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) black[y][x] = (x < 40 && y < 34) || rng() % 3 == 0;
    return black;
}

struct Layout {
    const char* name;
    std::uint16_t photometric, bits, samples;
    std::uint16_t extra = 0;  // an EXTRASAMPLES entry for the last sample
    std::uint16_t planar = PLANARCONFIG_CONTIG;
};

// Sample values far from the middle grey, so that any reasonable rounding
// gives the pattern: dark values for black, light ones for white.
std::uint32_t Level(bool dark, int bits, std::mt19937& rng) {
    std::uint32_t max = (1u << bits) - 1;
    if (bits <= 2) return dark ? 0 : max;
    std::uint32_t span = max / 4;
    return dark ? rng() % span : max - rng() % span;
}

// Writes the pattern in layout with libtiff, in strips of 7 rows,
// uncompressed.
void WriteLayout(const std::string& path, const Layout& l, const std::vector<std::vector<bool>>& black) {
    int h = static_cast<int>(black.size()), w = static_cast<int>(black[0].size());
    TIFF* t = TIFFOpen(path.c_str(), "w");
    ASSERT_TRUE(t);
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, w);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, h);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, l.bits);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, l.samples);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, l.photometric);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, l.planar);
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 7);
    if (l.extra) {
        std::uint16_t e = l.extra;
        TIFFSetField(t, TIFFTAG_EXTRASAMPLES, 1, &e);
    }
    std::vector<std::uint16_t> map[3];
    if (l.photometric == PHOTOMETRIC_PALETTE) {
        // Even entries dark, odd ones light; 16-bit values.
        for (auto& m : map) m.resize(1u << l.bits);
        for (std::size_t i = 0; i < map[0].size(); ++i) {
            map[0][i] = i % 2 ? 60000 : 5000;
            map[1][i] = i % 2 ? 65535 : 0;
            map[2][i] = i % 2 ? 50000 : 9000;
        }
        TIFFSetField(t, TIFFTAG_COLORMAP, map[0].data(), map[1].data(), map[2].data());
    }
    std::mt19937 rng(13);
    int planes = l.planar == PLANARCONFIG_SEPARATE ? l.samples : 1;
    int perRow = l.planar == PLANARCONFIG_SEPARATE ? 1 : l.samples;
    std::vector<std::uint8_t> row(static_cast<std::size_t>(w) * perRow * l.bits / 8 + 8);
    for (int plane = 0; plane < planes; ++plane) {
        for (int y = 0; y < h; ++y) {
            std::fill(row.begin(), row.end(), 0);
            for (int x = 0; x < w; ++x) {
                for (int k = 0; k < perRow; ++k) {
                    int sample = planes > 1 ? plane : k;
                    bool b = black[y][x];
                    std::uint32_t v;
                    if (l.photometric == PHOTOMETRIC_PALETTE) {
                        v = (rng() % (1u << (l.bits - 1))) * 2 + (b ? 0 : 1);
                    } else if (l.photometric == PHOTOMETRIC_SEPARATED) {
                        v = sample == 3 ? (b ? 255 : 0) : Level(true, 8, rng);  // ink: only K matters
                    } else if (l.extra && sample == l.samples - 1) {
                        v = Level(false, l.bits, rng);  // opaque
                    } else {
                        bool dark = l.photometric == PHOTOMETRIC_MINISWHITE ? !b : b;
                        v = Level(dark, l.bits, rng);
                    }
                    std::uint64_t i = static_cast<std::uint64_t>(x) * perRow + k;
                    if (l.bits == 16) {
                        std::uint16_t s = static_cast<std::uint16_t>(v);
                        std::memcpy(&row[2 * i], &s, 2);
                    } else if (l.bits == 8) {
                        row[i] = static_cast<std::uint8_t>(v);
                    } else {
                        std::uint64_t at = i * l.bits;
                        row[at / 8] |= static_cast<std::uint8_t>(v << (8 - l.bits - at % 8));
                    }
                }
            }
            ASSERT_GE(TIFFWriteScanline(t, row.data(), y, static_cast<std::uint16_t>(plane)), 0);
        }
    }
    TIFFClose(t);
}

std::string Mismatch(const TPicture* p, const std::vector<std::vector<bool>>& black) {
    int h = static_cast<int>(black.size()), w = static_cast<int>(black[0].size());
    if (p->rows != h || p->columns != w) return "size " + std::to_string(p->columns) + "x" + std::to_string(p->rows);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (TPicturePixelIsBlack(p, x, y) != black[y][x])
                return "pixel " + std::to_string(x) + "," + std::to_string(y);
    return PaddingIsWhite(p) ? "" : "padding";
}

const Layout kLayouts[] = {
    {"bilevel min-is-white", PHOTOMETRIC_MINISWHITE, 1, 1},
    {"bilevel min-is-black", PHOTOMETRIC_MINISBLACK, 1, 1},
    {"grey 2-bit", PHOTOMETRIC_MINISBLACK, 2, 1},
    {"grey 4-bit min-is-white", PHOTOMETRIC_MINISWHITE, 4, 1},
    {"grey 8-bit", PHOTOMETRIC_MINISBLACK, 8, 1},
    {"grey 16-bit", PHOTOMETRIC_MINISBLACK, 16, 1},
    {"grey and alpha", PHOTOMETRIC_MINISBLACK, 8, 2, EXTRASAMPLE_UNASSALPHA},
    {"rgb 8-bit", PHOTOMETRIC_RGB, 8, 3},
    {"rgb 16-bit", PHOTOMETRIC_RGB, 16, 3},
    {"rgba", PHOTOMETRIC_RGB, 8, 4, EXTRASAMPLE_ASSOCALPHA},
    {"palette 4-bit", PHOTOMETRIC_PALETTE, 4, 1},
    {"palette 8-bit", PHOTOMETRIC_PALETTE, 8, 1},
    {"cmyk", PHOTOMETRIC_SEPARATED, 8, 4},
    {"rgb planes", PHOTOMETRIC_RGB, 8, 3, 0, PLANARCONFIG_SEPARATE},
};

}  // namespace

TEST(TiffImport, EveryLayoutInStripsAndInEveryTileLayoutGivesThePattern) {
    if (!HaveTool("tiffcp")) GTEST_SKIP() << "tiffcp missing";
    ScratchDir dir;
    auto black = Pattern(83, 70);
    struct Tiling {
        int w, l;
    };
    const Tiling tilings[] = {{16, 16}, {32, 32}, {64, 64}, {16, 48}, {128, 16}, {256, 256}};
    for (const Layout& l : kLayouts) {
        std::string striped = dir.File("striped.tif");
        WriteLayout(striped, l, black);
        Pic s(ImportPath(striped));
        ASSERT_TRUE(s) << l.name << " error " << rastErrorNumber;
        EXPECT_EQ(rastErrorNumber, 0) << l.name;
        EXPECT_EQ(Mismatch(s.get(), black), "") << l.name << " in strips";
        // Codings other than none for the first layout only: each codec
        // decodes a tile the same way whatever the samples.
        std::vector<const char*> codings = {"none"};
        if (&l == &kLayouts[0]) codings.insert(codings.end(), {"packbits", "lzw", "g4"});
        for (const Tiling& t : tilings)
            for (const char* c : codings) {
                std::string tiled = dir.File("tiled.tif");
                ToolResult r = RunTool({"tiffcp", "-c", c, "-t", "-w", std::to_string(t.w), "-l", std::to_string(t.l),
                                        striped, tiled},
                                       dir.path());
                ASSERT_EQ(r.status, 0) << r.err;
                Pic p(ImportPath(tiled));
                std::string what = std::string(l.name) + " tiles " + std::to_string(t.w) + "x" + std::to_string(t.l) +
                                   " " + c;
                ASSERT_TRUE(p) << what << " error " << rastErrorNumber;
                EXPECT_EQ(rastErrorNumber, 0) << what;
                EXPECT_EQ(Mismatch(p.get(), black), "") << what;
            }
    }
}

TEST(TiffImport, YCbCrJpegAndOrientation) {
    if (!HaveTool("tiffcp")) GTEST_SKIP() << "tiffcp missing";
    ScratchDir dir;
    // JPEG is lossy: blocks of 16 x 16, each black or white.
    std::vector<std::vector<bool>> blocks(64, std::vector<bool>(96));
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 96; ++x) blocks[y][x] = ((x / 16) * 7 + (y / 16) * 3) % 5 < 2;
    std::string rgb = dir.File("rgb.tif");
    WriteLayout(rgb, {"rgb", PHOTOMETRIC_RGB, 8, 3}, blocks);
    for (std::vector<std::string> tiling : {std::vector<std::string>{"-r", "16"}, {"-t", "-w", "32", "-l", "16"}}) {
        std::string jpeg = dir.File("jpeg.tif");
        std::vector<std::string> args = {"tiffcp", "-c", "jpeg:95"};
        args.insert(args.end(), tiling.begin(), tiling.end());
        args.insert(args.end(), {rgb, jpeg});
        ASSERT_EQ(RunTool(args, dir.path()).status, 0);
        Pic p(ImportPath(jpeg));
        ASSERT_TRUE(p) << rastErrorNumber;
        EXPECT_EQ(rastErrorNumber, 0);
        EXPECT_EQ(Mismatch(p.get(), blocks), "") << tiling.size();
    }

    // A page stored bottom-up and right to left is turned upright.
    auto black = Pattern(45, 37);
    std::vector<std::vector<bool>> stored(37, std::vector<bool>(45));
    for (int y = 0; y < 37; ++y)
        for (int x = 0; x < 45; ++x) stored[36 - y][44 - x] = black[y][x];
    for (std::uint16_t bits : {1, 8}) {
        std::string path = dir.File("turned.tif");
        WriteLayout(path, {"grey", PHOTOMETRIC_MINISBLACK, bits, 1}, stored);
        TIFF* t = TIFFOpen(path.c_str(), "r+");
        ASSERT_TRUE(t);
        TIFFSetField(t, TIFFTAG_ORIENTATION, ORIENTATION_BOTRIGHT);
        TIFFRewriteDirectory(t);
        TIFFClose(t);
        Pic p(ImportPath(path));
        ASSERT_TRUE(p);
        EXPECT_EQ(Mismatch(p.get(), black), "") << bits;
    }
}

TEST(TiffImport, DecompressionBombsFailWithOutOfMemoryAtOnce) {
    // A 138-byte 8-bit grey file of 2^30 x 8 pixels, a 138-byte G4 file of
    // 1 x 2,000,000,000: each would need gigabytes as a picture.
    for (const char* name : {"grey_bomb.tif", "g4_tall.tif"}) {
        long before = rastMemoryInUse();
        auto start = std::chrono::steady_clock::now();
        Pic p(ImportPath(Fixture(name)));
        EXPECT_EQ(p, nullptr) << name;
        EXPECT_EQ(rastErrorNumber, RAST_ERR_NO_MEMORY) << name;
        EXPECT_EQ(rastMemoryInUse(), before) << name;
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2)) << name;
    }

    // A picture is refused when it could come to need more than the budget,
    // before anything is allocated; within the budget it is read.
    ScratchDir dir;
    std::string path = dir.File("plain.tif");
    WriteLayout(path, kLayouts[0], Pattern(300, 200));
    rast_file_testing::SetImportMemoryBudget(8000);
    Pic refused(ImportPath(path));
    EXPECT_EQ(refused, nullptr);
    EXPECT_EQ(rastErrorNumber, RAST_ERR_NO_MEMORY);
    rast_file_testing::SetImportMemoryBudget(200000);
    Pic read(ImportPath(path));
    EXPECT_NE(read, nullptr);
    rast_file_testing::SetImportMemoryBudget(std::uint64_t(1) << 31);
}

TEST(TiffImport, AnAllBlackPageKeepsNoTileBuffers) {
    // 16384 x 16384 all black in 4 KB of G4 (built like the 65536 x 65536
    // page of 16.5 KB that took 547 MB): 32 MB if each tile kept a buffer,
    // its directory (1 MB) when uniform tiles are sentinels.
    rastResetMemoryPeak();
    long before = rastMemoryInUse();
    Pic p(ImportPath(Fixture("g4_black_16384.tif")));
    ASSERT_TRUE(p) << rastErrorNumber;
    EXPECT_EQ(rastErrorNumber, 0);
    EXPECT_LT(rastMemoryPeak() - before, 2l << 20);
    EXPECT_TRUE(TileWordIsBlack(TPictureWord(p.get(), 0, 0)));
    EXPECT_TRUE(TileWordIsBlack(TPictureWord(p.get(), 511, 511)));
    EXPECT_TRUE(TPicturePixelIsBlack(p.get(), 16383, 16383));
}

TEST(TiffImport, DamagedDataGivesThePartReadWithError11AndAnUnknownCodingError10) {
    Pic whole(ImportPath(Fixture("drawing.tif")));
    ASSERT_TRUE(whole);
    ASSERT_EQ(rastErrorNumber, 0);
    struct Case {
        const char* file;
        int rowsKept;  // rows of drawing.tif read before the damage, -1 when another picture
    };
    const Case cases[] = {
        {"strip_past_end.tif", 16}, {"strip_truncated.tif", 16}, {"lzw_noise.tif", -1},
        {"jpeg_noise.tif", -1},     {"g4_cut.tif", -1},
    };
    for (const Case& c : cases) {
        Pic p(ImportPath(Fixture(c.file)));
        ASSERT_TRUE(p) << c.file;
        EXPECT_EQ(rastErrorNumber, RAST_ERR_BAD_FILE) << c.file;
        EXPECT_TRUE(PaddingIsWhite(p.get())) << c.file;
        if (c.rowsKept < 0) continue;
        for (int y = 0; y < p->rows; ++y)
            for (int x = 0; x < p->columns; ++x)
                ASSERT_EQ(TPicturePixelIsBlack(p.get(), x, y), y < c.rowsKept && TPicturePixelIsBlack(whole.get(), x, y))
                    << c.file << " " << x << "," << y;
    }
    Pic unknown(ImportPath(Fixture("unknown_compression.tif")));
    EXPECT_EQ(unknown, nullptr);
    EXPECT_EQ(rastErrorNumber, RAST_ERR_NOT_AVAILABLE);
}
