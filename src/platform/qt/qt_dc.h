// Dc over a QPainter: the screen and memory back end on a QImage (RGB32), and
// the printing one on a QPrinter or QPdfWriter. Raster operations other than
// copy are used only where the paint engine has them (never on printers,
// which draw them as copy).
#pragma once

#include <QLine>
#include <QList>
#include <QPainter>
#include <QPainterPath>
#include <QPolygon>
#include <QRect>
#include <array>
#include <map>
#include <optional>
#include <memory>
#include <utility>
#include <vector>

#include "platform/gdi/dc.h"
#include "platform/qt/stamps.h"

class QImage;
class QPaintDevice;

namespace tw::qtgdi {

struct DeviceInfo {
    int technology = gdi::DT_RASDISPLAY;
    bool printing = false;
    int horzRes = 0;  // pixels
    int vertRes = 0;
    int horzSizeMm = 0;
    int vertSizeMm = 0;
    int dpiX = 96;
    int dpiY = 96;
    int physicalWidth = 0;  // pixels of the whole page; 0: horzRes
    int physicalHeight = 0;
    int physicalOffsetX = 0;
    int physicalOffsetY = 0;
};

// Images, pixmaps and widgets are raster displays; every other device is a
// printing raster printer.
DeviceInfo DeviceInfoFor(const QPaintDevice& device);

class QtDc : public gdi::Dc {
public:
    // Draws into the image (RGB32, or grey for DrawInPalette) with a painter
    // of its own.
    explicit QtDc(QImage& image);
    // Draws with the caller's active painter, which must outlive this Dc.
    QtDc(QPainter& painter, const DeviceInfo& info);
    ~QtDc() override;

    QPainter& Painter() { return *painter_; }

    // A clip of the device's own, beneath the Dc's clip and kept whatever
    // that becomes (a surface drawn in bands); null removes it.
    void SetDeviceClip(const gdi::Rect* device);

    int GetDeviceCaps(int index) const override;
    bool IsPrinting() const override { return info_.printing; }

    bool LineTo(int x, int y) override;
    bool LineSegments(std::span<const gdi::Point> pairs) override;
    bool Polyline(std::span<const gdi::Point> points) override;
    bool Polygon(std::span<const gdi::Point> points) override;
    bool PolyPolygon(std::span<const gdi::Point> points, std::span<const int> counts) override;
    bool Rectangle(int left, int top, int right, int bottom) override;
    bool Ellipse(int left, int top, int right, int bottom) override;
    bool Arc(int left, int top, int right, int bottom, int xStart, int yStart, int xEnd, int yEnd) override;
    bool FillRect(const gdi::Rect& r, const gdi::Brush& brush) override;
    bool FrameRect(const gdi::Rect& r, const gdi::Brush& brush) override;
    bool FillRegion(const gdi::Region& device, const gdi::Brush& brush) override;
    bool PatBlt(int x, int y, int width, int height, std::uint32_t rop) override;
    bool TextOut(int x, int y, std::string_view cp932) override;
    gdi::Size GetTextExtent(std::string_view cp932) const override;
    int StretchDIBits(int xDest, int yDest, int wDest, int hDest, int xSrc, int ySrc, int wSrc, int hSrc,
                      const gdi::Dib& dib, std::uint32_t rop) override;
    bool CaptureDib(const gdi::Rect& logical, gdi::Dib& out) const override;
    // On an image only (screen buffers and sheet surfaces).
    std::unique_ptr<gdi::Dc> OpenBand(int top, int bottom) override;
    // The same over other bits laid out as the image's (their rows top to
    // bottom are the band's pixels).
    std::unique_ptr<QtDc> OpenBandOver(uchar* bits, int top, int bottom) const;
    // While into is set, each draw adds the device rectangle it may have
    // changed (within the device clip): a transparent text its glyphs'
    // reach, anything else the whole device. fresh: the pixels within the
    // clip were all one colour when the recording began, so what lies clear
    // of the rectangles recorded still is.
    void RecordDrawn(std::vector<QRect>* into, bool fresh = false);

    // From now on each colour is drawn as the nearer of the palette's two,
    // which is how a 1-bit picture is put from this one anyway: a picture of
    // fewer bits per pixel then holds it. A draw whose pixels that changes
    // (one that combines with what lies under it, a text's blended edges, a
    // picture in colours of its own) or a read of the pixels makes Inexact
    // true, and the caller draws it all again on a Dc without a palette.
    void DrawInPalette(const std::array<gdi::RGBQUAD, 2>& palette);
    // On a grey picture whose pixels are those a 32-bit one would have (its
    // colours greys): level texts set from their stamps keep it so, and any
    // other draw makes Inexact true.
    void DrawInGreys();
    bool Inexact() const { return inexact_; }

