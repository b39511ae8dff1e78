// Shapes drawn into the raster outside a pick phase (begin, shapes, end),
// and the scaled copy of the selection: prepared, drawn into, saved.
#include "raster/rasterize_commands.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/fileio/atomic_file.h"
#include "platform/fileio/file.h"
#include "platform/rasterkit/rast_file.h"
#include "raster/command_handlers.h"
#include "raster/pick_phase.h"

using namespace tw::raster;

namespace {

constexpr int kMaxRings = 10;

TPicture* Target() {
    EngineState& e = Engine();
    return e.scaledSelection ? e.workA() : e.selection();
}

double X(double x) {
    EngineState& e = Engine();
    return (x - e.rasterizeX0) * e.rasterizeScale;
}
double Y(double y) {
    EngineState& e = Engine();
    return (y - e.rasterizeY0) * e.rasterizeScale;
}
double Length(double v) { return std::trunc(v * Engine().rasterizeScale); }

void ScalePoints(gPoint* p, int n) {
    for (int i = 0; p && i < n; ++i) p[i] = {X(p[i].x), Y(p[i].y)};
}
void ScaleExtents(gExtents& x) { x = {X(x.xmin), Y(x.ymin), X(x.xmax), Y(x.ymax)}; }

int Result(int ok) {
    if (ok) return REDIT_OK;
    return rastErrorNumber == RAST_ERR_NO_MEMORY ? REDIT_ERR_RASTERIZE : REDIT_OK;
}

RastGC* Gc(double width) {
    EngineState& e = Engine();
    if (!e.gc) e.gc = rastAllocGC();
    if (!e.gc) return nullptr;
    rastSetGCLineWidth(e.gc, std::max(1.0, width));
    rastSetGCColor(e.gc, 1);
    return e.gc;
}

int VertexCount(const gPgon& p) { return p.points ? (p.count & 0xFFFF) : 0; }

gExtents ExtentsOf(const gPoint* p, int n) {
    gExtents x{p[0].x, p[0].y, p[0].x, p[0].y};
    for (int i = 1; i < n; ++i) {
        x.xmin = std::min(x.xmin, p[i].x), x.xmax = std::max(x.xmax, p[i].x);
        x.ymin = std::min(x.ymin, p[i].y), x.ymax = std::max(x.ymax, p[i].y);
    }
    return x;
}

int FillRing(TPicture* image, gPoint* points, int n, const RastGC* gc) {
    gPgon ring{};
    ring.extents = ExtentsOf(points, n);
    ring.count = n;
    ring.points = points;
    return rastDrawFilledPolygon(image, &ring, gc);
}

// Cuts the vertex list into rings (start, count): a ring's box is that of
// its first two vertices; it heads out with a vertex away from the box and
// the first vertex, closes with the next near one and ends before the
// following vertex that is not near.
std::vector<std::pair<int, int>> CutRings(const gPoint* v, int n) {
    std::vector<std::pair<int, int>> rings;
    int i = 0;
    while (i < n && static_cast<int>(rings.size()) < kMaxRings) {
        int start = i;
        const gPoint first = v[i];
        gExtents box = ExtentsOf(v + i, std::min(2, n - i));
        i = std::min(n, i + 2);
        int state = 0;  // 0 near, 1 heading out, 2 closing
        for (; i < n; ++i) {
            const gPoint& p = v[i];
            bool near = (p.x >= box.xmin && p.x <= box.xmax && p.y >= box.ymin && p.y <= box.ymax) ||
                        (std::fabs(p.x - first.x) < 1.0 && std::fabs(p.y - first.y) < 1.0);
            if (state == 2 && !near) break;
            if (!near && state == 0) state = 1;
            if (near && state == 1) state = 2;
        }
        rings.emplace_back(start, i - start);
    }
    return rings;
}

int PolygonIslands(gPgon* pg, TPicture* target, const RastGC* gc) {
    EngineState& e = Engine();
    int n = VertexCount(*pg);
    if (n == 0) return REDIT_OK;
    auto rings = CutRings(pg->points, n);
    for (auto [s, c] : rings) pg->points[s + c - 1] = pg->points[s];
    if (rings.size() == 1) return Result(FillRing(target, pg->points + rings[0].first, rings[0].second, gc));
    // The even-odd sum goes into A; while A is the target it takes a
    // scratch image instead, so the scaled selection is not wiped.
    TPicture* sum = target == e.workA() ? rastAllocRegisterImage(target) : e.workA();
    TPicture* ring = e.workB();
    if (!sum || !ring) {
        if (sum && sum != e.workA()) rastFreeImage(sum);
        return sum ? REDIT_ERR_NO_IMAGE : REDIT_ERR_RASTERIZE;
    }
    bool ok = rastClearImage(sum);
    for (auto [s, c] : rings) {
        if (!ok) break;
        ok = rastClearImage(ring) && FillRing(ring, pg->points + s, c, gc) && rastXorImage(sum, ring, 0);
    }
    if (ok) ok = rastOrImage(target, sum, 0);
    int result = Result(ok);
    if (sum != e.workA()) rastFreeImage(sum);
    return result;
}

}  // namespace

