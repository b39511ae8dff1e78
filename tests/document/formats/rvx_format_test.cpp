// ".rvx" and ".rvz": the header byte for byte, the file as a multi-page TIFF
// for libtiff's tools, round trips, the versions each reader takes, and the
// refusal of damaged files.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>

#include "document/formats/format_fixture.h"
#include "entities/elem_text.h"
#include "platform/text/cp932.h"

namespace tw::document::testing {
namespace {

// Checks the drawing file that is a multi-page TIFF with its own data between the TIFF header and
// the first page. A file holds a fixed header, the layer names, an entity stream if there are
// entities, and then one page per layer. The tests write documents and compare bytes, pages and
// reloaded content, or build files by hand to reach older versions, damaged fields and extreme
// sizes. Refusals are checked by message number and by a document that stays as it was. Tests of
// huge sizes run in a child process with limited memory, and the lowered import budget is restored
// when its holder goes out of scope.
const std::string kName40 = text::Utf8ToCp932Lossy("図図図図図図図図図図図図図図図図図図図図");

class RvxFormat : public FormatTest {
public:
    // Layers "LAYER1" (colour 0) and the 40-byte name (colour 4) at 200 dpi.
    CSdrDoc& TwoLayers() {
        CSdrDoc& doc = OpenAt(200);
        EXPECT_EQ(doc.AddLayer(kName40.c_str(), 4, 0), 1);
        return doc;
    }
    // The flags are the 32-bit number at offset 12. A file too short to hold them gives -1, which
    // matches none of the expected values.
    std::int32_t FlagsOf(const std::string& path) {
        const Bytes b = ReadAll(path);
        return b.size() >= 16 ? static_cast<std::int32_t>(GetLE32(&b[12])) : -1;
    }
};

TEST_F(RvxFormat, TwoLayerHeaderAndNamesEqualTheHandMadeGolden) {
    TwoLayers();
    const std::string path = Path("two.rvx");
    ASSERT_EQ(doc_->WriteRvx(path.c_str()), 1);
    const Bytes golden = ReadGolden("two_layers.rvx.hex");
    // 364 header bytes, then a 2-byte length and the text for each name: 364 + (2 + 6) + (2 + 40)
    // = 414.
    ASSERT_EQ(golden.size(), 414u);
    const Bytes written = ReadAll(path);
    // Stops the test before the iterators below could run past a short file; the layer pages have
    // to follow the names.
    ASSERT_GT(written.size(), golden.size());
    EXPECT_EQ(Bytes(written.begin(), written.begin() + 414), golden);
    EXPECT_TRUE(messages_.Messages().empty());
}

TEST_F(RvxFormat, FlagBitsFollowEntitiesRasterAndRectanglePairs) {
    struct Case {
        const char* name;
        std::function<void(CSdrDoc&)> change;
        std::int32_t rvx;
        std::int32_t rvz;
    };
    // Bit 1 means entities, guidelines included, bit 2 raster in some layer and bit 4 rectangle
    // pairs. The ".rvz" form does not store the pairs, so its flags lose bit 4: 7 becomes 3.
    const Case cases[] = {
        {"nothing", [](CSdrDoc&) {}, 0, 0},
        {"a guideline alone", [](CSdrDoc& d) { d.m_elemList.AddElement(MakeGuide(1, 1, 5, 5)); }, 1, 1},
        {"a line", [](CSdrDoc& d) { d.m_elemList.AddElement(MakeLine(1, 1, 5, 5)); }, 1, 1},
        {"raster in layer 2", [](CSdrDoc& d) { Paint(d.GetLayer(1), 3, 3, 9, 9); }, 2, 2},
        {"a rectangle pair", [](CSdrDoc& d) { d.m_rectPairs.push_back({}); }, 4, 0},
        {"all three",
         [](CSdrDoc& d) {
             d.m_elemList.AddElement(MakeLine(1, 1, 5, 5));
             Paint(d.GetLayer(0), 0, 0, 0, 0);
             d.m_rectPairs.push_back({});
         },
         7, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Opens a new document for each case, so the changes of earlier cases do not add up in the
        // flags.
        TwoLayers();
        c.change(*doc_);
        ASSERT_EQ(doc_->WriteRvx(Path("f.rvx").c_str()), 1);
        ASSERT_EQ(doc_->WriteRvz(Path("f.rvz").c_str()), 1);
        EXPECT_EQ(FlagsOf(Path("f.rvx")), c.rvx);
        EXPECT_EQ(FlagsOf(Path("f.rvz")), c.rvz);
    }
}

TEST_F(RvxFormat, ThreeLayerFileIsAMultiPageG4TiffForLibtiff) {
    TwoLayers();
    ASSERT_EQ(doc_->AddLayer("C", 6, 0), 1);
    doc_->m_elemList.AddElement(MakeLine(1, 1, 5, 5));
    Paint(doc_->GetLayer(0), 10, 10, 20, 12);
    Paint(doc_->GetLayer(2), 30, 40, 31, 70);
    const std::string path = Path("three.rvx");
    ASSERT_EQ(doc_->WriteRvx(path.c_str()), 1);

    const std::string info = Tool({"tiffinfo", path}).out;
    EXPECT_EQ(Count(info, "TIFF Directory at offset"), 3) << info;
    EXPECT_EQ(Count(info, "Bits/Sample: 1"), 3) << info;
    EXPECT_EQ(Count(info, "Compression Scheme: CCITT Group 4"), 3) << info;
    EXPECT_EQ(Count(info, "Resolution: 200, 200 pixels/inch"), 3) << info;
    EXPECT_EQ(Count(info, "Image Width: 157 Image Length: 79"), 3) << info;

    const tool_test::ToolResult decoded = Tool({"tiffinfo", "-D", path});
    EXPECT_EQ(decoded.status, 0);
    EXPECT_EQ(decoded.err, "");

    const Bytes b = ReadAll(path);
    const std::string dump = Tool({"tiffdump", path}).out;
    // The number at offset 4 is the TIFF pointer to the first directory. It must lead past the
    // names and the entity stream, which is how a TIFF reader skips them.
    const std::string first = "Directory 0: offset " + std::to_string(GetLE32(&b[4])) + " ";
    EXPECT_NE(dump.find(first), std::string::npos) << dump;
    EXPECT_EQ(Count(dump, "Directory "), 3) << dump;
    EXPECT_NE(dump.find("Directory 2: offset"), std::string::npos);
    // A next offset of 0 ends the chain of directories. Without it a reader would go on to
    // whatever the value points at.
    EXPECT_NE(dump.substr(dump.find("Directory 2: offset")).find("next 0 (0)"), std::string::npos) << dump;

    // The pages are the layers.
    EXPECT_EQ(PageBlack(path, 0), BlackOf(doc_->GetLayer(0)->m_hCurrent));
    // The second layer was not painted but still takes a page, so page numbers and layer numbers
    // stay equal.
    EXPECT_TRUE(PageBlack(path, 1).empty());
    EXPECT_EQ(PageBlack(path, 2), BlackOf(doc_->GetLayer(2)->m_hCurrent));
}

TEST_F(RvxFormat, OddPageOffsetsAreStillFollowed) {
    OpenAt(100);
    std::strcpy(doc_->GetLayer(0)->m_szName, "ABC");
    ASSERT_EQ(doc_->AddLayer("D", 2, 0), 1);
    Paint(doc_->GetLayer(1), 2, 2, 5, 5);
    const std::string path = Path("odd.rvx");
    ASSERT_EQ(doc_->WriteRvx(path.c_str()), 1);
    // 364 + (2 + 3) for "ABC" + (2 + 1) for "D" = 372. Without entities there is no stream, and
    // the first page follows the names directly, without padding.
    EXPECT_EQ(GetLE32(&ReadAll(path)[4]), 364u + 5 + 3);
    EXPECT_EQ(Count(Tool({"tiffinfo", path}).out, "TIFF Directory at offset"), 2);
    EXPECT_EQ(PageBlack(path, 1), BlackOf(doc_->GetLayer(1)->m_hCurrent));
}

TEST_F(RvxFormat, RoundTripKeepsTheWholeDrawing) {
    for (const bool rvz : {false, true}) {
        SCOPED_TRACE(rvz ? "rvz" : "rvx");
        CSdrDoc& doc = TwoLayers();
        ASSERT_EQ(doc.AddLayer("x", 6, 0), 1);
        // An empty name is stored as such; the reader supplies "LAYER3", counting layers from 1.
        doc.GetLayer(2)->m_szName[0] = '\0';
        doc.m_nScaleNum = 1;
        doc.m_nScaleDen = 250;
        doc.m_ptSurveyOrigin = {12, -34};
        doc.m_surveyXform = {1.5, 2.5, 0.25, 0};
        doc.m_nGridX = 50;
        doc.m_nGridY = 60;
        doc.m_bGridShown = 1;
        Add(MakeLine(1, 2, 3, 4, 1, 4));
        Add(MakeGuide(0, 0, 10, 10));
        auto label = std::make_unique<CElemText>();
        label->m_text = text::Utf8ToCp932Lossy("図面");
        label->m_pos = {5, 5};
        label->m_height = 2.5;
        Add(std::move(label));
        // At 157 x 79 pixels this is the full top row, and the third rectangle is the single last
        // pixel, so an error of one at either edge shows up.
        Paint(doc.GetLayer(0), 0, 0, 156, 0);
        Paint(doc.GetLayer(1), 40, 20, 60, 50);
        Paint(doc.GetLayer(2), 156, 78, 156, 78);
        const std::string path = Path(rvz ? "d.rvz" : "d.rvx");
        ASSERT_EQ(rvz ? doc.WriteRvz(path.c_str()) : doc.WriteRvx(path.c_str()), 1);

        auto back = Fresh();
        // ReadRvx reads both kinds of file here; the version in the header and not the method
        // tells it which layout follows.
        ASSERT_EQ(back->ReadRvx(path.c_str()), 1);
        EXPECT_TRUE(messages_.Messages().empty());
        ASSERT_EQ(back->GetLayerCount(), 3);
        EXPECT_STREQ(back->GetLayer(0)->m_szName, "LAYER1");
        EXPECT_EQ(std::string(back->GetLayer(1)->m_szName), kName40);
        EXPECT_STREQ(back->GetLayer(2)->m_szName, "LAYER3");
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(back->GetLayer(i)->m_nColor, doc.GetLayer(i)->m_nColor) << i;
            EXPECT_EQ(BlackOf(back->GetLayer(i)->m_hCurrent), BlackOf(doc.GetLayer(i)->m_hCurrent)) << i;
            EXPECT_EQ(back->GetLayer(i)->IsEmpty(), 0) << i;
        }
        EXPECT_EQ(back->GetCurLayer(), 0);
        EXPECT_EQ(back->m_dDpiX, 200.0);
        EXPECT_EQ(back->m_dDpiY, 200.0);
        EXPECT_EQ(back->m_nScaleDen, 250);
        // The records are compared as a multiset, so their order does not matter but a lost or
        // doubled entity does.
        std::multiset<std::string> kept = Records(doc.m_elemList);
        // Stream version 2 has no guidelines.
        if (rvz) kept.erase(Record(*MakeGuide(0, 0, 10, 10)));
        EXPECT_EQ(Records(back->m_elemList), kept);
        if (!rvz) {
            EXPECT_EQ(back->m_ptSurveyOrigin.cx, 12);
            EXPECT_EQ(back->m_ptSurveyOrigin.cy, -34);
            EXPECT_EQ(back->m_surveyXform.x, 1.5);
            EXPECT_EQ(back->m_surveyXform.y, 2.5);
            EXPECT_EQ(back->m_surveyXform.angle, 0.25);
            EXPECT_EQ(back->m_surveyXform.mirror, 0);
            EXPECT_EQ(back->m_nGridX, 50);
            EXPECT_EQ(back->m_nGridY, 60);
            EXPECT_EQ(back->m_bGridShown, 1);
        } else {
            // The short header has no survey fields: the new document's stay.
            EXPECT_EQ(back->m_surveyXform.y, 10.0);
            // 10.0 and 100 are what a new document starts with. They differ from the 2.5 and 50
            // set above, so a value taken from the wrong place would be noticed.
            EXPECT_EQ(back->m_nGridX, 100);
        }
        // The document is reused for the second pass, which also expects an empty message list.
        messages_.Clear();
    }
}

TEST_F(RvxFormat, ContourLayerNamesSetTheirIndices) {
    OpenAt(50);
    ASSERT_EQ(doc_->AddLayer(text::Utf8ToCp932Lossy("計曲線レイヤ").c_str(), 0, 0), 1);
    ASSERT_EQ(doc_->AddLayer(text::Utf8ToCp932Lossy("主曲線レイヤ").c_str(), 0, 0), 1);
    ASSERT_EQ(doc_->WriteRvx(Path("c.rvx").c_str()), 1);
    auto back = Fresh();
    // -1 means that no such layer is known, so the indices checked after reading come from the
    // names in the file.
    EXPECT_EQ(back->m_nMainContourLayer, -1);
    ASSERT_EQ(back->ReadRvx(Path("c.rvx").c_str()), 1);
    EXPECT_EQ(back->m_nMainContourLayer, 2);
    EXPECT_EQ(back->m_nIndexContourLayer, 1);

    // Other names leave the indices as they were.
    back->m_nMainContourLayer = 7;
    ASSERT_EQ(doc_->AddLayer("LAYER4", 0, 0), 1);
    // The layer that carried the main contour name is renamed. 7 lies past the four layers of the
    // new file, so it can be left standing but not found by a name search.
    std::strcpy(doc_->GetLayer(2)->m_szName, "other");
    ASSERT_EQ(doc_->WriteRvx(Path("c.rvx").c_str()), 1);
    ASSERT_EQ(back->ReadRvx(Path("c.rvx").c_str()), 1);
    EXPECT_EQ(back->m_nMainContourLayer, 7);
}

TEST_F(RvxFormat, EmptyLayersWriteWhitePagesAndReadBackAsEmptyLayersOfTheStoredSize) {
    TwoLayers();
    const std::string path = Path("empty.rvx");
    ASSERT_EQ(doc_->WriteRvx(path.c_str()), 1);
    // Bit 2 is off although white pages follow: it tells that there is raster, not that there are
    // pages.
    EXPECT_EQ(FlagsOf(path) & 2, 0);
    EXPECT_EQ(Count(Tool({"tiffinfo", path}).out, "Image Width: 157 Image Length: 79"), 2);
    for (int page : {0, 1}) {
        TPicture* p = ImportPage(path, page);
        // A page that cannot be decoded would also look empty to BlackOf, so the picture itself
        // must exist first.
        ASSERT_NE(p, nullptr);
        EXPECT_TRUE(BlackOf(p).empty());
        rastFreeImage(p);
    }
    auto back = Fresh();
    ASSERT_EQ(back->ReadRvx(path.c_str()), 1);
    ASSERT_EQ(back->GetLayerCount(), 2);
    for (int i = 0; i < 2; ++i) {
        double w = 0, h = 0;
        back->GetLayer(i)->GetPixelSize(&w, &h);
        EXPECT_EQ(w, 157);
        EXPECT_EQ(h, 79);
        // The layers come back with their full size and still count as empty, so saving again
        // would not set the raster bit.
        EXPECT_EQ(back->GetLayer(i)->IsEmpty(), 1);
    }
    EXPECT_EQ(back->GetLayer(1)->m_nColor, 4);
}

TEST_F(RvxFormat, OneLayerLoadsAsOnePageAndSeveralAsPages) {
    OpenAt(50);
    Paint(doc_->GetLayer(0), 1, 1, 7, 3);
    ASSERT_EQ(doc_->WriteRvx(Path("one.rvx").c_str()), 1);
    // One page is still a valid file but not a multi-page one, so both ways of loading are run in
    // this test.
    EXPECT_EQ(IsMultiPageTiff(Path("one.rvx").c_str()), 0);
    auto back = Fresh();
    ASSERT_EQ(back->ReadRvx(Path("one.rvx").c_str()), 1);
    ASSERT_EQ(back->GetLayerCount(), 1);
    EXPECT_EQ(BlackOf(back->GetLayer(0)->m_hCurrent), BlackOf(doc_->GetLayer(0)->m_hCurrent));

    ASSERT_EQ(doc_->AddLayer("B", 0, 0), 1);
    ASSERT_EQ(doc_->WriteRvx(Path("two.rvx").c_str()), 1);
    EXPECT_EQ(IsMultiPageTiff(Path("two.rvx").c_str()), 1);
    // Read into the document that already holds a layer: the two layers replace it and are not
    // added to it.
    ASSERT_EQ(back->ReadRvx(Path("two.rvx").c_str()), 1);
    ASSERT_EQ(back->GetLayerCount(), 2);
    EXPECT_EQ(BlackOf(back->GetLayer(0)->m_hCurrent), BlackOf(doc_->GetLayer(0)->m_hCurrent));
    EXPECT_TRUE(BlackOf(back->GetLayer(1)->m_hCurrent).empty());
}

// A file made by hand: header of size bytes, one layer "L1", the entity
// stream of one line in the given stream version, no raster.
Bytes HandMadeFile(std::int32_t version, std::size_t size, int stream) {
    Bytes b(size, 0);
    // "II" and 42 are the start of a little-endian TIFF; the version and flags follow the
    // first-page pointer.
    b[0] = 'I';
    b[1] = 'I';
    b[2] = 42;
    PutLE32(&b[8], static_cast<std::uint32_t>(version));
    PutLE32(&b[12], 1);
    PutLEDouble(&b[16], 100);
    PutLEDouble(&b[24], 100);
    // The size in pixels, 30 x 20. There is no page in this file, so the layer's size has to come
    // from here.
    PutLEDouble(&b[32], 30);
    PutLEDouble(&b[40], 20);
    PutLE32(&b[48], 1);
    PutLE32(&b[52], 50);
    PutLE32(&b[56], 1);
    // The colour of the first layer. The field runs to offset 316, and 316 - 60 = 256 bytes is
    // room for 64 numbers of four bytes.
    PutLE32(&b[60], 8);
    // The short header of 316 bytes ends before these fields. 7 and 25 differ from a new
    // document's 0 and 100, which tells whether they were read.
    if (size == 364) {
        PutLE32(&b[316], 7);
        PutLE32(&b[352], 25);
    }
    // A name is a 2-byte little-endian length followed by the text without a terminator.
    b.insert(b.end(), {2, 0, 'L', '1'});
    CElemList list;
    list.AddElement(MakeLine(1, 2, 3, 4));
    MemoryFile f;
    EXPECT_EQ(stream == 3 ? list.Write(f) : list.WriteV2(f), 1);
    b.insert(b.end(), f.Bytes().begin(), f.Bytes().end());
    // The first-page pointer can be filled in only when the length is known. It equals the file
    // size, as no page follows the entity stream.
    PutLE32(&b[4], static_cast<std::uint32_t>(b.size()));
    return b;
}

TEST_F(RvxFormat, ReadersDecideByVersionNotByExtension) {
    struct Case {
        std::int32_t version;
        std::size_t header;
        int stream;
        const char* file;
        bool byRvz;  // read with ReadRvz rather than ReadRvx
        bool taken;
    };
    // ReadRvx takes the versions of both forms whatever the extension, while ReadRvz takes the two
    // with stream version 2 and refuses 20031125. The version also fixes the header length:
    // 19990901 has 316 bytes, the other accepted ones 364. 19980918 is a version of ".rvd" and is
    // refused here.
    const Case cases[] = {
        {20031125, 364, 3, "a.rvx", false, true},  {20001005, 364, 3, "a.rvx", false, true},
        {20031125, 364, 3, "a.rvz", false, true},  {19990901, 316, 2, "a.rvx", false, true},
        {20001020, 364, 2, "a.rvz", false, true},  {19990901, 316, 2, "a.rvz", true, true},
        {20001020, 364, 2, "a.rvx", true, true},   {20031125, 364, 3, "a.rvz", true, false},
        {19980918, 364, 3, "a.rvx", false, false}, {12345678, 364, 3, "a.rvx", false, false},
    };
    OpenAt(50);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.version) + " " + c.file + (c.byRvz ? " by ReadRvz" : ""));
        messages_.Clear();
        const std::string path = Path(c.file);
        WriteAll(path, HandMadeFile(c.version, c.header, c.stream));
        auto back = Fresh();
        const int got = c.byRvz ? back->ReadRvz(path.c_str()) : back->ReadRvx(path.c_str());
        if (!c.taken) {
            EXPECT_EQ(got, 0);
            EXPECT_EQ(MessageIds(), std::vector<unsigned>{50019});
            // An entity that had been added before the refusal would be counted here.
            EXPECT_EQ(back->m_elemList.GetCount(), 0);
            continue;
        }
        ASSERT_EQ(got, 1);
        EXPECT_TRUE(messages_.Messages().empty());
        ASSERT_EQ(back->m_elemList.GetCount(), 1);
        EXPECT_EQ(Record(*back->m_elemList.GetAt(0)), Record(*MakeLine(1, 2, 3, 4)));
        EXPECT_EQ(back->m_nScaleDen, 50);
        EXPECT_EQ(back->m_dDpiX, 100.0);
        // From the short header the origin stays 0 and the grid 100, the values of a new document.
        EXPECT_EQ(back->m_ptSurveyOrigin.cx, c.header == 364 ? 7 : 0);
        EXPECT_EQ(back->m_nGridX, c.header == 364 ? 25 : 100);
        ASSERT_EQ(back->GetLayerCount(), 1);
        double w = 0, h = 0;
        back->GetLayer(0)->GetPixelSize(&w, &h);
        EXPECT_EQ(w, 30);
        EXPECT_EQ(h, 20);
        EXPECT_EQ(back->GetLayer(0)->m_nColor, 8);
        EXPECT_STREQ(back->GetLayer(0)->m_szName, "L1");
    }
}

