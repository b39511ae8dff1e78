// Start-up wiring of the upward services.
#include "app/wiring.h"

#include <QApplication>
#include <QEventLoop>
#include <QKeyEvent>
#include <QProcess>
#include <QTimer>
#include <QWheelEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <optional>
#include <set>

#include "app/abort_poll.h"
#include "app/child_frame.h"
#include "app/command_line_bar.h"
#include "app/frame_values.h"
#include "app/main_frame.h"
#include "app/options_dialogs.h"
#include "app/icr_setup.h"
#include "app/recognition_setup.h"
#include "app/save_progress_bar.h"
#include "app/screen_capture.h"
#include "app/shell_hooks.h"
#include "app/text_recognition_dialogs.h"
#include "dialogs/cnv_dialogs.h"
#include "dialogs/document_dialogs.h"
#include "dialogs/file_dialogs.h"
#include "dialogs/grid_dialogs.h"
#include "dialogs/layer_dialogs.h"
#include "dialogs/prop_sheet.h"
#include "dialogs/radius_center_dialog.h"
#include "dialogs/scale_dialogs.h"
#include "dialogs/text_dialogs.h"
#include "dialogs/tiff_page_dialog.h"
#include "document/cnv_param_commands.h"
#include "document/doc_services.h"
#include "document/file_services.h"
#include "document/layer_services.h"
#include "document/raster_commands.h"
#include "document/text_recognition.h"
#include "entities/contour_search.h"
#include "entities/draw_bodies.h"
#include "entities/pen_palette.h"
#include "entities/services.h"
#include "platform/gdi/bitmap_surface.h"
#include "platform/qt/qt_bitmap_surface.h"
#include "platform/ui/qt_message_sink.h"
#include "platform/ui/status_bar.h"
#include "raster/convert_hooks.h"
#include "recognition/icr/recognizer.h"
#include "recognition/ocr/ocr_engine.h"
#include "settings/active_document.h"
#include "settings/temp_folder.h"
#include "tools/draw/draw_tools.h"
#include "tools/edit/edit_tools.h"
#include "tools/edit/transform_tools.h"
#include "tools/manager_services.h"
#include "tools/op_cmd_manager.h"
#include "tools/sel_tracking.h"
#include "tools/tool_services.h"
#include "view/cursors.h"
#include "view/screen_metrics.h"
#include "view/sdr_view.h"
#include "view/sel_tracker.h"

