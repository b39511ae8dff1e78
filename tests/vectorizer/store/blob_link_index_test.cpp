// The index of a large blob's links against a plain list of its slots: every
// search, replacement and removal of the store must answer and change the
// blob exactly as the slot-by-slot walk does, through any mix of changes.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "store_fixture.h"
#include "vectorizer/store/blob_link_index.h"
#include "vectorizer/store/store_internal.h"

namespace tw::vr::testing {
namespace {

class BlobLinkIndexTest : public VrTest {
protected:
    // The walk's rules over a plain list of the slots below the count.
    struct Model {
        std::vector<VrRecord*> links;

        bool References(const VrRecord* r) const { return std::find(links.begin(), links.end(), r) != links.end(); }
        void Replace(VrRecord* from, VrRecord* to, bool first_only) {
            for (VrRecord*& l : links) {
                if (!l) return;  // the walk ends at the first empty slot
                if (l != from) continue;
                l = to;
                if (first_only) return;
            }
        }
        void Remove(const VrRecord* r) { links.erase(std::remove(links.begin(), links.end(), r), links.end()); }
        int First(const VrRecord* r) const {
            auto it = std::find(links.begin(), links.end(), r);
            return it == links.end() ? -1 : static_cast<int>(it - links.begin());
        }
    };

    static std::vector<VrRecord*> Slots(VrRecord* blob) {
        std::vector<VrRecord*> out;
        BlobSlots s(blob);
        for (int i = 0; i < blob->nlinks; ++i, s.next()) out.push_back(s.get() ? *s.get() : nullptr);
        return out;
    }

    static int BlocksFor(int n) {
        return n <= VR_INLINE_LINKS ? 0 : (n - VR_INLINE_LINKS + VR_CONTINUE_LINKS - 1) / VR_CONTINUE_LINKS;
    }

