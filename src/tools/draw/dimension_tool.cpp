#include "tools/draw/dimension_tool.h"

#include <QApplication>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <numbers>

#include "dialogs/dim_dialogs.h"
#include "document/sdr_doc.h"
#include "document/undo_records.h"
#include "entities/draw_context.h"
#include "entities/elem_basic.h"
#include "entities/elem_text.h"
#include "entities/font_table.h"
#include "entities/pen_palette.h"
#include "entities/rop_draw.h"
#include "geometry/angle_snap.h"
#include "geometry/circles.h"
#include "geometry/intersect.h"
#include "geometry/lines.h"
#include "platform/gdi/dc.h"
#include "platform/message/message_sink.h"
#include "platform/text/cp932.h"
#include "settings/active_document.h"
#include "settings/text_style.h"
#include "settings/units.h"

namespace tw::tools {

namespace {

constexpr double kPi = std::numbers::pi;
constexpr long kHintAddedRect = 0x31;
constexpr unsigned kMsgUnstable = 50011;
const char kPhi[] = "\x83\xD3";
const char kDegree[] = "\x81\x8B";

struct KindRow {
    int command, kind, cursor;
    const char* name;
};
constexpr KindRow kKinds[] = {
    {33590, kDimHorizontal, 3360, "通常寸法・水平"}, {33591, kDimVertical, 3368, "通常寸法・垂直"},
    {33592, kDimAligned, 3369, "通常寸法・任意"},    {33593, kDimDiameter, 3362, "直径寸法"},
    {33594, kDimRadius, 3361, "半径寸法"},           {33595, kDimArcLength, 3410, "円弧長寸法"},
    {33596, kDimAngle, 3409, "角度寸法"},            {33601, kDimChamfer, 3437, "面取寸法"},
    {33597, kDimLeader, 3363, "引き出し線"},         {33598, kDimBalloon, 3370, "ﾊﾞﾙｰﾝ記号"},
    {33600, kDimMarker, 3411, "ﾏｰｶｰ記号"},
};

bool Same(const CDPoint& a, const CDPoint& b) { return a.x == b.x && a.y == b.y; }

// A picked index is only a position in the list: it may be stale by now.
CElement* ElementAt(const CElemList& list, int index) {
    return index >= 0 && index < list.GetCount() ? list.GetAt(index) : nullptr;
}

const char* Entry(int step, std::initializer_list<const char*> list) {
    if (step < 0 || step >= static_cast<int>(list.size())) step = 0;
    return list.begin()[step];
}

const settings::DimensionStyle& Style() { return settings::CurrentSettings().dim; }

double Trunc(double v) { return std::trunc(v); }

std::unique_ptr<CElemLine> MakeLine(const CDPoint& a, const CDPoint& b) {
    auto line = std::make_unique<CElemLine>();
    line->m_start = a;
    line->m_end = b;
    return line;
}

std::unique_ptr<CElemLine> MakeLine(const dim::Segment& s) { return MakeLine(s.a, s.b); }

// Whether the line was exchanged into reading order.
int NormaliseDirection(int kind, CDPoint& s, CDPoint& t) {
    auto yRule = [&] { return s.y < t.y; };
    bool exchange = false;
    switch (kind) {
    case kDimLeader:
    case kDimAligned:
        if (std::fabs(s.x - t.x) < 0.00001 && std::fabs(s.y - t.y) < 0.00001) t.x = s.x + 0.01;
        [[fallthrough]];
    case kDimHorizontal:
    case kDimRadius:
    case kDimDiameter:
    case kDimChamfer: exchange = std::fabs(s.x - t.x) < 0.00001 ? yRule() : s.x > t.x; break;
    case kDimVertical: exchange = yRule(); break;
    default: return 0;
    }
    if (exchange) std::swap(s, t);
    return exchange ? 1 : 0;
}

// Of a and b the one nearer to ref (farther with the flag); a on a tie.
CDPoint PickNearerPoint(const CDPoint& ref, const CDPoint& a, const CDPoint& b, bool farther) {
    const double da = Distance(ref, a), db = Distance(ref, b);
    if (da == db) return a;
    return (da < db) != farther ? a : b;
}

}  // namespace

int DimKindOfCommand(int commandId) {
    for (const KindRow& row : kKinds)
        if (row.command == commandId) return row.kind;
    return -1;
}

int DimGroupOfKind(int kind) {
    switch (kind) {
    case kDimRadius:
    case kDimChamfer: return 1;
    case kDimDiameter: return 2;
    case kDimLeader: return 3;
    case kDimBalloon:
    case kDimMarker: return 4;
    default: return 0;
    }
}

namespace dim {

Segment ExtensionLine(const CDPoint& q, const CDPoint& q2, const CDPoint& u, double s,
                      const settings::DimensionStyle& style) {
    const double sign = s > 0 ? 1.0 : -1.0;
    const double g = std::min(Trunc(style.distance), Trunc(std::fabs(s))) * sign;
    const double o = style.extension * sign;
    return {q + u * g, q2 + u * o};
}

std::vector<Segment> TerminalLines(const CDPoint& o, const CDPoint& e, const settings::DimensionStyle& style) {
    const CDPoint v = UnitDirection(e, o) * style.terminalLength;
    switch (style.terminal) {
    case 0: {
        const double a = style.arrowAngle * kPi / 180.0;
        return {{e, e + RotateVector(v, a)}, {e, e + RotateVector(v, -a)}};
    }
    case 1: {
        const CDPoint w = RotateVector(v, -style.slashAngle * kPi / 180.0);
        return {{e + w, e - w}};
    }
    default: return {};
    }
}

std::string FormatLength(int kind, double mm) {
    const int unit = settings::CurrentSettings().unit;
    double dpi = 200;
    settings::GetDocResolution(dpi);
    double value = mm;
    if (kind == kDimChamfer) value *= std::sqrt(2.0);
    char buf[64];
    if (unit == settings::kUnitPixel) {
        value = settings::UnitToPixel(settings::kUnitMM, value, dpi);
        std::snprintf(buf, sizeof buf, "%d", static_cast<int>(value));
    } else {
        int num = 1, den = 1;
        settings::GetDocScale(num, den);
        if (num != 0 && den != 0) value = value / (static_cast<double>(num) / den);
        switch (unit) {
        case settings::kUnitCM: value = settings::UnitToCM(settings::kUnitMM, value, dpi); break;
        case settings::kUnitM: value = settings::UnitToM(settings::kUnitMM, value, dpi); break;
        case settings::kUnitInch: value = settings::UnitToInch(settings::kUnitMM, value, dpi); break;
        default: break;
        }
        std::snprintf(buf, sizeof buf, "%.6f", value);
    }
    const char* prefix = kind == kDimRadius ? "R" : kind == kDimDiameter ? kPhi : kind == kDimChamfer ? "C" : "";
    return std::string(prefix) + buf;
}

std::string FormatAngle(double radians) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.6f", RadToDeg6(radians));
    return std::string(buf) + kDegree;
}

void AlignedPoints(const CDPoint& p0, const CDPoint& p1, const CDPoint& p2, CDPoint out[4]) {
    CDPoint foot;
    const double h = PointLineDistance(p0, p1, p2, foot);
    const CDPoint n = UnitDirection(foot, p2);
    out[0] = p0;
    out[1] = p0 + n * h;
    out[2] = p1 + n * h;
    out[3] = p1;
}

}  // namespace dim

