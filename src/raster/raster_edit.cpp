// RasterEdit: the dispatch, the reduced dispatch of a disabled engine, the
// engine state and the steps the handlers share.
#include <utility>

#include "raster/call_trace.h"
#include "raster/command_handlers.h"
#include "raster/engine_state.h"
#include "raster/rasterize_commands.h"
#include "raster/warp.h"

namespace tw::raster {

EngineState& Engine() {
    static EngineState state;
    return state;
}

EngineLayer* CurrentLayer() {
    EngineState& e = Engine();
    if (e.currentLayer < 0 || e.currentLayer >= static_cast<int>(e.layers.size())) return nullptr;
    return e.layers[e.currentLayer].get();
}

static void FreeImage(TPicture*& p) {
    if (p) rastFreeImage(p);
    p = nullptr;
}

void FreeCompanions() {
    EngineState& e = Engine();
    FreeImage(e.selection());
    FreeImage(e.workA());
    FreeImage(e.workB());
}

void FreeEverything() {
    EngineState& e = Engine();
    FreeCompanions();
    FreeImage(e.current());
    rastFreeFileInfo(e.info);
    e.info = nullptr;
    rastFreeGC(e.gc);
    e.gc = nullptr;
    if (EngineLayer* l = CurrentLayer()) {
        l->image = nullptr;
        l->info = nullptr;  // it was the engine's record, freed above
        l->gc = nullptr;
    }
    e.reader = nullptr;
}

bool AllocateCompanions() {
    EngineState& e = Engine();
    FreeCompanions();
    if (!e.current()) return false;
    e.workA() = rastAllocRegisterImage(e.current());
    e.workB() = e.workA() ? rastAllocRegisterImage(e.current()) : nullptr;
    e.selection() = e.workB() ? rastAllocRegisterImage(e.current()) : nullptr;
    if (!e.selection()) {
        FreeCompanions();
        return false;
    }
    rastUndoProtectImage(e.selection());
    rastUndoDisableImage(e.selection());
    return true;
}

int Disable() {
    EngineState& e = Engine();
    FreeImage(e.pasteBuffer);
    e.pasteUnits = 1.0;
    FreeCompanions();
    if (e.current()) {
        rastUndoResetImage(e.current());
        rastUndoAbandonImage(e.current());
    }
    e.disabled = true;
    return REDIT_ERR_DISABLED;
}

void SetDrawingColours(int colour, int second) {
    EngineState& e = Engine();
    e.drawColour = colour;
    e.drawSecond = second;
    if (e.colourFn && e.displayEnabled) e.colourFn(colour, second);
}

// One image for one layer's zoom state.
static void DrawOne(TPicture* image, int colour, int second) {
    EngineState& e = Engine();
    const reditZoom& z = e.zoom;
    if (!image || !e.displayEnabled || z.canvasColumns == 0 || z.canvasRows == 0) return;
    if (e.colourFn) e.colourFn(colour, second);
    if (e.function.zoom) {
        rastDisplayImageAsLineDraw(image, e.function.zoom, z.canvasOffsetX, z.canvasOffsetY, z.canvasColumns,
                                   z.canvasRows, &z.viewport);
    } else {
        rastDisplayImage(image, e.function.context, e.function.init, e.function.term, e.function.slineBuffer,
                         e.function.sline, e.function.bitmapBuffer, e.function.bitmap, z.canvasColumns, z.canvasRows,
                         z.canvasOffsetX, z.canvasOffsetY, &z.viewport);
    }
}

static void UseLayerZoom(const EngineLayer& l) {
    EngineState& e = Engine();
    e.zoom.viewport = l.viewport;
    e.zoom.canvasRows = l.canvasRows;
    e.zoom.canvasColumns = l.canvasColumns;
    e.zoom.canvasOffsetX = l.canvasOffsetX;
    e.zoom.canvasOffsetY = l.canvasOffsetY;
}

void DrawImage(int slot, int colour) {
    EngineState& e = Engine();
    e.drawColour = colour;
    e.drawSecond = e.foreground;
    if (slot == 0) {
        for (int i = 0; i < static_cast<int>(e.layers.size()); ++i) {
            EngineLayer* l = e.layers[i].get();
            if (!l || i == e.currentLayer || !l->visible) continue;
            UseLayerZoom(*l);
            DrawOne(l->image, l->colour, l->hilite);
        }
    }
    EngineLayer* cur = CurrentLayer();
    if (cur && !cur->visible) return;
    if (cur) UseLayerZoom(*cur);
    DrawOne(e.images[slot], colour, e.foreground);
}

void SetPickColour() {
    EngineState& e = Engine();
    int c = e.foreground;
    if (e.pickMode == kModeAdd)
        c = e.highlight;
    else if (e.pickMode == kModeRemove)
        c = e.speckleOn && e.speckleMode == 0 ? e.background : e.foreground;
    SetDrawingColours(c, e.foreground);
}

void ResetEngine() {
    EngineState& e = Engine();
    FreeEverything();
    for (auto& l : e.layers)
        if (l) {
            if (l->image) rastFreeImage(l->image);
            rastFreeGC(l->gc);
            rastFreeFileInfo(l->info);
        }
    FreeImage(e.pasteBuffer);
    const RasterConvertHooks convert = e.convertHooks;
    const RasterRecognizerHooks recognizer = e.recognizerHooks;
    e = EngineState{};
    e.convertHooks = convert;
    e.recognizerHooks = recognizer;
}

}  // namespace tw::raster

using namespace tw::raster;

