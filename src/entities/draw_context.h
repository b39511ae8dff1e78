// The render state handed to every Draw (CDrawContext), the view it names
// (CDrawView, implemented by the GUI's view) and the program-wide transform
// preview (CDrawXform). Document coordinates are millimetres, y down; logical
// coordinates are integer units of the device context.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "geometry/point.h"
#include "platform/gdi/types.h"

namespace tw {

namespace gdi {
class Dc;
}

// What the renderers read of the view that set a context up.
class CDrawView {
public:
    virtual ~CDrawView() = default;
    // 1 when the client area holds the whole sheet (set at every paint).
    virtual int IsWholeSheetVisible() const = 0;
    // The document rectangle of the sheet's visible part (set at every paint).
    virtual CDRect GetVisibleRect() const = 0;
    // Logical point of the client area's top-left corner.
    virtual gdi::Point GetScrollPosition() const = 0;
    virtual gdi::Size GetClientSize() const = 0;
    // Zoom (1.0 fits the sheet), centre fractions of the scroll extent, the
    // fit flag, and the scroll extent (0 until the view first had a size).
    virtual double GetZoom() const = 0;
    virtual void SetZoom(double zoom) = 0;
    virtual void GetCenter(double& x, double& y) const = 0;
    virtual void SetCenter(double x, double y) = 0;
    virtual int GetFitFlag() const = 0;
    virtual void SetFitFlag(int fit) = 0;
    virtual void GetExtent(double& x, double& y) const = 0;
    virtual void SetExtent(double x, double y) = 0;
};

struct CDrawContext {
    CDrawContext() = default;
    CDrawContext(const CDrawContext&) = default;
    CDrawContext& operator=(const CDrawContext&) = default;

    CDrawView* m_pView = nullptr;
    gdi::Dc* m_pDC = nullptr;
    gdi::Rect m_rcSheet;                // the sheet in logical units
    double m_dScaleX = 1.0;             // device units per millimetre
    double m_dScaleY = 1.0;
    double m_dDotsPerUnitX = 1.0;       // raster dots per device unit
    double m_dDotsPerUnitY = 1.0;
    int m_bKeepColor = 0;               // 1: draws keep the pen colour the caller selected
    int m_nSelectionPass = 0;           // 0 unselected only, 1 or 2 selected only, else all
    int m_bDrawFeedback = 1;            // the document draw ends with the tool's feedback
    int m_bVectorMode = 0;              // the document's selection mode: 1 vector, 0 raster
    const int* m_pLayerFlags = nullptr; // per layer, non-zero when visible
    int m_nLayerFlagCount = 0;
    int m_nCurLayer = 0;
    int m_nBandTop = 0;                 // device y of the printed band's top
    int m_bBandPass = 0;                // the raster is being printed in bands
    int m_bVectorsAfterBands = 0;       // the vectors are printed after the bands
    int m_bRasterPresent = 0;           // some layer holds raster data
    int m_bScreen = 0;                  // a frame of the view's window: curves of a few pixels drawn coarser
    // The raster runs drawn in this paint (start, end, pen colour; device
    // units), which the document hands on before the entity passes so that
    // a tinted fill can draw them again through its tint.
    const gdi::Point* m_pRunStarts = nullptr;
    const gdi::Point* m_pRunEnds = nullptr;
    const gdi::COLORREF* m_pRunColors = nullptr;
    int m_nRunCount = 0;
    // Called now and then by the one-colour draw of a long list (done of
    // total entities) so that a save can show how far it is; may be null.
    void (*m_pfnProgress)(long long done, long long total) = nullptr;
    // The draw of a band: logical rows [top, bottom); a line or curve kind
    // that stays clear of them is not drawn. None when equal.
    int m_nCullTop = 0;
    int m_nCullBottom = 0;
    // The one-colour draw of a band: the indices of the entities it draws
    // (CElemList::SortMonoBands), in the list's order; null: the whole list.
    const std::vector<std::uint32_t>* m_pBandItems = nullptr;
    // With the band items: what one band drew of an entity, put again by
    // the other bands it reaches; may be null.
    class CKeptDraws* m_pKept = nullptr;

