#include <gmock/gmock.h>

#include <algorithm>
#include <random>
#include <vector>

#include "vectorizer/passes/deseg_fold.h"
#include "vectorizer/passes/hole_filling.h"
#include "vectorizer/store/error_report.h"
#include "vectorizer/store/store_fixture.h"
#include "vectorizer/store/store_internal.h"

namespace tw::vr::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

class HoleTest : public VrTest {
protected:
    bool Alive(VrRecord* r) {
        for (VrRecord* x : Scan(0x7fff))
            if (x == r) return true;
        return false;
    }
};

TEST_F(HoleTest, ShortLoopsAreAbsorbedIntoTheirBlob) {
    for (int points : {10, 11}) {
        SCOPED_TRACE(points);
        VrRecord* j = Blob(50, 50);
        VrRecord* out = Link(VR_LINE, j, Blob(90, 50), 50, 50, 90, 50);
        VrRecord* loop = Link(VR_BENT_LINE, j, j, 50, 50, 50, 50, 15, points);
        Fill_holes();
        if (points == 10) {
            EXPECT_FALSE(Alive(loop));
            EXPECT_THAT(Refs(j), ElementsAre(out));
            EXPECT_EQ(j->pntlength, 10 + 150);
        } else {
            EXPECT_TRUE(Alive(loop));
            EXPECT_EQ(j->pntlength, 10);
        }
        EXPECT_THAT(Check(), IsEmpty());
    }
}

TEST_F(HoleTest, WeightIsCappedAt32767) {
    VrRecord* j = Blob(50, 50);
    j->pntlength = 32700;
    Link(VR_BENT_LINE, j, j, 50, 50, 50, 50, 20, 10);
    Fill_holes();
    EXPECT_EQ(j->pntlength, 32767);
}

TEST_F(HoleTest, ShortParallelPairMergesItsBlobs) {
    VrRecord* a = Blob(10, 10);
    VrRecord* b = Blob(14, 10);
    VrRecord* left = Link(VR_LINE, Blob(0, 10), a, 0, 10, 10, 10);
    VrRecord* right = Link(VR_LINE, b, Blob(30, 10), 14, 10, 30, 10);
    VrRecord* lower = Link(VR_BENT_LINE, b, a, 14, 10, 10, 10, 20, 10);
    VrRecord* upper = Link(VR_BENT_LINE, a, b, 10, 10, 14, 10, 20, 8);  // met first: its start blob stays
    Fill_holes();
    EXPECT_FALSE(Alive(upper));
    EXPECT_FALSE(Alive(lower));
    EXPECT_FALSE(Alive(b));
    EXPECT_THAT(Refs(a), ElementsAre(left, right));
    EXPECT_EQ(right->start, a);
    EXPECT_EQ(a->pntlength, 10 + 160 + 200 + 10);
    EXPECT_EQ(a->cx, 12);
    EXPECT_THAT(Check(), IsEmpty());
}

// Small loops leave a busy junction, a parallel pair then merges it into a
// small blob (its held list written back first), and the loops met after
// that leave the merged blob: the lists keep their order, no slot past the
// end holds a link, and the weights add up. The scan meets the newest
// records first; the loops it meets before the pair are listed among the
// junction's first links.
TEST_F(HoleTest, LoopsAndAPairAtABusyJunction) {
    VrRecord* a = Blob(480, 500);
    VrRecord* j = Blob(500, 500);
    VrRecord* left = Link(VR_LINE, Blob(400, 500), a, 400, 500, 480, 500);
    std::vector<VrRecord*> outs, later, sooner;
    for (int i = 0; i < 150; ++i) outs.push_back(Link(VR_LINE, j, Blob(900, i), 500, 500, 900, i));
    for (int i = 0; i < 10; ++i) later.push_back(Link(VR_BENT_LINE, j, j, 500, 500, 500, 500, 20, 5));
    VrRecord* upper = Link(VR_BENT_LINE, a, j, 480, 500, 500, 500, 20, 8);
    VrRecord* lower = Link(VR_BENT_LINE, j, a, 500, 500, 480, 500, 20, 10);
    for (int i = 0; i < 30; ++i) sooner.push_back(Link(VR_BENT_LINE, j, j, 500, 500, 500, 500, 20, 5));
    for (VrRecord* r : Refs(j)) V_Remove_topo_references(j, r);
    for (int i = 0; i < 150; ++i) {
        V_Add_topo_ref(j, outs[i]);
        for (VrRecord* loop : {i % 5 == 0 ? sooner[i / 5] : nullptr, i % 15 == 1 ? later[i / 15] : nullptr})
            if (loop) {
                V_Add_topo_ref(j, loop);
                V_Add_topo_ref(j, loop);
            }
    }
    V_Add_topo_ref(j, upper);
    V_Add_topo_ref(j, lower);
    Fill_holes();
    for (const auto& batch : {later, sooner})
        for (VrRecord* r : batch) EXPECT_FALSE(Alive(r));
    EXPECT_FALSE(Alive(upper));
    EXPECT_FALSE(Alive(lower));
    EXPECT_FALSE(Alive(j));
    std::vector<VrRecord*> want{left};
    want.insert(want.end(), outs.begin(), outs.end());
    EXPECT_EQ(Refs(a), want);
    const int n = a->nlinks;
    for (int p = n; p < VR_INLINE_LINKS + VR_CONTINUE_LINKS * vrContinueCount(a); ++p)
        EXPECT_EQ(*vrBlobSlot(a, p), nullptr) << p;
    EXPECT_EQ(a->pntlength, 10 + 160 + 200 + 10 + 40 * 100);
    EXPECT_THAT(Check(), IsEmpty());
}

