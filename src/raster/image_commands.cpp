// Image file, status and query commands: load, create, save, close, status,
// bounds, default resolutions, line width at a point, row reads and writes,
// and the engine's own layer table.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <new>
#include <string>

#include "platform/fileio/atomic_file.h"
#include "platform/fileio/file.h"
#include "raster/engine_state.h"
#include "raster/pick/rast_select.h"

using namespace tw::raster;

namespace {

int MemoryOr(int otherwise) { return rastErrorNumber == RAST_ERR_NO_MEMORY ? REDIT_ERR_MEMORY : otherwise; }

bool EndsInRlc(const char* name) {
    const char* dot = std::strrchr(name, '.');
    const char* slash = std::strrchr(name, '/');
    if (!dot || (slash && slash > dot)) return false;
    std::string ext(dot + 1);
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext == "rlc";
}

// The rest of load and create once the new current image is in place.
bool SetUpCurrent() {
    EngineState& e = Engine();
    rastUndoProtectImage(e.current());
    rastUndoDisableImage(e.current());
    // The reduced copies the display reads zoomed out are made with the
    // picture, not at the first zoom out; without memory for them the display
    // reads the picture itself.
    rastBuildImagePyramid(e.current());
    if (!AllocateCompanions()) return false;
    SetDrawingColours(e.foreground, e.foreground);
    if (!e.gc) e.gc = rastAllocGC();
    return e.gc != nullptr;
}

void ImageBox(TPicture* image, gExtents* box) {
    *box = {0, 0, 0, 0};
    if (!image) return;
    PackTPicture(image);
    rastGetImageBounds(image, &box->xmin, &box->ymin, &box->xmax, &box->ymax);
    box->xmax = std::min(box->xmax, image->columns - 1.0);
    box->ymax = std::min(box->ymax, image->rows - 1.0);
}

bool BoxEmpty(const gExtents& b) { return b.xmin == 0 && b.ymin == 0 && b.xmax == 0 && b.ymax == 0; }

}  // namespace

int RasterLoad(reditLoad* r) {
    EngineState& e = Engine();
    std::string name(r->fn, strnlen(r->fn, sizeof r->fn));
    if (name.empty()) return REDIT_ERR_FILE;
    int format = r->fmt;
    if (format == RAST_FMT_DETECT && EndsInRlc(name.c_str())) format = RAST_FMT_RLC;
    // The file is read before anything is freed: a file that cannot be read
    // leaves the engine's images as they were.
    TPicture* image = nullptr;
    RastReaderCallback reader = nullptr;
    RastFileInfo* info = nullptr;
    try {
        tw::PosixFile file = rastOpenImageFile(name);
        if (r->columnDpi != 0 && r->rowDpi != 0)
            image = rastImportImageResampled(file, format, r->rowDpi, r->columnDpi, r->option, &reader, &info);
        else
            image = rastImportImage(file, format, r->option, &reader, &info);
    } catch (const tw::FileError&) {
        return REDIT_ERR_FILE;
    }
    if (!image) return MemoryOr(REDIT_ERR_READ);
    int result = rastErrorNumber != 0 ? REDIT_ERR_READ_WARNING : REDIT_OK;
    FreeEverything();
    e.current() = image;
    e.reader = reader;
    double row = image->rowDpi > 0 ? image->rowDpi : e.defaultRowDpi;
    double col = image->columnDpi > 0 ? image->columnDpi : e.defaultColumnDpi;
    rastSetImageDPI(image, row, col);
    if (EngineLayer* l = CurrentLayer()) {
        l->rowDpi = row;
        l->columnDpi = col;
    }
    if (r->angle != 0) {
        TPicture* turned = rastRotateImage(image, r->angle);
        if (!turned) {
            rastFreeFileInfo(info);
            FreeEverything();
            return REDIT_ERR_MEMORY;
        }
        rastFreeImage(image);
        e.current() = turned;
    }
    if (!SetUpCurrent()) {
        rastFreeFileInfo(info);
        FreeEverything();
        return REDIT_ERR_MEMORY;
    }
    e.info = info;
    if (EngineLayer* l = CurrentLayer()) l->info = info;
    return result;
}

