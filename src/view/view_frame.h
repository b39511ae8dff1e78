// What a view asks of the windows around it: the child frame that places
// itself for a new drawing, and the document's raster pick of the visible
// area, which comes with the document's commands. The main frame hands the
// wheel on through ViewWheelTarget.
#pragma once

#include <QPoint>
#include <functional>

#include "geometry/point.h"

namespace tw::document {
class CSdrDoc;
}

namespace tw::view {

// A view that scrolls by the wheel the frame hands on (flags as MK_* bits).
class ViewWheelTarget {
public:
    virtual ~ViewWheelTarget() = default;
    virtual bool OnMouseWheel(unsigned flags, int delta, const QPoint& screenPoint) = 0;
};

// The frame a view sits in.
class ViewFrame {
public:
    virtual ~ViewFrame() = default;
    // Places the frame of a new or opened drawing (show command 0, 1 or 3).
    virtual void PlaceNewWindow(int showCommand) = 0;
};

struct ViewHooks {
    // The document picks the raster inside two corners in dots (command
    // 33480). Default: the document's SelectRasterInRect.
    std::function<void(document::CSdrDoc& doc, const CDPoint& first, const CDPoint& second)> selectRasterInRect;
    // The fit-to-page flag of printing (1 fit, 0 real size). Default: 1.
    std::function<int()> fitToPage;
};

ViewHooks& GetViewHooks();
// The defaults back (tests).
void ResetViewHooks();

}  // namespace tw::view
