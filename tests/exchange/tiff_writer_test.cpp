#include <gtest/gtest.h>

#include <chrono>
#include <tiffio.h>

#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "exchange/fax_encoder.h"
#include "exchange/tiff_writer.h"
#include "platform/fileio/file.h"
#include "platform/message/message_sink.h"
#include "platform/rasterkit/rast_file.h"
#include "platform/rasterkit/tool_runner.h"

using namespace tool_test;

namespace {

// A bottom-up 1-bit DIB: header, two colour entries, padded rows.
struct Dib {
    std::vector<std::uint8_t> header;
    std::vector<std::uint8_t> bits;
    int width, height;
    std::size_t stride;

    Dib(int w, int h, std::array<std::uint8_t, 3> first = {255, 255, 255}, int bitCount = 1)
        : header(48, 0), width(w), height(h), stride((static_cast<std::size_t>(w) + 31) / 32 * 4) {
        tw::PutLE32(&header[0], 40);
        tw::PutLE32(&header[4], static_cast<std::uint32_t>(w));
        tw::PutLE32(&header[8], static_cast<std::uint32_t>(h));
        tw::PutLE16(&header[12], 1);
        tw::PutLE16(&header[14], static_cast<std::uint16_t>(bitCount));
        header[40] = first[2];  // blue, green, red
        header[41] = first[1];
        header[42] = first[0];
        bits.assign(stride * h, 0);
    }
    // Sets the bit of pixel (x, y), y counted from the top.
    void Set(int x, int y) { bits[stride * (height - 1 - y) + x / 8] |= 0x80 >> (x % 8); }
    bool Get(int x, int y) const { return bits[stride * (height - 1 - y) + x / 8] & (0x80 >> (x % 8)); }
};

// Lines and dots that cross byte and strip boundaries, and long runs.
void Fill(Dib& d, unsigned seed) {
    std::mt19937 rng(seed);
    for (int y = 0; y < d.height; ++y) {
        if (y % 7 == 3)
            for (int x = 0; x < d.width; ++x) d.Set(x, y);
        d.Set(static_cast<int>((y * 13) % d.width), y);
        for (int k = 0; k < d.width / 50; ++k) d.Set(static_cast<int>(rng() % d.width), y);
        if (y % 11 == 0)
            for (int x = d.width / 3; x < d.width && x < d.width / 3 + 2700; ++x) d.Set(x, y);
    }
}

std::string Bits(const std::uint8_t* p, std::size_t bytes) {
    std::string s;
    for (std::size_t i = 0; i < bytes; ++i)
        for (int b = 7; b >= 0; --b) s += ((p[i] >> b) & 1) ? '1' : '0';
    return s;
}

std::string Padded(std::string s) {
    s += "000000000001";               // EOL
    s += std::string(8 - s.size() % 8, '0');  // a full byte when already aligned
    return s;
}

// Reads page 0 of a TIFF with libtiff; true for the pixels whose value is
// the one the writer was given as "set".
std::vector<std::vector<bool>> ReadWithLibtiff(const std::string& path, int dir = 0) {
    TIFF* t = TIFFOpen(path.c_str(), "r");
    EXPECT_TRUE(t);
    if (!t) return {};
    TIFFSetDirectory(t, static_cast<tdir_t>(dir));
    std::uint32_t w = 0, h = 0;
    TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(t, TIFFTAG_IMAGELENGTH, &h);
    std::vector<std::vector<bool>> px(h, std::vector<bool>(w));
    std::vector<std::uint8_t> row(TIFFScanlineSize(t));
    for (std::uint32_t y = 0; y < h; ++y) {
        EXPECT_GE(TIFFReadScanline(t, row.data(), y, 0), 0);
        for (std::uint32_t x = 0; x < w; ++x) px[y][x] = row[x / 8] & (0x80 >> (x % 8));
    }
    TIFFClose(t);
    return px;
}

}  // namespace

