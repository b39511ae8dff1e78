#include "entities/kept_draws.h"

#include <algorithm>
#include <cstdlib>
#include <new>
#include <type_traits>

#include "entities/draw_context.h"
#include "entities/element.h"

namespace tw {

void CKeptDraws::Free::operator()(Entry* entries) const { std::free(entries); }

CKeptDraws::CKeptDraws(const std::vector<std::uint32_t>& reached)
    : reached_(reached.data()),
      entries_(static_cast<Entry*>(std::calloc(std::max<std::size_t>(1, reached.size()), sizeof(Entry)))),
      count_(reached.size()) {
    static_assert(std::is_trivially_copyable_v<Entry> && std::is_trivially_default_constructible_v<Entry>);
    if (!entries_) throw std::bad_alloc();
}

CKeptDraws::~CKeptDraws() {
    for (std::size_t i = 0; i < count_; ++i) delete KeptOf(entries_[i], std::memory_order_relaxed);
}

void CKeptDraws::Draw(CElement& e, std::uint32_t index, CDrawContext& ctx) {
    gdi::Dc& dc = *ctx.m_pDC;
    if (index >= count_) {
        e.Draw(&ctx);
        return;
    }
    Entry& entry = entries_[index];
    std::atomic_ref<std::uint32_t> drawn(entry.drawn);
    std::atomic_ref<gdi::Dc::Kept*> keptOf(entry.kept);
    // The count first: a band done with it kept what it kept before.
    const std::uint32_t left = reached_[index] - drawn.load(std::memory_order_acquire);
    gdi::Dc::Kept* kept = keptOf.load(std::memory_order_acquire);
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
                if (keptOf.compare_exchange_strong(none, made.get(), std::memory_order_acq_rel)) made.release();
            }
    }
    // The last band to draw it lets what was kept go: every other is done with it.
    if (drawn.fetch_add(1, std::memory_order_acq_rel) + 1 == reached_[index])
        delete keptOf.exchange(nullptr, std::memory_order_acq_rel);
}

}  // namespace tw
