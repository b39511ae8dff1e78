// The view's back buffer: re-rendering what was invalidated, the paint that
// copies the buffer, and the client DC tools draw their feedback through.
//
// The buffer always holds the document as drawn plus the current tool's
// XOR feedback: a re-render draws both over the same clip, and tools toggle
// their feedback in the buffer itself, so a second toggle restores it.
#include <QPainter>
#include <QPaintEvent>
#include <QPointer>
#include <QScrollBar>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "document/sdr_doc.h"
#include "entities/element.h"
#include "entities/line_tables.h"
#include "entities/pen_palette.h"
#include "platform/qt/qt_dc.h"
#include "settings/settings.h"
#include "view/sdr_view.h"

namespace tw::view {

namespace {

// The entities' layer of a frame: a picture laid out as the buffer's, whose
// pixels no draw set are cleared to nothing (alpha 0), which every draw on a
// 32-bit picture makes opaque.
class BufferLayer : public FrameLayer {
public:
    BufferLayer(qtgdi::QtDc& frame, QImage& buffer, QImage& layer)
        : frame_(frame),
          // The frame's painter has detached the buffer's bits already.
          frameBits_(const_cast<uchar*>(buffer.constBits())),
          bits_(layer.bits()),
          stride_(layer.bytesPerLine()) {}

    std::unique_ptr<gdi::Dc> OpenBand(int top, int bottom) override { return frame_.OpenBandOver(bits_, top, bottom); }

    void Clear(const gdi::Rect& r) override {
        for (int y = r.top; y < r.bottom && r.left < r.right; ++y)
            std::memset(bits_ + y * stride_ + r.left * 4, 0, static_cast<std::size_t>(r.right - r.left) * 4);
    }

    void Put(const gdi::Rect& r) override {
        for (int y = r.top; y < r.bottom; ++y) {
            const QRgb* from = reinterpret_cast<const QRgb*>(bits_ + y * stride_);
            QRgb* to = reinterpret_cast<QRgb*>(frameBits_ + y * stride_);
            int x = r.left;
#ifdef __SSE2__
            // Four pixels at a time: a drawn pixel's alpha is 255, so its top bit selects it.
            for (; x + 4 <= r.right; x += 4) {
                const __m128i drawn = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + x));
                const __m128i mask = _mm_srai_epi32(drawn, 31);
                if (_mm_movemask_epi8(mask) == 0) continue;
                __m128i* at = reinterpret_cast<__m128i*>(to + x);
                const __m128i under = _mm_loadu_si128(at);
                _mm_storeu_si128(at, _mm_or_si128(_mm_and_si128(mask, drawn), _mm_andnot_si128(mask, under)));
            }
#endif
            for (; x < r.right; ++x)
                if (from[x] >> 24) to[x] = from[x];
        }
    }

private:
    qtgdi::QtDc& frame_;
    uchar* frameBits_;
    uchar* bits_;
    qsizetype stride_;
};

}  // namespace

void CSdrView::ResizeBuffer() {
    const QSize size = viewport()->size();
    UpdateBarRanges();
    if (size.isEmpty()) {
        buffer_ = QImage();
        entityLayer_ = QImage();
        pending_ = QRegion();
        return;
    }
    buffer_ = QImage(size, QImage::Format_RGB32);
    buffer_.fill(Qt::white);
    // Kept at the largest size so far, its pages had once: scroll bars
    // coming or going at a zoom resize the window. Each frame clears what
    // it draws into.
    const std::size_t pixels = static_cast<std::size_t>(size.width()) * static_cast<std::size_t>(size.height());
    if (layerBits_.size() < pixels) {
        entityLayer_ = QImage();
        layerBits_.assign(pixels, 0);
    }
    entityLayer_ = QImage(reinterpret_cast<uchar*>(layerBits_.data()), size.width(), size.height(), size.width() * 4,
                          QImage::Format_RGB32);
    if (!warmUpOff_ && size != warmed_) warmUp_.start();
    pending_ = QRegion(viewport()->rect());
    // Scroll bars coming or going in a rebuild of the scroll area: it is
    // drawn once, after it.
    if (batching_) ScheduleFlush();
    else Flush(false);
}

void CSdrView::Invalidate(const QRect& device) {
    const QRect r = device & viewport()->rect();
    if (r.isEmpty()) return;
    pending_ += r;
    ScheduleFlush();
}

void CSdrView::ScheduleFlush() {
    if (flushQueued_) return;
    flushQueued_ = true;
    QMetaObject::invokeMethod(
        this,
        [self = QPointer<CSdrView>(this)] {
            if (!self) return;
            self->flushQueued_ = false;
            self->Flush(false);
        },
        Qt::QueuedConnection);
}

void CSdrView::Flush(bool now) {
    if (pending_.isEmpty() || buffer_.isNull()) return;
    const QRect r = pending_.boundingRect();
    pending_ = QRegion();
    Render(r);
    if (now) viewport()->repaint(r);
    else viewport()->update(r);
}

