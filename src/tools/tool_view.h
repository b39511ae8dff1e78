// What a tool needs of the view that sent it an event: a device context on
// the view's back buffer (tool feedback is drawn there at any time and then
// shown), the mapping between client points and the sheet, the keys held
// and the cursor. The view implements it; tests use a fake.
#pragma once

#include "document/doc_services.h"
#include "entities/draw_context.h"
#include "geometry/point.h"
#include "platform/gdi/types.h"

namespace tw::gdi {
class Dc;
}

namespace tw::document {
class CSdrDoc;
}

namespace tw::tools {

// Key-state bits of the mouse events (MK_* of the documented flag words).
inline constexpr unsigned MK_LBUTTON = 0x1;
inline constexpr unsigned MK_RBUTTON = 0x2;
inline constexpr unsigned MK_SHIFT = 0x4;
inline constexpr unsigned MK_CONTROL = 0x8;
inline constexpr unsigned MK_MBUTTON = 0x10;

class ToolView {
public:
    virtual ~ToolView() = default;

    virtual document::CSdrDoc* GetDocument() const = 0;

    // A device context on the back buffer, prepared as the paint prepares
    // its own (logical units of the scrolled sheet); null while the view has
    // no buffer. Every context got is handed back to ReleaseClientDC, which
    // shows what was drawn.
    virtual gdi::Dc* GetClientDC() = 0;
    virtual void ReleaseClientDC(gdi::Dc* dc) = 0;
    // Fills ctx for drawing on dc as the paint fills its own (view, scales,
    // sheet rectangle, layer flags); ctx.m_pDC becomes dc.
    virtual void SetupDrawContext(CDrawContext& ctx, gdi::Dc& dc) = 0;

    // Client pixels to sheet millimetres (y down) and back.
    virtual CDPoint ClientToDoc(const gdi::Point& client) const = 0;
    virtual gdi::Point DocToClient(const CDPoint& doc) const = 0;
    // Device pixels per millimetre of the sheet, horizontally.
    virtual double GetScaleX() const = 0;

    // MK_SHIFT and MK_CONTROL as the keyboard holds them now.
    virtual unsigned GetKeyState() const = 0;
    // The cursor shown over the view; a cursor of kind kNone changes nothing.
    virtual void SetCursor(const document::ToolCursor& cursor) = 0;

    // Zooms so that the rectangle of corners p1 (top left) and p2 fills the
    // window; a refused zoom leaves the view as it was (message 50200).
    virtual void ZoomToRect(const CDPoint& p1, const CDPoint& p2) {
        (void)p1;
        (void)p2;
    }
    // A client point as a point of the screen (where a pop-up menu opens).
    virtual gdi::Point ClientToScreen(const gdi::Point& client) const { return client; }
};

// A client device context of a view for one scope; empty without a view or
// while the view has no buffer.
class ClientDC {
public:
    explicit ClientDC(ToolView* view) : view_(view), dc_(view ? view->GetClientDC() : nullptr) {}
    ~ClientDC() {
        if (dc_) view_->ReleaseClientDC(dc_);
    }
    ClientDC(const ClientDC&) = delete;
    ClientDC& operator=(const ClientDC&) = delete;
    gdi::Dc* get() const { return dc_; }
    explicit operator bool() const { return dc_ != nullptr; }

private:
    ToolView* view_;
    gdi::Dc* dc_;
};

}  // namespace tw::tools
