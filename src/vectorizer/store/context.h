// The per-conversion context of the raster-to-vector engine: every piece of
// engine state lives here, reached through the thread's current context.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "vectorizer/store/records.h"
#include "vectorizer/vectorizer.h"

namespace tw::vr {

// Under AddressSanitizer memory is not pooled: every block is its own
// malloc, so a read of a freed one is still caught.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kVrHeapPools = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kVrHeapPools = false;
#else
inline constexpr bool kVrHeapPools = true;
#endif
#else
inline constexpr bool kVrHeapPools = true;
#endif

// Every engine allocation is a block of this heap, so destroying the context
// releases whatever a fatal error left behind. Blocks up to kSmallMax bytes
// are cut from 64 KiB segments the heap holds, each segment given to one
// 16-byte size class, with one free list per class, so a record costs no
// malloc of its own and carries no size tag: its segment's header names the
// class (a tag took 16 bytes of every 192-byte record). When a class's
// segment is used up, a free slot of a somewhat larger class is lent whole
// before a new segment is taken, but each class keeps a reserve: the
// per-object work blocks freed and taken again for every object are not
// handed to the records that outlive them, which would leave the work blocks
// to fresh memory. Larger blocks are kept in an intrusive list. Segments
// come from address ranges the heap maps itself: the first few from plain
// pages, the rest from ranges advised for huge pages, since the first touch
// of fresh memory costs a fault per page and a large run touches hundreds of
// megabytes. Fresh segments are known to be zero, so a zeroed block cut from
// one is not cleared again.
// Packed blocks (the grabber's runs: many, small, all made before the
// conversion proper and freed object by object) are cut from segments of
// their own; a segment whose packed blocks are all released goes back to the
// free segments.
// No result ever depends on where a block lies. Under AddressSanitizer
// every block is its own malloc, so a read of a freed record is still caught.
class VrHeap {
public:
    VrHeap() = default;
    VrHeap(const VrHeap&) = delete;
    VrHeap& operator=(const VrHeap&) = delete;
    ~VrHeap();

    // Null when the allocation fails (or the test hook refuses it).
    void* allocate(std::size_t size, bool zero);
    // The same, inline, for the record makers: a speckled sheet makes a
    // million blocks, most a pop from a free list or a cut from a class's
    // segment, and a constant size clears in a few stores.
    [[gnu::always_inline]] void* allocate_inline(std::size_t size, bool zero) {
        if (!admit()) [[unlikely]]
            return nullptr;
        if (!kVrHeapPools || size > kSmallMax) [[unlikely]]
            return allocate_large(size, zero);
        const std::size_t k = size == 0 ? 0 : (size - 1) / kGrain;
        void* p;
        bool fresh = false;
        if (FreeSlot* f = free_[k]) {
            free_[k] = f->next;
            --free_count_[k];
            // The next block of this class is most likely written soon.
            if (f->next) __builtin_prefetch(f->next, 1);
            p = f;
        } else {
            p = cut_slot(k, fresh);
            if (!p) [[unlikely]]
                return nullptr;
        }
        // One clear for both ways: each call site holds its stores once.
        if (zero && !fresh) ClearSmall(p, size);
        ++live_;
        return p;
    }
    // Null is ignored. Inline, as allocate.
    [[gnu::always_inline]] void release(void* p) {
        if (!p) return;
        if (kVrHeapPools && in_segments(p)) {
            --live_;
            const auto* s = reinterpret_cast<const Segment*>(reinterpret_cast<std::uintptr_t>(p) & ~(kSegmentBytes - 1));
            const std::size_t k = s->size_class;
            auto* f = static_cast<FreeSlot*>(p);
            f->next = free_[k];
            free_[k] = f;
            ++free_count_[k];
            return;
        }
        release_large(p);
    }

    // Not zeroed, aligned to 8 bytes, size at most kSmallMax; release only
    // through release_packed. Each stream packs into segments of its own.
    void* allocate_packed(std::size_t size, int stream = 0);
    void release_packed(void* p);  // null is ignored

