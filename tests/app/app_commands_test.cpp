// The application's commands as the running program does them: page set-up
// with "paper.ini", close all, the batch conversion worker, the raster batch
// program, help, the web pages, the about box and the other drawings'
// selection filters.
#include <fcntl.h>
#include <unistd.h>

#include <QAbstractScrollArea>
#include <QComboBox>
#include <QDir>
#include <QDesktopServices>
#include <QFileInfo>
#include <QLabel>
#include <QPrinter>
#include <QMdiArea>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTextBrowser>
#include <filesystem>
#include <fstream>

#include "app/app_commands.h"
#include "app/child_frame.h"
#include "app/doc_manager.h"
#include "app_fixture.h"
#include "platform/ui/action_registry.h"
#include "dialog_driver.h"
#include "dialogs/about_dialog.h"
#include "dialogs/page_setup_dialog.h"
#include "document/raster_layer.h"
#include "document/sdr_doc.h"
#include "entities/elem_basic.h"
#include "exchange/cnv_params.h"
#include "platform/fileio/file.h"
#include "platform/fileio/file_lock.h"
#include "tools/manager_services.h"
#include "view/view_print.h"

namespace tw::app {
namespace {

using testing::AppTest;
using testing::OnNextModal;

// Sends the running application its command numbers and checks what it leaves behind: files under
// the test's root folder, messages caught by sink_, open documents and the settings. Modal dialogs
// and questions block Send, so OnNextModal handlers and queued answers are set up before it, and
// what a dialog shows is copied out inside the handler. ConvertFileTest builds on the same fixture
// but puts a recorder in place of the CAD export, so conversions are judged by the document they
// would have exported.
void WriteScript(const std::string& path, const std::string& body) {
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    // The temporary stream closes at the end of its statement, so the script is fully written
    // before it is made executable.
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
}

class AppCommandTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        std::filesystem::create_directories(root_ + "/bin");
        ASSERT_TRUE(Start());
    }
    std::string In(const std::string& name) const { return root_ + "/" + name; }
    DocManager& Docs() { return *app_->Documents(); }
    bool Enabled(int id) {
        app_->Actions().UpdateAction(id);
        return app_->Actions().Action(id)->isEnabled();
    }
    std::vector<unsigned> Ids() const {
        std::vector<unsigned> ids;
        for (const auto& m : sink_.Messages()) ids.push_back(m.id);
        return ids;
    }
    static void AddLine(document::CSdrDoc* doc) {
        auto line = std::make_unique<CElemLine>();
        line->m_start = {1, 1};
        line->m_end = {5, 5};
        doc->m_elemList.AddElement(std::move(line));
    }
};

struct PaperFile {
    std::int32_t tag, index, width, height, orientation;
    double margins[4];
};

PaperFile ReadPaperFile(const std::string& path) {
    const std::string b = settings::testing::Slurp(path);
    PaperFile p{};
    // A file of another length leaves every field 0, which then fails the test's tag check.
    if (b.size() != 56) return p;
    auto u = reinterpret_cast<const std::uint8_t*>(b.data());
    p.tag = static_cast<std::int32_t>(GetLE32(u));
    p.index = static_cast<std::int32_t>(GetLE32(u + 4));
    p.width = static_cast<std::int32_t>(GetLE32(u + 8));
    p.height = static_cast<std::int32_t>(GetLE32(u + 12));
    p.orientation = static_cast<std::int32_t>(GetLE32(u + 16));
    // The five integers end at byte 20 and the doubles start at 24, so four bytes are skipped; 24
    // + 4 * 8 gives the 56 bytes checked above.
    for (int i = 0; i < 4; ++i) p.margins[i] = GetLEDouble(u + 24 + 8 * i);
    return p;
}

