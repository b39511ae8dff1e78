// The main frame's own bar holder: the command-line bar, docked at the top
// below the menu bar. The toolbar holder takes it over when it comes.
#pragma once

#include <QPointer>

#include "app/bar_holder.h"
#include "app/command_line_bar.h"

class QMainWindow;

namespace tw::ui {
class CommandRouter;
}

namespace tw::app {

class FrameBars : public BarHolder {
public:
    // Creates the command-line bar in the frame's top dock area.
    void Create(QMainWindow& frame, ui::CommandRouter& router);

    CCommandLineBar* GetCommandLineBar() const override { return commandBar_.data(); }
    bool IsCommandBarVisible() const override { return commandBar_ && !commandBar_->isHidden(); }
    void ToggleCommandBar() override;

private:
    QPointer<CCommandLineBar> commandBar_;
};

}  // namespace tw::app
