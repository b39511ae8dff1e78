// Cut, paste, erase, undo and merge: the selection written to a file or the
// in-memory paste buffer ("PasteBuffer"), raster brought in as a new
// selection, the selection removed or merged, and the undo toggle.
#include <cmath>
#include <cstring>
#include <optional>
#include <string>

#include "platform/fileio/atomic_file.h"
#include "platform/fileio/file.h"
#include "raster/command_handlers.h"
#include "raster/pick_phase.h"

using namespace tw::raster;

namespace {

constexpr char kPasteBuffer[] = "PasteBuffer";

std::string NameOf(const char (&fn)[kReditPathSize]) { return std::string(fn, strnlen(fn, sizeof fn)); }

double RoundHalfUp(double v) { return std::floor(v + 0.5); }

double LayerUnits() {
    EngineLayer* l = CurrentLayer();
    return l && l->inchesPerUnit != 0 ? l->inchesPerUnit : 1.0;
}

// Writes the window of the selection image through a temporary file that
// replaces the target only when complete. 0, 19 or 6.
int WriteWindow(const std::string& name, const gExtents& window, int format) {
    EngineState& e = Engine();
    if (name.empty()) return REDIT_ERR_FILE;
    try {
        tw::AtomicFile out(name);
        if (rastExportImageWindow(out.File(), e.selection(), format, e.info, nullptr, nullptr, &window) != 1)
            return REDIT_ERR_WRITE;
        try {
            out.Commit();
        } catch (const tw::FileError&) {
            return REDIT_ERR_WRITE;
        }
    } catch (const tw::FileError&) {
        return REDIT_ERR_FILE;
    }
    return REDIT_OK;
}

// The pasted image (from file, or the paste buffer when file is null), or
// null.
TPicture* ImageToPaste(reditPaste* r, tw::PosixFile* file) {
    EngineState& e = Engine();
    if (!file) {
        TPicture* buf = e.pasteBuffer;
        if (r->rowDpi == 0 || r->columnDpi == 0 || !(buf->rowDpi > 0) || !(buf->columnDpi > 0))
            return rastCopyImage(buf);
        double k = LayerUnits() / e.pasteUnits;
        return rastScaleImage(buf, r->rowDpi / buf->rowDpi * k, r->columnDpi / buf->columnDpi * k);
    }
    if (r->rowDpi == 0 || r->columnDpi == 0) return rastImportImage(*file, r->fmt);
    return rastImportImageResampled(*file, r->fmt, r->rowDpi, r->columnDpi);
}

// The pasted image brought to the size of the current image with its lower
// left corner at the insertion point. Consumes image; null on failure.
TPicture* Place(TPicture* image, const gPoint& insert) {
    const TPicture* cur = Engine().current();
    double dx = std::trunc(insert.x), dy = std::trunc(insert.y) - image->rows;
    // Enlarge first so nothing is cut before the shift, then cut to size.
    double rows = std::max<double>(image->rows, cur->rows), cols = std::max<double>(image->columns, cur->columns);
    if (!rastResizeImage(image, rows, cols)) {
        rastFreeImage(image);
        return nullptr;
    }
    if (dx != 0 || dy != 0) {
        TPicture* moved = rastTranslateImageData(image, dx, dy, 0);
        if (!moved) {
            rastFreeImage(image);
            return nullptr;
        }
        image = moved;
    }
    if (!rastResizeImage(image, cur->rows, cur->columns)) {
        rastFreeImage(image);
        return nullptr;
    }
    rastSetImageDPI(image, cur->rowDpi, cur->columnDpi);
    return image;
}

}  // namespace

int RasterErase() {
    EngineState& e = Engine();
    e.phaseOpen = false;
    int result = REDIT_OK;
    if (e.pickCount > 0 && e.current() && e.selection() && e.workA() && e.workB()) {
        FinishPickPhase();
        result = EraseSelection();
    }
    e.entityPick = false;
    return result;
}

int RasterCut(reditCut* r) {
    EngineState& e = Engine();
    e.phaseOpen = false;
    if (e.pickCount == 0) return REDIT_OK;
    if (!e.current()) return REDIT_ERR_NO_IMAGE;
    if (!e.selection() || !e.workA() || !e.workB()) return REDIT_ERR_EMPTY;
    FinishPickPhase();
    gExtents w{RoundHalfUp(r->window.xmin), RoundHalfUp(r->window.ymin), RoundHalfUp(r->window.xmax),
               RoundHalfUp(r->window.ymax)};
    ClampWindow(&w, e.current());
    r->window = w;
    std::string name = NameOf(r->fn);
    if (name == kPasteBuffer) {
        TPicture* copy = rastScaleImageWindow(e.selection(), w.xmax - w.xmin + 1, w.ymax - w.ymin + 1, &w);
        if (!copy) {
            // The selection stays picked, as after a failed write.
            e.phaseOpen = true;
            e.pickMode = kModeAdd;
            return MemoryOr(rastErrorNumber != 0 ? rastErrorNumber : REDIT_ERR_KIT);
        }
        if (e.pasteBuffer) rastFreeImage(e.pasteBuffer);
        e.pasteBuffer = copy;
        e.pasteUnits = LayerUnits();
    } else {
        int written = WriteWindow(name, w, r->fmt);
        if (written != REDIT_OK) {
            // The pick phase opens again so that the user can retry.
            e.phaseOpen = true;
            e.pickMode = kModeAdd;
            e.lastPickCommand = REDIT_WINDOW;
            return written;
        }
    }
    if (e.cutPhase) {
        EraseSelection();
        return REDIT_OK;
    }
    DrawImage(1, e.foreground);
    return PutBack();
}