// Goes through the dialog in millimetres (unit 0) and inches (unit 3). The file holds whole
// millimetres for both: 2 in is 50.8 mm and is expected as 50.
TEST_F(AppCommandTest, PageSetUpSavesPaperAndMarginsInMillimetresInEitherUnit) {
    struct Case {
        int unit;
        const char* margins[4];
        double expected[4];
    } cases[] = {
        {0, {"10", "20", "30", "40"}, {10, 20, 30, 40}},
        // Fractions of a millimetre are cut off.
        {0, {"15.5", "20.99", "0.4", "40.01"}, {15, 20, 0, 40}},
        // Inches: 0.5 in is 12.7 mm, kept as whole millimetres; 14 mm shown
        // as 0.551 in stays 14.
        {3, {"0.5", "1", "0.551", "2"}, {12, 25, 14, 50}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.unit);
        settings::CurrentSettings().unit = c.unit;
        QString unitShown;
        OnNextModal<dialogs::CDlgPageNew>([&](dialogs::CDlgPageNew* d) {
            unitShown = d->findChild<QLabel*>("unit")->text();
            d->findChild<QComboBox*>("1137")->setCurrentIndex(2);  // A3
            QTest::mouseClick(d->findChild<QRadioButton*>("1056"), Qt::LeftButton);
            // The fields 1155 to 1158 follow the order of the margins in the file, left first.
            for (int i = 0; i < 4; ++i) d->findChild<QLineEdit*>(QString::number(1155 + i))->setText(c.margins[i]);
            // Button 3019 saves the choice as the default; button 1, used by the next test,
            // changes only the drawing.
            QTest::mouseClick(d->findChild<QPushButton*>("3019"), Qt::LeftButton);
        });
        Send(33300);
        EXPECT_EQ(unitShown, c.unit == 3 ? "inch" : "mm");
        const PaperFile p = ReadPaperFile(user_ + "paper.ini");
        EXPECT_EQ(p.tag, 8195);
        EXPECT_EQ(p.index, 12);
        // The long side comes first although 1056 is the upright choice: the orientation field, 0
        // here, tells how the page is turned.
        EXPECT_EQ(p.width, 420);
        EXPECT_EQ(p.height, 297);
        EXPECT_EQ(p.orientation, 0);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(p.margins[i], c.expected[i]) << i;
        EXPECT_EQ(settings::CurrentSettings().paper.width, 420);
        EXPECT_TRUE(sink_.Messages().empty());
    }
}

TEST_F(AppCommandTest, PageSetUpOfADrawingKeepsTheDefaultsUnlessSavedAndReportsAFileItCannotWrite) {
    document::CSdrDoc* doc = Docs().OnFileNew();
    ASSERT_NE(doc, nullptr);
    // Both the file and the settings are copied beforehand, to show that button 1 leaves them
    // alone.
    const std::string before = settings::testing::Slurp(user_ + "paper.ini");
    const settings::PaperSettings defaults = settings::CurrentSettings().paper;
    int shownLeft = -1;
    OnNextModal<dialogs::CDlgPageNew>([&](dialogs::CDlgPageNew* d) {
        shownLeft = d->m_rtMargin.left;
        d->findChild<QComboBox*>("1137")->setCurrentIndex(1);  // A4
        QTest::mouseClick(d->findChild<QRadioButton*>("1057"), Qt::LeftButton);
        d->findChild<QLineEdit*>("1155")->setText("15");
        QTest::mouseClick(d->findChild<QPushButton*>("1"), Qt::LeftButton);
    });
    // The handler runs inside Send, so the margin set here is the one it sees: 7.5 mm shown as
    // 750, in hundredths of a millimetre.
    doc->m_dMargin[0] = 7.5;
    Send(33300);
    EXPECT_EQ(shownLeft, 750);
    EXPECT_EQ(doc->m_nPaperIndex, 12);
    EXPECT_EQ(doc->m_sizeUserPaper.cx, 297);
    EXPECT_EQ(doc->m_sizeUserPaper.cy, 210);
    EXPECT_EQ(doc->m_bLandscape, 1);
    EXPECT_EQ(doc->m_dMargin[0], 15.0);
    EXPECT_EQ(settings::CurrentSettings().paper.index, defaults.index);
    EXPECT_EQ(settings::testing::Slurp(user_ + "paper.ini"), before);

    // A folder where the file goes: it cannot be written.
    std::filesystem::remove(user_ + "paper.ini");
    std::filesystem::create_directory(user_ + "paper.ini");
    OnNextModal<dialogs::CDlgPageNew>([](dialogs::CDlgPageNew* d) {
        QTest::mouseClick(d->findChild<QPushButton*>("3019"), Qt::LeftButton);
    });
    Send(33300);
    EXPECT_EQ(Ids(), std::vector<unsigned>{50016});
    EXPECT_EQ(sink_.Messages()[0].type, message::MB_OK | message::MB_ICONERROR);
    // The drawing's index 12 is expected in the settings even though the file could not be
    // written.
    EXPECT_EQ(settings::CurrentSettings().paper.index, 12);
}