// --- the tool

namespace {
long g_nextToken = 0;
}

struct COpDimension::Pending {
    std::vector<std::unique_ptr<CElement>> body;
    std::vector<CElement*> added;
    int code = 0;
    int missing = 0;  // entities the record is told are missing from the start
    std::function<int(CDRect*)> after;
};

COpDimension::COpDimension() : m_token(++g_nextToken) {}
COpDimension::~COpDimension() = default;

std::string COpDimension::GetToolName() const {
    for (const KindRow& row : kKinds)
        if (row.kind == m_kind) return row.name;
    return {};
}

std::string COpDimension::GetStepCaption() const {
    switch (m_kind) {
    case kDimHorizontal:
    case kDimVertical:
    case kDimAligned: return Entry(m_nStep, {"測定点１を指定", "測定点２を指定", "寸法線位置を指定"});
    case kDimDiameter:
    case kDimRadius: return Entry(m_nStep, {"円/円弧を指定", "寸法線位置を指定"});
    case kDimArcLength: return Entry(m_nStep, {"円/円弧を指定", "測定点を指定", "寸法線位置を指定"});
    case kDimAngle: return Entry(m_nStep, {"中心点を指定", "第１点を指定", "第２点を指定", "寸法線位置を指定"});
    case kDimChamfer: return Entry(m_nStep, {"直線を指定", "配置点を指定"});
    case kDimLeader: return Entry(m_nStep, {"始点を指定", "通過点を指定", "配置点を指定"});
    case kDimBalloon: return Entry(m_nStep, {"始点を指定", "配置点を指定"});
    default: return "配置点を指定";
    }
}

std::string COpDimension::GetStepPrompt() const {
    std::string caption = GetStepCaption();
    return caption + "してください。";
}

int COpDimension::Begin(document::CSdrDoc* doc, int commandId) {
    m_kind = DimKindOfCommand(commandId);
    if (m_kind < 0) m_kind = kDimHorizontal;
    m_lfDim = settings::CurrentSettings().dimFont;
    return VCZOperate::Begin(doc, commandId);
}

int COpDimension::GetPointKind() {
    if (m_nStep == 0 && (m_kind == kDimDiameter || m_kind == kDimRadius || m_kind == kDimChamfer)) return 2;
    return 0;
}

void COpDimension::PrevLabel(long owner) {
    if (owner != 0 && owner == m_token) m_nCounter -= m_nLabelStep;
}

void COpDimension::NextLabel(long owner) {
    if (owner != 0 && owner == m_token) m_nCounter += m_nLabelStep;
}

int COpDimension::GetPickedCircle(CDPoint* centre, double* radius) const {
    if (!m_pDoc) return 0;
    CElement* e = ElementAt(m_pDoc->m_elemList, m_nPicked);
    if (auto* arc = dynamic_cast<CElemArc*>(e)) {
        *centre = arc->m_center;
        *radius = arc->m_radius;
        return 1;
    }
    if (auto* circ = dynamic_cast<CElemCirc*>(e)) {
        *centre = circ->m_center;
        *radius = circ->m_radius;
        return 1;
    }
    return 0;
}

// --- input

