/*
 * Builds a toolbar from a button table and keeps one entry per table row in buttons_, so that an
 * index names the same slot in the table, in hit tests and in the manager's calls. CreateBar
 * stores the manager and lets InsertButtons turn rows into actions, separators or hosted controls;
 * PlaceButton and PlaceSeparator are virtual, so pop-up bars can lay them out differently. Later,
 * SetButtonCommand swaps a slot's action in place and ToggleDocking moves the bar between docked
 * and floating.
 */
#include "toolbars/tool_bar.h"

#include <QAction>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMainWindow>
#include <QMouseEvent>
#include <QToolButton>
#include <algorithm>

#include "toolbars/button_look.h"
#include "toolbars/command_images.h"
#include "toolbars/toolbar_manager.h"

namespace tw::toolbars {

namespace {

constexpr int kMinControlWidth = 36;
constexpr QSize kButtonSize(24, 23);

}  // namespace

CzqToolBar::CzqToolBar(QWidget* parent) : QToolBar(parent) {}

// The manager must be set before InsertButtons, which gets actions, combo boxes and widths from
// it. Area and neighbour are merely stored here; the manager's DockBars reads them. The object
// name matters too: QMainWindow saves and restores toolbars by it. An empty table is allowed and
// gives a bar without buttons.
bool CzqToolBar::CreateBar(CzqToolBarManager* manager, const CzqToolbarInfo& info, Qt::ToolBarArea area,
                           Qt::ToolBarAreas allowed, int neighbour) {
    manager_ = manager;
    id_ = info.id;
    neighbour_ = neighbour;
    area_ = area;
    setObjectName(QString::number(info.id));
    setWindowTitle(info.title);
    setIconSize(QSize(16, 16));
    setAllowedAreas(allowed);
    if (!info.buttons.empty() && !InsertButtons(info.buttons, false, true)) return false;
    ApplyFlatButtonLook(this);
    if (manager_) manager_->Notify(this, 0, true);
    return true;
}

int CzqToolBar::GetButtonCommand(int index) const {
    if (index < 0 || index >= GetButtonCount()) return 0;
    return static_cast<int>(buttons_[index].command);
}

// For a group button the top byte of the flags is the id of its pop-up bar: 0x23 there gives 35.
// Without the group bit the upper bits can mean something else, such as a control's height, and
// the answer is 0.
int CzqToolBar::GetPopupId(int index) const {
    if (index < 0 || index >= GetButtonCount()) return 0;
    const std::uint32_t data = buttons_[index].flags;
    return data & kGroupButton ? static_cast<int>(data >> 24) : 0;
}

std::uint32_t CzqToolBar::GetButtonData(int index) const {
    return index < 0 || index >= GetButtonCount() ? 0 : buttons_[index].flags;
}

void CzqToolBar::SetButtonData(int index, std::uint32_t data) {
    if (index >= 0 && index < GetButtonCount()) buttons_[index].flags = data;
}

// mapTo is needed because a pop-up bar's buttons are children of its grid, not of the bar itself.
QRect CzqToolBar::GetButtonRect(int index) const {
    if (index < 0 || index >= GetButtonCount() || !buttons_[index].widget) return {};
    const QWidget* w = buttons_[index].widget;
    if (w->isHidden()) return {};
    return QRect(w->mapTo(this, QPoint(0, 0)), w->size());
}

QWidget* CzqToolBar::GetControl(int index) const {
    if (index < 0 || index >= GetButtonCount() || !buttons_[index].control) return nullptr;
    return buttons_[index].widget;
}

QAction* CzqToolBar::GetButtonAction(int index) const {
    return index < 0 || index >= GetButtonCount() ? nullptr : buttons_[index].action.data();
}

QToolButton* CzqToolBar::GetButton(int index) const {
    if (index < 0 || index >= GetButtonCount() || buttons_[index].control) return nullptr;
    return qobject_cast<QToolButton*>(buttons_[index].widget.data());
}

QAction* CzqToolBar::MakeAction(int command, bool group) {
    if (manager_) return manager_->MakeButtonAction(command, group, this);
    auto* a = new QAction(this);
    a->setObjectName(QString::number(command));
    return a;
}

QWidget* CzqToolBar::PlaceButton(int index, QAction* action) {
    (void)index;
    addAction(action);
    QWidget* w = widgetForAction(action);
    if (w) {
        w->setObjectName(action->objectName());
        w->setFixedSize(kButtonSize);
    }
    return w;
}

QAction* CzqToolBar::PlaceSeparator() { return addSeparator(); }

// An entry is added even when the bar shows no separators, and its command stays 0, so later
// indexes still match the table.
void CzqToolBar::AppendSeparator(std::uint32_t flags) {
    Button b;
    b.flags = flags;
    b.action = PlaceSeparator();
    if (b.action) b.widget = widgetForAction(b.action);
    buttons_.push_back(b);
}

bool CzqToolBar::InsertButtons(std::span<const ToolbarButtonDef> defs, bool center, bool createControls) {
    (void)center;  // the bar's layout centres hosted controls in their slots
    if (defs.empty()) return false;
    const int first = GetButtonCount();
    for (std::size_t i = 0; i < defs.size(); ++i) {
        ToolbarButtonDef d = defs[i];
        const std::uint32_t kind = d.flags & kKindMask;
        const int index = first + static_cast<int>(i);
        if (d.command == 0 || kind != 0) {
            // A separator without a control kind is a separator proper; a
            // slot whose control cannot be made stays an empty separator.
            if (kind == 0 || !createControls) {
                AppendSeparator(d.flags);
                continue;
            }
            Button b;
            b.command = d.command;
            b.flags = d.flags;
            // The entry goes in before the control is made, because CreateHostedControl fills it
            // through its index. On failure a separator replaces it, which keeps the count right.
            buttons_.push_back(b);
            // The table's image-index word (the position) is the requested width.
            if (!CreateHostedControl(index, static_cast<int>(i))) {
                buttons_.pop_back();
                AppendSeparator(d.flags);
            }
            continue;
        }
        Button b;
        b.command = d.command;
        b.flags = d.flags;
        b.action = MakeAction(static_cast<int>(d.command), (d.flags & kGroupButton) != 0);
        buttons_.push_back(b);
        buttons_.back().widget = PlaceButton(index, b.action);
    }
    return true;
}

// b refers into buttons_, so a notifier called from here must not add buttons to this bar. If a
// direct child with this name exists already, the call succeeds but the entry stays without a
// control, and GetControl gives null for it.
bool CzqToolBar::CreateHostedControl(int index, int width) {
    Button& b = buttons_[index];
    const int id = static_cast<int>(b.command);
    const QString name = QString::number(id);
    if (findChild<QWidget*>(name, Qt::FindDirectChildrenOnly)) return true;
    const std::uint32_t data = b.flags;
    const std::uint32_t kind = data & kKindMask;
    // The upper 16 bits hold the height: 0x0016 there gives 22 pixels, and zero leaves the control
    // its own.
    const int height = data > 0xFFFF ? static_cast<int>(data >> 16) : 0;
    QWidget* control = nullptr;
    switch (kind) {
    case kKindCombo: {
        QComboBox* combo = nullptr;
        if (manager_ && manager_->Combos()) combo = manager_->Combos()(id, this);
        if (!combo) combo = new QComboBox(this);
        combo->setEditable(!(data & kComboList));
        if (width < 0) width = kButtonSize.width();
        // The width passed in is the row's position in the table: a combo box at position 5 asks
        // for 5, which is below 36, so the manager's width table decides.
        if (width < kMinControlWidth && manager_) width = manager_->ControlWidthOf(id);
        control = combo;
        break;
    }
    case kKindEdit: {
        control = new QLineEdit(this);
        if (width <= 0) width = 100;
        break;
    }
    case kKindLabel: {
        control = new QLabel(QStringLiteral("Label"), this);
        if (width <= 0) width = 100;
        break;
    }
    case kKindOwner: {
        // Notified directly, not posted, because the handler has to create a direct child with
        // this object name before the next line looks for it. Its width is kept unless it is below
        // 36.
        if (manager_) manager_->Notify(this, id, false);
        control = findChild<QWidget*>(name, Qt::FindDirectChildrenOnly);
        if (!control) return false;
        width = control->width();
        break;
    }
    default: return false;
    }
    control->setObjectName(name);
    if (height > 0 && kind != kKindOwner) control->setFixedHeight(height);
    // SetControlWidth goes through GetControl, which gives null until both members are set.
    b.widget = control;
    b.control = true;
    b.action = addWidget(control);
    SetControlWidth(index, width);
    return true;
}

void CzqToolBar::SetControlWidth(int index, int width) {
    QWidget* control = GetControl(index);
    if (!control) return;
    control->setFixedWidth(std::max(width, kMinControlWidth));
}

int CzqToolBar::HitTest(const QPoint& barPoint) const {
    for (int i = 0; i < GetButtonCount(); ++i) {
        if (!GetButtonRect(i).contains(barPoint)) continue;
        const Button& b = buttons_[i];
        if (b.command != 0 || b.control) return i;
        return -1;
    }
    return -1;
}

// Separators and hosted controls are left alone. The flags are not touched, so a group button
// still opens the same pop-up after the switch.
void CzqToolBar::SetButtonCommand(int index, int command) {
    if (index < 0 || index >= GetButtonCount()) return;
    Button& b = buttons_[index];
    if (b.control || b.command == 0) return;
    QAction* old = b.action;
    QAction* fresh = MakeAction(command, (b.flags & kGroupButton) != 0);
    b.command = static_cast<std::uint32_t>(command);
    b.action = fresh;
    if (auto* button = qobject_cast<QToolButton*>(b.widget.data()); button && IsPopupBar()) {
        button->setDefaultAction(fresh);
        button->setObjectName(fresh->objectName());
    } else {
        // The new action is inserted before the old one's successor, then the old one goes:
        // replacing B by X in A B C gives A B X C, then A X C. For the last action the successor
        // is null, which appends. The toolbar makes a new widget for the action, so name and size
        // are set again.
        const QList<QAction*> all = actions();
        const qsizetype at = all.indexOf(old);
        insertAction(at >= 0 && at + 1 < all.size() ? all[at + 1] : nullptr, fresh);
        removeAction(old);
        b.widget = widgetForAction(fresh);
        if (b.widget) {
            b.widget->setObjectName(fresh->objectName());
            b.widget->setFixedSize(kButtonSize);
        }
    }
    delete old;
    // The new button stands in its slot at once, for hit tests too.
    if (layout()) layout()->activate();
}

void CzqToolBar::RebuildImages() {
    for (Button& b : buttons_) {
        if (b.control || b.command == 0 || !b.action) continue;
        const int image = manager_ ? manager_->ImageIndexOf(static_cast<int>(b.command)) : -1;
        b.action->setIcon(CommandImage(image, (b.flags & kGroupButton) != 0, palette()));
    }
}

void CzqToolBar::ToggleDocking() {
    auto* frame = qobject_cast<QMainWindow*>(parentWidget());
    if (!frame || IsPopupBar()) return;
    const bool floating = isFloating();
    // setWindowFlags hides the widget, so whether the bar was shown is noted beforehand and
    // restored at the end.
    const bool shown = !isHidden();
    if (floating) {
        floatPos_ = pos();
        floatedBefore_ = true;
    } else if (!floatedBefore_) {
        floatPos_ = mapToGlobal(QPoint(0, 0));
    }
    // The frame's layout keeps a floating bar's place: without the window
    // flags it stands there again.
    hide();
    setWindowFlags(floating ? Qt::Widget | Qt::FramelessWindowHint : Qt::Tool | Qt::FramelessWindowHint);
    if (!floating) {
        move(floatPos_);
        adjustSize();
    }
    if (frame->layout()) frame->layout()->invalidate();
    if (shown) show();
    emit topLevelChanged(!floating);
}

void CzqToolBar::changeEvent(QEvent* event) {
    QToolBar::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) RebuildImages();
}

void CzqToolBar::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && !IsPopupBar() && isMovable() && isFloatable() &&
        qobject_cast<QMainWindow*>(parentWidget())) {
        event->accept();
        ToggleDocking();
        return;
    }
    QToolBar::mouseDoubleClickEvent(event);
}

// Accepted even when no menu came up; otherwise the event would go on to the main window, which
// has a toolbar menu of its own.
void CzqToolBar::contextMenuEvent(QContextMenuEvent* event) {
    if (manager_) manager_->ShowContextMenu(event->globalPos());
    event->accept();
}

}  // namespace tw::toolbars
