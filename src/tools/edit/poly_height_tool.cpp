/*
 * Gives elevations to polylines along a line drawn by the user and sorts them onto the main and
 * index contour layers. StartLine and EndLine serve both mouse and typed input. EndLine does the
 * whole job: it collects the polylines, orders them by distance from the start, asks for the
 * heights, records undo and writes the values. A line of no length means one polyline with a
 * single height, any other line a series with a fixed increment. Elevations are stored as 1000
 * times the dialog's figures.
 */
#include "tools/edit/poly_height_tool.h"

#include <charconv>
#include <cmath>
#include <utility>

#include "dialogs/input_dialogs.h"
#include "document/raster_layer.h"
#include "document/sdr_doc.h"
#include "document/undo_records.h"
#include "entities/draw_context.h"
#include "entities/elem_poly.h"
#include "geometry/lines.h"
#include "platform/text/cp932.h"
#include "tools/tool_factory.h"

namespace tw::tools {

namespace {

// The layer count up to which the index-contour layer can still be made
// beside the main one.
constexpr int kLayersForBoth = document::kMaxLayers - 1;

}  // namespace

// Tells whether a is a whole multiple of b, whatever the signs: 100000 and 50000 give true, 110000
// leaves 10000 and gives false. A zero b matches only a zero a, which also keeps fmod from
// returning NaN.
bool MultipleRemainder(double a, double b) {
    if (b == 0.0) return a == 0.0;
    return std::fmod(std::fabs(a), std::fabs(b)) == 0.0;
}

// std::from_chars accepts neither leading blanks nor a plus sign, so both are skipped by hand.
// Text after the number is ignored: " +50m" gives 50. Text without a number, or a value out of
// range, gives 0.
double ReadCNumber(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r' ||
                               text[i] == '\f' || text[i] == '\v'))
        ++i;
    if (i < text.size() && text[i] == '+') ++i;
    double value = 0.0;
    const auto [end, error] = std::from_chars(text.data() + i, text.data() + text.size(), value);
    (void)end;
    return error == std::errc() ? value : 0.0;
}

std::string COpPolyHeight::GetStepCaption() const {
    switch (m_nStep) {
    case 1: return "終了点を指定";
    case 2: return "高さを指定";
    default: return "開始点を指定";
    }
}

std::string COpPolyHeight::GetStepPrompt() const {
    switch (m_nStep) {
    case 1: return "終了点を指定してください。";
    case 2: return "高さを指定してください。";
    default: return "開始点を指定してください。";
    }
}

int COpPolyHeight::DrawFeedback(CDrawContext* ctx) {
    if (m_nStep > 0 && Drawable(ctx)) XorLine(ctx->m_pDC, m_ptStart, m_ptEnd);
    return 1;
}

// Returns the distance from start to the nearest crossing, or -1 if there is none; 0 is a real
// result, when the line starts on the polyline. A polyline crossed several times counts once.
double COpPolyHeight::CrossingDistance(const CElemPoly& poly, const CDPoint& start, const CDPoint& end, CDPoint* at) {
    const int n = poly.GetCount();
    const int segments = poly.IsOpen() ? n - 1 : n;
    double best = 3.4e38;
    bool found = false;
    for (int i = 0; i < segments; ++i) {
        CDPoint a, b, x;
        poly.GetSegment(i, a, b);
        if (!IntersectSegments(a.x, a.y, b.x, b.y, start.x, start.y, end.x, end.y, x)) continue;
        const double d = Distance(start, x);
        if (d < best) {
            best = d;
            found = true;
            if (at) *at = x;
        }
    }
    return found ? best : -1.0;
}

int COpPolyHeight::OnLButtonDown(unsigned flags, gdi::Point mouse, ToolView* view) {
    m_pView = view;
    ComputeSnapPoint(flags, mouse, view);
    if (m_nStep == 0) {
        ToggleFeedback();
        StartLine(m_ptSnap);
        ToggleFeedback();
    } else {
        EndLine(m_ptSnap);
    }
    RefreshPrompt(1);
    return 1;
}

int COpPolyHeight::OnLButtonUp(unsigned flags, gdi::Point mouse, ToolView* view) {
    m_pView = view;
    // A press and release at one point thus give a line of no length, the single case. If the
    // press itself ended the line, the step is already 0 and the release does nothing.
    if (m_nStep != 0) {
        ComputeSnapPoint(flags, mouse, view);
        EndLine(m_ptSnap);
    }
    RefreshPrompt(1);
    return 1;
}