// 縦 and 横 of the page set-up reach the program's printer: the drawing
// prints on a page turned as it is, whatever the printer set-up chose.
TEST_F(AppCommandTest, PageSetUpTurnsThePrintedPage) {
    ASSERT_NE(Docs().OnFileNew(), nullptr);
    struct Case {
        const char* button;
        QPageLayout::Orientation printerBefore, expected;
    } cases[] = {
        {"1056", QPageLayout::Landscape, QPageLayout::Portrait},  // 縦
        {"1057", QPageLayout::Portrait, QPageLayout::Landscape},  // 横
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        OnNextModal<dialogs::CDlgPageNew>([&](dialogs::CDlgPageNew* d) {
            QTest::mouseClick(d->findChild<QRadioButton*>(c.button), Qt::LeftButton);
            QTest::mouseClick(d->findChild<QPushButton*>("1"), Qt::LeftButton);
        });
        Send(33300);
        const QString pdf = QString::fromStdString(In(std::string("page") + c.button + ".pdf"));
        view::SetPrintToFile(pdf);
        // The opposite orientation is set on purpose, so that a pass cannot come from what the
        // printer already had.
        view::AppPrinter().setPageOrientation(c.printerBefore);
        EXPECT_TRUE(Send(57608));
        // The path is static and would send later prints to this PDF. The next AppPrinter call
        // goes back to the native format, and the orientation has to survive that switch.
        view::SetPrintToFile({});
        EXPECT_EQ(view::AppPrinter().pageLayout().orientation(), c.expected);
        EXPECT_TRUE(QFileInfo(pdf).size() > 0);
    }
}

TEST_F(AppCommandTest, CloseAllStopsAtTheFirstCancelledQuestion) {
    EXPECT_FALSE(Enabled(33301));
    document::CSdrDoc* first = Docs().OnFileNew();
    document::CSdrDoc* second = Docs().OnFileNew();
    document::CSdrDoc* third = Docs().OnFileNew();
    AddLine(first);
    first->SetModifiedFlag(1);
    AddLine(second);
    second->SetModifiedFlag(1);
    EXPECT_TRUE(Enabled(33301));
    sink_.QueueAnswer(message::IDNO);      // the first closes unsaved
    sink_.QueueAnswer(message::IDCANCEL);  // the second stops the command
    Send(33301);
    // Two questions only: the cancel at the second drawing ends the command before the third,
    // which is left open too.
    EXPECT_EQ(Ids(), (std::vector<unsigned>{50202, 50202}));
    EXPECT_EQ(Docs().Documents(), (std::vector<document::CSdrDoc*>{second, third}));

    sink_.Clear();
    // One answer is enough, as the third drawing was never marked modified.
    sink_.QueueAnswer(message::IDNO);
    Send(33301);
    EXPECT_TRUE(Docs().Documents().empty());
}