    // The blob, its index (when one is held) and the model agree.
    void ExpectSame(VrRecord* blob, const Model& m, const std::vector<VrRecord*>& pool) {
        ASSERT_EQ(blob->nlinks, static_cast<int>(m.links.size()));
        ASSERT_EQ(Slots(blob), m.links);
        ASSERT_EQ(vrContinueCount(blob), BlocksFor(blob->nlinks));
        if (!ctx_.store.links) return;
        VrBlobLinkIndex* x = ctx_.store.links->Find(blob);
        if (!x) return;
        for (VrRecord* r : pool) {
            ASSERT_EQ(x->First(r), m.First(r));
            int n = 0;
            for (int p = x->First(r); p >= 0; p = x->Next(p), ++n) ASSERT_EQ(m.links[static_cast<std::size_t>(p)], r);
            ASSERT_EQ(n, std::count(m.links.begin(), m.links.end(), r));
        }
        const int empty = m.First(nullptr);
        ASSERT_EQ(x->FirstEmpty(), empty < 0 ? blob->nlinks : empty);
    }
};

// Random blobs of every size around the indexing threshold, edited at random
// by every store operation on a blob's links and by an outside writer that
// reports its change; after each step the blob must match the plain list
// and each search the plain walk's answer.
TEST_F(BlobLinkIndexTest, EveryOperationMatchesThePlainWalk) {
    std::mt19937 rng(20261215);
    std::vector<VrRecord*> pool;
    for (int i = 0; i < 40; ++i) pool.push_back(V_Create_record(VR_LINE));
    pool.push_back(nullptr);
    auto pick = [&](bool may_be_empty) {
        std::uniform_int_distribution<int> d(0, 99);
        if (may_be_empty && d(rng) < 3) return static_cast<VrRecord*>(nullptr);
        // A few records turn up far more often than the rest, as at a junction.
        const int k = d(rng) < 40 ? d(rng) % 4 : d(rng) % 40;
        return pool[static_cast<std::size_t>(k)];
    };
    int indexed = 0;
    for (int size : {10, 63, 64, 150, 700, 2000}) {
        SCOPED_TRACE(size);
        VrRecord* blob = Blob(0, 0);
        Model m;
        for (int i = 0; i < size; ++i) {
            VrRecord* r = pick(false);
            V_Add_topo_ref(blob, r);
            m.links.push_back(r);
        }
        for (int step = 0; step < 600; ++step) {
            SCOPED_TRACE(step);
            const int op = std::uniform_int_distribution<int>(0, 9)(rng);
            VrRecord* a = pick(true);
            VrRecord* b = pick(true);
            const int n = blob->nlinks;
            switch (op) {
                case 0:
                    ASSERT_EQ(V_Junction_references_record(blob, a), m.References(a) ? 1 : 0);
                    break;
                case 1:
                    ASSERT_EQ(vrCountTopoReferences(blob, a), std::count(m.links.begin(), m.links.end(), a));
                    break;
                case 2:
                    V_Replace_topo_references(blob, a, b);
                    m.Replace(a, b, false);
                    break;
                case 3:
                case 4:
                    V_Replace_first_topo_reference(blob, a, b);
                    m.Replace(a, b, true);
                    break;
                case 5:
                    if (std::uniform_int_distribution<int>(0, 3)(rng) == 0) {
                        V_Remove_topo_references(blob, a);
                        m.Remove(a);
                    }
                    break;
                case 6:
                    V_Add_topo_ref(blob, a);
                    m.links.push_back(a);
                    break;
                case 7:
                    if (n > 0) {
                        const int p = std::uniform_int_distribution<int>(0, n - 1)(rng);
                        V_Set_topo_ref(blob, p, a);
                        m.links[static_cast<std::size_t>(p)] = a;
                    }
                    break;
                case 8:
                    if (n > 0) {
                        // An outside writer, as hole filling and the purge after desegmentation.
                        const int p = std::uniform_int_distribution<int>(0, n - 1)(rng);
                        *vrBlobSlot(blob, p) = b;
                        vrBlobLinksChanged(blob);
                        m.links[static_cast<std::size_t>(p)] = b;
                    }
                    break;
                case 9: {
                    VrRecord* gone = Blob(1, 1);
                    const int k = std::uniform_int_distribution<int>(0, 30)(rng);
                    for (int i = 0; i < k; ++i) {
                        VrRecord* r = pick(true);
                        V_Add_topo_ref(gone, r);
                        m.links.push_back(r);
                    }
                    V_Merge_blobs(blob, gone);
                    break;
                }
            }
            ExpectSame(blob, m, pool);
            if (ctx_.store.links && ctx_.store.links->Find(blob)) ++indexed;
        }
        V_Delete_record(blob);
    }
    EXPECT_GT(indexed, 1000);  // the index did answer
    for (VrRecord* r : pool) V_Free_record(r);
}

// A released blob takes its index with it: the next blob, likely at the same
// address and with the same count, is read afresh. Dropping every index
// (as the passes do at their end) leaves the answers as they were.
TEST_F(BlobLinkIndexTest, ReleasedBlobsAndDroppedIndexesAnswerAfresh) {
    std::vector<VrRecord*> pool;
    for (int i = 0; i < 200; ++i) pool.push_back(V_Create_record(VR_LINE));
    VrRecord* first = Blob(0, 0);
    for (int i = 0; i < 100; ++i) V_Add_topo_ref(first, pool[static_cast<std::size_t>(i)]);
    EXPECT_EQ(V_Junction_references_record(first, pool[5]), 1);
    V_Delete_record(first);

    VrRecord* second = Blob(0, 0);
    for (int i = 100; i < 200; ++i) V_Add_topo_ref(second, pool[static_cast<std::size_t>(i)]);
    EXPECT_EQ(V_Junction_references_record(second, pool[5]), 0);
    EXPECT_EQ(V_Junction_references_record(second, pool[150]), 1);

    V_Replace_first_topo_reference(second, pool[150], pool[5]);
    vrDropBlobIndexes();
    EXPECT_EQ(V_Junction_references_record(second, pool[5]), 1);
    EXPECT_EQ(V_Junction_references_record(second, pool[150]), 0);
    // A count changed behind the store's back is noticed on the next search.
    second->nlinks = 80;
    EXPECT_EQ(V_Junction_references_record(second, pool[5]), 1);
    EXPECT_EQ(V_Junction_references_record(second, pool[199]), 0);
    second->nlinks = 100;
    V_Delete_record(second);
    for (VrRecord* r : pool) V_Free_record(r);
}

// Removing several records in one pass leaves each blob as removing them one
// after another does, and gives its continue records back to the heap in the
// same order (the pooled heap hands the last one freed out first), also for
// a blob holding more continue records than its count needs.
TEST_F(BlobLinkIndexTest, RemovingSeveralRecordsAtOnceMatchesRemovingThemInTurn) {
    void* probe = vrAllocZeroed<VrContinueRecord>();
    V_Free(probe);
    const bool pooled = vrAllocZeroed<VrContinueRecord>() == probe;  // sanitizer builds: a malloc each
    std::mt19937 rng(4242);
    std::vector<VrRecord*> pool;
    for (int i = 0; i < 30; ++i) pool.push_back(V_Create_record(VR_LINE));
    pool.push_back(nullptr);
    auto pick = [&] { return pool[std::uniform_int_distribution<std::size_t>(0, pool.size() - 1)(rng)]; };
    for (int round = 0; round < 60; ++round) {
        SCOPED_TRACE(round);
        const int size = std::uniform_int_distribution<int>(0, 400)(rng);
        const int extra = round % 4 == 0 ? 2 : 0;
        std::vector<VrRecord*> links, gone;
        for (int i = 0; i < size; ++i) links.push_back(pick());
        for (int i = std::uniform_int_distribution<int>(0, 12)(rng); i > 0; --i) gone.push_back(pick());
        // After the removals: the list, and the positions among the blob's
        // continue records of those the heap hands out next.
        auto run = [&](bool at_once) {
            VrRecord* blob = Blob(0, 0);
            for (VrRecord* r : links) V_Add_topo_ref(blob, r);
            for (int i = 0; i < extra; ++i) V_Expand_blob_record(blob);
            std::vector<VrContinueRecord*> before;
            for (VrContinueRecord* c = blob->cont; c; c = c->next) before.push_back(c);
            if (at_once)
                vrRemoveTopoReferencesOf(blob, gone);
            else
                for (VrRecord* r : gone) V_Remove_topo_references(blob, r);
            std::vector<VrRecord*> after = Slots(blob);
            for (int p = blob->nlinks; p < VR_INLINE_LINKS + VR_CONTINUE_LINKS * vrContinueCount(blob); ++p)
                after.push_back(*vrBlobSlot(blob, p));
            std::vector<long> reuse;
            std::vector<VrContinueRecord*> taken;
            for (std::size_t k = 0; pooled && k < before.size(); ++k) {
                taken.push_back(vrAllocZeroed<VrContinueRecord>());
                reuse.push_back(std::find(before.begin(), before.end(), taken.back()) - before.begin());
            }
            for (VrContinueRecord* c : taken) V_Free(c);
            V_Delete_record(blob);
            return std::pair(after, reuse);
        };
        const auto in_turn = run(false);
        EXPECT_EQ(run(true), in_turn);
    }
    for (VrRecord* r : pool) V_Free_record(r);
}

}  // namespace
}  // namespace tw::vr::testing
