// Conversion dispatch: the selection handed to the CAD and MAP vectorizers
// and to the recognizer, the outline extraction, the raster snap and the
// recognizer's pass-through commands.
#include <algorithm>
#include <bit>
#include <cmath>
#include <vector>

#include "raster/command_handlers.h"
#include "raster/convert_hooks.h"
#include "raster/pick_phase.h"
#include "raster/tile_helpers.h"
#include "vectorizer/vectorizer.h"

using namespace tw::raster;

namespace {

int CadDriver(TPicture* image, const tw::vr::VrCadParams& params) {
    if (!image) return tw::vr::R2V_FAILED;
    return tw::vr::vrCadConvert(image, params);
}

bool TakeSelection() {
    EngineState& e = Engine();
    e.phaseOpen = false;
    if (e.pickCount == 0 || !e.current() || !e.selection() || !e.workA() || !e.workB()) return false;
    FinishPickPhase();
    return true;
}

int CadConvert(TPicture* image, const reditConvert& r) {
    const RasterConvertHooks& h = Engine().convertHooks;
    if (!h.cadConvert) return REDIT_ERR_KIT;
    // The record is packed: the polygon may be misaligned where it stands.
    const gPgon rectify = r.rectifyInfo;
    tw::vr::VrCadParams p;
    p.ortho_tolerance = r.orthoTolerance;
    p.ortho_use_width = r.orthoUseWidth;
    p.grid_tolerance = r.gridTolerance;
    p.grid_use_width = r.gridUseWidth;
    p.composed_segments = r.composedSegments;
    p.promote_alignments = r.promoteAlignments;
    p.function = r.function;
    p.rectify_info = &rectify;
    p.triangles = r.triangles;
    p.spacing_from_data = r.spacingFromData;
    p.dashed_lines = r.dashedLines;
    p.spatial_gap = r.spatialGap;
    return h.cadConvert(image, p);
}

int MapConvert(TPicture* image, const reditContour& r) {
    const RasterConvertHooks& h = Engine().convertHooks;
    if (!h.mapConvert) return REDIT_ERR_KIT;
    return h.mapConvert(image, r.lineWidthMax, r.widths, r.smoothing, r.composeSegments, r.layerFill,
                        r.textString, r.textOption, r.units, r.function);
}

// ---- Outline on tile words. Words are taken into bit order (pixel 0 the
// most significant bit) so neighbours are one shift away.

// Row k of the tile at (r, c) in bit order; tiles outside the grid are black
// (a neighbour outside the image does not make an outline).
std::uint32_t TileRow(const TPicture* p, long r, long c, int k) {
    if (r < 0 || c < 0 || r >= static_cast<long>(p->tileRows) || c >= static_cast<long>(p->tileColumns))
        return 0xFFFFFFFFu;
    std::uint32_t w = TPictureWord(p, static_cast<std::uint32_t>(r), static_cast<std::uint32_t>(c));
    if (w == kTileWhite) return 0;
    if (w == kTileBlack) return 0xFFFFFFFFu;
    return TileWordSwap(TPictureTile(p, w)[k]);
}

// Black runs of a row of bit-order words as an sline, cut at columns.
void WordsToRuns(const std::vector<std::uint32_t>& words, int columns, std::vector<std::int32_t>& runs) {
    runs.clear();
    auto emit = [&](int start, int stop) {
        if (start >= columns) return;
        runs.push_back(start);
        runs.push_back(std::min(stop, columns));
    };
    int start = -1;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::uint32_t w = words[i];
        const int base = static_cast<int>(i) * 32;
        int b = 0;
        while (b < 32) {
            if (start < 0) {
                std::uint32_t v = w << b;
                if (v == 0) break;
                b += std::countl_zero(v);
                start = base + b;
            } else {
                int ones = std::min(std::countl_zero(static_cast<std::uint32_t>(~(w << b))), 32 - b);
                b += ones;
                if (b < 32) {
                    emit(start, base + b);
                    start = -1;
                }
            }
        }
    }
    if (start >= 0) emit(start, static_cast<int>(words.size()) * 32);
    runs.push_back(-1);
    runs.push_back(-1);
}

}  // namespace