int COpDimension::OnPoint(unsigned flags, gdi::Point, CDPoint* raw, CDPoint* snapped) {
    if (!m_pDoc) return 0;
    if (m_nStep >= 0 && m_nStep <= 3) m_pt[m_nStep] = *snapped;
    const CDPoint rawPt = raw ? *raw : *snapped;
    switch (m_nStep) {
    case 0: {
        if (m_kind == kDimDiameter || m_kind == kDimRadius || m_kind == kDimArcLength) {
            m_pt[0] = rawPt;
            int index = -1;
            const int type = PickElementKind(m_pt[0], &index);
            m_nPicked = index;
            if (type != 2 && type != 3) return 1;
            CDPoint c;
            double r = 0;
            if (!GetPickedCircle(&c, &r)) return 1;
            if (m_kind == kDimArcLength) {
                m_pt[4] = c;
                m_dPickedRadius = r;
                if (snapped->x == rawPt.x || snapped->y == rawPt.y) PointAlongLine(c, rawPt, r, m_pt[0]);
                else m_pt[0] = *snapped;
            } else {
                m_pt[0] = c;
            }
        } else if (m_kind == kDimChamfer) {
            m_pt[0] = rawPt;
            int index = -1;
            const int type = PickElementKind(m_pt[0], &index);
            m_nPicked = index;
            auto* line = type == 1 ? dynamic_cast<CElemLine*>(ElementAt(m_pDoc->m_elemList, index)) : nullptr;
            if (!line) return 1;
            m_pt[4] = line->m_start;
            m_pt[5] = line->m_end;
        } else if (m_kind == kDimMarker) {
            m_pt[1] = m_pt[0];
            Build(flags);
            return 1;
        }
        SetLastPoint(m_pt[0]);
        m_nStep = 1;
        m_pt[1] = m_pt[0];
        return 1;
    }
    case 1:
        switch (m_kind) {
        case kDimHorizontal:
        case kDimVertical:
        case kDimAligned:
        case kDimLeader:
        case kDimAngle:
            ApplyAngleStep(flags, m_pt[0], m_pt[1], nullptr);
            if (!Same(m_pt[1], m_pt[0])) {
                m_nStep = 2;
                m_pt[2] = m_pt[1];
            }
            SetLastPoint(m_pt[1]);
            return 1;
        case kDimArcLength:
            ApplyAngleStep(flags, m_pt[0], m_pt[1], nullptr);
            PointAlongLine(m_pt[4], m_pt[1], m_dPickedRadius, m_pt[1]);
            if (!Same(m_pt[1], m_pt[0])) {
                if (ArcSweepAngle(m_pt[4], m_pt[0], m_pt[1]) < kPi) std::swap(m_pt[0], m_pt[1]);
                m_nStep = 2;
                m_pt[2] = m_pt[1];
            }
            SetLastPoint(m_pt[1]);
            return 1;
        case kDimChamfer:
            if (!Same(m_pt[4], m_pt[5])) Build(flags);
            SetLastPoint(m_pt[1]);
            return 1;
        default:  // diameter, radius, balloon
            ApplyAngleStep(flags, m_pt[0], m_pt[1], nullptr);
            if (!Same(m_pt[1], m_pt[0])) Build(flags);
            return 1;
        }
    case 2:
        if (m_kind == kDimAngle) {
            ApplyAngleStep(flags, m_pt[0], m_pt[2], nullptr);
            if (!Same(m_pt[2], m_pt[1])) {
                if (ArcSweepAngle(m_pt[0], m_pt[1], m_pt[2]) < kPi) std::swap(m_pt[1], m_pt[2]);
                m_nStep = 3;
                m_pt[3] = m_pt[2];
            }
            SetLastPoint(m_pt[2]);
            return 1;
        }
        if (m_kind == kDimArcLength && !(Distance(m_pt[2], m_pt[4]) > m_dPickedRadius)) return 1;
        if (m_kind == kDimAligned || m_kind == kDimLeader) ApplyAngleStep(flags, m_pt[1], m_pt[2], nullptr);
        Build(flags);
        SetLastPoint(m_pt[2]);
        return 1;
    case 3:
        Build(flags);
        return 1;
    default: return 0;
    }
}

void COpDimension::Build(unsigned) {
    if (m_kind != kDimMarker && m_kind != kDimChamfer) m_pDoc->SetModifiedFlag();
    ToggleFeedback();
    // The angle and arc-length builds rewrite points; the band is erased as it was drawn.
    CDPoint drawn[6];
    std::copy(m_pt, m_pt + 6, drawn);
    CDRect box;
    box.SetEmpty();
    int result = 1;
    switch (m_kind) {
    case kDimHorizontal: result = BuildHorizontal(&box); break;
    case kDimVertical: result = BuildVertical(&box); break;
    case kDimAligned: result = BuildAligned(&box); break;
    case kDimRadius: result = BuildRadius(&box); break;
    case kDimDiameter: result = BuildDiameter(&box); break;
    case kDimAngle: result = BuildAngle(&box); break;
    case kDimArcLength: result = BuildArcLength(&box); break;
    case kDimChamfer: result = BuildChamfer(&box); break;
    case kDimLeader: result = BuildLeader(&box); break;
    case kDimBalloon:
    case kDimMarker: result = BuildBalloon(m_kind, &box); break;
    default: break;
    }
    CDPoint built[6];
    std::copy(m_pt, m_pt + 6, built);
    std::copy(drawn, drawn + 6, m_pt);
    ToggleFeedback();
    std::copy(built, built + 6, m_pt);
    m_nStep = 0;
    if (result == 0) message::MessageBoxId(kMsgUnstable, message::MB_OK | message::MB_ICONINFORMATION);
    if (m_kind == kDimChamfer) {
        m_pDoc->SetModifiedFlag();
        m_pDoc->UpdateAllViews(nullptr, kHintAddedRect, &box);
    } else if (box.IsValid()) {
        m_pDoc->UpdateAllViews(nullptr, kHintAddedRect, &box);
    }
}

int COpDimension::OnBackStep(unsigned, gdi::Point) {
    if (m_nStep > 0) {
        --m_nStep;
        return 1;
    }
    if (m_nLabelMode == 1) {
        m_nCounter = 1;
        m_nLabelStep = 1;
        m_nLabelMode = 0;
        return 1;
    }
    return 0;
}

int COpDimension::OnHover(unsigned flags, gdi::Point mouse, ToolView* view) {
    if (m_kind != kDimMarker) return 0;
    m_pView = view;
    ComputeSnapPoint(flags, mouse, view);
    m_pt[0] = m_ptSnap;
    return 1;
}

int COpDimension::OnTrack(unsigned flags, gdi::Point mouse, CDPoint*, CDPoint* snapped) {
    const int slot = m_nStep == 1 ? 1 : m_nStep == 3 ? 3 : 2;
    m_pt[slot] = *snapped;
    if (m_kind != kDimHorizontal) {
        const CDPoint& base = m_nStep == 1 ? m_pt[0] : m_nStep == 3 ? m_pt[2] : m_pt[1];
        ApplyAngleStep(flags, base, m_pt[slot], &mouse);
    }
    return 1;
}

int COpDimension::OnValueEntered() {
    CDPoint p;
    if (const int code = ReadPointInput(&p)) {
        ShowInputError(code);
        return 0;
    }
    CDPoint raw = p, snapped = p;
    return OnPoint(0, {0, 0}, &raw, &snapped);
}

// --- rubber band

