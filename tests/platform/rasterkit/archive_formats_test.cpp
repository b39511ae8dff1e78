// CALS, raw G3 and G4, and PCX: round trips, hand-made golden bytes, files of
// ImageMagick read and ours read by ImageMagick, orientation and resolution
// of CALS headers, detection, and damaged or oversized files.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <random>
#include <string>

#include "kit_test_util.h"
#include "platform/fileio/file.h"
#include "platform/rasterkit/internal/fax.h"
#include "platform/rasterkit/rast_file.h"
#include "tool_runner.h"

using namespace kit_test;
using namespace tool_test;
using Pic = std::unique_ptr<TPicture, PictureDeleter>;

namespace {

// A drawing with a frame on the picture's edges, lines, a circle and
// speckles; the frame makes the width of a raw fax stream unambiguous.
TPicture* Sheet(int rows, int cols, double dpi) {
    TPicture* p = AllocTPicture(rows, cols);
    p->rowDpi = p->columnDpi = static_cast<float>(dpi);
    FillRectangleTPicture(p, 0, 0, cols - 1, 2, 1);
    FillRectangleTPicture(p, 0, rows - 3, cols - 1, rows - 1, 1);
    FillRectangleTPicture(p, 0, 0, 2, rows - 1, 1);
    FillRectangleTPicture(p, cols - 3, 0, cols - 1, rows - 1, 1);
    RastGC* gc = rastAllocGC();
    gLine a{0, 0, cols - 1.0, rows - 1.0};
    rastLine(p, &a, gc);
    rastSetGCLineWidth(gc, 5);
    gCirc c{cols / 2.0, rows / 2.0, rows / 3.0};
    rastDrawCircle(p, &c, gc);
    std::mt19937 rng(7);
    for (int i = 0; i < 300; ++i) {
        int y = static_cast<int>(rng() % rows), x = static_cast<int>(rng() % cols);
        DrawSpanTPicture(p, y, x, std::min(cols - 1, x + static_cast<int>(rng() % 40)), 1);
    }
    rastFreeGC(gc);
    return p;
}

// Pixels that differ, word by word (fast enough for an A0 sheet).
long Differences(const TPicture* a, const TPicture* b) {
    if (a->rows != b->rows || a->columns != b->columns) return -1;
    long n = 0;
    for (std::uint32_t r = 0; r < a->tileRows; ++r)
        for (std::uint32_t c = 0; c < a->tileColumns; ++c) {
            std::uint32_t wa = TPictureWord(a, r, c), wb = TPictureWord(b, r, c);
            for (int y = 0; y < 32; ++y) {
                auto word = [&](const TPicture* p, std::uint32_t w) {
                    return TileWordIsWhite(w) ? 0u : TileWordIsBlack(w) ? 0xFFFFFFFFu : TPictureTile(p, w)[y];
                };
                n += __builtin_popcount(word(a, wa) ^ word(b, wb));
            }
        }
    return n;
}

TPicture* ImportPath(const std::string& path, int format = 0, RastFileInfo** info = nullptr) {
    tw::PosixFile f(path, tw::PosixFile::ReadOnly);
    return rastImportImage(f, format, 0, nullptr, info);
}

bool ExportPath(const std::string& path, const TPicture* p, int format) {
    tw::PosixFile f(path, tw::PosixFile::CreateTruncate);
    return rastExportImage(f, p, format) == 1;
}

std::vector<std::uint8_t> ExportBytes(const TPicture* p, int format) {
    tw::MemoryFile f;
    EXPECT_EQ(rastExportImage(f, p, format), 1) << format;
    return f.Bytes();
}

TPicture* ImportBytes(const std::vector<std::uint8_t>& bytes, int format = 0) {
    tw::MemoryFile f(bytes);
    return rastImportImage(f, format);
}

void WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                 static_cast<std::streamsize>(bytes.size()));
}

// A plain PBM (P4) of the picture: the source ImageMagick compares with.
void WritePbm(const std::string& path, const TPicture* p) {
    std::string out = "P4\n" + std::to_string(p->columns) + " " + std::to_string(p->rows) + "\n";
    std::size_t rowBytes = (static_cast<std::size_t>(p->columns) + 7) / 8;
    for (int y = 0; y < p->rows; ++y) {
        std::string row(rowBytes, '\0');
        for (int x = 0; x < p->columns; ++x)
            if (TPicturePixelIsBlack(p, x, y)) row[x / 8] = static_cast<char>(row[x / 8] | (0x80 >> (x % 8)));
        out += row;
    }
    std::ofstream(path, std::ios::binary) << out;
}

