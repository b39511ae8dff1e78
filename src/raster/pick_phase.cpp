// Shared steps around a pick phase: finishing it, putting the selection
// back, erasing it.
#include "raster/pick_phase.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace tw::raster {

int MemoryOr(int otherwise) { return rastErrorNumber == RAST_ERR_NO_MEMORY ? REDIT_ERR_MEMORY : otherwise; }

static double Limit(double v, double high) {
    if (!(v > 0)) return 0;  // below 0 or not a number
    return std::min(v, high);
}

void ClampWindow(gExtents* w, const TPicture* image) {
    if (w->xmin > w->xmax) std::swap(w->xmin, w->xmax);
    if (w->ymin > w->ymax) std::swap(w->ymin, w->ymax);
    double xhigh = image ? image->columns - 1.0 : 0, yhigh = image ? image->rows - 1.0 : 0;
    w->xmin = Limit(w->xmin, xhigh);
    w->xmax = Limit(w->xmax, xhigh);
    w->ymin = Limit(w->ymin, yhigh);
    w->ymax = Limit(w->ymax, yhigh);
}

void Clear(TPicture* image) {
    if (image) rastClearImage(image);
}

TPicture* RealCurrent() {
    EngineState& e = Engine();
    return e.pickMode == kModeRemove ? e.images[1] : e.images[0];
}

TPicture* RealSelection() {
    EngineState& e = Engine();
    return e.pickMode == kModeRemove ? e.images[0] : e.images[1];
}

void CompletePendingAll() {
    EngineState& e = Engine();
    if (e.lastPickCommand != REDIT_ALL || e.unpicked) return;
    TPicture* cur = RealCurrent();
    TPicture* sel = RealSelection();
    if (!cur || !sel) return;
    if (e.lastPickMode == kModeAdd)
        rastOrImage(sel, cur, 1);
    else
        rastOrImage(cur, sel, 1);
}

void FinishPickPhase(bool selectionFirst) {
    EngineState& e = Engine();
    if (e.images[0]) rastUndoDisableImage(e.images[0]);
    if (e.images[1]) rastUndoDisableImage(e.images[1]);
    CompletePendingAll();
    if (selectionFirst ? e.pickMode == kModeAdd : e.pickMode == kModeRemove) std::swap(e.images[0], e.images[1]);
}

int PutBack() {
    EngineState& e = Engine();
    if (!e.current() || !e.selection() || !e.workA() || !e.workB()) return REDIT_OK;
    rastClearImage(e.workA());
    rastClearImage(e.workB());
    if (rastImageIsAllWhite(e.current())) {
        e.wholePrevious = true;
        std::swap(e.images[0], e.images[1]);
        return REDIT_OK;
    }
    e.wholePrevious = false;
    bool ok = rastOrImage(e.workB(), e.selection(), 0) && rastAndImage(e.workB(), e.current(), 0) &&
              rastOrImage(e.current(), e.selection(), 0) && rastOrImage(e.workA(), e.workB(), 0);
    if (!ok) {
        rastOrImage(e.current(), e.selection(), 1);
        rastClearImage(e.workA());
        rastClearImage(e.workB());
        return REDIT_ERR_MEMORY;
    }
    return REDIT_OK;
}

int EraseSelection() {
    EngineState& e = Engine();
    TPicture* cur = e.current();
    TPicture* sel = e.selection();
    if (!cur || !sel || !e.workA() || !e.workB()) return REDIT_OK;
    if (e.entityPick) {
        DrawImage(2, e.background);
        // The pixels go in recorded and the toggle takes them out again, so
        // the undo state holds them.
        rastUndoEnableImage(cur);
        rastOrImage(cur, e.workA(), 1);
        rastUndoToggleImage(cur);
        rastUndoDisableImage(sel);
        rastClearImage(sel);
        rastClearImage(e.workB());
        return REDIT_OK;
    }
    rastClearImage(e.workB());
    PackWhiteTPicture(cur);
    rastUndoEnableImage(cur);
    rastUndoDisableImage(sel);
    rastClearImage(e.workA());
    if (rastImageIsAllWhite(cur)) {
        DrawImage(1, e.background);
        std::swap(e.images[0], e.images[1]);
        rastUndoEnableImage(e.current());
        rastClearImage(e.current());
    } else {
        // The selection goes into the current image and is then taken out by
        // toggling the undo, so the undo state holds the raster with it.
        rastOrImage(cur, sel, 1);
        if (rastUndoInquireImage(cur, e.workB())) {
            rastUndoToggleImage(cur);
            DrawImage(3, e.background);
            rastClearImage(e.workB());
        } else {
            rastUndoToggleImage(cur);
            rastClearImage(e.workB());
            SetDrawingColours(e.foreground, e.foreground);
            RasterRedraw();
        }
    }
    SetDrawingColours(e.foreground, e.foreground);
    return REDIT_OK;
}

int ReallocateWork(int slot) {
    EngineState& e = Engine();
    if (e.images[slot]) rastFreeImage(e.images[slot]);
    e.images[slot] = e.current() ? rastAllocRegisterImage(e.current()) : nullptr;
    if (!e.images[slot]) return Disable();
    return REDIT_OK;
}

}  // namespace tw::raster
