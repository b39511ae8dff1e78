/*
 * Runs the whole program in the test process and checks what a start and an exit leave behind:
 * windows, exit codes, recorded messages, settings and files. Most tests set hooks first, then
 * call Start(), which builds a new CSdrApp and runs its InitInstance, and then read app_ and
 * sink_. A test that starts more than once calls ExitInstance and resets app_ in between, so that
 * two copies do not share the folders. Where a test ends the program but keeps app_, TearDown
 * calls ExitInstance on it a second time. Hooked opens never read the drawing, so its file may
 * hold a single "x".
 */
#include "app/application.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QLocalSocket>
#include <QMdiArea>
#include <QMimeData>
#include <QTimer>
#include <QUrl>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "app/recognition_setup.h"
#include "platform/fileio/atomic_file.h"
#include "recognition/client/icr_client.h"
#include "recognition/icr/icr_state.h"
#include "recognition/ocr/ocr_engine.h"
#include "app_fixture.h"
#include "platform/ui/single_instance.h"
#include "settings/active_document.h"
#include "settings/temp_folder.h"

namespace tw::app {
namespace {

using testing::AppTest;
namespace fs = std::filesystem;

TEST_F(AppTest, AStartWithoutAFileHasNoDrawingAndShowsTheFrame) {
    ASSERT_TRUE(Start());
    EXPECT_TRUE(Frame().isVisible());
    EXPECT_EQ(Frame().windowTitle(), "Tracewright");
    EXPECT_TRUE(app_->Documents()->Documents().empty());
    EXPECT_EQ(GetFrameValues().mainFrameCreated, 1);
    // data_ and user_ end in a slash and are joined to a name directly; root_ does not and needs
    // one.
    EXPECT_EQ(app_->HelpFilePath(), data_ + "TraceWrt4.html");
    EXPECT_TRUE(sink_.Messages().empty());
}

TEST_F(AppTest, TheSplashWaitHandlesEventsAndEndsWhenTheSplashGoes) {
    // A limit far beyond a slow start's (a sanitizer build on a busy machine
    // takes seconds): the wait ends because the splash went.
    StartOptions o = Options();
    o.splashMs = 120000;
    bool splashShown = false, eventHandled = false;
    // Nothing between Start() and the checks runs an event loop, so this timer can only fire if
    // the start itself handles events while it waits.
    QTimer::singleShot(50, [&] { eventHandled = true; });
    // Closes the splash once it shows, however long the start takes to it.
    QTimer closer;
    // The splash does not exist yet when the timer is connected, so each tick searches the
    // top-level widgets for the object name 382 and closes the one it finds visible.
    QObject::connect(&closer, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w->objectName() == "382" && w->isVisible()) {
                splashShown = true;
                w->close();
            }
        }
    });
    closer.start(100);
    QElapsedTimer t;
    t.start();
    // Start() uses the options passed in because their userFolder is filled; with an empty one it
    // would fall back to Options() and its splashMs of 0.
    ASSERT_TRUE(Start({}, o));
    // Half of the 120000 ms limit: a start that sat out the whole wait fails here, while a slow
    // one that ended with the splash passes.
    EXPECT_LT(t.elapsed(), 60000);
    EXPECT_TRUE(splashShown);
    EXPECT_TRUE(eventHandled);
    EXPECT_TRUE(Frame().isVisible());
}

TEST_F(AppTest, AFileThatCannotBeOpenedEndsTheStart) {
    // A missing file is said once, whatever its format.
    struct Case {
        const char* name;
        unsigned message;
    } cases[] = {{"missing.rvx", 50015}, {"missing.tif", 50015}};
    for (const Case& c : cases) {
        sink_.Clear();
        // InitInstance returns false, but app_ stays alive, so the exit code can still be read
        // before this copy is ended and the next case starts.
        EXPECT_FALSE(Start({QString::fromStdString(root_ + "/" + c.name)}));
        EXPECT_NE(app_->ExitCode(), 0);
        ASSERT_EQ(sink_.Messages().size(), 1u) << c.name;
        EXPECT_EQ(sink_.Messages()[0].id, c.message) << c.name;
        app_->ExitInstance();
        app_.reset();
    }
}