// Bytes from a string of '0' and '1' (spaces ignored), zero-padded.
std::vector<std::uint8_t> Bits(const std::string& s) {
    std::vector<std::uint8_t> out;
    int n = 0;
    for (char c : s) {
        if (c == ' ') continue;
        if (n % 8 == 0) out.push_back(0);
        if (c == '1') out.back() |= static_cast<std::uint8_t>(0x80 >> (n % 8));
        ++n;
    }
    return out;
}

// A CALS header of the given records (each padded to 128 bytes, 16 records).
std::vector<std::uint8_t> CalsHeader(const std::vector<std::string>& records) {
    std::vector<std::uint8_t> h(2048, ' ');
    for (std::size_t i = 0; i < records.size(); ++i) std::memcpy(&h[i * 128], records[i].data(), records[i].size());
    return h;
}

// The G4 stream of a picture, as the kit's CALS writer codes it.
std::vector<std::uint8_t> G4Stream(const TPicture* p) {
    std::vector<std::uint8_t> cals = ExportBytes(p, RAST_FMT_CALS_G4);
    return {cals.begin() + 2048, cals.end()};
}

}  // namespace

TEST(KitArchiveFormats, RoundTripsArePixelExact) {
    struct Case {
        int rows, cols;
        double dpi;
    };
    // Odd widths of 1 to 3 rows, a drawing, and an A0 sheet at 400 dpi. Raw
    // fax streams carry no width: they are read back at standard widths.
    const Case cases[] = {{1, 37, 200}, {2, 37, 300}, {3, 1, 400}, {150, 203, 200}, {18724, 13244, 400}};
    for (const Case& c : cases) {
        Pic src(Sheet(c.rows, c.cols, c.dpi));
        for (int format : {RAST_FMT_CALS_G4, RAST_FMT_PCX}) {
            std::vector<std::uint8_t> bytes = ExportBytes(src.get(), format);
            rastErrorNumber = 0;
            Pic back(ImportBytes(bytes));
            ASSERT_TRUE(back) << format << " " << c.cols << " error " << rastErrorNumber;
            EXPECT_EQ(rastErrorNumber, 0);
            EXPECT_EQ(Differences(back.get(), src.get()), 0) << format << " " << c.cols;
            EXPECT_EQ(back->columnDpi, c.dpi);
            EXPECT_EQ(back->rowDpi, c.dpi);
            EXPECT_TRUE(PaddingIsWhite(back.get()));
        }
    }
    ScratchDir dir;
    for (int rows : {1, 2, 3, 18724}) {
        const int cols = rows < 100 ? 1728 : 13244;
        Pic src(Sheet(rows, cols, 400));
        for (int format : {RAST_FMT_G3, RAST_FMT_G4}) {
            std::string path = dir.File(format == RAST_FMT_G3 ? "x.g3" : "x.G4");
            ASSERT_TRUE(ExportPath(path, src.get(), format));
            RastFileInfo* info = nullptr;
            rastErrorNumber = 0;
            Pic back(ImportPath(path, 0, &info));
            ASSERT_TRUE(back) << format << " " << rows << " error " << rastErrorNumber;
            EXPECT_EQ(rastErrorNumber, 0);
            EXPECT_EQ(Differences(back.get(), src.get()), 0) << format << " " << rows;
            EXPECT_EQ(info->format, format);
            rastFreeFileInfo(info);
        }
    }
}

