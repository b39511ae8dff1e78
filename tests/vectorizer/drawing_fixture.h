// Synthetic line drawings on raster kit pictures for the conversion tests,
// the benchmark and the fuzz target. A pixel is black when its centre lies
// inside the shape. Header only, no test framework.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <random>
#include <utility>
#include <vector>

#include "platform/rasterkit/rasterkit.h"

namespace vrdraw {

// A white picture of w x h pixels at the resolution.
inline TPicture* Blank(int w, int h, double dpi = 400) {
    TPicture* p = rastAllocImage(h, w);
    if (p) rastSetImageDPI(p, dpi, dpi);
    return p;
}

// Paints the pixels of the box whose centre satisfies inside(x, y).
inline void Paint(TPicture* p, double x0, double y0, double x1, double y1,
                  const std::function<bool(double, double)>& inside) {
    const int c0 = std::max(0, static_cast<int>(std::floor(x0)) - 1);
    const int c1 = std::min(p->columns - 1, static_cast<int>(std::ceil(x1)) + 1);
    const int r0 = std::max(0, static_cast<int>(std::floor(y0)) - 1);
    const int r1 = std::min(p->rows - 1, static_cast<int>(std::ceil(y1)) + 1);
    for (int y = r0; y <= r1; ++y) {
        int start = -1;
        for (int x = c0; x <= c1 + 1; ++x) {
            const bool in = x <= c1 && inside(x + 0.5, y + 0.5);
            if (in && start < 0) start = x;
            if (!in && start >= 0) {
                DrawSpanTPicture(p, y, start, x - 1, 1);
                start = -1;
            }
        }
    }
}

inline double SegmentDistance(double px, double py, double x1, double y1, double x2, double y2) {
    const double dx = x2 - x1, dy = y2 - y1, len = dx * dx + dy * dy;
    double t = len > 0 ? ((px - x1) * dx + (py - y1) * dy) / len : 0;
    t = std::clamp(t, 0.0, 1.0);
    return std::hypot(px - x1 - t * dx, py - y1 - t * dy);
}

// A stroke of width w with square ends (a rectangle along the segment).
inline void Bar(TPicture* p, double x1, double y1, double x2, double y2, double w) {
    const double len = std::hypot(x2 - x1, y2 - y1);
    if (len == 0) return;
    const double ux = (x2 - x1) / len, uy = (y2 - y1) / len;
    Paint(p, std::min(x1, x2) - w, std::min(y1, y2) - w, std::max(x1, x2) + w, std::max(y1, y2) + w,
          [=](double x, double y) {
              const double along = (x - x1) * ux + (y - y1) * uy, across = -(x - x1) * uy + (y - y1) * ux;
              return along >= 0 && along <= len && std::fabs(across) <= w / 2;
          });
}

// A stroke with round ends.
inline void RoundBar(TPicture* p, double x1, double y1, double x2, double y2, double w) {
    Paint(p, std::min(x1, x2) - w, std::min(y1, y2) - w, std::max(x1, x2) + w, std::max(y1, y2) + w,
          [=](double x, double y) { return SegmentDistance(x, y, x1, y1, x2, y2) <= w / 2; });
}

inline void Ring(TPicture* p, double cx, double cy, double r, double w) {
    Paint(p, cx - r - w, cy - r - w, cx + r + w, cy + r + w,
          [=](double x, double y) { return std::fabs(std::hypot(x - cx, y - cy) - r) <= w / 2; });
}

// The part of a ring from angle a0 to a1 (radians, y down, a1 > a0).
inline void Arc(TPicture* p, double cx, double cy, double r, double w, double a0, double a1) {
    Paint(p, cx - r - w, cy - r - w, cx + r + w, cy + r + w, [=](double x, double y) {
        if (std::fabs(std::hypot(x - cx, y - cy) - r) > w / 2) return false;
        double a = std::atan2(y - cy, x - cx);
        while (a < a0) a += 2 * M_PI;
        return a <= a1;
    });
}

inline void Disc(TPicture* p, double cx, double cy, double r) {
    Paint(p, cx - r, cy - r, cx + r, cy + r, [=](double x, double y) { return std::hypot(x - cx, y - cy) <= r; });
}

inline void Triangle(TPicture* p, double ax, double ay, double bx, double by, double qx, double qy) {
    auto side = [](double x0, double y0, double x1, double y1, double x, double y) {
        return (x1 - x0) * (y - y0) - (y1 - y0) * (x - x0);
    };
    Paint(p, std::min({ax, bx, qx}), std::min({ay, by, qy}), std::max({ax, bx, qx}), std::max({ay, by, qy}),
          [=](double x, double y) {
              const double s1 = side(ax, ay, bx, by, x, y), s2 = side(bx, by, qx, qy, x, y),
                           s3 = side(qx, qy, ax, ay, x, y);
              return (s1 >= 0 && s2 >= 0 && s3 >= 0) || (s1 <= 0 && s2 <= 0 && s3 <= 0);
          });
}

// Dashes of length dash with gaps gap along a segment.
inline void DashedBar(TPicture* p, double x1, double y1, double x2, double y2, double w, double dash, double gap) {
    const double len = std::hypot(x2 - x1, y2 - y1);
    if (len == 0 || dash <= 0) return;
    const double ux = (x2 - x1) / len, uy = (y2 - y1) / len;
    for (double t = 0; t < len; t += dash + gap) {
        const double e = std::min(len, t + dash);
        Bar(p, x1 + ux * t, y1 + uy * t, x1 + ux * e, y1 + uy * e, w);
    }
}

// Dashed arc: dashes and gaps measured along the circle.
inline void DashedArc(TPicture* p, double cx, double cy, double r, double w, double a0, double a1, double dash,
                      double gap) {
    for (double t = a0; t < a1; t += (dash + gap) / r) Arc(p, cx, cy, r, w, t, std::min(a1, t + dash / r));
}

// Random speckle over a w x h picture: a pixel is black when its draw from
// std::mt19937 (seed), one draw per pixel in row order, falls below fraction
// of the generator's range, so the picture is the same on every platform.
inline TPicture* Noise(int w, int h, double fraction, unsigned seed) {
    TPicture* p = Blank(w, h);
    if (!p) return nullptr;
    std::mt19937 rng(seed);
    const auto limit = static_cast<std::uint32_t>(std::clamp(fraction, 0.0, 1.0) * 4294967295.0);
    for (int y = 0; y < h; ++y) {
        int start = -1;
        for (int x = 0; x <= w; ++x) {
            const bool black = x < w && rng() < limit;
            if (black && start < 0) start = x;
            if (!black && start >= 0) {
                DrawSpanTPicture(p, y, start, x - 1, 1);
                start = -1;
            }
        }
    }
    return p;
}

// Black pixels as (x, y) pairs.
inline std::vector<std::pair<int, int>> BlackPixels(const TPicture* p) {
    std::vector<std::pair<int, int>> out;
    for (int y = 0; y < p->rows; ++y)
        for (int x = 0; x < p->columns; ++x)
            if (TPicturePixelIsBlack(p, x, y)) out.push_back({x, y});
    return out;
}

// Owns a picture for a test's scope.
struct Picture {
    TPicture* p;
    explicit Picture(TPicture* picture) : p(picture) {}
    ~Picture() { rastFreeImage(p); }
    Picture(const Picture&) = delete;
    Picture& operator=(const Picture&) = delete;
};

// A wavy line 3 px wide crossing a straight one on a 320 x 320 picture: MAP
// polylines with crossovers, no free curve.
inline TPicture* WavyCrossing() {
    TPicture* p = Blank(320, 320);
    const int n = 1000;
    auto wave = [](double t) { return std::pair{40 + 240 * t, 160 + 6 * std::sin(2 * M_PI * 2 * t)}; };
    auto prev = wave(0);
    for (int i = 1; i <= n; ++i) {
        auto q = wave(static_cast<double>(i) / n);
        RoundBar(p, prev.first, prev.second, q.first, q.second, 3);
        prev = q;
    }
    Bar(p, 160, 40, 160, 280, 3);
    return p;
}

// A curve of t in [0, 1].
using Curve = std::function<std::pair<double, double>(double)>;

// Strokes the curve from t0 to t1 with round joints: segments between dense
// samples.
inline void Stroke(TPicture* p, const Curve& c, double width, double t0 = 0, double t1 = 1) {
    const int n = 2000;
    auto prev = c(t0);
    for (int i = 1; i <= n; ++i) {
        auto q = c(t0 + (t1 - t0) * i / n);
        RoundBar(p, prev.first, prev.second, q.first, q.second, width);
        prev = q;
    }
}

// A circle of the radius whose radius swings by the amplitude, waves times round.
inline Curve WavyContour(double cx, double cy, double radius, double amplitude, int waves) {
    return [=](double t) {
        const double a = 2 * M_PI * t;
        const double r = radius + amplitude * std::sin(waves * a);
        return std::pair{cx + r * std::cos(a), cy + r * std::sin(a)};
    };
}

// Two wavy lines 400 px long crossing at right angles in the middle of a
// 520 x 520 picture: across, then down.
inline std::pair<Curve, Curve> CrossingWaves() {
    return {[](double t) { return std::pair{60 + 400 * t, 260 + 8 * std::sin(2 * M_PI * 3 * t)}; },
            [](double t) { return std::pair{260 + 8 * std::sin(2 * M_PI * 3 * t), 60 + 400 * t}; }};
}

}  // namespace vrdraw
