/*
 * Keeps the main window's toolbars and directs what they share: building and docking them, storing
 * their layout, and opening pop-ups as the pointer moves. The calls run from Init through the Add
 * methods to DockBars, which ends by restoring the saved layout. From then on the application-wide
 * event filter watches the pointer: TrackGroupButton and OpenGroupPopup start a pop-up, and
 * openPopup_, set by the pop-up itself, tells later events where to go. The guarded pointers in
 * bars_ turn null when a bar is destroyed elsewhere, so loops over them test for that.
 */
#include "toolbars/toolbar_manager.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QMainWindow>
#include <QMenu>
#include <QMouseEvent>
#include <QScreen>
#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/ui/action_registry.h"
#include "platform/ui/string_table.h"
#include "settings/settings.h"
#include "toolbars/command_images.h"
#include "toolbars/popup_bar.h"
#include "toolbars/tool_bar.h"

namespace tw::toolbars {

namespace {

constexpr const char* kStateSection = "QXToolBar";
// A settings value is read back cut to 254 bytes: the state is kept in parts.
constexpr int kStatePartLength = 250;

}  // namespace

CzqToolBarManager::CzqToolBarManager(QMainWindow& frame, ui::ActionRegistry& actions)
    : QObject(&frame), frame_(frame), actions_(actions) {
    // Installed on the application, because moves and presses over unrelated widgets must reach an
    // open pop-up as well.
    qApp->installEventFilter(this);
}

// The filter goes first, so that events sent while the bars are destroyed no longer reach the
// manager. Deleting through guarded pointers does nothing for a bar that is already gone.
CzqToolBarManager::~CzqToolBarManager() {
    qApp->removeEventFilter(this);
    for (const QPointer<CzqToolBar>& bar : bars_) delete bar.data();
    bars_.clear();
    delete popupFrame_.data();
}

// Must run before bars are added, as building them looks up images and widths. sortedImages has to
// be in ascending command order, since ImageIndexOf stops at the first larger command.
void CzqToolBarManager::Init(std::span<const CommandImageEntry> sortedImages,
                             std::span<const ControlWidthEntry> controlWidths, Notifier notifier) {
    images_ = sortedImages;
    widths_ = controlWidths;
    notifier_ = std::move(notifier);
}

CzqPopupFrame* CzqToolBarManager::PopupFrame() {
    if (!popupFrame_) popupFrame_ = new CzqPopupFrame(&frame_);
    return popupFrame_;
}

QAction* CzqToolBarManager::MakeButtonAction(int command, bool group, QObject* parent) {
    QAction* original = actions_.Action(command);
    QAction* a = actions_.TextCopy(command, original->toolTip(), parent);
    const auto* bar = qobject_cast<const QWidget*>(parent);
    a->setIcon(bar ? CommandImage(ImageIndexOf(command), group, bar->palette()) : CommandImage(ImageIndexOf(command), group));
    return a;
}

// Creates and registers the bar but does not dock it; the order of these calls is the order in
// which DockBars works.
bool CzqToolBarManager::AddToolBar(const BarTable& table) {
    auto* bar = new CzqToolBar(&frame_);
    const Qt::ToolBarArea area = table.side == DockSide::kLeft ? Qt::LeftToolBarArea : Qt::TopToolBarArea;
    const Qt::ToolBarAreas allowed =
        table.topAndBottomOnly ? Qt::TopToolBarArea | Qt::BottomToolBarArea : Qt::AllToolBarAreas;
    const CzqToolbarInfo info{table.id, QString::fromUtf8(table.title), table.buttons};
    if (!bar->CreateBar(this, info, area, allowed, table.dockAfter)) {
        delete bar;
        return false;
    }
    bars_.emplace_back(bar);
    return true;
}

bool CzqToolBarManager::AddPopupToolBar(const BarTable& table) {
    auto* bar = new CzqToolBarPopup;
    const CzqToolbarInfo info{table.id, QString::fromUtf8(table.title), table.buttons};
    if (!bar->CreatePopup(this, info)) {
        delete bar;
        return false;
    }
    bars_.emplace_back(bar);
    return true;
}

CzqToolBar* CzqToolBarManager::GetBar(int index) const {
    return index < 0 || index >= BarCount() ? nullptr : bars_[index].data();
}

CzqToolBar* CzqToolBarManager::FindBar(int id) const {
    for (const QPointer<CzqToolBar>& bar : bars_)
        if (bar && bar->Id() == id) return bar;
    return nullptr;
}

// Searches from userFirst_ up to but not including userLast_: with 10 and 12 the candidates are 10
// and 11. 0 stands for no free id, and CreatePopup refuses to go on with it.
int CzqToolBarManager::FindFreeBarId(bool userRange) const {
    if (!userRange || userFirst_ <= 0) return 0;
    for (int id = userFirst_; id < userLast_; ++id)
        if (!FindBar(id)) return id;
    return 0;
}

int CzqToolBarManager::ControlWidthOf(int command) const {
    for (const ControlWidthEntry& e : widths_)
        if (static_cast<int>(e.command) == command) return e.width;
    return 0;
}

// A coarse walk in steps of a twentieth of the list, then entry by entry;
// the last entry with the command wins.
int CzqToolBarManager::ImageIndexOf(int command) const {
    if (command == 0) return 8;
    const auto wanted = static_cast<std::uint32_t>(command);
    const std::size_t count = images_.size();
    // With 100 different commands the step is 5: for the one at position 12 the coarse walk stops
    // at 15 and the fine walk starts at 10. Below 20 entries the step is 0, and the coarse loop
    // must be skipped because it would not advance. An unknown command gives 0.
    const std::size_t step = count / 20;
    std::size_t from = 0;
    if (step >= 1)
        for (std::size_t i = 0; i < count && images_[i].command < wanted; i += step) from = i;
    // from stands at an entry with a smaller command or at the start, so duplicates of the wanted
    // command still lie ahead of this walk.
    int result = 0;
    for (std::size_t i = from; i < count && images_[i].command <= wanted; ++i)
        if (images_[i].command == wanted) result = static_cast<int>(images_[i].image);
    return result;
}

void CzqToolBarManager::Notify(CzqToolBar* bar, int param, bool post) {
    if (!bar || !notifier_) return;
    if (!post) {
        notifier_(bar, param);
        return;
    }
    // The call runs later from the event loop, when the bar may be gone; the guard is then null
    // and the notice is dropped.
    QPointer<CzqToolBar> guard(bar);
    QMetaObject::invokeMethod(
        this,
        [this, guard, param] {
            if (guard && notifier_) notifier_(guard, param);
        },
        Qt::QueuedConnection);
}

bool CzqToolBarManager::DockBars(bool show) {
    if (bars_.empty()) return false;
    // Maps an area to the id of the bar docked last in it. Toolbars of other kinds are entered as
    // -1, so that the first bar docked here starts a row of its own instead of joining theirs.
    std::map<Qt::ToolBarArea, int> lastInArea;
    for (QToolBar* other : frame_.findChildren<QToolBar*>(Qt::FindDirectChildrenOnly))
        if (!qobject_cast<CzqToolBar*>(other) && frame_.toolBarArea(other) != Qt::NoToolBarArea)
            lastInArea[frame_.toolBarArea(other)] = -1;
    for (const QPointer<CzqToolBar>& bar : bars_) {
        if (!bar || bar->IsPopupBar() || IsUserId(bar->Id())) continue;
        const Qt::ToolBarArea area = bar->HomeArea();
        const auto last = lastInArea.find(area);
        // A bar that names the bar docked just before it joins its row (or
        // column); any other starts a new one.
        const bool sameRow = last != lastInArea.end() && bar->Neighbour() != 0 && bar->Neighbour() != bar->Id() &&
                             last->second == bar->Neighbour();
        // Say 10, 11 and 12 are docked in this order and both 11 and 12 name 10: 11 joins the row
        // of 10, but 12 finds 11 as the last bar and gets a break before it.
        if (last != lastInArea.end() && !sameRow) frame_.addToolBarBreak(area);
        frame_.addToolBar(area, bar);
        bar->show();
        lastInArea[area] = bar->Id();
    }
    // Comes last, because restoreState arranges bars that the window already has, matching them by
    // object name.
    LoadState(show);
    return true;
}

void CzqToolBarManager::SaveState() const {
    const std::string state = frame_.saveState().toBase64().toStdString();
    // Rounds up: 600 characters give (600 + 249) / 250 = 3 parts of 250, 250 and 100.
    const int parts = static_cast<int>((state.size() + kStatePartLength - 1) / kStatePartLength);
    std::vector<std::pair<std::string, std::string>> keys;
    for (int i = 0; i < parts; ++i)
        keys.emplace_back("State" + std::to_string(i), state.substr(i * kStatePartLength, kStatePartLength));
    keys.emplace_back("Parts", std::to_string(parts));
    settings::WriteSection(kStateSection, keys);
}

void CzqToolBarManager::LoadState(bool show) {
    // Missing or non-numeric text makes atoi give 0, and the layout from DockBars stays. The upper
    // limit bounds the reading loop if the stored number is absurd.
    const int parts = std::atoi(settings::ReadSetting(kStateSection, "Parts").c_str());
    if (parts <= 0 || parts > 4096) return;
    std::string state;
    for (int i = 0; i < parts; ++i) {
        const std::string key = "State" + std::to_string(i);
        state += settings::ReadSetting(kStateSection, key.c_str());
    }
    if (!frame_.restoreState(QByteArray::fromBase64(QByteArray::fromStdString(state)))) return;

    // Floating bars are held on the desktop and wait for the window to show.
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QRect desk = screen ? screen->virtualGeometry() : QRect();
    heldFloating_.clear();
    for (QToolBar* bar : frame_.findChildren<QToolBar*>()) {
        if (!bar->isFloating()) continue;
        QRect r = bar->frameGeometry();
        if (desk.isValid()) {
            // Right before left and bottom before top, so a bar larger than the desktop still ends
            // with its top left corner in view. On a desktop of x 0 to 1919, a bar 200 wide at
            // 1900 is moved to 1720.
            if (r.right() > desk.right()) r.moveRight(desk.right());
            if (r.left() < desk.left()) r.moveLeft(desk.left());
            if (r.bottom() > desk.bottom()) r.moveBottom(desk.bottom());
            if (r.top() < desk.top()) r.moveTop(desk.top());
            bar->move(r.topLeft());
        }
        // The property marks a bar that an earlier call hid merely because the window was not up
        // yet; without it the bar would now count as closed.
        if (!bar->isHidden() || bar->property("twHeldFloating").toBool()) {
            if (show || frame_.isVisible()) {
                bar->show();
            } else {
                bar->hide();
                bar->setProperty("twHeldFloating", true);
                heldFloating_.emplace_back(qobject_cast<CzqToolBar*>(bar));
                if (!heldFloating_.back()) heldFloating_.pop_back();
            }
        }
    }
}

void CzqToolBarManager::ShowFloatingBars() {
    for (const QPointer<CzqToolBar>& bar : heldFloating_)
        if (bar && bar->isFloating()) {
            bar->setProperty("twHeldFloating", QVariant());
            bar->show();
        }
    heldFloating_.clear();
}

void CzqToolBarManager::OnCommandExecuted(int command) {
    // Command 0 would match the separators, which carry 0 as their command.
    if (!popupFrame_ || command == 0) return;
    std::vector<int> families;
    for (const QPointer<CzqToolBar>& bar : bars_) {
        if (!bar || !bar->IsPopupBar()) continue;
        for (int i = 0; i < bar->GetButtonCount(); ++i)
            if (bar->GetButtonCommand(i) == command) families.push_back(bar->Id());
    }
    if (families.empty()) return;
    for (const QPointer<CzqToolBar>& bar : bars_) {
        if (!bar || bar->IsPopupBar()) continue;
        for (int i = 0; i < bar->GetButtonCount(); ++i) {
            // A group button that already carries the command is skipped, so its action is not
            // deleted and made again while that very command may be running.
            const int popup = bar->GetPopupId(i);
            if (popup != 0 && std::find(families.begin(), families.end(), popup) != families.end() &&
                bar->GetButtonCommand(i) != command)
                bar->SetButtonCommand(i, command);
        }
    }
}

// The answer tells whether the index is a group button with a pop-up bar, not whether something
// opened. A different open pop-up is closed first: both use the same frame, and closing hides it
// and drops the pending request, which would undo an opening started before.
bool CzqToolBarManager::OpenGroupPopup(bool open, CzqToolBar* bar, int index, bool delayed) {
    const int popupId = bar ? bar->GetPopupId(index) : 0;
    auto* popup = popupId ? qobject_cast<CzqToolBarPopup*>(FindBar(popupId)) : nullptr;
    if (!popup) return false;
    if (open) {
        if (openPopup_ && openPopup_ != popup) openPopup_->ShowPopup(false, nullptr, -1, false);
        popup->ShowPopup(true, bar, index, delayed);
    } else if (openPopup_) {
        openPopup_->ShowPopup(false, nullptr, -1, delayed);
    }
    return true;
}

// Off the group buttons the registered pop-up is closed, which also cancels an opening that is
// still waiting for its delay.
void CzqToolBarManager::TrackGroupButton(CzqToolBar* bar, const QPoint& barPoint, bool delayed) {
    const int hit = bar->HitTest(barPoint);
    if (hit >= 0 && OpenGroupPopup(true, bar, hit, delayed)) return;
    if (openPopup_) {
        openPopup_->ShowPopup(false, nullptr, -1, false);
        openPopup_ = nullptr;
    }
}

QMenu* CzqToolBarManager::BuildBarListMenu(QWidget* parent) {
    if (openPopup_) return nullptr;
    auto* menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("BarList"));
    for (int i = 0; i < BarCount(); ++i) {
        CzqToolBar* bar = bars_[i];
        if (!bar || bar->IsPopupBar()) continue;
        QAction* item = menu->addAction(bar->GetTitle());
        item->setObjectName(QString::number(100 + i));
        item->setCheckable(true);
        item->setChecked(bar->isVisible());
        QPointer<CzqToolBar> guard(bar);
        connect(item, &QAction::triggered, this, [guard] {
            if (guard) guard->setVisible(guard->isHidden());
        });
    }
    return menu;
}

