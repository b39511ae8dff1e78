// CzqToolBar: a toolbar of the main window built from a button table. Its
// buttons are bound to the command actions; slots of the table may host a
// combo box, an edit field, a label or a control made by the owner; group
// buttons open pop-up toolbars through the manager.
#pragma once

#include <QPointer>
#include <QToolBar>
#include <cstdint>
#include <span>
#include <vector>

#include "toolbars/bar_tables.h"

class QToolButton;

namespace tw::toolbars {

class CzqToolBarManager;

// What one bar is built from.
struct CzqToolbarInfo {
    int id = 0;
    QString title;
    std::span<const ToolbarButtonDef> buttons;
};

class CzqToolBar : public QToolBar {
    Q_OBJECT
public:
    explicit CzqToolBar(QWidget* parent = nullptr);

    // Builds the buttons and, unless a pop-up bar, docks the bar on the
    // frame's side. False when the bar cannot be made.
    bool CreateBar(CzqToolBarManager* manager, const CzqToolbarInfo& info, Qt::ToolBarArea area,
                   Qt::ToolBarAreas allowed, int neighbour);
    virtual bool IsPopupBar() const { return false; }

    int Id() const { return id_; }
    int Neighbour() const { return neighbour_; }
    Qt::ToolBarArea HomeArea() const { return area_; }
    CzqToolBarManager* Manager() const { return manager_; }
    QString GetTitle() const { return windowTitle(); }

    // Buttons by index in table order, separators included; bad indexes give 0 or null.
    int GetButtonCount() const { return static_cast<int>(buttons_.size()); }
    int GetButtonCommand(int index) const;
    int GetPopupId(int index) const;
    std::uint32_t GetButtonData(int index) const;
    void SetButtonData(int index, std::uint32_t data);
    // The slot's rectangle in bar coordinates (the control's for a hosted
    // control); empty for a bad index or a slot that is not laid out.
    QRect GetButtonRect(int index) const;
    QWidget* GetControl(int index) const;
    QAction* GetButtonAction(int index) const;
    QToolButton* GetButton(int index) const;

    // Appends the table's buttons; hosted controls are made when createControls.
    bool InsertButtons(std::span<const ToolbarButtonDef> defs, bool center, bool createControls);
    // Gives a hosted control (and its slot) a width of at least 36.
    void SetControlWidth(int index, int width);
    // The button under a bar point: a hosted control counts, a plain
    // separator ends the search; negative when none.
    int HitTest(const QPoint& barPoint) const;
    // Turns the button to another command (a group button follows the last
    // command used from its family): new action, image and tooltip.
    void SetButtonCommand(int index, int command);
    // Composes every button picture again in the bar's palette.
    void RebuildImages();
    // A docked bar floats (where it floated last, else where it stands); a
    // floating one docks where it was docked.
    void ToggleDocking();

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    // The desktop's colours changed: the pictures follow them.
    void changeEvent(QEvent* event) override;
    // On the handle or between the buttons: ToggleDocking.
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    // Puts a button's action on the bar; pop-up bars lay their buttons in rows.
    virtual QWidget* PlaceButton(int index, QAction* action);
    // The separator's action; null where the bar shows no separators.
    virtual QAction* PlaceSeparator();

    struct Button {
        std::uint32_t command = 0;
        std::uint32_t flags = 0;
        QPointer<QAction> action;    // the command's action, or the slot's widget action
        QPointer<QWidget> widget;    // the tool button, the separator or the hosted control
        bool control = false;
    };
    std::vector<Button> buttons_;

private:
    void AppendSeparator(std::uint32_t flags);
    bool CreateHostedControl(int index, int width);
    QAction* MakeAction(int command, bool group);

    CzqToolBarManager* manager_ = nullptr;
    int id_ = 0;
    int neighbour_ = 0;
    Qt::ToolBarArea area_ = Qt::TopToolBarArea;
    QPoint floatPos_;
    bool floatedBefore_ = false;
};

}  // namespace tw::toolbars
