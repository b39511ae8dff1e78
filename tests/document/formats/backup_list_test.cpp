// The backup index "Backup.dat" against a hand-made golden file, its
// refusals of damaged indexes, and the backup set's handling of the copies.
#include <filesystem>

#include "document/backup_list.h"
#include "format_fixture.h"
#include "platform/fileio/atomic_file.h"

namespace tw::document {
namespace {

using testing::Bytes;
using testing::FormatTest;
using testing::ReadAll;
using testing::ReadGolden;
using testing::WriteAll;

// Checks how a list of backup entries is stored in an index file and how a new backup set replaces
// the one before it. Entries are built in memory, saved and compared with golden bytes, or golden
// bytes are patched and must be refused on loading. The set tests put copies and an index on disk,
// let SaveBackupSet work from them, and then read the folder and the index back. The earlier index
// has to be in place before a set is saved, because it decides which numbers are taken and which
// copies are removed.
std::unique_ptr<CBackupEntry> Entry(const std::string& backup, const std::string& path, const std::string& title,
                                    int active, std::vector<std::int32_t> flags, int guide, int modified) {
    auto e = std::make_unique<CBackupEntry>();
    e->m_strBackupPath = backup;
    e->m_strPathName = path;
    e->m_strTitle = title;
    e->m_nActiveLayer = active;
    for (std::int32_t f : flags) e->AddLayerFlag(f);
    e->m_nShowGuideline = guide;
    e->m_nModified = modified;
    return e;
}

class BackupListTest : public FormatTest {
protected:
    // The index lies in the test's root and the copies in Folder(), so the two paths are handed to
    // SaveBackupSet separately.
    std::string Index() const { return Path("Backup.dat"); }
    std::string Folder() const { return root_ + "/user/QXStudio/Backup"; }
};

TEST_F(BackupListTest, TwoEntriesAreWrittenAsTheGoldenFileAndReadBack) {
    CBackupList list;
    list.Add(Entry("/u/Backup/Backup0.rvx", "/d/plan.rvx", "plan.rvx", 2, {1, 0, 1}, 1, 1));
    // The second entry has a title but no path, as for a drawing without a file; the empty text
    // must come back empty.
    list.Add(Entry("/u/Backup/Backup1.rvx", "", "TraceWrt1", 0, {1}, 0, 2));
    // The rectangle pairs have no place in the record.
    list.GetAt(0).AddRectPair({{1, 2, 3, 4}, {5, 6, 7, 8}});
    ASSERT_EQ(list.Save(Index()), 1);
    EXPECT_EQ(ReadAll(Index()), ReadGolden("backup_two_entries.dat.hex"));

    // Loading starts from the golden bytes and not from the file just saved, so an error made
    // alike by writer and reader cannot cancel out.
    WriteAll(Path("golden.dat"), ReadGolden("backup_two_entries.dat.hex"));
    CBackupList read;
    ASSERT_EQ(read.Load(Path("golden.dat")), 1);
    ASSERT_EQ(read.GetCount(), 2);
    const CBackupEntry& a = read.GetAt(0);
    EXPECT_EQ(a.m_strBackupPath, "/u/Backup/Backup0.rvx");
    EXPECT_EQ(a.m_strPathName, "/d/plan.rvx");
    EXPECT_EQ(a.m_strTitle, "plan.rvx");
    EXPECT_EQ(a.m_nActiveLayer, 2);
    EXPECT_EQ(a.m_layerFlags, (std::vector<std::int32_t>{1, 0, 1}));
    EXPECT_EQ(a.m_nShowGuideline, 1);
    EXPECT_EQ(a.m_nModified, 1);
    EXPECT_TRUE(a.m_rectPairs.empty());
    EXPECT_EQ(read.GetAt(1).m_strPathName, "");
    EXPECT_EQ(read.GetAt(1).m_strTitle, "TraceWrt1");
    EXPECT_EQ(read.GetAt(1).m_nModified, 2);
}

TEST_F(BackupListTest, DamagedIndexesAreRefusedBeforeAnythingIsAllocated) {
    const Bytes golden = ReadGolden("backup_two_entries.dat.hex");
    // Overwrites bytes in place and keeps the length. The magic ends at 17, the count is at 18 and
    // the first record at 22. Its texts take 260 + 260 + 256 bytes and the active layer 4, so the
    // layer count is at 22 + 780 = 802. Three flags and two more numbers end the record at 806 +
    // 12 + 8 = 826; the second title is then at 826 + 520 = 1346 and its layer count at 826 + 780
    // = 1606. Changing the golden entries moves these offsets.
    auto patched = [&](std::size_t at, std::vector<std::uint8_t> bytes) {
        Bytes b = golden;
        std::copy(bytes.begin(), bytes.end(), b.begin() + static_cast<long>(at));
        return b;
    };
    // Two kinds of bound are covered. 65 flags need 260 bytes and would still fit in the file, so
    // the number itself is refused; 30 flags in the second record need 120 bytes where 12 remain.
    struct Case {
        const char* what;
        Bytes bytes;
    } cases[] = {
        {"magic ending in 1", patched(17, {'1'})},
        {"magic ending in a zero byte", patched(17, {0})},
        {"count past the file", patched(18, {3, 0, 0, 0})},
        {"huge count", patched(18, {0xff, 0xff, 0xff, 0x7f})},
        {"negative count", patched(18, {0xff, 0xff, 0xff, 0xff})},
        {"65 layers", patched(802, {65, 0, 0, 0})},
        {"negative layer count", patched(802, {0xff, 0xff, 0xff, 0xff})},
        {"layer count past the file", patched(1606, {30, 0, 0, 0})},
        {"backup path without terminator", patched(22, Bytes(260, 'a'))},
        {"title without terminator", patched(1346, Bytes(256, 'b'))},
        {"cut short", Bytes(golden.begin(), golden.end() - 3)},
        {"magic only", Bytes(golden.begin(), golden.begin() + 18)},
    };
    // The damage may sit in the second record, after a good first one. A refused load must still
    // leave the list empty, not half filled.
    for (const Case& c : cases) {
        WriteAll(Index(), c.bytes);
        CBackupList list;
        EXPECT_EQ(list.Load(Index()), 0) << c.what;
        EXPECT_EQ(list.GetCount(), 0) << c.what;
    }
    // A missing file also gives 0, so the result alone does not tell an absent index from a
    // damaged one.
    CBackupList none;
    EXPECT_EQ(none.Load(Path("missing.dat")), 0);

    WriteAll(Index(), Bytes(golden.begin(), golden.begin() + 22));
    ASSERT_EQ(golden[18], 2);
    Bytes empty(golden.begin(), golden.begin() + 22);
    // The low byte of the little-endian count goes from 2 to 0. An index of 22 bytes without
    // records is valid, unlike the 18-byte file above that lacks the count.
    empty[18] = 0;
    WriteAll(Index(), empty);
    CBackupList zero;
    EXPECT_EQ(zero.Load(Index()), 1);
    EXPECT_EQ(zero.GetCount(), 0);
}

TEST_F(BackupListTest, TextsThatDoNotFitTheirFieldsAreNotWritten) {
    CBackupList list;
    // 260 characters fill the path field and leave no byte for the terminator. One such entry
    // stops the whole save, and no file appears.
    list.Add(Entry("/b/Backup0.rvx", std::string(260, 'p'), "t", 0, {1}, 0, 0));
    EXPECT_EQ(list.Save(Index()), 0);
    EXPECT_FALSE(std::filesystem::exists(Index()));
}

TEST_F(BackupListTest, OnlyOurOwnCopiesCountAsCopies) {
    const std::string f = "/u/Backup";
    EXPECT_TRUE(IsBackupCopyPath("/u/Backup/Backup0.rvx", f));
    EXPECT_TRUE(IsBackupCopyPath("/u/Backup/Backup12.rvx", f));
    // A copy needs the word Backup, a number and ".rvx" in lower case, directly in the folder. A
    // subfolder, a step up with ".." and a folder that merely begins with the same letters are
    // refused, since copies named by an old index get deleted.
    for (const char* p : {"/u/Backup/plan.rvx", "/u/Backup/Backup.rvx", "/u/Backup/Backupx.rvx",
                          "/u/Backup/sub/Backup0.rvx", "/u/Backup/../Backup0.rvx", "/u/Backup0.rvx",
                          "/u/BackupX/Backup0.rvx", "/u/Backup/Backup0.rvxx", "/u/Backup/Backup0.RVX"})
        EXPECT_FALSE(IsBackupCopyPath(p, f)) << p;
}

TEST_F(BackupListTest, ANewSetRemovesOnlyThePreviousSetsOwnCopies) {
    CSdrDoc& doc = Open();
    doc.SetTitle("TraceWrt1");
    const std::string foreign = Path("foreign.rvx");
    WriteAll(foreign, {1, 2, 3});
    WriteAll(BackupCopyPath(Folder(), 0), {1});
    WriteAll(BackupCopyPath(Folder(), 5), {1});
    // This index names two real copies and one file outside the folder. The foreign file has to
    // survive although it is listed.
    CBackupList tampered;
    tampered.Add(Entry(BackupCopyPath(Folder(), 0), "", "a", 0, {1}, 0, 0));
    tampered.Add(Entry(BackupCopyPath(Folder(), 5), "", "b", 0, {1}, 0, 0));
    tampered.Add(Entry(foreign, "", "c", 0, {1}, 0, 0));
    ASSERT_EQ(tampered.Save(Index()), 1);

    // The new copy must not overwrite 0 or 5, because the old set has to remain usable if this one
    // fails. They may go once the new set has succeeded.
    const BackupSetResult r = SaveBackupSet({&doc}, Folder(), Index());
    EXPECT_EQ(r.written, 1);
    EXPECT_TRUE(r.indexSaved);
    CBackupList now;
    ASSERT_EQ(now.Load(Index()), 1);
    ASSERT_EQ(now.GetCount(), 1);
    // Numbers the earlier set still named are passed over.
    EXPECT_EQ(now.GetAt(0).m_strBackupPath, BackupCopyPath(Folder(), 1));
    EXPECT_TRUE(std::filesystem::exists(BackupCopyPath(Folder(), 1)));
    EXPECT_FALSE(std::filesystem::exists(BackupCopyPath(Folder(), 0)));
    EXPECT_FALSE(std::filesystem::exists(BackupCopyPath(Folder(), 5)));
    EXPECT_TRUE(std::filesystem::exists(foreign));
    // The flag is global, so it must be back at 0 when the call returns.
    EXPECT_EQ(g_bBackupRunning, 0);
}

TEST_F(BackupListTest, ACopyThatFailsLeavesTheEarlierSetWhole) {
    CSdrDoc& doc = Open();
    doc.SetTitle("TraceWrt1");
    ASSERT_EQ(SaveBackupSet({&doc}, Folder(), Index()).written, 1);
    // Index and copy are kept as bytes before the failing set; checking that the files exist would
    // not show that one was overwritten.
    const Bytes index = ReadAll(Index());
    const Bytes copy = ReadAll(BackupCopyPath(Folder(), 0));

    fileio_testing::FailNextRename();
    const BackupSetResult r = SaveBackupSet({&doc}, Folder(), Index());
    // Clears the injected failure, so that a leftover one cannot hit a later rename.
    fileio_testing::FailRenames(0);
    EXPECT_EQ(r.written, 0);
    EXPECT_EQ(r.failed, 1);
    EXPECT_FALSE(r.indexSaved);
    EXPECT_EQ(ReadAll(Index()), index);
    EXPECT_EQ(ReadAll(BackupCopyPath(Folder(), 0)), copy);
    // The second set would have used number 1, since the first one holds 0.
    EXPECT_FALSE(std::filesystem::exists(BackupCopyPath(Folder(), 1)));
}

TEST_F(BackupListTest, OfTwoDrawingsTheOneWhoseCopyFailsGetsNoEntry) {
    CSdrDoc& first = Open();
    first.SetTitle("TraceWrt1");
    auto second = Fresh();
    second->SetTitle("TraceWrt2");
    // The first copy's rename fails, the second's goes through.
    fileio_testing::FailRenames(1);
    const BackupSetResult r = SaveBackupSet({&first, second.get()}, Folder(), Index());
    fileio_testing::FailRenames(0);
    // One failure does not void the set: the index is still saved and lists the drawing whose copy
    // succeeded.
    EXPECT_EQ(r.written, 1);
    EXPECT_EQ(r.failed, 1);
    CBackupList now;
    ASSERT_EQ(now.Load(Index()), 1);
    ASSERT_EQ(now.GetCount(), 1);
    EXPECT_EQ(now.GetAt(0).m_strTitle, "TraceWrt2");
    EXPECT_TRUE(std::filesystem::exists(now.GetAt(0).m_strBackupPath));
}

TEST_F(BackupListTest, AnEntryCarriesTheStateTheCopyDoesNotHoldAndGivesItBack) {
    CSdrDoc& doc = Open();
    // Open gives one layer, so four more make the five flags expected below.
    for (int i = 1; i < 5; ++i) doc.AddLayer(nullptr, 0, 0);
    doc.GetLayer(2)->m_nVisible = 0;
    doc.SetActiveLayer(3, 0);
    doc.m_elemList.SetShowGuideline(1);
    doc.m_rectPairs.push_back({{1, 2, 3, 4}, {5, 6, 7, 8}});
    doc.SetModifiedFlag(1);
    // Setting the path also changes the title, hence "plan.rvx" in the entry.
    doc.SetPathName(Path("plan.rvx"));
    const auto e = MakeBackupEntry(doc, "/b/Backup0.rvx");
    EXPECT_EQ(e->m_layerFlags, (std::vector<std::int32_t>{1, 1, 0, 1, 1}));
    EXPECT_EQ(e->m_nActiveLayer, 3);
    EXPECT_EQ(e->m_nModified, 1);
    EXPECT_EQ(e->m_strTitle, "plan.rvx");
    EXPECT_EQ(e->m_rectPairs.size(), 1u);

    WriteAll(Path("plan.rvx"), {1});
    auto restored = Fresh();
    // The five layers are made first, so that the hidden layer 2 and the active layer 3 exist when
    // the entry is applied.
    for (int i = 1; i < 5; ++i) restored->AddLayer(nullptr, 0, 0);
    ApplyBackupEntry(*restored, *e);
    EXPECT_EQ(restored->GetPathName(), Path("plan.rvx"));
    EXPECT_EQ(restored->GetCurLayer(), 3);
    // Bit 0 alone is compared; other bits of the field do not matter here.
    EXPECT_EQ(restored->GetLayer(2)->m_nVisible & 1, 0);
    EXPECT_EQ(restored->GetLayer(1)->m_nVisible & 1, 1);
    EXPECT_EQ(restored->m_elemList.GetShowGuideline(), 1);
    EXPECT_EQ(restored->IsModified(), 1);
    EXPECT_TRUE(restored->m_fileLock != nullptr);

    CBackupEntry unsaved;
    // Without a path the title serves as the path name too, and no file lock is taken.
    unsaved.m_strTitle = "TraceWrt7";
    unsaved.m_nActiveLayer = 9;  // past the layers: left as it is
    auto fresh = Fresh();
    ApplyBackupEntry(*fresh, unsaved);
    EXPECT_EQ(fresh->GetPathName(), "TraceWrt7");
    EXPECT_EQ(fresh->GetTitle(), "TraceWrt7");
    EXPECT_EQ(fresh->GetCurLayer(), 0);
    EXPECT_TRUE(fresh->m_fileLock == nullptr);
}

}  // namespace
}  // namespace tw::document
