// Conversions of the draw context and the transform preview.
#include "entities/draw_context.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "geometry/lines.h"
#include "platform/gdi/dc.h"

namespace tw {

namespace {

// Toward zero into the 32-bit range; NaN gives 0.
std::int32_t Truncate(double v) {
    if (!(v == v)) return 0;
    constexpr double kMax = std::numeric_limits<std::int32_t>::max();
    constexpr double kMin = std::numeric_limits<std::int32_t>::min();
    if (v >= kMax) return std::numeric_limits<std::int32_t>::max();
    if (v <= kMin) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(v);
}

// What the near box may reach: the 32-bit range less room for a pen's
// width and a text's reach, so that its points stay integers once rounded.
constexpr double kDeviceLimit = 2147483647.0 - 65536.0;

bool Finite(const CDPoint& p) { return std::isfinite(p.x) && std::isfinite(p.y); }

// The part of the segment from a to b within the box, as fractions t0 <=
// t1 of it from a (Liang and Barsky); false when it misses the box.
// Quarters of the values keep the difference of two finite ends finite.
bool RangeIn(const CDRect& box, const CDPoint& a, const CDPoint& b, double& t0, double& t1) {
    const double ax = a.x * 0.25, ay = a.y * 0.25;
    const double dx = b.x * 0.25 - ax, dy = b.y * 0.25 - ay;
    t0 = 0, t1 = 1;
    auto edge = [&](double p, double q) {  // p t <= q
        if (p == 0) return q >= 0;
        const double r = q / p;
        if (p < 0) {
            if (r > t1) return false;
            t0 = std::max(t0, r);
        } else {
            if (r < t0) return false;
            t1 = std::min(t1, r);
        }
        return true;
    };
    return edge(-dx, ax - box.x1 * 0.25) && edge(dx, box.x2 * 0.25 - ax) && edge(-dy, ay - box.y1 * 0.25) &&
           edge(dy, box.y2 * 0.25 - ay);
}

// The point a fraction t of the way from a to b, reckoned from a: near a it
// keeps a's precision whatever the length.
CDPoint Along(const CDPoint& a, const CDPoint& b, double t) {
    if (t == 0) return a;
    return {a.x + 4 * (t * (b.x * 0.25 - a.x * 0.25)), a.y + 4 * (t * (b.y * 0.25 - a.y * 0.25))};
}

}  // namespace

bool CDrawContext::IsPrinting() const { return m_pDC && m_pDC->IsPrinting(); }

bool CDrawContext::IsDisplay() const { return m_pDC && m_pDC->GetDeviceCaps(gdi::TECHNOLOGY) == gdi::DT_RASDISPLAY; }

bool CDrawContext::LayerVisible(int layer) const {
    return m_pLayerFlags && layer >= 0 && layer < m_nLayerFlagCount && m_pLayerFlags[layer] != 0;
}

gdi::Point CDrawContext::DocToLogical(const CDPoint& p) const {
    return {Truncate(std::trunc(p.x * m_dScaleX + 0.5) + m_rcSheet.left),
            Truncate(std::trunc(p.y * m_dScaleY + 0.5) + m_rcSheet.top)};
}

void CDrawContext::DocToLogicalPoints(int n, const CDPoint* in, gdi::Point* out) const {
    for (int i = 0; i < n; ++i) out[i] = DocToLogical(in[i]);
}

CDPoint CDrawContext::DocToDevice(const CDPoint& p) const {
    return {std::trunc(p.x * m_dScaleX + 0.5) + m_rcSheet.left, std::trunc(p.y * m_dScaleY + 0.5) + m_rcSheet.top};
}

void CDrawContext::NearBox(double& left, double& top, double& right, double& bottom) const {
    left = top = -kDeviceLimit;
    right = bottom = kDeviceLimit;
    if (!m_pDC) return;
    const gdi::Rect clip = m_pDC->GetClipBox();
    left = std::max(left, clip.left - kNearMargin);
    top = std::max(top, clip.top - kNearMargin);
    right = std::min(right, clip.right + kNearMargin);
    bottom = std::min(bottom, clip.bottom + kNearMargin);
}

namespace {

// The near box in document units; false where the scale maps nothing.
bool NearDocBox(const CDrawContext& ctx, CDRect& box) {
    if (!std::isfinite(ctx.m_dScaleX) || !std::isfinite(ctx.m_dScaleY) || ctx.m_dScaleX == 0 || ctx.m_dScaleY == 0)
        return false;
    double l, t, r, b;
    ctx.NearBox(l, t, r, b);
    const CDPoint p{(l - ctx.m_rcSheet.left) / ctx.m_dScaleX, (t - ctx.m_rcSheet.top) / ctx.m_dScaleY};
    const CDPoint q{(r - ctx.m_rcSheet.left) / ctx.m_dScaleX, (b - ctx.m_rcSheet.top) / ctx.m_dScaleY};
    box = {std::min(p.x, q.x), std::min(p.y, q.y), std::max(p.x, q.x), std::max(p.y, q.y)};
    return true;
}

bool InBox(const CDPoint& p, double l, double t, double r, double b) {
    return p.x >= l && p.x <= r && p.y >= t && p.y <= b;  // false for NaN
}

}  // namespace

int CDrawContext::SegmentToDevice(const CDPoint& a, const CDPoint& b, CDPoint& s, CDPoint& e, double* lead) const {
    if (lead) *lead = 0;
    s = DocToDevice(a);
    e = DocToDevice(b);
    double l, t, r, bottom;
    NearBox(l, t, r, bottom);
    if (InBox(s, l, t, r, bottom) && InBox(e, l, t, r, bottom)) return 1;
    CDRect box;
    CDPoint ca = a, cb = b;
    if (!NearDocBox(*this, box) || !CutSegmentToBox(box, ca, cb)) return 0;
    // Rounding may leave a cut end a hair outside the box, never more.
    auto within = [&](CDPoint p) {
        return CDPoint{std::clamp(p.x, l, r), std::clamp(p.y, t, bottom)};
    };
    s = within(DocToDevice(ca));
    e = within(DocToDevice(cb));
    if (lead && (ca.x != a.x || ca.y != a.y)) {
        const double cut = std::hypot(ca.x * 0.5 - a.x * 0.5, ca.y * 0.5 - a.y * 0.5) * 2 * std::fabs(m_dScaleX);
        *lead = std::isfinite(cut) ? cut : 0;
    }
    return 1;
}

void CDrawContext::PolygonToDevice(const CDPoint* pts, int n, std::vector<CDPoint>& out) const {
    out.clear();
    if (!pts || n <= 0) return;
    double l, t, r, b;
    NearBox(l, t, r, b);
    bool near = true;
    out.resize(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        out[static_cast<std::size_t>(i)] = DocToDevice(pts[i]);
        near = near && InBox(out[static_cast<std::size_t>(i)], l, t, r, b);
    }
    if (near) return;
    out.clear();
    CDRect box;
    if (!NearDocBox(*this, box) || !std::all_of(pts, pts + n, Finite)) return;
    // Cut against each side of the box in turn (Sutherland and Hodgman);
    // a crossing is reckoned from the vertex inside.
    std::vector<CDPoint> poly(pts, pts + n), next;
    for (int side = 0; side < 4 && !poly.empty(); ++side) {
        auto inside = [&](const CDPoint& p) {
            switch (side) {
            case 0: return p.x >= box.x1;
            case 1: return p.x <= box.x2;
            case 2: return p.y >= box.y1;
            default: return p.y <= box.y2;
            }
        };
        auto crossing = [&](const CDPoint& in, const CDPoint& out) {
            const double edge = side == 0 ? box.x1 : side == 1 ? box.x2 : side == 2 ? box.y1 : box.y2;
            const bool vertical = side < 2;
            const double from = vertical ? in.x : in.y, to = vertical ? out.x : out.y;
            const double f = (edge * 0.25 - from * 0.25) / (to * 0.25 - from * 0.25);
            CDPoint p = Along(in, out, std::clamp(f, 0.0, 1.0));
            (vertical ? p.x : p.y) = edge;
            return p;
        };
        next.clear();
        for (std::size_t i = 0; i < poly.size(); ++i) {
            const CDPoint& p = poly[i];
            const CDPoint& q = poly[(i + 1) % poly.size()];
            const bool pin = inside(p), qin = inside(q);
            if (pin) next.push_back(p);
            if (pin != qin) next.push_back(pin ? crossing(p, q) : crossing(q, p));
        }
        poly.swap(next);
    }
    out.reserve(poly.size());
    for (const CDPoint& p : poly) out.push_back({std::clamp(DocToDevice(p).x, l, r), std::clamp(DocToDevice(p).y, t, b)});
}

int CutSegmentToBox(const CDRect& box, CDPoint& p, CDPoint& q) {
    if (!Finite(p) || !Finite(q)) return 0;
    // Both cuts reckoned from the end nearer the box: from a far end, a
    // fraction near 1 of a long segment loses all its precision.
    const CDPoint mid{box.x1 * 0.5 + box.x2 * 0.5, box.y1 * 0.5 + box.y2 * 0.5};
    auto away = [&](const CDPoint& e) { return std::max(std::fabs(e.x - mid.x), std::fabs(e.y - mid.y)); };
    const bool fromP = away(p) <= away(q);
    const CDPoint& o = fromP ? p : q;
    const CDPoint& f = fromP ? q : p;
    double t0 = 0, t1 = 1;
    if (!RangeIn(box, o, f, t0, t1)) return 0;
    const CDPoint near = Along(o, f, t0), far = t1 == 1 ? f : Along(o, f, t1);
    p = fromP ? near : far;
    q = fromP ? far : near;
    return 1;
}

gdi::Rect CDrawContext::DocToLogicalRect(const CDRect& r) const {
    const gdi::Point a = DocToLogical({r.x1, r.y1});
    const gdi::Point b = DocToLogical({r.x2, r.y2});
    return {a.x, a.y, b.x, b.y};
}

CDPoint CDrawContext::LogicalToDoc(int x, int y) const {
    return {(x - m_rcSheet.left) / m_dScaleX, (y - m_rcSheet.top) / m_dScaleY};
}

CDPoint CDrawContext::LogicalToDots(int x, int y) const {
    return {(x - m_rcSheet.left) * m_dDotsPerUnitX, (y - m_rcSheet.top) * m_dDotsPerUnitY};
}

int CDrawContext::DocToLogicalLength(double length) const { return Truncate(DocToLogicalLengthF(length)); }

std::unique_ptr<gdi::Region> CDrawContext::CreatePolygonRgn(const CDPoint* pts, int n) const {
    // Only the screen needs the view (its scroll): a one-colour draw into a
    // layer bitmap has none, and its hatchings would be lost from every
    // raster export.
    const bool screen = m_pDC && !m_pDC->IsPrinting() && !m_bKeepColor;
    if (!m_pDC || (screen && !m_pView) || !pts || n <= 0) return nullptr;
    // A polygon without an area makes no region.
    if (n < 3) return nullptr;
    // Cut to near the window first: vertices clamped apart to the 32-bit
    // range moved the edges between them.
    thread_local std::vector<CDPoint> device;
    PolygonToDevice(pts, n, device);
    if (device.size() < 3) return nullptr;
    auto region = std::make_unique<gdi::Region>();
    region->fillMode = gdi::ALTERNATE;
    region->points.resize(device.size());
    for (std::size_t i = 0; i < device.size(); ++i)
        region->points[i] = {static_cast<std::int32_t>(std::lround(device[i].x)),
                             static_cast<std::int32_t>(std::lround(device[i].y))};
    // On the screen the view's device context starts at the scroll position;
    // printers (and the one-colour draw into a bitmap) take logical units as
    // they are. Print preview draws into a printing Dc of the same units.
    if (screen) {
        const gdi::Point scroll = m_pView->GetScrollPosition();
        // Far-out points sit at the ends of the 32-bit range.
        for (gdi::Point& p : region->points)
            p = {gdi::Clamp32(std::int64_t(p.x) - scroll.x), gdi::Clamp32(std::int64_t(p.y) - scroll.y)};
    }
    return region;
}

int CDrawContext::PassesSelectionPass(std::int32_t flags) const {
    const bool selected = (flags & 0x10000) != 0;
    switch (m_nSelectionPass) {
    case 0: return selected ? 0 : 1;
    case 1:
    case 2: return selected ? 1 : 0;
    default: return 1;
    }
}

CDPoint CDrawXform::Apply(const CDPoint& p) const { return TransformPoint(p, m_origin, m_offset, m_dScaleX, m_dAngle); }

double CDrawXform::ScaleLength(double length) const {
    return m_dScaleX >= kTolMinScale ? length * m_dScaleX : length;
}

CDrawXform& GetDrawXform() {
    static CDrawXform xform;
    return xform;
}

}  // namespace tw
