// The tool base: step protocol, feedback, prompts, adding entities, the XOR
// outlines and the picks. Snapping and typed input are in snapping.cpp.
#include "tools/operate.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

#include "document/sdr_doc.h"
#include "document/undo_records.h"
#include "entities/draw_context.h"
#include "entities/elem_basic.h"
#include "entities/elem_ellipse.h"
#include "entities/elem_fill.h"
#include "entities/elem_guide.h"
#include "entities/elem_poly.h"
#include "entities/pen_palette.h"
#include "entities/pick_tolerance.h"
#include "entities/rop_draw.h"
#include "geometry/angle_snap.h"
#include "settings/settings.h"
#include "settings/units.h"
#include "tools/tool_services.h"

namespace tw::tools {

// Runs the input cycle the tools share: a mouse or typed event erases the feedback, lets a virtual
// hook change the tool's state, draws the feedback again and refreshes the prompts. The hooks read
// the points that ComputeSnapPoint leaves in m_ptRaw and m_ptSnap, and m_nStep decides whether a
// mouse move hovers or tracks. Because the outlines are XOR drawings, state that shapes them has
// to change between the two ToggleFeedback calls, or the old outline stays on the view. Finished
// entities go into the document's list inside an undo record, followed by a view update. The pick
// tolerance and the display unit are shared settings, not members of a tool.
int g_bSurveyUnitOverride = 0;
// Meaningful while g_bSurveyUnitOverride is 1; OnOptionChange writes it when the switch begins and
// reads it when the switch ends.
int g_nSavedUnit = 0;

namespace operate_testing {
// Clears the switch without putting g_nSavedUnit back into the settings, so the current unit stays
// as it is.
void ResetModuleState() {
    g_bSurveyUnitOverride = 0;
    g_nSavedUnit = 0;
    XMarkHalfSize() = 3;
}
}  // namespace operate_testing

namespace {

// Hints of the entity insertions: repaint at once the entity's area (50) or
// the rectangle's (49).
constexpr long kHintAddedEntity = 0x32;
constexpr long kHintAddedRect = 0x31;
constexpr int kMeasureMark = 17;
constexpr int kMeasureMarkOther = 18;
constexpr int kMeasureColour = 3;

// The pointer leads into the entity itself and is valid as long as the entity lives. Types without
// a line style, such as text and guidelines, give null, so callers must test it.
LineStyle* StyleOf(CElement* e) {
    switch (e->GetType()) {
    case ELEM_LINE: return &static_cast<CElemLine*>(e)->m_style;
    case ELEM_ARC: return &static_cast<CElemArc*>(e)->m_style;
    case ELEM_CIRCLE: return &static_cast<CElemCirc*>(e)->m_style;
    case ELEM_POLY: return &static_cast<CElemPoly*>(e)->m_style;
    case ELEM_OVAL: return &static_cast<CElemOval*>(e)->m_style;
    case ELEM_EARC: return &static_cast<CElemEArc*>(e)->m_style;
    case ELEM_FILL: return &static_cast<CElemFill*>(e)->m_style;
    default: return nullptr;
    }
}

// The shift is added after the conversion to logical units, so its size does not depend on the
// zoom.
gdi::Point Shifted(const CDrawContext& ctx, const CDPoint& p, int shift) {
    const gdi::Point q = ctx.DocToLogical(p);
    return {q.x + shift, q.y + shift};
}

}  // namespace

VCZOperate::VCZOperate() {
    // The handler keeps a pointer to this object, which works because tools can be neither copied
    // nor assigned.
    On(kCmdOptionChanged, [this] { OnOptionChange(); });
}

std::string VCZOperate::GetStepPrompt() const { return "ﾚﾃﾞｨ"; }

const int* VCZOperate::GetInputFields(int* count) const {
    static const int ids[] = {kOptionCoordType};
    if (count) *count = 1;
    return ids;
}

// The document is stored before the toggle because DrawFeedback overrides may need it. A new tool
// has no view yet, so this toggle draws nothing until m_pView has been set.
int VCZOperate::Begin(document::CSdrDoc* doc, int commandId) {
    m_pDoc = doc;
    m_nCmdId = commandId;
    ToggleFeedback();
    RefreshPrompt(1);
    return 1;
}

void VCZOperate::End() { ToggleFeedback(); }

int VCZOperate::DrawFeedback(CDrawContext* ctx) {
    (void)ctx;
    return 1;
}

// A fresh device and draw context are set up for each call, so erasing works as long as the tool's
// state and the view's scale are those of the previous drawing.
int VCZOperate::ToggleFeedback() {
    if (!m_pView) return 0;
    document::ClientDc dc = m_pView->GetClientDc();
    if (!dc) return 0;
    CDrawContext ctx;
    m_pView->SetupDrawContext(dc.get(), ctx);
    return DrawFeedback(&ctx);
}

int VCZOperate::OnPoint(unsigned, gdi::Point, CDPoint*, CDPoint*) { return 0; }

int VCZOperate::OnBackStep(unsigned, gdi::Point) {
    // At step 0 there is nothing to take back, and the 0 tells the caller that the tool did not
    // use the click; from step 2 the tool goes to 1 and answers 1.
    if (m_nStep <= 0) return 0;
    --m_nStep;
    return 1;
}

int VCZOperate::OnHover(unsigned, gdi::Point, ToolView*) { return 0; }
int VCZOperate::OnTrack(unsigned, gdi::Point, CDPoint*, CDPoint*) { return 0; }
int VCZOperate::OnValueEntered() { return 0; }
int VCZOperate::OnOptionChanged(int) { return 0; }

int VCZOperate::OnLButtonDblClk(unsigned, gdi::Point, ToolView* view) {
    m_pView = view;
    return 0;
}

int VCZOperate::OnLButtonDown(unsigned flags, gdi::Point mouse, ToolView* view) {
    // The old feedback is erased before m_pView changes, since it was drawn on the previous view.
    // Snapping must come before OnPoint, which receives the addresses of m_ptRaw and m_ptSnap and
    // may alter them.
    ToggleFeedback();
    m_pView = view;
    ComputeSnapPoint(flags, mouse, view);
    const int result = OnPoint(flags, mouse, &m_ptRaw, &m_ptSnap);
    ToggleFeedback();
    RefreshPrompt(1);
    return result;
}

int VCZOperate::OnLButtonUp(unsigned, gdi::Point, ToolView*) { return 0; }

int VCZOperate::OnRButtonDown(unsigned flags, gdi::Point mouse, ToolView* view) {
    ToggleFeedback();
    m_bBusy = 1;
    m_pView = view;
    const int result = OnBackStep(flags, mouse);
    m_bBusy = 0;
    ToggleFeedback();
    RefreshPrompt(1);
    return result;
}

int VCZOperate::OnRButtonUp(unsigned, gdi::Point, ToolView*) { return 0; }

int VCZOperate::OnMouseMove(unsigned flags, gdi::Point mouse, ToolView* view) {
    ShowStatusPrompt();
    ComputeSnapPoint(flags, mouse, view);
    // Step 0 has no feedback cycle around it: an OnHover override that draws must erase its own
    // drawing, and it gets the view as an argument because m_pView is not set here. Later steps go
    // through OnTrackRaw, which erases and redraws.
    return m_nStep != 0 ? OnTrackRaw(flags, mouse, view) : OnHover(flags, mouse, view);
}

int VCZOperate::OnTrackRaw(unsigned flags, gdi::Point mouse, ToolView* view) {
    ToggleFeedback();
    m_bBusy = 1;
    m_pView = view;
    ComputeSnapPoint(flags, mouse, view);
    const int result = OnTrack(flags, mouse, &m_ptRaw, &m_ptSnap);
    m_bBusy = 0;
    ToggleFeedback();
    return result;
}

int VCZOperate::OnSetCursor(ToolView*, int) { return 0; }
int VCZOperate::OnCtrlArrow(int) { return 0; }

// Same cycle as a click but without snapping, so during OnValueEntered the members m_ptRaw and
// m_ptSnap still hold the last mouse position.
int VCZOperate::OnEnter(ToolView* view) {
    ToggleFeedback();
    m_pView = view;
    const int result = OnValueEntered();
    ToggleFeedback();
    RefreshPrompt(1);
    return result;
}

void VCZOperate::UpdateCommandLine(int focus) {
    if (CommandLine* bar = GetCommandLineBar()) bar->UpdatePrompt(focus);
}

void VCZOperate::ShowStatusPrompt() {
    const std::string prompt = GetStepPrompt();
    // A tool that returns an empty prompt gets the base class's default text instead of a blank
    // status bar.
    GetToolHost().ShowStatusText(prompt.empty() ? "ﾚﾃﾞｨ" : prompt);
}

void VCZOperate::RefreshPrompt(int focus) {
    UpdateCommandLine(focus);
    ShowStatusPrompt();
}

void VCZOperate::UpdatePickTolerance(ToolView* view) {
    if (!view) return;
    const double scale = view->GetDrawContext().m_dScaleX;
    // At a scale of 4 pixels per millimetre the tolerance becomes 2 mm. The test keeps a scale of
    // zero out of the division; the old tolerance then stays.
    if (scale > 0) SetPickTolerance(8.0 / scale);
}

int VCZOperate::ShowInputError(int code) {
    CommandLine* bar = GetCommandLineBar();
    return bar ? bar->ShowInputError(code) : 0;
}

void VCZOperate::SetLastPoint(const CDPoint& point) {
    if (m_pDoc) m_pDoc->m_ptLast = point;
}

void VCZOperate::ApplyCurrentAttributes(CElement* e) {
    if (!e) return;
    // The layer is set first because the colour is looked up from it. Without a document both
    // become 0.
    e->m_layer = m_pDoc ? m_pDoc->GetCurLayer() : 0;
    e->m_color = m_pDoc ? m_pDoc->LayerColor(e->m_layer) : 0;
    e->m_origin = 0;
    e->m_serial = 0;
    if (LineStyle* style = StyleOf(e)) {
        const settings::Settings& s = settings::CurrentSettings();
        style->type = s.lineType;
        style->width = s.lineWidthIndex;
        style->measured = 0.0;
    } else if (e->GetType() == kMeasureMark || e->GetType() == kMeasureMarkOther) {
        // These two types have no line style and take a fixed colour in place of the layer's.
        e->m_color = kMeasureColour;
    }
}

// Without clone, e belongs to this call even on the early exit, so the caller may use it
// afterwards only when the answer is above 0.
int VCZOperate::AddElement(CElement* e, int clone, int undoKind, const document::UndoArg& undoParam) {
    if (!m_pDoc || !e) {
        if (!clone) delete e;
        return 0;
    }
    if (undoKind < 0) undoKind = document::UNDO_ADD_ENTITY;
    m_bBusy = 1;
    // The record is opened before the append so that the list's change falls inside it; EndUndo
    // then learns whether the entity was taken.
    m_pDoc->m_undo.BeginUndo(undoKind, undoParam);
    CElement* added = clone ? e->Clone().release() : e;
    const int result = added ? m_pDoc->m_elemList.AddElement(added) : 0;
    // A refused entity stays alive until the views have been told.
    std::unique_ptr<CElement> refused(result > 0 ? nullptr : added);
    m_pDoc->m_undo.EndUndo(result > 0 ? 1 : 0);
    m_pDoc->SetModifiedFlag();
    // If no copy could be made, the views are given the caller's entity as the hint object.
    m_pDoc->UpdateAllViews(nullptr, kHintAddedEntity, added ? added : e);
    m_bBusy = 0;
    return result;
}

int VCZOperate::AddElements(CElement** list, int count, int clone, int undoKind, int undoParam) {
    // Refused entities are collected here and destroyed on return, after the views have been
    // updated. On the early exit without clone, the whole list is deleted instead.
    std::vector<std::unique_ptr<CElement>> refused;
    if (!m_pDoc || !list || count <= 0) {
        if (!clone && list)
            for (int i = 0; i < count; ++i) delete list[i];
        return 0;
    }
    if (undoKind < 0) undoKind = document::UNDO_ADD_ENTITY;
    // Records of kinds 26 and 36 take their count when they begin, so they
    // open after the appends with the number the list took: an undo must not
    // take older entities off for lines that were refused.
    const bool countAfter = undoKind == document::UNDO_OFFSET || undoKind == document::UNDO_KIND_26;
    m_bBusy = 1;
    if (!countAfter) m_pDoc->m_undo.BeginUndo(undoKind, undoParam);
    CDRect bounds;
    // Starting from an empty rectangle keeps the sheet's origin out of the repaint area. Entities
    // that report no bounds add nothing to it.
    bounds.SetEmpty();
    int result = 0;
    int appended = 0;
    for (int i = 0; i < count; ++i) {
        CElement* e = list[i];
        if (!e) continue;
        CDRect box;
        if (e->GetBounds(box)) bounds.Union(box);
        CElement* added = clone ? e->Clone().release() : e;
        result = added ? m_pDoc->m_elemList.AddElement(added) : 0;
        if (result > 0) ++appended;
        else if (added) refused.emplace_back(added);
    }
    if (!countAfter) {
        m_pDoc->m_undo.EndUndo(result > 0 ? 1 : 0);
    } else if (appended > 0) {
        // If five lines are offered and two refused, the record opens with 3.
        m_pDoc->m_undo.BeginUndo(undoKind, appended);
        m_pDoc->m_undo.EndUndo(1);
    }
    m_pDoc->SetModifiedFlag();
    m_pDoc->UpdateAllViews(nullptr, kHintAddedRect, &bounds);
    m_bBusy = 0;
    return result;
}

bool VCZOperate::Drawable(const CDrawContext* ctx) {
    return ctx && ctx->m_pDC && !ctx->IsPrinting() && ctx->IsDisplay();
}

bool VCZOperate::ViewContext(gdi::Dc& dc, CDrawContext& ctx) const {
    if (!m_pView) return false;
    // The view fills in its own mapping, so outlines drawn through this context line up with what
    // the view shows. The drawing helpers draw nothing when this answers false.
    m_pView->SetupDrawContext(&dc, ctx);
    return true;
}

void VCZOperate::XorLine(gdi::Dc* dc, const CDPoint& a, const CDPoint& b) {
    CDrawContext ctx;
    if (!dc || !ViewContext(*dc, ctx)) return;
    const gdi::Point p = ctx.DocToLogical(a), q = ctx.DocToLogical(b);
    // R2_NOTXORPEN is its own inverse: the same line with the same pen restores the pixels, so the
    // second call must get identical points.
    DrawLineRop(*dc, p.x, p.y, q.x, q.y, gdi::R2_NOTXORPEN, GetPenPalette().m_xorPen);
}

void VCZOperate::XorRect(gdi::Dc* dc, const CDPoint& a, const CDPoint& b) {
    CDrawContext ctx;
    if (!dc || !ViewContext(*dc, ctx)) return;
    const gdi::Point p = ctx.DocToLogical(a), q = ctx.DocToLogical(b);
    DrawRectRop(*dc, p.x, p.y, q.x, q.y, gdi::R2_NOTXORPEN, GetPenPalette().m_xorPen);
}

void VCZOperate::XorElement(gdi::Dc* dc, CElement* e, int colourIndex, int shadow) {
    if (!e) return;
    const CPenPalette& palette = GetPenPalette();
    gdi::Pen pen;
    pen.width = 1;
    // Guidelines ignore colourIndex and take the palette's guideline colour.
    if (e->GetType() == ELEM_CLINE) {
        pen.style = gdi::PS_DASHDOT;
        pen.color = palette.m_background ^ palette.Color(palette.m_nGuidelineIndex);
    } else {
        pen.style = gdi::PS_SOLID;
        // XOR with the background cancels it out, so the outline shows in the wanted colour there.
        // On white, FFFFFF, a wanted 0000FF gives the pen FFFF00, and FFFFFF XOR FFFF00 is 0000FF.
        pen.color = palette.m_background ^ palette.Color(colourIndex < 0 ? e->m_color : colourIndex);
    }
    XorDrawElement(dc, e, gdi::R2_XORPEN, &pen, shadow);
}

// rop and pen must fit together: XorElement mixes its colour for R2_XORPEN, while the shared pen
// is used with R2_NOTXORPEN in XorLine and XorRect. Types not listed in the switch draw nothing.
void VCZOperate::XorDrawElement(gdi::Dc* dc, CElement* e, int rop, const gdi::Pen* pen, int shadow) {
    CDrawContext ctx;
    if (!e || !dc || !ViewContext(*dc, ctx)) return;
    const gdi::Pen& p = pen ? *pen : GetPenPalette().m_xorPen;
    const int s = shadow ? 2 : 0;
    auto at = [&](const CDPoint& q) { return Shifted(ctx, q, s); };
    auto box = [&](const CDPoint& c, double r) {
        const gdi::Point tl = at(c - CDPoint{r, r}), br = at(c + CDPoint{r, r});
        return gdi::Rect{tl.x, tl.y, br.x, br.y};
    };
    switch (e->GetType()) {
    case ELEM_LINE: {
        auto* l = static_cast<CElemLine*>(e);
        const gdi::Point a = at(l->m_start), b = at(l->m_end);
        DrawLineRop(*dc, a.x, a.y, b.x, b.y, rop, p);
        break;
    }
    case ELEM_ARC: {
        auto* a = static_cast<CElemArc*>(e);
        gdi::Point first = at(a->m_start), second = at(a->m_end);
        // The direction flag exchanges the ends, because the primitive sweeps one fixed way from
        // its first point to its second.
        if (a->m_direction) std::swap(first, second);
        DrawArcRop(*dc, box(a->m_center, a->m_radius), first.x, first.y, second.x, second.y, rop, p);
        break;
    }
    case ELEM_CIRCLE: {
        auto* c = static_cast<CElemCirc*>(e);
        // Both ends lie on the same ray, to the right of the centre, which makes the arc a full
        // circle.
        const gdi::Point ray = at(c->m_center + CDPoint{c->m_radius, 0});
        DrawArcRop(*dc, box(c->m_center, c->m_radius), ray.x, ray.y, ray.x, ray.y, rop, p);
        break;
    }
    case ELEM_TEXT: {
        CDRect r;
        // Text is outlined by its bounding box, and nothing is drawn when it has no bounds.
        if (!e->GetBounds(r)) break;
        const gdi::Point a = at({r.x1, r.y1}), b = at({r.x2, r.y2});
        DrawRectRop(*dc, a.x, a.y, b.x, b.y, rop, p);
        break;
    }
    case ELEM_POLY: {
        auto* poly = static_cast<CElemPoly*>(e);
        std::vector<gdi::Point> pts;
        for (const CDPoint& v : poly->m_pts) pts.push_back(at(v));
        // A closed outline of four vertices becomes five points. With two vertices the closing
        // stroke would run back over the first one and erase it in XOR mode, so none is added.
        if (!poly->IsOpen() && pts.size() > 2) pts.push_back(pts.front());
        DrawPolylineRop(*dc, static_cast<int>(pts.size()), pts.data(), rop, p);
        break;
    }
    case ELEM_OVAL: {
        auto* o = static_cast<CElemOval*>(e);
        const gdi::Point c = at(o->m_center);
        // The centre stands in for both ends to ask for the whole ellipse. The radii are lengths
        // and take no shadow shift.
        DrawEllipticArcRop(*dc, c, c, c, ctx.DocToLogicalLengthF(o->m_rx), ctx.DocToLogicalLengthF(o->m_ry),
                           o->m_rotation, rop, p);
        break;
    }
    case ELEM_EARC: {
        // The primitive runs clockwise on the screen: from the arc's end to its start.
        auto* a = static_cast<CElemEArc*>(e);
        gdi::Point first = at(a->m_start), second = at(a->m_end);
        if (a->m_direction) std::swap(first, second);
        // The ends go in reverse order compared with the circular arc: with direction 0 the
        // primitive gets end, then start; otherwise start, then end.
        DrawEllipticArcRop(*dc, at(a->m_center), second, first, ctx.DocToLogicalLengthF(a->m_rx),
                           ctx.DocToLogicalLengthF(a->m_ry), a->m_rotation, rop, p);
        break;
    }
    case ELEM_CLINE: {
        auto* g = static_cast<CElemCLine*>(e);
        const gdi::Point a = at(g->m_p1), b = at(g->m_p2);
        DrawLineRop(*dc, a.x, a.y, b.x, b.y, rop, p);
        break;
    }
    default: break;
    }
}

void VCZOperate::XorCross(gdi::Dc* dc, const CDPoint& p, int skip) {
    CDrawContext ctx;
    if (skip || !dc || !ViewContext(*dc, ctx)) return;
    const gdi::Pen pen{gdi::PS_SOLID, 1, GetPenPalette().m_xorColor};
    const gdi::Point c = ctx.DocToLogical(p);
    // GDI lines leave out their last pixel, so running from -4 to +5 covers -4 to +4 and keeps the
    // cross symmetrical.
    DrawLineRop(*dc, c.x - 4, c.y - 4, c.x + 5, c.y + 5, gdi::R2_NOTXORPEN, pen);
    DrawLineRop(*dc, c.x + 4, c.y - 4, c.x - 5, c.y + 5, gdi::R2_NOTXORPEN, pen);
}

std::string StepText(int step, std::initializer_list<const char*> texts) {
    const auto* begin = texts.begin();
    // The list must hold at least one text, since the fallback reads the first: with three texts,
    // steps -1 and 3 both give text 0.
    return step >= 0 && step < static_cast<int>(texts.size()) ? begin[step] : begin[0];
}

bool VCZOperate::TypedPointAsClick(int* answer) {
    CDPoint p;
    if (const int code = ReadPointInput(&p)) {
        ShowInputError(code);
        return false;
    }
    // OnPoint gets local copies, so m_ptRaw and m_ptSnap do not follow the typed point, and an
    // override has to use its arguments. No feedback is toggled here; that is left to the caller,
    // as OnEnter does around OnValueEntered.
    CDPoint raw = p, snapped = p;
    const int r = OnPoint(0, {0, 0}, &raw, &snapped);
    if (answer) *answer = r;
    return true;
}

// Returns a reference so that a caller can assign a new size, which then applies to later marks of
// all tools.
int& XMarkHalfSize() {
    static int half = 3;
    return half;
}

void VCZOperate::DrawXMark(gdi::Dc* dc, const CDPoint& p) {
    CDrawContext ctx;
    if (!dc || !ViewContext(*dc, ctx)) return;
    const gdi::Pen pen{gdi::PS_SOLID, 1, GetPenPalette().m_xorColor};
    const gdi::Point c = ctx.DocToLogical(p);
    const int g = XMarkHalfSize();
    // Copy mode overwrites the pixels, so unlike the XOR outlines a second call does not remove
    // the mark.
    for (const int dx : {-g, g})
        for (const int dy : {-g, g}) DrawLineRop(*dc, c.x, c.y, c.x + dx, c.y + dy, gdi::R2_COPYPEN, pen);
}

bool VCZOperate::ApplyAngleStep(unsigned flags, const CDPoint& base, CDPoint& pt, const gdi::Point* mouse) {
    if (!(flags & MK_CONTROL)) return false;
    SnapAngle(base, pt);
    if (mouse && m_pView) {
        gdi::Point at;
        m_pView->DocToClient(pt, at);
        // With the mouse at (100, 100), a turned point at (104, 97) leaves the cursor alone, while
        // (106, 100) moves it because 6 exceeds 5.
        if (std::abs(at.x - mouse->x) > 5 || std::abs(at.y - mouse->y) > 5) m_pView->WarpCursor(at.x, at.y, nullptr);
    }
    return true;
}

CElement* VCZOperate::PickTouchObject(const CDPoint& p, CDPoint* nearest) {
    if (!m_pDoc) return nullptr;
    CElemList& list = m_pDoc->m_elemList;
    CElement* e = nullptr;
    CDPoint q;
    double d = 0;
    // The last argument is 1 while guidelines are hidden, which leaves them out of the search.
    // nearest is written on success and otherwise keeps its value.
    if (!list.NearestPointFiltered(p, &e, &q, &d, list.GetShowGuideline() ? 0 : 1) || !e) return nullptr;
    if (nearest) *nearest = q;
    return e;
}

int VCZOperate::PickElementKind(const CDPoint& p, int* index) {
    if (!m_pDoc) return 0;
    int found = -1;
    double d = 0;
    // index is left untouched on a miss, so callers must check the answer before reading it.
    if (!m_pDoc->m_elemList.DistanceTo(p, &found, &d) || found < 0) return 0;
    if (index) *index = found;
    return m_pDoc->m_elemList.GetAt(found)->GetType();
}

int VCZOperate::PickReferenceLine(const CDPoint& p, CDPoint out[2], int filter) {
    if (!m_pDoc || m_pDoc->GetLayerCount() <= 0) return -1;
    if (filter == 2 && !m_pDoc->m_elemList.GetShowGuideline()) return -1;
    std::uint8_t layers[document::kMaxLayers] = {};
    // The bound keeps the loop inside the array when the document has more than kMaxLayers layers;
    // entries not reached stay 0, which means not visible.
    for (int i = 0; i < std::min(m_pDoc->GetLayerCount(), document::kMaxLayers); ++i)
        layers[i] = m_pDoc->LayerVisible(i) ? 1 : 0;
    // The tolerance is shared by all picks, so it is put back straight after the search; a return
    // added in between would leave 22 mm in force.
    const double saved = GetPickTolerance();
    SetPickTolerance(kReferencePickTolerance);
    const int index = m_pDoc->m_elemList.FindNearestLinear(p, out, layers, filter);
    SetPickTolerance(saved);
    return index;
}

void VCZOperate::OnOptionChange() {
    CommandLine* bar = GetCommandLineBar();
    if (!bar) return;
    // The option is read before the hook runs, and the tool reacts to it before the unit changes
    // below.
    const int changed = bar->GetChangedOption();
    ToggleFeedback();
    OnOptionChanged(changed);
    ToggleFeedback();
    RefreshPrompt(1);
    if (!m_pDoc || changed != kOptionCoordType) return;
    // A reference into the current settings: assigning to it changes the unit for the whole
    // program, not just for this tool.
    int& unit = settings::CurrentSettings().unit;
    if (bar->GetCoordMode() == 2) {
        // Chosen again while in force: the unit to go back to stays the first one.
        if (!g_bSurveyUnitOverride) {
            g_bSurveyUnitOverride = 1;
            g_nSavedUnit = unit;
        }
        unit = settings::kUnitM;
        m_pDoc->UpdateAllViews(nullptr, 0);
    } else if (g_bSurveyUnitOverride) {
        // Reached when another coordinate type is chosen while the switch is on. Changing between
        // the other types with the switch off leaves the user's unit alone.
        g_bSurveyUnitOverride = 0;
        unit = g_nSavedUnit;
        m_pDoc->UpdateAllViews(nullptr, 0);
    }
}

}  // namespace tw::tools