namespace tw::app {

namespace {

// The raster layer's view side: this running copy's scratch folder once
// start-up made it.
class ViewLayerServices : public document::LayerServices {
public:
    std::string ScratchFolder() const override {
        const std::string& folder = settings::TempFolder();
        return folder.empty() ? document::LayerServices::ScratchFolder() : folder;
    }
    const gdi::Dib* CapturedView(gdi::Point* destination) const override {
        if (!captured || captured->bits.empty()) return nullptr;
        if (destination) *destination = capturedAt;
        return &*captured;
    }
    std::optional<gdi::Dib> captured;
    gdi::Point capturedAt;
};

// Start-up and exit of the outside OCR library over the program's engine.
class OcrRecognitionSetup : public RecognitionSetup {
public:
    void WriteOcrSysIni(const std::string& iniPath, const std::string& programDir) override {
        ocr::WriteOcrSysIni(iniPath, programDir);
    }
    void LoadOcrSettings() override { ocr::TheOcrEngine().LoadSettings(); }
    void SaveOcrSettings() override { ocr::TheOcrEngine().SaveSettings(); }
    void PrepareRecognizer() override { PrepareBuiltInRecognizer(); }
    void CloseRecognizer() override { CloseBuiltInRecognizer(); }
};

// The picture of the first view that the recognition dialogs show while the
// text command runs, handed to the layers through their services.
class AppViewCapture : public document::ViewCapture {
public:
    explicit AppViewCapture(ViewLayerServices& layer) : layer_(layer) {}
    void Capture(document::DocumentView* view) override {
        auto* widget = dynamic_cast<view::CSdrView*>(view);
        if (!widget) return;
        layer_.captured = CaptureClientBitmap(widget->viewport());
        layer_.capturedAt = widget->GetScrollPosition();
    }
    void Release() override { layer_.captured.reset(); }

private:
    ViewLayerServices& layer_;
};

// The document's window on the GUI; the dialogs, pickers and tool manager
// join it with their issues.
class AppDocumentHost : public document::DocumentHost {
public:
    std::function<void()> refillLayerPicker;
    void RefillLayerPicker() override {
        if (refillLayerPicker) refillLayerPicker();
    }
    void RebuildPrompt() override {
        if (CMainFrame* frame = GetMainFrame())
            if (CCommandLineBar* bar = frame->GetCommandLineBar()) bar->UpdatePrompt(1);
    }
    int GetCoordinateMode() const override {
        const CMainFrame* frame = GetMainFrame();
        const CCommandLineBar* bar = frame ? frame->GetCommandLineBar() : nullptr;
        return bar ? bar->GetCoordMode() : 0;
    }
    bool RunNewDocumentDialog(document::NewDocumentValues& values) override {
        return Hooks().runNewDocumentDialog && Hooks().runNewDocumentDialog(values);
    }
    void GetScreenMetrics(double& widthMm, double& widthPixels) const override {
        const view::ScreenMetrics m = view::GetScreenMetrics();
        widthMm = m.widthMm;
        widthPixels = m.widthPixels;
    }
    void BeginWaitCursor() override { QApplication::setOverrideCursor(Qt::WaitCursor); }
    void EndWaitCursor() override { QApplication::restoreOverrideCursor(); }
    document::ToolCursor GetCursor() const override { return view::CurrentToolCursor(); }
    void SetCursor(const document::ToolCursor& cursor) override { view::ApplyToolCursor(cursor); }
    void ReleaseCursorClip() override { view::ReleaseViewCursorClip(); }
    std::unique_ptr<document::DocumentTools> CreateTools(document::CSdrDoc& doc) override {
        return std::make_unique<tools::COpCmdManager>(&doc);
    }
    void OnCommandExecuted(int id) override {
        if (CMainFrame* frame = GetMainFrame()) frame->Bars().OnCommandExecuted(id);
    }
    void SendMainWindowCommand(int id) override {
        if (CMainFrame* frame = GetMainFrame()) frame->SendCommand(id);
    }
    std::function<void(document::CSdrDoc&)> closeDocument;
    void CloseDocument(document::CSdrDoc& doc) override {
        if (closeDocument) closeDocument(doc);
    }
    void ShowPrompt(const std::string& text) override {
        if (CMainFrame* frame = GetMainFrame())
            if (CCommandLineBar* bar = frame->GetCommandLineBar()) bar->SetMessage(text.empty() ? nullptr : text.c_str());
    }
    void ShowStatusText(const std::string& text) override {
        if (ui::StatusBar* bar = GetStatusBar()) {
            bar->ShowNote(QString::fromStdString(text));
            bar->repaint();
        }
    }
    bool RunLineTypeDialog(int& type, int& width) override {
        return dialogs::RunDocumentLineTypeDialog(type, width, GetMainFrame());
    }
    bool RunArrayCopyDialog(document::ArrayCopyValues& values) override {
        return dialogs::RunDocumentArrayCopyDialog(values, GetMainFrame());
    }
    bool RunResizeAllDialog(document::ResizeAllValues& values) override {
        return dialogs::RunDocumentResizeAllDialog(values, GetMainFrame());
    }
    bool RunRadiusCenterDialog(document::RadiusCenterValues& values) override {
        return dialogs::RunDocumentRadiusCenterDialog(values, GetMainFrame());
    }
};

// The page choice, the save dialog and the application's recent-file list
// and titles, as opening and saving reach them.
// Holds back the user's input while an outside program runs; Esc ends the wait.
class InputHold : public QObject {
public:
    explicit InputHold(QEventLoop& loop) : loop_(loop) {}
    bool escaped = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::KeyPress:
            if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
                escaped = true;
                loop_.quit();
            }
            return true;
        case QEvent::KeyRelease:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::ShortcutOverride:
        case QEvent::Close: return true;
        default: return QObject::eventFilter(watched, event);
        }
    }

private:
    QEventLoop& loop_;
};

class AppFileServices : public document::DocumentFileServices {
public:
    std::function<void(const std::string&)> addRecentFile;
    std::function<void(document::CSdrDoc&)> pathNameChanged;
    SaveProgressBar progress{[]() -> QWidget* { return GetMainFrame(); }};

