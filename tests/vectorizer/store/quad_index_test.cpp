#include <gmock/gmock.h>

#include <algorithm>
#include <random>
#include <vector>

#include "vectorizer/store/error_report.h"
#include "vectorizer/store/quad_index.h"
#include "vectorizer/store/store_fixture.h"

namespace tw::vr::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::UnorderedElementsAre;

class QuadTest : public VrTest {
protected:
    ~QuadTest() override {
        Qt_free(tree_);
        Qt_set_current(nullptr);
    }

    std::vector<VrRecord*> Collect(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2) {
        std::vector<VrRecord*> out;
        VrQuadCursor* c = Qt_collect(tree_, x1, y1, x2, y2);
        while (VrRecord* r = Qt_next(c)) out.push_back(r);
        Qt_free_cursor(c);
        return out;
    }

    // Records with no geometry, inserted under the key of one point.
    std::vector<VrRecord*> InsertAt(int n, std::int32_t x, std::int32_t y) {
        std::vector<VrRecord*> out;
        for (int i = 0; i < n; ++i) {
            VrRecord* r = V_Create_record(VR_LINE);
            V_Link_record(r);
            Qt_insert(r, Qt_point_key(tree_, x, y), tree_);
            out.push_back(r);
        }
        return out;
    }

    VrQuadtree* tree_ = nullptr;
};

TEST_F(QuadTest, CreationSizesTheRootByTheLargerExtent) {
    struct Case {
        std::int32_t xmax, ymax;
        std::int32_t child, unit, cell, last;
    };
    const Case cases[] = {
        {100, 40, 64, 1, 32, 1},
        {32768, 10, 32768, 16, 32, 10},
        {10, 40000, 32768, 16, 32, 10},
        {20, 20, 32, 1, 32, 0},
        {4096, 0, 4096, 2, 32, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.xmax);
        VrQuadtree* t = Qt_create(0, 0, c.xmax, c.ymax, 32);
        EXPECT_EQ(t->root_child_size, c.child);
        EXPECT_EQ(t->key_unit, c.unit);
        EXPECT_EQ(t->min_cell, c.cell);
        EXPECT_EQ(t->last_level, c.last);
        for (int k = 0; k <= t->last_level; ++k) EXPECT_EQ(t->levels[k], c.child >> k);
        EXPECT_EQ(t->levels[t->last_level], 32);
        Qt_free(t);
    }
}

TEST_F(QuadTest, PointKeysCoverTheExtentsInclusively) {
    tree_ = Qt_create(10, 20, 110, 60, 32);
    EXPECT_EQ(Qt_point_key(tree_, 10, 20), 0x81u);
    EXPECT_EQ(Qt_point_key(tree_, 10 + 40, 20 + 5), 0x21u);   // odd x cell
    EXPECT_EQ(Qt_point_key(tree_, 10 + 70, 20 + 33), 0x40u << 0 | (64u << 20) | 1u);
    EXPECT_NE(Qt_point_key(tree_, 110, 60), VR_QT_NO_CELL);  // both maxima
    EXPECT_EQ(Qt_point_key(tree_, 111, 60), VR_QT_NO_CELL);
    EXPECT_EQ(Qt_point_key(tree_, 110, 61), VR_QT_NO_CELL);
    EXPECT_EQ(Qt_point_key(tree_, 9, 30), VR_QT_NO_CELL);
    EXPECT_EQ(Qt_point_key(tree_, 50, 19), VR_QT_NO_CELL);

    // The largest tree: every 16-bit point gets a key within 12 bits.
    Qt_free(tree_);
    tree_ = Qt_create(0, 0, 65535, 65535, 32);
    const std::uint32_t k = Qt_point_key(tree_, 65535, 65535);
    EXPECT_EQ(k >> 20, 65472u / 16);
    EXPECT_EQ((k >> 8) & 0xfff, 65472u / 16);
    EXPECT_EQ(k & 0xf0, 0x10u);
    EXPECT_EQ(k & 15, 10u);
}

TEST_F(QuadTest, KeyFifteenDoesNothing) {
    tree_ = Qt_create(0, 0, 100, 40, 32);
    VrRecord* r = V_Create_record(VR_LINE);
    Qt_insert(r, VR_QT_NO_CELL, tree_);
    Qt_remove(r, VR_QT_NO_CELL, tree_);
    EXPECT_TRUE(Collect(0, 0, 100, 40).empty());
    V_Free_record(r);
}