// Records each export instead of writing it. The recorder copies its figures during the call,
// since the document is closed once the conversion ends, and returns 1 for success.
class ConvertFileTest : public AppCommandTest {
protected:
    void SetUp() override {
        AppCommandTest::SetUp();
        // The parameters are global: without a reset here and in TearDown, one test's OUTRASTIMAGE
        // would reach the next.
        exchange::ResetCnvParams();
        Hooks().exportCad = [this](document::CSdrDoc& doc, const std::string& path) {
            exports_.push_back({&doc, path, doc.m_elemList.GetCount(), doc.m_nExportSource, doc.m_bDocumentSource,
                                Docs().FrameOf(&doc) && Docs().FrameOf(&doc)->isHidden()});
            return 1;
        };
    }
    void TearDown() override {
        exchange::ResetCnvParams();
        AppCommandTest::TearDown();
    }
    // A drawing with a black bar in its raster and one line, saved as name.
    void MakeDrawing(const std::string& name) {
        // 100 x 6 black pixels, x from 10 to 109 and y from 20 to 25, enough for the vectorizer to
        // find entities in.
        std::vector<std::pair<int, int>> bar;
        for (int x = 10; x < 110; ++x)
            for (int y = 20; y < 26; ++y) bar.push_back({x, y});
        testing::WriteTiffPage(In("bar.tif"), 128, 64, bar);
        document::CSdrDoc doc;
        // A failed ASSERT in a helper only leaves the helper; the calling test goes on, already
        // marked as failed.
        ASSERT_EQ(doc.OnOpenDocument(In("bar.tif").c_str()), 1);
        AddLine(&doc);
        ASSERT_EQ(doc.WriteRvx(In(name).c_str()), 1);
    }
    struct Export {
        // For comparing identities only: the document may be gone when the test looks.
        document::CSdrDoc* doc;
        std::string path;
        int entities, source, documentSource;
        bool hidden;
    };
    std::vector<Export> exports_;
};

// The saved drawing holds one line. With OUTRASTIMAGE 1 that line alone is exported; with 0 the
// bar is vectorized too, so the count rises above 1.
TEST_F(ConvertFileTest, ADrawingFileIsExportedWithoutNewVectorsWhenTheRasterGoesOutAsItIs) {
    MakeDrawing("PLAN.RVX");
    exchange::CnvParams().OUTRASTIMAGE = 1;
    EXPECT_EQ(app_->ConvertFile(In("PLAN.RVX"), In("plan.dxf")), 1);
    exchange::CnvParams().OUTRASTIMAGE = 0;
    EXPECT_EQ(app_->ConvertFile(In("PLAN.RVX"), In("plan2.dxf")), 1);
    exchange::CnvParams().OUTRASTIMAGE = 1;
    EXPECT_EQ(app_->ConvertFile(In("bar.tif"), In("bar.dxf")), 1);
    ASSERT_EQ(exports_.size(), 3u);
    EXPECT_EQ(exports_[0].entities, 1);
    EXPECT_EQ(exports_[0].documentSource, 1);
    EXPECT_EQ(exports_[0].source, 2);
    // The document had a frame during the export, but a hidden one.
    EXPECT_TRUE(exports_[0].hidden);
    EXPECT_EQ(exports_[0].path, In("plan.dxf"));
    EXPECT_GT(exports_[1].entities, 1);
    // A raster file is vectorized whatever the setting.
    EXPECT_EQ(exports_[2].documentSource, 0);
    EXPECT_GT(exports_[2].entities, 0);
    EXPECT_TRUE(Docs().Documents().empty());
    EXPECT_TRUE(sink_.Messages().empty());
}

TEST_F(ConvertFileTest, AnOpenDrawingIsConvertedFromACopyAndLeftAsItWas) {
    MakeDrawing("plan.rvx");
    document::CSdrDoc* open = Docs().OpenDocumentFile(In("plan.rvx"));
    ASSERT_NE(open, nullptr);
    AddLine(open);
    open->SetModifiedFlag(1);
    EXPECT_EQ(app_->ConvertFile(In("plan.rvx"), In("plan.dxf")), 1);
    ASSERT_EQ(exports_.size(), 1u);
    EXPECT_NE(exports_[0].doc, open);
    EXPECT_TRUE(sink_.Messages().empty());  // no in-use question for our own drawing
    EXPECT_EQ(Docs().Documents(), std::vector<document::CSdrDoc*>{open});
    // The line from the file and the one added above, no more: nothing the conversion made may
    // land here.
    EXPECT_EQ(open->m_elemList.GetCount(), 2);
    EXPECT_EQ(open->IsModified(), 1);
    EXPECT_EQ(open->m_nExportSource, 0);
    // Closing the copy must not release the lock the open drawing still holds on the same file.
    EXPECT_TRUE(IsFileInUse(In("plan.rvx")));
    EXPECT_FALSE(Docs().FrameOf(open)->isHidden());
}

