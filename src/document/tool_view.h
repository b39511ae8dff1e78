// What a tool asks of the view of a mouse or key event: the document, the
// draw context and the conversions between client pixels, logical units,
// document millimetres and raster dots, a device context on the view's back
// buffer (the client DC, where tool feedback is drawn at any time and then
// shown), the zoom operations, the keys held and the mouse cursor. The
// tool manager's events and the tools' handlers carry the same object. The
// GUI's view (CSdrView) implements it; tool tests use a fake.
//
// Client points are pixels of the view's drawing area, y down. A logical
// point is the client point plus the scroll position.
#pragma once

#include <functional>
#include <memory>

#include "document/doc_services.h"
#include "entities/draw_context.h"
#include "geometry/point.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/dib.h"
#include "platform/gdi/types.h"

namespace tw::document {

class CSdrDoc;

// Key-state bits of a mouse event. Tools test MK_SHIFT and MK_CONTROL; the
// button bits say which buttons are down (the pressed one included).
inline constexpr unsigned MK_LBUTTON = 0x1;
inline constexpr unsigned MK_RBUTTON = 0x2;
inline constexpr unsigned MK_SHIFT = 0x4;
inline constexpr unsigned MK_CONTROL = 0x8;
inline constexpr unsigned MK_MBUTTON = 0x10;

// The hit-test code of a cursor query over the drawing area.
inline constexpr int HTCLIENT = 1;

// A device context on a view's back buffer, prepared as the view's own
// (viewport origin at minus the scroll position). What is drawn through it
// reaches the screen when the object goes. Empty when the view cannot draw.
class ClientDc {
public:
    ClientDc() = default;
    ClientDc(std::unique_ptr<gdi::Dc> dc, std::function<void()> release)
        : dc_(std::move(dc)), release_(std::move(release)) {}
    ~ClientDc() { Release(); }
    ClientDc(ClientDc&& other) noexcept : dc_(std::move(other.dc_)), release_(std::move(other.release_)) {
        other.release_ = nullptr;
    }
    ClientDc& operator=(ClientDc&& other) noexcept {
        if (this != &other) {
            Release();
            dc_ = std::move(other.dc_);
            release_ = std::move(other.release_);
            other.release_ = nullptr;
        }
        return *this;
    }
    ClientDc(const ClientDc&) = delete;
    ClientDc& operator=(const ClientDc&) = delete;

    gdi::Dc* get() const { return dc_.get(); }
    gdi::Dc& operator*() const { return *dc_; }
    gdi::Dc* operator->() const { return dc_.get(); }
    explicit operator bool() const { return dc_ != nullptr; }

    // Ends the drawing now (the destructor does it otherwise).
    void Release() {
        dc_.reset();
        if (release_) {
            auto release = std::move(release_);
            release_ = nullptr;
            release();
        }
    }

private:
    std::unique_ptr<gdi::Dc> dc_;
    std::function<void()> release_;
};

class ToolView {
public:
    virtual ~ToolView() = default;

    virtual CSdrDoc* GetDocument() const = 0;

    // The view's draw context as its last set-up left it (scales, sheet
    // rectangle, dots per device unit); every conversion below reads it.
    virtual const CDrawContext& GetDrawContext() const = 0;
    // Fills ctx for a device context of this view (null: none) at the
    // current zoom; the view's own context is refreshed by its paints and
    // zooms.
    virtual void SetupDrawContext(gdi::Dc* dc, CDrawContext& ctx) = 0;
    virtual ClientDc GetClientDc() = 0;

    // Conversions (document: mm, y down; logical: client + scroll position).
    virtual void DocToLogical(const CDPoint& in, gdi::Point& out) const = 0;
    virtual void DocToLogicalPoints(int count, const CDPoint* in, gdi::Point* out) const = 0;
    virtual void LogicalToDoc(int x, int y, CDPoint& out) const = 0;
    virtual void LogicalToDots(int x, int y, CDPoint& out) const = 0;
    virtual void DeviceToLogical(const gdi::Point& in, gdi::Point& out) const = 0;
    virtual void LogicalToDevice(const gdi::Point& in, gdi::Point& out) const = 0;
    virtual void DocToClient(const CDPoint& in, gdi::Point& out) const = 0;
    virtual void ClientToDoc(const gdi::Point& in, CDPoint& out) const = 0;
    virtual void ClientToDots(const gdi::Point& in, CDPoint& out) const = 0;
    virtual void ClientToLogicalRect(gdi::Rect& rect) const = 0;
    virtual void DocToClientRect(const CDRect& in, gdi::Rect& out) const = 0;
    // Document length to device pixels: truncate(length * scale + 0.5).
    virtual void LengthToPixels(double length, int& out) const = 0;
    virtual void LogicalToDocLength(int n, double& out) const = 0;
    // Client point to screen point (for pop-up menus).
    virtual gdi::Point ClientToScreen(const gdi::Point& client) const = 0;

    // Zoom: ZoomToRect fills the window with the rectangle of corners p1
    // (top left) and p2; CenterOnRect scrolls its centre to the middle;
    // SaveRestoreZoom(0) keeps zoom and centre, (1) puts them back.
    virtual double GetZoom() const = 0;
    virtual void ZoomToRect(const CDPoint& p1, const CDPoint& p2) = 0;
    virtual void CenterOnRect(const CDPoint& p1, const CDPoint& p2) = 0;
    virtual void SaveRestoreZoom(int restore) = 0;
    // Scrolls by 32 pixels when the client point is within 8 pixels of an
    // edge; then the point follows its document point and the cursor moves
    // there. 1 when it scrolled.
    virtual int AutoScroll(gdi::Point& client) = 0;

    // The cursor. While the clip is set, the points the view hands to tools
    // stay inside the visible part of the sheet; the caller releases it.
    virtual void ClipCursorToSheet() = 0;
    virtual void ReleaseCursorClip() = 0;
    // Moves the mouse cursor onto the client point (x, y) and drops the one
    // move event that causes; the screen point into screen when not null.
    virtual void WarpCursor(int x, int y, gdi::Point* screen) = 0;
    // The Alt key is down now.
    virtual bool IsAltKeyDown() const = 0;
    // MK_SHIFT and MK_CONTROL as the keyboard holds them now.
    virtual unsigned GetKeyState() const = 0;
    // The cursor shown over the view; a cursor of kind kNone changes nothing.
    virtual void SetCursor(const ToolCursor& cursor) = 0;
    // A 32-bit copy of what the client area shows in area (client pixels;
    // the parts outside the client area white); empty where there is no screen.
    virtual gdi::Dib CopyClientArea(const gdi::Rect& area) {
        (void)area;
        return {};
    }
};

}  // namespace tw::document
