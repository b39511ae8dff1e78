// CSdrView: the scrolling view of one drawing. It maps the sheet (document
// millimetres, y down, top-left corner at (0, 0), never flipped) onto its
// drawing area at a zoom factor, scrolls it, keeps a back buffer (a QImage
// of the drawing area) that the document draws into, forwards the mouse and
// a few keys to the document's tools, and offers the conversions tools use.
//
// Coordinates: a client point is a pixel of the drawing area (the viewport);
// a logical point is the client point plus the scroll position; the scroll
// area is m_dExtentX by m_dExtentY logical units.
#pragma once

#include <QAbstractScrollArea>
#include <QPointer>
#include <QImage>
#include <QRegion>
#include <QTimer>
#include <optional>
#include <vector>

#include "document/doc_services.h"
#include "document/tool_view.h"
#include "entities/draw_context.h"
#include "platform/ui/command.h"
#include "view/view_frame.h"
#include "view/view_print.h"

namespace tw::document {
class CSdrDoc;
}

namespace tw::view {

// Non-zero while a paint of any view (or a print) is under way: a paint
// that arrives meanwhile waits until it ends.
extern int g_bPainting;

// Frees the mouse from the clip a tool set on whichever view holds it.
void ReleaseViewCursorClip();

// The view's own commands.
inline constexpr int kCmdFitSheet = 33850;
inline constexpr int kCmdViewAll = 33851;
inline constexpr int kCmdZoomIn = 33852;
inline constexpr int kCmdZoomOut = 33853;
inline constexpr int kCmdScrollUp = 33010;  // 33010-33013: up, down, left, right
inline constexpr int kCmdCtrlLeft = 33020;  // 33020-33023: Ctrl+Left, Right, Up, Down
inline constexpr int kCmdEnter = 33024;
inline constexpr int kCmdTogglePreview = 34003;
inline constexpr int kCmdSelectViewArea = 33480;
inline constexpr int kCmdEditText = 33754;
inline constexpr int kCmdGuidelines = 33838;
inline constexpr int kCmdFilePrint = 57607;
inline constexpr int kCmdFilePrintDirect = 57608;
inline constexpr int kCmdFilePrintPreview = 57609;
// The move-and-resize command, which the view redraws around activation.
inline constexpr int kCmdMoveResize = 33389;

// The view is the ToolView the tool manager's events carry to the tools.
class CSdrView : public QAbstractScrollArea,
                 public document::DocumentView,
                 public CDrawView,
                 public document::ToolView,
                 public ui::CommandTarget,
                 public ViewWheelTarget {
    Q_OBJECT
public:
    explicit CSdrView(document::CSdrDoc& doc, QWidget* parent = nullptr);
    ~CSdrView() override;
    CSdrView(const CSdrView&) = delete;
    CSdrView& operator=(const CSdrView&) = delete;

    // The framework's calls.
    // Builds the scroll area and fits the sheet.
    void OnInitialUpdate();
    // How long a new view's window keeps its size before the next zoom
    // step is drawn unseen (WarmUp); negative: never (tests that count draws).
    static void SetWarmUpDelay(int ms);
    // activate: this view becomes (true) or stops being (false) the active view.
    void OnActivateView(bool activate, CSdrView* activated, CSdrView* deactivated);

    // DocumentView.
    void OnUpdate(document::DocumentView* sender, long hint, const void* object) override;
    void OnViewCommand(int id) override;
    void PlaceFrame() override;
    CDrawView* GetDrawView() override { return this; }
    document::ToolView* GetToolView() override { return this; }

    // ToolView.
    document::CSdrDoc* GetDocument() const override { return doc_; }
    const CDrawContext& GetDrawContext() const override { return m_dc; }
    // Fills ctx for dc (null: no device context) as the screen shows the
    // sheet now; the extents are set on the first call.
    void SetupDrawContext(gdi::Dc* dc, CDrawContext& ctx) override;
    document::ClientDc GetClientDc() override;
    void DocToLogical(const CDPoint& in, gdi::Point& out) const override { out = m_dc.DocToLogical(in); }
    void DocToLogicalPoints(int count, const CDPoint* in, gdi::Point* out) const override {
        m_dc.DocToLogicalPoints(count, in, out);
    }
    void LogicalToDoc(int x, int y, CDPoint& out) const override { out = m_dc.LogicalToDoc(x, y); }
    void LogicalToDots(int x, int y, CDPoint& out) const override { out = m_dc.LogicalToDots(x, y); }
    void DeviceToLogical(const gdi::Point& in, gdi::Point& out) const override;
    void LogicalToDevice(const gdi::Point& in, gdi::Point& out) const override;
    void DocToClient(const CDPoint& in, gdi::Point& out) const override;
    void ClientToDoc(const gdi::Point& in, CDPoint& out) const override;
    void ClientToDots(const gdi::Point& in, CDPoint& out) const override;
    void ClientToLogicalRect(gdi::Rect& rect) const override;
    void DocToClientRect(const CDRect& in, gdi::Rect& out) const override;
    void LengthToPixels(double length, int& out) const override { out = m_dc.DocToLogicalLength(length); }
    void LogicalToDocLength(int n, double& out) const override { out = m_dc.LogicalToDocLength(n); }
    gdi::Point ClientToScreen(const gdi::Point& client) const override;
    double GetZoom() const override { return m_dZoom; }
    void ZoomToRect(const CDPoint& p1, const CDPoint& p2) override;
    void CenterOnRect(const CDPoint& p1, const CDPoint& p2) override;
    void SaveRestoreZoom(int restore) override;
    int AutoScroll(gdi::Point& client) override;
    void ClipCursorToSheet() override;
    void ReleaseCursorClip() override;
    void WarpCursor(int x, int y, gdi::Point* screen) override;
    bool IsAltKeyDown() const override;

    unsigned GetKeyState() const override;
    void SetCursor(const document::ToolCursor& cursor) override;
    gdi::Dib CopyClientArea(const gdi::Rect& area) override;

    // CDrawView.
    int IsWholeSheetVisible() const override { return m_bWholeSheetVisible; }
    CDRect GetVisibleRect() const override { return m_rcVisible; }
    gdi::Point GetScrollPosition() const override;
    gdi::Size GetClientSize() const override;
    void SetZoom(double zoom) override { m_dZoom = zoom; }
    void GetCenter(double& x, double& y) const override {
        x = m_dCenterX;
        y = m_dCenterY;
    }
    void SetCenter(double x, double y) override {
        m_dCenterX = x;
        m_dCenterY = y;
    }
    int GetFitFlag() const override { return m_bWholeSheetVisible; }
    void SetFitFlag(int fit) override { m_bWholeSheetVisible = fit; }
    void GetExtent(double& x, double& y) const override {
        x = m_dExtentX;
        y = m_dExtentY;
    }
    void SetExtent(double x, double y) override {
        m_dExtentX = x;
        m_dExtentY = y;
    }

    // CommandTarget: the view's command map.
    // A print without the dialog (the print switch) counts as done only
    // when the page reached the printer.
    bool OnCommand(int id) override {
        warmUpOff_ = true;  // the user's own frames have come
        return id == kCmdFilePrintDirect ? OnFilePrint(false) : commands_.OnCommand(id);
    }
    bool OnUpdateCommand(ui::CmdUI& ui) override { return commands_.OnUpdateCommand(ui); }
    bool HasCommand(int id) const override { return commands_.HasCommand(id); }

    // ViewWheelTarget: the wheel scrolls as a scroll view's does (not with
    // Shift or Ctrl held); true when it was taken.
    bool OnMouseWheel(unsigned flags, int delta, const QPoint& screenPoint) override;

    // Zoom and scroll. UpdateScrollSizes: 1 when the scroll area was rebuilt
    // for the current zoom, 0 when the zoom was refused (sheet under 2 or
    // over 2147483647 pixels; the latter with message 50200).
    int UpdateScrollSizes();
    void ZoomAll();
    void OnViewZoomIn();
    void OnViewZoomOut();
    // dx, dy in pixels, clamped to the scroll range.
    void ScrollBy(int dx, int dy);
    // The visible document rectangle of ctx's view; 1 when the client area
    // holds the whole sheet.
    int GetVisibleDocRect(gdi::Dc* dc, const CDrawContext& ctx, CDRect& out) const;
    // The scroll area's total size as last set (0 by 0: no scroll bars).
    QSize TotalSize() const { return total_; }

    // The back buffer and its invalidation. Invalidate marks device pixels
    // for re-rendering (soon, or at Flush); Flush re-renders what is marked
    // and repaints it at once.
    const QImage& BackBuffer() const { return buffer_; }
    void Invalidate(const QRect& device);
    void InvalidateAll() { Invalidate(viewport()->rect()); }
    // now: the window is repainted before the call returns, else soon.
    void Flush(bool now = true);
    const QRegion& PendingRegion() const { return pending_; }
    // The device rectangle a hint invalidates, within the window (the whole
    // window for a hint that names no rectangle; empty when it is all outside).
    QRect HintRect(long hint, const void* object);

    // Printing (view_print.cpp). OnFilePrint: 57607 with the print dialog,
    // 57608 without; OnFilePrintPreview: 57609.
    // False when nothing was printed (cancelled, or no printer to draw on).
    bool OnFilePrint(bool withDialog);
    void OnFilePrintPreview();
    void OnEndPrintPreview();
    // One page on the printer; false when the printer cannot be painted on.
    bool PrintTo(QPrinter& printer);
    // The page on a printing device context: directly, or in raster bands
    // with the vectors over them.
    void OnDraw(gdi::Dc& dc);
    PageInput PrintPage() const;
    // The page turns as the drawing's paper does (page set-up's 横 or 縦),
    // whatever the printer set-up chose last.
    void ApplyPageOrientation(QPrinter& printer) const;

    // Commands with handlers of their own.
    void OnScroll(int id);
    void OnSelectViewArea();
    void OnEditText();
    void OnUpdateEditText(ui::CmdUI& ui);
    void OnViewGuidelines();
    void OnUpdateViewGuidelines(ui::CmdUI& ui);

    // Documented members.
    double m_dZoom = 1.0;
    CDrawContext m_dc;
    double m_dCenterX = 0.5;
    double m_dCenterY = 0.5;
    double m_dExtentX = 0.0;
    double m_dExtentY = 0.0;
    double m_dSavedZoom = 1.0;
    double m_dSavedCenterX = 0.5;
    double m_dSavedCenterY = 0.5;
    int m_bWholeSheetVisible = 0;
    CDRect m_rcVisible;

protected:
    bool viewportEvent(QEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void BuildCommands();
    void SetScrollSizes(QSize total);
    void UpdateBarRanges();
    void ScrollToPosition(int x, int y);
    // Re-renders the device rectangle: background, sheet frame, the
    // document, then the current tool's feedback, all clipped to it.
    void Render(const QRect& device);
    void ScheduleFlush();
    void SetupPrintContext(gdi::Dc& dc);
    void PrintVisibleRect();
    void DrawDirectOnPrinter(gdi::Dc& dc);
    void DrawBanded(gdi::Dc& dc);
    void ResizeBuffer();
    // The next zoom step's frame drawn once, unseen, before the first key
    // (its strokes' and glyphs' stamps, the pool threads' own memory):
    // the first zoom then costs what later ones do.
    void WarmUp();
    // Shifts the buffer's pixels by (dx, dy); what is uncovered keeps its old pixels.
    void MoveBuffer(int dx, int dy);
    void OnMouse(QEvent* event);
    // The cursor a move shows: the tool's, else the document's tool cursor.
    void OnSetCursor();
    // A client point as tools get it (inside the cursor clip while it is set).
    gdi::Point ToolPoint(const QPoint& p) const;
    void FinishZoom();
    void Zoom(double factor);
    // The drawing area as it is without scroll bars.
    QSize FitSize() const;

    document::CSdrDoc* doc_;
    ui::CommandMap commands_;
    QImage buffer_;
    // Where a render draws the entities while the raster is drawn into the buffer.
    QImage entityLayer_;  // over layerBits_, laid out as the buffer
    std::vector<QRgb> layerBits_;
    QTimer warmUp_;  // the window's size settled
    bool warmUpOff_ = false;
    QSize warmed_;  // the window size the warm-up drew for
    QRegion pending_;
    bool flushQueued_ = false;
    int clientDcs_ = 0;
    bool rendering_ = false;
    int batching_ = 0;  // scrolls and resizes inside a rebuild of the scroll area re-render once, after it
    QSize total_;
    std::optional<QRect> cursorClip_;
    std::optional<QPoint> warpedTo_;
};

}  // namespace tw::view
