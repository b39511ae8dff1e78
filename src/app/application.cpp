/*
 * Carries the program from start-up to its exit status. InitInstance builds things in a fixed
 * order: the single-instance check, settings, temp folder, main frame, drawing manager, then the
 * command line's request, the splash and the recognition set-up. The constructor has already
 * filled the command map and handed the router a chain, so handlers look up the drawings and the
 * frame when they run and cope with their absence. When InitInstance answers false, exitCode_
 * holds the reason. ExitInstance then undoes only what the two ready flags say was set up.
 */
#include "app/application.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QLibraryInfo>
#include <QMdiArea>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QTranslator>
#include <algorithm>
#include <cstdio>

#include "app/app_commands.h"
#include "app/child_frame.h"
#include "app/main_frame.h"
#include "app/recognition_setup.h"
#include "app/splash.h"
#include "app/wiring.h"
#include "dialogs/file_dialogs.h"
#include "document/file_types.h"
#include "document/sdr_doc.h"
#include "entities/entity_settings.h"
#include "entities/pen_palette.h"
#include "platform/fileio/path.h"
#include "platform/message/message_sink.h"
#include "platform/ui/action_registry.h"
#include "platform/ui/command_router.h"
#include "platform/ui/single_instance.h"
#include "platform/ui/string_table.h"
#include "settings/active_document.h"
#include "settings/app_folders.h"
#include "settings/settings.h"
#include "settings/temp_folder.h"
#include "view/view_print.h"