long RoundedSqrt(long n) {
    if (n < 0) n = -n;
    if (n <= 1) return n;
    long b = (n + 1) / 2;
    for (;;) {
        long next = (b + n / b) / 2;
        if (next >= b) break;
        b = next;
    }
    if (100 * n >= (10 * b + 5) * (10 * b + 5)) ++b;
    return b;
}

namespace {

// The commands a disabled engine still serves.
int ReducedDispatch(std::uint32_t command, void* handle) {
    switch (command) {
        case REDIT_SAVE:
            return RasterSave(static_cast<reditSave*>(handle));
        case REDIT_REDRAW:
            return RasterRedraw();
        case REDIT_STATUS:
            return RasterStatus(static_cast<reditStatus*>(handle));
        case REDIT_FUNCTION:
            return RasterFunction(static_cast<reditFunction*>(handle));
        case REDIT_COLOR:
            return RasterColor(static_cast<reditColor*>(handle), true);
        case REDIT_ZOOM:
            return RasterZoom(static_cast<reditZoom*>(handle));
        case REDIT_CLOSE:
            return RasterClose();
        case REDIT_BOUNDS:
            return RasterBounds(static_cast<reditBounds*>(handle));
        case REDIT_LAYER_STATUS:
            return RasterLayerStatus(static_cast<reditLayerStatus*>(handle));
        case REDIT_LAYER_ZOOM:
            return RasterLayerZoom(static_cast<reditLayerZoom*>(handle));
        default:
            return REDIT_OK;
    }
}

int Dispatch(std::uint32_t command, void* handle) {
    EngineState& e = Engine();
    switch (command) {
        case REDIT_LOAD:
            e.displayEnabled = true;
            return RasterLoad(static_cast<reditLoad*>(handle));
        case REDIT_CREATE:
            e.displayEnabled = true;
            return RasterCreate(static_cast<reditCreate*>(handle));
        case REDIT_SAVE:
            return RasterSave(static_cast<reditSave*>(handle));
        case REDIT_CLOSE:
            return RasterClose();
        case REDIT_STATUS:
            return RasterStatus(static_cast<reditStatus*>(handle));
        case REDIT_BOUNDS:
            return RasterBounds(static_cast<reditBounds*>(handle));
        case REDIT_GET_DEFAULTS:
            return RasterGetDefaults(static_cast<reditDefaults*>(handle));
        case REDIT_SET_DEFAULTS:
            return RasterSetDefaults(static_cast<reditDefaults*>(handle));
        case REDIT_LINE_WIDTH:
            return RasterLineWidth(static_cast<reditPointQuery*>(handle));
        case REDIT_SEGMENT_SIZE:
            return RasterSegmentSize(static_cast<reditPointQuery*>(handle));
        case REDIT_READ_ROW:
            return RasterReadRow(static_cast<reditRow*>(handle));
        case REDIT_WRITE_ROW:
            return RasterWriteRow(static_cast<reditRow*>(handle));
        case REDIT_SET_CUR_RAST_LAYER:
            return RasterSetCurrentLayer(static_cast<reditLayerNumber*>(handle));
        case REDIT_SET_LAYER_VISIBLE:
            return RasterSetLayerVisible(static_cast<reditLayerVisible*>(handle));
        case REDIT_SET_COLOR_BY_LAYER:
            return RasterSetColorByLayer(static_cast<reditLayerColor*>(handle));
        case REDIT_SET_INSERT_BY_LAYER:
            return RasterSetInsertByLayer(static_cast<reditLayerInsert*>(handle));
        case REDIT_LAYER:
            return RasterLayerToggle();
        case REDIT_LAYER_STATUS:
            return RasterLayerStatus(static_cast<reditLayerStatus*>(handle));
        case REDIT_ZOOM:
            return RasterZoom(static_cast<reditZoom*>(handle));
        case REDIT_LAYER_ZOOM:
            return RasterLayerZoom(static_cast<reditLayerZoom*>(handle));
        case REDIT_COLOR:
            return RasterColor(static_cast<reditColor*>(handle), false);
        case REDIT_FUNCTION:
            return RasterFunction(static_cast<reditFunction*>(handle));
        case REDIT_REDRAW:
            return RasterRedraw();
        case REDIT_DRAW_SELECTION:
            return RasterDrawSelection();
        case REDIT_DRAW_CURRENT:
            return RasterDrawCurrent();
        case REDIT_ZOOM_SELECTION:
            return RasterZoomSelection(static_cast<reditZoomSelection*>(handle));
        case REDIT_DISABLE:
            return Disable();
        case REDIT_BEGIN_RASTERIZE:
            return RasterBeginRasterize(static_cast<reditBeginRasterize*>(handle));
        case REDIT_END_RASTERIZE:
            return RasterEndRasterize();
        case REDIT_SCALE_SELECTION:
            return RasterScaleSelection(static_cast<reditScaleSelection*>(handle));
        case REDIT_SAVE_SELECTION:
            return RasterSaveSelection(static_cast<reditSaveSelection*>(handle));
        case REDIT_WARP:
            return RasterWarp(static_cast<reditWarp*>(handle));
        default:
            // Pick, transform, cut and paste and conversion commands; no
            // operation for the rest.
            return RasterSelectionDispatch(command, handle);
    }
}

}  // namespace

int RasterEdit(std::uint32_t command, void* handle) {
    rastErrorNumber = 0;
    RasterTrace(command, handle);
    EngineState& e = Engine();
    if (e.disabled) return ReducedDispatch(command, handle);
    if (command < 2 || command > 105) return REDIT_OK;
    int result = Dispatch(command, handle);
    if (EngineLayer* l = CurrentLayer()) l->image = e.current();
    return result;
}
