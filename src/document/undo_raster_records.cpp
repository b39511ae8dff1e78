// The raster undo records: snapshots of the active layer's pick and image in
// the store's four scratch files (pick files 0 and 1, image files 0 and 1),
// and the pick records that also hold the entities a vectorization made.
//
// A snapshot that cannot be written fails the Begin or End that takes it, so
// the store keeps no record whose Undo would restore a stale file.
#include <cmath>

#include "document/internal/undo_support.h"
#include "document/layer_operations.h"
#include "document/layer_services.h"
#include "document/undo_records.h"
#include "settings/settings.h"

namespace tw::document {

namespace {

using namespace undo_support;

constexpr int kTiff = 10;

// The file steps of every raster record, on the active layer unless a layer
// is named; each answers 0 without a layer.
class RasterRecord : public CUndoRecord {
public:
    using CUndoRecord::CUndoRecord;
    int GetTarget() const override { return 2; }

protected:
    CUndoManager& M() const { return *m_pManager; }
    CRasterLayer* Active() const { return m_pManager->GetLayer(); }
    const char* ImageFile(int i) const { return m_pManager->m_strImageFile[i].c_str(); }
    const char* PickFile(int i) const { return m_pManager->m_strPickFile[i].c_str(); }

    int WritePick(int file, CRasterLayer* layer) const {
        return layer && layer->m_hSelection ? ExportImage(PickFile(file), layer->m_hSelection, kTiff) : 0;
    }
    int WritePick(int file) const { return WritePick(file, Active()); }
    int PastePick(int file, CRasterLayer* layer) const { return layer ? layer->PasteFile(PickFile(file)) : 0; }
    int PastePick(int file) const { return PastePick(file, Active()); }
    int SaveImage(int file, CRasterLayer* layer) const { return layer ? layer->Save(ImageFile(file), 0.0, kTiff) : 0; }
    int SaveImage(int file) const { return SaveImage(file, Active()); }
    int LoadImage(int file, CRasterLayer* layer) const { return layer ? layer->Load(ImageFile(file)) : 0; }
    int LoadImage(int file) const { return LoadImage(file, Active()); }
    int PasteImage(int file, CRasterLayer* layer) const { return layer ? layer->PasteFile(ImageFile(file)) : 0; }
    int ErasePick(CRasterLayer* layer) const { return layer ? layer->EraseSelection() : 0; }
    int ErasePick() const { return ErasePick(Active()); }
    void ClearPick(CRasterLayer* layer) const {
        if (layer) layer->SelectAll(1, 0);
    }
    void ClearPick() const { ClearPick(Active()); }
    void PickEverything(CRasterLayer* layer) const {
        if (layer) layer->SelectAll(0, 0);
    }
    void PickEverything() const { PickEverything(Active()); }
    void RefreshPickFlag() const {
        if (CRasterLayer* layer = Active()) layer->UpdateSelectionFlag();
    }
    void Ready(int undo, int redo) const {
        M().m_bUndoReady = undo;
        M().m_bRedoReady = redo;
    }
};

// R1: pick file 0 holds the pick before the change, pick file 1 after it.
template <int Kind, int Target = 2>
class PickSwap : public RasterRecord {
public:
    using RasterRecord::RasterRecord;
    int GetKind() const override { return Kind; }
    int GetTarget() const override { return Target; }
    int Begin(const UndoArg&) override { return WritePick(0); }
    int Undo() override {
        const int kept = WritePick(1);
        ErasePick();
        Ready(0, PastePick(0) && kept);
        Finish(true);
        return 1;
    }
    int Redo() override {
        ErasePick();
        Ready(PastePick(1), 0);
        Finish(false);
        return 1;
    }

private:
    void Finish(bool undo) {
        if constexpr (Kind == UNDO_MOVE_RASTER) Doc(m_pManager).Tools().StartMoveResize();
        if constexpr (Kind == UNDO_FLIP_RASTER || Kind == UNDO_MIRROR_RASTER) RefreshPickFlag();
        if constexpr (Kind == UNDO_MIRROR_RASTER)
            if (undo) ClearPick();
        (void)undo;
    }
};

// R2: pick file 0 holds the pick the change erased.
template <int Kind>
class PickRestore : public RasterRecord {
public:
    using RasterRecord::RasterRecord;
    int GetKind() const override { return Kind; }
    int Begin(const UndoArg&) override { return WritePick(0); }
    int Undo() override {
        const int pasted = PastePick(0);
        if constexpr (Kind == UNDO_ERASE) {
            // An undone freehand erase cannot be redone.
            (void)pasted;
            Ready(0, 0);
            Doc(m_pManager).ClearSelection(0);
        } else {
            Ready(0, pasted);
        }
        return 1;
    }
    int Redo() override {
        Ready(ErasePick(), 0);
        return 1;
    }
};

// Kind 12: the paste of the cut file; redo pastes it again at the origin
// and hands it to move and resize, as the paste command does.
class CUndoPasteRaster : public RasterRecord {
public:
    using RasterRecord::RasterRecord;
    int GetKind() const override { return UNDO_PASTE_RASTER; }
    int Undo() override {
        Ready(0, ErasePick());
        return 1;
    }
    int Redo() override {
        CRasterLayer* layer = Active();
        const int pasted = layer ? layer->PasteFile(CutFilePath().c_str()) : 0;
        Ready(pasted, 0);
        if (pasted) Doc(m_pManager).Tools().StartMoveResize();
        return 1;
    }
};

// Kind 47: the copy made by a transform, taken after the change.
class CUndoCopyXformRaster : public RasterRecord {
public:
    using RasterRecord::RasterRecord;
    int GetKind() const override { return UNDO_COPY_XFORM_RASTER; }
    int End() override { return WritePick(0); }
    int Undo() override {
        Ready(0, ErasePick());
        return 1;
    }
    int Redo() override {
        Ready(PastePick(0), 0);
        return 1;
    }
};

// Kind 1: the sheet and resolution values before and after, and the image before.
class CUndoResizeAll : public RasterRecord {
public:
    using RasterRecord::RasterRecord;
    int GetKind() const override { return UNDO_RESIZE_ALL; }
    int Begin(const UndoArg&) override {
        before_ = Take();
        return SaveImage(0);
    }
    int End() override {
        after_ = Take();
        return 1;
    }
    int Undo() override {
        Put(before_);
        if (before_.dpiX != after_.dpiX) Rescale(before_.dpiX / after_.dpiX);
        Ready(0, 1);
        return LoadImage(0);
    }
    int Redo() override {
        Put(after_);
        CRasterLayer* layer = Active();
        if (before_.dpiX != after_.dpiX) {
            if (layer && layer->m_hCurrent) rastSetImageDPI(layer->m_hCurrent, after_.dpiY, after_.dpiX);
            Rescale(after_.dpiX / before_.dpiX);
        }
        if (layer) layer->Resize(after_.width, after_.height, {0, 0});
        Ready(1, 0);
        return 1;
    }

private:
    struct Values {
        int paperIndex = 0;
        IntSize userPaper;
        int landscape = 0;
        IntSize paper;
        double dpiX = 0, dpiY = 0, dotsX = 0, dotsY = 0;
        double width = 0, height = 0;
    };
    Values Take() const {
        const CSdrDoc& d = Doc(m_pManager);
        Values v{d.m_nPaperIndex, d.m_sizeUserPaper, d.m_bLandscape, d.m_sizePaper,
                 d.m_dDpiX,       d.m_dDpiY,         d.m_dDotsPerMmX, d.m_dDotsPerMmY};
        if (const CRasterLayer* layer = Active()) layer->GetPixelSize(&v.width, &v.height);
        return v;
    }
    void Put(const Values& v) const {
        CSdrDoc& d = Doc(m_pManager);
        d.m_nPaperIndex = v.paperIndex;
        d.m_sizeUserPaper = v.userPaper;
        d.m_bLandscape = v.landscape;
        d.m_sizePaper = v.paper;
        d.m_dDpiX = v.dpiX;
        d.m_dDpiY = v.dpiY;
        d.m_dDotsPerMmX = v.dotsX;
        d.m_dDotsPerMmY = v.dotsY;
    }
    void Rescale(double factor) const {
        CRasterLayer* layer = Active();
        if (!layer) return;
        ClearPick(layer);
        PickEverything(layer);
        layer->ScaleSelection(factor, factor, {0, 0}, 0);
        ClearPick(layer);
    }

