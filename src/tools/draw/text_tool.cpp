/*
 * Turns three clicks or typed values into a text box and runs the text dialog from inside the
 * third click. OnPoint, OnTrack and OnValueEntered all fill m_pt, and m_nStep decides which corner
 * an input sets. While the dialog is open, its change notice reaches OnTextChanged through the
 * document. That copies the string into m_preview and repaints, and DrawFeedback then draws the
 * text at the size FitPreview finds. When the dialog closes, CreateText builds the element from
 * the same preview and the current text style, which FitPreview also writes to.
 */
#include "tools/draw/text_tool.h"

#include <QApplication>
#include <QLabel>
#include <cmath>
#include <memory>
#include <numbers>

#include "dialogs/text_dialogs.h"
#include "document/sdr_doc.h"
#include "document/undo_records.h"
#include "entities/draw_context.h"
#include "entities/font_table.h"
#include "entities/pen_palette.h"
#include "entities/text_layout.h"
#include "platform/gdi/dc.h"
#include "settings/text_style.h"
#include "settings/units.h"

namespace tw::tools {

namespace {

// Hint 33: the document rectangle, repainted before the views return.
constexpr long kHintRepaintRect = document::kHintRect | document::kHintRepaint;
// The label's Qt object name is this number written in decimal; OnTextChanged finds the label by
// it.
constexpr int kUnitLabel = 3095;

// Exact, without tolerance: it only catches points that coincide, such as a second click on the
// same snapped point.
bool Same(const CDPoint& a, const CDPoint& b) { return a.x == b.x && a.y == b.y; }

// Any step other than 1 or 2 gets the first text, step 3 included.
const char* StepText(int step, const char* first, const char* second, const char* third) {
    return step == 1 ? second : step == 2 ? third : first;
}

}  // namespace

// n is the baseline turned by a right angle at its full length, so t counts in baseline lengths.
// With start (0,0), end (10,0) and point (12,-4), n is (0,-10), t is 40/100 = 0.4 and the corner
// is (10,-4). A point at (12,3) gives t = -0.3, which is raised to 0 and returns end.
CDPoint ProjectHeightPoint(const CDPoint& end, const CDPoint& start, const CDPoint& point) {
    const CDPoint n{end.y - start.y, start.x - end.x};
    const double nn = n.x * n.x + n.y * n.y;
    // A baseline without length has no perpendicular, and the division below would be by zero.
    if (nn == 0) return end;
    double t = ((point.x - end.x) * n.x + (point.y - end.y) * n.y) / nn;
    if (t < 0) t = 0;
    return {end.x + t * n.x, end.y + t * n.y};
}

// The preview has no font table index of its own; CreateText assigns one to the copy it adds. The
// handler registered here is how the open dialog's notice gets back to this tool.
COpText::COpText() {
    m_preview.m_font = -1;
    m_preview.m_textWidth = 0;
    m_preview.m_height = 0;
    On(kCmdTextChanged, [this] { OnTextChanged(); });
}

COpText::~COpText() = default;

std::string COpText::GetStepCaption() const {
    return StepText(m_nStep, "開始位置を指定", "終了位置を指定", "高さを指定");
}

std::string COpText::GetStepPrompt() const {
    return StepText(m_nStep, "開始位置を指定してください。", "終了位置を指定してください。", "高さを指定してください。");
}

int COpText::Begin(document::CSdrDoc* doc, int commandId) {
    // The speckle filter would pick only small specks under the box.
    if (doc && doc->m_bPickFilter) doc->EndFilter();
    return VCZOperate::Begin(doc, commandId);
}

// OnPoint is still on the stack inside DoModal when this happens. The flag makes it treat the
// result as a cancel once the dialog loop returns, so no text is created for a tool that has
// ended.
void COpText::End() {
    if (m_pDlg) {
        m_bEnded = true;
        m_pDlg->done(dialogs::CDlgTextReplace::kCancel);
    }
    VCZOperate::End();
}

// The fourth corner completes the parallelogram: start (0,0), end (10,0) and corner (10,-4) give
// (0,-4). Repeating the start as fifth point lets the outline loop and the raster polygon close
// without a special case.
void COpText::CloseBox() {
    m_pt[4] = m_pt[0];
    m_pt[3] = m_pt[0] + m_pt[2] - m_pt[1];
}

void COpText::RepaintBox(const CDRect& box) {
    if (m_pDoc) m_pDoc->UpdateAllViews(nullptr, kHintRepaintRect, &box);
}

// Sets the height of the shared text style and of the preview, and returns it in logical units.
// lines must be at least 1, because the box height is divided by it.
int COpText::FitPreview(gdi::Dc& dc, const CDrawContext& view, int lines) {
    settings::TextStyle& style = settings::CurrentTextStyle();
    int h;
    // A fixed size ignores the box: the text may run past the baseline's end or the box's height.
    if (style.bFixedTextSize) {
        style.lfText.lfHeight = style.lfFontDlg.lfHeight;
        h = std::abs(style.lfText.lfHeight);
    } else {
        h = m_nHeightPx / lines;
        style.lfText.lfHeight = -h;
        gdi::Size size;
        m_preview.CalcExtentForHeight(dc, h, size);
        // Shrinks a text wider than the baseline, taking width as proportional to height. A 60
        // pixel box with 2 lines starts at 30; if that measures 400 wide on a 200 pixel baseline,
        // 30 * 200 / 400 + 0.5 is cut to 15.
        if (size.cx > m_nBaselinePx) {
            h = static_cast<int>(h * static_cast<double>(m_nBaselinePx) / size.cx + 0.5);
            style.lfText.lfHeight = -h;
        }
    }
    m_preview.m_height = view.LogicalToDocLength(h);
    return h;
}

// Draws in exclusive-or, so a second call with the same points takes the drawing off again. Step 1
// shows the baseline, step 2 the box, step 3 the box with the text in it.
int COpText::DrawFeedback(CDrawContext* ctx) {
    if (m_nStep <= 0 || !ctx || !m_pView) return 1;
    if (!Drawable(ctx)) return 1;
    gdi::Dc* dc = ctx->m_pDC;
    if (m_nStep == 1) {
        XorLine(dc, m_pt[0], m_pt[1]);
        return 1;
    }
    // OnTrack moves only the third corner, so the fourth is worked out anew for each drawing.
    CloseBox();
    for (int i = 0; i < 4; ++i) XorLine(dc, m_pt[i], m_pt[i + 1]);
    if (m_nStep < 3) return 1;

    m_preview.m_dir = UnitDirection(m_pt[0], m_pt[1]);
    m_preview.m_pos = m_pt[0];
    ApplyCurrentAttributes(&m_preview);
    const int lines = m_preview.CountLines();
    // Besides having nothing to draw, FitPreview would divide by zero.
    if (lines == 0) return 1;
    CDrawContext view;
    m_pView->SetupDrawContext(dc, view);
    FitPreview(*dc, view, lines);
    const gdi::Point at = view.DocToLogical(m_pt[0]);
    const CPenPalette& palette = GetPenPalette();
    const gdi::Pen previousPen = dc->SelectPen(palette.m_xorPen);
    const int previousRop = dc->SetROP2(gdi::R2_NOTXORPEN);
    const gdi::COLORREF previousColour = dc->SetTextColor(palette.Color(m_preview.m_color));
    DrawTextBlock(*dc, m_preview.m_text, at.x, at.y, m_preview.m_dir, -1, view.DocToLogicalLength(m_preview.m_height));
    dc->SetTextColor(previousColour);
    dc->SetROP2(previousRop);
    dc->SelectPen(previousPen);
    return 1;
}

int COpText::OnPoint(unsigned flags, gdi::Point, CDPoint* raw, CDPoint* snapped) {
    const CDPoint p = *snapped;
    if (m_nStep == 0) {
        // The rubber band starts at the click before the mouse moves.
        m_pt[0] = m_pt[1] = p;
        SetLastPoint(p);
        m_nStep = 1;
        return 1;
    }
    if (m_nStep == 1) {
        m_pt[1] = p;
        ApplyAngleStep(flags, m_pt[0], m_pt[1], nullptr);
        // A baseline without length has no direction, so the tool stays at step 1. The test comes
        // after the angle step because that may move the point.
        if (Same(m_pt[1], m_pt[0])) return 1;
        m_pt[2] = m_pt[1];
        SetLastPoint(m_pt[1]);
        m_nStep = 2;
        return 1;
    }
    // This also drops clicks that arrive at step 3, while the dialog is open.
    if (m_nStep != 2 || Same(p, m_pt[0]) || Same(p, m_pt[1])) return 1;
    settings::TextStyle& style = settings::CurrentTextStyle();
    // Kept in a local until the height is accepted, so a refused click leaves the box as it was.
    const CDPoint corner = ProjectHeightPoint(m_pt[1], m_pt[0], p);
    // Without a view both lengths stay 0, and only a fixed text size gets past the height test.
    int heightPx = 0, baselinePx = 0;
    if (m_pView) {
        m_pView->LengthToPixels(Distance(m_pt[0], m_pt[1]), baselinePx);
        m_pView->LengthToPixels(Distance(m_pt[1], corner), heightPx);
    }
    // A box without height would make a text of height 0.
    if (heightPx <= 0 && !style.bFixedTextSize) return 1;
    m_pt[2] = corner;
    SetLastPoint(raw ? *raw : p);
    CloseBox();
    m_nBaselinePx = baselinePx;
    m_nHeightPx = heightPx;

    const CDPoint& a = m_pt[1];
    const CDPoint& b = m_pt[0];
    // y is negated because it grows downwards, while lfEscapement counts counter-clockwise in
    // tenths of a degree; the factor is 1800 / pi. A baseline running straight down gives -pi/2,
    // raised to 3 pi/2, or about 2700.
    double angle = std::atan2(-(a.y - b.y), a.x - b.x);
    if (angle < 0) angle += 2 * std::numbers::pi;
    style.lfText.lfEscapement = static_cast<std::int32_t>(angle * 572.9577951308232);
    style.lfText.lfHeight = -m_nHeightPx;

    m_preview.m_text.clear();
    m_nStep = 3;
    m_bEnded = false;
    dialogs::CDlgTextReplace dialog(QApplication::activeWindow());
    m_pDlg = &dialog;
    dialog.m_strText = m_preview.m_text;
    document::CSdrDoc* doc = m_pDoc;
    dialog.m_onChanged = [doc] {
        if (doc) doc->OnCmdMsg(kCmdTextChanged, document::kCmdExecute);
    };
    ToggleFeedback();
    // Blocks until the dialog closes. OnTextChanged, DrawFeedback and End may all run from within
    // this call, so members can have changed when it returns.
    int result = dialog.DoModal();
    if (m_bEnded) result = dialogs::CDlgTextReplace::kCancel;
    // Back to step 0 before the repaint below, so that DrawFeedback no longer draws the box and
    // preview over the finished text.
    m_nStep = 0;
    CDRect box;
    BoundsOfPoints(4, m_pt, box);
    // box grows by the new text's bounds, so the repaint also covers a text that reaches outside
    // the box.
    if (result == dialogs::CDlgTextReplace::kInput) CreateText(0, &box);
    else if (result == dialogs::CDlgTextReplace::kReplace) CreateText(1, &box);
    else m_preview.m_text.clear();
    m_pDlg = nullptr;
    RepaintBox(box);
    return 1;
}

void COpText::OnTextChanged() {
    if (!m_pDlg) return;
    m_preview.m_text = m_pDlg->m_strText;
    if (m_pDlg->m_bFixed) {
        if (auto* unit = m_pDlg->findChild<QLabel*>(QString::number(kUnitLabel)))
            unit->setText(QString::fromLatin1(settings::UnitName(0)));
        // The dialog's size is a document length, while FitPreview reads a logical height from
        // lfFontDlg, so the view's scale is needed. Without a view or device context the earlier
        // height stays.
        if (m_pView) {
            document::ClientDc dc = m_pView->GetClientDc();
            if (dc) {
                CDrawContext ctx;
                m_pView->SetupDrawContext(dc.get(), ctx);
                settings::CurrentTextStyle().lfFontDlg.lfHeight = -std::abs(ctx.DocToLogicalLength(m_pDlg->m_dFixedSize));
            }
        }
    }
    CDRect box;
    BoundsOfPoints(4, m_pt, box);
    RepaintBox(box);
}

int COpText::CreateText(int replace, CDRect* box) {
    if (m_preview.m_text.empty()) return 1;
    if (!m_pDoc || !m_pView) return 0;
    settings::TextStyle& style = settings::CurrentTextStyle();
    // Owned here until AddElement, so the return for a missing device context frees it.
    auto text = std::make_unique<CElemText>(m_preview);
    text->m_font = GetDocFontTable().AddFont(style.lfText);
    ApplyCurrentAttributes(text.get());
    {
        document::ClientDc dc = m_pView->GetClientDc();
        if (!dc) return 0;
        CDrawContext ctx;
        m_pView->SetupDrawContext(dc.get(), ctx);
        // As the last preview drew it, whether or not a repaint showed it.
        m_preview.m_dir = UnitDirection(m_pt[0], m_pt[1]);
        // FitPreview divides by the line count, hence the least value of 1.
        FitPreview(*dc, ctx, std::max(1, m_preview.CountLines()));
        const gdi::LOGFONT previousFont = dc->SelectFont(style.lfText);
        gdi::Size size;
        m_preview.CalcExtent(&ctx, size);
        dc->SelectFont(previousFont);
        text->m_textWidth = ctx.LogicalToDocLength(size.cx);
        // A fixed size is taken from the style directly, which avoids the rounding to whole
        // logical units that a fitted height goes through.
        text->m_height = style.bFixedTextSize ? style.dFixedTextSize : ctx.LogicalToDocLength(std::abs(style.lfText.lfHeight));
    }
    text->m_pos = m_pt[0];
    text->m_dir = UnitDirection(m_pt[0], m_pt[1]);
    text->m_text = m_preview.m_text;
    m_pDoc->SetModifiedFlag();

    // The raster goes only once the text is in and the record of kind 28
    // holds the pick: a refused text or record leaves the image as it was.
    CRasterLayer* layer = replace ? m_pDoc->GetActiveLayer() : nullptr;
    document::TextFramePolygon frame;
    int kind = document::UNDO_ADD_ENTITY;
    if (layer) {
        CDPoint pixels[5];
        m_pDoc->PointsToPixels(5, m_pt, pixels);
        gPoint pts[5];
        for (int i = 0; i < 5; ++i) {
            pts[i] = {pixels[i].x, pixels[i].y};
            frame.points[i] = pixels[i];
        }
        frame.count = 5;
        layer->PickPolygon(5, pts, 0, 0);
        // With nothing picked under the box there is no raster to restore, and the plain add
        // record is enough.
        if (layer->HasSelection()) kind = document::UNDO_TEXT_RASTER;
    }
    CDRect bounds;
    // Taken before the element is handed over: AddElement may refuse it, and the pointer is not
    // used after that call.
    const bool hasBounds = text->GetBounds(bounds);
    CElemText* added = text.release();
    const int result = kind == document::UNDO_TEXT_RASTER ? AddElement(added, 0, kind, document::UndoArg(&frame))
                                                          : AddElement(added, 0, kind, 0);
    if (kind == document::UNDO_TEXT_RASTER) {
        const document::CUndoRecord* record = m_pDoc->m_undo.GetRecord();
        if (result > 0 && record && record->GetKind() == document::UNDO_TEXT_RASTER) layer->EraseSelection();
        else layer->DeselectAll();
    }
    if (result > 0 && hasBounds && box) box->Union(bounds);
    return result > 0 ? 1 : 0;
}

// The step is also the index of the corner that follows the mouse. Step 3 is shut out so that the
// box stays put under the open dialog.
int COpText::OnTrack(unsigned flags, gdi::Point mouse, CDPoint*, CDPoint* snapped) {
    if (m_nStep <= 0 || m_nStep >= 3) return 1;
    m_pt[m_nStep] = *snapped;
    if (m_nStep == 1) {
        ApplyAngleStep(flags, m_pt[0], m_pt[1], &mouse);
        return 1;
    }
    m_pt[2] = ProjectHeightPoint(m_pt[1], m_pt[0], m_pt[2]);
    if (m_pView) {
        gdi::Point at;
        m_pView->DocToClient(m_pt[2], at);
        // The cursor is pulled onto the perpendicular only when it is more than 5 pixels off in x
        // or y; smaller differences leave the mouse alone.
        if (std::abs(at.x - mouse.x) > 5 || std::abs(at.y - mouse.y) > 5) m_pView->WarpCursor(at.x, at.y, nullptr);
    }
    return 1;
}

int COpText::OnBackStep(unsigned, gdi::Point) {
    if (m_nStep <= 0) return 0;
    if (m_nStep == 1) {
        m_nStep = 0;
        return 1;
    }
    m_nStep = 1;
    // The cursor returns to the baseline's end, so tracking at step 1 resumes from the point being
    // changed.
    if (m_pView) {
        gdi::Point at;
        m_pView->DocToClient(m_pt[1], at);
        m_pView->WarpCursor(at.x, at.y, nullptr);
    }
    return 1;
}

// Typed input is turned into a click and passed to OnPoint, so the checks there hold for both.
// Steps 0 and 1 read a point, step 2 a height.
int COpText::OnValueEntered() {
    if (m_nStep <= 1) {
        CDPoint p;
        if (const int code = ReadPointInput(&p)) {
            ShowInputError(code);
            return 0;
        }
        CDPoint raw = p, snapped = p;
        OnPoint(0, {0, 0}, &raw, &snapped);
    } else if (m_nStep == 2) {
        double height = 0;
        if (const int code = ReadValueInput(&height, 0)) {
            ShowInputError(code);
            return 0;
        }
        if (height == 0) return 1;
        const CDPoint& a = m_pt[1];
        const CDPoint& b = m_pt[0];
        // For a baseline from (0,0) to (10,0), u is (0,1) and a height of 4 gives (10,-4), on the
        // box's upper side. A negative height lands on the other side, where ProjectHeightPoint
        // reduces it to zero.
        const CDPoint u = UnitVector({-(a.y - b.y), a.x - b.x});
        CDPoint raw = a - u * height, snapped = raw;
        OnPoint(0, {0, 0}, &raw, &snapped);
    }
    RefreshPrompt(1);
    return 1;
}

}  // namespace tw::tools
