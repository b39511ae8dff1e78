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

bool VrHeap::adopt(void* block, std::size_t bytes, std::size_t in_use) {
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
    try {
        spans_.reserve(spans_.size() + 1);
        adopted_spans_.push_back({first, static_cast<std::size_t>(end - first)});
        spans_.push_back({first, static_cast<std::size_t>(end - first)});
    } catch (const std::bad_alloc&) {
        return true;  // its segments stay unused
    }
    give_backed(static_cast<unsigned char*>(block) + in_use, end);
    return true;
}

void VrHeap::lend(void* from, std::size_t bytes) {
    if (!kPooled || !from) return;
    auto* p = static_cast<unsigned char*>(from);
    for (const Range& r : adopted_spans_)
        if (p + bytes > r.base && p < r.base + r.bytes) give_backed(std::max(p, r.base), std::min(p + bytes, r.base + r.bytes));
}

// The whole segments in [from, end).
void VrHeap::give_backed(unsigned char* from, unsigned char* end) {
    const auto at = reinterpret_cast<std::uintptr_t>(from);
    auto* first = reinterpret_cast<unsigned char*>((at + kSegmentBytes - 1) & ~std::uintptr_t{kSegmentBytes - 1});
    end = reinterpret_cast<unsigned char*>(reinterpret_cast<std::uintptr_t>(end) & ~std::uintptr_t{kSegmentBytes - 1});
    if (end <= first) return;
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
        s->size_class = kPackedSegment;
        free_segments_ = s;
    }
}

void* VrHeap::allocate_large(std::size_t size, bool zero) {
    if (size > SIZE_MAX - sizeof(Large)) return nullptr;
    Large* b = static_cast<Large*>(zero ? std::calloc(1, sizeof(Large) + size) : std::malloc(sizeof(Large) + size));
    if (!b) return nullptr;
    b->prev = nullptr;
    b->next = large_;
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
bool VrHeap::map_range(std::size_t at_least) {
    std::size_t bytes = ranges_.empty() ? kFirstRange : ranges_.back().bytes * 2;
    if (at_least > SIZE_MAX / 4) return false;
    at_least = (at_least + kHugePage - 1) / kHugePage * kHugePage;
    for (;; bytes /= 2) {
        bytes = std::max(bytes, at_least);
        if (bytes < 2 * kHugePage) return false;
        void* m = ::mmap(nullptr, bytes + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE,
                         -1, 0);
        if (m == MAP_FAILED) {
            if (bytes == at_least) return false;
            continue;
        }
        auto* raw = static_cast<unsigned char*>(m);
        auto* base = reinterpret_cast<unsigned char*>((reinterpret_cast<std::uintptr_t>(raw) + kHugePage - 1) &
                                                      ~std::uintptr_t{kHugePage - 1});
        if (base > raw) ::munmap(raw, static_cast<std::size_t>(base - raw));
        if (base + bytes < raw + bytes + kHugePage)
            ::munmap(base + bytes, static_cast<std::size_t>(raw + bytes + kHugePage - (base + bytes)));
        try {
            spans_.reserve(spans_.size() + 1);
            ranges_.push_back({base, bytes});
            spans_.push_back({base, bytes});
        } catch (const std::bad_alloc&) {
            if (!ranges_.empty() && ranges_.back().base == base) ranges_.pop_back();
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
        s->size_class = kPackedSegment;
        if (fresh) *fresh = false;
        return s;
    }
    skip_small_run();
    if (next_ == limit_ && !map_range()) return nullptr;
    auto* s = reinterpret_cast<Segment*>(next_);
    next_ += kSegmentBytes;
    s->next_free = nullptr;
    s->packed_live = 0;
    s->size_class = kPackedSegment;
    ++segments_made_;
    if (fresh) *fresh = true;
    return s;
}

// Past the small run, the plain pages of the first range are left alone.
void VrHeap::skip_small_run() {
    if (segments_made_ >= kSmallRunSegments && ranges_.size() == 1 && next_ < ranges_.front().base + kHugePage)
        next_ = ranges_.front().base + kHugePage;
}

void* VrHeap::allocate_scratch(std::size_t bytes) {
    if (!kPooled || bytes < kScratchMin) return std::malloc(bytes ? bytes : 1);
    if (bytes > SIZE_MAX / 4) return nullptr;
    const std::size_t need = (bytes + kSegmentBytes - 1) / kSegmentBytes * kSegmentBytes;
    if (need == kSegmentBytes && free_segments_) return take_segment();  // warm
    skip_small_run();
    // The rest of a range too short for it stays unused.
    if (static_cast<std::size_t>(limit_ - next_) < need && !map_range(need)) return nullptr;
    void* p = next_;
    next_ += need;
    segments_made_ += need / kSegmentBytes;
    return p;
}

void VrHeap::release_scratch(void* p, std::size_t bytes) {
    if (!p) return;
    if (!kPooled || bytes < kScratchMin) {
        std::free(p);
        return;
    }
    // The lowest segment goes out first.
    auto* base = static_cast<unsigned char*>(p);
    for (std::size_t at = (bytes + kSegmentBytes - 1) / kSegmentBytes * kSegmentBytes; at > 0;) {
        at -= kSegmentBytes;
        auto* s = reinterpret_cast<Segment*>(base + at);
        s->next_free = free_segments_;
        s->packed_live = 0;
        s->size_class = kPackedSegment;
        free_segments_ = s;
    }
}

void* VrHeap::new_slot(std::size_t size_class, bool& fresh) {
    fresh = false;
    const std::size_t bytes = (size_class + 1) * kGrain;
    Carve& c = carve_[size_class];
    if (c.left < bytes) {
        // A free slot of a larger class, lent whole, before fresh memory:
        // the first touch of a page costs more than anything here. Only
        // beyond the lender's reserve, and from classes up to twice the size.
        for (std::size_t k = size_class + 1; k < kClasses && k <= 2 * size_class + 1; ++k) {
            FreeSlot* f = free_[k];
            if (!f || free_count_[k] * (k + 1) * kGrain <= kLendReserve) continue;
            free_[k] = f->next;
            --free_count_[k];
            return f;  // not fresh; released, it goes back to its own class
        }
        bool fresh_segment = false;
        Segment* s = take_segment(&fresh_segment);
        if (!s) return nullptr;
        s->size_class = static_cast<std::uint32_t>(size_class);
        // The few bytes left in the class's previous segment stay unused.
        // Slots of whole cache lines start on one (a record's links and end
        // points then share its first line), which costs such a class no slot.
        const std::size_t lead = bytes % kCacheLine == 0 ? kCacheLine : sizeof(Segment);
        c.at = reinterpret_cast<unsigned char*>(s) + lead;
        c.left = kSegmentBytes - lead;
        c.fresh = fresh_segment;
    }
    return cut_slot(size_class, fresh);
}

void* VrHeap::allocate(std::size_t size, bool zero) { return allocate_inline(size, zero); }

void VrHeap::release_large(void* p) {
    --live_;
    Large* b = static_cast<Large*>(p) - 1;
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
