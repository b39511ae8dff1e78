// The benches' A0 sheet at 400 dpi (13244 x 18724, portrait): 3000 lines
// (a third level, a third upright) of 1 to 5 pixels and 1000 circles of 1
// to 4 pixels at random, drawn through the raster kit; and entities over
// it as a conversion gives them, each line in five pieces and each circle
// in five arcs (20,000 in all). Made once; never freed.
#pragma once

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "platform/rasterkit/rasterkit.h"

struct RasterSheetShapes {
    std::vector<gLine> lines;
    std::vector<int> lineWidths;
    std::vector<gCirc> circles;
    std::vector<int> circleWidths;
};

inline const RasterSheetShapes& RasterSheetA0Shapes() {
    static const RasterSheetShapes s = [] {
        RasterSheetShapes out;
        std::mt19937 rng(1);
        auto coord = [&](int n) { return static_cast<double>(rng() % n); };
        for (int i = 0; i < 3000; ++i) {
            out.lineWidths.push_back(static_cast<int>(1 + rng() % 5));
            gLine l{coord(13244), coord(18724), coord(13244), coord(18724)};
            if (i % 3 == 0) l.y2 = l.y1;
            if (i % 3 == 1) l.x2 = l.x1;
            out.lines.push_back(l);
        }
        for (int i = 0; i < 1000; ++i) {
            out.circleWidths.push_back(static_cast<int>(1 + rng() % 4));
            out.circles.push_back(gCirc{coord(13244), coord(18724), 5.0 + rng() % 800});
        }
        return out;
    }();
    return s;
}

inline TPicture* RasterSheetA0() {
    static TPicture* p = [] {
        const RasterSheetShapes& s = RasterSheetA0Shapes();
        TPicture* pic = rastAllocImage(18724, 13244);
        RastGC* gc = rastAllocGC();
        for (std::size_t i = 0; i < s.lines.size(); ++i) {
            rastSetGCLineWidth(gc, s.lineWidths[i]);
            gLine l = s.lines[i];
            rastLine(pic, &l, gc);
        }
        for (std::size_t i = 0; i < s.circles.size(); ++i) {
            rastSetGCLineWidth(gc, s.circleWidths[i]);
            gCirc c = s.circles[i];
            rastDrawCircle(pic, &c, gc);
        }
        rastFreeGC(gc);
        return pic;
    }();
    return p;
}

// The entities over the sheet, in mm (y down) at dotsPerMm, as made by
// line(x1, y1, x2, y2) and arc(cx, cy, r, a0, a1) (radians, counter-
// clockwise on the screen).
template <class Line, class Arc>
void RasterSheetA0Entities(double dotsPerMm, Line line, Arc arc) {
    const RasterSheetShapes& s = RasterSheetA0Shapes();
    constexpr int kPieces = 5;
    for (const gLine& l : s.lines)
        for (int k = 0; k < kPieces; ++k) {
            const double a = static_cast<double>(k) / kPieces, b = static_cast<double>(k + 1) / kPieces;
            line((l.x1 + (l.x2 - l.x1) * a) / dotsPerMm, (l.y1 + (l.y2 - l.y1) * a) / dotsPerMm,
                 (l.x1 + (l.x2 - l.x1) * b) / dotsPerMm, (l.y1 + (l.y2 - l.y1) * b) / dotsPerMm);
        }
    for (const gCirc& c : s.circles)
        for (int k = 0; k < kPieces; ++k)
            arc(c.x / dotsPerMm, c.y / dotsPerMm, c.radius / dotsPerMm, 2 * M_PI * k / kPieces,
                2 * M_PI * (k + 1) / kPieces);
}