namespace tw::app {

namespace {

// Replaces a show command of -1. In the fallback of InitInstance only 0 hides the frame; any other
// value shows it.
constexpr int kShow = 5;
constexpr int kFirstRecentFile = 57616;
constexpr int kFirstWindow = 65280;  // the window list of the Window menu

// The colour palette, pens and brush from the "Colors" setting: start-up's
// one call of the draw context's palette set-up (for now the entity
// settings hold the palette).
void InitColorPaletteAtStart() {
    settings::ReadColorSettings();
    // The scheme first: installing the settings then sets the palette's indices.
    InitColorPalette();
    InstallEntitySettings();
}

// The active drawing's part of the chain: its OnCmdMsg (the bar holder's
// notice, the tool manager, the document's own map).
class DocumentTarget : public ui::CommandTarget {
public:
    // Takes a function instead of a pointer because the target is built in the application's
    // constructor, before there is a drawing manager. Each call therefore asks afresh which
    // drawing is active.
    explicit DocumentTarget(std::function<document::CSdrDoc*()> active) : active_(std::move(active)) {}
    bool OnCommand(int id) override {
        document::CSdrDoc* doc = active_();
        return doc && doc->OnCmdMsg(id, document::kCmdExecute) != 0;
    }
    // Answers false and leaves ui untouched when no drawing is active or the drawing does not know
    // the command. A negative check means the document has no opinion on the check mark, so
    // SetCheck is skipped then.
    bool OnUpdateCommand(ui::CmdUI& ui) override {
        document::CSdrDoc* doc = active_();
        document::CmdState state;
        state.id = ui.Id();
        if (!doc || !doc->OnCmdMsg(ui.Id(), document::kCmdUpdate, &state)) return false;
        ui.Enable(state.enabled);
        if (state.check >= 0) ui.SetCheck(state.check);
        if (state.hasText) ui.SetText(state.text);
        return true;
    }
    bool HasCommand(int id) const override {
        document::CSdrDoc* doc = active_();
        return doc && doc->OnCmdMsg(id, document::kCmdExecute, nullptr, 1) != 0;
    }

private:
    std::function<document::CSdrDoc*()> active_;
};

}  // namespace

// The router must exist before the action registry, which is built on it. The lambdas may capture
// this here because they read docs_ and frame_ only when called; both stay null until
// InitInstance.
CSdrApp::CSdrApp(StartOptions options)
    : options_(std::move(options)),
      router_(std::make_unique<ui::CommandRouter>()),
      template_(101) {
    actions_ = std::make_unique<ui::ActionRegistry>(*router_, ui::StringTable::Program());
    docTarget_ = std::make_unique<DocumentTarget>([this] { return docs_ ? docs_->ActiveDocument() : nullptr; });
    router_->SetChain([this] { return Chain(); });
    BuildCommands();
}

// The order matters: the drawing manager was built on the frame's MDI area, so it goes while the
// frame still exists. The frame is a raw pointer owned here and has to be deleted by hand.
CSdrApp::~CSdrApp() {
    docs_.reset();
    delete frame_;
    wiring_.reset();
}

// An empty folder is refused first, since QDir takes an empty path as the current directory and a
// library lying there would be found by chance. A directory of that name does not count.
bool CSdrApp::OcrLibraryIn(const std::string& folder) {
    return !folder.empty() && QFileInfo(QDir(QString::fromStdString(folder)).filePath("libocrsys.so")).isFile();
}

// The start option wins. The settings are asked only when it is empty.
std::string CSdrApp::InstallFolder() const {
    std::string folder = options_.installFolder;
    if (folder.empty()) settings::GetInstallFolder(folder);
    return folder;
}

// False means the event loop must not start. That covers the hand-over and failures, but also a
// print request that went well, so the caller has to read ExitCode to tell them apart.
bool CSdrApp::InitInstance(const QStringList& args) {
    // Windows close and open during start-up (the splash); the program ends
    // when the main frame closes, not when the last window does.
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/tracewright/tracewright.png")));
    // The framework's own dialogs (the folder chooser) speak the program's language.
    static const bool translated = [] {
        // Static because installTranslator does not take ownership: the translator must live as
        // long as the application uses it. When the texts cannot be loaded, nothing is installed
        // and Qt's own wording stays.
        static QTranslator qtTexts;
        return qtTexts.load(QStringLiteral("qtbase_ja"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)) &&
               QCoreApplication::installTranslator(&qtTexts);
    }();
    (void)translated;
    ui::InstallProgramStrings();
    // Made before the frame exists, hence the null window; SetMainWindow supplies the real one
    // further down.
    wiring_ = std::make_unique<Wiring>(nullptr);
    if (options_.messageSink) message::InstallSink(options_.messageSink);

    commandLine_ = ParseCommandLine(args);

    // The hand-over to a running copy: the server is named after the settings folder.
    const std::string data = options_.dataFolder.empty() ? settings::FindDataFolder() : options_.dataFolder;
    // Both folders are worked out before InitSettings because the instance check needs the user
    // folder's name, and a second copy has to leave before it touches the settings.
    const std::string user = options_.userFolder.empty() ? settings::DefaultUserFolder(data) : options_.userFolder;
    instance_ = new ui::SingleInstance(ui::SingleInstance::ServerName(user), this);
    if (instance_->Start(1000) == ui::SingleInstance::Role::kSecond) {
        exitCode_ = 0;
        return false;
    }
    // The request can arrive while this copy is still starting, before the frame has been made.
    connect(instance_, &ui::SingleInstance::activateRequested, this, [this] {
        if (frame_) frame_->OnActivateInstance();
    });

    // Each ready flag is set straight after its own step, so an early return below still lets
    // ExitInstance undo exactly the steps that were done.
    settings::InitSettings(data, user);
    settingsReady_ = true;
    recent_.ReadList();
    InitColorPaletteAtStart();
    settings::InitTempFolder();
    tempFolderReady_ = true;

    frame_ = new CMainFrame(*router_, *actions_);
    SetMainFrame(frame_);
    frame_->PreCreateWindow();
    // Any answer but 0 means the frame could not be created, and the program ends with status 1.
    if (frame_->OnCreate() != 0) {
        exitCode_ = 1;
        return false;
    }
    frame_->SetRecentFiles(&recent_);
    // Needs the frame's MDI area, so it follows the frame's creation. Until this line docs_ is
    // null and the command handlers do nothing with drawings.
    docs_ = std::make_unique<DocManager>(*frame_->MdiArea(), template_);
    frame_->SetDocManager(docs_.get());
    wiring_->SetMainWindow(frame_, [this] {
        if (frame_) frame_->RefreshLayerCombo();
    });
    wiring_->SetFileCallbacks([this](const std::string& path) { recent_.Add(path); },
                              [this](document::CSdrDoc& doc) {
                                  if (docs_) docs_->PathNameChanged(doc);
                                  if (frame_) frame_->UpdateFrameTitle();
                              });
    wiring_->SetClearOtherSelections([this](document::CSdrDoc& doc) { ClearOtherSelections(&doc); });
    wiring_->SetCloseDocument([this](document::CSdrDoc& doc) {
        if (docs_) docs_->CloseWithoutAsking(&doc);
    });
    connect(docs_.get(), &DocManager::activeDocumentChanged, this, &CSdrApp::OnActiveDocumentChanged);
    connect(docs_.get(), &DocManager::documentOpened, this, [this](const QString& path) {
        recent_.Add(path.toStdString());
    });
    frame_->setAcceptDrops(true);

    if (commandLine_.runEmbedded || commandLine_.runAutomated) {
        std::fprintf(stderr,
                     "tracewright: /Embedding and /Automation are not supported: the program is not an OLE server "
                     "on this platform\n");
        exitCode_ = 2;
        return false;
    }

    // A print request ends here even on success, so neither the splash nor the main window is
    // shown for it.
    if (!ProcessShellCommand()) return false;

    if (commandLine_.showSplash) RunSplash();

    // The saved placement comes first; the plain show or hide below runs only when
    // ApplyWindowPlacement answers false.
    int show = options_.showCommand == -1 ? kShow : options_.showCommand;
    if (!frame_->ApplyWindowPlacement(show)) {
        if (show == 0) frame_->hide();
        else frame_->show();
    }
    frame_->repaint();
    if (frame_->isVisible()) frame_->Bars().ShowFloatingBars();

    helpFilePath_ = settings::Folders().programFolder + "TraceWrt4.html";
    SetUpRecognition();
    return true;
}

// True lets start-up go on; false ends the program with the exitCode_ set here.
bool CSdrApp::ProcessShellCommand() {
    // Only the start-up's own new-document request is the one the document swallows.
    if (commandLine_.command != CommandLineInfo::FileNew && commandLine_.command != CommandLineInfo::FileDDE)
        document::StartupMakesNoNewDocument();
    switch (commandLine_.command) {
    case CommandLineInfo::FileNew:
    case CommandLineInfo::FileDDE:
        docs_->OnFileNew();
        return true;
    case CommandLineInfo::FileOpen:
        // Only 1 counts as opened. Any other answer, a cancelled page choice included, ends the
        // program with status 1.
        if (docs_->OpenAndReport(commandLine_.fileName) == 1) return true;
        exitCode_ = 1;
        return false;
    case CommandLineInfo::FilePrint:
    case CommandLineInfo::FilePrintTo: {
        // Print and end: the view prints without its dialog.
        // Success only when a view printed it.
        exitCode_ = 1;
        // The print command travels through the router like one from the menu and reaches the
        // drawing just opened through the chain. The status is preset to 1, so a failed open and a
        // command nobody handled both report failure.
        if (docs_->OpenAndReport(commandLine_.fileName) == 1) {
            if (router_->Send(57608)) exitCode_ = 0;
            docs_->CloseAllDocuments();
        }
        return false;
    }
    case CommandLineInfo::AppUnregister:
        exitCode_ = 0;
        return false;
    case CommandLineInfo::FileNothing: return true;
    }
    return true;
}

// Waits in a local event loop that ends in one of two ways: the timer runs out (5000 ms by
// default), or the splash is closed earlier. Closing deletes the dialog, which sends destroyed.
// The QPointer is null by then, so the final delete does nothing; after a timeout it removes the
// dialog still on screen.
void CSdrApp::RunSplash() {
    QPointer<CSplashDlg> splash = new CSplashDlg(nullptr);
    splash->setAttribute(Qt::WA_DeleteOnClose);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect r = splash->frameGeometry();
        r.moveCenter(screen->availableGeometry().center());
        splash->move(r.topLeft());
    }
    splash->show();
    splash->raise();
    splash->repaint();
    QEventLoop wait;
    QTimer::singleShot(options_.splashMs, &wait, &QEventLoop::quit);
    connect(splash, &QObject::destroyed, &wait, &QEventLoop::quit);
    wait.exec();
    delete splash.data();
}

