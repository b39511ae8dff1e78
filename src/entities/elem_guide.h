// Guideline (a construction line kept with the drawing, shown only on the
// display) and measure mark (the dimension tool's temporary figure, never stored).
#pragma once

#include "entities/element.h"

namespace tw {

// Treated as the segment between its two points, except by ProjectPoint,
// which uses the infinite line. Never mirrored.
class CElemCLine : public CElement {
public:
    CDPoint m_p1;
    CDPoint m_p2;

    std::int32_t GetType() const override { return ELEM_CLINE; }
    std::int32_t GetSize() const override { return 16 + 32; }
    int WriteBody(FileObject& f) override;
    int ReadBody(FileObject& f) override;
    int GetBounds(CDRect& box) const override;
    void Move(double dx, double dy) override;
    void Scale(const CDPoint& base, double k) override;
    void Rotate(const CDPoint& centre, double c, double s) override;
    void Mirror(int, int, int, double, double) override {}
    void FlipY(double) override {}
    void MirrorLine(const CDPoint&, double, double) override {}
    // A dash-dot pen of width 0 in the selection or guideline colour.
    int Draw(CDrawContext* ctx) override;
    std::unique_ptr<CElement> Clone() const override { return std::make_unique<CElemCLine>(*this); }
    int CrossesSegment(const CDPoint& a, const CDPoint& b) const override;
    // 1.1 times the squared distance, so that other kinds win a tie.
    int DistanceTo(const CDPoint& p, int* part, double* d) const override;
    int NearestEndPoint(const CDPoint& p, CElement** e, CDPoint* q, double* d) override;
    int GetLineStyle(int*, int*) const override { return 1; }
    int NearestPoint(const CDPoint& p, CElement** e, CDPoint* q, double* d) override;
    int SetLineStyle(int, int, int) override { return 1; }
    int GetKeyPoints(CDPoint* out) const override;
    int ProjectPoint(const CDPoint& p, CDPoint* q) const override;
    int IsGuideline() const override { return 1; }
};

class CElemMeasure : public CElement {
public:
    enum Mode { Horizontal = 0, Vertical = 1, Free = 2 };

    CDPoint m_pts[3];
    double m_length = 0.0;        // measured length, mm
    std::int32_t m_mode = Horizontal;
    std::int32_t m_drawingNow = 0;

    std::int32_t GetType() const override { return ELEM_MEASURE; }
    std::int32_t GetSize() const override { return 16 + 60; }
    int WriteBody(FileObject&) override { return 1; }
    int ReadBody(FileObject&) override { return 1; }
    // A mark has no box: it adds nothing to the list's bounds.
    int GetBounds(CDRect&) const override { return 0; }
    void Move(double, double) override {}
    void Scale(const CDPoint&, double) override {}
    void Rotate(const CDPoint&, double, double) override {}
    void Mirror(int, int, int, double, double) override {}
    void FlipY(double) override {}
    void MirrorLine(const CDPoint&, double, double) override {}
    int Draw(CDrawContext* ctx) override;

    // Displacement of the second point that gives the measured length L;
    // (0, 0) while no length has been measured.
    CDPoint DeltaForLength(double length) const;
    // Draws with the drawing-now flag set, so the draw body stores the length.
    int DrawNow(CDrawContext* ctx);
};

}  // namespace tw
