// What the document calls upwards: its views, its tool manager and the
// program-wide parts of the GUI (the new-document dialog, the layer picker,
// the command-line prompt, cursors, the screen). The GUI installs them;
// without it the defaults below serve (tests and headless use).
#pragma once

#include <memory>
#include <string>

#include "settings/active_document.h"

namespace tw {
struct CDrawContext;
class CDrawView;
}  // namespace tw
namespace tw::gdi {
class Dc;
struct Point;
}  // namespace tw::gdi

namespace tw::document {

class CSdrDoc;
class ToolView;
struct ResizeAllValues;
struct RadiusCenterValues;

// Bits of an update hint as the view reads them.
inline constexpr long kHintRect = 0x1;     // object: a const CDRect* in document mm
inline constexpr long kHintEntity = 0x2;   // object: a const CElement*
inline constexpr long kHintRepaint = 0x20; // repaint before returning

// The command that makes a view fit the sheet into its window.
inline constexpr int kCmdFitSheet = 33850;

// The two calls of the command routing: run a command, or fill its state
// for a menu item or button.
inline constexpr int kCmdExecute = 0;
inline constexpr int kCmdUpdate = -1;

// What an update rule gives a command: enabled, check mark (-1 untouched,
// 0 none, 1 ticked) and a text in place of the menu's (UTF-8).
struct CmdState {
    int id = 0;
    bool enabled = true;
    int check = -1;
    bool hasText = false;
    std::string text;
    void Enable(bool on) { enabled = on; }
    void SetCheck(bool on) { check = on ? 1 : 0; }
};

// The array-copy dialog's values (312): counts, spacings in mm; the range
// it checks against and the resolution it converts pixels with.
struct ArrayCopyValues {
    int columns = 1;
    int rows = 1;
    double dx = 1.0;
    double dy = 1.0;
    double rangeX = 0.0;
    double rangeY = 0.0;
    double dpi = 200.0;
};

// One view of a document. A view registers itself with CSdrDoc::AddView and
// leaves with RemoveView before it goes.
class DocumentView {
public:
    virtual ~DocumentView() = default;
    // sender is the view that caused the change (never told), or null.
    virtual void OnUpdate(DocumentView* sender, long hint, const void* object) = 0;
    // A command sent to the view, such as kCmdFitSheet.
    virtual void OnViewCommand(int id) { (void)id; }
    // Places the view's child frame (a new document's windows).
    virtual void PlaceFrame() {}
    // What the renderers read of the view (the layer preview borrows the
    // first view's zoom); null for a view that draws nothing.
    virtual CDrawView* GetDrawView() { return nullptr; }
    // What tools use of the view; null for a view without tools.
    virtual ToolView* GetToolView() { return nullptr; }
};

// The document's tool manager (COpCmdManager) as the document and its undo
// records call it. The defaults are those of a manager without a tool.
class DocumentTools {
public:
    virtual ~DocumentTools() = default;
    // Command id of the temporary tool when there is one, else of the primary tool; 0 without a tool.
    virtual int GetCurCommandId() const { return 0; }
    virtual tools::VCZOperate* GetCurOperation() const { return nullptr; }
    // The tool of the command id becomes the temporary or the primary tool;
    // FALSE when the id creates none.
    virtual int CreateOperation(int commandId, int temporary) {
        (void)commandId;
        (void)temporary;
        return 0;
    }
    // Object selection (33451) becomes the primary tool.
    virtual void SelectDefaultOperation() {}
    // Starts move and resize (33389) as its command does (nothing when it is current).
    virtual void StartMoveResize() {}
    // While move and resize is current: its tracker follows the selection's bounds.
    virtual void SyncTrackerWithSelection() {}
    // The current tool's step (0 idle), and back to step 0.
    virtual int GetCurStep() const { return 0; }
    virtual void ResetCurStep() {}
    // The current dimension tool's automatic label counter, one step back or
    // on; owner is the token of the tool object whose label made the record
    // (0: none), and only that object steps.
    virtual void PrevDimensionLabel(long owner) { (void)owner; }
    virtual void NextDimensionLabel(long owner) { (void)owner; }
    // The polyline-edit tool's edited entity.
    virtual void SetPolyEditIndex(int index) { (void)index; }
    // The current tool's XOR feedback, drawn last by the document's draw.
    virtual void DrawFeedback(CDrawContext* ctx) { (void)ctx; }
    // The current measurement-change tool (33758-33760) draws its direction marks.
    virtual void DrawDirectionMarks(CDrawContext* ctx) { (void)ctx; }