TEST_F(ConvertFileTest, AFailedOpenIsReportedAndTheNextDrawingIsShown) {
    EXPECT_EQ(app_->ConvertFile(In("missing.tif"), In("x.dxf")), 0);
    EXPECT_EQ(Ids(), std::vector<unsigned>{50015});
    EXPECT_TRUE(exports_.empty());
    // The open mode is global; left set by the failed open it would still apply to the next
    // drawing, which has to appear in a visible frame.
    EXPECT_EQ(document::g_nOpenMode, 0);
    document::CSdrDoc* next = Docs().OnFileNew();
    ASSERT_NE(next, nullptr);
    EXPECT_FALSE(Docs().FrameOf(next)->isHidden());
    // Without the batch dialog the command stays off.
    EXPECT_TRUE(Enabled(33307));
    Hooks().runBatchConvertDialog = nullptr;
    EXPECT_FALSE(Enabled(33307));
}

TEST_F(AppCommandTest, TheRasterBatchProgramGetsNoneOfOurDescriptorsAndTheWindowKeepsPainting) {
    const std::string program = root_ + "/bin/Quillane";
    EXPECT_FALSE(Enabled(33425));
    // A folder by that name does not count as the program.
    std::filesystem::create_directory(program);
    EXPECT_FALSE(Enabled(33425));
    std::filesystem::remove(program);
    // The script lists its own open descriptors, with the paths they point to, then sleeps so that
    // the check at 300 ms falls while it runs.
    WriteScript(program, "ls -l /proc/$$/fd > \"" + In("fds.txt") + "\"\nsleep 0.6");
    EXPECT_TRUE(Enabled(33425));

    // A drawing's lock and a descriptor of the test's own without close-on-exec.
    testing::WriteTiffPage(In("page.tif"), 64, 32, {{1, 1}});
    ASSERT_NE(Docs().OpenDocumentFile(In("page.tif")), nullptr);
    const int marker = ::open(In("marker").c_str(), O_CREAT | O_RDWR, 0600);
    ASSERT_GE(marker, 0);

    int paints = 0;
    struct PaintCounter : QObject {
        int* count;
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::Paint) ++*count;
            return false;
        }
    } counter;
    counter.count = &paints;
    // The drawing's view paints in its scroll area's viewport.
    QWidget* viewport = static_cast<QAbstractScrollArea*>(Docs().ActiveFrame()->View())->viewport();
    viewport->installEventFilter(&counter);
    QTimer poke;
    QObject::connect(&poke, &QTimer::timeout, viewport, [viewport] { viewport->update(); });
    // An update every 50 ms gives about twelve chances to paint in 0.6 s; three paints are enough
    // to show that Send keeps the event loop running.
    poke.start(50);
    // Starts as true so that the test fails if the timer never fires during the run.
    bool enabledWhileRunning = true;
    QTimer::singleShot(300, &Frame(), [&] { enabledWhileRunning = Frame().isEnabled(); });
    Send(33425);
    poke.stop();
    viewport->removeEventFilter(&counter);
    ::close(marker);

    EXPECT_GE(paints, 3);
    EXPECT_FALSE(enabledWhileRunning);
    EXPECT_TRUE(Frame().isEnabled());
    const std::string fds = settings::testing::Slurp(In("fds.txt"));
    // An empty listing would pass both searches below without proving anything.
    ASSERT_FALSE(fds.empty());
    EXPECT_EQ(fds.find(In("marker")), std::string::npos) << fds;
    EXPECT_EQ(fds.find(In("page.tif")), std::string::npos) << fds;
    EXPECT_TRUE(sink_.Messages().empty());
}

