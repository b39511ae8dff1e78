// A Dc that draws nothing and records every call in order as one line of text,
// for tests. Device capabilities and text extents come from settable values.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/gdi/dc.h"

namespace tw::gdi {

class RecordingDc : public Dc {
public:
    // A 1024 x 768 raster display at 96 dots per inch (271 x 203 mm).
    RecordingDc();

    void SetDeviceCaps(int index, int value) { caps_[index] = value; }
    void SetPrinting(bool printing) { printing_ = printing; }
    // Extent of a string in the current font; the default answers
    // (bytes x h/2, h) with h = |lfHeight|, or 16 when lfHeight is 0.
    void SetTextExtentFunction(std::function<Size(std::string_view cp932, const LOGFONT&)> f) { extent_ = std::move(f); }
    // The pixels CaptureDib answers (32-bit); white when none is set.
    void SetCapturePixel(std::function<COLORREF(int x, int y)> f) { capture_ = std::move(f); }

    // One entry per call, e.g. "SetROP2(10)", "MoveTo(1,2)", "LineTo(3,4)",
    // "Polyline(0,0 5,0 5,5)", "SelectPen(style=0,width=1,color=0x0000FF)",
    // "TextOut(10,20,\"図面\")" (texts shown as UTF-8), "SelectClipRegion(0,0 9,0 9,9)"
    // (an ALTERNATE region; "winding" follows the points otherwise).
    const std::vector<std::string>& Calls() const { return calls_; }
    void ClearCalls() { calls_.clear(); }

    int GetDeviceCaps(int index) const override;
    bool IsPrinting() const override { return printing_; }

    Pen SelectPen(const Pen& pen) override;
    Brush SelectBrush(const Brush& brush) override;
    LOGFONT SelectFont(const LOGFONT& font) override;
    int SetROP2(int rop2) override;
    COLORREF SetTextColor(COLORREF c) override;
    COLORREF SetBkColor(COLORREF c) override;
    int SetBkMode(int mode) override;
    unsigned SetTextAlign(unsigned flags) override;
    int SetPolyFillMode(int mode) override;
    Point SetViewportOrg(int x, int y) override;
    void IntersectClipRect(int left, int top, int right, int bottom) override;
    void SelectClipRect(const Rect* logical) override;
    void SelectClipRegion(const Region* device) override;
    int SaveDC() override;
    bool RestoreDC(int level) override;

    Point MoveTo(int x, int y) override;
    bool LineTo(int x, int y) override;
    bool Polyline(std::span<const Point> points) override;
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
    Size GetTextExtent(std::string_view cp932) const override;
    int StretchDIBits(int xDest, int yDest, int wDest, int hDest, int xSrc, int ySrc, int wSrc, int hSrc,
                      const Dib& dib, std::uint32_t rop) override;
    bool CaptureDib(const Rect& logical, Dib& out) const override;

private:
    void Record(std::string call) const { calls_.push_back(std::move(call)); }

    std::map<int, int> caps_;
    bool printing_ = false;
    std::function<Size(std::string_view, const LOGFONT&)> extent_;
    std::function<COLORREF(int, int)> capture_;
    mutable std::vector<std::string> calls_;
};

// Text forms used in the records, for building expectations in tests.
std::string DescribePen(const Pen& pen);
std::string DescribeBrush(const Brush& brush);
std::string DescribeFont(const LOGFONT& font);

}  // namespace tw::gdi