    Values before_, after_;
};

// Kind 2: an inversion is its own inverse.
class CUndoInvertImage : public RasterRecord {
public:
    using RasterRecord::RasterRecord;
    int GetKind() const override { return UNDO_INVERT_IMAGE; }
    int Undo() override { return Step(0, 1); }
    int Redo() override { return Step(1, 0); }

private:
    int Step(int undo, int redo) {
        ClearPick();
        CRasterLayer* layer = Active();
        const int inverted = layer ? layer->Invert() : 0;
        Ready(undo, redo);
        return inverted;
    }
};

// Kind 3: the image before the two-point correction.
class CUndoStraighten : public RasterRecord {
public:
    using RasterRecord::RasterRecord;
    int GetKind() const override { return UNDO_STRAIGHTEN; }
    int Begin(const UndoArg& arg) override {
        if (arg.ptr) args_ = *static_cast<const StraightenArgs*>(arg.ptr);
        return SaveImage(0);
    }
    int Undo() override {
        ClearPick();
        Ready(0, LoadImage(0));
        return 1;
    }
    int Redo() override {
        ClearPick();
        CRasterLayer* layer = Active();
        Ready(layer ? layer->Straighten({args_.first.x, args_.first.y}, {args_.second.x, args_.second.y},
                                        args_.vertical)
                    : 0,
              0);
        return 1;
    }

private:
    StraightenArgs args_;
};

// Kind 4: the turn of the image, and the survey system the rotation command
// moved with it (kept before and after, so both directions restore it).
class CUndoRotateImage : public RasterRecord {
public:
    using RasterRecord::RasterRecord;
    int GetKind() const override { return UNDO_ROTATE_IMAGE; }
    int Begin(const UndoArg& arg) override {
        angle_ = arg.ptr ? *static_cast<const double*>(arg.ptr) : 0.0;
        before_ = Doc(m_pManager).m_surveyXform;
        return 1;
    }
    int End() override {
        after_ = Doc(m_pManager).m_surveyXform;
        return 1;
    }
    int Undo() override {
        CRasterLayer* layer = Active();
        Ready(0, layer ? layer->Turn(-angle_) : 0);
        Doc(m_pManager).m_surveyXform = before_;
        return 1;
    }
    int Redo() override {
        CRasterLayer* layer = Active();
        Ready(layer ? layer->Turn(angle_) : 0, 0);
        Doc(m_pManager).m_surveyXform = after_;
        return 1;
    }

private:
    double angle_ = 0.0;
    SurveyXform before_, after_;
};

// Kinds 5 and 9 (R3): a pick with the entities its vectorization appended.
// Pick file 0 holds the pick before, image file 0 the image after; the
// entities from start on are taken out by Undo and held for Redo.
template <int Kind>
class PickRecord : public RasterRecord {
public:
    using RasterRecord::RasterRecord;
    int GetKind() const override { return Kind; }
    int Begin(const UndoArg&) override {
        start_ = Drawing(m_pManager).GetCount();
        held_.clear();
        return WritePick(0);
    }
    int End() override {
        last_ = Drawing(m_pManager).GetCount() - 1;
        if (last_ < 0 || last_ < start_ - 1 || !(saved_ = SaveImage(0))) {
            M().m_bUndoReady = M().m_bUndoPick = M().m_bRedoReady = M().m_bRedoPick = 0;
            return 0;
        }
        return 1;
    }
    int Undo() override {
        if (M().m_bUndoReady) {
            TakeEntities();
            LoadImage(0);
            PastePick(0);
            if (M().m_nSavedPickAction == 2) DropPick();
            Ready(0, 1);
        } else if (M().m_bUndoPick) {
            DropPick();
            M().m_bUndoPick = 0;
            M().m_bRedoReady = 0;
            M().m_bRedoPick = 1;
        }
        return 1;
    }
    int Redo() override {
        if (M().m_bRedoPick) {
            M().m_bRedoReady = LoadImage(0) && PastePick(0);
            M().m_bUndoReady = 0;
            M().m_bUndoPick = 1;
            M().m_bRedoPick = 0;
            return 1;
        }
        if (!M().m_bRedoReady) return 1;
        if (!CRasterLayer::HasSelection(Active())) {
            M().m_bUndoPick = LoadImage(0) && PastePick(0);
            if (Kind == UNDO_PICK && M().m_nSavedPickAction != 2) return M().m_bUndoPick;
        }
        if (!held_.empty()) {
            if (EraseSetting())
                ErasePick();
            else
                ClearPick();
            AppendHeld(Drawing(m_pManager), held_);
            held_.clear();
        }
        M().m_bUndoReady = 1;
        M().m_bUndoPick = M().m_bRedoReady = M().m_bRedoPick = 0;
        return 1;
    }
    // The vectorization made nothing: its entities go and the raster comes back, unpicked.
    void Retract() override {
        TakeEntities();
        // Before End the current image is the one End would save; image
        // file 0 may still hold an older record's.
        if (saved_) LoadImage(0);
        M().m_bUndoPick = PastePick(0);
        // The paste leaves a pick the layer's flag does not know of yet.
        RefreshPickFlag();
        ClearPick();
    }

private:
    static int EraseSetting() {
        const settings::Settings& s = settings::CurrentSettings();
        return Kind == UNDO_PICK ? s.convert.erase : s.textConvert.erase;
    }
    void DropPick() const {
        if (Kind == UNDO_PICK) RefreshPickFlag();
        ClearPick();
    }
    void TakeEntities() {
        held_.clear();
        CElemList& list = Drawing(m_pManager);
        TakeLast(list, list.GetCount() - start_, held_);
    }