TEST(KitArchiveFormats, FaxCoderRoundTripsAtAnyWidth) {
    // The coder itself, at widths no raw file could be read back at.
    std::mt19937 rng(11);
    for (std::uint32_t width : {1u, 7u, 37u, 64u, 65u, 200u, 3000u}) {
        for (rastkit::FaxCoding coding : {rastkit::FaxCoding::G3_1D, rastkit::FaxCoding::G4}) {
            const int rows = 5;
            std::vector<std::vector<std::uint8_t>> src(rows, std::vector<std::uint8_t>(rastkit::FaxEncoder::RowBytes(width)));
            for (auto& row : src) {
                for (std::size_t i = 0; i < (width + 7) / 8; ++i) row[i] = static_cast<std::uint8_t>(rng());
                if (width & 7) row[(width - 1) / 8] &= static_cast<std::uint8_t>(0xFF00 >> (width & 7));
            }
            src[2].assign(src[2].size(), 0);  // a white row among noise
            tw::MemoryFile f;
            rastkit::FaxEncoder enc(f, width, coding);
            for (auto& row : src) enc.Row(row.data());
            enc.Finish();
            rastkit::FaxDecoder dec(f, 0, f.GetLength(), width, coding);
            std::vector<std::uint8_t> got(rastkit::FaxEncoder::RowBytes(width));
            for (int y = 0; y < rows; ++y) {
                ASSERT_EQ(dec.Next(got.data()), rastkit::FaxDecoder::kRow) << width << " row " << y;
                EXPECT_EQ(0, std::memcmp(got.data(), src[y].data(), (width + 7) / 8)) << width << " row " << y;
            }
            EXPECT_EQ(dec.Next(got.data()), rastkit::FaxDecoder::kEnd) << width;
        }
    }
}

TEST(KitArchiveFormats, WrittenBytesMatchHandMadeGoldenFiles) {
    Pic p(FromArt({"##......"}));
    p->rowDpi = p->columnDpi = 300;
    // CALS: the header records, then H(white 0, black 2), V0, EOFB.
    std::vector<std::uint8_t> cals = ExportBytes(p.get(), RAST_FMT_CALS_G4);
    std::vector<std::uint8_t> want = CalsHeader({"srcdocid: NONE", "dstdocid: NONE", "txtfilid: NONE", "figid: NONE",
                                                 "srcgph: NONE", "doccls: NONE", "rtype: 1", "rorient: 000,270",
                                                 "rpelcnt: 000008,000001", "rdensty: 0300", "notes: NONE"});
    std::vector<std::uint8_t> g4 = Bits("001 00110101 11  1  000000000001 000000000001");
    want.insert(want.end(), g4.begin(), g4.end());
    EXPECT_EQ(cals, want);
    // G4 alone is the same stream; G3 puts an EOL before the row and RTC after it.
    EXPECT_EQ(ExportBytes(p.get(), RAST_FMT_G4), g4);
    EXPECT_EQ(ExportBytes(p.get(), RAST_FMT_G3),
              Bits("000000000001 00110101 11 1110 000000000001 000000000001 000000000001 000000000001 "
                   "000000000001 000000000001"));
    // PCX: version 5, RLE, 1 bit, window 0..7 x 0..0, 300 dpi, palette black
    // white and black, one plane of 2 bytes a line; bit 1 black, so the row
    // is 0xC0, which needs a run code of 1, and the padding byte 0.
    std::vector<std::uint8_t> pcx(128, 0);
    const std::uint8_t head[] = {0x0A, 5, 1, 1, 0, 0, 0, 0, 7, 0, 0, 0, 0x2C, 1, 0x2C, 1};
    std::memcpy(pcx.data(), head, sizeof head);
    pcx[16] = pcx[17] = pcx[18] = 0xFF;
    pcx[65] = 1;
    pcx[66] = 2;
    pcx[68] = 1;
    pcx.insert(pcx.end(), {0xC1, 0xC0, 0x00});
    EXPECT_EQ(ExportBytes(p.get(), RAST_FMT_PCX), pcx);
}

