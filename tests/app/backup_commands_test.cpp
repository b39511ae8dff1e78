// The backup set as the running program saves it and, after a restart,
// brings it back: visibility, active layer, modified flags, path names and
// locks; the refusals and the drawings that are still open.
#include <QMdiArea>
#include <filesystem>

#include "app/app_commands.h"
#include "app/doc_manager.h"
#include "app_fixture.h"
#include "platform/ui/action_registry.h"
#include "dialog_driver.h"
#include "document/backup_list.h"
#include "entities/elem_basic.h"
#include "platform/fileio/atomic_file.h"
#include "platform/fileio/file_lock.h"
#include "settings/app_folders.h"

namespace tw::app {
namespace {

using testing::AppTest;

// Starts the program before each test, so the tests begin with a running app_ and no drawings.
// Commands go through Send(), and the helpers read the result from the recorded messages and the
// open documents.
class BackupCommandTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        ASSERT_TRUE(Start());
    }
    std::string In(const std::string& name) const { return root_ + "/" + name; }
    // The message ids in the order shown, so one comparison checks which boxes came up, how many
    // and in what order.
    std::vector<unsigned> Ids() const {
        std::vector<unsigned> ids;
        for (const auto& m : sink_.Messages()) ids.push_back(m.id);
        return ids;
    }
    std::vector<std::string> Texts() const {
        std::vector<std::string> texts;
        for (const auto& m : sink_.Messages()) texts.push_back(m.text);
        return texts;
    }
    DocManager& Docs() { return *app_->Documents(); }
    bool Enabled(int id) {
        // An action keeps the state of its last update, so it is refreshed before being read.
        app_->Actions().UpdateAction(id);
        return app_->Actions().Action(id)->isEnabled();
    }
    document::CSdrDoc* New() { return Docs().OnFileNew(); }
    static void AddLine(document::CSdrDoc* doc) {
        // Goes straight into the element list and not through a drawing command; MakeThree sets
        // the modified flag itself where it matters.
        auto line = std::make_unique<CElemLine>();
        line->m_start = {1, 1};
        line->m_end = {5, 5};
        doc->m_elemList.AddElement(std::move(line));
    }
    // Returns the first drawing with this title, or null. Tests use it to look drawings up again
    // after a restart, when the old pointers are gone.
    document::CSdrDoc* Find(const std::string& title) {
        for (document::CSdrDoc* d : Docs().Documents())
            if (d->GetTitle() == title) return d;
        return nullptr;
    }
    void Restart() {
        // Ends the program in the normal way and starts a new one in the same folders, so only
        // what is on disk carries over. The message sink belongs to the fixture and keeps its
        // messages, hence the Clear() calls after a restart. A failed ASSERT here leaves only this
        // helper, not the calling test.
        app_->ExitInstance();
        app_.reset();
        ASSERT_TRUE(Start());
    }
    // Three drawings: one saved of five layers with the third hidden, one
    // saved and then modified, one never saved.
    void MakeThree() {
        document::CSdrDoc* layered = New();
        ASSERT_NE(layered, nullptr);
        // A new drawing already has one layer, so four more make five.
        for (int i = 1; i < 5; ++i) layered->AddLayer(nullptr, 0, 0);
        AddLine(layered);
        ASSERT_EQ(layered->OnSaveDocument(In("layered.rvx").c_str()), 1);
        // Changed after the save, so layered.rvx knows neither the hidden layer nor the active
        // one. Both can only come back through the backup.
        layered->GetLayer(2)->m_nVisible = 0;
        layered->SetActiveLayer(3, 0);

        document::CSdrDoc* changed = New();
        ASSERT_EQ(changed->OnSaveDocument(In("changed.rvx").c_str()), 1);
        // Added after the save: changed.rvx on disk has no line, which later tells the backup copy
        // from the original.
        AddLine(changed);
        changed->SetModifiedFlag(1);

        document::CSdrDoc* unsaved = New();
        // The program makes up this title, so it is kept here to find the drawing after the
        // restart.
        unsavedTitle_ = unsaved->GetTitle();
        AddLine(unsaved);
    }
    std::string unsavedTitle_;
};

