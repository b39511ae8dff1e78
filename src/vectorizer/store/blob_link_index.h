// Where each record sits in a large blob's link list, so that the store's
// searches of a junction (does it list r, its first slot holding r, every slot
// holding r) need not walk tens of thousands of slots per call.
#pragma once

#include <cstddef>
#include <memory>
#include <unordered_map>
#include <vector>

#include "vectorizer/store/records.h"

namespace tw::vr {

// The positions of a blob's links below its count, one chain of ascending
// positions per record (the empty slots too, under null). Valid while the
// blob keeps the count, first continue record and continue records it was
// taken with, and every change of a slot below the count goes through Set.
class VrBlobLinkIndex {
public:
    // Null when the continue records fall short of the count.
    static std::unique_ptr<VrBlobLinkIndex> Take(VrRecord* blob);

    bool Fresh() const;
    int Count() const { return count_; }
    // The first position holding r, -1 when none does.
    int First(const VrRecord* r) const;
    int Next(int position) const { return next_[static_cast<std::size_t>(position)]; }
    // The first empty slot, the count when there is none.
    int FirstEmpty() const;
    VrRecord** Slot(int position) const;
    // Writes r at position (below the count) and follows it.
    void Set(int position, VrRecord* r);
    // The store appended r at the count, in a slot the index covers.
    bool Append(VrRecord* r);
    // The store hung c at the end of the continue list.
    void Expanded(VrContinueRecord* c);
    const std::vector<VrContinueRecord*>& Blocks() const { return blocks_; }

private:
    explicit VrBlobLinkIndex(VrRecord* blob) : blob_(blob) {}
    void Link(int position, const VrRecord* r);
    void Unlink(int position, const VrRecord* r);
    void Splice(int position, int& first);

    VrRecord* blob_;
    int count_ = 0;
    const VrContinueRecord* head_ = nullptr;
    std::vector<VrContinueRecord*> blocks_;
    std::vector<int> next_;  // per position: the next one holding the same record, -1
    std::unordered_map<const VrRecord*, int> first_;
};

// The indexes of the context's large blobs. A blob's index is taken on its
// first search once it has kLarge links, followed through the store's own
// changes of its links and dropped on any other: its release or the release
// of one of its continue records, a change of its count or first continue
// record behind the store's back (found on the next use), and whatever code
// that writes slots itself reports through vrBlobLinksChanged.
class VrBlobLinkIndexes {
public:
    static constexpr int kLarge = 64;

    // The blob's index when one is held and still valid (a stale one is dropped).
    VrBlobLinkIndex* Find(const VrRecord* blob);
    // The same, taking one for a blob of kLarge links or more.
    VrBlobLinkIndex* Get(VrRecord* blob);
    void Drop(const VrRecord* blob);
    void DropAll();
    // p is being released: a blob or one of an indexed blob's continue records.
    void Released(const void* p);
    // The store hung c at the end of the blob's continue list; x is its index.
    void Expanded(VrRecord* blob, VrBlobLinkIndex* x, VrContinueRecord* c);
    bool Empty() const { return by_blob_.empty(); }

private:
    std::unordered_map<const VrRecord*, std::unique_ptr<VrBlobLinkIndex>> by_blob_;
    std::unordered_map<const void*, const VrRecord*> block_owner_;
};

}  // namespace tw::vr
