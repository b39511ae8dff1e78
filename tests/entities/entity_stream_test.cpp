/*
 * Checks the three stream versions of an element list against golden files, by reading back, and
 * with damaged input. WriteVersion and ReadVersion turn a list into bytes and back through a
 * MemoryFile; the tests then compare bytes at fixed offsets or the list that was read. Text
 * records refer to fonts through a table in the stream, so the fixture fills the global document
 * font table before a test and resets it afterwards. Damaged streams are made by cutting or
 * patching a good one.
 */
#include "entities/entity_stream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "entities/services.h"
#include "entities/stream_codec.h"
#include "fixtures.h"
#include "platform/fileio/file.h"
#include "platform/message/message_sink.h"

namespace tw {
namespace {

using testing::FillDocFontTable;
using testing::MixedDrawing;
using testing::ReadDataFile;

using Bytes = std::vector<std::uint8_t>;

// Returns the bytes of the chosen version; a value other than 3 or 2 selects the version 1 format
// of WriteBody. The check on ok does not end the function, so the bytes come back even after a
// failed write.
Bytes WriteVersion(CElemList& list, int version) {
    MemoryFile f;
    int ok = version == 3 ? list.Write(f) : version == 2 ? list.WriteV2(f) : list.WriteBody(f);
    EXPECT_EQ(ok, 1);
    return f.Bytes();
}

// Passes the reader's answer on unchecked, because the damage tests expect 0 here.
int ReadVersion(CElemList& list, const Bytes& bytes, int version) {
    MemoryFile f(bytes);
    return version == 3 ? list.Read(f) : version == 2 ? list.ReadV2(f) : list.ReadBody(f);
}

class EntityStreamTest : public ::testing::Test {
protected:
    void SetUp() override { FillDocFontTable(); }
    void TearDown() override { ResetDocFontTable(); }
    const std::vector<message::Message>& messages() const { return sink.Messages(); }
    // sink has to be declared before scoped, which is built from it: members are destroyed in
    // reverse order, so scoped goes first.
    message::RecordingSink sink;
    message::ScopedSink scoped{sink};
};

TEST_F(EntityStreamTest, EmptyListVersion3IsFiftySixBytes) {
    ResetDocFontTable();
    CElemList list;
    Bytes b = WriteVersion(list, 3);
    // 12 bytes of header, 32 of bounds, 4 of record count, 4 of font count and 4 of end marker.
    ASSERT_EQ(b.size(), 56u);
    EXPECT_EQ(b, ReadDataFile("empty_v3.bin"));
    EXPECT_EQ(Bytes(b.end() - 4, b.end()), (Bytes{0xB4, 0x0B, 0x03, 0x00}));
}

TEST_F(EntityStreamTest, EachVersionMatchesGoldenAndRoundTrips) {
    for (int version = 1; version <= 3; ++version) {
        SCOPED_TRACE(version);
        CElemList list;
        MixedDrawing(list, version);
        const Bytes golden = ReadDataFile("stream_v" + std::to_string(version) + ".bin");
        ASSERT_FALSE(golden.empty());
        const Bytes first = WriteVersion(list, version);
        EXPECT_EQ(first, golden);

        CElemList back;
        ASSERT_EQ(ReadVersion(back, first, version), 1);
        // MixedDrawing adds 11 elements for version 3 and 7 for the others; the mark is left out
        // of the stream.
        EXPECT_EQ(back.GetCount(), version == 3 ? 10 : 6);  // no measure mark
        EXPECT_EQ(back.GetGuidelineCount(), version == 3 ? 1 : 0);
        EXPECT_EQ(back.HoldsFill(), version == 3);
        EXPECT_EQ(GetDocFontTable().GetCount(), 5);  // the font was already there
        EXPECT_EQ(WriteVersion(back, version), first);
    }
}

TEST_F(EntityStreamTest, ReadBackKeepsHeadersAndResetsUnstoredWords) {
    CElemList list;
    MixedDrawing(list);
    // The direction is not stored, so the 1 set here has to come back as 0.
    static_cast<CElemArc*>(list.GetAt(1))->m_direction = 1;
    const Bytes v3 = WriteVersion(list, 3);
    const Bytes v1 = WriteVersion(list, 1);

    CElemList back;
    ASSERT_EQ(ReadVersion(back, v3, 3), 1);
    const auto* arc = static_cast<const CElemArc*>(back.GetAt(1));
    EXPECT_EQ(arc->m_direction, 0);
    EXPECT_EQ(arc->m_layer, 2);
    EXPECT_EQ(arc->m_color, 3);
    EXPECT_EQ(arc->m_serial, 0);
    EXPECT_EQ(back.m_layer, 7);
    EXPECT_EQ(back.m_color, 9);
    EXPECT_EQ(static_cast<const CElemText*>(back.GetAt(4))->m_font, 3);
    CDRect box;
    ASSERT_EQ(back.GetBounds(box), 1);
    // 400 is the guideline's end; the measure mark reaches 900 but does not count.
    EXPECT_EQ(box.x2, 400);

    // Version 1 records carry no layer or colour.
    CElemList old;
    ASSERT_EQ(ReadVersion(old, v1, 1), 1);
    EXPECT_EQ(old.GetAt(0)->m_layer, 0);
    EXPECT_EQ(old.GetAt(0)->m_color, 0);
    EXPECT_EQ(old.GetAt(0)->m_flags, 0);
    EXPECT_EQ(old.GetAt(1)->m_flags, EF_SELECTED);
}

TEST_F(EntityStreamTest, Version2GivesSerialsAndDropsTrailingLineFeed) {
    for (int version : {2, 3}) {
        CElemList list;
        auto* t = testing::Add<CElemText>(list, 0, 0, 0);
        t->m_text = "ABC\n";
        t->m_font = 1;
        CElemList back;
        // Uses up serial 1, so the element read from version 2 gets 2; version 3 leaves the serial
        // at 0.
        back.NextSerial();
        ASSERT_EQ(ReadVersion(back, WriteVersion(list, version), version), 1);
        const auto* r = static_cast<const CElemText*>(back.GetAt(0));
        EXPECT_EQ(r->m_text, version == 2 ? "ABC" : "ABC\n");
        EXPECT_EQ(r->m_serial, version == 2 ? 2 : 0);
    }
}

TEST_F(EntityStreamTest, WrittenFontTableHoldsOnlyTheUsedFonts) {
    CElemList list;
    for (int font : {3, 1, 3}) testing::Add<CElemText>(list, 0, 0, 0)->m_font = font;
    const Bytes b = WriteVersion(list, 3);
    // Header 12, bounds 32, count 4, then the table.
    const std::uint8_t* p = b.data() + 48;
    ASSERT_EQ(GetLE32(p), 2u);
    const CFontTable& global = GetDocFontTable();
    std::uint8_t full[gdi::kLogFontBytes];
    gdi::LogFontToBytes(global.GetAt(3), full);
    // A stored font is bytes 12 to 59 of the LOGFONT; the first 12 are left out. Fonts appear in
    // order of first use, so global entry 3 becomes 0 and entry 1 becomes 1.
    EXPECT_EQ(std::memcmp(p + 4, full + 12, 48), 0);
    gdi::LogFontToBytes(global.GetAt(1), full);
    EXPECT_EQ(std::memcmp(p + 4 + 48, full + 12, 48), 0);
    // The records carry 0, 1, 0; the elements keep their own indices.
    const std::uint8_t* rec = p + 4 + 96;
    const int textRecord = 16 + 56;
    for (int k = 0; k < 3; ++k) EXPECT_EQ(GetLE32(rec + k * textRecord + 16), (k == 1) ? 1u : 0u);
    EXPECT_EQ(static_cast<CElemText*>(list.GetAt(0))->m_font, 3);

    CElemList back;
    ASSERT_EQ(ReadVersion(back, b, 3), 1);
    // Equal fonts are found again in the global table, so the stream's 0, 1, 0 turns back into 3,
    // 1, 3 and nothing is added.
    EXPECT_EQ(global.GetCount(), 5);
    EXPECT_EQ(static_cast<CElemText*>(back.GetAt(1))->m_font, 1);
    EXPECT_EQ(static_cast<CElemText*>(back.GetAt(2))->m_font, 3);

    // Into a program that has no fonts yet, they are appended in stream order.
    ResetDocFontTable();
    CElemList fresh;
    ASSERT_EQ(ReadVersion(fresh, b, 3), 1);
    EXPECT_EQ(GetDocFontTable().GetCount(), 2);
    EXPECT_EQ(static_cast<CElemText*>(fresh.GetAt(0))->m_font, 0);
    EXPECT_EQ(static_cast<CElemText*>(fresh.GetAt(1))->m_font, 1);
}

TEST_F(EntityStreamTest, EmptyDocumentFontTableWritesNoFonts) {
    ResetDocFontTable();
    CElemList list;
    testing::Add<CElemText>(list, 0, 0, 0)->m_font = 4;
    const Bytes b = WriteVersion(list, 3);
    EXPECT_EQ(GetLE32(b.data() + 48), 0u);
    EXPECT_EQ(GetLE32(b.data() + 52 + 16), 4u);  // the element's own index
}

TEST_F(EntityStreamTest, VersionsOneAndTwoLeaveOutNewerKinds) {
    CElemList list;
    testing::Add<CElemOval>(list, 0, 0, 0)->m_rx = 1;
    testing::Add<CElemCLine>(list, 0, 0, 0);
    testing::Add<CElemMeasure>(list, 0, 0, 0);
    const Bytes v2 = WriteVersion(list, 2);
    EXPECT_EQ(GetLE32(v2.data() + 44), 0u);
    EXPECT_EQ(v2.size(), 56u);
    const Bytes v3 = WriteVersion(list, 3);
    EXPECT_EQ(GetLE32(v3.data() + 44), 2u);
    // 56 bytes of framing plus the ellipse (72) and the guideline (48); the measure mark is in
    // neither version.
    EXPECT_EQ(v3.size(), 56u + 16 + 56 + 16 + 32);
}

TEST_F(EntityStreamTest, ReadersAcceptEveryStorableKindInEveryVersion) {
    // A version 1 stream holding a guideline and an ellipse, as no writer of ours makes it.
    Bytes b(4 + 32), rec;
    auto put32 = [](Bytes& v, std::int32_t x) {
        std::uint8_t t[4];
        PutLE32(t, static_cast<std::uint32_t>(x));
        v.insert(v.end(), t, t + 4);
    };
    auto putD = [](Bytes& v, double x) {
        std::uint8_t t[8];
        PutLEDouble(t, x);
        v.insert(v.end(), t, t + 8);
    };
    // The 36 zero bytes already in b cover the leading word and the bounds; record count and font
    // count follow. A version 1 record header is just type and flags, 8 bytes.
    put32(b, 2);
    put32(b, 0);
    put32(b, ELEM_CLINE);
    put32(b, 0);
    for (double d : {0.0, 0.0, 1.0, 1.0}) putD(b, d);
    put32(b, ELEM_OVAL);
    put32(b, 0);
    put32(b, 0);
    put32(b, 0);
    for (double d : {5.0, 5.0, 0.0, 2.0, 1.0, 0.0}) putD(b, d);
    put32(b, kStreamEndMarker);
    CElemList list;
    ASSERT_EQ(ReadVersion(list, b, 1), 1);
    EXPECT_EQ(list.GetCount(), 2);
    EXPECT_EQ(list.GetGuidelineCount(), 1);
    // The same records in version 2 framing count the guideline too.
    CElemList v2;
    // This guideline has to be gone after reading: the reader replaces the list's content, so the
    // guideline count is 1 and not 2.
    v2.AddElement(std::make_unique<CElemCLine>());
    ASSERT_EQ(ReadVersion(v2, WriteVersion(list, 3), 2), 1);
    EXPECT_EQ(v2.GetGuidelineCount(), 1);
    EXPECT_EQ(v2.GetCount(), 2);
}

// Damaged streams: the reader answers 0, does not crash and leaves the list alone.
class DamagedStreamTest : public EntityStreamTest {
protected:
    // Reads the bytes into a list that already holds one line and checks that the line, its bounds
    // and the font table are untouched. UpdateBounds is called because Add puts the line into the
    // list before its end point is set. A failing ASSERT leaves this helper, not the calling test.
    void ExpectRefused(const Bytes& bytes, int version) {
        CElemList list;
        testing::Add<CElemLine>(list, 3, 4, 0)->m_end = {1, 1};
        list.UpdateBounds();
        ASSERT_EQ(ReadVersion(list, bytes, version), 0);
        ASSERT_EQ(list.GetCount(), 1);
        EXPECT_EQ(list.GetAt(0)->m_layer, 3);
        CDRect box;
        ASSERT_EQ(list.GetBounds(box), 1);
        EXPECT_EQ(box.x2, 1);
        EXPECT_EQ(GetDocFontTable().GetCount(), 5);
    }
    Bytes Golden(int version) {
        CElemList list;
        MixedDrawing(list, version);
        return WriteVersion(list, version);
    }
};

TEST_F(DamagedStreamTest, EveryTruncationIsRefusedQuietly) {
    for (int version = 1; version <= 3; ++version) {
        const Bytes full = Golden(version);
        // n stays below full.size(), since the whole stream is valid. A cut stream shows no
        // message, unlike one with a wrong end marker.
        for (std::size_t n = 0; n < full.size(); ++n) ExpectRefused(Bytes(full.begin(), full.begin() + n), version);
    }
    EXPECT_TRUE(messages().empty());
}

TEST_F(DamagedStreamTest, BadCountsAreRefused) {
    // Offset 44 is the record count, 48 the font count and 100 the type of the first record: 52
    // bytes of framing plus one 48-byte font. The golden stream has 10 records, so a count of 11
    // asks for one past the last.
    const Bytes v3 = Golden(3);
    struct Case {
        const char* what;
        std::size_t offset;
        std::int32_t value;
    } cases[] = {
        {"negative record count", 44, -1},
        {"record count beyond the file", 44, 0x7FFFFFFF},
        {"one record too many", 44, 11},
        {"font count beyond the file", 48, 1000000},
        {"a nested list record", 100, ELEM_LIST},
        {"a measure mark record", 100, ELEM_MEASURE},
        {"an unknown kind", 100, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes b = v3;
        PutLE32(b.data() + c.offset, static_cast<std::uint32_t>(c.value));
        ExpectRefused(b, 3);
    }
    EXPECT_TRUE(messages().empty());
}

TEST_F(DamagedStreamTest, BadLengthsInsideRecordsAreRefused) {
    // Offsets of the length fields inside the version 3 golden stream.
    const Bytes v3 = Golden(3);
    // An offset adds up the sizes of the records before it: text starts at 100 + 64 + 88 + 56 + 72
    // = 380, poly at 458 and fill at 738. The measure mark is not in the sum because it is not
    // written.
    const std::size_t records = 52 + 48;
    const std::size_t text = records + (16 + 48) + (16 + 72) + (16 + 40) + (16 + 56);
    const std::size_t poly = text + 16 + 56 + 6;
    const std::size_t fill = poly + 16 + 40 + 48 + (16 + 56) + (16 + 88);
    // Some counts overflow when turned into bytes: 0x10000000 vertices of 16 bytes make 2^32,
    // which is 0 in 32-bit arithmetic, so a size check has to use wider numbers or divide.
    struct Case {
        const char* what;
        std::size_t offset;
        std::int32_t value;
    } cases[] = {
        {"negative text length", text + 16 + 52, -5},
        {"text length beyond the file", text + 16 + 52, 1 << 30},
        {"negative vertex count", poly + 16 + 8, -1},
        {"vertex count beyond the file", poly + 16 + 8, 0x10000000},
        {"negative loop count", fill + 16 + 16, -2},
        {"loop count beyond the file", fill + 16 + 16, 0x40000000},
        {"negative loop points", fill + 16 + 24 + 8, -1},
        {"loop points beyond the file", fill + 16 + 24 + 8, 0x0FFFFFFF},
        {"pattern kind out of range", fill + 16 + 24, 16},
    };
    // Make sure the offsets point where they should.
    ASSERT_EQ(GetLE32(v3.data() + text), static_cast<std::uint32_t>(ELEM_TEXT));
    ASSERT_EQ(GetLE32(v3.data() + poly), static_cast<std::uint32_t>(ELEM_POLY));
    ASSERT_EQ(GetLE32(v3.data() + fill), static_cast<std::uint32_t>(ELEM_FILL));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes b = v3;
        PutLE32(b.data() + c.offset, static_cast<std::uint32_t>(c.value));
        ExpectRefused(b, 3);
    }
}

TEST_F(DamagedStreamTest, WrongEndMarkerShowsMessage50019) {
    for (int version = 1; version <= 3; ++version) {
        Bytes b = Golden(version);
        // Overwrites the end marker. The records before it are intact, yet the list and the font
        // table have to stay unchanged, so no result may be kept until the marker has been
        // checked.
        PutLE32(b.data() + b.size() - 4, 0);
        sink.Clear();
        ExpectRefused(b, version);
        ASSERT_EQ(messages().size(), 1u);
        EXPECT_EQ(messages()[0].id, static_cast<unsigned>(kMsgBadStreamHeader));
        EXPECT_EQ(messages()[0].type, message::MB_OK | message::MB_ICONERROR);
        EXPECT_EQ(messages()[0].text, "このRVXファイルにはヘッダー情報が無い、\nもしくは不正な値が設定されています。");
    }
}

TEST_F(EntityStreamTest, ReaderLeavesTheFileJustAfterTheStream) {
    CElemList list;
    MixedDrawing(list);
    MemoryFile f;
    list.Write(f);
    // Taken before the tail is added: the reader has to stop here so that a caller can go on with
    // data that follows.
    const auto end = f.GetPosition();
    f.Write("tail", 4);
    f.Seek(0, FileObject::Begin);
    CElemList back;
    ASSERT_EQ(back.Read(f), 1);
    EXPECT_EQ(f.GetPosition(), end);
}

TEST_F(EntityStreamTest, WriteErrorsReachTheCaller) {
    const std::string path = ::testing::TempDir() + "/entity_stream_write_error.bin";
    CElemList list;
    MixedDrawing(list);
    PosixFile f(path, PosixFile::CreateTruncate);
    fileio_testing::FailWritesAfter(100);
    EXPECT_THROW(list.Write(f), FileError);
    // The write failure is set outside the file object, so it is put back for later tests.
    // EXPECT_THROW does not end the test when it fails, so this line is still reached.
    fileio_testing::FailWritesAfter(-1);
}

}  // namespace
}  // namespace tw
