// The raster layer operations: fixed sequences of engine commands inside
// the swap protocol, with the cut and backup scratch files between them.
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "document/layer_operations.h"
#include "document/layer_services.h"
#include "document/raster_layer.h"
#include "geometry/point.h"
#include "platform/fileio/atomic_file.h"
#include "platform/fileio/file.h"
#include "platform/message/message_sink.h"
#include "platform/rasterkit/rast_file.h"
#include "raster/command_handlers.h"
#include "raster/engine_state.h"
#include "raster/warp.h"

namespace {

// Shows one message with an OK button and the error icon in the current sink; the call returns
// nothing, so callers report failure through their own result.
void ShowError(unsigned id, const char* text) {
    tw::message::CurrentSink().Show({id, text, tw::message::MB_OK | tw::message::MB_ICONERROR, {}});
}
void ShowCannotRead() { ShowError(50015, "ファイルを読み込むことができません"); }
void ShowCannotSave() { ShowError(50016, "ファイルを保存することができません"); }

// SwapIn, no display, full zoom; SwapOut when it ends, whatever happened.
class Frame {
public:
    // The swap comes first, then the two settings, and the destructor undoes the swap on each way
    // out of the block. The operations open a Frame of their own, so a method that chains several
    // of them (MirrorAboutLine, TransformSelection, Warp) ends its own in an inner block before it
    // calls the next.
    explicit Frame(CRasterLayer& layer) : layer_(layer) {
        layer_.SwapIn();
        layer_.SetNoDisplay();
        layer_.SetFullZoom();
    }
    ~Frame() { layer_.SwapOut(); }
    Frame(const Frame&) = delete;
    Frame& operator=(const Frame&) = delete;

private:
    CRasterLayer& layer_;
};

// Fills a command record's fixed path field. The size test is >= so that a terminating zero
// remains: a path of kReditPathSize - 1 bytes just fits, one byte more is refused rather than cut
// short.
bool CopyName(char (&fn)[kReditPathSize], const std::string& path) {
    if (path.empty() || path.size() >= sizeof fn) return false;
    std::memset(fn, 0, sizeof fn);
    std::memcpy(fn, path.data(), path.size());
    return true;
}

// Returns a reference to the engine's slot, so assigning to it replaces the image the commands
// work on. Slot 0 is the current image, 1 the selection, 2 and 3 the work images. An assignment
// frees nothing: the old pointer must be freed or kept by the caller.
TPicture*& EngineWord(int slot) { return tw::raster::Engine().images[slot]; }

int Ok(int status) { return status == REDIT_OK ? 1 : 0; }

// Bounds of the engine's selection image (into an aligned record: the
// packed records' doubles may be misaligned).
gExtents SelectionWindow() {
    // Slot 1 must hold an image; both callers test that first.
    gExtents w{};
    rastGetImageBounds(EngineWord(1), &w.xmin, &w.ymin, &w.xmax, &w.ymax);
    return w;
}

// Writes image (or its window) to path through a temporary file: an
// existing file stays as it was unless the whole image was written.
int Export(const char* path, const TPicture* image, int format, const gExtents* window) {
    // A missing path or image returns 0 with no message; the message below is kept for trouble
    // with the file itself.
    if (!path || !*path || !image) return 0;
    std::unique_ptr<tw::AtomicFile> file;
    try {
        file = std::make_unique<tw::AtomicFile>(path);
    } catch (const tw::FileError&) {
        ShowCannotSave();
        return 0;
    }
    // A null window means the whole image.
    int ok = window ? rastExportImageWindow(file->File(), image, format, nullptr, ContinueCallback, nullptr, window)
                    : rastExportImage(file->File(), image, format, nullptr, ContinueCallback, nullptr);
    if (ok) {
        try {
            // Commit can throw even after every pixel was written; clearing ok sends that case
            // through the same Abandon and message as a failed write.
            file->Commit();
        } catch (const tw::FileError&) {
            ok = 0;
        }
    }
    if (!ok) {
        file->Abandon();
        ShowCannotSave();
    }
    return ok ? 1 : 0;
}

// The transform pattern: the transform command draws into a fresh blank
// image, which becomes the selection floating over the unchanged current
// image.
template <class Issue>
int TransformPattern(Issue issue) {
    // The caller must hold a Frame, since this works directly on the engine's slots. The current
    // image is set aside here and put back untouched after the command has drawn into the blank
    // one.
    TPicture* remembered = EngineWord(0);
    reditStatus s{};
    // The status supplies size and resolution, so the blank image matches the current one pixel
    // for pixel and the result lies over it without an offset.
    RasterLayerCommand(REDIT_STATUS, &s);
    TPicture* blank = rastAllocImage(s.height, s.width);
    // Without the blank image the command would run without a current image
    // and lose the selection: refuse.
    if (!blank) return 0;
    rastSetImageDPI(blank, s.rowDpi, s.columnDpi);
    EngineWord(0) = blank;
    int status = issue();
    // Slot 0 is read again instead of using blank, because the command may have put another image
    // there.
    TPicture* produced = EngineWord(0);
    // The old selection is freed before its slot is overwritten, unless the command left the same
    // image in both slots; freeing it then would destroy the result.
    if (EngineWord(1) && EngineWord(1) != produced) rastFreeImage(EngineWord(1));
    EngineWord(1) = produced;
    EngineWord(0) = remembered;
    // The same pair of commands as ReselectPrevious, issued directly because the Frame is already
    // open. Their statuses are dropped; the result is that of the transform alone.
    RasterLayerCommand(REDIT_ADD, nullptr);
    RasterLayerCommand(REDIT_PREVIOUS, nullptr);
    return Ok(status);
}

// Whether Paste issues REDIT_PREVIOUS after its closing REDIT_ADD.
enum class PasteEnd { Previous, NoPrevious };

// Shared body of the three paste methods. The path is tested before the swap, so a bad name leaves
// the engine alone.
int Paste(CRasterLayer& layer, const char* path, const gPoint* at, PasteEnd end) {
    reditPaste p{};
    if (!path || !CopyName(p.fn, path)) return 0;
    int status;
    {
        Frame frame(layer);
        double width = 0, height = 0;
        layer.GetPixelSize(&width, &height);
        // Without a point the insert is x 0 and y equal to the pixel height, {0, 3000} for 3000
        // rows. The methods that take a point cap its y at height - 1 first.
        p.insert = at ? *at : gPoint{0, height};
        p.fmt = RAST_FMT_TIFF;
        double columnDpi = 0, rowDpi = 0;  // the record's doubles may be misaligned
        layer.GetResolution(&columnDpi, &rowDpi);
        p.columnDpi = columnDpi;
        p.rowDpi = rowDpi;
        RasterLayerCommand(REDIT_CANCEL, nullptr);
        RasterLayerCommand(REDIT_PICK_SELECT, nullptr);
        // Only this status decides the result; the commands around it prepare the pick and close
        // it again.
        status = RasterLayerCommand(REDIT_PASTE, &p);
        RasterLayerCommand(REDIT_ADD, nullptr);
        if (end == PasteEnd::Previous) RasterLayerCommand(REDIT_PREVIOUS, nullptr);
    }
    if (status != REDIT_OK) return 0;
    // Cleared only after a successful paste, so a failed one leaves the flag as it was.
    layer.m_bEmpty = 0;
    return 1;
}

// Changes the caller's point in place, which must not be null. Only the upper limit of y is kept:
// with height 100, y 100 becomes 99, while a negative y and any x pass through.
void LowerToImage(gPoint* point, const CRasterLayer& layer) {
    double width = 0, height = 0;
    layer.GetPixelSize(&width, &height);
    if (point->y >= height) point->y = height - 1;
}

}  // namespace

