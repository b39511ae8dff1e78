/*
 * Runs the main window: it turns menu, mouse, drop and close events into commands or document
 * operations and keeps menus, panes and title in step with the active drawing. OnCreate reads the
 * settings, then makes the status bar, the other bars and the menus, and last starts a timer whose
 * OnIdle polls for changes. The two menu sets are built once and swapped, while their recent-file
 * and window lists are refilled at each opening. Closing stores the window's state first, then
 * asks about modified drawings, and emits frameClosed only if nobody cancelled.
 */
#include "app/main_frame.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QStatusBar>
#include <QWheelEvent>
#include <cstdlib>

#include "app/child_frame.h"
#include "app/doc_manager.h"
#include "app/frame_values.h"
#include "app/recent_files.h"
#include "app/recognition_setup.h"
#include "document/sdr_doc.h"
#include "entities/entity_settings.h"
#include "exchange/cnv_params.h"
#include "platform/ui/action_registry.h"
#include "platform/ui/command_router.h"
#include "platform/ui/menu_resource.h"
#include "platform/ui/status_bar.h"
#include "platform/ui/string_table.h"
#include "settings/active_document.h"
#include "settings/units.h"
#include "view/sdr_view.h"

namespace tw::app {

namespace {

constexpr int kNoDrawingMenu = 100;
constexpr int kDrawingMenu = 101;
constexpr int kUnitMenu = 107;
constexpr int kFirstRecentFile = 57616;
constexpr int kWindowCascade = 57650;
constexpr int kFirstWindow = 65280;
// Show commands of a placement.
constexpr std::uint32_t kShowNormal = 1, kShowMinimized = 2, kShowMaximized = 3;
constexpr std::uint32_t kRestoreToMaximized = 2;

// MK_* bits of a mouse message.
unsigned KeyFlags(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers) {
    // The bits add up: the left button with Shift held gives 0x1 | 0x4 = 0x5. Other buttons and
    // modifiers are dropped.
    unsigned f = 0;
    if (buttons & Qt::LeftButton) f |= 0x1;
    if (buttons & Qt::RightButton) f |= 0x2;
    if (modifiers & Qt::ShiftModifier) f |= 0x4;
    if (modifiers & Qt::ControlModifier) f |= 0x8;
    if (buttons & Qt::MiddleButton) f |= 0x10;
    return f;
}

}  // namespace

namespace {
// Not owned, and set through SetMainFrame rather than by the constructor; null before that and
// after the registered frame is destroyed.
CMainFrame* g_mainFrame = nullptr;
}

QString PaneText(unsigned paneId) {
    const settings::Settings& s = settings::CurrentSettings();
    switch (paneId) {
    case kPaneSelectMode: {
        // Without an active drawing the pane shows the raster text.
        const document::CSdrDoc* doc = document::GetActiveSdrDoc();
        return doc && doc->VectorMode() ? QStringLiteral("選択ﾓｰﾄﾞ ベクタ") : QStringLiteral("選択ﾓｰﾄﾞ ラスタ");
    }
    case kPaneConvertMode:
        return s.convert.mapMode == 1 ? QStringLiteral("変換ﾓｰﾄﾞ MAP") : QStringLiteral("変換ﾓｰﾄﾞ CAD");
    case kPaneUnit: {
        static const char* const names[] = {"単位 mm", "単位 cm", "単位 m", "単位 inch", "単位 pixel"};
        // A unit outside 0 to 4 is shown as mm instead of reading past the table.
        return QString::fromUtf8(s.unit >= 0 && s.unit <= 4 ? names[s.unit] : names[0]);
    }
    case kPaneScale: {
        int num = 1, den = 1;
        settings::GetDocScale(num, den);
        return QStringLiteral("尺度 %1/%2").arg(num).arg(den);
    }
    default: return {};
    }
}

CMainFrame::CMainFrame(ui::CommandRouter& router, ui::ActionRegistry& actions, QWidget* parent)
    : QMainWindow(parent), router_(router), actions_(actions) {
    setObjectName(QStringLiteral("CMainFrame"));
    setWindowTitle(QString::fromStdString(ui::StringTable::Program().Get(100)));
    setWindowIcon(QIcon(QStringLiteral(":/tracewright/tracewright.png")));
    mdi_ = new QMdiArea(this);
    mdi_->setObjectName(QStringLiteral("MdiArea"));
    setCentralWidget(mdi_);
    BuildCommands();
    // Only connected here; OnCreate starts the timer once the status bar, bars and menus exist.
    connect(&idle_, &QTimer::timeout, this, &CMainFrame::OnIdle);
}

CMainFrame::~CMainFrame() {
    // Destroying a frame that is not the registered one must leave the registration alone.
    if (g_mainFrame == this) g_mainFrame = nullptr;
}

void CMainFrame::PreCreateWindow() {
    settings::WindowPlacement wp;
    if (!settings::ReadWindowPos(wp)) {
        resize(1024, 768);
        return;
    }
    // The right and bottom edges are exclusive, as CurrentPlacement stores them: left 100 and
    // right 1124 give a width of 1024. The absolute value keeps the size positive if the edges are
    // swapped.
    setGeometry(wp.left, wp.top, std::abs(wp.right - wp.left), std::abs(wp.bottom - wp.top));
    // Setting the state does not show the window; it takes effect when the frame is shown later.
    if (wp.showCmd == kShowMaximized) setWindowState(windowState() | Qt::WindowMaximized);
    else if (wp.showCmd == kShowMinimized) setWindowState(windowState() | Qt::WindowMinimized);
}

int CMainFrame::OnCreate() {
    settings::ReadAllSettings();
    InstallEntitySettings();
    Recognition().PrepareRecognizer();
    GetFrameValues().mainFrameCreated = 1;
    exchange::LoadDefaultCnvParam();
    GetFrameValues().textFont = DefaultTextFont();

    // The status bar comes before ownBars_.Create, which derives the pickers' font from it.
    statusBar_ = new ui::StatusBar(ui::StringTable::Program(), this);
    statusBar_->SetIndicators({kPaneSelectMode, kPaneConvertMode, kPaneUnit, kPaneScale});
    // Clicks on the panes (labels that ignore them) reach the bar itself.
    statusBar_->installEventFilter(this);
    setStatusBar(statusBar_);
    connect(&router_, &ui::CommandRouter::commandStarting, statusBar_, &ui::StatusBar::ReleaseNote);
    ownBars_.SetLayerRefresh([this] { RefreshLayerCombo(); });
    ownBars_.Create(*this, router_, &actions_, statusBar_);
    // Runs after Create because it can only hide bars that already exist.
    LoadBarState("QXToolBar");

    BuildMenus();
    actions_.AddShortcutsTo(this);
    UpdatePanes();
    idle_.start(250);
    return 0;
}

void CMainFrame::BuildMenus() {
    if (const ui::MenuResource* m = ui::FindMenu(kNoDrawingMenu)) noDrawingMenus_ = ui::BuildPopups(*m, actions_, this);
    if (const ui::MenuResource* m = ui::FindMenu(kDrawingMenu)) drawingMenus_ = ui::BuildPopups(*m, actions_, this);
    for (auto* menus : {&noDrawingMenus_, &drawingMenus_}) {
        for (QMenu* menu : *menus) {
            for (QAction* a : menu->actions()) {
                // A menu is known by an item it holds, not by its position: the one with 57616
                // gets the recent files, the one with 57650 the window list.
                if (a->objectName() == QString::number(kFirstRecentFile))
                    connect(menu, &QMenu::aboutToShow, this, [this, menu] { UpdateRecentMenu(menu); });
                if (a->objectName() == QString::number(kWindowCascade))
                    connect(menu, &QMenu::aboutToShow, this, [this, menu] { UpdateWindowMenu(menu); });
            }
        }
    }
    drawingMenu_ = true;  // so that the call below builds the bar
    ShowDrawingMenu(false);
}

void CMainFrame::ShowDrawingMenu(bool drawing) {
    if (drawing == drawingMenu_) return;
    drawingMenu_ = drawing;
    QMenuBar* bar = menuBar();
    // Clearing takes the menus off the bar without deleting them, since a menu bar does not own
    // the menus added to it. Either set can therefore come back later.
    bar->clear();
    for (QMenu* menu : drawing ? drawingMenus_ : noDrawingMenus_) bar->addMenu(menu);
}

QMenu* CMainFrame::UnitMenu() {
    // Built on first use and kept. When the resource is missing unitMenu_ stays null, and the
    // caller must cope with a null result.
    if (!unitMenu_) {
        const ui::MenuResource* m = ui::FindMenu(kUnitMenu);
        if (!m || m->popups.empty()) return nullptr;
        unitMenu_ = ui::BuildPopup(m->popups.front(), actions_, statusBar_ ? static_cast<QWidget*>(statusBar_) : this);
    }
    return unitMenu_;
}

QMenu* CMainFrame::ShowContextMenu(int menuId, const QPoint& screen) {
    // A reference to the cache slot, so the assignment below also stores the menu for the next
    // call. A failed lookup leaves the slot null and is tried again.
    QMenu*& menu = contextMenus_[menuId];
    if (!menu) {
        const ui::MenuResource* m = ui::FindMenu(menuId);
        if (!m || m->popups.empty()) return nullptr;
        menu = ui::BuildPopup(m->popups.front(), actions_, this);
    }
    // Not exec: the mouse handler that opened it returns first.
    menu->popup(screen);
    return menu;
}

void CMainFrame::PostCommand(int id) { router_.Post(id); }

void CMainFrame::UpdateRecentMenu(QMenu* menu) {
    if (!recent_) return;
    QList<QAction*> items = menu->actions();
    int at = -1;
    for (int i = 0; i < items.size(); ++i) {
        bool ok = false;
        const int id = items[i]->objectName().toInt(&ok);
        // The first recent item stays as the anchor and the others are taken out. Those added by
        // an earlier opening stand after it, so the index in at remains right after the removals.
        if (!ok || id < kFirstRecentFile || id >= kFirstRecentFile + RecentFileList::kSize) continue;
        if (id == kFirstRecentFile) at = i;
        else menu->removeAction(items[i]);
    }
    if (at < 0) return;
    QAction* first = actions_.Action(kFirstRecentFile);
    const auto& entries = recent_->Entries();
    // The text for an empty list comes from a property, because the action's own text is
    // overwritten by the first file name.
    static const QString placeholder = first->property("twMenuText").toString();
    if (entries.empty()) {
        first->setText(placeholder);
        return;
    }
    // If the anchor is the menu's last item this is null, and insertAction then appends.
    QAction* before = menu->actions().value(at + 1);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        QAction* a = actions_.Action(kFirstRecentFile + static_cast<int>(i));
        QString shown = QString::fromStdString(entries[i]);
        // A path of 75 characters becomes "..." and its last 57, 60 in all. Shortening comes
        // before the ampersands are doubled, so a doubled pair is never cut in two.
        if (shown.size() > 60) shown = "..." + shown.right(57);
        a->setText(QStringLiteral("&%1 %2").arg(i + 1).arg(shown.replace('&', "&&")));
        if (i > 0) menu->insertAction(before, a);
        actions_.UpdateAction(kFirstRecentFile + static_cast<int>(i));
    }
}

