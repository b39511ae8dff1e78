// The main frame's bar holder as the frame calls it: the toolbars, their
// pickers and the command-line bar (the frame's own holder is CMainFrameBars).
#pragma once

namespace tw::document {
class CSdrDoc;
}

namespace tw::app {

class CCommandLineBar;

class BarHolder {
public:
    virtual ~BarHolder() = default;
    // Notification 0x464 of the toolbar manager.
    virtual void OnBarNotify(long wParam, long lParam) {
        (void)wParam;
        (void)lParam;
    }
    // A command is about to run through a drawing (group buttons follow it).
    virtual void OnCommandExecuted(int id) { (void)id; }
    // The layer picker shows the document's layers (null empties it).
    virtual void SetLayerDocument(document::CSdrDoc* doc) { (void)doc; }
    virtual void SetLayerSel(int index) { (void)index; }
    virtual void SetLineWidthSel(int index) { (void)index; }
    virtual void SetLineTypeSel(int index) { (void)index; }
    // The command-line bar (308); null when there is none.
    virtual CCommandLineBar* GetCommandLineBar() const { return nullptr; }
    virtual bool IsCommandBarVisible() const { return false; }
    virtual void ToggleCommandBar() {}
    // Toolbars by id (140-150): visibility and the View-menu switch.
    virtual bool IsBarVisible(int barId) const {
        (void)barId;
        return false;
    }
    virtual void ToggleBar(int barId) { (void)barId; }
    // Once the main window is visible: the floating bars of the saved state.
    virtual void ShowFloatingBars() {}
    // The dock state, saved when the frame closes.
    virtual void SaveBarState(const char* profileName) { (void)profileName; }
};

}  // namespace tw::app