TEST(TiffLayout, StripRule) {
    struct Case {
        int w, h;
        std::uint32_t rps, strips, last;
    } cases[] = {
        {100, 80, 40, 2, 40},
        {3000, 4000, 87, 46, 85},
        {1, 1, 1, 1, 1},            // one row: one strip, never RowsPerStrip 0
        {37, 1, 1, 1, 1},
        {5, 3, 2, 2, 1},            // odd small height: no strip beyond RowsPerStrip
        {100, 81, 41, 2, 40},
        {8, 32769, 32768, 2, 1},
        {8, 65537, 32768, 3, 1},    // height / rows per strip just above 2: three strips
        {5000, 7, 4, 2, 3},
    };
    for (const Case& c : cases) {
        Dib d(c.w, c.h);
        TiffPageLayout l;
        ASSERT_EQ(FillTiffHeader(d.header.data(), 0, &l), 1);
        EXPECT_EQ(l.rowsPerStrip, c.rps) << c.w << "x" << c.h;
        EXPECT_EQ(l.strips, c.strips) << c.w << "x" << c.h;
        EXPECT_EQ(l.lastStripRows, c.last) << c.w << "x" << c.h;
        EXPECT_LE(l.lastStripRows, l.rowsPerStrip);
    }
}

TEST(TiffLayout, PhotometricFromTheFirstColourEntry) {
    struct Case {
        std::array<std::uint8_t, 3> rgb;
        int negative, photometric;
    } cases[] = {{{0, 0, 0}, 0, 1},     {{255, 255, 255}, 0, 0}, {{0, 0, 0}, 1, 0},
                 {{255, 255, 255}, 1, 1}, {{200, 128, 200}, 0, 1}, {{129, 200, 255}, 0, 0}};
    for (const Case& c : cases) {
        Dib d(8, 2, c.rgb);
        TiffPageLayout l;
        ASSERT_EQ(FillTiffHeader(d.header.data(), c.negative, &l), 1);
        EXPECT_EQ(l.photometric, c.photometric);
        EXPECT_EQ(l.whiteBit, c.photometric == 1 ? 1 : 0);
    }
    Dib eight(8, 2, {0, 0, 0}, 8);
    TiffPageLayout l;
    EXPECT_EQ(FillTiffHeader(eight.header.data(), 0, &l), 0);
}

TEST(FaxEncoder, RowCodes) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> row;
        int width, whiteBit;
        std::string expect;
    } cases[] = {
        {"all white, width 16", {0x00, 0x00}, 16, 0, "001" "101010" "0000110111"},
        {"starts black", {0xC0}, 8, 0, "001" "00110101" "11" "001" "1110" "0000110111"},
        {"white bit 1", {0x3F}, 8, 1, "001" "00110101" "11" "001" "1110" "0000110111"},
        {"black run 64 + 1", {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x80}, 65, 0,
         "001" "00110101" "0000001111" "010"},
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> dib((c.width + 31) / 32 * 4, 0);
        std::copy(c.row.begin(), c.row.end(), dib.begin());
        CFaxEncoder enc(0);
        std::size_t n = enc.EncodeRows(dib.data() + dib.size(), c.width, 1, c.whiteBit);
        ASSERT_GT(n, 0u);
        EXPECT_EQ(Bits(enc.GetBuffer(), n), Padded(c.expect)) << c.name;
    }
    CFaxEncoder enc;
    ASSERT_TRUE(enc.PutWhiteRun(3000));
    EXPECT_EQ(Bits(enc.GetBuffer(), 4).substr(0, 3 + 12 + 8 + 8), "001" "000000011111" "00110111" "01011001");
}

