// Kind 10: the selected entities drawn into the raster. The record keeps
// copies of the entities and, in image file 0, the image before the change.
#include "document/internal/undo_support.h"
#include "document/undo_records.h"

namespace tw::document {

namespace {

using namespace undo_support;

class CUndoRasterize : public CUndoRecord {
public:
    using CUndoRecord::CUndoRecord;
    int GetKind() const override { return UNDO_RASTERIZE; }
    int GetTarget() const override { return 1; }
    int Begin(const UndoArg&) override {
        const SheetSize sheet = Sheet(m_pManager);
        Drawing(m_pManager).CopySelected(&sheet, entities_);
        CRasterLayer* layer = m_pManager->GetLayer();
        return layer ? layer->Save(m_pManager->m_strImageFile[0].c_str(), 0.0, 10) : 0;
    }
    int Undo() override {
        CRasterLayer* layer = m_pManager->GetLayer();
        m_pManager->m_bRedoReady = layer ? layer->Load(m_pManager->m_strImageFile[0].c_str()) : 0;
        if (!Drawing(m_pManager).Paste(nullptr, &Selection(m_pManager), 0, 0.0, entities_))
            m_pManager->m_bRedoReady = 0;
        m_pManager->m_bUndoReady = 0;
        return 1;
    }
    int Redo() override {
        m_pManager->m_bUndoReady = Doc(m_pManager).RasterizeSelection();
        m_pManager->m_bRedoReady = 0;
        return 1;
    }

private:
    CElemList entities_;
};

}  // namespace

namespace undo_support {
std::unique_ptr<CUndoRecord> CreateRasterizeRecord(CUndoManager* manager) {
    return std::make_unique<CUndoRasterize>(manager);
}
}  // namespace undo_support

}  // namespace tw::document
