// Helpers the store shares with the checks, the fold and the database handle.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "vectorizer/store/context.h"
#include "vectorizer/store/records.h"
#include "vectorizer/store/store.h"

namespace tw::vr {

// The slot of a blob's link at position, null when no continue record holds it.
VrRecord** vrBlobSlot(VrRecord* blob, int position);

// A blob's link slots from position 0 upwards, one continue record step at a
// time; get() is null past the last continue record.
class BlobSlots {
public:
    explicit BlobSlots(VrRecord* blob);
    VrRecord** get() const;
    void next();

private:
    VrRecord* blob_;
    int position_ = 0;
    VrContinueRecord* cont_ = nullptr;
    int offset_ = 0;
};

int vrContinueCount(const VrRecord* blob);

// As V_Remove_topo_references(blob, r) for each record in turn, in one pass
// over the list: the list and the order in which continue records are
// released come out the same.
void vrRemoveTopoReferencesOf(VrRecord* blob, const std::vector<VrRecord*>& records);
// How many of a junction's positions below its count read as record.
int vrCountTopoReferences(VrRecord* junction, VrRecord* record);

// Code that writes a blob's link slots itself, not through the store, reports
// it here so the store's index of the blob's links is dropped. Dropping all
// of them is always safe; passes do so at their end.
void vrBlobLinksChanged(const VrRecord* blob);
void vrDropBlobIndexes();
// The reference at position of a blob or node, null beyond its links; any
// other record is the internal error `not_a_junction` (code 58, fatal). The
// store and the checks each name themselves in that message.
VrRecord* vrTopoRef(VrRecord* junction, int position, const char* not_a_junction);

// Removes owner from the owner slots of every record of the current object
// list (closing the gaps, clearing the ownership state of a record left
// without owner and polyline), without disturbing a running scan.
void vrPurgeOwner(VrRecord* owner);

// For a stretch of work that takes owners away but gives none and creates no
// record: from the second purge on, vrPurgeOwner finds the records naming
// an owner in a table taken once over the current list instead of walking
// the list per owner. Records freed meanwhile are passed over. Scopes do not
// nest; an inner one is inert.
class VrOwnerScope {
public:
    VrOwnerScope();
    ~VrOwnerScope();
    VrOwnerScope(const VrOwnerScope&) = delete;
    VrOwnerScope& operator=(const VrOwnerScope&) = delete;

private:
    VrOwnerTable* table_ = nullptr;
};

// Tells an owner table that record is being freed (or that records are being
// created, with null); for the store's release and creation.
void vrOwnerTableNote(VrRecord* record);

// One step of a typed scan over the list that anchor heads, with the store's rules.
VrRecord* vrScanNext(VrObject& anchor, VrScanState& scan);
// The records a scan of mask (no skipping, types 0 to 14) would return now,
// in its order, for a walk that changes no chain while it runs.
void vrCollectScan(std::uint16_t mask, std::vector<VrRecord*>& out);

// A gathered batch is written in full right after its resize. From malloc,
// not the heap's scratch segments: the records made between two scans took
// the segments a batch gave back, so each scan's batches faulted in fresh
// memory (about 2 MiB more at the peak of a speckled sheet).
template <class T>
using VrUnsetAllocator = VrUnset<std::allocator<T>>;
using VrGatheredRecords = std::vector<VrRecord*, VrUnsetAllocator<VrRecord*>>;
using VrGatheredObjects = std::vector<VrObject*, VrUnsetAllocator<VrObject*>>;

struct VrGatherBuffers {
    std::vector<std::pair<std::uint32_t, VrRecord*>> steps;
    std::vector<VrObject*> taken;
    std::vector<std::uint32_t> count;
};

// The records a scan of mask (no skipping, types 0 to 14) returns, gathered
// a few thousand at a time with their objects, far faster than the scan
// walks a long list. For a walk that changes no chain ahead of the record at
// hand: it may free or retype that record, and what it links must go to a
// chain the scan does not walk or to the head of one it has passed (of an
// earlier type, or of the record's own object and type). Run the work on
// each record after vrScanAt.
class VrBatchedScan {
public:
    explicit VrBatchedScan(std::uint16_t mask);
    // The next batch; false, with empty lists, once the scan is over.
    bool Next();
    const VrGatheredRecords& records() const { return records_; }
    const VrGatheredObjects& objects() const { return objects_; }

private:
    std::uint16_t mask_;
    int type_ = 0;
    std::size_t next_ = 0;  // slot of the object table to go on from
    std::uint64_t epoch_ = 0;
    const VrObject* last_ = nullptr;  // the last object looked at
    VrGatheredRecords records_;
    VrGatheredObjects objects_;
    VrGatherBuffers buffers_;
};

// Runs fn on every record a scan of mask returns, as a loop over the typed
// scan does, from a VrBatchedScan (so fn must keep to its rule), with the
// store set by vrScanAt for each record. Records, and the first links of
// junctions, are fetched far enough ahead to keep several in flight.
template <class F>
void vrForEachGathered(std::uint16_t mask, F&& fn);

// For a walk of a collected scan: until the next V_Begin_scan or V_End_scan
// the store acts as if a scan had just returned record from object's chain
// (the scan object, and a record that leaves its chain), but V_Next_record
// returns null.
// Inline: gathered walks call it for every record.
inline void vrScanAt(VrObject* object, VrRecord* record) {
    VrScanState& sc = vrCtx().store.scan;
    sc = VrScanState{};
    sc.object = object;
    sc.record = record;
}

// What code that edits object lists or chains directly must tell the store:
// an object may have entered, left or been overwritten in the list; chain
// type of object may have gone from empty to holding records.
void vrObjectListChanged();
void vrChainFilled(VrObject* object, int type);
// The same for every type whose bit is set in types, told at once.
void vrChainsFilled(VrObject* object, std::uint16_t types);
// The working copy in copy went back into object (its chains may have filled); no
// object entered or left a list.
void vrObjectOverwritten(VrObject* object, const VrObject* copy);
// Object was put in front of the list that old_head started (null: a new
// list), just after the store was told the list changed: the store keeps
// such a list's objects and their chains for its first table.
void vrLinkedInFront(VrObject* object, const VrRecord* old_head);
// The objects of the list that head starts, in order, from the store's table
// of it when it has a valid one (which it then gives up); false otherwise.
bool vrTakeListedObjects(const VrRecord* head, VrScratchVector<VrObject*>& out);
// Names the object of a working copy, which is in no list, and returns the
// one named before (null for none).
const VrObject* vrSetDetachedObject(const VrObject* object);

// Whether the current list has enough objects for a gathered scan to pay
// for its buffers (a working copy's one object has not).
bool vrListIsLong();
// The current list's objects in its order; valid until an object enters or
// leaves a list or another list is set.
const VrScratchVector<VrObject*>& vrListedObjects();
// The records of the chains of mask of objects (each a listed object, in list
// order, at most once), in the order a scan of mask meets them, with their
// objects; gathered as VrBatchedScan gathers.
void vrGatherChainsOf(const std::vector<VrObject*>& objects, std::uint16_t mask, VrGatheredRecords& records,
                      VrGatheredObjects& owners);

template <class F>
void vrForEachGathered(std::uint16_t mask, F&& fn) {
    if (!vrListIsLong()) {
        // The live scan stands where vrScanAt would put it.
        V_Begin_scan(mask, 0);
        while (VrRecord* r = V_Next_record()) fn(r);
        V_End_scan();
        return;
    }
    VrBatchedScan scan(mask);
    while (scan.Next()) {
        const VrGatheredRecords& records = scan.records();
        const std::size_t n = records.size();
        constexpr std::size_t kRecordAhead = 16, kLinksAhead = 8;
        for (std::size_t i = 0; i < n; ++i) {
            if (i + kRecordAhead < n) {
                const char* r = reinterpret_cast<const char*>(records[i + kRecordAhead]);
                for (int line = 0; line < 4; ++line) __builtin_prefetch(r + 64 * line);
            }
            if (i + kLinksAhead < n) {
                const VrRecord* q = records[i + kLinksAhead];
                if (const int t = vrType(q); t == VR_BLOB || t == VR_NODE) {
                    const int k = t == VR_NODE ? 2 : std::min<int>(std::max<int>(q->nlinks, 0), 4);
                    for (int x = 0; x < k; ++x)
                        if (const VrRecord* l = q->links[x]) {
                            __builtin_prefetch(l);
                            // A link's fields up to its shape span two lines
                            // wherever its block starts.
                            __builtin_prefetch(reinterpret_cast<const char*>(l) + 64);
                        }
                }
            }
            vrScanAt(scan.objects()[i], records[i]);
            fn(records[i]);
        }
    }
    V_End_scan();
}

}  // namespace tw::vr
