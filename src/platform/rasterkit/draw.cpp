// Graphics context and drawing into pictures: points, lines, polylines,
// circles, arcs and filled polygons. Lines are one pixel thick unless the
// context gives a width; fills include their boundary.
#include <algorithm>
#include <cmath>
#include <new>
#include <numbers>
#include <vector>

#include "platform/rasterkit/internal/store.h"

using namespace rastkit;

namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;
// Coordinates beyond this cannot address a picture and would overflow the
// integer arithmetic below; shapes using them are refused (error 2).
constexpr double kCoordLimit = 1e8;

bool Finite(double v) { return std::fabs(v) < kCoordLimit; }

long Round(double v) { return static_cast<long>(std::floor(v + 0.5)); }

bool Span(TPicture* p, long y, long x0, long x1, int colour) {
    if (x0 > x1) std::swap(x0, x1);
    if (y < 0 || y >= p->rows || x1 < 0 || x0 >= p->columns) return true;
    return DrawSpanTPicture(p, static_cast<int>(y), static_cast<int>(std::max(0L, x0)),
                            static_cast<int>(std::min<long>(x1, p->columns - 1)), colour) != 0;
}

// Clips the segment to the box -1 .. xmax, -1 .. ymax (Liang-Barsky); false
// when nothing is left.
bool ClipSegment(double& x0, double& y0, double& x1, double& y1, double xmax, double ymax) {
    double t0 = 0, t1 = 1, dx = x1 - x0, dy = y1 - y0;
    auto edge = [&](double p, double q) {
        if (p == 0) return q >= 0;
        double r = q / p;
        if (p < 0) {
            if (r > t1) return false;
            if (r > t0) t0 = r;
        } else {
            if (r < t0) return false;
            if (r < t1) t1 = r;
        }
        return true;
    };
    if (!edge(-dx, x0 + 1) || !edge(dx, xmax - x0) || !edge(-dy, y0 + 1) || !edge(dy, ymax - y0)) return false;
    double nx0 = x0 + t0 * dx, ny0 = y0 + t0 * dy, nx1 = x0 + t1 * dx, ny1 = y0 + t1 * dy;
    x0 = nx0;
    y0 = ny0;
    x1 = nx1;
    y1 = ny1;
    return true;
}

// Bresenham; each row's stretch goes in as one span.
bool ThinLine(TPicture* p, long x0, long y0, long x1, long y1, int colour) {
    double fx0 = x0, fy0 = y0, fx1 = x1, fy1 = y1;
    if (!ClipSegment(fx0, fy0, fx1, fy1, p->columns, p->rows)) return true;
    if (fx0 != x0 || fy0 != y0 || fx1 != x1 || fy1 != y1) {
        x0 = Round(fx0);
        y0 = Round(fy0);
        x1 = Round(fx1);
        y1 = Round(fy1);
    }
    long dx = std::labs(x1 - x0), dy = -std::labs(y1 - y0);
    long sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
    long err = dx + dy;
    long x = x0, y = y0, runStart = x0;
    for (;;) {
        if (x == x1 && y == y1) return Span(p, y, runStart, x, colour);
        long e2 = 2 * err, nx = x, ny = y;
        if (e2 >= dy) {
            err += dy;
            nx += sx;
        }
        if (e2 <= dx) {
            err += dx;
            ny += sy;
        }
        if (ny != y) {
            if (!Span(p, y, runStart, x, colour)) return false;
            runStart = nx;
        }
        x = nx;
        y = ny;
    }
}

// Even-odd fill of a polygon given in doubles; pixel (x, y) is filled when
// its point lies inside or on the boundary.
bool FillPolygonD(TPicture* p, const std::vector<double>& xs, const std::vector<double>& ys, int colour) {
    std::size_t n = xs.size();
    if (n == 0) return true;
    double ymin = ys[0], ymax = ys[0];
    for (double y : ys) {
        ymin = std::min(ymin, y);
        ymax = std::max(ymax, y);
    }
    long y0 = std::max(0L, static_cast<long>(std::ceil(ymin)));
    long y1 = std::min<long>(p->rows - 1, static_cast<long>(std::floor(ymax)));
    std::vector<double> cross;
    for (long y = y0; y <= y1; ++y) {
        cross.clear();
        for (std::size_t i = 0; i < n; ++i) {
            std::size_t j = (i + 1) % n;
            double ya = ys[i], yb = ys[j];
            if (ya == yb) continue;
            // Half-open in y so that a vertex on the scan line counts once.
            if ((y >= ya && y < yb) || (y >= yb && y < ya)) {
                cross.push_back(xs[i] + (y - ya) * (xs[j] - xs[i]) / (yb - ya));
            }
        }
        std::sort(cross.begin(), cross.end());
        for (std::size_t k = 0; k + 1 < cross.size(); k += 2) {
            long a = static_cast<long>(std::ceil(cross[k] - 1e-9));
            long b = static_cast<long>(std::floor(cross[k + 1] + 1e-9));
            if (a <= b && !Span(p, y, a, b, colour)) return false;
        }
    }
    // The boundary itself.
    for (std::size_t i = 0; i < n; ++i) {
        std::size_t j = (i + 1) % n;
        if (!ThinLine(p, Round(xs[i]), Round(ys[i]), Round(xs[j]), Round(ys[j]), colour)) return false;
    }
    return true;
}

