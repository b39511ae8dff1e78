// The QPainter back end of Dc.
#include "platform/qt/qt_dc.h"

#include <QGlyphRun>
#include <QImage>
#include <QTextLayout>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPagedPaintDevice>
#include <QPainterPath>
#include <QPolygon>
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <string>
#include <string_view>
#include <numbers>

#include "platform/gdi/bitmap_surface.h"
#include "platform/qt/font_map.h"
#include "platform/qt/stamps.h"
#include "platform/text/cp932.h"

namespace tw::qtgdi {

using namespace tw::gdi;

namespace {

QColor ToQColor(COLORREF c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }

QPolygon ToQPolygon(std::span<const Point> pts) {
    QPolygon poly(int(pts.size()));
    for (int i = 0; i < int(pts.size()); ++i) poly.setPoint(i, pts[i].x, pts[i].y);
    return poly;
}

// Cosmetic pens are one pixel wide with pixel dash patterns; the end pixel
// of each line is left out (flat caps), so joined lines touch each pixel once.
QPen ToQPen(const Pen& pen, const QColor& color) {
    const int style = pen.style & PS_STYLE_MASK;
    if (style == PS_NULL) return QPen(Qt::NoPen);
    QPen q(color);
    const bool geometric = (pen.style & PS_GEOMETRIC) != 0 || pen.width > 1;
    if (!geometric) {
        q.setWidth(1);
        q.setCapStyle(Qt::FlatCap);
        q.setJoinStyle(Qt::MiterJoin);
        switch (style) {
        case PS_DASH: q.setDashPattern({18, 6}); break;
        case PS_DOT: q.setDashPattern({3, 3}); break;
        case PS_DASHDOT: q.setDashPattern({9, 6, 3, 6}); break;
        case PS_DASHDOTDOT: q.setDashPattern({9, 3, 3, 3, 3, 3}); break;
        default: break;
        }
        return q;
    }
    q.setWidth(std::max(1, pen.width));
    switch (pen.style & PS_ENDCAP_MASK) {
    case PS_ENDCAP_SQUARE: q.setCapStyle(Qt::SquareCap); break;
    case PS_ENDCAP_FLAT: q.setCapStyle(Qt::FlatCap); break;
    default: q.setCapStyle(Qt::RoundCap); break;
    }
    switch (pen.style & PS_JOIN_MASK) {
    case PS_JOIN_BEVEL: q.setJoinStyle(Qt::BevelJoin); break;
    case PS_JOIN_MITER: q.setJoinStyle(Qt::MiterJoin); break;
    default: q.setJoinStyle(Qt::RoundJoin); break;
    }
    switch (style) {
    case PS_DASH: q.setStyle(Qt::DashLine); break;
    case PS_DOT: q.setStyle(Qt::DotLine); break;
    case PS_DASHDOT: q.setStyle(Qt::DashDotLine); break;
    case PS_DASHDOTDOT: q.setStyle(Qt::DashDotDotLine); break;
    default: break;
    }
    return q;
}

// ink: the colour drawn for a colour.
template <typename Ink>
QBrush ToQBrush(const Brush& b, const DcState& s, const Ink& ink) {
    switch (b.style) {
    case BS_SOLID: return QBrush(ink(b.color));
    case BS_HATCHED: {
        static constexpr Qt::BrushStyle kHatch[] = {Qt::HorPattern, Qt::VerPattern, Qt::FDiagPattern,
                                                    Qt::BDiagPattern, Qt::CrossPattern, Qt::DiagCrossPattern};
        const int h = (b.hatch >= 0 && b.hatch < 6) ? b.hatch : HS_HORIZONTAL;
        return QBrush(ink(b.color), kHatch[h]);
    }
    case BS_PATTERN: {
        QImage tile(8, 8, QImage::Format_RGB32);
        const QRgb fg = ink(s.textColor).rgb();
        const QRgb bg = ink(s.bkColor).rgb();
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) tile.setPixel(x, y, ((b.pattern[y] >> (7 - x)) & 1) ? fg : bg);
        return QBrush(tile);
    }
    default: return QBrush(Qt::NoBrush);
    }
}

QPainter::CompositionMode ModeForRop2(int rop2) {
    switch (rop2) {
    case R2_NOTMERGEPEN: return QPainter::RasterOp_NotSourceAndNotDestination;
    case R2_MASKNOTPEN: return QPainter::RasterOp_NotSourceAndDestination;
    case R2_NOTCOPYPEN: return QPainter::RasterOp_NotSource;
    case R2_MASKPENNOT: return QPainter::RasterOp_SourceAndNotDestination;
    case R2_NOT: return QPainter::RasterOp_NotDestination;
    case R2_XORPEN: return QPainter::RasterOp_SourceXorDestination;
    case R2_NOTMASKPEN: return QPainter::RasterOp_NotSourceOrNotDestination;
    case R2_MASKPEN: return QPainter::RasterOp_SourceAndDestination;
    case R2_NOTXORPEN: return QPainter::RasterOp_NotSourceXorDestination;
    case R2_MERGENOTPEN: return QPainter::RasterOp_NotSourceOrDestination;
    case R2_MERGEPENNOT: return QPainter::RasterOp_SourceOrNotDestination;
    case R2_MERGEPEN: return QPainter::RasterOp_SourceOrDestination;
    default: return QPainter::CompositionMode_SourceOver;
    }
}

bool ModeForRop3(std::uint32_t rop, QPainter::CompositionMode& mode) {
    switch (rop) {
    case SRCCOPY: mode = QPainter::CompositionMode_SourceOver; return true;
    case SRCAND: mode = QPainter::RasterOp_SourceAndDestination; return true;
    case SRCPAINT: mode = QPainter::RasterOp_SourceOrDestination; return true;
    case SRCINVERT: mode = QPainter::RasterOp_SourceXorDestination; return true;
    case NOTSRCCOPY: mode = QPainter::RasterOp_NotSource; return true;
    default: return false;
    }
}

QImage ToQImage(const Dib& dib) {
    const int w = dib.width, h = dib.Rows();
    QImage img(w, h, dib.bitCount == 1 ? QImage::Format_Mono : QImage::Format_RGB32);
    if (img.isNull()) return img;
    const int bytes = dib.bitCount == 1 ? (w + 7) / 8 : w * 4;
    for (int y = 0; y < h; ++y) std::memcpy(img.scanLine(y), dib.Row(y), std::size_t(bytes));
    if (dib.bitCount == 1) {
        img.setColorTable({qRgb(dib.palette[0].rgbRed, dib.palette[0].rgbGreen, dib.palette[0].rgbBlue),
                           qRgb(dib.palette[1].rgbRed, dib.palette[1].rgbGreen, dib.palette[1].rgbBlue)});
    } else {
        for (int y = 0; y < h; ++y) {
            auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
            for (int x = 0; x < w; ++x) line[x] |= 0xFF000000u;
        }
    }
    return img;
}

}  // namespace