int COpDimension::DrawFeedback(CDrawContext* ctx) {
    if (m_nStep == 0 || !Drawable(ctx) || !ctx->m_pDC || !m_pView) return 1;
    gdi::Dc& dc = *ctx->m_pDC;
    if (m_kind == kDimAngle) {
        DrawAngleBand(dc, ctx);
        return 1;
    }
    if (m_kind == kDimArcLength) {
        DrawArcLengthBand(dc, ctx);
        return 1;
    }
    CDPoint pts[4];
    int n = 0;
    const CDPoint& p0 = m_pt[0];
    const CDPoint& p1 = m_pt[1];
    const CDPoint& p2 = m_pt[2];
    switch (m_kind) {
    case kDimHorizontal:
        if (m_nStep == 1) pts[0] = p0, pts[1] = {p1.x, p0.y}, n = 2;
        else pts[0] = p0, pts[1] = {p0.x, p2.y}, pts[2] = {p1.x, p2.y}, pts[3] = p1, n = 4;
        break;
    case kDimVertical:
        if (m_nStep == 1) pts[0] = p0, pts[1] = {p0.x, p1.y}, n = 2;
        else pts[0] = p0, pts[1] = {p2.x, p0.y}, pts[2] = {p2.x, p1.y}, pts[3] = p1, n = 4;
        break;
    case kDimAligned:
        if (m_nStep == 1) pts[0] = p0, pts[1] = p1, n = 2;
        else dim::AlignedPoints(p0, p1, p2, pts), n = 4;
        break;
    case kDimDiameter:
    case kDimRadius: {
        CDPoint c;
        double r = 0;
        if (!GetPickedCircle(&c, &r)) return 1;
        const CDPoint u = UnitDirection(c, p1);
        pts[0] = m_kind == kDimDiameter ? c - u * r : c;
        pts[1] = c + u * r;
        n = 2;
        break;
    }
    case kDimLeader:
        pts[0] = p0, pts[1] = p1, pts[2] = p2;
        n = m_nStep == 1 ? 2 : 3;
        break;
    case kDimBalloon: pts[0] = p0, pts[1] = p1, n = 2; break;
    case kDimChamfer: {
        const CDPoint m = (m_pt[4] + m_pt[5]) * 0.5;
        pts[0] = pts[1] = m;
        if (!Same(m_pt[4], m_pt[5])) {
            const CDPoint nrm{-(m_pt[5].y - m_pt[4].y), m_pt[5].x - m_pt[4].x};
            PointLineDistance(m, m + nrm, p1, pts[1]);
        }
        n = 2;
        break;
    }
    default: return 1;
    }
    gdi::Point logical[4];
    m_pView->DocToLogicalPoints(n, pts, logical);
    DrawMarkRop(dc, m_kind, m_nStep, logical, gdi::R2_NOTXORPEN, GetPenPalette().m_xorPen);
    return 1;
}

void COpDimension::DrawAngleBand(gdi::Dc& dc, CDrawContext*) {
    const CDPoint& c = m_pt[0];
    if (m_nStep == 1) {
        XorLine(&dc, c, m_pt[1]);
        return;
    }
    CElemArc arc;
    arc.m_center = c;
    if (m_nStep == 2) {
        const double r = Distance(c, m_pt[2]);
        const CDPoint a = c + UnitDirection(c, m_pt[1]) * r;
        const CDPoint b = c + UnitDirection(c, m_pt[2]) * r;
        XorLine(&dc, c, a);
        arc.m_radius = r;
        // The arc runs from its end to its start in document angles.
        const bool ab = ArcSweepAngle(c, a, b) <= kPi;
        arc.m_start = ab ? b : a;
        arc.m_end = ab ? a : b;
    } else {
        CDPoint a = m_pt[1], b = m_pt[2];
        const double sigma = ArcSweepAngle(c, b, a);
        const double m = DirectionAngle(c, b) - (kPi - sigma) / 2;
        double delta = DirectionAngle(c, m_pt[3]) - m;
        if (delta < 0) delta += 2 * kPi;
        if (delta > kPi) std::swap(a, b);
        const double r = Distance(c, m_pt[3]);
        arc.m_radius = r;
        arc.m_start = c + UnitDirection(c, a) * r;
        arc.m_end = c + UnitDirection(c, b) * r;
        XorLine(&dc, c, arc.m_start);
        XorLine(&dc, c, arc.m_end);
    }
    if (arc.m_radius > 0) XorDrawElement(&dc, &arc, gdi::R2_NOTXORPEN, nullptr, 0);
}

void COpDimension::DrawArcLengthBand(gdi::Dc& dc, CDrawContext*) {
    CElemArc arc;
    arc.m_center = m_pt[4];
    if (m_nStep == 1) {
        arc.m_radius = m_dPickedRadius;
        const bool ab = ArcSweepAngle(m_pt[4], m_pt[0], m_pt[1]) <= kPi;
        arc.m_start = ab ? m_pt[1] : m_pt[0];
        arc.m_end = ab ? m_pt[0] : m_pt[1];
        XorDrawElement(&dc, &arc, gdi::R2_NOTXORPEN, nullptr, 0);
        return;
    }
    if (!(Distance(m_pt[2], m_pt[4]) > m_dPickedRadius)) return;
    const CDPoint keep[2] = {m_pt[0], m_pt[1]};
    CDPoint pts[4];
    GetArcLengthPoints(pts);
    m_pt[0] = keep[0];
    m_pt[1] = keep[1];
    XorLine(&dc, pts[0], pts[2]);
    XorLine(&dc, pts[1], pts[3]);
    arc.m_radius = Distance(m_pt[4], m_pt[2]);
    arc.m_start = pts[3];
    arc.m_end = pts[2];
    XorDrawElement(&dc, &arc, gdi::R2_NOTXORPEN, nullptr, 0);
}

// --- the text

int COpDimension::AskDimensionText(int kind, const CDPoint& s, const CDPoint& t) {
    dialogs::CDlgDimText dialog(QApplication::activeWindow());
    if (kind == kDimLeader) {
        dialog.SetCaption("引き出し線入力");
        dialog.SetText("");
        dialog.m_bShowUnit = 0;
    } else if (kind == kDimAngle) {
        dialog.SetText(dim::FormatAngle(ArcSweepAngle(m_pt[0], m_pt[2], m_pt[1])));
        dialog.m_bShowUnit = 0;
    } else if (kind == kDimArcLength) {
        dialog.SetText(dim::FormatLength(kind, m_dPickedRadius * ArcSweepAngle(m_pt[4], m_pt[0], m_pt[1])));
    } else {
        dialog.SetText(dim::FormatLength(kind, Distance(s, t)));
    }
    if (dialog.DoModal() != ui::Dialog::kOk) return 0;
    m_strDimText = dialog.m_strText;
    m_lfDim = dialog.m_lf;
    const settings::TextStyle& style = settings::CurrentTextStyle();
    if (style.bFixedTextSize && m_pView) {
        document::ClientDc dc = m_pView->GetClientDc();
        if (dc) {
            CDrawContext ctx;
            m_pView->SetupDrawContext(dc.get(), ctx);
            m_lfDim.lfHeight = std::abs(ctx.DocToLogicalLength(style.dFixedTextSize));
        }
    }
    return 1;
}

