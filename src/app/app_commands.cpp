// Page set-up, close all, batch conversion, the raster batch program, the
// web pages, help and the about box; the command map of them all.
#include "app/app_commands.h"

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <QApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QMdiArea>
#include <QPointer>
#include <QProcess>
#include <QTextBrowser>
#include <QUrl>
#include <cmath>

#include "app/application.h"
#include "app/child_frame.h"
#include "app/doc_manager.h"
#include "app/main_frame.h"
#include "app/shell_hooks.h"
#include "dialogs/about_dialog.h"
#include "dialogs/page_setup_dialog.h"
#include "document/file_types.h"
#include "document/sdr_doc.h"
#include "exchange/cnv_params.h"
#include "platform/fileio/path.h"
#include "platform/message/message_sink.h"
#include "platform/profile/profile.h"
#include "platform/scan/scanner.h"
#include "platform/ui/command.h"
#include "settings/app_folders.h"
#include "settings/settings.h"
#include "settings/units.h"

namespace tw::app {

namespace {

constexpr double kMmPerInch = 25.4;

// Whole hundredths of a millimetre, or thousandths of an inch, of mm.
int ToDialogUnit(double mm, bool inch) {
    return inch ? static_cast<int>(std::lround(mm / kMmPerInch * 1000.0)) : static_cast<int>(mm * 100.0);
}

// Whole millimetres of a dialog value.
int FromDialogUnit(int value, bool inch) {
    return inch ? static_cast<int>(std::lround(value / 1000.0 * kMmPerInch)) : static_cast<int>(std::lround(value / 100.0));
}

// Whole millimetres of a dialog margin, the fraction cut off. Thousandths of
// an inch get back the half thousandth their rounding may have taken, or a
// margin of 14 mm (551 thousandths) would lose a millimetre at each 了解.
int MarginFromDialogUnit(int value, bool inch) {
    return inch ? static_cast<int>((value + 0.5) / 1000.0 * kMmPerInch) : value / 100;
}

document::CSdrDoc* ActiveDocument(CSdrApp& app) {
    return app.Documents() ? app.Documents()->ActiveDocument() : nullptr;
}

// The sheet as it lies: long and short side placed by the orientation.
gdi::Size PlacedSheet(int index, int first, int second, int landscape, bool inch) {
    if (index >= 0 && index < settings::kPaperCount) {
        first = settings::kPaperSizes[index].longSide;
        second = settings::kPaperSizes[index].shortSide;
    }
    const int longSide = std::max(first, second), shortSide = std::min(first, second);
    const int w = landscape ? longSide : shortSide, h = landscape ? shortSide : longSide;
    return {ToDialogUnit(w, inch), ToDialogUnit(h, inch)};
}

// Makes every descriptor above the standard three close on exec: the batch
// program must not hold our file locks or sockets. Runs in the child between
// fork and exec, so only async-signal-safe calls.
void CloseInheritedDescriptors() {
#if defined(SYS_close_range)
    constexpr unsigned kCloexec = 1u << 2;  // CLOSE_RANGE_CLOEXEC
    if (::syscall(SYS_close_range, 3u, ~0u, kCloexec) == 0) return;
#endif
    const long max = std::min(::sysconf(_SC_OPEN_MAX), 1L << 16);
    for (int fd = 3; fd < max; ++fd) {
        const int flags = ::fcntl(fd, F_GETFD);
        if (flags >= 0) ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
    }
}

// Passes each message on naming the batch's input, as the batch's other
// messages name their files, unless it names the file already.
class InputNamingSink : public message::MessageSink {
public:
    InputNamingSink(message::MessageSink& next, std::string path) : next_(next), path_(std::move(path)) {}
    int Show(const message::Message& m) override {
        if (m.text.find(FileNameOfPath(path_)) != std::string::npos) return next_.Show(m);
        message::Message named = m;
        named.text = path_ + "\n" + m.text;
        return next_.Show(named);
    }

private:
    message::MessageSink& next_;
    std::string path_;
};

}  // namespace

void OnFilePageSetup(CSdrApp& app) {
    settings::PaperSettings& paper = settings::CurrentSettings().paper;
    document::CSdrDoc* doc = ActiveDocument(app);
    const bool inch = settings::CurrentSettings().unit == settings::kUnitInch;
    dialogs::CDlgPageNew dialog(app.MainFrame());
    dialog.m_nUnit = inch ? dialogs::CDlgPageNew::kThousandthsOfInch : dialogs::CDlgPageNew::kHundredthsOfMm;
    const double* margins = doc ? doc->m_dMargin : paper.margins;
    dialog.m_nOrientation = doc ? doc->m_bLandscape : paper.orientation;
    dialog.m_rtMargin = {ToDialogUnit(margins[0], inch), ToDialogUnit(margins[1], inch),
                         ToDialogUnit(margins[2], inch), ToDialogUnit(margins[3], inch)};
    dialog.m_rtMinMargin = {0, 0, 0, 0};
    // The page starts as the drawing's (or the new drawings') sheet.
    dialog.m_ptPaperSize = doc ? PlacedSheet(doc->m_nPaperIndex, doc->m_sizeUserPaper.cx, doc->m_sizeUserPaper.cy,
                                             dialog.m_nOrientation, inch)
                               : PlacedSheet(paper.index, paper.width, paper.height, dialog.m_nOrientation, inch);
    const int result = dialog.DoModal();
    if (result != dialogs::CDlgPageNew::kOk && result != dialogs::CDlgPageNew::kSave) return;

    // Millimetres, long side first as the paper table has them.
    const int a = FromDialogUnit(dialog.m_ptPaperSize.cx, inch), b = FromDialogUnit(dialog.m_ptPaperSize.cy, inch);
    const int first = std::max(a, b), second = std::min(a, b);
    const gdi::Rect& m = dialog.m_rtMargin;
    const double mm[4] = {static_cast<double>(MarginFromDialogUnit(m.left, inch)),
                          static_cast<double>(MarginFromDialogUnit(m.top, inch)),
                          static_cast<double>(MarginFromDialogUnit(m.right, inch)),
                          static_cast<double>(MarginFromDialogUnit(m.bottom, inch))};
    const bool save = result == dialogs::CDlgPageNew::kSave;
    if (doc) {
        doc->m_nPaperIndex = settings::kUserPaper;
        doc->m_sizeUserPaper = {first, second};
        doc->m_bLandscape = dialog.m_nOrientation;
        std::copy(std::begin(mm), std::end(mm), doc->m_dMargin);
    }
    if (!doc || save) {
        paper.index = settings::kUserPaper;
        paper.width = first;
        paper.height = second;
        paper.orientation = dialog.m_nOrientation;
        std::copy(std::begin(mm), std::end(mm), paper.margins);
    }
    if (save && !settings::SavePaperSettings()) message::MessageBoxId(50016, message::MB_OK | message::MB_ICONERROR);
    if (doc) doc->RefitViews();
}

bool OnFileCloseAll(CSdrApp& app) { return app.Documents() && app.Documents()->CloseAllAsking(); }

int CSdrApp::ConvertFile(const std::string& source, const std::string& output) {
    DocManager* docs = Documents();
    if (!docs) return 0;
    InputNamingSink naming(message::CurrentSink(), source);
    document::CSdrDoc* doc = nullptr;
    bool reported = false;
    {
        message::ScopedSink scoped(naming);
        document::g_nOpenMode = 1;
        doc = docs->OpenHiddenCopy(source);
        document::g_nOpenMode = 0;
        // The open reported its own failure when it set the mark.
        reported = document::g_bTiffPageFlag != 0;
        document::g_bTiffPageFlag = 0;
        if (!doc && !reported) message::MessageBoxId(50015, message::MB_OK | message::MB_ICONERROR);
    }
    if (!doc) return 0;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    if (CChildFrame* frame = docs->FrameOf(doc)) frame->hide();

    const exchange::CnvParamRecord& p = exchange::CnvParams();
    const int current = doc->GetCurLayer();
    const std::string ext = document::LowerExtension(source);
    doc->m_bDocumentSource = ext == ".rvx" || ext == ".rvd" || ext == ".rvz";
    for (int i = 0; i < doc->GetLayerCount(); ++i) {
        doc->SetActiveLayer(i, 0);
        CRasterLayer* layer = doc->GetActiveLayer();
        if (!layer) continue;
        if (p.USEFILLTER) {
            // With the filter on, picking the whole layer picks only the speckles.
            layer->Speckle(0, p.FILLTERWIDTH, p.FILLTERHEIGHT);
            layer->Speckle(1, p.FILLTERWIDTH, p.FILLTERHEIGHT);
            layer->SelectAll(0, 0);
            layer->EraseSelection();
            layer->Speckle(0, p.FILLTERWIDTH, p.FILLTERHEIGHT);
            layer->SelectAll(0, 0);
        }
        if (!(p.OUTRASTIMAGE && doc->m_bDocumentSource))
            layer->VectorizeForExport(&doc->m_elemList, 1, doc->m_bPickRemove, 1);
    }
    doc->SetActiveLayer(current, 0);
    if (p.CNVTYPE == 0 || p.CNVTYPE == 2) {
        const CRasterLayer* active = doc->GetActiveLayer();
        const int colour = p.CNVTYPE == 2 ? 0 : active ? active->m_nColor : 0;
        for (int i = 0; i < doc->GetLayerCount(); ++i) doc->m_elemList.SetLayerColor(i, colour);
    }
    if (p.POLYCUT) doc->m_elemList.SplitPolylines(p.POLYCUTNUM);
    doc->m_nExportSource = 2;
    const int exported = Hooks().exportCad ? Hooks().exportCad(*doc, output) : 0;
    docs->CloseWithoutAsking(doc);
    QApplication::restoreOverrideCursor();
    if (MainFrame()) MainFrame()->repaint();
    return exported ? 1 : 0;
}

void CSdrApp::ClearOtherSelections(document::CSdrDoc* doc) {
    if (!docs_) return;
    for (document::CSdrDoc* other : docs_->Documents())
        if (other != doc) Hooks().endPickFilter(*other);
}

std::string RasterBatchProgram(const CSdrApp& app) {
    const std::string folder = app.InstallFolder();
    return folder.empty() ? std::string() : folder + "/Quillane";
}

void OnRunRasterBatch(CSdrApp& app) {
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.setChildProcessModifier(CloseInheritedDescriptors);
    process.setProgram(QString::fromStdString(RasterBatchProgram(app)));
    QEventLoop wait;
    QObject::connect(&process, &QProcess::finished, &wait, &QEventLoop::quit);
    process.start(QIODevice::NotOpen);
    if (!process.waitForStarted(-1)) {
        message::MessageBox("バッチ処理アプリケーションの起動に失敗しました", message::MB_OK);
        return;
    }
    // The window keeps painting while the program runs; the drawings take no input.
    CMainFrame* frame = app.MainFrame();
    if (frame) frame->setEnabled(false);
    if (process.state() != QProcess::NotRunning) wait.exec(QEventLoop::ExcludeUserInputEvents);
    if (frame) frame->setEnabled(true);
}

std::string WebAddress(const char* key) {
    return GetProfileString(settings::Folders().programFolder + "install.ini", "Web", key);
}

namespace {

void ShowHelpWindow(CSdrApp& app) {
    const QString page = QString::fromStdString(app.HelpFilePath());
    if (!QFileInfo(page).isReadable()) {
        message::MessageBox(app.HelpFilePath() + " " + message::LookupString(50015),
                            message::MB_OK | message::MB_ICONERROR);
        return;
    }
    // One window, shown again for the next request; it goes with the main frame.
    static QPointer<QTextBrowser> window;
    if (!window) {
        window = new QTextBrowser(app.MainFrame());
        window->setWindowFlag(Qt::Window);
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->setObjectName(QStringLiteral("HelpWindow"));
        window->resize(760, 640);
    }
    window->setSource(QUrl::fromLocalFile(page));
    window->setWindowTitle(window->documentTitle());
    window->show();
    window->raise();
    window->activateWindow();
}

}  // namespace

void OnHelpContents(CSdrApp& app) {
    // The desktop's browser first; where it has none (xdg-open missing or
    // finding no handler) the page is shown by the program itself.
    QObject* owner = app.MainFrame() ? static_cast<QObject*>(app.MainFrame()) : QCoreApplication::instance();
    auto* opener = new QProcess(owner);
    opener->setProcessChannelMode(QProcess::ForwardedChannels);
    // The browser it may start must not hold the drawings' locks.
    opener->setChildProcessModifier(CloseInheritedDescriptors);
    CSdrApp* a = &app;
    QObject::connect(opener, &QProcess::errorOccurred, opener, [a, opener](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart) return;
        opener->deleteLater();
        ShowHelpWindow(*a);
    });
    QObject::connect(opener, &QProcess::finished, opener, [a, opener](int code, QProcess::ExitStatus status) {
        opener->deleteLater();
        if (status != QProcess::NormalExit || code != 0) ShowHelpWindow(*a);
    });
    // Its messages go where ours go; it reads nothing.
    opener->setStandardInputFile(QProcess::nullDevice());
    opener->start(QStringLiteral("xdg-open"), {QString::fromStdString(app.HelpFilePath())});
}

