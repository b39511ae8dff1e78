// The document's raster image and vectorize commands: vectorize figures,
// lettering or the whole raster, edge edit, rasterise and smooth, invert,
// rotate and flip the selection, rotate and resize the images, the merged
// TIFF beside a CAD export and the radius-and-centre input.
#include "document/raster_commands.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "document/internal/save_progress.h"
#include "document/layer_operations.h"
#include "document/sdr_doc.h"
#include "document/undo_records.h"
#include "entities/elem_list.h"
#include "exchange/bmp_writer.h"
#include "exchange/tiff_writer.h"
#include "platform/fileio/path.h"
#include "platform/gdi/bitmap_surface.h"
#include "platform/message/message_sink.h"
#include "platform/rasterkit/rasterkit.h"
#include "settings/active_document.h"
#include "settings/settings.h"
#include "settings/units.h"

namespace tw::document {

// Runs the document's commands that turn raster into entities, draw entities back into the raster,
// or turn, mirror and resize the images. Most follow one path: set the modified flag, open an undo
// record, work on the active layer or the element list, hand the outcome to EndUndo, then redraw
// the views. Layers count in dots and entities in mm, so sizes and centres pass through DotsToMm
// and MmToDots. Recognition drivers and the view capture are reached through installed pointers,
// and the recognition globals carry a driver's outcome back to the text command.
int g_bRecognitionCancelled = 0;
int g_bRecognitionNotStarted = 0;
int g_nRadiusCenterUnit = 0;

namespace {

// Serves while no drivers are installed: its methods answer 0 and add no entities.
TextRecognition g_defaultDrivers;
TextRecognition* g_drivers = nullptr;
ViewCapture g_defaultCapture;
ViewCapture* g_capture = nullptr;

constexpr int kTiff = 10;
constexpr double kPi = 3.14159265358979323846;

void ShowWarning(unsigned id, const char* text) {
    message::CurrentSink().Show({id, text, message::MB_OK | message::MB_ICONWARNING, {}});
}
void ShowNoMemory() { ShowWarning(50012, "メモリが不足しているため失敗しました"); }
void ShowRasterWriteError() { ShowWarning(50027, "ラスタ変換書き込み中にエラーが発生しました"); }

// A scratch file of its own, removed when the owner ends.
struct ScratchFile {
    // An empty path means that no file name was obtained, and nothing is unlinked then.
    std::string path;
    ~ScratchFile() {
        if (!path.empty()) ::unlink(path.c_str());
    }
};

// Restores an int setting on every path out of a scope.
class SettingRestore {
public:
    // Saves the value at construction, so it must be built before the setting is changed, and the
    // setting must outlive it.
    explicit SettingRestore(int& value) : value_(value), saved_(value) {}
    ~SettingRestore() { value_ = saved_; }
    SettingRestore(const SettingRestore&) = delete;
    SettingRestore& operator=(const SettingRestore&) = delete;

private:
    int& value_;
    int saved_;
};

// Read afresh at each call, so after a SettingRestore has ended it gives the user's own value
// again.
int EraseSetting() { return settings::CurrentSettings().convert.erase; }

// The rotation of the survey origin's helper: P about C by (c, s).
CDPoint RotateAbout(const CDPoint& p, const CDPoint& centre, double c, double s) {
    // With c = 0 and s = -1, as RotateImages passes for a quarter turn, an offset of (1, 0) from
    // the centre becomes (0, 1).
    const double dx = p.x - centre.x, dy = p.y - centre.y;
    return {centre.x + dx * c + dy * s, centre.y - dx * s + dy * c};
}

}  // namespace

// Only the pointer is kept, so the drivers must live until others, or null, are installed.
// TextDrivers looks at it on each call, so a change takes effect at once.
void InstallTextRecognition(TextRecognition* drivers) { g_drivers = drivers; }
TextRecognition& TextDrivers() { return g_drivers ? *g_drivers : g_defaultDrivers; }
void InstallViewCapture(ViewCapture* capture) { g_capture = capture; }
ViewCapture& CurrentViewCapture() { return g_capture ? *g_capture : g_defaultCapture; }

// --- vectorizing

void CSdrDoc::OnVectorizeFigure() {
    CDRect bounds;
    int hasBounds = 0;
    {
        WaitCursor wait;
        // Taken before VectorizePick, so that the redraw covers the area picked at the start,
        // whatever the vectorizing leaves picked.
        hasBounds = GetSelectionBounds(bounds, m_nCurLayer);
        VectorizePick(1);
        if (CRasterLayer* layer = GetActiveLayer()) layer->UpdateSelectionFlag();
    }
    // Without bounds the changed area is unknown, so the views are redrawn whole.
    if (hasBounds)
        UpdateAllViews(nullptr, kHintRect, &bounds);
    else
        UpdateAllViews(nullptr);
}

void CSdrDoc::OnVectorizePickNoUndo() {
    SetModifiedFlag(1);
    // No record of its own: one left from before would take the wrong
    // entities and raster back.
    m_undo.Clear();
    CDRect bounds;
    // Read before the vectorizing for the redraw below, as in OnVectorizeFigure.
    const int hasBounds = GetSelectionBounds(bounds, m_nCurLayer);
    CRasterLayer* layer = GetActiveLayer();
    if (!layer || !layer->VectorizeRaster(&m_elemList, 0)) return;
    layer->UpdateSelectionFlag();
    if (hasBounds)
        UpdateAllViews(nullptr, kHintRect, &bounds);
    else
        UpdateAllViews(nullptr);
}

void CSdrDoc::OnVectorizeAll() {
    SetModifiedFlag(1);
    bool nothingPicked = false;
    {
        WaitCursor wait;
        if (CRasterLayer* layer = GetActiveLayer()) {
            // VectorizeAll, with a look at the pick between its two steps:
            // the pick mode or the speckle filter may pick nothing, and the
            // user, who sees no change, must learn why.
            layer->SelectAll(m_bPickRemove, 0);
            // UpdateSelectionFlag works the flag out from the selection image, so it has to run
            // between SelectAll and the question whether anything was picked.
            layer->UpdateSelectionFlag();
            nothingPicked = !layer->HasSelection();
            // Under an undo record as a vectorized pick: "削除" erases all
            // that was picked, also what gave no vector (a filled band, a
            // blacked-out stamp), which the undo brings back.
            if (nothingPicked) m_undo.Clear();
            else VectorizePick(0);
            // Refreshed a second time because VectorizePick may have changed the pick since the
            // first look.
            layer->UpdateSelectionFlag();
        }
    }
    UpdateAllViews(nullptr);
    if (nothingPicked)
        Host().ShowStatusText(m_bPickFilter ? "全ラスタのベクタ化：選択フィルタに合うラスタがありません。フィルタを解除してください。"
                                            : "全ラスタのベクタ化：ベクタ化するラスタがありません。");
}

void CSdrDoc::OnVectorizeText() {
    ViewCapture& capture = CurrentViewCapture();
    // The first view supplies the picture; a document without views passes null, for which nothing
    // is captured.
    capture.Capture(m_views.empty() ? nullptr : m_views.front());
    // Covers an exception on the way. On the normal path the command calls Release itself before
    // the redraw and this guard calls it once more at the end, so a ViewCapture must bear being
    // released twice.
    struct Release {
        ViewCapture& capture;
        ~Release() { capture.Release(); }
    } release{capture};

    SetModifiedFlag(1);
    CRasterLayer* layer = GetActiveLayer();
    {
        WaitCursor wait;
        Host().ShowPrompt("文字を確認、配置してください。");
        // Both flags are cleared here because the dialogs and drivers only set them; a value left
        // from an earlier run would be taken for the outcome of this one.
        g_bRecognitionCancelled = 0;
        g_bRecognitionNotStarted = 0;
        // The earlier undo step is kept aside while this record is open, so that RestorePrevious
        // can bring it back if the recognition never starts.
        if (layer && m_undo.BeginUndoKeepingPrevious(UNDO_VECTORIZE_TEXT, 0, 1)) {
            TextRecognition& drivers = TextDrivers();
            drivers.ResetAngle();
            const int result = settings::IsOcrAvailable() ? drivers.RecognizeTextOcr(*layer, &m_elemList)
                                                          : drivers.VectorizeText(*layer, &m_elemList);
            // A run that never started changed nothing: the step before it
            // stays to undo, and the pick stays for another try.
            if (g_bRecognitionNotStarted) m_undo.RestorePrevious();
            else m_undo.EndUndo(1);
            // Null when the run never started: the store has then gone back to the previous step,
            // which must not be retracted for this one.
            CUndoRecord* record = g_bRecognitionNotStarted ? nullptr : m_undo.GetRecord();
            // A cancel only takes the record back. A run that went through but added no text takes
            // it back too and also clears the pick. A run with text keeps its record.
            if (g_bRecognitionCancelled) {
                if (record) record->Retract();
            } else if (!result && !g_bRecognitionNotStarted) {
                if (record) record->Retract();
                layer->SelectAll(1, 0);
            }
        }
    }
    // The picture is dropped before the redraw, as soon as the recognition is over.
    capture.Release();
    if (layer) layer->UpdateSelectionFlag();
    UpdateAllViews(nullptr);
    Host().ShowPrompt({});
}

int CSdrDoc::EdgeEditMode() {
    const settings::Settings& s = settings::CurrentSettings();
    // Any edge setting but 1 gives 1, whatever mapMode says; edge 1 gives 4 for mapMode 1 and 2
    // otherwise. The erase bit is added on top: edge 1, mapMode 1 and erase on make 4 | 0x10 =
    // 0x14.
    int mode = s.edge != 1 ? 1 : s.convert.mapMode == 1 ? 4 : 2;
    if (s.convert.erase) mode |= 0x10;
    return mode;
}

void CSdrDoc::OnEdgeEdit() {
    {
        WaitCursor wait;
        SetModifiedFlag(1);
        const int mode = EdgeEditMode();
        CRasterLayer* layer = GetActiveLayer();
        // VectorizeEdges is the argument of EndUndo, so it runs after the record is opened and
        // before it is closed. The record is given the mode in use.
        if (layer && m_undo.BeginUndo(UNDO_EDGE_EDIT, &mode, 1)) m_undo.EndUndo(layer->VectorizeEdges(&m_elemList));
    }
    UpdateAllViews(nullptr);
}

// --- rasterising and smoothing

void CSdrDoc::OnRasterize() {
    {
        WaitCursor wait;
        SetModifiedFlag(1);
        // Guidelines leave the selection first, because RasterizeSelection removes the selected
        // entities from the drawing.
        m_elemList.DeselectGuidelines(&m_selection);
        if (m_undo.BeginUndo(UNDO_RASTERIZE, 0, 1)) m_undo.EndUndo(RasterizeSelection());
    }
    // RasterizeSelection clears the pick only when it succeeds; here it is cleared on the failing
    // paths as well.
    if (CRasterLayer* layer = GetActiveLayer()) layer->SelectAll(1, 0);
    UpdateAllViews(nullptr);
}

// One merge of the rendered lines: the pick a paste leaves is already part of
// the image, so clearing it keeps the lines drawn. The texts come from a pass
// of their own with the palette exchanged, merged into the same bits.
int CSdrDoc::RasterizeSelection() {
    CRasterLayer* layer = GetActiveLayer();
    if (!layer) return 0;
    MonoBitmapInfo info;
    std::vector<std::uint8_t> bits;
    // The try covers the growth of the bit buffer, so a thrown bad_alloc ends in the same message
    // and result as a refused rendering, with the entities still in place.
    try {
        if (!CreateLayerDibWithTexts(info, bits, 2, 2, 0)) {
            ShowNoMemory();
            return 0;
        }
    } catch (const std::bad_alloc&) {
        ShowNoMemory();
        return 0;
    }
    // A file of its own: the record of this change keeps its snapshot in
    // the store's files.
    ScratchFile scratch{MakeTempTiffName()};
    // Without a scratch name the write is skipped and reported as a write error. The packed header
    // is a temporary, which lives until the whole call is over, so its data pointer holds for the
    // write.
    const int written = !scratch.path.empty() &&
                        WriteDibTiff(scratch.path, PackMonoBitmapInfo(info).data(), bits.data(), m_dDpiX, m_dDpiY, 1, 0);
    // Swapping with an empty vector gives the memory back, which clear() would not do, before
    // PasteFile needs room for the same picture.
    std::vector<std::uint8_t>().swap(bits);
    if (!written || !layer->PasteFile(scratch.path.c_str())) {
        ShowRasterWriteError();
        return 0;
    }
    // The entities go only once their lines are in the raster.
    std::vector<std::unique_ptr<CElement>> gone;
    // The removed elements pass to gone and are destroyed when the function returns.
    m_elemList.RemoveSelected(&m_selection, &gone);
    // The paste's pick is not in the layer's flag yet.
    layer->UpdateSelectionFlag();
    // A first argument of 1 is the removing mode, the one m_bPickRemove switches on in
    // OnVectorizeAll, so this empties the pick.
    layer->SelectAll(1, 0);
    return 1;
}

void CSdrDoc::OnSmoothing() {
    // The index of the first entity that the vectorizing will add: with 40 entities before and 43
    // after, the loop below selects 40, 41 and 42. This holds only while new entities are appended
    // at the end of the list.
    const int n = m_elemList.GetCount();
    SetModifiedFlag(1);
    {
        WaitCursor wait;
        CRasterLayer* layer = GetActiveLayer();
        if (!layer || !m_undo.BeginUndo(UNDO_SMOOTHING, 0, 1)) return;
        int result = 0;
        {
            // Erasing is forced on for this one vectorizing, so that the old raster lines make way
            // for the smoothed ones. The inner block ends the override before EraseSetting is
            // asked below.
            SettingRestore restore(settings::CurrentSettings().convert.erase);
            settings::CurrentSettings().convert.erase = 1;
            result = layer->VectorizeRaster(&m_elemList, 1);
        }
        m_undo.EndUndo(1);
        if (!result && EraseSetting()) {
            if (CUndoRecord* record = m_undo.GetRecord()) record->Retract();
        } else {
            // Only the new entities are drawn back into the raster.
            m_elemList.SelectEvery(1, &m_selection);
            for (int i = n; i < m_elemList.GetCount(); ++i) m_elemList.SelectAt(i, &m_selection);
            // On success this also removes the selected entities, so the vectors exist only
            // between the two steps and the list is back to its first n entries.
            RasterizeSelection();
        }
    }
    UpdateAllViews(nullptr);
}

// --- invert, rotate and flip

void CSdrDoc::OnInvertImage(int waitCursor) {
    SetModifiedFlag(1);
    ClearSelection(0);
    {
        // Held by pointer so that the cursor is made only on request, and the block ends it before
        // the views are redrawn.
        std::unique_ptr<WaitCursor> wait;
        if (waitCursor) wait = std::make_unique<WaitCursor>();
        CRasterLayer* layer = GetActiveLayer();
        if (layer && m_undo.BeginUndo(UNDO_INVERT_IMAGE, 0, 1)) m_undo.EndUndo(layer->Invert());
    }
    UpdateAllViews(nullptr);
}

void CSdrDoc::OnRotateFlipSelection(int id) {
    struct Entry {
        bool rotate;
        // An angle in radians for a rotation; for a flip the mirror kind, cast back to int at the
        // call.
        double angleOrKind;
        bool wholeMm;  // the sheet in the layer's whole mm, else GetDrawingSize
    };
    static const Entry kTable[] = {
        {true, kPi / 2.0, true},   // 33378
        {true, kPi / -2.0, true},  // 33379
        {false, 1, false},         // 33380
        {false, 0, false},         // 33381
        {false, 3, false},         // 33382
        {false, 2, false},         // 33383
    };
    // The table is indexed by id - 33378, so the ids must stay consecutive and in the order of its
    // rows: 33380 reads row 2, the flip of kind 1. This test keeps the index within the six rows.
    if (id < 33378 || id > 33383) return;
    const Entry& e = kTable[id - 33378];
    CDPoint centre;
    // Asked before the modified flag is set, so that a command without a selection leaves the
    // document as it was.
    if (!GetSelectionCenter(centre)) return;
    SetModifiedFlag(1);
    if (m_bVectorMode) {
        if (m_undo.BeginUndo(e.rotate ? UNDO_ROTATE90_ENTITIES : UNDO_FLIP_ENTITIES, 0, 1)) {
            SheetSize sheet;
            if (e.wholeMm) {
                sheet = GetSheetSize();
            } else {
                IntSize size;
                GetDrawingSize(size);
                sheet = {size.cx, size.cy};
            }
            CElemList& clip = GetEntityClipboard();
            // The selection goes through the entity clipboard: copied, removed, then pasted back
            // against the same sheet. The turn or flip that follows works on the pasted entities.
            m_elemList.CopySelected(&sheet, clip);
            std::vector<std::unique_ptr<CElement>> gone;
            m_elemList.RemoveSelected(&m_selection, &gone);
            m_elemList.Paste(&sheet, &m_selection, 0, 0.0, clip);
            const int result = e.rotate ? m_elemList.RotateSelected(centre, e.angleOrKind)
                                        : m_elemList.MirrorSelected(static_cast<int>(e.angleOrKind), sheet.width,
                                                                    sheet.height, centre.x, centre.y);
            m_undo.EndUndo(result);
        }
    } else if (CRasterLayer* layer = GetActiveLayer()) {
        // The selection centre is in mm, while the layer turns and mirrors in dots.
        const CDPoint c = MmToDots(centre);
        if (m_undo.BeginUndo(e.rotate ? UNDO_ROTATE90_RASTER : UNDO_FLIP_RASTER, 0, 1)) {
            const int result = e.rotate ? layer->RotateSelection({c.x, c.y}, e.angleOrKind, 0)
                                        : layer->MirrorSelection(static_cast<int>(e.angleOrKind), c.x, c.y, 0);
            m_undo.EndUndo(result);
        }
    }
    // The tracker is brought into line with the moved selection before the views draw it.
    m_opCmdManager->SyncTrackerWithSelection();
    UpdateAllViews(nullptr);
}

void CSdrDoc::OnRotateImage(int id) {
    // RotateImages compares with == against kPi / 2.0 and kPi, so these must stay the very same
    // expressions; a value off by a last bit would fall into its three-quarter branch.
    const double angle = id == 33421 ? kPi / 2.0 : id == 33424 ? kPi : 3.0 * kPi / 2.0;
    RotateImages(angle);
}

void CSdrDoc::RotateImages(double angle) {
    SetModifiedFlag(1);
    ClearSelection(0);
    CRasterLayer* active = GetActiveLayer();
    if (active && m_undo.BeginUndo(UNDO_ROTATE_IMAGE, &angle, 1)) {
        double wp = 0, hp = 0;
        // The size is read before the layers turn, as the formulas below need the old width and
        // height.
        active->GetPixelSize(&wp, &hp);
        const CDPoint size = DotsToMm({wp, hp});
        const double W = size.x, H = size.y;
        SurveyXform& x = m_surveyXform;
        // Copies, because x refers to the member itself: the last branch has overwritten x.x by
        // the time it needs the old value for x.y.
        const double ox = x.x, oy = x.y;
        // Worked out, this branch gives (oy, W - ox). On a sheet of 400 by 300 mm an origin of
        // (100, 50) moves to (50, 300); the half turn gives (300, 250) and the three-quarter turn
        // (250, 100).
        if (angle == kPi / 2.0) {
            const double c = std::cos(-angle), s = std::sin(-angle);
            const CDPoint centre{0, H};
            const CDPoint p = RotateAbout({ox, H - oy}, centre, c, s);
            const CDPoint q = RotateAbout({W, H}, centre, c, s);
            x.x = p.x;
            x.y = q.y - p.y;
        } else if (angle == kPi) {
            x.x = W - ox;
            x.y = H - oy;
        } else {
            x.x = H - oy;
            x.y = ox;
        }
        // Brings the angle back into one turn: 0 less a quarter turn is -pi/2 and becomes 3pi/2.
        // The near-zero test comes first, since otherwise a rounding rest such as -1e-9 would turn
        // into almost a full circle.
        double a = x.angle - angle;
        if (std::fabs(a) < 1e-6)
            a = 0;
        else if (a > 2 * kPi)
            a -= 2 * kPi;
        else if (a < 0)
            a += 2 * kPi;
        x.angle = a;
        int result = 0;
        // Each turn overwrites result, which matters only for a single layer: with more, EndUndo
        // is given 0.
        for (const LayerPtr& layer : m_layers) result = layer->Turn(angle);
        // Only a one-layer turn can be taken back.
        m_undo.EndUndo(GetLayerCount() == 1 ? result : 0);
    }
    UpdateAllViews(nullptr);
}

// --- resize the whole drawing

void CSdrDoc::OnResizeAll() {
    CRasterLayer* layer = GetActiveLayer();
    if (!layer) return;
    ResizeAllValues values;
    values.paperIndex = m_nPaperIndex;
    values.landscape = m_bLandscape;
    double column = 0, row = 0;
    layer->GetResolution(&column, &row);
    values.dpi = column;
    values.dpiY = row;
    layer->GetPixelSize(&values.pixelWidth, &values.pixelHeight);
    // A layer without an image reports a width of 0, and the ratio then stays at 1. An image of
    // 2000 by 3000 pixels gives 1.5.
    values.ratio = values.pixelWidth > 0 ? values.pixelHeight / values.pixelWidth : 1.0;
    const CDPoint mm = DotsToMm({values.pixelWidth, values.pixelHeight});
    values.widthMm = mm.x;
    values.heightMm = mm.y;
    Host().ShowPrompt("ダイアログからサイズ、解像度を選択してください。");
    // The dialog edits values in place; after a cancel they are dropped and the drawing is
    // untouched.
    const bool ok = Host().RunResizeAllDialog(values);
    if (ok) ResizeAll(values);
    Host().ShowPrompt({});
}

void CSdrDoc::ResizeAll(const ResizeAllValues& v) {
    CRasterLayer* active = GetActiveLayer();
    if (!active) return;
    SetModifiedFlag(1);
    {
        WaitCursor wait;
        ClearSelection(0);
        if (m_undo.BeginUndo(UNDO_RESIZE_ALL, 0, 1)) {
            double w = 0, h = 0, old = 0, row = 0;
            active->GetPixelSize(&w, &h);
            active->GetResolution(&old, &row);
            const double r = v.dpi;
            bool computed = false;
            // Sets both axes to the one chosen resolution and renews the dots per mm, which the
            // speckle sizes below depend on.
            auto takeResolution = [&] {
                m_dDpiX = m_dDpiY = r;
                ComputeDotsPerMm();
            };
            if (v.paperIndex == m_nPaperIndex) {
                // Same paper: a new orientation of a table paper only swaps the pixel sides, and
                // at an unchanged resolution the size comes from the mm values, 210 mm at 200 dpi
                // giving 1653.5 dots. With a new resolution alone, w and h are scaled by f further
                // down, which keeps the size in mm.
                if (v.landscape != m_bLandscape && v.paperIndex != settings::kUserPaper) {
                    std::swap(w, h);
                    m_bLandscape = v.landscape;
                    PlaceSheet();
                } else if (r == old) {
                    w = v.widthMm * r / 25.4;
                    h = v.heightMm * r / 25.4;
                    m_sizeUserPaper = {static_cast<int>(v.widthMm), static_cast<int>(v.heightMm)};
                    // The sheet follows the raster it describes.
                    if (m_nPaperIndex == settings::kUserPaper) m_sizePaper = m_sizeUserPaper;
                }
            } else {
                if (v.paperIndex == settings::kUserPaper) {
                    w = r / 25.4 * v.widthMm;
                    h = r / 25.4 * v.heightMm;
                    m_sizeUserPaper = {static_cast<int>(v.widthMm), static_cast<int>(v.heightMm)};
                    m_sizePaper = m_sizeUserPaper;
                } else if (v.paperIndex >= 0 && v.paperIndex < settings::kPaperCount) {
                    const settings::PaperSize& paper = settings::kPaperSizes[v.paperIndex];
                    // The first side is the width: sides of 210 and 297 mm give 297 by 210 in
                    // landscape.
                    const int first = v.landscape ? paper.longSide : paper.shortSide;
                    const int second = v.landscape ? paper.shortSide : paper.longSide;
                    w = first * r / 25.4;
                    h = second * r / 25.4;
                    m_sizePaper = {first, second};
                }
                // Here w and h are already in dots of the new resolution, so the scaling by f must
                // be left out for them.
                computed = true;
                takeResolution();
                m_nPaperIndex = v.paperIndex;
                m_bLandscape = v.landscape;
            }
            double f = 1.0;
            // An old resolution of 0 would make the division meaningless, so f stays 1. From 200
            // to 400 dpi f is 2, and a width of 1653 dots becomes 3306.
            if (r != old && old > 0) {
                f = r / old;
                if (!computed) {
                    w = std::trunc(w * f);
                    h = std::trunc(h * f);
                }
                takeResolution();
            }
            const int savedMode = m_bVectorMode;
            // Vector mode is off while the layers are worked on and put back after the loop, so no
            // return may be added in between.
            m_bVectorMode = 0;
            const settings::Settings& s = settings::CurrentSettings();
            // Sizes in mm turned into dots; this has to follow takeResolution to use the dots per
            // mm of the new resolution.
            const double speckW = s.speckleWidth * m_dDotsPerMmX, speckH = s.speckleHeight * m_dDotsPerMmX;
            int result = 0;
            for (const LayerPtr& layer : m_layers) {
                // All four images of a layer get the new resolution before any pixel work, so that
                // they agree with one another; a layer need not have each of them.
                for (TPicture* p : {layer->m_hCurrent, layer->m_hSelection, layer->m_hWork1, layer->m_hWork2})
                    if (p) rastSetImageDPI(p, r, r);
                auto scale = [&] {
                    // ScaleSelection works on the pick, so any leftover pick is cleared, the whole
                    // raster is picked and scaled from the corner (0, 0), and the pick is cleared
                    // again.
                    layer->SelectAll(1, 0);
                    layer->SelectAll(0, 0);
                    result = layer->ScaleSelection(f, f, {0, 0}, 0);
                    layer->SelectAll(1, 0);
                };
                // When growing, the canvas is enlarged first so that the scaled raster has room;
                // when shrinking, the raster is scaled first. Cutting a canvas of 1000 dots to 500
                // before halving its picture would lose the right half.
                if (f == 1.0) {
                    result = layer->Resize(w, h, {0, 0});
                } else if (f > 1.0) {
                    result = layer->Resize(w, h, {0, 0});
                    if (m_bPickFilter) layer->Speckle(0, speckW, speckH);
                    scale();
                    if (m_bPickFilter) layer->Speckle(1, speckW, speckH);
                } else {
                    if (m_bPickFilter) layer->Speckle(0, speckW, speckH);
                    scale();
                    result = layer->Resize(w, h, {0, 0});
                    if (m_bPickFilter) layer->Speckle(1, speckW, speckH);
                }
            }
            m_bVectorMode = savedMode;
            // A resize of several layers cannot be taken back.
            m_undo.EndUndo(GetLayerCount() == 1 ? result : 0);
        }
    }
    UpdateAllViews(nullptr);
}

// --- the merged TIFF of a CAD export

int CSdrDoc::WriteMergedTiff(const char* exportPath) {
    if (!GetActiveSdrDoc() || !exportPath || !*exportPath) return 0;
    CRasterLayer* first = GetLayer(0);
    if (!first) return 0;
    // The TIFF stands beside the export under the same name: plan.dxf leads to plan.tif.
    const std::string target = ReplaceExtension(exportPath, ".tif");
    if (!CanWriteFile(target.c_str(), 1)) return 0;
    // Only a lock of this drawing's own may stand on the file written over.
    const bool ours = target == m_strPathName && m_fileLock;
    if (!ours && !CanReplaceFile(target.c_str(), 1)) return 0;
    SaveProgress progress(target);
    // With one layer there is nothing to merge, so the layer saves itself.
    if (GetLayerCount() == 1) {
        return first->Save(target.c_str(), 0.0, kTiff) ? 1 : 0;
    }
    // Every layer's raster drawn into one bitmap of the first layer's size:
    // neither the layers nor the raster clipboard change.
    double width = 0, height = 0;
    first->GetPixelSize(&width, &height);
    // Written as negated comparisons so that a NaN is refused along with sizes below 1. The upper
    // limit keeps the casts to 32 bits in range.
    if (!(width >= 1) || !(height >= 1) || width > 1e6 || height > 1e6) return 0;
    gdi::Dib dib;
    dib.width = static_cast<std::int32_t>(width);
    dib.height = static_cast<std::int32_t>(height);
    dib.bitCount = 1;
    // Bit 0 is white and bit 1 black, so the zero-filled buffer below starts as a blank white
    // page.
    dib.palette = {gdi::RGBQUAD{255, 255, 255, 0}, gdi::RGBQUAD{0, 0, 0, 0}};
    // Rows are padded to 32 bits: 1653 dots take 52 words, 208 bytes. The sum is done in 64 bits
    // because the largest size allowed above needs 125000 bytes for each of 1000000 rows.
    const std::uint64_t stride = (static_cast<std::uint64_t>(dib.width) + 31) / 32 * 4;
    try {
        dib.bits.assign(static_cast<std::size_t>(stride * static_cast<std::uint64_t>(dib.height)), 0);
    } catch (const std::bad_alloc&) {
        ShowNoMemory();
        return 0;
    }
    std::unique_ptr<gdi::BitmapSurface> surface = gdi::MakeMonoSurface(dib);
    if (!surface) return 0;
    {
        ProgressPart part(0, 80);
        const int n = GetLayerCount();
        for (int i = 0; i < n; ++i) {
            m_layers[static_cast<std::size_t>(i)]->DrawToDC(surface->GetDc(), nullptr, nullptr, -2);
            StepProgress(i + 1, n);
        }
    }
    // The drawing has to be flushed into dib.bits before they are read, and the surface is let go
    // before the file is written from them.
    if (!surface->Flush()) return 0;
    surface.reset();
    MonoBitmapInfo info;
    info.header.biWidth = dib.width;
    info.header.biHeight = dib.height;
    info.header.biSizeImage = static_cast<std::uint32_t>(dib.bits.size());
    // The bitmap header counts dots per metre: 200 dpi becomes 7874, the fraction cut off.
    info.header.biXPelsPerMeter = static_cast<std::int32_t>(m_dDpiX * 1000 / 25.4);
    info.header.biYPelsPerMeter = static_cast<std::int32_t>(m_dDpiY * 1000 / 25.4);
    info.colors[0] = dib.palette[0];
    info.colors[1] = dib.palette[1];
    return WriteDibTiff(target, PackMonoBitmapInfo(info).data(), dib.bits.data(), m_dDpiX, m_dDpiY, 4, 0);
}

// --- radius and centre

int CSdrDoc::DoRadiusCenterDialog(CDPoint& centre, double& radius) {
    CDPoint extent;
    GetRasterExtent(extent);
    const double W = extent.x, H = extent.y;
    RadiusCenterValues v;
    v.rangeMin = {0, 0};
    v.rangeMax = {W / GetScaleRatio(), H / GetScaleRatio()};
    v.dpi = m_dDpiX;
    v.dpiY = m_dDpiY;
    v.unit = g_nRadiusCenterUnit;
    v.radius = radius;
    // The document measures y downwards and the dialog upwards from the lower edge: with H = 297,
    // a centre at y = 97 is shown as 200.
    v.centre = {centre.x, H - centre.y};
    const CDPoint shownCentre = v.centre;
    const bool ok = Host().RunRadiusCenterDialog(v);
    // The unit is remembered after any OK, even if radius and centre stay the same.
    if (ok) g_nRadiusCenterUnit = v.unit;
    // Compared as handed over: turning y twice may move it by a last bit.
    const bool changed = v.radius != radius || v.centre.x != shownCentre.x || v.centre.y != shownCentre.y;
    const CDPoint newCentre{v.centre.x, H - v.centre.y};
    ClearSelection(1);
    // A cancel and an OK without a change both answer 0 and leave the caller's radius and centre
    // alone; the selection has been cleared by then in either case.
    if (!ok || !changed) return 0;
    radius = v.radius;
    centre = newCentre;
    return 1;
}

}  // namespace tw::document
