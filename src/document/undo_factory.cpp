// The record factory of the 62 kinds.
#include "document/internal/undo_support.h"
#include "document/undo_records.h"

namespace tw::document {

namespace {

// Kinds no command opens; the store accepts them.
template <int Kind, int Target>
class Reserved : public CUndoRecord {
public:
    using CUndoRecord::CUndoRecord;
    int GetKind() const override { return Kind; }
    int GetTarget() const override { return Target; }
    // A commit sets only m_bUndoReady, so once this has lowered it all four flags are 0: the
    // record stays in the store, but CanUndo and CanRedo both answer 0.
    int Undo() override {
        m_pManager->m_bUndoReady = 0;
        return 1;
    }
    int Redo() override {
        m_pManager->m_bRedoReady = 0;
        return 1;
    }
};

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
    // Null from a helper means the kind is not its own, so the next source is asked.
    // UNDO_LAYER_DELETE, for one, falls through the default of CreateRasterRecord and is made by
    // the switch below.
    if (auto record = undo_support::CreateEntityRecord(kind, m)) return record;
    if (auto record = undo_support::CreateRasterRecord(kind, m)) return record;
    switch (kind) {
    case UNDO_KIND_6: return Make<CUndoKind6>(m);
    case UNDO_KIND_7: return Make<CUndoKind7>(m);
    case UNDO_KIND_8: return Make<CUndoKind8>(m);
    case UNDO_RASTERIZE: return undo_support::CreateRasterizeRecord(m);
    case UNDO_KIND_30: return Make<CUndoKind30>(m);
    case UNDO_KIND_59: return Make<CUndoKind59>(m);
    case UNDO_LAYER_DELETE: return undo_support::CreateLayerDeleteRecord(m);
    // BeginUndo relies on this null: it clears the ready flags and answers 0, so an unknown kind
    // leaves nothing to undo.
    default: return nullptr;
    }
}

}  // namespace tw::document
