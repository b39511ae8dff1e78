// The bands of a sheet drawn side by side meet the same entities: an
// entity reaching several bands is drawn by the first band to get to it,
// and what its draws did is put again by the others (where the device can
// keep it: gdi::Dc::EndKeep), without flattening and looking up its shapes
// once more.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/gdi/dc.h"

namespace tw {

class CElement;
struct CDrawContext;

class CKeptDraws {
public:
    // reached: for each entity of the list, how many bands list it
    // (CElemList::SortMonoBands); it must outlive this.
    explicit CKeptDraws(const std::vector<std::uint32_t>& reached);
    ~CKeptDraws();
    CKeptDraws(const CKeptDraws&) = delete;
    CKeptDraws& operator=(const CKeptDraws&) = delete;

    // Draws e, entity index of the list, on ctx's device, once for each
    // band that lists it.
    void Draw(CElement& e, std::uint32_t index, CDrawContext& ctx);
    // Asks for what Draw will read of entity index, in three steps a few
    // entities apart, each reading what the one before asked for: its entry,
    // what it kept, and where a put of that on rows from top on starts.
    void Prefetch(std::uint32_t index) const {
        if (index < count_) {
            __builtin_prefetch(&entries_[index]);
            __builtin_prefetch(&reached_[index]);
        }
    }
    void PrefetchKept(std::uint32_t index) const {
        if (index < count_)
            if (const gdi::Dc::Kept* kept = KeptOf(entries_[index], std::memory_order_relaxed)) __builtin_prefetch(kept);
    }
    void PrefetchPut(std::uint32_t index, int top) const {
        if (index < count_)
            if (const gdi::Dc::Kept* kept = KeptOf(entries_[index], std::memory_order_relaxed)) kept->Prefetch(top);
    }

private:
    // Zeros to begin with: the entries of a large drawing are had from the
    // system as new pages, already zeros, rather than written one by one
    // before the first band. Read and written through atomic_ref.
    struct Entry {
        gdi::Dc::Kept* kept;
        std::uint32_t drawn;  // bands that drew it (or put what it kept)
    };
    static gdi::Dc::Kept* KeptOf(Entry& entry, std::memory_order order) {
        return std::atomic_ref<gdi::Dc::Kept*>(entry.kept).load(order);
    }
    struct Free {
        void operator()(Entry* entries) const;
    };
    const std::uint32_t* reached_;
    std::unique_ptr<Entry[], Free> entries_;
    std::size_t count_;
};

}  // namespace tw