TEST(KitArchiveFormats, ImageMagickReadsOursAndWeReadImageMagicks) {
    if (!HaveTool("convert") || !HaveTool("compare") || !HaveTool("identify")) GTEST_SKIP() << "ImageMagick missing";
    ScratchDir dir;
    Pic src(Sheet(97, 131, 200));
    std::string pbm = dir.File("src.pbm");
    WritePbm(pbm, src.get());
    for (int format : {RAST_FMT_CALS_G4, RAST_FMT_PCX}) {
        const std::string kind = format == RAST_FMT_PCX ? "PCX" : "CALS";
        std::string ours = dir.File("ours." + kind);
        ASSERT_TRUE(ExportPath(ours, src.get(), format));
        ToolResult id = RunTool({"identify", kind + ":" + ours}, dir.path());
        EXPECT_EQ(id.status, 0) << id.err;
        EXPECT_NE(id.out.find("131x97"), std::string::npos) << id.out;
        ToolResult cmp = RunTool({"compare", "-metric", "AE", kind + ":" + ours, pbm, "null:"}, dir.path());
        EXPECT_EQ(cmp.err, "0") << kind;

        std::string theirs = dir.File("theirs." + kind);
        ToolResult cv = RunTool({"convert", pbm, kind + ":" + theirs}, dir.path());
        ASSERT_EQ(cv.status, 0) << cv.err;
        rastErrorNumber = 0;
        Pic back(ImportPath(theirs));
        ASSERT_TRUE(back) << kind << " error " << rastErrorNumber;
        EXPECT_EQ(rastErrorNumber, 0);
        EXPECT_EQ(Differences(back.get(), src.get()), 0) << kind;
    }
    // ImageMagick's RGBA PCX (four planes) of the picture on a transparent
    // sheet whose colour is all black: the alpha alone tells ink from paper.
    {
        std::string rgba = dir.File("theirs_rgba.pcx");
        ToolResult cv = RunTool({"convert", pbm, "-transparent", "white", "-channel", "RGB", "-evaluate", "set", "0",
                                 "+channel", "PCX:" + rgba},
                                dir.path());
        ASSERT_EQ(cv.status, 0) << cv.err;
        std::ifstream head(rgba, std::ios::binary);
        char h[66] = {};
        head.read(h, sizeof h);
        EXPECT_EQ(h[3], 8);   // bits
        EXPECT_EQ(h[65], 4);  // planes
        rastErrorNumber = 0;
        Pic back(ImportPath(rgba));
        ASSERT_TRUE(back) << " error " << rastErrorNumber;
        EXPECT_EQ(Differences(back.get(), src.get()), 0);
    }
    // ImageMagick's raw G3 fax of a 1728-wide page: found at that width.
    Pic page(Sheet(40, 1728, 200));
    WritePbm(pbm, page.get());
    std::string fax = dir.File("theirs.g3");
    ToolResult cv = RunTool({"convert", pbm, "G3:" + fax}, dir.path());
    ASSERT_EQ(cv.status, 0) << cv.err;
    rastErrorNumber = 0;
    Pic back(ImportPath(fax));
    ASSERT_TRUE(back) << "error " << rastErrorNumber;
    EXPECT_EQ(rastErrorNumber, 0);
    EXPECT_EQ(Differences(back.get(), page.get()), 0);
}

TEST(KitArchiveFormats, CalsOrientationTurnsTheSheetUpright) {
    const std::vector<std::string> upright = {"##.....", "#......", "#...#..", "......#"};
    Pic sheet(FromArt(upright));
    const int W = sheet->columns, H = sheet->rows;
    struct Case {
        int pel, line;
    };
    for (Case c : {Case{0, 270}, Case{0, 90}, Case{180, 270}, Case{90, 180}, Case{270, 0}, Case{90, 0}, Case{270, 180},
                   Case{180, 90}}) {
        // Directions on the sheet (x right, y down) of the stored pels and
        // lines; the stored picture starts at the corner they leave from.
        auto dir = [](int deg, int* dx, int* dy) {
            *dx = static_cast<int>(std::lround(std::cos(deg * M_PI / 180)));
            *dy = -static_cast<int>(std::lround(std::sin(deg * M_PI / 180)));
        };
        int px, py, lx, ly;
        dir(c.pel, &px, &py);
        dir(c.line, &lx, &ly);
        const int pels = px != 0 ? W : H, lines = px != 0 ? H : W;
        const int x0 = (px < 0 || lx < 0) ? W - 1 : 0, y0 = (py < 0 || ly < 0) ? H - 1 : 0;
        std::vector<std::string> stored(lines, std::string(pels, '.'));
        for (int j = 0; j < lines; ++j)
            for (int i = 0; i < pels; ++i) stored[j][i] = upright[y0 + i * py + j * ly][x0 + i * px + j * lx];
        Pic s(FromArt(stored));
        std::vector<std::uint8_t> file = CalsHeader(
            {"rtype: 1", "rorient: " + std::to_string(1000 + c.pel).substr(1) + "," + std::to_string(1000 + c.line).substr(1),
             "rpelcnt: " + std::to_string(pels) + "," + std::to_string(lines), "rdensty: 0400"});
        std::vector<std::uint8_t> g4 = G4Stream(s.get());
        file.insert(file.end(), g4.begin(), g4.end());
        rastErrorNumber = 0;
        Pic got(ImportBytes(file));
        ASSERT_TRUE(got) << c.pel << "," << c.line << " error " << rastErrorNumber;
        EXPECT_EQ(rastErrorNumber, 0);
        EXPECT_EQ(ToArt(got.get()), upright) << c.pel << "," << c.line;
        EXPECT_EQ(got->rowDpi, 400);
        EXPECT_TRUE(PaddingIsWhite(got.get()));
    }
}

