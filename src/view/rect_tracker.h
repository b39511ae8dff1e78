// CRectTracker: a rectangle with eight resize handles that the user drags in
// a view. Tracking draws an XOR frame into the view's back buffer through its
// client DC, erasing the previous one at each step, and leaves the buffer as
// it found it when the drag ends or is cancelled. Rectangles are client
// pixels of the view's drawing area.
#pragma once

#include "document/tool_view.h"
#include "platform/gdi/types.h"

class QWidget;

namespace tw::view {

class CRectTracker {
public:
    // Styles.
    enum Style {
        solidLine = 1,
        dottedLine = 2,
        hatchedBorder = 4,
        resizeInside = 8,
        resizeOutside = 16,
        hatchInside = 32,
    };
    // Hit codes: the four corners, the four edges, the inside.
    enum Hit {
        hitNothing = -1,
        hitTopLeft = 0,
        hitTopRight = 1,
        hitBottomRight = 2,
        hitBottomLeft = 3,
        hitTop = 4,
        hitRight = 5,
        hitBottom = 6,
        hitLeft = 7,
        hitMiddle = 8,
    };

    CRectTracker();
    CRectTracker(const gdi::Rect& rect, unsigned style);
    virtual ~CRectTracker() = default;
    CRectTracker(const CRectTracker&) = delete;
    CRectTracker& operator=(const CRectTracker&) = delete;

    gdi::Rect m_rect;
    unsigned m_nStyle = 0;
    gdi::Size m_sizeMin;
    int m_nHandleSize = 6;
    int m_bAllowInvert = 0;
    // Set while a drag erases the frame it drew last; both at its final erase.
    int m_bErase = 0;
    int m_bFinalErase = 0;
    gdi::Rect m_rectLast;
    gdi::Size m_sizeLast;

    // The overridable steps, in their documented order. DrawTrackerRect
    // draws (or, in the erase state, only notes) the frame in dc, a client
    // DC of the view in logical units.
    virtual void DrawTrackerRect(const gdi::Rect& rect, gdi::Dc& dc);
    // Called after each move with the new rectangle in *rect; the base keeps
    // the minimum size.
    virtual void AdjustRect(int hit, gdi::Rect* rect);
    virtual void OnChangedRect(const gdi::Rect& old) { (void)old; }
    // Bits 0-7: the handles of hit codes 0-7 that are shown.
    virtual unsigned GetHandleMask() const;
    virtual int GetHandleSize(const gdi::Rect* rect = nullptr) const;
    // The hit code a drag started on acts as (a tracker that can only move
    // answers hitMiddle).
    virtual int TrackedHit(int hit) const { return hit; }

    // The hit code of a client point.
    int HitTest(gdi::Point p) const;
    // The handle's rectangle (hit codes 0-7).
    gdi::Rect GetHandleRect(int hit) const;
    // m_rect grown by the handles drawn outside it.
    gdi::Rect GetTrueRect() const;

    // The drag, step by step: TrackStart at the button press (false on no
    // hit), TrackTo at each move and at the release (final), TrackCancel on
    // Esc or the right button. TrackTo with final and TrackCancel answer
    // whether the rectangle changed.
    bool TrackStart(document::ToolView& view, gdi::Point p);
    void TrackTo(gdi::Point p, bool final);
    bool TrackFinish(gdi::Point p) { TrackTo(p, true); return End(); }
    bool TrackCancel();
    bool IsTracking() const { return view_ != nullptr; }
    // The whole drag with the button held from p: the events of widget (the
    // view's drawing area) run here until the button goes up, Esc is pressed
    // or the right button goes down. True when the rectangle changed.
    bool Track(QWidget* widget, document::ToolView& view, gdi::Point p, int allowInvert = 0);

protected:
    // Frames rect with an XOR halftone border of thickness size and erases
    // the frame of last (thickness lastSize), in client units.
    static void DrawDragRect(gdi::Dc& dc, const gdi::Rect& rect, gdi::Size size, const gdi::Rect& last,
                             gdi::Size lastSize);

private:
    bool End();

    document::ToolView* view_ = nullptr;
    int hit_ = hitNothing;
    gdi::Rect saved_;
    int dx_ = 0, dy_ = 0;  // from the mouse to the edges it moves
    int width_ = 0, height_ = 0;
    bool moved_ = false;
};

}  // namespace tw::view
