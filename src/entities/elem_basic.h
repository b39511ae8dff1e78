// Line, circular arc, circle and arrowhead: the kinds the vectorizer makes
// from raster line work.
#pragma once

#include "entities/element.h"

namespace tw {

// Declares four drawable shapes behind the CElement interface: each holds its own LineStyle and
// document-space geometry and is edited, measured, stored and cloned through virtual calls.
// Line-style requests pass straight to m_style, and FlipY passes to the class's own Mirror, so a
// change to Mirror changes both. Draw leaves the geometry alone: it maps copies of the points
// through the preview transform while that is on, then to the device. It returns 0 without a
// context or device and 1 otherwise, even where nothing is visible.
class CElemLine : public CElement {
public:
    // Draw reads the width as an index into the width table, not as a length. The type picks the
    // dash pattern: 0 is solid, and a type without a row in the dash table draws solid too.
    LineStyle m_style;
    // While this end is in view the dashes are laid out from it, so exchanging start and end can
    // shift the pattern.
    CDPoint m_start;
    CDPoint m_end;

    std::int32_t GetType() const override { return ELEM_LINE; }
    // The 48 matches the style's two 4-byte integers and 8-byte measured width (16) plus two
    // points of two doubles each (32).
    std::int32_t GetSize() const override { return 16 + 48; }
    int WriteBody(FileObject& f) override;
    int ReadBody(FileObject& f) override;
    int GetBounds(CDRect& box) const override;
    void Move(double dx, double dy) override;
    void Scale(const CDPoint& base, double k) override;
    void Rotate(const CDPoint& centre, double c, double s) override;
    void Mirror(int kind, int width, int height, double x0, double y0) override;
    // Width, height and x0 go in as zero, so kind 3 of Mirror has to work from y0 alone.
    void FlipY(double y0) override { Mirror(3, 0, 0, 0.0, y0); }
    // Clipped to the device's clip box; dashed by the dash table.
    int Draw(CDrawContext* ctx) override;
    int DistanceTo(const CDPoint& p, int* part, double* d) const override;
    int CrossesSegment(const CDPoint& a, const CDPoint& b) const override;
    std::unique_ptr<CElement> Clone() const override { return std::make_unique<CElemLine>(*this); }
    int GetLineStyle(int* type, int* width) const override { return m_style.Get(type, width); }
    int SetLineStyle(int type, int width, int which) override { return m_style.Set(type, width, which); }
    int ProjectPoint(const CDPoint& p, CDPoint* q) const override;
    int NearestEndPoint(const CDPoint& p, CElement** e, CDPoint* q, double* d) override;
    int NearestPoint(const CDPoint& p, CElement** e, CDPoint* q, double* d) override;
    int GetKeyPoints(CDPoint* out) const override;
    // One device-space segment in the line type, its pattern starting at s.
    void DrawDashedSegment(CDrawContext* ctx, const CDPoint& s, const CDPoint& e) const;
};

// Runs counter-clockwise on the screen from m_start to m_end while
// m_direction is 0; any other value exchanges the roles of the two points.
class CElemArc : public CElement {
public:
    LineStyle m_style;
    CDPoint m_center;
    // Draw takes the curve's size from here and uses m_start and m_end as angle points, so an edit
    // must keep centre, radius and both ends in step. From 65540 device units upwards nothing is
    // drawn.
    double m_radius = 0.0;
    // When both ends map to the same device point, Draw shows nothing rather than a full turn.
    CDPoint m_start;
    CDPoint m_end;
    // Draw swaps the two mapped ends when this is nonzero. With the start right of the centre and
    // the end above it, 0 gives the upper right quarter and 1 the other three quarters.
    std::int32_t m_direction = 0;  // never stored

