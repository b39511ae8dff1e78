#include "entities/kept_draws.h"

#include <algorithm>
#include <new>
#include <type_traits>

#include "entities/draw_context.h"
#include "entities/element.h"
#include "platform/gdi/parallel.h"

namespace tw {

void CKeptDraws::Free::operator()(Entry* entries) const { ::operator delete(entries, std::align_val_t{alignof(Entry)}); }

// The entries are made in pieces on all cores: their pages are new, and
// each first touch waits on the system.
CKeptDraws::CKeptDraws(const std::vector<std::uint32_t>& reached)
    : entries_(static_cast<Entry*>(::operator new(reached.size() * sizeof(Entry), std::align_val_t{alignof(Entry)}))),
      count_(reached.size()) {
    static_assert(std::is_trivially_destructible_v<Entry>);
    constexpr std::size_t kPiece = 16384;
    gdi::ParallelFor(static_cast<int>((count_ + kPiece - 1) / kPiece), [&](int p) {
        const std::size_t end = std::min(count_, (static_cast<std::size_t>(p) + 1) * kPiece);
        for (std::size_t i = static_cast<std::size_t>(p) * kPiece; i < end; ++i)
            new (&entries_[i]) Entry{{nullptr}, {reached[i]}};
    });
}

CKeptDraws::~CKeptDraws() {
    for (std::size_t i = 0; i < count_; ++i) delete entries_[i].kept.load(std::memory_order_relaxed);
}

void CKeptDraws::Draw(CElement& e, std::uint32_t index, CDrawContext& ctx) {
    gdi::Dc& dc = *ctx.m_pDC;
    if (index >= count_) {
        e.Draw(&ctx);
        return;
    }
    Entry& entry = entries_[index];
    // The count first: a band done with it kept what it kept before.
    const std::uint32_t left = entry.left.load(std::memory_order_acquire);
    gdi::Dc::Kept* kept = entry.kept.load(std::memory_order_acquire);
    if (!kept && left == 1) {
        // The one band still to draw it (of one, or of several that kept
        // nothing): nothing to keep or let go, and no count to touch where
        // other threads count entities beside it.
        e.Draw(&ctx);
        return;
    }
    if (!kept || !dc.PutKept(*kept)) {
        // Kept only for the bands still to come.
        const bool keep = !kept && left > 1;
        if (keep) dc.BeginKeep();
        e.Draw(&ctx);
        if (keep)
            if (std::unique_ptr<gdi::Dc::Kept> made = dc.EndKeep()) {
                gdi::Dc::Kept* none = nullptr;
                if (entry.kept.compare_exchange_strong(none, made.get(), std::memory_order_acq_rel)) made.release();
            }
    }
    // The last band to draw it lets what was kept go: every other is done with it.
    if (entry.left.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete entry.kept.exchange(nullptr, std::memory_order_acq_rel);
}

}  // namespace tw