TEST(TiffWriter, SinglePageLayoutIsByteExact) {
    ScratchDir dir;
    Dib d(100, 80);
    Fill(d, 1);
    std::string path = dir.File("a.tif");
    ASSERT_EQ(WriteDibTiff(path, d.header.data(), d.bits.data(), 300.7, 200, 1, 0), 1);
    std::string bytes = ReadAll(path);
    ASSERT_EQ(bytes.size(), 202u + 13 * 80);
    auto u8 = [&](std::size_t i) { return static_cast<std::uint8_t>(bytes[i]); };
    auto le16 = [&](std::size_t i) { return u8(i) | (u8(i + 1) << 8); };
    auto le32 = [&](std::size_t i) { return std::uint32_t(le16(i)) | (std::uint32_t(le16(i + 2)) << 16); };
    EXPECT_EQ(bytes.substr(0, 4), std::string("II\x2A\0", 4));
    EXPECT_EQ(le32(4), 8u);
    EXPECT_EQ(le16(8), 13);
    const std::uint32_t entries[13][4] = {
        {254, 4, 1, 0},   {256, 4, 1, 100}, {257, 4, 1, 80},  {258, 3, 1, 1},   {259, 3, 1, 1},
        {262, 3, 1, 0},   {273, 4, 2, 186}, {277, 3, 1, 1},   {278, 4, 1, 40},  {279, 4, 2, 194},
        {282, 5, 1, 170}, {283, 5, 1, 178}, {296, 3, 1, 2},
    };
    for (int i = 0; i < 13; ++i) {
        std::size_t e = 10 + 12 * i;
        EXPECT_EQ(le16(e), entries[i][0]);
        EXPECT_EQ(le16(e + 2), entries[i][1]) << entries[i][0];
        EXPECT_EQ(le32(e + 4), entries[i][2]) << entries[i][0];
        EXPECT_EQ(le32(e + 8), entries[i][3]) << entries[i][0];
    }
    EXPECT_EQ(le32(166), 0u);  // next directory
    EXPECT_EQ(le32(170), 300u);
    EXPECT_EQ(le32(174), 1u);
    EXPECT_EQ(le32(178), 200u);
    EXPECT_EQ(le32(182), 1u);
    EXPECT_EQ(le32(186), 202u);
    EXPECT_EQ(le32(190), 202u + 520);
    EXPECT_EQ(le32(194), 520u);
    EXPECT_EQ(le32(198), 520u);
    // Top row first, 13 bytes a row.
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 100; ++x)
            ASSERT_EQ(static_cast<bool>(u8(202 + 13 * y + x / 8) & (0x80 >> (x % 8))), d.Get(x, y));
}

TEST(TiffWriter, CodedPagesDecodeWithLibtiffAtEverySize) {
    if (!HaveTool("tiffinfo") || !HaveTool("tiffcp")) GTEST_SKIP() << "libtiff tools missing";
    ScratchDir dir;
    // 6000 x 3000 has 69 strips, coded a few dozen at a time.
    const std::pair<int, int> sizes[] = {{1, 1}, {37, 1}, {5000, 7}, {8, 32769}, {3000, 4000}, {6000, 3000}, {100, 81}};
    for (auto [w, h] : sizes) {
        for (int negative : {0, 1}) {
            Dib d(w, h, negative ? std::array<std::uint8_t, 3>{0, 0, 0} : std::array<std::uint8_t, 3>{255, 255, 255});
            Fill(d, static_cast<unsigned>(w + h));
            std::string path = dir.File("g4.tif");
            ASSERT_EQ(WriteDibTiff(path, d.header.data(), d.bits.data(), 400, 400, 4, 0), 1);
            ToolResult info = RunTool({"tiffinfo", "-D", path}, dir.path());
            EXPECT_EQ(info.status, 0) << w << "x" << h;
            EXPECT_EQ(info.err, "") << w << "x" << h;
            std::string plain = dir.File("plain.tif");
            ToolResult cp = RunTool({"tiffcp", "-c", "none", path, plain}, dir.path());
            ASSERT_EQ(cp.status, 0) << cp.err;
            EXPECT_EQ(cp.err, "");
            auto px = ReadWithLibtiff(plain);
            ASSERT_EQ(px.size(), static_cast<std::size_t>(h));
            long diffs = 0;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) diffs += px[y][x] != d.Get(x, y);
            EXPECT_EQ(diffs, 0) << w << "x" << h << " negative palette " << negative;
            // The kit reads it back as black where the DIB's colour is dark.
            tw::PosixFile f(path, tw::PosixFile::ReadOnly);
            TPicture* p = rastImportImage(f, 0);
            ASSERT_TRUE(p);
            long kitDiffs = 0;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) kitDiffs += (TPicturePixelIsBlack(p, x, y) != 0) != (d.Get(x, y) != (negative != 0));
            EXPECT_EQ(kitDiffs, 0);
            rastFreeImage(p);
        }
    }
}

