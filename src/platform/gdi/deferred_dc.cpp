#include "platform/gdi/deferred_dc.h"

#include <string>

namespace tw::gdi {

bool DeferredDc::Replay(Dc& to) const {
    if (lost_) return false;
    for (const Kept& k : kept_) {
        to.TakeState(k.state);
        k.draw(to);
    }
    to.TakeState(State());
    return true;
}

bool DeferredDc::LineTo(int x, int y) {
    Keep([x, y](Dc& d) { return d.LineTo(x, y); });
    Dc::MoveTo(x, y);
    return true;
}

bool DeferredDc::Polyline(std::span<const Point> points) {
    Keep([p = std::vector<Point>(points.begin(), points.end())](Dc& d) { return d.Polyline(p); });
    return true;
}

bool DeferredDc::LineSegments(std::span<const Point> pairs) {
    if (pairs.empty()) return true;
    Keep([p = std::vector<Point>(pairs.begin(), pairs.end())](Dc& d) { return d.LineSegments(p); });
    // Where the last LineTo leaves it.
    if (const std::size_t n = pairs.size() / 2) Dc::MoveTo(pairs[2 * n - 1].x, pairs[2 * n - 1].y);
    return true;
}

bool DeferredDc::Polygon(std::span<const Point> points) {
    Keep([p = std::vector<Point>(points.begin(), points.end())](Dc& d) { return d.Polygon(p); });
    return true;
}

bool DeferredDc::PolyPolygon(std::span<const Point> points, std::span<const int> counts) {
    Keep([p = std::vector<Point>(points.begin(), points.end()), c = std::vector<int>(counts.begin(), counts.end())](
             Dc& d) { return d.PolyPolygon(p, c); });
    return true;
}

bool DeferredDc::Rectangle(int left, int top, int right, int bottom) {
    Keep([=](Dc& d) { return d.Rectangle(left, top, right, bottom); });
    return true;
}

bool DeferredDc::Ellipse(int left, int top, int right, int bottom) {
    Keep([=](Dc& d) { return d.Ellipse(left, top, right, bottom); });
    return true;
}

bool DeferredDc::Arc(int left, int top, int right, int bottom, int xStart, int yStart, int xEnd, int yEnd) {
    Keep([=](Dc& d) { return d.Arc(left, top, right, bottom, xStart, yStart, xEnd, yEnd); });
    return true;
}

bool DeferredDc::FillRect(const Rect& r, const Brush& brush) {
    Keep([=](Dc& d) { return d.FillRect(r, brush); });
    return true;
}

bool DeferredDc::FrameRect(const Rect& r, const Brush& brush) {
    Keep([=](Dc& d) { return d.FrameRect(r, brush); });
    return true;
}

bool DeferredDc::FillRegion(const Region& device, const Brush& brush) {
    Keep([=](Dc& d) { return d.FillRegion(device, brush); });
    return true;
}

bool DeferredDc::PatBlt(int x, int y, int width, int height, std::uint32_t rop) {
    Keep([=](Dc& d) { return d.PatBlt(x, y, width, height, rop); });
    return true;
}

bool DeferredDc::TextOut(int x, int y, std::string_view cp932) {
    // Where the text moves the current position to is the device's to say.
    if (State().textAlign & TA_UPDATECP) lost_ = true;
    Keep([x, y, text = std::string(cp932)](Dc& d) { return d.TextOut(x, y, text); });
    return true;
}

int DeferredDc::StretchDIBits(int xDest, int yDest, int wDest, int hDest, int xSrc, int ySrc, int wSrc, int hSrc,
                               const Dib& dib, std::uint32_t rop) {
    Keep([=](Dc& d) { return d.StretchDIBits(xDest, yDest, wDest, hDest, xSrc, ySrc, wSrc, hSrc, dib, rop) != 0; });
    return hSrc;
}

}  // namespace tw::gdi