int COpPolyHeight::OnRButtonDown(unsigned, gdi::Point, ToolView* view) {
    if (m_nStep == 0) return 0;
    m_pView = view;
    // Toggled while the step is still 1, because DrawFeedback draws nothing at step 0 and the line
    // would stay on the screen.
    ToggleFeedback();
    m_nStep = 0;
    if (view) view->ReleaseCursorClip();
    RefreshPrompt(1);
    return 1;
}

int COpPolyHeight::OnTrackRaw(unsigned flags, gdi::Point mouse, ToolView* view) {
    if (view) {
        view->AutoScroll(mouse);
        view->ClipCursorToSheet();
    }
    if (m_nStep != 1) return 1;
    ToggleFeedback();
    m_bBusy = 1;
    m_pView = view;
    ComputeSnapPoint(flags, mouse, view);
    m_ptEnd = m_ptSnap;
    m_bBusy = 0;
    ToggleFeedback();
    return 1;
}

int COpPolyHeight::OnEnter(ToolView* view) {
    m_pView = view;
    CDPoint p;
    if (const int code = ReadPointInput(&p)) {
        ShowInputError(code);
        return 0;
    }
    if (m_nStep == 0) {
        ToggleFeedback();
        StartLine(p);
        ToggleFeedback();
    } else if (m_nStep == 1) {
        EndLine(p);
    }
    RefreshPrompt(1);
    return 1;
}

void COpPolyHeight::StartLine(const CDPoint& p) {
    m_ptStart = m_ptEnd = p;
    SetLastPoint(p);
    m_nStep = 1;
    // The undo list is emptied as soon as the start point is set, before it is known whether the
    // line will be finished.
    if (m_pDoc) m_pDoc->m_undo.Clear();
    RefreshPrompt(1);
}