TEST(TiffWriter, PageWriterChainsPagesAndKeepsTheCallersFileOpen) {
    if (!HaveTool("tiffinfo")) GTEST_SKIP() << "tiffinfo missing";
    ScratchDir dir;
    std::string path = dir.File("pages.tif");
    Dib a(120, 50), b(33, 70);
    Fill(a, 2);
    Fill(b, 3);
    {
        tw::PosixFile f(path, tw::PosixFile::CreateTruncate);
        std::uint8_t header[8] = {'I', 'I', 42, 0, 8, 0, 0, 0};
        f.Write(header, 8);
        std::uint32_t pos = 8;
        ASSERT_EQ(WriteDibTiffFile(f, &pos, a.header.data(), a.bits.data(), 200, 200, 4, 0), 1);
        EXPECT_EQ(pos, 8u + 158);
        EXPECT_EQ(f.GetPosition(), f.GetLength());
        std::uint32_t next = static_cast<std::uint32_t>(f.GetLength());
        std::uint32_t link = pos;
        pos = next;
        ASSERT_EQ(WriteDibTiffFile(f, &pos, b.header.data(), b.bits.data(), 200, 200, 4, 0), 1);
        EXPECT_EQ(pos, next + 158);
        f.Seek(link, tw::FileObject::Begin);
        tw::WriteLE32(f, next);

        // A write failure returns 0 and leaves the caller's file open.
        tw::message::RecordingSink sink;
        tw::message::ScopedSink scope(sink);
        tw::fileio_testing::FailWritesAfter(10);
        std::uint32_t third = static_cast<std::uint32_t>(f.Seek(0, tw::FileObject::End));
        EXPECT_EQ(WriteDibTiffFile(f, &third, b.header.data(), b.bits.data(), 200, 200, 4, 0), 0);
        tw::fileio_testing::FailWritesAfter(-1);
        EXPECT_TRUE(f.IsOpen());
        ASSERT_EQ(sink.Messages().size(), 1u);
        EXPECT_EQ(sink.Messages()[0].id, 50016u);
        f.Seek(0, tw::FileObject::Begin);  // still usable
    }
    ToolResult info = RunTool({"tiffinfo", "-D", path}, dir.path());
    EXPECT_EQ(info.status, 0);
    EXPECT_NE(info.out.find("TIFF directory 1"), std::string::npos) << info.out;
    auto px = ReadWithLibtiff(path, 1);
    ASSERT_EQ(px.size(), 70u);
    for (int y = 0; y < 70; ++y)
        for (int x = 0; x < 33; ++x) ASSERT_EQ(px[y][x], b.Get(x, y));
}

TEST(TiffWriter, FailuresLeaveTheOriginalFileAndReportTheirMessage) {
    ScratchDir dir;
    std::string path = dir.File("keep.tif");
    {
        std::ofstream out(path, std::ios::binary);
        out << "original";
    }
    tw::message::RecordingSink sink;
    tw::message::ScopedSink scope(sink);
    Dib d(300, 300);
    Fill(d, 4);
    tw::fileio_testing::FailWritesAfter(100);
    EXPECT_EQ(WriteDibTiff(path, d.header.data(), d.bits.data(), 200, 200, 4, 0), 0);
    tw::fileio_testing::FailWritesAfter(-1);
    EXPECT_EQ(ReadAll(path), "original");
    ASSERT_EQ(sink.Messages().size(), 1u);
    EXPECT_EQ(sink.Messages()[0].id, 50016u);
    EXPECT_EQ(sink.Messages()[0].text, "ファイルを保存することができません");
    EXPECT_EQ(sink.Messages()[0].type, tw::message::MB_OK | tw::message::MB_ICONERROR);

    Dib grey(10, 10, {255, 255, 255}, 8);
    EXPECT_EQ(WriteDibTiff(path, grey.header.data(), grey.bits.data(), 200, 200, 4, 0), 0);
    ASSERT_EQ(sink.Messages().size(), 2u);
    EXPECT_EQ(sink.Messages()[1].id, 50029u);
    EXPECT_EQ(sink.Messages()[1].text, "サポートされていないラスターデータです");
    EXPECT_EQ(ReadAll(path), "original");
    EXPECT_EQ(WriteDibTiff(dir.File("no/such/folder/x.tif"), d.header.data(), d.bits.data(), 200, 200, 4, 0), 0);
    // A page of 69 strips fails in the strips written while the next are coded, and in the last of them.
    Dib large(6000, 3000);
    Fill(large, 9);
    for (std::int64_t after : {200000, 505000}) {
        tw::fileio_testing::FailWritesAfter(after);
        EXPECT_EQ(WriteDibTiff(path, large.header.data(), large.bits.data(), 200, 200, 4, 0), 0) << after;
        tw::fileio_testing::FailWritesAfter(-1);
        EXPECT_EQ(ReadAll(path), "original");
    }
    EXPECT_EQ(sink.Messages().size(), 5u);

    int files = 0;
    for (auto& e : std::filesystem::directory_iterator(dir.path())) files += e.path().filename() != "tool.out" && e.path().filename() != "tool.err";
    EXPECT_EQ(files, 1);  // no temporary file left
}