// Availability is passed to the settings in both cases, before the early return, so they also
// learn that the library is absent.
void CSdrApp::SetUpRecognition() {
    const std::string install = InstallFolder();
    ocrPresent_ = OcrLibraryIn(install);
    settings::SetOcrAvailable(ocrPresent_);
    if (!ocrPresent_) return;
    const settings::AppFolders& f = settings::Folders();
    // The library's settings file lives in the user folder: the program folder may be read-only.
    Recognition().WriteOcrSysIni(f.userFolder + "OcrSys.ini", f.programFolder + "Ocrsys/");
    Recognition().LoadOcrSettings();
    // A missing user dictionary gets the shipped one; the library checks an existing one when it loads it.
    const QString dictionary = QString::fromStdString(f.userFolder + "Ocrsys/DIC/UserWord.dic");
    if (!QFileInfo::exists(dictionary)) {
        // QFile::copy does not create missing folders, so the path is made first.
        QDir().mkpath(QFileInfo(dictionary).path());
        QFile::copy(QString::fromStdString(f.programFolder + "Ocrsys/DIC/UserWord.dic"), dictionary);
    }
}

// Clearing the flags at the end makes a second call harmless. A start-up status other than 0
// outranks the argument: exitCode_ 2 with status 0 gives 2, while exitCode_ 0 with status 3 gives
// 3.
int CSdrApp::ExitInstance(int status) {
    // Only what start-up set up: a copy that handed over never read the
    // settings and must not write its defaults over them.
    if (settingsReady_) {
        Recognition().CloseRecognizer();
        settings::WritePointModeSettings();
        if (ocrPresent_) Recognition().SaveOcrSettings();
    }
    if (tempFolderReady_) settings::ExitTempFolder();
    if (settingsReady_) recent_.WriteList();
    settingsReady_ = tempFolderReady_ = false;
    return exitCode_ != 0 ? exitCode_ : status;
}