TEST_F(BackupCommandTest, ASetComesBackAfterARestartWithWhatTheCopiesDoNotHold) {
    MakeThree();
    ASSERT_TRUE(Enabled(33302));
    EXPECT_TRUE(Send(33302));
    // 50214 asks before writing and 50215 reports success. No answer is queued, and the sink's own
    // answer lets the command go on.
    EXPECT_EQ(Ids(), (std::vector<unsigned>{50214, 50215}));
    EXPECT_EQ(sink_.Messages()[0].type & message::MB_TYPEMASK, message::MB_OKCANCEL);
    EXPECT_EQ(sink_.Messages()[1].type & message::MB_ICONMASK, message::MB_ICONINFORMATION);
    EXPECT_EQ(document::g_bBackupRunning, 0);
    // The drawings keep their names and flags; the copies add nothing to the recent files.
    EXPECT_EQ(Find("layered.rvx")->GetCurLayer(), 3);
    EXPECT_EQ(Find("changed.rvx")->IsModified(), 1);
    // Newest first: changed.rvx was saved last. The unsaved drawing has no file to list.
    EXPECT_EQ(app_->RecentFiles().Entries(), (std::vector<std::string>{In("changed.rvx"), In("layered.rvx")}));
    // One copy for each drawing, numbered from 0.
    for (int k = 0; k < 3; ++k) EXPECT_TRUE(std::filesystem::exists(user_ + "Backup/Backup" + std::to_string(k) + ".rvx"));

    Restart();
    EXPECT_TRUE(Docs().Documents().empty());
    // The new program has no drawings, so the command is enabled by the index on disk alone.
    ASSERT_TRUE(Enabled(33303));
    sink_.Clear();
    EXPECT_TRUE(Send(33303));
    // The text after << is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(sink_.Messages().empty()) << Texts().front();
    ASSERT_EQ(Docs().Documents().size(), 3u);
    EXPECT_EQ(app_->RecentFiles().Entries(), (std::vector<std::string>{In("changed.rvx"), In("layered.rvx")}));

    document::CSdrDoc* layered = Find("layered.rvx");
    ASSERT_NE(layered, nullptr);
    EXPECT_EQ(layered->GetPathName(), In("layered.rvx"));
    ASSERT_EQ(layered->GetLayerCount(), 5);
    EXPECT_EQ(layered->GetCurLayer(), 3);
    // Only bit 0 of m_nVisible is compared. Index 2 is the layer hidden after the save.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(layered->GetLayer(i)->m_nVisible & 1, i == 2 ? 0 : 1) << i;
    EXPECT_EQ(layered->IsModified(), 0);
    // The lock is on the original path, so the restored drawing holds its own file and not the
    // backup copy.
    EXPECT_TRUE(IsFileInUse(In("layered.rvx")));

    document::CSdrDoc* changed = Find("changed.rvx");
    ASSERT_NE(changed, nullptr);
    EXPECT_EQ(changed->IsModified(), 1);
    // The line is missing from changed.rvx itself, so a count of 1 proves the content was read
    // from the copy.
    EXPECT_EQ(changed->m_elemList.GetCount(), 1);

    document::CSdrDoc* unsaved = Find(unsavedTitle_);
    ASSERT_NE(unsaved, nullptr);
    // A drawing that was never saved has its title as path name. The backup path must not show up
    // here, and with no file of its own there is no lock either.
    EXPECT_EQ(unsaved->GetPathName(), unsavedTitle_);
    EXPECT_TRUE(unsaved->m_fileLock == nullptr);
    EXPECT_FALSE(IsFileInUse(user_ + "Backup/Backup2.rvx"));

    // Closing the modified one asks to save it.
    sink_.Clear();
    sink_.QueueAnswer(message::IDCANCEL);
    // Cancel makes CloseDocument return false, and the drawing stays open for the restore below.
    EXPECT_FALSE(Docs().CloseDocument(changed));
    EXPECT_EQ(Ids().size(), 1u);
    EXPECT_EQ(sink_.Messages()[0].type & message::MB_TYPEMASK, message::MB_YESNOCANCEL);

    // Every drawing is open now: a second restore opens none.
    sink_.Clear();
    Send(33303);
    EXPECT_EQ(Docs().Documents().size(), 3u);
}

