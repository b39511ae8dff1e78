// The record store: creation, chains, the typed scan, junction references,
// release and the memory wrappers.
#include "vectorizer/store/store.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <limits>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "vectorizer/store/blob_link_index.h"
#include "vectorizer/store/consistency_checks.h"

#include "vectorizer/store/context.h"
#include "vectorizer/store/error_report.h"
#include "vectorizer/store/store_internal.h"

namespace tw::vr {

namespace {

constexpr const char* kSource = "SOURCE\\vrstruct";
constexpr int kInternal = 58;

VrStoreState& Store() { return vrCtx().store; }

// The indexes of large blobs' links, created with the first one.
VrBlobLinkIndexes& Indexes() {
    VrStoreState& s = Store();
    if (!s.links) s.links = &vrCtx().state<VrBlobLinkIndexes>();
    return *s.links;
}

// The valid index held for blob, null when there is none.
VrBlobLinkIndex* HeldIndex(const VrRecord* blob) {
    VrBlobLinkIndexes* x = Store().links;
    return x ? x->Find(blob) : nullptr;
}

void OutOfMemory(long line, const char* message) { vrReportError(kSource, line, 6, VR_ERR_NO_MEMORY, message); }

void SetType(VrRecord* r, int type) {
    r->flags = static_cast<std::uint16_t>((r->flags & ~VR_FLAG_TYPE) | ((type & 15) << 12));
}

// Steps a running scan back from a record that is leaving its chain, so the
// record that followed it comes next.
void KeepScanValid(VrRecord* r) {
    VrStoreState& s = Store();
    if (s.scan.record != r || r == nullptr) return;
    s.scan.record = r->prev;
    if (!s.scan.record) {
        s.scan.object = s.scan.object->prev ? s.scan.object->prev : &s.anchor;
        --s.scan.slot;
    }
}

// From a pointer to a value, open addressing without erase: filling it with
// the hundred thousand chain heads of a speckled sheet costs a fraction of a
// node map's allocations. Its arrays lie on the heap's segments: from
// malloc, each of their fresh pages took a fault of its own, and the
// outgrown ones go on to hold records.
template <class V>
class PtrIndex {
public:
    void clear() {
        if (size_ == 0) return;
        std::fill(keys_.begin(), keys_.end(), nullptr);
        size_ = 0;
    }
    std::size_t size() const { return size_; }
    // Keys it takes without growing.
    std::size_t room() const { return keys_.size() / 2; }
    void reserve(std::size_t n) {
        if (2 * n > keys_.size()) Grow(2 * n);
    }
    V* find(const void* key) {
        if (keys_.empty()) return nullptr;
        for (std::size_t i = Hash(key);; i = (i + 1) & mask_) {
            if (keys_[i] == key) return &values_[i];
            if (!keys_[i]) return nullptr;
        }
    }
    // Sets key's value; with keep_first, a key already held keeps its own.
    void put(const void* key, V value, bool keep_first = false) {
        if (2 * (size_ + 1) > keys_.size()) Grow(2 * (size_ + 1));
        std::size_t i = Hash(key);
        for (; keys_[i] && keys_[i] != key; i = (i + 1) & mask_) {
        }
        if (!keys_[i]) {
            keys_[i] = key;
            ++size_;
        } else if (keep_first) {
            return;
        }
        values_[i] = value;
    }

private:
    std::size_t Hash(const void* key) const {
        return static_cast<std::size_t>((reinterpret_cast<std::uintptr_t>(key) >> 3) * 0x9E3779B97F4A7C15ull >> shift_) & mask_;
    }
    void Grow(std::size_t at_least) {
        std::size_t cap = 64;
        while (cap < at_least) cap *= 2;
        VrScratchVector<const void*> keys(cap, nullptr, keys_.get_allocator());
        std::vector<V, VrUnset<VrScratchAllocator<V>>> values(cap, values_.get_allocator());  // read only where a key is set
        keys.swap(keys_);
        values.swap(values_);
        mask_ = cap - 1;
        shift_ = 64 - static_cast<unsigned>(__builtin_ctzll(cap));
        for (std::size_t i = 0; i < keys.size(); ++i) {
            if (!keys[i]) continue;
            std::size_t j = Hash(keys[i]);
            while (keys_[j]) j = (j + 1) & mask_;
            keys_[j] = keys[i];
            values_[j] = values[i];
        }
    }

