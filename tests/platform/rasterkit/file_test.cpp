#include <gtest/gtest.h>
#include <tiffio.h>

#include <memory>
#include <numbers>
#include <random>

#include "kit_test_util.h"
#include "platform/fileio/file.h"
#include "platform/rasterkit/rast_file.h"
#include "tool_runner.h"

using namespace kit_test;
using namespace tool_test;
using Pic = std::unique_ptr<TPicture, PictureDeleter>;

namespace {

// A drawing-like picture: lines, a circle, a filled block and speckles,
// crossing tile edges and reaching the last column.
TPicture* Drawing(int rows, int cols) {
    TPicture* p = AllocTPicture(rows, cols);
    p->rowDpi = 300;
    p->columnDpi = 200;
    RastGC* gc = rastAllocGC();
    gLine a{0, 0, cols - 1.0, rows - 1.0}, b{3, rows - 2.0, cols - 1.0, 5};
    rastLine(p, &a, gc);
    rastSetGCLineWidth(gc, 3);
    rastLine(p, &b, gc);
    gCirc c{cols / 2.0, rows / 2.0, rows / 3.0};
    rastDrawCircle(p, &c, gc);
    FillRectangleTPicture(p, 5, 7, 40, 50, 1);
    std::mt19937 rng(3);
    for (int i = 0; i < 200; ++i) DrawSpanTPicture(p, rng() % rows, rng() % cols, rng() % cols, 1);
    rastFreeGC(gc);
    return p;
}

// Writes a picture with libtiff directly (not through the kit): the given
// photometric and bits as the TIFF defines them.
void WriteWithLibtiff(const std::string& path, const TPicture* p, int photometric) {
    TIFF* t = TIFFOpen(path.c_str(), "w");
    ASSERT_TRUE(t);
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, p->columns);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, p->rows);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, photometric);
    TIFFSetField(t, TIFFTAG_XRESOLUTION, 200.0f);
    TIFFSetField(t, TIFFTAG_YRESOLUTION, 300.0f);
    TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 17);
    std::vector<std::uint8_t> row((p->columns + 7) / 8);
    for (int y = 0; y < p->rows; ++y) {
        std::fill(row.begin(), row.end(), 0);
        for (int x = 0; x < p->columns; ++x) {
            bool black = TPicturePixelIsBlack(p, x, y);
            bool one = photometric == PHOTOMETRIC_MINISWHITE ? black : !black;
            if (one) row[x / 8] |= 0x80 >> (x % 8);
        }
        ASSERT_GE(TIFFWriteScanline(t, row.data(), y, 0), 0);
    }
    TIFFClose(t);
}

TPicture* ImportPath(const std::string& path, int format = 0, int page = 0, RastFileInfo** info = nullptr) {
    tw::PosixFile f(path, tw::PosixFile::ReadOnly);
    return rastImportImage(f, format, page, nullptr, info);
}

bool ExportPath(const std::string& path, const TPicture* p, int format, const RastFileInfo* info = nullptr) {
    tw::PosixFile f(path, tw::PosixFile::CreateTruncate);
    return rastExportImage(f, p, format, info) == 1;
}

TPicture* ImportBytes(const std::vector<std::uint8_t>& bytes, int format = 0) {
    tw::MemoryFile f(bytes);
    return rastImportImage(f, format);
}

}  // namespace