namespace {

MonoBitmapInfo InfoOf(const Dib& d) {
    MonoBitmapInfo info;
    info.header.biWidth = d.width;
    info.header.biHeight = d.height;
    info.header.biSizeImage = static_cast<std::uint32_t>(d.bits.size());
    info.colors[0] = {d.header[40], d.header[41], d.header[42], 0};
    info.colors[1] = {static_cast<std::uint8_t>(~d.header[40]), static_cast<std::uint8_t>(~d.header[41]),
                      static_cast<std::uint8_t>(~d.header[42]), 0};
    return info;
}

}  // namespace

// Rows told ready from several threads at once, in steps that end inside
// strips, none told, or the page never begun: the file WriteDibTiff writes.
TEST(TiffWriter, PagesWrittenAsTheirRowsAreReadyAreTheBytesOfTheWholeWrite) {
    ScratchDir dir;
    const std::pair<int, int> sizes[] = {{6000, 3000}, {37, 1}, {5000, 7}, {100, 81}};
    for (auto [w, h] : sizes) {
        Dib d(w, h);
        Fill(d, static_cast<unsigned>(w * 3 + h));
        const std::string whole = dir.File("whole.tif");
        ASSERT_EQ(WriteDibTiff(whole, d.header.data(), d.bits.data(), 400, 400, 4, 0), 1);
        const std::string expected = ReadAll(whole);
        // 0: rows told from four threads; 1: none told; 2: never begun; 3:
        // every row told, and the bits not given at the end.
        for (int schedule : {0, 1, 2, 3}) {
            SCOPED_TRACE(::testing::Message() << w << "x" << h << " schedule " << schedule);
            const std::string path = dir.File("streamed.tif");
            TiffStreamWriter writer(path, 400, 400);
            if (schedule != 2) {
                EXPECT_TRUE(writer.Begin(InfoOf(d), d.bits.data()));
            }
            if (schedule == 0) {
                std::vector<std::thread> threads;
                for (int t = 0; t < 4; ++t)
                    threads.emplace_back([&, t] {
                        for (int rows = t * 3; rows <= h + 10; rows += 29) writer.RowsReady(rows);
                    });
                for (std::thread& t : threads) t.join();
            }
            if (schedule == 3) writer.RowsReady(h);
            ASSERT_EQ(writer.Finish(d.header.data(), schedule == 3 ? nullptr : d.bits.data()), 1);
            EXPECT_TRUE(ReadAll(path) == expected);
        }
    }
}

// Rows in a ring of a few strips, each band of rows written into its place
// once the rows that held it are taken (every other band told a strip at a
// time): the file WriteDibTiff writes. A ring of part of a strip is refused.
TEST(TiffWriter, PagesWhoseRowsComeInARingAreTheBytesOfTheWholeWrite) {
    ScratchDir dir;
    const std::pair<int, int> sizes[] = {{6000, 3000}, {3000, 1000}, {2000, 500}};
    for (auto [w, h] : sizes) {
        SCOPED_TRACE(::testing::Message() << w << "x" << h);
        Dib d(w, h);
        Fill(d, static_cast<unsigned>(w + h));
        const std::string whole = dir.File("whole.tif");
        ASSERT_EQ(WriteDibTiff(whole, d.header.data(), d.bits.data(), 300, 300, 4, 0), 1);
        const std::string path = dir.File("ring.tif");
        TiffStreamWriter writer(path, 300, 300);
        const int piece = writer.RowsAtOnce(InfoOf(d));
        ASSERT_GT(piece, 0);
        const int ring = 3 * piece, band = piece / 2 + 1;
        ASSERT_LT(ring, h);
        std::vector<std::uint8_t> rows(d.stride * static_cast<std::size_t>(ring));
        EXPECT_FALSE(writer.Begin(InfoOf(d), rows.data(), ring + 1));
        ASSERT_TRUE(writer.Begin(InfoOf(d), rows.data(), ring));
        for (int top = 0, k = 0; top < h; top += band, ++k) {
            const int bottom = std::min(h, top + band);
            if (k % 2) {
                for (int taken = writer.RowsTaken();;) {
                    const bool more = writer.RowsReadyInPart(top);
                    EXPECT_LE(writer.RowsTaken(), taken + piece);
                    taken = writer.RowsTaken();
                    if (!more) break;
                }
                EXPECT_EQ(writer.RowsTaken(), top / piece * piece);
            }
            writer.RowsReady(top);
            ASSERT_GE(writer.RowsTaken(), bottom - ring);
            for (int y = top; y < bottom; ++y)  // bottom-up, in the ring as in the whole
                std::memcpy(&rows[d.stride * static_cast<std::size_t>(ring - 1 - y % ring)],
                            &d.bits[d.stride * static_cast<std::size_t>(h - 1 - y)], d.stride);
        }
        writer.RowsReady(h);
        EXPECT_EQ(writer.RowsTaken(), h);
        ASSERT_EQ(writer.Finish(d.header.data(), nullptr), 1);
        EXPECT_TRUE(ReadAll(path) == ReadAll(whole));
    }
}