    // Takes over a block from malloc that its owner is done with: its whole
    // segments that are backed become free segments (warm memory for the
    // records that follow), and it is freed with the heap. False when the
    // heap does not pool (the caller frees it then). The first in_use bytes
    // stay with the owner, who may lend their segments later.
    bool adopt(void* block, std::size_t bytes, std::size_t in_use = 0);
    // The backed whole segments of a part of an adopted block, as adopt.
    void lend(void* from, std::size_t bytes);

    // Work buffers the stages keep between objects; not counted as blocks
    // nor against the test hook. A large one is whole segments cut from the
    // heap's ranges, on the huge pages the records use, where malloc would
    // hand out fresh small pages that fault one by one; released (a buffer
    // outgrown), its segments serve the records. Null when it cannot be had.
    void* allocate_scratch(std::size_t bytes);
    void release_scratch(void* p, std::size_t bytes);  // with the size asked for; null is ignored

    // Counts one allocation against the test hook; false when it must fail.
    // Allocations outside this heap (standard containers) ask here first.
    bool admit() {
        ++count_;
        return !(fail_countdown_ > 0 && --fail_countdown_ == 0);
    }
    // The n-th allocation from now (1 = the next one) fails; 0 turns it off.
    void fail_allocation(long n) { fail_countdown_ = n; }
    std::size_t live_blocks() const { return live_; }
    long allocations() const { return count_; }
    // Segments taken from the system so far (reused ones not counted again).
    std::size_t segments_made() const { return segments_made_; }

    static constexpr std::size_t kSmallMax = 512;
    static constexpr std::size_t kScratchMin = 32 * 1024;  // smaller ones come from malloc
    static constexpr int kPackStreams = 2;

private:
    static constexpr std::size_t kGrain = 16;
    static constexpr std::size_t kClasses = kSmallMax / kGrain;
    static constexpr std::size_t kSegmentBytes = 64 * 1024;  // aligned to its size
    static constexpr std::size_t kCacheLine = 64;
    static constexpr std::size_t kHugePage = 2 * 1024 * 1024;
    static constexpr std::size_t kSmallRunSegments = 8;  // from plain pages, before any huge one
    static constexpr std::size_t kFirstRange = 64 * 1024 * 1024;  // address space, doubled per range
    // Free bytes of a class that are not lent to smaller ones.
    static constexpr std::size_t kLendReserve = 256 * 1024;
    static constexpr std::size_t kFetchAhead = 16;  // slots of a fresh segment fetched ahead of the one cut
    static constexpr std::uint32_t kPackedSegment = 0xFFFFFFFF;
    // Precedes the payload of a large block.
    struct alignas(std::max_align_t) Large {
        Large* prev;
        Large* next;
    };
    struct FreeSlot {
        FreeSlot* next;
    };
    // At the start of every segment.
    struct alignas(std::max_align_t) Segment {
        Segment* next_free;
        std::uint32_t packed_live;  // packed blocks not yet released
        std::uint32_t size_class;   // of its slots, or kPackedSegment
    };
    struct Carve {
        unsigned char* at = nullptr;  // free bytes at the end of the class's newest segment
        std::size_t left = 0;
        bool fresh = false;  // in never-used memory, still zero
    };
    struct Range {
        unsigned char* base;
        std::size_t bytes;
    };