// Pixels whose distance from (cx, cy) lies in [ri, ro]; with an angle filter
// only those whose angle atan2(cy - y, x - cx) is within the sweep from start.
bool Annulus(TPicture* p, double cx, double cy, double ri, double ro, int colour, bool arc = false,
             double start = 0, double sweep = kTwoPi) {
    long ylo = std::max(0L, static_cast<long>(std::ceil(cy - ro)));
    long yhi = std::min<long>(p->rows - 1, static_cast<long>(std::floor(cy + ro)));
    double ri2 = ri > 0 ? ri * ri : -1, ro2 = ro * ro;
    for (long y = ylo; y <= yhi; ++y) {
        double dy = y - cy;
        double reach = ro2 - dy * dy;
        if (reach < 0) continue;
        double h = std::sqrt(reach);
        long xa = static_cast<long>(std::ceil(cx - h)), xb = static_cast<long>(std::floor(cx + h));
        double inner = ri2 - dy * dy;
        long ia = xb + 1, ib = xb;  // excluded middle (empty by default)
        if (inner > 0) {
            double hi = std::sqrt(inner);
            // Excluded: distance below ri, i.e. |x - cx| < hi.
            ia = static_cast<long>(std::floor(cx - hi)) + 1;
            ib = static_cast<long>(std::ceil(cx + hi)) - 1;
        }
        if (xa > xb) continue;
        if (!arc) {
            if (ia > ib) {
                if (!Span(p, y, xa, xb, colour)) return false;
            } else {
                if (xa <= ia - 1 && !Span(p, y, xa, ia - 1, colour)) return false;
                if (ib + 1 <= xb && !Span(p, y, ib + 1, xb, colour)) return false;
            }
            continue;
        }
        long lo = std::max(xa, -1L), hi = std::min<long>(xb, p->columns);
        long runStart = -2;
        for (long x = lo; x <= hi + 1; ++x) {
            bool in = x <= hi && !(x >= ia && x <= ib);
            if (in) {
                double a = std::atan2(cy - y, x - cx) - start;
                a = std::fmod(a, kTwoPi);
                if (a < 0) a += kTwoPi;
                in = a <= sweep + 1e-12;
            }
            if (in && runStart == -2) runStart = x;
            if (!in && runStart != -2) {
                if (!Span(p, y, runStart, x - 1, colour)) return false;
                runStart = -2;
            }
        }
    }
    return true;
}

// A segment of the given width: a filled band with round ends.
bool WideLine(TPicture* p, double x0, double y0, double x1, double y1, int width, int colour) {
    if (width <= 1) return ThinLine(p, Round(x0), Round(y0), Round(x1), Round(y1), colour);
    double dx = x1 - x0, dy = y1 - y0, len = std::hypot(dx, dy);
    double half = (width - 1) / 2.0;
    // An even width cannot be centred on a pixel: shift it half a pixel.
    double shift = width % 2 == 0 ? 0.5 : 0.0;
    double nx = 0, ny = 1;
    if (len > 0) {
        nx = -dy / len;
        ny = dx / len;
    }
    double ox = nx * shift, oy = ny * shift;
    double ax = x0 + ox, ay = y0 + oy, bx = x1 + ox, by = y1 + oy;
    if (len > 0) {
        std::vector<double> xs{ax + nx * half, bx + nx * half, bx - nx * half, ax - nx * half};
        std::vector<double> ys{ay + ny * half, by + ny * half, by - ny * half, ay - ny * half};
        if (!FillPolygonD(p, xs, ys, colour)) return false;
    }
    return Annulus(p, ax, ay, 0, half, colour) && Annulus(p, bx, by, 0, half, colour);
}

int Colour(const RastGC* gc) { return gc->color == 1 ? 1 : 0; }
int Width(const RastGC* gc) { return gc->lineWidth < 1 ? 1 : gc->lineWidth; }

