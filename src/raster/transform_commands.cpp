// Transform commands: move, rotate, scale, mirror, copy and arrays of the
// selection, deskew, and crop, flip, invert, resize and turn of the whole
// image. Selection transforms leave the new selection merged into the
// current image and held in the selection image, recorded in the kit undo
// of both so that REDIT_UNDO toggles the whole command.
#include <cmath>
#include <numbers>
#include <utility>

#include "raster/command_handlers.h"
#include "raster/pick_phase.h"

using namespace tw::raster;

namespace {

// The commands below dereference all four images without further tests, so this must hold before
// they make their first kit call.
bool HasImages() {
    EngineState& e = Engine();
    return e.current() && e.selection() && e.workA() && e.workB();
}

// Ends the pick phase; false when nothing was picked (the command then does
// nothing).
bool TakeSelection() {
    EngineState& e = Engine();
    // The phase is closed even when nothing was picked or an image is absent.
    e.phaseOpen = false;
    if (e.pickCount == 0 || !HasImages()) return false;
    FinishPickPhase();
    return true;
}

double Trunc(double v) { return std::trunc(v); }

enum class Kind { Move, Rotate, Scale, Mirror };

// Apply reads just the fields of the given kind: dx and dy for Move, point and angle for Rotate
// and Mirror, point and the two factors for Scale. The defaults of the others have no effect.
struct Transform {
    Kind kind;
    double dx = 0, dy = 0;
    gPoint point{};
    double angle = 0, rowFactor = 1, columnFactor = 1;
};

// The transformed copy of image (consumed on success), or null.
TPicture* Apply(const Transform& t, TPicture* image) {
    switch (t.kind) {
        case Kind::Move:
            return rastTranslateImageData(image, t.dx, t.dy, 0);
        case Kind::Rotate:
            return rastRotateImageData(image, &t.point, t.angle, 0);
        case Kind::Scale:
            return rastScaleImageData(image, &t.point, t.rowFactor, t.columnFactor, 0);
        case Kind::Mirror:
            return rastMirrorImageData(image, &t.point, t.angle, 0);
    }
    return nullptr;
}

// A failed transform: the kit keeps the given image on failure, so A is
// only emptied.
int TransformFailed() {
    rastClearImage(Engine().workA());
    return REDIT_ERR_MEMORY;
}

// Step 6: the transformed copy in A becomes the new selection, merged into
// the current image; A keeps the pixels it covers.
bool PlaceNewSelection() {
    EngineState& e = Engine();
    // Recording starts before the old selection is cleared, so that clearing and refilling form
    // one change that can be toggled.
    rastUndoEnableImage(e.selection());
    // A must be cut down to the current image's pixels before the selection is merged in.
    // Afterwards every selected pixel would be found there, and A would no longer tell which ones
    // were covered.
    bool ok = rastClearImage(e.selection()) && rastOrImage(e.selection(), e.workA(), 0) &&
              rastAndImage(e.workA(), e.current(), 0) && rastOrImage(e.current(), e.selection(), 0);
    PackWhiteTPicture(e.workA());
    return ok;
}

void ForgetNewSelection() {
    EngineState& e = Engine();
    // The toggle has to come before the reset, because the reset drops the recorded state that the
    // toggle brings back. The current image ends as the raster with the selection at its old
    // place.
    rastUndoToggleImage(e.current());
    rastUndoResetImage(e.current());
    rastClearImage(e.selection());
    rastUndoResetImage(e.selection());
    rastClearImage(e.workA());
    rastClearImage(e.workB());
}

// The selection goes back into cur; a failed merge is taken out again and
// cur's undo state dropped.
bool MergeSelectionBack(TPicture* cur, TPicture* sel) {
    if (rastOrImage(cur, sel, 0)) return true;
    rastOrImage(cur, sel, 1);
    rastUndoResetImage(cur);
    DrawImage(1, Engine().foreground);
    return false;
}

// Takes one of two routes. If the selection is the whole raster and need not be preserved, the
// images are swapped and the raster is replaced in place. Otherwise the selection is merged back,
// a copy in A is transformed, and PlaceNewSelection installs it. The preparing steps run with undo
// off until the change to be recorded begins.
int TransformSelection(const Transform& t, int preserve) {
    EngineState& e = Engine();
    TPicture* cur = e.current();
    TPicture* sel = e.selection();
    rastClearImage(e.workA());
    rastClearImage(e.workB());
    rastUndoDisableImage(cur);
    rastUndoDisableImage(sel);

    // An empty current image means that the selection holds every black pixel. With preserve set,
    // the original must stay, so that case takes the longer route.
    if (rastImageIsAllWhite(cur) && preserve == 0) {
        // Everything is selected: transform the whole raster in place.
        e.wholePrevious = true;
        // After the swap the locals cur and sel still point to the old roles, so this branch has
        // to go through e.current().
        std::swap(e.images[0], e.images[1]);
        DrawImage(0, e.background);
        if (!rastOrImage(e.workA(), e.current(), 0)) {
            DrawImage(0, e.foreground);
            return REDIT_ERR_MEMORY;
        }
        TPicture* moved = Apply(t, e.workA());
        if (!moved) {
            int r = TransformFailed();
            DrawImage(0, e.foreground);
            return r;
        }
        // Apply has consumed the old A, so the slot must take the returned image before anything
        // uses it again.
        e.workA() = moved;
        // The old record is dropped and recording started before the clear, so one toggle brings
        // back the raster as it was before the transform.
        rastUndoResetImage(e.current());
        rastUndoEnableImage(e.current());
        rastClearImage(e.current());
        rastOrImage(e.current(), e.workA(), 1);
        DrawImage(0, e.foreground);
        return REDIT_OK;
    }

    e.wholePrevious = false;
    if (preserve) {
        if (!MergeSelectionBack(cur, sel)) return REDIT_ERR_MEMORY;
        // Recording starts after the merge, so the original pixels belong to the state that undo
        // returns to.
        rastUndoEnableImage(cur);
        DrawImage(1, e.foreground);
    } else {
        rastUndoResetImage(cur);
        // Here recording starts before the merge, the reverse of the preserve branch, so that the
        // toggle below can take the selection out of the current image again.
        rastUndoEnableImage(cur);
        if (!MergeSelectionBack(cur, sel)) return REDIT_ERR_MEMORY;
        // A serves as a temporary for what the kit reports of the recorded change. It is drawn in
        // the background colour and cleared before it receives the selection's copy.
        if (!rastUndoInquireImage(cur, e.workA())) {
            rastUndoResetImage(cur);
            DrawImage(1, e.foreground);
            return REDIT_ERR_MEMORY;
        }
        DrawImage(2, e.background);
        rastClearImage(e.workA());
        // The selection leaves the current image; its undo state holds the
        // raster with the selection.
        rastUndoToggleImage(cur);
        PackWhiteTPicture(cur);
        // B gets the raster pixels that lie under the selection. This works because the selection
        // has just left cur; before the toggle the result would be the whole selection.
        if (!rastOrImage(e.workB(), sel, 0) || !rastAndImage(e.workB(), cur, 0)) {
            rastUndoToggleImage(cur);
            rastUndoResetImage(cur);
            DrawImage(1, e.foreground);
            return REDIT_ERR_MEMORY;
        }
        PackWhiteTPicture(e.workB());
    }
    if (!rastOrImage(e.workA(), sel, 0)) {
        ForgetNewSelection();
        // Without preserve the selection was already erased from the screen, so the restored
        // raster has to be drawn again.
        if (!preserve) DrawImage(0, e.foreground);
        return REDIT_ERR_MEMORY;
    }
    TPicture* moved = Apply(t, e.workA());
    if (!moved) {
        int r = TransformFailed();
        if (!preserve) {
            // The selection must not be lost: it goes back into the raster as
            // it was before the command and stays the previous selection,
            // with A holding the pixels it covers (as after a put back).
            rastUndoToggleImage(cur);
            rastUndoResetImage(cur);
            rastClearImage(e.workA());
            rastOrImage(e.workA(), e.workB(), 1);
            DrawImage(0, e.foreground);
        }
        return r;
    }
    e.workA() = moved;
    if (!PlaceNewSelection()) {
        ForgetNewSelection();
        if (!preserve) DrawImage(0, e.foreground);
        return REDIT_ERR_MEMORY;
    }
    DrawImage(1, e.foreground);
    return REDIT_OK;
}

// ---- Arrays.

int ArrayNotBuilt(TPicture* q) {
    // Accepts a null q, and otherwise takes ownership and frees it. In the whole-raster case the
    // swap makes the raster current again; in the other, PrepareArray has already merged the
    // selection back, so clearing it loses no pixels.
    EngineState& e = Engine();
    if (q) rastFreeImage(q);
    rastClearImage(e.workA());
    if (e.wholePrevious) {
        std::swap(e.images[0], e.images[1]);
    } else {
        rastClearImage(e.selection());
        rastClearImage(e.workB());
    }
    return REDIT_ERR_MEMORY;
}

// Steps 1 to 3; the copy Q of the selection, or null with *result set.
TPicture* PrepareArray(int* result) {
    EngineState& e = Engine();
    TPicture* cur = e.current();
    TPicture* sel = e.selection();
    rastClearImage(e.workA());
    rastClearImage(e.workB());
    rastUndoDisableImage(cur);
    rastUndoDisableImage(sel);
    DrawImage(1, e.foreground);
    if (rastImageIsAllWhite(cur)) {
        // The images are not swapped yet: until FinishArray or ArrayNotBuilt does so, the raster
        // remains in the selection image.
        e.wholePrevious = true;
    } else {
        e.wholePrevious = false;
        if (!rastOrImage(cur, sel, 0)) {
            rastOrImage(cur, sel, 1);
            *result = REDIT_ERR_MEMORY;
            return nullptr;
        }
        // Recording starts after the merge, so undoing the array leaves the original selection's
        // pixels in the raster.
        rastUndoEnableImage(cur);
        if (!rastOrImage(e.workB(), sel, 0) || !rastAndImage(e.workB(), cur, 0)) {
            *result = REDIT_ERR_MEMORY;
            return nullptr;
        }
        PackWhiteTPicture(e.workB());
    }
    // Q is a separate image because the callers shift or rotate it and free it, while the
    // selection image must stay intact until FinishArray.
    TPicture* q = rastAllocRegisterImage(cur);
    if (!q || !rastOrImage(q, sel, 0)) {
        *result = ArrayNotBuilt(q);
        return nullptr;
    }
    return q;
}

int FinishArray() {
    EngineState& e = Engine();
    if (e.wholePrevious) {
        // The former selection image (the whole raster) becomes the current
        // image and receives the array, recorded.
        std::swap(e.images[0], e.images[1]);
        rastUndoResetImage(e.current());
        rastUndoEnableImage(e.current());
        rastClearImage(e.current());
        rastOrImage(e.current(), e.workA(), 1);
        DrawImage(0, e.foreground);
        return REDIT_OK;
    }
    // A now holds the complete array, which becomes the new selection as a whole.
    if (!PlaceNewSelection()) {
        ForgetNewSelection();
        return REDIT_ERR_MEMORY;
    }
    DrawImage(1, e.foreground);
    return REDIT_OK;
}

// The angle of the nearest axis minus the angle: the turn that deskews.
double DeskewCorrection(double a) {
    // For an angle from -pi/4 up, the result lies between -pi/4 and pi/4. An angle of 0.1 gives
    // -0.1, 1.5 gives about 0.071 toward the vertical, and 3.0 gives about 0.142 toward the
    // horizontal. Angles of pi or more are first reduced by pi, since a line has the same
    // direction after half a turn.
    constexpr double pi = std::numbers::pi;
    while (a >= pi) a -= pi;
    if (a <= pi / 4) return -a;
    if (a >= 3 * pi / 4) return pi - a;
    return pi / 2 - a;
}

}  // namespace

