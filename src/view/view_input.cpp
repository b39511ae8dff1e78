// The view's input and commands: mouse events to the tools, the cursor,
// the wheel, activation, and the command handlers of its own (zoom, scroll,
// keys for the tools, the raster pick of the visible area, text editing,
// guideline display).
#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>
#include <cstdlib>

#include "dialogs/text_edit_dialog.h"
#include "document/sdr_doc.h"
#include "document/undo_records.h"
#include "entities/elem_text.h"
#include "entities/font_table.h"
#include "platform/qt/qt_dc.h"
#include "settings/text_style.h"
#include "tools/tool_services.h"
#include "view/cursors.h"
#include "view/sdr_view.h"

namespace tw::view {

namespace {

using document::MK_CONTROL;
using document::MK_LBUTTON;
using document::MK_MBUTTON;
using document::MK_RBUTTON;
using document::MK_SHIFT;

// Compared with the current command in OnUpdateViewGuidelines, where it keeps the guideline item
// checked; BuildCommands binds no handler to it.
constexpr int kCmdShowGuidelines = 33660;

// Packs Qt's buttons and modifiers into the MK_* bits the tools read: left button with Shift gives
// MK_LBUTTON | MK_SHIFT. Alt has no bit here; IsAltKeyDown asks for it. On a release Qt has
// already taken the released button out of buttons(), so its bit is clear then.
unsigned KeyFlags(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers) {
    unsigned f = 0;
    if (buttons & Qt::LeftButton) f |= MK_LBUTTON;
    if (buttons & Qt::RightButton) f |= MK_RBUTTON;
    if (modifiers & Qt::ShiftModifier) f |= MK_SHIFT;
    if (modifiers & Qt::ControlModifier) f |= MK_CONTROL;
    if (buttons & Qt::MiddleButton) f |= MK_MBUTTON;
    return f;
}

// The view whose tool set the cursor clip.
QPointer<CSdrView>& ClipOwner() {
    // One owner for all views. QPointer turns null when the view is destroyed, so a closed view is
    // not called.
    static QPointer<CSdrView> owner;
    return owner;
}

}  // namespace

// Releases the clip whichever view holds it; without an owner nothing happens.
void ReleaseViewCursorClip() {
    if (CSdrView* view = ClipOwner()) view->ReleaseCursorClip();
}

namespace {
ViewHooks DefaultViewHooks() {
    ViewHooks hooks;
    hooks.selectRasterInRect = [](document::CSdrDoc& doc, const CDPoint& first, const CDPoint& second) {
        doc.SelectRasterInRect(first, second);
    };
    return hooks;
}
}  // namespace

ViewHooks& GetViewHooks() {
    // Made at the first call and handed out by reference, so assigning a member replaces that hook
    // for all later callers. ResetViewHooks assigns into this same object, which keeps references
    // taken earlier valid.
    static ViewHooks hooks = DefaultViewHooks();
    return hooks;
}

void ResetViewHooks() { GetViewHooks() = DefaultViewHooks(); }

void CSdrView::BuildCommands() {
    ui::CommandMap& m = commands_;
    m.On(kCmdFitSheet, [this] { ZoomAll(); });
    m.On(kCmdViewAll, [this] { ZoomAll(); });
    m.On(kCmdZoomIn, [this] { OnViewZoomIn(); });
    m.On(kCmdZoomOut, [this] { OnViewZoomOut(); });
    m.OnUpdateRange(kCmdViewAll, kCmdZoomOut, [](ui::CmdUI& ui) { ui.Enable(true); });
    // The four scroll ids, and below the four Ctrl+arrow ids, must stay consecutive: each range is
    // its first id + 3, and the handler gets the id to tell the direction.
    m.OnRange(kCmdScrollUp, kCmdScrollUp + 3, [this](int id) { OnScroll(id); });
    m.OnRange(kCmdCtrlLeft, kCmdCtrlLeft + 3, [this](int id) { doc_->Tools().OnCtrlArrow(id); });
    m.On(kCmdEnter, [this] { doc_->Tools().OnEnter(this); });
    m.On(kCmdTogglePreview, [this] {
        // Ignored while move-and-resize is the current command.
        if (doc_->Tools().GetCurCommandId() == kCmdMoveResize) return;
        // The DC is held through the toggle. While it lives, Render puts its regions back in
        // pending_, and releasing it updates the viewport so the drawn feedback shows.
        document::ClientDc dc = GetClientDc();
        doc_->Tools().TogglePreview(dc.get(), this);
    });
    m.On(kCmdSelectViewArea, [this] { OnSelectViewArea(); });
    m.On(kCmdEditText, [this] { OnEditText(); });
    m.OnUpdate(kCmdEditText, [this](ui::CmdUI& ui) { OnUpdateEditText(ui); });
    m.On(kCmdGuidelines, [this] { OnViewGuidelines(); });
    m.OnUpdate(kCmdGuidelines, [this](ui::CmdUI& ui) { OnUpdateViewGuidelines(ui); });
    m.On(kCmdFilePrint, [this] { OnFilePrint(true); });
    m.On(kCmdFilePrintDirect, [this] { OnFilePrint(false); });
    m.On(kCmdFilePrintPreview, [this] { OnFilePrintPreview(); });
    m.OnUpdateRange(kCmdFilePrint, kCmdFilePrintPreview, [](ui::CmdUI& ui) { ui.Enable(true); });
}

void CSdrView::OnInitialUpdate() {
    UpdateScrollSizes();
    ZoomAll();
}

void CSdrView::OnViewCommand(int id) { commands_.OnCommand(id); }

void CSdrView::PlaceFrame() {
    // Climbs the parents, since the frame need not be the direct one, and stops at the nearest
    // ViewFrame. Without one nothing is placed.
    for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
        if (auto* frame = dynamic_cast<ViewFrame*>(w)) {
            frame->PlaceNewWindow(0);
            return;
        }
    }
}