TEST_F(RvxFormat, DamagedFilesAreRefusedWithTheirMessageAndTheDocumentKept) {
    OpenAt(50);
    ASSERT_EQ(doc_->AddLayer("B", 0, 0), 1);
    Add(MakeLine(1, 2, 3, 4));
    Paint(doc_->GetLayer(1), 2, 2, 9, 9);
    ASSERT_EQ(doc_->WriteRvx(Path("good.rvx").c_str()), 1);
    const Bytes good = ReadAll(Path("good.rvx"));
    // Everything from here to the end belongs to the pages, so the cases can damage the stream or
    // the pages separately.
    const std::uint32_t firstPage = GetLE32(&good[4]);
    // This file ends with its entity stream. Cutting the tail of the good file would hit a page
    // instead, and an oversized layer needs a file whose size is taken from the header.
    Bytes noRaster = HandMadeFile(20031125, 364, 3);

    struct Case {
        const char* name;
        std::function<Bytes()> make;
        unsigned message;
    };
    // 50019 stands for the header and names, 50021 for the entity stream and 50020 for a page. The
    // first name ends at 364 + 2 + 6 = 372, so a file of 370 bytes breaks off inside it. The
    // stream's end marker is the four bytes before the first page.
    const Case cases[] = {
        {"65 layers", [&] { Bytes b = good; PutLE32(&b[56], 65); return b; }, 50019},
        {"no layer", [&] { Bytes b = good; PutLE32(&b[56], 0); return b; }, 50019},
        {"a 41-byte name", [&] { Bytes b = good; PutLE16(&b[364], 41); return b; }, 50019},
        {"names past the end", [&] { return Bytes(good.begin(), good.begin() + 370); }, 50019},
        {"a short header", [&] { return Bytes(good.begin(), good.begin() + 300); }, 50019},
        {"eight bytes", [&] { return Bytes(good.begin(), good.begin() + 8); }, 50019},
        {"nothing", [&] { return Bytes(); }, 50019},
        {"first page past the end", [&] { Bytes b = good; PutLE32(&b[4], b.size() + 4); return b; }, 50019},
        {"no resolution", [&] { Bytes b = good; PutLEDouble(&b[16], 0); return b; }, 50019},
        {"a tiny resolution", [&] { Bytes b = good; PutLEDouble(&b[16], 1e-300); return b; }, 50019},
        {"under a dot per inch", [&] { Bytes b = good; PutLEDouble(&b[24], 0.99); return b; }, 50019},
        {"a huge resolution", [&] { Bytes b = good; PutLEDouble(&b[24], 1e300); return b; }, 50019},
        {"a zero scale", [&] { Bytes b = good; PutLE32(&b[52], 0); return b; }, 50019},
        {"a huge empty layer", [&] { Bytes b = noRaster; PutLEDouble(&b[32], 1e300); return b; }, 50019},
        {"a cut stream", [&] { return Bytes(noRaster.begin(), noRaster.end() - 10); }, 50021},
        {"no end marker", [&] { Bytes b = good; PutLE32(&b[firstPage - 4], 0); return b; }, 50021},
        {"a damaged page", [&] { Bytes b = good; for (std::size_t i = firstPage + 2; i < b.size(); ++i) b[i] ^= 0x5A; return b; }, 50020},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        messages_.Clear();
        WriteAll(Path("bad.rvx"), c.make());
        auto back = Fresh();
        // Puts something into the document before reading, so a reader that clears it too early is
        // noticed.
        back->m_elemList.AddElement(MakeGuide(0, 0, 1, 1));
        EXPECT_EQ(back->ReadRvx(Path("bad.rvx").c_str()), 0);
        ASSERT_FALSE(messages_.Messages().empty());
        EXPECT_EQ(messages_.Messages().back().id, c.message);
        // The page case is left out: its failure shows up while the layers are being loaded, and
        // the test makes no promise about the document then.
        if (c.message != 50020) {
            // Refused before the document changed.
            EXPECT_EQ(back->m_elemList.GetCount(), 1);
            // The entity count alone would not do, since the files hold one entity as well. The
            // good file would bring two layers, and the hand-made one 100 dpi.
            EXPECT_EQ(back->GetLayerCount(), 1);
            EXPECT_EQ(back->m_dDpiX, 50.0);
        }
    }
    messages_.Clear();
    auto back = Fresh();
    EXPECT_EQ(back->ReadRvx(Path("missing.rvx").c_str()), 0);
    EXPECT_EQ(MessageIds(), std::vector<unsigned>{50018});
}