int RasterMove(reditMove* r) {
    if (!TakeSelection()) return REDIT_OK;
    Transform t{Kind::Move};
    // Each point is truncated before subtracting, so the shift is a whole number of pixels: from
    // 10.9 to 12.1 it is 12 - 10 = 2, not 1.2.
    t.dx = Trunc(r->point2.x) - Trunc(r->point1.x);
    t.dy = Trunc(r->point2.y) - Trunc(r->point1.y);
    return TransformSelection(t, r->preserve);
}

int RasterRotate(reditRotate* r) {
    if (!TakeSelection()) return REDIT_OK;
    Transform t{Kind::Rotate};
    t.point = r->point;
    t.angle = r->angle;
    return TransformSelection(t, r->preserve);
}

int RasterScale(reditScale* r) {
    if (!TakeSelection()) return REDIT_OK;
    Transform t{Kind::Scale};
    t.point = r->point;
    // The scanline factor applies to rows and the pixel factor to columns; an exchange would show
    // up only when the two differ.
    t.rowFactor = r->scanline;
    t.columnFactor = r->pixel;
    return TransformSelection(t, r->preserve);
}

int RasterMirror(reditMirror* r) {
    if (!TakeSelection()) return REDIT_OK;
    Transform t{Kind::Mirror};
    t.point = r->point;
    t.angle = r->angle;
    return TransformSelection(t, r->preserve);
}

