// The Open command, the recent files, Save As and the close question as the
// running program does them, through its real dialogs.
#include <QListWidget>
#include <QMdiArea>
#include <QMessageBox>
#include <QTest>
#include <QPushButton>

#include "app_fixture.h"
#include "dialog_driver.h"
#include "dialogs/file_dialogs.h"
#include "dialogs/tiff_page_dialog.h"
#include "entities/elem_basic.h"
#include "platform/fileio/file_lock.h"
#include "platform/ui/qt_message_sink.h"

namespace tw::app {
namespace {

using testing::AppTest;
using testing::OnNextModal;

class OpenCommandTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        ASSERT_TRUE(Start());
        settings::CurrentSettings().workDirectory = root_ + "/";
    }
    std::string In(const std::string& name) const { return root_ + "/" + name; }
    std::vector<unsigned> Ids() const {
        std::vector<unsigned> ids;
        for (const auto& m : sink_.Messages()) ids.push_back(m.id);
        return ids;
    }
    // A one-layer drawing saved as name (".rvx") from a small TIFF page.
    void MakeDrawing(const std::string& name) {
        testing::WriteTiffPage(In("source.tif"), 64, 32, {{3, 3}});
        document::CSdrDoc doc;
        ASSERT_EQ(doc.OnOpenDocument(In("source.tif").c_str()), 1);
        ASSERT_EQ(doc.WriteRvx(In(name).c_str()), 1);
    }
    void MakeThreePages(const std::string& name) {
        for (int k = 1; k <= 3; ++k) testing::WriteTiffPage(In("p" + std::to_string(k) + ".tif"), 40, 20, {{k, k}});
        ASSERT_EQ(std::system(("tiffcp " + In("p1.tif") + " " + In("p2.tif") + " " + In("p3.tif") + " " + In(name))
                                  .c_str()),
                  0);
    }
    // Runs Open and answers its dialog with the type entry and the name.
    void Open(int entry, const std::string& typed) {
        OnNextModal<dialogs::CZFileDialogNew>([entry, typed](dialogs::CZFileDialogNew* d) {
            testing::ChooseEntry(d->findChild<QComboBox*>("fileTypeCombo"), entry);
            d->FileNameBox()->setText(QString::fromStdString(typed));
            QMetaObject::invokeMethod(d, "accept");
            if (d->isVisible()) d->reject();
        });
        Send(57601);
    }
    std::vector<std::string> OpenPaths() const {
        std::vector<std::string> paths;
        for (document::CSdrDoc* d : app_->Documents()->Documents()) paths.push_back(d->GetPathName());
        return paths;
    }
};

TEST_F(OpenCommandTest, ABareNameGetsTheTypesExtensionAndAllFilesAddsNone) {
    MakeDrawing("plan.rvx");
    testing::WriteTiffPage(In("scan.tif"), 64, 32, {{1, 1}});
    Open(2, "plan");  // TracewrightV4
    Open(5, "scan.tif");  // all files
    EXPECT_TRUE(sink_.Messages().empty());
    EXPECT_EQ(OpenPaths(), (std::vector<std::string>{In("plan.rvx"), In("scan.tif")}));
    EXPECT_EQ(app_->RecentFiles().Entries(), (std::vector<std::string>{In("scan.tif"), In("plan.rvx")}));
    EXPECT_EQ(Frame().windowTitle(), "Tracewright - scan.tif");
}

// A bare name takes the type's extension even when a file of the name as
// typed exists beside it; only a name with no such neighbour opens as typed.
TEST_F(OpenCommandTest, ABareNameOpensAsTypedOnlyWithoutTheTypesFile) {
    MakeDrawing("a.rvx");
    testing::WriteTiffPage(In("a"), 64, 32, {{1, 1}});
    testing::WriteTiffPage(In("b"), 48, 32, {{2, 2}});
    Open(2, "a");  // TracewrightV4
    Open(2, "b");
    EXPECT_TRUE(sink_.Messages().empty());
    EXPECT_EQ(OpenPaths(), (std::vector<std::string>{In("a.rvx"), In("b")}));
}

