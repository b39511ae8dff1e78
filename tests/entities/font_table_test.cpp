#include "entities/font_table.h"

#include <gtest/gtest.h>

#include <cstring>

#include "fixtures.h"
#include "platform/fileio/file.h"

namespace tw {
namespace {

using testing::kGothic;
using testing::MakeFont;

TEST(FontTable, AddFontFindsEqualEntriesIgnoringSizeAndEscapement) {
    CFontTable t;
    gdi::LOGFONT a = MakeFont(kGothic, 400, 128);
    EXPECT_EQ(t.AddFont(a), 0);
    EXPECT_EQ(t.AddFont(a), 0);
    a.lfHeight = -40;
    a.lfEscapement = 900;
    EXPECT_EQ(t.AddFont(a), 0);
    EXPECT_EQ(t.GetAt(0).lfHeight, 0);
    a.lfItalic = 1;
    EXPECT_EQ(t.AddFont(a), 1);
    // Face names compare up to their terminating zero.
    gdi::LOGFONT b = MakeFont("Arial", 400, 0);
    gdi::LOGFONT c = b;
    c.lfFaceName[10] = 'x';
    EXPECT_EQ(t.AddFont(b), 2);
    EXPECT_EQ(t.AddFont(c), 2);
}

TEST(FontTable, GrowsByEightEntries) {
    CFontTable t;
    for (int i = 0; i < 8; ++i) t.AddFont(MakeFont("F", 100 * (i + 1), 0));
    EXPECT_EQ(t.GetCapacity(), 8);
    t.AddFont(MakeFont("F", 900 + 1, 0));
    EXPECT_EQ(t.GetCount(), 9);
    EXPECT_EQ(t.GetCapacity(), 16);
}

TEST(FontTable, StreamFormAndReadClearsUnderlineAndStrikeOut) {
    CFontTable t;
    gdi::LOGFONT u = MakeFont("Arial", 700, 0, 1);
    u.lfUnderline = 1;
    u.lfStrikeOut = 1;
    u.lfOrientation = 5;
    t.AddFont(u);
    MemoryFile f;
    t.Write(f);
    ASSERT_EQ(f.Bytes().size(), 4u + 48);
    const std::uint8_t* p = f.Bytes().data();
    EXPECT_EQ(GetLE32(p), 1u);
    EXPECT_EQ(GetLE32(p + 4), 5u);     // orientation
    EXPECT_EQ(GetLE32(p + 8), 700u);   // weight
    EXPECT_EQ(p[12], 1);               // italic
    EXPECT_EQ(p[13], 1);               // underline, as held
    EXPECT_EQ(std::memcmp(p + 20, "Arial\0", 6), 0);

    f.Seek(0, FileObject::Begin);
    CFontTable back;
    ASSERT_EQ(back.Read(f), 1);
    ASSERT_EQ(back.GetCount(), 1);
    EXPECT_EQ(back.GetAt(0).lfUnderline, 0);
    EXPECT_EQ(back.GetAt(0).lfStrikeOut, 0);
    EXPECT_EQ(back.GetAt(0).lfItalic, 1);
    EXPECT_EQ(back.GetAt(0).lfWeight, 700);

    MemoryFile lying(std::vector<std::uint8_t>{0x10, 0x27, 0, 0});  // 10000 entries, no bytes
    EXPECT_EQ(back.Read(lying), 0);
    EXPECT_EQ(back.GetCount(), 1);
}

TEST(FontTable, MergeForcesShiftJisAndDoesNotDuplicateOnReload) {
    CFontTable loaded;
    loaded.AddFont(MakeFont("@Vertical", 400, 1));
    loaded.AddFont(MakeFont(kGothic, 400, 1));
    loaded.AddFont(MakeFont("Arial", 400, 1));
    CFontTable global;
    EXPECT_EQ(global.Merge(0, loaded), 0);
    EXPECT_EQ(global.GetAt(0).lfCharSet, gdi::SHIFTJIS_CHARSET);
    EXPECT_EQ(global.Merge(1, loaded), 1);
    EXPECT_EQ(global.GetAt(1).lfCharSet, gdi::SHIFTJIS_CHARSET);
    EXPECT_EQ(global.Merge(2, loaded), 2);
    EXPECT_EQ(global.GetAt(2).lfCharSet, 1);
    // Loading the same stream again finds the adjusted entries.
    EXPECT_EQ(global.Merge(0, loaded), 0);
    EXPECT_EQ(global.Merge(1, loaded), 1);
    EXPECT_EQ(global.GetCount(), 3);
    // An entry added as it was (character set 1) is still found first.
    CFontTable plain;
    plain.AddFont(MakeFont("@Vertical", 400, 1));
    EXPECT_EQ(plain.Merge(0, loaded), 0);
    EXPECT_EQ(plain.GetCount(), 1);
}

TEST(FontTable, GetLogFont) {
    CFontTable t;
    t.AddFont(MakeFont(kGothic, 700, 128, 1));
    struct Case {
        double dx, dy;
        int escapement;
    } cases[] = {{1, 0, 0}, {-1, 0, 1800}, {0, 1, 2700}, {0, -1, 900}, {1, -1, 450}};
    for (const Case& c : cases) {
        gdi::LOGFONT lf;
        ASSERT_EQ(t.GetLogFont(0, 24, c.dx, c.dy, lf), 1);
        EXPECT_EQ(lf.lfEscapement, c.escapement) << c.dx << "," << c.dy;
        EXPECT_EQ(lf.lfHeight, -24);
        EXPECT_EQ(lf.lfOrientation, 0);
        EXPECT_EQ(lf.lfWeight, 700);
        EXPECT_EQ(lf.lfItalic, 1);
        EXPECT_EQ(gdi::FaceName(lf), kGothic);
    }
    gdi::LOGFONT lf;
    t.GetLogFont(0, 0, 1, 0, lf);
    EXPECT_EQ(lf.lfHeight, -1);
    for (int bad : {-1, 1}) {
        t.GetLogFont(bad, 24, 0, 1, lf);
        EXPECT_EQ(lf.lfEscapement, 450);
        EXPECT_EQ(lf.lfHeight, 0);
        EXPECT_EQ(lf.lfWeight, 400);
        EXPECT_EQ(lf.lfCharSet, gdi::DEFAULT_CHARSET);
        EXPECT_EQ(lf.lfOutPrecision, gdi::OUT_TT_ONLY_PRECIS);
        EXPECT_EQ(gdi::FaceName(lf), kGothic);
    }
}

}  // namespace
}  // namespace tw