int RasterCopy(reditCopy* r) {
    if (!TakeSelection()) return REDIT_OK;
    EngineState& e = Engine();
    TPicture* cur = e.current();
    TPicture* sel = e.selection();
    rastClearImage(e.workA());
    rastClearImage(e.workB());
    DrawImage(1, e.foreground);
    rastUndoDisableImage(cur);
    rastUndoDisableImage(sel);
    // B must be built before the selection is merged into cur, or it would hold the whole
    // selection instead of the overlap with the raster.
    bool ok = rastOrImage(e.workB(), sel, 0) && rastAndImage(e.workB(), cur, 0);
    PackWhiteTPicture(e.workB());
    // Not recorded: the selected pixels stay at their old place.
    if (!ok || !rastOrImage(cur, sel, 0)) {
        rastClearImage(e.workB());
        rastOrImage(cur, sel, 1);
        return REDIT_ERR_MEMORY;
    }
    // Recording starts once the original pixels are back, so an undo removes just the copy.
    rastUndoEnableImage(cur);
    // The original pixels are already in cur at this point, so dropping the selection and both
    // work images loses nothing from the raster.
    auto fail = [&] {
        rastUndoResetImage(cur);
        rastClearImage(sel);
        rastUndoResetImage(sel);
        rastClearImage(e.workA());
        rastClearImage(e.workB());
        return REDIT_ERR_MEMORY;
    };
    if (!rastOrImage(e.workA(), sel, 0)) return fail();
    TPicture* moved =
        rastTranslateImageData(e.workA(), Trunc(r->point2.x) - Trunc(r->point1.x),
                               Trunc(r->point2.y) - Trunc(r->point1.y), 0);
    if (!moved) return fail();
    // The translation consumed the old A on success, so the slot has to be updated before the next
    // use.
    e.workA() = moved;
    rastUndoEnableImage(sel);
    bool placed = rastClearImage(sel) && rastOrImage(sel, e.workA(), 0) && rastAndImage(e.workA(), cur, 0);
    if (!placed) return fail();
    if (!rastOrImage(cur, sel, 0)) {
        // This is the one failure after cur has begun a recorded change, so it must be toggled
        // back before fail resets the record.
        rastUndoToggleImage(cur);
        return fail();
    }
    PackWhiteTPicture(e.workA());
    DrawImage(1, e.foreground);
    return REDIT_OK;
}