    int ChooseTiffPage(const std::string& path, document::TiffPagePurpose purpose, int preselect) override {
        dialogs::CDlgTiffPage dialog(path, purpose, preselect, GetMainFrame());
        return dialog.DoModal() == dialogs::CDlgTiffPage::kOk ? dialog.Page() : -1;
    }
    bool RunSaveAsDialog(document::CSdrDoc& doc, document::SaveAsChoice& choice) override {
        dialogs::CZFileDialog dialog(false, QString::fromStdString(choice.fileName), dialogs::SaveFilters(),
                                     GetMainFrame(), &doc);
        if (choice.filterIndex) dialog.SetFilterIndex(choice.filterIndex);
        if (dialog.DoModal() != 1) return false;
        choice.fileName = dialog.GetPathName().toStdString();
        choice.filterIndex = dialog.GetFilterIndex();
        return true;
    }
    bool RunConvertDialog(document::CSdrDoc&, document::ConvertChoice& choice) override {
        dialogs::CDlgCnvSingle dialog(QString::fromStdString(choice.fileName), GetMainFrame());
        if (choice.filterIndex) dialog.SetFilterIndex(choice.filterIndex);
        if (dialog.DoModal() != 1) return false;
        choice.fileName = dialog.GetPathName().toStdString();
        choice.filterIndex = dialog.GetFilterIndex();
        return true;
    }
    document::ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& args,
                                    int timeoutMs) override {
        return RunOutsideProgram(program, args, timeoutMs);
    }
    void BeginProgress(const std::string& path) override { progress.Begin(path); }
    void StepProgress(int percent) override { progress.Step(percent); }
    void EndProgress() override { progress.End(); }
    void AddToRecentFileList(const std::string& path) override {
        if (addRecentFile) addRecentFile(path);
    }
    void PathNameChanged(document::CSdrDoc& doc) override {
        if (pathNameChanged) pathNameChanged(doc);
    }
};

// The tools' view of the main window: its command-line bar and status pane.
class AppToolHost : public tools::ToolHost {
public:
    tools::CommandLine* GetCommandLineBar() const override {
        const CMainFrame* frame = GetMainFrame();
        return frame ? frame->GetCommandLineBar() : nullptr;
    }
    bool ShowStatusText(const std::string& text) override {
        ui::StatusBar* bar = GetStatusBar();
        if (!bar) return false;
        // A command's note stays in place until the next command or click.
        if (bar->HasNote()) return true;
        bar->SetPaneText(0, QString::fromStdString(text));
        bar->repaint();
        return true;
    }
};