void CMainFrame::UpdateWindowMenu(QMenu* menu) {
    // The property marks what an earlier opening added, so the menu's fixed items stay.
    for (QAction* a : menu->actions())
        if (a->property("twWindowList").toBool()) menu->removeAction(a);
    const QList<QMdiSubWindow*> windows = mdi_->subWindowList();
    if (windows.isEmpty()) return;
    QAction* separator = menu->addSeparator();
    // The separator is marked as well; otherwise one more would remain after each opening.
    separator->setProperty("twWindowList", true);
    for (int i = 0; i < windows.size(); ++i) {
        const auto* child = qobject_cast<CChildFrame*>(windows[i]);
        // The id follows the position in the list: the third window gets 65282 and a label
        // starting with 3. The numbers hold for this opening and are assigned afresh at the next.
        QAction* a = actions_.Action(kFirstWindow + i);
        QString title = child ? child->Title() : windows[i]->windowTitle();
        a->setText(QStringLiteral("&%1 %2").arg(i + 1).arg(title.replace('&', "&&")));
        a->setProperty("twWindowList", true);
        menu->addAction(a);
        actions_.UpdateAction(kFirstWindow + i);
    }
}

void CMainFrame::OnIdle() {
    actions_.UpdateAll();
    UpdatePanes();
    UpdateFrameTitle();
}