std::unique_ptr<CElemText> COpDimension::MakeText(const CDPoint& dir) {
    if (!m_pView) return nullptr;
    document::ClientDc dc = m_pView->GetClientDc();
    if (!dc) return nullptr;
    CDrawContext ctx;
    m_pView->SetupDrawContext(dc.get(), ctx);
    const settings::TextStyle& style = settings::CurrentTextStyle();
    gdi::LOGFONT lf = m_lfDim;
    if (!style.bFixedTextSize) {
        double dpi = 200;
        settings::GetDocResolution(dpi);
        if (dpi <= 0) dpi = 200;
        const double h = std::abs(lf.lfHeight) * 72.0 / dpi * m_pView->GetZoom() + 0.5;
        int height = static_cast<int>(h);
        if (height == 0) height = 1;
        lf.lfHeight = lf.lfHeight < 0 ? -height : height;
    }
    auto text = std::make_unique<CElemText>();
    ApplyCurrentAttributes(text.get());
    text->m_text = m_strDimText;
    text->m_dir = dir;
    text->m_font = GetDocFontTable().AddFont(lf);
    text->m_height = style.bFixedTextSize ? style.dFixedTextSize : ctx.LogicalToDocLength(std::abs(lf.lfHeight));
    const gdi::LOGFONT previous = dc->SelectFont(lf);
    gdi::Size size;
    text->CalcExtent(&ctx, size);
    dc->SelectFont(previous);
    text->m_textWidth = ctx.LogicalToDocLength(size.cx);
    return text;
}

int COpDimension::AddOne(std::unique_ptr<CElement> e, CDRect* box) {
    if (!e) return 0;
    CDRect bounds;
    const bool has = e->GetBounds(bounds);
    if (m_pDoc->m_elemList.AddElement(e.get()) <= 0) return 0;
    e.release();
    if (has && box) box->Union(bounds);
    return 1;
}

int COpDimension::AddTerminals(int kind, const CDPoint& s, const CDPoint& t, CDRect* box) {
    const settings::DimensionStyle& style = Style();
    auto one = [&](const CDPoint& o, const CDPoint& e) {
        if (style.terminal == 2) {
            auto circ = std::make_unique<CElemCirc>();
            ApplyCurrentAttributes(circ.get());
            circ->m_center = e;
            circ->m_radius = style.terminalLength / 6.0;
            return AddOne(std::move(circ), box);
        }
        for (const dim::Segment& seg : dim::TerminalLines(o, e, style)) {
            auto line = MakeLine(seg);
            ApplyCurrentAttributes(line.get());
            if (!AddOne(std::move(line), box)) return 0;
        }
        return 1;
    };
    switch (kind) {
    case kDimRadius:
    case kDimChamfer: return one(s, t);
    case kDimLeader:
    case kDimBalloon: return one(t, s);
    default: return one(t, s) && one(s, t) ? 1 : 0;
    }
}

int COpDimension::AddArcTerminals(const CDPoint& c, const CDPoint& a, const CDPoint& b, CDRect* box) {
    const CDPoint da = a - c, db = b - c;
    const CDPoint oa = a + CDPoint{da.y, -da.x};
    const CDPoint ob = b + CDPoint{-db.y, db.x};
    // Through AddTerminals' "end T" rule, one end at a time.
    if (!AddTerminals(kDimRadius, oa, a, box)) return 0;
    return AddTerminals(kDimRadius, ob, b, box);
}

int COpDimension::AddLineText(int kind, CElemLine* line, CDRect* box) {
    if (m_strDimText.empty()) {
        m_pDoc->m_undo.AddCount(1);
        return 1;
    }
    const int exchanged = NormaliseDirection(kind, line->m_start, line->m_end);
    const CDPoint s = line->m_start, t = line->m_end;
    auto text = MakeText(UnitDirection(s, t));
    if (!text) return 0;
    const double length = Distance(s, t);
    const double w = text->m_textWidth;
    double along = length / 2 - w / 2;
    if (kind == kDimChamfer) along = exchanged ? std::max(0.0, length - w) : 0.0;
    text->m_pos = s + text->m_dir * along;
    m_pDoc->SetModifiedFlag();
    return AddOne(std::move(text), box);
}

int COpDimension::AddArcText(const CDPoint& c, const CDPoint& a, const CDPoint& b, double r, CDRect* box) {
    if (m_strDimText.empty()) {
        m_pDoc->m_undo.AddCount(1);
        return 1;
    }
    double t1 = DirectionAngle(a, c), t2 = DirectionAngle(b, c);
    if (t1 > t2) t2 += 2 * kPi;
    const double mu = (t1 + t2) / 2;
    const CDPoint k = c + CDPoint{std::cos(mu), std::sin(mu)} * r;
    CDPoint dir{c.y - k.y, k.x - c.x};
    if (dir.x < 0) dir = dir * -1.0;
    auto text = MakeText(UnitVector(dir));
    if (!text) return 0;
    text->m_pos = k - text->m_dir * (text->m_textWidth / 2);
    m_pDoc->SetModifiedFlag();
    return AddOne(std::move(text), box);
}

int COpDimension::AddCircleText(const CDPoint& c, double rho, CDRect* box) {
    (void)rho;
    if (m_strDimText.empty()) {
        m_pDoc->m_undo.AddCount(1);
        return 1;
    }
    auto text = MakeText({1, 0});
    if (!text) return 0;
    text->m_pos = {c.x - text->m_textWidth / 2, c.y + text->m_height / 2};
    m_pDoc->SetModifiedFlag();
    return AddOne(std::move(text), box);
}

