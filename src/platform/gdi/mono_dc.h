// A Dc that draws straight into the bits of a 1-bit Dib, as a memory device
// context holding a monochrome bitmap does: each colour becomes the nearer
// palette entry and the raster operation works on the bits. It draws
// one-pixel lines whatever the pen width, rectangles and fills with solid
// brushes; curves, polygons, text and bitmaps are left to the installed back
// end and answer failure here.
#pragma once

#include "platform/gdi/dc.h"

namespace tw::gdi {

class MonoDc : public Dc {
public:
    // target: 1-bit; it must outlive the Dc.
    explicit MonoDc(Dib& target);

    // A raster display of the bitmap's size at 96 dots per inch, 1 bit deep.
    int GetDeviceCaps(int index) const override;
    bool IsPrinting() const override { return false; }

    bool LineTo(int x, int y) override;
    bool Polyline(std::span<const Point> points) override;
    bool Polygon(std::span<const Point> points) override;
    bool PolyPolygon(std::span<const Point> points, std::span<const int> counts) override;
    bool Rectangle(int left, int top, int right, int bottom) override;
    bool Ellipse(int left, int top, int right, int bottom) override;
    bool Arc(int left, int top, int right, int bottom, int xStart, int yStart, int xEnd, int yEnd) override;
    bool FillRect(const Rect& r, const Brush& brush) override;
    bool FrameRect(const Rect& r, const Brush& brush) override;
    bool PatBlt(int x, int y, int width, int height, std::uint32_t rop) override;
    bool TextOut(int x, int y, std::string_view cp932) override;
    Size GetTextExtent(std::string_view cp932) const override;
    int StretchDIBits(int xDest, int yDest, int wDest, int hDest, int xSrc, int ySrc, int wSrc, int hSrc,
                      const Dib& dib, std::uint32_t rop) override;
    bool CaptureDib(const Rect& logical, Dib& out) const override;

private:
    // What a raster operation does to a destination bit: clear, set, keep or flip.
    enum class BitOp { Clear, Set, Keep, Flip };
    BitOp PenOp() const;
    BitOp BrushOp(const Brush& brush, int rop2) const;
    // Device rectangle that may be drawn in: the bitmap cut by the clip.
    Rect DeviceClip() const;
    // Device pixels [x0, x1) of row y, clipped.
    void Span(int y, int x0, int x1, BitOp op, const Rect& clip);
    void FillDevice(Rect r, BitOp op);
    // A one-pixel line in logical units, the end point left out.
    void Line(Point from, Point to, BitOp op);

    Dib& target_;
};

}  // namespace tw::gdi