int RasterRectArray(reditRectArray* r) {
    if (!TakeSelection()) return REDIT_OK;
    EngineState& e = Engine();
    int result = REDIT_OK;
    TPicture* q = PrepareArray(&result);
    if (!q) return result;
    if (!rastOrImage(e.workA(), q, 0)) return ArrayNotBuilt(q);
    // Counting starts at 1 because A already holds the original. Each shift starts from the
    // previous one: three rows with ytran 50 lie at 0, 50 and 100.
    for (int j = 1; j < r->nrows; ++j) {
        TPicture* next = rastTranslateImageData(q, 0, r->ytran, 0);
        // If the shift fails, q is still owned here. If it succeeds, q is gone and next must be
        // freed instead, hence the choice of argument.
        if (!next || !rastOrImage(e.workA(), next, 0)) return ArrayNotBuilt(next ? next : q);
        q = next;
    }
    // Q becomes the whole first column, then moves along the columns.
    if (!rastOrImage(q, e.workA(), 0)) return ArrayNotBuilt(q);
    for (int i = 1; i < r->ncols; ++i) {
        TPicture* next = rastTranslateImageData(q, r->xtran, 0, 0);
        if (!next || !rastOrImage(e.workA(), next, i == r->ncols - 1 ? 1 : 0)) return ArrayNotBuilt(next ? next : q);
        q = next;
    }
    rastFreeImage(q);
    return FinishArray();
}

