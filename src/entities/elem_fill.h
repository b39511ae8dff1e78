// Hatching: boundary loops, each with its own pattern kind (0 to 15) and
// parameter block.
#pragma once

#include <memory>
#include <vector>

#include "entities/element.h"

namespace tw {

class CElemFillLoop {
public:
    std::int32_t m_kind = 0;
    std::vector<double> m_params;  // the kind's parameter block; empty for kinds without one
    std::vector<CDPoint> m_pts;    // a closed boundary repeats its first point at the end

    int GetCount() const { return static_cast<int>(m_pts.size()); }
    int AppendPoint(double x, double y);
    int InsertPoint(int i, double x, double y);
    int RemovePoint(int i);
    // Sets the kind with a copy of its current default block from the settings.
    int SetPattern(int kind);
    // One per block shape: copy the block when the loop has that kind, else 0.
    int SetParamsSingle(const double block[2]);    // kind 1
    int SetParamsCross(const double block[4]);     // kind 2
    int SetParamsDouble(const double block[3]);    // kind 3
    int SetParamsGround(const double block[2]);    // kind 8
    int SetParamsColumn(const double block[3]);    // kind 10
    int SetParamsTriple(const double block[3]);    // kind 14
    int SetParamsBlocks(const double block[5]);    // kinds 12 and 13
    // 0 when the loop has no points.
    int GetBounds(CDRect& box) const;
    void Move(double dx, double dy);
    void Scale(const CDPoint& base, double k);
    void Rotate(const CDPoint& centre, double c, double s);
    void Mirror(int kind, int width, int height, double x0, double y0);
    void FlipY(double y0) { Mirror(3, 0, 0, 0.0, y0); }
    // Crossings of a rightward ray through p counted on both sides.
    int Contains(const CDPoint& p) const;
    void Free();
    std::unique_ptr<CElemFillLoop> Clone() const { return std::make_unique<CElemFillLoop>(*this); }

private:
    int CopyParams(int kind, const double* block);
};

class CElemFill : public CElement {
public:
    LineStyle m_style;
    std::vector<std::unique_ptr<CElemFillLoop>> m_loops;

    CElemFill() = default;
    CElemFill(const CElemFill& other);
    CElemFill& operator=(const CElemFill&) = delete;

    std::int32_t GetType() const override { return ELEM_FILL; }
    std::int32_t GetSize() const override;
    int WriteBody(FileObject& f) override;
    // Answers 0 for a negative or impossible count or a pattern kind outside 0 to 15.
    int ReadBody(FileObject& f) override;
    // 0 when no loop has a point.
    int GetBounds(CDRect& box) const override;
    void Move(double dx, double dy) override;
    void Scale(const CDPoint& base, double k) override;
    void Rotate(const CDPoint& centre, double c, double s) override;
    void Mirror(int kind, int width, int height, double x0, double y0) override;
    void FlipY(double y0) override { Mirror(3, 0, 0, 0.0, y0); }
    int Draw(CDrawContext* ctx) override;
    // Part: the loop with the smallest value (0 inside a loop).
    int DistanceTo(const CDPoint& p, int* part, double* d) const override;
    int CrossesSegment(const CDPoint& a, const CDPoint& b) const override;
    std::unique_ptr<CElement> Clone() const override { return std::make_unique<CElemFill>(*this); }
    int GetLineStyle(int* type, int* width) const override { return m_style.Get(type, width); }
    int SetLineStyle(int type, int width, int which) override { return m_style.Set(type, width, which); }
    int ContainsPoint(const CDPoint& p, double margin) const override;
    void FreeData() override { m_loops.clear(); }
    int NearestEndPoint(const CDPoint& p, CElement** e, CDPoint* q, double* d) override;
    int NearestPoint(const CDPoint& p, CElement** e, CDPoint* q, double* d) override;

    int GetLoopCount() const { return static_cast<int>(m_loops.size()); }
    int AddLoop(std::unique_ptr<CElemFillLoop> loop);
    // Refused (count answered) for a null loop or i outside [0, count).
    int InsertLoop(std::unique_ptr<CElemFillLoop> loop, int i);
    // Takes loop i out; it goes to *out when given, else it is destroyed.
    int RemoveLoop(int i, std::unique_ptr<CElemFillLoop>* out = nullptr);
};

}  // namespace tw