    void* allocate_large(std::size_t size, bool zero);
    void release_large(void* p);
    void* new_slot(std::size_t size_class, bool& fresh);  // fresh: the block is still zero
    // A slot cut from the class's segment while it has room, else new_slot's.
    [[gnu::always_inline]] void* cut_slot(std::size_t size_class, bool& fresh) {
        const std::size_t bytes = (size_class + 1) * kGrain;
        Carve& c = carve_[size_class];
        if (c.left < bytes) [[unlikely]]
            return new_slot(size_class, fresh);
        void* p = c.at;
        fresh = c.fresh;
        c.at += bytes;
        c.left -= bytes;
        // Fresh slots are cut one after another, and the first store to each
        // waited on its lines (zeroed by the kernel long before, no longer
        // cached): the slot some way ahead is fetched now. A slot or two ahead
        // came too late for a burst of records.
        if (c.fresh && c.left >= (kFetchAhead + 1) * bytes) {
            const unsigned char* ahead = c.at + kFetchAhead * bytes;
            for (std::size_t at = 0; at < bytes; at += kCacheLine) __builtin_prefetch(ahead + at, 1);
        }
        return p;
    }
    // Clears a small block; with a constant size, plain vector stores: a
    // memset of it became a string instruction in the passes' colder
    // paths, whose start-up costs more than the clear.
    [[gnu::always_inline]] static void ClearSmall(void* p, std::size_t size) {
#if defined(__SSE2__)
        if (__builtin_constant_p(size)) {
            auto* b = static_cast<unsigned char*>(p);
            const __m128i zero = _mm_setzero_si128();
            std::size_t at = 0;
#pragma GCC unroll 32
            for (; at + 16 <= size; at += 16) _mm_storeu_si128(reinterpret_cast<__m128i*>(b + at), zero);
            if (at < size) std::memset(b + at, 0, size - at);
            return;
        }
#endif
        std::memset(p, 0, size);
    }
    Segment* take_segment(bool* fresh = nullptr);
    void skip_small_run();
    void give_backed(unsigned char* from, unsigned char* end);
    bool map_range(std::size_t at_least = 0);
    // Whether p lies in the heap's segments (else it is a large block).
    bool in_segments(const void* p) const {
        const auto* b = static_cast<const unsigned char*>(p);
        for (const Range& r : spans_)
            if (b >= r.base && b < r.base + r.bytes) return true;
        return false;
    }
    Large* large_ = nullptr;
    std::vector<void*> adopted_;        // taken over by adopt, freed with the heap
    std::vector<Range> ranges_;         // mapped by the heap, unmapped with it
    std::vector<Range> spans_;          // where segments lie: the ranges and the adopted blocks
    std::vector<Range> adopted_spans_;  // the adopted blocks' part of spans_
    unsigned char* next_ = nullptr;     // the first segment not yet handed out
    unsigned char* limit_ = nullptr;    // the end of the newest range
    Segment* free_segments_ = nullptr;
    std::size_t segments_made_ = 0;
    Carve carve_[kClasses];
    FreeSlot* free_[kClasses] = {};
    std::size_t free_count_[kClasses] = {};
    // Per stream: the segment packed blocks are cut from.
    Segment* packing_[kPackStreams] = {};
    unsigned char* pack_[kPackStreams] = {};
    std::size_t pack_left_[kPackStreams] = {};
    std::size_t live_ = 0;
    long count_ = 0;
    long fail_countdown_ = 0;
};

// A standard allocator over VrHeap::allocate_scratch, for the buffers the
// stages keep in the context: bound to the heap current when it is made, or
// to the one given.
template <class T>
class VrScratchAllocator {
public:
    using value_type = T;
    VrScratchAllocator();
    explicit VrScratchAllocator(VrHeap& heap) noexcept : heap_(&heap) {}
    template <class U>
    VrScratchAllocator(const VrScratchAllocator<U>& other) noexcept : heap_(other.heap()) {}
    T* allocate(std::size_t n) {
        if (n > SIZE_MAX / sizeof(T)) throw std::bad_alloc();
        void* p = heap_->allocate_scratch(n * sizeof(T));
        if (!p) throw std::bad_alloc();
        return static_cast<T*>(p);
    }
    void deallocate(T* p, std::size_t n) noexcept { heap_->release_scratch(p, n * sizeof(T)); }
    VrHeap* heap() const { return heap_; }
    template <class U>
    bool operator==(const VrScratchAllocator<U>& other) const {
        return heap_ == other.heap();
    }

private:
    VrHeap* heap_;
};

template <class T>
using VrScratchVector = std::vector<T, VrScratchAllocator<T>>;

// An allocator that leaves the elements a resize adds unset, for buffers
// written in full right after they grow, where zeroing first cost a pass.
template <class Base>
struct VrUnset : Base {
    template <class U>
    struct rebind {
        using other = VrUnset<typename std::allocator_traits<Base>::template rebind_alloc<U>>;
    };
    VrUnset() = default;
    template <class Other>
    VrUnset(const VrUnset<Other>& other) noexcept : Base(static_cast<const Other&>(other)) {}
    template <class U>
    void construct(U* p) noexcept {
        ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... A>
    void construct(U* p, A&&... a) {
        ::new (static_cast<void*>(p)) U(std::forward<A>(a)...);
    }
};

namespace context_detail {
template <std::size_t... I>
void ClearLines(unsigned char* p, std::index_sequence<I...>) {
    (std::memset(p + 64 * I, 0, 64), ...);
}
}  // namespace context_detail

// Clears N bytes with plain stores. A memset of a few hundred bytes becomes
// a string instruction whose start-up costs more than the clear, and one
// whose size varies from call to call mispredicts its choice by size.
template <std::size_t N>
void vrClearFixed(void* p) {
    auto* b = static_cast<unsigned char*>(p);
    context_detail::ClearLines(b, std::make_index_sequence<N / 64>{});
    if constexpr (N % 64 != 0) std::memset(b + N / 64 * 64, 0, N % 64);
}

using VrErrorHandler = std::function<void(int severity, const char* message, const void* data, std::uint32_t length)>;

// State of the error reporter.
struct VrErrorState {
    std::int32_t last_error_code = 0;
    VrErrorHandler fatal_handler;  // observers, called before the engine throws
    VrErrorHandler alt_handler;
    bool log_failure_announced = false;
};

// The record store's working state: object list, current object, typed scan.
struct VrScanState {
    VrRecord* object = nullptr;  // object cursor (may be the anchor)
    VrRecord* record = nullptr;  // record cursor, null between chains
    int type = 16;               // 16: no scan running or the scan is over
    std::uint16_t mask = 0;
    bool skip = false;
    bool active = false;
    // While the store's object table stays valid: the object cursor's slot
    // in it (-1 for the anchor), so the scan steps over objects whose chain
    // of its type is empty without visiting them.
    bool tabled = false;
    int slot = -1;
    std::uint64_t epoch = 0;  // the list's when the scan began
};

// The store's object list as a table, with each object's chains that may
// hold records (a bit per type). Valid while no object enters or leaves the
// list (list_epoch); a chain that fills sets its bit in place. The store's
// head index holds the heads of the chain types in heads_built, each taken
// on its first look-up.
// Its lists lie on the heap's segments: a speckled sheet's tens of thousands
// of objects took hundreds of fresh pages from malloc, each faulted alone.
struct VrObjectTable {
    VrObjectTable() = default;  // on the current context's heap
    explicit VrObjectTable(VrHeap& heap)
        : objects(VrScratchAllocator<VrObject*>(heap)), masks(VrScratchAllocator<std::uint16_t>(heap)) {}