TEST_F(OpenCommandTest, FailedOpensAreReportedAndForgottenUnlessAPageChoiceWasCancelled) {
    MakeThreePages("three.tif");
    RecentFileList& recent = app_->RecentFiles();
    recent.Add(In("three.tif"));

    // A page choice cancelled from the recent list: nothing said, the entry kept.
    sink_.QueueAnswer(message::IDNO);
    OnNextModal<dialogs::CDlgTiffPage>([](dialogs::CDlgTiffPage* d) { d->findChild<QPushButton*>("2")->click(); });
    Send(57616);
    EXPECT_EQ(Ids(), std::vector<unsigned>{50219});
    EXPECT_EQ(recent.Entries(), std::vector<std::string>{In("three.tif")});
    EXPECT_EQ(document::g_bTiffPageFlag, 0);
    EXPECT_TRUE(OpenPaths().empty());

    // A recent file that was deleted goes from the list after its failed open.
    sink_.Clear();
    recent.Add(In("deleted.rvx"));
    Send(57616);
    EXPECT_EQ(Ids(), std::vector<unsigned>{50015});
    EXPECT_EQ(recent.Entries(), std::vector<std::string>{In("three.tif")});

    // Damaged drawings, an empty one among them, chosen with Open or from
    // the list: the reader's message alone, and the entry stays.
    for (const std::string& bytes : {std::string(), std::string(40, 'x')}) {
        SCOPED_TRACE(bytes.size());
        sink_.Clear();
        settings::testing::Spit(In("bad.rvx"), bytes);
        Open(2, "bad.rvx");
        EXPECT_EQ(Ids(), std::vector<unsigned>{50019});
        EXPECT_TRUE(OpenPaths().empty());
        EXPECT_EQ(settings::testing::Slurp(In("bad.rvx")), bytes);
        sink_.Clear();
        recent.Add(In("bad.rvx"));
        Send(57616);
        EXPECT_EQ(Ids(), std::vector<unsigned>{50019});
        EXPECT_EQ(recent.Entries(), (std::vector<std::string>{In("bad.rvx"), In("three.tif")}));
        recent.Remove(0);
        EXPECT_EQ(document::g_bTiffPageFlag, 0);
    }

    // The page chosen from the list opens that page.
    sink_.Clear();
    sink_.QueueAnswer(message::IDNO);
    OnNextModal<dialogs::CDlgTiffPage>([](dialogs::CDlgTiffPage* d) {
        d->findChild<QListWidget*>("3601")->setCurrentRow(2);
        d->findChild<QPushButton*>("1")->click();
    });
    Send(57616);
    ASSERT_EQ(OpenPaths(), std::vector<std::string>{In("three.tif")});
    document::CSdrDoc* doc = app_->Documents()->ActiveDocument();
    ASSERT_EQ(doc->GetLayerCount(), 1);
    EXPECT_TRUE(TPicturePixelIsBlack(doc->GetLayer(0)->m_hCurrent, 3, 3));
}

TEST_F(OpenCommandTest, SaveAsWritesTheChosenTypeAndTheDrawingTakesTheName) {
    testing::WriteTiffPage(In("scan.tif"), 64, 32, {{1, 1}});
    ASSERT_NE(app_->Documents()->OpenDocumentFile(In("scan.tif")), nullptr);
    OnNextModal<dialogs::CZFileDialog>([](dialogs::CZFileDialog* d) {
        EXPECT_EQ(d->GetFilterIndex(), 1);
        EXPECT_EQ(d->FileNameBox()->text(), "scan.tif");
        testing::ChooseEntry(d->findChild<QComboBox*>("fileTypeCombo"), 2);
        EXPECT_EQ(d->FileNameBox()->text(), "scan.rvx");
        d->FileNameBox()->setText("saved");
        QMetaObject::invokeMethod(d, "accept");
    });
    Send(57604);
    EXPECT_TRUE(sink_.Messages().empty());
    EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(In("saved.rvx"))));
    EXPECT_EQ(app_->Documents()->ActiveDocument()->GetPathName(), In("saved.rvx"));
    Frame().OnIdle();
    EXPECT_EQ(Frame().windowTitle(), "Tracewright - saved.rvx");
    EXPECT_EQ(app_->RecentFiles().Entries().front(), In("saved.rvx"));
}

TEST_F(OpenCommandTest, ClosingAfterARasterSaveOffersRvx) {
    testing::WriteTiffPage(In("scan.tif"), 64, 32, {{1, 1}});
    document::CSdrDoc* doc = app_->Documents()->OpenDocumentFile(In("scan.tif"));
    ASSERT_NE(doc, nullptr);
    auto line = std::make_unique<CElemLine>();
    line->m_start = {1, 1};
    line->m_end = {5, 5};
    doc->m_elemList.AddElement(std::move(line));
    doc->SetModifiedFlag(1);
    // Ctrl+S: the raster file again, the vectors only in memory.
    Frame().activateWindow();
    QApplication::setActiveWindow(&Frame());
    QTest::keyClick(&Frame(), Qt::Key_S, Qt::ControlModifier);
    ASSERT_EQ(doc->IsModified(), 2);

    sink_.Clear();
    sink_.QueueAnswer(message::IDYES);
    sink_.QueueAnswer(message::IDCANCEL);
    int filter = 0;
    QString proposed;
    OnNextModal<dialogs::CZFileDialog>([&](dialogs::CZFileDialog* d) {
        filter = d->GetFilterIndex();
        proposed = d->FileNameBox()->text();
        d->reject();
    });
    EXPECT_FALSE(app_->Documents()->CloseDocument(doc));
    EXPECT_EQ(Ids(), (std::vector<unsigned>{50201, 50201}));
    EXPECT_EQ(filter, 3);
    EXPECT_EQ(proposed, "scan.rvx");
    EXPECT_EQ(OpenPaths(), std::vector<std::string>{In("scan.tif")});
}