    VrScratchVector<const void*> keys_;
    std::vector<V, VrUnset<VrScratchAllocator<V>>> values_;
    std::size_t size_ = 0, mask_ = 0;
    unsigned shift_ = 64;
};

// Beside the object table: the objects whose chains records head, for the
// table's heads_built types.
struct HeadIndexes {
    PtrIndex<VrObject*> heads;
};

HeadIndexes& Lookups() { return vrCtx().state<HeadIndexes>(); }

// The objects of the table last built, while a new one is.
struct VrTableScratch {
    VrScratchVector<VrObject*> previous;
};

// Keeps a large list's table while another list is the store's (a working
// copy's one object, mostly): setting the list back finds it valid when no
// object came or went meanwhile, where a rebuild walked every object again.
// members counts what changes the objects of any list; the list epoch also
// counts list switches, which running scans must see.
struct TableShelf {
    std::uint64_t members = 1;
    std::uint64_t current_members = 0;  // members when the current table was last in step
    VrObjectTable parked;
    PtrIndex<VrObject*> parked_heads;
    std::uint64_t parked_members = 0;
    const VrObject* detached = nullptr;  // a working copy's object: in no list
    int edits = 0;  // objects put in front or taken off by the current table since its build
    // Types whose heads the current (parked) table's index let go to make room.
    std::uint16_t dropped = 0, parked_dropped = 0;
    // The objects of a list built by putting them in front one by one (a
    // database's), in the order put, with their chains as put: the first
    // table of the list, unless objects came or went since or a chain of an
    // object already put may have filled (then only a guide for its walk).
    // On the heap's segments: grown to tens of thousands of objects by
    // doubling, malloc's fresh pages faulted one by one, and the outgrown
    // buffers go on to hold records.
    VrScratchVector<VrObject*> linked;
    VrScratchVector<std::uint16_t> linked_masks;
    const VrRecord* linked_head = nullptr;
    std::uint64_t linked_members = 0;
    bool linked_masks_hold = false;
    // Chains fill in the object being built, which is put in front next:
    // the object they filled in since the last one was put, and whether
    // they filled in more than one.
    const VrObject* filled = nullptr;
    bool filled_others = false;
};

TableShelf& Shelf() { return vrCtx().state<TableShelf>(); }

// A table is parked only when a rebuild would be dear.
constexpr std::size_t kParkAt = 256;
// Put-in-front and take-off edits of a table before it is rebuilt instead:
// each moves the whole table.
constexpr int kMaxEdits = 8;

void Retire(VrObjectTable& t) { t.valid = false; }

// The current table when it serves the current list without a rebuild:
// stamped again after a switch that left the objects alone, or the parked
// table taken back.
VrObjectTable* CurrentTable() {
    VrStoreState& s = Store();
    VrObjectTable& t = s.table;
    if (t.valid && t.list_epoch == s.list_epoch && t.head == s.anchor.next) return &t;
    TableShelf& shelf = Shelf();
    if (t.valid && t.head == s.anchor.next && shelf.current_members == shelf.members) {
        t.list_epoch = s.list_epoch;
        return &t;
    }
    if (shelf.parked.valid && shelf.parked.head == s.anchor.next && shelf.parked_members == shelf.members) {
        std::swap(t, shelf.parked);
        std::swap(Lookups().heads, shelf.parked_heads);
        std::swap(shelf.dropped, shelf.parked_dropped);
        Retire(shelf.parked);
        shelf.current_members = shelf.members;
        shelf.edits = 0;
        t.list_epoch = s.list_epoch;
        t.last_filled = -1;
        return &t;
    }
    return nullptr;
}

// The object table of the current list, rebuilt when an object entered or
// left it since.
VrObjectTable& Table() {
    if (VrObjectTable* valid = CurrentTable()) return *valid;
    VrStoreState& s = Store();
    VrObjectTable& t = s.table;
    TableShelf& shelf = Shelf();
    if (t.valid && shelf.current_members == shelf.members && t.objects.size() >= kParkAt) {
        std::swap(t, shelf.parked);
        std::swap(Lookups().heads, shelf.parked_heads);
        std::swap(shelf.dropped, shelf.parked_dropped);
        shelf.parked_members = shelf.current_members;
    }
    t.valid = true;
    t.list_epoch = s.list_epoch;
    t.head = s.anchor.next;
    shelf.current_members = shelf.members;
    shelf.edits = 0;
    shelf.dropped = 0;
    VrScratchVector<VrObject*>& previous = vrCtx().state<VrTableScratch>().previous;
    previous.swap(t.objects);
    t.objects.clear();
    t.masks.clear();
    t.last_filled = -1;
    t.outside = nullptr;
    t.heads_built = 0;
    HeadIndexes& index = Lookups();
    index.heads.clear();
    if (shelf.linked_head && shelf.linked_head == s.anchor.next) {
        const bool holds = shelf.linked_masks_hold && shelf.linked_members == shelf.members && !shelf.filled &&
                           !shelf.filled_others;
        if (holds) {
            t.objects.assign(shelf.linked.rbegin(), shelf.linked.rend());
            t.masks.assign(shelf.linked_masks.rbegin(), shelf.linked_masks.rend());
        } else {
            previous.assign(shelf.linked.rbegin(), shelf.linked.rend());
        }
        shelf.linked_head = nullptr;
        VrScratchVector<VrObject*>().swap(shelf.linked);
        VrScratchVector<std::uint16_t>().swap(shelf.linked_masks);
        if (holds) return t;
    }
    // The walk from object to object waits on each in turn. A list mostly
    // comes back as the last table had it (set again, a few objects gone or
    // put in front): while the walk meets the old table's objects in their
    // order, it asks for those a little further on, whose addresses the old
    // table holds. The walk alone decides what the table holds; the old
    // entries are only compared and asked for, never read.
    constexpr std::size_t kAhead = 12, kSkip = 16;
    const std::size_t n = previous.size();
    std::size_t at = 0;  // where the walk is in the old table
    for (VrRecord* o = s.anchor.next; o; o = o->next) {
        VrObject* obj = vrAsObject(o);
        if (at < n && previous[at] == obj) {
            ++at;
        } else {
            for (std::size_t a = at + 1; a < std::min(n, at + kSkip); ++a)
                if (previous[a] == obj) {
                    at = a + 1;
                    break;
                }
        }
        if (at + kAhead <= n) {
            const VrObject* ahead = previous[at + kAhead - 1];
            __builtin_prefetch(ahead);
            __builtin_prefetch(&ahead->chains[0]);
            __builtin_prefetch(&ahead->chains[7]);
            __builtin_prefetch(&ahead->chains[14]);
        }
        std::uint16_t mask = 0;
        for (int k = 0; k < 15; ++k)
            if (obj->chains[k]) mask |= vrTypeBit(k);
        t.objects.push_back(obj);
        t.masks.push_back(mask);
    }
    return t;
}

// The slot of object in the table, -1 when it is not in the list. Chains
// fill mostly in one object (the current one) in turn, or object after
// object as a scan goes: the search starts where the last one ended.
int SlotOf(VrObjectTable& t, const VrObject* object) {
    const int n = static_cast<int>(t.objects.size());
    const int from = t.last_filled >= 0 && t.last_filled < n ? t.last_filled : 0;
    if (n > 0 && t.objects[from] == object) return t.last_filled = from;
    if (object == t.outside) return -1;
    for (int k = from + 1; k < n; ++k)
        if (t.objects[k] == object) return t.last_filled = k;
    for (int k = 0; k < from; ++k)
        if (t.objects[k] == object) return t.last_filled = k;
    t.outside = object;
    return -1;
}

std::uint16_t ChainBits(const VrObject* object) {
    std::uint16_t mask = 0;
    for (int k = 0; k < 15; ++k)
        if (object->chains[k]) mask |= vrTypeBit(k);
    return mask;
}

// The parked table while it may still come back: objects changed since drop it.
VrObjectTable* ParkedTable(TableShelf& shelf) {
    if (!shelf.parked.valid) return nullptr;
    if (shelf.parked_members == shelf.members) return &shelf.parked;
    Retire(shelf.parked);
    return nullptr;
}

// Notes that r now heads chain type of object, for the unlink's look-up.
// listed: object is known to be in the list (the scan's, or found by the index).
void NoteHead(VrObject* object, VrRecord* r, bool listed = false) {
    VrObjectTable* t = CurrentTable();
    if (!t || !r || !(t->heads_built & vrTypeBit(vrType(r)))) return;
    if (listed || SlotOf(*t, object) >= 0) Lookups().heads.put(r, object);
}

// The object of the list whose chain of type r heads: the table's note when
// it still holds, else the first such object in list order.
VrObject* HeadObject(VrRecord* r, int type) {
    VrObjectTable& t = Table();
    if (const std::uint16_t bit = vrTypeBit(type); !(t.heads_built & bit)) {
        // Only this type's chains: a look-up rarely asks for more than one or two.
        // Objects lie scattered: each is asked for a few objects ahead.
        constexpr std::size_t kAhead = 16;
        const std::size_t n = t.objects.size();
        PtrIndex<VrObject*>& heads = Lookups().heads;
        std::size_t filled = 0;
        for (std::size_t k = 0; k < n; ++k) filled += (t.masks[k] & bit) != 0;
        // Look-ups come in phases, a type at a time: the heads of the types
        // asked for before make way rather than the index growing into fresh
        // memory (a page fault per page), unless this type made way before.
        TableShelf& shelf = Shelf();
        if (heads.size() + filled > heads.room() && !(shelf.dropped & bit)) {
            shelf.dropped |= t.heads_built;
            heads.clear();
            t.heads_built = 0;
        }
        t.heads_built |= bit;
        heads.reserve(heads.size() + filled);
        for (std::size_t k = 0; k < n; ++k) {
            if (k + kAhead < n && (t.masks[k + kAhead] & bit)) __builtin_prefetch(&t.objects[k + kAhead]->chains[type]);
            if (t.masks[k] & bit)
                if (VrRecord* head = t.objects[k]->chains[type]) heads.put(head, t.objects[k], true);
        }
    }
    if (VrObject** o = Lookups().heads.find(r); o && (*o)->chains[type] == r) return *o;
    // The table holds the list's objects in its order.
    constexpr std::size_t kAhead = 16;
    const std::size_t n = t.objects.size();
    for (std::size_t k = 0; k < n; ++k) {
        if (k + kAhead < n) __builtin_prefetch(&t.objects[k + kAhead]->chains[type]);
        if (t.objects[k]->chains[type] == r) return t.objects[k];
    }
    return nullptr;
}

// Front edits of the current table, valid before the edit: false when it
// must be rebuilt instead.
bool MayEditFront(VrObjectTable* t) { return t && Shelf().edits < kMaxEdits; }

}  // namespace

void vrObjectListChanged() {
    ++Store().list_epoch;
    ++Shelf().members;
}

namespace {

void NoteFilled(TableShelf& shelf, const VrObject* object) {
    if (!shelf.linked_head) return;
    if (shelf.filled && shelf.filled != object) shelf.filled_others = true;
    shelf.filled = object;
}

}  // namespace

void vrChainFilled(VrObject* object, int type) { vrChainsFilled(object, vrTypeBit(type)); }

void vrChainsFilled(VrObject* object, std::uint16_t types) {
    if (!types) return;
    if (VrObjectTable* t = CurrentTable())
        if (const int k = SlotOf(*t, object); k >= 0) t->masks[k] |= types;
    TableShelf& shelf = Shelf();
    NoteFilled(shelf, object);
    if (object == shelf.detached) return;
    if (VrObjectTable* p = ParkedTable(shelf); p && p->head != Store().anchor.next) {
        // Not listed there: a search per such object would cost more than the table saves.
        if (const int k = SlotOf(*p, object); k >= 0)
            p->masks[k] |= types;
        else
            Retire(*p);
    }
}

void vrObjectOverwritten(VrObject* object, const VrObject* copy) {
    VrStoreState& s = Store();
    ++s.list_epoch;  // running scans start afresh, as after any list change
    TableShelf& shelf = Shelf();
    NoteFilled(shelf, object);
    // The copy's own list is gone; its address comes back with the next copy.
    if (s.table.head == copy) Retire(s.table);
    if (shelf.parked.head == copy) Retire(shelf.parked);
    const std::uint16_t bits = ChainBits(object);
    auto note = [&](VrObjectTable& t, PtrIndex<VrObject*>& heads) {
        const int k = SlotOf(t, object);
        if (k < 0) return;
        t.masks[k] |= bits;
        // Copies go back one after another: noting each one's heads cost a
        // miss per head, where the index is taken again only if asked for.
        if (t.heads_built) {
            heads.clear();
            t.heads_built = 0;
        }
    };
    if (VrObjectTable* t = CurrentTable()) note(*t, Lookups().heads);
    if (VrObjectTable* p = ParkedTable(shelf)) note(*p, shelf.parked_heads);
}

void vrLinkedInFront(VrObject* object, const VrRecord* old_head) {
    TableShelf& shelf = Shelf();
    if (!old_head) {
        shelf.linked.clear();
        shelf.linked_masks.clear();
        shelf.linked_masks_hold = true;
    } else if (old_head != shelf.linked_head || shelf.members != shelf.linked_members + 1) {
        // Not the list put together so far, or objects came or went besides this one.
        shelf.linked_head = nullptr;
        return;
    } else if (shelf.filled_others || (shelf.filled && shelf.filled != object)) {
        shelf.linked_masks_hold = false;  // an object put before may have filled
    }
    shelf.filled = nullptr;
    shelf.filled_others = false;
    try {
        shelf.linked.push_back(object);
        shelf.linked_masks.push_back(ChainBits(object));
        shelf.linked_head = object;
        shelf.linked_members = shelf.members;
    } catch (const std::bad_alloc&) {
        shelf.linked_head = nullptr;  // only a help
    }
}

bool vrTakeListedObjects(const VrRecord* head, VrScratchVector<VrObject*>& out) {
    VrStoreState& s = Store();
    TableShelf& shelf = Shelf();
    VrObjectTable* t = nullptr;
    if (s.table.valid && s.table.head == head && shelf.current_members == shelf.members)
        t = &s.table;
    else if (VrObjectTable* p = ParkedTable(shelf); p && p->head == head)
        t = p;
    if (!t || !head) return false;
    out.clear();
    out.swap(t->objects);
    t->masks.clear();
    Retire(*t);
    return true;
}

const VrObject* vrSetDetachedObject(const VrObject* object) {
    TableShelf& shelf = Shelf();
    const VrObject* outer = shelf.detached;
    shelf.detached = object;
    return outer;
}

BlobSlots::BlobSlots(VrRecord* blob) : blob_(blob) {}

VrRecord** BlobSlots::get() const {
    if (position_ < VR_INLINE_LINKS) return &blob_->links[position_];
    return cont_ ? &cont_->links[offset_] : nullptr;
}

void BlobSlots::next() {
    ++position_;
    if (position_ == VR_INLINE_LINKS) {
        cont_ = blob_->cont;
        offset_ = 0;
    } else if (position_ > VR_INLINE_LINKS && ++offset_ == VR_CONTINUE_LINKS) {
        if (cont_) {
            cont_ = cont_->next;
            ++Store().continue_steps;
        }
        offset_ = 0;
    }
}

VrRecord** vrBlobSlot(VrRecord* blob, int position) {
    if (position < 0) return nullptr;
    if (position < VR_INLINE_LINKS) return &blob->links[position];
    const int block = (position - VR_INLINE_LINKS) / VR_CONTINUE_LINKS;
    VrStoreState& s = Store();
    VrBlobCursor& cur = s.cursor;
    // Callers walk positions upwards: resume where the last look-up ended.
    const bool resume = cur.blob == blob && cur.head == blob->cont && cur.cont && cur.block <= block;
    VrContinueRecord* c = resume ? cur.cont : blob->cont;
    int at = resume ? cur.block : 0;
    for (; c && at < block; ++at) {
        c = c->next;
        ++s.continue_steps;
    }
    if (!c) return nullptr;
    cur = VrBlobCursor{blob, blob->cont, block, c};
    return &c->links[(position - VR_INLINE_LINKS) % VR_CONTINUE_LINKS];
}

void vrBlobLinksChanged(const VrRecord* blob) {
    if (VrBlobLinkIndexes* x = Store().links) x->Drop(blob);
}

void vrDropBlobIndexes() {
    if (VrBlobLinkIndexes* x = Store().links) x->DropAll();
}

int vrContinueCount(const VrRecord* blob) {
    int n = 0;
    for (const VrContinueRecord* c = blob->cont; c; c = c->next) ++n;
    return n;
}

VrObject* V_Set_object_list(VrObject* head) {
    VrStoreState& s = Store();
    s.anchor.next = head;
    ++s.list_epoch;  // the objects stay as they are: a table of this list stays valid
    return head;
}

VrObject* V_Get_object_anchor() { return &Store().anchor; }

VrObject* V_Lone_object() {
    VrRecord* first = Store().anchor.next;
    return first && !first->next ? vrAsObject(first) : nullptr;
}

void V_Set_current_object(VrObject* object) { Store().current = object; }

VrObject* V_Get_current_object() { return Store().current; }

VrRecord* V_Get_scan_object() { return Store().scan.object; }

VrRecord* V_Create_record(int type) {
    if (Store().owners) vrOwnerTableNote(nullptr);
    type &= 15;
    VrRecord* r = type == VR_OBJECT ? vrAllocZeroed<VrObject>() : vrAllocZeroed<VrRecord>();
    if (!r) OutOfMemory(120, "V_Create_record() - out of memory");
    SetType(r, type);
#ifdef TW_RECORD_CHECK
    vrPoisonRecordRooms(r);
#endif
    return r;
}

VrObject* V_New_object() {
    VrRecord* r = V_Create_record(VR_OBJECT);
    V_Link_record(r);
    return vrAsObject(r);
}

VrListlink* V_Create_listlink() {
    auto* l = vrAllocZeroed<VrListlink>();
    if (!l) OutOfMemory(160, "V_Create_listlink() - out of memory");
    return l;
}

VrRegres* V_Create_regres() {
    auto* r = vrAllocZeroed<VrRegres>();
    if (!r) OutOfMemory(180, "V_Create_regres() - out of memory");
    return r;
}

VrShape* vrCreateShape(std::int16_t kind, std::int16_t npoints, std::uint16_t ndata) {
    auto* s = static_cast<VrShape*>(V_Calloc(1, sizeof(VrShape) + sizeof(std::uint16_t) * ndata));
    if (!s) OutOfMemory(190, "vrCreateShape() - out of memory");
    s->kind = kind;
    s->npoints = npoints;
    s->ndata = ndata;
    return s;
}

void V_Link_record(VrRecord* r) {
    VrStoreState& s = Store();
    VrRecord** head;
    if (vrType(r) == VR_OBJECT) {
        head = &s.anchor.next;
        VrObjectTable* t = CurrentTable();
        vrObjectListChanged();
        if (MayEditFront(t)) {
            // A new container in front of a long list: the table takes it in.
            TableShelf& shelf = Shelf();
            VrObject* obj = vrAsObject(r);
            t->objects.insert(t->objects.begin(), obj);
            t->masks.insert(t->masks.begin(), ChainBits(obj));
            for (int type = 0; type < 15; ++type)
                if ((t->heads_built & vrTypeBit(type)) && obj->chains[type]) Lookups().heads.put(obj->chains[type], obj);
            t->head = r;
            t->list_epoch = s.list_epoch;
            t->last_filled = -1;
            if (t->outside == obj) t->outside = nullptr;
            shelf.current_members = shelf.members;
            ++shelf.edits;
        }
    } else {
        if (!s.current) Err_Rtn("Error: V_Link_record(): no current object", kInternal);
        head = &s.current->chains[vrType(r)];
        if (!*head) vrChainFilled(s.current, vrType(r));
        NoteHead(s.current, r);
    }
    r->prev = nullptr;
    r->next = *head;
    if (*head) (*head)->prev = r;
    *head = r;
}

void V_Link_chain(VrRecord* first, VrRecord* last) {
    VrStoreState& s = Store();
    if (!s.current) Err_Rtn("Error: V_Link_chain(): no current object", kInternal);
    VrRecord*& head = s.current->chains[vrType(first)];
    if (!head) vrChainFilled(s.current, vrType(first));
    NoteHead(s.current, first);
    last->next = head;
    if (head) head->prev = last;
    first->prev = nullptr;
    head = first;
}

void V_Unlink_record(VrRecord* r) {
    VrStoreState& s = Store();
    if (vrType(r) == VR_OBJECT) vrObjectListChanged();
    if (r->prev) {
        r->prev->next = r->next;
    } else if (vrType(r) == VR_OBJECT) {
        if (s.anchor.next == r) s.anchor.next = r->next;
    } else {
        const int t = vrType(r);
        auto* so = static_cast<VrObject*>(s.scan.object);
        VrObject* o = nullptr;
        bool listed = true;
        // A scan that lost the head it stood on stands on the object before.
        auto* after = so ? static_cast<VrObject*>(so->next) : nullptr;
        if (so && so->chains[t] == r) {
            o = so;
        } else if (s.current && s.current->chains[t] == r) {
            o = s.current;
            listed = false;
        } else if (after && after->chains[t] == r) {
            o = after;
        } else {
            o = HeadObject(r, t);
        }
        if (o) {
            o->chains[t] = r->next;
            NoteHead(o, r->next, listed);
        }
    }
    if (r->next) r->next->prev = r->prev;
}

void V_Change_record_type(VrRecord* r, int type) {
    vrBlobLinksChanged(r);
    V_Unlink_record(r);
    KeepScanValid(r);
    SetType(r, type);
    V_Link_record(r);
}

void V_Delete_record(VrRecord* r) {
    V_Unlink_record(r);
    KeepScanValid(r);
    V_Free_record(r);
}

void V_Free_record(VrRecord* r) {
    if (!r) return;
    if (Store().owners) vrOwnerTableNote(r);
    switch (vrType(r)) {
        case VR_OBJECT: {
            VrObjectTable* t = CurrentTable();
            vrObjectListChanged();
            if (MayEditFront(t) && t->heads_built == 0 && !t->objects.empty() && t->objects[0] == r) {
                // The list's first container goes (its list starts at the next one).
                TableShelf& shelf = Shelf();
                t->objects.erase(t->objects.begin());
                t->masks.erase(t->masks.begin());
                t->head = t->objects.empty() ? nullptr : t->objects[0];
                t->list_epoch = Store().list_epoch;
                t->last_filled = -1;
                shelf.current_members = shelf.members;
                ++shelf.edits;
            }
            break;
        }
        case VR_BLOB:
            for (VrShape* sh = r->shapes; sh;) {
                VrShape* next = sh->next;
                V_Free(sh);
                sh = next;
            }
            for (VrContinueRecord* c = r->cont; c;) {
                VrContinueRecord* next = c->next;
                V_Free(c);
                c = next;
            }
            break;
        case VR_LINE:
        case VR_BENT_LINE:
        case VR_ARC:
        case VR_LINE_DS:
        case VR_CIRCLE:
        case VR_BENT_LINE_DS:
        case VR_ARC_DS:
        case VR_CIRCLE_DS:
            V_Free(r->regres);
            break;
        case VR_CURVE:
            for (VrRecord* line : {r->line1, r->line2}) {
                if (!line) continue;
                V_Free(line->regres);
                V_Free(line);
            }
            for (VrPointBlock* b = r->blocks; b;) {
                VrPointBlock* next = b->next;
                V_Free(b);
                b = next;
            }
            break;
        default:
            break;
    }
    V_Free(r);
}

void V_Free_listlink(VrListlink* l) { V_Free(l); }

void V_Free_type_records(int type) {
    // Objects whose chain of the type the table knows to be empty are not
    // visited, as the typed scan passes them over.
    VrObjectTable& t = Table();
    const std::uint16_t bit = vrTypeBit(type & 15);
    for (std::size_t k = 0; k < t.objects.size(); ++k) {
        if (!(t.masks[k] & bit)) continue;
        VrObject* o = t.objects[k];
        VrRecord* r = o->chains[type];
        o->chains[type] = nullptr;
        while (r) {
            VrRecord* next = r->next;
            V_Free_record(r);
            r = next;
        }
    }
}

void V_Move_chain(int from, int to) {
    // Objects whose chain of the type the table knows to be empty are not
    // visited, as the typed scan passes them over: on a list of many small
    // objects the walk from object to object waited on each in turn.
    VrObjectTable& t = Table();
    const std::uint16_t bit = vrTypeBit(from & 15);
    const std::size_t n = t.objects.size();
    constexpr std::size_t kAhead = 8;
    for (std::size_t k = 0; k < n; ++k) {
        if (k + kAhead < n && (t.masks[k + kAhead] & bit)) __builtin_prefetch(&t.objects[k + kAhead]->chains[from]);
        if (!(t.masks[k] & bit)) continue;
        VrObject* obj = t.objects[k];
        VrRecord* first = obj->chains[from];
        if (!first) continue;
        VrRecord* last = first;
        for (VrRecord* r = first; r; r = r->next) {
            SetType(r, to);
            last = r;
        }
        last->next = obj->chains[to];
        if (obj->chains[to]) obj->chains[to]->prev = last;
        obj->chains[to] = first;
        obj->chains[from] = nullptr;
        vrChainFilled(obj, to);
        NoteHead(obj, first);
    }
}

void V_Clear_pass_marks(std::uint16_t mask) {
    vrForEachGathered(mask, [](VrRecord* r) { r->flags &= static_cast<std::uint16_t>(~VR_FLAG_LOW10); });
}

void V_Mark_record(VrRecord* r) { vrSetOwnership(r, 2); }

void V_Merge_objects() {
    VrStoreState& s = Store();
    vrObjectListChanged();
    VrRecord* first = s.anchor.next;
    if (!first) return;
    s.current = vrAsObject(first);
    first->prev = nullptr;
    VrRecord* o = first->next;
    first->next = nullptr;
    while (o) {
        VrRecord* next = o->next;
        VrObject* obj = vrAsObject(o);
        for (int t = 0; t < 15; ++t) {
            VrRecord* head = obj->chains[t];
            if (!head) continue;
            VrRecord* last = head;
            while (last->next) last = last->next;
            V_Link_chain(head, last);
            obj->chains[t] = nullptr;
        }
        V_Free_record(o);
        o = next;
    }
}

// ---- the typed scan ----

void V_Begin_scan(std::uint16_t mask, int skip) {
    VrStoreState& s = Store();
    if (s.scan.active) V_End_scan();
    if (mask == 0) return;
    s.scan.object = &s.anchor;
    s.scan.record = nullptr;
    s.scan.mask = mask;
    s.scan.skip = skip != 0;
    int t = 0;
    while (t < 15 && !(mask & vrTypeBit(t))) ++t;
    s.scan.type = t;
    s.scan.active = true;
    s.scan.epoch = Table().list_epoch;
    s.scan.tabled = true;
    s.scan.slot = -1;
}

namespace {

// The first slot from on whose mask has bit, n when none: most objects of a
// speckled sheet hold one or two types, so a walk of a type skips long runs
// of masks, four at a time.
std::size_t NextHolding(const std::uint16_t* masks, std::size_t from, std::size_t n, std::uint16_t bit) {
    const std::uint64_t four = bit * 0x0001000100010001ull;
    for (; from + 4 <= n; from += 4) {
        std::uint64_t w;
        std::memcpy(&w, masks + from, sizeof w);
        if (w & four) break;
    }
    while (from < n && !(masks[from] & bit)) ++from;
    return from;
}

}  // namespace

VrRecord* vrScanNext(VrObject& anchor, VrScanState& sc) {
    if (sc.type > 15 || !sc.object) return nullptr;
    if (sc.type == 15) {
        sc.object = sc.object->next;
        if (!sc.object) sc.type = 16;
        return sc.object;
    }
    VrObjectTable* table = nullptr;
    if (sc.tabled) {
        // The table serves the store's own scan while no object came or went.
        table = &anchor == &Store().anchor ? CurrentTable() : nullptr;
        if (table && table->list_epoch != sc.epoch) table = nullptr;
        if (!table) sc.tabled = false;
    }
    for (;;) {
        if (!sc.record) {
            for (;;) {
                if (table) {
                    // Straight to the next object whose chain of the type may hold records.
                    const std::uint16_t bit = vrTypeBit(sc.type);
                    const int n = static_cast<int>(table->objects.size());
                    const int k = static_cast<int>(
                        NextHolding(table->masks.data(), static_cast<std::size_t>(sc.slot + 1), n, bit));
                    if (k < n) {
                        // Objects are cold on a large list: fetch a later chain head now.
                        if (k + 8 < n) __builtin_prefetch(&table->objects[k + 8]->chains[sc.type]);
                        sc.slot = k;
                        sc.object = table->objects[k];
                        sc.record = vrAsObject(sc.object)->chains[sc.type];
                        if (sc.record) break;
                        continue;
                    }
                    if (n > 0) {
                        sc.slot = n - 1;
                        sc.object = table->objects[n - 1];
                    }
                }
                if (sc.object->next) {
                    sc.object = sc.object->next;
                    ++sc.slot;
                } else {
                    int t = sc.type + 1;
                    while (t < 15 && !(sc.mask & vrTypeBit(t))) ++t;
                    if (!(sc.mask & vrTypeBit(t)) || !anchor.next) {
                        sc.type = 16;
                        return nullptr;
                    }
                    sc.type = t;
                    sc.object = anchor.next;
                    sc.slot = 0;
                    if (t == 15) return sc.object;
                    if (table) {
                        sc.object = &anchor;
                        sc.slot = -1;
                        continue;
                    }
                }
                sc.record = vrAsObject(sc.object)->chains[sc.type];
                if (sc.record) break;
            }
        } else {
            sc.record = sc.record->next;
        }
        if (sc.skip)
            while (sc.record && vrOwnership(sc.record) != 0) sc.record = sc.record->next;
        if (sc.record) return sc.record;
    }
}

VrRecord* V_Next_record() {
    VrStoreState& s = Store();
    return vrScanNext(s.anchor, s.scan);
}

namespace {

// Gathers, from slot *next of the table on, the chains of type of the
// objects listed as holding it, in list order, each from its head, taking up
// objects while fewer than budget records are gathered; appends the records
// (and each record's object, when asked) to out and leaves *next past the
// last object looked at. Records lie scattered in memory and most chains are
// short, so a walk of one chain at a time waits on every record in turn:
// several chains are walked side by side, a step of each in turn, a lane
// taking up the next object as its chain ends, with objects and chain heads
// fetched well ahead; the records are put in chain order afterwards.
void GatherChains(const VrObjectTable& t, int type, std::size_t* next, std::size_t budget,
                  VrGatheredRecords& out, VrGatheredObjects* objects, VrGatherBuffers& buffers) {
    const std::uint16_t bit = vrTypeBit(type);
    const std::size_t n = t.objects.size();
    constexpr std::size_t kLanes = 24, kObjectAhead = 96, kHeadAhead = 48, kRing = 128;
    static_assert(kObjectAhead < kRing && kHeadAhead < kObjectAhead);
    // The slots of the next objects listed as holding the type, oldest first:
    // each object is fetched as it enters, its chain head once it is
    // kHeadAhead from the front.
    std::uint32_t ring[kRing];
    std::size_t front = 0, back = 0;
    std::size_t scanned = *next;
    auto fill = [&] {
        while (back - front < kObjectAhead) {
            scanned = NextHolding(t.masks.data(), scanned, n, bit);
            if (scanned >= n) return;
            __builtin_prefetch(&t.objects[scanned]->chains[type]);
            ring[back++ % kRing] = static_cast<std::uint32_t>(scanned++);
        }
    };
    fill();
    for (std::size_t i = front; i < std::min(back, front + kHeadAhead); ++i)
        if (const VrRecord* head = t.objects[ring[i % kRing]]->chains[type]) __builtin_prefetch(head);
    auto& steps = buffers.steps;
    auto& taken = buffers.taken;
    steps.clear();
    taken.clear();
    // Takes up the next object with records; a step names its object by
    // the order in which objects were taken up, which is list order.
    auto take = [&](VrRecord** cursor, std::uint32_t* at) {
        while (front < back && steps.size() < budget) {
            const std::size_t k = ring[front++ % kRing];
            if (front + kHeadAhead - 1 < back)
                if (const VrRecord* head = t.objects[ring[(front + kHeadAhead - 1) % kRing]]->chains[type])
                    __builtin_prefetch(head);
            fill();
            if (VrRecord* head = t.objects[k]->chains[type]) {
                *cursor = head;
                *at = static_cast<std::uint32_t>(taken.size());
                taken.push_back(t.objects[k]);
                return true;
            }
        }
        return false;
    };
    VrRecord* cursor[kLanes];
    std::uint32_t at[kLanes];
    std::size_t live = 0;
    while (live < kLanes && take(&cursor[live], &at[live])) ++live;
    while (live > 0) {
        for (std::size_t a = 0; a < live;) {
            VrRecord* r = cursor[a];
            steps.emplace_back(at[a], r);
            if ((cursor[a] = r->next) != nullptr) {
                __builtin_prefetch(cursor[a]);
                ++a;
            } else if (take(&cursor[a], &at[a])) {
                ++a;
            } else {
                --live;
                cursor[a] = cursor[live];
                at[a] = at[live];
            }
        }
    }
    // On from the first object not taken up.
    *next = front < back ? ring[front % kRing] : scanned;
    // Each object's records in the order its lane met them: chain order.
    auto& count = buffers.count;
    count.assign(taken.size() + 1, 0);
    for (const auto& step : steps) ++count[step.first + 1];
    for (std::size_t k = 1; k < count.size(); ++k) count[k] += count[k - 1];
    const std::size_t base = out.size();
    out.resize(base + steps.size());
    if (objects) {
        // Most chains hold a record or two: each record's object goes with it.
        objects->resize(base + steps.size());
        VrObject** o = objects->data() + base;
        VrRecord** to = out.data() + base;
        for (const auto& [k, r] : steps) {
            const std::uint32_t at = count[k]++;
            to[at] = r;
            o[at] = taken[k];
        }
        return;
    }
    for (const auto& [k, r] : steps) out[base + count[k]++] = r;
}

constexpr std::size_t kGatherBatch = 4096;

}  // namespace

bool vrListIsLong() { return Table().objects.size() >= 64; }

const VrScratchVector<VrObject*>& vrListedObjects() { return Table().objects; }

void vrGatherChainsOf(const std::vector<VrObject*>& objects, std::uint16_t mask, VrGatheredRecords& records,
                      VrGatheredObjects& owners) {
    records.clear();
    owners.clear();
    VrObjectTable t;
    t.objects.assign(objects.begin(), objects.end());
    t.masks.assign(objects.size(), 0x7fff);
    VrGatherBuffers buffers;
    for (int type = 0; type < 15; ++type) {
        if (!(mask & vrTypeBit(type))) continue;
        std::size_t next = 0;
        while (next < t.objects.size())
            GatherChains(t, type, &next, std::numeric_limits<std::size_t>::max(), records, &owners, buffers);
    }
}

void vrCollectScan(std::uint16_t mask, std::vector<VrRecord*>& out) {
    out.clear();
    VrBatchedScan scan(mask);
    while (scan.Next()) out.insert(out.end(), scan.records().begin(), scan.records().end());
}

VrBatchedScan::VrBatchedScan(std::uint16_t mask) : mask_(mask & 0x7fff) {}

bool VrBatchedScan::Next() {
    records_.clear();
    objects_.clear();
    while (type_ < 15) {
        if (!(mask_ & vrTypeBit(type_))) {
            ++type_;
            continue;
        }
        VrObjectTable& t = Table();
        if (t.list_epoch != epoch_) {
            // Objects came or went: go on after the last object looked at.
            if (next_ > 0 && last_) {
                const auto it = std::find(t.objects.begin(), t.objects.end(), last_);
                next_ = it == t.objects.end() ? t.objects.size() : static_cast<std::size_t>(it - t.objects.begin()) + 1;
            }
            epoch_ = t.list_epoch;
        }
        if (next_ >= t.objects.size()) {
            ++type_;
            next_ = 0;
            last_ = nullptr;
            continue;
        }
        GatherChains(t, type_, &next_, kGatherBatch, records_, &objects_, buffers_);
        last_ = next_ > 0 ? t.objects[next_ - 1] : nullptr;
        if (!records_.empty()) return true;
    }
    return false;
}

void V_End_scan() {
    VrScanState& sc = Store().scan;
    sc = VrScanState{};
}

// ---- topological references ----

VrRecord* vrTopoRef(VrRecord* j, int position, const char* not_a_junction) {
    switch (vrType(j)) {
        case VR_BLOB: {
            if (position < 0 || position >= j->nlinks) return nullptr;
            VrRecord** slot = vrBlobSlot(j, position);
            return slot ? *slot : nullptr;
        }
        case VR_NODE:
            return position == 0 || position == 1 ? j->links[position] : nullptr;
        default:
            Err_Rtn(not_a_junction, kInternal);
    }
}

namespace {

// V_Replace_topo_references through the blob's index: the walk replaces
// old_ref up to the first empty slot. False when the plain walk must do it
// (nothing was changed then).
bool ReplaceIndexed(VrRecord* j, VrBlobLinkIndex& x, VrRecord* old_ref, VrRecord* new_ref) {
    if (!old_ref || old_ref == new_ref) return true;
    const int limit = x.FirstEmpty();
    std::vector<VrRecord**> slots;
    try {
        for (int p = x.First(old_ref); p >= 0 && p < limit; p = x.Next(p)) slots.push_back(x.Slot(p));
    } catch (const std::bad_alloc&) {
        return false;
    }
    std::size_t done = 0;
    try {
        for (int p = x.First(old_ref); p >= 0 && p < limit; p = x.First(old_ref)) {
            x.Set(p, new_ref);
            ++done;
        }
    } catch (const std::bad_alloc&) {
        vrBlobLinksChanged(j);
        for (; done < slots.size(); ++done) *slots[done] = new_ref;
    }
    return true;
}

}  // namespace

VrRecord* vrTopoRefListed(VrRecord* j, int position) {
    return vrTopoRef(j, position, "Error: V_Get_topo_ref(): default case");
}

void V_Set_topo_ref(VrRecord* j, int position, VrRecord* ref) {
    switch (vrType(j)) {
        case VR_BLOB: {
            if (VrBlobLinkIndex* x = HeldIndex(j); x && position >= 0 && position < x->Count()) {
                try {
                    x->Set(position, ref);
                    return;
                } catch (const std::bad_alloc&) {
                    vrBlobLinksChanged(j);
                }
            }
            VrRecord** slot = vrBlobSlot(j, position);
            if (!slot) Err_Rtn("Error: V_Set_topo_ref(): position too high in blob", kInternal);
            *slot = ref;
            return;
        }
        case VR_NODE:
            if (position != 0 && position != 1) Err_Rtn("Error: V_Set_topo_ref(): position too high in node", kInternal);
            j->links[position] = ref;
            return;
        default:
            Err_Rtn("Error: V_Set_topo_ref(): default case", kInternal);
    }
}

void V_Expand_blob_record(VrRecord* blob) {
    auto* c = vrAllocZeroed<VrContinueRecord>();
    if (!c) OutOfMemory(460, "V_Expand_blob_record() - out of memory");
    VrBlobLinkIndex* index = HeldIndex(blob);
    VrStoreState& s = Store();
    VrBlobCursor& cur = s.cursor;
    int block = 0;
    if (blob->cont) {
        // Growing a blob link by link: the tail is where the cursor was left.
        const bool resume = cur.blob == blob && cur.head == blob->cont && cur.cont;
        VrContinueRecord* tail = resume ? cur.cont : blob->cont;
        block = resume ? cur.block : 0;
        for (; tail->next; ++block) {
            tail = tail->next;
            ++s.continue_steps;
        }
        tail->next = c;
        ++block;
    } else {
        blob->cont = c;
    }
    cur = VrBlobCursor{blob, blob->cont, block, c};
    if (index) s.links->Expanded(blob, index, c);
}

void V_Add_topo_ref(VrRecord* blob, VrRecord* ref) {
    if (vrType(blob) != VR_BLOB) Err_Rtn("Error: V_Add_topo_ref(): not a blob record", kInternal);
    const int n = blob->nlinks;
    if (n == INT32_MAX) Err_Rtn("Error: V_Add_topo_ref(): too many links", kInternal);
    if (n == VR_INLINE_LINKS || (n > VR_INLINE_LINKS && (n - VR_INLINE_LINKS) % VR_CONTINUE_LINKS == 0))
        V_Expand_blob_record(blob);
    VrBlobLinkIndex* index = HeldIndex(blob);
    V_Set_topo_ref(blob, n, ref);  // beyond what the index covers
    blob->nlinks = n + 1;
    if (!index) return;
    try {
        if (index->Append(ref)) return;
    } catch (const std::bad_alloc&) {
    }
    vrBlobLinksChanged(blob);
}

int V_Junction_references_record(VrRecord* j, VrRecord* record) {
    switch (vrType(j)) {
        case VR_BLOB:
            if (VrBlobLinkIndex* x = Indexes().Get(j)) return x->First(record) >= 0 ? 1 : 0;
            for (int i = 0; i < j->nlinks; ++i)
                if (V_Get_topo_ref(j, i) == record) return 1;
            return 0;
        case VR_NODE:
            return j->links[0] == record || j->links[1] == record ? 1 : 0;
        default:
            Err_Rtn("Error: V_Junction_references_record(): default case", kInternal);
    }
}

void V_Replace_topo_references(VrRecord* j, VrRecord* old_ref, VrRecord* new_ref) {
    switch (vrType(j)) {
        case VR_BLOB:
            if (VrBlobLinkIndex* x = Indexes().Get(j); x && ReplaceIndexed(j, *x, old_ref, new_ref)) return;
            for (int i = 0;; ++i) {
                VrRecord* r = V_Get_topo_ref(j, i);
                if (!r) break;
                if (r == old_ref) V_Set_topo_ref(j, i, new_ref);
            }
            return;
        case VR_NODE:
            for (int i = 0; i < 2; ++i)
                if (j->links[i] == old_ref) j->links[i] = new_ref;
            return;
        default:
            Err_Rtn("Error: V_Replace_topo_references(): default case", kInternal);
    }
}

void V_Replace_first_topo_reference(VrRecord* j, VrRecord* old_ref, VrRecord* new_ref) {
    switch (vrType(j)) {
        case VR_BLOB:
            if (VrBlobLinkIndex* x = Indexes().Get(j)) {
                // The walk stops at the first empty slot; an empty old_ref is never replaced.
                const int p = old_ref ? x->First(old_ref) : -1;
                if (p >= 0 && p < x->FirstEmpty()) V_Set_topo_ref(j, p, new_ref);
                return;
            }
            for (int i = 0;; ++i) {
                VrRecord* r = V_Get_topo_ref(j, i);
                if (!r) return;
                if (r == old_ref) {
                    V_Set_topo_ref(j, i, new_ref);
                    return;
                }
            }
        case VR_NODE:
            if (j->links[0] == old_ref)
                j->links[0] = new_ref;
            else if (j->links[1] == old_ref)
                j->links[1] = new_ref;
            return;
        default:
            Err_Rtn("Error: V_Replace_topo_references(): default case", kInternal);
    }
}

void V_Remove_topo_references(VrRecord* blob, VrRecord* record) {
    if (vrType(blob) != VR_BLOB) Err_Rtn("Error: V_Remove_topo_references(): not a blob", kInternal);
    if (VrBlobLinkIndex* x = HeldIndex(blob)) {
        if (x->First(record) < 0) return;
        vrBlobLinksChanged(blob);  // every later position moves
    }
    // One pass: the kept references move down over the removed ones, and the
    // slots they leave behind are cleared.
    const int count = blob->nlinks;
    int removed = 0;
    BlobSlots read(blob), write(blob);
    for (int i = 0; i < count; ++i, read.next()) {
        VrRecord** slot = read.get();
        if (!slot) break;  // fewer continue records than the count needs
        if (*slot == record) {
            ++removed;
            continue;
        }
        *write.get() = *slot;
        write.next();
    }
    if (!removed) return;
    for (int i = count - removed; i < count; ++i, write.next())
        if (VrRecord** slot = write.get()) *slot = nullptr;
    const int n = count - removed;
    const int keep = n <= VR_INLINE_LINKS ? 0 : (n - VR_INLINE_LINKS + VR_CONTINUE_LINKS - 1) / VR_CONTINUE_LINKS;
    VrContinueRecord** link = &blob->cont;
    for (int k = 0; k < keep && *link; ++k) link = &(*link)->next;
    VrContinueRecord* c = *link;
    *link = nullptr;
    while (c) {
        VrContinueRecord* next = c->next;
        V_Free(c);
        c = next;
    }
    blob->nlinks = n;
}

void vrRemoveTopoReferencesOf(VrRecord* blob, const std::vector<VrRecord*>& records) {
    if (records.size() < 2 || vrType(blob) != VR_BLOB) {
        for (VrRecord* r : records) V_Remove_topo_references(blob, r);
        return;
    }
    const int count = blob->nlinks;
    std::vector<VrContinueRecord*> blocks;
    std::vector<std::pair<VrRecord*, int>> found;  // (record, times listed), by record
    try {
        for (VrContinueRecord* c = blob->cont; c; c = c->next) blocks.push_back(c);
        if (count < 0 || VR_INLINE_LINKS + VR_CONTINUE_LINKS * static_cast<long>(blocks.size()) < count) {
            // Slots missing: each removal stops where they do.
            for (VrRecord* r : records) V_Remove_topo_references(blob, r);
            return;
        }
        for (VrRecord* r : records) found.emplace_back(r, 0);
        std::sort(found.begin(), found.end(),
                  [](const auto& a, const auto& b) { return std::less<VrRecord*>()(a.first, b.first); });
    } catch (const std::bad_alloc&) {
        for (VrRecord* r : records) V_Remove_topo_references(blob, r);
        return;
    }
    auto entry = [&](VrRecord* r) {
        auto it = std::lower_bound(found.begin(), found.end(), r,
                                   [](const auto& a, VrRecord* b) { return std::less<VrRecord*>()(a.first, b); });
        return it != found.end() && it->first == r ? &*it : nullptr;
    };
    auto slot = [&](int position) {
        if (position < VR_INLINE_LINKS) return &blob->links[position];
        const int p = position - VR_INLINE_LINKS;
        return &blocks[static_cast<std::size_t>(p / VR_CONTINUE_LINKS)]->links[p % VR_CONTINUE_LINKS];
    };
    int at = 0;
    for (int i = 0; i < count; ++i) {
        VrRecord* r = *slot(i);
        if (auto* e = entry(r)) {
            ++e->second;
            continue;
        }
        *slot(at++) = r;
    }
    if (at == count) return;
    vrBlobLinksChanged(blob);
    for (int i = at; i < count; ++i) *slot(i) = nullptr;
    // Each removal that found its record released the continue records the
    // shorter list no longer needed, first to last.
    std::size_t held = blocks.size();
    int n = count;
    for (VrRecord* r : records) {
        auto* e = entry(r);
        if (!e || e->second == 0) continue;
        n -= e->second;
        e->second = 0;  // a record named twice is gone after its first removal
        const std::size_t keep = static_cast<std::size_t>(
            n <= VR_INLINE_LINKS ? 0 : (n - VR_INLINE_LINKS + VR_CONTINUE_LINKS - 1) / VR_CONTINUE_LINKS);
        if (keep >= held) continue;
        (keep == 0 ? blob->cont : blocks[keep - 1]->next) = nullptr;
        for (std::size_t k = keep; k < held; ++k) V_Free(blocks[k]);
        held = keep;
    }
    blob->nlinks = at;
}

int vrCountTopoReferences(VrRecord* j, VrRecord* record) {
    if (record && vrType(j) == VR_BLOB) {
        if (VrBlobLinkIndex* x = Indexes().Get(j)) {
            int n = 0;
            for (int p = x->First(record); p >= 0; p = x->Next(p)) ++n;
            return n;
        }
    }
    int n = 0;
    for (int i = 0; i < j->nlinks; ++i)
        if (V_Get_topo_ref(j, i) == record) ++n;
    return n;
}

int V_Get_basic_line_type(VrRecord* r) {
    switch (vrType(r)) {
        case VR_LINE:
        case VR_BENT_LINE:
        case VR_LINE_DS:
        case VR_BENT_LINE_DS:
            return 1;
        case VR_ARC:
        case VR_CIRCLE:
        case VR_ARC_DS:
        case VR_CIRCLE_DS:
            return 6;
        case VR_CURVE:
        case VR_POLYLINE:
        case VR_CROSSOVER:
        case VR_INTVEC:
            return 9;
        default:
            Err_Rtn("Error: V_Get_basic_line_type(): default case", kInternal);
    }
}

// ---- memory wrappers ----

void* V_Calloc(std::size_t count, std::size_t size) {
    if (size != 0 && count > SIZE_MAX / size) return nullptr;
    return vrCtx().heap.allocate_inline(count * size, true);
}

int V_Free(void* p) {
    VrContext& ctx = vrCtx();
    if (p && p == ctx.store.cursor.cont) ctx.store.cursor = VrBlobCursor{};
    if (VrBlobLinkIndexes* x = ctx.store.links; p && x && !x->Empty()) x->Released(p);
    ctx.heap.release(p);
    return 1;
}

void* vrIndexMalloc(std::size_t size) { return vrCtx().heap.allocate(size, false); }

void* vrMalloc(std::size_t size) { return vrCtx().heap.allocate_inline(size, false); }

void* vrCalloc(std::size_t count, std::size_t size) { return V_Calloc(count, size); }

int vrFree(void* p) { return V_Free(p); }

}  // namespace tw::vr