TEST_F(QuadTest, BuilderListsALinkOncePerEndPointCell) {
    VrRecord* a = Blob(5, 5);
    VrRecord* b = Blob(20, 5);
    VrRecord* c = Blob(90, 30);
    VrRecord* inside = Link(VR_LINE, a, b, 5, 5, 20, 5);
    VrRecord* across = Link(VR_LINE, b, c, 20, 5, 90, 30);
    VrRecord* arc = Link(VR_ARC, a, c, 5, 5, 90, 30);
    VrRecord* absorbed = Link(VR_LINE, a, c, 5, 5, 90, 30);
    vrSetOwnership(absorbed, 1);
    Link(VR_LINE_DS, a, c, 5, 5, 90, 30);  // not an indexed type
    tree_ = Build_cad_spatial_index(0, 0, 100, 40);
    const std::vector<VrRecord*> all = Collect(0, 0, 100, 40);
    EXPECT_EQ(std::count(all.begin(), all.end(), inside), 1);
    EXPECT_EQ(std::count(all.begin(), all.end(), across), 2);
    EXPECT_EQ(std::count(all.begin(), all.end(), arc), 2);
    EXPECT_EQ(all.size(), 5u);
    // Only the first cell: the links ending there.
    EXPECT_THAT(Collect(0, 0, 10, 10), UnorderedElementsAre(inside, across, arc));
    EXPECT_THAT(Collect(-50, -50, -1, 100), ElementsAre());
    EXPECT_EQ(Qt_collect(tree_, 101, 0, 200, 40), nullptr);
    EXPECT_EQ(Qt_next(nullptr), nullptr);
}

// The builders find their leaves by shortcuts: on random links over a sheet
// with dense and empty parts, the index they build hands out what inserting
// every link in turn gives, over the whole sheet and over random windows.
TEST_F(QuadTest, BuilderAgreesWithInsertingInTurn) {
    std::mt19937 rng(2024);
    std::uniform_int_distribution<int> dense(0, 300), wide(0, 5000), step(-60, 60);
    std::vector<VrRecord*> links;
    for (int k = 0; k < 3000; ++k) {
        const int x = k % 3 ? dense(rng) : wide(rng), y = k % 3 ? dense(rng) : wide(rng) / 2;
        const int x2 = std::clamp(x + step(rng), 0, 5000), y2 = std::clamp(y + step(rng), 0, 2500);
        links.push_back(Link(k % 7 ? VR_LINE : VR_ARC, nullptr, nullptr, x, y, x2, y2));
    }
    tree_ = Build_cad_spatial_index(0, 0, 5000, 2500);
    VrQuadtree* built = tree_;
    VrQuadtree* plain = Qt_create(0, 0, 5000, 2500, 32);
    V_Begin_scan(14, 1);
    while (VrRecord* r = V_Next_record()) {
        const std::uint32_t k1 = Qt_point_key(plain, r->ends.p.x1, r->ends.p.y1);
        Qt_insert(r, k1, plain);
        const std::uint32_t k2 = Qt_point_key(plain, r->ends.p.x2, r->ends.p.y2);
        if (k2 != k1) Qt_insert(r, k2, plain);
    }
    V_End_scan();
    std::uniform_int_distribution<int> corner(-100, 5100);
    for (int k = 0; k < 200; ++k) {
        const int x1 = k ? corner(rng) : 0, y1 = k ? corner(rng) / 2 : 0;
        const int x2 = k ? x1 + static_cast<int>(rng() % 400) : 5000, y2 = k ? y1 + static_cast<int>(rng() % 300) : 2500;
        tree_ = plain;
        const std::vector<VrRecord*> want = Collect(x1, y1, x2, y2);
        tree_ = built;
        ASSERT_EQ(Collect(x1, y1, x2, y2), want) << "window " << k;
        if (k == 0) { EXPECT_GT(want.size(), links.size()); }  // every link, most in two cells
    }
    Qt_free(plain);
}

