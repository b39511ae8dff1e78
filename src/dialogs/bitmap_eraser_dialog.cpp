#include "dialogs/bitmap_eraser_dialog.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <algorithm>

#include "document/sdr_doc.h"
#include "document/tool_view.h"
#include "entities/pen_palette.h"
#include "entities/rop_draw.h"
#include "platform/rasterkit/rasterkit.h"

namespace tw::dialogs {

namespace {

constexpr int kLineBack = 0, kLineOn = 1, kPageBack = 2, kPageOn = 3, kThumb = 4;

}  // namespace

// The magnified area; its mouse goes to the dialog in the dialog's client pixels.
class EraserGrid : public QWidget {
public:
    explicit EraserGrid(CDlgBitmapEraser* dlg) : QWidget(dlg), dlg_(dlg) {
        setObjectName(QString::number(CDlgBitmapEraser::kGrid));
        setMouseTracking(true);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const int size = dlg_->m_nAreaSize, cell = CDlgBitmapEraser::kCell;
        p.fillRect(rect(), Qt::white);
        for (int j = 0; j < size; ++j)
            for (int i = 0; i < size; ++i)
                if (dlg_->CellIsBlack(i, j)) p.fillRect(i * cell, j * cell, cell, cell, Qt::black);
        const QRect outline = dlg_->BrushOutline().translated(-CDlgBitmapEraser::kMargin, -CDlgBitmapEraser::kMargin);
        if (!outline.isEmpty()) {
            p.setPen(QColor(126, 126, 126));
            p.drawRect(outline.adjusted(0, 0, -1, -1));
        }
    }
    void mousePressEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton || e->button() == Qt::RightButton)
            dlg_->OnButtonDown(e->button() == Qt::LeftButton, At(e).x(), At(e).y());
    }
    void mouseMoveEvent(QMouseEvent* e) override { dlg_->OnMove(At(e).x(), At(e).y()); }
    void mouseReleaseEvent(QMouseEvent*) override { dlg_->OnButtonUp(); }

private:
    static QPoint At(QMouseEvent* e) {
        const QPoint p = e->position().toPoint();
        return {p.x() + CDlgBitmapEraser::kMargin, p.y() + CDlgBitmapEraser::kMargin};
    }
    CDlgBitmapEraser* dlg_;
};

CDlgBitmapEraser::CDlgBitmapEraser(QWidget* parent) : ui::Dialog(parent) {
    setObjectName(QStringLiteral("325"));
    setWindowTitle(QStringLiteral("消しゴム ﾋﾞｯﾄﾏｯﾌﾟｴﾃﾞｨﾀ"));
    setModal(false);
    m_grid = new EraserGrid(this);
    m_hBar = new QScrollBar(Qt::Horizontal, this);
    m_hBar->setObjectName(QString::number(kHScroll));
    m_vBar = new QScrollBar(Qt::Vertical, this);
    m_vBar->setObjectName(QString::number(kVScroll));
    for (QScrollBar* bar : {m_hBar, m_vBar}) {
        const bool vertical = bar == m_vBar;
        connect(bar, &QScrollBar::actionTriggered, this, [this, bar, vertical](int action) {
            int code = -1;
            switch (action) {
            case QAbstractSlider::SliderSingleStepSub: code = kLineBack; break;
            case QAbstractSlider::SliderSingleStepAdd: code = kLineOn; break;
            case QAbstractSlider::SliderPageStepSub: code = kPageBack; break;
            case QAbstractSlider::SliderPageStepAdd: code = kPageOn; break;
            case QAbstractSlider::SliderMove: code = kThumb; break;
            default: return;
            }
            OnScroll(vertical, code, bar->sliderPosition());
        });
    }
    auto label = [this](int id, const char* text) {
        auto* l = new QLabel(QString::fromUtf8(text), this);
        l->setObjectName(QString::number(id));
        return l;
    };
    label(3138, "ﾍﾟﾝの幅(&W):");
    label(3140, "消しｺﾞﾑのｻｲｽﾞ(&S):");
    for (int id : {kPenWidth, kEraserSize}) {
        auto* edit = new QLineEdit(this);
        edit->setObjectName(QString::number(id));
        ui::DigitsOnly(edit);
        findChild<QLabel*>(QString::number(id == kPenWidth ? 3138 : 3140))->setBuddy(edit);
    }
    connect(findChild<QLineEdit*>(QString::number(kPenWidth)), &QLineEdit::textEdited, this,
            [this] { m_bPenWidthEdited = 1; });
    auto* r32 = new QRadioButton(QStringLiteral("32x32"), this);
    r32->setObjectName(QString::number(kArea32));
    auto* r64 = new QRadioButton(QStringLiteral("64x64"), this);
    r64->setObjectName(QString::number(kArea64));
    connect(r32, &QRadioButton::clicked, this, [this] { OnAreaKind(0); });
    connect(r64, &QRadioButton::clicked, this, [this] { OnAreaKind(1); });
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("1"));
    ok->setDefault(true);
    ok->hide();
    connect(ok, &QPushButton::clicked, this, [this] { OnOK(); });
    auto* end = new QPushButton(QStringLiteral("終了"), this);
    end->setObjectName(QStringLiteral("2"));
    end->setAutoDefault(false);
    connect(end, &QPushButton::clicked, this, [this] { OnCancel(); });
}