int RasterPolarArray(reditPolarArray* r) {
    if (!TakeSelection()) return REDIT_OK;
    EngineState& e = Engine();
    int result = REDIT_OK;
    TPicture* q = PrepareArray(&result);
    if (!q) return result;
    const gPoint base = r->basePoint;  // misaligned in the packed record
    double dx = base.x - r->dataPoint.x, dy = base.y - r->dataPoint.y;
    // t0 is chosen so that a turn of zero gives a zero shift. With base (100,100) and data point
    // (100,60), the radius is 40 and t0 is -pi/2. A turn of pi/2 then shifts by (-40,40), which
    // puts the data point at (60,100), still 40 from the base.
    double radius = std::sqrt(dx * dx + dy * dy), t0 = std::atan2(-dy, dx);
    if (!rastOrImage(e.workA(), q, 0)) return ArrayNotBuilt(q);
    // nitems includes the original, so 6 items make 5 copies. Each angle is computed from i and
    // each copy from Q itself, so errors do not add up from item to item.
    for (int i = 1; i < r->nitems; ++i) {
        double t = i * r->angle;
        // The closing 1 leaves Q usable for the next item, where the 0 used in the other
        // transforms gives the source up. Without rotate, copies travel round the base but keep
        // their orientation.
        TPicture* copy = r->rotate ? rastRotateImageData(q, &base, t, 1)
                                   : rastTranslateImageData(q, dx - radius * std::cos(t + t0),
                                                            dy + radius * std::sin(t + t0), 1);
        if (!copy) return ArrayNotBuilt(q);
        bool ok = rastOrImage(e.workA(), copy, 1);
        // The copy is freed before ok is tested, so a failed merge does not leak it.
        rastFreeImage(copy);
        if (!ok) return ArrayNotBuilt(q);
    }
    rastFreeImage(q);
    return FinishArray();
}

int RasterDeskew(reditDeskew* r) {
    EngineState& e = Engine();
    e.phaseOpen = false;
    if (e.pickCount == 0 || !HasImages()) return REDIT_OK;
    // From here until the swap below, images[0] holds the selection and images[1] the raster
    // without it. Both outcomes of the turn swap them back.
    FinishPickPhase(true);
    double b = DeskewCorrection(r->angle);
    int result = REDIT_OK;
    rastFreeImage(e.workA());
    rastFreeImage(e.workB());
    // The slots are emptied because the freed images must not be reached through them. Both are
    // allocated anew at the end.
    e.workA() = e.workB() = nullptr;
    rastUndoAbandonImage(e.images[0]);
    PackTPicture(e.images[0]);
    // Keeps the unturned selection so that it can be erased from the screen after the turn. If
    // this copy fails, the erasing is skipped and the turn still goes ahead.
    e.workA() = rastCopyImage(e.images[0]);
    TPicture* turned = rastRotateImageData(e.images[0], &r->point, b, 0);
    if (turned) {
        e.images[0] = turned;
        // The raster without the selection is current again; the turned
        // selection floats in the selection image.
        std::swap(e.images[0], e.images[1]);
        if (e.workA()) DrawImage(2, e.background);
        if (e.workA()) rastFreeImage(e.workA());
        e.workA() = nullptr;
        DrawImage(1, e.highlight);
        SetPickColour();
    } else {
        // The slots go back and the selection into the raster, so a failed
        // turn loses nothing.
        std::swap(e.images[0], e.images[1]);
        bool merged = rastOrImage(e.current(), e.selection(), 0);
        // If the selection cannot be merged back either, the raster is incomplete, so the engine
        // is disabled and the loss reported.
        if (rastErrorNumber == RAST_ERR_NO_MEMORY || !merged) {
            if (e.workA()) rastFreeImage(e.workA());
            e.workA() = nullptr;
            Disable();
            return REDIT_ERR_LOST;
        }
        result = REDIT_ERR_MEMORY;
    }
    if (e.workA()) rastFreeImage(e.workA());
    e.workA() = nullptr;
    // Also runs after a failed turn that was merged back. The undo setup of both images and the
    // two work images must be in place again before result, possibly REDIT_ERR_MEMORY, is
    // returned.
    bool ok = e.current() && e.selection() && rastUndoProtectImage(e.current()) &&
              rastUndoDisableImage(e.current()) && rastUndoProtectImage(e.selection()) &&
              rastUndoDisableImage(e.selection());
    if (ok) {
        e.workA() = rastAllocRegisterImage(e.current());
        e.workB() = e.workA() ? rastAllocRegisterImage(e.current()) : nullptr;
        ok = e.workB() != nullptr;
    }
    if (!ok) return Disable();
    SetDrawingColours(e.foreground, e.foreground);
    return result;
}

