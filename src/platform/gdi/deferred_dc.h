// A device context that keeps what is drawn on it, to be drawn on another
// later, perhaps on another thread: each draw with the state it was drawn in.
// Questions about the device go to a model device of the same kind.
#pragma once

#include <functional>
#include <vector>

#include "platform/gdi/dc.h"

namespace tw::gdi {

class DeferredDc : public Dc {
public:
    // like: answers for the device (it must outlive this Dc).
    explicit DeferredDc(const Dc& like) : like_(like) {}

    // Draws everything kept on to, in order, and leaves to in this Dc's
    // state; false (nothing drawn) when a draw could not be kept.
    bool Replay(Dc& to) const;

    int GetDeviceCaps(int index) const override { return like_.GetDeviceCaps(index); }
    bool IsPrinting() const override { return like_.IsPrinting(); }

    bool LineTo(int x, int y) override;
    bool Polyline(std::span<const Point> points) override;
    bool LineSegments(std::span<const Point> pairs) override;
    bool Polygon(std::span<const Point> points) override;
    bool PolyPolygon(std::span<const Point> points, std::span<const int> counts) override;
    bool Rectangle(int left, int top, int right, int bottom) override;
    bool Ellipse(int left, int top, int right, int bottom) override;
    bool Arc(int left, int top, int right, int bottom, int xStart, int yStart, int xEnd, int yEnd) override;
    bool FillRect(const Rect& r, const Brush& brush) override;
    bool FrameRect(const Rect& r, const Brush& brush) override;
    bool FillRegion(const Region& device, const Brush& brush) override;
    bool PatBlt(int x, int y, int width, int height, std::uint32_t rop) override;
    bool TextOut(int x, int y, std::string_view cp932) override;
    Size GetTextExtent(std::string_view cp932) const override { return like_.GetTextExtent(cp932); }
    int StretchDIBits(int xDest, int yDest, int wDest, int hDest, int xSrc, int ySrc, int wSrc, int hSrc,
                      const Dib& dib, std::uint32_t rop) override;
    // The pixels are not here to be read.
    bool CaptureDib(const Rect& /*logical*/, Dib& /*out*/) const override { return false; }

private:
    struct Kept {
        DcState state;
        std::function<bool(Dc&)> draw;
    };
    void Keep(std::function<bool(Dc&)> draw) { kept_.push_back({State(), std::move(draw)}); }

    const Dc& like_;
    std::vector<Kept> kept_;
    bool lost_ = false;  // a draw whose effect on the state is not known here
};

}  // namespace tw::gdi