CDlgBitmapEraser::~CDlgBitmapEraser() = default;

void CDlgBitmapEraser::DoDataExchange(ui::DataExchange& dx) {
    int pen = static_cast<int>(m_nPenWidth), size = static_cast<int>(m_nEraserSize);
    dx.Int(kPenWidth, pen);
    if (dx.Saving()) dx.Range(kPenWidth, pen, 1, 8);
    dx.Int(kEraserSize, size);
    if (dx.Saving()) dx.Range(kEraserSize, size, 2, 99);
    if (!dx.Failed()) {
        m_nPenWidth = static_cast<unsigned>(pen);
        m_nEraserSize = static_cast<unsigned>(size);
    }
}

void CDlgBitmapEraser::SetCenter(double x, double y) {
    const double half = m_nAreaHalf;
    m_dCenterX = std::max(half, std::min(x, m_nImageWidth - half));
    m_dCenterY = std::max(half, std::min(y, m_nImageHeight - half));
}

bool CDlgBitmapEraser::CellIsBlack(int i, int j) const {
    const int stride = m_nAreaSize / 8;
    const std::size_t at = static_cast<std::size_t>(j * stride + i / 8);
    return at < m_bits.size() && !(m_bits[at] & (0x80 >> (i % 8)));
}

void CDlgBitmapEraser::LoadBits() {
    const int size = m_nAreaSize, stride = size / 8;
    const int x0 = static_cast<int>(m_dCenterX) - m_nAreaHalf, y0 = static_cast<int>(m_dCenterY) - m_nAreaHalf;
    m_bits.fill(0xFF);
    if (!m_hImage) return;
    // An image smaller than the area leaves part of it outside: shown white,
    // never read.
    const int columns = m_hImage->columns, rows = m_hImage->rows;
    for (int j = 0; j < size; ++j) {
        if (y0 + j < 0 || y0 + j >= rows) continue;
        for (int i = 0; i < size; ++i)
            if (x0 + i >= 0 && x0 + i < columns && TPicturePixelIsBlack(m_hImage, x0 + i, y0 + j))
                m_bits[static_cast<std::size_t>(j * stride + i / 8)] &= static_cast<std::uint8_t>(~(0x80 >> (i % 8)));
    }
}

QRect CDlgBitmapEraser::BrushOutline() const {
    if (m_nLastCellX == 9999 || m_nLastCellY == 9999) return {};
    const int n = static_cast<int>(m_nPenWidth ? m_nPenWidth : 1);
    const int lo = kMargin, hi = kMargin + kCell * m_nAreaSize;
    const int left = (m_nLastCellX - n / 2) * kCell + kMargin, top = (m_nLastCellY - n / 2) * kCell + kMargin;
    return QRect(QPoint(std::max(lo, left), std::max(lo, top)),
                 QPoint(std::min(hi, left + kCell * n) - 1, std::min(hi, top + kCell * n) - 1));
}

void CDlgBitmapEraser::RedrawBits() {
    m_nLastCellX = m_nLastCellY = 9999;
    m_grid->update();
}

void CDlgBitmapEraser::UpdateScrollPos(int mask) {
    if (mask & 1) {
        const QSignalBlocker block(m_hBar);
        m_hBar->setValue(static_cast<int>(m_dCenterX / m_nPagesX));
    }
    if (mask & 2) {
        const QSignalBlocker block(m_vBar);
        m_vBar->setValue(static_cast<int>(m_dCenterY / m_nPagesY));
    }
}

