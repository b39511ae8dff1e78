// Helpers the undo records share: the document parts a record reaches
// through its store, and entities moved between the drawing and a record.
#pragma once

#include <memory>
#include <vector>

#include "document/sdr_doc.h"
#include "document/undo_manager.h"
#include "entities/elem_list.h"

namespace tw::document::undo_support {

using Held = std::vector<std::unique_ptr<CElement>>;

inline CSdrDoc& Doc(CUndoManager* m) { return *m->GetDoc(); }
inline CElemList& Drawing(CUndoManager* m) { return m->GetDoc()->m_elemList; }
inline CElemSelection& Selection(CUndoManager* m) { return m->GetDoc()->m_selection; }
inline SheetSize Sheet(CUndoManager* m) { return m->GetDoc()->GetSheetSize(); }

// Moves the last n entities (n > 0) out of the list into held, in order;
// false, and nothing moved, when the list holds fewer.
bool TakeLast(CElemList& list, int n, Held& held);
// Appends held entities in order; false when the list refused one (it and
// the ones after it stay held).
bool AppendHeld(CElemList& list, Held& held);
// Destroys the last n entities; 0 when the list holds fewer.
int DiscardLast(CElemList& list, int n);
// Clones of the last n entities into target (emptied first), in list order.
void CloneLast(const CElemList& list, int n, CElemList& target);
// Appends clones of source (place 0, no sheet) and counts them selected in
// sel; answers how many were added.
int PasteBack(CElemList& list, CElemSelection* sel, const CElemList& source, const SheetSize* sheet = nullptr);
// Appends e deselected and selects it into sel; false when refused.
bool AppendSelected(CElemList& list, std::unique_ptr<CElement> e, CElemSelection& sel);

// Entities known by index and serial number, as a pick handle knows its
// entity: the indices ascend, and a step acts on them only while each index
// still holds its serial, whatever is selected by then.
struct Places {
    std::vector<int> indices;
    std::vector<std::int32_t> serials;
    int Count() const { return static_cast<int>(indices.size()); }
};
Places PlacesOfSelected(const CElemList& list);
// The last n entities; none when the list holds fewer or n <= 0.
Places PlacesOfLast(const CElemList& list, int n);
// Places are live when there are some and each index holds its serial.
bool IsLive(const CElemList& list, const Places& places);
// Moves the entities at live places out of the list into held (emptied
// first), in index order; false, and nothing moved, unless they are live.
bool TakeAt(CElemList& list, const Places& places, Held& held);
// Puts held[k] in at places.indices[k] and notes the serials they get; held
// is emptied. False, and the list and held as they were, when the counts
// differ, there are none, an index does not fit or memory runs out.
bool PutAt(CElemList& list, Places& places, Held& held);
// Clones of the selected entities in list order, flags kept.
Held CloneSelected(const CElemList& list);
Held CloneAll(const Held& source);

// The record families' factories: null for a kind of another family.
std::unique_ptr<CUndoRecord> CreateEntityRecord(int kind, CUndoManager* manager);
std::unique_ptr<CUndoRecord> CreateLayerDeleteRecord(CUndoManager* manager);
std::unique_ptr<CUndoRecord> CreateRasterizeRecord(CUndoManager* manager);
std::unique_ptr<CUndoRecord> CreateRasterRecord(int kind, CUndoManager* manager);

}  // namespace tw::document::undo_support