void CSdrView::Render(const QRect& deviceRect) {
    const QRect device = deviceRect & buffer_.rect();
    if (device.isEmpty()) return;
    // A paint under way (this view's or another's) or a tool drawing in the
    // buffer: the region waits for them.
    if (g_bPainting || rendering_ || clientDcs_ > 0) {
        pending_ += device;
        ScheduleFlush();
        return;
    }
    rendering_ = true;
    {
        qtgdi::QtDc dc(buffer_);
        const gdi::Point scroll = GetScrollPosition();
        dc.SetViewportOrg(-scroll.x, -scroll.y);
        const gdi::Rect logical{device.left() + scroll.x, device.top() + scroll.y, device.right() + 1 + scroll.x,
                                device.bottom() + 1 + scroll.y};
        dc.IntersectClipRect(logical.left, logical.top, logical.right, logical.bottom);
        CPenPalette& palette = GetPenPalette();
        dc.FillRect(logical, palette.m_backgroundBrush);

        SetupDrawContext(&dc, m_dc);
        g_bPainting = 1;
        SetupDrawContext(&dc, m_dc);
        const gdi::Pen previous = dc.SelectPen(palette.GetPen(16));
        const gdi::Rect& s = m_dc.m_rcSheet;
        const gdi::Point frame[5] = {{s.left, s.top}, {s.right, s.top}, {s.right, s.bottom}, {s.left, s.bottom},
                                     {s.left, s.top}};
        dc.Polyline(frame);
        dc.SelectPen(previous);
        m_bWholeSheetVisible = GetVisibleDocRect(&dc, m_dc, m_rcVisible);

        const int selection = palette.m_nSelectionIndex, vector = palette.m_nVectorIndex;
        m_dc.m_bDrawFeedback = 0;
        m_dc.m_bScreen = 1;
        BufferLayer layer(dc, buffer_, entityLayer_);
        doc_->Draw(m_dc, 1, entityLayer_.size() == buffer_.size() ? &layer : nullptr);
        m_dc.m_bScreen = 0;
        m_dc.m_bDrawFeedback = 1;
        palette.m_nSelectionIndex = selection;
        palette.m_nVectorIndex = vector;
        // Over the same clip as the document: the buffer's XOR stays whole.
        doc_->Tools().DrawFeedback(&m_dc);
        g_bPainting = 0;
    }
    m_dc.m_pDC = nullptr;
    rendering_ = false;
    // A paint that waited for this one.
    if (!pending_.isEmpty()) ScheduleFlush();
}

void CSdrView::WarmUp() {
    if (warmUpOff_ || buffer_.isNull() || buffer_.size() == warmed_ || entityLayer_.size() != buffer_.size()) return;
    // Something else is drawn: later.
    if (g_bPainting || rendering_ || clientDcs_ > 0 || !pending_.isEmpty() || flushQueued_) {
        warmUp_.start();
        return;
    }
    warmed_ = buffer_.size();
    // The frame a zoom in gives (the scroll bars left aside), clipped to the window it shows.
    const double zoom = m_dZoom, extentX = m_dExtentX, extentY = m_dExtentY;
    const QSize client = viewport()->size();
    m_dZoom = zoom * 1.4142135623730951;  // a zoom in's step
    CDrawContext ctx;
    SetupDrawContext(nullptr, ctx);
    document::IntSize size;
    doc_->GetDrawingSize(size);
    const double a = std::max(1, size.cx) * ctx.m_dScaleX, b = std::max(1, size.cy) * ctx.m_dScaleX;
    m_dExtentX = std::max<double>(client.width(), a);
    m_dExtentY = std::max<double>(client.height(), b);
    const int x = a > client.width() ? static_cast<int>(a * m_dCenterX - client.width() / 2.0) : 0;
    const int y = b > client.height() ? static_cast<int>(b * m_dCenterY - client.height() / 2.0) : 0;
    QImage unseen(buffer_.size(), QImage::Format_RGB32);
    rendering_ = true;
    g_bPainting = 1;
    {
        qtgdi::QtDc dc(unseen);
        dc.SetViewportOrg(-x, -y);
        dc.IntersectClipRect(x, y, x + client.width(), y + client.height());
        SetupDrawContext(&dc, ctx);
        ctx.m_bDrawFeedback = 0;
        ctx.m_bScreen = 1;
        CPenPalette& palette = GetPenPalette();
        const int selection = palette.m_nSelectionIndex, vector = palette.m_nVectorIndex;
        BufferLayer layer(dc, unseen, entityLayer_);
        doc_->Draw(ctx, 1, &layer);
        palette.m_nSelectionIndex = selection;
        palette.m_nVectorIndex = vector;
    }
    g_bPainting = 0;
    rendering_ = false;
    m_dZoom = zoom;
    m_dExtentX = extentX;
    m_dExtentY = extentY;
    if (!pending_.isEmpty()) ScheduleFlush();
}

