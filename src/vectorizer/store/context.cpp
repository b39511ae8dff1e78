// The per-conversion context, its heap and the thread's current context.
#include "vectorizer/store/context.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <utility>

#include <sys/mman.h>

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

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kPooled = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kPooled = false;
#else
constexpr bool kPooled = true;
#endif
#else
constexpr bool kPooled = true;
#endif

VrHeap::~VrHeap() {
    while (large_) {
        Large* b = large_;
        large_ = b->next;
        std::free(b);
    }
    while (owned_) {
        Segment* s = owned_;
        owned_ = s->next_owned;
        std::free(s);
    }
}

bool VrHeap::admit() {
    ++count_;
    if (fail_countdown_ > 0 && --fail_countdown_ == 0) return false;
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

VrHeap::Segment* VrHeap::take_segment() {
    if (Segment* s = free_segments_) {
        free_segments_ = s->next_free;
        s->next_free = nullptr;
        s->packed_live = 0;
        return s;
    }
    if (region_left_ == 0) {
        // A small run stays small; a large one takes a huge page at a time.
        std::size_t count = segments_made_ < kSmallRunSegments ? 1 : kRegionSegments;
        // A region is aligned to its size so that it is one huge page.
        void* block = std::aligned_alloc(count * kSegmentBytes, count * kSegmentBytes);
        if (!block && count > 1) {
            count = 1;
            block = std::aligned_alloc(kSegmentBytes, kSegmentBytes);
        }
        if (!block) return nullptr;
        if (count > 1) ::madvise(block, count * kSegmentBytes, MADV_HUGEPAGE);  // advice only
        auto* first = static_cast<Segment*>(block);
        first->next_owned = owned_;
        owned_ = first;
        region_ = static_cast<unsigned char*>(block);
        region_left_ = count;
    }
    auto* s = reinterpret_cast<Segment*>(region_);
    if (s != owned_) s->next_owned = nullptr;
    s->next_free = nullptr;
    s->packed_live = 0;
    region_ += kSegmentBytes;
    --region_left_;
    ++segments_made_;
    return s;
}

VrHeap::Tag* VrHeap::new_slot(std::size_t size_class) {
    const std::size_t bytes = sizeof(Tag) + (size_class + 1) * kGrain;
    if (carve_left_ < bytes) {
        // A free slot of a larger class, split, before fresh memory: the
        // first touch of a page costs more than anything here.
        for (std::size_t k = size_class + 2; k < kClasses; ++k) {
            FreeSlot* f = free_[k];
            if (!f) continue;
            free_[k] = f->next;
            Tag* t = reinterpret_cast<Tag*>(f) - 1;
            t->size_class = size_class;
            // The rest, (k - size_class) grains with its own tag.
            auto* rest = reinterpret_cast<Tag*>(reinterpret_cast<unsigned char*>(t) + bytes);
            const std::size_t rest_class = k - size_class - 2;
            rest->size_class = rest_class;
            auto* slot = reinterpret_cast<FreeSlot*>(rest + 1);
            slot->next = free_[rest_class];
            free_[rest_class] = slot;
            return t;
        }
        Segment* s = take_segment();
        if (!s) return nullptr;
        // What is left of the previous segment goes to the free lists.
        while (carve_left_ >= sizeof(Tag) + kGrain) {
            const std::size_t k = std::min(kClasses, (carve_left_ - sizeof(Tag)) / kGrain) - 1;
            auto* slot = reinterpret_cast<FreeSlot*>(carve_ + sizeof(Tag));
            reinterpret_cast<Tag*>(carve_)->size_class = k;
            slot->next = free_[k];
            free_[k] = slot;
            const std::size_t used = sizeof(Tag) + (k + 1) * kGrain;
            carve_ += used;
            carve_left_ -= used;
        }
        carve_ = reinterpret_cast<unsigned char*>(s) + sizeof(Segment);
        carve_left_ = kSegmentBytes - sizeof(Segment);
    }
    Tag* t = reinterpret_cast<Tag*>(carve_);
    t->size_class = size_class;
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
        p = f;
    } else {
        Tag* t = new_slot(k);
        if (!t) return nullptr;
        p = t + 1;
    }
    if (zero) std::memset(p, 0, size);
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
