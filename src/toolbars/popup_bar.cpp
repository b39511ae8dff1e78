/*
 * Shows the command family behind a group button in one frame shared by the pop-up bars. Opening
 * and closing go through ShowPopup: a delayed call becomes the frame's single pending request,
 * whose timer later calls ShowPopup again without delay. While a bar is open, TrackMove and
 * TrackPress follow the pointer and change the label, switch to a neighbouring group button or
 * close. The manager's open pop-up, the pending request and the mouse grab have to agree, so
 * ShowPopup updates them together.
 */
#include "toolbars/popup_bar.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QGridLayout>
#include <QLabel>
#include <QMainWindow>
#include <QScreen>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

#include "platform/ui/string_table.h"
#include "toolbars/button_look.h"
#include "toolbars/toolbar_manager.h"

namespace tw::toolbars {

namespace {

constexpr QSize kButtonSize(24, 23);

}  // namespace

CzqPopupFrame::CzqPopupFrame(QWidget* parent)
    : QFrame(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus) {
    setObjectName(QStringLiteral("Popup"));
    setWindowTitle(QStringLiteral("Popup"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_X11DoNotAcceptFocus);
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    setLineWidth(2);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(2);
    label_ = new QLabel(this);
    label_->setObjectName(QStringLiteral("65535"));
    label_->setAlignment(Qt::AlignCenter);
    label_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    layout->addWidget(label_);
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, &CzqPopupFrame::OnTimer);
}

// Prepares the frame before it is shown: sibling bars are hidden, the bar goes above the label on
// first use, and adjustSize settles the frame's size. ShowPopup reads that size right afterwards
// to place the frame.
void CzqPopupFrame::Hold(CzqToolBarPopup* popup) {
    auto* layout = static_cast<QVBoxLayout*>(this->layout());
    for (CzqToolBarPopup* other : findChildren<CzqToolBarPopup*>(Qt::FindDirectChildrenOnly))
        if (other != popup) other->hide();
    if (layout->indexOf(popup) < 0) layout->insertWidget(0, popup);
    popup->show();
    // The label is as wide as the bar and one line high.
    label_->setFixedWidth(popup->sizeHint().width() - 4);
    label_->setFixedHeight(label_->fontMetrics().boundingRect(QStringLiteral("国")).height() + 3);
    adjustSize();
}

void CzqPopupFrame::SetLabelText(const QString& text) { label_->setText(text); }

// A modal window blocks the pop-up: it closes, and lets go of the pointer,
// which the modal window would otherwise never get.
bool CzqPopupFrame::event(QEvent* event) {
    if (event->type() == QEvent::WindowBlocked)
        for (CzqToolBarPopup* popup : findChildren<CzqToolBarPopup*>(Qt::FindDirectChildrenOnly))
            if (popup->IsOpen()) popup->ShowPopup(false, nullptr, -1, false);
    return QFrame::event(event);
}

// Leaving the pop-up, perhaps for no window of the program: the pop-up takes
// hold of the pointer from here.
void CzqPopupFrame::leaveEvent(QEvent* event) {
    QFrame::leaveEvent(event);
    for (CzqToolBarPopup* popup : findChildren<CzqToolBarPopup*>(Qt::FindDirectChildrenOnly))
        if (popup->IsOpen() && popup->Manager()) popup->TrackMove(popup->Manager()->PointerPos());
}

// A request for the pop-up and source bar already pending keeps its timer
// when it goes the same way: resting longer does not delay the opening, and
// coming back does not withdraw a closing.
void CzqPopupFrame::SetPending(bool opening, CzqToolBarPopup* popup, CzqToolBar* source, int index) {
    // Moves over a button repeat the same request. One made at 0 ms and repeated at 300 ms still
    // fires at 600 ms, but with the newest index; a change of direction falls through and restarts
    // the timer.
    if (popup == pending_ && source == source_) {
        index_ = index;
        if (timer_.isActive() && opening == opening_) return;
    }
    timer_.stop();
    pending_ = popup;
    source_ = source;
    index_ = index;
    // An opening needs a source bar and a valid index, a closing just the pop-up; with a null
    // popup the old request is simply cancelled.
    if (popup && (!opening || (index >= 0 && source))) {
        opening_ = opening;
        timer_.start(opening ? kOpenDelayMs : kCloseDelayMs);
    }
}

void CzqPopupFrame::DropPending() {
    timer_.stop();
    pending_ = nullptr;
    source_ = nullptr;
    index_ = -1;
}

void CzqPopupFrame::OnTimer() {
    QPointer<CzqToolBarPopup> popup = pending_;
    QPointer<CzqToolBar> source = source_;
    const int index = index_;
    const bool opening = opening_;
    DropPending();
    if (!popup) return;
    // The pop-up was registered with the manager when the opening was requested. If the pointer
    // has left the button by now, the registration is taken back, or the manager would go on
    // treating a hidden pop-up as the open one.
    if (opening) {
        // Opens only while the pointer still rests on the same button.
        if (source && index >= 0 && source->Manager() &&
            source->HitTest(source->mapFromGlobal(source->Manager()->PointerPos())) == index)
            popup->ShowPopup(true, source, index, false);
        else if (popup->Manager() && popup->Manager()->OpenPopup() == popup && !popup->IsOpen())
            popup->Manager()->SetOpenPopup(nullptr);
    } else {
        popup->ShowPopup(false, nullptr, -1, false);
    }
}

CzqToolBarPopup::CzqToolBarPopup(QWidget* parent) : CzqToolBar(parent) {}

// The grid must exist before CreateBar, because CreateBar reaches PlaceButton, which fills it.
// After a false result the bar may be half built; the manager's AddPopupToolBar deletes it.
bool CzqToolBarPopup::CreatePopup(CzqToolBarManager* manager, const CzqToolbarInfo& info) {
    if (!manager || manager->FindFreeBarId(true) == 0) return false;
    CzqPopupFrame* frame = manager->PopupFrame();
    if (!frame) return false;
    setParent(frame);
    setMovable(false);
    setFloatable(false);
    grid_ = new QWidget(this);
    gridLayout_ = new QGridLayout(grid_);
    gridLayout_->setContentsMargins(0, 0, 0, 0);
    gridLayout_->setSpacing(0);
    gridLayout_->setSizeConstraint(QLayout::SetFixedSize);
    addWidget(grid_);
    if (!CreateBar(manager, info, Qt::NoToolBarArea, Qt::NoToolBarArea, 0)) return false;
    LayoutPopup();
    hide();
    return true;
}

// The table index gives the cell: index 7 is row 7 / 5 = 1, column 7 % 5 = 2. A separator uses up
// an index too, so its cell gets no button.
QWidget* CzqToolBarPopup::PlaceButton(int index, QAction* action) {
    auto* button = new QToolButton(grid_);
    button->setDefaultAction(action);
    button->setAutoRaise(true);
    button->setIconSize(QSize(16, 16));
    button->setFixedSize(kButtonSize);
    button->setObjectName(action->objectName());
    gridLayout_->addWidget(button, index / kRowLength, index % kRowLength);
    // Choosing a command closes the pop-up; the action then runs it.
    connect(action, &QAction::triggered, this, [this] { ShowPopup(false, nullptr, -1, false); });
    return button;
}

void CzqToolBarPopup::LayoutPopup() {
    grid_->adjustSize();
    adjustSize();
}

void CzqToolBarPopup::ShowPopup(bool opening, CzqToolBar* source, int index, bool delayed) {
    CzqToolBarManager* m = Manager();
    CzqPopupFrame* frame = m ? m->PopupFrame() : nullptr;
    if (!frame) return;
    if (delayed) {
        if (opening == IsOpen()) return;
        frame->SetPending(opening, this, source, index);
        // Registered at the request already, so that moving off the button finds this pop-up
        // through the manager and cancels the timer.
        if (opening) m->SetOpenPopup(this);
        return;
    }
    if (opening && !IsOpen()) {
        if (!source) return;
        frame->Hold(this);
        const QSize size = frame->size();
        const QRect b = source->GetButtonRect(index);
        const QRect button(source->mapToGlobal(b.topLeft()), b.size());
        const QRect screen = (source->screen() ? source->screen() : QGuiApplication::primaryScreen())->geometry();
        QPoint at(button.left(), button.bottom() + 1);
        // The frame starts below the button and flips at a screen edge. QRect::right is the last
        // pixel inside, hence the + 1: on a screen of x 0 to 1919, a button from 1880 to 1903 with
        // a frame 130 wide would reach 2010, so the frame moves to 1904 - 130 = 1774.
        if (source->isFloating()) {
            if (at.x() + size.width() > screen.right() + 1) at.setX(button.right() + 1 - size.width());
            if (at.y() + size.height() > screen.bottom() + 1) at.setY(button.top() - size.height());
        } else {
            switch (m->Frame().toolBarArea(source)) {
            case Qt::BottomToolBarArea: at = QPoint(button.left(), button.top() - size.height()); break;
            case Qt::LeftToolBarArea: at = QPoint(button.right() + 1, button.top()); break;
            case Qt::RightToolBarArea: at = QPoint(button.left() - size.width(), button.top()); break;
            default: break;
            }
        }
        source_ = source;
        groupIndex_ = index;
        m->SetOpenPopup(this);
        frame->SetLabelText(windowTitle());
        // The frameless frame shows the title to the window manager, too.
        frame->setWindowTitle(windowTitle());
        QToolTip::hideText();
        frame->move(at);
        frame->show();
        frame->raise();
        // Qt lets a widget grab the mouse only while it is visible, so this has to follow show.
        HoldPointer(!frame->frameGeometry().contains(m->PointerPos()));
    } else if (!opening) {
        // This branch also serves a pop-up still waiting to open: its registration is cleared and
        // the pending opening dropped below.
        HoldPointer(false);
        frame->hide();
        hide();
        frame->SetLabelText(QString());
        if (source_) {
            if (QToolButton* b = source_->GetButton(groupIndex_)) b->setDown(false);
        }
        source_ = nullptr;
        groupIndex_ = -1;
        if (m->OpenPopup() == this) m->SetOpenPopup(nullptr);
    }
    frame->DropPending();
}

// Over the frame the label shows the button's tooltip, or the bar's title where no command is hit.
// Off the frame, the group button that opened the pop-up keeps it open, another group button of
// the same bar switches at once, and other places ask for a delayed closing.
void CzqToolBarPopup::TrackMove(const QPoint& global) {
    CzqToolBarManager* m = Manager();
    CzqPopupFrame* frame = m->PopupFrame();
    const bool over = frame->frameGeometry().contains(global);
    HoldPointer(!over);
    if (over) {
        const int hit = HitTest(mapFromGlobal(global));
        const int command = GetButtonCommand(hit);
        if (command != 0)
            frame->SetLabelText(QString::fromStdString(ui::TooltipOf(ui::StringTable::Program().Get(command))));
        else frame->SetLabelText(windowTitle());
        return;
    }
    if (source_ && source_->isVisible() && source_->rect().contains(source_->mapFromGlobal(global))) {
        const int hit = source_->HitTest(source_->mapFromGlobal(global));
        if (hit == groupIndex_) return;
        if (hit >= 0 && source_->GetPopupId(hit) != 0) {
            // Closing resets source_, so the bar is kept in a local for the next opening.
            CzqToolBar* source = source_;
            ShowPopup(false, nullptr, -1, false);
            m->OpenGroupPopup(true, source, hit, false);
            return;
        }
    }
    ShowPopup(false, nullptr, -1, true);
}

void CzqToolBarPopup::TrackPress(const QPoint& global) {
    CzqPopupFrame* frame = Manager()->PopupFrame();
    if (!frame->frameGeometry().contains(global)) ShowPopup(false, nullptr, -1, false);
}

void CzqToolBarPopup::HoldPointer(bool hold) {
    if (hold == HoldsPointer()) return;
    if (hold) grabMouse();
    else releaseMouse();
}

// Qt is asked instead of a flag being kept, so a grab taken over by another widget counts as lost.
bool CzqToolBarPopup::HoldsPointer() const { return QWidget::mouseGrabber() == this; }

void CzqToolBarPopup::contextMenuEvent(QContextMenuEvent* event) { event->accept(); }

}  // namespace tw::toolbars