document::ClientDc CSdrView::GetClientDc() {
    // One painter at a time on the buffer.
    if (buffer_.isNull() || rendering_ || clientDcs_ > 0) return {};
    auto dc = std::make_unique<qtgdi::QtDc>(buffer_);
    const gdi::Point scroll = GetScrollPosition();
    dc->SetViewportOrg(-scroll.x, -scroll.y);
    ++clientDcs_;
    return document::ClientDc(std::move(dc), [self = QPointer<CSdrView>(this)] {
        if (!self) return;
        --self->clientDcs_;
        self->viewport()->update();
        if (!self->pending_.isEmpty()) self->ScheduleFlush();
    });
}

void CSdrView::OnUpdate(document::DocumentView* sender, long hint, const void* object) {
    (void)sender;
    Invalidate(HintRect(hint, object));
    if (hint & document::kHintRepaint) Flush(true);
}

QRect CSdrView::HintRect(long hint, const void* object) {
    const QRect window = viewport()->rect();
    if (!object) return window;
    CDRect box;
    const int index = settings::CurrentSettings().lineWidthIndex;
    int grow = index;
    if (hint & document::kHintRect) {
        box = *static_cast<const CDRect*>(object);
        grow += 1;
    } else if (hint & document::kHintEntity) {
        static_cast<const CElement*>(object)->GetBounds(box);
        grow += 2;
    } else {
        return window;
    }
    SetupDrawContext(nullptr, m_dc);
    // Zoomed in, a pen grows past the index's pixels: half its width lies
    // outside the box, and the right and bottom edges below are exclusive.
    const int pen = m_dc.DocToLogicalLength(LineWidthTable().GetWidth(index));
    if (pen > 1) grow = std::max(grow, (pen + 1) / 2 + 1);
    const gdi::Point scroll = GetScrollPosition();
    const gdi::Point a = m_dc.DocToLogical({box.x1, box.y1}), b = m_dc.DocToLogical({box.x2, box.y2});
    // In 64 bits, then clamped to the window: far-out entities map to the
    // ends of the 32-bit range, which the scroll and the growth would pass.
    auto device = [](std::int64_t v, int low, int high) {
        return static_cast<int>(std::clamp<std::int64_t>(v, low, high));
    };
    const std::int64_t g = grow;
    const int left = device(std::int64_t(std::min(a.x, b.x)) - scroll.x - g, window.left(), window.right() + 1);
    const int right = device(std::int64_t(std::max(a.x, b.x)) - scroll.x + g, window.left(), window.right() + 1);
    const int top = device(std::int64_t(std::min(a.y, b.y)) - scroll.y - g, window.top(), window.bottom() + 1);
    const int bottom = device(std::int64_t(std::max(a.y, b.y)) - scroll.y + g, window.top(), window.bottom() + 1);
    if (left >= right || top >= bottom) return {};
    // Right and bottom are exclusive, as the window's invalid rectangles are.
    return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}

// A scroll by less than the window moves what stays in view with the buffer
// (the document and the tool's feedback alike) and draws only the band it
// uncovers; regions still waiting move along.
void CSdrView::scrollContentsBy(int dx, int dy) {
    const QRect all = viewport()->rect();
    // In a rebuild of the scroll area the whole window is drawn anew after it.
    if (batching_) {
        pending_ = QRegion(all);
        ScheduleFlush();
        return;
    }
    const bool move = !buffer_.isNull() && buffer_.size() == all.size() && std::abs(dx) < all.width() &&
                      std::abs(dy) < all.height() && !rendering_ && clientDcs_ == 0 && !g_bPainting;
    if (move) {
        MoveBuffer(dx, dy);
        pending_ = (pending_.translated(dx, dy) & all) + (QRegion(all) - QRegion(all.translated(dx, dy)));
        viewport()->update();
    } else {
        pending_ = QRegion(all);
    }
    Flush(false);
}

void CSdrView::MoveBuffer(int dx, int dy) {
    const int w = buffer_.width(), h = buffer_.height();
    const int x0 = std::max(0, dx), x1 = std::min(w, w + dx);  // destination columns kept
    const std::size_t bytes = static_cast<std::size_t>(x1 - x0) * 4;
    auto copy = [&](int y) {
        std::memmove(buffer_.scanLine(y) + x0 * 4, buffer_.constScanLine(y - dy) + (x0 - dx) * 4, bytes);
    };
    // Rows in the order that reads each source before it is overwritten.
    if (dy > 0)
        for (int y = h - 1; y >= dy; --y) copy(y);
    else
        for (int y = 0; y < h + dy; ++y) copy(y);
}

bool CSdrView::viewportEvent(QEvent* event) {
    switch (event->type()) {
    case QEvent::Paint: {
        QPainter painter(viewport());
        for (const QRect& r : static_cast<QPaintEvent*>(event)->region()) painter.drawImage(r, buffer_, r);
        return true;
    }
    case QEvent::Resize:
        ResizeBuffer();
        return true;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
        OnMouse(event);
        return true;
    default: return QAbstractScrollArea::viewportEvent(event);
    }
}

}  // namespace tw::view
