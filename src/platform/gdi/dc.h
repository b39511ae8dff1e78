// The device-context interface every drawing goes through (entity drawing, the
// raster display, tool feedback, printing). Back ends: a recording one for
// tests (here) and a QPainter one (platform/qt).
//
// Coordinates are integer logical units, y down; device = logical + viewport
// origin. The base class keeps the selected objects and modes; back ends read
// them through State() when they draw.
#pragma once

#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "platform/gdi/dib.h"
#include "platform/gdi/log_font.h"
#include "platform/gdi/types.h"

namespace tw::gdi {

struct DcState {
    Pen pen{PS_SOLID, 0, RGB(0, 0, 0)};
    Brush brush = Brush::Solid(RGB(255, 255, 255));
    LOGFONT font{};
    int rop2 = R2_COPYPEN;
    COLORREF textColor = RGB(0, 0, 0);
    COLORREF bkColor = RGB(255, 255, 255);
    int bkMode = OPAQUE;
    unsigned textAlign = TA_LEFT | TA_TOP | TA_NOUPDATECP;
    int polyFillMode = ALTERNATE;
    Point position;     // logical
    Point viewportOrg;  // device point of the logical origin
    bool clipped = false;
    Rect clip;  // device units, valid when clipped
    bool regionClipped = false;
    Region clipRegion;  // device units, valid when regionClipped; cut by clip when both are set
};

class Dc {
public:
    virtual ~Dc() = default;

    // Device.
    virtual int GetDeviceCaps(int index) const = 0;
    virtual bool IsPrinting() const = 0;

    // Selected objects and modes; each answers the previous value.
    virtual Pen SelectPen(const Pen& pen);
    virtual Brush SelectBrush(const Brush& brush);
    virtual LOGFONT SelectFont(const LOGFONT& font);
    virtual int SetROP2(int rop2);
    virtual COLORREF SetTextColor(COLORREF c);
    virtual COLORREF SetBkColor(COLORREF c);
    virtual int SetBkMode(int mode);
    virtual unsigned SetTextAlign(unsigned flags);
    virtual int SetPolyFillMode(int mode);
    virtual Point SetViewportOrg(int x, int y);

    const Pen& GetCurrentPen() const { return state_.pen; }
    const Brush& GetCurrentBrush() const { return state_.brush; }
    const LOGFONT& GetCurrentFont() const { return state_.font; }
    int GetROP2() const { return state_.rop2; }
    COLORREF GetTextColor() const { return state_.textColor; }
    COLORREF GetBkColor() const { return state_.bkColor; }
    int GetBkMode() const { return state_.bkMode; }
    unsigned GetTextAlign() const { return state_.textAlign; }
    Point GetCurrentPosition() const { return state_.position; }
    Point GetViewportOrg() const { return state_.viewportOrg; }
    const DcState& State() const { return state_; }
    // Goes on in another Dc's state (the saved states stay).
    void TakeState(const DcState& state) { state_ = state; }

    Point LPtoDP(Point p) const { return {p.x + state_.viewportOrg.x, p.y + state_.viewportOrg.y}; }
    Point DPtoLP(Point p) const { return {p.x - state_.viewportOrg.x, p.y - state_.viewportOrg.y}; }

    // Clipping. The clip box is in logical units: the device surface
    // (HORZRES x VERTRES) cut by the clip rectangle.
    virtual Rect GetClipBox() const;
    virtual void IntersectClipRect(int left, int top, int right, int bottom);
    virtual void SelectClipRect(const Rect* logical);  // null removes the clip, region included
    // Makes the region (device units) the clip, in place of any clip
    // rectangle; null removes every clip.
    virtual void SelectClipRegion(const Region* device);

    // Saves the state; RestoreDC(-1) restores the last one, RestoreDC(n) the
    // one SaveDC answered n for (dropping those saved after it). 0 on a bad level.
    virtual int SaveDC();
    virtual bool RestoreDC(int level);

    // Lines with the current pen and raster operation. MoveTo answers the
    // previous position; LineTo draws up to but not including (x, y) and
    // makes it the current position.
    virtual Point MoveTo(int x, int y);
    virtual bool LineTo(int x, int y) = 0;
    virtual bool Polyline(std::span<const Point> points) = 0;
    // Separate lines, each a pair of points: MoveTo the first, LineTo the
    // second, in order; a back end may hand them over all at once.
    virtual bool LineSegments(std::span<const Point> pairs);

