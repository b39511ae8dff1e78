// Conversions of the draw context and the transform preview.
#include "entities/draw_context.h"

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
    auto region = std::make_unique<gdi::Region>();
    region->fillMode = gdi::ALTERNATE;
    region->points.resize(static_cast<std::size_t>(n));
    DocToLogicalPoints(n, pts, region->points.data());
    // On the screen the view's device context starts at the scroll position;
    // printers (and the one-colour draw into a bitmap) take logical units as
    // they are. Print preview draws into a printing Dc of the same units.
    if (screen) {
        const gdi::Point scroll = m_pView->GetScrollPosition();
        // Far-out points sit at the ends of the 32-bit range.
        for (gdi::Point& p : region->points)
            p = {gdi::Clamp32(std::int64_t(p.x) - scroll.x), gdi::Clamp32(std::int64_t(p.y) - scroll.y)};
    }
    // A polygon without an area makes no region.
    if (n < 3) return nullptr;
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