TEST(KitArchiveFormats, CalsHeaderFieldsAndDamage) {
    Pic src(Sheet(40, 50, 200));
    std::vector<std::uint8_t> g4 = G4Stream(src.get());
    auto file = [&](const std::vector<std::string>& records, std::size_t keep = std::string::npos) {
        std::vector<std::uint8_t> f = CalsHeader(records);
        f.insert(f.end(), g4.begin(), g4.begin() + static_cast<long>(std::min(keep, g4.size())));
        return f;
    };
    // Resolution: given, zero or missing (the program's default then).
    for (auto [density, dpi] : {std::pair<std::string, float>{"rdensty: 0400", 400}, {"rdensty: 0", 0},
                                {"rdensty: NONE", 0}, {"notes: NONE", 0}}) {
        RastFileInfo* info = nullptr;
        tw::MemoryFile f(file({"srcdocid: NONE", "rtype: 1", "rorient: 000,270", "rpelcnt: 000050,000040", density}));
        Pic got(rastImportImage(f, 0, 0, nullptr, &info));
        ASSERT_TRUE(got) << density;
        EXPECT_EQ(got->rowDpi, dpi) << density;
        EXPECT_EQ(Differences(got.get(), src.get()), 0);
        EXPECT_EQ(info->format, RAST_FMT_CALS_G4);
        rastFreeFileInfo(info);
    }
    // Another raster type is not ours to read; a damaged header is damage.
    struct Bad {
        std::vector<std::string> records;
        int error;
    };
    const Bad bad[] = {
        {{"rtype: 2", "rpelcnt: 000050,000040"}, RAST_ERR_NOT_AVAILABLE},
        {{"rtype: 1", "rpelcnt: 0000x0,000040"}, RAST_ERR_BAD_FILE},
        {{"rtype: 1"}, RAST_ERR_BAD_FILE},
        {{"rtype: 1", "rpelcnt: 000000,000040"}, RAST_ERR_BAD_FILE},
        {{"rtype: 1", "rorient: 000,180", "rpelcnt: 000050,000040"}, RAST_ERR_BAD_FILE},
        {{"rtype: 1", "rorient: 045,315", "rpelcnt: 000050,000040"}, RAST_ERR_BAD_FILE},
        {{"rtype: one", "rpelcnt: 000050,000040"}, RAST_ERR_BAD_FILE},
    };
    for (const Bad& b : bad) {
        rastErrorNumber = 0;
        EXPECT_EQ(ImportBytes(file(b.records)), nullptr) << b.records[0];
        EXPECT_EQ(rastErrorNumber, b.error) << b.records.back();
    }
    // A header alone, cut short, or a stream that stops early: the rows
    // decoded are kept and the import says the file is damaged.
    std::vector<std::uint8_t> cut = file({"rtype: 1", "rpelcnt: 000050,000040"});
    cut.resize(1000);
    EXPECT_EQ(ImportBytes(cut, RAST_FMT_CALS_G4), nullptr);
    EXPECT_EQ(rastErrorNumber, RAST_ERR_BAD_FILE);
    rastErrorNumber = 0;
    Pic part(ImportBytes(file({"rtype: 1", "rpelcnt: 000050,000040"}, g4.size() / 2)));
    ASSERT_TRUE(part);
    EXPECT_EQ(rastErrorNumber, RAST_ERR_BAD_FILE);
    EXPECT_EQ(part->rows, 40);
    EXPECT_TRUE(PaddingIsWhite(part.get()));
    // A huge declared sheet is refused before anything is allocated.
    long before = rastMemoryInUse();
    EXPECT_EQ(ImportBytes(file({"rtype: 1", "rpelcnt: 999999,999999"})), nullptr);
    EXPECT_EQ(rastErrorNumber, RAST_ERR_SIZE);
    EXPECT_EQ(rastMemoryInUse(), before);
}

