// Tools that build several segments from one input: regular polygons by
// their centre (33527, one line per side in one undo record of kind 36),
// polylines through clicked vertices (33528, one entity of kind 25) and
// double lines along a path of pass points (33529, two chains of lines in
// one record of kind 36). The polygon and double lines take their shapes
// from CDlgPolygon and CDlgParallel or from typed values.
#pragma once

#include <vector>

#include "entities/elem_poly.h"
#include "tools/contour_pick.h"
#include "tools/operate.h"

namespace tw::tools {

inline constexpr int kCmdPolygon = 33527;
inline constexpr int kCmdPolyline = 33528;
inline constexpr int kCmdParallelLine = 33529;

// The command line's open/closed choice ("開" 0, "閉" 1); its "終了" button
// is the contour pick's kOptionFinish.
inline constexpr int kOptionOpenClosed = 103;

// The offset of the path p by d (positive: right of the direction of travel
// as shown, y down): one point per path point, consecutive offset segments
// joined where their lines meet, a closed path mitred at its first point
// too. Empty for fewer than two points.
std::vector<CDPoint> OffsetPath(const std::vector<CDPoint>& p, double d, bool closed);

// The polygon's vertices 0..n (the last repeats the first): radius r about
// c, rotation in degrees counter-clockwise as shown, mode 0 the vertices
// on the circle of r, 1 the sides touching it.
std::vector<CDPoint> PolygonVertices(const CDPoint& c, double r, int n, double degrees, int mode);

class COpPolygon : public VCZOperate {
public:
    std::string GetToolName() const override { return "多角形"; }
    std::string GetStepCaption() const override;
    std::string GetStepPrompt() const override;
    int Begin(document::CSdrDoc* doc, int commandId) override;
    int DrawFeedback(CDrawContext* ctx) override;
    int OnPoint(unsigned flags, gdi::Point mouse, CDPoint* raw, CDPoint* snapped) override;
    int OnBackStep(unsigned flags, gdi::Point mouse) override;
    int OnTrack(unsigned flags, gdi::Point mouse, CDPoint* raw, CDPoint* snapped) override;
    int OnValueEntered() override;
    // Steps 1 and 2 read the sides and the rotation without a caption.
    bool TakesTypedInput() const override { return true; }

    CDPoint m_center;
    double m_radius = 100.0;  // mm
    int m_sides = 3;
    double m_angle = 0.0;  // degrees
    int m_mode = 0;

private:
    // The shape dialog; true on OK with its values taken (then step 3).
    bool RunDialog();
    void AddPolygon();
};

// What the polyline and the double lines share: a working polyline of the
// fixed points and, last, the moving one; the open/closed choice and the
// finish button of the command line.
class CPathToolBase : public VCZOperate {
public:
    const int* GetInputFields(int* count) const override;
    int DrawFeedback(CDrawContext* ctx) override;
    int OnTrack(unsigned flags, gdi::Point mouse, CDPoint* raw, CDPoint* snapped) override;
    int OnOptionChanged(int controlId) override;

    const CElemPoly& Path() const { return m_path; }

protected:
    // The fixed points of the path.
    virtual int FixedPoints() const = 0;
    // The step at which the path starts.
    virtual int FirstPathStep() const = 0;
    // Adds what the path makes; false (nothing changed) with too few points.
    virtual bool Finish() = 0;
    static bool Closed();
    // Whether a shape of n fixed points may be finished as chosen.
    static bool Enough(int n) { return n >= (Closed() ? 3 : 2); }
    // A click at the path's first step or beyond; 0 when refused.
    int PathPoint(unsigned flags, const CDPoint& p);
    void WarpTo(const CDPoint& p);

    CElemPoly m_path;
};

class COpPolyline : public CPathToolBase {
public:
    std::string GetToolName() const override { return "ポリライン"; }
    std::string GetStepCaption() const override;
    std::string GetStepPrompt() const override;
    int Begin(document::CSdrDoc* doc, int commandId) override;
    int OnPoint(unsigned flags, gdi::Point mouse, CDPoint* raw, CDPoint* snapped) override;
    int OnBackStep(unsigned flags, gdi::Point mouse) override;
    int OnValueEntered() override;

protected:
    int FixedPoints() const override { return m_nStep; }
    int FirstPathStep() const override { return 0; }
    bool Finish() override;
};

class COpParallelLine : public CPathToolBase {
public:
    std::string GetToolName() const override { return "平行線"; }
    std::string GetStepCaption() const override;
    std::string GetStepPrompt() const override;
    int Begin(document::CSdrDoc* doc, int commandId) override;
    int DrawFeedback(CDrawContext* ctx) override;
    int OnPoint(unsigned flags, gdi::Point mouse, CDPoint* raw, CDPoint* snapped) override;
    int OnBackStep(unsigned flags, gdi::Point mouse) override;
    int OnValueEntered() override;

    double m_total = 10.0;  // W, mm
    double m_line = 5.0;    // w, mm

protected:
    int FixedPoints() const override { return m_nStep - 2; }
    int FirstPathStep() const override { return 2; }
    bool Finish() override;

private:
    bool RunDialog();
};

}  // namespace tw::tools