// The frame of every build: the record opens, the body goes in, then the
// terminals and the text. When any add is refused, what this dimension
// already added is taken off again, so that the drawing is as before and no
// undo record is left pointing at a part of it.
int COpDimension::Commit(Pending& plan, CDRect* box) {
    CElemList& list = m_pDoc->m_elemList;
    const int before = list.GetCount();
    int code = plan.code;
    document::UndoArg arg(&code);
    arg.value = m_recordOwner;
    m_pDoc->m_undo.BeginUndo(document::UNDO_ADD_DIMENSION, arg);
    if (plan.missing) m_pDoc->m_undo.AddCount(plan.missing);
    m_bBusy = 1;
    int result = 1;
    CDRect added;
    added.SetEmpty();
    for (auto& e : plan.body) {
        CElement* raw = e.get();
        if (!AddOne(std::move(e), &added)) {
            result = 0;
            break;
        }
        plan.added.push_back(raw);
    }
    plan.body.clear();
    if (result && plan.after) result = plan.after(&added);
    if (!result) {
        plan.added.clear();
        list.SetCount(before);
        added.SetEmpty();
    }
    m_pDoc->m_undo.EndUndo(result);
    m_bBusy = 0;
    m_recordOwner = 0;
    if (box && added.IsValid()) box->Union(added);
    return result;
}

namespace {
int Code(int kind) { return Style().terminal * 10 + DimGroupOfKind(kind); }
}  // namespace

// --- linear

int COpDimension::BuildHorizontal(CDRect* box) {
    const settings::DimensionStyle& st = Style();
    const CDPoint &p0 = m_pt[0], &p1 = m_pt[1], &p2 = m_pt[2];
    Pending plan;
    plan.code = Code(kDimHorizontal);
    plan.body.push_back(MakeLine(dim::ExtensionLine(p0, {p0.x, p2.y}, {0, 1}, p2.y - p0.y, st)));
    plan.body.push_back(MakeLine(dim::ExtensionLine(p1, {p1.x, p2.y}, {0, 1}, p2.y - p1.y, st)));
    plan.body.push_back(MakeLine(CDPoint{p0.x, p2.y}, CDPoint{p1.x, p2.y}));
    for (auto& e : plan.body) ApplyCurrentAttributes(e.get());
    if (!AskDimensionText(kDimHorizontal, {p0.x, p2.y}, {p1.x, p2.y})) return -1;
    plan.after = [&](CDRect* b) {
        auto* line = static_cast<CElemLine*>(plan.added[2]);
        return AddTerminals(kDimHorizontal, line->m_start, line->m_end, b) && AddLineText(kDimHorizontal, line, b)
                   ? 1
                   : 0;
    };
    return Commit(plan, box);
}

int COpDimension::BuildVertical(CDRect* box) {
    const settings::DimensionStyle& st = Style();
    const CDPoint &p0 = m_pt[0], &p1 = m_pt[1], &p2 = m_pt[2];
    Pending plan;
    plan.code = Code(kDimVertical);
    plan.body.push_back(MakeLine(dim::ExtensionLine(p0, {p2.x, p0.y}, {1, 0}, p2.x - p0.x, st)));
    plan.body.push_back(MakeLine(dim::ExtensionLine(p1, {p2.x, p1.y}, {1, 0}, p2.x - p1.x, st)));
    plan.body.push_back(MakeLine(CDPoint{p2.x, p0.y}, CDPoint{p2.x, p1.y}));
    for (auto& e : plan.body) ApplyCurrentAttributes(e.get());
    if (!AskDimensionText(kDimVertical, {p2.x, p0.y}, {p2.x, p1.y})) return -1;
    plan.after = [&](CDRect* b) {
        auto* line = static_cast<CElemLine*>(plan.added[2]);
        return AddTerminals(kDimVertical, line->m_start, line->m_end, b) && AddLineText(kDimVertical, line, b) ? 1
                                                                                                             : 0;
    };
    return Commit(plan, box);
}

int COpDimension::BuildAligned(CDRect* box) {
    const settings::DimensionStyle& st = Style();
    CDPoint q[4];
    dim::AlignedPoints(m_pt[0], m_pt[1], m_pt[2], q);
    const double h = Distance(q[0], q[1]);
    Pending plan;
    plan.code = Code(kDimAligned);
    plan.body.push_back(MakeLine(dim::ExtensionLine(q[0], q[1], UnitDirection(q[0], q[1]), h, st)));
    plan.body.push_back(MakeLine(dim::ExtensionLine(q[3], q[2], UnitDirection(q[3], q[2]), h, st)));
    plan.body.push_back(MakeLine(q[1], q[2]));
    for (auto& e : plan.body) ApplyCurrentAttributes(e.get());
    if (!AskDimensionText(kDimAligned, q[1], q[2])) return -1;
    plan.after = [&](CDRect* b) {
        auto* line = static_cast<CElemLine*>(plan.added[2]);
        return AddTerminals(kDimAligned, line->m_start, line->m_end, b) && AddLineText(kDimAligned, line, b) ? 1 : 0;
    };
    return Commit(plan, box);
}

// --- radius, diameter, chamfer

int COpDimension::BuildRadius(CDRect* box) {
    CDPoint c;
    double r = 0;
    if (!GetPickedCircle(&c, &r)) return 0;
    const CDPoint u = UnitDirection(c, m_pt[1]);
    Pending plan;
    plan.code = Code(kDimRadius);
    plan.body.push_back(MakeLine(c, c + u * r));
    ApplyCurrentAttributes(plan.body[0].get());
    if (!AskDimensionText(kDimRadius, c, c + u * r)) return -1;
    plan.after = [&](CDRect* b) {
        auto* line = static_cast<CElemLine*>(plan.added[0]);
        return AddTerminals(kDimRadius, line->m_start, line->m_end, b) && AddLineText(kDimRadius, line, b) ? 1 : 0;
    };
    return Commit(plan, box);
}

int COpDimension::BuildDiameter(CDRect* box) {
    CDPoint c;
    double r = 0;
    if (!GetPickedCircle(&c, &r)) return 0;
    const CDPoint u = UnitDirection(c, m_pt[1]);
    Pending plan;
    plan.code = Code(kDimDiameter);
    plan.body.push_back(MakeLine(c - u * r, c + u * r));
    ApplyCurrentAttributes(plan.body[0].get());
    if (!AskDimensionText(kDimDiameter, c - u * r, c + u * r)) return -1;
    plan.after = [&](CDRect* b) {
        auto* line = static_cast<CElemLine*>(plan.added[0]);
        return AddTerminals(kDimDiameter, line->m_start, line->m_end, b) && AddLineText(kDimDiameter, line, b) ? 1
                                                                                                             : 0;
    };
    return Commit(plan, box);
}