void CSdrView::OnActivateView(bool activate, CSdrView* activated, CSdrView* deactivated) {
    document::DocumentTools& tools = doc_->Tools();
    if (activate) {
        document::Host().RefillLayerPicker();
        // The idle prompt is only a fallback: it is written when the tools report that they
        // refreshed no prompt of their own.
        if (!tools.RefreshPrompt(0)) {
            if (tools::CommandLine* bar = tools::GetCommandLineBar()) bar->UpdatePrompt(0);
            tools::GetToolHost().ShowStatusText("ﾚﾃﾞｨ");
        }
    }
    if (tools.GetCurCommandId() != 0) tools.OnViewActivate(activate ? 5 : 0);
    if (tools.GetCurCommandId() == kCmdMoveResize) {
        // With move-and-resize current, both the view left and the view entered are redrawn whole,
        // at once rather than through the queue. Either may be null.
        for (CSdrView* view : {deactivated, activated}) {
            if (!view) continue;
            view->InvalidateAll();
            view->Flush(true);
        }
    }
}

// --- mouse and cursor

gdi::Point CSdrView::ToolPoint(const QPoint& p) const {
    // Keeps the points given to tools inside the clip, if one is set. When sheet and window do not
    // meet, the clip is QRect(), with right (-1) below left (0); std::clamp needs low <= high, so
    // max raises the upper bound and the point becomes (0, 0).
    if (!cursorClip_) return {p.x(), p.y()};
    const QRect& c = *cursorClip_;
    return {std::clamp(p.x(), c.left(), std::max(c.left(), c.right())),
            std::clamp(p.y(), c.top(), std::max(c.top(), c.bottom()))};
}

void CSdrView::OnMouse(QEvent* event) {
    auto* e = static_cast<QMouseEvent*>(event);
    const QPoint at = e->position().toPoint();
    const unsigned flags = KeyFlags(e->buttons(), e->modifiers());
    const gdi::Point p = ToolPoint(at);
    document::DocumentTools& tools = doc_->Tools();
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        if (e->button() == Qt::LeftButton) tools.OnLButtonDown(flags, p, this);
        else if (e->button() == Qt::RightButton) tools.OnRButtonDown(flags, p, this);
        break;
    case QEvent::MouseButtonRelease:
        if (e->button() == Qt::LeftButton) tools.OnLButtonUp(flags, p, this);
        else if (e->button() == Qt::RightButton) tools.OnRButtonUp(flags, p, this);
        break;
    case QEvent::MouseButtonDblClick:
        if (e->button() == Qt::LeftButton) tools.OnLButtonDblClk(flags, p, this);
        break;
    case QEvent::MouseMove: {
        // The move that putting the pointer somewhere causes is not the user's.
        const bool warped = warpedTo_ && *warpedTo_ == at;
        // Cleared by the first move after a warp, matching or not, so one warp swallows at most
        // one move and later moves to that point reach the tool.
        warpedTo_.reset();
        if (warped) return;
        tools.OnMouseMove(flags, p, this);
        // After the tool has handled the move, so the cursor fits its new state.
        OnSetCursor();
        break;
    }
    default: break;
    }
}

void CSdrView::OnSetCursor() {
    SetCursorTarget(viewport());
    // The first taker wins: the current tool, then the document's cursor, and only when both
    // decline is the tool cursor cleared.
    if (doc_->Tools().OnSetCursor(this, document::HTCLIENT)) return;
    if (doc_->ApplyCursor()) return;
    ClearToolCursor();
}

