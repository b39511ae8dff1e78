// The per-conversion context, its heap and the thread's current context.
#include "vectorizer/store/context.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <stdexcept>
#include <utility>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

namespace tw::vr {

namespace {

// Written at start-up, read when a conversion begins.
struct Installed {
    std::mutex mutex;
    VrConfig config;
};

Installed& InstalledConfig() {
    static Installed installed;
    return installed;
}

}  // namespace

void vrInstallConfig(VrConfig config) {
    Installed& i = InstalledConfig();
    std::lock_guard<std::mutex> lock(i.mutex);
    i.config = std::move(config);
}

VrConfig vrInstalledConfig() {
    Installed& i = InstalledConfig();
    std::lock_guard<std::mutex> lock(i.mutex);
    return i.config;
}

VrContext::VrContext() : VrContext(vrInstalledConfig()) {}

constexpr bool kPooled = kVrHeapPools;

VrHeap::~VrHeap() {
    while (large_) {
        Large* b = large_;
        large_ = b->next;
        std::free(b);
    }
    for (const Range& r : ranges_) ::munmap(r.base, r.bytes);
    for (void* b : adopted_) std::free(b);
}

bool VrHeap::adopt(void* block, std::size_t bytes) {
    if (!kPooled || !block) return false;
    try {
        adopted_.push_back(block);
    } catch (const std::bad_alloc&) {
        return false;
    }
    const auto at = reinterpret_cast<std::uintptr_t>(block);
    auto* first = reinterpret_cast<unsigned char*>((at + kSegmentBytes - 1) & ~std::uintptr_t{kSegmentBytes - 1});
    auto* end = reinterpret_cast<unsigned char*>((at + bytes) & ~std::uintptr_t{kSegmentBytes - 1});
    if (end <= first) return true;
    // Only segments already backed are worth having: one never touched costs
    // what fresh memory does, and its header write would back it now. The
    // lowest go out first (a block is filled from its start).
    const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    std::vector<unsigned char> resident;
    try {
        resident.resize(static_cast<std::size_t>(end - first) / page);
    } catch (const std::bad_alloc&) {
        resident.clear();
    }
    const bool known = !resident.empty() && ::mincore(first, static_cast<std::size_t>(end - first), resident.data()) == 0;
    for (unsigned char* p = end; p > first;) {
        p -= kSegmentBytes;
        if (known && !(resident[static_cast<std::size_t>(p - first) / page] & 1)) continue;
        auto* s = reinterpret_cast<Segment*>(p);
        s->next_free = free_segments_;
        s->packed_live = 0;
        free_segments_ = s;
    }
    return true;
}

void* VrHeap::allocate_large(std::size_t size, bool zero) {
    if (size > SIZE_MAX - sizeof(Large)) return nullptr;
    Large* b = static_cast<Large*>(zero ? std::calloc(1, sizeof(Large) + size) : std::malloc(sizeof(Large) + size));
    if (!b) return nullptr;
    b->prev = nullptr;
    b->next = large_;
    b->tag.size_class = kClasses;
    if (large_) large_->prev = b;
    large_ = b;
    ++live_;
    return b + 1;
}

// Maps the next range of address space, aligned to a huge page; only the
// pages touched are ever backed. The first range keeps its first huge page
// to plain pages for the small runs (a test's picture touches a few
// segments; a huge page would clear 2 MiB for them), the rest is advised for
// huge pages.
bool VrHeap::map_range() {
    std::size_t bytes = ranges_.empty() ? kFirstRange : ranges_.back().bytes * 2;
    for (;; bytes /= 2) {
        if (bytes < 2 * kHugePage) return false;
        void* m = ::mmap(nullptr, bytes + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE,
                         -1, 0);
        if (m == MAP_FAILED) continue;
        auto* raw = static_cast<unsigned char*>(m);
        auto* base = reinterpret_cast<unsigned char*>((reinterpret_cast<std::uintptr_t>(raw) + kHugePage - 1) &
                                                      ~std::uintptr_t{kHugePage - 1});
        if (base > raw) ::munmap(raw, static_cast<std::size_t>(base - raw));
        if (base + bytes < raw + bytes + kHugePage)
            ::munmap(base + bytes, static_cast<std::size_t>(raw + bytes + kHugePage - (base + bytes)));
        try {
            ranges_.push_back({base, bytes});
        } catch (const std::bad_alloc&) {
            ::munmap(base, bytes);
            return false;
        }
        const std::size_t plain = ranges_.size() == 1 ? kHugePage : 0;
        ::madvise(base + plain, bytes - plain, MADV_HUGEPAGE);  // advice only
        next_ = base;
        limit_ = base + bytes;
        return true;
    }
}

VrHeap::Segment* VrHeap::take_segment(bool* fresh) {
    if (Segment* s = free_segments_) {
        free_segments_ = s->next_free;
        s->next_free = nullptr;
        s->packed_live = 0;
        if (fresh) *fresh = false;
        return s;
    }
    // Past the small run, the plain pages of the first range are left alone.
    if (segments_made_ == kSmallRunSegments && ranges_.size() == 1 && next_ < limit_)
        next_ = static_cast<unsigned char*>(ranges_.front().base) + kHugePage;
    if (next_ == limit_ && !map_range()) return nullptr;
    auto* s = reinterpret_cast<Segment*>(next_);
    next_ += kSegmentBytes;
    s->next_free = nullptr;
    s->packed_live = 0;
    ++segments_made_;
    if (fresh) *fresh = true;
    return s;
}

VrHeap::Tag* VrHeap::new_slot(std::size_t size_class, bool& fresh) {
    fresh = false;
    const std::size_t bytes = sizeof(Tag) + (size_class + 1) * kGrain;
    if (carve_left_ < bytes) {
        // A free slot of a larger class, split, before fresh memory: the
        // first touch of a page costs more than anything here. Only beyond
        // the class's reserve.
        for (std::size_t k = size_class + 2; k < kClasses; ++k) {
            FreeSlot* f = free_[k];
            if (!f || free_count_[k] * (sizeof(Tag) + (k + 1) * kGrain) <= kSplitReserve) continue;
            free_[k] = f->next;
            --free_count_[k];
            Tag* t = reinterpret_cast<Tag*>(f) - 1;
            t->size_class = size_class;
            // The rest, (k - size_class) grains with its own tag.
            auto* rest = reinterpret_cast<Tag*>(reinterpret_cast<unsigned char*>(t) + bytes);
            const std::size_t rest_class = k - size_class - 2;
            rest->size_class = rest_class;
            auto* slot = reinterpret_cast<FreeSlot*>(rest + 1);
            slot->next = free_[rest_class];
            free_[rest_class] = slot;
            ++free_count_[rest_class];
            return t;  // not fresh
        }
        bool fresh_segment = false;
        Segment* s = take_segment(&fresh_segment);
        if (!s) return nullptr;
        // What is left of the previous segment goes to the free lists.
        while (carve_left_ >= sizeof(Tag) + kGrain) {
            const std::size_t k = std::min(kClasses, (carve_left_ - sizeof(Tag)) / kGrain) - 1;
            auto* slot = reinterpret_cast<FreeSlot*>(carve_ + sizeof(Tag));
            reinterpret_cast<Tag*>(carve_)->size_class = k;
            slot->next = free_[k];
            free_[k] = slot;
            ++free_count_[k];
            const std::size_t used = sizeof(Tag) + (k + 1) * kGrain;
            carve_ += used;
            carve_left_ -= used;
        }
        carve_ = reinterpret_cast<unsigned char*>(s) + sizeof(Segment);
        carve_left_ = kSegmentBytes - sizeof(Segment);
        carve_fresh_ = fresh_segment;
    }
    Tag* t = reinterpret_cast<Tag*>(carve_);
    t->size_class = size_class;
    fresh = carve_fresh_;
    carve_ += bytes;
    carve_left_ -= bytes;
    return t;
}

void* VrHeap::allocate(std::size_t size, bool zero) {
    if (!admit()) return nullptr;
    if (!kPooled || size > kSmallMax) return allocate_large(size, zero);
    const std::size_t k = size == 0 ? 0 : (size - 1) / kGrain;
    void* p;
    if (FreeSlot* f = free_[k]) {
        free_[k] = f->next;
        --free_count_[k];
        // The next block of this class is most likely written soon.
        if (f->next) __builtin_prefetch(f->next, 1);
        p = f;
        if (zero) std::memset(p, 0, size);
    } else {
        bool fresh;
        Tag* t = new_slot(k, fresh);
        if (!t) return nullptr;
        p = t + 1;
        if (zero && !fresh) std::memset(p, 0, size);
    }
    ++live_;
    return p;
}

void VrHeap::release(void* p) {
    if (!p) return;
    Tag* t = static_cast<Tag*>(p) - 1;
    --live_;
    if (t->size_class < kClasses) {
        auto* f = static_cast<FreeSlot*>(p);
        f->next = free_[t->size_class];
        free_[t->size_class] = f;
        ++free_count_[t->size_class];
        return;
    }
    Large* b = reinterpret_cast<Large*>(reinterpret_cast<unsigned char*>(t) - offsetof(Large, tag));
    if (b->prev)
        b->prev->next = b->next;
    else
        large_ = b->next;
    if (b->next) b->next->prev = b->prev;
    std::free(b);
}

void* VrHeap::allocate_packed(std::size_t size, int stream) {
    if (size > kSmallMax) return nullptr;
    if (!kPooled) return allocate(size, false);
    if (!admit()) return nullptr;
    size = size == 0 ? 8 : (size + 7) / 8 * 8;
    if (pack_left_[stream] < size) {
        Segment* s = take_segment();
        if (!s) return nullptr;
        // The segment left behind goes back once its last block is released.
        Segment* old = std::exchange(packing_[stream], s);
        if (old && old->packed_live == 0) {
            old->next_free = free_segments_;
            free_segments_ = old;
        }
        pack_[stream] = reinterpret_cast<unsigned char*>(s) + sizeof(Segment);
        pack_left_[stream] = kSegmentBytes - sizeof(Segment);
    }
    void* p = pack_[stream];
    pack_[stream] += size;
    pack_left_[stream] -= size;
    ++packing_[stream]->packed_live;
    ++live_;
    return p;
}

void VrHeap::release_packed(void* p) {
    if (!kPooled) return release(p);
    if (!p) return;
    auto* s = reinterpret_cast<Segment*>(reinterpret_cast<std::uintptr_t>(p) & ~(kSegmentBytes - 1));
    --live_;
    if (--s->packed_live != 0) return;
    for (int k = 0; k < kPackStreams; ++k)
        if (s == packing_[k]) {
            pack_[k] = reinterpret_cast<unsigned char*>(s) + sizeof(Segment);
            pack_left_[k] = kSegmentBytes - sizeof(Segment);
            return;
        }
    s->next_free = free_segments_;
    free_segments_ = s;
}

VrContext::VrContext(VrConfig config) : config_(std::move(config)) {
    store.anchor.flags = static_cast<std::uint16_t>(VR_OBJECT << 12);
    debug.anchor.flags = static_cast<std::uint16_t>(VR_OBJECT << 12);
    if (!config_.clock) {
        config_.clock = [] {
            std::time_t now = std::time(nullptr);
            std::tm tm{};
            localtime_r(&now, &tm);
            return tm;
        };
    }
    if (!config_.error_stream) {
        config_.error_stream = [](std::string_view s) {
            std::fwrite(s.data(), 1, s.size(), stderr);
            std::fflush(stderr);
        };
    }
    if (!config_.debug_sink) {
        config_.debug_sink = [](std::string_view s) { std::fwrite(s.data(), 1, s.size(), stdout); };
    }
}

std::size_t VrContext::NextStateId() {
    static std::atomic<std::size_t> next{0};
    return next.fetch_add(1);
}

VrContext::~VrContext() {
    // Module states may refer to heap blocks: drop them before the heap goes.
    states_.clear();
}

namespace context_detail {
constinit thread_local VrContext* current = nullptr;
void NoContext() { throw std::logic_error("vectorizer: no current context"); }
}  // namespace context_detail

VrContextScope::VrContextScope(VrContext& ctx) : previous_(context_detail::current) { context_detail::current = &ctx; }

VrContextScope::~VrContextScope() { context_detail::current = previous_; }

}  // namespace tw::vr
