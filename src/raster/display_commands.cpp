// Display commands: zoom state, colours, display callbacks, redraws and the
// display of the selection at given resolutions.
#include <cmath>

#include "raster/engine_state.h"
#include "raster/pick_phase.h"

using namespace tw::raster;

namespace {

bool PendingAll() {
    EngineState& e = Engine();
    return e.lastPickCommand == REDIT_ALL && !e.unpicked;
}

}  // namespace

int RasterZoom(reditZoom* r) {
    Engine().zoom = *r;
    return REDIT_OK;
}

int RasterLayerZoom(reditLayerZoom* r) {
    EngineState& e = Engine();
    e.zoom.viewport = r->viewport;
    e.zoom.canvasRows = r->canvasRows;
    e.zoom.canvasColumns = r->canvasColumns;
    e.zoom.canvasOffsetX = r->canvasOffsetX;
    e.zoom.canvasOffsetY = r->canvasOffsetY;
    if (r->layer >= 0 && r->layer < static_cast<int>(e.layers.size()) && e.layers[r->layer]) {
        EngineLayer& l = *e.layers[r->layer];
        l.viewport = r->viewport;
        l.canvasRows = r->canvasRows;
        l.canvasColumns = r->canvasColumns;
        l.canvasOffsetX = r->canvasOffsetX;
        l.canvasOffsetY = r->canvasOffsetY;
    }
    return REDIT_OK;
}

int RasterColor(reditColor* r, bool disabled) {
    EngineState& e = Engine();
    if (disabled) {
        e.foreground = r->fg;
        e.background = r->bg;
        e.highlight = r->hl;
    } else {
        if (r->fg != -1) e.foreground = r->fg;
        if (r->bg != -1) e.background = r->bg;
        if (r->hl != -1) e.highlight = r->hl;
        if (EngineLayer* l = CurrentLayer()) {
            if (r->fg != -1) l->colour = r->fg;
            l->hilite = e.highlight;
        }
    }
    if (r->fn) e.colourFn = r->fn;
    SetDrawingColours(e.foreground, e.foreground);
    return REDIT_OK;
}

int RasterFunction(reditFunction* r) {
    Engine().function = *r;
    return REDIT_OK;
}

int RasterRedraw() {
    EngineState& e = Engine();
    bool remove = e.pickMode == kModeRemove;
    if (!e.phaseOpen || e.pickCount == 0) {
        DrawImage(0, e.foreground);
    } else if (e.entityPick) {
        SetDrawingColours(e.foreground, e.foreground);
        DrawImage(0, e.foreground);
        if (e.showEntity) DrawImage(2, e.highlight);
    } else if (PendingAll()) {
        int c = e.lastPickMode == kModeAdd ? e.highlight : e.foreground;
        DrawImage(0, c);
        DrawImage(1, c);
    } else if (!e.cutPhase) {
        DrawImage(remove ? 1 : 0, e.foreground);
        DrawImage(remove ? 0 : 1, e.highlight);
    } else {
        DrawImage(remove ? 0 : 1, e.highlight);
        DrawImage(remove ? 1 : 0, e.foreground);
    }
    SetPickColour();
    return REDIT_OK;
}

int RasterDrawSelection() {
    EngineState& e = Engine();
    if (e.phaseOpen && e.pickCount > 0) {
        if (e.entityPick) {
            if (e.showEntity) DrawImage(2, e.highlight);
        } else if (PendingAll()) {
            if (e.lastPickMode == kModeAdd) {
                DrawImage(0, e.highlight);
                DrawImage(1, e.highlight);
            }
        } else {
            DrawImage(e.pickMode == kModeRemove ? 0 : 1, e.highlight);
        }
    }
    SetPickColour();
    return REDIT_OK;
}

int RasterDrawCurrent() {
    EngineState& e = Engine();
    if (!e.phaseOpen || e.pickCount == 0 || e.entityPick) {
        DrawImage(0, e.foreground);
    } else if (PendingAll()) {
        if (e.lastPickMode != kModeAdd) {
            DrawImage(0, e.foreground);
            DrawImage(1, e.foreground);
        }
    } else {
        DrawImage(e.pickMode == kModeRemove ? 1 : 0, e.foreground);
    }
    SetPickColour();
    return REDIT_OK;
}

int RasterZoomSelection(reditZoomSelection* r) {
    EngineState& e = Engine();
    e.phaseOpen = false;
    if (e.pickCount == 0) return REDIT_OK;
    FinishPickPhase();
    TPicture* sel = e.selection();
    if (!sel) return REDIT_OK;
    int cols = sel->columnDpi > 0 ? static_cast<int>(std::trunc(sel->columns * r->columnDpi / sel->columnDpi)) : 0;
    int rows = sel->rowDpi > 0 ? static_cast<int>(std::trunc(sel->rows * r->rowDpi / sel->rowDpi)) : 0;
    gExtents view{0, 0, static_cast<double>(sel->columns), static_cast<double>(sel->rows)};
    SetDrawingColours(e.foreground, e.foreground);
    DrawImage(1, e.foreground);
    if (r->zoom && cols > 0 && rows > 0) rastDisplayImageAsLineDraw(sel, r->zoom, 0, 0, cols, rows, &view);
    return PutBack();
}