// One dot per inch and a million are the ends of what is read.
TEST_F(RvxFormat, ResolutionsFromOneToAMillionDotsPerInchAreRead) {
    OpenAt(50);
    ASSERT_EQ(doc_->WriteRvx(Path("good.rvx").c_str()), 1);
    // Both ends are included in the range; 0.99 is refused in the test above.
    for (double dpi : {1.0, 1e6}) {
        Bytes b = ReadAll(Path("good.rvx"));
        PutLEDouble(&b[16], dpi);
        PutLEDouble(&b[24], dpi);
        WriteAll(Path("edge.rvx"), b);
        // Goes through the whole opening and not just the reader, because the paper size below is
        // set on that way.
        CSdrDoc back;
        ASSERT_EQ(back.OnOpenDocument(Path("edge.rvx").c_str()), 1) << dpi;
        EXPECT_EQ(back.m_dDpiX, dpi);
        EXPECT_EQ(back.m_dDpiY, dpi);
        double w = 0, h = 0;
        back.GetLayer(0)->GetPixelSize(&w, &h);
        // The longer side in millimetres, cut to a whole number. For 39 pixels that is 39 x 25.4 =
        // 990 at one dot per inch and 0 at a million, so the paper size may be zero here.
        EXPECT_EQ(back.m_sizeUserPaper.cx, static_cast<int>(std::max(w, h) * 25.4 / dpi)) << dpi;
        back.OnCloseDocument();
    }
    EXPECT_TRUE(messages_.Messages().empty());
}