TEST_F(HoleTest, BusyStartBlobIsNotSearchedForPairs) {
    VrRecord* a = Blob(100, 100);
    VrRecord* b = Blob(104, 100);
    for (int i = 0; i < 48; ++i) Link(VR_LINE, a, Blob(200, i), 100, 100, 200, i);
    VrRecord* upper = Link(VR_BENT_LINE, a, b, 100, 100, 104, 100, 20, 8);
    VrRecord* lower = Link(VR_BENT_LINE, a, b, 100, 100, 104, 100, 20, 8);
    ASSERT_EQ(a->nlinks, 50);
    Fill_holes();
    EXPECT_TRUE(Alive(upper));
    EXPECT_TRUE(Alive(lower));
    EXPECT_TRUE(Alive(b));
}

TEST_F(HoleTest, GroupThatDuplicatesAMemberWithOtherOwnersIsDropped) {
    VrRecord* a = Blob(0, 0);
    VrRecord* b = Blob(10, 0);
    VrRecord* c = Blob(20, 0);
    VrRecord* m = Link(VR_LINE, a, b, 0, 0, 10, 0);
    VrRecord* n = Link(VR_LINE, b, c, 10, 0, 20, 0);
    VrRecord* dup = Group(VR_LINE_DS, a, b, 10, 0, 0, 0, {m});  // the same ends, swapped
    VrRecord* along = Group(VR_LINE_DS, a, c, 0, 0, 20, 0, {m, n});
    VrRecord* d = Blob(0, 30);
    VrRecord* e = Blob(10, 30);
    VrRecord* k = Link(VR_LINE, d, e, 0, 30, 10, 30);
    VrRecord* sole = Group(VR_LINE_DS, d, e, 0, 30, 10, 30, {k});
    Merge_adjacent_blobs();
    EXPECT_FALSE(Alive(dup));
    EXPECT_THAT(m->owners, ElementsAre(along, nullptr, nullptr, nullptr));
    EXPECT_EQ(vrOwnership(m), 1);
    EXPECT_TRUE(Alive(sole));
    EXPECT_EQ(k->owners[0], sole);
    EXPECT_THAT(Check(), IsEmpty());
}

TEST_F(HoleTest, StubbySharedLinkIsCollapsed) {
    VrRecord* x = Blob(0, 0);
    VrRecord* a = Blob(20, 0);
    VrRecord* b = Blob(22, 0);
    VrRecord* y = Blob(42, 0);
    VrRecord* p = Link(VR_BENT_LINE, x, a, 0, 0, 20, 0);
    VrRecord* stub = Link(VR_BENT_LINE, a, b, 20, 0, 22, 0, 20, 2);
    VrRecord* q = Link(VR_BENT_LINE, b, y, 22, 0, 42, 0);
    VrRecord* g1 = Group(VR_BENT_LINE_DS, x, b, 0, 0, 22, 0, {p, stub});
    VrRecord* g2 = Group(VR_BENT_LINE_DS, a, y, 20, 0, 42, 0, {stub, q});
    Merge_adjacent_blobs();
    EXPECT_FALSE(Alive(stub));
    EXPECT_FALSE(Alive(b));
    EXPECT_THAT(Refs(a), ElementsAre(p, q));
    EXPECT_EQ(q->start, a);
    EXPECT_EQ(g1->end, a);
    EXPECT_EQ(g1->ends.p.x2, 20);
    EXPECT_EQ(g2->start, a);
    EXPECT_EQ(g2->ends.p.x1, 22);
    EXPECT_EQ(a->pntlength, 10 + 40 + 10);
    EXPECT_THAT(Check(), IsEmpty());
}