    int start_ = 0;
    int last_ = -1;
    bool saved_ = false;
    Held held_;
};

// Kind 18: R1 on the window of the corrected area (raster pixels).
class CUndoThreePoint : public PickSwap<UNDO_THREE_POINT> {
public:
    using PickSwap::PickSwap;
    void SetWindow(const CDPoint& a, const CDPoint& b) override {
        a_ = a;
        b_ = b;
    }
    int Undo() override {
        PickWindow();
        PickSwap::Undo();
        ClearPick();
        return 1;
    }
    int Redo() override {
        PickWindow();
        PickSwap::Redo();
        ClearPick();
        return 1;
    }

private:
    void PickWindow() const {
        if (CRasterLayer* layer = Active()) layer->PickWindow({a_.x, a_.y}, {b_.x, b_.y}, 0);
    }
    CDPoint a_, b_;
};

// Kind 28: a text appended with the raster under its frame erased; pick
// file 0 holds that raster.
class CUndoTextRaster : public RasterRecord {
public:
    using RasterRecord::RasterRecord;
    int GetKind() const override { return UNDO_TEXT_RASTER; }
    int GetTarget() const override { return 1; }
    int Begin(const UndoArg& arg) override {
        if (arg.ptr) frame_ = *static_cast<const TextFramePolygon*>(arg.ptr);
        if (frame_.count < 0 || frame_.count > 5) frame_.count = 0;
        held_.clear();
        return WritePick(0);
    }
    int Undo() override {
        M().m_bUndoReady = 0;
        CElemList& list = Drawing(m_pManager);
        if (list.GetCount() == 0) return 1;
        held_.clear();
        TakeLast(list, 1, held_);
        M().m_bRedoReady = PastePick(0);
        ClearPick();
        return 1;
    }
    int Redo() override {
        M().m_bRedoReady = 0;
        if (!held_.empty()) {
            if (AppendHeld(Drawing(m_pManager), held_)) M().m_bUndoReady = 1;
            held_.clear();
        }
        if (M().m_bUndoReady) {
            CRasterLayer* layer = Active();
            if (layer && frame_.count > 0) {
                gPoint pts[5];
                for (int i = 0; i < frame_.count; ++i) pts[i] = {frame_.points[i].x, frame_.points[i].y};
                layer->PickPolygon(frame_.count, pts, 0, 0);
                layer->EraseSelection();
            }
        }
        return 1;
    }

private:
    TextFramePolygon frame_;
    Held held_;
};

// Kind 34: the edge edit of the pick, with the outline entities of the
// vectorizing modes.
class CUndoEdgeEdit : public RasterRecord {
public:
    using RasterRecord::RasterRecord;
    int GetKind() const override { return UNDO_EDGE_EDIT; }
    int Begin(const UndoArg& arg) override {
        mode_ = arg.ptr ? *static_cast<const int*>(arg.ptr) : 0;
        start_ = Drawing(m_pManager).GetCount();
        return WritePick(0);
    }
    int End() override {
        last_ = Drawing(m_pManager).GetCount() - 1;
        if (last_ < start_ - 1) return 0;
        return SaveImage(0);
    }
    int Undo() override {
        if (!M().m_bUndoReady) return 1;
        // 2 (CAD) and 4 (MAP) vectorize the outline; 1 keeps it raster.
        if (mode_ & 6) {
            CElemList& list = Drawing(m_pManager);
            if (list.GetCount() > start_) list.SetCount(start_);
        }
        LoadImage(0);
        Ready(0, PastePick(0));
        return 1;
    }
    int Redo() override {
        if (!M().m_bRedoReady) return 1;
        CRasterLayer* layer = Active();
        if (!layer) return 0;
        if (!layer->HasSelection()) {
            LoadImage(0);
            PastePick(0);
        }
        CElemList& list = Drawing(m_pManager);
        start_ = list.GetCount();
        layer->VectorizeEdges(&list);
        last_ = list.GetCount() - 1;
        ErasePick();
        Ready(1, 0);
        return 1;
    }

private:
    int mode_ = 0;
    int start_ = 0;
    int last_ = -1;
};

// Kind 38: smoothing; pick file 1 and image file 1 hold the state before.
class CUndoSmoothing : public RasterRecord {
public:
    using RasterRecord::RasterRecord;
    int GetKind() const override { return UNDO_SMOOTHING; }
    int Begin(const UndoArg&) override {
        start_ = Drawing(m_pManager).GetCount();
        if (!WritePick(1)) return 0;
        // As for the array copy: the image saved must not hold the picked
        // pixels, or they would stay under the pick when it is erased. The
        // pick comes back even when the save fails.
        ErasePick();
        const int saved = SaveImage(1);
        const int pasted = PastePick(1);
        return saved && pasted;
    }
    int End() override {
        last_ = Drawing(m_pManager).GetCount() - 1;
        return 1;
    }
    int Undo() override {
        SaveImage(0);
        LoadImage(1);
        PastePick(1);
        Ready(0, 1);
        return 1;
    }
    int Redo() override {
        Ready(LoadImage(0), 0);
        return 1;
    }
    void Retract() override {
        CElemList& list = Drawing(m_pManager);
        if (list.GetCount() > start_) list.SetCount(start_);
        M().m_bUndoPick = PastePick(1);
        RefreshPickFlag();
        ClearPick();
    }

private:
    int start_ = 0;
    int last_ = -1;
};

// Kind 41: the pick moved from one layer to another.
class CUndoLayerMoveRaster : public RasterRecord {
public:
    using RasterRecord::RasterRecord;
    int GetKind() const override { return UNDO_LAYER_MOVE_RASTER; }
    int Begin(const UndoArg&) override {
        M().m_nSrcLayer = Doc(m_pManager).GetCurLayer();
        return WritePick(0);
    }
    int End() override {
        M().m_nDstLayer = Doc(m_pManager).GetCurLayer();
        return WritePick(1);
    }
    int Undo() override {
        ErasePick(Layer(M().m_nDstLayer));
        Ready(0, PastePick(0, Layer(M().m_nSrcLayer)));
        return 1;
    }
    int Redo() override {
        ErasePick(Layer(M().m_nSrcLayer));
        Ready(PastePick(1, Layer(M().m_nDstLayer)), 0);
        return 1;
    }

protected:
    CRasterLayer* Layer(int index) const { return Doc(m_pManager).GetLayer(index); }
};

// Kind 43: the pick copied onto another layer; the image files hold that
// layer's image before and after.
class CUndoLayerCopyRaster : public CUndoLayerMoveRaster {
public:
    using CUndoLayerMoveRaster::CUndoLayerMoveRaster;
    int GetKind() const override { return UNDO_LAYER_COPY_RASTER; }
    int Begin(const UndoArg& arg) override {
        M().m_nSrcLayer = Doc(m_pManager).GetCurLayer();
        M().m_nDstLayer = arg.ptr ? *static_cast<const int*>(arg.ptr) : -1;
        if (!WritePick(1)) return 0;
        return SaveImage(0, Layer(M().m_nDstLayer));
    }
    int End() override {
        CRasterLayer* target = Layer(M().m_nDstLayer);
        return target && target->m_hCurrent ? ExportImage(ImageFile(1), target->m_hCurrent, kTiff) : 0;
    }
    int Undo() override {
        Ready(0, Restore(0));
        return 1;
    }
    int Redo() override {
        Ready(Restore(1), 0);
        return 1;
    }

private:
    int Restore(int file) const {
        CRasterLayer* target = Layer(M().m_nDstLayer);
        PickEverything(target);
        ErasePick(target);
        return PasteImage(file, target);
    }
};

// Kind 49: the array copy of the pick; image files 0 and 1 hold the image
// before and after, pick file 0 the pick before.
class CUndoArrayRaster : public RasterRecord {
public:
    using RasterRecord::RasterRecord;
    int GetKind() const override { return UNDO_ARRAY_RASTER; }
    int Begin(const UndoArg&) override {
        if (!WritePick(0)) return 0;
        // Saving drops the pick into the image; image 0 must not hold the
        // picked pixels, or Undo's paste of the pick would put them back twice
        // and a later move of the pick would leave a copy behind.
        ErasePick();
        const int saved = SaveImage(0);
        PastePick(0);
        return saved;
    }
    int End() override { return SaveImage(1); }
    int Undo() override {
        PickEverything();
        ErasePick();
        M().m_bRedoReady = PasteImage(0, Active()) ? PastePick(0) : 0;
        M().m_bUndoReady = 0;
        return 1;
    }
    int Redo() override {
        PickEverything();
        ErasePick();
        Ready(LoadImage(1), 0);
        return 1;
    }
};

// Kind 39: the multi-point correction, an R1 that keeps the image under the
// pick as well (image file 0 before, 1 after). The warp leaves its result
// picked; Esc releases that pick into the image, and the R1 steps, which
// take the pick away, would then have nothing to take.
class CUndoMultipoint : public RasterRecord {
public:
    using RasterRecord::RasterRecord;
    int GetKind() const override { return UNDO_MULTIPOINT; }
    int Begin(const UndoArg&) override { return WritePick(0) && SaveImage(0); }
    int End() override { return WritePick(1) && SaveImage(1); }
    int Undo() override {
        Ready(0, Restore(0));
        return 1;
    }
    int Redo() override {
        Ready(Restore(1), 0);
        return 1;
    }

private:
    int Restore(int file) const {
        if (CRasterLayer::HasSelection(Active())) ErasePick();
        const int ok = LoadImage(file) && PastePick(file);
        RefreshPickFlag();
        return ok;
    }
};

// Kind 62: the grid correction of the whole image, before and after.
class CUndoGridCorrection : public RasterRecord {
public:
    using RasterRecord::RasterRecord;
    int GetKind() const override { return UNDO_GRID_CORRECTION; }
    int Begin(const UndoArg&) override { return SaveImage(0); }
    int End() override { return SaveImage(1); }
    int Undo() override {
        Ready(0, LoadImage(0));
        return 1;
    }
    int Redo() override {
        Ready(LoadImage(1), 0);
        return 1;
    }
};

template <class R>
std::unique_ptr<CUndoRecord> Make(CUndoManager* m) {
    return std::make_unique<R>(m);
}

}  // namespace

std::unique_ptr<CUndoRecord> undo_support::CreateRasterRecord(int kind, CUndoManager* m) {
    switch (kind) {
    case UNDO_RESIZE_ALL: return Make<CUndoResizeAll>(m);
    case UNDO_INVERT_IMAGE: return Make<CUndoInvertImage>(m);
    case UNDO_STRAIGHTEN: return Make<CUndoStraighten>(m);
    case UNDO_ROTATE_IMAGE: return Make<CUndoRotateImage>(m);
    case UNDO_PICK: return Make<PickRecord<UNDO_PICK>>(m);
    case UNDO_VECTORIZE_TEXT: return Make<PickRecord<UNDO_VECTORIZE_TEXT>>(m);
    case UNDO_CUT_RASTER: return Make<PickRestore<UNDO_CUT_RASTER>>(m);
    case UNDO_PASTE_RASTER: return Make<CUndoPasteRaster>(m);
    case UNDO_DELETE_RASTER: return Make<PickRestore<UNDO_DELETE_RASTER>>(m);
    case UNDO_ERASE: return Make<PickRestore<UNDO_ERASE>>(m);
    case UNDO_MOVE_RASTER: return Make<PickSwap<UNDO_MOVE_RASTER, 1>>(m);
    case UNDO_ROTATE90_RASTER: return Make<PickSwap<UNDO_ROTATE90_RASTER>>(m);
    case UNDO_FLIP_RASTER: return Make<PickSwap<UNDO_FLIP_RASTER>>(m);
    case UNDO_THREE_POINT: return Make<CUndoThreePoint>(m);
    case UNDO_TEXT_RASTER: return Make<CUndoTextRaster>(m);
    case UNDO_EDGE_EDIT: return Make<CUndoEdgeEdit>(m);
    case UNDO_SMOOTHING: return Make<CUndoSmoothing>(m);
    case UNDO_MULTIPOINT: return Make<CUndoMultipoint>(m);
    case UNDO_LAYER_MOVE_RASTER: return Make<CUndoLayerMoveRaster>(m);
    case UNDO_LAYER_COPY_RASTER: return Make<CUndoLayerCopyRaster>(m);
    case UNDO_MOVE_XFORM_RASTER: return Make<PickSwap<UNDO_MOVE_XFORM_RASTER>>(m);
    case UNDO_COPY_XFORM_RASTER: return Make<CUndoCopyXformRaster>(m);
    case UNDO_ARRAY_RASTER: return Make<CUndoArrayRaster>(m);
    case UNDO_MIRROR_RASTER: return Make<PickSwap<UNDO_MIRROR_RASTER>>(m);
    case UNDO_GRID_CORRECTION: return Make<CUndoGridCorrection>(m);
    default: return nullptr;
    }
}

}  // namespace tw::document