int RasterCrop(gExtents* r) {
    EngineState& e = Engine();
    if (!HasImages()) return REDIT_OK;
    ClampWindow(r, e.current());
    rastUndoResetImage(e.selection());
    rastUndoDisableImage(e.selection());
    rastClearImage(e.selection());
    rastClearImage(e.workA());
    rastClearImage(e.workB());
    // Old changes are dropped before recording starts, so undo covers the crop alone.
    rastUndoResetImage(e.current());
    rastUndoEnableImage(e.current());
    // Corners are rounded to the nearest pixel: 10.4 becomes 10 and 10.5 becomes 11.
    int x1 = static_cast<int>(std::floor(r->xmin + 0.5)), y1 = static_cast<int>(std::floor(r->ymin + 0.5));
    int x2 = static_cast<int>(std::floor(r->xmax + 0.5)), y2 = static_cast<int>(std::floor(r->ymax + 0.5));
    if (!FillRectangleTPicture(e.workB(), x1, y1, x2, y2, 1)) {
        rastClearImage(e.workB());
        return REDIT_ERR_MEMORY;
    }
    // B is a filled rectangle, so the AND whitens everything outside it. The image keeps its rows
    // and columns.
    rastAndImage(e.current(), e.workB(), 1);
    // B is reused for what the kit reports of the recorded change, which is drawn in the
    // background colour. If that fails, the whole view is redrawn instead.
    if (!rastUndoInquireImage(e.current(), e.workB())) {
        rastClearImage(e.workB());
        RasterRedraw();
        return REDIT_ERR_MEMORY;
    }
    DrawImage(3, e.background);
    rastClearImage(e.workB());
    SetDrawingColours(e.foreground, e.foreground);
    return REDIT_OK;
}

int RasterFlip(reditFlip* r) {
    EngineState& e = Engine();
    e.wholePrevious = true;
    if (!HasImages()) return REDIT_OK;
    for (TPicture* p : {e.current(), e.selection()}) {
        rastUndoResetImage(p);
        rastUndoDisableImage(p);
    }
    rastClearImage(e.selection());
    rastClearImage(e.workA());
    rastClearImage(e.workB());
    // Another type leaves the raster unflipped, but the selection and the work images have been
    // emptied by now.
    if (r->type != 1 && r->type != 2) return REDIT_OK;
    // All four are mirrored first, so a failure leaves every image as it was.
    TPicture* out[4] = {};
    for (int i = 0; i < 4; ++i) {
        out[i] = r->type == 1 ? rastHorizontalMirrorImage(e.images[i]) : rastVerticalMirrorImage(e.images[i]);
        if (!out[i]) {
            // Frees the mirrors finished before index i; the engine's own images have not been
            // replaced yet.
            for (int k = 0; k < i; ++k) rastFreeImage(out[k]);
            return MemoryOr(REDIT_ERR_KIT);
        }
    }
    for (int i = 0; i < 4; ++i) {
        rastFreeImage(e.images[i]);
        e.images[i] = out[i];
    }
    rastUndoProtectImage(e.current());
    rastUndoDisableImage(e.current());
    rastUndoProtectImage(e.selection());
    rastUndoDisableImage(e.selection());
    return REDIT_OK;
}

