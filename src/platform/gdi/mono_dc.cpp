// The 1-bit back end and the bitmap surface factory.
#include "platform/gdi/mono_dc.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "platform/gdi/bitmap_surface.h"

namespace tw::gdi {

namespace {

// Draws into a 1-bit bitmap by reducing pen or brush colour and raster operation to one BitOp,
// then applying that to runs of bits. The drawing calls work out the BitOp, pass through
// FillDevice in device units or Line in logical units, and both end in Span, which does the
// writing. The clip is worked out afresh for each fill or line, so nothing is cached between
// calls. Surfaces come from the installed factory if there is one, so it has to be installed
// before the surfaces meant to use it are created.
BitmapSurfaceFactory g_factory = nullptr;

class MonoSurface : public BitmapSurface {
public:
    explicit MonoSurface(Dib& target) : dc_(target) {}
    Dc& GetDc() override { return dc_; }
    // Span writes straight into the target's bits, so nothing is pending here.
    bool Flush() override { return true; }

private:
    MonoDc dc_;
};

int Distance(const RGBQUAD& q, COLORREF c) {
    // The squared distance is enough because it is only compared; its maximum, 3 * 255 * 255 =
    // 195075, fits an int.
    const int r = int(q.rgbRed) - GetRValue(c), g = int(q.rgbGreen) - GetGValue(c), b = int(q.rgbBlue) - GetBValue(c);
    return r * r + g * g + b * b;
}

// A binary raster operation's result for pen bit p and destination bit d:
// bit (2p + d) of rop2 - 1.
int Rop2Bit(int rop2, int p, int d) { return ((rop2 - 1) >> (2 * p + d)) & 1; }

}  // namespace

// A tie goes to entry 0. With black as 0 and white as 1, grey 128 is 3 * 127² from white and 3 *
// 128² from black, so it becomes 1; grey 127 becomes 0.
int NearestPaletteIndex(const std::array<RGBQUAD, 2>& palette, COLORREF c) {
    return Distance(palette[1], c) < Distance(palette[0], c) ? 1 : 0;
}

std::unique_ptr<BitmapSurface> MakeMonoSurface(Dib& target) {
    if (target.bitCount != 1 || !target.IsValid()) return nullptr;
    return std::make_unique<MonoSurface>(target);
}

void InstallBitmapSurfaceFactory(BitmapSurfaceFactory factory) { g_factory = factory; }

// An installed factory gets targets of every depth and its answer is final: a null from it does
// not fall back to MonoSurface. Without one, only valid 1-bit targets get a surface, so callers
// must check for null.
std::unique_ptr<BitmapSurface> CreateBitmapSurface(Dib& target) {
    return g_factory ? g_factory(target) : MakeMonoSurface(target);
}

MonoDc::MonoDc(Dib& target) : target_(target) {}

int MonoDc::GetDeviceCaps(int index) const {
    switch (index) {
    case TECHNOLOGY: return DT_RASDISPLAY;
    case HORZRES: return target_.width;
    case VERTRES: return target_.Rows();
    // Millimetres at 96 dots per inch, rounded down: 960 pixels are 10 inches, or 254 mm. The long
    // long factor keeps the product from overflowing.
    case HORZSIZE: return int(target_.width * 254LL / 960);
    case VERTSIZE: return int(target_.Rows() * 254LL / 960);
    case BITSPIXEL:
    case PLANES: return 1;
    case NUMCOLORS: return 2;
    case LOGPIXELSX:
    case LOGPIXELSY: return 96;
    default: return 0;
    }
}

// Tries the operation on both destination bits: equal results give Set or Clear, 0→0 and 1→1 give
// Keep, and the reverse gives Flip. R2_XORPEN is 7, so the table is 6 (binary 0110): pen bit 1
// yields 1 and 0, a Flip, and pen bit 0 yields 0 and 1, a Keep.
MonoDc::BitOp MonoDc::PenOp() const {
    const Pen& pen = GetCurrentPen();
    if ((pen.style & PS_STYLE_MASK) == PS_NULL) return BitOp::Keep;
    const int p = NearestPaletteIndex(target_.palette, pen.color);
    const int rop2 = GetROP2();
    // Rop2Bit has a meaning only for the sixteen codes; any other draws nothing.
    if (rop2 < R2_BLACK || rop2 > R2_WHITE) return BitOp::Keep;
    const int on0 = Rop2Bit(rop2, p, 0), on1 = Rop2Bit(rop2, p, 1);
    if (on0 == on1) return on0 ? BitOp::Set : BitOp::Clear;
    return on0 == 0 ? BitOp::Keep : BitOp::Flip;
}

// Only BS_NULL is told apart here. Callers turn away hatched and pattern brushes first, since
// those would be treated as solid in their colour.
MonoDc::BitOp MonoDc::BrushOp(const Brush& brush, int rop2) const {
    if (brush.style == BS_NULL) return BitOp::Keep;
    const int p = NearestPaletteIndex(target_.palette, brush.color);
    const int on0 = Rop2Bit(rop2, p, 0), on1 = Rop2Bit(rop2, p, 1);
    if (on0 == on1) return on0 ? BitOp::Set : BitOp::Clear;
    return on0 == 0 ? BitOp::Keep : BitOp::Flip;
}

// The clip is combined without adding the viewport origin, so it is taken as device units. Where
// it misses the bitmap the result is inverted, which Span and FillDevice treat as empty.
Rect MonoDc::DeviceClip() const {
    Rect r{0, 0, target_.width, target_.Rows()};
    if (State().clipped) {
        const Rect& c = State().clip;
        r = {std::max(r.left, c.left), std::max(r.top, c.top), std::min(r.right, c.right), std::min(r.bottom, c.bottom)};
    }
    return r;
}

void MonoDc::Span(int y, int x0, int x1, BitOp op, const Rect& clip) {
    // The row has to be checked before Row(y) is used; the clip lies within the bitmap, which
    // keeps the write inside it.
    if (op == BitOp::Keep || y < clip.top || y >= clip.bottom) return;
    x0 = std::max(x0, clip.left);
    x1 = std::min(x1, clip.right);
    if (x0 >= x1) return;
    std::uint8_t* row = target_.Row(y);
    auto apply = [op](std::uint8_t& b, std::uint8_t mask) {
        switch (op) {
        case BitOp::Clear: b = std::uint8_t(b & ~mask); break;
        case BitOp::Set: b = std::uint8_t(b | mask); break;
        case BitOp::Flip: b = std::uint8_t(b ^ mask); break;
        case BitOp::Keep: break;
        }
    };
    const int first = x0 >> 3, last = (x1 - 1) >> 3;
    // The leftmost pixel is the high bit. For [3, 13), head is 0xFF >> 3 = 0x1F (pixels 3 to 7 of
    // byte 0) and tail is 0xF8 (pixels 8 to 12 of byte 1).
    const std::uint8_t head = std::uint8_t(0xFF >> (x0 & 7));
    const std::uint8_t tail = std::uint8_t(0xFF << (7 - ((x1 - 1) & 7)));
    // Within one byte the masks must be combined: [2, 5) gives 0x3F & 0xF8 = 0x38. Applied one
    // after the other they would reach pixels outside the run, and Flip would undo itself where
    // they overlap.
    if (first == last) {
        apply(row[first], std::uint8_t(head & tail));
        return;
    }
    apply(row[first], head);
    for (int i = first + 1; i < last; ++i) apply(row[i], 0xFF);
    apply(row[last], tail);
}

void MonoDc::FillDevice(Rect r, BitOp op) {
    const Rect clip = DeviceClip();
    // Cutting the rows here keeps the loop no longer than the bitmap is high, however large the
    // rectangle; an empty or inverted one draws nothing.
    r = {std::max(r.left, clip.left), std::max(r.top, clip.top), std::min(r.right, clip.right),
         std::min(r.bottom, clip.bottom)};
    for (int y = r.top; y < r.bottom; ++y) Span(y, r.left, r.right, op, clip);
}

void MonoDc::Line(Point from, Point to, BitOp op) {
    if (op == BitOp::Keep) return;
    const Point a = LPtoDP(from), b = LPtoDP(to);
    const Rect clip = DeviceClip();
    // Leftward runs are shifted by one to keep the start and omit the end: from 5 to 2 covers [3,
    // 6). Equal points draw nothing.
    if (a.y == b.y) {
        // The run callbacks of the raster display come here, one per run.
        if (a.x < b.x) Span(a.y, a.x, b.x, op, clip);
        else if (a.x > b.x) Span(a.y, b.x + 1, a.x + 1, op, clip);
        return;
    }
    if (std::max(a.x, b.x) < clip.left || std::min(a.x, b.x) >= clip.right || std::max(a.y, b.y) < clip.top ||
        std::min(a.y, b.y) >= clip.bottom)
        return;
    Point c = a, e = b;
    // A line far longer than the bitmap is cut to it first, so that the
    // steps stay bounded; a pixel of difference does not matter there.
    if (std::llabs((long long)b.x - a.x) + std::llabs((long long)b.y - a.y) > 4LL * (clip.Width() + clip.Height()) + 64) {
        double t0 = 0, t1 = 1;
        const double x0 = a.x, y0 = a.y, ddx = double(b.x) - a.x, ddy = double(b.y) - a.y;
        const double p[4] = {-ddx, ddx, -ddy, ddy};
        // The window is one pixel wider than the clip on each side, so an end that gets cut lies
        // outside the drawable pixels and leaving out the end point loses nothing visible.
        const double q[4] = {x0 - (clip.left - 1), (clip.right + 1) - x0, y0 - (clip.top - 1), (clip.bottom + 1) - y0};
        for (int i = 0; i < 4; ++i) {
            // Parallel to this edge: the line is wholly outside or the edge does not limit it.
            // Only vertical lines get here, as horizontal ones have returned above.
            if (p[i] == 0) {
                if (q[i] < 0) return;
                continue;
            }
            const double t = q[i] / p[i];
            // A negative p means the line enters across this edge, a positive one that it leaves;
            // t0 above t1 means it misses the window.
            if (p[i] < 0) t0 = std::max(t0, t);
            else t1 = std::min(t1, t);
        }
        if (t0 > t1) return;
        c = {int(std::lround(x0 + t0 * ddx)), int(std::lround(y0 + t0 * ddy))};
        e = {int(std::lround(x0 + t1 * ddx)), int(std::lround(y0 + t1 * ddy))};
    }
    const long long dx = std::llabs((long long)e.x - c.x), dy = -std::llabs((long long)e.y - c.y);
    const int sx = c.x < e.x ? 1 : -1, sy = c.y < e.y ? 1 : -1;
    long long err = dx + dy;
    long long x = c.x, y = c.y;
    // Testing before drawing leaves out the end point. From (0,0) to (4,2), err starts at 4 - 2 =
    // 2 and the pixels are (0,0), (1,1), (2,1) and (3,2). Both tests below use the same e2, which
    // allows a diagonal step.
    while (x != e.x || y != e.y) {
        if (x >= clip.left && x < clip.right) Span(int(y), int(x), int(x) + 1, op, clip);
        const long long e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y += sy;
        }
    }
}