TEST_F(BackupCommandTest, ADrawingStillOpenIsSkippedAndTheOthersComeBack) {
    MakeThree();
    Send(33302);
    // The never-saved one closes; the saved ones stay.
    Docs().CloseWithoutAsking(Find(unsavedTitle_));
    // Two of the three in the set are still open, so the restore may add only the third.
    ASSERT_EQ(Docs().Documents().size(), 2u);
    sink_.Clear();
    Send(33303);
    EXPECT_TRUE(sink_.Messages().empty());
    ASSERT_EQ(Docs().Documents().size(), 3u);
    EXPECT_NE(Find(unsavedTitle_), nullptr);
}

TEST_F(BackupCommandTest, RefusalsChangeNothing) {
    const std::string index = BackupIndexPath();
    EXPECT_FALSE(Enabled(33303));
    EXPECT_FALSE(Enabled(33302));
    // An empty drawing is nothing to keep.
    New();
    EXPECT_FALSE(Enabled(33302));
    Docs().CloseAllDocuments();

    // Each row puts the index on disk into one bad state and names the text expected for it. A row
    // sets up its own state, so the order of the rows does not matter.
    struct Case {
        const char* what;
        std::function<void()> make;
        const char* text;
    } cases[] = {
        {"no index", [&] { std::filesystem::remove(index); }, "復帰できません\n未保存です"},
        {"count 0",
         [&] {
             // An index that saves and is well formed but has no entries is answered like a
             // missing one.
             document::CBackupList none;
             ASSERT_EQ(none.Save(index), 1);
         },
         "復帰できません\n未保存です"},
        {"damaged", [&] { settings::testing::Spit(index, "QX_BACKUP_FILE_V41\1\0\0\0"); }, "復帰できません\n未保存です"},
        {"copy missing",
         [&] {
             document::CBackupList list;
             auto e = std::make_unique<document::CBackupEntry>();
             // This test never runs a backup, so the entry is valid but names a copy that does not
             // exist.
             e->m_strBackupPath = user_ + "Backup/Backup0.rvx";
             e->m_strTitle = "TraceWrt9";
             e->AddLayerFlag(1);
             list.Add(std::move(e));
             ASSERT_EQ(list.Save(index), 1);
         },
         "復帰できません\nバックアップファイルが見つかりません"},
    };
    std::filesystem::remove(index);
    EXPECT_FALSE(Enabled(33303));
    for (const Case& c : cases) {
        c.make();
        sink_.Clear();
        // The command is off without an index: the handler itself is asked.
        OnFileBackupRestore(*app_);
        ASSERT_EQ(sink_.Messages().size(), 1u) << c.what;
        EXPECT_EQ(sink_.Messages()[0].text, c.text) << c.what;
        EXPECT_EQ(sink_.Messages()[0].type, message::MB_OK | message::MB_ICONERROR) << c.what;
        EXPECT_TRUE(Docs().Documents().empty()) << c.what;
    }
}

