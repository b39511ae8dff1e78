// The point list of the multi-point correction (383): the pairs of a point
// to move and its destination, shown in the display unit, edited, deleted,
// or made relative to a new origin. The pairs live in a record the tool
// keeps for its whole life; the window is made for each run over it.
#pragma once

#include "geometry/point.h"
#include "platform/ui/dialog_data.h"

class QTreeWidget;

namespace tw::document {
class CSdrDoc;
}

namespace tw::dialogs {

struct WarpingPairs {
    static constexpr int kMaxPairs = 20;
    // Sheet millimetres; slot m_nCount is the pair being placed.
    CDPoint m_ptOld[kMaxPairs + 1];
    CDPoint m_ptNew[kMaxPairs + 1];
    // The same in the display unit, y upward from the raster's foot or the origin.
    CDPoint m_ptOldShown[kMaxPairs + 1];
    CDPoint m_ptNewShown[kMaxPairs + 1];
    int m_nCount = 0;
    int m_nSel = -1;
    int m_bOriginMoved = 0;
    CDPoint m_ptOrigin;
    double m_dScale = 1.0;
    double m_dRefX = 0.0;  // the raster's width and height, mm
    double m_dRefY = 0.0;

    // origin becomes the origin offset and is taken off every pair.
    void MoveOrigin(const CDPoint& origin);
    // Pair index between sheet and shown values: toShown fills the shown
    // pair, else the sheet pair from the shown one.
    void ConvertPair(int index, bool toShown);
    // Adds the origin offset back onto every pair.
    void AddOriginBack();
};

class CDlgWarping : public ui::Dialog {
    Q_OBJECT
public:
    static constexpr int kList = 3275;
    static constexpr int kMoveOrigin = 3269;
    static constexpr int kReflect = 3271;
    static constexpr int kDelete = 3273;
    static constexpr int kOldX = 3277, kOldY = 3278, kNewX = 3265, kNewY = 3267;
    static constexpr int kScale = 3282;

    // doc (may be null) repaints its views when a pair changes.
    CDlgWarping(WarpingPairs& pairs, document::CSdrDoc* doc, QWidget* parent = nullptr);

    void OnOK() override;
    void OnCancel() override;
    void OnMoveOrigin();
    void OnReflect();
    void OnDelete();
    // The list's selection changed (a click).
    void OnListClick();

protected:
    void DoDataExchange(ui::DataExchange& dx) override;
    void OnInitDialog() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FillRow(int row);
    void EnableEdits(bool pairEdits, bool canDelete);
    void Repaint();

    WarpingPairs& m_pairs;
    document::CSdrDoc* m_pDoc;
    QTreeWidget* m_list;
    double m_dOldX = 0, m_dOldY = 0, m_dNewX = 0, m_dNewY = 0;
};

}  // namespace tw::dialogs