TEST_F(AppTest, AnOpenedFileBecomesADrawingAndARecentFile) {
    // Accepts the file without reading it; the drawing, its title and the recent list come from
    // the program's own code around the hook.
    Hooks().openDocument = [](document::CSdrDoc&, const std::string&) { return true; };
    const std::string path = root_ + "/plan.rvx";
    settings::testing::Spit(path, "x");
    ASSERT_TRUE(Start({QString::fromStdString(path)}));
    EXPECT_EQ(Frame().windowTitle(), "Tracewright - plan.rvx");
    // The same file again: the drawing that shows it comes to the front.
    EXPECT_EQ(app_->Documents()->OpenDocumentFile(path), app_->Documents()->ActiveDocument());
    EXPECT_EQ(app_->Documents()->Documents().size(), 1u);
    // Opened twice, listed once.
    EXPECT_EQ(app_->RecentFiles().Entries(), std::vector<std::string>{path});
    Frame().close();
    app_->ExitInstance();
    // Read from the settings after ExitInstance, which shows that the list outlives the program.
    EXPECT_EQ(settings::ReadSetting("Recent File List", "File1"), path);
}

TEST_F(AppTest, ARecentFileWithALongPathReadsBackWholeAndOpens) {
    std::vector<std::string> opened;
    Hooks().openDocument = [&opened](document::CSdrDoc&, const std::string& path) {
        opened.push_back(path);
        return true;
    };
    std::string folder = root_;
    // Each level adds 52 bytes in UTF-8: a slash, 18 for the six Japanese characters, one digit
    // and 32 times x. Six levels give 312, so the path passes 300 bytes whatever the length of
    // root_.
    for (int i = 0; i < 6; ++i) folder += "/図面フォルダ" + std::to_string(i) + std::string(32, 'x');
    ASSERT_TRUE(std::filesystem::create_directories(folder));
    const std::string path = folder + "/plan.rvx";
    ASSERT_GT(path.size(), 300u);
    settings::testing::Spit(path, "x");
    ASSERT_TRUE(Start({QString::fromStdString(path)}));
    Frame().close();
    app_->ExitInstance();
    app_.reset();

    ASSERT_TRUE(Start());
    EXPECT_EQ(app_->RecentFiles().Entries(), std::vector<std::string>{path});
    // Command 57616 opens the first recent file. The hook and its vector outlive the restart, so
    // opened then holds the path twice: once from the first start's argument and once from this
    // command.
    Send(57616);
    EXPECT_TRUE(sink_.Messages().empty());
    EXPECT_EQ(opened, (std::vector<std::string>{path, path}));
    EXPECT_EQ(app_->RecentFiles().Entries(), std::vector<std::string>{path});
}

// A view that prints without its dialog.
struct PrintingView : QWidget, ui::CommandMap {
    explicit PrintingView(QWidget* parent, int& printed) : QWidget(parent) {
        // Counts into the caller's variable by reference, so that variable must live as long as
        // the view can receive command 57608.
        On(57608, [&printed] { ++printed; });
    }
};

TEST_F(AppTest, APrintStartPrintsThroughTheViewAndEnds) {
    const std::string path = root_ + "/plan.rvx";
    Hooks().openDocument = [](document::CSdrDoc&, const std::string&) { return true; };
    // A print start returns false whether or not it printed, since the program ends either way;
    // only the exit code tells the two apart. With no createView hook set, nothing handles the
    // print command and the code is 1.
    EXPECT_FALSE(Start({"/p", QString::fromStdString(path)}));
    EXPECT_EQ(app_->ExitCode(), 1) << "no view could print it";
    app_->ExitInstance();
    app_.reset();

    int printed = 0;
    Hooks().createView = [&printed](document::CSdrDoc&, QWidget* parent) { return new PrintingView(parent, printed); };
    EXPECT_FALSE(Start({"/p", QString::fromStdString(path)}));
    EXPECT_EQ(app_->ExitCode(), 0);
    EXPECT_EQ(printed, 1);
    // The drawing opened for printing is closed again before InitInstance returns.
    EXPECT_TRUE(app_->Documents()->Documents().empty());
}