// The tool manager's side of the main window: context menus, posted
// commands, the other drawings and the active view.
class AppManagerHost : public tools::ManagerHost {
public:
    bool ShowContextMenu(int menuId, const gdi::Point& screen) override {
        CMainFrame* frame = GetMainFrame();
        return frame && frame->ShowContextMenu(menuId, QPoint(screen.x, screen.y));
    }
    void PostCommand(int id) override {
        if (CMainFrame* frame = GetMainFrame()) frame->PostCommand(id);
    }
    // The application's own service once it is there.
    std::function<void(document::CSdrDoc&)> clearOtherSelections;
    void ClearOtherSelections(document::CSdrDoc& doc) override {
        if (clearOtherSelections) return clearOtherSelections(doc);
        std::set<document::CSdrDoc*> others;
        for (QMdiSubWindow* w : Frames())
            if (auto* child = dynamic_cast<CChildFrame*>(w); child && &child->Document() != &doc)
                others.insert(&child->Document());
        for (document::CSdrDoc* other : others)
            if (other->m_bPickFilter) other->EndFilter();
    }
    void SaveActiveViewZoom() override {
        const CMainFrame* frame = GetMainFrame();
        auto* child = frame ? dynamic_cast<CChildFrame*>(frame->MdiArea()->activeSubWindow()) : nullptr;
        if (view::CSdrView* v = child ? child->SdrView() : nullptr) v->SaveRestoreZoom(0);
    }
    void DrawSelectionPreview(document::CSdrDoc& doc, gdi::Dc* dc, tools::ToolView*) override {
        tools::DrawTransformedSelection(doc, dc);
    }
    int RunCoordManageDialog(document::CSdrDoc& doc, tools::CoordValues& v) override {
        dialogs::CDlgCoordManage dialog(&doc, GetMainFrame());
        dialog.SetParams({v.scaleDen, v.scaleNum, v.unit, v.originX, v.originY, v.coordX, v.coordY, v.coordThird,
                          v.coordMode});
        dialog.DoModal();
        const dialogs::CoordManageParams& p = dialog.m_params;
        v = {p.scaleDen, p.scaleNum, p.unit, p.originX, p.originY, p.coordX, p.coordY, p.coordThird, p.coordMode};
        return dialog.m_nResult;
    }
    bool RunGridIntervalDialog(document::CSdrDoc& doc) override {
        dialogs::CDlgGridInterval dialog(&doc, GetMainFrame());
        return dialog.DoModal() == dialogs::CDlgGridInterval::kOk;
    }
    bool RunGridCorrectDialog(document::CSdrDoc& doc, int, int) override {
        dialogs::CDlgGridCorrect dialog(doc, GetMainFrame());
        dialog.m_viewWheel = [](const QWheelEvent& event) {
            return GetMainFrame() && GetMainFrame()->DoMouseWheel(event);
        };
        return dialog.DoModal() == dialogs::CDlgGridCorrect::kOk;
    }
    bool RunScaleDialog(document::CSdrDoc& doc, const double* proposal) override {
        dialogs::CDlgScale dialog(&doc, GetMainFrame());
        if (proposal) {
            dialog.m_dLeft = proposal[0];
            dialog.m_dRight = proposal[1];
        }
        dialog.DoModal();
        return dialog.m_bMeasure != 0;
    }
    bool RunLayerAddDialog(std::string& name, int& swatch) override {
        dialogs::CDlgLayerAdd dialog(GetMainFrame());
        dialog.m_strName = name;
        if (dialog.DoModal() != dialogs::CDlgLayerAdd::kOk) return false;
        name = dialog.m_strName;
        swatch = dialog.m_nColor;
        return true;
    }
    int RunLayerSelectDialog(document::CSdrDoc& doc, const char* caption) override {
        dialogs::CDlgLayerSelect dialog(GetMainFrame());
        dialog.SetCaption(caption);
        dialog.m_pDoc = &doc;
        return dialog.DoModal() == dialogs::CDlgLayerSelect::kOk ? dialog.m_nSel : -1;
    }
    bool RunLayerSetDialog(document::CSdrDoc& doc, int& activeNumber) override {
        dialogs::CDlgLayerSet dialog(GetMainFrame());
        dialog.m_pDoc = &doc;
        dialog.m_nActive = activeNumber;
        if (dialog.DoModal() != dialogs::CDlgLayerSet::kOk) return false;
        activeNumber = dialog.m_nActive;
        return true;
    }
    int RunObjectPanel(document::CSdrDoc& doc, const std::vector<CElement*>& entities, const std::vector<int>& indices,
                       tools::ToolView* view) override {
        dialogs::CDlgPropMain sheet(GetMainFrame());
        sheet.m_entities = entities;
        sheet.m_indices = indices;
        sheet.m_pDoc = &doc;
        sheet.m_pView = view ? view : ActiveView();
        return sheet.DoModal();
    }

private:
    static view::CSdrView* ActiveView() {
        const CMainFrame* frame = GetMainFrame();
        auto* child = frame ? dynamic_cast<CChildFrame*>(frame->MdiArea()->activeSubWindow()) : nullptr;
        return child ? child->SdrView() : nullptr;
    }
    static QList<QMdiSubWindow*> Frames() {
        const CMainFrame* frame = GetMainFrame();
        return frame && frame->MdiArea() ? frame->MdiArea()->subWindowList() : QList<QMdiSubWindow*>();
    }
};

}  // namespace

document::ProgramRun RunOutsideProgram(const std::string& program, const std::vector<std::string>& args,
                                       int timeoutMs) {
    QProcess process;
    process.setProgram(QString::fromStdString(program));
    QStringList list;
    for (const std::string& a : args) list << QString::fromStdString(a);
    process.setArguments(list);
    process.setStandardInputFile(QProcess::nullDevice());
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start();
    if (!process.waitForStarted(10000)) return {};
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QEventLoop loop;
    InputHold hold(loop);
    QTimer bound;
    bound.setSingleShot(true);
    QObject::connect(&bound, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    qApp->installEventFilter(&hold);
    bound.start(timeoutMs);
    if (process.state() != QProcess::NotRunning) loop.exec();
    qApp->removeEventFilter(&hold);
    QApplication::restoreOverrideCursor();
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(5000);
        return {document::ProgramRun::TimedOut, -1};
    }
    if (process.exitStatus() != QProcess::NormalExit) return {document::ProgramRun::Exited, -1};
    return {document::ProgramRun::Exited, process.exitCode()};
}

