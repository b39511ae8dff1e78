#include "tools/edit/erase_tool.h"

#include <QApplication>
#include <QStyleHints>
#include <QTimer>
#include <cmath>

#include "document/raster_layer.h"
#include "document/sdr_doc.h"
#include "document/undo_records.h"
#include "entities/draw_context.h"
#include "entities/pen_palette.h"
#include "entities/rop_draw.h"
#include "platform/rasterkit/rasterkit.h"
#include "tools/manager_services.h"

namespace tw::tools {

namespace {

constexpr int kCmdObjectSelect = 33451;
constexpr int kCmdEndTemporary = 33101;
constexpr int kCmdDxfAdd = 33613;
constexpr unsigned kLeftButton = 1;  // MK_LBUTTON

gPoint G(int x, int y) { return {static_cast<double>(x), static_cast<double>(y)}; }

}  // namespace

PendingClick& PendingClick::Get() {
    static PendingClick click;
    return click;
}

void PendingClick::Start() {
    pending_ = true;
    const int mine = ++generation_;
    const int interval = QGuiApplication::styleHints() ? QGuiApplication::styleHints()->mouseDoubleClickInterval() : 400;
    // A later press or a release starts a new generation: an old timer then does nothing.
    QTimer::singleShot(interval / 2, [this, mine] {
        if (mine == generation_) pending_ = false;
    });
}

void PendingClick::Kill() {
    pending_ = false;
    ++generation_;
}

namespace erase_testing {
void ResetPendingClick() { PendingClick::Get().Kill(); }
}  // namespace erase_testing

COpErase::COpErase() : m_editor(std::make_unique<dialogs::CDlgBitmapEraser>()) {
    m_hGC = rastAllocGC();
    if (m_hGC) rastSetGCLineWidth(m_hGC, 1);
    m_editor->m_hGC = m_hGC;
}

COpErase::~COpErase() {
    KeepEditorPlace();
    // A drawing that closes may have lost its views already: the frame is
    // erased by End, never here.
    m_editor->m_pView = nullptr;
    m_editor.reset();
    if (m_hGC) rastFreeGC(m_hGC);
}

void COpErase::KeepEditorPlace() {
    // The next use of the tool in this drawing opens the same area.
    if (!m_pDoc) return;
    m_pDoc->m_nEraserState = m_editor->m_nAreaKind;
    m_editor->GetCenter(m_pDoc->m_dEraserX, m_pDoc->m_dEraserY);
}

void COpErase::End() {
    KeepEditorPlace();
    m_editor->DrawViewFrame();
    m_editor->m_pView = nullptr;
    m_editor->hide();
    VCZOperate::End();
}

int COpErase::Begin(document::CSdrDoc* doc, int commandId) {
    VCZOperate::Begin(doc, commandId);
    if (!doc) return 1;
    doc->ClearSelection(0);
    dialogs::CDlgBitmapEraser& e = *m_editor;
    e.m_pDoc = doc;
    e.m_nEraserSize = static_cast<unsigned>(doc->m_nEraserWidth);
    e.m_nPenWidth = static_cast<unsigned>(doc->m_nEraserMode);
    for (document::DocumentView* v : doc->GetViews())
        if (ToolView* tv = v ? v->GetToolView() : nullptr) {
            e.m_pView = tv;
            break;
        }
    if (!e.m_pView) e.m_pView = m_pView;
    // The frame is drawn on the editor's view before any mouse input there:
    // the view's next drawing draws it again, as after a stroke, or the
    // tool's end would draw it anew over a view that no longer shows it.
    if (!m_pView) m_pView = e.m_pView;
    e.m_bFrameRedraw = 1;
    e.m_nAreaKind = doc->m_nEraserState;
    doc->UpdateAllViews(nullptr);
    if (CRasterLayer* layer = doc->GetActiveLayer()) e.m_hImage = layer->m_hCurrent;
    CDPoint extent;
    doc->GetRasterExtent(extent);
    e.m_nImageWidth = static_cast<int>(extent.x * doc->m_dDpiX / 25.4);
    e.m_nImageHeight = static_cast<int>(extent.y * doc->m_dDpiY / 25.4);
    e.SetCenter(doc->m_dEraserX, doc->m_dEraserY);
    e.LoadBits();
    e.m_onClose = [doc] {
        const int current = doc->Tools().GetCurCommandId();
        GetManagerHost().PostCommand(current == kCmdDxfAdd ? kCmdObjectSelect : kCmdEndTemporary);
    };
    e.show();
    e.DrawViewFrame();
    e.InitScroll();
    return 1;
}

int COpErase::DrawFeedback(CDrawContext* ctx) {
    dialogs::CDlgBitmapEraser& e = *m_editor;
    if (!Drawable(ctx) || !e.m_pView || e.m_pView != m_pView) return 1;
    if (auto* view = dynamic_cast<ToolView*>(ctx->m_pView); view && view != e.m_pView) return 1;
    // Every drawing of the view draws the frame, not only the next one
    // after a change: a zoom, a scroll or another change drawn while the
    // editor is open wiped it, and its end then drew it anew and left it.
    // The toggles around the base class's inputs come in pairs, and the end
    // takes the frame away before the last one.
    e.m_bFrameRedraw = 0;
    e.DrawViewFrame(ctx->m_pDC);
    return 1;
}

int COpErase::OnLButtonDown(unsigned, gdi::Point mouse, ToolView* view) {
    m_pView = view;
    if (!m_editor->m_pView) m_editor->m_pView = view;
    PendingClick::Get().Start();
    m_bStroke = 1;
    m_points.push_back(mouse);
    return 1;
}

int COpErase::OnHover(unsigned flags, gdi::Point mouse, ToolView* view) {
    if (!(flags & kLeftButton) || !m_bStroke || m_points.empty()) return 0;
    if (!view || !m_pDoc) return 0;
    CRasterLayer* layer = m_pDoc->GetActiveLayer();
    const double dpi = layer && layer->m_hCurrent && layer->m_hCurrent->columnDpi > 0 ? layer->m_hCurrent->columnDpi : m_pDoc->m_dDpiX;
    int width = 1;
    view->LengthToPixels(m_pDoc->m_nEraserWidth * 25.4 / dpi, width);
    const CPenPalette& palette = GetPenPalette();
    // The stroke looks erased before the raster changes: a pen of the view's background.
    const gdi::Pen pen{gdi::PS_GEOMETRIC | gdi::PS_SOLID | gdi::PS_ENDCAP_SQUARE | gdi::PS_JOIN_ROUND, width,
                       palette.m_background};
    if (document::ClientDc dc = view->GetClientDc()) {
        gdi::Point a, b;
        view->DeviceToLogical(m_points.back(), a);
        view->DeviceToLogical(mouse, b);
        DrawLineRop(*dc, a.x, a.y, b.x, b.y, gdi::R2_COPYPEN, pen);
    }
    m_points.push_back(mouse);
    return 1;
}

int COpErase::OnLButtonUp(unsigned, gdi::Point, ToolView*) {
    PendingClick& click = PendingClick::Get();
    if (!m_bStroke) {
        click.Kill();
        return 0;
    }
    if (click.Pending()) {
        // A click, or the first click of a double click: nothing is erased.
        click.Kill();
        if (m_points.size() > 1 && m_pDoc) {
            m_editor->m_bFrameRedraw = 1;
            m_pDoc->UpdateAllViews(nullptr);
        }
        m_points.clear();
    } else {
        document::WaitCursor wait;
        EraseStroke();
        m_editor->m_bFrameRedraw = 1;
        if (m_pDoc) m_pDoc->UpdateAllViews(nullptr);
    }
    m_bStroke = 0;
    return 1;
}

void COpErase::EraseStroke() {
    document::CSdrDoc* doc = m_pDoc;
    CRasterLayer* layer = doc ? doc->GetActiveLayer() : nullptr;
    if (!layer || !m_pView || m_points.empty()) {
        m_points.clear();
        return;
    }
    doc->SetModifiedFlag();
    const int w = std::max(1, doc->m_nEraserWidth);
    const int h1 = (w - 1) / 2, h2 = h1 + (w - 1) % 2;
    std::vector<gdi::Point> px;
    px.reserve(m_points.size());
    for (const gdi::Point& c : m_points) {
        CDPoint mm;
        m_pView->ClientToDoc(c, mm);
        const CDPoint d = doc->MmToDots(mm);
        px.push_back({static_cast<int>(std::lround(d.x)), static_cast<int>(std::lround(d.y))});
    }
    m_points.clear();
    if (px.size() == 1) {
        const gdi::Point p = px.front();
        layer->PickWindow(G(p.x - h1, p.y - h1), G(p.x + h2, p.y + h2), 0);
    } else {
        for (std::size_t i = 1; i < px.size(); ++i) {
            const gdi::Point prev = px[i - 1], next = px[i];
            // A: the end with the smaller y; B the other (the previous point on a level segment).
            const gdi::Point a = next.y < prev.y ? next : prev.y < next.y ? prev : next;
            const gdi::Point b = next.y < prev.y ? prev : prev.y < next.y ? next : prev;
            gPoint v[6];
            if (b.x > a.x) {
                v[0] = G(b.x - h1, b.y + h1), v[1] = G(b.x + h2, b.y + h1), v[2] = G(b.x + h2, b.y - h2);
                v[3] = G(a.x + h2, a.y - h2), v[4] = G(a.x - h1, a.y - h2), v[5] = G(a.x - h1, a.y + h1);
            } else {
                v[0] = G(b.x - h1, b.y + h1), v[1] = G(b.x + h2, b.y + h1), v[2] = G(a.x + h2, a.y + h1);
                v[3] = G(a.x + h2, a.y - h2), v[4] = G(a.x - h1, a.y - h2), v[5] = G(b.x - h1, b.y - h2);
            }
            layer->PickPolygon(6, v, 0, 0);
        }
    }
    layer->UpdateSelectionFlag();
    if (layer->HasSelection()) {
        // The erase goes on even when the record cannot open.
        const int opened = doc->m_undo.BeginUndo(document::UNDO_ERASE, 0, 1);
        layer->EraseSelection();
        if (opened) doc->m_undo.EndUndo(1);
        layer->UpdateSelectionFlag();
    }
    m_editor->LoadBits();
    m_editor->RedrawBits();
}

int COpErase::OnLButtonDblClk(unsigned, gdi::Point mouse, ToolView* view) {
    m_pView = view;
    m_points.clear();
    m_bStroke = 0;
    if (!m_pDoc || !view) return 1;
    dialogs::CDlgBitmapEraser& e = *m_editor;
    CDPoint mm;
    view->ClientToDoc(mouse, mm);
    const CDPoint d = m_pDoc->MmToDots(mm);
    e.DrawViewFrame();
    e.m_pView = view;
    e.SetCenter(d.x, d.y);
    e.LoadBits();
    e.RedrawBits();
    e.UpdateScrollPos(3);
    e.DrawViewFrame();
    return 1;
}

}  // namespace tw::tools