TEST_F(AppTest, DroppedFilesOpen) {
    std::vector<std::string> opened;
    Hooks().openDocument = [&](document::CSdrDoc&, const std::string& p) {
        opened.push_back(p);
        return true;
    };
    ASSERT_TRUE(Start());
    QMimeData data;
    // Neither file exists on disk; the hook accepts both, so the test covers only the way from the
    // drop to the open call.
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString(root_ + "/a.tif")),
                  QUrl::fromLocalFile(QString::fromStdString(root_ + "/b.rvx"))});
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&Frame(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&Frame(), &drop);
    // The files open in the order of the URLs, each in a window of its own.
    EXPECT_EQ(opened, (std::vector<std::string>{root_ + "/a.tif", root_ + "/b.rvx"}));
    EXPECT_EQ(Frame().MdiArea()->subWindowList().size(), 2);
}

TEST_F(AppTest, ASecondStartHandsOverRestoresTheFirstFrameAndEnds) {
    ASSERT_TRUE(Start());
    Frame().showMinimized();
    ASSERT_TRUE(Frame().isMinimized());

    // What a second start sends, as the first copy's local server receives it.
    QLocalSocket second;
    second.connectToServer(app_->Instance()->Name());
    ASSERT_TRUE(second.waitForConnected(1000));
    second.write("TracewrightVer1001ZrkKelvo\n");
    QElapsedTimer t;
    // Both ends of the socket live in this thread, so the bytes are sent and read only while the
    // loop below handles events. The 3 s limit turns a lost message into a failed check instead of
    // a hang.
    t.start();
    while (Frame().isMinimized() && t.elapsed() < 3000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_FALSE(Frame().isMinimized());
    EXPECT_TRUE(Frame().isVisible());

    // A second program in the same folders finds the first and ends at once.
    CSdrApp other(Options());
    // It is built from the same Options() as the running copy. It returns false like a failed
    // start, but with exit code 0 and without ever making a main frame.
    EXPECT_FALSE(other.InitInstance({}));
    EXPECT_EQ(other.ExitCode(), 0);
    EXPECT_EQ(other.MainFrame(), nullptr);
    EXPECT_EQ(other.ExitInstance(), 0);
    // A normal exit writes PntMode, and the first copy is still running, so the key could only
    // have come from the second copy's ExitInstance.
    EXPECT_EQ(SettingsText().find("PntMode="), std::string::npos) << "the second start wrote no settings";
}

TEST_F(AppTest, EmbeddingAndAutomationEndTheStartWithoutAWindow) {
    for (const char* flag : {"/Embedding", "/Automation"}) {
        EXPECT_FALSE(Start({flag})) << flag;
        EXPECT_NE(app_->ExitCode(), 0);
        // Here the frame is made but never shown, unlike a second start, which has none. Frame()
        // dereferences the pointer, so it is checked first.
        ASSERT_NE(app_->MainFrame(), nullptr);
        EXPECT_FALSE(Frame().isVisible());
        app_->ExitInstance();
        app_.reset();
    }
}

TEST_F(AppTest, ShutDownSavesThePointModeAndRemovesThisCopysScratchFolder) {
    ASSERT_TRUE(Start());
    // Taken while the program runs, because the exit removes the folder.
    const std::string scratch = settings::TempFolder();
    ASSERT_TRUE(fs::is_directory(scratch));
    // Written in thousandths: 30.0 is saved as LineDeg=30000.
    settings::CurrentSettings().lineDeg = 30.0;
    Frame().close();
    app_->ExitInstance();
    EXPECT_NE(SettingsText().find("PntMode="), std::string::npos);
    EXPECT_NE(SettingsText().find("LineDeg=30000"), std::string::npos);
    EXPECT_FALSE(fs::exists(scratch));
}

// An exit with nothing changed since the last one leaves the settings file
// alone: the recent files and the toolbar layout are not written again key
// by key, each key a save of the whole file (seconds on a busy disk). A
// changed list is written, and the scratch folder goes either way.
TEST_F(AppTest, AnExitWithNothingChangedLeavesTheSettingsFileAlone) {
    Hooks().openDocument = [](document::CSdrDoc&, const std::string&) { return true; };
    std::vector<std::string> paths;
    for (int i = 1; i <= 9; ++i) {
        paths.push_back(root_ + "/plan" + std::to_string(i) + ".rvx");
        settings::testing::Spit(paths.back(), "x");
    }
    // One whole run of the program: opens the first `opened` paths, exits, and tells whether the
    // settings file was replaced. The watch begins after the opens, so only writes made while
    // closing and exiting count.
    const auto run = [&](int opened) {
        EXPECT_TRUE(Start());
        const std::string scratch = settings::TempFolder();
        for (int i = 0; i < opened; ++i) app_->Documents()->OpenDocumentFile(paths[static_cast<std::size_t>(i)]);
        const settings::testing::FileWatch file(settings::Folders().settingsFile);
        Frame().close();
        app_->ExitInstance();
        app_.reset();
        EXPECT_FALSE(fs::exists(scratch));
        return file.Replaced();
    };
    EXPECT_TRUE(run(8));
    EXPECT_FALSE(run(0));
    // The second idle run shows that the first one left nothing behind that would count as a
    // change.
    EXPECT_FALSE(run(0));
    // The newest comes first: plan8, opened last, is File1 (paths[7]) and plan1 is File8
    // (paths[0]).
    for (int i = 1; i <= 8; ++i)
        EXPECT_EQ(settings::ReadSetting("Recent File List", ("File" + std::to_string(i)).c_str()), paths[8 - i]);
    EXPECT_NE(settings::ReadSetting("QXToolBar", "Parts"), "");

    // One more file: the list moves down by one.
    EXPECT_TRUE(run(9));
    // All nine were opened in order, so plan9 leads and plan2 has moved to File8; plan1 is no
    // longer among the first eight.
    EXPECT_EQ(settings::ReadSetting("Recent File List", "File1"), paths[8]);
    EXPECT_EQ(settings::ReadSetting("Recent File List", "File8"), paths[1]);
}

// Records what start-up and shut-down ask of recognition.
struct RecordingRecognition : RecognitionSetup {
    std::vector<std::string> calls;
    void PrepareRecognizer() override { calls.push_back("prepare"); }
    // Joins both arguments into one entry, so a single vector comparison checks the folders as
    // well as the order of the calls.
    void WriteOcrSysIni(const std::string& ini, const std::string& dir) override { calls.push_back(ini + " " + dir); }
    void LoadOcrSettings() override { calls.push_back("load"); }
    void SaveOcrSettings() override { calls.push_back("save"); }
    void CloseRecognizer() override { calls.push_back("close"); }
};

TEST_F(AppTest, TheOcrLibraryIsSetUpOnlyWhenItIsThere) {
    RecordingRecognition recognition;
    InstallRecognitionSetup(&recognition);
    ASSERT_TRUE(Start());
    app_->ExitInstance();
    // Without the library the settings are neither loaded nor saved, yet the recognizer is still
    // prepared and closed.
    EXPECT_EQ(recognition.calls, (std::vector<std::string>{"prepare", "close"}));
    EXPECT_FALSE(settings::IsOcrAvailable());
    EXPECT_FALSE(fs::exists(user_ + "Ocrsys"));
    app_.reset();

    recognition.calls.clear();
    fs::create_directories(root_ + "/bin");
    // An empty file is enough: the program looks for the library by name in installFolder, which
    // Options() sets to root_ + "/bin".
    settings::testing::Spit(root_ + "/bin/libocrsys.so", "");
    fs::create_directories(data_ + "Ocrsys/DIC");
    settings::testing::Spit(data_ + "Ocrsys/DIC/UserWord.dic", "shipped");
    ASSERT_TRUE(Start());
    EXPECT_TRUE(settings::IsOcrAvailable());
    EXPECT_EQ(settings::testing::Slurp(user_ + "Ocrsys/DIC/UserWord.dic"), "shipped");
    app_->ExitInstance();
    // The recognizer is closed before the settings are saved.
    EXPECT_EQ(recognition.calls, (std::vector<std::string>{"prepare", user_ + "OcrSys.ini " + data_ + "Ocrsys/", "load",
                                                           "close", "save"}));
    app_.reset();

    // An existing user dictionary stays as it is.
    settings::testing::Spit(user_ + "Ocrsys/DIC/UserWord.dic", "learnt");
    ASSERT_TRUE(Start());
    EXPECT_EQ(settings::testing::Slurp(user_ + "Ocrsys/DIC/UserWord.dic"), "learnt");
    // The recorder is a local, while app_ is still running and is only ended in TearDown. Left
    // installed, it would be called after its destruction.
    InstallRecognitionSetup(nullptr);
}

TEST_F(AppTest, TheOcrSettingsLoadAtStartAndAreWrittenAtExit) {
    fs::create_directories(root_ + "/bin");
    settings::testing::Spit(root_ + "/bin/libocrsys.so", "");
    const std::string registry = user_ + "registry.ini";
    // No recorder is installed here, so the real setup reads this key from registry.ini in the
    // user folder.
    settings::testing::Spit(registry, std::string("[") + ocr::kOcrKey + "]\nPRM_MODE=2\n");
    ASSERT_TRUE(Start());
    EXPECT_EQ(ocr::TheOcrEngine().GetMode(), 2);
    EXPECT_NE(settings::testing::Slurp(user_ + "OcrSys.ini").find("ProgramDir=" + data_ + "Ocrsys/"), std::string::npos);
    // A value other than the loaded 2, so that finding 3 in the file proves the exit wrote the
    // engine's state and did not just leave the old text.
    ocr::TheOcrEngine().SetMode(3);
    app_->ExitInstance();
    const std::string saved = settings::testing::Slurp(registry);
    EXPECT_NE(saved.find("PRM_MODE=3"), std::string::npos);
    // The input had no such key: the exit writes settings that were neither loaded from the file
    // nor changed.
    EXPECT_NE(saved.find("PRM_HALF_KATA=0"), std::string::npos);
}

TEST(DocTemplate, SplitsTheTemplateString) {
    // Needs no running program: the template is made from string 101 alone, and its parts are read
    // by position. An empty part, such as the window title, gives an empty string and does not
    // shift the ones after it.
    const CDocTemplate t(101);
    EXPECT_EQ(t.GetDocString(CDocTemplate::windowTitle), "");
    EXPECT_EQ(t.GetDocString(CDocTemplate::docName), "TraceWrt");
    EXPECT_EQ(t.GetDocString(CDocTemplate::filterName), "Tracewright ﾌｧｲﾙ (*.rvx)");
    EXPECT_EQ(t.GetDocString(CDocTemplate::filterExt), ".RVX");
    EXPECT_EQ(t.GetDocString(CDocTemplate::regFileTypeName), "Tracewrite ﾌｧｲﾙ");
}

}  // namespace
}  // namespace tw::app