RasterConvertHooks VectorizerConvertHooks() {
    RasterConvertHooks h;
    h.cadConvert = CadDriver;
    h.mapConvert = tw::vr::rastMapConvert;
    h.objectSnap = tw::vr::rastObjectSnap;
    h.setProgressCallback = tw::vr::r2vSetProgressCallback;
    return h;
}

void SetRasterConvertHooks(const RasterConvertHooks& hooks) { Engine().convertHooks = hooks; }
void SetRasterRecognizerHooks(const RasterRecognizerHooks& hooks) { Engine().recognizerHooks = hooks; }
const RasterConvertHooks& GetRasterConvertHooks() { return Engine().convertHooks; }
const RasterRecognizerHooks& GetRasterRecognizerHooks() { return Engine().recognizerHooks; }
const TPicture* RasterPreviewCurrent() { return Engine().current(); }
const TPicture* RasterPreviewPicked() { return Engine().selection(); }

int OutlineImage(const TPicture* s, TPicture* outline) {
    if (!rastClearImage(outline)) return 0;
    std::vector<std::uint32_t> out(32 * s->tileColumns);
    std::vector<std::int32_t> runs;
    std::vector<std::uint32_t> row(s->tileColumns);
    for (long tr = 0; tr < static_cast<long>(s->tileRows); ++tr) {
        bool any = false;
        std::fill(out.begin(), out.end(), 0u);
        for (long tc = 0; tc < static_cast<long>(s->tileColumns); ++tc) {
            std::uint32_t w = TPictureWord(s, static_cast<std::uint32_t>(tr), static_cast<std::uint32_t>(tc));
            if (w == kTileWhite) continue;
            for (int k = 0; k < 32; ++k) {
                std::uint32_t here = TileRow(s, tr, tc, k);
                if (here == 0) continue;
                std::uint32_t left = (here >> 1) | (TileRow(s, tr, tc - 1, k) << 31);
                std::uint32_t right = (here << 1) | (TileRow(s, tr, tc + 1, k) >> 31);
                std::uint32_t above = k > 0 ? TileRow(s, tr, tc, k - 1) : TileRow(s, tr - 1, tc, 31);
                std::uint32_t below = k < 31 ? TileRow(s, tr, tc, k + 1) : TileRow(s, tr + 1, tc, 0);
                std::uint32_t edge = here & ~(left & right & above & below);
                out[k * s->tileColumns + tc] = edge;
                any |= edge != 0;
            }
        }
        if (!any) continue;
        for (int k = 0; k < 32; ++k) {
            long y = tr * 32 + k;
            if (y >= s->rows) break;
            std::copy(out.begin() + k * s->tileColumns, out.begin() + (k + 1) * s->tileColumns, row.begin());
            WordsToRuns(row, s->columns, runs);
            if (runs[0] != -1 && !PutSlineTPicture(outline, static_cast<int>(y), runs.data(), 1)) return 0;
        }
    }
    return 1;
}

int RasterConvert(reditConvert* r) {
    if (!TakeSelection()) return REDIT_OK;
    EngineState& e = Engine();
    DrawImage(1, e.foreground);
    int code = CadConvert(e.selection(), *r);
    if (code != REDIT_OK) {
        PutBack();
        return code;
    }
    return r->erase ? EraseSelection() : PutBack();
}

int RasterContour(reditContour* r) {
    if (!TakeSelection()) return REDIT_OK;
    EngineState& e = Engine();
    int code = MapConvert(e.selection(), *r);
    if (code != REDIT_OK) {
        DrawImage(1, e.foreground);
        PutBack();
        return code;
    }
    if (r->erase) return EraseSelection();
    DrawImage(1, e.foreground);
    return PutBack();
}

