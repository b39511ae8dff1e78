// Pictures drawn with the raster kit for the picker tests.
#pragma once

#include <memory>

#include "platform/rasterkit/rasterkit.h"

namespace tw::pick::testing {

// Lets unique_ptr hand pictures back to the kit with its own release call instead of delete.
struct FreePic {
    void operator()(TPicture* p) const {
        if (p)
            FreeTPicture(p);
    }
};
using Pic = std::unique_ptr<TPicture, FreePic>;

inline Pic Blank(int columns, int rows, double dpi = 400) {
    // The kit takes rows first, while this helper and the tests give columns first.
    Pic p(rastAllocImage(rows, columns));
    // Resolution is set on each picture because the segment tests depend on it for their search
    // distances.
    rastSetImageDPI(p.get(), dpi, dpi);
    return p;
}

inline void Line(TPicture* p, double x1, double y1, double x2, double y2, double width = 1) {
    RastGC gc{1, 1};
    rastSetGCLineWidth(&gc, width);
    gLine l{x1, y1, x2, y2};
    rastLine(p, &l, &gc);
}

inline void Circle(TPicture* p, double cx, double cy, double r, double width = 1) {
    RastGC gc{1, 1};
    rastSetGCLineWidth(&gc, width);
    gCirc c{cx, cy, r};
    rastDrawCircle(p, &c, &gc);
}

inline void Arc(TPicture* p, double cx, double cy, double r, double a1, double a2, double width = 1) {
    RastGC gc{1, 1};
    rastSetGCLineWidth(&gc, width);
    gArc a{cx, cy, r, a1, a2};
    rastDrawArc(p, &a, &gc);
}

// Both corners are inclusive, so 10..19 fills ten columns. Colour 0 paints white and can cut holes
// in a black box.
inline void Box(TPicture* p, int x1, int y1, int x2, int y2, int colour = 1) {
    FillRectangleTPicture(p, x1, y1, x2, y2, colour);
}

inline bool Black(const TPicture* p, int x, int y) { return TPicturePixelIsBlack(p, x, y) != 0; }

// Black pixels inside the box (inclusive), or in the whole picture.
inline long CountBlack(const TPicture* p, int x1 = 0, int y1 = 0, int x2 = -1, int y2 = -1) {
    // A negative end stands for the last column or row, so an end of -1 cannot be used to ask for
    // an empty box. A start past the end does give 0.
    if (x2 < 0)
        x2 = p->columns - 1;
    if (y2 < 0)
        y2 = p->rows - 1;
    long n = 0;
    for (int y = y1; y <= y2; ++y)
        for (int x = x1; x <= x2; ++x)
            n += TPicturePixelIsBlack(p, x, y);
    return n;
}

// Every black pixel of a is black in b.
inline bool Within(const TPicture* a, const TPicture* b) {
    // Only the area of a is visited, so black pixels of b beyond it do not matter.
    for (int y = 0; y < a->rows; ++y)
        for (int x = 0; x < a->columns; ++x)
            if (TPicturePixelIsBlack(a, x, y) && !TPicturePixelIsBlack(b, x, y))
                return false;
    return true;
}

}  // namespace tw::pick::testing
