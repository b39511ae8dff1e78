// The entity undo records: copies of the selection (E1), exchanges by index
// (E2), entities held back from the end of the drawing (E3), and the records
// of pastes, dimensions, line styles, corners, joins, polylines and groups.
//
// Entities taken out of the drawing are held by the record or destroyed, so
// the drawing and a record never own the same entity. Steps that append
// copies remember how many they appended; the opposite step removes exactly
// that many.
#include <algorithm>

#include "document/internal/undo_support.h"
#include "document/undo_records.h"
#include "entities/elem_basic.h"
#include "entities/elem_poly.h"

namespace tw::document {

namespace undo_support {

bool TakeLast(CElemList& list, int n, Held& held) {
    if (n <= 0 || list.GetCount() < n) return false;
    Held taken;
    taken.reserve(static_cast<std::size_t>(n));
    for (int k = 0; k < n; ++k) taken.push_back(list.Detach(list.GetCount() - 1));
    std::reverse(taken.begin(), taken.end());
    for (auto& e : taken) held.push_back(std::move(e));
    return true;
}

bool AppendHeld(CElemList& list, Held& held) {
    std::size_t k = 0;
    for (; k < held.size(); ++k) {
        if (held[k] && !list.AddElement(held[k].get())) break;
        held[k].release();
    }
    held.erase(held.begin(), held.begin() + static_cast<std::ptrdiff_t>(k));
    return held.empty();
}

int DiscardLast(CElemList& list, int n) {
    if (n <= 0) return n == 0 ? 1 : 0;
    Held gone;
    return TakeLast(list, n, gone) ? 1 : 0;
}

void CloneLast(const CElemList& list, int n, CElemList& target) {
    target.RemoveAll();
    for (int i = std::max(0, list.GetCount() - n); i < list.GetCount(); ++i)
        if (const CElement* e = list.GetAt(i))
            if (auto c = e->Clone()) target.AddElement(std::move(c));
}

int PasteBack(CElemList& list, CElemSelection* sel, const CElemList& source, const SheetSize* sheet) {
    const int before = list.GetCount();
    list.Paste(sheet, sel, 0, 0.0, source);
    return list.GetCount() - before;
}

bool AppendSelected(CElemList& list, std::unique_ptr<CElement> e, CElemSelection& sel) {
    if (!e) return false;
    e->AndFlags(~EF_SELECTED);
    CElement* raw = e.get();
    if (!list.AddElement(raw)) return false;
    e.release();
    list.SelectAt(list.GetCount() - 1, &sel);
    return true;
}

Places PlacesOfSelected(const CElemList& list) {
    Places p;
    for (int i = 0; i < list.GetCount(); ++i) {
        const CElement* e = list.GetAt(i);
        if (!e || !e->IsSelected()) continue;
        p.indices.push_back(i);
        p.serials.push_back(e->m_serial);
    }
    return p;
}

Places PlacesOfLast(const CElemList& list, int n) {
    Places p;
    if (n <= 0 || n > list.GetCount()) return p;
    for (int i = list.GetCount() - n; i < list.GetCount(); ++i) {
        p.indices.push_back(i);
        p.serials.push_back(list.GetAt(i) ? list.GetAt(i)->m_serial : 0);
    }
    return p;
}

bool IsLive(const CElemList& list, const Places& places) {
    if (places.indices.empty()) return false;
    for (int k = 0; k < places.Count(); ++k) {
        const int i = places.indices[static_cast<std::size_t>(k)];
        if (i < 0 || i >= list.GetCount() || !list.GetAt(i) ||
            list.GetAt(i)->m_serial != places.serials[static_cast<std::size_t>(k)])
            return false;
    }
    return true;
}

bool TakeAt(CElemList& list, const Places& places, Held& held) {
    return IsLive(list, places) && list.DetachAt(places.indices, held);
}

bool PutAt(CElemList& list, Places& places, Held& held) {
    std::vector<CElement*> entering;
    for (const auto& e : held) entering.push_back(e.get());
    if (!list.InsertAt(places.indices, held)) return false;
    for (std::size_t k = 0; k < entering.size(); ++k) places.serials[k] = entering[k]->m_serial;
    return true;
}

Held CloneSelected(const CElemList& list) {
    Held out;
    for (int i = 0; i < list.GetCount(); ++i)
        if (const CElement* e = list.GetAt(i); e && e->IsSelected()) out.push_back(e->Clone());
    return out;
}

Held CloneAll(const Held& source) {
    Held out;
    out.reserve(source.size());
    for (const auto& e : source) out.push_back(e ? e->Clone() : nullptr);
    return out;
}

}  // namespace undo_support

namespace {

using namespace undo_support;

bool IsDimensionCommand(int id) { return id >= 33590 && id <= 33601; }
constexpr int kPolyEditCommand = 33750;

// Access to the store's flags and the document for the records below.
class EntityRecord : public CUndoRecord {
public:
    using CUndoRecord::CUndoRecord;

protected:
    CUndoManager& M() const { return *m_pManager; }
    CSdrDoc& D() const { return Doc(m_pManager); }
    CElemList& L() const { return Drawing(m_pManager); }
    CElemSelection& Sel() const { return Selection(m_pManager); }
    void Rebuild() const { L().RebuildSelection(&Sel()); }
};

template <int Kind, int Target = 1>
class KindRecord : public EntityRecord {
public:
    using EntityRecord::EntityRecord;
    int GetKind() const override { return Kind; }
    int GetTarget() const override { return Target; }
};

// --- E1: copies of the selection

// Kinds 19 and 21: the selected entities leave the drawing; undo puts
// copies back at the places they left, so the drawing order and the groups
// are as they were.
template <int Kind>
class CutRecord : public KindRecord<Kind> {
public:
    using KindRecord<Kind>::KindRecord;
    int Begin(const UndoArg&) override {
        places_ = PlacesOfSelected(this->L());
        A_ = CloneSelected(this->L());
        return 1;
    }
    int Undo() override {
        this->M().m_bUndoReady = 0;
        Held copies = CloneAll(A_);
        if (PutAt(this->L(), places_, copies)) this->M().m_bRedoReady = 1;
        this->Rebuild();
        return 1;
    }
    int Redo() override {
        this->M().m_bRedoReady = 0;
        Held gone;
        if (TakeAt(this->L(), places_, gone)) this->M().m_bUndoReady = 1;
        this->Rebuild();
        return 1;
    }

private:
    Places places_;
    Held A_;
};
using CUndoCutEntities = CutRecord<UNDO_CUT_ENTITIES>;
using CUndoDeleteEntities = CutRecord<UNDO_DELETE_ENTITIES>;

// Kind 20: the pasted entities are the ones selected at commit; the record
// keeps them by place and serial, so a later change of the selection (a new
// tool clears it) does not change what Undo removes. The move that follows
// the paste commits this record again: the first commit is the one kept.
// Redo appends the copies kept at commit, not the clipboard, which may hold
// something else by then.
class CUndoPasteEntities : public KindRecord<UNDO_PASTE_ENTITIES> {
public:
    using KindRecord::KindRecord;
    int End() override {
        if (committed_) return 1;
        committed_ = true;
        pasted_ = PlacesOfSelected(L());
        L().CopySelected(nullptr, A_);
        return 1;
    }
    int Undo() override {
        M().m_bUndoReady = 0;
        Held gone;
        if (TakeAt(L(), pasted_, gone)) M().m_bRedoReady = 1;
        Rebuild();
        return 1;
    }
    int Redo() override {
        M().m_bRedoReady = 0;
        const int pasted = PasteBack(L(), &Sel(), A_);
        if (pasted <= 0) return 1;
        pasted_ = PlacesOfLast(L(), pasted);
        M().m_bUndoReady = 1;
        D().Tools().StartMoveResize();
        return 1;
    }

private:
    bool committed_ = false;
    Places pasted_;
    CElemList A_;
};

// The selected entities changed in place (moved, scaled, turned, given a
// height): the record keeps copies of them as they were, and each step
// exchanges the copies with the entities at their places, which keeps the
// drawing order.
template <int Kind, int Target>
class InPlaceRecord : public KindRecord<Kind, Target> {
public:
    using KindRecord<Kind, Target>::KindRecord;
    int Begin(const UndoArg&) override {
        places_ = PlacesOfSelected(this->L());
        copies_ = CloneSelected(this->L());
        return 1;
    }
    int Undo() override {
        this->M().m_bUndoReady = 0;
        if (!Exchange()) return 1;
        this->M().m_bRedoReady = 1;
        Started();
        return 1;
    }
    int Redo() override {
        this->M().m_bRedoReady = 0;
        if (!Exchange()) return 1;
        this->M().m_bUndoReady = 1;
        Started();
        return 1;
    }

protected:
    virtual void Started() {}

private:
    bool Exchange() {
        if (!IsLive(this->L(), places_) || copies_.size() != places_.indices.size() ||
            std::find(copies_.begin(), copies_.end(), nullptr) != copies_.end())
            return false;
        for (std::size_t k = 0; k < copies_.size(); ++k) {
            copies_[k] = this->L().ExchangeAt(places_.indices[k], std::move(copies_[k]));
            places_.serials[k] = this->L().GetAt(places_.indices[k])->m_serial;
        }
        this->Rebuild();
        return true;
    }
    Places places_;
    Held copies_;
};

// Kind 22 reports target 2: in vector mode its undo is offered only while
// move and resize is current, the tool whose selection it restores.
class CUndoMoveEntities : public InPlaceRecord<UNDO_MOVE_ENTITIES, 2> {
public:
    using InPlaceRecord::InPlaceRecord;

protected:
    void Started() override { D().Tools().StartMoveResize(); }
};
using CUndoPolyHeight = InPlaceRecord<UNDO_POLY_HEIGHT, 1>;
// Kind 46: moved by transformation, in place.
using CUndoMoveXformEntities = InPlaceRecord<UNDO_MOVE_XFORM_ENTITIES, 1>;

// Kinds 23 and 24: the command appended transformed copies of the selected
// entities and removed the originals. Undo takes the copies out and puts the
// originals back at their places; Redo the reverse.
template <int Kind>
class ReplaceRecord : public KindRecord<Kind> {
public:
    using KindRecord<Kind>::KindRecord;
    int Begin(const UndoArg&) override {
        places_ = PlacesOfSelected(this->L());
        A_ = CloneSelected(this->L());
        countBefore_ = this->L().GetCount();
        return 1;
    }
    int End() override {
        copies_ = PlacesOfLast(this->L(), this->L().GetCount() - (countBefore_ - places_.Count()));
        return 1;
    }
    int Undo() override {
        this->M().m_bUndoReady = 0;
        if (Swap(copies_, places_, A_)) this->M().m_bRedoReady = 1;
        return 1;
    }
    int Redo() override {
        this->M().m_bRedoReady = 0;
        if (Swap(places_, copies_, A_)) this->M().m_bUndoReady = 1;
        return 1;
    }

private:
    // Takes the entities at out into held and puts what held had at in.
    bool Swap(Places& out, Places& in, Held& held) {
        Held taken;
        if (!TakeAt(this->L(), out, taken)) return false;
        if (!PutAt(this->L(), in, held)) {
            PutAt(this->L(), out, taken);
            return false;
        }
        held = std::move(taken);
        this->Rebuild();
        return true;
    }
    Places places_, copies_;
    Held A_;
    int countBefore_ = 0;
};
using CUndoRotate90Entities = ReplaceRecord<UNDO_ROTATE90_ENTITIES>;
using CUndoFlipEntities = ReplaceRecord<UNDO_FLIP_ENTITIES>;

// Kind 44: copies appended to the end (to another layer). The copies are
// kept at commit for redo.
class CUndoLayerCopyEntities : public KindRecord<UNDO_LAYER_COPY_ENTITIES> {
public:
    using KindRecord::KindRecord;
    int Begin(const UndoArg&) override {
        S_ = Sel();
        last_ = S_.m_total;
        return 1;
    }
    int End() override {
        CloneLast(L(), last_, A_);
        return 1;
    }
    // Both directions rebuild the selection: the copies are selected.
    int Undo() override {
        M().m_bRedoReady = DiscardLast(L(), last_);
        Rebuild();
        M().m_bUndoReady = 0;
        return 1;
    }
    int Redo() override {
        S_.Reset();
        last_ = PasteBack(L(), &S_, A_);
        Rebuild();
        M().m_bUndoReady = 1;
        M().m_bRedoReady = 0;
        return 1;
    }

private:
    CElemSelection S_;
    CElemList A_;
    int last_ = 0;
};

// Kinds 48 and 50: copies appended and left selected; the record keeps them
// at commit. Both rebuild the selection, so that no index of a removed copy
// stays in it.
template <int Kind>
class AppendedCopiesRecord : public KindRecord<Kind> {
public:
    using KindRecord<Kind>::KindRecord;
    int End() override {
        S_ = this->Sel();
        last_ = S_.m_total;
        const SheetSize sheet = Sheet(this->m_pManager);
        this->L().CopySelected(&sheet, A_);
        return 1;
    }
    int Undo() override {
        this->M().m_bRedoReady = DiscardLast(this->L(), last_);
        this->Rebuild();
        this->M().m_bUndoReady = 0;
        return 1;
    }
    int Redo() override {
        S_.Reset();
        last_ = PasteBack(this->L(), &S_, A_);
        this->M().m_bUndoReady = 1;
        this->Rebuild();
        this->M().m_bRedoReady = 0;
        return 1;
    }

private:
    CElemSelection S_;
    CElemList A_;
    int last_ = 0;
};
using CUndoCopyXformEntities = AppendedCopiesRecord<UNDO_COPY_XFORM_ENTITIES>;
using CUndoArrayEntities = AppendedCopiesRecord<UNDO_ARRAY_ENTITIES>;

// --- E3: entities appended by the change

class HeldRecord : public EntityRecord {
public:
    using EntityRecord::EntityRecord;

protected:
    // n entities appended; answers whether they were taken.
    bool TakeBack(int n) {
        M().m_bUndoReady = 0;
        if (!TakeLast(L(), n, held_)) return false;
        M().m_bRedoReady = 1;
        return true;
    }
    bool PutBack() {
        M().m_bRedoReady = 0;
        if (held_.empty()) return true;
        if (!AppendHeld(L(), held_)) return false;
        M().m_bUndoReady = 1;
        return true;
    }
    Held held_;
};

// N entities, or the count given when N is 0. A record of kind 26 takes a
// smaller count when the list refused some of its four sides, so an undo
// never takes older entities off.
template <int Kind, int N, bool CountMayShrink = false>
class AddedRecord : public HeldRecord {
public:
    using HeldRecord::HeldRecord;
    int GetKind() const override { return Kind; }
    int Begin(const UndoArg& arg) override {
        if (N == 0 || (CountMayShrink && arg.value > 0 && arg.value < N))
            n_ = static_cast<int>(arg.value);
        else
            n_ = N;
        return 1;
    }
    int Undo() override {
        TakeBack(n_);
        return 1;
    }
    int Redo() override {
        PutBack();
        return 1;
    }

private:
    int n_ = N;
};
using CUndoAddEntity = AddedRecord<UNDO_ADD_ENTITY, 1>;
using CUndoKind26 = AddedRecord<UNDO_KIND_26, 4, true>;
using CUndoOffset = AddedRecord<UNDO_OFFSET, 0>;

class CUndoAddDimension : public HeldRecord {
public:
    using HeldRecord::HeldRecord;
    int GetKind() const override { return UNDO_ADD_DIMENSION; }
    int Begin(const UndoArg& arg) override {
        if (arg.ptr) code_ = *static_cast<const int*>(arg.ptr);
        owner_ = arg.value;
        return 1;
    }
    void AddCount(int n) override { code_ += 100 * n; }
    int Undo() override {
        if (!TakeBack(DimensionEntityCount(code_))) return 1;
        if (IsDimensionCommand(D().GetCurCommandId())) D().Tools().PrevDimensionLabel(owner_);
        return 1;
    }
    int Redo() override {
        if (!PutBack()) return 1;
        if (IsDimensionCommand(D().GetCurCommandId())) D().Tools().NextDimensionLabel(owner_);
        return 1;
    }

private:
    int code_ = 0;
    long owner_ = 0;  // the label's tool token
};

// --- line style

class CUndoLineStyle : public KindRecord<UNDO_LINE_STYLE> {
public:
    using KindRecord::KindRecord;
    // The restyled entities are known by place, as a pick handle knows its
    // entity: a later tool clears the selection.
    int Begin(const UndoArg& arg) override {
        if (arg.ptr) block_ = std::make_unique<LineStyleBlock>(*static_cast<const LineStyleBlock*>(arg.ptr));
        places_ = PlacesOfSelected(L());
        return 1;
    }
    int Undo() override {
        M().m_bUndoReady = 0;
        if (!block_ || !IsLive(L(), places_)) return 1;
        const std::size_t n = std::min(block_->types.size(), block_->widths.size());
        std::size_t k = 0;
        for (int i : places_.indices)
            if (CElement* e = L().GetAt(i); k < n && e && e->SetLineStyle(block_->types[k], block_->widths[k], 0)) ++k;
        M().m_bRedoReady = 1;
        return 1;
    }
    // Only what the change set: a picker sets its own half of the pair.
    int Redo() override {
        M().m_bRedoReady = 0;
        if (!block_ || !IsLive(L(), places_)) return 1;
        for (int i : places_.indices)
            if (CElement* e = L().GetAt(i)) e->SetLineStyle(block_->newType, block_->newWidth, block_->which);
        M().m_bUndoReady = 1;
        return 1;
    }

private:
    std::unique_ptr<LineStyleBlock> block_;
    Places places_;
};

// --- E2: exchanges by index

class SwapRecord : public EntityRecord {
public:
    using EntityRecord::EntityRecord;
    int Undo() override {
        M().m_bUndoReady = 0;
        if (clones_.empty()) return 1;
        Exchange();
        M().m_bRedoReady = 1;
        return 1;
    }
    int Redo() override {
        M().m_bRedoReady = 0;
        if (clones_.empty()) return 1;
        Exchange();
        M().m_bUndoReady = 1;
        return 1;
    }

protected:
    void Keep(int index, bool deselect) {
        if (index < 0 || index >= L().GetCount() || !L().GetAt(index)) return;
        std::unique_ptr<CElement> c = L().GetAt(index)->Clone();
        if (!c) return;
        if (deselect) c->AndFlags(~EF_SELECTED);
        indices_.push_back(index);
        clones_.push_back(std::move(c));
    }
    bool HasBoth() const { return clones_.size() == 2; }
    // The same exchange serves both directions; the selection record
    // follows the flags the exchanged entities carry.
    virtual void Exchange() {
        for (std::size_t k = 0; k < clones_.size(); ++k)
            clones_[k] = L().ExchangeAt(indices_[k], std::move(clones_[k]));
        Rebuild();
    }

