#include <gmock/gmock.h>

#include <atomic>
#include <barrier>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include "vectorizer/passes/deseg_fold.h"
#include "vectorizer/passes/extended_conversion.h"
#include "vectorizer/passes/hole_filling.h"
#include "vectorizer/store/database.h"
#include "vectorizer/store/error_report.h"
#include "vectorizer/store/store_fixture.h"

namespace tw::vr::testing {
namespace {

// A conversion-sized run over the store: builds a database with junctions of
// many links, groups over pieces, a loop and a stub, then runs the passes and
// frees it. Every allocation along the way can be made to fail.
void FixtureRun() {
    VrDatabase* db = vrCreateVrDatabaseHandle();
    VrObject* o = vrAsObject(V_Create_record(VR_OBJECT));
    vrLinkObject(o, db);
    VrStoreSaver saved;
    V_Set_object_list(o);
    V_Set_current_object(o);
    auto blob = [](int x, int y) {
        VrRecord* b = V_Create_record(VR_BLOB);
        b->cx = x;
        b->cy = y;
        b->width = 20;
        V_Link_record(b);
        return b;
    };
    auto link = [](int type, VrRecord* a, VrRecord* b, int x1, int x2, int points) {
        VrRecord* l = V_Create_record(type);
        l->start = a;
        l->end = b;
        vrSetStartPoint(l, x1, 0);
        vrSetEndPoint(l, x2, 0);
        l->width = 20;
        l->pntlength = static_cast<std::uint16_t>(points);
        l->regres = V_Create_regres();
        V_Add_topo_ref(a, l);
        V_Add_topo_ref(b, l);
        V_Link_record(l);
        return l;
    };
    VrRecord* hub = blob(100, 100);
    for (int i = 0; i < 25; ++i) link(VR_LINE, hub, blob(200, i), 100, 200, 20);
    VrRecord* a = blob(0, 0);
    VrRecord* b = blob(10, 0);
    VrRecord* c = blob(12, 0);
    VrRecord* d = blob(30, 0);
    VrRecord* p = link(VR_BENT_LINE, a, b, 0, 10, 20);
    VrRecord* stub = link(VR_BENT_LINE, b, c, 10, 12, 2);
    VrRecord* q = link(VR_BENT_LINE, c, d, 12, 30, 20);
    link(VR_BENT_LINE, d, d, 30, 30, 5);
    for (auto [first, last, x1, x2] : {std::tuple{p, stub, 0, 12}, std::tuple{stub, q, 10, 30}}) {
        VrRecord* g = V_Create_record(VR_BENT_LINE_DS);
        vrSetStartPoint(g, x1, 0);
        vrSetEndPoint(g, x2, 0);
        g->start = first->start;
        g->end = last->end;
        g->width = 20;
        g->regres = V_Create_regres();
        V_Link_record(g);
        for (VrRecord* m : {first, last}) {
            int k = 0;
            while (m->owners[k]) ++k;
            m->owners[k] = g;
            vrSetOwnership(m, 1);
        }
    }
    vrFillHoles(db);
    Merge_adjacent_blobs();
    vrFoldDesegResults(db);
    vrKeepBestSubrecords(db);
    V_Convert_to_extended();
    vrForceChecks(true);
    DBG_check_database_handle(db, 351);
    vrForceChecks(false);
    V_Set_object_list(nullptr);
    V_Set_current_object(nullptr);
    vrFreeDatabase(db);
}

TEST(ContextTest, NoCurrentContextIsALogicError) {
    EXPECT_EQ(vrCurrentContext(), nullptr);
    EXPECT_THROW(vrCtx(), std::logic_error);
}

TEST(ContextTest, ScopesNest) {
    VrContext outer, inner;
    VrContextScope a(outer);
    {
        VrContextScope b(inner);
        EXPECT_EQ(&vrCtx(), &inner);
    }
    EXPECT_EQ(&vrCtx(), &outer);
}

TEST(ContextTest, EveryFailedAllocationUnwindsWithoutLeaks) {
    const std::string folder = MakeScratchFolder();
    auto config = [&] {
        VrConfig c;
        c.log_folder = folder;
        c.debug_sink = [](std::string_view) {};
        return c;
    };
    long total = 0;
    {
        VrContext ctx(config());
        VrContextScope use(ctx);
        ASSERT_EQ(vrRunGuarded(FixtureRun), 0);
        EXPECT_EQ(ctx.heap.live_blocks(), 0u);
        total = ctx.heap.allocations();
    }
    ASSERT_GT(total, 50);
    for (long n = 1; n <= total; ++n) {
        VrContext ctx(config());
        VrContextScope use(ctx);
        ctx.heap.fail_allocation(n);
        EXPECT_EQ(vrRunGuarded(FixtureRun), 6) << n;
        EXPECT_EQ(vrGetLastErrorCode(), 6);
        // whatever is left belongs to the context and goes with it
    }
    std::filesystem::remove_all(folder);
}

// Blocks of every size class and beyond come back aligned, apart and, when
// asked, zeroed even where a freed block of the same class is reused.
TEST(ContextTest, HeapBlocksAreSeparateAlignedAndZeroedOnReuse) {
    VrHeap heap;
    const std::size_t sizes[] = {0, 1, 16, 17, 352, VrHeap::kSmallMax, VrHeap::kSmallMax + 1, 5000};
    for (int round = 0; round < 2; ++round) {
        std::vector<std::pair<unsigned char*, std::size_t>> blocks;
        for (int copy = 0; copy < 300; ++copy) {
            for (std::size_t size : sizes) {
                auto* p = static_cast<unsigned char*>(heap.allocate(size, true));
                ASSERT_NE(p, nullptr);
                EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % alignof(std::max_align_t), 0u);
                for (std::size_t i = 0; i < size; ++i) ASSERT_EQ(p[i], 0) << size << " round " << round;
                std::memset(p, static_cast<int>(blocks.size() % 255 + 1), size);
                blocks.emplace_back(p, size);
            }
        }
        EXPECT_EQ(heap.live_blocks(), blocks.size());
        for (std::size_t b = 0; b < blocks.size(); ++b)  // no two blocks overlap
            for (std::size_t i = 0; i < blocks[b].second; ++i) ASSERT_EQ(blocks[b].first[i], b % 255 + 1);
        for (const auto& [p, size] : blocks) heap.release(p);
        EXPECT_EQ(heap.live_blocks(), 0u);
    }
}

// Blocks of whole cache lines (a record's 192 bytes) start on a line, so
// that a record's junctions and end points share one, and a segment still
// holds as many of them as its room after the header allows.
TEST(ContextTest, BlocksOfWholeCacheLinesStartOnALine) {
    struct Case {
        std::size_t size, per_segment;
    };
    for (const Case c : {Case{192, 341}, Case{128, 511}}) {
        VrHeap heap;
        std::vector<void*> blocks;
        for (std::size_t i = 0; i < 3 * c.per_segment; ++i) blocks.push_back(heap.allocate(c.size, true));
        if (heap.segments_made() == 0) continue;  // a build without the pools
        for (void* p : blocks) ASSERT_EQ(reinterpret_cast<std::uintptr_t>(p) % 64, 0u) << c.size;
        EXPECT_EQ(heap.segments_made(), 3u) << c.size;
        for (void* p : blocks) heap.release(p);
    }
}

// Freed slots of a class beyond its reserve are lent whole to classes of up
// to half their size before fresh memory is taken; the blocks stay apart,
// zeroed when asked, and go back to their own class when released. The
// reserve itself stays for its own class: per-object work blocks are freed
// and taken again, and handing them to records would send them to fresh
// memory.
TEST(ContextTest, FreeSlotsAreLentToSmallerClassesBeyondAReserve) {
    VrHeap heap;
    std::vector<unsigned char*> big;
    for (int i = 0; i < 4000; ++i) big.push_back(static_cast<unsigned char*>(heap.allocate(352, false)));
    const std::size_t made = heap.segments_made();
    for (unsigned char* p : big) heap.release(p);
    std::mt19937 rng(7);
    std::vector<std::pair<unsigned char*, std::size_t>> small;
    while (small.size() < 3000) {  // well inside what was freed beyond the reserve
        const std::size_t size = std::uniform_int_distribution<std::size_t>(180, 352)(rng);
        auto* p = static_cast<unsigned char*>(heap.allocate(size, true));
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % alignof(std::max_align_t), 0u);
        for (std::size_t i = 0; i < size; ++i) ASSERT_EQ(p[i], 0);
        std::memset(p, static_cast<int>(small.size() % 251 + 1), size);
        small.emplace_back(p, size);
    }
    if (made > 0) { EXPECT_EQ(heap.segments_made(), made) << "freed slots serve before fresh memory"; }
    for (std::size_t b = 0; b < small.size(); ++b)
        for (std::size_t i = 0; i < small[b].second; ++i) ASSERT_EQ(small[b].first[i], b % 251 + 1);
    for (auto& [p, size] : small) heap.release(p);
    EXPECT_EQ(heap.live_blocks(), 0u);
    for (unsigned char*& p : big) p = static_cast<unsigned char*>(heap.allocate(352, false));
    if (made > 0) { EXPECT_EQ(heap.segments_made(), made) << "lent slots went back to their class"; }
    for (unsigned char* p : big) heap.release(p);

