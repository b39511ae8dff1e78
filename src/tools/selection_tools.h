// The seven selection tools: object, crossing, rectangle, polygon, and the
// raster line, arc and circle picks. In vector mode they select entities of
// the drawing, in raster mode they pick the active layer's raster, which the
// pick action "選択時ベクタ化" vectorizes at once under undo kind 5.
#pragma once

#include <memory>
#include <vector>

#include "platform/rasterkit/rast_types.h"
#include "tools/operate.h"

struct CRasterLayer;

namespace tw::tools {

// Every selection tool takes the mouse point as it is (point kind 1) and
// keeps the base's coordinate-type option for typed points.
class CSelectionTool : public VCZOperate {
public:
    int GetPointKind() override { return 1; }

protected:
    // The press, drag or typed point as the tool uses it.
    void TakePoint(unsigned flags, gdi::Point mouse, ToolView* view);
    // The active layer when it has an image and a pick image.
    CRasterLayer* PickLayer() const;
    // Sheet mm to raster pixels.
    gPoint ToPixels(const CDPoint& mm) const;
    // The vectorize-after-pick of a raster pick that was adding; whenBegun:
    // only when its undo record opened.
    void VectorizeAfterPick(int adding, int whenBegun);
    void UpdateViews();
    // XOR drawing through a context of the tool's view (see Drawable).
    static void XorLineIn(CDrawContext* ctx, const CDPoint& a, const CDPoint& b);
    int BackStep();
    // The point typed on the command line; false (the error shown) when it
    // does not read.
    bool TypedPoint(ToolView* view, CDPoint& p);
    // Moves the mouse cursor onto a sheet point of the tool's view.
    void WarpTo(const CDPoint& p);
};

// 33451, 33457: a click picks the entity or object at the point, a drag the
// window (raster: the objects crossing it).
class COpObjectSelect : public CSelectionTool {
public:
    std::string GetToolName() const override;
    std::string GetStepCaption() const override;
    std::string GetStepPrompt() const override;
    int DrawFeedback(CDrawContext* ctx) override;
    int OnLButtonDown(unsigned flags, gdi::Point mouse, ToolView* view) override;
    int OnLButtonUp(unsigned flags, gdi::Point mouse, ToolView* view) override;
    int OnRButtonDown(unsigned flags, gdi::Point mouse, ToolView* view) override;
    int OnTrackRaw(unsigned flags, gdi::Point mouse, ToolView* view) override;
    int OnEnter(ToolView* view) override;

    CDPoint m_pt1, m_pt2;

protected:
    // The release at m_pt2: typed points come without modifier keys.
    virtual int Complete(unsigned flags, int typed);
    int Press(const CDPoint& p);
};

// 33453: as object selection along the segment from start to end.
class COpCrossSelect : public COpObjectSelect {
public:
    std::string GetToolName() const override;
    std::string GetStepCaption() const override;
    std::string GetStepPrompt() const override;
    int DrawFeedback(CDrawContext* ctx) override;
    int OnLButtonDown(unsigned flags, gdi::Point mouse, ToolView* view) override;

protected:
    int Complete(unsigned flags, int typed) override;
};

// 33458, 33459, 33462, 33463: two clicks.
class COpRectSelect : public CSelectionTool {
public:
    std::string GetToolName() const override;
    std::string GetStepCaption() const override;
    std::string GetStepPrompt() const override;
    int DrawFeedback(CDrawContext* ctx) override;
    int OnLButtonDown(unsigned flags, gdi::Point mouse, ToolView* view) override;
    int OnRButtonDown(unsigned flags, gdi::Point mouse, ToolView* view) override;
    int OnTrackRaw(unsigned flags, gdi::Point mouse, ToolView* view) override;
    int OnEnter(ToolView* view) override;

    CDPoint m_pt1, m_pt2;

private:
    int Click(unsigned flags, const CDPoint& p, int typed);
};

// 33460, 33461: the raster in (or the objects inside) a polygon.
class COpPolygonSelect : public CSelectionTool {
public:
    std::string GetToolName() const override;
    std::string GetStepCaption() const override;
    std::string GetStepPrompt() const override;
    int DrawFeedback(CDrawContext* ctx) override;
    int OnLButtonDown(unsigned flags, gdi::Point mouse, ToolView* view) override;
    int OnRButtonDown(unsigned flags, gdi::Point mouse, ToolView* view) override;
    int OnTrackRaw(unsigned flags, gdi::Point mouse, ToolView* view) override;
    int OnEnter(ToolView* view) override;
    void Execute(unsigned flags) override;

    std::vector<CDPoint> m_vertices;
    CDPoint m_ptCur;

private:
    // typed: the point came from the command line, so the pick adds.
    int Click(unsigned flags, const CDPoint& p, int typed);
    void Close(unsigned flags, int typed);
    void Pick(unsigned flags, std::vector<CDPoint> polygon, int typed);
};

// 33454: the raster line between two points.
class COpLineSelect : public CSelectionTool {
public:
    std::string GetToolName() const override;
    std::string GetStepCaption() const override;
    std::string GetStepPrompt() const override;
    int DrawFeedback(CDrawContext* ctx) override;
    int OnLButtonDown(unsigned flags, gdi::Point mouse, ToolView* view) override;
    int OnRButtonDown(unsigned flags, gdi::Point mouse, ToolView* view) override;
    int OnTrackRaw(unsigned flags, gdi::Point mouse, ToolView* view) override;
    int OnEnter(ToolView* view) override;

    CDPoint m_pt1, m_pt2;

private:
    int Click(unsigned flags, const CDPoint& p, int typed);
};

// 33455: the raster arc from start to end through a third point.
class COpArcSelect : public CSelectionTool {
public:
    std::string GetToolName() const override;
    std::string GetStepCaption() const override;
    std::string GetStepPrompt() const override;
    int DrawFeedback(CDrawContext* ctx) override;
    int OnLButtonDown(unsigned flags, gdi::Point mouse, ToolView* view) override;
    int OnRButtonDown(unsigned flags, gdi::Point mouse, ToolView* view) override;
    int OnTrackRaw(unsigned flags, gdi::Point mouse, ToolView* view) override;
    int OnEnter(ToolView* view) override;

    CDPoint m_pt[3];
    CDPoint m_centre;
    double m_radius = 0.0;

private:
    int Click(unsigned flags, const CDPoint& p, int typed);
};

// 33456: the raster circle on a diameter.
class COpCircleSelect : public CSelectionTool {
public:
    std::string GetToolName() const override;
    std::string GetStepCaption() const override;
    std::string GetStepPrompt() const override;
    int DrawFeedback(CDrawContext* ctx) override;
    int OnLButtonDown(unsigned flags, gdi::Point mouse, ToolView* view) override;
    int OnRButtonDown(unsigned flags, gdi::Point mouse, ToolView* view) override;
    int OnTrackRaw(unsigned flags, gdi::Point mouse, ToolView* view) override;
    int OnEnter(ToolView* view) override;

    CDPoint m_pt1, m_pt2;

private:
    int Click(unsigned flags, const CDPoint& p, int typed);
};

}  // namespace tw::tools