    std::int32_t GetType() const override { return ELEM_ARC; }
    // 72 is 16 for the style, 16 for the centre, 8 for the radius and 32 for the ends, which
    // leaves no room for m_direction.
    std::int32_t GetSize() const override { return 16 + 72; }
    int WriteBody(FileObject& f) override;
    int ReadBody(FileObject& f) override;
    // The box of the counter-clockwise sweep from start to end, whatever the direction word.
    int GetBounds(CDRect& box) const override;
    int GetCullBounds(CDRect& box) const override;
    void Move(double dx, double dy) override;
    void Scale(const CDPoint& base, double k) override;
    void Rotate(const CDPoint& centre, double c, double s) override;
    void Mirror(int kind, int width, int height, double x0, double y0) override;
    void FlipY(double y0) override { Mirror(3, 0, 0, 0.0, y0); }
    int Draw(CDrawContext* ctx) override;
    int DistanceTo(const CDPoint& p, int* part, double* d) const override;
    int CrossesSegment(const CDPoint& a, const CDPoint& b) const override;
    // Unlike the stored body, the copy keeps m_direction, so a clone covers the same part of the
    // circle as its source.
    std::unique_ptr<CElement> Clone() const override { return std::make_unique<CElemArc>(*this); }
    int GetLineStyle(int* type, int* width) const override { return m_style.Get(type, width); }
    int SetLineStyle(int type, int width, int which) override { return m_style.Set(type, width, which); }
    int ContainsPoint(const CDPoint& p, double margin) const override;
    int ProjectPoint(const CDPoint& p, CDPoint* q) const override;
    int NearestEndPoint(const CDPoint& p, CElement** e, CDPoint* q, double* d) override;
    int NearestPoint(const CDPoint& p, CElement** e, CDPoint* q, double* d) override;
    int GetKeyPoints(CDPoint* out) const override;
};

// A closed curve without end points. Draw gets the full turn by handing the shared arc routine one
// device point, the rightmost outside a preview, as both first and second. That is why the
// equal-ends test sits in CElemArc::Draw and not in the shared routine.
class CElemCirc : public CElement {
public:
    LineStyle m_style;
    CDPoint m_center;
    double m_radius = 0.0;

    std::int32_t GetType() const override { return ELEM_CIRCLE; }
    std::int32_t GetSize() const override { return 16 + 40; }
    int WriteBody(FileObject& f) override;
    int ReadBody(FileObject& f) override;
    int GetBounds(CDRect& box) const override;
    void Move(double dx, double dy) override;
    void Scale(const CDPoint& base, double k) override;
    void Rotate(const CDPoint& centre, double c, double s) override;
    void Mirror(int kind, int width, int height, double x0, double y0) override;
    void FlipY(double y0) override { Mirror(3, 0, 0, 0.0, y0); }
    int Draw(CDrawContext* ctx) override;
    int DistanceTo(const CDPoint& p, int* part, double* d) const override;
    int CrossesSegment(const CDPoint& a, const CDPoint& b) const override;
    std::unique_ptr<CElement> Clone() const override { return std::make_unique<CElemCirc>(*this); }
    int GetLineStyle(int* type, int* width) const override { return m_style.Get(type, width); }
    int SetLineStyle(int type, int width, int which) override { return m_style.Set(type, width, which); }
    int ContainsPoint(const CDPoint& p, double margin) const override;
    int ProjectPoint(const CDPoint& p, CDPoint* q) const override;
    int NearestEndPoint(const CDPoint& p, CElement** e, CDPoint* q, double* d) override;
    int NearestPoint(const CDPoint& p, CElement** e, CDPoint* q, double* d) override;
    int GetKeyPoints(CDPoint* out) const override;
};

// A solid triangle. It has no measured width.
class CElemArrow : public CElement {
public:
    // Draw gives the type to the pen itself, where the other three kinds step through the dash
    // table.
    LineStyle m_style;
    // The order matters: Draw strokes from m_pts[1] to m_pts[0] and from m_pts[1] to m_pts[2], so
    // the middle entry is the corner where the two strokes meet.
    CDPoint m_pts[3];

    std::int32_t GetType() const override { return ELEM_ARROW; }
    // 56 is 8 for the style's two integers and 48 for three points; the measured width has no
    // share here.
    std::int32_t GetSize() const override { return 16 + 56; }
    int WriteBody(FileObject& f) override;
    int ReadBody(FileObject& f) override;
    int GetBounds(CDRect& box) const override;
    void Move(double dx, double dy) override;
    void Scale(const CDPoint& base, double k) override;
    void Rotate(const CDPoint& centre, double c, double s) override;
    void Mirror(int kind, int width, int height, double x0, double y0) override;
    void FlipY(double y0) override { Mirror(3, 0, 0, 0.0, y0); }
    int Draw(CDrawContext* ctx) override;
    // Nearer of the sides first-second (part 0) and second-third (part 1); never crossed.
    int DistanceTo(const CDPoint& p, int* part, double* d) const override;
    std::unique_ptr<CElement> Clone() const override { return std::make_unique<CElemArrow>(*this); }
    int GetLineStyle(int* type, int* width) const override { return m_style.Get(type, width); }
    int SetLineStyle(int type, int width, int which) override { return m_style.Set(type, width, which); }
};

// Angle of p about c with atan2(-dy, dx), in [0, 2pi).
double ScreenAngle(const CDPoint& c, const CDPoint& p);

}  // namespace tw