int RasterInvert() {
    EngineState& e = Engine();
    e.wholePrevious = true;
    if (!HasImages()) return REDIT_OK;
    rastUndoResetImage(e.current());
    rastUndoResetImage(e.selection());
    rastUndoEnableImage(e.current());
    // The old pixels are erased from the screen before the image is inverted, because afterwards
    // it no longer tells which ones were drawn.
    DrawImage(0, e.background);
    rastClearImage(e.selection());
    rastClearImage(e.workA());
    rastClearImage(e.workB());
    rastNotImage(e.current());
    DrawImage(0, e.foreground);
    return REDIT_OK;
}

int RasterResize(reditResize* r) {
    EngineState& e = Engine();
    e.wholePrevious = true;
    // The negated comparisons reject zero, negative and NaN sizes before anything is changed.
    if (!(r->height > 0) || !(r->width > 0)) return REDIT_ERR_CREATE;
    if (!e.current()) return REDIT_ERR_NO_IMAGE;
    rastUndoDisableImage(e.current());
    double rows = e.current()->rows, cols = e.current()->columns;
    if (r->height > rows || r->width > cols) {
        // Growing comes before the move and shrinking after it, so the move has room for both
        // sizes. An image of 100 rows by 200 columns resized to 150 by 120 is first 150 by 200 and
        // is cut to 120 columns at the end.
        if (!rastResizeImage(e.current(), std::max(r->height, rows), std::max(r->width, cols))) {
            if (rastErrorNumber == RAST_ERR_NO_MEMORY) return REDIT_ERR_MEMORY;
            return rastErrorNumber == RAST_ERR_SIZE ? REDIT_ERR_SIZE : REDIT_ERR_KIT;
        }
    }
    if (r->origin.x != 0 || r->origin.y != 0) {
        TPicture* moved = rastTranslateImageData(e.current(), r->origin.x, r->origin.y, 0);
        if (!moved) {
            if (rastErrorNumber == RAST_ERR_NO_MEMORY) {
                // The kit keeps the image on failure: it stays current.
                Disable();
                return REDIT_ERR_LOST;
            }
            return rastErrorNumber == 19 ? REDIT_ERR_MEMORY : REDIT_ERR_KIT;
        }
        e.current() = moved;
        rastUndoProtectImage(e.current());
        rastUndoDisableImage(e.current());
    }
    // The other images go with the old size, so they are released before the final cut and
    // allocated again for the new one. A failure from here on disables the engine, as they are
    // already gone.
    FreeCompanions();
    if (r->height < e.current()->rows || r->width < e.current()->columns) {
        if (!rastResizeImage(e.current(), r->height, r->width)) return Disable();
    }
    if (!AllocateCompanions()) return Disable();
    return REDIT_OK;
}

int RasterTurn(reditTurn* r) {
    EngineState& e = Engine();
    e.wholePrevious = true;
    if (r->angle == 0) return REDIT_OK;
    if (!HasImages()) return REDIT_OK;
    for (TPicture* p : {e.current(), e.selection()}) {
        rastUndoResetImage(p);
        rastUndoAbandonImage(p);
    }
    rastClearImage(e.selection());
    rastClearImage(e.workA());
    rastClearImage(e.workB());
    // This call returns a new image and leaves the old one alone, so the old one is freed after
    // success. On failure it stays current and just the undo setup abandoned above has to be
    // restored.
    TPicture* turned = rastRotateImage(e.current(), r->angle);
    if (!turned) {
        rastUndoProtectImage(e.current());
        rastUndoDisableImage(e.current());
        rastUndoProtectImage(e.selection());
        rastUndoDisableImage(e.selection());
        return REDIT_ERR_MEMORY;
    }
    rastFreeImage(e.current());
    e.current() = turned;
    rastUndoProtectImage(e.current());
    rastUndoDisableImage(e.current());
    // The companions are allocated again to go with the turned image; without them the engine
    // cannot continue and is disabled.
    if (!AllocateCompanions()) return Disable();
    return REDIT_OK;
}