TEST_F(QuadTest, MapBuilderIndexesItsTypes) {
    VrRecord* a = Blob(5, 5);
    VrRecord* b = Blob(8, 5);
    std::vector<VrRecord*> wanted;
    for (int t : {1, 2, 3, 4, 5, 7, 8, 9}) wanted.push_back(Link(t, a, b, 5, 5, 8, 5));
    for (int t : {6, 10, 14}) Link(t, a, b, 5, 5, 8, 5);
    tree_ = Build_map_spatial_index(0, 0, 100, 40);
    EXPECT_THAT(Collect(0, 0, 100, 40), ::testing::UnorderedElementsAreArray(wanted));
}

TEST_F(QuadTest, BucketBlocksGrowByFourAndEmptyTailsGoLazily) {
    tree_ = Qt_create(0, 0, 100, 40, 32);
    std::vector<VrRecord*> r = InsertAt(5, 5, 5);
    VrQuadNode* cell = tree_->root.child[0]->child[0];
    ASSERT_NE(cell->bucket, nullptr);
    EXPECT_EQ(cell->bucket->count, 4);
    ASSERT_NE(cell->bucket->next, nullptr);
    EXPECT_EQ(cell->bucket->next->count, 1);
    EXPECT_THAT(Collect(0, 0, 31, 31), ElementsAreArray(r));

    // The fifth was the tail's only reference, in slot 0: the block stays.
    Qt_remove(r[4], Qt_point_key(tree_, 5, 5), tree_);
    ASSERT_NE(cell->bucket->next, nullptr);
    // A removal that passes the empty tail frees it; one found earlier does not.
    Qt_remove(r[0], Qt_point_key(tree_, 5, 5), tree_);
    ASSERT_NE(cell->bucket->next, nullptr);
    VrRecord* stranger = r[4];
    Qt_remove(stranger, Qt_point_key(tree_, 5, 5), tree_);
    EXPECT_EQ(cell->bucket->next, nullptr);
    EXPECT_THAT(Collect(0, 0, 31, 31), ElementsAre(r[1], r[2], r[3]));
}

TEST_F(QuadTest, RemovingSlotThreeOfAnEmptiedTailFreesIt) {
    tree_ = Qt_create(0, 0, 100, 40, 32);
    std::vector<VrRecord*> r = InsertAt(8, 5, 5);
    VrQuadNode* cell = tree_->root.child[0]->child[0];
    const std::uint32_t key = Qt_point_key(tree_, 5, 5);
    for (int i : {4, 5, 6}) Qt_remove(r[i], key, tree_);
    ASSERT_NE(cell->bucket->next, nullptr);
    VrRecord* other = V_Create_record(VR_LINE);
    V_Link_record(other);
    const std::size_t live = ctx_.heap.live_blocks();
    VrQuadBucket* tail = cell->bucket->next;
    Qt_remove(r[7], key, tree_);
    EXPECT_EQ(cell->bucket->next, nullptr);
    // The freed tail starts the next chain, from no new memory.
    Qt_insert(other, Qt_point_key(tree_, 70, 5), tree_);
    EXPECT_EQ(tree_->root.child[2]->child[0]->bucket, tail);
    EXPECT_EQ(ctx_.heap.live_blocks(), live);
    EXPECT_THAT(Collect(64, 0, 100, 31), ElementsAre(other));
    // Nodes stay: removing from an emptied cell again does nothing.
    Qt_remove(r[7], key, tree_);
    EXPECT_THAT(Collect(0, 0, 31, 31), ElementsAre(r[0], r[1], r[2], r[3]));
}

// Compaction packs the references: no record listed in a full block is lost
// when the block makes room.
TEST_F(QuadTest, CompactionKeepsEveryReference) {
    tree_ = Qt_create(0, 0, 100, 40, 32);
    const std::uint32_t key = Qt_point_key(tree_, 5, 5);
    std::vector<VrRecord*> r = InsertAt(4, 5, 5);
    Qt_remove(r[0], key, tree_);
    Qt_remove(r[2], key, tree_);
    std::vector<VrRecord*> more = InsertAt(3, 5, 5);
    EXPECT_THAT(Collect(0, 0, 31, 31), ElementsAre(r[1], r[3], more[0], more[1], more[2]));
}

