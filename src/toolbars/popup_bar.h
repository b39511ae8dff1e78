// Pop-up toolbars: the family of commands behind a group button, shown in
// one shared frameless frame next to the button, with a label under it.
#pragma once

#include <QFrame>
#include <QPointer>
#include <QTimer>

#include "toolbars/tool_bar.h"

class QGridLayout;
class QLabel;

namespace tw::toolbars {

class CzqToolBarPopup;

// The frame of every pop-up toolbar; it carries out delayed openings
// (600 ms) and closings (400 ms).
class CzqPopupFrame : public QFrame {
    Q_OBJECT
public:
    explicit CzqPopupFrame(QWidget* parent);

    static constexpr int kOpenDelayMs = 600;
    static constexpr int kCloseDelayMs = 400;

    // Starts, keeps or replaces the pending request (see the .cpp).
    void SetPending(bool opening, CzqToolBarPopup* popup, CzqToolBar* source, int index);
    void DropPending();
    bool HasPending() const { return timer_.isActive(); }
    bool PendingOpens() const { return opening_; }
    void SetLabelText(const QString& text);
    QLabel* Label() const { return label_; }
    // Shows the pop-up bar (alone) with the label under it.
    void Hold(CzqToolBarPopup* popup);

protected:
    bool event(QEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void OnTimer();

    QLabel* label_ = nullptr;
    QPointer<CzqToolBarPopup> pending_;
    QPointer<CzqToolBar> source_;
    int index_ = -1;
    bool opening_ = false;
    QTimer timer_;
};

class CzqToolBarPopup : public CzqToolBar {
    Q_OBJECT
public:
    explicit CzqToolBarPopup(QWidget* parent = nullptr);

    static constexpr int kRowLength = 5;

    bool CreatePopup(CzqToolBarManager* manager, const CzqToolbarInfo& info);
    bool IsPopupBar() const override { return true; }

    // Opens or closes now, or (delayed) asks the frame to do it later.
    void ShowPopup(bool opening, CzqToolBar* source, int index, bool delayed);
    bool IsOpen() const { return isVisible(); }
    CzqToolBar* SourceBar() const { return source_; }
    int GroupIndex() const { return groupIndex_; }
    // The pointer moved to a global point while the pop-up is open.
    void TrackMove(const QPoint& global);
    // A press at a global point while open: one outside the frame closes it
    // (the press goes on to the window under the pointer).
    void TrackPress(const QPoint& global);
    // While open and the pointer is off the pop-up, the pop-up holds the
    // pointer (a grab), so that moves and presses outside the program's
    // windows reach it too; over the pop-up its buttons take the pointer.
    void HoldPointer(bool hold);
    bool HoldsPointer() const;

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    QWidget* PlaceButton(int index, QAction* action) override;
    QAction* PlaceSeparator() override { return nullptr; }

private:
    void LayoutPopup();

    QWidget* grid_ = nullptr;
    QGridLayout* gridLayout_ = nullptr;
    QPointer<CzqToolBar> source_;
    int groupIndex_ = -1;
};

}  // namespace tw::toolbars
