// CMainFrameBars: every control bar of the main window. The command-line bar
// (308, docked at the top below the menu bar), the status bar the frame made,
// the toolbar manager with the eleven toolbars and ten pop-up toolbars, and
// the three pickers hosted in bars 143 and 144 with their font.
#pragma once

#include <QComboBox>
#include <QFont>
#include <QPointer>
#include <QStatusBar>
#include <functional>
#include <memory>
#include <optional>

#include "app/bar_holder.h"
#include "app/command_line_bar.h"

class QMainWindow;

namespace tw::ui {
class ActionRegistry;
class CommandRouter;
}  // namespace tw::ui

namespace tw::toolbars {
class CzqToolBar;
class CzqToolBarManager;
}  // namespace tw::toolbars

namespace tw::app {

// Hosted controls of the toolbars.
inline constexpr int kLineWidthPicker = 33801;
inline constexpr int kLineTypePicker = 33803;
inline constexpr int kLayerPicker = 33804;

// What the holder asks of the three pickers. Each member may be empty: the
// pickers are then plain combo boxes that nobody fills.
struct PickerHooks {
    // The picker for a control id (33801, 33803 or 33804), a child of parent.
    std::function<QComboBox*(int controlId, QWidget* parent)> make;
    // Fills the line-width picker with its widths.
    std::function<void(QComboBox* picker)> fillLineWidths;
    // Fills the line-type picker (item data the line-type index) with items
    // itemHeight high (-1: its own) and selects the current line type.
    std::function<void(QComboBox* picker, int itemHeight)> fillLineTypes;
    // Refills the layer picker from a document (null empties it).
    std::function<void(QComboBox* picker, document::CSdrDoc* doc)> setLayerDocument;
};

// The hooks the program's holder starts with.
PickerHooks DefaultPickerHooks();

class CMainFrameBars : public BarHolder {
public:
    CMainFrameBars();
    ~CMainFrameBars() override;

    // Before Create: the pickers' hooks and the layer refresh of the frame
    // (run when the layer picker is attached).
    void SetPickerHooks(PickerHooks hooks) { hooks_ = std::move(hooks); }
    void SetLayerRefresh(std::function<void()> refresh) { refreshLayers_ = std::move(refresh); }

    // Builds the bars: the command-line bar docked at the top, the status
    // bar taken over, then the toolbars in their layout or as the saved
    // dock state has them. Without a registry only the command-line bar is made.
    bool Create(QMainWindow& frame, ui::CommandRouter& router, ui::ActionRegistry* actions = nullptr,
                QStatusBar* statusBar = nullptr);

    CCommandLineBar* GetCommandLineBar() const override { return commandBar_.data(); }
    bool IsCommandBarVisible() const override { return commandBar_ && !commandBar_->isHidden(); }
    void ToggleCommandBar() override;
    bool IsStatusBarVisible() const { return statusBar_ && !statusBar_->isHidden(); }
    void ToggleStatusBar();

    bool IsBarVisible(int barId) const override;
    void ToggleBar(int barId) override;
    void OnBarNotify(long barId, long param) override;
    void OnCommandExecuted(int id) override;
    void ShowFloatingBars() override;
    void SaveBarState(const char* profileName) override;

    void SetLayerDocument(document::CSdrDoc* doc) override;
    void SetLayerSel(int index) override { Select(layer_, index); }
    void SetLineWidthSel(int index) override { Select(lineWidth_, index); }
    void SetLineTypeSel(int index) override { Select(lineType_, index); }

    // Size 18 gives pixel height 12: the status bar's font, scaled by 8/12.
    void SetBarFont(int size);
    const std::optional<QFont>& BarFont() const { return barFont_; }

    toolbars::CzqToolBarManager* Manager() const { return manager_.get(); }
    QComboBox* LineWidthPicker() const { return lineWidth_; }
    QComboBox* LineTypePicker() const { return lineType_; }
    QComboBox* LayerPicker() const { return layer_; }
    int PickerHeight() const { return pickerHeight_; }

private:
    void AttachPickers(toolbars::CzqToolBar* bar);
    static void Select(QComboBox* picker, int index) {
        if (picker && index >= 0 && index < picker->count()) picker->setCurrentIndex(index);
    }

    std::unique_ptr<toolbars::CzqToolBarManager> manager_;
    std::optional<QFont> barFont_;
    QPointer<CCommandLineBar> commandBar_;
    QPointer<QStatusBar> statusBar_;
    QPointer<QComboBox> lineWidth_, lineType_, layer_;
    int pickerHeight_ = -1;
    PickerHooks hooks_;
    std::function<void()> refreshLayers_;
};

}  // namespace tw::app
