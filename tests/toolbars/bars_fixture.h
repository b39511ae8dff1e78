// A main window with the eleven toolbars and ten pop-up toolbars built from
// their tables, every command enabled through one command map.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QMainWindow>
#include <QTest>
#include <QToolButton>
#include <memory>
#include <vector>

#include "platform/ui/action_registry.h"
#include "platform/ui/command.h"
#include "platform/ui/command_router.h"
#include "platform/ui/string_table.h"
#include "toolbars/bar_tables.h"
#include "toolbars/command_images.h"
#include "toolbars/popup_bar.h"
#include "toolbars/tool_bar.h"
#include "toolbars/toolbar_manager.h"

namespace tw::toolbars::testing {

class BarsTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto enable = [this](std::span<const BarTable> tables) {
            for (const BarTable& t : tables)
                for (const ToolbarButtonDef& d : t.buttons)
                    if (d.command) commands_.On(static_cast<int>(d.command), [this, id = d.command] { ran_.push_back(int(id)); });
        };
        enable(MainToolbars());
        enable(PopupToolbars());
        router_.SetChain([this] { return std::vector<ui::CommandTarget*>{&commands_}; });
        frame_.setCentralWidget(new QWidget);
    }

    // Builds and docks every bar; the frame shows at 1000 x 700.
    void Build(bool show = true) {
        manager_ = std::make_unique<CzqToolBarManager>(frame_, actions_);
        manager_->SetUserRange(160, 199);
        manager_->Init(SortedCommandImageList(), ControlWidthTable(),
                       [this](CzqToolBar* bar, int param) { notices_.push_back({bar->Id(), param}); });
        for (const BarTable& t : MainToolbars()) manager_->AddToolBar(t);
        for (const BarTable& t : PopupToolbars()) manager_->AddPopupToolBar(t);
        manager_->DockBars(false);
        actions_.UpdateAll();
        if (!show) return;
        frame_.resize(1000, 700);
        frame_.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame_));
        // The pointer starts away from the bars: a move to where it already is is no move.
        MoveTo(frame_.centralWidget(), frame_.centralWidget()->rect().center());
    }

    CzqToolBar* Bar(int id) { return manager_->FindBar(id); }
    CzqToolBarPopup* Popup(int id) { return qobject_cast<CzqToolBarPopup*>(manager_->FindBar(id)); }
    // Centre of a button in its bar's coordinates.
    QPoint Centre(CzqToolBar* bar, int index) { return bar->GetButtonRect(index).center(); }
    // Moves the pointer over a bar's button (or any bar point).
    void MoveTo(QWidget* w, QPoint p) { QTest::mouseMove(w, p); }
    // A right click as the platform gives it: press, release, then the
    // context-menu event (QTest's clicks on widgets leave that out).
    void RightClick(QWidget* w) {
        const QPoint at = w->rect().center();
        QTest::mouseClick(w, Qt::RightButton, {}, at);
        QContextMenuEvent e(QContextMenuEvent::Mouse, at, w->mapToGlobal(at));
        QApplication::sendEvent(w, &e);
    }

    ui::CommandRouter router_;
    ui::ActionRegistry actions_{router_, ui::StringTable::Program()};
    ui::CommandMap commands_;
    QMainWindow frame_;
    std::unique_ptr<CzqToolBarManager> manager_;
    std::vector<std::pair<int, int>> notices_;
    std::vector<int> ran_;
};

}  // namespace tw::toolbars::testing