TEST(KitFile, TiffVariantsWrittenByTiffcpReadBackPixelIdentical) {
    if (!HaveTool("tiffcp")) GTEST_SKIP() << "tiffcp missing";
    ScratchDir dir;
    Pic src(Drawing(150, 203));
    for (int photometric : {PHOTOMETRIC_MINISWHITE, PHOTOMETRIC_MINISBLACK}) {
        std::string base = dir.File("base.tif");
        WriteWithLibtiff(base, src.get(), photometric);
        for (const char* compression : {"none", "packbits", "g3:1d", "g3:2d", "g4"}) {
            for (const char* fill : {"msb2lsb", "lsb2msb"}) {
                std::string out = dir.File("variant.tif");
                ToolResult r = RunTool({"tiffcp", "-c", compression, "-f", fill, base, out}, dir.path());
                ASSERT_EQ(r.status, 0) << r.err;
                RastFileInfo* info = nullptr;
                rastErrorNumber = 0;
                Pic got(ImportPath(out, 0, 0, &info));
                ASSERT_TRUE(got) << compression << " " << fill << " error " << rastErrorNumber;
                EXPECT_EQ(rastErrorNumber, 0);
                EXPECT_EQ(CountDifferences(got.get(), src.get()), 0) << compression << " " << fill << " " << photometric;
                EXPECT_EQ(got->rowDpi, 300);
                EXPECT_EQ(got->columnDpi, 200);
                EXPECT_TRUE(PaddingIsWhite(got.get()));
                EXPECT_EQ(info->photometric, photometric);
                EXPECT_EQ(info->fillOrder, std::string(fill) == "lsb2msb" ? 2 : 1);
                rastFreeFileInfo(info);
            }
        }
    }
}

TEST(KitFile, ExportedTiffIsReadByLibtiffToolsAndKeepsTheSourceCompression) {
    ScratchDir dir;
    Pic src(Drawing(100, 77));
    std::string path = dir.File("out.tif");
    ASSERT_TRUE(ExportPath(path, src.get(), RAST_FMT_TIFF));
    if (HaveTool("tiffinfo")) {
        ToolResult r = RunTool({"tiffinfo", "-D", path}, dir.path());
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        EXPECT_NE(r.out.find("CCITT Group 4"), std::string::npos) << r.out;
    }
    RastFileInfo* info = nullptr;
    Pic back(ImportPath(path, RAST_FMT_TIFF, 0, &info));
    ASSERT_TRUE(back);
    EXPECT_EQ(CountDifferences(back.get(), src.get()), 0);
    EXPECT_EQ(info->compression, COMPRESSION_CCITTFAX4);

    // The tags of the file read go to the next export.
    info->compression = COMPRESSION_PACKBITS;
    info->photometric = PHOTOMETRIC_MINISBLACK;
    std::string again = dir.File("again.tif");
    ASSERT_TRUE(ExportPath(again, back.get(), RAST_FMT_TIFF, info));
    rastFreeFileInfo(info);
    info = nullptr;
    Pic third(ImportPath(again, 0, 0, &info));
    EXPECT_EQ(info->compression, COMPRESSION_PACKBITS);
    EXPECT_EQ(info->photometric, PHOTOMETRIC_MINISBLACK);
    EXPECT_EQ(CountDifferences(third.get(), src.get()), 0);
    rastFreeFileInfo(info);
}

TEST(KitFile, MultiPageFilesGiveTheChosenPage) {
    if (!HaveTool("tiffcp")) GTEST_SKIP() << "tiffcp missing";
    ScratchDir dir;
    Pic one(Drawing(60, 70)), two(AllocTPicture(40, 90));
    FillRectangleTPicture(two.get(), 10, 10, 20, 20, 1);
    ASSERT_TRUE(ExportPath(dir.File("a.tif"), one.get(), RAST_FMT_TIFF));
    ASSERT_TRUE(ExportPath(dir.File("b.tif"), two.get(), RAST_FMT_TIFF));
    std::string both = dir.File("both.tif");
    ASSERT_EQ(RunTool({"tiffcp", dir.File("a.tif"), dir.File("b.tif"), both}, dir.path()).status, 0);
    tw::PosixFile f(both, tw::PosixFile::ReadOnly);
    EXPECT_EQ(rastCountImagePages(f), 2);
    RastFileInfo* info = nullptr;
    Pic second(ImportPath(both, 0, 1, &info));
    ASSERT_TRUE(second);
    EXPECT_EQ(CountDifferences(second.get(), two.get()), 0);
    EXPECT_EQ(info->page, 1);
    EXPECT_EQ(info->pageCount, 2);
    rastFreeFileInfo(info);
    EXPECT_EQ(ImportPath(both, 0, 2), nullptr);
    EXPECT_EQ(rastErrorNumber, RAST_ERR_RANGE);
}

