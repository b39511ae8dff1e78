// The rectangle tracker: handles, hit test, the drag and its XOR frame.
#include "view/rect_tracker.h"

#include <QApplication>
#include <QEventLoop>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>
#include <algorithm>
#include <array>
#include <cstdlib>
#include <utility>

#include "platform/gdi/dc.h"

namespace tw::view {

namespace {

// Dragging an edge past the opposite one leaves left > right or top > bottom; code that needs lo
// <= hi goes through here first.
gdi::Rect Normalized(gdi::Rect r) {
    if (r.left > r.right) std::swap(r.left, r.right);
    if (r.top > r.bottom) std::swap(r.top, r.bottom);
    return r;
}

// The edges a hit code moves: 0 left/top, 1 right/bottom, -1 none.
struct Edges {
    int x;
    int y;
};
// Indexed by hit code: 5, the right edge, is {1, -1}, so x moves the right side and y moves
// nothing. The order must match the Hit enum.
constexpr Edges kEdges[9] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {-1, 0}, {1, -1}, {-1, 1}, {0, -1}, {0, 0}};

// Null for -1, which lets AdjustRect and TrackTo skip an axis the hit does not move.
int* EdgeX(gdi::Rect& r, int which) { return which == 0 ? &r.left : which == 1 ? &r.right : nullptr; }
int* EdgeY(gdi::Rect& r, int which) { return which == 0 ? &r.top : which == 1 ? &r.bottom : nullptr; }

// The halftone pattern of the drag frame: inverted where its bit is clear.
constexpr std::array<std::uint8_t, 8> kHalftone = {0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55};

// The side strips run only between the top and bottom ones, because a corner pixel inverted twice
// would come back unchanged. A 100 x 60 frame of thickness 5 is two strips of 100 x 5 and two of 5
// x 50. A size of zero both ways draws nothing, which the first and the final frame of a drag rely
// on.
void InvertFrame(gdi::Dc& dc, const gdi::Rect& r, gdi::Size size) {
    if (r.IsEmpty() || (size.cx <= 0 && size.cy <= 0)) return;
    const int w = r.Width(), h = r.Height();
    const int sx = std::min(size.cx, w), sy = std::min(size.cy, h);
    dc.PatBlt(r.left, r.top, w, sy, gdi::PATINVERT);
    if (h > sy) dc.PatBlt(r.left, r.bottom - sy, w, sy, gdi::PATINVERT);
    if (h > 2 * sy) {
        dc.PatBlt(r.left, r.top + sy, sx, h - 2 * sy, gdi::PATINVERT);
        if (w > sx) dc.PatBlt(r.right - sx, r.top + sy, sx, h - 2 * sy, gdi::PATINVERT);
    }
}

}  // namespace

// Twice the handle size, 12 x 12 by default. It is worked out once here, so a later change of
// m_nHandleSize leaves the minimum as it is.
CRectTracker::CRectTracker() { m_sizeMin = {m_nHandleSize * 2, m_nHandleSize * 2}; }

CRectTracker::CRectTracker(const gdi::Rect& rect, unsigned style) : CRectTracker() {
    m_rect = rect;
    m_nStyle = style;
}

int CRectTracker::GetHandleSize(const gdi::Rect* rect) const {
    const gdi::Rect r = Normalized(rect ? *rect : m_rect);
    int size = m_nHandleSize;
    if (!(m_nStyle & resizeOutside)) {
        // Inside handles shrink with a small rectangle so that they do not overlap.
        const int smaller = std::min(r.Width(), r.Height()) / 4;
        // A 40 x 12 rectangle gets handles of 12 / 4 = 3 pixels instead of 6; the lower bound of 1
        // keeps a tiny one from getting none.
        size = std::max(1, std::min(size, smaller));
    }
    return size;
}

unsigned CRectTracker::GetHandleMask() const {
    // The corners are bits 0-3. 0x50 adds top and bottom (bits 4 and 6), 0xA0 right and left (5
    // and 7), once the side has room: with handles of 6, from 23 pixels on, as 23 - 18 > 4. The
    // lengths are taken absolute because an inverted rectangle has negative ones.
    unsigned mask = 0x0F;
    const int size = m_nHandleSize * 3;
    if (std::abs(m_rect.Width()) - size > 4) mask |= 0x50;
    if (std::abs(m_rect.Height()) - size > 4) mask |= 0xA0;
    return mask;
}

gdi::Rect CRectTracker::GetHandleRect(int hit) const {
    const gdi::Rect r = Normalized(m_rect);
    const int size = GetHandleSize();
    const bool outside = (m_nStyle & resizeOutside) != 0;
    const Edges e = kEdges[hit];
    // Places one axis. With lo 10, hi 50 and size 6, a middle handle starts at 27, a low one at 10
    // inside or 4 outside, a high one at 44 inside or 50 outside.
    auto place = [&](int which, int lo, int hi) {
        if (which < 0) return (lo + hi - size) / 2;  // the middle of the edge
        if (which == 0) return outside ? lo - size : lo;
        return outside ? hi : hi - size;
    };
    const int x = place(e.x, r.left, r.right), y = place(e.y, r.top, r.bottom);
    return {x, y, x + size, y + size};
}