int ContinueCallback(void*, int) { return 1; }

int ExportImage(const char* path, const TPicture* image, int format) {
    return Export(path, image, format, nullptr);
}

int ExportImageWindow(const char* path, const TPicture* image, int format) {
    if (!image) return 0;
    gExtents w{};
    if (!rastGetImageBounds(image, &w.xmin, &w.ymin, &w.xmax, &w.ymax)) return 0;
    // The size comes from the engine's current image, so the caller must hold a Frame.
    // CutSelection and CopyToFile do.
    reditStatus s{};
    RasterLayerCommand(REDIT_STATUS, &s);
    // Bounds are inclusive, so the last column is width - 1: with width 1000, an xmax of 1000
    // becomes 999.
    if (w.xmax >= s.width) w.xmax = s.width - 1;
    if (w.ymax >= s.height) w.ymax = s.height - 1;
    return Export(path, image, format, &w);
}

// The window is used as given; unlike ExportImageWindow it is not cut to the current image.
int ExportImageWindowAt(const char* path, const TPicture* image, int format, const gExtents& window) {
    gExtents w = window;
    return Export(path, image, format, &w);
}

int CRasterLayer::Create(double width, double height, double rowDpi, double columnDpi) {
    reditCreate c{width, height, rowDpi, columnDpi};
    int status;
    {
        Frame frame(*this);
        status = RasterLayerCommand(REDIT_CREATE, &c);
    }
    m_bHasSelection = 0;
    m_bEmpty = 1;
    return Ok(status);
}