TEST_F(OpenCommandTest, DecliningAFileInUseSaysNothingMoreAndKeepsItsRecentEntry) {
    MakeDrawing("plan.rvx");
    const std::unique_ptr<FileLock> held = FileLock::Take(In("plan.rvx"));  // as another copy would
    ASSERT_NE(held, nullptr);
    RecentFileList& recent = app_->RecentFiles();
    recent.Add(In("plan.rvx"));

    sink_.QueueAnswer(message::IDNO);
    Send(57616);
    EXPECT_EQ(Ids(), std::vector<unsigned>{50210});
    EXPECT_EQ(recent.Entries(), std::vector<std::string>{In("plan.rvx")});
    EXPECT_TRUE(OpenPaths().empty());
    EXPECT_EQ(document::g_bTiffPageFlag, 0);

    sink_.Clear();
    sink_.QueueAnswer(message::IDYES);
    Send(57616);
    EXPECT_EQ(Ids(), std::vector<unsigned>{50210});
    ASSERT_EQ(OpenPaths(), std::vector<std::string>{In("plan.rvx")});
    EXPECT_EQ(app_->Documents()->ActiveDocument()->m_bReadOnly, 1);
}

TEST_F(OpenCommandTest, QuittingAsksAboutAChangedDrawingAndCancelKeepsIt) {
    testing::WriteTiffPage(In("scan.tif"), 64, 32, {{1, 1}});
    const std::string before = settings::testing::Slurp(In("scan.tif"));
    document::CSdrDoc* doc = app_->Documents()->OpenDocumentFile(In("scan.tif"));
    ASSERT_NE(doc, nullptr);
    doc->SetModifiedFlag(1);

    sink_.QueueAnswer(message::IDCANCEL);
    Send(57665);
    EXPECT_EQ(Ids(), std::vector<unsigned>{50202});
    EXPECT_EQ(OpenPaths(), std::vector<std::string>{In("scan.tif")});

    sink_.Clear();
    sink_.QueueAnswer(message::IDNO);
    Send(57665);
    EXPECT_EQ(Ids(), std::vector<unsigned>{50202});
    EXPECT_TRUE(OpenPaths().empty());
    EXPECT_EQ(settings::testing::Slurp(In("scan.tif")), before);
}

}  // namespace
}  // namespace tw::app

namespace tw::app {
namespace {

// The questions of opening and saving as their boxes show them: every text
// whole, the answers by their roles.
TEST_F(OpenCommandTest, QuestionsShowTheirWholeTextAndYesNoButtons) {
    struct Case {
        unsigned id;
        std::string prefix;
        unsigned type;
        const char* shot;
    };
    const Case cases[] = {
        {50219, "", message::MB_YESNO | message::MB_ICONWARNING, "question_50219"},
        {50210, "plan.rvd ", message::MB_YESNO | message::MB_ICONWARNING, "question_50210"},
        {50220, "", message::MB_YESNO | message::MB_ICONWARNING, "question_50220"},
        {50201, "scan.tif 図面は\n", message::MB_YESNOCANCEL | message::MB_ICONWARNING, "question_50201"},
        {50204, "/home/user/plans/page.tiff ", message::MB_YESNO | message::MB_ICONWARNING, "question_50204"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const std::string text = c.prefix + message::LookupString(c.id);
        ASSERT_GT(text.size(), c.prefix.size());
        std::unique_ptr<QMessageBox> box =
            QtMessageSink::BuildBox({c.id, text, c.type, c.id == 50204 ? message::LookupString(50203) : ""}, nullptr);
        EXPECT_EQ(box->text(), QString::fromStdString(text));
        QList<QMessageBox::ButtonRole> roles;
        for (QAbstractButton* b : box->buttons()) roles << box->buttonRole(b);
        EXPECT_TRUE(roles.contains(QMessageBox::YesRole));
        EXPECT_TRUE(roles.contains(QMessageBox::NoRole));
        box->show();
        QTest::qWait(20);
        testing::SaveShot(box.get(), c.shot);
    }
}

}  // namespace
}  // namespace tw::app
