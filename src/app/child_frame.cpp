#include "app/child_frame.h"

#include <QCloseEvent>
#include <QMdiArea>
#include <QMenu>
#include <QStyle>
#include <algorithm>
#include <cmath>

#include "app/frame_values.h"
#include "app/main_frame.h"
#include "document/sdr_doc.h"
#include "view/sdr_view.h"

namespace tw::app {

namespace {
constexpr int kHidden = 0, kNormal = 1, kMaximized = 3;
}

CChildFrame::CChildFrame(document::CSdrDoc& doc, QWidget* parent) : QMdiSubWindow(parent), doc_(doc) {
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("ChildFrame"));
    // Every key is a command of the program's table: the sub-window's own
    // menu keeps its entries but not their keys (its close takes Ctrl+W,
    // the whole sheet's key, and Qt then runs neither).
    if (QMenu* menu = systemMenu())
        for (QAction* action : menu->actions()) action->setShortcuts({});
}

view::CSdrView* CChildFrame::SdrView() const { return qobject_cast<view::CSdrView*>(widget()); }

void CChildFrame::SetTitle(const QString& title) {
    title_ = title;
    // A maximised sub-window would write its title into the main frame's.
    setWindowTitle(isMaximized() ? QString() : title_);
}

QRect CChildFrame::CascadeRect(int openDocuments, const QRect& mainClient, int captionHeight) {
    int n = openDocuments;
    while (n > 5) n -= 5;
    const int xy = 16 * (n - 1);
    int height = mainClient.bottom() + 1;
    int width = mainClient.right() + 1;
    height = height * 11 / 12;
    width = width * 11 / 12;
    const int c = captionHeight + 16;
    const int b = static_cast<int>(height * 1.414) - c;
    if (width < b) height = static_cast<int>((width + c) / 1.414);
    else width = b;
    return QRect(xy, xy, width, height);
}

QRect CChildFrame::CascadeWindowRect(int index, int count, const QRect& area, int step) {
    step = std::max(1, step);
    const int round = std::clamp(count, 1, std::min(area.width(), area.height()) / 2 / step + 1);
    const int offset = (index % round) * step, spread = (round - 1) * step;
    return QRect(area.left() + offset, area.top() + offset, area.width() - spread, area.height() - spread);
}

void CChildFrame::CascadeWindows(QMdiArea& area) {
    // Qt's own cascade sizes each window by its size hint, a few hundred
    // pixels, whatever room the area has.
    QMdiSubWindow* active = area.activeSubWindow();
    QList<QMdiSubWindow*> windows;
    for (QMdiSubWindow* w : area.subWindowList(QMdiArea::CreationOrder))
        if (w != active && !w->isHidden() && !w->isMinimized()) windows.append(w);
    if (active && !active->isHidden() && !active->isMinimized()) windows.append(active);
    const int step =
        area.style()->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth) + area.style()->pixelMetric(QStyle::PM_TitleBarHeight);
    const QRect domain = area.viewport()->rect();
    const int count = static_cast<int>(windows.size());
    for (int i = 0; i < count; ++i) {
        QMdiSubWindow* w = windows[i];
        if (w->isMaximized()) w->showNormal();
        w->setGeometry(CascadeWindowRect(i, count, domain, step));
        w->raise();
    }
    if (active && windows.contains(active)) area.setActiveSubWindow(active);
}

QRect CChildFrame::PlacementRect(int count, const QRect& mdiClient, int frameAndCaption) {
    int n = count;
    while (n > 4) n -= 4;
    const int h = frameAndCaption;
    const int left = (n - 1) * h, top = (n - 1) * h;
    // Right and bottom as the window placement keeps them (exclusive).
    const int right = mdiClient.right() + 1 - (4 - n) * h - 1;
    const int bottom = mdiClient.bottom() + 1 - (4 - n) * h - 1;
    return QRect(left, top, right - left, bottom - top);
}

void CChildFrame::PreCreateWindow() {
    const CMainFrame* main = GetMainFrame();
    const QRect client = main ? main->rect() : (mdiArea() ? mdiArea()->rect() : QRect(0, 0, 1024, 768));
    const QRect r = CascadeRect(document::GetOpenDocumentCount(), client, style()->pixelMetric(QStyle::PM_TitleBarHeight));
    normal_ = r;
    setGeometry(r);
}

void CChildFrame::PlaceNewWindow(int showCommand) {
    const int count = ++GetFrameValues().frameCounter;
    showCommand_ = showCommand == kNormal || showCommand == kMaximized ? showCommand : kNormal;
    const int step =
        style()->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth) + style()->pixelMetric(QStyle::PM_TitleBarHeight);
    const QRect client = mdiArea() ? mdiArea()->viewport()->rect() : QRect(0, 0, 800, 600);
    normal_ = PlacementRect(count, client, step);
    if (document::g_nOpenMode == 1) {
        showCommand_ = kHidden;
        normal_ = QRect(QPoint(-1000, -1000), QPoint(0, 0));  // (-1000, -1000)-(1, 1), right and bottom exclusive
    }
    if (showCommand_ == kHidden) {
        hide();
    } else if (!isMaximized()) {
        setGeometry(normal_);
    }
}

void CChildFrame::InitialUpdateFrame() {
    view::CSdrView* view = SdrView();
    // A conversion's new drawing is never placed: it stays out of sight too,
    // so that the user's drawing keeps the front and its window state.
    if (document::g_nOpenMode == 1) showCommand_ = kHidden;
    if (showCommand_ != kHidden) {
        // Maximised from the normal place, which restoring it brings back.
        if (!isMaximized()) setGeometry(normal_);
        showMaximized();
    }
    if (view) view->OnInitialUpdate();
}

void CChildFrame::OnMDIActivate(bool activate, CChildFrame* activated, CChildFrame* deactivated) {
    view::CSdrView* activeView = activated ? activated->SdrView() : nullptr;
    view::CSdrView* inactiveView = deactivated ? deactivated->SdrView() : nullptr;
    if (view::CSdrView* view = SdrView()) view->OnActivateView(activate, activeView, inactiveView);
    if (activated && deactivated && &activated->Document() == &deactivated->Document()) return;
    if (activate) doc_.ActivateRaster();
    else doc_.OnFrameDeactivate();
}

void CChildFrame::OnSize() {
    // This frame's own view: a drawing in the background is refitted too.
    view::CSdrView* view = SdrView();
    if (!view) return;
    if (std::abs(view->m_dZoom - 1.0) > 1e-6) {
        view->UpdateScrollSizes();
        doc_.UpdateAllViews(nullptr);
    } else {
        view->m_dExtentX = 0.0;
        view->InvalidateAll();
    }
}

void CChildFrame::resizeEvent(QResizeEvent* event) {
    OnSize();
    QMdiSubWindow::resizeEvent(event);
}

void CChildFrame::showEvent(QShowEvent* event) {
    QMdiSubWindow::showEvent(event);
    // Every drawing window is shown maximised. Only its first showing: the
    // sub-window shows itself again when its state changes.
    if (neverShown_ && !isMaximized()) setWindowState(windowState() | Qt::WindowMaximized);
    neverShown_ = false;
}

void CChildFrame::changeEvent(QEvent* event) {
    QMdiSubWindow::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange) SetTitle(title_);
}

void CChildFrame::closeEvent(QCloseEvent* event) {
    bool allow = true;
    emit closeRequested(this, &allow);
    if (allow) QMdiSubWindow::closeEvent(event);
    else event->ignore();
}

}  // namespace tw::app