    bool valid = false;
    std::uint64_t list_epoch = 0;
    const VrRecord* head = nullptr;
    VrScratchVector<VrObject*> objects;
    VrScratchVector<std::uint16_t> masks;
    int last_filled = -1;                 // the slot a chain last filled in
    const VrObject* outside = nullptr;    // the last object found not to be listed
    std::uint16_t heads_built = 0;  // a bit per chain type
};

// Where the last look-up of a blob's link ended, so that walking a blob's
// links position by position steps over each continue record once. Valid
// while the blob's list starts at head; releasing cont forgets it.
struct VrBlobCursor {
    const VrRecord* blob = nullptr;
    const VrContinueRecord* head = nullptr;
    int block = 0;  // index of cont in the blob's continue list
    VrContinueRecord* cont = nullptr;
};

class VrOwnerTable;
class VrBlobLinkIndexes;

struct VrStoreState {
    explicit VrStoreState(VrHeap& heap) : table(heap) {}

    VrObject anchor{};  // its next link is the head of the current object list
    VrObject* current = nullptr;
    VrScanState scan;
    VrBlobCursor cursor;
    // Continue records stepped over by the link look-ups and walks: the
    // tests measure the cost of blob operations with it.
    std::uint64_t continue_steps = 0;
    // Bumped whenever an object may have entered or left the list, or been
    // freed or overwritten.
    std::uint64_t list_epoch = 1;
    VrObjectTable table;
    VrOwnerTable* owners = nullptr;  // while a VrOwnerScope lives
    VrBlobLinkIndexes* links = nullptr;  // the context's, once a large blob was searched
};

// State of the consistency checks.
struct VrDebugState {
    VrRecord* faulty_record = nullptr;  // the faulty-record indicator
    int fault_kind = 0;
    bool forced = false;  // run the checks whatever the indicator holds
    int verdict = 1;
    std::uint16_t phase = 0;
    VrObject anchor{};  // the checks' private object list and scan
    VrScanState scan;
    std::uint16_t last_max_column = 0;  // largest column and row of the last
    std::uint16_t last_max_row = 0;     // grabbed region (dump headers)
};

class VrContext {
public:
    VrContext();  // with the installed configuration
    explicit VrContext(VrConfig config);
    VrContext(const VrContext&) = delete;
    VrContext& operator=(const VrContext&) = delete;
    ~VrContext();

