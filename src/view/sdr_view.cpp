// The view's mapping: draw-context set-up, scroll area, zoom, scrolling and
// the conversions.
#include "view/sdr_view.h"

#include <QApplication>
#include <QPointer>
#include <QProxyStyle>
#include <QScrollBar>
#include <QStyle>
#include <QStyleFactory>
#include <algorithm>
#include <cmath>
#include <limits>

#include "document/sdr_doc.h"
#include "platform/gdi/parallel.h"
#include "platform/message/message_sink.h"

namespace tw::view {

int g_bPainting = 0;

namespace {

constexpr double kSqrt2 = 1.4142135623730951;
constexpr double kLargestExtent = 2147483647.0;
constexpr int kScrollStep = 32;

// Toward zero, kept inside 32 bits (a zoom about to be refused may ask for more).
std::int32_t Truncate(double v) {
    if (!(v > -2147483648.0)) return std::numeric_limits<std::int32_t>::min();
    if (!(v < 2147483647.0)) return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(v);
}

// The plain style as thick as the program's own, which the view's
// mapping measures its bars with.
class PlainBars : public QProxyStyle {
public:
    explicit PlainBars(QStyle* plain) : QProxyStyle(plain) {}
    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override {
        if (metric == PM_ScrollBarExtent) return QApplication::style()->pixelMetric(metric, option, widget);
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
};

// The style of the views' scroll bars, made once; null where Qt has none.
QStyle* PlainBarStyle() {
    static QPointer<QStyle> style;
    if (!style) {
        if (QStyle* plain = QStyleFactory::create(QStringLiteral("Windows"))) {
            style = new PlainBars(plain);
            style->setParent(qApp);
        }
    }
    return style;
}

}  // namespace

namespace {
int g_warmUpDelay = 200;
}  // namespace

void CSdrView::SetWarmUpDelay(int ms) { g_warmUpDelay = ms; }

CSdrView::CSdrView(document::CSdrDoc& doc, QWidget* parent) : QAbstractScrollArea(parent), doc_(&doc) {
    setObjectName(QStringLiteral("CSdrView"));
    setFrameShape(QFrame::NoFrame);
    viewport()->setMouseTracking(true);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    viewport()->setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::StrongFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The scroll bars repaint with every zoom and scroll: in the plain
    // style, about a millisecond; in Fusion's gradients, several times that
    // and a wait on Qt's drawing threads.
    if (QStyle* plain = PlainBarStyle()) {
        horizontalScrollBar()->setStyle(plain);
        verticalScrollBar()->setStyle(plain);
    }
    m_rcVisible.SetEmpty();
    warmUp_.setSingleShot(true);
    warmUp_.setInterval(std::max(0, g_warmUpDelay));
    warmUpOff_ = g_warmUpDelay < 0;
    connect(&warmUp_, &QTimer::timeout, this, [this] { WarmUp(); });
    BuildCommands();
    doc.AddView(this);
    // Ready before the first key: a frame drawn on them does not wait for
    // them to start.
    gdi::StartParallelThreads();
}

CSdrView::~CSdrView() {
    ReleaseCursorClip();
    if (doc_) doc_->RemoveView(this);
}

gdi::Point CSdrView::GetScrollPosition() const {
    return {horizontalScrollBar()->value(), verticalScrollBar()->value()};
}

gdi::Size CSdrView::GetClientSize() const { return {viewport()->width(), viewport()->height()}; }

QSize CSdrView::FitSize() const {
    QSize size = viewport()->size();
    const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    if (verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOn) size.rwidth() += bar;
    if (horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOn) size.rheight() += bar;
    return size;
}

// The screen's set-up; a printer's comes with printing.
void CSdrView::SetupDrawContext(gdi::Dc* dc, CDrawContext& ctx) {
    if (m_dExtentX == 0.0) {
        m_dExtentX = viewport()->width();
        m_dExtentY = viewport()->height();
    }
    // The fit is measured on the window without its scroll bars: a bar
    // coming or going does not rescale the drawing.
    const QSize fit = FitSize();
    const double width = fit.width(), height = fit.height();
    document::IntSize size;
    doc_->GetDrawingSize(size);
    const double w = std::max(1, size.cx), h = std::max(1, size.cy);
    const double fx = width / w, fy = height / h;
    const double s = (fx < fy ? fx : fy) * m_dZoom;
    ctx.m_dScaleX = ctx.m_dScaleY = s;
    gdi::Rect& r = ctx.m_rcSheet;
    r.left = Truncate((m_dExtentX - w * s) / 2);
    r.right = Truncate(r.left + w * s) - 1;
    r.top = Truncate((m_dExtentY - h * s) / 2);
    r.bottom = Truncate(r.top + h * s) - 1;
    ctx.m_pView = this;
    ctx.m_pDC = dc;
    ctx.m_dDotsPerUnitX = s > 0 ? doc_->m_dDotsPerMmX / s : 0.0;
    ctx.m_dDotsPerUnitY = s > 0 ? doc_->m_dDotsPerMmY / s : 0.0;
}

void CSdrView::SetScrollSizes(QSize total) {
    total_ = total;
    UpdateBarRanges();
}

void CSdrView::UpdateBarRanges() {
    const QSize client = viewport()->size();
    QScrollBar* h = horizontalScrollBar();
    QScrollBar* v = verticalScrollBar();
    h->setRange(0, std::max(0, total_.width() - client.width()));
    v->setRange(0, std::max(0, total_.height() - client.height()));
    // A line is a hundredth of the area, a page the window.
    h->setSingleStep(std::max(1, total_.width() / 100));
    v->setSingleStep(std::max(1, total_.height() / 100));
    h->setPageStep(std::max(1, client.width()));
    v->setPageStep(std::max(1, client.height()));
}

void CSdrView::ScrollToPosition(int x, int y) {
    horizontalScrollBar()->setValue(x);
    verticalScrollBar()->setValue(y);
}

int CSdrView::UpdateScrollSizes() {
    SetupDrawContext(nullptr, m_dc);
    document::IntSize size;
    doc_->GetDrawingSize(size);
    const double a = std::max(1, size.cx) * m_dc.m_dScaleX;
    const double b = std::max(1, size.cy) * m_dc.m_dScaleX;
    if (a < 2 || b < 2) return 0;
    if (a > kLargestExtent || b > kLargestExtent) {
        message::MessageBoxId(50200, message::MB_OK | message::MB_ICONERROR);
        return 0;
    }

    // The client area as the scroll bars the new area needs will leave it,
    // so that the point meant for the centre lands there.
    const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    const QSize full = FitSize();
    bool needH = full.width() < a && Truncate(a) > full.width();
    bool needV = full.height() < b && Truncate(b) > full.height();
    if (needH && !needV) needV = full.height() - bar < b && Truncate(b) > full.height() - bar;
    if (needV && !needH) needH = full.width() - bar < a && Truncate(a) > full.width() - bar;
    const double clientW = full.width() - (needV ? bar : 0);
    const double clientH = full.height() - (needH ? bar : 0);

    QSize total(0, 0);
    int x = 0, y = 0;
    if (clientW >= a) {
        m_dExtentX = clientW;
    } else {
        m_dExtentX = a;
        total.setWidth(Truncate(a));
        x = Truncate(a * m_dCenterX - clientW / 2.0);
    }
    if (clientH >= b) {
        m_dExtentY = clientH;
    } else {
        m_dExtentY = b;
        total.setHeight(Truncate(b));
        y = Truncate(b * m_dCenterY - clientH / 2.0);
    }
    ++batching_;
    // The bars are set here, not left to the scroll area's deferred update,
    // so that the window has its new client size before anything is drawn.
    setHorizontalScrollBarPolicy(needH ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(needV ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    SetScrollSizes(total);
    ScrollToPosition(x, y);
    --batching_;
    SetupDrawContext(nullptr, m_dc);
    return 1;
}

// Drawn now, shown with the next paint: one paint with whatever the scroll
// bars' coming or going invalidated besides.
void CSdrView::FinishZoom() {
    InvalidateAll();
    Flush(false);
}

void CSdrView::ZoomAll() {
    m_dZoom = 1.0;
    m_dCenterX = m_dCenterY = 0.5;
    UpdateScrollSizes();
    doc_->UpdateAllViews(nullptr, 0, nullptr);
}

void CSdrView::Zoom(double factor) {
    const double old = m_dZoom;
    SetupDrawContext(nullptr, m_dc);
    const gdi::Point scroll = GetScrollPosition();
    const int left = scroll.x, top = scroll.y;
    const int right = left + viewport()->width(), bottom = top + viewport()->height();
    // The centre as a fraction of the sheet's width and height: where the
    // sheet fills the scroll area that is the area's own fraction; where it
    // is centred in a larger window, the pixel its centring cuts off does
    // not move the point.
    document::IntSize size;
    doc_->GetDrawingSize(size);
    const double a = std::max(1, size.cx) * m_dc.m_dScaleX, b = std::max(1, size.cy) * m_dc.m_dScaleX;
    if (a > 0 && b > 0) {
        m_dCenterX = ((left + right) / 2 - m_dc.m_rcSheet.left) / a;
        m_dCenterY = ((top + bottom) / 2 - m_dc.m_rcSheet.top) / b;
    }
    m_dZoom *= factor;
    if (!UpdateScrollSizes()) {
        m_dZoom = old;
        SetupDrawContext(nullptr, m_dc);
    }
    FinishZoom();
}

void CSdrView::OnViewZoomIn() { Zoom(kSqrt2); }
void CSdrView::OnViewZoomOut() { Zoom(1.0 / kSqrt2); }

void CSdrView::ZoomToRect(const CDPoint& p1, const CDPoint& p2) {
    const double oldZoom = m_dZoom, oldX = m_dCenterX, oldY = m_dCenterY;
    document::IntSize size;
    doc_->GetDrawingSize(size);
    const double w = size.cx, h = size.cy;
    const double dx = std::abs(p1.x - p2.x), dy = std::abs(p1.y - p2.y);
    m_dZoom = std::min(w / dx, h / dy);
    m_dCenterX = (p1.x + dx / 2) / w;
    m_dCenterY = (p1.y + dy / 2) / h;
    if (!UpdateScrollSizes()) {
        m_dZoom = oldZoom;
        m_dCenterX = oldX;
        m_dCenterY = oldY;
        SetupDrawContext(nullptr, m_dc);
    }
    FinishZoom();
}

void CSdrView::CenterOnRect(const CDPoint& p1, const CDPoint& p2) {
    const double oldX = m_dCenterX, oldY = m_dCenterY;
    document::IntSize size;
    doc_->GetDrawingSize(size);
    const double w = size.cx, h = size.cy;
    const double dx = std::abs(p1.x - p2.x), dy = std::abs(p1.y - p2.y);
    m_dCenterX = (p1.x + dx / 2) / w;
    m_dCenterY = (p1.y + dy / 2) / h;
    if (!UpdateScrollSizes()) {
        m_dCenterX = oldX;
        m_dCenterY = oldY;
        SetupDrawContext(nullptr, m_dc);
    }
    FinishZoom();
}

void CSdrView::SaveRestoreZoom(int restore) {
    if (!restore) {
        m_dSavedZoom = m_dZoom;
        m_dSavedCenterX = m_dCenterX;
        m_dSavedCenterY = m_dCenterY;
        return;
    }
    m_dZoom = m_dSavedZoom;
    m_dCenterX = m_dSavedCenterX;
    m_dCenterY = m_dSavedCenterY;
    UpdateScrollSizes();
    FinishZoom();
}

void CSdrView::ScrollBy(int dx, int dy) {
    QScrollBar* h = horizontalScrollBar();
    QScrollBar* v = verticalScrollBar();
    ScrollToPosition(std::clamp(h->value() + dx, h->minimum(), h->maximum()),
                     std::clamp(v->value() + dy, v->minimum(), v->maximum()));
}

void CSdrView::OnScroll(int id) {
    switch (id - kCmdScrollUp) {
    case 0: ScrollBy(0, -kScrollStep); break;
    case 1: ScrollBy(0, kScrollStep); break;
    case 2: ScrollBy(-kScrollStep, 0); break;
    case 3: ScrollBy(kScrollStep, 0); break;
    default: break;
    }
}

int CSdrView::AutoScroll(gdi::Point& client) {
    const int right = viewport()->width(), bottom = viewport()->height();
    const bool insideX = 8 < client.x && client.x < right - 8;
    const bool insideY = 8 < client.y && client.y < bottom - 8;
    if (insideX && insideY) return 0;
    const gdi::Point before = GetScrollPosition();
    const gdi::Point logical{client.x + before.x, client.y + before.y};
    // One axis per call; a corner scrolls across. The edge is judged on the
    // client point, the edge's own frame.
    if (insideX) ScrollBy(0, client.y > 8 ? kScrollStep : -kScrollStep);
    else ScrollBy(client.x > 8 ? kScrollStep : -kScrollStep, 0);
    const gdi::Point after = GetScrollPosition();
    client = {logical.x - after.x, logical.y - after.y};
    WarpCursor(client.x, client.y, nullptr);
    return 1;
}

int CSdrView::GetVisibleDocRect(gdi::Dc* dc, const CDrawContext& ctx, CDRect& out) const {
    (void)dc;
    const CDrawView* view = ctx.m_pView ? ctx.m_pView : this;
    const gdi::Point p = view->GetScrollPosition();
    const gdi::Size client = view->GetClientSize();
    const gdi::Rect& s = ctx.m_rcSheet;
    const int left = std::max(p.x, s.left), top = std::max(p.y, s.top);
    const int right = std::min(p.x + client.cx, s.right), bottom = std::min(p.y + client.cy, s.bottom);
    const CDPoint a = ctx.LogicalToDoc(left, top), b = ctx.LogicalToDoc(right, bottom);
    out = CDRect(a.x, a.y, b.x, b.y);
    return client.cx >= s.right - s.left && client.cy >= s.bottom - s.top ? 1 : 0;
}

// --- conversions

void CSdrView::DeviceToLogical(const gdi::Point& in, gdi::Point& out) const {
    const gdi::Point p = GetScrollPosition();
    out = {in.x + p.x, in.y + p.y};
}

void CSdrView::LogicalToDevice(const gdi::Point& in, gdi::Point& out) const {
    const gdi::Point p = GetScrollPosition();
    out = {in.x - p.x, in.y - p.y};
}

void CSdrView::DocToClient(const CDPoint& in, gdi::Point& out) const {
    gdi::Point logical;
    DocToLogical(in, logical);
    LogicalToDevice(logical, out);
}

void CSdrView::ClientToDoc(const gdi::Point& in, CDPoint& out) const {
    gdi::Point logical;
    DeviceToLogical(in, logical);
    LogicalToDoc(logical.x, logical.y, out);
}

void CSdrView::ClientToDots(const gdi::Point& in, CDPoint& out) const {
    gdi::Point logical;
    DeviceToLogical(in, logical);
    LogicalToDots(logical.x, logical.y, out);
}

void CSdrView::ClientToLogicalRect(gdi::Rect& rect) const {
    const gdi::Point p = GetScrollPosition();
    rect = {rect.left + p.x, rect.top + p.y, rect.right + p.x, rect.bottom + p.y};
}

void CSdrView::DocToClientRect(const CDRect& in, gdi::Rect& out) const {
    gdi::Point a, b;
    DocToClient({in.x1, in.y1}, a);
    DocToClient({in.x2, in.y2}, b);
    out = {a.x, a.y, b.x, b.y};
}

gdi::Point CSdrView::ClientToScreen(const gdi::Point& client) const {
    const QPoint p = viewport()->mapToGlobal(QPoint(client.x, client.y));
    return {p.x(), p.y()};
}

}  // namespace tw::view