void CSdrView::ClipCursorToSheet() {
    const gdi::Point scroll = GetScrollPosition();
    const gdi::Rect& s = m_dc.m_rcSheet;
    // From logical to window coordinates: a sheet from 0 to 3000 at scroll 500 spans -500 to 2500,
    // and in a window 800 wide the clip keeps 0 to 799.
    const QRect sheet(QPoint(s.left - scroll.x, s.top - scroll.y), QPoint(s.right - scroll.x, s.bottom - scroll.y));
    cursorClip_ = sheet & viewport()->rect();
    // The former owner is released before this view is entered, because ReleaseCursorClip empties
    // the shared owner when it belongs to the view being released.
    if (ClipOwner() && ClipOwner() != this) ClipOwner()->ReleaseCursorClip();
    ClipOwner() = this;
}

void CSdrView::ReleaseCursorClip() {
    cursorClip_.reset();
    // A view that no longer owns the clip must leave the new owner's entry alone.
    if (ClipOwner() == this) ClipOwner() = nullptr;
}

void CSdrView::WarpCursor(int x, int y, gdi::Point* screen) {
    QPoint global;
    // Remembered only if the pointer really moved; otherwise OnMouse would wait for a move that
    // never comes. The screen pointer may be null.
    if (MovePointer(viewport(), x, y, &global)) warpedTo_ = QPoint(x, y);
    if (screen) *screen = {global.x(), global.y()};
}

gdi::Dib CSdrView::CopyClientArea(const gdi::Rect& area) {
    const int w = area.right - area.left, h = area.bottom - area.top;
    if (w <= 0 || h <= 0) return {};
    QImage shown = viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    gdi::Dib dib = gdi::Dib::Make(w, -h, 32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const QPoint at(area.left + x, area.top + y);
            // Parts of the area outside the window come out white.
            const QRgb c = shown.valid(at) ? shown.pixel(at) : qRgb(255, 255, 255);
            dib.SetPixel(x, y, gdi::RGB(qRed(c), qGreen(c), qBlue(c)));
        }
    return dib;
}

bool CSdrView::IsAltKeyDown() const { return QGuiApplication::queryKeyboardModifiers() & Qt::AltModifier; }

unsigned CSdrView::GetKeyState() const {
    // No button bits here, only Shift and Ctrl as they are at the moment of the call.
    return KeyFlags(Qt::NoButton, QGuiApplication::queryKeyboardModifiers());
}

void CSdrView::SetCursor(const document::ToolCursor& cursor) {
    // kNone leaves the present cursor as it is.
    if (cursor.kind == document::ToolCursor::kNone) return;
    SetCursorTarget(viewport());
    ApplyToolCursor(cursor);
}

bool CSdrView::OnMouseWheel(unsigned flags, int delta, const QPoint& screenPoint) {
    (void)screenPoint;
    // False makes wheelEvent ignore the event, so Qt can offer it to the parent.
    if (flags & (MK_SHIFT | MK_CONTROL)) return false;
    QScrollBar* v = verticalScrollBar();
    QScrollBar* h = horizontalScrollBar();
    // The wheel scrolls vertically when there is a vertical range, else horizontally; with
    // neither, the event is declined.
    const bool vertical = v->maximum() > v->minimum();
    if (!vertical && h->maximum() <= h->minimum()) return false;
    // Lines of a hundredth of the area, at most a page (a tenth) per notch.
    const int total = vertical ? total_.height() : total_.width();
    const int line = std::max(1, total / 100), page = std::max(1, total / 10);
    // One notch is 120 and a positive delta scrolls back. With a total of 5000, line is 50 and
    // page 500: delta 120 at 3 lines gives -3 * 50 = -150, while 20 lines would give -1000 and are
    // held to -500.
    const int lines = -delta * QApplication::wheelScrollLines() / 120;
    const int step = std::clamp(lines * line, -page, page);
    if (vertical) ScrollBy(0, step);
    else ScrollBy(step, 0);
    return true;
}

void CSdrView::wheelEvent(QWheelEvent* event) {
    // Falls back to the horizontal angle when the vertical one is 0.
    const int delta = event->angleDelta().y() ? event->angleDelta().y() : event->angleDelta().x();
    if (OnMouseWheel(KeyFlags(event->buttons(), event->modifiers()), delta, event->globalPosition().toPoint()))
        event->accept();
    else
        event->ignore();
}

void CSdrView::keyPressEvent(QKeyEvent* event) {
    // The view's keys are commands (accelerators); the scroll area's own
    // key scrolling stays off.
    event->ignore();
}

// --- commands