void CDlgBitmapEraser::DrawViewFrame(gdi::Dc* dc) {
    if (!m_pView || !m_pDoc) return;
    const CDPoint a = m_pDoc->DotsToMm({m_dCenterX - m_nAreaHalf - 1, m_dCenterY - m_nAreaHalf - 1});
    const CDPoint b = m_pDoc->DotsToMm({m_dCenterX + m_nAreaHalf, m_dCenterY + m_nAreaHalf});
    gdi::Point p, q;
    m_pView->DocToLogical(a, p);
    m_pView->DocToLogical(b, q);
    if (dc) {
        DrawRectRop(*dc, p.x, p.y, q.x, q.y, gdi::R2_NOTXORPEN, GetPenPalette().m_xorPen);
        return;
    }
    document::ClientDc client = m_pView->GetClientDc();
    if (client) DrawRectRop(*client, p.x, p.y, q.x, q.y, gdi::R2_NOTXORPEN, GetPenPalette().m_xorPen);
}

void CDlgBitmapEraser::InitScroll() {
    DrawViewFrame();
    m_bLeftDrag = m_bRightDrag = m_bModified = 0;
    m_nAreaSize = m_nAreaKind == 1 ? 64 : 32;
    m_nAreaHalf = m_nAreaSize / 2;
    auto range = [this](QScrollBar* bar, int imageSize, int& pages) {
        const int n = std::max(1, imageSize - m_nAreaSize + 1);
        pages = n / 32760 + 1;
        const int minimum = m_nAreaHalf / pages;
        const QSignalBlocker block(bar);
        bar->setRange(minimum, n / pages + minimum);
        bar->setPageStep(std::max(1, m_nAreaSize / pages));
    };
    range(m_hBar, m_nImageWidth, m_nPagesX);
    range(m_vBar, m_nImageHeight, m_nPagesY);
    Layout();
    SetCenter(m_dCenterX, m_dCenterY);
    LoadBits();
    RedrawBits();
    UpdateScrollPos(3);
    DrawViewFrame();
}

void CDlgBitmapEraser::Layout() {
    const int s = kCell * m_nAreaSize;
    m_grid->setGeometry(kMargin, kMargin, s, s);
    m_hBar->setGeometry(8, s + 12, s + 2, 13);
    m_vBar->setGeometry(s + 12, 8, 13, s + 2);
    auto place = [this](int id, int x, int y, int w, int h) {
        if (auto* c = findChild<QWidget*>(QString::number(id)))
            c->setGeometry(x, y, w, h);
    };
    // Wider than the fixed layout's labels so that the texts of any font fit.
    place(3138, s - 176, s + 32, 120, 18);
    place(kPenWidth, s - 56, s + 30, 80, 20);
    place(3140, s - 176, s + 54, 120, 18);
    place(kEraserSize, s - 56, s + 52, 80, 20);
    place(kArea32, 10, s + 32, 70, 18);
    place(kArea64, 10, s + 54, 70, 18);
    place(2, s - 61, s + 85, 85, 24);
    findChild<QRadioButton*>(QString::number(kArea32))->setChecked(m_nAreaKind == 0);
    findChild<QRadioButton*>(QString::number(kArea64))->setChecked(m_nAreaKind == 1);
    setFixedSize(s + 34, s + 114);
    ResetFields();
}

void CDlgBitmapEraser::OnAreaKind(int kind) {
    m_nAreaKind = kind;
    InitScroll();
}

void CDlgBitmapEraser::OnScroll(bool vertical, int action, int position) {
    const int pages = vertical ? m_nPagesY : m_nPagesX;
    double c = vertical ? m_dCenterY : m_dCenterX;
    switch (action) {
    case kLineBack: c -= pages; break;
    case kLineOn: c += pages; break;
    case kPageBack: c -= m_nAreaSize; break;
    case kPageOn: c += m_nAreaSize; break;
    case kThumb: c = static_cast<double>(position) * pages; break;
    default: return;
    }
    DrawViewFrame();
    if (vertical) SetCenter(m_dCenterX, c);
    else SetCenter(c, m_dCenterY);
    LoadBits();
    RedrawBits();
    UpdateScrollPos(vertical ? 2 : 1);
    DrawViewFrame();
}

bool CDlgBitmapEraser::UpdateOutline(int x, int y) {
    const int cx = (x - kMargin) / kCell, cy = (y - kMargin) / kCell;
    const bool inside = x >= kMargin && y >= kMargin && cx < m_nAreaSize && cy < m_nAreaSize;
    const int nx = inside ? cx : 9999, ny = inside ? cy : 9999;
    if (nx == m_nLastCellX && ny == m_nLastCellY) return false;
    m_nLastCellX = nx;
    m_nLastCellY = ny;
    m_grid->update();
    return true;
}