TEST(KitFile, GreyImagesAreThresholdedAtTheMiddleGrey) {
    ScratchDir dir;
    std::string path = dir.File("grey.tif");
    TIFF* t = TIFFOpen(path.c_str(), "w");
    ASSERT_TRUE(t);
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, 256);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, 3);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    std::vector<std::uint8_t> row(256);
    for (int x = 0; x < 256; ++x) row[x] = static_cast<std::uint8_t>(x);
    for (int y = 0; y < 3; ++y) TIFFWriteScanline(t, row.data(), y, 0);
    TIFFClose(t);
    Pic p(ImportPath(path));
    ASSERT_TRUE(p);
    for (int x = 0; x < 256; ++x) EXPECT_EQ(TPicturePixelIsBlack(p.get(), x, 1), x < 128) << x;
}

TEST(KitFile, BmpRoundTripAndAHandMadeTopDownFile) {
    ScratchDir dir;
    Pic src(Drawing(45, 70));
    std::string path = dir.File("a.bmp");
    ASSERT_TRUE(ExportPath(path, src.get(), RAST_FMT_BMP));
    Pic back(ImportPath(path));
    ASSERT_TRUE(back);
    EXPECT_EQ(CountDifferences(back.get(), src.get()), 0);
    EXPECT_NEAR(back->rowDpi, 300, 0.01);

    // 3 x 2, top-down (negative height), palette entry 0 black: bit 0 is black.
    std::vector<std::uint8_t> bmp(62 + 8, 0);
    bmp[0] = 'B';
    bmp[1] = 'M';
    tw::PutLE32(&bmp[2], 70);
    tw::PutLE32(&bmp[10], 62);
    tw::PutLE32(&bmp[14], 40);
    tw::PutLE32(&bmp[18], 3);
    tw::PutLE32(&bmp[22], static_cast<std::uint32_t>(-2));
    tw::PutLE16(&bmp[26], 1);
    tw::PutLE16(&bmp[28], 1);
    bmp[58] = bmp[59] = bmp[60] = 0xFF;  // entry 1 white
    bmp[62] = 0x40;                      // top row: pixel 1 white, 0 and 2 black
    bmp[66] = 0xE0;                      // bottom row: all white
    Pic hand(ImportBytes(bmp));
    ASSERT_TRUE(hand);
    EXPECT_EQ(ToArt(hand.get()), (std::vector<std::string>{"#.#", "..."}));
}

TEST(KitFile, UnsupportedFormatsAndBadArguments) {
    std::vector<std::uint8_t> pcx(200, 0);
    pcx[0] = 0x0A;
    rastErrorNumber = 0;
    EXPECT_EQ(ImportBytes(pcx), nullptr);
    EXPECT_EQ(rastErrorNumber, RAST_ERR_NOT_AVAILABLE);
    for (int format : {7, 3, 13, 25, 31, 32, 33, 34, 2}) {
        EXPECT_EQ(ImportBytes(pcx, format), nullptr);
        EXPECT_EQ(rastErrorNumber, RAST_ERR_NOT_AVAILABLE) << format;
    }
    EXPECT_EQ(ImportBytes(pcx, 35), nullptr);
    EXPECT_EQ(rastErrorNumber, RAST_ERR_MODE);
    Pic p(AllocTPicture(10, 10));
    tw::MemoryFile out;
    EXPECT_EQ(rastExportImage(out, p.get(), RAST_FMT_CIT), 0);
    EXPECT_EQ(rastErrorNumber, RAST_ERR_NOT_AVAILABLE);
    EXPECT_EQ(out.GetLength(), 0);
    EXPECT_EQ(rastExportImage(out, nullptr, RAST_FMT_TIFF), 0);
    EXPECT_EQ(rastErrorNumber, RAST_ERR_NO_IMAGE);
}

