// The grid correction's dialogs: the grid interval (324 "方眼間隔の設定")
// and the list of the grid's intersections (384 "方眼補正"), whose buttons
// scroll and zoom the drawing's view behind it and drop single points.
#pragma once

#include <functional>

#include "platform/ui/dialog_data.h"

class QWheelEvent;

namespace tw::document {
class CSdrDoc;
}

namespace tw::dialogs {

class CListCtrlEx;

// Dialog 324: the grid interval in x and y (m), at least 1 each; OK sets
// the document's interval.
class CDlgGridInterval : public ui::Dialog {
    Q_OBJECT
public:
    static constexpr int kGridX = 3519;
    static constexpr int kGridY = 3520;

    // Starts from doc's interval (the active drawing's without one).
    explicit CDlgGridInterval(document::CSdrDoc* doc, QWidget* parent = nullptr);
    void OnOK() override;

    int m_nGridX = 0;
    int m_nGridY = 0;

protected:
    void DoDataExchange(ui::DataExchange& dx) override;

private:
    document::CSdrDoc* m_pDoc;
};

// Dialog 384: the document's grid points that take part (m_gridPoints with
// their flag set), one row each. "削除" clears the flag of the selected
// point; the arrows, "＋", "－" and "Ｆ" go to the document's view.
class CDlgGridCorrect : public ui::Dialog {
    Q_OBJECT
public:
    static constexpr int kList = 3275;
    static constexpr int kDelete = 3273;
    static constexpr int kUp = 4089, kDown = 4088, kLeft = 4090, kRight = 4091;
    static constexpr int kZoomIn = 4092, kZoomOut = 4093, kFit = 4094;

    CDlgGridCorrect(document::CSdrDoc& doc, QWidget* parent = nullptr);

    void OnListClick();
    void OnDelete();
    // Sends a view command (33010-33013, 33851-33853) to the document's first view.
    void SendView(int command);
    // A wheel turn over the dialog: handed to m_viewWheel, which scrolls the
    // active view as a turn over the view itself would.
    void OnMouseWheel(QWheelEvent* event);

    // Set by the caller; false when no view took the turn.
    std::function<bool(const QWheelEvent& event)> m_viewWheel;

    int m_nRows = 0;
    int m_nSel = -1;

protected:
    void OnInitDialog() override;
    void wheelEvent(QWheelEvent* event) override { OnMouseWheel(event); }

private:
    document::CSdrDoc& m_doc;
    CListCtrlEx* m_list;
};

}  // namespace tw::dialogs
