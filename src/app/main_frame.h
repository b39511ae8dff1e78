// CMainFrame: the program's MDI main window. It reads every setting when it
// is created, shows the status-bar panes and answers clicks on them, serves
// the Options commands and the bar switches, hands the mouse wheel to the
// active view, and saves its placement and bar state when it closes.
#pragma once

#include <QMainWindow>
#include <QTimer>
#include <map>
#include <memory>
#include <vector>

#include "app/bar_holder.h"
#include "app/frame_bars.h"
#include "platform/ui/command.h"
#include "settings/settings.h"
#include "view/view_frame.h"

class QMdiArea;
class QMenu;

namespace tw::ui {
class ActionRegistry;
class CommandRouter;
class StatusBar;
}  // namespace tw::ui

namespace tw::app {

class DocManager;
class RecentFileList;

using view::ViewWheelTarget;

// The status-bar indicators, in pane order after the message pane.
inline constexpr unsigned kPaneSelectMode = 59144;
inline constexpr unsigned kPaneConvertMode = 59145;
inline constexpr unsigned kPaneUnit = 59146;
inline constexpr unsigned kPaneScale = 59143;

// The text an indicator pane shows for the active drawing (or none) and the settings.
QString PaneText(unsigned paneId);

class CMainFrame : public QMainWindow {
    Q_OBJECT
public:
    CMainFrame(ui::CommandRouter& router, ui::ActionRegistry& actions, QWidget* parent = nullptr);
    ~CMainFrame() override;

    // Sizes the hidden frame from the saved placement ("WindowPos").
    void PreCreateWindow();
    // Reads the settings, prepares the recognizer, loads the conversion
    // parameters, builds the text font and creates the bars. 0, or -1 when
    // the frame cannot be made.
    int OnCreate();

    void SetDocManager(DocManager* docs) { docs_ = docs; }
    void SetRecentFiles(RecentFileList* recent) { recent_ = recent; }
    void SetBarHolder(BarHolder* bars) { bars_ = bars ? bars : &ownBars_; }
    BarHolder& Bars() { return *bars_; }
    // The command-line bar of the bar holder, null when there is none.
    CCommandLineBar* GetCommandLineBar() const { return bars_->GetCommandLineBar(); }

    ui::CommandMap& Commands() { return commands_; }
    // Runs a command through the command chain, as a menu choice does.
    bool SendCommand(int id);
    ui::StatusBar* GetStatusBar() const { return statusBar_; }
    QMdiArea* MdiArea() const { return mdi_; }

    // The registered single-instance message: back from minimised, to the front.
    void OnActivateInstance();
    // Notification 0x464 of the toolbar manager: for the bar holder.
    void OnBarNotify(long wParam, long lParam) { bars_->OnBarNotify(wParam, lParam); }
    // The layer picker shows the active drawing's layers (empty without one).
    void RefreshLayerCombo();

    // The idle update: panes, menus and toolbar states, title.
    void OnIdle();
    void UpdatePanes();
    void UpdateFrameTitle();
    // The menu bar of "a drawing" (101) or of "no drawing" (100).
    void ShowDrawingMenu(bool drawing);
    bool ShowsDrawingMenu() const { return drawingMenu_; }
    // Start-up: the saved placement with a show command (0 keeps a hidden
    // start hidden); false when none is stored.
    bool ApplyWindowPlacement(int showCommand);
    // The placement as "WindowPos" keeps it.
    settings::WindowPlacement CurrentPlacement() const;

    void SaveBarState(const char* profileName);
    void LoadBarState(const char* profileName);
    // Repaints every child window (after a change of colours or line tables).
    void RepaintChildren();

    // The unit menu of pane 3 (menu 107), built once.
    QMenu* UnitMenu();
    // Context menu 103-106 of a drawing, built once, opened at a screen
    // point; what is chosen arrives as a command once it has closed. Null
    // for a menu id without a resource.
    QMenu* ShowContextMenu(int menuId, const QPoint& screen);
    // Queues a command for the active drawing's chain.
    void PostCommand(int id);
    // Hands a wheel turn to the active drawing's view; false when no view took it.
    bool DoMouseWheel(const QWheelEvent& event);

signals:
    // The frame closed for good: the program ends.
    void frameClosed();

protected:
    void closeEvent(QCloseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void BuildCommands();
    void BuildMenus();
    void UpdateRecentMenu(QMenu* menu);
    // The open drawings at the end of the Window menu.
    void UpdateWindowMenu(QMenu* menu);
    // PreTranslateMessage for the status bar: true when consumed.
    bool OnStatusBarMouse(const QPoint& barPoint, bool doubleClick);

    void OnLineTypeSettings();
    void OnColorSettings();
    void OnDefaultSettings();
    void OnConvertSettings();
    void OnTextConvertSettings();
    void OnFilterSize();
    void OnWorkFolder();

    ui::CommandRouter& router_;
    ui::ActionRegistry& actions_;
    ui::CommandMap commands_;
    QMdiArea* mdi_ = nullptr;
    ui::StatusBar* statusBar_ = nullptr;
    DocManager* docs_ = nullptr;
    RecentFileList* recent_ = nullptr;
    CMainFrameBars ownBars_;
    BarHolder* bars_ = &ownBars_;
    std::vector<QMenu*> noDrawingMenus_, drawingMenus_;
    QMenu* unitMenu_ = nullptr;
    std::map<int, QMenu*> contextMenus_;
    bool drawingMenu_ = false;
    QTimer idle_;
};

// The program's main frame, null while there is none; start-up sets it.
CMainFrame* GetMainFrame();
void SetMainFrame(CMainFrame* frame);
// The main frame's status bar, null without a main frame.
ui::StatusBar* GetStatusBar();

}  // namespace tw::app