int RasterCreate(reditCreate* r) {
    EngineState& e = Engine();
    if (!(r->height >= 1) || !(r->width >= 1) || !(r->rowDpi > 0) || !(r->columnDpi > 0) ||
        r->height > 4294967295.0 || r->width > 4294967295.0)
        return REDIT_ERR_CREATE;
    FreeEverything();
    TPicture* image = rastAllocImage(r->height, r->width);
    if (!image) {
        if (rastErrorNumber == RAST_ERR_NO_MEMORY) return REDIT_ERR_MEMORY;
        return rastErrorNumber == RAST_ERR_SIZE ? REDIT_ERR_SIZE : REDIT_ERR_KIT;
    }
    e.current() = image;
    rastSetImageDPI(image, r->rowDpi, r->columnDpi);
    if (EngineLayer* l = CurrentLayer()) {
        l->rowDpi = r->rowDpi;
        l->columnDpi = r->columnDpi;
    }
    if (!SetUpCurrent()) {
        FreeEverything();
        return REDIT_ERR_MEMORY;
    }
    return REDIT_OK;
}

// Writes the current image with the selection merged in (a pick phase holds
// picked pixels in the selection image), through a temporary file renamed
// over the target: the target, even the file that was loaded, stays as it
// was on any failure. The engine's images are not changed.
int RasterSave(reditSave* r) {
    EngineState& e = Engine();
    if (!e.current()) return REDIT_ERR_NO_IMAGE;
    std::string name(r->fn, strnlen(r->fn, sizeof r->fn));
    TPicture* merged = rastCopyImage(e.current());
    if (!merged) return REDIT_ERR_MEMORY;
    if (e.selection() && (e.selection()->rows == merged->rows && e.selection()->columns == merged->columns))
        rastOrImage(merged, e.selection(), 0);
    int result = REDIT_OK;
    if (r->angle != 0) {
        TPicture* turned = rastRotateImage(merged, r->angle);
        if (turned) {
            rastFreeImage(merged);
            merged = turned;
        } else {
            result = REDIT_ERR_TURN;  // written unturned
        }
    }
    if (name.empty()) {
        rastFreeImage(merged);
        return REDIT_ERR_FILE;
    }
    int written = REDIT_OK;
    try {
        tw::AtomicFile out(name);
        if (rastExportImage(out.File(), merged, r->fmt, e.info) != 1) {
            written = REDIT_ERR_WRITE;
        } else {
            try {
                out.Commit();
            } catch (const tw::FileError&) {
                written = REDIT_ERR_WRITE;
            }
        }
    } catch (const tw::FileError&) {
        written = REDIT_ERR_FILE;  // cannot be created
    }
    rastFreeImage(merged);
    return written != REDIT_OK ? written : result;
}

int RasterClose() {
    EngineState& e = Engine();
    FreeEverything();
    if (e.currentLayer >= 0 && e.currentLayer < static_cast<int>(e.layers.size())) e.layers[e.currentLayer].reset();
    e.currentLayer = -1;
    while (!e.layers.empty() && !e.layers.back()) e.layers.pop_back();
    if (e.layers.empty()) std::vector<std::unique_ptr<EngineLayer>>().swap(e.layers);
    return REDIT_OK;
}

int RasterStatus(reditStatus* r) {
    EngineState& e = Engine();
    if (!e.current()) {
        std::memset(r, 0, sizeof *r);
        return REDIT_OK;
    }
    r->width = e.current()->columns;
    r->height = e.current()->rows;
    r->rowDpi = e.current()->rowDpi;
    r->columnDpi = e.current()->columnDpi;
    r->reader = e.reader;
    return REDIT_OK;
}

int RasterBounds(reditBounds* r) {
    EngineState& e = Engine();
    r->current = {0, 0, 0, 0};
    r->selection = {0, 0, 0, 0};
    if (e.phaseOpen && e.pickCount > 0) {
        if (e.entityPick) {
            ImageBox(e.images[0], &r->current);
            ImageBox(e.workA(), &r->selection);
        } else if (e.lastPickCommand == REDIT_ALL && !e.unpicked) {
            gExtents a, b;
            ImageBox(e.images[0], &a);
            ImageBox(e.images[1], &b);
            if (BoxEmpty(a))
                r->selection = b;
            else if (BoxEmpty(b))
                r->selection = a;
            else
                r->selection = {std::min(a.xmin, b.xmin), std::min(a.ymin, b.ymin), std::max(a.xmax, b.xmax),
                                std::max(a.ymax, b.ymax)};
        } else {
            bool remove = e.pickMode == kModeRemove;
            ImageBox(e.images[remove ? 1 : 0], &r->current);
            ImageBox(e.images[remove ? 0 : 1], &r->selection);
        }
        return REDIT_OK;
    }
    ImageBox(e.current(), &r->current);
    return REDIT_OK;
}

