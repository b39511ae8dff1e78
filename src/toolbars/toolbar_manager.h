// CzqToolBarManager: owns the toolbars and pop-up toolbars of the main
// window, docks them, keeps their dock state under "QXToolBar" in the
// settings file, maps commands to images, turns group buttons to the last
// command used and offers the bar-list menu.
#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <functional>
#include <span>
#include <vector>

#include "toolbars/bar_tables.h"
#include "toolbars/popup_bar.h"

class QAction;
class QComboBox;
class QMainWindow;
class QMenu;

namespace tw::ui {
class ActionRegistry;
}

namespace tw::toolbars {

class CzqToolBar;
class CzqToolBarPopup;
class CzqPopupFrame;

class CzqToolBarManager : public QObject {
    Q_OBJECT
public:
    // Makes the combo box hosted in a slot; the bar places and sizes it.
    using ComboFactory = std::function<QComboBox*(int controlId, QWidget* parent)>;
    // The notification of a bar: parameter 0 after it was built, a control id
    // when the bar asks its owner to create that control as its child.
    using Notifier = std::function<void(CzqToolBar* bar, int param)>;

    CzqToolBarManager(QMainWindow& frame, ui::ActionRegistry& actions);
    ~CzqToolBarManager() override;

    void Init(std::span<const CommandImageEntry> sortedImages, std::span<const ControlWidthEntry> controlWidths,
              Notifier notifier);
    // Ids of this range (ends included) are user bars: never docked, searched for free ids.
    void SetUserRange(int first, int last) { userFirst_ = first, userLast_ = last; }
    void SetComboFactory(ComboFactory factory) { comboFactory_ = std::move(factory); }

    bool AddToolBar(const BarTable& table);
    bool AddPopupToolBar(const BarTable& table);
    // Docks the bars in their table layout, then restores the saved state.
    bool DockBars(bool show);

    // The dock state kept in the settings file under section "QXToolBar".
    void SaveState() const;
    void LoadState(bool show);
    // Shows the floating bars the state left hidden until the window was visible.
    void ShowFloatingBars();

    int BarCount() const { return static_cast<int>(bars_.size()); }
    CzqToolBar* GetBar(int index) const;
    CzqToolBar* FindBar(int id) const;
    int FindFreeBarId(bool userRange) const;
    int ControlWidthOf(int command) const;
    int ImageIndexOf(int command) const;

    void Notify(CzqToolBar* bar, int param, bool post);
    void OnCommandExecuted(int command);
    bool OpenGroupPopup(bool open, CzqToolBar* bar, int index, bool delayed);
    void TrackGroupButton(CzqToolBar* bar, const QPoint& barPoint, bool delayed);
    // The bar-list menu at a screen point: toggles the chosen bar.
    void ShowContextMenu(const QPoint& global);
    // The menu ShowContextMenu runs; null while a pop-up is open or pending.
    QMenu* BuildBarListMenu(QWidget* parent);

    // Where the pointer is on the screen (the last move the program saw where
    // the platform has no pointer of its own).
    QPoint PointerPos() const;

    CzqToolBarPopup* OpenPopup() const { return openPopup_; }
    void SetOpenPopup(CzqToolBarPopup* popup) { openPopup_ = popup; }
    CzqPopupFrame* PopupFrame();
    QMainWindow& Frame() const { return frame_; }
    ComboFactory& Combos() { return comboFactory_; }
    // A bar button's action for a command: the registry's action state,
    // tooltip and status tip, with the command's image.
    QAction* MakeButtonAction(int command, bool group, QObject* parent);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool IsUserId(int id) const { return id >= userFirst_ && id <= userLast_ && userFirst_ > 0; }
    CzqToolBar* BarOf(QObject* object) const;
    // A pointer event that the open pop-up's hold on the pointer took from
    // the widget under it; true when it was handled here.
    bool TakeHeldEvent(QObject* watched, QMouseEvent* event);

    QMainWindow& frame_;
    ui::ActionRegistry& actions_;
    std::vector<QPointer<CzqToolBar>> bars_;
    QPointer<CzqPopupFrame> popupFrame_;
    std::span<const CommandImageEntry> images_;
    std::span<const ControlWidthEntry> widths_;
    Notifier notifier_;
    ComboFactory comboFactory_;
    QPointer<CzqToolBarPopup> openPopup_;
    std::vector<QPointer<CzqToolBar>> heldFloating_;
    int userFirst_ = 0, userLast_ = 0;
    QPoint lastPointer_;
    int lastType_ = 0;  // QEvent::Type of the last pointer event seen, with its time
    quint64 lastStamp_ = 0;
};

}  // namespace tw::toolbars