int CRasterLayer::Load(const char* path, int page) {
    reditLoad l{};
    if (!path || !CopyName(l.fn, path) || page < 0) return 0;
    // The page travels in the record's option field; a negative one was refused above, before the
    // swap.
    l.option = page;
    int status;
    {
        Frame frame(*this);
        status = RasterLayerCommand(REDIT_LOAD, &l);
    }
    m_bHasSelection = 0;
    // Tested after the inner block, when the Frame has ended and the loaded image is back with the
    // layer.
    m_bEmpty = TestBlank();
    return Ok(status);
}

int CRasterLayer::Save(const char* path, double angle, int format) {
    reditSave s{};
    if (!path || !CopyName(s.fn, path)) return 0;
    s.angle = angle;
    s.fmt = format;
    Frame frame(*this);
    // The command runs while the return value is being computed, before the Frame's destructor
    // swaps out.
    return Ok(RasterLayerCommand(REDIT_SAVE, &s));
}

// Reads the whole picture before opening a Frame, so a file that fails leaves the layer's images
// in place.
int CRasterLayer::Import(const char* path) {
    TPicture* image = nullptr;
    try {
        tw::PosixFile file = rastOpenImageFile(path ? path : "");
        // Cleared after the open so that the test below sees only errors of this import. If the
        // open throws, image is still null and the same test catches it.
        rastErrorNumber = 0;
        image = rastImportImage(file, RAST_FMT_DETECT, 0, nullptr, nullptr, ContinueCallback, nullptr);
    } catch (const tw::FileError&) {
    }
    // A picture the kit could read only in part (error word set) is refused
    // like a file it cannot read: the images in memory stay.
    if (!image || rastErrorNumber != 0) {
        if (image) rastFreeImage(image);
        ShowCannotRead();
        return 0;
    }
    Frame frame(*this);
    // The layer's images are replaced, not leaked.
    for (int slot = 0; slot < 4; ++slot) {
        if (EngineWord(slot)) rastFreeImage(EngineWord(slot));
        EngineWord(slot) = nullptr;
    }
    // The layer now owns the image; the other three slots stay null.
    EngineWord(0) = image;
    rastBuildImagePyramid(image);  // ready for the first zoom out
    return 1;
}

int CRasterLayer::Turn(double angle) {
    reditTurn t{angle};
    Frame frame(*this);
    return Ok(RasterLayerCommand(REDIT_TURN, &t));
}

int CRasterLayer::Invert() {
    Frame frame(*this);
    // REDIT_ADD goes first here, as in Resize, Undo and ReselectPrevious; only the second
    // command's status is returned.
    RasterLayerCommand(REDIT_ADD, nullptr);
    return Ok(RasterLayerCommand(REDIT_INVERT, nullptr));
}

int CRasterLayer::Resize(double width, double height, gPoint origin) {
    reditResize r{width, height, origin};
    Frame frame(*this);
    RasterLayerCommand(REDIT_ADD, nullptr);
    return Ok(RasterLayerCommand(REDIT_RESIZE, &r));
}

