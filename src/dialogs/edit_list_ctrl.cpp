/*
 * Shows points in a table, lets the user retype X and Y in place, and reads the points back.
 * SetPoints stores each coordinate twice in its cell, as the double and as the text shown, and
 * CellValue compares the texts to choose between the stored double and parsing. A double click on
 * X or Y leads through HitTestCell to EditCell, which scrolls the cell into view and lays the one
 * CInPlaceEdit over it; EndEdit then writes the text back and ticks the row. Validate belongs
 * before GetPoints, because it reopens the first unreadable cell.
 */
#include "dialogs/edit_list_ctrl.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <system_error>

#include "platform/message/message_sink.h"

namespace tw::dialogs {

namespace {

constexpr unsigned kNeedReal = 61715;  // "数値を入力してください。"
// Where a cell keeps what SetPoints put there.
constexpr int kValueRole = Qt::UserRole;
constexpr int kShownRole = Qt::UserRole + 1;

QString G(double v) {
    // The C library's "%g" regardless of the locale Qt set.
    char buf[64];
    // Six significant digits: 1234.5678 becomes "1234.57" and 1234567 becomes "1.23457e+06".
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 6);
    return ec == std::errc() ? QString::fromLatin1(buf, static_cast<int>(end - buf)) : QString();
}

bool ReadNumber(const QString& text, double& value) {
    const std::string s = text.trimmed().toStdString();
    double v = 0;
    const auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // from_chars stops at the first character it cannot use, so the end pointer must reach the end
    // of the text: "12abc" and "12,5" are refused. It also reads "inf" and "nan", which isfinite
    // turns away. On refusal value stays untouched.
    if (s.empty() || ec != std::errc() || p != s.data() + s.size() || !std::isfinite(v)) return false;
    value = v;
    return true;
}

bool IsEnterOrEsc(const QKeyEvent* k) {
    return k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter || k->key() == Qt::Key_Escape;
}

}  // namespace

CInPlaceEdit::CInPlaceEdit(QWidget* parent) : QLineEdit(parent) {
    setObjectName(QString::number(CEditListCtrl::kEditorId));
    hide();
}

void CInPlaceEdit::BeginEdit(int row, int column, const QRect& rect, CEditListCtrl* list) {
    list_ = list;
    m_rect = rect.adjusted(0, 0, 0, 3);
    m_nItem = row;
    m_nSubItem = column;
    setText(list->GetItemText(row, column));
    setGeometry(m_rect);
    show();
    setFocus(Qt::OtherFocusReason);
    selectAll();
    setModified(false);
}

void CInPlaceEdit::EndEdit(bool keep) {
    if (!isVisible() || m_nItem < 0 || m_nSubItem < 0 || !list_) return;
    const int row = m_nItem, column = m_nSubItem;
    // Hiding moves the focus away, which comes back here: idle first.
    m_nItem = m_nSubItem = -1;
    // Without typing nothing is written and the row is not ticked, so merely opening a cell does
    // not mark its point as changed.
    if (keep && isModified()) {
        list_->SetItemText(row, column, text());
        list_->SetCheck(row, true);
    }
    hide();
    setModified(false);
}

bool CInPlaceEdit::event(QEvent* e) {
    // Enter and Esc belong to the editor, never to a shortcut of the window.
    if (e->type() == QEvent::ShortcutOverride && IsEnterOrEsc(static_cast<QKeyEvent*>(e))) {
        // Accepting the override makes Qt deliver the key as an ordinary key press, which
        // keyPressEvent then handles.
        e->accept();
        return true;
    }
    return QLineEdit::event(e);
}

void CInPlaceEdit::keyPressEvent(QKeyEvent* e) {
    // Consumed, so that the dialog's default button and cancel stay still.
    if (IsEnterOrEsc(e)) {
        const bool keep = e->key() != Qt::Key_Escape;
        CEditListCtrl* list = list_;
        EndEdit(keep);
        if (list) list->setFocus(Qt::OtherFocusReason);
        e->accept();
        return;
    }
    QLineEdit::keyPressEvent(e);
}

// Leaving the editor keeps the text just as Enter does. After Esc the editor is already idle when
// the focus goes, so the discarded text stays discarded.
void CInPlaceEdit::focusOutEvent(QFocusEvent* e) {
    QLineEdit::focusOutEvent(e);
    EndEdit(true);
}

CEditListCtrl::CEditListCtrl(QWidget* parent) : CListCtrlEx(parent) {}

void CEditListCtrl::SetPoints(const CDPoint* points, int count) {
    // An open edit is dropped before the rows go; ended later, it would write its text into a row
    // of the new filling.
    if (m_pEdit) m_pEdit->EndEdit(false);
    DeleteAllItems();
    setColumnCount(0);
    SetExtendedStyle(GetExtendedStyle() | kGridLines | kCheckBoxes | kFullRowSelect);
    // Before the list is laid out its viewport has no size yet.
    const int w = isVisible() ? viewport()->width() : std::max(width(), minimumWidth()) - 2 * frameWidth();
    // The 60 pixels are 40 for the number column and 20 left free: a client width of 300 gives X
    // and Y 120 each, 280 in all.
    const int c = (w - 60) / 2;
    InsertColumn(0, QStringLiteral("No."), Qt::AlignRight, 40);
    InsertColumn(1, QStringLiteral("X"), Qt::AlignRight, c);
    InsertColumn(2, QStringLiteral("Y"), Qt::AlignRight, c);
    if (!points || count < 1) return;
    for (int i = 0; i < count; ++i) {
        InsertItem(i, QString::number(i + 1));
        const double v[2] = {points[i].x, points[i].y};
        for (int k = 0; k < 2; ++k) {
            QTableWidgetItem* cell = item(i, k + 1);
            const QString shown = G(v[k]);
            cell->setText(shown);
            cell->setData(kValueRole, v[k]);
            cell->setData(kShownRole, shown);
        }
        SetCheck(i, false);
    }
}