    // The view's events for the current tool: key-state flags (MK_* of
    // tool_view.h), the client point and the view. Non-zero when handled.
    virtual int OnLButtonDown(unsigned flags, const gdi::Point& client, ToolView* view) {
        return Unhandled(flags, client, view);
    }
    virtual int OnLButtonUp(unsigned flags, const gdi::Point& client, ToolView* view) {
        return Unhandled(flags, client, view);
    }
    virtual int OnLButtonDblClk(unsigned flags, const gdi::Point& client, ToolView* view) {
        return Unhandled(flags, client, view);
    }
    virtual int OnRButtonDown(unsigned flags, const gdi::Point& client, ToolView* view) {
        return Unhandled(flags, client, view);
    }
    virtual int OnRButtonUp(unsigned flags, const gdi::Point& client, ToolView* view) {
        return Unhandled(flags, client, view);
    }
    virtual int OnMouseMove(unsigned flags, const gdi::Point& client, ToolView* view) {
        return Unhandled(flags, client, view);
    }
    // Non-zero when the tool set the cursor itself.
    virtual int OnSetCursor(ToolView* view, int hitTest) {
        (void)view;
        (void)hitTest;
        return 0;
    }
    // Ctrl+arrow (33020-33023) and Enter (33024).
    virtual int OnCtrlArrow(int commandId) {
        (void)commandId;
        return 0;
    }
    virtual int OnEnter(ToolView* view) {
        (void)view;
        return 0;
    }
    // 5 when a view of the document was activated, 0 when deactivated.
    virtual void OnViewActivate(int state) { (void)state; }
    // Alt+Space: the transform preview on or off, drawn through dc, a client
    // device context of view.
    virtual void TogglePreview(gdi::Dc* dc, ToolView* view) {
        (void)dc;
        (void)view;
    }
    // A guideline command (33661-33699) is current.
    virtual int IsGuidelineCommand() const { return 0; }
    // The current tool refreshes the command line and the status bar
    // (RefreshPrompt); false when there is no tool.
    virtual bool RefreshPrompt(int focus) {
        (void)focus;
        return false;
    }
    // The manager's part of the document's command routing: the current
    // tool (temporary, else primary), then the manager's own map. code
    // kCmdExecute runs the command, or with query set only answers whether
    // it would; kCmdUpdate fills state. Non-zero when handled.
    virtual int OnCmdMsg(int id, int code, CmdState* state, int query) {
        (void)id;
        (void)code;
        (void)state;
        (void)query;
        return 0;
    }

private:
    static int Unhandled(unsigned, const gdi::Point&, ToolView*) { return 0; }
};

// The sheet of a new document as the new-document dialog (366) shows it:
// lengths in the current display unit.
struct NewDocumentValues {
    double dpi = 200.0;
    int paperIndex = 4;  // 0-11 the paper table, 12 the user size
    int landscape = 1;
    double userFirst = 297.0;
    double userSecond = 210.0;
    double margins[4] = {0.0, 0.0, 0.0, 0.0};  // left, top, right, bottom
};

// A tool cursor: a system cursor or one of the program's cursor resources.
struct ToolCursor {
    enum Kind { kNone = 0, kStandard = 1, kResource = 2 };
    int kind = kNone;
    int id = 0;
    friend bool operator==(const ToolCursor&, const ToolCursor&) = default;
};
// The system arrow (IDC_ARROW).
inline constexpr int kArrowCursor = 32512;

class DocumentHost {
public:
    virtual ~DocumentHost() = default;
    // Dialog 366 with values; true on OK (the values then hold the results).
    virtual bool RunNewDocumentDialog(NewDocumentValues& values) {
        (void)values;
        return true;
    }
    // The colour index the colour settings give new layers.
    virtual int NewLayerColour() const { return 0; }
    // The main frame's layer picker shows the active document's layers anew.
    virtual void RefillLayerPicker() {}
    // The command-line bar rebuilds its prompt.
    virtual void RebuildPrompt() {}
    // The command-line bar's coordinate mode (2: survey coordinates).
    virtual int GetCoordinateMode() const { return 0; }
    // The screen's physical width in mm (HORZSIZE) and in pixels (HORZRES).
    virtual void GetScreenMetrics(double& widthMm, double& widthPixels) const {
        widthMm = 508.0;
        widthPixels = 1920.0;
    }
    virtual void BeginWaitCursor() {}
    virtual void EndWaitCursor() {}
    virtual ToolCursor GetCursor() const { return {}; }
    virtual void SetCursor(const ToolCursor& cursor) { (void)cursor; }
    // Frees the mouse from a confinement a tool set.
    virtual void ReleaseCursorClip() {}
    // A command is about to run through a drawing: the main frame's bar
    // holder notes it (a pop-up group button shows the last one used).
    virtual void OnCommandExecuted(int id) { (void)id; }
    // Sends a command to the main window, as a menu choice would.
    virtual void SendMainWindowCommand(int id) { (void)id; }
    // Closes doc without the close question (the conversion's temporary
    // document); doc is destroyed.
    virtual void CloseDocument(CSdrDoc& doc) { (void)doc; }
    // The command-line bar shows text in place of the tool's prompt; an
    // empty text brings the tool's prompt back.
    virtual void ShowPrompt(const std::string& text) { (void)text; }
    // The main window's status bar shows a note that the tools' prompts
    // leave in place until the next command or mouse click.
    virtual void ShowStatusText(const std::string& text) { (void)text; }
    // Dialog 310 with the line type and width to start from; true on OK
    // with the chosen pair.
    virtual bool RunLineTypeDialog(int& type, int& width) {
        (void)type;
        (void)width;
        return false;
    }
    // Dialog 312; true on OK with the values chosen.
    virtual bool RunArrayCopyDialog(ArrayCopyValues& values) {
        (void)values;
        return false;
    }
    // Dialog 375 (raster_commands.h); true on OK with the values chosen.
    virtual bool RunResizeAllDialog(ResizeAllValues& values) {
        (void)values;
        return false;
    }
    // Dialog 311 (raster_commands.h); true on OK with the values chosen.
    virtual bool RunRadiusCenterDialog(RadiusCenterValues& values) {
        (void)values;
        return false;
    }
    // The tool manager of a new document.
    virtual std::unique_ptr<DocumentTools> CreateTools(CSdrDoc& doc);
};

// Installs host (null: the defaults); the caller keeps ownership.
void InstallDocumentHost(DocumentHost* host);
DocumentHost& Host();

// The host's wait cursor for a scope.
class WaitCursor {
public:
    WaitCursor() { Host().BeginWaitCursor(); }
    ~WaitCursor() { Host().EndWaitCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

// The documents that are open, and the active one: the one the GUI made
// active, else the only open document; null when there is none.
CSdrDoc* GetActiveSdrDoc();
void SetActiveSdrDoc(CSdrDoc* doc);
int GetOpenDocumentCount();
// GetActiveSdrDoc as the layers below see it: the source the program
// installs with settings::SetActiveDocumentSource.
settings::ActiveDocument* ActiveDocumentSource();

}  // namespace tw::document