int CRasterLayer::Undo() {
    Frame frame(*this);
    RasterLayerCommand(REDIT_ADD, nullptr);
    return Ok(RasterLayerCommand(REDIT_UNDO, nullptr));
}

int CRasterLayer::ReselectPrevious() {
    Frame frame(*this);
    RasterLayerCommand(REDIT_ADD, nullptr);
    return Ok(RasterLayerCommand(REDIT_PREVIOUS, nullptr));
}

int CRasterLayer::CancelPick() {
    Frame frame(*this);
    int status = RasterLayerCommand(REDIT_CANCEL, nullptr);
    RasterLayerCommand(REDIT_PICK_SELECT, nullptr);
    return Ok(status);
}

int CRasterLayer::Speckle(int on, double width, double height) {
    Frame frame(*this);
    // Switching off ends the mode and ignores width and height.
    if (!on) return Ok(RasterLayerCommand(REDIT_SPECK_END, nullptr));
    reditSpeckle s{};
    s.height = height;
    s.width = width;
    s.mode = 1;
    return Ok(RasterLayerCommand(REDIT_SPECKLE, &s));
}

int CRasterLayer::EraseSelection() {
    int status;
    {
        Frame frame(*this);
        status = RasterLayerCommand(REDIT_ERASE, nullptr);
        RasterLayerCommand(REDIT_PICK_SELECT, nullptr);
    }
    // The new pick is empty.
    m_bHasSelection = 0;
    return Ok(status);
}

int CRasterLayer::CutSelection() {
    Frame frame(*this);
    // The export comes before the erase: if the file cannot be written, or there is no selection
    // image, the pixels are still in place.
    if (!ExportImageWindow(tw::document::CutFilePath().c_str(), EngineWord(1), RAST_FMT_TIFF)) return 0;
    return Ok(RasterLayerCommand(REDIT_ERASE, nullptr));
}

// Unlike CutSelection, the engine's cut command gets the path and window and does the work in one
// step, and the window is limited by the selection image's own size, not the current image's.
int CRasterLayer::CutToFile() {
    reditCut c{};
    if (!CopyName(c.fn, tw::document::CutFilePath())) return 0;
    Frame frame(*this);
    if (!EngineWord(1)) return 0;
    c.window = SelectionWindow();
    double width = rastGetImageWidth(EngineWord(1)), height = rastGetImageHeight(EngineWord(1));
    if (c.window.xmax >= width) c.window.xmax = width - 1;
    if (c.window.ymax >= height) c.window.ymax = height - 1;
    c.fmt = RAST_FMT_TIFF;
    int status = RasterLayerCommand(REDIT_CUT, &c);
    RasterLayerCommand(REDIT_PICK_SELECT, nullptr);
    return Ok(status);
}

int CRasterLayer::CopyToFile() {
    Frame frame(*this);
    return ExportImageWindow(tw::document::CutFilePath().c_str(), EngineWord(1), RAST_FMT_TIFF);
}

int CRasterLayer::PasteFile(const char* path) { return Paste(*this, path, nullptr, PasteEnd::Previous); }

int CRasterLayer::PasteFileAt(gPoint* insert, const char* path) {
    // The caller's point is lowered too, so it holds the position really used when this returns.
    LowerToImage(insert, *this);
    return Paste(*this, path, insert, PasteEnd::Previous);
}

int CRasterLayer::PasteLayerFile(gPoint* insert, const char* path) {
    LowerToImage(insert, *this);
    return Paste(*this, path, insert, PasteEnd::NoPrevious);
}

int CRasterLayer::MoveSelection(gPoint from, gPoint to, int preserve) {
    // The record outlives the lambda that refers to it, because TransformPattern calls issue
    // before it returns.
    reditMove m{from, to, preserve};
    Frame frame(*this);
    return TransformPattern([&] { return RasterLayerCommand(REDIT_MOVE, &m); });
}

int CRasterLayer::RotateSelection(gPoint centre, double angle, int preserve) {
    reditRotate r{angle, centre, preserve};
    Frame frame(*this);
    return TransformPattern([&] { return RasterLayerCommand(REDIT_ROTATE, &r); });
}

