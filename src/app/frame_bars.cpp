#include "app/frame_bars.h"

#include <QMainWindow>

namespace tw::app {

void FrameBars::Create(QMainWindow& frame, ui::CommandRouter& router) {
    if (commandBar_) return;
    commandBar_ = new CCommandLineBar(router, &frame);
    frame.addToolBar(Qt::TopToolBarArea, commandBar_);
    commandBar_->UpdatePrompt(0);
}

void FrameBars::ToggleCommandBar() {
    if (commandBar_) commandBar_->setVisible(commandBar_->isHidden());
}

}  // namespace tw::app