TEST_F(BackupCommandTest, ACopyThatCannotBeReadEndsTheRestoreWithOneBox) {
    // spoil receives the path of a copy the backup has just written, so the index stays good and
    // only the copy is bad.
    struct Case {
        const char* what;
        std::function<void(const std::string&)> spoil;
        const char* text;  // null: the reader's own
    } cases[] = {
        {"damaged", [](const std::string& copy) { settings::testing::Spit(copy, std::string(64, '\x7f')); }, nullptr},
        {"not a file",
         [](const std::string& copy) {
             // A folder in place of the copy still exists under that name but cannot be opened as
             // a file, which leads to a different text from a missing copy.
             std::filesystem::remove(copy);
             std::filesystem::create_directory(copy);
         },
         "復帰できません\nバックアップファイルを開けません"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AddLine(New());
        ASSERT_TRUE(Send(33302));
        Docs().CloseAllDocuments();
        document::CBackupList list;
        // The path is taken from the index the command wrote, so the test spoils the very file the
        // restore will open.
        ASSERT_TRUE(list.Load(BackupIndexPath()) && list.GetCount() == 1);
        const std::string copy = list.GetAt(0).m_strBackupPath;
        c.spoil(copy);
        sink_.Clear();
        Send(33303);
        ASSERT_EQ(sink_.Messages().size(), 1u) << Texts().back();
        // With a null text the reader reports the damage in its own words. There must be one box
        // only, and none of the restore's own texts, which all contain バックアップ here.
        if (c.text) {
            EXPECT_EQ(sink_.Messages()[0].text, c.text);
        }
        else EXPECT_EQ(sink_.Messages()[0].text.find("バックアップ"), std::string::npos) << Texts()[0];
        EXPECT_EQ(sink_.Messages()[0].type & message::MB_ICONMASK, message::MB_ICONERROR);
        EXPECT_TRUE(Docs().Documents().empty());
        // Both globals must be back at 0 even when the restore stops halfway, or later opens and
        // saves would run as part of a backup.
        EXPECT_EQ(document::g_bBackupRunning, 0);
        EXPECT_EQ(document::g_bTiffPageFlag, 0);
        // Takes away a file and a folder alike, so the next pass can write its copy under the same
        // name.
        std::filesystem::remove_all(copy);
    }
}

TEST_F(BackupCommandTest, WithoutATemplateThatMakesDrawingsNothingComesBack) {
    // Null means that the template can make drawings; otherwise the result is the reason, which
    // the restore appends to its own first line.
    EXPECT_EQ(BackupTemplateRefusal(&Docs()), nullptr);
    EXPECT_STREQ(BackupTemplateRefusal(nullptr), "先頭が見つかりません");
    QMdiArea area;
    const DocManager stray(area, CDocTemplate(1));  // no string 1
    EXPECT_STREQ(BackupTemplateRefusal(&stray), "NextDocが見つかりません");

    // A whole set, and a program that has not started: no template yet.
    AddLine(New());
    ASSERT_TRUE(Send(33302));
    Docs().CloseAllDocuments();
    // Built but never started, so it has no document manager to restore into. It shares the
    // folders of app_, so it does find the complete set just written.
    CSdrApp idle(Options());
    sink_.Clear();
    OnFileBackupRestore(idle);
    EXPECT_EQ(Texts(), std::vector<std::string>{"復帰できません\n先頭が見つかりません"});
    ASSERT_EQ(sink_.Messages().size(), 1u);
    EXPECT_EQ(sink_.Messages()[0].type, message::MB_OK | message::MB_ICONERROR);
    // The refusal leaves the running program, whose drawings were closed above, untouched.
    EXPECT_TRUE(Docs().Documents().empty());
}

TEST_F(BackupCommandTest, CancelWritesNothingAndAFailedCopyKeepsThePreviousSet) {
    document::CSdrDoc* doc = New();
    AddLine(doc);
    sink_.QueueAnswer(message::IDCANCEL);
    Send(33302);
    // The question comes before any writing, so Cancel leaves no index at all.
    EXPECT_FALSE(std::filesystem::exists(BackupIndexPath()));

    sink_.Clear();
    Send(33302);
    ASSERT_EQ(Ids(), (std::vector<unsigned>{50214, 50215}));
    // The second line marks the newer state: the good set holds one line, the failed one would
    // hold two.
    AddLine(doc);
    fileio_testing::FailNextRename();
    sink_.Clear();
    Send(33302);
    // Clears the forced failure, so that the exit and restart below can write their files.
    fileio_testing::FailRenames(0);
    // The writer said why; no word of success.
    const std::vector<unsigned> ids = Ids();
    EXPECT_EQ(ids.front(), 50214u);
    EXPECT_EQ(std::count(ids.begin(), ids.end(), 50215u), 0);

    Restart();
    sink_.Clear();
    Send(33303);
    ASSERT_EQ(Docs().Documents().size(), 1u);
    // One line, not two: the set from before the failed backup is still whole and is the one
    // restored.
    EXPECT_EQ(Docs().Documents().front()->m_elemList.GetCount(), 1);
}

TEST_F(BackupCommandTest, AMissingBackupFolderIsMadeAsNamed) {
    std::filesystem::remove_all(user_ + "Backup");
    AddLine(New());
    Send(33302);
    EXPECT_TRUE(std::filesystem::is_directory(user_ + "Backup"));
    // On a file system that tells upper from lower case, this catches a folder made under another
    // spelling.
    EXPECT_FALSE(std::filesystem::exists(user_ + "BACKUP"));
    EXPECT_TRUE(std::filesystem::exists(user_ + "Backup/Backup0.rvx"));
}

}  // namespace
}  // namespace tw::app