TEST_F(QuadTest, ACoveredChildSquareIsTakenWholeInTheSameOrder) {
    tree_ = Qt_create(0, 0, 255, 255, 32);  // root child 128, levels 128, 64, 32
    std::vector<VrRecord*> recs;
    for (auto [x, y] : {std::pair{5, 5}, {100, 5}, {5, 100}, {120, 120}, {40, 70}})
        recs.push_back(InsertAt(1, x, y)[0]);
    tree_->visited_nodes = 0;
    const std::vector<VrRecord*> whole = Collect(-5, -5, 140, 140);
    EXPECT_EQ(tree_->visited_nodes, 1u);  // the root only
    tree_->visited_nodes = 0;
    const std::vector<VrRecord*> touching = Collect(0, 0, 140, 140);
    EXPECT_GT(tree_->visited_nodes, 1u);
    EXPECT_THAT(whole, ::testing::UnorderedElementsAreArray(recs));
    EXPECT_EQ(whole, touching);
}

// A query inside one deep cell goes straight down to it; one across a
// boundary that splits the tree high up still meets both sides, lower x first.
TEST_F(QuadTest, NarrowQueriesFindTheirCellsThroughEveryLevel) {
    tree_ = Qt_create(0, 0, 4000, 4000, 32);  // root child 2048, cells of 32
    const std::vector<VrRecord*> left = InsertAt(2, 1000, 1000);   // cell 992..1024
    const std::vector<VrRecord*> right = InsertAt(2, 1030, 1000);  // cell 1024..1056
    const std::vector<VrRecord*> far = InsertAt(1, 3000, 3000);
    EXPECT_THAT(Collect(1000, 1000, 1010, 1010), ElementsAreArray(left));
    EXPECT_THAT(Collect(1030, 995, 1040, 1005), ElementsAreArray(right));
    std::vector<VrRecord*> both = left;
    both.insert(both.end(), right.begin(), right.end());
    EXPECT_THAT(Collect(1020, 1000, 1028, 1010), ElementsAreArray(both));
    EXPECT_THAT(Collect(1000, 1000, 1024, 1010), ElementsAreArray(both));  // squares are closed
    EXPECT_THAT(Collect(2990, 2990, 3010, 3010), ElementsAreArray(far));
    EXPECT_TRUE(Collect(500, 500, 510, 510).empty());  // no node there
}

// Enough cells for several blocks of nodes: every record is found, and
// freeing the tree gives back everything it took.
TEST_F(QuadTest, AManyCelledTreeFindsEveryRecordAndReleasesAll) {
    std::vector<VrRecord*> recs;
    for (int i = 0; i < 400; ++i) {
        VrRecord* r = V_Create_record(VR_LINE);
        V_Link_record(r);
        recs.push_back(r);
    }
    const std::size_t before = ctx_.heap.live_blocks();
    tree_ = Qt_create(0, 0, 4000, 4000, 32);
    for (int i = 0; i < 400; ++i) Qt_insert(recs[i], Qt_point_key(tree_, (i * 373) % 4001, (i * 571) % 4001), tree_);
    EXPECT_THAT(Collect(0, 0, 4000, 4000), ::testing::UnorderedElementsAreArray(recs));
    Qt_free(tree_);
    tree_ = nullptr;
    EXPECT_EQ(ctx_.heap.live_blocks(), before);
}

TEST_F(QuadTest, CornerOrderDoesNotChangeTheCollection) {
    tree_ = Qt_create(0, 0, 300, 200, 32);
    for (int i = 0; i < 40; ++i) InsertAt(1, (i * 37) % 301, (i * 53) % 201);
    const std::vector<VrRecord*> base = Collect(30, 20, 170, 150);
    EXPECT_FALSE(base.empty());
    EXPECT_EQ(Collect(170, 150, 30, 20), base);
    EXPECT_EQ(Collect(30, 150, 170, 20), base);
    EXPECT_EQ(Collect(170, 20, 30, 150), base);
    // Rewind restarts the same collection.
    VrQuadCursor* c = Qt_collect(tree_, 30, 20, 170, 150);
    while (Qt_next(c)) {
    }
    Qt_rewind(c);
    std::vector<VrRecord*> again;
    while (VrRecord* r = Qt_next(c)) again.push_back(r);
    Qt_free_cursor(c);
    EXPECT_EQ(again, base);
}

