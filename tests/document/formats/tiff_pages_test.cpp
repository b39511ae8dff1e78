// Multi-page TIFF files and layers: the page test on hand-made directory
// chains, every page into a layer, and layers appended as pages.
#include <cstring>

#include "document/formats/format_fixture.h"
#include "exchange/bmp_writer.h"
#include "exchange/tiff_append.h"
#include "exchange/tiff_writer.h"

namespace tw::document::testing {
namespace {

// A TIFF skeleton: header, one directory of count entries at first, its
// next-directory field, and a directory without entries at 26 when next is 26.
Bytes Skeleton(bool big, std::uint16_t magic, std::uint32_t first, std::uint16_t count, std::uint32_t next) {
    // With first at 8 the buffer starts at 22 bytes: the 8-byte header, a 2-byte entry count and
    // one 12-byte entry. The entry itself stays zero, as only the count and the offsets matter to
    // these cases.
    Bytes b(first + 2 + 12, 0);
    auto put16 = [&](std::size_t at, std::uint16_t v) {
        b[at + (big ? 0 : 1)] = std::uint8_t(v >> 8);
        b[at + (big ? 1 : 0)] = std::uint8_t(v);
    };
    // Byte i counts from the least significant, so it lands at at + i in little-endian order and
    // at + 3 - i in big-endian order.
    auto put32 = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) b[at + (big ? 3 - i : i)] = std::uint8_t(v >> (8 * i));
    };
    b[0] = b[1] = big ? 'M' : 'I';
    put16(2, magic);
    put32(4, first);
    if (first + 2 <= b.size()) put16(first, count);
    // Room for the next-directory field and for an empty directory of 6 bytes, a zero count and a
    // zero next offset. For first = 8 the field sits at 22, the empty directory fills 26 to 31 and
    // the file is 32 bytes long. The resize has to come before the write of next, which lies
    // beyond the old end.
    b.resize(first + 2 + 12 + 4 + 6, 0);
    put32(first + 2 + 12, next);
    return b;
}

TEST(IsMultiPageTiff, FollowsOnlyOffsetsInsideTheFile) {
    struct Case {
        const char* name;
        Bytes bytes;
        int expected;
    };
    // Offsets are judged against the 32-byte skeleton. A count of 100 would put the next-directory
    // field at 8 + 2 + 1200 = 1210, and a next of 5000 is past the end as well, so both must give
    // 0 and not a page.
    const Case cases[] = {
        {"one directory", Skeleton(false, 42, 8, 1, 0), 0},
        {"two directories", Skeleton(false, 42, 8, 1, 26), 1},
        {"two, big-endian", Skeleton(true, 42, 8, 1, 26), 1},
        {"first directory past the end", Skeleton(false, 42, 8, 1, 26), 0},
        {"entries past the end", Skeleton(false, 42, 8, 100, 26), 0},
        {"next directory past the end", Skeleton(false, 42, 8, 1, 5000), 0},
        {"another magic", Skeleton(false, 43, 8, 1, 26), 0},
        {"not a TIFF file", Bytes{'h', 'e', 'l', 'l', 'o', ' ', 't', 'h', 'e', 'r', 'e', '!'}, 0},
        {"nothing", Bytes{}, 0},
    };
    char tmpl[] = "/tmp/tw_pages_XXXXXX";
    const std::string folder = ::mkdtemp(tmpl);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes b = c.bytes;
        // Skeleton sizes its buffer from first, so passing 4000 there would make a file large
        // enough to hold that directory. The offset is therefore overwritten afterwards, while the
        // file stays at 32 bytes.
        if (std::strcmp(c.name, "first directory past the end") == 0) PutLE32(&b[4], 4000);
        WriteAll(folder + "/t.tif", b);
        EXPECT_EQ(IsMultiPageTiff((folder + "/t.tif").c_str()), c.expected);
    }
    // Paths that cannot be read as a file, one missing and one a directory, must also answer 0.
    EXPECT_EQ(IsMultiPageTiff((folder + "/missing.tif").c_str()), 0);
    EXPECT_EQ(IsMultiPageTiff(folder.c_str()), 0);
    std::filesystem::remove_all(folder);
}