    // Kept where every draw was a stamp's.
    void BeginKeep() override;
    std::unique_ptr<Kept> EndKeep() override;
    bool PutKept(const Kept& kept) override;

private:
    struct KeptPuts;
    enum class Use { Pen, Brush, PenAndBrush };
    // Sets the painter up for the current state; false when nothing is to be drawn (R2_NOP).
    bool Prepare(Use use);
    void PrepareCopy();  // no pen, no brush, copy
    void PrepareBase();  // clip, transform, background; records the draw unless drawnLater_
    void Drawn(const QRect& device);
    void ApplyFrame();
    void ApplyMode(QPainter::CompositionMode mode);
    void ApplyPen(const gdi::Pen* pen, const QColor& fixed);      // null: no pen
    void ApplyBrush(const gdi::Brush* brush, const QColor& fixed);  // null: no brush
    const QPen& CachedQPen(const gdi::Pen& pen, const QColor& fixed);
    QColor Ink(gdi::COLORREF c) const;  // the colour drawn for c
    QColor Ink(const QColor& c) const;
    QBrush BrushOf(const gdi::Brush& brush) const;
    void MarkInexact() const {
        if (palette_ || greys_) inexact_ = true;
    }
    struct FontEntry;
    FontEntry& CurrentFont() const;
    const QPainterPath& RegionPath(const gdi::Region& region);
    bool ClipOnImage(QRect& clip) const;
    bool Stamped(StrokeKind kind, std::span<const gdi::Point> points);
    bool TextStamped(int x, int y, int dx, int dy, double degrees, FontEntry& font, std::string_view cp932, int slack,
                     QRect& set);
    bool DrawNearRuns(std::span<const gdi::Point> points);
    bool SetRuns(std::span<const gdi::Point> pairs);
    bool SetShortLine(gdi::Point a, gdi::Point b);
    bool SetShortLines(std::span<const gdi::Point> pairs);
    bool ThinSolidPixel(QRgb& pixel) const;
    void DrawPolylineOf(std::span<const gdi::Point> points);

    std::optional<std::array<gdi::RGBQUAD, 2>> palette_;  // DrawInPalette's
    bool greys_ = false;  // DrawInGreys's
    mutable bool inexact_ = false;
    std::vector<QRect>* drawn_ = nullptr;
    bool drawnFresh_ = false;
    bool keeping_ = false;            // between BeginKeep and EndKeep
    std::vector<StampPut> keptPuts_;  // what the run kept put so far
    std::size_t prepared_ = 0;  // draws prepared since BeginKeep
    bool drawnLater_ = false;  // the draw records a rectangle of its own
    std::unique_ptr<QImage> sharedImage_;  // a band's view of another Dc's pixels; outlives own_
    std::unique_ptr<QPainter> own_;
    QPainter* painter_;
    QImage* image_ = nullptr;
    DeviceInfo info_;
    bool rasterOps_ = false;
    bool deviceClipped_ = false;
    QRect deviceClip_;
    gdi::Region pathRegion_;  // the region clipPath_ was built from
    QPainterPath clipPath_;
    struct PenEntry {
        gdi::Pen pen;
        bool fixed;
        QRgb fixedRgb;
        QPen qpen;
    };
    std::vector<PenEntry> pens_;
    QList<QLine> lines_;  // LineSegments' scratch, kept between calls
    std::vector<std::pair<std::size_t, std::size_t>> runs_;  // DrawNearRuns' scratch
    QPolygon polyline_;                                       // DrawPolylineOf's scratch
    // What the painter holds now, so that unchanged state is not set again.
    struct Applied {
        bool frame = false;  // clip, transform and brush origin
        bool clipped = false;
        gdi::Rect clip;
        bool regionClipped = false;
        gdi::Region region;
        gdi::Point org;
        int mode = -1;
        int bkMode = -1;
        bool bkSet = false;
        gdi::COLORREF bk = 0;
        bool penSet = false, hasPen = false, penFixed = false;
        gdi::Pen pen;
        QRgb penFixedRgb = 0;
        bool brushSet = false, hasBrush = false, brushFixed = false;
        gdi::Brush brush;
        QRgb brushFixedRgb = 0;
        gdi::COLORREF patternText = 0, patternBk = 0;
    } applied_;
};

}  // namespace tw::qtgdi
