// Indexes of large blobs' link lists: record to positions.
#include "vectorizer/store/blob_link_index.h"

#include <new>

namespace tw::vr {

// Maps each record to the ascending positions it fills in one blob's link list, so a search by
// record is a hash look-up plus steps along next_. Take builds these chains from the slots, Set
// and Append keep them true as slots and count change, and Expanded follows the growth of the
// continue list. The registry further down holds one index per blob and a map from continue record
// back to blob. Find tests freshness before it hands an index out, and a null result means the
// caller has to search the slots itself.
std::unique_ptr<VrBlobLinkIndex> VrBlobLinkIndex::Take(VrRecord* blob) {
    std::unique_ptr<VrBlobLinkIndex> index(new VrBlobLinkIndex(blob));
    VrBlobLinkIndex& x = *index;
    x.count_ = blob->nlinks;
    x.head_ = blob->cont;
    for (VrContinueRecord* c = blob->cont; c; c = c->next) x.blocks_.push_back(c);
    if (x.count_ < 0 || VR_INLINE_LINKS + VR_CONTINUE_LINKS * static_cast<long>(x.blocks_.size()) < x.count_)
        return nullptr;
    x.next_.assign(static_cast<std::size_t>(x.count_), -1);
    x.first_.reserve(static_cast<std::size_t>(x.count_));
    // Backwards, so each position lands in front of the later ones.
    for (int p = x.count_ - 1; p >= 0; --p) {
        // Empty slots are entered under the null key. A record at positions 2 and 5 is met at 5
        // first; at 2 the insertion fails, next_[2] becomes 5 and the chain then starts at 2.
        auto [it, inserted] = x.first_.try_emplace(*x.Slot(p), p);
        if (!inserted) {
            x.next_[static_cast<std::size_t>(p)] = it->second;
            it->second = p;
        }
    }
    return index;
}

// Compares only type, count and first continue record, so a slot overwritten in place goes
// unnoticed here. It reads the blob, which must therefore still exist.
bool VrBlobLinkIndex::Fresh() const {
    return vrType(blob_) == VR_BLOB && blob_->nlinks == count_ && blob_->cont == head_;
}

int VrBlobLinkIndex::First(const VrRecord* r) const {
    auto it = first_.find(r);
    return it == first_.end() ? -1 : it->second;
}

int VrBlobLinkIndex::FirstEmpty() const {
    const int p = First(nullptr);
    return p < 0 ? count_ : p;
}

// Block and offset are computed, so no list is walked. There is no range test: position must lie
// within the inline slots and the blocks held.
VrRecord** VrBlobLinkIndex::Slot(int position) const {
    if (position < VR_INLINE_LINKS) return &blob_->links[position];
    const int p = position - VR_INLINE_LINKS;
    return &blocks_[static_cast<std::size_t>(p / VR_CONTINUE_LINKS)]->links[p % VR_CONTINUE_LINKS];
}

void VrBlobLinkIndex::Link(int position, const VrRecord* r) {
    auto [it, inserted] = first_.try_emplace(r, position);
    if (inserted)
        next_[static_cast<std::size_t>(position)] = -1;
    else
        Splice(position, it->second);
}

// Puts position into the ascending chain that starts at first.
void VrBlobLinkIndex::Splice(int position, int& first) {
    int& after = next_[static_cast<std::size_t>(position)];
    if (position < first) {
        after = first;
        first = position;
        return;
    }
    // With the chain 2, 5, 9 and position 7, q stops at 5; next_[7] becomes 9 and next_[5] becomes
    // 7.
    int q = first;
    while (next_[static_cast<std::size_t>(q)] >= 0 && next_[static_cast<std::size_t>(q)] < position)
        q = next_[static_cast<std::size_t>(q)];
    after = next_[static_cast<std::size_t>(q)];
    next_[static_cast<std::size_t>(q)] = position;
}

// Position must be in r's chain, since neither the look-up nor the walk tests for a miss. Removing
// the last position erases the key, so First answers -1 again.
void VrBlobLinkIndex::Unlink(int position, const VrRecord* r) {
    auto it = first_.find(r);
    const int after = next_[static_cast<std::size_t>(position)];
    if (it->second == position) {
        if (after < 0)
            first_.erase(it);
        else
            it->second = after;
        return;
    }
    int q = it->second;
    while (next_[static_cast<std::size_t>(q)] != position) q = next_[static_cast<std::size_t>(q)];
    next_[static_cast<std::size_t>(q)] = after;
}

void VrBlobLinkIndex::Set(int position, VrRecord* r) {
    // The slot keeps its old record until the chains are done, because Unlink finds the chain to
    // shorten by that value.
    VrRecord** slot = Slot(position);
    if (*slot == r) return;
    // The one insertion that may fail comes first, so a failure leaves the
    // index as it was (the caller then drops it).
    auto [it, inserted] = first_.try_emplace(r, position);
    Unlink(position, *slot);  // another record's chain: it stays valid
    if (inserted)
        next_[static_cast<std::size_t>(position)] = -1;
    else
        Splice(position, it->second);
    *slot = r;
}

bool VrBlobLinkIndex::Append(VrRecord* r) {
    const int p = count_;
    if (VR_INLINE_LINKS + VR_CONTINUE_LINKS * static_cast<long>(blocks_.size()) <= p) return false;
    next_.push_back(-1);
    Link(p, r);
    ++count_;
    return true;
}

void VrBlobLinkIndex::Expanded(VrContinueRecord* c) {
    blocks_.push_back(c);
    // A blob that had no continue record gets its first one here; with head_ left null, Fresh
    // would reject the index.
    if (!head_) head_ = c;
}

VrBlobLinkIndex* VrBlobLinkIndexes::Find(const VrRecord* blob) {
    if (by_blob_.empty()) return nullptr;
    auto it = by_blob_.find(blob);
    if (it == by_blob_.end()) return nullptr;
    if (it->second->Fresh()) return it->second.get();
    Drop(blob);
    return nullptr;
}

VrBlobLinkIndex* VrBlobLinkIndexes::Get(VrRecord* blob) {
    if (VrBlobLinkIndex* x = Find(blob)) return x;
    if (vrType(blob) != VR_BLOB || blob->nlinks < kLarge) return nullptr;
    try {
        std::unique_ptr<VrBlobLinkIndex> x = VrBlobLinkIndex::Take(blob);
        if (!x) return nullptr;
        VrBlobLinkIndex* raw = x.get();
        by_blob_.emplace(blob, std::move(x));
        try {
            for (VrContinueRecord* c : raw->Blocks()) block_owner_.emplace(c, blob);
        } catch (const std::bad_alloc&) {
            Drop(blob);
            return nullptr;
        }
        return raw;
    } catch (const std::bad_alloc&) {
        return nullptr;  // the plain walk answers
    }
}

// Blob serves only as a key and is not read, so the address of a record being released will do.
void VrBlobLinkIndexes::Drop(const VrRecord* blob) {
    if (by_blob_.empty()) return;
    auto it = by_blob_.find(blob);
    if (it == by_blob_.end()) return;
    for (VrContinueRecord* c : it->second->Blocks()) {
        auto owner = block_owner_.find(c);
        if (owner != block_owner_.end() && owner->second == blob) block_owner_.erase(owner);
    }
    by_blob_.erase(it);
}

void VrBlobLinkIndexes::DropAll() {
    by_blob_.clear();
    block_owner_.clear();
}

void VrBlobLinkIndexes::Released(const void* p) {
    if (by_blob_.empty()) return;
    if (auto it = block_owner_.find(p); it != block_owner_.end()) {
        Drop(it->second);
        return;
    }
    Drop(static_cast<const VrRecord*>(p));
}

void VrBlobLinkIndexes::Expanded(VrRecord* blob, VrBlobLinkIndex* x, VrContinueRecord* c) {
    try {
        block_owner_.emplace(c, blob);
        x->Expanded(c);
    } catch (const std::bad_alloc&) {
        // This destroys x, so the caller must not use it after the call without looking it up
        // again.
        Drop(blob);
    }
}

}  // namespace tw::vr
