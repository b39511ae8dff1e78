// Text-size object selection: the character-sized objects in a window or
// along a band around a line. Line work running through the area is told
// from lettering by vectorizing the area and lifting every long line, arc
// and circle found back into the raster before the small objects are kept.
#include <algorithm>
#include <cmath>
#include <utility>

#include "raster/command_handlers.h"
#include "raster/convert_hooks.h"
#include "raster/pick/rast_select.h"
#include "raster/pick_phase.h"

using namespace tw::raster;

namespace {

// The vectorizer's callback. It has no context argument, so results travel through the engine's
// shared list. An unknown code or a null payload stores nothing and answers 0.
int CollectResult(std::int32_t code, const void* payload) {
    if (code < 1 || code > 3 || !payload) return 0;
    const auto* p = static_cast<const std::int32_t*>(payload);
    EngineState::VectorResult r{code, {}};
    // The number of values per shape, in the order LiftLineWork reads them: two end points for a
    // line, centre, radius, start and end for an arc, centre and radius for a circle.
    int n = code == 1 ? 4 : code == 2 ? 7 : 3;
    // The integer division drops the fraction toward zero, so 2560 is stored as 2 and -1500 as -1.
    for (int i = 0; i < n; ++i) r.v[i] = p[i] / 1024;
    Engine().textSizeResults.push_front(r);  // used last first
    return 1;
}

void NoProgress(int) {}

// Owns its images and frees them on each way out of SelectArea. Null members are skipped, so a
// partly allocated set is released correctly.
struct Scratch {
    TPicture* p = nullptr;
    TPicture* r = nullptr;
    TPicture* t = nullptr;
    ~Scratch() {
        for (TPicture* x : {p, r, t})
            if (x) rastFreeImage(x);
    }
};

// On any failure the area's pixels go back into the current image and the
// selection gains nothing.
int Fail(TPicture* a, TPicture* b, TPicture* p, int code) {
    EngineState& e = Engine();
    for (TPicture* x : {a, b, p}) {
        if (!x) continue;
        rastOrImage(e.images[0], x, 0);
        rastAndNotImage(e.images[1], x, 0);
    }
    return code;
}

// Reads the kit's global error number, so it must be called before clean-up calls that could
// change that number.
int FailCode() { return rastErrorNumber == RAST_ERR_NO_MEMORY ? REDIT_ERR_MEMORY : REDIT_ERR_EMPTY; }

// Lifts the long lines, arcs and circles of the vectorizer's results out of
// A into B (and back into the current image). 0, or a failure code.
int LiftLineWork(TPicture* a, TPicture* b, Scratch& s, RastGC* gc, double sizeMax) {
    TPicture* cur = Engine().images[0];
    while (!Engine().textSizeResults.empty()) {
        EngineState::VectorResult res = Engine().textSizeResults.front();
        Engine().textSizeResults.pop_front();
        double width = 0;
        int ok = 1;
        bool taken = false;
        if (res.type == 1) {
            double len = std::hypot(res.v[2] - res.v[0], res.v[3] - res.v[1]);
            // With sizeMax 20, a line of length 20 stays as possible lettering and one of 21 is
            // lifted. The floor of 5 matters for a small sizeMax: with 3, a line of length 4 still
            // stays.
            if (len > sizeMax && len >= 5) {
                gLine line{double(res.v[0]), double(res.v[1]), double(res.v[2]), double(res.v[3])}, fitted{};
                ok = rastClearImage(s.r) && rastClearImage(s.t) &&
                     rastSelectLine(a, s.r, &line, 0, 0, 0, &fitted, &width);
                if (ok) {
                    rastSetGCLineWidth(gc, 1.2 * width);
                    // The shape returns to the current image and is noted in B. It is not
                    // subtracted from A here; SelectArea does that for all shapes together after
                    // the loop.
                    ok = rastOrImage(cur, s.r, 0) && rastOrImage(b, s.r, 0);
                }
                taken = true;
            }
        } else if (res.type == 2) {
            double cx = res.v[0], cy = res.v[1], radius = res.v[2];
            double sx = res.v[3], sy = res.v[4], ex = res.v[5], ey = res.v[6];
            // The y differences are taken as centre minus point, so angles are measured with y
            // pointing up. Centre (10,10), start (20,10) and end (10,0) give a0 = 0 and a1 = pi/2.
            double a0 = std::atan2(cy - sy, sx - cx), a1 = std::atan2(cy - ey, ex - cx);
            double sweep = a1 - a0;
            // An arc that crosses the jump of atan2 at pi gives a negative difference: from 3 to
            // -3 is -6, which becomes about 0.283.
            if (sweep < 0) sweep += 6.283185307;
            double length = radius * sweep;
            // The arc must be about as long as the circumference of a circle of diameter sizeMax.
            // With sizeMax 20 the limit is 62.8, so a quarter arc of radius 10, length 15.7,
            // stays.
            if (length >= sizeMax * 3.141592654 && length >= 5) {
                gArc arc{cx, cy, radius, a0, a1}, fitted{};
                ok = rastClearImage(s.r) && rastClearImage(s.t) &&
                     rastSelectArc(a, s.r, &arc, 0, 0, 0, &fitted, &width);
                if (ok) {
                    rastSetGCLineWidth(gc, width);
                    ok = rastOrImage(b, s.r, 0) && rastOrImage(s.r, s.t, 0) && rastOrImage(cur, s.r, 0);
                }
                taken = true;
            }
        } else {
            double circumference = res.v[2] * 6.28318530718;
            // In effect this compares the diameter with sizeMax. With sizeMax 20, radius 11 gives
            // 69.1 against 62.8 and is lifted, while radius 9 gives 56.5 and stays.
            if (circumference >= sizeMax * 3.141592654 && circumference >= 5) {
                gCirc circle{double(res.v[0]), double(res.v[1]), double(res.v[2])}, fitted{};
                ok = rastClearImage(s.r) && rastClearImage(s.t) &&
                     rastSelectCircle(a, s.r, &circle, 1, 1, &fitted, &width);
                if (ok) {
                    rastSetGCLineWidth(gc, width);
                    ok = rastOrImage(b, s.r, 0) && rastOrImage(s.r, s.t, 0) && rastOrImage(cur, s.r, 0);
                }
                taken = true;
            }
        }
        if (taken && ok) ok = rastOrImage(b, s.t, 0);
        if (!ok) {
            // A shape the picker does not find is simply skipped.
            if (rastErrorNumber != 0) return FailCode();
        }
    }
    return REDIT_OK;
}

// A holds the area's pixels, lifted out of the current image.
int SelectArea(const gExtents& area, std::uint32_t sizeMin, std::uint32_t sizeMax, gPgon& outline) {
    EngineState& e = Engine();
    TPicture* cur = e.images[0];
    TPicture* sel = e.images[1];
    TPicture* a = e.workA();
    TPicture* b = e.workB();
    RastGC* gc = e.gc;
    rastSetGCColor(gc, 1);
    PackWhiteTPicture(a);
    Scratch s;
    // Each allocation runs only if the one before it succeeded, so testing s.t covers all three.
    s.p = rastAllocRegisterImage(a);
    s.r = s.p ? rastAllocRegisterImage(a) : nullptr;
    s.t = s.r ? rastAllocRegisterImage(a) : nullptr;
    if (!s.t) {
        int code = FailCode();
        rastOrImage(cur, a, 0);
        rastClearImage(a);
        return code;
    }
    rastErrorNumber = 0;
    // The first pass moves objects within the size limits to s.p. They then leave A, so the
    // vectorizer sees just the remainder. Success is judged by the error number, hence the reset
    // above.
    rastSelectWindowObjects(a, s.p, &area, 1, sizeMin, sizeMax, 0);
    if (rastErrorNumber == RAST_ERR_NO_MEMORY) {
        rastOrImage(cur, a, 0);
        rastOrImage(cur, s.p, 0);
        return REDIT_ERR_MEMORY;
    }
    rastAndNotImage(a, s.p, 0);

    Engine().textSizeResults.clear();
    const RasterConvertHooks& hooks = GetRasterConvertHooks();
    if (hooks.setProgressCallback) hooks.setProgressCallback(NoProgress);
    // Without this hook the result list stays empty, LiftLineWork lifts nothing, and the second
    // pass works on all that is left in A.
    if (hooks.cadConvert) {
        gPgon none{{0, 0, 0, 0}, 0, 0, 0, nullptr};
        tw::vr::VrCadParams p;
        p.ortho_tolerance = 0.0;
        p.grid_tolerance = 0.0;
        p.promote_alignments = 0;
        p.function = CollectResult;
        p.rectify_info = &none;
        p.spatial_gap = 0;
        hooks.cadConvert(a, p);
    }
    rastErrorNumber = 0;
    int code = LiftLineWork(a, b, s, gc, sizeMax);
    Engine().textSizeResults.clear();
    rastSetGCLineWidth(gc, 1);
    if (code != REDIT_OK) return Fail(a, b, s.p, code);

    bool ok = rastAndNotImage(a, b, 0) && rastClearImage(s.r);
    if (ok) {
        rastErrorNumber = 0;
        // With the line work gone, a second pass accepts sizes up to five times the limit, 100 for
        // sizeMax 20, and adds its objects to those of the first.
        rastSelectWindowObjects(a, s.r, &area, 1, sizeMin, 5.0 * sizeMax, 0);
        ok = rastErrorNumber == 0 && rastOrImage(s.p, s.r, 0);
    }
    // Characters cut by the area's edge stay in the raster.
    gPline edge{outline.extents, outline.count, outline.flags1, outline.flags2, outline.points};
    // A zero result without an error number means that no object meets the outline, which is not a
    // failure.
    if (ok && !rastSelectObjectPolyLines(s.p, b, &edge, &area, gc) && rastErrorNumber != 0) ok = false;
    // Objects at the edge leave s.p and return to the current image first. Then A gives up the
    // chosen text, and whatever is neither text nor line work goes back too.
    ok = ok && rastAndNotImage(s.p, b, 0) && rastOrImage(cur, b, 0) && rastAndNotImage(a, s.p, 0) &&
         rastOrImage(cur, a, 1);
    // The text is added to the selection image, so earlier picks stay. B ends with this pick
    // alone, and A with those of its pixels that the current image does not also hold.
    ok = ok && rastClearImage(b) && rastOrImage(a, s.p, 0) && rastOrImage(b, s.p, 0) && rastOrImage(sel, s.p, 0) &&
         rastAndNotImage(a, cur, 0);
    if (!ok) return Fail(a, b, s.p, FailCode());
    return REDIT_OK;
}

// When filled, a holds the picked area's pixels of cur: they are lifted out of
// cur and searched for text.
int LiftAndSelect(bool filled, TPicture* cur, TPicture* a, const gExtents& area, std::uint32_t sizeMin,
                  std::uint32_t sizeMax, gPgon& outline) {
    if (!filled) {
        if (rastErrorNumber == RAST_ERR_NO_MEMORY) {
            rastClearImage(a);
            return REDIT_ERR_MEMORY;
        }
        return REDIT_ERR_EMPTY;
    }
    // A was masked with cur, so each of its pixels came from there. That is why OR-ing A back
    // undoes even a half-finished subtraction.
    if (!rastAndNotImage(cur, a, 0)) {
        int code = FailCode();
        rastOrImage(cur, a, 0);
        rastClearImage(a);
        return code;
    }
    return SelectArea(area, sizeMin, sizeMax, outline);
}

}  // namespace