    const VrConfig& config() const { return config_; }

    VrHeap heap;  // first member: destroyed last
    VrErrorState errors;
    VrStoreState store{heap};
    VrDebugState debug;
    std::int32_t coord_scale = 1;

    // Module state added by later stages: one instance of T per context,
    // value-initialised on first use and destroyed with the context.
    template <class T>
    [[gnu::always_inline]] T& state() {
        // The passes ask per record: a number per type, fixed at its first
        // use, finds the instance without a search (the making stays out of
        // line so that the finding inlines).
        static const std::size_t id = NextStateId();
        if (id < by_id_.size() && by_id_[id]) [[likely]]
            return *static_cast<T*>(by_id_[id]);
        return make_state<T>(id);
    }

private:
    template <class T>
    [[gnu::noinline]] T& make_state(std::size_t id) {
        std::shared_ptr<void> made = std::make_shared<T>();
        void* p = made.get();
        states_.push_back(std::move(made));
        if (by_id_.size() <= id) by_id_.resize(id + 1, nullptr);
        by_id_[id] = p;
        return *static_cast<T*>(p);
    }

    static std::size_t NextStateId();

    VrConfig config_;
    std::vector<std::shared_ptr<void>> states_;  // in the order made
    std::vector<void*> by_id_;
};

// Makes a context the thread's current one for its lifetime.
class VrContextScope {
public:
    explicit VrContextScope(VrContext& ctx);
    VrContextScope(const VrContextScope&) = delete;
    VrContextScope& operator=(const VrContextScope&) = delete;
    ~VrContextScope();

private:
    VrContext* previous_;
};

namespace context_detail {
// Set by VrContextScope only.
extern constinit thread_local VrContext* current;
[[noreturn]] void NoContext();
}  // namespace context_detail

// The thread's current context; raises std::logic_error when there is none.
// Inline: the store asks for it on every record it frees or scans.
inline VrContext& vrCtx() {
    VrContext* c = context_detail::current;
    if (!c) [[unlikely]]
        context_detail::NoContext();
    return *c;
}
inline VrContext* vrCurrentContext() { return context_detail::current; }

template <class T>
VrScratchAllocator<T>::VrScratchAllocator() : heap_(&vrCtx().heap) {}

// Typed allocation on the current context's heap: zeroed, null on failure.
template <class T>
T* vrAllocZeroed(std::size_t count = 1) {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);
    return static_cast<T*>(vrCtx().heap.allocate(sizeof(T) * count, true));
}

}  // namespace tw::vr