bool CDlgBitmapEraser::Brush(bool left, int x, int y) {
    if (!m_hImage || !m_hGC) return false;
    const int n = static_cast<int>(m_nPenWidth ? m_nPenWidth : 1);
    const int cellX = (x - kMargin) / kCell, cellY = (y - kMargin) / kCell;
    const int x0 = static_cast<int>(m_dCenterX) - m_nAreaHalf + cellX - n / 2;
    const int y0 = static_cast<int>(m_dCenterY) - m_nAreaHalf + cellY - n / 2;
    bool changed = false;
    rastSetGCColor(m_hGC, left ? 0 : 1);
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            const int px = x0 + i, py = y0 + j;
            if (px < 0 || py < 0 || px >= m_hImage->columns || py >= m_hImage->rows) continue;
            if (TPicturePixelIsBlack(m_hImage, px, py) != (left ? 1 : 0)) continue;
            const gPoint at{static_cast<double>(px), static_cast<double>(py)};
            rastPoint(m_hImage, &at, m_hGC);
            changed = true;
        }
    if (changed) m_bModified = 1;
    return changed;
}

void CDlgBitmapEraser::OnButtonDown(bool left, int x, int y) {
    if ((left ? m_bRightDrag : m_bLeftDrag) != 0) return;
    if (!(x > kMargin && y > kMargin && x <= kCell * m_nAreaSize + 9 && y <= kCell * m_nAreaSize + 9)) return;
    (left ? m_bLeftDrag : m_bRightDrag) = 1;
    if (Brush(left, x, y)) {
        LoadBits();
        RedrawBits();
    }
    UpdateOutline(x, y);
}

void CDlgBitmapEraser::OnMove(int x, int y) {
    if (m_bPenWidthEdited) {
        m_bPenWidthEdited = 0;
        TakeFields(kStorePen);
    }
    const bool moved = UpdateOutline(x, y);
    if (moved && (m_bLeftDrag != 0) != (m_bRightDrag != 0) && m_nLastCellX != 9999) {
        if (Brush(m_bLeftDrag != 0, x, y)) {
            LoadBits();
            RedrawBits();
            UpdateOutline(x, y);
        }
    }
}

void CDlgBitmapEraser::OnButtonUp() {
    m_bLeftDrag = m_bRightDrag = 0;
    if (!m_bModified) return;
    m_bFrameRedraw = 1;
    m_bModified = 0;
    if (m_pDoc) {
        m_pDoc->UpdateAllViews(nullptr);
        m_pDoc->SetModifiedFlag();
    }
}

void CDlgBitmapEraser::ResetFields() {
    if (m_pDoc) {
        m_nEraserSize = static_cast<unsigned>(m_pDoc->m_nEraserWidth);
        m_nPenWidth = static_cast<unsigned>(m_pDoc->m_nEraserMode);
    }
    UpdateData(false);
}

bool CDlgBitmapEraser::TakeFields(int store) {
    if (m_bChecking) return false;
    m_bChecking = true;
    const bool ok = UpdateData(true);
    m_bChecking = false;
    if (!ok) {
        m_bLeftDrag = m_bRightDrag = 0;
        ResetFields();
        return false;
    }
    if (m_pDoc && (store & kStoreEraser)) m_pDoc->m_nEraserWidth = static_cast<int>(m_nEraserSize);
    if (m_pDoc && (store & kStorePen)) m_pDoc->m_nEraserMode = static_cast<int>(m_nPenWidth);
    return true;
}

void CDlgBitmapEraser::changeEvent(QEvent* event) {
    if (event->type() == QEvent::ActivationChange && !isActiveWindow() && isVisible()) TakeFields(kStorePen | kStoreEraser);
    ui::Dialog::changeEvent(event);
}

void CDlgBitmapEraser::keyPressEvent(QKeyEvent* event) {
    if (event->modifiers() == Qt::NoModifier && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        OnOK();
        return;
    }
    ui::Dialog::keyPressEvent(event);
}

void CDlgBitmapEraser::OnOK() { TakeFields(0); }

void CDlgBitmapEraser::OnCancel() {
    TakeFields(0);
    hide();
    if (m_onClose) m_onClose();
}

}  // namespace tw::dialogs
