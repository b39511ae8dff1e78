// Polyline element: an open or closed list of vertices.
#pragma once

#include <vector>

#include "entities/element.h"

namespace tw {

class CElemPoly : public CElement {
public:
    LineStyle m_style;
    std::vector<CDPoint> m_pts;
    std::int32_t m_open = 1;           // 0: a segment joins the last vertex to the first
    double m_elevation = 0.0;
    std::int32_t m_hasElevation = 0;

    std::int32_t GetType() const override { return ELEM_POLY; }
    std::int32_t GetSize() const override { return 16 + 40 + 16 * GetCount(); }
    int WriteBody(FileObject& f) override;
    int ReadBody(FileObject& f) override;
    // 0 when there are no vertices.
    int GetBounds(CDRect& box) const override;
    void Move(double dx, double dy) override;
    void Scale(const CDPoint& base, double k) override;
    void Rotate(const CDPoint& centre, double c, double s) override;
    void Mirror(int kind, int width, int height, double x0, double y0) override;
    void FlipY(double y0) override { Mirror(3, 0, 0, 0.0, y0); }
    int Draw(CDrawContext* ctx) override;
    // Part: the nearest segment (n - 1 for the closing one).
    int DistanceTo(const CDPoint& p, int* part, double* d) const override;
    int CrossesSegment(const CDPoint& a, const CDPoint& b) const override;
    std::unique_ptr<CElement> Clone() const override { return std::make_unique<CElemPoly>(*this); }
    int GetLineStyle(int* type, int* width) const override { return m_style.Get(type, width); }
    int SetLineStyle(int type, int width, int which) override { return m_style.Set(type, width, which); }
    void FreeData() override;
    const CDPoint* GetVertices(int* n) const override;
    // Foot on the infinite line of the segment nearest to p.
    int ProjectPoint(const CDPoint& p, CDPoint* q) const override;
    int NearestEndPoint(const CDPoint& p, CElement** e, CDPoint* q, double* d) override;
    int NearestPoint(const CDPoint& p, CElement** e, CDPoint* q, double* d) override;
    int GetKeyPoints(CDPoint* out) const override;

    int GetCount() const { return static_cast<int>(m_pts.size()); }
    // Skips a point equal to the last vertex unless force is set; answers n.
    int AppendVertex(double x, double y, int force);
    int SetVertex(int i, double x, double y);
    // Segment i; the last index gives the closing segment.
    void GetSegment(int i, CDPoint& a, CDPoint& b) const;
    int RemoveVertex(int i);
    int InsertVertex(int i, double x, double y);
    int IsOpen() const { return m_open; }
    // One device-space segment in the line type, its pattern starting at s.
    void DrawDashedSegment(CDrawContext* ctx, const CDPoint& s, const CDPoint& e) const;
    void SetOpen(int v) { m_open = v; }
};

}  // namespace tw