TEST_F(AppCommandTest, ABatchProgramThatCannotStartIsReported) {
    std::ofstream(root_ + "/bin/Quillane") << "not a program";
    // Being there is enough to enable the command; that the file cannot run shows only when it is
    // started.
    EXPECT_TRUE(Enabled(33425));
    Send(33425);
    ASSERT_EQ(sink_.Messages().size(), 1u);
    EXPECT_EQ(sink_.Messages()[0].text, "バッチ処理アプリケーションの起動に失敗しました");
    EXPECT_EQ(sink_.Messages()[0].type, message::MB_OK);
    EXPECT_TRUE(Frame().isEnabled());
}

TEST_F(AppCommandTest, HelpHandsThePageToTheBrowserElseShowsItItself) {
    const std::string page = data_ + "TraceWrt4.html";
    std::filesystem::copy_file(std::string(TW_SOURCE_DIR) + "/data/TraceWrt4.html", page);
    const std::string bin = root_ + "/path";
    std::filesystem::create_directories(bin);
    // Copied into a string, because setenv may invalidate what getenv returned.
    const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    auto helpWindow = [this] { return Frame().findChild<QTextBrowser*>("HelpWindow"); };
    struct Case {
        const char* name;
        const char* stub;  // the xdg-open on PATH; none without
        bool pageThere;
        bool browserHasIt;  // else the program's own window shows it
    };
    const Case cases[] = {
        {"a handler", "exit 0", true, true},
        {"no handler", "exit 3", true, false},
        {"no xdg-open", nullptr, true, false},
        {"no page", nullptr, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sink_.Clear();
        // Leftovers of the case before would satisfy the wait for this one.
        std::filesystem::remove(In("opened.txt"));
        std::filesystem::remove(bin + "/xdg-open");
        // Each argument is written with a bar after it, so the page's path and one bar show that
        // it was passed whole and alone; the stub's exit code then says whether a handler took it.
        if (c.stub) WriteScript(bin + "/xdg-open", "printf '%s|' \"$@\" > \"" + In("opened.txt") + "\"\n" + c.stub);
        if (!c.pageThere) std::filesystem::rename(page, page + ".away");
        // The stub alone: no desktop's xdg-open behind it.
        ::setenv("PATH", bin.c_str(), 1);
        Send(57666);
        ::setenv("PATH", oldPath.c_str(), 1);
        // Qt's QTRY macros would end the test silently: waits report through gtest.
        if (c.stub) {
            // Polls, as the stub may still be writing when Send returns.
            EXPECT_TRUE(QTest::qWaitFor([&] { return settings::testing::Slurp(In("opened.txt")) == page + "|"; }, 5000))
                << settings::testing::Slurp(In("opened.txt"));
        }
        if (c.browserHasIt) {
            // Time for a wrongly opened window to appear, as its absence cannot be waited for.
            QTest::qWait(300);
            EXPECT_EQ(helpWindow(), nullptr);
        } else if (c.pageThere) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return helpWindow() && helpWindow()->isVisible(); }, 5000));
            EXPECT_EQ(helpWindow()->windowTitle(), "Tracewright ヘルプ 目次");
            EXPECT_TRUE(helpWindow()->toPlainText().contains("ページ設定"));
            if (const char* folder = std::getenv("TW_SHOTS"))
                helpWindow()->grab().save(QDir(QString::fromUtf8(folder)).filePath("help_window.png"));
            // The next case has to start without a window, or helpWindow would find this one.
            delete helpWindow();
        } else {
            ASSERT_TRUE(QTest::qWaitFor([&] { return !sink_.Messages().empty(); }, 5000));
            ASSERT_EQ(sink_.Messages().size(), 1u);
            EXPECT_EQ(sink_.Messages()[0].text, page + " ファイルを読み込むことができません");
            EXPECT_EQ(helpWindow(), nullptr);
            std::filesystem::rename(page + ".away", page);
        }
        if (c.pageThere) {
            EXPECT_TRUE(sink_.Messages().empty());
        }
    }
}

