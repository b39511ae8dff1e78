// The coordinate tool: it takes the values of the coordinate management
// from the drawing (a measured scale, the survey origin, the survey axes by
// three points) and reopens the coordinate dialog with them, and it runs the
// grid correction, whose measured grid intersections warp the active layer
// onto their ideal places.
#pragma once

#include <vector>

#include "document/sdr_doc.h"
#include "tools/operate.h"
#include "tools/tool_factory.h"

namespace tw::tools {

inline constexpr int kCmdGridCorrection = 33765;

// The coordinate dialog's record as the tool reads and writes it.
struct CoordParams {
    int scaleDen = 1;
    int scaleNum = 1;
    int unit = 0;
    int originX = 0, originY = 0;
    CDPoint surveyOrigin;  // sheet mm
    double axisAngle = 0;  // radians
    int yAxisSide = 0;
    static CoordParams FromWords(const CoordValues& v);
    CoordValues ToWords() const;
};

// Counts its points from step 1. Kind 1: the scale settings' dialog, 2: the
// grid correction, 3: the grid command's coordinate dialog. Mode 0 grid
// points, 1 measure, 2 pick, 3 three points.
class COpCoord : public VCZOperate {
public:
    COpCoord(int kind, int mode, const CoordValues& values);
    std::string GetToolName() const override;
    std::string GetStepCaption() const override;
    std::string GetStepPrompt() const override;
    int Begin(document::CSdrDoc* doc, int commandId) override;
    void End() override;
    int DrawFeedback(CDrawContext* ctx) override;
    int OnPoint(unsigned flags, gdi::Point mouse, CDPoint* raw, CDPoint* snapped) override;
    int OnBackStep(unsigned flags, gdi::Point mouse) override;
    int OnTrack(unsigned flags, gdi::Point mouse, CDPoint* raw, CDPoint* snapped) override;
    int OnValueEntered() override;

    CDPoint m_pt1, m_pt2, m_pt3, m_pt4;
    int m_nMode;
    int m_nKind;
    // The grid correction: copies of the chosen grid points, the next to place.
    std::vector<document::CGridPoint> m_grid;
    int m_nNext = 0;
    int m_bGridRunning = 0;
    CoordParams m_params;

    // The view's zoom kept between grid points (one for the program).
    static double s_dRememberedZoom;

private:
    void MeasureEnd(const CDPoint& p);
    void ThreePointEnd();
    void PickOrigin(const CDPoint& p);
    // The coordinate dialog and what its answer asks; afterMeasure: the
    // tool ends without repainting.
    void ReturnToDialog(bool afterMeasure = false);
    void EndTool(bool repaint);
    // The interval and point-list dialogs; true when a grid correction runs.
    bool GridDialogs();
    void LoadGridPoints();
    void StoreGridPoints();
    void ZoomToPoint(int index, bool remember);
    void PlaceGridPoint(const CDPoint& p);
    void GridListAgain();
    void ApplyGridCorrection();
    // Makes the grid correction run from its first point.
    void StartGrid();
    ToolView* ActiveView() const;
    void RepaintAll();
};

// Enters COpCoord as the manager's coordinate tool.
void RegisterCoordToolClass();

}  // namespace tw::tools
