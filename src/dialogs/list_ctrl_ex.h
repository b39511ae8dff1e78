// CListCtrlEx: the report-style list of the dialogs (rows of cells under a
// header), with the list-control calls the dialogs use: columns, rows,
// cell texts, row check boxes, selection, cell rectangles and scrolling.
// Rows and columns count from 0; rectangles are in the client area (the
// viewport) of the list.
#pragma once

#include <QTableWidget>
#include <vector>

namespace tw::dialogs {

class CListCtrlEx : public QTableWidget {
    Q_OBJECT
public:
    // Extended styles (the list control's): grid lines, a check box at the
    // start of every row, selection of whole rows.
    static constexpr unsigned kGridLines = 0x1;
    static constexpr unsigned kCheckBoxes = 0x4;
    static constexpr unsigned kFullRowSelect = 0x20;

    explicit CListCtrlEx(QWidget* parent = nullptr);

    unsigned GetExtendedStyle() const { return styles_; }
    void SetExtendedStyle(unsigned styles);
    // One row selectable at a time (else any number, as the control's default).
    void SetSingleSelection(bool on);

    // Inserts a column at col (its header text and alignment, width in
    // pixels); answers its index, -1 when col is out of range.
    int InsertColumn(int col, const QString& heading, Qt::Alignment align, int width);
    int GetColumnCount() const { return columnCount(); }
    // 0 for a column that does not exist.
    int GetColumnWidth(int col) const;
    QString GetColumnHeading(int col) const;

    int GetItemCount() const { return rowCount(); }
    // Inserts a row at row (clamped to the end) whose first cell holds text;
    // answers its index.
    int InsertItem(int row, const QString& text);
    bool DeleteItem(int row);
    void DeleteAllItems() { setRowCount(0); }
    bool SetItemText(int row, int col, const QString& text);
    // Empty for a cell that does not exist.
    QString GetItemText(int row, int col) const;

    // The row's check box (kCheckBoxes); false for a row that does not exist.
    bool GetCheck(int row) const;
    bool SetCheck(int row, bool on);

    // The selected rows in order, and the first of them (-1 when none).
    std::vector<int> GetSelectedRows() const;
    int GetSelectedCount() const { return static_cast<int>(GetSelectedRows().size()); }
    int GetFirstSelected() const;
    bool SetItemSelected(int row, bool on);

    // The first row shown at the top of the client area (0 when empty).
    int GetTopIndex() const;
    // The whole row's rectangle, as wide as its columns; false when no such row.
    bool GetItemRect(int row, QRect& rect) const;
    // Scrolls row into view: with partialOk a row partly shown is left where it is.
    bool EnsureVisible(int row, bool partialOk);
    // Scrolls the contents by dx, dy pixels.
    void Scroll(int dx, int dy);

private:
    void DecorateRow(int row);

    unsigned styles_ = 0;
    std::vector<Qt::Alignment> align_;
};

}  // namespace tw::dialogs