bool CheckCall(const TPicture* image, const void* record, const RastGC* gc, const char* op) {
    if (!Alive(image)) return Fail(RAST_ERR_NO_IMAGE, op);
    if (!record) return Fail(RAST_ERR_NO_ARGUMENT, op);
    if (!gc) return Fail(RAST_ERR_NO_GC, op);
    return true;
}

std::vector<RastPoint>& PointsBuffer() {
    static std::vector<RastPoint> buffer;
    return buffer;
}

}  // namespace

// ---- Graphics context

RastGC* rastAllocGC() {
    RastGC* gc = new (std::nothrow) RastGC{1, 1};
    if (!gc) return FailNull<RastGC>(RAST_ERR_NO_MEMORY, "rastAllocGC");
    Account(sizeof(RastGC));
    return gc;
}

void rastFreeGC(RastGC* gc) {
    if (!gc) return;
    Account(-static_cast<long>(sizeof(RastGC)));
    delete gc;
}

int rastSetGCColor(RastGC* gc, int color) {
    if (!gc) return Fail(RAST_ERR_NO_GC, "rastSetGCColor");
    if (color != 0 && color != 1) return Fail(RAST_ERR_MODE, "rastSetGCColor");
    gc->color = color;
    return 1;
}

int rastSetGCLineWidth(RastGC* gc, double width) {
    if (!gc) return Fail(RAST_ERR_NO_GC, "rastSetGCLineWidth");
    if (!(width >= 0 && width < 1e6)) return Fail(RAST_ERR_RANGE, "rastSetGCLineWidth");
    gc->lineWidth = static_cast<std::int32_t>(std::floor(width + 0.5));
    return 1;
}

// ---- Picture-level drawing

int FillRectangleTPicture(TPicture* p, int x1, int y1, int x2, int y2, int colour) {
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    y1 = std::max(y1, 0);
    y2 = std::min(y2, p->rows - 1);
    x1 = std::max(x1, 0);
    x2 = std::min(x2, p->columns - 1);
    if (x1 > x2 || y1 > y2) return 1;
    // Whole tiles inside the rectangle become sentinels directly.
    for (int y = y1; y <= y2; ++y) {
        int ty = y >> 5;
        bool fullRows = (y & 31) == 0 && y + 31 <= y2;
        if (!fullRows) {
            if (!DrawSpanTPicture(p, y, x1, x2, colour)) return 0;
            continue;
        }
        int x = x1;
        while (x <= x2) {
            std::uint32_t tc = static_cast<std::uint32_t>(x) >> 5;
            bool fullTile = (x & 31) == 0 && x + 31 <= x2 && TileIsFull(p, ty, tc);
            if (fullTile) {
                std::uint32_t idx = ty * p->tileColumns + tc;
                std::uint32_t want = colour == 1 ? kTileBlack : kTileWhite;
                if ((p->store->directory[idx] & ~kTileUndoMark) != want &&
                    !SetTileWord(p, idx, want, "FillRectangleTPicture"))
                    return 0;
                x += 32;
                continue;
            }
            int xe = std::min(x2, static_cast<int>(tc * 32 + 31));
            for (int k = 0; k < 32; ++k)
                if (!DrawSpanTPicture(p, y + k, x, xe, colour)) return 0;
            x = xe + 1;
        }
        y += 31;
    }
    return 1;
}

int FillPolygonTPicture(TPicture* p, const RastPoint* points, int count, int colour) {
    if (!points || count <= 0) return 1;
    std::vector<double> xs(count), ys(count);
    for (int i = 0; i < count; ++i) {
        xs[i] = points[i].x;
        ys[i] = points[i].y;
    }
    return FillPolygonD(p, xs, ys, colour) ? 1 : 0;
}

int DrawThinLineTPicture(TPicture* p, int x1, int y1, int x2, int y2, int colour) {
    return ThinLine(p, x1, y1, x2, y2, colour) ? 1 : 0;
}

int DrawFilledCircleTPicture(TPicture* p, int cx, int cy, int radius, int colour) {
    if (radius < 0) return Fail(RAST_ERR_RANGE, "DrawFilledCircleTPicture");
    return Annulus(p, cx, cy, 0, radius, colour) ? 1 : 0;
}

RastPoint* getRastPointsBuffer(int n) {
    if (n < 0) return FailNull<RastPoint>(RAST_ERR_SIZE, "getRastPointsBuffer");
    std::vector<RastPoint>& b = PointsBuffer();
    try {
        if (b.size() < static_cast<std::size_t>(n) + 1) b.resize(static_cast<std::size_t>(n) + 1);
    } catch (const std::bad_alloc&) {
        return FailNull<RastPoint>(RAST_ERR_NO_MEMORY, "getRastPointsBuffer");
    }
    return b.data();
}