int COpDimension::BuildChamfer(CDRect* box) {
    const CDPoint s = m_pt[4], t = m_pt[5];
    const CDPoint m = (s + t) * 0.5;
    const CDPoint n = m + CDPoint{-(t.y - s.y), t.x - s.x};
    if (Same(m, n)) return 0;
    CDPoint f;
    PointLineDistance(m, n, m_pt[1], f);
    Pending plan;
    plan.code = Code(kDimChamfer);
    plan.body.push_back(MakeLine(f, m));
    ApplyCurrentAttributes(plan.body[0].get());
    if (!AskDimensionText(kDimChamfer, m, s)) return -1;
    plan.after = [&](CDRect* b) {
        auto* line = static_cast<CElemLine*>(plan.added[0]);
        return AddTerminals(kDimChamfer, line->m_start, line->m_end, b) && AddLineText(kDimChamfer, line, b) ? 1 : 0;
    };
    return Commit(plan, box);
}

// --- angle and arc length

int COpDimension::BuildAngle(CDRect* box) {
    const settings::DimensionStyle& st = Style();
    const CDPoint c = m_pt[0];
    {
        const CDPoint a = m_pt[1], b = m_pt[2];
        const double sigma = ArcSweepAngle(c, b, a);
        const double mid = DirectionAngle(c, b) - (kPi - sigma) / 2;
        double delta = DirectionAngle(c, m_pt[3]) - mid;
        if (delta < 0) delta += 2 * kPi;
        if (delta > kPi) std::swap(m_pt[1], m_pt[2]);
    }
    const CDPoint a = m_pt[1], b = m_pt[2];
    const double r = Distance(c, m_pt[3]);
    const CDPoint a2 = c + UnitDirection(c, a) * r;
    const CDPoint b2 = c + UnitDirection(c, b) * r;
    Pending plan;
    plan.code = Code(kDimAngle);
    plan.body.push_back(MakeLine(dim::ExtensionLine(a, a2, UnitDirection(c, a), r - Distance(c, a), st)));
    plan.body.push_back(MakeLine(dim::ExtensionLine(b, b2, UnitDirection(c, b), r - Distance(c, b), st)));
    auto arc = std::make_unique<CElemArc>();
    arc->m_center = c;
    arc->m_radius = r;
    arc->m_start = a2;
    arc->m_end = b2;
    plan.body.push_back(std::move(arc));
    for (auto& e : plan.body) ApplyCurrentAttributes(e.get());
    if (!AskDimensionText(kDimAngle, a2, b2)) return -1;
    m_pt[3] = a2;
    m_pt[4] = b2;
    plan.after = [&, c, a, b, r, a2, b2](CDRect* bx) {
        return AddArcTerminals(c, a2, b2, bx) && AddArcText(c, a, b, r, bx) ? 1 : 0;
    };
    return Commit(plan, box);
}

void COpDimension::GetArcLengthPoints(CDPoint out[4]) {
    const CDPoint c = m_pt[4];
    const double rd = Distance(c, m_pt[2]);
    const CDPoint mid = (m_pt[0] + m_pt[1]) * 0.5;
    CDPoint x;
    PerpendicularPoint(mid, c, 100, x);
    if (ArcSweepAngle(c, x, m_pt[2]) >= kPi) std::swap(m_pt[0], m_pt[1]);
    const CDPoint e[2] = {m_pt[0], m_pt[1]};
    out[0] = e[0];
    out[1] = e[1];
    for (int i = 0; i < 2; ++i) {
        CDPoint line[2];
        line[0] = e[i];
        PerpendicularPoint(e[1 - i], e[i], -100, line[1]);
        CDPoint hits[2];
        const int n = IntersectLineCircle(line, c, rd, hits);
        if (n <= 0) out[2 + i] = c + UnitDirection(c, e[i]) * rd;
        else out[2 + i] = n == 1 ? hits[0] : PickNearerPoint(e[i], hits[0], hits[1], false);
    }
}

int COpDimension::BuildArcLength(CDRect* box) {
    const settings::DimensionStyle& st = Style();
    CDPoint q[4];
    GetArcLengthPoints(q);
    const CDPoint c = m_pt[4];
    const double rd = Distance(c, m_pt[2]);
    Pending plan;
    plan.code = Code(kDimArcLength);
    plan.body.push_back(MakeLine(dim::ExtensionLine(q[0], q[2], UnitDirection(q[0], q[2]), Distance(q[0], q[2]), st)));
    plan.body.push_back(MakeLine(dim::ExtensionLine(q[1], q[3], UnitDirection(q[1], q[3]), Distance(q[1], q[3]), st)));
    auto arc = std::make_unique<CElemArc>();
    arc->m_center = c;
    arc->m_radius = rd;
    arc->m_start = q[3];
    arc->m_end = q[2];
    plan.body.push_back(std::move(arc));
    for (auto& e : plan.body) ApplyCurrentAttributes(e.get());
    if (!AskDimensionText(kDimArcLength, q[0], q[1])) return -1;
    m_pt[0] = c;
    m_pt[3] = q[3];
    m_pt[4] = q[2];
    plan.after = [&, c, rd, q](CDRect* bx) {
        return AddArcTerminals(c, q[3], q[2], bx) && AddArcText(c, q[3], q[2], rd, bx) ? 1 : 0;
    };
    return Commit(plan, box);
}

// --- leader, balloon, marker

int COpDimension::BuildLeader(CDRect* box) {
    Pending plan;
    plan.code = Code(kDimLeader);
    plan.body.push_back(MakeLine(m_pt[0], m_pt[1]));
    plan.body.push_back(MakeLine(m_pt[1], m_pt[2]));
    for (auto& e : plan.body) ApplyCurrentAttributes(e.get());
    if (!AskDimensionText(kDimLeader, m_pt[1], m_pt[2])) return -1;
    plan.after = [&](CDRect* b) {
        auto* first = static_cast<CElemLine*>(plan.added[0]);
        auto* second = static_cast<CElemLine*>(plan.added[1]);
        return AddTerminals(kDimLeader, first->m_start, first->m_end, b) && AddLineText(kDimLeader, second, b) ? 1
                                                                                                             : 0;
    };
    return Commit(plan, box);
}

