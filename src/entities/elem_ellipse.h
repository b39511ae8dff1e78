// Ellipse and elliptic arc. A point of parametric angle t is
// centre + R(rotation) (rx cos t, ry sin t); the rotation turns from +x
// towards +y on the sheet (clockwise on the screen).
#pragma once

#include "entities/element.h"

namespace tw {

class CElemOval : public CElement {
public:
    LineStyle m_style;
    CDPoint m_center;
    double m_rx = 0.0;
    double m_ry = 0.0;
    double m_rotation = 0.0;

    std::int32_t GetType() const override { return ELEM_OVAL; }
    std::int32_t GetSize() const override { return 16 + 56; }
    int WriteBody(FileObject& f) override;
    int ReadBody(FileObject& f) override;
    int GetBounds(CDRect& box) const override;
    int GetCullBounds(CDRect& box) const override;
    void Move(double dx, double dy) override;
    void Scale(const CDPoint& base, double k) override;
    void Rotate(const CDPoint& centre, double c, double s) override;
    void Mirror(int kind, int width, int height, double x0, double y0) override;
    void FlipY(double y0) override;
    int Draw(CDrawContext* ctx) override;
    // Squared distance to the radial projection; points inside are near.
    int DistanceTo(const CDPoint& p, int* part, double* d) const override;
    int CrossesSegment(const CDPoint& a, const CDPoint& b) const override;
    std::unique_ptr<CElement> Clone() const override { return std::make_unique<CElemOval>(*this); }
    int GetLineStyle(int* type, int* width) const override { return m_style.Get(type, width); }
    int SetLineStyle(int type, int width, int which) override { return m_style.Set(type, width, which); }
    int ContainsPoint(const CDPoint& p, double margin) const override;
    int ProjectPoint(const CDPoint& p, CDPoint* q) const override;
    int NearestEndPoint(const CDPoint& p, CElement** e, CDPoint* q, double* d) override;
    int NearestPoint(const CDPoint& p, CElement** e, CDPoint* q, double* d) override;
    int GetKeyPoints(CDPoint* out) const override;
};

// Runs counter-clockwise on the screen from m_start to m_end while
// m_direction is 0; any other value exchanges the roles of the two points.
class CElemEArc : public CElement {
public:
    LineStyle m_style;
    CDPoint m_center;
    CDPoint m_start;
    CDPoint m_end;
    double m_rx = 0.0;
    double m_ry = 0.0;
    double m_rotation = 0.0;
    std::int32_t m_direction = 0;  // never stored

    std::int32_t GetType() const override { return ELEM_EARC; }
    std::int32_t GetSize() const override { return 16 + 88; }
    int WriteBody(FileObject& f) override;
    int ReadBody(FileObject& f) override;
    int GetBounds(CDRect& box) const override;
    void Move(double dx, double dy) override;
    void Scale(const CDPoint& base, double k) override;
    void Rotate(const CDPoint& centre, double c, double s) override;
    void Mirror(int kind, int width, int height, double x0, double y0) override;
    void FlipY(double y0) override;
    int Draw(CDrawContext* ctx) override;
    int DistanceTo(const CDPoint& p, int* part, double* d) const override;
    int CrossesSegment(const CDPoint& a, const CDPoint& b) const override;
    std::unique_ptr<CElement> Clone() const override { return std::make_unique<CElemEArc>(*this); }
    int GetLineStyle(int* type, int* width) const override { return m_style.Get(type, width); }
    int SetLineStyle(int type, int width, int which) override { return m_style.Set(type, width, which); }
    int ContainsPoint(const CDPoint& p, double margin) const override;
    int ProjectPoint(const CDPoint& p, CDPoint* q) const override;
    int NearestEndPoint(const CDPoint& p, CElement** e, CDPoint* q, double* d) override;
    int NearestPoint(const CDPoint& p, CElement** e, CDPoint* q, double* d) override;
    int GetKeyPoints(CDPoint* out) const override;

    // The parametric sweep [E, F] of the arc (F >= E).
    void GetSweep(double& e, double& f) const;
    CDPoint PointAt(double t) const;
};

// Parametric angle of q on the ellipse (centre, rx, ry, rotation).
double EllipseParam(const CDPoint& q, const CDPoint& centre, double rx, double ry, double rotation);

}  // namespace tw