TEST_F(HoleTest, ClosedGroupWhoseMembersMissItsBlobBecomesAClosedRecord) {
    VrRecord* j = Blob(0, 0);
    VrRecord* tail = Link(VR_LINE, j, Blob(0, 40), 0, 0, 0, 40);
    VrRecord* k1 = Blob(10, 0);
    VrRecord* k2 = Blob(10, 10);
    VrRecord* m1 = Link(VR_ARC, k1, k2, 10, 0, 10, 10);
    VrRecord* m2 = Link(VR_ARC, k2, k1, 10, 10, 10, 0);
    VrRecord* g = Group(VR_CIRCLE_DS, j, j, 0, 0, 0, 0, {m1, m2});
    Merge_adjacent_blobs();
    EXPECT_EQ(vrType(g), VR_CIRCLE);
    EXPECT_THAT(Refs(j), ElementsAre(tail, g, g));
    V_Fold_deseg_results();  // the members go with the fold
    EXPECT_FALSE(Alive(m1));
    EXPECT_THAT(Check(), IsEmpty());
}

TEST_F(HoleTest, LoopMemberGoesAndItsOwnerEndsMoveToTheNeighbours) {
    VrRecord* a = Blob(0, 0);
    VrRecord* j = Blob(10, 0);
    VrRecord* p = Link(VR_LINE, a, j, 0, 0, 9, 0);
    VrRecord* loop = Link(VR_ARC, j, j, 10, 0, 10, 0);
    VrRecord* g = Group(VR_LINE_DS, a, j, 0, 0, 10, 0, {p, loop});
    Merge_adjacent_blobs();
    EXPECT_FALSE(Alive(loop));
    EXPECT_THAT(Refs(j), ElementsAre(p));
    EXPECT_EQ(g->ends.p.x2, 9);  // the end at the loop moved to p's end at j
    EXPECT_THAT(Check(), IsEmpty());
}

// Loop members leaving a junction of many links: the list that is left keeps
// its order and no slot past its end holds a link, each loop's owner end
// moves to the last listed neighbour it shares, and the continue records
// given up are freed as a compaction per loop frees them (the pooled heap
// hands them out again lowest first).
TEST_F(HoleTest, LoopsLeaveABusyJunctionInOrder) {
    void* probe = vrAllocZeroed<VrContinueRecord>();
    V_Free(probe);
    const bool pooled = vrAllocZeroed<VrContinueRecord>() == probe;  // sanitizer builds: a malloc each
    for (int links : {40, 63, 64, 150, 400}) {
        SCOPED_TRACE(links);
        VrRecord* j = Blob(500, 500 + links);
        std::vector<VrRecord*> kept, loops;
        std::vector<std::pair<VrRecord*, VrRecord*>> owner_and_neighbour;
        for (int i = 0; i < links; ++i) {
            VrRecord* out = Link(VR_LINE, j, Blob(600, i), 500 + i % 7, 500, 600, i);
            kept.push_back(out);
            if (i % 3 != 0) continue;
            VrRecord* loop = Link(VR_ARC, j, j, 500, 500, 500, 500);
            loops.push_back(loop);
            VrRecord* g = Group(VR_LINE_DS, out->end, j, 600, i, 500, 500, {out, loop});
            owner_and_neighbour.push_back({g, out});
        }
        std::vector<VrContinueRecord*> before;
        for (VrContinueRecord* c = j->cont; c; c = c->next) before.push_back(c);
        Merge_adjacent_blobs();
        for (VrRecord* loop : loops) EXPECT_FALSE(Alive(loop));
        EXPECT_EQ(Refs(j), kept);
        const int n = static_cast<int>(kept.size());
        const std::size_t blocks = n <= VR_INLINE_LINKS ? 0 : (n - VR_INLINE_LINKS + VR_CONTINUE_LINKS - 1) / VR_CONTINUE_LINKS;
        ASSERT_EQ(vrContinueCount(j), static_cast<int>(blocks));
        ASSERT_LE(blocks, before.size());
        for (int p = n; p < VR_INLINE_LINKS + VR_CONTINUE_LINKS * static_cast<int>(blocks); ++p)
            EXPECT_EQ(*vrBlobSlot(j, p), nullptr) << p;
        for (auto [g, out] : owner_and_neighbour) {
            EXPECT_EQ(g->ends.p.x2, out->ends.p.x1);
            EXPECT_THAT(out->owners, ElementsAre(g, nullptr, nullptr, nullptr));
        }
        if (pooled) {
            for (std::size_t k = blocks; k < before.size(); ++k)
                EXPECT_EQ(vrAllocZeroed<VrContinueRecord>(), before[k]) << k;
        }
        EXPECT_THAT(Check(), IsEmpty());
    }
}

