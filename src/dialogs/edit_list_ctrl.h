// CEditListCtrl: a list of points as rows "No.", "X", "Y" whose X and Y
// cells the user edits in place (double click); a kept edit ticks the
// row's check box, which marks the row as changed. CInPlaceEdit is the
// single-line editor laid over the cell being edited.
//
// Hosting: SetPoints once the list has its size, then on OK Validate (an
// edited cell that is not a number refuses) and GetPoints. A cell the user
// did not edit reads back as the exact double it was filled with, though
// it shows only six significant digits.
#pragma once

#include <QLineEdit>

#include "dialogs/list_ctrl_ex.h"
#include "geometry/point.h"

namespace tw::dialogs {

class CEditListCtrl;

class CInPlaceEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit CInPlaceEdit(QWidget* parent);

    // Lays the editor over rect (list client coordinates; 3 pixels taller)
    // holding the cell's text, all of it selected, and gives it the focus.
    void BeginEdit(int row, int column, const QRect& rect, CEditListCtrl* list);
    // With keep and typing since BeginEdit: the text goes into the cell and
    // the row is ticked. The editor hides either way.
    void EndEdit(bool keep);

    int m_nItem = -1;     // row being edited, -1 when idle
    int m_nSubItem = -1;  // column being edited, -1 when idle
    QRect m_rect;

protected:
    bool event(QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;

private:
    CEditListCtrl* list_ = nullptr;
};

class CEditListCtrl : public CListCtrlEx {
    Q_OBJECT
public:
    static constexpr int kEditorId = 100;

    explicit CEditListCtrl(QWidget* parent = nullptr);

    // The three columns (X and Y sharing the client width beyond 60 pixels)
    // and one row per point, cells in "%g", check boxes clear. Refills from
    // scratch when called again.
    void SetPoints(const CDPoint* points, int count);
    // Up to count rows: changed[i] is 1 for a ticked row. A cell keeps the
    // double it was filled with unless its text was edited, then its text
    // is read. Answers false, leaving that row's point as it was, when an
    // edited cell of a row read holds no number.
    bool GetPoints(CDPoint* points, int* changed, int count) const;
    // The first edited cell that holds no number: false with its row and
    // column, true when every cell reads.
    bool CheckCells(int* row, int* column) const;
    // CheckCells for a dialog's OK: on a bad cell the number message shows
    // and the cell is opened for editing again.
    bool Validate();

    // The cell under a client point with its rectangle. The point (-1, -1)
    // takes row and column as given and answers their rectangle.
    bool HitTestCell(const QPoint& point, int* row, int* column, QRect* rect) const;
    bool GetCellRect(int row, int column, QRect* rect) const;
    // Scrolls the cell fully into view and starts the in-place edit on it.
    bool EditCell(int row, int column);
    // The editor, null until the first edit.
    CInPlaceEdit* Editor() const { return m_pEdit; }

protected:
    void mouseDoubleClickEvent(QMouseEvent* e) override;

private:
    friend class CInPlaceEdit;
    // The cell's value: its original double while its text is the one shown
    // at filling, else the text read; false for text that is no number.
    bool CellValue(int row, int column, double& value) const;

    CInPlaceEdit* m_pEdit = nullptr;
};

}  // namespace tw::dialogs
