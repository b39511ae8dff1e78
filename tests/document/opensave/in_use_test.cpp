// Files another running copy holds: every save refuses to write over them
// with the in-use message, and a drawing whose lock cannot be taken (a
// restored backup) becomes read-only, so that Save cannot reach them either.
#include "document/backup_list.h"
#include "document/file_types.h"
#include "document/opensave/opensave_fixture.h"

namespace tw::document::testing {
namespace {

class InUseTest : public OpenSaveTest {
public:
    // The fixture's drawing with a block of raster, saved as own.rvx (and
    // so locked), then changed.
    void OwnDrawing() {
        OpenAt(100);
        Paint(doc_->GetLayer(0), 2, 2, 4, 4);
        ASSERT_EQ(doc_->OnSaveDocument(Path("own.rvx").c_str()), 1);
        doc_->SetModifiedFlag(1);
        messages_.Clear();
    }
    void ExpectNoTemporaries() {
        for (const auto& e : std::filesystem::directory_iterator(root_))
            EXPECT_EQ(e.path().filename().string().find(".tracewright"), std::string::npos) << e.path();
        EXPECT_EQ(ScratchTiffs(), 0);
    }
};

const Bytes kOld{'o', 'l', 'd'};

TEST_F(InUseTest, ASaveOverAFileAnotherCopyHoldsIsRefusedWith50211) {
    struct Case {
        const char* target;
        const char* held;
    };
    const Case cases[] = {
        {"a.rvx", "a.rvx"}, {"a.rvz", "a.rvz"}, {"a.rvd", "a.rvd"}, {"a.rvd", "a.rvr"},
        {"a", "a.rvr"},     {"a.tif", "a.tif"}, {"a.bmp", "a.bmp"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.target) + " while another copy holds " + c.held);
        OwnDrawing();
        WriteAll(Path(c.target), kOld);
        WriteAll(Path(c.held), kOld);
        {
            OtherCopy other({Path(c.held)});
            EXPECT_EQ(doc_->OnSaveDocument(Path(c.target).c_str()), 0);
            ASSERT_EQ(MessageIds(), std::vector<unsigned>{50211});
            EXPECT_EQ(messages_.Messages()[0].text.rfind(Path(c.target) + " ", 0), 0u);
            EXPECT_EQ(ReadAll(Path(c.target)), kOld);
            EXPECT_EQ(ReadAll(Path(c.held)), kOld);
            EXPECT_EQ(doc_->GetPathName(), Path("own.rvx"));
            EXPECT_EQ(doc_->IsModified(), 1);
            EXPECT_TRUE(files_.recent.size() == 1 && files_.recent[0] == Path("own.rvx"));
            EXPECT_NE(doc_->m_fileLock, nullptr);  // its own lock taken again
            ExpectNoTemporaries();
        }
        // Once the other copy lets go the same save goes through.
        messages_.Clear();
        EXPECT_EQ(doc_->OnSaveDocument(Path(c.target).c_str()), 1);
        EXPECT_NE(ReadAll(Path(c.target)), kOld);
        std::filesystem::remove(Path(c.target));
        std::filesystem::remove(Path(c.held));
        files_.recent.clear();
    }
}

TEST_F(InUseTest, ItsOwnLockNeverStopsADrawingsSaveButAnotherDrawingsDoes) {
    OwnDrawing();
    ASSERT_TRUE(IsFileInUse(Path("own.rvx")));
    doc_->OnFileSave();
    EXPECT_TRUE(MessageIds().empty());
    EXPECT_EQ(doc_->IsModified(), 0);
    EXPECT_TRUE(IsFileInUse(Path("own.rvx")));

    // A second drawing of this copy writing over the first one's file.
    std::unique_ptr<CSdrDoc> second = Fresh();
    EXPECT_EQ(second->OnSaveDocument(Path("own.rvx").c_str()), 0);
    EXPECT_EQ(MessageIds(), std::vector<unsigned>{50211});
}

TEST_F(InUseTest, TheMergedTiffOfAnExportIsNotWrittenOverAHeldFile) {
    OwnDrawing();
    WriteAll(Path("plan.tif"), kOld);
    {
        OtherCopy other({Path("plan.tif")});
        doc_->WriteMergedTiff(Path("plan.dxf").c_str());
        EXPECT_EQ(MessageIds(), std::vector<unsigned>{50211});
        EXPECT_EQ(ReadAll(Path("plan.tif")), kOld);
    }
    messages_.Clear();
    doc_->WriteMergedTiff(Path("plan.dxf").c_str());
    EXPECT_TRUE(MessageIds().empty());
    EXPECT_EQ(PageBlack(Path("plan.tif"), 0).size(), 9u);
}

TEST_F(InUseTest, ARestoredDrawingAnotherCopyHoldsBecomesReadOnlyAndSaveCannotReachIt) {
    OwnDrawing();
    ASSERT_EQ(doc_->WriteRvx(Path("Backup0.rvx").c_str()), 1);
    const std::unique_ptr<CBackupEntry> entry = MakeBackupEntry(*doc_, Path("Backup0.rvx"));
    doc_.reset();  // this copy closes the drawing; another one opens it
    const Bytes onDisk = ReadAll(Path("own.rvx"));
    OtherCopy other({Path("own.rvx")});

    auto restored = std::make_unique<CSdrDoc>();
    ASSERT_EQ(restored->OnOpenDocument(Path("Backup0.rvx").c_str()), 1);
    ApplyBackupEntry(*restored, *entry);
    EXPECT_EQ(restored->GetPathName(), Path("own.rvx"));
    EXPECT_EQ(restored->m_bReadOnly, 1);
    EXPECT_EQ(restored->m_fileLock, nullptr);
    EXPECT_FALSE(IsFileInUse(Path("Backup0.rvx")));
    EXPECT_EQ(restored->IsModified(), 1);

    // Ctrl+S goes to Save As (cancelled here); a save by name is refused.
    restored->OnFileSave();
    EXPECT_EQ(files_.proposed.size(), 1u);
    EXPECT_EQ(restored->OnSaveDocument(Path("own.rvx").c_str()), 0);
    EXPECT_EQ(MessageIds(), std::vector<unsigned>{50211});
    EXPECT_EQ(ReadAll(Path("own.rvx")), onDisk);

    // A drawing no other copy holds is restored writable and locked.
    auto free = std::make_unique<CSdrDoc>();
    ASSERT_EQ(free->OnOpenDocument(Path("Backup0.rvx").c_str()), 1);
    CBackupEntry elsewhere = *entry;
    elsewhere.m_strPathName = Path("Backup0.rvx");
    ApplyBackupEntry(*free, elsewhere);
    EXPECT_EQ(free->m_bReadOnly, 0);
    EXPECT_NE(free->m_fileLock, nullptr);
}

// Whether a copy of the program started now would find the file in use:
// asked in a process of its own, which holds none of this one's locks.
bool InUseForAnotherCopy(const std::string& path) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        for (int fd = 3; fd < 1024; ++fd) ::close(fd);
        std::_Exit(IsFileInUse(path) ? 1 : 0);
    }
    int status = 0;
    EXPECT_EQ(::waitpid(pid, &status, 0), pid);
    return WIFEXITED(status) && WEXITSTATUS(status) == 1;
}

