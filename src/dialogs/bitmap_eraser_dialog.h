// The zoomed pixel editor of the freehand erase (325): a 32 x 32 or 64 x 64
// area of the active layer's image shown eight times larger, where the left
// button erases and the right button paints pixels with a square brush, its
// place marked by a frame on the drawing's view. It also holds the eraser
// size of the erase tool's strokes and its own brush width, both kept in
// the document. Edits go straight into the image; they make no undo record.
#pragma once

#include <array>
#include <cstdint>
#include <functional>

#include <QRect>

#include "platform/ui/dialog_data.h"

class QScrollBar;
class QWidget;
struct RastGC;
struct TPicture;

namespace tw::document {
class CSdrDoc;
class ToolView;
}  // namespace tw::document
namespace tw::gdi {
class Dc;
}

namespace tw::dialogs {

class CDlgBitmapEraser : public ui::Dialog {
    Q_OBJECT
public:
    static constexpr int kGrid = 3141;
    static constexpr int kPenWidth = 3136;
    static constexpr int kEraserSize = 3108;
    static constexpr int kArea32 = 3142;
    static constexpr int kArea64 = 3144;
    static constexpr int kVScroll = 3134;
    static constexpr int kHScroll = 3132;
    static constexpr int kCell = 8;     // screen pixels per raster pixel
    static constexpr int kMargin = 10;  // the grid's first cell, client pixels

    explicit CDlgBitmapEraser(QWidget* parent = nullptr);
    // Leaves the view alone (it may be gone): the owner erases the frame first.
    ~CDlgBitmapEraser() override;

    // Keeps the whole area inside the image: each coordinate in [half, size - half].
    void SetCenter(double x, double y);
    void GetCenter(double& x, double& y) const {
        x = m_dCenterX;
        y = m_dCenterY;
    }
    void LoadBits();
    void RedrawBits();
    // Bit 1 the horizontal, bit 2 the vertical scroll position from the centre.
    void UpdateScrollPos(int mask);
    // The area's frame on the view in XOR: drawn twice it is gone. dc null:
    // on the view's client DC.
    void DrawViewFrame(gdi::Dc* dc = nullptr);
    void InitScroll();
    // The raster pixel at the area's cell (i, j) is black.
    bool CellIsBlack(int i, int j) const;
    // The brush's outline at the last cell, in dialog client pixels, kept
    // inside the grid; empty when the pointer is off the grid.
    QRect BrushOutline() const;

    // The grid's mouse, in dialog client pixels (the grid's first cell at (10, 10)).
    void OnButtonDown(bool left, int x, int y);
    void OnMove(int x, int y);
    void OnButtonUp();
    void OnScroll(bool vertical, int action, int position);
    void OnAreaKind(int kind);
    void OnOK() override;
    void OnCancel() override;

    // Filled by the erase tool before the window shows.
    document::CSdrDoc* m_pDoc = nullptr;
    document::ToolView* m_pView = nullptr;
    TPicture* m_hImage = nullptr;
    RastGC* m_hGC = nullptr;
    double m_dCenterX = 16.0, m_dCenterY = 16.0;
    int m_nImageWidth = 0, m_nImageHeight = 0;
    int m_nPagesX = 1, m_nPagesY = 1;
    int m_nAreaKind = 0;
    int m_nAreaSize = 32, m_nAreaHalf = 16;
    int m_bFrameRedraw = 0;
    int m_bModified = 0;
    int m_bLeftDrag = 0, m_bRightDrag = 0;
    int m_nLastCellX = 9999, m_nLastCellY = 9999;
    int m_bPenWidthEdited = 0;
    unsigned m_nEraserSize = 0;
    unsigned m_nPenWidth = 0;
    // Rows of whole 16-bit words, first pixel in the high bit, 1 = white.
    std::array<std::uint8_t, 512> m_bits{};
    // Run by "終了" after the window closed: the tool ends.
    std::function<void()> m_onClose;

protected:
    void DoDataExchange(ui::DataExchange& dx) override;
    void changeEvent(QEvent* event) override;
    // Enter reaches the hidden default OK (Qt presses only a visible one).
    void keyPressEvent(QKeyEvent* event) override;

private:
    friend class EraserGrid;
    // The fields checked and, as store asks, put into the document; on a
    // failure they are shown again from it.
    static constexpr int kStorePen = 1, kStoreEraser = 2;
    bool TakeFields(int store);
    void ResetFields();
    // Erases (left) or paints the brush's pixels at a client point; true when one changed.
    bool Brush(bool left, int x, int y);
    bool UpdateOutline(int x, int y);
    void Layout();

    QWidget* m_grid = nullptr;
    QScrollBar* m_hBar = nullptr;
    QScrollBar* m_vBar = nullptr;
    bool m_bChecking = false;
};

}  // namespace tw::dialogs
