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

Rect Dc::GetClipBox() const {
    Rect r{0, 0, GetDeviceCaps(HORZRES), GetDeviceCaps(VERTRES)};
    if (state_.clipped) {
        r.left = std::max(r.left, state_.clip.left);
        r.top = std::max(r.top, state_.clip.top);
        r.right = std::min(r.right, state_.clip.right);
        r.bottom = std::min(r.bottom, state_.clip.bottom);
        if (r.IsEmpty()) r = Rect{};
    }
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
    if (logical) IntersectClipRect(logical->left, logical->top, logical->right, logical->bottom);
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