void CzqToolBarManager::ShowContextMenu(const QPoint& global) {
    QMenu* menu = BuildBarListMenu(&frame_);
    if (!menu) return;
    menu->exec(global);
    menu->deleteLater();
}

// On the offscreen platform no real pointer moves the cursor, so the position of the last mouse
// event stands in.
QPoint CzqToolBarManager::PointerPos() const {
    return QGuiApplication::platformName() == QLatin1String("offscreen") ? lastPointer_ : QCursor::pos();
}

CzqToolBar* CzqToolBarManager::BarOf(QObject* object) const {
    for (QObject* o = object; o; o = o->parent())
        if (auto* bar = qobject_cast<CzqToolBar*>(o)) return bar;
    return nullptr;
}

// The pop-up holds the pointer only while the pointer is off it. Over it,
// the event goes to its button, and the hold ends. Elsewhere a move is
// tracked, and a press closes the pop-up and clicks the widget under the
// pointer (press and release: the real release would still go to the
// pop-up's window); outside the program it only closes.
bool CzqToolBarManager::TakeHeldEvent(QObject* watched, QMouseEvent* event) {
    CzqToolBarPopup* popup = openPopup_;
    if (!popup || watched != popup || !popup->IsOpen() || !popup->HoldsPointer()) return false;
    CzqPopupFrame* frame = PopupFrame();
    const QPoint global = event->globalPosition().toPoint();
    lastPointer_ = global;
    auto send = [event](QWidget* to, QEvent::Type type) {
        // A release reports the buttons still down: with the left one alone pressed, the press
        // copy says left and the release copy says none.
        const Qt::MouseButtons buttons =
            type == QEvent::MouseButtonRelease ? event->buttons() & ~event->button() : event->buttons();
        QMouseEvent copy(type, to->mapFromGlobal(event->globalPosition()), event->globalPosition(), event->button(),
                         buttons, event->modifiers());
        copy.setTimestamp(event->timestamp());
        QCoreApplication::sendEvent(to, &copy);
    };
    if (frame && frame->frameGeometry().contains(global)) {
        // Let go before sending: the copy passes eventFilter again, and a pop-up still holding the
        // pointer could take it a second time.
        popup->HoldPointer(false);
        QWidget* under = frame->childAt(frame->mapFromGlobal(global));
        send(under ? under : frame, event->type());
        return true;
    }
    if (event->type() == QEvent::MouseMove) {
        popup->TrackMove(global);
        return true;
    }
    if (event->type() == QEvent::MouseButtonRelease) return true;
    // Closes before the click is passed on, since the click may open a window or another pop-up.
    // It may also destroy the widget, so the guarded pointer is tested again before the release.
    popup->TrackPress(global);
    if (QPointer<QWidget> under = QApplication::widgetAt(global)) {
        send(under, QEvent::MouseButtonPress);
        if (under) send(under, QEvent::MouseButtonRelease);
    }
    return true;
}