void OnAppAbout(CSdrApp& app) {
    dialogs::CAboutDlg dialog(app.MainFrame());
    dialog.DoModal();
}

void AddApplicationCommands(CSdrApp& app, ui::CommandMap& m) {
    CSdrApp* a = &app;
    auto hasDocument = [a](ui::CmdUI& ui) { ui.Enable(ActiveDocument(*a) != nullptr); };

    m.On(33300, [a] { OnFilePageSetup(*a); });
    m.On(33301, [a] { OnFileCloseAll(*a); });
    m.OnUpdate(33301, hasDocument);

    m.On(33307, [a] {
        if (Hooks().runBatchConvertDialog)
            Hooks().runBatchConvertDialog(
                a->MainFrame(), [a](const std::string& source, const std::string& target) { return a->ConvertFile(source, target); });
    });
    m.OnUpdate(33307, [a](ui::CmdUI& ui) { ui.Enable(a->MainFrame() && Hooks().runBatchConvertDialog); });

    m.On(33302, [a] { OnFileBackupSave(*a); });
    m.OnUpdate(33302, [a](ui::CmdUI& ui) { ui.Enable(BackupSaveEnabled(*a)); });
    m.On(33303, [a] { OnFileBackupRestore(*a); });
    m.OnUpdate(33303, [](ui::CmdUI& ui) { ui.Enable(QFileInfo::exists(QString::fromStdString(BackupIndexPath()))); });

    m.On(33304, [a] { OnFileScanNew(*a); });
    m.On(33305, [a] { OnFileSelectScanner(*a); });
    for (int id : {33304, 33305}) m.OnUpdate(id, [](ui::CmdUI& ui) { ui.Enable(scan::CurrentScanner().Available()); });

    m.On(33425, [a] { OnRunRasterBatch(*a); });
    m.OnUpdate(33425, [a](ui::CmdUI& ui) {
        const QFileInfo program(QString::fromStdString(RasterBatchProgram(*a)));
        ui.Enable(program.exists() && !program.isDir());
    });

    // No structured binding: clang 14 cannot capture one.
    for (const auto& entry : {std::pair{34004, "ProductUpdate"}, {34005, "HomePage"}}) {
        const char* key = entry.second;
        m.On(entry.first, [key] {
            const std::string address = WebAddress(key);
            if (!address.empty()) Hooks().openUrl(address);
        });
    }
    m.On(57666, [a] { OnHelpContents(*a); });
    m.On(57664, [a] { OnAppAbout(*a); });
}

}  // namespace tw::app