    // Filled shapes: outline with the pen, inside with the brush. Rectangle and
    // Ellipse take the bounding box, right and bottom exclusive.
    virtual bool Polygon(std::span<const Point> points) = 0;
    virtual bool PolyPolygon(std::span<const Point> points, std::span<const int> counts) = 0;
    virtual bool Rectangle(int left, int top, int right, int bottom) = 0;
    virtual bool Ellipse(int left, int top, int right, int bottom) = 0;
    // The arc of the ellipse in the box, counter-clockwise on the screen from
    // the ray to (xStart, yStart) to the ray to (xEnd, yEnd); equal rays: the whole ellipse.
    virtual bool Arc(int left, int top, int right, int bottom, int xStart, int yStart, int xEnd, int yEnd) = 0;

    // Fill without outline and without the raster operation of the pen.
    virtual bool FillRect(const Rect& r, const Brush& brush) = 0;
    // A one-pixel frame painted with the brush.
    virtual bool FrameRect(const Rect& r, const Brush& brush) = 0;
    // The region's inside (device units) painted with the brush, without
    // outline and without the raster operation of the pen.
    virtual bool FillRegion(const Region& device, const Brush& brush);
    // PATCOPY, PATINVERT, DSTINVERT, BLACKNESS or WHITENESS with the current brush.
    virtual bool PatBlt(int x, int y, int width, int height, std::uint32_t rop) = 0;

    // Text (code page 932 bytes) in the selected font and the text colour,
    // placed by the text alignment; the background box is filled when OPAQUE.
    virtual bool TextOut(int x, int y, std::string_view cp932) = 0;
    // Width and height of the string's box in the selected font, unrotated.
    virtual Size GetTextExtent(std::string_view cp932) const = 0;

    // Copies the source rectangle of dib (top-left origin, y down) stretched to
    // the destination rectangle with SRCCOPY, SRCAND, SRCPAINT, SRCINVERT or
    // NOTSRCCOPY; answers the number of rows drawn, 0 on failure.
    virtual int StretchDIBits(int xDest, int yDest, int wDest, int hDest, int xSrc, int ySrc, int wSrc, int hSrc,
                              const Dib& dib, std::uint32_t rop) = 0;
    int BitBltDib(int x, int y, const Dib& dib, std::uint32_t rop) {
        return StretchDIBits(x, y, dib.width, dib.Rows(), 0, 0, dib.width, dib.Rows(), dib, rop);
    }
    // The pixels of a logical rectangle as a 32-bit bottom-up Dib; false when
    // the device cannot be read (printers).
    virtual bool CaptureDib(const Rect& logical, Dib& out) const = 0;

    // A second device context on the same pixels with this one's state, kept
    // to the device rows [top, bottom): another thread may draw with it while
    // this one is idle. Null where the device cannot be shared.
    virtual std::unique_ptr<Dc> OpenBand(int /*top*/, int /*bottom*/) { return nullptr; }

    // What the draws between BeginKeep and EndKeep did to the pixels, where
    // a device can do it again on another band of the same sheet (another
    // Dc of the same kind and mapping) for less than the draws cost. The
    // state the draws left is not kept: putting it leaves the state as it is.
    class Kept {
    public:
        virtual ~Kept() = default;
        // Which kind of device made it (a tag of the device's own).
        const void* Kind() const { return kind_; }
        // Asks for what a put on rows from top on reads first.
        virtual void Prefetch(int /*top*/) const {}

    protected:
        explicit Kept(const void* kind) : kind_(kind) {}

    private:
        const void* kind_;
    };
    virtual void BeginKeep() {}
    // Null where the draws cannot be kept.
    virtual std::unique_ptr<Kept> EndKeep() { return nullptr; }
    // Does the kept draws again within this Dc's clip; false, with nothing
    // done, where it cannot.
    virtual bool PutKept(const Kept& /*kept*/) { return false; }

protected:
    DcState& MutableState() { return state_; }

private:
    DcState state_;
    std::vector<DcState> saved_;
};

}  // namespace tw::gdi
