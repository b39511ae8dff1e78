// CSelTracker: the tracker of the move-and-resize tool. While a handle is
// dragged the rectangle keeps the selection's aspect ratio and is mirrored
// in document millimetres (m_rcDoc); while it is dragged the selection
// itself (raster and entities) is shown moved and scaled to it in XOR
// through the transform preview; its frame and handles are drawn in the
// palette's red.
#pragma once

#include <memory>

#include "geometry/point.h"
#include "tools/sel_tracking.h"
#include "view/rect_tracker.h"

namespace tw::view {

class CSelTracker : public CRectTracker {
public:
    CSelTracker();
    ~CSelTracker() override;

    void DrawTrackerRect(const gdi::Rect& rect, gdi::Dc& dc) override;
    void AdjustRect(int hit, gdi::Rect* rect) override;
    // A selection without width has no aspect: every handle moves it.
    int TrackedHit(int hit) const override;
    // The frame, hatching and handles in palette colour 2.
    void Draw(gdi::Dc& dc);

    // Set by the tool when it starts.
    document::ToolView* m_pView = nullptr;
    double m_dAspect = 1.0;  // height / width of the selection's bounds
    int m_bMove = 0;         // 1 while the whole rectangle moves
    CDPoint m_ptFixed;       // the point a resize keeps in place
    CDRect m_rcStart;        // the selection's bounds when the tool started
    CDRect m_rcDoc;          // the tracked rectangle, document mm

    // The dotted pen and the brush all trackers share; they live while any
    // tracker does.
    struct SharedObjects {
        gdi::Pen dotted;
        gdi::Brush brush;
    };
    const SharedObjects& Shared() const { return *shared_; }

private:
    std::shared_ptr<SharedObjects> shared_;
};

// A tracker for the move-and-resize tool (dotted frame, handles inside,
// at first (10, 10, 101, 101)): the maker the program installs.
std::unique_ptr<tools::SelTracker> MakeToolSelTracker();

namespace sel_tracker_testing {
// How many times the shared pen and brush were made.
int SharedObjectsCreated();
}  // namespace sel_tracker_testing

}  // namespace tw::view
