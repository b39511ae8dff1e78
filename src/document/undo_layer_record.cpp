// The layer-delete record (kind 61): the deleted layer's record moves out of
// the table into this record and back, never copied, so its images are freed
// once, when the record that holds it ends.
#include <algorithm>

#include "document/internal/undo_support.h"
#include "document/undo_records.h"

namespace tw::document {

namespace {

using namespace undo_support;

class CUndoLayerDelete : public CUndoRecord {
public:
    using CUndoRecord::CUndoRecord;
    int GetKind() const override { return UNDO_LAYER_DELETE; }

    // The layer leaves the table here; the caller then removes its entities.
    int Begin(const UndoArg& arg) override {
        CSdrDoc& doc = Doc(m_pManager);
        index_ = arg.ptr ? *static_cast<const int*>(arg.ptr) : -1;
        if (index_ < 0 || index_ >= doc.GetLayerCount()) {
            index_ = -1;
            return 0;
        }
        count_ = doc.GetLayerCount();
        active_ = doc.GetCurLayer();
        set_.RemoveAll();
        const CElemList& drawing = doc.m_elemList;
        for (int i = 0; i < drawing.GetCount(); ++i) {
            const CElement* e = drawing.GetAt(i);
            if (!e) continue;
            std::unique_ptr<CElement> c = e->Clone();
            if (!c) continue;
            CElement* raw = c.get();
            if (set_.AddElement(std::move(c))) raw->m_serial = e->m_serial;
        }
        layer_ = doc.TakeLayer(index_);
        return 1;
    }
    int End() override { return index_ >= 0; }

    int Undo() override {
        CSdrDoc& doc = Doc(m_pManager);
        if (!layer_ || doc.GetLayerCount() != count_ - 1) return 0;
        doc.InsertLayer(index_, std::move(layer_));
        ExchangeEntities(doc);
        m_pManager->m_bUndoReady = 0;
        m_pManager->m_bRedoReady = 1;
        doc.SetActiveLayer(active_, 1);
        return 1;
    }
    int Redo() override {
        CSdrDoc& doc = Doc(m_pManager);
        if (layer_ || doc.GetLayerCount() != count_) return 0;
        layer_ = doc.TakeLayer(index_);
        ExchangeEntities(doc);
        m_pManager->m_bUndoReady = 1;
        m_pManager->m_bRedoReady = 0;
        doc.SetActiveLayer(std::max(active_ >= index_ ? active_ - 1 : active_, 0), 1);
        return 1;
    }

private:
    void ExchangeEntities(CSdrDoc& doc) {
        doc.m_elemList.ExchangeItems(set_);
        doc.m_elemList.RebuildSelection(&doc.m_selection);
    }

    int index_ = -1;
    int count_ = 0;
    int active_ = 0;
    LayerPtr layer_;
    CElemList set_;
};

}  // namespace

std::unique_ptr<CUndoRecord> undo_support::CreateLayerDeleteRecord(CUndoManager* manager) {
    return std::make_unique<CUndoLayerDelete>(manager);
}

}  // namespace tw::document