TEST(KitArchiveFormats, RawFaxWidthIsFoundOrTheFileRefused) {
    ScratchDir dir;
    // 2432 is a standard width; narrower ones come first and fail.
    Pic src(Sheet(300, 2432, 200));
    std::string g4 = dir.File("wide.g4");
    ASSERT_TRUE(ExportPath(g4, src.get(), RAST_FMT_G4));
    RastFileInfo* info = nullptr;
    Pic got(ImportPath(g4, 0, &info));
    ASSERT_TRUE(got);
    EXPECT_EQ(got->columns, 2432);
    EXPECT_EQ(got->rows, 300);
    EXPECT_EQ(Differences(got.get(), src.get()), 0);
    EXPECT_EQ(got->rowDpi, 0);  // a raw stream has none: the engine's default
    rastFreeFileInfo(info);

    // G3 rows behind EOLs at a width no standard width matches, and noise.
    Pic odd(Sheet(20, 1000, 200));
    std::string g3 = dir.File("odd.g3");
    ASSERT_TRUE(ExportPath(g3, odd.get(), RAST_FMT_G3));
    rastErrorNumber = 0;
    EXPECT_EQ(ImportPath(g3), nullptr);
    EXPECT_EQ(rastErrorNumber, RAST_ERR_NOT_AVAILABLE);
    std::vector<std::uint8_t> noise(5000);
    std::mt19937 rng(3);
    for (auto& b : noise) b = static_cast<std::uint8_t>(rng());
    std::string junk = dir.File("junk.g4");
    WriteFile(junk, noise);
    EXPECT_EQ(ImportPath(junk), nullptr);
    EXPECT_EQ(rastErrorNumber, RAST_ERR_NOT_AVAILABLE);

    // A few bytes of V0 codes describe a tall white picture: the size limit
    // stops the search instead of the memory.
    rast_file_testing::SetImportPixelLimit(std::uint64_t(1) << 24);
    std::vector<std::uint8_t> tall(20000, 0xFF);
    std::string tallPath = dir.File("tall.g4");
    WriteFile(tallPath, tall);
    EXPECT_EQ(ImportPath(tallPath), nullptr);
    EXPECT_EQ(rastErrorNumber, RAST_ERR_SIZE);
    rast_file_testing::SetImportPixelLimit(std::uint64_t(1) << 33);
}

TEST(KitArchiveFormats, DetectionGoesByHeaderAndRawFaxByExtensionOnly) {
    ScratchDir dir;
    Pic src(Sheet(30, 1728, 200));
    // Headers win over names; a raw stream is known only by ".g3"/".g4".
    struct Case {
        int format;
        const char* name;
        int detected;
    };
    for (Case c : {Case{RAST_FMT_CALS_G4, "a.tif", RAST_FMT_CALS_G4}, Case{RAST_FMT_PCX, "a.dat", RAST_FMT_PCX},
                   Case{RAST_FMT_TIFF, "a.g4", RAST_FMT_TIFF}, Case{RAST_FMT_G4, "a.g4", RAST_FMT_G4},
                   Case{RAST_FMT_G3, "a.G3", RAST_FMT_G3}, Case{RAST_FMT_G4, "a.cg4", -1},
                   Case{RAST_FMT_G4, "a.dat", -1}}) {
        std::string path = dir.File(c.name);
        ASSERT_TRUE(ExportPath(path, src.get(), c.format));
        RastFileInfo* info = nullptr;
        rastErrorNumber = 0;
        Pic got(ImportPath(path, 0, &info));
        if (c.detected < 0) {
            EXPECT_EQ(got, nullptr) << c.name;
            EXPECT_EQ(rastErrorNumber, RAST_ERR_NOT_AVAILABLE);
        } else {
            ASSERT_TRUE(got) << c.name;
            EXPECT_EQ(info->format, c.detected) << c.name;
            EXPECT_EQ(Differences(got.get(), src.get()), 0) << c.name;
            tw::PosixFile f(path, tw::PosixFile::ReadOnly);
            EXPECT_EQ(rastCountImagePages(f), 1);
        }
        rastFreeFileInfo(info);
        std::remove(path.c_str());
    }
}