int RasterEdge(reditEdge* r) {
    if (!TakeSelection()) return REDIT_OK;
    EngineState& e = Engine();
    TPicture* cur = e.current();
    TPicture* sel = e.selection();
    if (!OutlineImage(sel, e.workB())) {
        rastOrImage(cur, sel, 0);
        rastClearImage(sel);
        rastClearImage(e.workB());
        return REDIT_ERR_KIT;
    }
    DrawImage(1, e.background);
    // The selection goes in recorded and the toggle takes it out again: the
    // raster is without it and REDIT_UNDO brings it back.
    rastUndoResetImage(cur);
    rastUndoEnableImage(cur);
    if (!rastOrImage(cur, sel, 0)) {
        rastOrImage(cur, sel, 1);
        rastUndoResetImage(cur);
        DrawImage(1, e.foreground);
        return REDIT_ERR_DISABLED;
    }
    rastUndoToggleImage(cur);
    rastUndoResetImage(sel);
    rastUndoEnableImage(sel);
    int result = REDIT_OK;
    switch (r->mode) {
        case 1:
            rastOrImage(cur, e.workB(), 0);
            rastClearImage(sel);
            rastClearImage(e.workB());
            rastClearImage(e.workA());
            break;
        case 2:
        case 3: {
            rastClearImage(sel);
            rastOrImage(sel, e.workB(), 0);
            int erase = 0;
            if (r->mode == 2) {
                auto* rec = static_cast<reditConvert*>(r->handle);
                result = CadConvert(sel, *rec);
                erase = rec->erase;
            } else {
                auto* rec = static_cast<reditContour*>(r->handle);
                result = MapConvert(sel, *rec);
                erase = rec->erase;
            }
            if (result == REDIT_OK && erase == 0) {
                // The outline was vectorized; the raster stays as it was.
                rastUndoToggleImage(sel);
                rastUndoResetImage(sel);
                rastOrImage(cur, sel, 0);
            }
            break;
        }
        default:
            break;
    }
    SetDrawingColours(e.foreground, e.foreground);
    DrawImage(0, e.foreground);
    return result;
}

int RasterConvertText(reditConvertText* r) {
    if (!TakeSelection()) return REDIT_OK;
    EngineState& e = Engine();
    TPicture* copy = rastCopyImage(e.selection());
    int ok = 0;
    const RasterRecognizerHooks& recognizer = Engine().recognizerHooks;
    if (copy && recognizer.convertText) {
        ok = recognizer.convertText(copy, static_cast<int>(r->charAlignment), r->spaceSize, r->callback,
                                      static_cast<int>(r->recogThresh), r->icrflag, r->maxSpaces,
                                      r->minCharSize, r->maxCharSize, r->ambiguous, r->numAmbiguous,
                                      r->ptrVerifyFunction, r->wordflag, r->wordlowsim, r->wordhighsim,
                                      r->ptrWordVerifyFunction, r->touchflag);
    }
    if (copy) rastFreeImage(copy);
    if (ok) {
        if (r->delraster) return EraseSelection();
        DrawImage(1, e.foreground);
        PutBack();
        return REDIT_OK;
    }
    // The raster is restored and the failure reported.
    DrawImage(1, e.foreground);
    rastOrImage(e.current(), e.selection(), 0);
    return REDIT_ERR_KIT;
}