// A cell filled with 1234.5678 shows "1234.57" and still answers 1234.5678; retyped as "1234.58"
// it answers 1234.58. The text alone decides, not the row's tick.
bool CEditListCtrl::CellValue(int row, int column, double& value) const {
    const QTableWidgetItem* cell = item(row, column);
    if (!cell) return false;
    const QVariant original = cell->data(kValueRole);
    if (original.isValid() && cell->text() == cell->data(kShownRole).toString()) {
        value = original.toDouble();
        return true;
    }
    return ReadNumber(cell->text(), value);
}

bool CEditListCtrl::GetPoints(CDPoint* points, int* changed, int count) const {
    bool ok = true;
    for (int i = 0; i < GetItemCount() && i < count; ++i) {
        // The tick is reported even for a row whose numbers cannot be read, and the loop goes on,
        // so the rows after it are still filled.
        changed[i] = GetCheck(i) ? 1 : 0;
        double x = 0, y = 0;
        if (CellValue(i, 1, x) && CellValue(i, 2, y)) points[i] = {x, y};
        else ok = false;
    }
    return ok;
}

bool CEditListCtrl::CheckCells(int* row, int* column) const {
    for (int i = 0; i < GetItemCount(); ++i)
        for (int k = 1; k <= 2; ++k) {
            double v = 0;
            if (CellValue(i, k, v)) continue;
            if (row) *row = i;
            if (column) *column = k;
            return false;
        }
    return true;
}

bool CEditListCtrl::Validate() {
    int row = -1, column = -1;
    if (CheckCells(&row, &column)) return true;
    // The message comes before the editor opens, since a box taking the focus would end the edit
    // at once.
    message::CurrentSink().Show(
        {kNeedReal, message::LookupString(kNeedReal), message::MB_OK | message::MB_ICONEXCLAMATION, {}});
    EditCell(row, column);
    return false;
}

bool CEditListCtrl::HitTestCell(const QPoint& point, int* row, int* column, QRect* rect) const {
    auto none = [&] {
        *row = *column = -1;
        return false;
    };
    QRect r;
    if (point == QPoint(-1, -1)) {
        // Here row and column are input, yet a failure still overwrites both with -1.
        if (!GetItemRect(*row, r) || *column < 0 || *column >= GetColumnCount()) return none();
        for (int c = 0; c < *column; ++c) r.setLeft(r.left() + GetColumnWidth(c));
        r.setWidth(GetColumnWidth(*column));
        *rect = r;
        return true;
    }
    int found = -1;
    for (int i = GetTopIndex(); i < GetItemCount(); ++i) {
        if (GetItemRect(i, r) && r.contains(point)) {
            found = i;
            break;
        }
    }
    if (found < 0) return none();
    *row = found;
    *column = 0;
    *rect = r;
    // With widths 40, 120 and 120 from left 0, x = 100 lies past 40 but before 160, so column 1 is
    // found. Right of the last column, or once a column of no width is met, column 0 and the whole
    // row's rectangle stand.
    int left = r.left();
    for (int c = 0; c < GetColumnCount() && c < 100; ++c) {
        const int w = GetColumnWidth(c);
        if (w <= 0) break;
        if (left + w > point.x()) {
            *column = c;
            *rect = QRect(left, r.top(), w, r.height());
            break;
        }
        left += w;
    }
    return true;
}

// Unlike HitTestCell this refuses a column of no width, also one to the left of the cell, and
// leaves rect alone on failure.
bool CEditListCtrl::GetCellRect(int row, int column, QRect* rect) const {
    QRect r;
    if (!GetItemRect(row, r) || column < 0 || column >= GetColumnCount()) return false;
    int left = r.left();
    for (int c = 0; c < column; ++c) {
        const int w = GetColumnWidth(c);
        if (w <= 0) return false;
        left += w;
    }
    if (GetColumnWidth(column) <= 0) return false;
    *rect = QRect(left, r.top(), GetColumnWidth(column), r.height());
    return true;
}

bool CEditListCtrl::EditCell(int row, int column) {
    EnsureVisible(row, false);
    QRect cell;
    if (!GetCellRect(row, column, &cell)) return false;
    const QRect client = viewport()->rect();
    int dx = 0, dy = 0;
    // The left edge is tested first, so a cell wider than the client shows its beginning. With a
    // client of 0 to 199, a cell from 160 to 279 scrolls by 80.
    if (cell.left() < client.left()) dx = cell.left() - client.left();
    else if (cell.right() > client.right()) dx = cell.right() - client.right();
    if (cell.top() < client.top()) dy = cell.top() - client.top();
    else if (cell.bottom() > client.bottom()) dy = cell.bottom() - client.bottom();
    Scroll(dx, dy);
    // Read back: a scroll bar stops at its end.
    GetCellRect(row, column, &cell);
    if (!m_pEdit) {
        // As a child of the viewport the editor shares the coordinates of the cell rectangles. It
        // is made once and reused for later edits.
        m_pEdit = new CInPlaceEdit(viewport());
        m_pEdit->setFont(font());
    }
    m_pEdit->BeginEdit(row, column, cell, this);
    return true;
}

void CEditListCtrl::mouseDoubleClickEvent(QMouseEvent* e) {
    int row = -1, column = -1;
    QRect rect;
    if (HitTestCell(e->position().toPoint(), &row, &column, &rect) && (column == 1 || column == 2))
        EditCell(row, column);
    // The base handler is not called, so the table's own cell editor does not open as well.
    e->accept();
}

}  // namespace tw::dialogs