TEST(KitArchiveFormats, PcxVariantsAndDamage) {
    Pic src(Sheet(21, 45, 150));
    std::vector<std::uint8_t> good = ExportBytes(src.get(), RAST_FMT_PCX);
    // The same picture as 8-bit indexed (palette at the end), as RGB and as
    // RGBA planes, uncompressed; bit 0 black when the header's palette is
    // empty. In the RGBA one every other paper pixel is transparent black,
    // which is white, and the ink is half transparent over white.
    const int W = 45, H = 21;
    auto header = [&](int bits, int planes, int lineBytes) {
        std::vector<std::uint8_t> h(128, 0);
        h[0] = 0x0A;
        h[1] = 5;
        h[3] = static_cast<std::uint8_t>(bits);
        tw::PutLE16(&h[8], W - 1);
        tw::PutLE16(&h[10], H - 1);
        h[65] = static_cast<std::uint8_t>(planes);
        tw::PutLE16(&h[66], static_cast<std::uint16_t>(lineBytes));
        return h;
    };
    std::vector<std::uint8_t> indexed = header(8, 1, 46), rgb = header(8, 3, 46), mono = header(1, 1, 6);
    std::vector<std::uint8_t> rgba = header(8, 4, 46);
    for (int y = 0; y < H; ++y) {
        std::vector<std::uint8_t> m(6, 0);
        for (int x = 0; x < 46; ++x) {
            bool black = x < W && TPicturePixelIsBlack(src.get(), x, y);
            indexed.push_back(black ? 7 : 3);
            if (!black) m[x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
        }
        for (int plane = 0; plane < 3; ++plane)
            for (int x = 0; x < 46; ++x) {
                bool black = x < W && TPicturePixelIsBlack(src.get(), x, y);
                rgb.push_back(black ? (plane == 1 ? 90 : 20) : 200);
            }
        for (int plane = 0; plane < 4; ++plane)
            for (int x = 0; x < 46; ++x) {
                bool black = x < W && TPicturePixelIsBlack(src.get(), x, y);
                int alpha = black ? 200 : x % 2 ? 0 : 255;
                rgba.push_back(static_cast<std::uint8_t>(plane == 3 ? alpha : black || x % 2 ? 0 : 220));
            }
        mono.insert(mono.end(), m.begin(), m.end());
    }
    indexed.push_back(12);
    for (int i = 0; i < 256; ++i)
        for (int k = 0; k < 3; ++k) indexed.push_back(i == 7 ? 10 : 240);
    for (const auto* bytes : {&indexed, &rgb, &rgba, &mono}) {
        rastErrorNumber = 0;
        Pic got(ImportBytes(*bytes));
        ASSERT_TRUE(got) << rastErrorNumber;
        EXPECT_EQ(rastErrorNumber, 0);
        EXPECT_EQ(Differences(got.get(), src.get()), 0) << (*bytes)[3] << " " << int((*bytes)[65]);
    }
    // 4-bit planes are not read; a line shorter than the width is damage;
    // data that ends early keeps the rows read.
    std::vector<std::uint8_t> ega = header(1, 4, 6);
    EXPECT_EQ(ImportBytes(ega), nullptr);
    EXPECT_EQ(rastErrorNumber, RAST_ERR_NOT_AVAILABLE);
    std::vector<std::uint8_t> narrow = header(1, 1, 4);
    EXPECT_EQ(ImportBytes(narrow), nullptr);
    EXPECT_EQ(rastErrorNumber, RAST_ERR_BAD_FILE);
    std::vector<std::uint8_t> cut(good.begin(), good.begin() + 150);
    rastErrorNumber = 0;
    Pic part(ImportBytes(cut));
    ASSERT_TRUE(part);
    EXPECT_EQ(rastErrorNumber, RAST_ERR_BAD_FILE);
    // A window of 65535 x 65535 passes the pixel limit at once.
    std::vector<std::uint8_t> huge = header(1, 1, 8192);
    tw::PutLE16(&huge[8], 65534);
    tw::PutLE16(&huge[10], 65534);
    rast_file_testing::SetImportPixelLimit(std::uint64_t(1) << 24);
    EXPECT_EQ(ImportBytes(huge), nullptr);
    EXPECT_EQ(rastErrorNumber, RAST_ERR_SIZE);
    rast_file_testing::SetImportPixelLimit(std::uint64_t(1) << 33);
    // Random damage never crashes nor leaves black outside the picture.
    std::mt19937 rng(9);
    for (int i = 0; i < 300; ++i) {
        std::vector<std::uint8_t> bad = i % 2 ? good : ExportBytes(src.get(), RAST_FMT_CALS_G4);
        bad[rng() % bad.size()] ^= static_cast<std::uint8_t>(1 + rng() % 255);
        Pic got(ImportBytes(bad));
        if (got) {
            EXPECT_TRUE(PaddingIsWhite(got.get()));
        }
    }
}
