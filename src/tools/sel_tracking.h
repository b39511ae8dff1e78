// The resize tracker of move and resize as its tool drives it. The tracker
// itself belongs to the view (CSelTracker), a folder above the tools: the
// program installs a maker of it here, and the tool holds it behind this
// interface. Rectangles are client pixels of the tracker's view, bounds
// document millimetres (y down).
#pragma once

#include <functional>
#include <memory>

#include "geometry/point.h"
#include "platform/gdi/types.h"
#include "tools/tool_view.h"

namespace tw::gdi {
class Dc;
}

namespace tw::tools {

class SelTracker {
public:
    // The hit codes of HitAt.
    enum Hit { kNothing = -1, kTopLeft = 0, kTopRight, kBottomRight, kBottomLeft, kTop, kRight, kBottom, kLeft, kMiddle };

    virtual ~SelTracker() = default;

    // The view the tracker is shown in and converts through.
    virtual void SetView(ToolView* view) = 0;
    // height / width of the selection when the tool began.
    virtual void SetAspect(double aspect) = 0;
    // The start bounds (before a drag) and the tracked bounds both become bounds.
    virtual void SetBounds(const CDRect& bounds) = 0;
    virtual CDRect StartBounds() const = 0;
    // The bounds the last drag proposed, the point a resize kept in place,
    // and whether the drag moved the whole rectangle.
    virtual CDRect TrackedBounds() const = 0;
    virtual CDPoint FixedPoint() const = 0;
    virtual int MoveFlag() const = 0;

    virtual void SetClientRect(const gdi::Rect& rect) = 0;
    virtual gdi::Rect ClientRect() const = 0;
    virtual int HitAt(gdi::Point client) const = 0;
    // The drag: started at a press (false on no hit), followed at each
    // move, ended at the release (true when the rectangle changed) or
    // cancelled (Esc, the right button, the tool ending).
    virtual bool DragStart(ToolView& view, gdi::Point client) = 0;
    virtual void DragTo(gdi::Point client) = 0;
    virtual bool DragEnd(gdi::Point client) = 0;
    virtual void DragCancel() = 0;
    virtual bool Dragging() const = 0;
    // The frame and handles, in dc of the tracker's view.
    virtual void DrawTracker(gdi::Dc& dc) = 0;
};

using SelTrackerMaker = std::function<std::unique_ptr<SelTracker>()>;
// Installs the maker (empty: none); the program installs the view's.
void InstallSelTrackerMaker(SelTrackerMaker maker);
// A new tracker, null while no maker is installed.
std::unique_ptr<SelTracker> MakeSelTracker();

}  // namespace tw::tools