int RasterGetDefaults(reditDefaults* r) {
    r->rowDpi = Engine().defaultRowDpi;
    r->columnDpi = Engine().defaultColumnDpi;
    return REDIT_OK;
}

int RasterSetDefaults(reditDefaults* r) {
    Engine().defaultRowDpi = r->rowDpi;
    Engine().defaultColumnDpi = r->columnDpi;
    if (EngineLayer* l = CurrentLayer()) {
        l->rowDpi = r->rowDpi;
        l->columnDpi = r->columnDpi;
    }
    return REDIT_OK;
}

namespace {

// The run of row y that contains column x: its start and stop (one past).
bool RunThrough(const TPicture* p, int y, int x, int* start, int* stop) {
    if (y < 0 || y >= p->rows || x < 0 || x >= p->columns || !TPicturePixelIsBlack(p, x, y)) return false;
    int a = x, b = x;
    while (a > 0 && TPicturePixelIsBlack(p, a - 1, y)) --a;
    while (b + 1 < p->columns && TPicturePixelIsBlack(p, b + 1, y)) ++b;
    *start = a;
    *stop = b + 1;
    return true;
}

// The first run of row y overlapping [from, to).
bool RunOverlapping(const TPicture* p, int y, int from, int to, int* start, int* stop) {
    if (y < 0 || y >= p->rows || p->columns <= 0) return false;
    std::int32_t* list = alloc_sline(p->columns + 3);
    if (!list) return false;
    GetSlineTPicture(p, y, list, 0, p->columns - 1, nullptr);
    bool found = false;
    for (std::int32_t* r = list; r[0] != -1; r += 2)
        if (r[0] < to && r[1] > from) {
            *start = r[0];
            *stop = r[1];
            found = true;
            break;
        }
    free_sline(list);
    return found;
}

}  // namespace

int RasterLineWidth(reditPointQuery* r) {
    EngineState& e = Engine();
    if (!e.current()) return REDIT_ERR_NO_IMAGE;
    gPoint found{};
    if (!rastFindClosestBlackPixel(e.current(), &r->point, &found)) {
        if (rastErrorNumber == RAST_ERR_NO_MEMORY) {
            rastErrorNumber = 0;
            return REDIT_ERR_MEMORY;
        }
        return REDIT_ERR_NO_IMAGE;
    }
    int n = static_cast<int>(e.current()->rowDpi);
    int h = n / 2;
    const gExtents& v = e.zoom.viewport;
    double xmin = std::round(std::max(found.x - h + 1, v.xmin));
    double ymin = std::round(std::max(found.y - h + 1, v.ymin));
    double xmax = std::round(std::min(v.xmax, xmin + n));
    double ymax = std::round(std::min(v.ymax, ymin + n));
    if (xmax < xmin || ymax < ymin) return REDIT_ERR_NO_IMAGE;
    gExtents window{xmin, ymin, xmax, ymax};
    TPicture* copy = rastScaleImageWindow(e.current(), xmax - xmin + 1, ymax - ymin + 1, &window);
    if (!copy) return MemoryOr(REDIT_ERR_KIT);
    int c0 = static_cast<int>(found.x - xmin), r0 = static_cast<int>(found.y - ymin);
    int hs = 0, he = 0, vs = 0, ve = 0;
    if (!RunThrough(copy, r0, c0, &hs, &he)) {  // the found pixel lies outside the viewport
        rastFreeImage(copy);
        return REDIT_ERR_NO_IMAGE;
    }
    int H = he - hs;
    MirrorDiagonalTPicture(copy);
    RunThrough(copy, c0, r0, &vs, &ve);
    int V = ve - vs;
    int L, s0, e0, row;
    if (H < V) {
        MirrorDiagonalTPicture(copy);
        L = H, s0 = hs, e0 = he, row = r0;
    } else {
        L = V, s0 = vs, e0 = ve, row = c0;
    }
    // Follow the line five rows each way while the cross-section stays close.
    int minStart = s0, maxStart = s0, firstRow = row, lastRow = row;
    for (int dir : {-1, 1}) {
        int ps = s0, pe = e0;
        for (int k = 1; k <= 5; ++k) {
            int y = row + dir * k, s, t;
            if (!RunOverlapping(copy, y, ps - 1, pe, &s, &t) || std::abs((t - s) - L) > 4) break;
            minStart = std::min(minStart, s);
            maxStart = std::max(maxStart, s);
            firstRow = std::min(firstRow, y);
            lastRow = std::max(lastRow, y);
            ps = s;
            pe = t;
        }
    }
    int d = maxStart - minStart;
    if (d != 0) {
        long ee = lastRow - firstRow;
        long q = RoundedSqrt(ee * ee + static_cast<long>(d) * d);
        long l10 = q > 0 ? static_cast<long>(L) * 10 * ee / q : L * 10L;
        if (l10 % 10 > 4) l10 += 10;
        L = static_cast<int>(l10 / 10);
    }
    r->result = L > 0 ? L : 1;
    rastFreeImage(copy);
    return REDIT_OK;
}