void CSdrView::OnSelectViewArea() {
    CDPoint first, second;
    ClientToDots({0, 0}, first);
    ClientToDots({viewport()->width(), viewport()->height()}, second);
    if (GetViewHooks().selectRasterInRect) GetViewHooks().selectRasterInRect(*doc_, first, second);
}

void CSdrView::OnUpdateEditText(ui::CmdUI& ui) {
    const CElemSelection& s = doc_->m_selection;
    // Only for a selection made up wholly of texts: 3 selected with 2 texts stays disabled.
    ui.Enable(s.m_total > 0 && s.m_total == s.m_texts);
    ui.SetCheck(doc_->GetCurCommandId() == kCmdEditText ? 1 : 0);
}

void CSdrView::OnEditText() {
    CElemList& list = doc_->m_elemList;
    const CElemSelection& selection = doc_->m_selection;
    std::vector<int> indices;
    std::vector<CElemText*> texts;
    for (unsigned i : selection.m_indices) {
        // Indices past the end of the list are skipped. The undo record gets every remaining
        // selected index, while only the texts among them are edited.
        if (static_cast<int>(i) >= list.GetCount()) continue;
        indices.push_back(static_cast<int>(i));
        CElement* e = list.GetAt(static_cast<int>(i));
        if (e && e->GetType() == ELEM_TEXT) texts.push_back(static_cast<CElemText*>(e));
    }
    if (texts.empty()) return;
    const bool single = selection.m_total == 1;

    // Fonts are measured as the screen shows them.
    QImage scratch(1, 1, QImage::Format_RGB32);
    qtgdi::QtDc dc(scratch);
    CDrawContext ctx;
    SetupDrawContext(&dc, ctx);
    CElemText& first = *texts.front();
    const int height = ctx.DocToLogicalLength(first.m_height);
    dialogs::TextEditValues values;
    // The dialog starts with the first text's font, even when several are selected.
    GetDocFontTable().GetLogFont(first.m_font, height, first.m_dir.x, first.m_dir.y, values.font);
    if (single) values.text = first.m_text;
    // Any result but 1 leaves before the document is marked or changed.
    if (dialogs::RunTextEditDialog(this, values) != 1) return;

    doc_->SetModifiedFlag();
    // The record keeps the texts as they were.
    if (!doc_->m_undo.BeginUndo(document::UNDO_TEXT_EDIT, document::UndoArg(indices.data()),
                                static_cast<int>(indices.size())))
        return;
    // Closed before the loop below, which must not run earlier or the record would hold the new
    // texts.
    doc_->m_undo.EndUndo(1);
    for (CElemText* text : texts) {
        // With several selected, each keeps its own wording and takes only the font and height.
        if (single) text->m_text = values.text;
        gdi::LOGFONT lf = values.font;
        const settings::TextStyle& style = settings::CurrentTextStyle();
        if (style.bFixedTextSize) lf.lfHeight = ctx.DocToLogicalLength(style.dFixedTextSize);
        text->m_font = GetDocFontTable().AddFont(lf);
        // A fixed size is stored directly, not converted back from the whole-number font height,
        // which would bring in rounding. Otherwise the height comes from lfHeight, whose sign is
        // dropped because a LOGFONT height may be negative.
        text->m_height = style.bFixedTextSize ? style.dFixedTextSize : ctx.LogicalToDocLength(std::abs(lf.lfHeight));
        gdi::Size size;
        // Measured last, once wording, font and height are new, so the stored width matches them.
        text->CalcExtent(&ctx, size);
        text->m_textWidth = ctx.LogicalToDocLength(size.cx);
    }
    // Follows the loop because the texts' extents have changed, and precedes the redraw of all
    // views.
    doc_->Tools().SyncTrackerWithSelection();
    doc_->UpdateAllViews(nullptr);
}

void CSdrView::OnViewGuidelines() {
    // The display flag cannot be switched while a guideline command runs.
    if (doc_->Tools().IsGuidelineCommand()) return;
    CElemList& list = doc_->m_elemList;
    list.SetShowGuideline(list.GetShowGuideline() ? 0 : 1);
    doc_->UpdateAllViews(nullptr);
}

void CSdrView::OnUpdateViewGuidelines(ui::CmdUI& ui) {
    const CElemList& list = doc_->m_elemList;
    if (list.GetGuidelineCount() > 0) {
        ui.Enable(true);
        // The || binds before the ?:, so either the running command or the display flag checks the
        // item.
        ui.SetCheck(doc_->GetCurCommandId() == kCmdShowGuidelines || list.GetShowGuideline() ? 1 : 0);
    } else {
        // Without guidelines the item is greyed and unchecked, even if the display flag is on.
        ui.Enable(false);
        ui.SetCheck(0);
    }
}

}  // namespace tw::view