// 64 empty layers of 200,000 x 200,000 pixels in 492 bytes: the header of
// a ".rvx" without raster or entities, and 64 names of no bytes.
Bytes HugeEmptyLayers() {
    Bytes b(364, 0);
    b[0] = 'I';
    b[1] = 'I';
    b[2] = 42;
    PutLE32(&b[8], 20031125);
    // A layer of this size needs 200000 / 8 = 25000 bytes a row, so 5,000,000,000 bytes for one
    // layer and 64 times that for the file.
    PutLEDouble(&b[16], 400);
    PutLEDouble(&b[24], 400);
    PutLEDouble(&b[32], 200000);
    PutLEDouble(&b[40], 200000);
    PutLE32(&b[48], 1);
    PutLE32(&b[52], 1);
    PutLE32(&b[56], 64);
    // 64 names of length 0 take two bytes each, and 364 + 128 = 492.
    b.insert(b.end(), 64 * 2, 0);
    PutLE32(&b[4], static_cast<std::uint32_t>(b.size()));
    return b;
}

// Runs body in a child process whose address space is limited to what it
// has now and 1 GiB more (not under AddressSanitizer, which reserves far
// more), so that an allocation bomb ends the child instead of the machine.
// The child's exit status, or -1 when it did not exit.
int InLimitedChild(const std::function<int()>& body) {
    // The child works on a copy of the process, so documents and messages changed in body are not
    // seen by the parent. The exit status is the one result that comes back; a failed EXPECT
    // inside body would not reach the parent's test.
    const pid_t child = ::fork();
    if (child == 0) {
#if !defined(__SANITIZE_ADDRESS__)
        long pages = 0;
        // The first number in statm is the size of the address space in pages. If it cannot be
        // read, pages stays 0 and the limit is 1 GiB alone.
        if (FILE* f = std::fopen("/proc/self/statm", "r")) {
            if (std::fscanf(f, "%ld", &pages) != 1) pages = 0;
            std::fclose(f);
        }
        // Pages times page size gives bytes, and 1 << 30 adds the 1 GiB. The limit has to start
        // from the present size, because the copied process already occupies that much.
        const rlim_t limit = static_cast<rlim_t>(pages) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE)) + (rlim_t(1) << 30);
        const struct rlimit r{limit, limit};
        ::setrlimit(RLIMIT_AS, &r);