// A bottom-up 1-bit bitmap of w x h, white, with the given pixels black.
struct Page {
    MonoBitmapInfo info;
    std::vector<std::uint8_t> bits;
    Page(int w, int h, const Pixels& black) {
        info.header.biWidth = w;
        info.header.biHeight = h;
        // Rows are padded to whole 32-bit words: widths 1 to 32 take 4 bytes, 33 takes 8.
        const int stride = (w + 31) / 32 * 4;
        info.header.biSizeImage = static_cast<std::uint32_t>(stride * h);
        // Index 0 is white and index 1 black, so the zero-filled buffer is a blank page and a set
        // bit is a black pixel.
        info.colors[0] = {255, 255, 255, 0};
        info.colors[1] = {0, 0, 0, 0};
        bits.assign(static_cast<std::size_t>(stride * h), 0);
        // The top row y = 0 is stored last, and the leftmost pixel of a byte is its highest bit.
        // For w = 20 and h = 10, pixel (19, 9) goes to row 0, byte 2, mask 0x80 >> 3 = 0x10.
        for (auto [x, y] : black) bits[static_cast<std::size_t>((h - 1 - y) * stride + x / 8)] |= 0x80 >> (x % 8);
    }
};

// Writes the first page as a new file and appends the others to it, so pages must not be empty. A
// failed ASSERT here returns only from this helper; the calling test still runs on.
void WritePages(const std::string& path, const std::vector<Page>& pages, double dpi) {
    const auto first = PackMonoBitmapInfo(pages[0].info);
    ASSERT_EQ(WriteDibTiff(path, first.data(), pages[0].bits.data(), dpi, dpi, 4, 0), 1);
    PosixFile f(path, PosixFile::ReadWrite);
    TiffPageAppender appender(f);
    ASSERT_TRUE(appender.IsOpen());
    for (std::size_t k = 1; k < pages.size(); ++k) {
        const auto dib = PackMonoBitmapInfo(pages[k].info);
        ASSERT_EQ(appender.Append(dib.data(), pages[k].bits.data(), dpi, dpi), 1);
    }
    ASSERT_EQ(appender.Close(), 1);
}

class TiffPages : public FormatTest {};

TEST_F(TiffPages, EveryPageBecomesALayerCentredInTheLargest) {
    OpenAt(50);
    const std::string path = Path("pages.tif");
    WritePages(path, {Page(20, 10, {{0, 0}, {19, 9}}), Page(30, 14, {{0, 0}}), Page(10, 30, {{0, 0}})}, 120);
    const int colours[3] = {3, 5, 9};
    // Starts at a value the call should not produce, so the 0 below proves that the counter was
    // written.
    int failed = -1;
    ASSERT_EQ(doc_->ReadTiffPages(path.c_str(), colours, &failed), 1);
    EXPECT_EQ(failed, 0);
    ASSERT_EQ(doc_->GetLayerCount(), 3);
    EXPECT_EQ(doc_->GetCurLayer(), 0);
    EXPECT_EQ(doc_->m_dDpiX, 120.0);
    // The common size is the greatest width and the greatest height taken separately, 30 x 30,
    // which no single page has. Each page moves by half the difference: the 20 x 10 page by (5,
    // 10), so (19, 9) becomes (24, 19); the 30 x 14 page by (0, 8); the 10 x 30 page by (10, 0).
    const Pixels expected[3] = {{{5, 10}, {24, 19}}, {{0, 8}}, {{10, 0}}};
    for (int k = 0; k < 3; ++k) {
        double w = 0, h = 0;
        doc_->GetLayer(k)->GetPixelSize(&w, &h);
        EXPECT_EQ(w, 30) << k;
        EXPECT_EQ(h, 30) << k;
        EXPECT_EQ(BlackOf(doc_->GetLayer(k)->m_hCurrent), expected[k]) << k;
        EXPECT_EQ(doc_->GetLayer(k)->m_nColor, colours[k]);
    }
    // Reading again over the three loaded layers shows that the colours are set anew: layer 2 had
    // 9 and now gets 4.
    ASSERT_EQ(doc_->ReadTiffPages(path.c_str(), nullptr), 1);
    EXPECT_EQ(doc_->GetLayer(2)->m_nColor, 4);  // (k mod 7) x 2 without colours
}