// Bits not given at the end while rows are left to write: nothing is
// written, and the message says why.
TEST(TiffWriter, AStreamedPageWithRowsLeftAndNoBitsIsNotWritten) {
    ScratchDir dir;
    const std::string path = dir.File("partial.tif");
    Dib d(300, 200);
    Fill(d, 5);
    tw::message::RecordingSink sink;
    tw::message::ScopedSink scope(sink);
    {
        TiffStreamWriter writer(path, 200, 200);
        ASSERT_TRUE(writer.Begin(InfoOf(d), d.bits.data()));
        writer.RowsReady(100);
        EXPECT_EQ(writer.Finish(d.header.data(), nullptr), 0);
    }
    EXPECT_FALSE(std::filesystem::exists(path));
    ASSERT_EQ(sink.Messages().size(), 1u);
    EXPECT_EQ(sink.Messages()[0].id, 50029u);
}

// A write that fails among the strips written ahead, or among those written
// at the end, or a sync of those written ahead that fails: nothing is
// written over the file there, and one message tells.
TEST(TiffWriter, AStreamedPageThatCannotBeWrittenLeavesTheFileAndTellsOnce) {
    ScratchDir dir;
    const std::string path = dir.File("keep.tif");
    {
        std::ofstream out(path, std::ios::binary);
        out << "original";
    }
    Dib large(6000, 3000);
    Fill(large, 9);
    // Noise: megabytes of strips by the middle rows, synced as they are written.
    Dib noise(6000, 3000);
    std::mt19937 rng(4);
    for (std::uint8_t& byte : noise.bits) byte = static_cast<std::uint8_t>(rng());
    // -1: every write goes through, and the syncs made as the strips are
    // written fail (their failure would not be told by the last sync).
    for (std::int64_t after : {20000, 505000, -1}) {
        Dib& d = after < 0 ? noise : large;
        tw::message::RecordingSink sink;
        tw::message::ScopedSink scope(sink);
        {
            TiffStreamWriter writer(path, 200, 200);
            tw::fileio_testing::FailWritesAfter(after);
            tw::fileio_testing::FailSyncsSoFar(after < 0);
            writer.Begin(InfoOf(d), d.bits.data());
            writer.RowsReady(1500);
            for (int waited = 0; after < 0 && tw::fileio_testing::SyncsSoFarFailed() == 0 && waited < 10000; ++waited)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            EXPECT_EQ(writer.Finish(d.header.data(), d.bits.data()), 0) << after;
            tw::fileio_testing::FailWritesAfter(-1);
            tw::fileio_testing::FailSyncsSoFar(false);
        }
        EXPECT_EQ(ReadAll(path), "original");
        ASSERT_EQ(sink.Messages().size(), 1u) << after;
        EXPECT_EQ(sink.Messages()[0].id, 50016u);
    }
    int files = 0;
    for (auto& e : std::filesystem::directory_iterator(dir.path())) files += e.path().filename() != "tool.out" && e.path().filename() != "tool.err";
    EXPECT_EQ(files, 1);  // no temporary file left
}