int RasterPaste(reditPaste* r) {
    EngineState& e = Engine();
    std::string name = NameOf(r->fn);
    int result = REDIT_OK;
    auto finish = [&](int code) {
        e.phaseOpen = false;
        e.wholePrevious = false;
        return code;
    };
    if (name.empty()) return finish(REDIT_ERR_FILE);
    if (name == kPasteBuffer && !e.pasteBuffer) return finish(REDIT_ERR_EMPTY);
    if (!e.current() || !e.selection() || !e.workB()) return finish(REDIT_ERR_NO_IMAGE);
    // Opened before anything changes, so a file that cannot be read changes
    // nothing.
    std::optional<tw::PosixFile> file;
    if (name != kPasteBuffer) {
        try {
            file.emplace(rastOpenImageFile(name));
        } catch (const tw::FileError&) {
            return finish(REDIT_ERR_FILE);
        }
    }
    if (e.workA()) rastFreeImage(e.workA());
    e.workA() = nullptr;
    rastClearImage(e.workB());
    rastUndoDisableImage(e.selection());
    rastClearImage(e.selection());
    rastUndoEnableImage(e.selection());
    rastUndoResetImage(e.current());

    rastErrorNumber = 0;
    TPicture* pasted = ImageToPaste(r, file ? &*file : nullptr);
    file.reset();
    if (!pasted) {
        int code = MemoryOr(REDIT_ERR_READ);
        int realloc = ReallocateWork(2);
        return finish(realloc != REDIT_OK ? realloc : code);
    }
    if (rastErrorNumber != 0) result = REDIT_ERR_READ_WARNING;

    auto failed = [&]() {
        if (e.workA()) rastFreeImage(e.workA());
        e.workA() = nullptr;
        rastClearImage(e.selection());
        rastUndoResetImage(e.selection());
        int realloc = ReallocateWork(2);
        return finish(realloc != REDIT_OK ? realloc : REDIT_ERR_MEMORY);
    };
    e.workA() = Place(pasted, r->insert);
    if (!e.workA()) return failed();
    bool ok = rastOrImage(e.selection(), e.workA(), 0) && rastAndImage(e.workA(), e.current(), 0);
    if (!ok) return failed();
    PackWhiteTPicture(e.workA());
    DrawImage(1, e.foreground);
    rastUndoEnableImage(e.current());
    if (!rastOrImage(e.current(), e.selection(), 0)) {
        rastUndoToggleImage(e.current());
        rastUndoResetImage(e.current());
        rastClearImage(e.workA());
        rastClearImage(e.selection());
        rastUndoResetImage(e.selection());
        return finish(REDIT_ERR_MEMORY);
    }
    return finish(result);
}

int RasterUndo() {
    EngineState& e = Engine();
    if (!e.current()) return REDIT_OK;
    rastUndoToggleImage(e.current());
    if (e.selection()) rastUndoToggleImage(e.selection());
    std::swap(e.workA(), e.workB());
    return REDIT_OK;
}

int RasterApply() {
    EngineState& e = Engine();
    if (!e.current() || !e.selection() || !e.workA() || !e.workB()) return REDIT_OK;
    DrawImage(1, e.foreground);
    rastClearImage(e.workA());
    rastClearImage(e.workB());
    e.wholePrevious = false;
    if (!rastOrImage(e.workA(), e.selection(), 0) || !rastAndImage(e.workA(), e.current(), 0) ||
        !rastOrImage(e.current(), e.selection(), 0)) {
        rastOrImage(e.current(), e.selection(), 1);
        rastClearImage(e.workA());
        return REDIT_ERR_MEMORY;
    }
    // It keeps its pixels while its undo state holds the empty image.
    rastUndoEnableImage(e.selection());
    rastClearImage(e.selection());
    rastUndoToggleImage(e.selection());
    return REDIT_OK;
}

int RasterMerge() {
    Engine().phaseOpen = false;
    return REDIT_OK;
}