#endif
        // 99 remains when body throws, for example std::bad_alloc at the limit, and so differs
        // from the small codes the bodies return.
        int status = 99;
        try {
            status = body();
        } catch (...) {
        }
        // _exit does not flush the stdio buffers, so this is done by hand. A plain exit would also
        // run the exit handlers and static destructors that belong to the parent.
        std::fflush(nullptr);
        ::_exit(status);
    }
    int status = 0;
    // A failed fork, a failed wait and a child ended by a signal all become -1, so a crash cannot
    // pass for status 0.
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

TEST_F(RvxFormat, LayerSizesOfAFileMustAllFitTheImportBudgetBeforeAnyIsMade) {
    // This binary keeps the raster kit's own pixel limit and memory budget.
    OpenAt(50);
    const Bytes huge = HugeEmptyLayers();
    ASSERT_EQ(huge.size(), 492u);
    WriteAll(Path("huge.rvx"), huge);
    const int status = InLimitedChild([&] {
        auto back = Fresh();
        messages_.Clear();
        // Taken after the new document exists, so its own layer is not counted as memory left
        // behind by the refused file.
        const long before = rastMemoryInUse();
        if (back->ReadRvx(Path("huge.rvx").c_str()) != 0) return 1;
        if (MessageIds() != std::vector<unsigned>{50019}) return 2;
        if (back->GetLayerCount() != 1 || back->m_dDpiX != 50.0) return 3;
        // The refusal must give back what it took; a difference from before is reported as 4.
        return rastMemoryInUse() == before ? 0 : 4;
    });
    EXPECT_EQ(status, 0) << "1 read, 2 not 50019 alone, 3 document changed, 4 memory taken";

    // The same size read from ".rvd" for its one layer, and two layers that
    // each would fit but together pass the budget.
    Bytes rvd(304, 0);
    // Version 19980918 has the 304-byte header: size at 280 and 288, scale at 296 and 300. The
    // flags at offset 4 stay 0, so neither stream nor companion is expected and the layer is sized
    // from the header.
    PutLE32(&rvd[0], 19980918);
    PutLEDouble(&rvd[264], 400);
    PutLEDouble(&rvd[272], 400);
    PutLEDouble(&rvd[280], 200000);
    PutLEDouble(&rvd[288], 200000);
    PutLE32(&rvd[296], 1);
    PutLE32(&rvd[300], 1);
    WriteAll(Path("huge.rvd"), rvd);
    Bytes two = huge;
    PutLE32(&two[56], 2);
    PutLEDouble(&two[32], 92000);
    PutLEDouble(&two[40], 92000);
    two.resize(364 + 2 * 2);
    WriteAll(Path("two.rvx"), two);
    for (const char* name : {"huge.rvd", "two.rvx"}) {
        SCOPED_TRACE(name);
        const std::string path = Path(name);
        // Each file gets a child of its own. Status 1 means that it was read, 2 that the message
        // or the layer count was not as expected.
        EXPECT_EQ(InLimitedChild([&] {
                      auto back = Fresh();
                      messages_.Clear();
                      const int got = std::string(name).ends_with(".rvd") ? back->ReadRvd(path.c_str())
                                                                          : back->ReadRvx(path.c_str());
                      if (got != 0) return 1;
                      return MessageIds() == std::vector<unsigned>{50019} && back->GetLayerCount() == 1 ? 0 : 2;
                  }),
                  0);
    }
    // One such layer is within the budget (the kit's own check still guards it).
    EXPECT_TRUE(LayersFit(1, 92000, 92000));
    EXPECT_FALSE(LayersFit(2, 92000, 92000));
    // 5,000,000,000 bytes for a single layer is more than the whole budget of 2^31 = 2,147,483,648
    // bytes.
    EXPECT_FALSE(LayersFit(1, 200000, 200000));
}

