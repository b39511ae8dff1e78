/*
 * Turns QTableWidget into a report list whose cells exist from the moment their row or column
 * does. InsertColumn and InsertItem both pass through DecorateRow, which creates missing cells and
 * applies the flags and alignment that styles_ and align_ call for; the text and check box calls
 * can then work on existing items. Columns have to be added with InsertColumn, since align_ must
 * hold one entry per column. Bad indexes are answered with -1, 0, false or an empty text. The
 * scrolling calls work in viewport pixels.
 */
#include "dialogs/list_ctrl_ex.h"

#include <QHeaderView>
#include <QScrollBar>
#include <algorithm>

namespace tw::dialogs {

CListCtrlEx::CListCtrlEx(QWidget* parent) : QTableWidget(parent) {
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    // Per-pixel scrolling makes the scroll bar values pixels. Scroll and EnsureVisible add pixel
    // distances to those values, so they would jump by whole rows or columns in the per-item mode.
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setShowGrid(false);
    setWordWrap(false);
    setTabKeyNavigation(false);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setSectionsClickable(false);
    horizontalHeader()->setStretchLastSection(false);
}

void CListCtrlEx::SetExtendedStyle(unsigned styles) {
    styles_ = styles;
    setShowGrid((styles & kGridLines) != 0);
    setSelectionBehavior((styles & kFullRowSelect) ? QAbstractItemView::SelectRows : QAbstractItemView::SelectItems);
    // The check box flag is stored in the cells of column 0, so rows that already exist have to be
    // decorated again when the styles change.
    for (int r = 0; r < rowCount(); ++r) DecorateRow(r);
}

void CListCtrlEx::SetSingleSelection(bool on) {
    setSelectionMode(on ? QAbstractItemView::SingleSelection : QAbstractItemView::ExtendedSelection);
}

int CListCtrlEx::InsertColumn(int col, const QString& heading, Qt::Alignment align, int width) {
    // col may equal the column count, which appends.
    if (col < 0 || col > columnCount()) return -1;
    insertColumn(col);
    auto* header = new QTableWidgetItem(heading);
    header->setTextAlignment(align | Qt::AlignVCenter);
    setHorizontalHeaderItem(col, header);
    setColumnWidth(col, std::max(width, 0));
    // The entry goes in at the same place as the column, so align_[c] stays the alignment of
    // column c: a centred column inserted at 1 turns {left, right} into {left, centre, right}. It
    // must come before the loop below, because DecorateRow indexes align_ for every column.
    align_.insert(align_.begin() + col, align);
    for (int r = 0; r < rowCount(); ++r) DecorateRow(r);
    return col;
}

int CListCtrlEx::GetColumnWidth(int col) const {
    return col >= 0 && col < columnCount() ? columnWidth(col) : 0;
}

QString CListCtrlEx::GetColumnHeading(int col) const {
    const QTableWidgetItem* h = col >= 0 && col < columnCount() ? horizontalHeaderItem(col) : nullptr;
    return h ? h->text() : QString();
}

void CListCtrlEx::DecorateRow(int row) {
    for (int c = 0; c < columnCount(); ++c) {
        QTableWidgetItem* cell = item(row, c);
        if (!cell) {
            cell = new QTableWidgetItem;
            setItem(row, c, cell);
        }
        Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
        if (c == 0 && (styles_ & kCheckBoxes)) {
            flags |= Qt::ItemIsUserCheckable;
            // The state is set just where there is none yet, so decorating a row again keeps a box
            // the user has ticked.
            if (cell->data(Qt::CheckStateRole).isNull()) cell->setCheckState(Qt::Unchecked);
        }
        cell->setFlags(flags);
        cell->setTextAlignment(align_[static_cast<std::size_t>(c)] | Qt::AlignVCenter);
    }
}

int CListCtrlEx::InsertItem(int row, const QString& text) {
    // Out of range rows are moved to the nearest end: with 3 rows, -5 becomes 0 and 9 becomes 3.
    row = std::clamp(row, 0, rowCount());
    insertRow(row);
    // insertRow leaves the new cells without items, so item(row, 0) below would be null without
    // this call.
    DecorateRow(row);
    if (columnCount() > 0) item(row, 0)->setText(text);
    return row;
}

bool CListCtrlEx::DeleteItem(int row) {
    if (row < 0 || row >= rowCount()) return false;
    removeRow(row);
    return true;
}

bool CListCtrlEx::SetItemText(int row, int col, const QString& text) {
    QTableWidgetItem* cell = row >= 0 && row < rowCount() && col >= 0 && col < columnCount() ? item(row, col) : nullptr;
    if (!cell) return false;
    cell->setText(text);
    return true;
}

QString CListCtrlEx::GetItemText(int row, int col) const {
    const QTableWidgetItem* cell = row >= 0 && row < rowCount() && col >= 0 && col < columnCount() ? item(row, col) : nullptr;
    return cell ? cell->text() : QString();
}

bool CListCtrlEx::GetCheck(int row) const {
    const QTableWidgetItem* cell = row >= 0 && row < rowCount() && columnCount() > 0 ? item(row, 0) : nullptr;
    return cell && cell->checkState() == Qt::Checked;
}

bool CListCtrlEx::SetCheck(int row, bool on) {
    QTableWidgetItem* cell = row >= 0 && row < rowCount() && columnCount() > 0 ? item(row, 0) : nullptr;
    if (!cell) return false;
    cell->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    return true;
}

std::vector<int> CListCtrlEx::GetSelectedRows() const {
    std::vector<int> rows;
    // There is one index per selected cell, so a selected row of 4 columns turns up 4 times. Each
    // row number is kept once, then the list is sorted, as the selection does not promise row
    // order.
    for (const QModelIndex& i : selectionModel()->selectedIndexes())
        if (std::find(rows.begin(), rows.end(), i.row()) == rows.end()) rows.push_back(i.row());
    std::sort(rows.begin(), rows.end());
    return rows;
}

int CListCtrlEx::GetFirstSelected() const {
    const std::vector<int> rows = GetSelectedRows();
    return rows.empty() ? -1 : rows.front();
}

bool CListCtrlEx::SetItemSelected(int row, bool on) {
    if (row < 0 || row >= rowCount() || columnCount() == 0) return false;
    const QItemSelection whole(model()->index(row, 0), model()->index(row, columnCount() - 1));
    // The flags carry no Clear, so the selection of the other rows stays as it is.
    selectionModel()->select(whole, on ? QItemSelectionModel::Select : QItemSelectionModel::Deselect);
    return true;
}

// rowAt gives -1 when no row lies at the top edge, as in an empty list; that becomes 0.
int CListCtrlEx::GetTopIndex() const { return std::max(rowAt(0), 0); }

bool CListCtrlEx::GetItemRect(int row, QRect& rect) const {
    if (row < 0 || row >= rowCount() || columnCount() == 0) return false;
    const int last = columnCount() - 1;
    const int left = columnViewportPosition(0);
    // The right edge comes from the last column's own position, so horizontal scrolling cancels
    // out of the width: columns of 100 and 50 scrolled by 30 run from -30 to 120, which is 150
    // wide.
    const int right = columnViewportPosition(last) + columnWidth(last);
    rect = QRect(left, rowViewportPosition(row), right - left, rowHeight(row));
    return true;
}

bool CListCtrlEx::EnsureVisible(int row, bool partialOk) {
    QRect r;
    if (!GetItemRect(row, r)) return false;
    const QRect client = viewport()->rect();
    if (partialOk && r.bottom() >= client.top() && r.top() <= client.bottom()) return true;
    int dy = 0;
    // A row below the area moves up just far enough to show its bottom, but not past its own top.
    // In an area of 0 to 99, a row at 90 to 109 scrolls by 10, while one at 50 to 199 scrolls by
    // 50, not 100, so that its start is seen.
    if (r.top() < client.top()) dy = r.top() - client.top();
    else if (r.bottom() > client.bottom()) dy = std::min(r.bottom() - client.bottom(), r.top() - client.top());
    Scroll(0, dy);
    return true;
}

void CListCtrlEx::Scroll(int dx, int dy) {
    if (dx) horizontalScrollBar()->setValue(horizontalScrollBar()->value() + dx);
    if (dy) verticalScrollBar()->setValue(verticalScrollBar()->value() + dy);
}

}  // namespace tw::dialogs