DeviceInfo DeviceInfoFor(const QPaintDevice& d) {
    DeviceInfo info;
    const int type = d.devType();
    const bool display = type == QInternal::Image || type == QInternal::Pixmap || type == QInternal::Widget ||
                         type == QInternal::FramebufferObject;
    info.technology = display ? DT_RASDISPLAY : DT_RASPRINTER;
    info.printing = !display;
    info.horzRes = d.width();
    info.vertRes = d.height();
    info.horzSizeMm = d.widthMM();
    info.vertSizeMm = d.heightMM();
    info.dpiX = d.logicalDpiX();
    info.dpiY = d.logicalDpiY();
    // Pages: HORZRES and HORZSIZE are the printable area, the physical values the sheet.
    if (const auto* paged = dynamic_cast<const QPagedPaintDevice*>(&d)) {
        const QPageLayout layout = paged->pageLayout();
        const QRect full = layout.fullRectPixels(info.dpiX);
        const QRect paint = layout.paintRectPixels(info.dpiX);
        info.physicalWidth = full.width();
        info.physicalHeight = full.height();
        info.physicalOffsetX = paint.left() - full.left();
        info.physicalOffsetY = paint.top() - full.top();
    }
    return info;
}

namespace {

const char kKeptPuts = 0;

// A kept run is made on one band's thread and let go on another's: freed
// one by one, runs made the threads wait on one another's heaps. They are
// cut from blocks of their maker's, each freed whole once its runs are.
constexpr std::size_t kBlockBytes = std::size_t(32) << 10;  // and aligned so
constexpr std::size_t kBlockHeader = 64;

struct KeptBlock {
    std::atomic<std::size_t> live{1};  // its runs, and one while its thread cuts runs from it
    std::size_t used = 0;              // bytes cut
};

void ReleaseBlock(KeptBlock* block) {
    if (block->live.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
    block->~KeptBlock();
    std::free(block);
}

struct CurrentBlock {
    KeptBlock* block = nullptr;
    ~CurrentBlock() {
        if (block) ReleaseBlock(block);
    }
};

// Null where it cannot be had.
void* CutFromBlock(std::size_t bytes) {
    bytes = (bytes + 15) / 16 * 16;
    if (bytes > kBlockBytes - kBlockHeader) return nullptr;
    thread_local CurrentBlock current;
    KeptBlock*& block = current.block;
    if (!block || kBlockHeader + block->used + bytes > kBlockBytes) {
        void* memory = std::aligned_alloc(kBlockBytes, kBlockBytes);
        if (!memory) return nullptr;
        if (block) ReleaseBlock(block);
        block = ::new (memory) KeptBlock;
    }
    void* at = reinterpret_cast<unsigned char*>(block) + kBlockHeader + block->used;
    block->used += bytes;
    block->live.fetch_add(1, std::memory_order_relaxed);
    return at;
}

}  // namespace

// The stamps a kept run of draws put, in order, after it in its block.
struct QtDc::KeptPuts : Kept {
    // Null where the memory cannot be had.
    static KeptPuts* Make(std::vector<StampPut>& from, bool inPalette) {
        static_assert(sizeof(KeptPuts) % alignof(StampPut) == 0);
        void* at = CutFromBlock(sizeof(KeptPuts) + from.size() * sizeof(StampPut));
        if (!at) return nullptr;
        auto* made = ::new (at) KeptPuts(inPalette, from.size());
        for (std::size_t i = 0; i < from.size(); ++i) ::new (made->Puts() + i) StampPut(std::move(from[i]));
        return made;
    }
    ~KeptPuts() override {
        for (std::size_t i = 0; i < count; ++i) Puts()[i].~StampPut();
    }
    static void operator delete(void* at) {
        ReleaseBlock(reinterpret_cast<KeptBlock*>(reinterpret_cast<std::uintptr_t>(at) & ~(kBlockBytes - 1)));
    }
    std::span<const StampPut> All() const { return {Puts(), count}; }
    void Prefetch(int top) const override {
        for (const StampPut& put : All()) PrefetchPut(put, top);
    }