    // Work blocks of one object, freed: records made next take fresh
    // memory, and the next object's work blocks find theirs again.
    VrHeap work_heap;
    std::vector<void*> work, records;
    for (int i = 0; i < 300; ++i) work.push_back(work_heap.allocate(352, true));
    for (void* p : work) work_heap.release(p);
    for (int i = 0; i < 600; ++i) records.push_back(work_heap.allocate(192, true));
    const std::size_t after_records = work_heap.segments_made();
    for (void*& p : work) {
        p = work_heap.allocate(352, true);
        ASSERT_NE(p, nullptr);
    }
    if (after_records > 0) { EXPECT_EQ(work_heap.segments_made(), after_records) << "the reserve was cut up"; }
    for (void* p : work) work_heap.release(p);
    for (void* p : records) work_heap.release(p);
    EXPECT_EQ(work_heap.live_blocks(), 0u);
}

// A block the heap adopts serves its blocks before fresh memory; it holds
// old bytes, so zeroed blocks cut from it are cleared.
TEST(ContextTest, AdoptedMemoryServesBeforeFreshAndIsClearedWhenAsked) {
    VrHeap heap;
    constexpr std::size_t kBytes = 4 * 64 * 1024;
    auto* block = static_cast<unsigned char*>(std::aligned_alloc(64 * 1024, kBytes));
    ASSERT_NE(block, nullptr);
    std::memset(block, 0xAB, kBytes);
    if (!heap.adopt(block, kBytes)) {
        std::free(block);
        GTEST_SKIP() << "the heap does not pool in this build";
    }
    std::vector<unsigned char*> got;
    for (int i = 0; i < 1000; ++i) {  // well inside the adopted block
        auto* p = static_cast<unsigned char*>(heap.allocate(192, true));
        ASSERT_NE(p, nullptr);
        for (std::size_t k = 0; k < 192; ++k) ASSERT_EQ(p[k], 0);
        EXPECT_TRUE(p >= block && p + 192 <= block + kBytes);
        got.push_back(p);
    }
    EXPECT_EQ(heap.segments_made(), 0u);
    for (unsigned char* p : got) heap.release(p);
    EXPECT_EQ(heap.live_blocks(), 0u);
}  // the heap frees the block

