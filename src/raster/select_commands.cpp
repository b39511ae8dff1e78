// Selection commands: opening, steering and ending a pick phase, the pick
// steps with their undo and redo, the previous selection, "pick
// everything" and the speckle filter.
//
// A pick step moves pixels from the first slot (source) into the second
// (destination). Afterwards work image A holds what left the source and B
// what the destination gained, which is all REDIT_UNPICK needs.
#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "raster/command_handlers.h"
#include "raster/pick/rast_select.h"
#include "raster/pick_phase.h"
#include "raster/rasterize_commands.h"

using namespace tw::raster;

namespace {

bool IsPickStep(std::uint32_t c) {
    switch (c) {
        case REDIT_WINDOW: case REDIT_POLYGON: case REDIT_LINE: case REDIT_ARC: case REDIT_CIRCLE:
        case REDIT_OBJECT: case REDIT_PLINE: case REDIT_VIEW: case REDIT_POINT: case REDIT_CROSSING:
        case REDIT_PCROSSING: case REDIT_INSIDE: case REDIT_PINSIDE: case REDIT_TEXTLINE: case REDIT_TEXTWINDOW:
        case REDIT_PICK_SEGMENT: case REDIT_POLYGON_ISLANDS:
            return true;
        default:
            return false;
    }
}

RastGC* BlackGC() {
    EngineState& e = Engine();
    if (!e.gc) e.gc = rastAllocGC();
    if (e.gc) rastSetGCColor(e.gc, 1);
    return e.gc;
}

int Round(double v) { return static_cast<int>(std::floor(v + 0.5)); }

bool FillWindow(TPicture* image, const gExtents& w) {
    return FillRectangleTPicture(image, Round(w.xmin), Round(w.ymin), Round(w.xmax), Round(w.ymax), 1) != 0;
}

struct Slots {
    TPicture* src;
    TPicture* dst;
    TPicture* a;
    TPicture* b;
};

Slots CurrentSlots() {
    EngineState& e = Engine();
    return {e.images[0], e.images[1], e.workA(), e.workB()};
}

// The destination gains B; ok carries the failures of the steps before.
int MergeIntoDestination(const Slots& s, bool ok) {
    PackWhiteTPicture(s.b);
    if (!rastOrImage(s.dst, s.b, 0)) {
        rastOrImage(s.dst, s.b, 1);
        return REDIT_ERR_MEMORY;
    }
    return ok ? REDIT_OK : REDIT_ERR_MEMORY;
}

// B gains A less what the destination already holds; the destination gains B.
int CompleteWithA(const Slots& s) {
    return MergeIntoDestination(s, rastOrImage(s.b, s.a, 0) && rastAndNotImage(s.b, s.dst, 0));
}

// ---- Window and polygon picks (B holds the filled shape on entry).

int PickFilledShape(const Slots& s) {
    EngineState& e = Engine();
    rastClearImage(s.a);
    if (!rastOrImage(s.a, s.b, 0) || !rastAndImage(s.a, s.src, 0)) {
        rastClearImage(s.a);
        rastClearImage(s.b);
        return REDIT_ERR_MEMORY;
    }
    rastAndNotImage(s.src, s.b, 1);
    rastClearImage(s.b);
    if (!rastOrImage(s.b, s.a, 0)) {
        rastClearImage(s.b);
        rastOrImage(s.dst, s.a, 1);
        return REDIT_ERR_MEMORY;
    }
    if (e.speckleOn && e.speckleMode == 0) return REDIT_OK;
    return MergeIntoDestination(s, rastAndNotImage(s.b, s.dst, 0));
}

// Speckles (mode 1) or holes (mode 0) found in A; the rest of the pick.
int FinishSpeckles(const Slots& s) {
    EngineState& e = Engine();
    bool ok = rastAndNotImage(s.a, s.dst, 0) && rastOrImage(s.b, s.a, 0);
    if (ok && e.speckleMode == 1) {
        ok = rastAndNotImage(s.src, s.a, 0);
        PackWhiteTPicture(s.src);
    }
    if (ok && rastOrImage(s.dst, s.b, 0)) return REDIT_OK;
    rastOrImage(s.dst, s.b, 1);
    if (e.speckleMode == 1) rastAndNotImage(s.src, s.a, 1);
    return REDIT_ERR_MEMORY;
}

int FindSpeckles(const Slots& s, gExtents window) {
    EngineState& e = Engine();
    ClampWindow(&window, s.src);
    RastGC* gc = BlackGC();
    if (gc) rastSetGCColor(gc, e.speckleMode == 1 ? 1 : 0);
    double size = std::max(e.speckleHeight, e.speckleWidth);
    int found = rastSelectSpeckles(s.src, s.a, &window, gc, size);
    if (gc) rastSetGCColor(gc, 1);
    if (!found) {
        if (rastErrorNumber == RAST_ERR_NO_MEMORY) {
            rastClearImage(s.a);
            return REDIT_ERR_MEMORY;
        }
        return REDIT_ERR_EMPTY;
    }
    return REDIT_OK;
}

int PickWindow(const Slots& s, gExtents window) {
    EngineState& e = Engine();
    if (e.speckleOn && e.pickMode == kModeAdd) {
        int r = FindSpeckles(s, window);
        return r != REDIT_OK ? r : FinishSpeckles(s);
    }
    ClampWindow(&window, s.src);
    BlackGC();
    if (!FillWindow(s.b, window)) {
        rastClearImage(s.a);
        rastClearImage(s.b);
        return REDIT_ERR_MEMORY;
    }
    return PickFilledShape(s);
}

gExtents VertexBox(const gPgon& polygon) {
    double xmin = 2147483647.0, ymin = 2147483647.0, xmax = 0, ymax = 0;
    int n = polygon.count & 0xFFFF;
    for (int i = 0; i < n && polygon.points; ++i) {
        xmin = std::min(xmin, polygon.points[i].x);
        ymin = std::min(ymin, polygon.points[i].y);
        xmax = std::max(xmax, polygon.points[i].x);
        ymax = std::max(ymax, polygon.points[i].y);
    }
    return {xmin, ymin, xmax, ymax};
}

int PickPolygon(const Slots& s, const gPgon* polygon) {
    EngineState& e = Engine();
    RastGC* gc = BlackGC();
    if (e.speckleOn && e.pickMode == kModeAdd) {
        int r = FindSpeckles(s, VertexBox(*polygon));
        if (r != REDIT_OK) return r;
        if (!rastDrawFilledPolygon(s.b, polygon, gc)) {
            int code = MemoryOr(REDIT_ERR_EMPTY);
            rastClearImage(s.a);
            rastClearImage(s.b);
            return code;
        }
        PackTPicture(s.b);
        rastAndImage(s.a, s.b, 1);
        rastClearImage(s.b);
        return FinishSpeckles(s);
    }
    if (!rastDrawFilledPolygon(s.b, polygon, gc)) {
        if (rastErrorNumber == RAST_ERR_NO_MEMORY) {
            rastClearImage(s.b);
            return REDIT_ERR_MEMORY;
        }
        return REDIT_OK;
    }
    PackTPicture(s.b);
    return PickFilledShape(s);
}

// ---- Object, segment and polyline picks.

int AfterEntry(const Slots& s) {
    if (!rastAndNotImage(s.src, s.a, 0)) {
        rastOrImage(s.src, s.a, 1);
        return REDIT_ERR_MEMORY;
    }
    PackWhiteTPicture(s.src);
    return CompleteWithA(s);
}

int PickObject(const Slots& s, const gPoint* point, gExtents search) {
    RastGC* gc = BlackGC();
    ClampWindow(&search, s.src);
    if (!rastSelectObject(s.src, s.a, point, &search, gc)) {
        if (rastErrorNumber == RAST_ERR_NO_MEMORY) {
            rastClearImage(s.a);
            return REDIT_ERR_MEMORY;
        }
        return REDIT_ERR_EMPTY;
    }
    return AfterEntry(s);
}

int PickSegment(const Slots& s, const gPoint* point, gExtents search) {
    ClampWindow(&search, s.src);
    if (!rastSelectSegment(s.src, s.a, point, &search)) {
        if (rastErrorNumber == RAST_ERR_NO_MEMORY) {
            rastClearImage(s.a);
            return REDIT_ERR_MEMORY;
        }
        return REDIT_ERR_EMPTY;
    }
    return AfterEntry(s);
}

int PickPolyline(const Slots& s, const gPline* pline, gExtents search) {
    RastGC* gc = BlackGC();
    ClampWindow(&search, s.src);
    if (!rastSelectObjectPolyLines(s.src, s.a, pline, &search, gc) && rastErrorNumber == RAST_ERR_NO_MEMORY)
        return REDIT_ERR_MEMORY;
    return CompleteWithA(s);
}

// ---- Crossing and inside picks.

int PickByOutline(const Slots& s, const gPoint* points, int count, gExtents box, gExtents search, bool inside) {
    RastGC* gc = BlackGC();
    ClampWindow(&box, s.src);
    ClampWindow(&search, s.src);
    gPline outline{box, count, 0, 0, const_cast<gPoint*>(points)};
    gExtents area = inside ? box : search;
    if (!rastSelectObjectPolyLines(s.src, s.a, &outline, &area, gc) && rastErrorNumber == RAST_ERR_NO_MEMORY)
        return REDIT_ERR_MEMORY;
    gPgon shape{box, count, 0, 0, const_cast<gPoint*>(points)};
    if (!rastDrawFilledPolygon(s.b, &shape, gc) || !rastAndImage(s.b, s.src, 0)) {
        rastOrImage(s.src, s.a, 1);
        rastClearImage(s.b);
        return REDIT_ERR_MEMORY;
    }
    if (!rastAndNotImage(s.src, s.b, 0)) {
        rastOrImage(s.src, s.b, 1);
        rastOrImage(s.src, s.a, 1);
        return REDIT_ERR_MEMORY;
    }
    PackWhiteTPicture(s.src);
    bool ok;
    if (inside) {
        // Objects crossing the outline stay where they were.
        rastOrImage(s.src, s.a, 1);
        ok = rastOrImage(s.a, s.b, 0);
    } else {
        rastOrImage(s.a, s.b, 1);
        ok = rastOrImage(s.b, s.a, 0);
    }
    return MergeIntoDestination(s, rastAndNotImage(s.b, s.dst, 0) && ok);
}

int PickWindowObjects(const Slots& s, const gExtents* w, gExtents search, bool inside) {
    gExtents box = *w;
    ClampWindow(&box, s.src);
    gPoint corners[5] = {{box.xmin, box.ymin}, {box.xmax, box.ymin}, {box.xmax, box.ymax}, {box.xmin, box.ymax},
                         {box.xmin, box.ymin}};
    return PickByOutline(s, corners, 5, box, search, inside);
}

int PickPolygonObjects(const Slots& s, const gPgon* polygon, gExtents search, bool inside) {
    return PickByOutline(s, polygon->points, polygon->count & 0xFFFF, VertexBox(*polygon), search, inside);
}

// ---- Line, circle and arc picks.

// Five screen pixels in image pixels, 1 to 20, at most a quarter of the
// shape's size; 0 without a canvas.
int SearchTolerance(double size) {
    const reditZoom& z = Engine().zoom;
    if (z.canvasColumns == 0) return 0;
    double v = std::trunc((z.viewport.xmax - z.viewport.xmin) * 5 / z.canvasColumns);
    int t = !(v > 0) ? 1 : v > 20 ? 20 : static_cast<int>(v);
    if (4.0 * t > size) t = static_cast<int>(std::trunc(size / 4));
    return t;
}

enum class Shape { Line, Circle, Arc };

int PickShape(const Slots& s, Shape kind, void* record) {
    EngineState& e = Engine();
    double width = 0;
    int found = 0;
    std::int32_t* widthField = nullptr;
    if (kind == Shape::Line) {
        auto* r = static_cast<reditLinePick*>(record);
        double len = std::hypot(r->source.x2 - r->source.x1, r->source.y2 - r->source.y1);
        gLine fitted{};
        found = rastSelectLine(s.src, s.a, &r->source, 0, 0, SearchTolerance(len), &fitted, &width);
        if (found) r->fitted = fitted;
        widthField = &r->width;
    } else if (kind == Shape::Circle) {
        auto* r = static_cast<reditCirclePick*>(record);
        gCirc fitted{};
        found = rastSelectCircle(s.src, s.a, &r->source, 0, SearchTolerance(r->source.radius), &fitted, &width);
        if (found) r->fitted = fitted;
        widthField = &r->width;
    } else {
        auto* r = static_cast<reditArcPick*>(record);
        gArc fitted{};
        found = rastSelectArc(s.src, s.a, &r->source, 0, 0, SearchTolerance(r->source.radius), &fitted, &width);
        if (found) r->fitted = fitted;
        widthField = &r->width;
    }
    if (!found) {
        if (rastErrorNumber == RAST_ERR_NO_MEMORY) {
            rastClearImage(s.a);
            return REDIT_ERR_MEMORY;
        }
        return REDIT_ERR_EMPTY;
    }
    *widthField = static_cast<std::int32_t>(width);
    if (e.entityPick) {
        if (!rastAndImage(s.a, s.src, 0) || !rastAndNotImage(s.src, s.a, 0)) {
            rastClearImage(s.a);
            return REDIT_ERR_MEMORY;
        }
        if (e.showEntity) DrawImage(2, e.highlight);
        return REDIT_OK;
    }
    // The destination takes the fitted band as far as it is black; the source
    // loses only what the entry found, so lines crossing the band stay whole.
    RastGC* gc = BlackGC();
    if (gc) rastSetGCLineWidth(gc, width);
    bool drawn = false;
    if (kind == Shape::Line)
        drawn = rastLine(s.b, &static_cast<reditLinePick*>(record)->fitted, gc);
    else if (kind == Shape::Circle)
        drawn = rastDrawCircle(s.b, &static_cast<reditCirclePick*>(record)->fitted, gc);
    else
        drawn = rastDrawArc(s.b, &static_cast<reditArcPick*>(record)->fitted, gc);
    if (gc) rastSetGCLineWidth(gc, 1);
    bool ok = rastAndImage(s.a, s.src, 0) && drawn && rastOrImage(s.b, s.a, 0) && rastAndImage(s.b, s.src, 0) &&
              rastAndNotImage(s.b, s.dst, 0);
    if (!ok) {
        rastClearImage(s.a);
        rastClearImage(s.b);
        return REDIT_ERR_MEMORY;
    }
    if (!rastOrImage(s.dst, s.b, 0) || !rastAndNotImage(s.src, s.a, 0)) {
        rastOrImage(s.dst, s.b, 1);
        rastAndNotImage(s.src, s.a, 1);
        return REDIT_ERR_MEMORY;
    }
    return REDIT_OK;
}

// ---- The common frame of a pick step.

int RunStep(std::uint32_t command, void* handle, const gExtents& search) {
    Slots s = CurrentSlots();
    switch (command) {
        case REDIT_WINDOW:
            return PickWindow(s, *static_cast<gExtents*>(handle));
        case REDIT_VIEW:
            return PickWindow(s, search);
        case REDIT_POLYGON:
        case REDIT_POLYGON_ISLANDS:
            return PickPolygon(s, static_cast<gPgon*>(handle));
        case REDIT_OBJECT:
            return PickObject(s, static_cast<gPoint*>(handle), search);
        case REDIT_POINT:
        case REDIT_PICK_SEGMENT:
            return PickSegment(s, &static_cast<reditPointPick*>(handle)->source, search);
        case REDIT_PLINE:
            return PickPolyline(s, &static_cast<reditPlinePick*>(handle)->source, search);
        case REDIT_CROSSING:
            return PickWindowObjects(s, static_cast<gExtents*>(handle), search, false);
        case REDIT_INSIDE:
            return PickWindowObjects(s, static_cast<gExtents*>(handle), search, true);
        case REDIT_PCROSSING:
            return PickPolygonObjects(s, static_cast<gPgon*>(handle), search, false);
        case REDIT_PINSIDE:
            return PickPolygonObjects(s, static_cast<gPgon*>(handle), search, true);
        case REDIT_LINE:
            return PickShape(s, Shape::Line, handle);
        case REDIT_CIRCLE:
            return PickShape(s, Shape::Circle, handle);
        case REDIT_ARC:
            return PickShape(s, Shape::Arc, handle);
        case REDIT_TEXTWINDOW:
            return PickTextWindow(static_cast<reditTextWindow*>(handle), search);
        case REDIT_TEXTLINE:
            return PickTextLine(static_cast<reditTextLine*>(handle), search);
        default:
            return REDIT_OK;
    }
}

// The slot the last step showed: what left the source or what the
// destination gained, as the phase displays picked pixels.
int ShownSlot(int mode) {
    EngineState& e = Engine();
    if (e.speckleOn) return 2;
    bool a = (e.cutPhase && mode == kModeAdd) || (!e.cutPhase && mode == kModeRemove);
    return a ? 2 : 3;
}

int PickColour() {
    SetPickColour();
    return Engine().drawColour;
}

// The dispatcher's bookkeeping of a successful step. The previous
// selection keeps whole previous: undoing it reads the flag.
void CountStep(std::uint32_t command) {
    EngineState& e = Engine();
    if (command != REDIT_PREVIOUS) e.wholePrevious = false;
    ++e.pickCount;
    e.unpicked = false;
    e.lastPickCommand = command;
    e.lastPickMode = e.pickMode;
}

int PickStep(std::uint32_t command, void* handle) {
    EngineState& e = Engine();
    if (e.images[1]) rastUndoDisableImage(e.images[1]);
    // Outside a pick phase these codes draw (the rasterize form).
    if (!e.phaseOpen) return RasterizeShape(command, handle);
    if (!e.images[0] || !e.images[1] || !e.workA() || !e.workB()) return REDIT_ERR_NO_IMAGE;
    gExtents search = e.zoom.viewport;
    ClampWindow(&search, e.images[0]);
    rastUndoDisableImage(e.images[0]);
    rastClearImage(e.workA());
    rastClearImage(e.workB());
    if (e.pickCount == 0) rastClearImage(e.images[1]);
    CompletePendingAll();
    int result = RunStep(command, handle, search);
    if (!e.entityPick) {
        if (result == REDIT_ERR_MEMORY)
            RasterRedraw();
        else
            DrawImage(ShownSlot(e.pickMode), PickColour());
    }
    if (result == REDIT_OK) CountStep(command);
    return result;
}

// ---- Commands that steer the phase.

int StartSelection(std::uint32_t command) {
    EngineState& e = Engine();
    e.pickCount = 0;
    e.pickMode = kModeNone;
    e.lastPickMode = kModeNone;
    e.lastPickCommand = 1;
    e.unpicked = false;
    e.cutPhase = command != REDIT_PICK_SELECT;
    e.entityPick = command == REDIT_PICK_ENT || command == REDIT_PICK_SHOW_ENT;
    if (command == REDIT_PICK_ENT) e.showEntity = false;
    if (command == REDIT_PICK_SHOW_ENT) e.showEntity = true;
    return REDIT_OK;
}

int Add() {
    EngineState& e = Engine();
    if (e.phaseOpen && e.pickMode == kModeRemove) std::swap(e.images[0], e.images[1]);
    e.pickMode = kModeAdd;
    e.phaseOpen = true;
    SetPickColour();
    return REDIT_OK;
}

int Remove() {
    EngineState& e = Engine();
    if (e.pickCount == 0) return REDIT_ERR_NOTHING_PICKED;
    if (e.pickMode == kModeAdd) std::swap(e.images[0], e.images[1]);
    e.pickMode = kModeRemove;
    SetPickColour();
    return REDIT_OK;
}

int Previous() {
    EngineState& e = Engine();
    if (e.pickCount > 0) return REDIT_ERR_PREVIOUS_PICKED;
    if (!e.current() || !e.selection() || !e.workA() || !e.workB()) return REDIT_ERR_NO_IMAGE;
    if (e.wholePrevious) {
        std::swap(e.images[0], e.images[1]);
        DrawImage(1, e.highlight);
        CountStep(REDIT_PREVIOUS);
        return REDIT_OK;
    }
    TPicture* cur = e.current();
    TPicture* sel = e.selection();
    rastClearImage(e.workB());
    rastUndoResetImage(sel);
    rastUndoEnableImage(sel);
    rastUndoResetImage(cur);
    rastUndoEnableImage(cur);
    if (rastImageIsAllWhite(sel)) return REDIT_ERR_PREVIOUS_EMPTY;
    // Lift the selection out again and put back what lay under it.
    bool ok = rastAndNotImage(cur, sel, 0) && rastOrImage(cur, e.workA(), 1);
    PackWhiteTPicture(cur);
    if (ok && e.cutPhase) ok = rastUndoInquireImage(cur, e.workA());
    if (!ok) {
        rastUndoToggleImage(cur);
        rastUndoResetImage(cur);
        rastClearImage(sel);
        rastUndoResetImage(sel);
        rastClearImage(e.workA());
        rastClearImage(e.workB());
        return REDIT_ERR_MEMORY;
    }
    DrawImage(e.cutPhase ? 2 : 1, e.highlight);
    // The selection keeps its pixels while its undo state holds the empty
    // image, so that undoing this step empties it.
    rastClearImage(sel);
    rastUndoToggleImage(sel);
    CountStep(REDIT_PREVIOUS);
    return REDIT_OK;
}

int All() {
    EngineState& e = Engine();
    if (!e.phaseOpen) return REDIT_OK;
    if (!e.images[0] || !e.images[1]) return REDIT_ERR_NO_IMAGE;
    rastUndoDisableImage(e.images[0]);
    rastUndoDisableImage(e.images[1]);
    Clear(e.workA());
    Clear(e.workB());
    if (e.pickCount > 0)
        CompletePendingAll();
    else
        rastClearImage(e.images[1]);
    DrawImage(0, PickColour());
    CountStep(REDIT_ALL);
    return REDIT_OK;
}

// Undo (again false) or redo of the last pick step.
int UnpickStep() {
    EngineState& e = Engine();
    bool same = e.pickMode == e.lastPickMode;
    bool again = e.unpicked;
    TPicture* src = e.images[0];
    TPicture* dst = e.images[1];
    TPicture* a = e.workA();
    TPicture* b = e.workB();
    if (e.speckleOn && e.speckleMode == 0) {
        // The step only added holes to the selection.
        bool ok;
        if (e.pickMode == kModeAdd)
            ok = again ? rastOrImage(dst, a, 0) : rastAndNotImage(dst, a, 0);
        else
            ok = again ? rastAndNotImage(src, a, 0) : rastOrImage(src, a, 0);
        if (!ok) {
            if (e.pickMode == kModeAdd)
                again ? rastOrImage(dst, a, 1) : rastAndNotImage(dst, a, 1);
            else
                again ? rastAndNotImage(src, a, 1) : rastOrImage(src, a, 1);
            RasterRedraw();
            return REDIT_ERR_MEMORY;
        }
        bool plain = (e.lastPickMode == kModeRemove && again) || (e.lastPickMode == kModeAdd && !again);
        DrawImage(ShownSlot(e.lastPickMode), plain ? e.background : e.highlight);
        return REDIT_OK;
    }
    // Which image loses and which gains, and with which work image.
    TPicture *loser, *gainer, *lost, *gained;
    if (same && !again) {
        loser = dst, lost = b, gainer = src, gained = a;
    } else if (same) {
        loser = src, lost = a, gainer = dst, gained = b;
    } else if (!again) {
        loser = src, lost = b, gainer = dst, gained = a;
    } else {
        loser = dst, lost = a, gainer = src, gained = b;
    }
    if (!rastAndNotImage(loser, lost, 0) || !rastOrImage(gainer, gained, 0)) {
        rastAndNotImage(loser, lost, 1);
        rastOrImage(gainer, gained, 1);
        RasterRedraw();
        return REDIT_ERR_MEMORY;
    }
    bool plain = (e.lastPickMode == kModeRemove && again) || (e.lastPickMode == kModeAdd && !again);
    DrawImage(ShownSlot(e.lastPickMode), plain ? e.foreground : e.highlight);
    return REDIT_OK;
}

int UnpickPrevious() {
    EngineState& e = Engine();
    bool again = e.unpicked;
    if (e.wholePrevious) {
        std::swap(e.images[0], e.images[1]);
        if (again)
            DrawImage(1, e.highlight);
        else
            DrawImage(0, e.foreground);
        return REDIT_OK;
    }
    TPicture* cur = RealCurrent();
    TPicture* sel = RealSelection();
    int selSlot = e.pickMode == kModeRemove ? 0 : 1;
    rastUndoToggleImage(cur);
    if (!again) {
        DrawImage(selSlot, e.foreground);
        rastUndoToggleImage(sel);
    } else {
        rastUndoToggleImage(sel);
        DrawImage(e.cutPhase ? 2 : selSlot, e.highlight);
    }
    return REDIT_OK;
}

int Unpick() {
    EngineState& e = Engine();
    if (!e.phaseOpen || e.pickCount == 0) return REDIT_OK;
    int result;
    if (e.lastPickCommand == REDIT_PREVIOUS) {
        result = UnpickPrevious();
    } else if (e.lastPickCommand == REDIT_ALL) {
        e.unpicked = !e.unpicked;
        RasterRedraw();
        return REDIT_OK;
    } else if (IsPickStep(e.lastPickCommand) && e.lastPickCommand != REDIT_PICK_SEGMENT) {
        result = UnpickStep();
    } else {
        return REDIT_ERR_NOT_PICK;
    }
    if (result != REDIT_OK) return result;
    SetPickColour();
    e.unpicked = !e.unpicked;
    return REDIT_OK;
}

int ClearSelection() {
    EngineState& e = Engine();
    Clear(e.workA());
    Clear(e.workB());
    Clear(e.selection());
    if (e.selection()) rastUndoResetImage(e.selection());
    return REDIT_OK;
}

int Cancel() {
    EngineState& e = Engine();
    SetDrawingColours(e.foreground, e.foreground);
    int result = REDIT_OK;
    if (e.phaseOpen && e.pickCount > 0 && e.current() && e.selection()) {
        FinishPickPhase();
        if (e.entityPick) {
            if (e.showEntity) DrawImage(2, e.foreground);
            rastOrImage(e.current(), e.workA(), 1);
        } else if (!e.speckleOn) {
            DrawImage(1, e.foreground);
            if (!rastImageIsAllWhite(e.current())) {
                result = PutBack();
            } else {
                e.wholePrevious = true;
                std::swap(e.images[0], e.images[1]);
                rastUndoDisableImage(e.selection());
            }
        } else if (e.speckleMode == 1) {
            Clear(e.workA());
            Clear(e.workB());
            DrawImage(1, e.foreground);
            rastOrImage(e.current(), e.selection(), 1);
        } else {
            Clear(e.workA());
            Clear(e.workB());
            DrawImage(1, e.background);
            rastClearImage(e.selection());
        }
    } else {
        EndScaledSelection();
    }
    e.phaseOpen = false;
    e.speckleOn = false;
    e.pickMode = kModeNone;
    e.entityPick = false;
    return result;
}

int Speckle(reditSpeckle* r) {
    EngineState& e = Engine();
    e.speckleOn = true;
    double h = r->height, w = r->width;
    if (e.current()) {
        h = std::min(h, static_cast<double>(e.current()->rows));
        w = std::min(w, static_cast<double>(e.current()->columns));
    }
    e.speckleHeight = !(h > 0) ? 0 : static_cast<int>(h);
    e.speckleWidth = !(w > 0) ? 0 : static_cast<int>(w);
    e.speckleMode = r->mode;
    RasterEdit(REDIT_PICK_CUT, nullptr);
    RasterEdit(REDIT_ADD, nullptr);
    return REDIT_OK;
}

int SpeckleEnd() {
    EngineState& e = Engine();
    e.phaseOpen = false;
    e.speckleOn = false;
    if (e.pickCount == 0) return REDIT_OK;
    if (e.pickMode == kModeRemove) std::swap(e.images[0], e.images[1]);
    if (!e.current() || !e.selection()) return REDIT_OK;
    // A pick that an erase or a vectorization took away leaves nothing to
    // apply, while the current image's undo still holds what was erased: the
    // toggle below would bring that back.
    if (rastImageIsAllWhite(e.selection())) {
        SetDrawingColours(e.foreground, e.foreground);
        return REDIT_OK;
    }
    Clear(e.workA());
    Clear(e.workB());
    rastUndoEnableImage(e.current());
    if (e.speckleMode == 1) {
        // The speckles go in recorded and the toggle takes them out again:
        // gone from both images, and REDIT_UNDO restores them.
        DrawImage(1, e.background);
        rastOrImage(e.current(), e.selection(), 1);
        rastUndoToggleImage(e.current());
        PackWhiteTPicture(e.current());
    } else {
        DrawImage(1, e.foreground);
        rastOrImage(e.current(), e.selection(), 1);
        PackTPicture(e.current());
    }
    SetDrawingColours(e.foreground, e.foreground);
    return REDIT_OK;
}

}  // namespace

int RasterSelectionCommand(std::uint32_t command, void* handle) {
    if (IsPickStep(command)) return PickStep(command, handle);
    switch (command) {
        case REDIT_PICK_SELECT:
        case REDIT_PICK_CUT:
        case REDIT_PICK_ENT:
        case REDIT_PICK_SHOW_ENT:
            return StartSelection(command);
        case REDIT_ADD:
            return Add();
        case REDIT_REMOVE:
            return Remove();
        case REDIT_PREVIOUS:
            return Previous();
        case REDIT_ALL:
            return All();
        case REDIT_UNPICK:
            return Unpick();
        case REDIT_CLEAR:
            return ClearSelection();
        case REDIT_CANCEL:
            return Cancel();
        case REDIT_SPECKLE:
            return Speckle(static_cast<reditSpeckle*>(handle));
        case REDIT_SPECK_END:
            return SpeckleEnd();
        default:
            return -1;
    }
}