gdi::Rect CRectTracker::GetTrueRect() const {
    gdi::Rect r = Normalized(m_rect);
    if (m_nStyle & (resizeOutside | hatchedBorder)) {
        const int size = GetHandleSize() - 1;
        r = {r.left - size, r.top - size, r.right + size, r.bottom + size};
    }
    return r;
}

int CRectTracker::HitTest(gdi::Point p) const {
    auto inside = [&](const gdi::Rect& r) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; };
    if (m_nStyle & (resizeInside | resizeOutside)) {
        const unsigned mask = GetHandleMask();
        // Handles go before the body, which they may overlap, and corners before edges because
        // their codes are lower.
        for (int i = 0; i < 8; ++i)
            if ((mask & (1u << i)) && inside(GetHandleRect(i))) return i;
    }
    return inside(GetTrueRect()) ? hitMiddle : hitNothing;
}

void CRectTracker::AdjustRect(int hit, gdi::Rect* rect) {
    // A move keeps the size, so there is no minimum to enforce.
    if (hit == hitMiddle || hit < 0 || hit > hitMiddle || !rect) return;
    const Edges e = kEdges[hit];
    // The moving edge is pushed back until the minimum size holds; its sign
    // is kept when inverting is allowed.
    auto enforce = [&](int* moving, int fixed, int sign, int minimum) {
        const int span = *moving - fixed;  // positive when the rectangle is the right way round
        const int oriented = span * sign;
        const int magnitude = m_bAllowInvert ? std::abs(oriented) : oriented;
        if (magnitude >= minimum) return;
        // The sign is -1 for a left or top edge, which makes oriented the plain width or height.
        // With right at 100 and a minimum of 12, a left edge at 95 goes to 88. One at 105 also
        // goes to 88, or to 112 when inverting is allowed, since the rectangle then stays on the
        // side it was dragged to.
        const int direction = m_bAllowInvert && oriented < 0 ? -1 : 1;
        *moving = fixed + sign * direction * minimum;
    };
    if (int* px = EdgeX(*rect, e.x)) enforce(px, e.x == 0 ? rect->right : rect->left, e.x == 0 ? -1 : 1, m_sizeMin.cx);
    if (int* py = EdgeY(*rect, e.y))
        enforce(py, e.y == 0 ? rect->bottom : rect->top, e.y == 0 ? -1 : 1, m_sizeMin.cy);
}

void CRectTracker::DrawDragRect(gdi::Dc& dc, const gdi::Rect& rect, gdi::Size size, const gdi::Rect& last,
                                gdi::Size lastSize) {
    const int level = dc.SaveDC();
    // Both rectangles are in client pixels, so the scroll offset must not shift them; RestoreDC
    // brings it back.
    dc.SetViewportOrg(0, 0);
    dc.SelectBrush(gdi::Brush::Pattern(kHalftone));
    dc.SetTextColor(gdi::RGB(0, 0, 0));
    dc.SetBkColor(gdi::RGB(255, 255, 255));
    // Inverting the same pixels a second time removes the old frame, so last and lastSize must be
    // exactly what was drawn.
    InvertFrame(dc, last, lastSize);
    InvertFrame(dc, rect, size);
    dc.RestoreDC(level);
}

void CRectTracker::DrawTrackerRect(const gdi::Rect& rect, gdi::Dc& dc) {
    gdi::Rect r = Normalized(rect);
    gdi::Size size{0, 0};
    if (!m_bFinalErase) {
        if (m_nStyle & hatchedBorder) {
            const int s = std::max(1, GetHandleSize(&r) - 1);
            size = {s, s};
            r = {r.left - s, r.top - s, r.right + s, r.bottom + s};
        } else {
            size = {1, 1};
        }
    }
    // In the plain erase state nothing is drawn: the frame is only noted, and the next drawing
    // call removes it and adds the new one in a single step. At the final erase size is still
    // zero, so only the old frame is inverted away.
    if (m_bFinalErase || !m_bErase) DrawDragRect(dc, r, size, m_rectLast, m_sizeLast);
    m_rectLast = r;
    m_sizeLast = size;
}

bool CRectTracker::TrackStart(document::ToolView& view, gdi::Point p) {
    hit_ = HitTest(p);
    if (hit_ == hitNothing) return false;
    hit_ = TrackedHit(hit_);
    // From here IsTracking answers true, until End clears it.
    view_ = &view;
    m_rect = Normalized(m_rect);
    saved_ = m_rect;
    moved_ = false;
    m_bErase = m_bFinalErase = 0;
    m_rectLast = {};
    m_sizeLast = {};
    width_ = m_rect.Width();
    height_ = m_rect.Height();
    const Edges e = hit_ == hitMiddle ? Edges{0, 0} : kEdges[hit_];
    gdi::Rect& r = m_rect;
    // Keeps the grabbed spot under the mouse: a right edge at 100 pressed at 98 gives -2, and a
    // move to 120 puts the edge at 122. A move of the whole rectangle measures from its left top
    // corner.
    dx_ = e.x < 0 ? 0 : p.x - *EdgeX(r, e.x);
    dy_ = e.y < 0 ? 0 : p.y - *EdgeY(r, e.y);
    return true;
}