// A block adopted while its owner still uses its start serves only its rest
// until the owner lends the start too.
TEST(ContextTest, AdoptedBlockInUseServesOnlyWhatIsLent) {
    VrHeap heap;
    constexpr std::size_t kSegment = 64 * 1024, kBytes = 8 * kSegment, kInUse = 3 * kSegment;
    auto* block = static_cast<unsigned char*>(std::aligned_alloc(kSegment, kBytes));
    ASSERT_NE(block, nullptr);
    std::memset(block, 0xAB, kBytes);
    if (!heap.adopt(block, kBytes, kInUse)) {
        std::free(block);
        GTEST_SKIP() << "the heap does not pool in this build";
    }
    std::vector<unsigned char*> got;
    auto take = [&](int n) {
        for (int i = 0; i < n; ++i) {
            auto* p = static_cast<unsigned char*>(heap.allocate(496, true));
            ASSERT_NE(p, nullptr);
            got.push_back(p);
        }
    };
    take(600);  // about 5 segments: the rest of the block
    for (unsigned char* p : got) EXPECT_TRUE(p >= block + kInUse && p + 496 <= block + kBytes);
    for (std::size_t k = 0; k < kInUse; ++k) ASSERT_EQ(block[k], 0xAB) << "the part in use was written";
    EXPECT_EQ(heap.segments_made(), 0u);
    heap.lend(block, kInUse);
    got.clear();
    take(300);  // after what is left of the segment under way
    int inside = 0;
    for (unsigned char* p : got) inside += p >= block && p + 496 <= block + kInUse;
    EXPECT_GE(inside, 300 - 128);
    EXPECT_EQ(heap.segments_made(), 0u);
}  // the heap frees the block