TEST_F(AppCommandTest, TheWebPagesOpenTheirAddressesAndNothingWithoutOne) {
    std::vector<std::string> opened;
    Hooks().openUrl = [&](const std::string& url) { opened.push_back(url); };
    Send(34004);
    Send(34005);
    // This test has not written install.ini yet, so neither command has an address.
    EXPECT_TRUE(opened.empty());
    settings::testing::Spit(data_ + "install.ini",
                            "[Web]\nProductUpdate=https://update.example/tracewright\nHomePage=\n");
    // The file is written after the start, so the commands have to read it when they are used. The
    // empty HomePage opens nothing, which leaves one address of two.
    Send(34004);
    Send(34005);
    EXPECT_EQ(opened, std::vector<std::string>{"https://update.example/tracewright"});
}

TEST_F(AppCommandTest, TheAboutBoxShowsTheVersionAndEndsWithItsButton) {
    QString title, version;
    bool picture = false;
    OnNextModal<dialogs::CAboutDlg>([&](dialogs::CAboutDlg* d) {
        title = d->windowTitle();
        version = d->findChild<QLabel*>("version")->text();
        picture = !d->findChild<QLabel*>("1058")->pixmap().isNull();
        testing::SaveShot(d, "dialog_302_about");
        auto* ok = d->findChild<QPushButton*>("1");
        EXPECT_EQ(ok->text(), "了解(&O)");
        QTest::mouseClick(ok, Qt::LeftButton);
    });
    Send(57664);
    EXPECT_EQ(title, "ﾊﾞｰｼﾞｮﾝ情報(Tracewright)");
    EXPECT_EQ(version, "Tracewright Version 4.1 Studio Rev2");
    EXPECT_TRUE(picture);
    // The click has to end the dialog; one left open would still be the active modal widget.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(AppCommandTest, TheOtherDrawingsEndTheirSelectionFilters) {
    document::CSdrDoc* a = Docs().OnFileNew();
    document::CSdrDoc* b = Docs().OnFileNew();
    document::CSdrDoc* c = Docs().OnFileNew();
    for (document::CSdrDoc* d : {a, b, c}) d->m_bPickFilter = 1;
    // The drawing passed in is the one that keeps its filter; the others open at the time lose
    // theirs.
    tools::GetManagerHost().ClearOtherSelections(*b);
    EXPECT_EQ(a->m_bPickFilter, 0);
    EXPECT_EQ(b->m_bPickFilter, 1);
    EXPECT_EQ(c->m_bPickFilter, 0);
}

TEST_F(AppCommandTest, TheOtherDrawingsLetGoOfTheirRasterPicks) {
    document::CSdrDoc* a = Docs().OnFileNew();
    document::CSdrDoc* b = Docs().OnFileNew();
    for (document::CSdrDoc* d : {a, b}) {
        d->m_bVectorMode = 0;
        d->OnInvertImage(0);  // a step to undo
        d->GetActiveLayer()->SelectAll(0, 1);
        ASSERT_TRUE(d->CanUndo());
        ASSERT_TRUE(d->GetActiveLayer()->HasSelection());
    }
    tools::GetManagerHost().ClearOtherSelections(*b);
    // Refreshed first, so that HasSelection answers from the present picks and not from an earlier
    // flag.
    a->GetActiveLayer()->UpdateSelectionFlag();
    EXPECT_FALSE(a->GetActiveLayer()->HasSelection());
    // The undo step goes together with the picks, while b, the drawing passed in, keeps both.
    EXPECT_FALSE(a->CanUndo());
    EXPECT_TRUE(b->GetActiveLayer()->HasSelection());
    EXPECT_TRUE(b->CanUndo());
}

}  // namespace
}  // namespace tw::app