int RasterSegmentSize(reditPointQuery* r) {
    EngineState& e = Engine();
    if (!e.current() || !e.workA()) return REDIT_ERR_NO_IMAGE;
    rastClearImage(e.workA());
    gExtents window = e.zoom.viewport;
    if (!rastSelectSegment(e.current(), e.workA(), &r->point, &window)) {
        if (rastErrorNumber != RAST_ERR_NO_MEMORY) return REDIT_ERR_EMPTY;
        rastClearImage(e.workA());
        return REDIT_ERR_MEMORY;
    }
    TPicture* a = e.workA();
    std::int32_t* list = alloc_sline(a->columns + 3);
    if (!list) return REDIT_ERR_MEMORY;
    long minStart = -1, maxStop = -1, firstRow = -1, lastRow = -1;
    for (int y = 0; y < a->rows && a->columns > 0; ++y) {
        GetSlineTPicture(a, y, list, 0, a->columns - 1, nullptr);
        if (list[0] == -1) continue;
        std::int32_t* r2 = list;
        while (r2[2] != -1) r2 += 2;
        if (firstRow < 0) firstRow = y;
        lastRow = y;
        if (minStart < 0 || list[0] < minStart) minStart = list[0];
        maxStop = std::max<long>(maxStop, r2[1]);
    }
    free_sline(list);
    r->result = firstRow < 0 ? 0 : static_cast<std::int32_t>(std::max(lastRow - firstRow + 1, maxStop - minStart));
    return REDIT_OK;
}

int RasterReadRow(reditRow* r) {
    TPicture* p = Engine().current();
    if (!p) return REDIT_ERR_NO_IMAGE;
    std::uint32_t words = (static_cast<std::uint32_t>(p->columns) + 31) / 32;
    std::memset(r->buffer, 0, words * sizeof(std::uint32_t));
    if (r->row < 0 || r->row >= p->rows) return REDIT_OK;
    for (std::uint32_t c = 0; c < words; ++c) {
        std::uint32_t w = TPictureWord(p, static_cast<std::uint32_t>(r->row) >> 5, c);
        r->buffer[c] = w == kTileWhite ? 0 : w == kTileBlack ? 0xFFFFFFFFu : TPictureTile(p, w)[r->row & 31];
    }
    if (p->columns % 32) r->buffer[words - 1] &= ~TPictureMask[p->columns % 32];
    return REDIT_OK;
}

int RasterWriteRow(reditRow* r) {
    TPicture* p = Engine().current();
    if (!p) return REDIT_ERR_NO_IMAGE;
    if (r->row < 0 || r->row >= p->rows) return REDIT_OK;
    std::int32_t* list = alloc_sline(p->columns + 3);
    if (!list) return REDIT_ERR_MEMORY;
    // The buffer's black runs, painted over a white row.
    std::int32_t* out = list;
    bool in = false;
    for (int x = 0; x < p->columns; ++x) {
        bool black = r->buffer[x >> 5] & TPixelBit(x & 31);
        if (black != in) {
            *out++ = x;
            in = black;
        }
    }
    if (in) *out++ = p->columns;
    out[0] = out[1] = -1;
    bool ok = DrawSpanTPicture(p, r->row, 0, p->columns - 1, 0) && PutSlineTPicture(p, r->row, list, 1);
    free_sline(list);
    return ok ? REDIT_OK : REDIT_ERR_MEMORY;
}