namespace tw::raster {

int PickTextWindow(reditTextWindow* r, const gExtents&) {
    EngineState& e = Engine();
    TPicture* cur = e.images[0];
    gExtents w = r->window;
    ClampWindow(&w, cur);
    r->window = w;
    double width = w.xmax - w.xmin, height = w.ymax - w.ymin;
    // Written as negated comparisons so that a NaN size also ends here, along with a window that
    // clamping left empty.
    if (!(width > 0) || !(height > 0)) return REDIT_OK;
    // lo and hi are references, so the corrected limits are written back to the caller's record,
    // as the clamped window is.
    std::uint32_t& lo = r->charSizeMin;
    std::uint32_t& hi = r->charSizeMax;
    if (hi < lo) std::swap(lo, hi);
    if (hi == lo) hi = lo + 1;
    if (lo >= width) lo = static_cast<std::uint32_t>(width - 1);
    if (lo >= height) lo = static_cast<std::uint32_t>(height - 1);
    // The lower limit must fit both sides, the upper one just the longer. In a 100 by 40 window,
    // limits 50 and 120 become 39 and 99.
    if (hi >= width && hi >= height) hi = static_cast<std::uint32_t>(std::max(width, height) - 1);
    gPoint corners[5] = {{w.xmin, w.ymin}, {w.xmin, w.ymax}, {w.xmax, w.ymax}, {w.xmax, w.ymin}, {w.xmin, w.ymin}};
    gPgon outline{w, 5, 1, 0, corners};
    if (!e.gc) e.gc = rastAllocGC();
    if (!e.gc) return REDIT_ERR_MEMORY;
    rastSetGCColor(e.gc, 1);
    TPicture* a = e.workA();
    // Builds a mask of the window, its corners rounded to the nearest pixel, and keeps the
    // raster's pixels inside it. The current image is not changed yet.
    bool filled = rastClearImage(a) &&
                  FillRectangleTPicture(a, static_cast<int>(std::floor(w.xmin + 0.5)),
                                        static_cast<int>(std::floor(w.ymin + 0.5)),
                                        static_cast<int>(std::floor(w.xmax + 0.5)),
                                        static_cast<int>(std::floor(w.ymax + 0.5)), 1) &&
                  rastAndImage(a, cur, 0);
    return LiftAndSelect(filled, cur, a, w, lo, hi, outline);
}

int PickTextLine(reditTextLine* r, const gExtents&) {
    EngineState& e = Engine();
    TPicture* cur = e.images[0];
    const gLine& l = r->line;
    double t = std::atan2(l.y2 - l.y1, l.x2 - l.x1);
    std::uint32_t& lo = r->charSizeMin;
    std::uint32_t& hi = r->charSizeMax;
    if (lo == hi) hi = lo + 1;
    if (hi < lo) std::swap(lo, hi);
    double m = hi;
    gExtents box{std::min(l.x1, l.x2) - m, std::min(l.y1, l.y2) - m, std::max(l.x1, l.x2) + m,
                 std::max(l.y1, l.y2) + m};
    ClampWindow(&box, cur);
    if (!(box.xmax > box.xmin) || !(box.ymax > box.ymin)) return REDIT_OK;
    // The offset is perpendicular to the line and half the upper limit long. For (0,50) to
    // (100,50) with limit 20, the band runs from y 40 to 60, while the box before clamping runs
    // from 30 to 70.
    double ox = m / 2 * -std::sin(t), oy = m / 2 * std::cos(t);
    auto limit = [&](double x, double y) {
        // std::clamp needs its lower bound not above its upper one, which the empty-box test above
        // ensures.
        return gPoint{std::clamp(x, box.xmin, box.xmax), std::clamp(y, box.ymin, box.ymax)};
    };
    gPoint band[5] = {limit(l.x1 + ox, l.y1 + oy), limit(l.x2 + ox, l.y2 + oy), limit(l.x2 - ox, l.y2 - oy),
                      limit(l.x1 - ox, l.y1 - oy), limit(l.x1 + ox, l.y1 + oy)};
    gPgon outline{box, 5, 1, 0, band};
    if (!e.gc) e.gc = rastAllocGC();
    if (!e.gc) return REDIT_ERR_MEMORY;
    rastSetGCColor(e.gc, 1);
    TPicture* a = e.workA();
    bool filled = rastClearImage(a) && rastDrawFilledPolygon(a, &outline, e.gc) && rastAndImage(a, cur, 0);
    return LiftAndSelect(filled, cur, a, box, lo, hi, outline);
}

}  // namespace tw::raster