int COpDimension::BuildBalloon(int kind, CDRect* box) {
    const CDPoint a = m_pt[0], b = m_pt[1];
    const double rho = Style().markerSize / 2;
    const double l = Distance(a, b) - rho;
    Pending plan;
    plan.code = Style().terminal * 10 + 4;
    const bool leader = l > 0;
    if (leader) plan.body.push_back(MakeLine(a, a + UnitDirection(a, b) * l));
    auto circ = std::make_unique<CElemCirc>();
    circ->m_center = b;
    circ->m_radius = rho;
    plan.body.push_back(std::move(circ));
    for (auto& e : plan.body) ApplyCurrentAttributes(e.get());
    if (!AskLabelText(kind)) return -1;
    if (!leader) plan.missing = Style().terminal == 0 ? 3 : 2;
    // The terminal goes between the leader and the circle.
    std::unique_ptr<CElement> circle = std::move(plan.body.back());
    plan.body.pop_back();
    plan.after = [&, b, rho](CDRect* bx) {
        if (leader) {
            auto* line = static_cast<CElemLine*>(plan.added[0]);
            if (!AddTerminals(kDimBalloon, line->m_start, line->m_end, bx)) return 0;
        }
        if (!AddOne(std::move(circle), bx)) return 0;
        return AddCircleText(b, rho, bx);
    };
    return Commit(plan, box);
}

std::string COpDimension::FormatLabel() {
    std::string label;
    if (!m_bLetters) {
        char buf[160];
        std::snprintf(buf, sizeof buf, "%0*d", std::max(0, std::min(m_nDigits, 125)), m_nCounter);
        label = buf;
    } else {
        if (m_nCounter < 0) m_nCounter += 26;
        if (m_nCounter > 25) m_nCounter %= 26;
        const std::string& s = m_strSeed;
        const std::size_t n = s.size();
        if (n > 1 && text::IsLeadByte932(static_cast<unsigned char>(s[n - 2]))) {
            unsigned c = (static_cast<unsigned char>(s[n - 2]) << 8) | static_cast<unsigned char>(s[n - 1]);
            if (c >= 0x8281 && c <= 0x829A) c = 0x8281 + m_nCounter;
            else if (c >= 0x8260 && c <= 0x8279) c = 0x8260 + m_nCounter;
            label = s.substr(0, n - 2);
            label += static_cast<char>(c >> 8);
            label += static_cast<char>(c & 0xFF);
        } else {
            const char last = n ? s[n - 1] : 'a';
            label = n ? s.substr(0, n - 1) : std::string();
            label += static_cast<char>((last >= 'a' && last <= 'z' ? 'a' : 'A') + m_nCounter);
        }
    }
    if (m_bAffixes) label = m_strPrefix + label + m_strSuffix;
    return label;
}

void COpDimension::SetCounterFromSeed() {
    m_nCounter = 0;
    const std::string& s = m_strSeed;
    const std::size_t n = s.size();
    if (n == 0) return;
    if (n >= 2 && text::IsLeadByte932(static_cast<unsigned char>(s[n - 2]))) {
        const unsigned c = (static_cast<unsigned char>(s[n - 2]) << 8) | static_cast<unsigned char>(s[n - 1]);
        if (c >= 0x8281 && c <= 0x829A) m_nCounter = static_cast<int>(c - 0x8281);
        else if (c >= 0x8260 && c <= 0x8279) m_nCounter = static_cast<int>(c - 0x8260);
        return;
    }
    const char last = s[n - 1];
    m_nCounter = last >= 'a' && last <= 'z' ? last - 'a' : last - 'A';
}

int COpDimension::AskLabelText(int kind) {
    (void)kind;
    if (m_nLabelMode == 1) {
        m_strDimText = FormatLabel();
        m_nCounter += m_nLabelStep;
        m_recordOwner = m_token;
        return 1;
    }
    return RunLabelDialog(kind);
}

int COpDimension::RunLabelDialog(int kind) {
    dialogs::CDlgNumberText dialog(QApplication::activeWindow());
    dialog.SetCaption(kind == kDimMarker ? "マーカー入力" : "バルーン記号入力");
    dialog.m_nNumStart = m_nCounter;
    dialog.m_nNumInc = m_nLabelStep;
    dialog.m_nZeroDigits = m_nDigits;
    if (dialog.DoModal() != ui::Dialog::kOk) return 0;
    m_bLetters = dialog.m_nType == 1;
    m_lfDim = dialog.m_lf;
    m_nLabelMode = dialog.m_nMode == 1 ? 1 : 0;
    m_nCounter = dialog.m_nNumStart;
    m_nLabelStep = m_bLetters ? dialog.m_nLetterInc : dialog.m_nNumInc;
    m_nDigits = dialog.m_nZeroDigits;
    m_strSeed = dialog.m_strLetterStart;
    if (m_nLabelMode == 1) {
        m_bAffixes = dialog.m_bWithText;
        m_strPrefix = dialog.m_strPrefix;
        m_strSuffix = dialog.m_strSuffix;
        if (m_bLetters) {
            m_strDimText = m_strSeed;
            SetCounterFromSeed();
        } else {
            char buf[160];
            std::snprintf(buf, sizeof buf, "%0*d", std::max(0, std::min(m_nDigits, 125)), m_nCounter);
            m_strDimText = buf;
        }
        if (m_bAffixes) m_strDimText = m_strPrefix + m_strDimText + m_strSuffix;
        m_nCounter += m_nLabelStep;
        m_recordOwner = m_token;
    } else {
        m_strDimText = dialog.m_strText;
    }
    const settings::TextStyle& style = settings::CurrentTextStyle();
    if (style.bFixedTextSize && m_pView) {
        document::ClientDc dc = m_pView->GetClientDc();
        if (dc) {
            CDrawContext ctx;
            m_pView->SetupDrawContext(dc.get(), ctx);
            m_lfDim.lfHeight = std::abs(ctx.DocToLogicalLength(style.dFixedTextSize));
        }
    }
    return 1;
}

}  // namespace tw::tools
