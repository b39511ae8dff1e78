/*
 * Shows layers, line types and line widths in combo boxes and applies what the user picks. Layer
 * and line type rows hold no text: the delegate paints them in the list and paintEvent in the
 * closed field, both through DrawItem, which calls the picker's DrawContent. A user's choice
 * arrives by the activated signal and goes to the document or the current settings. Rows exist
 * after SetDocument or Fill has run, and both run with signals blocked.
 */
#include "toolbars/pickers.h"

#include <QAbstractItemView>
#include <QPainter>
#include <QStyleOptionComboBox>
#include <QStyledItemDelegate>
#include <QStylePainter>
#include <algorithm>
#include <cstring>

#include "document/sdr_doc.h"
#include "entities/line_tables.h"
#include "entities/pen_palette.h"
#include "platform/gdi/types.h"
#include "platform/text/cp932.h"
#include "settings/settings.h"

namespace tw::toolbars {

namespace {

// A COLORREF keeps red in the low byte, then green, then blue: 0x0000FF is pure red.
QColor FromColorRef(gdi::COLORREF c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

// The list's items drawn by their picker.
class PickerDelegate : public QStyledItemDelegate {
public:
    // The combo is also the delegate's parent, so combo_ stays valid for the delegate's whole
    // life.
    explicit PickerDelegate(OwnerDrawCombo* combo) : QStyledItemDelegate(combo), combo_(combo) {}
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        p->save();
        p->fillRect(option.rect, option.palette.color(QPalette::Base));
        int state = 0;
        if (option.state.testFlag(QStyle::State_Selected)) state |= OwnerDrawCombo::kSelected;
        if (option.state.testFlag(QStyle::State_HasFocus)) state |= OwnerDrawCombo::kFocus;
        // The item's own rectangle lies inside the frames drawn around it.
        combo_->DrawItem(*p, option.rect.adjusted(2, 2, -2, -2), index.row(), state);
        p->restore();
    }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        // Item width is the control's width.
        QSize s = QStyledItemDelegate::sizeHint(option, index);
        // The 8 pixels are what DrawItem's frames and insets take: 4 above the content and 4
        // below.
        s.setWidth(combo_->width());
        // Room for a line of text inside the two frames.
        s.setHeight(std::max(s.height(), combo_->fontMetrics().height() + 8));
        // Set by CLineTypeComboBox::SetItemHeight. A positive value replaces the computed height,
        // even a smaller one; unset, zero or negative leaves it alone.
        if (const QVariant h = combo_->property("twItemHeight"); h.isValid() && h.toInt() > 0) s.setHeight(h.toInt());
        return s;
    }

private:
    OwnerDrawCombo* combo_;
};

// PS_* pen styles as Qt draws them.
Qt::PenStyle QtPenStyle(int style) {
    // Style 0 and anything above 4 are drawn solid.
    switch (style) {
    case 1: return Qt::DashLine;
    case 2: return Qt::DotLine;
    case 3: return Qt::DashDotLine;
    case 4: return Qt::DashDotDotLine;
    default: return Qt::SolidLine;
    }
}

}  // namespace

// --- shared owner draw

OwnerDrawCombo::OwnerDrawCombo(QWidget* parent) : QComboBox(parent) {
    setItemDelegate(new PickerDelegate(this));
    // Qt emits activated for a user's choice, also when the same row is picked again, but not for
    // setCurrentIndex. Picking the current row therefore applies it once more.
    connect(this, &QComboBox::activated, this, [this](int index) {
        if (selfHandling_)
            OnSelChange(index);
        else
            emit SelChanged(index);
    });
}

void OwnerDrawCombo::SetCurSel(int index) {
    QSignalBlocker block(this);
    // An index out of range clears the selection instead of keeping the old row.
    setCurrentIndex(index >= 0 && index < count() ? index : -1);
}

void OwnerDrawCombo::DrawItem(QPainter& p, const QRect& rect, int index, int state) const {
    p.save();
    const QColor window = palette().color(QPalette::Base);
    auto frame = [&](const QRect& r, bool on) {
        // A frame that is off is painted in the background colour, which wipes one left from an
        // earlier state.
        const QColor c = on ? QColor(0, 0, 255) : window;
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::NoBrush);
        // FrameRect: a one-pixel border inside r.
        p.fillRect(QRect(r.left(), r.top(), r.width(), 1), c);
        p.fillRect(QRect(r.left(), r.bottom(), r.width(), 1), c);
        p.fillRect(QRect(r.left(), r.top(), 1, r.height()), c);
        p.fillRect(QRect(r.right(), r.top(), 1, r.height()), c);
    };
    auto focusFrame = [&](const QRect& r) {
        const bool on = state & kFocus;
        frame(r, on);
        frame(r.adjusted(-1, -1, 1, 1), on);
    };
    if (index < 0) {
        focusFrame(rect);
    } else {
        // Three one-pixel rings surround the content: selection 2 pixels outside rect, focus 1
        // outside and on rect itself. In a row starting at 0, the delegate passes a rect starting
        // at 2, the rings fall on 0, 1 and 2, and content starts at 4.
        DrawContent(p, rect.adjusted(2, 2, -2, -2), index);
        frame(rect.adjusted(-2, -2, 2, 2), state & kSelected);
        focusFrame(rect);
    }
    p.restore();
}