struct Wiring::Installed {
    explicit Installed(QWidget* mainWindow) : messages(mainWindow), sink(messages) {}
    QtMessageSink messages;
    message::ScopedSink sink;
    QtAbortPoll abortPoll;
    ViewLayerServices layer;
    AppViewCapture viewCapture{layer};
    AppDocumentHost documentHost;
    AppFileServices files;
    AppToolHost toolHost;
    AppManagerHost managerHost;
    OcrRecognitionSetup recognition;
    ProgramOptionsDialogs optionsDialogs;
    AppRecognitionDialogs recognitionDialogs;
};

Wiring::Wiring(QWidget* mainWindow) : installed_(std::make_unique<Installed>(mainWindow)) {
    InstallAbortPoll(&installed_->abortPoll);
    InstallStandardDrawBodies();
    document::InstallLayerServices(&installed_->layer);
    document::InstallViewCapture(&installed_->viewCapture);
    document::InstallTextRecognition(&document::TheLayerTextRecognition());
    document::InstallRecognitionDialogs(&installed_->recognitionDialogs);
    gdi::InstallBitmapSurfaceFactory(qtgdi::MakeQtBitmapSurface);
    SetRasterConvertHooks(VectorizerConvertHooks());
    InstallBuiltInRecognizer();
    // A test's own recording set-up stays in place.
    if (!InstalledRecognitionSetup()) InstallRecognitionSetup(&installed_->recognition);
    ocr::COcrLines::SetDefaultFontSource([] { return GetFrameValues().textFont.font; });
    document::InstallDocumentHost(&installed_->documentHost);
    document::InstallFileServices(&installed_->files);
    document::SetCnvFileChooser([](bool save, const std::string& start, const std::string& folder) {
        return dialogs::ChooseCnvFile(save, start, folder, QApplication::activeModalWidget());
    });
    tools::InstallToolHost(&installed_->toolHost);
    tools::InstallManagerHost(&installed_->managerHost);
    tools::RegisterDrawTools();
    tools::RegisterEditTools();
    tools::InstallSelTrackerMaker(view::MakeToolSelTracker);
    dialogs::InstallTextEditDialog(dialogs::RunTextEditDialogBox);
    InstallOptionsDialogs(&installed_->optionsDialogs);
    // For now the one open document; the MDI makes others active later.
    settings::SetActiveDocumentSource(document::ActiveDocumentSource);
    view::GetViewHooks().fitToPage = [] { return GetFrameValues().fitToPage; };
    // The test seam of the print switch: the program's printer writes a PDF file.
    if (const QByteArray pdf = qgetenv("TRACEWRIGHT_PRINT_PDF"); !pdf.isEmpty())
        view::SetPrintToFile(QString::fromLocal8Bit(pdf));
}

void Wiring::SetMainWindow(QWidget* mainWindow, std::function<void()> refillLayerPicker) {
    installed_->messages.SetParent(mainWindow);
    installed_->documentHost.refillLayerPicker = std::move(refillLayerPicker);
}

void Wiring::SetFileCallbacks(std::function<void(const std::string&)> addRecentFile,
                              std::function<void(document::CSdrDoc&)> pathNameChanged) {
    installed_->files.addRecentFile = std::move(addRecentFile);
    installed_->files.pathNameChanged = std::move(pathNameChanged);
}

void Wiring::SetCloseDocument(std::function<void(document::CSdrDoc&)> close) {
    installed_->documentHost.closeDocument = std::move(close);
}

void Wiring::SetClearOtherSelections(std::function<void(document::CSdrDoc&)> clear) {
    installed_->managerHost.clearOtherSelections = std::move(clear);
}

Wiring::~Wiring() {
    view::ResetViewHooks();
    dialogs::InstallTextEditDialog(nullptr);
    InstallOptionsDialogs(nullptr);
    document::InstallFileServices(nullptr);
    document::SetCnvFileChooser(nullptr);
    settings::SetActiveDocumentSource(nullptr);
    tools::InstallSelTrackerMaker(nullptr);
    tools::InstallManagerHost(nullptr);
    tools::InstallToolHost(nullptr);
    document::InstallDocumentHost(nullptr);
    gdi::InstallBitmapSurfaceFactory(nullptr);
    document::InstallRecognitionDialogs(nullptr);
    document::InstallTextRecognition(nullptr);
    document::InstallViewCapture(nullptr);
    document::InstallLayerServices(nullptr);
    ocr::COcrLines::SetDefaultFontSource(nullptr);
    if (InstalledRecognitionSetup() == &installed_->recognition) InstallRecognitionSetup(nullptr);
    SetRasterRecognizerHooks({});
    SetRasterConvertHooks({});
    ResetDrawBodies();
    InstallAbortPoll(nullptr);
}

}  // namespace tw::app