void CMainFrame::UpdatePanes() {
    if (!statusBar_) return;
    for (unsigned id : {kPaneSelectMode, kPaneConvertMode, kPaneUnit, kPaneScale}) {
        const int index = statusBar_->CommandToIndex(id);
        if (index < 0) continue;
        statusBar_->SetPaneText(index, PaneText(id));
    }
}

void CMainFrame::UpdateFrameTitle() {
    QString title = QString::fromStdString(ui::StringTable::Program().Get(100));
    if (docs_) {
        if (const document::CSdrDoc* doc = docs_->ActiveDocument())
            title += QStringLiteral(" - ") + QString::fromStdString(docs_->Title(doc));
    }
    // OnIdle comes here four times a second, so the title is set only when it differs.
    if (windowTitle() != title) setWindowTitle(title);
}

void CMainFrame::RefreshLayerCombo() {
    document::CSdrDoc* doc = document::GetActiveSdrDoc();
    bars_->SetLayerDocument(doc);
    // Selecting follows the refill, because an index is accepted only if the picker already holds
    // that many items.
    if (doc) bars_->SetLayerSel(doc->GetCurLayer());
}

CMainFrame* GetMainFrame() { return g_mainFrame; }
void SetMainFrame(CMainFrame* frame) { g_mainFrame = frame; }
ui::StatusBar* GetStatusBar() { return g_mainFrame ? g_mainFrame->GetStatusBar() : nullptr; }