    bool IsPrinting() const;
    // The device reports itself a raster display.
    bool IsDisplay() const;
    // Whether the layer's entry in the layer flags is non-zero; a layer the
    // array does not cover is hidden.
    bool LayerVisible(int layer) const;

    // truncate(x * xs + 0.5) + left, truncate(y * ys + 0.5) + top.
    gdi::Point DocToLogical(const CDPoint& p) const;
    void DocToLogicalPoints(int n, const CDPoint* in, gdi::Point* out) const;
    gdi::Rect DocToLogicalRect(const CDRect& r) const;
    // A point as DocToLogical maps it, in doubles and not clamped.
    CDPoint DocToDevice(const CDPoint& p) const;
    // The segment a-b in device units as DocToDevice maps its ends, but an
    // end far outside the device's clip box is first moved along the
    // segment, in document units, to the box grown by kNearMargin (clamped
    // apart, the two ends turned the line). lead, where given, receives the
    // device length cut from a's end (where a dash pattern starts). 0 when
    // nothing of it lies within the grown box.
    int SegmentToDevice(const CDPoint& a, const CDPoint& b, CDPoint& s, CDPoint& e, double* lead = nullptr) const;
    // A closed polygon (a fill's edges) cut the same way to the grown box,
    // in device units: what lies inside the box is what the polygon covers
    // there. Empty when the polygon misses the box.
    void PolygonToDevice(const CDPoint* pts, int n, std::vector<CDPoint>& out) const;
    // The clip box grown by kNearMargin (within the 32-bit range), in
    // device units; the whole range without a device context.
    void NearBox(double& left, double& top, double& right, double& bottom) const;
    static constexpr double kNearMargin = 1 << 22;
    CDPoint LogicalToDoc(int x, int y) const;
    CDPoint LogicalToDots(int x, int y) const;
    // truncate(length * xs + 0.5).
    int DocToLogicalLength(double length) const;
    // length * xs + 0.5, not truncated.
    double DocToLogicalLengthF(double length) const { return length * m_dScaleX + 0.5; }
    double LogicalToDocLength(int n) const { return n / m_dScaleX; }
    // A polygon region of the document points in device units of the
    // context's device; null without a device context, a view or an area.
    std::unique_ptr<gdi::Region> CreatePolygonRgn(const CDPoint* pts, int n) const;
    // 1 when an entity with this flags word belongs to the selection pass.
    int PassesSelectionPass(std::int32_t flags) const;
};

// Cuts the segment p-q in place to the box (x1 <= x2, y1 <= y2), each end
// reckoned from itself; 0 when nothing of it lies in the box or an end is
// not finite.
int CutSegmentToBox(const CDRect& box, CDPoint& p, CDPoint& q);

// The transform preview of the copy, move and resize tools: while m_bOn is
// set every entity draw maps its points through TransformPoint(p, m_origin,
// m_offset, m_dScaleX, m_dAngle) and draws with m_nDrawMode; the raster
// display maps its runs from m_ptRasterOrigin to m_ptRasterOffset (logical
// units) scaled by both factors and turned by the angle.
struct CDrawXform {
    std::uint8_t m_bOn = 0;
    std::uint8_t m_bTracker = 0;
    CDPoint m_origin;
    CDPoint m_offset;
    gdi::Point m_ptRasterOrigin;
    gdi::Point m_ptRasterOffset;
    double m_dScaleX = 1.0;
    double m_dScaleY = 1.0;
    double m_dAngle = 0.0;  // radians
    int m_nDrawMode = 10;   // R2_NOTXORPEN

    CDPoint Apply(const CDPoint& p) const;
    // The preview scale of a length (the factor applies from 1e-12 on).
    double ScaleLength(double length) const;
};

CDrawXform& GetDrawXform();

}  // namespace tw