// Restores the kit's own budget when a test that lowered it ends.
struct LoweredBudget {
    explicit LoweredBudget(std::uint64_t bytes) { rast_file_testing::SetImportMemoryBudget(bytes); }
    // Runs on leaving the test, also when an ASSERT returns early. The budget is global, and a low
    // one would make later tests refuse good files. The value put back is fixed at 2^31, not the
    // one found on entry.
    ~LoweredBudget() { rast_file_testing::SetImportMemoryBudget(std::uint64_t(1) << 31); }
};

TEST_F(RvxFormat, PagesThatFitOneByOneButNotTogetherAreRefusedBeforeAnyIsRead) {
    // Three layers of 2000 x 1000 pixels: about 266 KB each as import counts.
    OpenAt(2540);
    // 2540 dpi is 100 dots per mm, so the sheet of 20 x 10 mm gives exactly 2000 x 1000 pixels.
    ASSERT_EQ(doc_->AddLayer("B", 0, 0), 1);
    ASSERT_EQ(doc_->AddLayer("C", 0, 0), 1);
    Paint(doc_->GetLayer(2), 5, 5, 50, 50);
    ASSERT_EQ(doc_->WriteRvx(Path("three.rvx").c_str()), 1);
    ASSERT_EQ(IsMultiPageTiff(Path("three.rvx").c_str()), 1);
    // The layout gives the number of pages and their size, from which the sum can be known without
    // decoding a page.
    const TiffPageLayout layout = GetTiffPageLayout(Path("three.rvx").c_str());
    EXPECT_EQ(layout.pages, 3);
    EXPECT_EQ(layout.width, 2000);
    EXPECT_EQ(layout.height, 1000);

    // 600 KB is between the need of two pages, about 532 KB, and of three, about 798 KB. A check
    // page by page would let the first two through.
    LoweredBudget budget(600 * 1024);
    messages_.Clear();
    auto back = Fresh();
    // The marker shows that the refusal comes before the entities are cleared; the file itself has
    // none, so a replaced list would count 0.
    back->m_elemList.AddElement(MakeGuide(0, 0, 1, 1));
    EXPECT_EQ(back->ReadRvx(Path("three.rvx").c_str()), 0);
    EXPECT_EQ(MessageIds(), std::vector<unsigned>{50019});
    EXPECT_EQ(back->GetLayerCount(), 1);
    EXPECT_EQ(back->m_elemList.GetCount(), 1);
    // The same pages as a TIFF file opened whole.
    EXPECT_EQ(back->ReadTiffPages(Path("three.rvx").c_str(), nullptr), 0);
    // The count is still 1, so no page was turned into a layer before the sum was checked.
    EXPECT_EQ(back->GetLayerCount(), 1);
    // One page alone still loads.
    EXPECT_EQ(back->GetLayer(0)->Load(Path("three.rvx").c_str(), 2), 1);
}

}  // namespace
}  // namespace tw::document::testing