int RasterSnap(reditSnap* r) {
    EngineState& e = Engine();
    if (!e.current()) return REDIT_ERR_NO_IMAGE;
    if (!std::isfinite(r->source.x) || !std::isfinite(r->source.y) || !(std::fabs(r->aperture) < 1e9) ||
        std::fabs(r->source.x) > 1e9 || std::fabs(r->source.y) > 1e9)
        return REDIT_ERR_EMPTY;
    std::uint32_t mode = r->mode & 15u;
    long radius = static_cast<long>(r->aperture);
    long cx = static_cast<long>(r->source.x), cy = static_cast<long>(r->source.y);
    long width = e.current()->columns, height = e.current()->rows;
    if (cx + radius <= 0 || cx - radius > width || cy + radius <= 0 || cy - radius > height) return REDIT_ERR_EMPTY;
    long xmin = std::max(cx - radius, 0L), xmax = std::min(cx + radius, width);
    long ymin = std::max(cy - radius, 0L), ymax = std::min(cy + radius, height);
    if (xmax <= xmin || ymax <= ymin) return REDIT_ERR_EMPTY;
    // xmax - xmin columns from xmin: the window's last pixel is xmax - 1.
    gExtents window{static_cast<double>(xmin), static_cast<double>(ymin), xmax - 1.0, ymax - 1.0};
    double cols = static_cast<double>(xmax - xmin), rows = static_cast<double>(ymax - ymin);
    TPicture* copy = rastScaleImageWindow(e.current(), cols, rows, &window);
    if (!copy) return MemoryOr(REDIT_ERR_EMPTY);
    if (e.selection()) {
        // Selected pixels can be snapped to as well.
        if (TPicture* sel = rastScaleImageWindow(e.selection(), cols, rows, &window)) {
            rastOrImage(copy, sel, 1);
            rastFreeImage(sel);
        }
    }
    gPoint at{r->source.x - xmin, r->source.y - ymin};
    gPoint snap{};
    std::uint32_t type = 0;
    const RasterConvertHooks& hooks = Engine().convertHooks;
    int found = hooks.objectSnap ? hooks.objectSnap(copy, &at, r->tolerance, mode, &snap, &type) : 0;
    rastFreeImage(copy);
    if (!found || (type != 1 && type != 2 && type != 4 && type != 8)) return REDIT_ERR_EMPTY;
    r->result = {snap.x + xmin, snap.y + ymin};
    r->type = type;
    return REDIT_OK;
}

int RasterRecognizerCommand(std::uint32_t command, void* handle) {
    const RasterRecognizerHooks& h = Engine().recognizerHooks;
    switch (command) {
        case REDIT_TEXT_ICR_EDIT: {
            if (h.editReferences) h.editReferences(static_cast<const reditICREdit*>(handle));
            return REDIT_OK;
        }
        case REDIT_TEXT_ICR_INIT: {
            auto* r = static_cast<reditIcrInit*>(handle);
            return h.init && h.init(r->orientations, r->numOfOrients) ? REDIT_OK : REDIT_ERR_KIT;
        }
        case REDIT_TEXT_ICR_OPEN: {
            auto* r = static_cast<reditIcrOpen*>(handle);
            if (!h.open) return REDIT_ERR_KIT;
            return h.open(r->loadAnyFile, r->fileName, &r->fileID, &r->numOfChars, &r->flags);
        }
        case REDIT_TEXT_ICR_TRAIN: {
            auto* r = static_cast<reditIcrTrain*>(handle);
            return h.train && h.train(r->fileID, r->trainOn) ? REDIT_OK : REDIT_ERR_KIT;
        }
        case REDIT_TEXT_ICR_SAVE: {
            auto* r = static_cast<reditIcrSave*>(handle);
            if (!h.save) return REDIT_ERR_KIT;
            return h.save(r->fileName, r->fileID, &r->numOfChars);
        }
        case REDIT_TEXT_ICR_CLOSE: {
            auto* r = static_cast<reditIcrClose*>(handle);
            return h.close && h.close(&r->fileID) ? REDIT_OK : REDIT_ERR_KIT;
        }
        case REDIT_TEXT_WORD_INIT: {
            auto* r = static_cast<reditWordInit*>(handle);
            if (!h.wordInit) return REDIT_ERR_KIT;
            int v = h.wordInit(r->dictCount, r->dictNameList, r->errorFlagList, r->trainIndex, r->simFileName);
            return v == 1 ? REDIT_ERR_FILE : v;
        }
        case REDIT_TEXT_WORD_SAVE:
            if (!h.wordSave) return REDIT_ERR_WRITE;
            return h.wordSave(static_cast<reditWordSave*>(handle)) ? REDIT_ERR_WRITE : REDIT_OK;
        case REDIT_TEXT_TOUCH_INIT: {
            auto* r = static_cast<reditTouchInit*>(handle);
            if (!h.touchInit) return REDIT_ERR_FILE;
            int v = h.touchInit(r->cfgFileName, r->refFileName);
            return v == 1 ? REDIT_ERR_FILE : v == 2 ? REDIT_ERR_DISABLED : REDIT_OK;
        }
        default:
            return REDIT_OK;
    }
}