TEST(KitFile, DamagedFilesFailWithTheKitsErrorAndNeverCrash) {
    Pic src(Drawing(120, 150));
    tw::MemoryFile good;
    ASSERT_EQ(rastExportImage(good, src.get(), RAST_FMT_TIFF), 1);
    const std::vector<std::uint8_t>& bytes = good.Bytes();

    // A truncated file: a failure, the part read with error 11, or (when
    // only unused bytes were cut) the whole picture.
    for (std::size_t cut : {std::size_t(4), std::size_t(20), bytes.size() / 2, bytes.size() - 10}) {
        std::vector<std::uint8_t> part(bytes.begin(), bytes.begin() + cut);
        rastErrorNumber = 0;
        Pic got(ImportBytes(part));
        if (!got) {
            EXPECT_NE(rastErrorNumber, 0) << cut;
        } else if (rastErrorNumber == 0) {
            EXPECT_EQ(CountDifferences(got.get(), src.get()), 0) << cut;
        } else {
            EXPECT_EQ(rastErrorNumber, RAST_ERR_BAD_FILE) << cut;
        }
    }
    // Every byte of the header and directory flipped in turn.
    std::mt19937 rng(5);
    for (int i = 0; i < 400; ++i) {
        std::vector<std::uint8_t> bad = bytes;
        std::size_t at = rng() % bad.size();
        bad[at] ^= static_cast<std::uint8_t>(1 + rng() % 255);
        Pic got(ImportBytes(bad));
        if (got) {
            EXPECT_TRUE(PaddingIsWhite(got.get()));
        }
    }
    // A directory declaring a huge image.
    Pic small(AllocTPicture(8, 8));
    tw::MemoryFile f;
    ASSERT_EQ(rastExportImage(f, small.get(), RAST_FMT_TIFF), 1);
    std::vector<std::uint8_t> huge = f.Bytes();
    std::uint32_t dir = tw::GetLE32(&huge[4]);
    std::uint16_t n = tw::GetLE16(&huge[dir]);
    for (std::uint16_t k = 0; k < n; ++k) {
        std::uint8_t* e = &huge[dir + 2 + 12 * k];
        std::uint16_t tag = tw::GetLE16(e);
        if (tag == 256 || tag == 257) {
            tw::PutLE16(e + 2, 4);
            tw::PutLE32(e + 8, 3000000000u);
        }
    }
    EXPECT_EQ(ImportBytes(huge), nullptr);
    EXPECT_NE(rastErrorNumber, 0);

    // BMP whose pixel data lies beyond the file.
    tw::MemoryFile bmp;
    ASSERT_EQ(rastExportImage(bmp, src.get(), RAST_FMT_BMP), 1);
    std::vector<std::uint8_t> shortBmp(bmp.Bytes().begin(), bmp.Bytes().begin() + 500);
    EXPECT_EQ(ImportBytes(shortBmp), nullptr);
    EXPECT_EQ(rastErrorNumber, RAST_ERR_BAD_FILE);
}

TEST(KitFile, ResampledImportReaderCallbackAndWindowExport) {
    ScratchDir dir;
    Pic src(AllocTPicture(50, 40));  // 300 dpi down, 200 dpi across
    src->rowDpi = 300;
    src->columnDpi = 200;
    FillRectangleTPicture(src.get(), 10, 10, 19, 19, 1);
    std::string path = dir.File("r.tif");
    ASSERT_TRUE(ExportPath(path, src.get(), RAST_FMT_TIFF));
    tw::PosixFile f(path, tw::PosixFile::ReadOnly);
    RastReaderCallback cb = nullptr;
    Pic p(rastImportImageResampled(f, 0, 600, 400, 0, &cb));
    ASSERT_TRUE(p);
    EXPECT_EQ(p->rows, 100);
    EXPECT_EQ(p->columns, 80);
    EXPECT_EQ(p->rowDpi, 600);
    EXPECT_EQ(CountBlack(p.get()), 400);
    ASSERT_TRUE(cb);
    const char* name = nullptr;
    cb(0, &name);
    EXPECT_EQ(std::string(name), path);

    tw::MemoryFile w;
    gExtents window{5, 8, 25, 12};
    ASSERT_EQ(rastExportImageWindow(w, src.get(), RAST_FMT_TIFF, nullptr, nullptr, nullptr, &window), 1);
    tw::MemoryFile r(w.Bytes());
    Pic part(rastImportImage(r, 0));
    ASSERT_TRUE(part);
    EXPECT_EQ(part->columns, 21);
    EXPECT_EQ(part->rows, 5);
    EXPECT_EQ(ToArt(part.get())[0], ".....................");
    EXPECT_EQ(ToArt(part.get())[2], ".....##########......");
}