    std::vector<int> indices_;
    Held clones_;
};

// Indices given as Begin's argument: one int, a vector, a count of ints or a -1 ended list.
enum class IndexArg { One, Vector, Counted, Ended };

template <int Kind, IndexArg From, bool Deselect>
class IndexedSwapRecord : public SwapRecord {
public:
    using SwapRecord::SwapRecord;
    int GetKind() const override { return Kind; }
    int Begin(const UndoArg& arg) override {
        if (!arg.ptr) return 1;
        switch (From) {
        case IndexArg::One: Keep(*static_cast<const int*>(arg.ptr), Deselect); break;
        case IndexArg::Vector:
            for (int i : *static_cast<const std::vector<int>*>(arg.ptr)) Keep(i, Deselect);
            break;
        case IndexArg::Counted: {
            const int* p = static_cast<const int*>(arg.ptr);
            for (int k = 0; k < M().m_nCount; ++k) Keep(p[k], Deselect);
            break;
        }
        case IndexArg::Ended:
            for (const int* p = static_cast<const int*>(arg.ptr); *p != -1; ++p) Keep(*p, Deselect);
            break;
        }
        return 1;
    }
};
using CUndoEndpoint = IndexedSwapRecord<UNDO_ENDPOINT, IndexArg::One, true>;
using CUndoEndpoint2 = IndexedSwapRecord<UNDO_ENDPOINT2, IndexArg::Vector, true>;
using CUndoTextEdit = IndexedSwapRecord<UNDO_TEXT_EDIT, IndexArg::Counted, false>;
using CUndoDimDirection = IndexedSwapRecord<UNDO_DIM_DIRECTION, IndexArg::Ended, true>;
using CUndoProperties = IndexedSwapRecord<UNDO_PROPERTIES, IndexArg::Vector, true>;

class CUndoLayerMoveEntities : public SwapRecord {
public:
    using SwapRecord::SwapRecord;
    int GetKind() const override { return UNDO_LAYER_MOVE_ENTITIES; }
    int Begin(const UndoArg&) override {
        std::vector<unsigned> selected;
        L().GetSelectedIndices(&selected, nullptr);
        for (unsigned i : selected) Keep(static_cast<int>(i), false);
        return 1;
    }
};

class CUndoPolyVertex : public IndexedSwapRecord<UNDO_POLY_VERTEX, IndexArg::One, false> {
public:
    using IndexedSwapRecord::IndexedSwapRecord;

protected:
    void Exchange() override {
        for (std::size_t k = 0; k < clones_.size(); ++k) {
            clones_[k] = L().ExchangeAt(indices_[k], std::move(clones_[k]));
            if (D().Tools().GetCurStep() == 0 && indices_[k] < L().GetCount())
                L().GetAt(indices_[k])->AndFlags(~EF_SELECTED);
        }
        Rebuild();
    }
};

// Kinds 35 and 40: two entities changed; the corner also appended one.
template <int Kind, bool Appends>
class TwoEntityRecord : public SwapRecord {
public:
    using SwapRecord::SwapRecord;
    int GetKind() const override { return Kind; }
    int Begin(const UndoArg& arg) override {
        if (!arg.ptr) return 1;
        const int* pair = static_cast<const int*>(arg.ptr);
        Keep(pair[0], true);
        Keep(pair[1], true);
        if (!HasBoth()) {
            clones_.clear();
            indices_.clear();
        }
        return 1;
    }
    int Undo() override {
        M().m_bUndoReady = 0;
        if (!HasBoth()) return 1;
        Exchange();
        if (Appends && !TakeLast(L(), 1, appended_)) return 1;
        M().m_bRedoReady = 1;
        return 1;
    }
    int Redo() override {
        M().m_bRedoReady = 0;
        if (!HasBoth()) return 1;
        Exchange();
        if (Appends && !AppendHeld(L(), appended_)) return 1;
        M().m_bUndoReady = 1;
        return 1;
    }

private:
    Held appended_;
};
using CUndoCorner = TwoEntityRecord<UNDO_CORNER, true>;
using CUndoEndpointPerp = TwoEntityRecord<UNDO_ENDPOINT_PERP, false>;

// --- join, polyline explosion and split

class CUndoJoin : public KindRecord<UNDO_JOIN> {
public:
    using KindRecord::KindRecord;
    int Begin(const UndoArg&) override {
        const SheetSize sheet = Sheet(m_pManager);
        L().CopySelected(&sheet, A_);
        return 1;
    }
    int Undo() override {
        if (L().GetCount() == 0) return 1;
        TakeLast(L(), 1, joined_);
        const SheetSize sheet = Sheet(m_pManager);
        pasted_ = PasteBack(L(), &Sel(), A_, &sheet);
        M().m_bRedoReady = 1;
        M().m_bUndoReady = 0;
        D().ClearSelection(0);
        D().Tools().ResetCurStep();
        Host().ReleaseCursorClip();
        return 1;
    }
    int Redo() override {
        // The entities Undo put back, however many the join had taken.
        M().m_bRedoReady = 0;
        if (!DiscardLast(L(), pasted_)) return 1;
        if (!AppendHeld(L(), joined_)) return 1;
        M().m_bUndoReady = 1;
        Rebuild();
        return 1;
    }

private:
    CElemList A_;
    Held joined_;
    int pasted_ = 0;
};

std::unique_ptr<CElemPoly> ClonePoly(const void* arg) {
    const auto* e = static_cast<const CElement*>(arg);
    if (!e || e->GetType() != ELEM_POLY) return nullptr;
    return std::make_unique<CElemPoly>(static_cast<const CElemPoly&>(*e));
}

class CUndoPolyExplode : public KindRecord<UNDO_POLY_EXPLODE> {
public:
    using KindRecord::KindRecord;
    int Begin(const UndoArg& arg) override {
        poly_ = ClonePoly(arg.ptr);
        return poly_ != nullptr;
    }
    int Undo() override {
        M().m_bUndoReady = 0;
        if (!DiscardLast(L(), Lines())) return 1;
        AppendSelected(L(), poly_->Clone(), Sel());
        M().m_bRedoReady = 1;
        return 1;
    }
    int Redo() override {
        M().m_bRedoReady = 0;
        if (!DiscardLast(L(), 1)) return 1;
        const int count = poly_->GetCount();
        for (int i = 0; i < Lines(); ++i) {
            auto line = std::make_unique<CElemLine>();
            line->m_layer = poly_->m_layer;
            line->m_color = poly_->m_color;
            line->m_origin = poly_->m_origin;  // as the explode made them
            line->m_style = poly_->m_style;
            line->m_start = poly_->m_pts[static_cast<std::size_t>(i)];
            line->m_end = poly_->m_pts[static_cast<std::size_t>((i + 1) % count)];
            L().AddElement(std::move(line));
        }
        M().m_bUndoReady = 1;
        return 1;
    }

private:
    int Lines() const { return std::max(0, poly_->GetCount() - (poly_->IsOpen() ? 1 : 0)); }
    std::unique_ptr<CElemPoly> poly_;
};

class CUndoPolyVertexMove : public KindRecord<UNDO_POLY_VERTEX_MOVE> {
public:
    using KindRecord::KindRecord;
    // A kept record's Begin replaces the "before" polyline.
    int Begin(const UndoArg& arg) override {
        before_ = ClonePoly(arg.ptr);
        return before_ != nullptr;
    }
    int End() override {
        if (L().GetCount() < 2) return 0;
        CloneLast(L(), 2, after_);
        return after_.GetCount() == 2;
    }
    int Undo() override {
        if (!DiscardLast(L(), 2)) return 1;
        D().ClearSelection(0);
        AppendSelected(L(), before_->Clone(), Sel());
        FollowTool();
        M().m_bUndoReady = 0;
        M().m_bRedoReady = 1;
        return 1;
    }
    int Redo() override {
        if (!DiscardLast(L(), 1)) return 1;
        D().ClearSelection(0);
        L().AddElement(after_.GetAt(0)->Clone());
        AppendSelected(L(), after_.GetAt(1)->Clone(), Sel());
        FollowTool();
        M().m_bUndoReady = 1;
        M().m_bRedoReady = 0;
        return 1;
    }

private:
    void FollowTool() {
        if (D().GetCurCommandId() == kPolyEditCommand) D().Tools().SetPolyEditIndex(L().GetCount() - 1);
    }
    std::unique_ptr<CElemPoly> before_;
    CElemList after_;
};

// --- groups

// The group command moved the selected entities to the end of the drawing
// as one group. Undo puts them back at their places with the flag words
// they had; Redo groups them at the end again.
class CUndoGroup : public KindRecord<UNDO_GROUP> {
public:
    using KindRecord::KindRecord;
    int Begin(const UndoArg&) override {
        places_ = PlacesOfSelected(L());
        return L().GetSelectedIndices(nullptr, &flags_) > 0;
    }
    int End() override {
        grouped_ = PlacesOfLast(L(), places_.Count());
        return 1;
    }
    int Undo() override {
        M().m_bUndoReady = 0;
        Held moved;
        if (flags_.size() != places_.indices.size() || !TakeAt(L(), grouped_, moved)) return 1;
        std::vector<std::int32_t> grouped(moved.size());
        for (std::size_t k = 0; k < moved.size(); ++k) {
            grouped[k] = moved[k]->GetFlags();
            moved[k]->SetFlags(static_cast<std::int32_t>(flags_[k]));
        }
        if (!PutAt(L(), places_, moved)) {
            for (std::size_t k = 0; k < moved.size(); ++k) moved[k]->SetFlags(grouped[k]);
            PutAt(L(), grouped_, moved);
            return 1;
        }
        Rebuild();
        M().m_bRedoReady = 1;
        return 1;
    }
    int Redo() override {
        M().m_bRedoReady = 0;
        Held moved;
        if (!TakeAt(L(), places_, moved)) return 1;
        for (std::size_t k = 0; k < moved.size(); ++k) {
            moved[k]->AndFlags(~EF_SELECTED);
            if (k == 0) moved[k]->SetGroupHead();
            else moved[k]->SetGroupMember();
        }
        const int n = static_cast<int>(moved.size());
        if (!AppendHeld(L(), moved)) return 1;
        grouped_ = PlacesOfLast(L(), n);
        Rebuild();
        M().m_bUndoReady = 1;
        return 1;
    }

private:
    Places places_, grouped_;
    std::vector<unsigned> flags_;
};

class CUndoUngroup : public KindRecord<UNDO_UNGROUP> {
public:
    using KindRecord::KindRecord;
    int Begin(const UndoArg&) override { return L().GetSelectedIndices(&indices_, &flags_) > 0; }
    int Undo() override {
        L().SetFlagsAt(static_cast<int>(indices_.size()), indices_.data(), flags_.data());
        Rebuild();
        M().m_bRedoReady = 1;
        M().m_bUndoReady = 0;
        return 1;
    }
    int Redo() override {
        L().ClearGroupAt(static_cast<int>(indices_.size()), indices_.data());
        Rebuild();
        M().m_bUndoReady = 1;
        M().m_bRedoReady = 0;
        return 1;
    }

private:
    std::vector<unsigned> indices_, flags_;
};

template <class R>
std::unique_ptr<CUndoRecord> Make(CUndoManager* m) {
    return std::make_unique<R>(m);
}

}  // namespace

int DimensionEntityCount(int code, int counts[5]) {
    int n[5] = {8, 4, 6, 5, 5};
    int h = 0, c = code;
    if (c >= 100) {
        h = c / 100;
        c %= 100;
    }
    if (c >= 10) {
        const int less[5] = {2, 1, 2, 1, 1};
        for (int k = 0; k < 5; ++k) n[k] -= less[k];
        c %= 10;
    }
    for (int k = 0; k < 5; ++k) n[k] -= h;
    if (counts) std::copy(n, n + 5, counts);
    // A code outside the five dimension kinds appended nothing the record knows of.
    return c >= 0 && c <= 4 ? std::max(0, n[c]) : 0;
}

std::unique_ptr<CUndoRecord> undo_support::CreateEntityRecord(int kind, CUndoManager* m) {
    switch (kind) {
    case UNDO_CUT_ENTITIES: return Make<CUndoCutEntities>(m);
    case UNDO_PASTE_ENTITIES: return Make<CUndoPasteEntities>(m);
    case UNDO_DELETE_ENTITIES: return Make<CUndoDeleteEntities>(m);
    case UNDO_MOVE_ENTITIES: return Make<CUndoMoveEntities>(m);
    case UNDO_ROTATE90_ENTITIES: return Make<CUndoRotate90Entities>(m);
    case UNDO_FLIP_ENTITIES: return Make<CUndoFlipEntities>(m);
    case UNDO_ADD_ENTITY: return Make<CUndoAddEntity>(m);
    case UNDO_KIND_26: return Make<CUndoKind26>(m);
    case UNDO_ADD_DIMENSION: return Make<CUndoAddDimension>(m);
    case UNDO_LINE_STYLE: return Make<CUndoLineStyle>(m);
    case UNDO_ENDPOINT: return Make<CUndoEndpoint>(m);
    case UNDO_ENDPOINT2: return Make<CUndoEndpoint2>(m);
    case UNDO_TEXT_EDIT: return Make<CUndoTextEdit>(m);
    case UNDO_CORNER: return Make<CUndoCorner>(m);
    case UNDO_OFFSET: return Make<CUndoOffset>(m);
    case UNDO_JOIN: return Make<CUndoJoin>(m);
    case UNDO_ENDPOINT_PERP: return Make<CUndoEndpointPerp>(m);
    case UNDO_LAYER_MOVE_ENTITIES: return Make<CUndoLayerMoveEntities>(m);
    case UNDO_LAYER_COPY_ENTITIES: return Make<CUndoLayerCopyEntities>(m);
    case UNDO_MOVE_XFORM_ENTITIES: return Make<CUndoMoveXformEntities>(m);
    case UNDO_COPY_XFORM_ENTITIES: return Make<CUndoCopyXformEntities>(m);
    case UNDO_ARRAY_ENTITIES: return Make<CUndoArrayEntities>(m);
    case UNDO_POLY_VERTEX: return Make<CUndoPolyVertex>(m);
    case UNDO_POLY_EXPLODE: return Make<CUndoPolyExplode>(m);
    case UNDO_POLY_VERTEX_MOVE: return Make<CUndoPolyVertexMove>(m);
    case UNDO_POLY_HEIGHT: return Make<CUndoPolyHeight>(m);
    case UNDO_DIM_DIRECTION: return Make<CUndoDimDirection>(m);
    case UNDO_PROPERTIES: return Make<CUndoProperties>(m);
    case UNDO_GROUP: return Make<CUndoGroup>(m);
    case UNDO_UNGROUP: return Make<CUndoUngroup>(m);
    default: return nullptr;
    }
}

}  // namespace tw::document