TEST_F(InUseTest, ADrawingOpenedReadOnlyOwnsTheFileItIsSavedAsUnderANewName) {
    struct Case {
        const char* newName;
        int type;
        std::vector<const char*> locked;
    };
    const Case cases[] = {{"copy.rvx", kTypeRvx, {"copy.rvx"}}, {"copy", 5, {"copy.rvd", "copy.rvr"}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.newName);
        OwnDrawing();
        doc_.reset();
        OtherCopy other({Path("own.rvx")});
        messages_.QueueAnswer(message::IDYES);
        CSdrDoc* doc = OpenFile(Path("own.rvx"));
        ASSERT_NE(doc, nullptr);
        ASSERT_EQ(doc->m_bReadOnly, 1);
        doc->SetModifiedFlag(1);

        files_.answer = std::make_unique<SaveAsChoice>(SaveAsChoice{Path(c.newName), c.type});
        doc->OnFileSaveAs();
        const std::string saved = WithTypeExtension(Path(c.newName), c.type);
        ASSERT_EQ(doc->GetPathName(), saved);
        EXPECT_EQ(doc->m_bReadOnly, 0);
        for (const char* name : c.locked) EXPECT_TRUE(InUseForAnotherCopy(Path(name))) << name;
        EXPECT_TRUE(InUseForAnotherCopy(Path("own.rvx")));  // still the other copy's

        // Ctrl+S now writes the new file in place, without asking for a name.
        files_.proposed.clear();
        files_.answer.reset();
        doc->SetModifiedFlag(1);
        doc->OnFileSave();
        EXPECT_TRUE(files_.proposed.empty());
        EXPECT_EQ(doc->IsModified(), 0);
        opened_.reset();
        for (const char* name : c.locked) EXPECT_FALSE(InUseForAnotherCopy(Path(name))) << name;
        for (const char* name : c.locked) std::filesystem::remove(Path(name));
        files_.recent.clear();
    }
}

}  // namespace
}  // namespace tw::document::testing