// Lists the targets from the most specific to the most general: drawing, view, child frame, main
// frame, application. It is built anew on every call because the active drawing changes. The
// pointers are borrowed, so the list must not be kept. A view or child frame that is not a command
// target is left out.
std::vector<ui::CommandTarget*> CSdrApp::Chain() {
    std::vector<ui::CommandTarget*> chain;
    if (docs_ && docs_->ActiveDocument()) {
        chain.push_back(docTarget_.get());
        if (CChildFrame* child = docs_->ActiveFrame()) {
            if (auto* view = dynamic_cast<ui::CommandTarget*>(child->View())) chain.push_back(view);
            if (auto* target = dynamic_cast<ui::CommandTarget*>(child)) chain.push_back(target);
        }
    }
    if (frame_) chain.push_back(&frame_->Commands());
    chain.push_back(&appCommands_);
    return chain;
}

// Runs in the constructor, so no handler may assume that docs_ or frame_ exists.
void CSdrApp::BuildCommands() {
    auto active = [this] { return docs_ ? docs_->ActiveDocument() : nullptr; };
    ui::CommandMap& a = appCommands_;
    AddApplicationCommands(*this, a);
    a.On(57600, [this] {
        if (docs_) docs_->OnFileNew();
    });
    a.On(57601, [this] { OnFileOpen(); });
    a.On(57606, [this] { view::RunPrinterSetup(frame_); });
    a.OnUpdate(57606, [](ui::CmdUI& ui) { ui.Enable(true); });
    a.On(57602, [this, active] {
        if (docs_ && active()) docs_->CloseDocument(active());
    });
    a.OnUpdate(57602, [active](ui::CmdUI& ui) { ui.Enable(active() != nullptr); });
    a.On(57665, [this] {
        if (frame_) frame_->close();
    });
    // Sixteen ids, 57616 to 57631, stand for list positions 0 to 15; 57618 opens the third entry.
    a.OnRange(kFirstRecentFile, kFirstRecentFile + 15, [this](int id) { OpenRecentFile(id - kFirstRecentFile); });
    // With three entries, 57616 to 57618 are enabled and 57619 (position 3) is not.
    a.OnUpdateRange(kFirstRecentFile, kFirstRecentFile + 15, [this](ui::CmdUI& ui) {
        ui.Enable(ui.Id() - kFirstRecentFile < static_cast<int>(recent_.Entries().size()));
    });
    a.On(57650, [this] {
        if (frame_) CChildFrame::CascadeWindows(*frame_->MdiArea());
    });
    a.On(57651, [this] {
        if (frame_) frame_->MdiArea()->tileSubWindows();
    });
    for (int id : {57650, 57651}) a.OnUpdate(id, [active](ui::CmdUI& ui) { ui.Enable(active() != nullptr); });
    // A hundred ids, 65280 to 65379, index the sub-window list. Without a frame the list is empty,
    // so the size test also guards the use of frame_. The update handler below must use the same
    // list order, or the check mark would sit on the wrong window.
    a.OnRange(kFirstWindow, kFirstWindow + 99, [this](int id) {
        const auto list = frame_ ? frame_->MdiArea()->subWindowList() : QList<QMdiSubWindow*>();
        if (id - kFirstWindow < list.size()) frame_->MdiArea()->setActiveSubWindow(list[id - kFirstWindow]);
    });
    a.OnUpdateRange(kFirstWindow, kFirstWindow + 99, [this](ui::CmdUI& ui) {
        const auto list = frame_ ? frame_->MdiArea()->subWindowList() : QList<QMdiSubWindow*>();
        const int index = ui.Id() - kFirstWindow;
        ui.Enable(index < list.size());
        // The size test has to come first, as it keeps list[index] inside the list.
        ui.SetCheck(index < list.size() && list[index] == frame_->MdiArea()->activeSubWindow());
    });
}

