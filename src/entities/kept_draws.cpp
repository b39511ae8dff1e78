#include "entities/kept_draws.h"

#include "entities/draw_context.h"
#include "entities/element.h"
#include "platform/gdi/parallel.h"

namespace tw {

CKeptDraws::CKeptDraws(const std::vector<std::vector<std::uint32_t>>& bandItems, std::size_t entities)
    : entries_(std::make_unique<Entry[]>(entities)), count_(entities) {
    gdi::ParallelFor(static_cast<int>(bandItems.size()), [&](int band) {
        for (std::uint32_t i : bandItems[static_cast<std::size_t>(band)])
            if (i < count_) entries_[i].left.fetch_add(1, std::memory_order_relaxed);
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
    gdi::Dc::Kept* kept = entry.kept.load(std::memory_order_acquire);
    if (!kept || !dc.PutKept(*kept)) {
        // Kept only for the bands still to come.
        const bool keep = !kept && entry.left.load(std::memory_order_relaxed) > 1;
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