// ---- The engine's own layer table

namespace {

EngineLayer* LayerAt(int n) {
    EngineState& e = Engine();
    if (n < 0 || n >= static_cast<int>(e.layers.size())) return nullptr;
    return e.layers[n].get();
}

}  // namespace

int RasterSetCurrentLayer(reditLayerNumber* r) {
    EngineState& e = Engine();
    int n = r->layer;
    if (n < 0 || n > 0xFFFF) return REDIT_OK;
    if (EngineLayer* old = CurrentLayer()) {
        old->image = e.current();
        old->gc = e.gc;
        old->info = e.info;
        old->rowDpi = e.defaultRowDpi;
        old->columnDpi = e.defaultColumnDpi;
        FreeCompanions();
        e.current() = nullptr;
        e.gc = nullptr;
        e.info = nullptr;
    }
    try {
        if (static_cast<int>(e.layers.size()) <= n) e.layers.resize(static_cast<std::size_t>(n) + 1);
        if (!e.layers[n]) e.layers[n] = std::make_unique<EngineLayer>();
    } catch (const std::bad_alloc&) {
        e.currentLayer = -1;
        return REDIT_OK;
    }
    EngineLayer* l = e.layers[n].get();
    e.currentLayer = n;
    e.gc = l->gc;
    e.current() = l->image;
    e.info = l->info;
    e.wholePrevious = false;
    if (e.current() && !AllocateCompanions()) return Disable();
    if (l->rowDpi != 0) {
        e.defaultRowDpi = l->rowDpi;
        e.defaultColumnDpi = l->columnDpi;
    }
    e.foreground = l->colour;
    e.highlight = l->hilite;
    SetDrawingColours(e.foreground, e.foreground);
    e.zoom.viewport = l->viewport;
    e.zoom.canvasRows = l->canvasRows;
    e.zoom.canvasColumns = l->canvasColumns;
    e.zoom.canvasOffsetX = l->canvasOffsetX;
    e.zoom.canvasOffsetY = l->canvasOffsetY;
    return REDIT_OK;
}

int RasterSetLayerVisible(reditLayerVisible* r) {
    if (EngineLayer* l = LayerAt(r->layer)) l->visible = r->value;
    return REDIT_OK;
}

int RasterSetColorByLayer(reditLayerColor* r) {
    EngineState& e = Engine();
    EngineLayer* l = LayerAt(r->layer);
    if (!l) return REDIT_OK;
    l->colour = r->value;
    l->hilite = r->hilite;
    if (r->layer == e.currentLayer) {
        e.foreground = r->value;
        e.highlight = r->hilite;
        SetDrawingColours(e.foreground, e.foreground);
    }
    return REDIT_OK;
}

int RasterSetInsertByLayer(reditLayerInsert* r) {
    if (EngineLayer* l = LayerAt(r->layer)) {
        l->insertX = r->origin.x;
        l->insertY = r->origin.y;
        l->inchesPerUnit = r->units;
    }
    return REDIT_OK;
}

int RasterLayerToggle() {
    EngineState& e = Engine();
    if (e.displayEnabled) {
        DrawImage(0, e.background);
        e.displayEnabled = false;
    } else {
        e.displayEnabled = true;
        DrawImage(0, e.foreground);
    }
    return REDIT_OK;
}

int RasterLayerStatus(reditLayerStatus* r) {
    EngineState& e = Engine();
    if (e.layers.empty()) return REDIT_OK;
    int n = -1;
    for (int i = std::max(0, r->layerNum); i < static_cast<int>(e.layers.size()); ++i) {
        EngineLayer* l = e.layers[i].get();
        if (l && i != e.currentLayer && l->image) {
            n = i;
            break;
        }
    }
    int result = 1;
    if (n < 0) {
        n = e.currentLayer;
        result = 2;
    }
    EngineLayer* l = LayerAt(n);
    TPicture* image = l ? (n == e.currentLayer ? e.current() : l->image) : nullptr;
    if (!image) return REDIT_OK;
    r->layerNum = n;
    r->imageWidth = image->columns;
    r->imageHeight = image->rows;
    r->imageRowDpi = image->rowDpi;
    r->imageColumnDpi = image->columnDpi;
    r->worldInsertX = l->insertX;
    r->worldInsertY = l->insertY;
    r->inchesPerUserUnit = l->inchesPerUnit;
    return result;
}