TEST_F(TiffPages, PageThatDoesNotLoadIsCountedAndLeftEmpty) {
    OpenAt(50);
    const std::string path = Path("damaged.tif");
    WritePages(path, {Page(16, 8, {{1, 1}}), Page(16, 8, {{2, 2}})}, 100);
    // Give the second directory a compression no reader has.
    Bytes b = ReadAll(path);
    // The header holds the first directory's offset at byte 4. The offset of the next one follows
    // the 2-byte count and the 12-byte entries.
    const std::uint32_t first = GetLE32(&b[4]);
    const std::uint32_t second = GetLE32(&b[first + 2 + 12 * GetLE16(&b[first])]);
    // Tag 259 is Compression. An entry keeps its tag in bytes 0 and 1 and a short value in bytes 8
    // and 9, hence the write at e + 8.
    for (std::uint32_t e = second + 2; e < second + 2 + 12u * GetLE16(&b[second]); e += 12)
        if (GetLE16(&b[e]) == 259) PutLE16(&b[e + 8], 99);
    WriteAll(path, b);
    int failed = 0;
    // One bad page does not fail the whole read: the result is still 1, the page is counted in
    // failed, and its layer exists at the common width without black pixels.
    ASSERT_EQ(doc_->ReadTiffPages(path.c_str(), nullptr, &failed), 1);
    EXPECT_EQ(failed, 1);
    ASSERT_EQ(doc_->GetLayerCount(), 2);
    EXPECT_EQ(BlackOf(doc_->GetLayer(0)->m_hCurrent), (Pixels{{1, 1}}));
    EXPECT_TRUE(BlackOf(doc_->GetLayer(1)->m_hCurrent).empty());
    double w = 0, h = 0;
    doc_->GetLayer(1)->GetPixelSize(&w, &h);
    EXPECT_EQ(w, 16);
}

TEST_F(TiffPages, FileWithoutPagesLeavesTheLayers) {
    OpenAt(50);
    ASSERT_EQ(doc_->AddLayer("B", 0, 0), 1);
    WriteAll(Path("x.tif"), Bytes{'n', 'o', 't', ' ', 'a', ' ', 'T', 'I', 'F', 'F'});
    EXPECT_EQ(doc_->ReadTiffPages(Path("x.tif").c_str(), nullptr), 0);
    EXPECT_EQ(doc_->ReadTiffPages(Path("missing.tif").c_str(), nullptr), 0);
    // Both failed reads must leave the opened document's own layer and "B" in place.
    EXPECT_EQ(doc_->GetLayerCount(), 2);
}

TEST_F(TiffPages, AtMostSixtyFourPagesAreLoaded) {
    OpenAt(50);
    const std::string path = Path("many.tif");
    // One page more than the limit. The read still succeeds with 64 layers and reports a single
    // message.
    WritePages(path, std::vector<Page>(65, Page(8, 4, {{1, 1}})), 100);
    ASSERT_EQ(doc_->ReadTiffPages(path.c_str(), nullptr), 1);
    EXPECT_EQ(doc_->GetLayerCount(), 64);
    EXPECT_EQ(MessageIds(), std::vector<unsigned>{50032});
}

TEST_F(TiffPages, LayersTwoToNAreAppendedAsPages) {
    OpenAt(100);
    ASSERT_EQ(doc_->AddLayer("B", 0, 0), 1);
    ASSERT_EQ(doc_->AddLayer("C", 0, 0), 1);
    Paint(doc_->GetLayer(0), 1, 1, 10, 1);
    Paint(doc_->GetLayer(1), 20, 5, 21, 30);
    Paint(doc_->GetLayer(2), 60, 30, 70, 35);
    MonoBitmapInfo info;
    std::vector<std::uint8_t> bits;
    ASSERT_EQ(doc_->CreateLayerDib(&info, &bits, 4, 0, 0), 1);
    const std::string path = Path("kept.tif");
    const auto dib = PackMonoBitmapInfo(info);
    // The first layer is saved as an ordinary one-page file, which WriteTiffPages then extends; it
    // adds only the second and third layers, giving three directories in all.
    ASSERT_EQ(WriteDibTiff(path, dib.data(), bits.data(), 100, 100, 4, 0), 1);
    ASSERT_EQ(doc_->WriteTiffPages(path.c_str()), 1);
    const std::string out = Tool({"tiffinfo", path}).out;
    EXPECT_EQ(Count(out, "TIFF Directory at offset"), 3) << out;
    EXPECT_EQ(Count(out, "Resolution: 100, 100 pixels/inch"), 3) << out;
    for (int k = 0; k < 3; ++k) EXPECT_EQ(PageBlack(path, k), BlackOf(doc_->GetLayer(k)->m_hCurrent)) << k;

    // A file libtiff cannot append to stays as it was.
    const Bytes text{'n', 'o', 't', ' ', 'T', 'I', 'F', 'F'};
    WriteAll(Path("text.tif"), text);
    // Taken once text.tif exists, so the comparison at the end would reveal a leftover temporary
    // file.
    const auto before = Entries(root_);
    messages_.Clear();
    EXPECT_EQ(doc_->WriteTiffPages(Path("text.tif").c_str()), 0);
    EXPECT_EQ(MessageIds(), std::vector<unsigned>{50027});
    EXPECT_EQ(ReadAll(Path("text.tif")), text);
    EXPECT_EQ(Entries(root_), before);
}

}  // namespace
}  // namespace tw::document::testing