void CSdrApp::OnFileOpen() {
    const std::string& work = settings::CurrentSettings().workDirectory;
    const std::string start = work.empty() || work == settings::kNoWorkFolder ? "*.tif" : work + "*.tif";
    dialogs::CZFileDialogNew dialog(QString::fromStdString(start), frame_);
    if (dialog.DoModal() != 1) return;
    std::string path = dialog.GetPathName().toStdString();
    // A bare name gets the extension of the type chosen (all files: none);
    // only when no such file exists and one of the name as typed does is that
    // one opened, or a file named without an extension could not be opened.
    const int type = dialog.GetFilterIndex();
    // With "plan" typed, the name with the extension wins when that file exists or when neither
    // does; plain "plan" is opened only when it alone exists.
    if (ExtensionOfPath(path).empty() && type >= 1 && type <= 8) {
        const std::string withType = path + document::FileTypeExtension(type);
        auto isFile = [](const std::string& p) { return QFileInfo(QString::fromStdString(p)).isFile(); };
        if (isFile(withType) || !isFile(path)) path = withType;
    }
    docs_->OpenAndReport(path);
}

void CSdrApp::OpenRecentFile(int index) {
    if (index < 0 || index >= static_cast<int>(recent_.Entries().size()) || !docs_) return;
    // A copy, not a reference: a successful open adds the path to recent_ again, which may move or
    // replace the entries.
    const std::string path = recent_.Entries()[static_cast<std::size_t>(index)];
    // The entry stays when the open ended without a word (a page choice cancelled).
    if (docs_->OpenAndReport(path) != 0) return;
    // The entry is looked up again by its path, since the open may have changed the list and the
    // old index could then name another file.
    const auto& entries = recent_.Entries();
    const auto it = std::find(entries.begin(), entries.end(), path);
    if (it != entries.end()) recent_.Remove(static_cast<int>(it - entries.begin()));
}

// The active drawing is recorded before the frame is refreshed, and even without a frame. A null
// doc means no drawing is active, and the drawing menu is then hidden.
void CSdrApp::OnActiveDocumentChanged(document::CSdrDoc* doc) {
    document::SetActiveSdrDoc(doc);
    if (!frame_) return;
    frame_->ShowDrawingMenu(doc != nullptr);
    frame_->UpdateFrameTitle();
    frame_->RefreshLayerCombo();
    frame_->OnIdle();
}

}  // namespace tw::app