// The pointer over the bars: resting on a group button opens its pop-up, a
// right press opens it at once; while a pop-up is open every move and press
// goes through it, the program's through here, the others' through its hold.
bool CzqToolBarManager::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    // A bar's tooltip would cover the pop-up opening beside it.
    if (type == QEvent::ToolTip && openPopup_) {
        const CzqToolBar* bar = BarOf(watched);
        return bar && !bar->IsPopupBar();
    }
    if ((type == QEvent::MouseMove || type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease ||
         type == QEvent::MouseButtonDblClick) &&
        TakeHeldEvent(watched, static_cast<QMouseEvent*>(event)))
        return true;
    if (type != QEvent::MouseMove && type != QEvent::MouseButtonPress) return false;
    if (!watched->isWidgetType()) return false;
    auto* me = static_cast<QMouseEvent*>(event);
    const QPoint global = me->globalPosition().toPoint();
    // A move unseen by widgets without tracking still passes every parent here once.
    if (type == lastType_ && global == lastPointer_ && me->timestamp() == lastStamp_) return false;
    lastType_ = type, lastStamp_ = me->timestamp();
    lastPointer_ = global;

    if (openPopup_ && openPopup_->IsOpen()) {
        if (type == QEvent::MouseMove) {
            openPopup_->TrackMove(global);
            return false;
        }
        // This may have closed the pop-up; the same press goes on below and can open another one.
        openPopup_->TrackPress(global);
    }
    CzqToolBar* bar = BarOf(watched);
    if (!bar || bar->IsPopupBar() || bar->Manager() != this) return false;
    const QPoint barPoint = bar->mapFromGlobal(global);
    if (type == QEvent::MouseMove && !me->buttons()) {
        if (!openPopup_ || !openPopup_->IsOpen()) TrackGroupButton(bar, barPoint, true);
        return false;
    }
    if (type == QEvent::MouseButtonPress && me->button() == Qt::RightButton) {
        // Taken when it opened a pop-up; else the bar-list menu may follow.
        TrackGroupButton(bar, barPoint, false);
        // TrackGroupButton leaves openPopup_ null off the group buttons, so a pointer here means
        // the press has been used.
        return openPopup_ != nullptr;
    }
    return false;
}

}  // namespace tw::toolbars