void OwnerDrawCombo::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    QStyleOptionComboBox opt;
    initStyleOption(&opt);
    // The style draws the box and arrow here; DrawItem fills the field. With no current row the
    // index is -1 and just the focus frame is drawn.
    opt.currentText.clear();
    opt.currentIcon = QIcon();
    painter.drawComplexControl(QStyle::CC_ComboBox, opt);
    QRect field = style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, this);
    const int state = hasFocus() ? (kSelected | kFocus) : 0;
    DrawItem(painter, field.adjusted(2, 2, -2, -2), currentIndex(), state);
}

// --- layers

CLayerComboBox::CLayerComboBox(QWidget* parent) : OwnerDrawCombo(parent) { setEnabled(false); }

// Keeps the pointer for painting and selection, so pass null before the document goes away; that
// empties and disables the box. Names and colours are read at paint time, but a changed number of
// layers needs another call.
int CLayerComboBox::SetDocument(document::CSdrDoc* doc) {
    QSignalBlocker block(this);
    clear();
    doc_ = doc;
    if (!doc) {
        setEnabled(false);
        update();
        return 1;
    }
    for (int i = 0; i < doc->GetLayerCount(); ++i) addItem(QString(), i);
    setEnabled(true);
    setCurrentIndex(count() > 0 ? 0 : -1);
    update();
    return 1;
}

void CLayerComboBox::DrawContent(QPainter& p, const QRect& rect, int index) const {
    const CRasterLayer* layer = doc_ ? doc_->GetLayer(index) : nullptr;
    if (!layer) return;
    const int h = rect.height();
    QRect swatch(rect.left(), rect.top(), h, h);
    p.fillRect(swatch, Qt::black);
    p.fillRect(swatch.adjusted(1, 1, -1, -1), FromColorRef(GetPenPalette().Color(layer->m_nColor)));
    QRect text = rect;
    // The swatch is a square as high as the row: with height 16, the name starts 21 pixels from
    // the left.
    text.setLeft(rect.left() + h + 5);
    // The length is capped at the array size, so a name that fills the array without a terminator
    // is not read past its end.
    const std::size_t n = strnlen(layer->m_szName, sizeof layer->m_szName);
    p.setPen(palette().color(QPalette::Text));
    p.setFont(font());
    p.drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
               QString::fromStdString(text::Cp932ToUtf8Lossy(std::string_view(layer->m_szName, n))));
}

void CLayerComboBox::OnSelChange(int index) {
    if (doc_) doc_->SetActiveLayer(index, 1);
}

// --- line types

CLineTypeComboBox::CLineTypeComboBox(QWidget* parent) : OwnerDrawCombo(parent) {}

void CLineTypeComboBox::Fill() {
    // SetCurSel adds its own blocker; each one restores the state it found, so signals stay
    // blocked until Fill returns.
    QSignalBlocker block(this);
    clear();
    for (int i = 0; i < LineTypeTable().count; ++i) addItem(QString(), i);
    SetCurSel(settings::CurrentSettings().lineType);
}

void CLineTypeComboBox::SetItemHeight(int height) {
    setProperty("twItemHeight", height);
}

void CLineTypeComboBox::DrawContent(QPainter& p, const QRect& rect, int index) const {
    QPen pen(Qt::black);
    // Width 0 is Qt's cosmetic pen, one pixel wide under any scaling.
    pen.setWidth(0);
    pen.setStyle(QtPenStyle(LineTypeTable().GetPenStyle(index)));
    p.setPen(pen);
    p.setBackgroundMode(Qt::TransparentMode);
    const int y = rect.top() + rect.height() / 2;
    p.drawLine(rect.left() + 8, y, rect.right() - 8, y);
}

void CLineTypeComboBox::OnSelChange(int index) {
    settings::Settings& s = settings::CurrentSettings();
    s.lineType = index;
    // Without an active document the choice just changes the settings. Type and width are both
    // passed either way; the last argument is 1 here and 2 from the width box.
    if (document::CSdrDoc* doc = document::GetActiveSdrDoc()) doc->SetSelectionLineStyle(s.lineType, s.lineWidthIndex, 1);
}

// --- line widths

CLineWidthComboBox::CLineWidthComboBox(QWidget* parent) : QComboBox(parent) {
    connect(this, &QComboBox::activated, this, [this](int index) { OnSelChange(index); });
}

QString CLineWidthComboBox::EntryText(int i) {
    // Index 0 reads W01 and index 9 reads W10.
    const int n = i + 1;
    return QStringLiteral("W%1%2").arg(n / 10).arg(n % 10);
}

// The current width index is selected from the settings, so run this again when they change
// elsewhere.
int CLineWidthComboBox::Fill() {
    QSignalBlocker block(this);
    clear();
    for (int i = 0; i < LineWidthTable().count; ++i) addItem(EntryText(i));
    SetCurSel(settings::CurrentSettings().lineWidthIndex);
    setEnabled(true);
    return 1;
}

void CLineWidthComboBox::SetCurSel(int index) {
    QSignalBlocker block(this);
    setCurrentIndex(index >= 0 && index < count() ? index : -1);
}

void CLineWidthComboBox::OnSelChange(int index) {
    settings::Settings& s = settings::CurrentSettings();
    s.lineWidthIndex = index;
    if (document::CSdrDoc* doc = document::GetActiveSdrDoc()) doc->SetSelectionLineStyle(s.lineType, s.lineWidthIndex, 2);
}

}  // namespace tw::toolbars
