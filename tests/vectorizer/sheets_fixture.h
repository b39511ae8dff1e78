// Synthetic drawing sheets for the record-stream tests and the benchmark: a
// grid of parts at 400 dpi (8 x 12 parts make the A0 sheet), the same as a
// dirty scan, and an A4 sheet of lettering-sized strokes at 200 dpi.
#pragma once

#include <cmath>
#include <random>

#include "drawing_fixture.h"

namespace vrdraw {

// A frame and cols x rows parts of lines, arcs, circles, dashed centre lines
// and crossings, 1600 x 1500 px a part.
inline TPicture* DrawSheet(int cols, int rows) {
    const int w = 444 + 1600 * cols, h = 724 + 1500 * rows;
    TPicture* p = Blank(w, h, 400);
    std::mt19937 rng(7);
    auto u = [&](double a, double b) { return std::uniform_real_distribution<double>(a, b)(rng); };
    Bar(p, 100, 100, w - 100, 100, 6);
    Bar(p, 100, h - 100, w - 100, h - 100, 6);
    Bar(p, 100, 100, 100, h - 100, 6);
    Bar(p, w - 100, 100, w - 100, h - 100, 6);
    for (int gx = 0; gx < cols; ++gx) {
        for (int gy = 0; gy < rows; ++gy) {
            const double x0 = 300 + gx * 1600, y0 = 300 + gy * 1500;
            const double sw = 3 + (gx + gy) % 3;
            for (int k = 0; k < 12; ++k) {
                const double a = u(0, M_PI);
                const double len = u(150, 700), cx = x0 + u(200, 1300), cy = y0 + u(200, 1200);
                Bar(p, cx - len / 2 * std::cos(a), cy - len / 2 * std::sin(a), cx + len / 2 * std::cos(a),
                    cy + len / 2 * std::sin(a), sw);
            }
            for (int k = 0; k < 6; ++k) Bar(p, x0 + 100, y0 + 150 + 180 * k, x0 + 1400, y0 + 150 + 180 * k, sw);
            Ring(p, x0 + 700, y0 + 650, u(80, 400), sw);
            Ring(p, x0 + 400, y0 + 400, u(30, 120), sw);
            Arc(p, x0 + 900, y0 + 900, u(100, 300), sw, u(0, 3), u(3.5, 6));
            DashedBar(p, x0 + 50, y0 + 1300, x0 + 1450, y0 + 1300, 2, 40, 12);
        }
    }
    return p;
}

inline TPicture* DrawA0() { return DrawSheet(8, 12); }

// White spans over a disc: a gap cut into a stroke.
inline void Erase(TPicture* p, double cx, double cy, double r) {
    for (int y = static_cast<int>(cy - r); y <= static_cast<int>(cy + r); ++y) {
        const double dy = y + 0.5 - cy, half = r * r - dy * dy;
        if (half < 0) continue;
        const double w = std::sqrt(half);
        DrawSpanTPicture(p, y, static_cast<int>(std::ceil(cx - w - 0.5)), static_cast<int>(std::floor(cx + w - 0.5)),
                         0);
    }
}

// The sheet as a dirty scan, level 1 to 3: speckle (dots 1 to 4 px across)
// over 0.1 %, 0.5 % or 2 % of the sheet; broken strokes: per A0 area 500,
// 2500 or 10000 stray scratches drawn in dashes of 2 to 12 px, and 1000,
// 5000 or 20000 gaps of 2 to 8 px cut into the drawing's own strokes.
inline TPicture* DrawDirtySheet(int level, int cols, int rows) {
    TPicture* p = DrawSheet(cols, rows);
    std::mt19937 rng(100 + level);
    auto u = [&](double a, double b) { return std::uniform_real_distribution<double>(a, b)(rng); };
    const double speckle[] = {0.001, 0.005, 0.02};
    const int scratches[] = {500, 2500, 10000};
    const int gaps[] = {1000, 5000, 20000};
    const double w = p->columns, h = p->rows;
    const double share = w * h / (13244.0 * 18724.0);
    const long dots = static_cast<long>(w * h * speckle[level - 1] / (M_PI * 1.25 * 1.25));
    for (long i = 0; i < dots; ++i) Disc(p, u(0, w), u(0, h), u(0.5, 2.0));
    const long nscratches = std::lround(scratches[level - 1] * share);
    for (long i = 0; i < nscratches; ++i) {
        const double x = u(0, w), y = u(0, h), a = u(0, 2 * M_PI), len = u(20, 200);
        DashedBar(p, x, y, x + len * std::cos(a), y + len * std::sin(a), u(1, 3), u(2, 12), u(1, 6));
    }
    const long ngaps = std::lround(gaps[level - 1] * share);
    for (long i = 0; i < ngaps;) {
        const int x = static_cast<int>(u(0, w)), y = static_cast<int>(u(0, h));
        if (!TPicturePixelIsBlack(p, x, y)) continue;
        Erase(p, x + 0.5, y + 0.5, u(1, 4));
        ++i;
    }
    return p;
}

inline TPicture* DrawDirtyA0(int level) { return DrawDirtySheet(level, 8, 12); }

// A4 at 200 dpi covered with lettering-sized strokes, rings and dots.
inline TPicture* DrawA4() {
    TPicture* p = Blank(1654, 2339, 200);
    std::mt19937 rng(11);
    auto u = [&](double a, double b) { return std::uniform_real_distribution<double>(a, b)(rng); };
    for (double y = 40; y < 2300; y += 28) {
        for (double x = 40; x < 1610; x += 16) {
            switch (static_cast<int>(u(0, 4))) {
                case 0:
                    Bar(p, x, y, x + u(4, 10), y + u(8, 16), 2);
                    break;
                case 1:
                    Ring(p, x + 5, y + 8, u(3, 6), 2);
                    break;
                case 2:
                    Bar(p, x, y, x, y + 16, 2);
                    Bar(p, x, y + 8, x + 9, y + 8, 2);
                    break;
                default:
                    Disc(p, x + 3, y + 14, 1.5);
                    break;
            }
        }
    }
    return p;
}

}  // namespace vrdraw
