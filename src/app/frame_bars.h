// The main frame's own bar holder: the command-line bar, docked at the top
// below the menu bar, and a bar with the line-width, line-type and layer
// pickers. The toolbar holder takes them over when it comes.
#pragma once

#include <QPointer>

#include "app/bar_holder.h"
#include "app/command_line_bar.h"
#include "toolbars/pickers.h"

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

    void SetLayerDocument(document::CSdrDoc* doc) override;
    void SetLayerSel(int index) override;
    void SetLineWidthSel(int index) override;
    void SetLineTypeSel(int index) override;

private:
    QPointer<CCommandLineBar> commandBar_;
    QPointer<toolbars::CLayerComboBox> layerPicker_;
    QPointer<toolbars::CLineTypeComboBox> lineTypePicker_;
    QPointer<toolbars::CLineWidthComboBox> lineWidthPicker_;
};

}  // namespace tw::app