// Packed blocks never overlap one another or the tagged blocks, even where a
// segment whose packed blocks were all released serves the size classes;
// released segments are taken again before new ones; the two packing
// streams never share a segment.
TEST(ContextTest, PackedBlocksStayApartAndTheirSegmentsAreReused) {
    VrHeap heap;
    std::vector<std::pair<unsigned char*, std::size_t>> packed, tagged;
    auto fill = [](auto& blocks, unsigned char* p, std::size_t size) {
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % 8, 0u);
        std::memset(p, static_cast<int>(blocks.size() % 251 + 1), size);
        blocks.emplace_back(p, size);
    };
    auto intact = [](const auto& blocks) {
        for (std::size_t b = 0; b < blocks.size(); ++b)
            for (std::size_t i = 0; i < blocks[b].second; ++i)
                if (blocks[b].first[i] != b % 251 + 1) return false;
        return true;
    };
    const std::size_t sizes[] = {1, 40, 56, 120, 504};
    std::map<std::uintptr_t, int> stream_of;  // by segment, when pooled
    bool shared = false;
    for (int i = 0; i < 20000; ++i) {  // about 40 segments
        const std::size_t size = sizes[i % 5];
        const int stream = i % 7 == 0 ? 1 : 0;
        auto* p = static_cast<unsigned char*>(heap.allocate_packed(size, stream));
        fill(packed, p, size);
        const auto [at, fresh] = stream_of.emplace(reinterpret_cast<std::uintptr_t>(p) >> 16, stream);
        shared = shared || (!fresh && at->second != stream);
    }
    EXPECT_EQ(heap.allocate_packed(VrHeap::kSmallMax + 1), nullptr);
    EXPECT_EQ(heap.live_blocks(), packed.size());
    const std::size_t made = heap.segments_made();
    if (made > 0) { EXPECT_FALSE(shared); }  // without pooling every block is its own
    ASSERT_TRUE(intact(packed));
    // Release all but the last few, in the order made, as the pipeline does.
    std::vector<std::pair<unsigned char*, std::size_t>> kept(packed.end() - 10, packed.end());
    for (std::size_t i = 0; i + 10 < packed.size(); ++i) heap.release_packed(packed[i].first);
    EXPECT_EQ(heap.live_blocks(), kept.size());
    for (int i = 0; i < 3000; ++i) fill(tagged, static_cast<unsigned char*>(heap.allocate(352, false)), 352);
    EXPECT_EQ(heap.segments_made(), made) << "released segments are reused";
    for (std::size_t b = 0; b < kept.size(); ++b)
        for (std::size_t i = 0; i < kept[b].second; ++i) ASSERT_EQ(kept[b].first[i], (packed.size() - 10 + b) % 251 + 1);
    EXPECT_TRUE(intact(tagged));
    for (auto& [p, size] : kept) heap.release_packed(p);
    for (auto& [p, size] : tagged) heap.release(p);
    EXPECT_EQ(heap.live_blocks(), 0u);
    heap.release_packed(nullptr);
}