bool MonoDc::LineTo(int x, int y) {
    Line(GetCurrentPosition(), {x, y}, PenOp());
    // The position moves even when the pen draws nothing, so the next LineTo starts from here.
    MoveTo(x, y);
    return true;
}

bool MonoDc::Polyline(std::span<const Point> points) {
    if (points.size() < 2) return false;
    const BitOp op = PenOp();
    // Each segment omits its end, which the next one draws as its start, so a flipping pen does
    // not undo the joints. The current position is neither used nor moved.
    for (std::size_t i = 1; i < points.size(); ++i) Line(points[i - 1], points[i], op);
    return true;
}

bool MonoDc::Polygon(std::span<const Point>) { return false; }
bool MonoDc::PolyPolygon(std::span<const Point>, std::span<const int>) { return false; }
bool MonoDc::Ellipse(int, int, int, int) { return false; }
bool MonoDc::Arc(int, int, int, int, int, int, int, int) { return false; }
bool MonoDc::TextOut(int, int, std::string_view) { return false; }
Size MonoDc::GetTextExtent(std::string_view) const { return {}; }
int MonoDc::StretchDIBits(int, int, int, int, int, int, int, int, const Dib&, std::uint32_t) { return 0; }

bool MonoDc::Rectangle(int left, int top, int right, int bottom) {
    if (right < left) std::swap(left, right);
    if (bottom < top) std::swap(top, bottom);
    const Brush& brush = GetCurrentBrush();
    if (brush.style != BS_SOLID && brush.style != BS_NULL) return false;
    const Point o = GetViewportOrg();
    // The interior leaves out the one-pixel border even with a null pen, so brush and pen never
    // work on the same pixel.
    FillDevice({left + 1 + o.x, top + 1 + o.y, right - 1 + o.x, bottom - 1 + o.y}, BrushOp(brush, GetROP2()));
    const BitOp op = PenOp();
    // At one pixel wide or high, the outline would run back over itself and a flipping pen would
    // cancel out, so the whole area is filled once with the pen's operation.
    if (right - left < 2 || bottom - top < 2) {
        FillDevice({left + o.x, top + o.y, right + o.x, bottom + o.y}, op);
        return true;
    }
    const Point corners[] = {{left, top}, {right - 1, top}, {right - 1, bottom - 1}, {left, bottom - 1}, {left, top}};
    for (int i = 1; i < 5; ++i) Line(corners[i - 1], corners[i], op);
    return true;
}