int CRasterLayer::ScaleSelection(double xFactor, double yFactor, gPoint point, int preserve) {
    // The record takes the y factor first, the reverse of this method's parameters; swapping them
    // would still compile.
    reditScale s{yFactor, xFactor, point, preserve};
    Frame frame(*this);
    return TransformPattern([&] { return RasterLayerCommand(REDIT_SCALE, &s); });
}

// Kinds 0 and 1 mirror about the middle of the image, 2 and 3 about the given x or y. Angle pi/2
// goes with a point on the x axis, angle 0 with one on the y axis: for width 800, kind 0 uses
// {400, 0}. Any other kind returns 0 before the swap.
int CRasterLayer::MirrorSelection(int kind, double x, double y, int preserve) {
    double width = 0, height = 0;
    GetPixelSize(&width, &height);
    reditMirror m{};
    m.preserve = preserve;
    switch (kind) {
        case 0:
            m.angle = tw::kPi / 2, m.point = {width / 2, 0};
            break;
        case 1:
            m.angle = 0, m.point = {0, height / 2};
            break;
        case 2:
            m.angle = tw::kPi / 2, m.point = {x, 0};
            break;
        case 3:
            m.angle = 0, m.point = {0, y};
            break;
        default:
            return 0;
    }
    Frame frame(*this);
    return TransformPattern([&] { return RasterLayerCommand(REDIT_MIRROR, &m); });
}

int CRasterLayer::MirrorAboutLine(gPoint point, double u, double v, int move) {
    // Without move, the selection is written to the cut file and pasted back first, so that the
    // mirror works on the pasted copy. The inner block ends the Frame before PasteFile opens its
    // own.
    if (!move) {
        int copied;
        {
            Frame frame(*this);
            copied = ExportImage(tw::document::CutFilePath().c_str(), EngineWord(1), RAST_FMT_TIFF);
        }
        if (!copied || !PasteFile(tw::document::CutFilePath().c_str())) return 0;
    }
    reditMirror m{};
    m.point = point;
    m.preserve = 0;
    // This is the angle of the direction (v, -u), so u and v act as the normal of the line: u = 1,
    // v = 1 gives -pi/4. With v = 0 the sign does not matter, since pi/2 and -pi/2 name the same
    // line.
    m.angle = u == 0 ? 0 : v == 0 ? tw::kPi / 2 : -std::atan2(u, v);
    Frame frame(*this);
    return TransformPattern([&] { return RasterLayerCommand(REDIT_MIRROR, &m); });
}

int CRasterLayer::GetSelectionBounds(double* x1, double* y1, double* x2, double* y2) {
    if (!m_hSelection) return 0;
    reditBounds b{};
    Frame frame(*this);
    // The four outputs are written only after the command succeeds; on a 0 they keep the caller's
    // values.
    if (RasterLayerCommand(REDIT_BOUNDS, &b) != REDIT_OK) return 0;
    *x1 = b.selection.xmin, *y1 = b.selection.ymin, *x2 = b.selection.xmax, *y2 = b.selection.ymax;
    return 1;
}

int CRasterLayer::Straighten(gPoint first, gPoint second, int vertical) {
    if (!SelectAll(0, 0)) return 0;
    double dx = second.x - first.x, dy = second.y - first.y;
    double angle;
    if (!vertical) {
        // Turning the vector round when it points left makes the order of the two points
        // irrelevant to the angle: (100, 10) and (-100, -10) both give atan2(10, 100), about 0.1
        // radian.
        if (dx < 0) dx = -dx, dy = -dy;
        angle = std::atan2(dy, dx);
    } else {
        if (dy < 0) dx = -dx, dy = -dy;
        // Measured from the y axis, hence the swapped arguments and the sign: dx 10, dy 100 gives
        // about -0.1.
        angle = -std::atan2(dx, dy);
    }
    int result = RotateSelection(first, angle, 0);
    // Runs whether or not the rotation succeeded; the rotation's result is what is returned.
    SelectAll(1, 0);
    return result;
}