    const bool inPalette;  // its colours are a palette's (DrawInPalette)

private:
    KeptPuts(bool palette, std::size_t n) : Kept(&kKeptPuts), inPalette(palette), count(n) {}
    StampPut* Puts() const { return const_cast<StampPut*>(reinterpret_cast<const StampPut*>(this + 1)); }
    const std::size_t count;
};

QtDc::QtDc(QImage& image)
    : own_(std::make_unique<QPainter>(&image)), painter_(own_.get()), image_(&image), info_(DeviceInfoFor(image)) {
    rasterOps_ = painter_->paintEngine() && painter_->paintEngine()->hasFeature(QPaintEngine::RasterOpModes);
    painter_->setRenderHint(QPainter::Antialiasing, false);
    painter_->setRenderHint(QPainter::SmoothPixmapTransform, false);
}

QtDc::QtDc(QPainter& painter, const DeviceInfo& info) : painter_(&painter), info_(info) {
    QPaintDevice* device = painter.device();
    if (device && device->devType() == QInternal::Image) image_ = static_cast<QImage*>(device);
    rasterOps_ = !info.printing && painter.paintEngine() &&
                 painter.paintEngine()->hasFeature(QPaintEngine::RasterOpModes);
    painter_->save();
    painter_->setRenderHint(QPainter::Antialiasing, false);
    painter_->setRenderHint(QPainter::SmoothPixmapTransform, false);
}

QtDc::~QtDc() {
    if (own_)
        own_->end();
    else
        painter_->restore();
}

int QtDc::GetDeviceCaps(int index) const {
    switch (index) {
    case TECHNOLOGY: return info_.technology;
    case HORZSIZE: return info_.horzSizeMm;
    case VERTSIZE: return info_.vertSizeMm;
    case HORZRES: return info_.horzRes;
    case VERTRES: return info_.vertRes;
    case BITSPIXEL: return 32;
    case PLANES: return 1;
    case NUMCOLORS: return -1;
    case LOGPIXELSX: return info_.dpiX;
    case LOGPIXELSY: return info_.dpiY;
    case PHYSICALWIDTH: return info_.printing ? (info_.physicalWidth ? info_.physicalWidth : info_.horzRes) : 0;
    case PHYSICALHEIGHT: return info_.printing ? (info_.physicalHeight ? info_.physicalHeight : info_.vertRes) : 0;
    case PHYSICALOFFSETX: return info_.printing ? info_.physicalOffsetX : 0;
    case PHYSICALOFFSETY: return info_.printing ? info_.physicalOffsetY : 0;
    default: return 0;
    }
}

// The painter's state is set only where it differs from what was applied
// last: entity drawing changes little between thousands of short lines.
void QtDc::ApplyFrame() {
    const DcState& s = State();
    Applied& a = applied_;
    if (a.frame && a.clipped == s.clipped && (!s.clipped || a.clip == s.clip) && a.regionClipped == s.regionClipped &&
        (!s.regionClipped || a.region == s.clipRegion) && a.org == s.viewportOrg)
        return;
    QPainter& p = *painter_;
    p.resetTransform();
    if (s.regionClipped) {
        p.setClipPath(RegionPath(s.clipRegion));
        if (s.clipped) p.setClipRect(QRect(s.clip.left, s.clip.top, s.clip.Width(), s.clip.Height()), Qt::IntersectClip);
    } else if (s.clipped) {
        p.setClipRect(QRect(s.clip.left, s.clip.top, s.clip.Width(), s.clip.Height()));
    } else {
        p.setClipping(false);
    }
    if (deviceClipped_) p.setClipRect(deviceClip_, p.hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
    p.translate(s.viewportOrg.x, s.viewportOrg.y);
    p.setBrushOrigin(-s.viewportOrg.x, -s.viewportOrg.y);
    a.frame = true;
    a.clipped = s.clipped;
    a.clip = s.clip;
    a.regionClipped = s.regionClipped;
    a.region = s.regionClipped ? s.clipRegion : Region{};
    a.org = s.viewportOrg;
}

void QtDc::SetDeviceClip(const Rect* device) {
    deviceClipped_ = device != nullptr;
    if (device) deviceClip_ = QRect(device->left, device->top, device->Width(), device->Height());
    applied_.frame = false;
}

std::unique_ptr<gdi::Dc> QtDc::OpenBand(int top, int bottom) {
    if (!image_ || image_->isNull()) return nullptr;
    // constBits: the active painter has detached them already.
    return OpenBandOver(const_cast<uchar*>(image_->constBits()), top, bottom);
}

std::unique_ptr<QtDc> QtDc::OpenBandOver(uchar* bits, int top, int bottom) const {
    if (!image_ || info_.printing || image_->isNull() || !bits) return nullptr;
    // A painter of its own needs a device of its own: a second image.
    auto shared = std::make_unique<QImage>(bits, image_->width(), image_->height(), image_->bytesPerLine(),
                                           image_->format());
    auto band = std::make_unique<QtDc>(*shared);
    band->sharedImage_ = std::move(shared);
    band->MutableState() = State();
    if (palette_) band->DrawInPalette(*palette_);
    band->greys_ = greys_;
    QRect rows(0, top, image_->width(), bottom - top);
    if (deviceClipped_) rows &= deviceClip_;
    band->deviceClipped_ = true;
    band->deviceClip_ = rows;
    return band;
}

void QtDc::DrawInGreys() { greys_ = true; }

void QtDc::DrawInPalette(const std::array<RGBQUAD, 2>& palette) {
    palette_ = palette;
    pens_.clear();
    applied_ = Applied{};
}

QColor QtDc::Ink(COLORREF c) const {
    if (!palette_) return ToQColor(c);
    const RGBQUAD& q = (*palette_)[static_cast<std::size_t>(NearestPaletteIndex(*palette_, c))];
    return QColor(q.rgbRed, q.rgbGreen, q.rgbBlue);
}

QColor QtDc::Ink(const QColor& c) const {
    return palette_ ? Ink(RGB(std::uint8_t(c.red()), std::uint8_t(c.green()), std::uint8_t(c.blue()))) : c;
}

QBrush QtDc::BrushOf(const Brush& brush) const {
    return ToQBrush(brush, State(), [this](COLORREF c) { return Ink(c); });
}

void QtDc::ApplyMode(QPainter::CompositionMode mode) {
    // Only a copy leaves each pixel's colour (and so its palette entry)
    // whatever lay under it.
    if (mode != QPainter::CompositionMode_SourceOver) MarkInexact();
    if (applied_.mode == int(mode)) return;
    painter_->setCompositionMode(mode);
    applied_.mode = int(mode);
}

void QtDc::ApplyPen(const Pen* pen, const QColor& fixed) {
    Applied& a = applied_;
    const QRgb fixedRgb = fixed.isValid() ? fixed.rgb() : 0;
    if (a.penSet && a.hasPen == (pen != nullptr) && (!pen || (a.pen == *pen && a.penFixed == fixed.isValid() &&
                                                               a.penFixedRgb == fixedRgb)))
        return;
    if (pen)
        painter_->setPen(CachedQPen(*pen, fixed));
    else
        painter_->setPen(Qt::NoPen);
    a.penSet = true;
    a.hasPen = pen != nullptr;
    if (pen) a.pen = *pen;
    a.penFixed = fixed.isValid();
    a.penFixedRgb = fixedRgb;
}

// Entity drawing switches among a few pens thousands of times a frame; a
// QPen made once is shared instead of built again each time.
const QPen& QtDc::CachedQPen(const Pen& pen, const QColor& fixed) {
    const QRgb fixedRgb = fixed.isValid() ? fixed.rgb() : 0;
    for (const PenEntry& e : pens_)
        if (e.pen == pen && e.fixed == fixed.isValid() && e.fixedRgb == fixedRgb) return e.qpen;
    if (pens_.size() >= 32) pens_.erase(pens_.begin());
    pens_.push_back({pen, fixed.isValid(), fixedRgb, ToQPen(pen, fixed.isValid() ? Ink(fixed) : Ink(pen.color))});
    return pens_.back().qpen;
}

void QtDc::ApplyBrush(const Brush* brush, const QColor& fixed) {
    Applied& a = applied_;
    const DcState& s = State();
    const QRgb fixedRgb = fixed.isValid() ? fixed.rgb() : 0;
    // A pattern brush paints in the text and background colours of the moment.
    const bool pattern = brush && brush->style == BS_PATTERN;
    if (a.brushSet && a.hasBrush == (brush != nullptr) &&
        (!brush || (a.brush == *brush && a.brushFixed == fixed.isValid() && a.brushFixedRgb == fixedRgb &&
                    (!pattern || (a.patternText == s.textColor && a.patternBk == s.bkColor)))))
        return;
    if (!brush)
        painter_->setBrush(Qt::NoBrush);
    else if (fixed.isValid() && brush->style != BS_NULL)
        painter_->setBrush(Ink(fixed));
    else
        painter_->setBrush(BrushOf(*brush));
    a.brushSet = true;
    a.hasBrush = brush != nullptr;
    if (brush) a.brush = *brush;
    a.brushFixed = fixed.isValid();
    a.brushFixedRgb = fixedRgb;
    a.patternText = s.textColor;
    a.patternBk = s.bkColor;
}

void QtDc::PrepareCopy() {
    PrepareBase();
    ApplyPen(nullptr, QColor());
    ApplyBrush(nullptr, QColor());
}

void QtDc::RecordDrawn(std::vector<QRect>* into, bool fresh) {
    drawn_ = into;
    drawnFresh_ = into && fresh;
}

// A draw may reach device, or anywhere where it is null.
void QtDc::Drawn(const QRect& device) {
    if (!drawn_) return;
    QRect r = device.isNull() && image_ ? image_->rect() : device;
    if (deviceClipped_) r &= deviceClip_;
    if (!r.isEmpty()) drawn_->push_back(r);
}

void QtDc::PrepareBase() {
    const DcState& s = State();
    QPainter& p = *painter_;
    ++prepared_;
    if (!drawnLater_) {
        Drawn(QRect());
        if (greys_) MarkInexact();  // only a text's stamp keeps the picture's greys
    }
    ApplyFrame();
    ApplyMode(QPainter::CompositionMode_SourceOver);
    const int bkMode = s.bkMode == OPAQUE ? Qt::OpaqueMode : Qt::TransparentMode;
    if (applied_.bkMode != bkMode) {
        p.setBackgroundMode(Qt::BGMode(bkMode));
        applied_.bkMode = bkMode;
    }
    if (!applied_.bkSet || applied_.bk != s.bkColor) {
        p.setBackground(Ink(s.bkColor));
        applied_.bkSet = true;
        applied_.bk = s.bkColor;
    }
}

bool QtDc::Prepare(Use use) {
    const DcState& s = State();
    PrepareBase();
    int rop = s.rop2;
    if (rop == R2_NOP) return false;
    // R2_BLACK and R2_WHITE paint their colour whatever the pen; other
    // operations fall back to plain copy where the engine cannot combine.
    QColor fixed;
    if (rop == R2_BLACK) fixed = Ink(QColor(Qt::black));
    if (rop == R2_WHITE) fixed = Ink(QColor(Qt::white));
    if (!rasterOps_ || fixed.isValid()) rop = R2_COPYPEN;
    ApplyMode(ModeForRop2(rop));
    ApplyPen(use == Use::Brush ? nullptr : &s.pen, fixed);
    ApplyBrush(use == Use::Pen ? nullptr : &s.brush, fixed);
    // Qt sets a one-pixel pen's pixels one at a time on a grey picture:
    // hundreds of times slower than on a 32-bit one.
    const bool thin = (s.pen.style & PS_STYLE_MASK) != PS_NULL && !(s.pen.style & PS_GEOMETRIC) && s.pen.width <= 1;
    if (use != Use::Brush && thin) MarkInexact();
    return true;
}

bool QtDc::LineTo(int x, int y) {
    const Point from = GetCurrentPosition();
    Dc::MoveTo(x, y);
    if (from == Point{x, y} || !Prepare(Use::Pen)) return true;
    const Point line[2] = {from, {x, y}};
    if (Stamped(StrokeKind::Line, line)) return true;
    // A thin level or upright line on the screen's picture: thousands of a
    // drawing's cost more in Qt's calls than in their pixels.
    if (!palette_ && (from.x == x || from.y == y) && SetRuns(line)) return true;
    if (!palette_ && SetShortLine(from, {x, y})) return true;
    painter_->drawLine(from.x, from.y, x, y);
    return true;
}

namespace {

// Row y of a 32-bit picture that a painter may be drawing on.
QRgb* Row(const QImage& image, int y) {
    return const_cast<QRgb*>(reinterpret_cast<const QRgb*>(image.constScanLine(y)));
}

// The pixels Qt sets for a thin solid line from (0, 0) to each (dx, dy)
// within kShortLine, asked of Qt once: a line whose ends lie within the
// picture gets the same pixels wherever it lies and whatever rectangle
// clips it.
constexpr int kShortLine = 16;

class ShortLines {
public:
    static const ShortLines& Get() {
        static const ShortLines lines;
        return lines;
    }
    std::span<const QPoint> Of(int dx, int dy) const {
        const std::size_t k = static_cast<std::size_t>((dy + kShortLine) * (2 * kShortLine + 1) + dx + kShortLine);
        return {pixels_.data() + starts_[k], pixels_.data() + starts_[k + 1]};
    }

private:
    ShortLines() {
        constexpr int side = 2 * kShortLine + 3, o = kShortLine + 1;
        QImage scratch(side, side, QImage::Format_RGB32);
        const QPen pen = ToQPen(Pen{PS_SOLID, 1, 0}, QColor(Qt::black));
        starts_.push_back(0);
        for (int dy = -kShortLine; dy <= kShortLine; ++dy)
            for (int dx = -kShortLine; dx <= kShortLine; ++dx) {
                scratch.fill(Qt::white);
                {
                    QPainter p(&scratch);
                    p.setRenderHint(QPainter::Antialiasing, false);
                    p.setPen(pen);
                    if (dx || dy) p.drawLine(o, o, o + dx, o + dy);
                }
                for (int y = 0; y < side; ++y) {
                    const QRgb* row = reinterpret_cast<const QRgb*>(scratch.constScanLine(y));
                    for (int x = 0; x < side; ++x)
                        if ((row[x] & 0xFFFFFFu) != 0xFFFFFFu) pixels_.push_back(QPoint(x - o, y - o));
                }
                starts_.push_back(pixels_.size());
            }
    }
    std::vector<QPoint> pixels_;
    std::vector<std::size_t> starts_;
};

// The device pixels [x0, x1) x [y0, y1) of the axis-parallel run from a to
// b (the higher end left out), moved by the origin and cut to the clip.
struct RunBox {
    long long x0, x1, y0, y1;
};
RunBox RunWithin(gdi::Point a, gdi::Point b, long long ox, long long oy, const QRect& clip) {
    RunBox r{std::min(a.x, b.x) + ox, std::max(a.x, b.x) + ox, std::min(a.y, b.y) + oy, std::max(a.y, b.y) + oy};
    if (a.y == b.y) r.y1 = r.y0 + 1;
    else r.x1 = r.x0 + 1;
    r.x0 = std::max<long long>(r.x0, clip.left()), r.x1 = std::min<long long>(r.x1, clip.right() + 1LL);
    r.y0 = std::max<long long>(r.y0, clip.top()), r.y1 = std::min<long long>(r.y1, clip.bottom() + 1LL);
    return r;
}

// A short slanted line from `from`, its pixels as Qt sets them, within the clip.
void PutShortLine(const QImage& image, QPoint from, int dx, int dy, const QRect& clip, QRgb pixel) {
    for (const QPoint& p : ShortLines::Get().Of(dx, dy)) {
        const QPoint at = from + p;
        if (clip.contains(at)) Row(image, at.y())[at.x()] = pixel;
    }
}

bool IsShort(long long dx, long long dy) {
    return dx >= -kShortLine && dx <= kShortLine && dy >= -kShortLine && dy <= kShortLine;
}

}  // namespace

// The pixel a thin solid pen sets on a 32-bit picture, drawing over; false
// for another pen, picture or mode.
bool QtDc::ThinSolidPixel(QRgb& pixel) const {
    const Pen& pen = State().pen;
    if (!image_ || palette_ || greys_ || applied_.mode != int(QPainter::CompositionMode_SourceOver) ||
        (pen.style & PS_GEOMETRIC) || pen.width > 1 || (pen.style & PS_STYLE_MASK) != PS_SOLID)
        return false;
    const QImage::Format f = image_->format();
    const QColor colour = painter_->pen().color();
    if (colour.alpha() != 255 ||
        (f != QImage::Format_RGB32 && f != QImage::Format_ARGB32 && f != QImage::Format_ARGB32_Premultiplied))
        return false;
    pixel = colour.rgb() | 0xFF000000u;
    return true;
}

// A short slanted line of a thin solid pen on a 32-bit picture: its pixels
// set as Qt sets them, where both ends lie within the picture (Qt cuts a
// line at the picture's edge otherwise).
bool QtDc::SetShortLine(Point a, Point b) {
    QRgb pixel;
    if (!ThinSolidPixel(pixel)) return false;
    const long long dx = static_cast<long long>(b.x) - a.x, dy = static_cast<long long>(b.y) - a.y;
    if (!IsShort(dx, dy)) return false;
    const DcState& s = State();
    const QRect inner = image_->rect().adjusted(1, 1, -1, -1);
    const QPoint from(a.x + s.viewportOrg.x, a.y + s.viewportOrg.y);
    if (!inner.contains(from) || !inner.contains(from + QPoint(int(dx), int(dy)))) return false;
    QRect clip;
    if (!ClipOnImage(clip)) return false;
    PutShortLine(*image_, from, int(dx), int(dy), clip, pixel);
    return true;
}

// Lines of a thin solid pen on a 32-bit picture, each as LineTo draws it
// alone (the runs set as SetRuns sets them, the short slanted lines as
// SetShortLine, the others through Qt one by one), the checks paid once.
// False, with nothing drawn, for another pen or picture.
bool QtDc::SetShortLines(std::span<const Point> pairs) {
    QRgb pixel;
    QRect clip;
    if (!ThinSolidPixel(pixel) || !ClipOnImage(clip)) return false;
    const DcState& s = State();
    const QRect inner = image_->rect().adjusted(1, 1, -1, -1);
    const QPoint org(s.viewportOrg.x, s.viewportOrg.y);
    const std::size_t n = pairs.size() / 2;
    for (std::size_t i = 0; i < n; ++i) {
        const Point a = pairs[2 * i], b = pairs[2 * i + 1];
        if (a == b) continue;
        if (a.x == b.x || a.y == b.y) {
            const RunBox r = RunWithin(a, b, org.x(), org.y(), clip);
            for (long long y = r.y0; r.x0 < r.x1 && y < r.y1; ++y)
                std::fill_n(Row(*image_, int(y)) + r.x0, r.x1 - r.x0, pixel);
            continue;
        }
        const long long dx = static_cast<long long>(b.x) - a.x, dy = static_cast<long long>(b.y) - a.y;
        const QPoint from = QPoint(a.x, a.y) + org;
        if (!IsShort(dx, dy) || !inner.contains(from) || !inner.contains(from + QPoint(int(dx), int(dy)))) {
            painter_->drawLine(a.x, a.y, b.x, b.y);
            continue;
        }
        PutShortLine(*image_, from, int(dx), int(dy), clip, pixel);
    }
    return true;
}

// One call for many lines: the painter's set-up is paid once. Axis-parallel
// runs, and on a 32-bit picture short sloped lines of a thin solid pen, come
// out as drawLine would draw each alone; other sloped thin lines need not
// (Qt carries the last pixel and dash position from line to line), so
// callers hand it only those.
bool QtDc::LineSegments(std::span<const Point> pairs) {
    if (pairs.size() < 2) return true;
    const std::size_t n = pairs.size() / 2;
    Dc::MoveTo(pairs[2 * n - 1].x, pairs[2 * n - 1].y);
    const bool inexact = inexact_;
    if (!Prepare(Use::Pen)) return true;
    if (SetRuns(pairs) || SetShortLines(pairs)) {
        inexact_ = inexact;  // set as Qt would, and without it
        return true;
    }
    lines_.clear();
    lines_.reserve(static_cast<qsizetype>(n));
    for (std::size_t i = 0; i < n; ++i) {
        const Point a = pairs[2 * i], b = pairs[2 * i + 1];
        if (a == b) continue;  // as LineTo to the current position
        lines_.append(QLine(a.x, a.y, b.x, b.y));
    }
    if (!lines_.isEmpty()) painter_->drawLines(lines_.constData(), static_cast<int>(lines_.size()));
    return true;
}

bool QtDc::Polyline(std::span<const Point> points) {
    if (points.size() < 2) return false;
    if (!Prepare(Use::Pen)) return true;
    if (Stamped(StrokeKind::Polyline, points)) return true;
    if (points.size() > 2 && DrawNearRuns(points)) return true;
    DrawPolylineOf(points);
    return true;
}

// On a grey picture Qt sets a one-pixel line's pixels one at a time, and on
// a 32-bit one a raster layer's thousands of runs cost more in Qt's calls
// than in their pixels: runs along a row or a column in a solid colour are
// set here, as Qt sets them (from the lower end up to the higher, which is
// left out).
bool QtDc::SetRuns(std::span<const Point> pairs) {
    const DcState& s = State();
    const Pen& pen = s.pen;
    QRect clip;
    if (!image_ || applied_.mode != int(QPainter::CompositionMode_SourceOver) || (pen.style & PS_GEOMETRIC) ||
        pen.width > 1 || (pen.style & PS_STYLE_MASK) != PS_SOLID)
        return false;
    const QColor colour = painter_->pen().color();
    const bool grey = palette_ && image_->format() == QImage::Format_Grayscale8;
    const bool rgb = !palette_ && !greys_ && colour.alpha() == 255 &&
                     (image_->format() == QImage::Format_RGB32 || image_->format() == QImage::Format_ARGB32 ||
                      image_->format() == QImage::Format_ARGB32_Premultiplied);
    if ((!grey && !rgb) || !ClipOnImage(clip)) return false;
    const std::size_t n = pairs.size() / 2;
    for (std::size_t i = 0; i < n; ++i)
        if (pairs[2 * i].x != pairs[2 * i + 1].x && pairs[2 * i].y != pairs[2 * i + 1].y) return false;
    const long long ox = s.viewportOrg.x, oy = s.viewportOrg.y;
    const uchar level = static_cast<uchar>(qGray(colour.rgb()));
    const QRgb pixel = colour.rgb() | 0xFF000000u;
    uchar* const bits = const_cast<uchar*>(image_->constBits());
    const qsizetype stride = image_->bytesPerLine();
    for (std::size_t i = 0; i < n; ++i) {
        const RunBox r = RunWithin(pairs[2 * i], pairs[2 * i + 1], ox, oy, clip);
        for (long long y = r.y0; r.x0 < r.x1 && y < r.y1; ++y) {
            if (grey) std::memset(bits + y * stride + r.x0, level, static_cast<std::size_t>(r.x1 - r.x0));
            else std::fill_n(reinterpret_cast<QRgb*>(bits + y * stride) + r.x0, r.x1 - r.x0, pixel);
        }
    }
    return true;
}

// The image's pixels a draw may reach, where that is a rectangle; false
// otherwise (a region, or no image).
bool QtDc::ClipOnImage(QRect& clip) const {
    const DcState& s = State();
    if (!image_ || s.regionClipped || (s.clipped && (s.clip.Width() <= 0 || s.clip.Height() <= 0))) return false;
    clip = image_->rect();
    if (deviceClipped_) clip &= deviceClip_;
    if (s.clipped) clip &= QRect(s.clip.left, s.clip.top, s.clip.Width(), s.clip.Height());
    return true;
}

// From the stamp of a shape met before where the clip is a rectangle.
bool QtDc::Stamped(StrokeKind kind, std::span<const Point> points) {
    QRect clip;
    StampPut put;
    if (!ClipOnImage(clip) || !DrawStroked(*painter_, *image_, clip, kind, points, keeping_ ? &put : nullptr))
        return false;
    if (keeping_ && put.stamp) {
        try {
            keptPuts_.push_back(std::move(put));
        } catch (const std::bad_alloc&) {
            keeping_ = false;  // drawn, not kept
        }
    }
    return true;
}

// Keeping is an economy: without the memory for it, the draws are only drawn.
void QtDc::BeginKeep() {
    prepared_ = 0;
    keptPuts_.clear();
    keeping_ = image_ != nullptr;
}

std::unique_ptr<gdi::Dc::Kept> QtDc::EndKeep() {
    // Each draw prepared the painter once: one that did not end in a stamp
    // drew otherwise, or nothing (outside this band: kept, it would not be
    // put elsewhere).
    KeptPuts* kept = keeping_ && !keptPuts_.empty() && keptPuts_.size() == prepared_
                         ? KeptPuts::Make(keptPuts_, palette_.has_value())
                         : nullptr;
    keeping_ = false;
    keptPuts_.clear();
    return std::unique_ptr<gdi::Dc::Kept>(kept);
}

bool QtDc::PutKept(const Kept& kept) {
    QRect clip;
    if (kept.Kind() != &kKeptPuts || drawn_ || !ClipOnImage(clip)) return false;
    const auto* puts = static_cast<const KeptPuts*>(&kept);
    if (puts->inPalette != palette_.has_value()) return false;
    for (const StampPut& put : puts->All()) PutAgain(*image_, clip, put);
    return true;
}

// Through a polygon kept between calls: a frame draws thousands of short
// polylines. A small curve flattened at a fine step repeats each point
// many times: with a thin solid pen copied on a 32-bit picture, a point
// repeated draws what it does once, save at the end (a closed curve's last
// corner), where one repeat stays.
void QtDc::DrawPolylineOf(std::span<const Point> points) {
    const Pen& pen = State().pen;
    const bool once = image_ && image_->depth() == 32 && !palette_ && !greys_ && points.size() > 2 &&
                      (pen.style & PS_STYLE_MASK) == PS_SOLID && !(pen.style & PS_GEOMETRIC) && pen.width <= 1 &&
                      applied_.mode == int(QPainter::CompositionMode_SourceOver);
    polyline_.resize(static_cast<qsizetype>(points.size()));
    QPoint* const first = polyline_.data();
    QPoint* out = first;
    for (const Point& p : points) {
        const QPoint q(p.x, p.y);
        if (once && out != first && out[-1] == q) continue;
        *out++ = q;
    }
    if (once && (out - first == 1 || points[points.size() - 1] == points[points.size() - 2])) {
        *out = out[-1];
        ++out;
    }
    painter_->drawPolyline(first, static_cast<int>(out - first));
}

// A wide pen is stroked as an outline that is then filled, which costs per
// vertex (round joins) wherever the vertex lies. The runs of a polyline
// between segments lying wholly beyond the device by more than the pen can
// reach are stroked alone: the parts left out and the caps the cuts add lie
// outside the device, and the outline's fill inside it is the same. Only
// solid pens (a dash pattern runs on along the whole line) and plain copy
// (a raster operation would meet pixels of two runs twice). False: nothing
// was drawn, the caller draws the polyline whole.
bool QtDc::DrawNearRuns(std::span<const Point> points) {
    const DcState& s = State();
    const Pen& pen = s.pen;
    const bool geometric = (pen.style & PS_GEOMETRIC) != 0 || pen.width > 1;
    if (!image_ || !geometric || (pen.style & PS_STYLE_MASK) != PS_SOLID) return false;
    if (rasterOps_ && s.rop2 != R2_COPYPEN && s.rop2 != R2_BLACK && s.rop2 != R2_WHITE) return false;
    const long long margin = 2LL * std::max(1, pen.width) + 4;
    // A band's own rows bound it as the device's edges do: nothing drawn
    // farther from them than the pen reaches can touch them.
    const QRect device = deviceClipped_ ? deviceClip_ & image_->rect() : image_->rect();
    const long long xmin = device.left() - margin - s.viewportOrg.x, ymin = device.top() - margin - s.viewportOrg.y;
    const long long xmax = device.right() + 1 + margin - s.viewportOrg.x;
    const long long ymax = device.bottom() + 1 + margin - s.viewportOrg.y;
    auto far = [&](const Point& a, const Point& b) {
        return (a.x < xmin && b.x < xmin) || (a.y < ymin && b.y < ymin) || (a.x > xmax && b.x > xmax) ||
               (a.y > ymax && b.y > ymax);
    };
    const std::size_t n = points.size();
    runs_.clear();  // [first, last] point indices of each run of near segments
    for (std::size_t i = 0; i + 1 < n; ++i) {
        if (far(points[i], points[i + 1])) continue;
        if (!runs_.empty() && runs_.back().second == i)
            runs_.back().second = i + 1;
        else
            runs_.push_back({i, i + 1});
    }
    if (runs_.size() == 1 && runs_[0].first == 0 && runs_[0].second == n - 1) return false;  // nothing far
    // A closed polyline joins its last segment to its first, which Qt strokes
    // otherwise than the same corner inside a run (a pixel may differ): near
    // its start it is drawn whole.
    const bool closed = points.front() == points.back();
    if (closed && !runs_.empty() && runs_.front().first == 0 && runs_.back().second == n - 1) return false;
    for (std::size_t r = 0; r < runs_.size(); ++r)
        DrawPolylineOf(points.subspan(runs_[r].first, runs_[r].second - runs_[r].first + 1));
    return true;
}

bool QtDc::Polygon(std::span<const Point> points) {
    if (points.size() < 2) return false;
    if (Prepare(Use::PenAndBrush))
        painter_->drawPolygon(ToQPolygon(points), State().polyFillMode == WINDING ? Qt::WindingFill : Qt::OddEvenFill);
    return true;
}

bool QtDc::PolyPolygon(std::span<const Point> points, std::span<const int> counts) {
    QPainterPath path;
    path.setFillRule(State().polyFillMode == WINDING ? Qt::WindingFill : Qt::OddEvenFill);
    std::size_t at = 0;
    for (int n : counts) {
        if (n < 2 || at + std::size_t(n) > points.size()) return false;
        path.addPolygon(QPolygonF(ToQPolygon(points.subspan(at, std::size_t(n)))));
        path.closeSubpath();
        at += std::size_t(n);
    }
    if (Prepare(Use::PenAndBrush)) painter_->drawPath(path);
    return true;
}

bool QtDc::Rectangle(int left, int top, int right, int bottom) {
    if (right < left) std::swap(left, right);
    if (bottom < top) std::swap(top, bottom);
    const int w = right - left, h = bottom - top;
    if (w <= 0 || h <= 0) return true;
    const bool hasPen = (State().pen.style & PS_STYLE_MASK) != PS_NULL;
    // Fill and outline separately so that no pixel is combined twice.
    if (State().brush.style != BS_NULL && Prepare(Use::Brush)) {
        const QRect inner = hasPen ? QRect(left + 1, top + 1, w - 2, h - 2) : QRect(left, top, w - 1, h - 1);
        if (inner.width() > 0 && inner.height() > 0) painter_->drawRect(inner);
    }
    if (hasPen && Prepare(Use::Pen)) painter_->drawRect(QRect(left, top, w - 1, h - 1));
    return true;
}

bool QtDc::Ellipse(int left, int top, int right, int bottom) {
    if (right < left) std::swap(left, right);
    if (bottom < top) std::swap(top, bottom);
    if (right - left < 1 || bottom - top < 1) return true;
    if (Prepare(Use::PenAndBrush)) painter_->drawEllipse(QRect(left, top, right - left - 1, bottom - top - 1));
    return true;
}

bool QtDc::Arc(int left, int top, int right, int bottom, int xs, int ys, int xe, int ye) {
    const double cx = (left + right - 1) / 2.0, cy = (top + bottom - 1) / 2.0;
    const double a = std::abs(right - left - 1) / 2.0, b = std::abs(bottom - top - 1) / 2.0;
    if (a <= 0 || b <= 0) return true;
    // Rays given by points become parametric angles of the ellipse (y up).
    const double t0 = std::atan2((cy - ys) * a, (xs - cx) * b);
    double t1 = std::atan2((cy - ye) * a, (xe - cx) * b);
    constexpr double kTwoPi = 2 * std::numbers::pi;
    while (t1 <= t0) t1 += kTwoPi;
    const int n = std::clamp(int(std::ceil((t1 - t0) * std::max(a, b) / 2.0)), 4, 2000);
    std::vector<Point> pts;
    pts.reserve(std::size_t(n) + 1);
    for (int i = 0; i <= n; ++i) {
        const double t = t0 + (t1 - t0) * i / n;
        pts.push_back(Point{int(std::lround(cx + a * std::cos(t))), int(std::lround(cy - b * std::sin(t)))});
    }
    if (Prepare(Use::Pen)) painter_->drawPolyline(ToQPolygon(pts));
    return true;
}

bool QtDc::FillRect(const Rect& r, const Brush& brush) {
    if (r.IsEmpty()) return true;
    PrepareCopy();
    painter_->fillRect(QRect(r.left, r.top, r.Width(), r.Height()), BrushOf(brush));
    return true;
}

bool QtDc::FrameRect(const Rect& r, const Brush& brush) {
    if (r.IsEmpty()) return true;
    PrepareCopy();
    const QBrush b = BrushOf(brush);
    const int w = r.Width(), h = r.Height();
    painter_->fillRect(QRect(r.left, r.top, w, 1), b);
    if (h > 1) painter_->fillRect(QRect(r.left, r.bottom - 1, w, 1), b);
    if (h > 2) {
        painter_->fillRect(QRect(r.left, r.top + 1, 1, h - 2), b);
        if (w > 1) painter_->fillRect(QRect(r.right - 1, r.top + 1, 1, h - 2), b);
    }
    return true;
}

const QPainterPath& QtDc::RegionPath(const Region& region) {
    if (!(region == pathRegion_) || clipPath_.isEmpty()) {
        pathRegion_ = region;
        clipPath_ = QPainterPath();
        clipPath_.setFillRule(region.fillMode == WINDING ? Qt::WindingFill : Qt::OddEvenFill);
        std::size_t at = 0;
        for (int n : region.PolygonCounts()) {
            if (n <= 0 || at + std::size_t(n) > region.points.size()) break;
            clipPath_.addPolygon(QPolygonF(ToQPolygon(std::span<const Point>(region.points).subspan(at, std::size_t(n)))));
            clipPath_.closeSubpath();
            at += std::size_t(n);
        }
    }
    return clipPath_;
}

bool QtDc::FillRegion(const Region& device, const Brush& brush) {
    if (device.points.size() < 3) return false;
    PrepareCopy();
    painter_->resetTransform();  // the region is in device units
    applied_.frame = false;
    painter_->fillPath(RegionPath(device), BrushOf(brush));
    return true;
}

bool QtDc::PatBlt(int x, int y, int width, int height, std::uint32_t rop) {
    if (width < 0) x += width, width = -width;
    if (height < 0) y += height, height = -height;
    if (width == 0 || height == 0) return true;
    PrepareCopy();
    const QRect r(x, y, width, height);
    switch (rop) {
    case PATCOPY: painter_->fillRect(r, BrushOf(State().brush)); return true;
    case PATINVERT:
        if (rasterOps_) ApplyMode(QPainter::RasterOp_SourceXorDestination);
        painter_->fillRect(r, BrushOf(State().brush));
        return true;
    case DSTINVERT:
        if (!rasterOps_) return false;
        ApplyMode(QPainter::RasterOp_NotDestination);
        painter_->fillRect(r, Qt::black);
        return true;
    case BLACKNESS: painter_->fillRect(r, Ink(QColor(Qt::black))); return true;
    case WHITENESS: painter_->fillRect(r, Ink(QColor(Qt::white))); return true;
    default: return false;
    }
}

namespace {

// Qt's loading, measuring and shaping of a font's texts is not safe on
// several threads at once while the font is new to the process: the bands
// of a frame all meet its texts at once, and the glyphs of a text drawn by
// two bands came out garbled at their edge. Held for each font and text a
// thread meets first; drawing is left free.
std::mutex& ShapingMutex() {
    static std::mutex mutex;
    return mutex;
}

}  // namespace

// A font with its metrics and, for the texts it has met, their advance, ink
// box and glyph runs: a drawing's texts are measured twice and drawn once
// each, and repeat.
struct QtDc::FontEntry {
    explicit FontEntry(const QFont& f) : font(f), key(f.key().toStdString()) {
        const QFontMetrics m(font);
        ascent = m.ascent();
        descent = m.descent();
    }
    struct Measure {
        int advance;
        QRect ink;  // about the reference point, y down
        QList<QGlyphRun> runs;  // about the reference point
        bool runsMade = false;
    };
    Measure& Of(std::string_view cp932) {
        auto it = measures.find(cp932);
        if (it != measures.end()) return it->second;
        // Bounded in texts and in their length: a long line's pieces, drawn
        // frame after frame as it scrolls, would pile up their glyph runs.
        if (measures.size() >= 4096 || measuredBytes + cp932.size() > kMeasuredBytes) {
            measures.clear();
            measuredBytes = 0;
        }
        measuredBytes += cp932.size();
        const QString text = QString::fromStdString(text::Cp932ToUtf8Lossy(cp932));
        const std::lock_guard lock(ShapingMutex());
        const QFontMetrics m(font);
        return measures.emplace(std::string(cp932), Measure{m.horizontalAdvance(text), m.boundingRect(text), {}, false})
            .first->second;
    }
    int Advance(std::string_view cp932) { return Of(cp932).advance; }
    const QList<QGlyphRun>& Runs(std::string_view cp932) {
        Measure& m = Of(cp932);
        if (!m.runsMade) {
            const std::lock_guard lock(ShapingMutex());
            QTextLayout layout(QString::fromStdString(text::Cp932ToUtf8Lossy(cp932)), font);
            layout.setCacheEnabled(true);
            layout.beginLayout();
            QTextLine line = layout.createLine();
            layout.endLayout();
            m.runs = layout.glyphRuns();
            const QPointF up(0, -line.ascent());
            for (QGlyphRun& run : m.runs) {
                QList<QPointF> at = run.positions();
                for (QPointF& p : at) p += up;
                run.setPositions(at);
            }
            m.runsMade = true;
        }
        return m.runs;
    }

    QFont font;
    std::string key;  // the font's QFont::key(), made once
    int ascent = 0, descent = 0;
    std::map<std::string, Measure, std::less<>> measures;
    std::size_t measuredBytes = 0;  // of the texts in measures
    static constexpr std::size_t kMeasuredBytes = std::size_t(1) << 18;
};

QtDc::FontEntry& QtDc::CurrentFont() const {
    std::uint8_t bytes[kLogFontBytes];
    LogFontToBytes(State().font, bytes);
    // Kept for every Dc of the thread: a font keeps the engines it found,
    // which a new one looks up again under Qt's font database lock (the
    // bands of one drawing each draw through a Dc of their own).
    thread_local std::map<std::string, FontEntry> fonts;
    // Texts ask for the font they asked for last, again and again.
    thread_local std::pair<std::string, FontEntry*> last;
    if (last.second && std::memcmp(last.first.data(), bytes, kLogFontBytes) == 0) return *last.second;
    std::string key(reinterpret_cast<const char*>(bytes), kLogFontBytes);
    auto it = fonts.find(key);
    if (it == fonts.end()) {
        if (fonts.size() >= 512) fonts.clear();  // texts of many heights
        const std::lock_guard lock(ShapingMutex());
        it = fonts.emplace(key, FontEntry(FontFromLogFont(State().font))).first;
    }
    last = {std::move(key), &it->second};
    return it->second;
}

bool QtDc::TextOut(int x, int y, std::string_view cp932) {
    const DcState& s = State();
    FontEntry& font = CurrentFont();
    const int advance = font.Advance(cp932);
    const bool updateCp = (s.textAlign & TA_UPDATECP) != 0;
    if (updateCp) x = s.position.x, y = s.position.y;

    int dx = 0;
    switch (s.textAlign & TA_HORZ_MASK) {
    case TA_RIGHT: dx = -advance; break;
    case TA_CENTER: dx = -advance / 2; break;
    default: break;
    }
    int dy = font.ascent;  // TA_TOP: the reference is the top of the cell
    if ((s.textAlign & TA_VERT_MASK) == TA_BASELINE)
        dy = 0;
    else if (s.textAlign & TA_BOTTOM)
        dy = -font.descent;

    // Text ignores the pen's raster operation, as Windows device contexts do.
    drawnLater_ = true;
    PrepareCopy();
    drawnLater_ = false;
    const double degrees = s.font.lfEscapement / 10.0;
    // A transparent text whose glyphs lie clear of a band's rows leaves them
    // as they are: it is not drawn (a band is drawn after band, and a text
    // is met in each its box may reach).
    QTransform at = painter_->transform();
    at.translate(x, y);
    at.rotate(-degrees);
    const QRect ink = font.Of(cp932).ink;
    const int slack = 4 + (font.ascent + font.descent) / 4;  // rendering beyond the glyphs' boxes
    const QRectF reach = at.mapRect(QRectF(ink.translated(dx, dy).adjusted(-slack, -slack, slack, slack)));
    const bool clear = s.bkMode != OPAQUE && deviceClipped_ && !reach.intersects(QRectF(deviceClip_));
    // Its edges are blended with what lies under them.
    if (!clear && !greys_) MarkInexact();
    QRect stamped;
    if (clear || TextStamped(x, y, dx, dy, degrees, font, cp932, slack, stamped)) {
        if (!stamped.isEmpty()) Drawn(stamped);
    } else {
        MarkInexact();
        // An opaque box, and the lines of underlined and struck-out text,
        // reach past the glyphs.
        const bool boxed = s.bkMode == OPAQUE || font.font.underline() || font.font.strikeOut();
        Drawn(boxed ? QRect() : reach.toAlignedRect());
        painter_->translate(x, y);
        painter_->rotate(-degrees);
        applied_.frame = false;
        applied_.penSet = false;
        if (s.bkMode == OPAQUE)
            painter_->fillRect(QRect(dx, dy - font.ascent, advance, font.ascent + font.descent), ToQColor(s.bkColor));
        painter_->setFont(font.font);
        painter_->setPen(ToQColor(s.textColor));
        // Shaped once per font and text, on pictures. Qt draws an opaque
        // background and the lines of underlined and struck-out text
        // otherwise from glyph runs than from text, and a printer or PDF
        // is given the text itself.
        if (!image_ || info_.printing || s.bkMode == OPAQUE || font.font.underline() || font.font.strikeOut())
            painter_->drawText(QPoint(dx, dy), QString::fromStdString(text::Cp932ToUtf8Lossy(cp932)));
        else
            for (const QGlyphRun& run : font.Runs(cp932)) painter_->drawGlyphRun(QPointF(dx, dy), run);
    }

    if (updateCp) {
        const double rad = degrees * std::numbers::pi / 180.0;
        const int sign = (s.textAlign & TA_HORZ_MASK) == TA_RIGHT ? -1 : 1;
        Dc::MoveTo(Clamp32(std::int64_t(x) + sign * std::lround(advance * std::cos(rad))),
                   Clamp32(std::int64_t(y) - sign * std::lround(advance * std::sin(rad))));
    }
    return true;
}

// A level transparent text drawn in glyph runs, from the pixels its first
// draw gave (see stamps.h).
bool QtDc::TextStamped(int x, int y, int dx, int dy, double degrees, FontEntry& font, std::string_view cp932,
                       int slack, QRect& set) {
    const DcState& s = State();
    QRect clip;
    if (info_.printing || degrees != 0 || s.bkMode == OPAQUE || font.font.underline() || font.font.strikeOut() ||
        !ClipOnImage(clip))
        return false;
    const QColor colour = ToQColor(s.textColor);
    const QRect reach = font.Of(cp932).ink.translated(dx, dy).adjusted(-slack, -slack, slack, slack);
    const TextShape shape{font.key, colour.rgb(), cp932, QPoint(dx, dy), reach};
    return DrawTextStamped(*painter_, *image_, clip, x, y, shape, [&](QPainter& p) {
        p.setFont(font.font);
        p.setPen(colour);
        for (const QGlyphRun& run : font.Runs(cp932)) p.drawGlyphRun(QPointF(dx, dy), run);
    }, &set, drawnFresh_ ? drawn_ : nullptr);
}

Size QtDc::GetTextExtent(std::string_view cp932) const {
    FontEntry& font = CurrentFont();
    return Size{font.Advance(cp932), font.ascent + font.descent};
}

int QtDc::StretchDIBits(int xd, int yd, int wd, int hd, int xs, int ys, int ws, int hs, const Dib& dib,
                        std::uint32_t rop) {
    QPainter::CompositionMode mode;
    if (!dib.IsValid() || !ModeForRop3(rop, mode) || wd <= 0 || hd <= 0 || ws <= 0 || hs <= 0) return 0;
    if (xs < 0 || ys < 0 || xs + ws > dib.width || ys + hs > dib.Rows()) return 0;
    QImage img = ToQImage(dib);
    if (img.isNull()) return 0;
    if (palette_) {
        if (img.format() == QImage::Format_Mono)
            img.setColorTable({Ink(QColor::fromRgb(img.color(0))).rgb(), Ink(QColor::fromRgb(img.color(1))).rgb()});
        else
            MarkInexact();
    }
    PrepareCopy();
    if (rasterOps_) ApplyMode(mode);
    painter_->drawImage(QRect(xd, yd, wd, hd), img, QRect(xs, ys, ws, hs));
    return hs;
}

bool QtDc::CaptureDib(const Rect& logical, Dib& out) const {
    if (!image_ || logical.IsEmpty()) return false;
    MarkInexact();  // the palette's colours, not those drawn
    const Point o = State().viewportOrg;
    out = Dib::Make(logical.Width(), logical.Height(), 32);
    const QRect bounds = image_->rect();
    const QImage::Format f = image_->format();
    const bool direct = f == QImage::Format_RGB32 || f == QImage::Format_ARGB32;
    for (int y = 0; y < logical.Height(); ++y) {
        const int dy = logical.top + o.y + y;
        if (dy < bounds.top() || dy > bounds.bottom()) continue;
        const auto* line = reinterpret_cast<const QRgb*>(image_->constScanLine(dy));
        for (int x = 0; x < logical.Width(); ++x) {
            const int dx = logical.left + o.x + x;
            if (dx < bounds.left() || dx > bounds.right()) continue;
            const QRgb c = direct ? line[dx] : image_->pixel(dx, dy);
            out.SetPixel(x, y, RGB(std::uint8_t(qRed(c)), std::uint8_t(qGreen(c)), std::uint8_t(qBlue(c))));
        }
    }
    return true;
}

}  // namespace tw::qtgdi