void CRectTracker::TrackTo(gdi::Point p, bool final) {
    if (!view_) return;
    const gdi::Rect old = m_rect;
    const Edges e = hit_ == hitMiddle ? Edges{0, 0} : kEdges[hit_];
    if (int* px = EdgeX(m_rect, e.x)) *px = p.x - dx_;
    if (int* py = EdgeY(m_rect, e.y)) *py = p.y - dy_;
    if (hit_ == hitMiddle) {
        m_rect.right = m_rect.left + width_;
        m_rect.bottom = m_rect.top + height_;
    }
    AdjustRect(hit_, &m_rect);
    m_bFinalErase = final ? 1 : 0;
    document::ClientDc dc = view_->GetClientDc();
    // The order matters: the old frame is noted, or at the end erased, before OnChangedRect runs,
    // and the new one is drawn after it. The first change has no frame to erase, hence moved_.
    if (!(old == m_rect) || final) {
        if (moved_ && dc) {
            m_bErase = 1;
            DrawTrackerRect(old, *dc);
        }
        OnChangedRect(old);
        if (!final) moved_ = true;
    }
    if (!final && !(old == m_rect) && dc) {
        m_bErase = 0;
        DrawTrackerRect(m_rect, *dc);
    }
}

bool CRectTracker::TrackCancel() {
    if (!view_) return false;
    if (moved_) {
        document::ClientDc dc = view_->GetClientDc();
        // Both flags, so that DrawTrackerRect removes the frame without drawing another.
        m_bErase = m_bFinalErase = 1;
        if (dc) DrawTrackerRect(m_rect, *dc);
    }
    // Restored before End compares, so a cancelled drag answers false.
    m_rect = saved_;
    return End();
}

bool CRectTracker::End() {
    // Without an earlier move that changed it, the rectangle goes back, so a mere click does not
    // keep a size that AdjustRect enforced at the release.
    if (!moved_) m_rect = saved_;
    m_bErase = m_bFinalErase = 0;
    view_ = nullptr;
    hit_ = hitNothing;
    return !(saved_ == m_rect);
}

namespace {

// Takes every mouse and key event of the application while a drag runs.
class TrackFilter : public QObject {
public:
    TrackFilter(CRectTracker& tracker, QWidget* widget, QEventLoop& loop)
        : tracker_(tracker), widget_(widget), loop_(loop) {}
    bool changed = false;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        switch (event->type()) {
        case QEvent::MouseMove:
        case QEvent::MouseButtonRelease: {
            auto* me = static_cast<QMouseEvent*>(event);
            // The filter sits on the application, so the event may belong to another widget; the
            // global position is mapped to the tracked one.
            const QPoint local = widget_->mapFromGlobal(me->globalPosition().toPoint());
            const gdi::Point p{local.x(), local.y()};
            if (event->type() == QEvent::MouseMove) {
                tracker_.TrackTo(p, false);
            } else if (me->button() == Qt::LeftButton) {
                changed = tracker_.TrackFinish(p);
                loop_.quit();
            }
            return true;
        }
        case QEvent::MouseButtonPress:
            if (static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) Cancel();
            return true;
        case QEvent::KeyPress:
            if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) Cancel();
            return true;
        case QEvent::MouseButtonDblClick:
        case QEvent::KeyRelease:
        case QEvent::Wheel:
            return true;
        default:
            // Paint, timer and other events go on to their receivers while the drag runs.
            return false;
        }
    }

private:
    void Cancel() {
        changed = tracker_.TrackCancel();
        loop_.quit();
    }
    CRectTracker& tracker_;
    QWidget* widget_;
    QEventLoop& loop_;
};

}  // namespace

bool CRectTracker::Track(QWidget* widget, document::ToolView& view, gdi::Point p, int allowInvert) {
    if (!widget || !qApp) return false;
    m_bAllowInvert = allowInvert;
    if (!TrackStart(view, p)) return false;
    // A nested event loop: this call returns only after the filter, or something else, quits it.
    QEventLoop loop;
    TrackFilter filter(*this, widget, loop);
    qApp->installEventFilter(&filter);
    widget->grabMouse();
    loop.exec();
    widget->releaseMouse();
    qApp->removeEventFilter(&filter);
    // The loop ended without a release or a cancel, as when the application quits; the drag is
    // undone here so that view_ does not stay set.
    if (IsTracking()) filter.changed = TrackCancel();
    return filter.changed;
}

}  // namespace tw::view