// Several links of a busy junction share a loop's owner: its end moves to the
// one listed last, loops aside, as a walk of the whole list finds it; a link
// of two owners counts for both, and an owner of two loops is asked twice,
// after the first loop has gone.
TEST_F(HoleTest, LoopOwnerEndMovesToTheLastSharingLinkOfABusyJunction) {
    std::mt19937 rng(46);
    VrRecord* j = Blob(500, 500);
    std::vector<VrRecord*> outs;
    for (int i = 0; i < 300; ++i) outs.push_back(Link(VR_LINE, j, Blob(900, i), 100 + i, 500, 900, i));
    std::vector<std::pair<VrRecord*, int>> owner_and_last;
    std::uniform_int_distribution<int> pick(0, 299), count(1, 4);
    for (int k = 1; k <= 80; ++k) {
        std::vector<VrRecord*> members;
        int last = -1;
        for (int n = count(rng); n > 0; --n) {
            const int i = pick(rng);
            if (outs[i]->owners[1] || std::find(members.begin(), members.end(), outs[i]) != members.end()) continue;
            members.push_back(outs[i]);
            last = std::max(last, i);
        }
        for (int loops = k % 5 == 0 ? 2 : 1; loops > 0; --loops)
            members.push_back(Link(VR_ARC, j, j, 500, 500, 500, 500));
        VrRecord* g = Group(VR_LINE_DS, Blob(900, 1000 + k), j, 900, 1000 + k, 500, 500, members);
        owner_and_last.push_back({g, last});
    }
    ASSERT_GE(j->nlinks, 64);
    Merge_adjacent_blobs();
    EXPECT_EQ(Refs(j), outs);
    for (auto [g, last] : owner_and_last) {
        SCOPED_TRACE(g->ends.p.y1);
        EXPECT_EQ(g->ends.p.x2, last < 0 ? 500 : 100 + last);
        EXPECT_EQ(g->ends.p.y2, 500);
    }
}

// Deleted duplicates are purged from every record, whatever its type and
// however many there are.
TEST_F(HoleTest, DroppedGroupsAreNamedByNoRecordAfterwards) {
    VrRecord* hub = Blob(1000, 1000);
    std::vector<VrRecord*> witnesses;
    for (int i = 0; i < 600; ++i) {
        VrRecord* a = Blob(i, 0);
        VrRecord* b = Blob(i, 10);
        VrRecord* l = Link(VR_BENT_LINE, a, b, i, 0, i, 10, 20, 20);
        VrRecord* dup = Group(VR_BENT_LINE_DS, a, b, i, 0, i, 10, {l});
        Group(VR_BENT_LINE_DS, a, hub, i, 0, 1000, 1000, {l});
        VrRecord* circle = Link(VR_CIRCLE, nullptr, nullptr, i, 0, i, 0);
        circle->owners[0] = dup;
        vrSetOwnership(circle, 1);
        witnesses.push_back(circle);
    }
    Merge_adjacent_blobs();
    EXPECT_EQ(Scan(vrTypeBit(VR_BENT_LINE_DS)).size(), 600u);
    for (VrRecord* c : witnesses) {
        EXPECT_EQ(c->owners[0], nullptr);
        EXPECT_EQ(vrOwnership(c), 0);
    }
}

// A speckle (one line between two blobs, owned once) alone: nothing to do,
// and the store is left as the sweeps leave it, a running scan ended.
TEST_F(HoleTest, LoneSpeckleIsLeftAsItWas) {
    VrRecord* a = Blob(0, 0);
    VrRecord* b = Blob(10, 0);
    VrRecord* s = Link(VR_LINE, a, b, 0, 0, 10, 0);
    VrRecord* g = Group(VR_LINE_DS, a, b, 0, 0, 10, 0, {s});
    const std::vector<VrRecord*> before = Scan(0x7fff);
    V_Begin_scan(0x7fff, 0);
    ASSERT_NE(V_Next_record(), nullptr);
    Merge_adjacent_blobs();
    EXPECT_EQ(V_Next_record(), nullptr);
    EXPECT_EQ(Scan(0x7fff), before);
    EXPECT_THAT(s->owners, ElementsAre(g, nullptr, nullptr, nullptr));
    EXPECT_EQ(vrType(g), VR_LINE_DS);
    EXPECT_THAT(Refs(a), ElementsAre(s));
}

