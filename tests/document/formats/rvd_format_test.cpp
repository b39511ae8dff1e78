// ".rvd" with its raster companion ".rvr": the header byte for byte, the
// companion's pages, the companion found from the document's own path, the
// oldest version and the refusals.
#include <cstring>
#include <functional>

#include "document/formats/format_fixture.h"

namespace tw::document::testing {
namespace {

// Checks the drawing file with a separate raster file beside it. Writing puts a header and the
// entity stream into the main file and, if there is raster, the pages into the companion; reading
// joins the two again into a document with one layer. The tests compare the header with golden
// bytes, look at the companion with libtiff's tools, and read files back into a second document.
// The companion is found by the main file's path, so the two have to be moved and renamed
// together.
class RvdFormat : public FormatTest {};

TEST_F(RvdFormat, HeaderEqualsTheHandMadeGoldenAndTheStreamFollows) {
    OpenAt(200);
    doc_->m_nScaleDen = 50;
    Add(MakeLine(1, 2, 3, 4));
    Paint(doc_->GetLayer(0), 5, 5, 9, 9);
    const std::string path = Path("drawing.rvd");
    ASSERT_EQ(doc_->WriteRvd(path.c_str()), 1);
    const Bytes written = ReadAll(path);
    // Must stop the test on failure, because the iterators below reach 304 bytes into the file.
    ASSERT_GT(written.size(), 304u);
    EXPECT_EQ(Bytes(written.begin(), written.begin() + 304), ReadGolden("one_layer.rvd.hex"));
    MemoryFile stream;
    ASSERT_EQ(doc_->m_elemList.WriteBody(stream), 1);
    // The entity stream starts right after the 304 header bytes and runs to the end of the file,
    // with nothing behind it.
    EXPECT_EQ(Bytes(written.begin() + 304, written.end()), stream.Bytes());
    EXPECT_EQ(Count(Tool({"tiffinfo", Path("drawing.rvr")}).out, "TIFF Directory at offset"), 1);
}

TEST_F(RvdFormat, CompanionHoldsTheVisibleRasterThenLayersTwoToN) {
    OpenAt(200);
    ASSERT_EQ(doc_->AddLayer("B", 0, 0), 1);
    ASSERT_EQ(doc_->AddLayer("C", 0, 0), 1);
    Paint(doc_->GetLayer(0), 1, 1, 20, 3);
    Paint(doc_->GetLayer(1), 30, 30, 40, 60);
    Paint(doc_->GetLayer(2), 100, 70, 150, 75);
    // The third layer is hidden: its raster must be missing from page 0 and still be stored on its
    // own page.
    doc_->GetLayer(2)->m_nVisible = 0;
    Add(MakeLine(1, 2, 3, 4));
    ASSERT_EQ(doc_->WriteRvd(Path("a.rvd").c_str()), 1);

    const std::string rvr = Path("a.rvr");
    const std::string info = Tool({"tiffinfo", rvr}).out;
    EXPECT_EQ(Count(info, "TIFF Directory at offset"), 3) << info;
    EXPECT_EQ(Count(info, "Compression Scheme: CCITT Group 4"), 3) << info;
    EXPECT_EQ(Count(info, "Bits/Sample: 1"), 3) << info;
    EXPECT_EQ(Count(info, "Resolution: 200, 200 pixels/inch"), 3) << info;
    EXPECT_EQ(Tool({"tiffinfo", "-D", rvr}).status, 0);
    // The expected page 0 is the union of the two visible layers; page 1 then holds the second
    // layer once more by itself.
    Pixels visible = BlackOf(doc_->GetLayer(0)->m_hCurrent);
    const Pixels second = BlackOf(doc_->GetLayer(1)->m_hCurrent);
    visible.insert(second.begin(), second.end());
    EXPECT_EQ(PageBlack(rvr, 0), visible);
    EXPECT_EQ(PageBlack(rvr, 1), second);
    EXPECT_EQ(PageBlack(rvr, 2), BlackOf(doc_->GetLayer(2)->m_hCurrent));

    // The stored name is not used: the companion goes with the document's path.
    std::filesystem::rename(Path("a.rvd"), Path("b.rvd"));
    // The header was written while the companion was called "a.rvr". Both files get the new base
    // name, so reading succeeds just when the name is derived from the path.
    std::filesystem::rename(rvr, Path("b.rvr"));
    auto back = Fresh();
    ASSERT_EQ(back->ReadRvd(Path("b.rvd").c_str()), 1);
    EXPECT_TRUE(messages_.Messages().empty());
    // Three layers were written and one comes back: the merged page 0 becomes "LAYER1", and the
    // separate pages are not loaded as layers.
    ASSERT_EQ(back->GetLayerCount(), 1);
    EXPECT_STREQ(back->GetLayer(0)->m_szName, "LAYER1");
    EXPECT_EQ(BlackOf(back->GetLayer(0)->m_hCurrent), visible);
    EXPECT_EQ(Records(back->m_elemList), Records(doc_->m_elemList));
}

TEST_F(RvdFormat, PathWithoutExtensionGetsRvrAppended) {
    OpenAt(50);
    Paint(doc_->GetLayer(0), 2, 2, 4, 4);
    const std::string path = Path("folder.d/drawing");
    // The dot in the folder name is deliberate. A search for the extension over the whole path
    // would cut at "folder" and put the companion in the wrong place.
    std::filesystem::create_directory(Path("folder.d"));
    ASSERT_EQ(doc_->WriteRvd(path.c_str()), 1);
    EXPECT_EQ(Entries(Path("folder.d")), (std::set<std::string>{"drawing", "drawing.rvr"}));
    const Bytes b = ReadAll(path);
    // The name field starts at offset 8 and holds the file name without its folder, ended by a
    // zero byte.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[8])), "drawing.rvr");
    auto back = Fresh();
    ASSERT_EQ(back->ReadRvd(path.c_str()), 1);
    EXPECT_EQ(BlackOf(back->GetLayer(0)->m_hCurrent), BlackOf(doc_->GetLayer(0)->m_hCurrent));
}

TEST_F(RvdFormat, WithoutRasterNoCompanionIsWrittenAndTheStoredSizeIsMade) {
    OpenAt(50);
    Add(MakeLine(1, 2, 3, 4));
    ASSERT_EQ(doc_->WriteRvd(Path("v.rvd").c_str()), 1);
    EXPECT_EQ(Entries(root_).count("v.rvr"), 0u);
    const Bytes b = ReadAll(Path("v.rvd"));
    // Entities alone give the value 1 here, and the 256 bytes of the name field stay zero because
    // there is no companion.
    EXPECT_EQ(GetLE32(&b[4]), 1u);
    EXPECT_EQ(Bytes(b.begin() + 8, b.begin() + 264), Bytes(256, 0));
    auto back = Fresh();
    ASSERT_EQ(back->ReadRvd(Path("v.rvd").c_str()), 1);
    double w = 0, h = 0;
    back->GetLayer(0)->GetPixelSize(&w, &h);
    // The sheet of 20 x 10 mm at 50 dpi is 39.37 x 19.69 dots, which gives 39 x 20. With no
    // companion to read, the size has to come from the header.
    EXPECT_EQ(w, 39);
    EXPECT_EQ(h, 20);
    EXPECT_EQ(back->GetLayer(0)->IsEmpty(), 1);
    EXPECT_EQ(back->m_elemList.GetCount(), 1);
}

// Version 19960716: 296 bytes, no scale, the size at offset 288.
Bytes OldRvd(bool entities) {
    // The two scale numbers at 296 and 300 are what the 304-byte header has beyond this one.
    Bytes b(296, 0);
    PutLE32(&b[0], 19960716);
    PutLE32(&b[4], entities ? 1 : 0);
    PutLEDouble(&b[264], 100);
    PutLEDouble(&b[272], 100);
    // 999 is a decoy in the place where the newer header keeps the width. The reader must skip it
    // and use the 40 at offset 288 for width and height.
    PutLEDouble(&b[280], 999);
    PutLEDouble(&b[288], 40);
    if (entities) {
        CElemList list;
        list.AddElement(MakeLine(1, 2, 3, 4));
        MemoryFile f;
        EXPECT_EQ(list.WriteBody(f), 1);
        b.insert(b.end(), f.Bytes().begin(), f.Bytes().end());
    }
    return b;
}

TEST_F(RvdFormat, OldestVersionReadsWithScaleOneAndTheSizeAtOffset288) {
    OpenAt(50);
    WriteAll(Path("old.rvd"), OldRvd(true));
    auto back = Fresh();
    // A scale other than 1 is set beforehand, so the test shows that reading resets it and does
    // not merely leave the default.
    back->m_nScaleDen = 250;
    ASSERT_EQ(back->ReadRvd(Path("old.rvd").c_str()), 1);
    EXPECT_EQ(back->m_nScaleNum, 1);
    EXPECT_EQ(back->m_nScaleDen, 1);
    EXPECT_EQ(back->m_dDpiX, 100.0);
    double w = 0, h = 0;
    back->GetLayer(0)->GetPixelSize(&w, &h);
    EXPECT_EQ(w, 40);
    EXPECT_EQ(h, 40);
    ASSERT_EQ(back->m_elemList.GetCount(), 1);
    EXPECT_EQ(Record(*back->m_elemList.GetAt(0)), Record(*MakeLine(1, 2, 3, 4)));
}

TEST_F(RvdFormat, DamagedFilesAreRefusedWithTheirMessage) {
    OpenAt(50);
    Add(MakeLine(1, 2, 3, 4));
    Paint(doc_->GetLayer(0), 2, 2, 4, 4);
    ASSERT_EQ(doc_->WriteRvd(Path("good.rvd").c_str()), 1);
    const Bytes good = ReadAll(Path("good.rvd"));
    struct Case {
        const char* name;
        std::function<Bytes()> make;
        bool companion;
        unsigned message;
    };
    // The message tells which part failed: 50019 the header, 50021 the entity stream, 50020 the
    // companion. The cuts at 300 and 290 bytes fall just short of the 304 and 296 bytes of the two
    // header sizes.
    const Case cases[] = {
        {"another version", [&] { Bytes b = good; PutLE32(&b[0], 20031125); return b; }, true, 50019},
        {"a short header", [&] { return Bytes(good.begin(), good.begin() + 300); }, true, 50019},
        {"three bytes", [&] { return Bytes(good.begin(), good.begin() + 3); }, true, 50019},
        {"a negative resolution", [&] { Bytes b = good; PutLEDouble(&b[272], -1); return b; }, true, 50019},
        {"a tiny resolution", [&] { Bytes b = good; PutLEDouble(&b[264], 1e-300); return b; }, true, 50019},
        {"a huge resolution", [&] { Bytes b = good; PutLEDouble(&b[272], 1e300); return b; }, true, 50019},
        {"an old file cut short", [&] { Bytes b = OldRvd(false); b.resize(290); return b; }, false, 50019},
        {"a cut stream", [&] { return Bytes(good.begin(), good.end() - 5); }, true, 50021},
        {"no companion", [&] { return good; }, false, 50020},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        messages_.Clear();
        // The companion of the previous case must go: it would hide the "no companion" case, and
        // copy_file fails when the target exists.
        std::filesystem::remove(Path("bad.rvr"));
        WriteAll(Path("bad.rvd"), c.make());
        if (c.companion) std::filesystem::copy_file(Path("good.rvr"), Path("bad.rvr"));
        auto back = Fresh();
        EXPECT_EQ(back->ReadRvd(Path("bad.rvd").c_str()), 0);
        ASSERT_FALSE(messages_.Messages().empty());
        // The last message decides; others may come before it.
        EXPECT_EQ(messages_.Messages().back().id, c.message);
    }
    messages_.Clear();
    auto back = Fresh();
    EXPECT_EQ(back->ReadRvd(Path("missing.rvd").c_str()), 0);
    // A file that cannot be opened has its own message, and here it must be the single one.
    EXPECT_EQ(MessageIds(), std::vector<unsigned>{50018});
}

}  // namespace
}  // namespace tw::document::testing