// Takes the selection out to the cut file, pastes it back and applies move, rotation and scale to
// the pasted copy. The first step that fails ends the method with 0, and the steps already done
// stay.
int CRasterLayer::TransformSelection(gPoint from, gPoint to, gPoint centre, double angle, double xFactor,
                                     double yFactor, int move) {
    const std::string cut = tw::document::CutFilePath();
    int exported;
    {
        Frame frame(*this);
        exported = ExportImage(cut.c_str(), EngineWord(1), RAST_FMT_TIFF);
    }
    if (!exported) return 0;
    // Must follow the export, which reads the selection image that is about to be erased.
    if (move) EraseSelection();
    if (!PasteFile(cut.c_str())) return 0;
    const bool unscaled = xFactor == 1.0 && yFactor == 1.0;
    int moved;
    // Only xFactor picks the order: 2 by 0.5 moves first, 0.5 by 2 scales first. The fixed point
    // of the scale follows from that: to once the selection has been moved, from while it has not.
    if (xFactor >= 1.0) {
        if (!(moved = MoveSelection(from, to, 0))) return 0;
        if (angle != 0 && !RotateSelection(centre, angle, 0)) return 0;
        if (!unscaled && !ScaleSelection(xFactor, yFactor, to, 0)) return 0;
    } else {
        if (!unscaled && !ScaleSelection(xFactor, yFactor, from, 0)) return 0;
        if (!(moved = MoveSelection(from, to, 0))) return 0;
        if (angle != 0 && !RotateSelection(centre, angle, 0)) return 0;
    }
    return moved;
}

int CRasterLayer::Warp(const gPoint* source, const gPoint* destination, int count) {
    // A count of 0 is accepted even with null arrays.
    if (count < 0 || (count > 0 && (!source || !destination))) return 0;
    const std::string backup = tw::document::BackupFilePath();
    const std::string cut = tw::document::CutFilePath();
    // Without a backup the image could not be restored: stop untouched.
    if (!ExportImage(backup.c_str(), m_hCurrent, RAST_FMT_TIFF)) return 0;
    // The picked pixels live in the selection image, which the backup file
    // does not hold: the restore after a failure takes copies of all four
    // images.
    TPicture* saved[4] = {};
    // Outside a swap the images are reached through the layer's members; pointers to these let the
    // loops and restore treat all four alike. An empty member stays null in saved.
    TPicture** words[4] = {&m_hCurrent, &m_hSelection, &m_hWork1, &m_hWork2};
    for (int i = 0; i < 4; ++i) {
        if (*words[i] && !(saved[i] = rastCopyImage(*words[i]))) {
            for (TPicture* p : saved)
                if (p) rastFreeImage(p);
            return 0;
        }
    }
    // Frees what the layer holds now and hands it the copies, which must not be freed afterwards.
    // Returns 0 so that the failure path can return it directly.
    auto restore = [&] {
        for (int i = 0; i < 4; ++i) {
            if (*words[i]) rastFreeImage(*words[i]);
            *words[i] = saved[i];
        }
        return 0;
    };
    {
        TPicture** w = tw::raster::Engine().images;
        // Selection and current image go in with their roles exchanged, so the commands up to
        // SwapOut treat the picked pixels as the current image. A Frame would load them in the
        // usual order, which is why its steps are written out here.
        w[0] = m_hSelection;
        w[1] = m_hCurrent;
        w[2] = m_hWork1;
        w[3] = m_hWork2;
        SetNoDisplay();
        SetFullZoom();
        RasterLayerCommand(REDIT_ERASE, nullptr);
        RasterLayerCommand(REDIT_PICK_SELECT, nullptr);
        SwapOut();
    }
    int status;
    {
        Frame frame(*this);
        // The command's record gets copies, so the caller's const arrays are not handed to the
        // engine.
        std::vector<gPoint> from(source, source + count), to(destination, destination + count);
        reditWarp r{1, count, from.data(), to.data()};
        status = RasterLayerCommand(REDIT_WARP, &r);
    }
    // The order matters: the warped image must reach the cut file before Load replaces it with the
    // backup, and the paste then lays it over the restored picture. The chain stops at the first
    // failure.
    if (status != REDIT_OK || !ExportImage(cut.c_str(), m_hCurrent, RAST_FMT_TIFF) || !Load(backup.c_str()) ||
        !PasteFile(cut.c_str()))
        return restore();
    // On success the copies were not handed over, so they are freed here.
    for (TPicture* p : saved)
        if (p) rastFreeImage(p);
    return 1;
}