bool MonoDc::FillRect(const Rect& r, const Brush& brush) {
    // A null brush succeeds without drawing; hatched and pattern brushes fail.
    if (brush.style != BS_SOLID) return brush.style == BS_NULL;
    const Point o = GetViewportOrg();
    FillDevice({r.left + o.x, r.top + o.y, r.right + o.x, r.bottom + o.y}, BrushOp(brush, R2_COPYPEN));
    return true;
}

bool MonoDc::FrameRect(const Rect& r, const Brush& brush) {
    if (r.IsEmpty()) return true;
    if (brush.style != BS_SOLID) return brush.style == BS_NULL;
    const BitOp op = BrushOp(brush, R2_COPYPEN);
    const Point o = GetViewportOrg();
    const Rect d{r.left + o.x, r.top + o.y, r.right + o.x, r.bottom + o.y};
    // The four strips overlap at the corners, which is harmless because R2_COPYPEN gives only Set
    // or Clear.
    FillDevice({d.left, d.top, d.right, d.top + 1}, op);
    FillDevice({d.left, d.bottom - 1, d.right, d.bottom}, op);
    FillDevice({d.left, d.top, d.left + 1, d.bottom}, op);
    FillDevice({d.right - 1, d.top, d.right, d.bottom}, op);
    return true;
}