// Work buffers never overlap the heap's blocks or each other; a large one
// released serves the blocks that follow before fresh memory does.
TEST(ContextTest, ScratchBuffersStayApartAndReleasedOnesServeBlocks) {
    VrHeap heap;
    struct Buffer {
        unsigned char* p;
        std::size_t size;
        unsigned char fill;
    };
    std::vector<Buffer> buffers;
    std::vector<unsigned char*> blocks;
    const std::size_t sizes[] = {100, VrHeap::kScratchMin - 1, VrHeap::kScratchMin, 64 * 1024, 64 * 1024 + 1, 700 * 1024};
    for (std::size_t i = 0; i < 12; ++i) {
        const std::size_t size = sizes[i % 6];
        auto* p = static_cast<unsigned char*>(heap.allocate_scratch(size));
        ASSERT_NE(p, nullptr);
        std::memset(p, static_cast<int>(i + 1), size);
        buffers.push_back({p, size, static_cast<unsigned char>(i + 1)});
        for (int k = 0; k < 50; ++k) {
            auto* b = static_cast<unsigned char*>(heap.allocate(256, true));
            ASSERT_NE(b, nullptr);
            for (int j = 0; j < 256; ++j) ASSERT_EQ(b[j], 0);
            std::memset(b, 0xEE, 256);
            blocks.push_back(b);
        }
    }
    for (const Buffer& b : buffers)
        for (std::size_t k = 0; k < b.size; ++k) ASSERT_EQ(b.p[k], b.fill) << b.size;
    EXPECT_EQ(heap.live_blocks(), blocks.size()) << "buffers are not counted as blocks";
    const std::size_t made = heap.segments_made();
    const Buffer large = buffers[5];
    heap.release_scratch(large.p, large.size);
    buffers.erase(buffers.begin() + 5);
    int inside = 0;
    for (int k = 0; k < 2000; ++k) {  // about 8 segments, each of them fresh memory otherwise
        auto* b = static_cast<unsigned char*>(heap.allocate(256, true));
        ASSERT_NE(b, nullptr);
        for (int j = 0; j < 256; ++j) ASSERT_EQ(b[j], 0);
        inside += b >= large.p && b < large.p + large.size;
        blocks.push_back(b);
    }
    if (made > 0) {
        EXPECT_EQ(heap.segments_made(), made);
        EXPECT_GE(inside, 2000 - 256) << "only the class's segment under way serves first";
    }
    for (const Buffer& b : buffers) {
        for (std::size_t k = 0; k < b.size; ++k) ASSERT_EQ(b.p[k], b.fill) << b.size;
        heap.release_scratch(b.p, b.size);
    }
    for (unsigned char* b : blocks) heap.release(b);
    EXPECT_EQ(heap.live_blocks(), 0u);
    heap.release_scratch(nullptr, 0);
}

TEST(ContextTest, TwoThreadsShareNothing) {
    std::barrier sync(2);
    std::atomic<int> failures{0};
    auto worker = [&](int id) {
        VrContext ctx;
        VrContextScope use(ctx);
        VrDatabase* db = vrCreateVrDatabaseHandle();
        std::vector<VrRecord*> mine;
        for (int round = 0; round < 50; ++round) {
            VrObject* o = vrAsObject(V_Create_record(VR_OBJECT));
            vrLinkObject(o, db);
            V_Set_current_object(o);
            for (int i = 0; i < 20; ++i) {
                VrRecord* r = V_Create_record(VR_LINE);
                r->width = static_cast<std::uint16_t>(id);
                V_Link_record(r);
                mine.push_back(r);
            }
            sync.arrive_and_wait();
            std::size_t seen = 0;
            vrBeginRecordScan(db, 0x2);
            while (VrRecord* r = vrNextRecord()) {
                ++seen;
                if (r->width != id) ++failures;
            }
            vrEndRecordScan();
            if (seen != mine.size()) ++failures;
            sync.arrive_and_wait();
        }
        vrFreeDatabase(db);
        if (ctx.heap.live_blocks() != 0) ++failures;
    };
    std::thread t1(worker, 1), t2(worker, 2);
    t1.join();
    t2.join();
    EXPECT_EQ(failures.load(), 0);
}

TEST(ContextTest, ContextsTakeTheInstalledConfiguration) {
    const std::string folder = MakeScratchFolder();
    VrConfig c;
    c.log_folder = folder;
    vrInstallConfig(c);
    {
        VrContext ctx;
        VrContextScope use(ctx);
        EXPECT_EQ(ctx.config().log_folder, folder);
        vrReportError("a", 1, 3, 7, "m");
        EXPECT_TRUE(std::filesystem::exists(folder + "/osr.err"));
    }
    vrInstallConfig(VrConfig{});
    EXPECT_EQ(VrContext().config().log_folder, "");
    std::filesystem::remove_all(folder);
}

struct Counter {
    int value = 0;
};

TEST(ContextTest, ModuleStateIsPerContext) {
    VrContext a, b;
    a.state<Counter>().value = 5;
    EXPECT_EQ(b.state<Counter>().value, 0);
    EXPECT_EQ(a.state<Counter>().value, 5);
}

}  // namespace
}  // namespace tw::vr::testing