namespace tw::raster {

bool ScaledSelectionActive() { return Engine().scaledSelection; }

void EndScaledSelection() {
    EngineState& e = Engine();
    if (!e.scaledSelection) return;
    e.scaledSelection = false;
    e.rasterizeScale = 1.0;
    DrawImage(1, e.foreground);
    ReallocateWork(2);
}

}  // namespace tw::raster

int RasterBeginRasterize(reditBeginRasterize* r) {
    EngineState& e = Engine();
    e.phaseOpen = false;
    e.rasterizeScale = 1.0;
    e.rasterizeX0 = e.rasterizeY0 = 0;
    e.scaledSelection = false;
    if (!e.current() || !e.selection()) return REDIT_ERR_NO_IMAGE;
    rastUndoResetImage(e.current());
    rastUndoDisableImage(e.selection());
    rastClearImage(e.selection());
    e.rasterizeBlack = !r || r->colour != 0;
    return REDIT_OK;
}

int RasterizeShape(std::uint32_t command, void* handle) {
    EngineState& e = Engine();
    TPicture* target = Target();
    if (!target || !handle) return REDIT_ERR_NO_IMAGE;
    const bool scaled = e.scaledSelection;
    switch (command) {
        case REDIT_POINT: {
            auto* r = static_cast<reditPointPick*>(handle);
            if (scaled) r->source = {X(r->source.x), Y(r->source.y)}, r->width = static_cast<int>(Length(r->width));
            RastGC* gc = Gc(r->width);
            const gPoint shape = r->source;  // aligned copy of the packed field
            return gc ? Result(rastPoint(target, &shape, gc)) : REDIT_ERR_RASTERIZE;
        }
        case REDIT_LINE: {
            auto* r = static_cast<reditLinePick*>(handle);
            if (scaled) {
                r->source = {X(r->source.x1), Y(r->source.y1), X(r->source.x2), Y(r->source.y2)};
                r->width = static_cast<int>(Length(r->width));
            }
            RastGC* gc = Gc(r->width);
            const gLine shape = r->source;  // aligned copy of the packed field
            return gc ? Result(rastLine(target, &shape, gc)) : REDIT_ERR_RASTERIZE;
        }
        case REDIT_CIRCLE: {
            auto* r = static_cast<reditCirclePick*>(handle);
            if (scaled) {
                r->source = {X(r->source.x), Y(r->source.y), Length(r->source.radius)};
                r->width = static_cast<int>(Length(r->width));
            }
            RastGC* gc = Gc(r->width);
            const gCirc shape = r->source;  // aligned copy of the packed field
            return gc ? Result(rastDrawCircle(target, &shape, gc)) : REDIT_ERR_RASTERIZE;
        }
        case REDIT_ARC: {
            auto* r = static_cast<reditArcPick*>(handle);
            if (scaled) {
                r->source.x = X(r->source.x), r->source.y = Y(r->source.y);
                r->source.radius = Length(r->source.radius);
                r->width = static_cast<int>(Length(r->width));
            }
            RastGC* gc = Gc(r->width);
            const gArc shape = r->source;  // aligned copy of the packed field
            return gc ? Result(rastDrawArc(target, &shape, gc)) : REDIT_ERR_RASTERIZE;
        }
        case REDIT_PLINE: {
            auto* r = static_cast<reditPlinePick*>(handle);
            if (scaled) {
                ScalePoints(r->source.points, r->source.count & 0xFFFF);
                ScaleExtents(r->source.extents);
                r->width = static_cast<int>(Length(r->width));
            }
            RastGC* gc = Gc(r->width);
            const gPline shape = r->source;  // aligned copy of the packed field
            return gc ? Result(rastDrawPline(target, &shape, gc)) : REDIT_ERR_RASTERIZE;
        }
        case REDIT_POLYGON:
        case REDIT_POLYGON_ISLANDS: {
            auto* pg = static_cast<gPgon*>(handle);
            if (scaled) {
                ScalePoints(pg->points, VertexCount(*pg));
                ScaleExtents(pg->extents);
            }
            RastGC* gc = Gc(1);
            if (!gc) return REDIT_ERR_RASTERIZE;
            if (command == REDIT_POLYGON) return Result(rastDrawFilledPolygon(target, pg, gc));
            return PolygonIslands(pg, target, gc);
        }
        default:
            return REDIT_OK;
    }
}

int RasterEndRasterize() {
    EngineState& e = Engine();
    if (!e.current() || !e.selection()) return REDIT_ERR_NO_IMAGE;
    rastUndoEnableImage(e.current());
    int result = REDIT_OK;
    if (e.rasterizeBlack) {
        DrawImage(1, e.foreground);
        result = PutBack();
        if (result == REDIT_OK) {
            Clear(e.workB());
            TPicture* shapes = e.wholePrevious ? e.current() : e.selection();
            rastUndoEnableImage(shapes);
            rastClearImage(shapes);
            rastUndoToggleImage(shapes);
        }
    } else {
        if (!rastAndNotImage(e.current(), e.selection(), 0)) result = MemoryOr(REDIT_OK);
        DrawImage(1, e.background);
    }
    if (e.gc) rastSetGCColor(e.gc, 1);
    return result;
}