bool CMainFrame::SendCommand(int id) { return router_.Send(id); }

void CMainFrame::OnActivateInstance() {
    if (!isVisible()) return;  // start-up shows the frame itself
    // Only the minimised bit is cleared, so a frame that was maximised before comes back
    // maximised.
    if (isMinimized()) setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    raise();
    activateWindow();
}

settings::WindowPlacement CMainFrame::CurrentPlacement() const {
    settings::WindowPlacement wp;
    const bool maximized = windowState() & Qt::WindowMaximized;
    const bool minimized = windowState() & Qt::WindowMinimized;
    // Both bits are set when a maximised frame has been minimised; the flag keeps that apart from
    // a normal frame minimised, as showCmd is the same for both.
    wp.flags = maximized && minimized ? kRestoreToMaximized : 0;
    wp.showCmd = minimized ? kShowMinimized : maximized ? kShowMaximized : kShowNormal;
    wp.minX = wp.minY = wp.maxX = wp.maxY = -1;
    // For a visible frame this is the rectangle it has when neither maximised nor minimised, so a
    // maximised frame does not store the screen's size as its own.
    const QRect r = isVisible() ? normalGeometry() : geometry();
    wp.left = r.x();
    wp.top = r.y();
    wp.right = r.x() + r.width();
    wp.bottom = r.y() + r.height();
    return wp;
}

bool CMainFrame::ApplyWindowPlacement(int showCommand) {
    settings::WindowPlacement wp;
    if (!settings::ReadWindowPos(wp)) return false;
    // Zero forces the frame hidden whatever was stored; any other argument leaves the stored show
    // command in charge.
    if (showCommand == 0) wp.showCmd = 0;
    setGeometry(wp.left, wp.top, std::abs(wp.right - wp.left), std::abs(wp.bottom - wp.top));
    switch (wp.showCmd) {
    case 0: hide(); break;
    case kShowMinimized:
    case 6:
    case 7: showMinimized(); break;
    case kShowMaximized: showMaximized(); break;
    default: showNormal(); break;
    }
    return true;
}

void CMainFrame::SaveBarState(const char* profileName) {
    // One section per bar, as the dock state keeps them: the status bar and
    // the command-line bar.
    const std::string prefix = std::string(profileName) + "-Bar";
    // With "QXToolBar" as the profile the section is "QXToolBar-Bar59393"; LoadBarState must build
    // the same names.
    settings::WriteSetting((prefix + "59393").c_str(), "Visible", statusBar_ && !statusBar_->isHidden() ? "1" : "0");
    if (GetCommandLineBar())
        settings::WriteSetting((prefix + "308").c_str(), "Visible", bars_->IsCommandBarVisible() ? "1" : "0");
    bars_->SaveBarState(profileName);
}

void CMainFrame::LoadBarState(const char* profileName) {
    const std::string prefix = std::string(profileName) + "-Bar";
    // Only a stored "0" hides a bar, so one with no saved state stays as it was made.
    if (statusBar_ && settings::ReadSetting((prefix + "59393").c_str(), "Visible") == "0") statusBar_->hide();
    if (CCommandLineBar* bar = GetCommandLineBar(); bar && settings::ReadSetting((prefix + "308").c_str(), "Visible") == "0")
        bar->hide();
}

