// The record factory of the 62 kinds. The raster records (and the mixed
// kinds 10 and 28) are not built yet: their Begin refuses, so the store
// opens no record for them and their commands change nothing.
#include "document/internal/undo_support.h"
#include "document/undo_records.h"

namespace tw::document {

namespace {

template <int Kind, int Target>
class RasterPending : public CUndoRecord {
public:
    using CUndoRecord::CUndoRecord;
    int GetKind() const override { return Kind; }
    int GetTarget() const override { return Target; }
    int Begin(const UndoArg&) override { return 0; }
    int Undo() override { return 0; }
    int Redo() override { return 0; }
};

// Kinds no command opens; the store accepts them.
template <int Kind, int Target>
class Reserved : public CUndoRecord {
public:
    using CUndoRecord::CUndoRecord;
    int GetKind() const override { return Kind; }
    int GetTarget() const override { return Target; }
    int Undo() override {
        m_pManager->m_bUndoReady = 0;
        return 1;
    }
    int Redo() override {
        m_pManager->m_bRedoReady = 0;
        return 1;
    }
};

using CUndoResizeAll = RasterPending<UNDO_RESIZE_ALL, 2>;
using CUndoInvertImage = RasterPending<UNDO_INVERT_IMAGE, 2>;
using CUndoStraighten = RasterPending<UNDO_STRAIGHTEN, 2>;
using CUndoRotateImage = RasterPending<UNDO_ROTATE_IMAGE, 2>;
using CUndoPick = RasterPending<UNDO_PICK, 2>;
using CUndoVectorizeText = RasterPending<UNDO_VECTORIZE_TEXT, 2>;
using CUndoRasterize = RasterPending<UNDO_RASTERIZE, 1>;
using CUndoCutRaster = RasterPending<UNDO_CUT_RASTER, 2>;
using CUndoPasteRaster = RasterPending<UNDO_PASTE_RASTER, 2>;
using CUndoDeleteRaster = RasterPending<UNDO_DELETE_RASTER, 2>;
using CUndoErase = RasterPending<UNDO_ERASE, 2>;
using CUndoMoveRaster = RasterPending<UNDO_MOVE_RASTER, 1>;  // target 1, as documented
using CUndoRotate90Raster = RasterPending<UNDO_ROTATE90_RASTER, 2>;
using CUndoFlipRaster = RasterPending<UNDO_FLIP_RASTER, 2>;
using CUndoThreePoint = RasterPending<UNDO_THREE_POINT, 2>;
using CUndoTextRaster = RasterPending<UNDO_TEXT_RASTER, 1>;
using CUndoEdgeEdit = RasterPending<UNDO_EDGE_EDIT, 2>;
using CUndoSmoothing = RasterPending<UNDO_SMOOTHING, 2>;
using CUndoMultipoint = RasterPending<UNDO_MULTIPOINT, 2>;
using CUndoLayerMoveRaster = RasterPending<UNDO_LAYER_MOVE_RASTER, 2>;
using CUndoLayerCopyRaster = RasterPending<UNDO_LAYER_COPY_RASTER, 2>;
using CUndoMoveXformRaster = RasterPending<UNDO_MOVE_XFORM_RASTER, 2>;
using CUndoCopyXformRaster = RasterPending<UNDO_COPY_XFORM_RASTER, 2>;
using CUndoArrayRaster = RasterPending<UNDO_ARRAY_RASTER, 2>;
using CUndoMirrorRaster = RasterPending<UNDO_MIRROR_RASTER, 2>;
using CUndoGridCorrection = RasterPending<UNDO_GRID_CORRECTION, 2>;

using CUndoKind6 = Reserved<UNDO_KIND_6, 2>;
using CUndoKind7 = Reserved<UNDO_KIND_7, 2>;
using CUndoKind8 = Reserved<UNDO_KIND_8, 2>;
using CUndoKind30 = Reserved<UNDO_KIND_30, 1>;
using CUndoKind59 = Reserved<UNDO_KIND_59, 1>;

template <class R>
std::unique_ptr<CUndoRecord> Make(CUndoManager* m) {
    return std::make_unique<R>(m);
}

}  // namespace

std::unique_ptr<CUndoRecord> CreateUndoRecord(int kind, CUndoManager* m) {
    if (auto record = undo_support::CreateEntityRecord(kind, m)) return record;
    switch (kind) {
    case UNDO_RESIZE_ALL: return Make<CUndoResizeAll>(m);
    case UNDO_INVERT_IMAGE: return Make<CUndoInvertImage>(m);
    case UNDO_STRAIGHTEN: return Make<CUndoStraighten>(m);
    case UNDO_ROTATE_IMAGE: return Make<CUndoRotateImage>(m);
    case UNDO_PICK: return Make<CUndoPick>(m);
    case UNDO_KIND_6: return Make<CUndoKind6>(m);
    case UNDO_KIND_7: return Make<CUndoKind7>(m);
    case UNDO_KIND_8: return Make<CUndoKind8>(m);
    case UNDO_VECTORIZE_TEXT: return Make<CUndoVectorizeText>(m);
    case UNDO_RASTERIZE: return Make<CUndoRasterize>(m);
    case UNDO_CUT_RASTER: return Make<CUndoCutRaster>(m);
    case UNDO_PASTE_RASTER: return Make<CUndoPasteRaster>(m);
    case UNDO_DELETE_RASTER: return Make<CUndoDeleteRaster>(m);
    case UNDO_ERASE: return Make<CUndoErase>(m);
    case UNDO_MOVE_RASTER: return Make<CUndoMoveRaster>(m);
    case UNDO_ROTATE90_RASTER: return Make<CUndoRotate90Raster>(m);
    case UNDO_FLIP_RASTER: return Make<CUndoFlipRaster>(m);
    case UNDO_THREE_POINT: return Make<CUndoThreePoint>(m);
    case UNDO_TEXT_RASTER: return Make<CUndoTextRaster>(m);
    case UNDO_KIND_30: return Make<CUndoKind30>(m);
    case UNDO_EDGE_EDIT: return Make<CUndoEdgeEdit>(m);
    case UNDO_SMOOTHING: return Make<CUndoSmoothing>(m);
    case UNDO_MULTIPOINT: return Make<CUndoMultipoint>(m);
    case UNDO_LAYER_MOVE_RASTER: return Make<CUndoLayerMoveRaster>(m);
    case UNDO_LAYER_COPY_RASTER: return Make<CUndoLayerCopyRaster>(m);
    case UNDO_MOVE_XFORM_RASTER: return Make<CUndoMoveXformRaster>(m);
    case UNDO_COPY_XFORM_RASTER: return Make<CUndoCopyXformRaster>(m);
    case UNDO_ARRAY_RASTER: return Make<CUndoArrayRaster>(m);
    case UNDO_KIND_59: return Make<CUndoKind59>(m);
    case UNDO_MIRROR_RASTER: return Make<CUndoMirrorRaster>(m);
    case UNDO_LAYER_DELETE: return undo_support::CreateLayerDeleteRecord(m);
    case UNDO_GRID_CORRECTION: return Make<CUndoGridCorrection>(m);
    default: return nullptr;
    }
}

}  // namespace tw::document
