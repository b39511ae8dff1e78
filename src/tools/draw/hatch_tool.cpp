/*
 * Turns the contours picked through COpContourPick into a fill, previews it and adds it to the
 * drawing. Each new contour rebuilds the loops of m_pFill from the contour pieces, with
 * PieceToPoints flattening curves into points in walking order; taking a contour back removes the
 * last loop. DrawPicked shows the outlines and a fixed grid, and the finish or place option runs
 * Place, which sets the chosen pattern and the current attributes, adds the fill and starts over.
 * m_pFill is null while nothing is picked.
 */
#include "tools/draw/hatch_tool.h"

#include <algorithm>
#include <cmath>

#include "document/sdr_doc.h"
#include "document/undo_records.h"
#include "entities/draw_context.h"
#include "entities/elem_basic.h"
#include "entities/elem_ellipse.h"
#include "entities/elem_poly.h"
#include "entities/hatch_paint.h"
#include "entities/line_types.h"
#include "entities/pen_palette.h"
#include "entities/rop_draw.h"
#include "platform/gdi/recording_dc.h"
#include "tools/tool_services.h"

namespace tw::tools {

namespace {

// Very large radii would ask for a step finer than the flattening takes.
double FixedStep(double r) { return std::max(ArcStepAngle(r), 0.00002); }

// A reversed copy lets a curve flattened against its walking direction still join the loop at the
// right end.
void Append(std::vector<CDPoint>& out, const std::vector<CDPoint>& pts, bool reverse) {
    if (reverse)
        out.insert(out.end(), pts.rbegin(), pts.rend());
    else
        out.insert(out.end(), pts.begin(), pts.end());
}

}  // namespace

void PieceToPoints(const CContourPiece& piece, const CContourSource* source, bool first, std::vector<CDPoint>& out) {
    std::unique_ptr<CElement> e = piece.BuildElement(source);
    if (!e) {
        // A piece that names an element which cannot be built adds nothing; one that names none is
        // a straight joint between its two points.
        if (piece.element >= 0) return;
        // Later joints leave out their start, which the piece before has already given: A-B, B-C,
        // C-A become A, B, C, A.
        if (first) out.push_back(piece.start);
        out.push_back(piece.end);
        return;
    }
    const gdi::RecordingDc dc;  // the fixed steps never ask the device
    std::vector<CDPoint> pts;
    switch (e->GetType()) {
    case ELEM_LINE: {
        const auto* line = static_cast<const CElemLine*>(e.get());
        Append(out, {line->m_start, line->m_end}, false);
        return;
    }
    // The built curve holds the piece's start and end with the direction
    // that draws it; the points follow the curve as drawn, from the piece's
    // start to its end, so that the loop goes on where the next piece begins.
    // The tessellation runs clockwise as shown (towards growing angles of y
    // down), which is an arc's own sense only when its direction is set.
    case ELEM_ARC: {
        const auto* arc = static_cast<const CElemArc*>(e.get());
        // An arc walked from 60 to 0 degrees with its direction clear is flattened from 0 to 60,
        // that is from m_end to m_start, and then reversed.
        const bool clockwise = arc->m_direction != 0;
        TessellateArcFixed(nullptr, dc, arc->m_center, clockwise ? arc->m_start : arc->m_end,
                           clockwise ? arc->m_end : arc->m_start, arc->m_radius, FixedStep(arc->m_radius), pts);
        Append(out, pts, !clockwise);
        return;
    }
    case ELEM_CIRCLE: {
        const auto* c = static_cast<const CElemCirc*>(e.get());
        // Equal start and end points stand for a full turn, so the loop begins and ends at the
        // circle's rightmost point.
        const CDPoint start{c->m_center.x + c->m_radius, c->m_center.y};
        TessellateArcFixed(nullptr, dc, c->m_center, start, start, c->m_radius, FixedStep(c->m_radius), pts);
        Append(out, pts, false);
        return;
    }
    case ELEM_POLY: Append(out, static_cast<const CElemPoly*>(e.get())->m_pts, false); return;
    case ELEM_OVAL: {
        const auto* o = static_cast<const CElemOval*>(e.get());
        // The start must lie on the turned ellipse: with m_rx 10 and a rotation of 90 degrees it
        // is 10 below the centre. The step size is taken from the mean of the two semi-axes.
        const CDPoint start{o->m_center.x + o->m_rx * std::cos(o->m_rotation),
                            o->m_center.y + o->m_rx * std::sin(o->m_rotation)};
        TessellateEllipseFixed(nullptr, dc, o->m_center, start, start, o->m_rx, o->m_ry, o->m_rotation,
                               FixedStep((o->m_rx + o->m_ry) / 2), pts);
        Append(out, pts, false);
        return;
    }
    // The ellipse's tessellation runs anticlockwise as shown, an elliptic
    // arc's own sense when its direction is clear.
    case ELEM_EARC: {
        const auto* a = static_cast<const CElemEArc*>(e.get());
        const bool clockwise = a->m_direction != 0;
        TessellateEllipseFixed(nullptr, dc, a->m_center, clockwise ? a->m_end : a->m_start,
                               clockwise ? a->m_start : a->m_end, a->m_rx, a->m_ry, a->m_rotation,
                               FixedStep((a->m_rx + a->m_ry) / 2), pts);
        Append(out, pts, clockwise);
        return;
    }
    default: return;
    }
}

COpHatch::~COpHatch() = default;

std::string COpHatch::GetToolName() const { return "ハッチング"; }

const int* COpHatch::GetInputFields(int* count) const {
    static const int finish[] = {kOptionCoordType, kOptionPickKind, kOptionHatchPattern, kOptionFinish};
    static const int place[] = {kOptionCoordType, kOptionPickKind, kOptionHatchPattern, kOptionPlace};
    // The check is not const, hence the cast. The arrays differ only in their fourth id, which is
    // counted in only when finishing or placing is possible; otherwise the caller sees the first
    // three.
    const int complete = const_cast<COpHatch*>(this)->CheckInputComplete();
    int n = 3;
    const int* ids = finish;
    if (complete > 0) {
        n = 4;
    } else if (m_pFill && m_pFill->GetLoopCount() > 0 && complete != -1) {
        n = 4;
        ids = place;
    }
    if (count) *count = n;
    return ids;
}

void COpHatch::OnPickChanged(int added) {
    // With no contour left the fill goes altogether, so that the next pick creates one with the
    // attributes then current.
    if (m_contours.GetLoopCount() == 0) {
        m_pFill.reset();
        return;
    }
    if (!added) {
        if (m_pFill && m_pFill->GetLoopCount() > 0) m_pFill->RemoveLoop(m_pFill->GetLoopCount() - 1);
        if (m_pFill && m_pFill->GetLoopCount() == 0) m_pFill.reset();
        return;
    }
    if (m_pFill) {
        // The whole fill is rebuilt, so the old loops must go first or they would be there twice.
        m_pFill->FreeData();
    } else {
        m_pFill = std::make_unique<CElemFill>();
        ApplyCurrentAttributes(m_pFill.get());
    }
    for (int i = 0; i < m_contours.GetLoopCount(); ++i) {
        int n = 0;
        const int start = m_contours.GetLoopStart(i, &n);
        if (start < 0 || n <= 0) continue;
        auto loop = std::make_unique<CElemFillLoop>();
        for (int k = 0; k < n; ++k)
            PieceToPoints(m_contours.pieces[static_cast<std::size_t>(start + k)], &m_source, k == 0, loop->m_pts);
        m_pFill->AddLoop(std::move(loop));
    }
}

void COpHatch::DrawPicked(CDrawContext* ctx) {
    if (!ctx || !ctx->m_pDC) return;
    DrawPieces(ctx, m_trace);
    if (!m_pFill) return;
    const gdi::Pen& outline = GetPenPalette().GetPen(GetPenPalette().m_nGuidelineIndex);
    for (const auto& loop : m_pFill->m_loops) {
        const std::vector<CDPoint>& p = loop->m_pts;
        if (p.size() < 2) continue;
        // One extra point repeats the first, since the loop's own points need not end where they
        // began.
        std::vector<gdi::Point> device(p.size() + 1);
        for (std::size_t i = 0; i < p.size(); ++i) device[i] = ctx->DocToLogical(p[i]);
        device.back() = device.front();
        DrawPolylineRop(*ctx->m_pDC, static_cast<int>(device.size()), device.data(), gdi::R2_NOTXORPEN, outline);
    }
    // The preview is the same 5 mm grid whatever pattern is chosen; the
    // cross block runs angle, second angle, interval, second interval.
    static const double kPreview[4] = {0, 90, 5, 5};
    // Drawing twice in this mode restores the pixels, so the same call also erases the preview.
    // The old mode is put back because the context belongs to the caller.
    const int rop = ctx->m_pDC->SetROP2(gdi::R2_NOTXORPEN);
    DrawFillPattern(*m_pFill, *ctx, 2, kPreview);
    ctx->m_pDC->SetROP2(rop);
}

int COpHatch::OnOptionChanged(int controlId) {
    // The base class goes first; an option it has dealt with never reaches Place.
    if (COpContourPick::OnOptionChanged(controlId)) return 1;
    if (controlId == kOptionFinish || controlId == kOptionPlace) Place();
    return 1;
}

void COpHatch::Place() {
    if (!m_pFill || m_pFill->GetLoopCount() == 0 || !m_pDoc) return;
    int kind = 0;
    if (const CommandLine* bar = GetCommandLineBar()) {
        const int item = bar->GetOptionSel(kOptionHatchPattern);
        // Items 1 to 14 are passed on unchanged; 0, a missing selection and anything above 14
        // become 15. Without a command line kind stays 0.
        kind = item <= 0 ? 15 : std::min(item, 15);
    }
    for (auto& loop : m_pFill->m_loops) loop->SetPattern(kind);
    // Applied again because the attributes may have changed since the first contour was picked.
    ApplyCurrentAttributes(m_pFill.get());
    // The fill is still owned here and is destroyed on the next line, so the pointer must not be
    // kept by the list; the guideline tools pass 0 and release theirs instead.
    AddElement(m_pFill.get(), 1, document::UNDO_ADD_ENTITY, {});
    m_pFill.reset();
    Reset(1);
    m_nStep = 0;
    m_pDoc->UpdateAllViews(nullptr, 0, nullptr);
}

}  // namespace tw::tools