int CRasterLayer::ErasePolygon(int count, const gPoint* vertices) {
    // If the pick fails nothing is erased.
    if (!PickPolygon(count, vertices, 0, 0)) return 0;
    return EraseSelection();
}

// Cuts the selection to the scratch file, pastes it repeatedly into a blank image and makes that
// image the floating selection. It repeats the steps of CutToFile and Paste because everything
// here must happen inside one Frame.
int CRasterLayer::ArraySelection(gPoint origin, int columns, int rows, double columnPitch, double rowPitch,
                                 double xScale, double yScale) {
    reditCut c{};
    if (!CopyName(c.fn, tw::document::CutFilePath())) return 0;
    Frame frame(*this);
    if (!EngineWord(1)) return 0;
    c.window = SelectionWindow();
    double w = rastGetImageWidth(EngineWord(1)), h = rastGetImageHeight(EngineWord(1));
    if (c.window.xmax >= w) c.window.xmax = w - 1;
    if (c.window.ymax >= h) c.window.ymax = h - 1;
    c.fmt = RAST_FMT_TIFF;
    int cut = RasterLayerCommand(REDIT_CUT, &c);
    RasterLayerCommand(REDIT_PICK_SELECT, nullptr);
    if (cut != REDIT_OK) return 0;
    TPicture* remembered = EngineWord(0);
    reditStatus s{};
    RasterLayerCommand(REDIT_STATUS, &s);
    TPicture* blank = rastAllocImage(s.height, s.width);
    // Slot 0 has not been changed yet, so there is nothing to put back.
    if (!blank) return 0;
    rastSetImageDPI(blank, s.rowDpi, s.columnDpi);
    EngineWord(0) = blank;
    reditPaste p{};
    std::memcpy(p.fn, c.fn, sizeof p.fn);
    p.fmt = RAST_FMT_TIFF;
    p.columnDpi = s.columnDpi;
    p.rowDpi = s.rowDpi;
    // The command sequence of Paste on the open Frame; it answers only for the paste itself.
    auto pasteAt = [&](double x, double y) {
        p.insert = {x, y};
        RasterLayerCommand(REDIT_CANCEL, nullptr);
        RasterLayerCommand(REDIT_PICK_SELECT, nullptr);
        int status = RasterLayerCommand(REDIT_PASTE, &p);
        RasterLayerCommand(REDIT_ADD, nullptr);
        RasterLayerCommand(REDIT_PREVIOUS, nullptr);
        return status == REDIT_OK;
    };
    bool ok = true;
    // The first row starts at column 1: the cell at origin is not pasted. With 3 columns and 2
    // rows, 2 pastes here and 3 below make 5. For origin.x 10, xScale 2 and columnPitch 5, column
    // 2 lands at x 30.
    for (int i = 1; ok && i < columns; ++i) ok = pasteAt(origin.x + xScale * (columnPitch * i), origin.y);
    // Further rows go towards smaller y for positive pitch and scale: origin.y 100, rowPitch 10
    // and yScale 1 put row 2 at 80.
    for (int j = 1; ok && j < rows; ++j)
        for (int i = 0; ok && i < columns; ++i)
            ok = pasteAt(origin.x + xScale * (columnPitch * i), origin.y - rowPitch * j * yScale);
    if (!ok) {
        // The partly filled image is dropped and the remembered one returns to slot 0; it must be
        // back before the Frame swaps out.
        if (EngineWord(0)) rastFreeImage(EngineWord(0));
        EngineWord(0) = remembered;
        return 0;
    }
    // The same exchange as at the end of TransformPattern, with the same guard against freeing an
    // image that sits in both slots.
    if (EngineWord(1) && EngineWord(1) != EngineWord(0)) rastFreeImage(EngineWord(1));
    EngineWord(1) = EngineWord(0);
    EngineWord(0) = remembered;
    RasterLayerCommand(REDIT_ADD, nullptr);
    RasterLayerCommand(REDIT_PREVIOUS, nullptr);
    return 1;
}