void CMainFrame::RepaintChildren() {
    // A drawing's view draws anew into its buffer; the rest only repaint.
    for (view::CSdrView* v : findChildren<view::CSdrView*>()) v->InvalidateAll();
    for (QWidget* w : findChildren<QWidget*>()) w->update();
}

void CMainFrame::closeEvent(QCloseEvent* event) {
    // A frame closed while minimised is kept as its restored placement.
    if (isMinimized()) setWindowState(windowState() & ~Qt::WindowMinimized);
    settings::WindowPlacement wp = CurrentPlacement();
    // CurrentPlacement sets this flag only for a frame both minimised and maximised. The minimised
    // bit has just been cleared, so the maximised bit alone decides here.
    wp.flags = windowState() & Qt::WindowMaximized ? kRestoreToMaximized : 0;
    settings::WriteWindowPos(wp);
    settings::WriteFontSetting(settings::CurrentSettings().font);
    SaveBarState("QXToolBar");
    // The placement, font and bar state are already written by now, so they are kept even when the
    // user cancels and the frame stays open.
    if (docs_ && !docs_->SaveAllModified()) {
        event->ignore();
        return;
    }
    // This closes without asking, so it may only follow a successful SaveAllModified.
    if (docs_) docs_->CloseAllDocuments();
    idle_.stop();
    event->accept();
    emit frameClosed();
}

void CMainFrame::wheelEvent(QWheelEvent* event) { event->setAccepted(DoMouseWheel(*event)); }

bool CMainFrame::DoMouseWheel(const QWheelEvent& event) {
    // The wheel goes to the active drawing's view, and only if that view implements
    // ViewWheelTarget; otherwise the event is left unaccepted.
    auto* view = docs_ && docs_->ActiveFrame() ? dynamic_cast<ViewWheelTarget*>(docs_->ActiveFrame()->View()) : nullptr;
    if (!view) return false;
    // Horizontal movement counts only when there is no vertical one: (120, 0) still gives a delta
    // of 120.
    const int delta = event.angleDelta().y() ? event.angleDelta().y() : event.angleDelta().x();
    return view->OnMouseWheel(KeyFlags(event.buttons(), event.modifiers()), delta, event.globalPosition().toPoint());
}

bool CMainFrame::eventFilter(QObject* watched, QEvent* event) {
    if ((event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) && statusBar_ &&
        watched == statusBar_) {
        auto* e = static_cast<QMouseEvent*>(event);
        if (e->button() == Qt::LeftButton) {
            const QPoint barPoint = statusBar_->mapFromGlobal(e->globalPosition().toPoint());
            // True ends the event here; after false the status bar receives the click as usual.
            if (OnStatusBarMouse(barPoint, event->type() == QEvent::MouseButtonDblClick)) return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

bool CMainFrame::OnStatusBarMouse(const QPoint& barPoint, bool doubleClick) {
    const int pane = statusBar_->PaneAt(barPoint);
    // The unit pane answers a single click, while panes 1, 2 and 4 need a double click.
    if (!doubleClick && pane == 3) {
        if (QMenu* menu = UnitMenu()) menu->exec(statusBar_->mapToGlobal(statusBar_->ItemRect(3).topLeft()));
        return true;
    }
    if (!doubleClick) return false;
    if (pane == 1) {
        if (const document::CSdrDoc* doc = document::GetActiveSdrDoc()) router_.Post(doc->VectorMode() ? 33487 : 33486);
    } else if (pane == 2) {
        int& mode = settings::CurrentSettings().convert.mapMode;
        // Any value other than 1 becomes 1, which matches PaneText, where everything but 1 reads
        // as CAD.
        mode = mode == 1 ? 0 : 1;
        // Shows the new mode at once instead of at the next timer tick.
        UpdatePanes();
    } else if (pane == 4) {
        router_.Post(33813);
    }
    return false;
}

void CMainFrame::dragEnterEvent(QDragEnterEvent* event) {
    // Qt delivers the drop only if the drag was accepted here, so a drag without URLs never
    // reaches dropEvent.
    if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void CMainFrame::dropEvent(QDropEvent* event) {
    if (!docs_) return;
    activateWindow();
    // Each local file is tried in turn. OpenAndReport shows its own failure message and its result
    // is not used, so one unreadable file does not stop the rest.
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile()) docs_->OpenAndReport(url.toLocalFile().toStdString());
    event->acceptProposedAction();
}

}  // namespace tw::app