namespace {

int ScaleFailure(int code) {
    EngineState& e = Engine();
    e.scaledSelection = false;
    e.rasterizeScale = 1.0;
    DrawImage(1, e.foreground);
    Clear(e.selection());
    if (code == REDIT_ERR_MEMORY && ReallocateWork(2) != REDIT_OK) return REDIT_ERR_DISABLED;
    return code;
}

}  // namespace

int RasterScaleSelection(reditScaleSelection* r) {
    EngineState& e = Engine();
    e.phaseOpen = false;
    const bool picks = e.pickCount > 0;
    if (picks) FinishPickPhase();
    e.wholePrevious = false;
    if (!e.current() || !e.selection()) return REDIT_ERR_NO_IMAGE;
    if (!rastOrImage(e.current(), e.selection(), 0)) {
        DrawImage(1, e.foreground);
        rastOrImage(e.current(), e.selection(), 1);
        return REDIT_ERR_MEMORY;
    }
    gExtents window = r->window;
    e.scaledAngle = r->angle;
    e.rasterizeX0 = window.xmin;
    e.rasterizeY0 = window.ymin;
    double W = r->ncols, H = r->nrows;
    e.quarterTurn = r->angle == 1.5707963267948966 || r->angle == 4.71238898038469;
    if (e.quarterTurn) std::swap(W, H);
    double R = window.xmax - window.xmin, U = window.ymax - window.ymin;
    double scale;
    if (r->fit) {
        if (R == 0 || U == 0) return ScaleFailure(REDIT_ERR_SCALE_SELECTION);
        scale = std::min(H / U, W / R);
    } else {
        if (r->scanline == 0 || r->pixel == 0) return ScaleFailure(REDIT_ERR_SCALE_SELECTION);
        if (r->pixel * R > W) {
            window.xmax = window.xmin + W / r->pixel;
            R = window.xmax - window.xmin;
        } else if (r->pixel * R < W) {
            W = r->pixel * R;
        }
        if (r->scanline * U > H) {
            window.ymin = window.ymax - H / r->scanline;
            e.rasterizeY0 = window.ymin;
            U = window.ymax - window.ymin;
        } else if (r->scanline * U < H) {
            H = r->scanline * U;
        }
        scale = std::min(r->pixel, r->scanline);
    }
    double sw = std::min(W, R * scale), sh = std::min(H, U * scale);
    if (!(std::trunc(sw) >= 1) || !(std::trunc(sh) >= 1) || !(std::trunc(W) >= 1) || !(std::trunc(H) >= 1))
        return ScaleFailure(REDIT_ERR_SCALE_SELECTION);
    e.scaledWidth = W;
    e.scaledHeight = H;
    if (e.workA()) rastFreeImage(e.workA());
    e.workA() = nullptr;
    TPicture* a;
    if (picks) {
        a = rastScaleImageWindow(e.selection(), sw, sh, &window);
        if (a && !rastResizeImage(a, H, W)) {
            rastFreeImage(a);
            a = nullptr;
        }
    } else {
        a = rastAllocImage(H, W);
    }
    if (!a) return ScaleFailure(REDIT_ERR_MEMORY);
    rastSetImageDPI(a, r->rowDpi, r->columnDpi);
    e.workA() = a;
    e.rasterizeScale = scale;
    e.scaledSelection = true;
    return REDIT_OK;
}

int RasterSaveSelection(reditSaveSelection* r) {
    EngineState& e = Engine();
    std::string name(r->fn, strnlen(r->fn, sizeof r->fn));
    if (name.empty()) return REDIT_ERR_FILE;
    std::unique_ptr<tw::AtomicFile> file;
    try {
        file = std::make_unique<tw::AtomicFile>(name);
    } catch (const tw::FileError&) {
        return REDIT_ERR_FILE;
    }
    e.scaledSelection = false;
    e.rasterizeScale = 1.0;
    TPicture* a = e.workA();
    if (!a) return REDIT_ERR_NO_IMAGE;
    bool turned = true;
    if (e.scaledAngle != 0) {
        TPicture* t = rastRotateImage(a, e.scaledAngle);
        if (t) {
            rastFreeImage(a);
            e.workA() = a = t;
            if (e.quarterTurn && !rastResizeImage(a, e.scaledWidth, e.scaledHeight)) turned = false;
        } else {
            turned = false;
        }
    }
    if (!turned) {
        file->Abandon();
        return ReallocateWork(2) == REDIT_OK ? REDIT_ERR_MEMORY : REDIT_ERR_DISABLED;
    }
    int result = REDIT_OK;
    bool written = rastExportImage(file->File(), a, r->fmt, e.info);
    if (written) {
        try {
            file->Commit();
        } catch (const tw::FileError&) {
            written = false;
        }
    }
    if (written) {
        DrawImage(1, e.foreground);
    } else {
        file->Abandon();
        result = REDIT_ERR_WRITE;
    }
    if (ReallocateWork(2) != REDIT_OK) return REDIT_ERR_DISABLED;
    return result;
}