void COpPolyHeight::EndLine(const CDPoint& p) {
    if (!m_pDoc) return;
    ToggleFeedback();
    m_ptEnd = p;
    SetLastPoint(p);
    if (m_pView) m_pView->ReleaseCursorClip();
    m_pDoc->ClearSelection(0);
    CElemList& list = m_pDoc->m_elemList;
    m_picked.clear();
    m_bSeries = m_ptStart.x != m_ptEnd.x || m_ptStart.y != m_ptEnd.y;
    if (!m_bSeries) {
        int index = -1;
        if (PickElementKind(m_ptEnd, &index) == ELEM_POLY && list.PickElement(m_ptEnd, 0, &m_pDoc->m_selection)) {
            m_picked.push_back({index, 0.0});
            m_dSingle = static_cast<const CElemPoly*>(list.GetAt(index))->m_elevation / 1000;
        }
    } else {
        for (int i = 0; i < list.GetCount(); ++i) {
            const CElement* e = list.GetAt(i);
            // Polylines on hidden layers are passed over, so they take no place in the series.
            if (!e || e->GetType() != ELEM_POLY || !m_pDoc->LayerVisible(e->m_layer)) continue;
            const double d = CrossingDistance(*static_cast<const CElemPoly*>(e), m_ptStart, m_ptEnd, nullptr);
            if (d < 0) continue;
            // The polyline crossed itself is selected: the record saves the selection.
            list.SelectAt(i, &m_pDoc->m_selection);
            m_picked.push_back({i, d});
        }
    }
    m_pDoc->UpdateAllViews(nullptr);
    if (m_picked.empty()) {
        Finish();
        return;
    }
    const std::size_t count = m_picked.size();
    // Sorts by rising distance although both loops run over the full range: the first pass brings
    // the largest to the front, and each later pass inserts one more element. For 5, 2, 9 the
    // passes give 9 2 5, then 2 9 5, then 2 5 9.
    for (std::size_t i = 0; i < count; ++i)
        for (std::size_t j = 0; j < count; ++j)
            if (m_picked[i].distance < m_picked[j].distance) std::swap(m_picked[i], m_picked[j]);

    // Step 2 exists only for this refresh, which shows the height prompt; the step is 1 again
    // before the dialog opens.
    m_nStep = 2;
    RefreshPrompt(1);
    m_nStep = 1;
    dialogs::CDlgHeight dlg;
    if (m_bSeries) {
        dlg.m_dHeight = m_dBase;
        dlg.m_dIncrement = m_dIncrement;
        dlg.m_strIndexHeights = m_strIndex;
        dlg.m_nMode = 1;
    } else {
        dlg.m_dHeight = m_dSingle;
        dlg.m_nMode = 0;
    }
    // Index heights are offered if the index layer exists or at least two layer places are free,
    // one for each contour layer.
    dlg.m_bIndexEnabled = !(m_pDoc->GetLayerCount() >= kLayersForBoth && m_pDoc->m_nIndexContourLayer < 0);
    if (dlg.DoModal() != dialogs::CDlgHeight::kOk) {
        Finish();
        return;
    }
    const std::string indexText = dlg.m_strIndexHeights;
    // Called only after OK, so a cancelled dialog adds no layers.
    AddContourLayers(!indexText.empty());
    if (m_bSeries) {
        m_dBase = dlg.m_dHeight;
        m_dIncrement = dlg.m_dIncrement;
    } else {
        m_dSingle = dlg.m_dHeight;
    }
    m_pDoc->SetModifiedFlag(1);
    // The record must come before the loop, which overwrites elevation, layer and colour.
    m_pDoc->m_undo.BeginUndo(document::UNDO_POLY_HEIGHT, 0);
    m_pDoc->m_undo.EndUndo(1);
    const double indexStep = ReadCNumber(indexText) * 1000;
    for (std::size_t k = 0; k < m_picked.size(); ++k) {
        auto* poly = static_cast<CElemPoly*>(list.GetAt(m_picked[k].index));
        // With base 100 and increment 10 the polylines get 100000, 110000, 120000 in order of
        // distance. If the index text is "50", the step is 50000, so the first goes to the index
        // layer and the next two to the main one.
        const double h = m_bSeries ? m_dBase * 1000 + m_dIncrement * 1000 * static_cast<double>(k) : m_dSingle * 1000;
        poly->m_elevation = h;
        poly->m_hasElevation = 1;
        int layer = -1;
        if (!indexText.empty() && MultipleRemainder(h, indexStep) && m_pDoc->m_nIndexContourLayer >= 0)
            layer = m_pDoc->m_nIndexContourLayer;
        else if (m_pDoc->m_nMainContourLayer >= 0)
            layer = m_pDoc->m_nMainContourLayer;
        // Without a contour layer the polyline keeps its own layer and colour but still has its
        // elevation.
        if (layer >= 0) {
            poly->m_layer = layer;
            poly->m_color = m_pDoc->LayerColor(layer);
        }
    }
    Finish();
}

// A negative slot means the layer does not exist. If the main layer is there, nothing is added.
// Without index heights one free place is enough; with them both layers are made, and two places
// must be free.
void COpPolyHeight::AddContourLayers(bool indexWanted) {
    if (m_pDoc->m_nMainContourLayer >= 0) return;
    auto add = [this](const char* name, int& slot) {
        if (!m_pDoc->AddLayer(text::Utf8ToCp932Lossy(name).c_str(), 0, 1)) return;
        // The new layer is taken to be the last one, so the count must be read right after
        // AddLayer.
        slot = m_pDoc->GetLayerCount() - 1;
        if (CRasterLayer* layer = m_pDoc->GetLayer(slot)) layer->m_nVisible |= 1;
    };
    const int count = m_pDoc->GetLayerCount();
    if (count < document::kMaxLayers && !indexWanted) {
        add("主曲線レイヤ", m_pDoc->m_nMainContourLayer);
    } else if (count < kLayersForBoth) {
        add("主曲線レイヤ", m_pDoc->m_nMainContourLayer);
        add("計曲線レイヤ", m_pDoc->m_nIndexContourLayer);
    }
}

void COpPolyHeight::Finish() {
    // The picks are list indices that go stale once the list changes, so they are dropped here on
    // cancel as well as on success.
    m_picked.clear();
    if (m_pDoc) m_pDoc->UpdateAllViews(nullptr);
    m_nStep = 0;
    RefreshPrompt(1);
}

void RegisterPolyHeightTool() { RegisterToolClass<COpPolyHeight>("COpPolyHeight"); }

}  // namespace tw::tools