// The small collections of the reads go down to each cell by itself: they
// must hand over the blocks the walk finds, in its order, across high
// boundaries and the extents' edges, also for cells made between
// collections and once a coarser key hangs a bucket higher up.
TEST_F(QuadTest, BlockCollectionsAgreeWithTheWalk) {
    tree_ = Qt_create(0, 0, 3000, 2000, 32);
    std::mt19937 rng(58);
    std::uniform_int_distribution<int> px(-40, 3040), py(-40, 2040), side(0, 150);
    auto blocks = [&](std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2) {
        std::vector<VrQuadBucket*> b;
        Qt_collect_blocks(tree_, x1, y1, x2, y2, b);
        std::vector<VrRecord*> out;
        for (const VrQuadBucket* block : b)
            for (VrRecord* r : block->refs)
                if (r) out.push_back(r);
        return out;
    };
    auto agree = [&](int round) {
        for (int k = 0; k < 300; ++k) {
            const std::int32_t x = px(rng), y = py(rng);
            std::int32_t x2 = k % 10 ? x + side(rng) : x + 32 * (k % 4), y2 = k % 10 ? y + side(rng) : y + 32;
            if (k % 10 == 5) x2 = x + 1300;  // thin and past the root's square
            ASSERT_EQ(blocks(x, y, x2, y2), Collect(x, y, x2, y2)) << "round " << round << " query " << k;
        }
    };
    for (int i = 0; i < 300; ++i) InsertAt(1 + i % 3, px(rng), py(rng));
    agree(0);
    for (int i = 0; i < 300; ++i) InsertAt(1, px(rng), py(rng));  // new cells among the old
    agree(1);
    const std::uint32_t key = Qt_point_key(tree_, 1500, 1000);
    VrRecord* coarse = V_Create_record(VR_LINE);
    V_Link_record(coarse);
    Qt_insert(coarse, (key & ~15u) | static_cast<std::uint32_t>(tree_->last_level - 2), tree_);
    EXPECT_THAT(Collect(1400, 900, 1600, 1100), ::testing::Contains(coarse));
    agree(2);
}

// The block collections take the tree's directory with the first of them: a
// failure there ends the run as out of memory, and a later collection still
// answers.
TEST_F(QuadTest, ADirectoryRefusedByTheHeapEndsTheRunAsOutOfMemory) {
    tree_ = Qt_create(0, 0, 4000, 4000, 32);
    const std::vector<VrRecord*> r = InsertAt(1, 100, 100);
    std::vector<VrQuadBucket*> blocks;
    ctx_.heap.fail_allocation(1);
    const int status = vrRunGuarded([&] { Qt_collect_blocks(tree_, 90, 90, 110, 110, blocks); });
    ctx_.heap.fail_allocation(0);
    EXPECT_EQ(status, VR_ERR_NO_MEMORY);
    Qt_collect_blocks(tree_, 90, 90, 110, 110, blocks);
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0]->refs[0], r[0]);
}

// Every allocation of node blocks, bucket blocks, cursors and result lists, failing in
// turn, ends the run with the out-of-memory status.
TEST_F(QuadTest, AllocationFailuresEndTheRunAsOutOfMemory) {
    std::vector<VrRecord*> r;
    for (int i = 0; i < 6; ++i) r.push_back(V_Create_record(VR_LINE));
    int failures = 0;
    for (int n = 1; n <= 40; ++n) {
        VrQuadtree* t = Qt_create(0, 0, 4000, 4000, 32);
        ctx_.heap.fail_allocation(n);
        const int status = vrRunGuarded([&] {
            for (VrRecord* rec : r) Qt_insert(rec, Qt_point_key(t, 3000, 3000), t);
            VrQuadCursor* c = Qt_collect(t, 0, 0, 4000, 4000);
            int seen = 0;
            while (Qt_next(c)) ++seen;
            EXPECT_EQ(seen, 6);
            Qt_free_cursor(c);
        });
        ctx_.heap.fail_allocation(0);
        Qt_free(t);
        if (status == 0) break;
        EXPECT_EQ(status, VR_ERR_NO_MEMORY);
        ++failures;
    }
    // One block of nodes (7: root child 2048 down to 32), one of buckets (2),
    // the cursor and 3 result nodes.
    EXPECT_EQ(failures, 6);
    EXPECT_NE(LogText().find("- out of memory"), std::string::npos);
    for (VrRecord* rec : r) V_Free_record(rec);
}

}  // namespace
}  // namespace tw::vr::testing