// One object, a speckle and one thing the sweeps act on: each kind of
// record they look at must still be acted on when its object is alone.
class LoneHoleTest : public HoleTest, public ::testing::WithParamInterface<int> {};

TEST_P(LoneHoleTest, OneObjectIsStillSwept) {
    VrRecord* a = Blob(0, 0);
    VrRecord* b = Blob(10, 0);
    Group(VR_LINE_DS, a, b, 0, 0, 10, 0, {Link(VR_LINE, a, b, 0, 0, 10, 0)});
    static constexpr int kLinks[] = {VR_LINE, VR_BENT_LINE, VR_ARC};
    static constexpr int kGroupsOf[] = {VR_LINE_DS, VR_BENT_LINE_DS, VR_ARC_DS};
    const int c = GetParam();
    if (c < 3) {  // a link of two owners, one with its ends
        VrRecord* p = Blob(20, 0);
        VrRecord* q = Blob(30, 0);
        VrRecord* k = Link(kLinks[c], p, q, 20, 0, 30, 0);
        VrRecord* dup = Group(kGroupsOf[c], p, q, 30, 0, 20, 0, {k});
        VrRecord* along = Group(kGroupsOf[c], p, Blob(40, 0), 20, 0, 40, 0, {k});
        Merge_adjacent_blobs();
        EXPECT_FALSE(Alive(dup));
        EXPECT_THAT(k->owners, ElementsAre(along, nullptr, nullptr, nullptr));
    } else if (c < 6) {  // an owned loop
        VrRecord* p = Blob(20, 0);
        VrRecord* j = Blob(30, 0);
        VrRecord* in = Link(VR_LINE, p, j, 20, 0, 29, 0);
        VrRecord* loop = Link(kLinks[c - 3], j, j, 30, 0, 30, 0);
        VrRecord* g = Group(VR_LINE_DS, p, j, 20, 0, 30, 0, {in, loop});
        Merge_adjacent_blobs();
        EXPECT_FALSE(Alive(loop));
        EXPECT_EQ(g->ends.p.x2, 29);
    } else if (c < 7) {  // a stubby link of two owners merges its blobs
        VrRecord* x = Blob(20, 0);
        VrRecord* p = Blob(40, 0);
        VrRecord* q = Blob(42, 0);
        VrRecord* y = Blob(62, 0);
        VrRecord* in = Link(VR_BENT_LINE, x, p, 20, 0, 40, 0);
        VrRecord* stub = Link(VR_BENT_LINE, p, q, 40, 0, 42, 0, 20, 2);
        VrRecord* out = Link(VR_BENT_LINE, q, y, 42, 0, 62, 0);
        Group(VR_BENT_LINE_DS, x, q, 20, 0, 42, 0, {in, stub});
        Group(VR_BENT_LINE_DS, p, y, 40, 0, 62, 0, {stub, out});
        Merge_adjacent_blobs();
        EXPECT_FALSE(Alive(stub));
        EXPECT_FALSE(Alive(q));
        EXPECT_THAT(Refs(p), ElementsAre(in, out));
    } else {  // a closed group whose members miss its blob
        static constexpr int kClosed[] = {VR_LINE_DS, VR_BENT_LINE_DS, VR_ARC_DS, VR_CIRCLE_DS};
        static constexpr int kPlain[] = {VR_LINE, VR_BENT_LINE, VR_ARC, VR_CIRCLE};
        VrRecord* j = Blob(20, 0);
        VrRecord* k1 = Blob(30, 0);
        VrRecord* k2 = Blob(30, 10);
        VrRecord* g = Group(kClosed[c - 7], j, j, 20, 0, 20, 0,
                            {Link(VR_ARC, k1, k2, 30, 0, 30, 10), Link(VR_ARC, k2, k1, 30, 10, 30, 0)});
        Merge_adjacent_blobs();
        EXPECT_EQ(vrType(g), kPlain[c - 7]);
        EXPECT_THAT(Refs(j), ElementsAre(g, g));
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, LoneHoleTest, ::testing::Range(0, 11));

TEST_F(HoleTest, NoMemoryForTheTableIsFatal) {
    ctx_.heap.fail_allocation(1);
    try {
        Merge_adjacent_blobs();
        FAIL();
    } catch (const VrFatalError& e) {
        EXPECT_EQ(e.message(), "Merge_adjacent_blobs - Insufficient memory");
        EXPECT_EQ(e.code(), 6);
    }
    EXPECT_NE(LogText().find("in SOURCE\\vrfilhol, line 231 (fatal error level)"), std::string::npos);
}

}  // namespace
}  // namespace tw::vr::testing