// ---- Shapes with a graphics context

int rastPoint(TPicture* image, const gPoint* point, const RastGC* gc) {
    static const char* op = "rastPoint";
    if (!CheckCall(image, point, gc, op)) return 0;
    if (!Finite(point->x) || !Finite(point->y)) return Fail(RAST_ERR_RANGE, op);
    int w = Width(gc);
    bool ok = w == 1 ? Span(image, Round(point->y), Round(point->x), Round(point->x), Colour(gc))
                     : Annulus(image, point->x, point->y, 0, w / 2.0, Colour(gc));
    return ok ? 1 : 0;
}

int rastLine(TPicture* image, const gLine* line, const RastGC* gc) {
    static const char* op = "rastLine";
    if (!CheckCall(image, line, gc, op)) return 0;
    if (!Finite(line->x1) || !Finite(line->y1) || !Finite(line->x2) || !Finite(line->y2))
        return Fail(RAST_ERR_RANGE, op);
    return WideLine(image, line->x1, line->y1, line->x2, line->y2, Width(gc), Colour(gc)) ? 1 : 0;
}

int rastDrawCircle(TPicture* image, const gCirc* circle, const RastGC* gc) {
    static const char* op = "rastDrawCircle";
    if (!CheckCall(image, circle, gc, op)) return 0;
    if (!Finite(circle->x) || !Finite(circle->y) || !Finite(circle->radius)) return Fail(RAST_ERR_RANGE, op);
    if (!(circle->radius > 1)) return Fail(RAST_ERR_RANGE, op);
    double half = Width(gc) / 2.0;
    return Annulus(image, circle->x, circle->y, circle->radius - half, circle->radius + half, Colour(gc)) ? 1 : 0;
}

int rastDrawArc(TPicture* image, const gArc* arc, const RastGC* gc) {
    static const char* op = "rastDrawArc";
    if (!CheckCall(image, arc, gc, op)) return 0;
    if (!Finite(arc->x) || !Finite(arc->y) || !Finite(arc->radius) || !std::isfinite(arc->start) ||
        !std::isfinite(arc->end))
        return Fail(RAST_ERR_RANGE, op);
    if (!(arc->radius > 1)) return Fail(RAST_ERR_RANGE, op);
    double sweep = std::fmod(arc->end - arc->start, kTwoPi);
    if (sweep <= 0) sweep += kTwoPi;
    double half = Width(gc) / 2.0;
    return Annulus(image, arc->x, arc->y, arc->radius - half, arc->radius + half, Colour(gc), true, arc->start, sweep)
               ? 1
               : 0;
}

int rastDrawPline(TPicture* image, const gPline* pline, const RastGC* gc) {
    static const char* op = "rastDrawPline";
    if (!CheckCall(image, pline, gc, op)) return 0;
    int n = pline->count & 0xFFFF;
    if (n > 0 && !pline->points) return Fail(RAST_ERR_NO_ARGUMENT, op);
    for (int i = 0; i < n; ++i)
        if (!Finite(pline->points[i].x) || !Finite(pline->points[i].y)) return Fail(RAST_ERR_RANGE, op);
    if (n == 1) return rastPoint(image, &pline->points[0], gc);
    for (int i = 0; i + 1 < n; ++i) {
        const gPoint& a = pline->points[i];
        const gPoint& b = pline->points[i + 1];
        if (!WideLine(image, a.x, a.y, b.x, b.y, Width(gc), Colour(gc))) return 0;
    }
    return 1;
}

int rastDrawFilledPolygon(TPicture* image, const gPgon* polygon, const RastGC* gc) {
    static const char* op = "rastDrawFilledPolygon";
    if (!CheckCall(image, polygon, gc, op)) return 0;
    int n = polygon->count & 0xFFFF;
    if (n > 0 && !polygon->points) return Fail(RAST_ERR_NO_ARGUMENT, op);
    std::vector<double> xs, ys;
    try {
        xs.resize(n);
        ys.resize(n);
    } catch (const std::bad_alloc&) {
        return Fail(RAST_ERR_NO_MEMORY, op);
    }
    for (int i = 0; i < n; ++i) {
        if (!Finite(polygon->points[i].x) || !Finite(polygon->points[i].y)) return Fail(RAST_ERR_RANGE, op);
        xs[i] = std::floor(polygon->points[i].x + 0.5);
        ys[i] = std::floor(polygon->points[i].y + 0.5);
    }
    return FillPolygonD(image, xs, ys, Colour(gc)) ? 1 : 0;
}
