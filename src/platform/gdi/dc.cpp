// The state part of Dc that every back end shares.
#include "platform/gdi/dc.h"

#include <algorithm>
#include <utility>

namespace tw::gdi {

Pen Dc::SelectPen(const Pen& pen) { return std::exchange(state_.pen, pen); }
Brush Dc::SelectBrush(const Brush& brush) { return std::exchange(state_.brush, brush); }
LOGFONT Dc::SelectFont(const LOGFONT& font) { return std::exchange(state_.font, font); }
int Dc::SetROP2(int rop2) { return std::exchange(state_.rop2, rop2); }
COLORREF Dc::SetTextColor(COLORREF c) { return std::exchange(state_.textColor, c); }
COLORREF Dc::SetBkColor(COLORREF c) { return std::exchange(state_.bkColor, c); }
int Dc::SetBkMode(int mode) { return std::exchange(state_.bkMode, mode); }
unsigned Dc::SetTextAlign(unsigned flags) { return std::exchange(state_.textAlign, flags); }
int Dc::SetPolyFillMode(int mode) { return std::exchange(state_.polyFillMode, mode); }

Point Dc::SetViewportOrg(int x, int y) { return std::exchange(state_.viewportOrg, Point{x, y}); }

Point Dc::MoveTo(int x, int y) { return std::exchange(state_.position, Point{x, y}); }

bool Dc::LineSegments(std::span<const Point> pairs) {
    for (std::size_t i = 0; i + 1 < pairs.size(); i += 2) {
        MoveTo(pairs[i].x, pairs[i].y);
        LineTo(pairs[i + 1].x, pairs[i + 1].y);
    }
    return true;
}

namespace {

void Intersect(Rect& r, const Rect& with) {
    r.left = std::max(r.left, with.left);
    r.top = std::max(r.top, with.top);
    r.right = std::min(r.right, with.right);
    r.bottom = std::min(r.bottom, with.bottom);
    if (r.IsEmpty()) r = Rect{};
}

}  // namespace

Rect Region::Bounds() const {
    if (points.empty()) return Rect{};
    Rect r{points[0].x, points[0].y, points[0].x, points[0].y};
    for (const Point& p : points) {
        r.left = std::min(r.left, p.x);
        r.top = std::min(r.top, p.y);
        r.right = std::max(r.right, p.x);
        r.bottom = std::max(r.bottom, p.y);
    }
    ++r.right;
    ++r.bottom;
    return r;
}

std::vector<int> Region::PolygonCounts() const {
    if (counts.empty()) return points.empty() ? std::vector<int>{} : std::vector<int>{int(points.size())};
    return counts;
}

Region CombineRgnXor(const Region& a, const Region& b) {
    Region r;
    r.fillMode = ALTERNATE;
    r.points = a.points;
    r.points.insert(r.points.end(), b.points.begin(), b.points.end());
    r.counts = a.PolygonCounts();
    const std::vector<int> more = b.PolygonCounts();
    r.counts.insert(r.counts.end(), more.begin(), more.end());
    return r;
}

Rect Dc::GetClipBox() const {
    Rect r{0, 0, GetDeviceCaps(HORZRES), GetDeviceCaps(VERTRES)};
    if (state_.clipped) Intersect(r, state_.clip);
    if (state_.regionClipped) Intersect(r, state_.clipRegion.Bounds());
    const Point o = state_.viewportOrg;
    return Rect{r.left - o.x, r.top - o.y, r.right - o.x, r.bottom - o.y};
}

void Dc::IntersectClipRect(int left, int top, int right, int bottom) {
    const Point o = state_.viewportOrg;
    Rect d{left + o.x, top + o.y, right + o.x, bottom + o.y};
    if (state_.clipped) {
        d.left = std::max(d.left, state_.clip.left);
        d.top = std::max(d.top, state_.clip.top);
        d.right = std::min(d.right, state_.clip.right);
        d.bottom = std::min(d.bottom, state_.clip.bottom);
    }
    if (d.IsEmpty()) d = Rect{};
    state_.clip = d;
    state_.clipped = true;
}

void Dc::SelectClipRect(const Rect* logical) {
    state_.clipped = false;
    state_.regionClipped = false;
    state_.clipRegion = Region{};
    if (logical) IntersectClipRect(logical->left, logical->top, logical->right, logical->bottom);
}

void Dc::SelectClipRegion(const Region* device) {
    state_.clipped = false;
    state_.regionClipped = device != nullptr;
    state_.clipRegion = device ? *device : Region{};
}

bool Dc::FillRegion(const Region& device, const Brush& brush) {
    if (device.points.size() < 3) return false;
    std::vector<Point> logical;
    logical.reserve(device.points.size());
    for (const Point& p : device.points) logical.push_back(DPtoLP(p));
    const DcState saved = state_;
    state_.pen = Pen{PS_NULL, 0, 0};
    state_.brush = brush;
    state_.rop2 = R2_COPYPEN;
    state_.polyFillMode = device.fillMode;
    const bool ok = device.counts.empty() ? Polygon(logical) : PolyPolygon(logical, device.counts);
    state_ = saved;
    return ok;
}

int Dc::SaveDC() {
    saved_.push_back(state_);
    return int(saved_.size());
}

bool Dc::RestoreDC(int level) {
    if (level < 0) level = int(saved_.size()) + 1 + level;
    if (level < 1 || level > int(saved_.size())) return false;
    state_ = saved_[level - 1];
    saved_.resize(level - 1);
    return true;
}

}  // namespace tw::gdi