bool MonoDc::PatBlt(int x, int y, int width, int height, std::uint32_t rop) {
    BitOp op;
    const Brush& brush = GetCurrentBrush();
    switch (rop) {
    case PATCOPY:
    case PATINVERT:
        if (brush.style != BS_SOLID) return false;
        op = BrushOp(brush, rop == PATCOPY ? R2_COPYPEN : R2_XORPEN);
        break;
    case DSTINVERT: op = BitOp::Flip; break;
    // BLACKNESS and WHITENESS write bits 0 and 1 whatever colours the palette gives them.
    case BLACKNESS: op = BitOp::Clear; break;
    case WHITENESS: op = BitOp::Set; break;
    default: return false;
    }
    // A negative extent reaches back from x: x = 10 with width -4 becomes [6, 10). x must be moved
    // before the sign is changed.
    if (width < 0) x += width, width = -width;
    if (height < 0) y += height, height = -height;
    const Point o = GetViewportOrg();
    FillDevice({x + o.x, y + o.y, x + width + o.x, y + height + o.y}, op);
    return true;
}

bool MonoDc::CaptureDib(const Rect& logical, Dib& out) const {
    const Point o = GetViewportOrg();
    const Rect d{logical.left + o.x, logical.top + o.y, logical.right + o.x, logical.bottom + o.y};
    // An empty rectangle fails and leaves out as it was.
    if (d.IsEmpty()) return false;
    out = Dib::Make(d.Width(), d.Height(), 32);
    for (int y = 0; y < d.Height(); ++y)
        for (int x = 0; x < d.Width(); ++x) {
            const int px = d.left + x, py = d.top + y;
            // The clip is not consulted; only pixels beyond the bitmap come out black.
            const bool inside = px >= 0 && py >= 0 && px < target_.width && py < target_.Rows();
            out.SetPixel(x, y, inside ? target_.Pixel(px, py) : RGB(0, 0, 0));
        }
    return true;
}

}  // namespace tw::gdi