namespace tw::app {
namespace {

// Reads in binary, so the bytes compare exactly. A file that cannot be opened gives an empty
// string, not an error.
std::string FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

using TrainingFileTest = testing::AppTest;

TEST_F(TrainingFileTest, TheTrainingFileIsOpenedAtTheStartAndSavedAtTheEnd) {
    ASSERT_TRUE(Start());
    // The fixture puts default.icr only in the data folder; the start makes the user's copy, which
    // is the one opened and saved later.
    EXPECT_EQ(FileBytes(user_ + "default.icr"), FileBytes(data_ + "default.icr"));
    ASSERT_EQ(recognition::IcrClient().FileCount(), 1);
    ASSERT_NE(icr::TrainableFile(), nullptr);
    const std::string before = FileBytes(user_ + "default.icr");

    // A failed save at the end is reported, and the old file stays.
    icr::TrainableFile()->refs.push_front(icr::IcrRef{});
    // The save ends in a rename over the old file. Failing that step leaves the new content
    // unplaced and the previous file whole.
    fileio_testing::FailRenames(1);
    app_->ExitInstance();
    fileio_testing::FailRenames(0);
    ASSERT_EQ(sink_.Messages().size(), 1u);
    EXPECT_EQ(sink_.Messages()[0].id, 50016u);
    EXPECT_EQ(sink_.Messages()[0].text, "ファイルを保存することができません");
    EXPECT_EQ(FileBytes(user_ + "default.icr"), before);
    // The training file is closed even though its save failed.
    EXPECT_EQ(recognition::IcrClient().FileCount(), 0);
}

}  // namespace
}  // namespace tw::app
