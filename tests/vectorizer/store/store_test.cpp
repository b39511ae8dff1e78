#include <gmock/gmock.h>

#include <algorithm>
#include <functional>
#include <random>

#include "vectorizer/store/database.h"
#include "vectorizer/store/error_report.h"
#include "vectorizer/store/store_fixture.h"
#include "vectorizer/store/store_internal.h"

namespace tw::vr::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// The plain walk of the current list by type, which no table of the store serves.
std::vector<VrRecord*> WalkByType(std::uint16_t mask) {
    std::vector<VrRecord*> walked;
    for (int t = 0; t < 15; ++t)
        if (mask & vrTypeBit(t))
            for (VrRecord* o = V_Get_object_anchor()->next; o; o = o->next)
                for (VrRecord* r = vrAsObject(o)->chains[t]; r; r = r->next) walked.push_back(r);
    return walked;
}

std::vector<VrRecord*> LiveScan(std::uint16_t mask) {
    std::vector<VrRecord*> live;
    V_Begin_scan(mask, 0);
    while (VrRecord* r = V_Next_record()) live.push_back(r);
    V_End_scan();
    return live;
}

class StoreTest : public VrTest {
protected:
    // Two objects; the one created last heads the list. Lines and arcs in both.
    void BuildTwoObjects() {
        second_ = object_;
        first_ = V_New_object();
        for (VrObject* o : {second_, first_}) {
            V_Set_current_object(o);
            for (int i = 0; i < 3; ++i) Link(VR_LINE, nullptr, nullptr, i, 0, i, 10);
            Link(VR_ARC, nullptr, nullptr, 0, 0, 5, 5);
        }
    }
    VrObject* first_ = nullptr;
    VrObject* second_ = nullptr;
};

TEST_F(StoreTest, ScanOrderIsTypeThenObjectThenChainFromHead) {
    BuildTwoObjects();
    std::vector<VrRecord*> expected;
    for (int t : {VR_LINE, VR_ARC})
        for (VrObject* o : {first_, second_})
            for (VrRecord* r = o->chains[t]; r; r = r->next) expected.push_back(r);
    EXPECT_THAT(Scan(0x0a), ElementsAreArray(expected));
    EXPECT_THAT(Scan(0x8000), ElementsAre(first_, second_));
    std::vector<VrRecord*> lines_then_objects(expected.begin(), expected.begin() + 6);
    lines_then_objects.push_back(first_);
    lines_then_objects.push_back(second_);
    EXPECT_THAT(Scan(0x8002), ElementsAreArray(lines_then_objects));
    EXPECT_TRUE(Scan(0).empty());
    V_Set_object_list(nullptr);
    EXPECT_TRUE(Scan(0x8002).empty());
}

// Chain heads of objects other than the current one leave and enter their
// chains in any order of objects (forwards, backwards, at random) and of
// types: every object keeps exactly its own records, and the typed scan,
// which skips objects whose chain of a type it believes empty, meets them all.
TEST_F(StoreTest, ChainHeadsOfAnyObjectLeaveAndFillInAnyOrder) {
    constexpr int kObjects = 60;
    std::vector<VrObject*> objects{object_};
    for (int i = 1; i < kObjects; ++i) objects.push_back(V_New_object());
    std::vector<std::vector<VrRecord*>> lines(kObjects), arcs(kObjects);
    for (int i = 0; i < kObjects; ++i) {
        V_Set_current_object(objects[i]);
        for (int k = 0; k < 3; ++k) lines[i].insert(lines[i].begin(), Link(VR_LINE, nullptr, nullptr, i, k, i, 10));
        if (i % 2) arcs[i].push_back(Link(VR_ARC, nullptr, nullptr, i, 0, 5, 5));
    }
    V_Set_current_object(objects[0]);
    auto expect_chains = [&] {
        for (int i = 0; i < kObjects; ++i) {
            std::vector<VrRecord*> got;
            for (VrRecord* r = objects[i]->chains[VR_LINE]; r; r = r->next) got.push_back(r);
            EXPECT_THAT(got, ElementsAreArray(lines[i])) << i;
            got.clear();
            for (VrRecord* r = objects[i]->chains[VR_LINE_DS]; r; r = r->next) got.push_back(r);
            EXPECT_THAT(got, ElementsAreArray(arcs[i])) << i;
        }
        std::vector<VrRecord*> expected;
        for (auto* per_type : {&lines, &arcs})
            for (int i = kObjects - 1; i >= 0; --i)  // the list runs from the newest object
                for (VrRecord* r : (*per_type)[i]) expected.push_back(r);
        EXPECT_THAT(Scan(vrTypeBit(VR_LINE) | vrTypeBit(VR_LINE_DS)), ElementsAreArray(expected));
    };
    std::vector<int> order(kObjects);
    for (int i = 0; i < kObjects; ++i) order[i] = i;
    std::mt19937 rng(77);
    std::vector<std::vector<int>> orders{order, {order.rbegin(), order.rend()}, order};
    std::shuffle(orders[2].begin(), orders[2].end(), rng);
    for (const auto& o : orders) {
        // Each object's first line leaves its chain and the arcs, retyped,
        // fill the object's empty chain of type 5 (the current object stays 0).
        for (int i : o) {
            VrRecord* head = lines[i].front();
            V_Unlink_record(head);
            lines[i].erase(lines[i].begin());
            V_Set_current_object(objects[i]);
            V_Link_record(head);
            V_Set_current_object(objects[0]);
            lines[i].insert(lines[i].begin(), head);
            for (VrRecord* a : arcs[i]) {
                if (vrType(a) != VR_ARC) continue;
                V_Unlink_record(a);
                a->flags = static_cast<std::uint16_t>((a->flags & ~VR_FLAG_TYPE) | (VR_LINE_DS << 12));
                V_Set_current_object(objects[i]);
                V_Link_record(a);
                V_Set_current_object(objects[0]);
            }
        }
        expect_chains();
    }
}

TEST_F(StoreTest, DeletingTheReturnedRecordContinuesWithItsSuccessor) {
    // Positions 0 and 3 are chain heads (0 that of the first object), 2 and 5 chain ends.
    for (std::size_t victim : {0u, 1u, 2u, 3u, 5u, 7u}) {
        SCOPED_TRACE(victim);
        V_Set_object_list(nullptr);
        object_ = V_New_object();
        BuildTwoObjects();
        const std::vector<VrRecord*> order = Scan(0x0a);
        std::vector<VrRecord*> seen;
        V_Begin_scan(0x0a, 0);
        while (VrRecord* r = V_Next_record()) {
            seen.push_back(r);
            if (seen.size() == victim + 1) V_Delete_record(r);
        }
        EXPECT_THAT(seen, ElementsAreArray(order));
        EXPECT_EQ(Scan(0x0a).size(), order.size() - 1);
    }
}

// Unlinking a record that heads a chain of an object other than the current
// one finds that object through the store's index of chain heads: over random
// rounds of heads leaving, records entering, heads written straight into
// chains and objects coming and going, the object whose chain changes must
// be the one a plain walk of the list names before the unlink, and an
// object outside the list is left alone.
TEST_F(StoreTest, UnlinkingAChainHeadChangesTheObjectTheWalkNames) {
    std::mt19937 rng(4646);
    std::vector<VrObject*> objects{object_};
    for (int i = 1; i < 400; ++i) objects.push_back(V_New_object());
    VrObject* outside = vrAsObject(V_Create_record(VR_OBJECT));  // a working copy, never listed
    auto random_type = [&] { return static_cast<int>(rng() % 4); };
    auto fill = [&](VrObject* o, int n) {
        V_Set_current_object(o);
        for (int k = 0; k < n; ++k) V_Link_record(V_Create_record(random_type()));
    };
    for (VrObject* o : objects) fill(o, static_cast<int>(rng() % 4));
    fill(outside, 3);
    V_Set_current_object(objects[0]);
    auto walk = [&](VrRecord* r, int t) -> VrObject* {
        for (VrRecord* o = V_Get_object_anchor()->next; o; o = o->next)
            if (vrAsObject(o)->chains[t] == r) return vrAsObject(o);
        return nullptr;
    };
    auto heads_of = [&] {
        std::vector<VrRecord*> heads;
        for (VrObject* o : objects)
            for (int t = 0; t < 4; ++t) heads.push_back(o->chains[t]);
        return heads;
    };
    for (int round = 0; round < 6; ++round) {
        for (int step = 0; step < 600; ++step) {
            VrObject* o = objects[1 + rng() % (objects.size() - 1)];
            const int t = random_type();
            switch (rng() % 6) {
                case 0:  // records enter through the store
                    fill(o, 1 + static_cast<int>(rng() % 2));
                    V_Set_current_object(objects[0]);
                    break;
                case 1:  // a head written straight into the chain
                    if (VrRecord* r = V_Create_record(t); true) {
                        r->next = o->chains[t];
                        if (r->next) r->next->prev = r;
                        if (!o->chains[t]) vrChainFilled(o, t);
                        o->chains[t] = r;
                    }
                    break;
                case 2:  // a head of the working copy leaves it alone
                    if (VrRecord* r = outside->chains[t]) {
                        const std::vector<VrRecord*> before = heads_of();
                        V_Unlink_record(r);
                        EXPECT_EQ(outside->chains[t], r);
                        EXPECT_EQ(heads_of(), before);
                        outside->chains[t] = r->next;
                        if (r->next) r->next->prev = nullptr;
                        V_Free_record(r);
                    }
                    break;
                default:
                    if (VrRecord* r = o->chains[t]) {
                        VrObject* named = walk(r, t);
                        ASSERT_EQ(named, o);
                        VrRecord* next = r->next;
                        std::vector<VrRecord*> expected = heads_of();
                        expected[static_cast<std::size_t>(std::find(objects.begin(), objects.end(), o) - objects.begin()) * 4 + t] = next;
                        V_Delete_record(r);
                        EXPECT_EQ(heads_of(), expected) << "round " << round << " step " << step;
                    }
                    break;
            }
        }
        // Objects come and go, so the table and its index are taken anew.
        for (int k = 0; k < 1 + round * 5; ++k) {
            VrObject* gone = objects[1 + rng() % (objects.size() - 1)];
            V_Unlink_record(gone);
            objects.erase(std::find(objects.begin(), objects.end(), gone));
            for (int t = 0; t < 15; ++t)
                while (VrRecord* r = gone->chains[t]) {
                    gone->chains[t] = r->next;
                    V_Free_record(r);
                }
            V_Free_record(gone);
        }
        objects.push_back(V_New_object());
        fill(objects.back(), 2);
        V_Set_current_object(objects[0]);
    }
    for (int t = 0; t < 15; ++t)
        while (VrRecord* r = outside->chains[t]) {
            outside->chains[t] = r->next;
            V_Free_record(r);
        }
    V_Free_record(outside);
}

// The store keeps a long list's table while another list, or a working copy
// of one of its objects, is in use, and takes objects put in front or taken
// off the front into it: every scan must still meet the records a plain walk
// of the list meets, and unlinking a chain head must still find its object,
// whatever the order of switches, copies, fills and edits.
TEST_F(StoreTest, KeptTablesMatchTheWalkThroughSwitchesCopiesAndFrontEdits) {
    std::mt19937 rng(5417);
    auto random_type = [&] { return static_cast<int>(rng() % 6); };
    auto make_list = [&](int n) {
        V_Set_object_list(nullptr);
        std::vector<VrObject*> list;
        for (int i = 0; i < n; ++i) {
            VrObject* o = V_New_object();
            V_Set_current_object(o);
            for (int k = static_cast<int>(rng() % 3); k > 0; --k) V_Link_record(V_Create_record(random_type()));
            list.insert(list.begin(), o);
        }
        return list;
    };
    std::vector<VrObject*> lists[2] = {make_list(300), make_list(40)};
    int in_use = 1;
    auto use = [&](int which) {
        in_use = which;
        V_Set_object_list(lists[which].empty() ? nullptr : lists[which][0]);
        V_Set_current_object(lists[which].empty() ? nullptr : lists[which][0]);
    };
    auto check = [&](const char* what, int step) {
        const auto mask = static_cast<std::uint16_t>(1 + rng() % 0x3f);
        const std::vector<VrRecord*> walked = WalkByType(mask), live = LiveScan(mask);
        std::vector<VrRecord*> collected;
        vrCollectScan(mask, collected);
        EXPECT_EQ(live, walked) << what << " step " << step;
        EXPECT_EQ(collected, walked) << what << " step " << step;
    };
    auto free_object = [&](VrObject* o) {
        for (int t = 0; t < 15; ++t)
            while (VrRecord* r = o->chains[t]) {
                o->chains[t] = r->next;
                V_Free_record(r);
            }
        V_Free_record(o);
    };
    for (int step = 0; step < 1500; ++step) {
        std::vector<VrObject*>& list = lists[in_use];
        VrObject* some = list.empty() ? nullptr : list[rng() % list.size()];
        const int t = random_type();
        switch (rng() % 9) {
            case 0:
                use(rng() % 2);
                break;
            case 1:  // working copies of objects of the long list gain and lose records, one after another
                for (int copies = 1 + static_cast<int>(rng() % 3); copies > 0; --copies) {
                    VrWorkingCopy work(lists[0][rng() % lists[0].size()]);
                    work.Use();
                    VrObject* copy = vrAsObject(V_Get_object_anchor()->next);
                    check("copy", step);
                    for (int k = static_cast<int>(rng() % 3); k > 0; --k) V_Link_record(V_Create_record(random_type()));
                    if (VrRecord* r = copy->chains[random_type()]) V_Delete_record(r);
                    check("copy", step);
                }
                use(in_use);
                break;
            case 2:  // records of an object of the long list while either list is in use
                if (VrObject* o = lists[0][rng() % lists[0].size()]; true) {
                    VrObject* current = V_Get_current_object();
                    V_Set_current_object(o);
                    V_Link_record(V_Create_record(t));
                    V_Set_current_object(current);
                }
                break;
            case 3:  // a chain head leaves an object that neither the scan nor the current object names
                if (some && some->chains[t]) {
                    VrRecord* next = some->chains[t]->next;
                    V_Delete_record(some->chains[t]);
                    EXPECT_EQ(some->chains[t], next) << "step " << step;
                }
                break;
            case 4:  // a new container in front
                list.insert(list.begin(), V_New_object());
                V_Set_current_object(list[0]);
                V_Link_record(V_Create_record(t));
                break;
            case 5:  // the first container goes, its list starting at the next
                if (list.size() > 1) {
                    VrObject* first = list[0];
                    list.erase(list.begin());
                    list[0]->prev = nullptr;
                    free_object(first);
                    use(in_use);
                }
                break;
            case 6:  // an object from the middle
                if (list.size() > 2) {
                    VrObject* gone = list[1 + rng() % (list.size() - 1)];
                    V_Unlink_record(gone);
                    list.erase(std::find(list.begin(), list.end(), gone));
                    if (V_Get_current_object() == gone) V_Set_current_object(list[0]);
                    free_object(gone);
                }
                break;
            default:
                if (some) {
                    V_Set_current_object(some);
                    V_Link_record(V_Create_record(t));
                }
                break;
        }
        check("after", step);
    }
    for (int which : {0, 1}) {
        use(which);
        check("end", which);
    }
}

// The first table of a database put together object by object comes from
// the objects and chains as they were put: it must still match the walk
// when a chain of an object put earlier fills afterwards, and when an
// object leaves the list while it is put together.
TEST_F(StoreTest, FirstTableOfALinkedDatabaseMatchesTheWalk) {
    enum Variant { kPlain, kEarlierFills, kFillsAfterTheLast, kObjectLeaves };
    for (Variant variant : {kPlain, kEarlierFills, kFillsAfterTheLast, kObjectLeaves}) {
        std::mt19937 rng(3300 + variant);
        V_Set_object_list(nullptr);
        VrDatabase* db = vrCreateVrDatabaseHandle();
        std::vector<VrObject*> objects;
        auto fill_late = [&](VrObject* o) {
            VrObject* current = V_Get_current_object();
            V_Set_current_object(o);
            V_Link_record(V_Create_record(VR_CIRCLE));
            V_Set_current_object(current);
        };
        for (int i = 0; i < 300; ++i) {
            VrObject* o = vrAsObject(V_Create_record(VR_OBJECT));
            V_Set_current_object(o);
            for (int k = static_cast<int>(rng() % 4); k > 0; --k) V_Link_record(V_Create_record(static_cast<int>(rng() % 4)));
            if (variant == kEarlierFills && i == 150) fill_late(objects[10]);
            vrLinkObject(o, db);
            objects.push_back(o);
            if (variant == kObjectLeaves && i == 100) {
                VrObject* gone = objects[50];
                V_Unlink_record(gone);
                if (db->objects == gone) db->objects = vrAsObject(gone->next);
                objects.erase(objects.begin() + 50);
                for (int t = 0; t < 15; ++t)
                    while (VrRecord* r = gone->chains[t]) {
                        gone->chains[t] = r->next;
                        V_Free_record(r);
                    }
                V_Free_record(gone);
            }
        }
        if (variant == kFillsAfterTheLast) fill_late(objects[3]);
        V_Set_object_list(db->objects);
        for (std::uint16_t mask : {std::uint16_t{0x7fff}, vrTypeBit(VR_CIRCLE), std::uint16_t{0x0006}}) {
            EXPECT_EQ(LiveScan(mask), WalkByType(mask)) << "variant " << variant << " mask " << mask;
        }
        V_Set_object_list(nullptr);
        vrFreeDatabase(db);
    }
}

// The collected scan walks the chains of many objects side by side: its
// records and their objects must come out as the live scan returns them,
// over empty, emptied, single-record and long chains, with more objects than
// one batch of chains, and after objects come and go; and both, which go by
// the store's table of the list (rebuilt with the help of the last one), as
// a plain walk of the list meets the records.
TEST_F(StoreTest, CollectedScanMatchesTheLiveScanRecordByRecord) {
    std::mt19937 rng(4601);
    std::vector<VrObject*> objects{object_};
    for (int i = 1; i < 150; ++i) objects.push_back(V_New_object());
    for (VrObject* o : objects) {
        V_Set_current_object(o);
        const int shape = static_cast<int>(rng() % 8);
        const int n = shape == 0 ? 0 : shape == 1 ? 1 + static_cast<int>(rng() % 90) : static_cast<int>(rng() % 5);
        for (int k = 0; k < n; ++k) V_Link_record(V_Create_record(static_cast<int>(rng() % 15)));
    }
    std::vector<VrRecord*> records;
    std::vector<VrObject*> owners;
    for (int round = 0; round < 4; ++round) {
        for (int trial = 0; trial < 30; ++trial) {
            const auto mask = static_cast<std::uint16_t>(trial == 0 ? 0x7fff : rng() & 0x7fff);
            std::vector<VrRecord*> live;
            std::vector<VrRecord*> live_objects;
            V_Begin_scan(mask, 0);
            while (VrRecord* r = V_Next_record()) {
                live.push_back(r);
                live_objects.push_back(V_Get_scan_object());
            }
            V_End_scan();
            EXPECT_EQ(live, WalkByType(mask)) << "mask " << mask;
            vrCollectScan(mask, records);
            EXPECT_EQ(records, live) << "mask " << mask;
            records.clear();
            owners.clear();
            VrBatchedScan batched(mask);
            while (batched.Next()) {
                records.insert(records.end(), batched.records().begin(), batched.records().end());
                owners.insert(owners.end(), batched.objects().begin(), batched.objects().end());
            }
            EXPECT_EQ(records, live) << "mask " << mask;
            EXPECT_TRUE(std::equal(owners.begin(), owners.end(), live_objects.begin(), live_objects.end()))
                << "mask " << mask;
        }
        // Empty some chains, add an object at the head and drop another.
        for (VrObject* o : objects) {
            const int t = static_cast<int>(rng() % 15);
            if (rng() % 3 == 0)
                while (VrRecord* r = o->chains[t]) V_Delete_record(r);
        }
        V_Set_current_object(V_New_object());
        for (int k = 0; k < 3; ++k) V_Link_record(V_Create_record(VR_LINE));
        objects.push_back(V_Get_current_object());
        for (int k = 0; k < 1 + round * 10; ++k) {  // a few, then many at once
            VrObject* gone = objects[1 + rng() % (objects.size() - 2)];
            V_Unlink_record(gone);
            objects.erase(std::find(objects.begin(), objects.end(), gone));
        }
    }
}

// A walk of a collected scan puts the store where the live scan would be:
// the scan's object, also once the returned record has left its chain (from
// its head, the scan steps back to the object before).
TEST_F(StoreTest, WalkOfACollectedScanDeletesAsTheLiveScanDoes) {
    auto run = [&](bool collected) {
        V_Set_object_list(nullptr);
        object_ = V_New_object();
        BuildTwoObjects();
        std::vector<VrRecord*> objects_after;
        if (collected) {
            VrBatchedScan scan(0x0a);
            while (scan.Next()) {
                for (std::size_t i = 0; i < scan.records().size(); ++i) {
                    vrScanAt(scan.objects()[i], scan.records()[i]);
                    EXPECT_EQ(V_Next_record(), nullptr);
                    V_Delete_record(scan.records()[i]);
                    objects_after.push_back(V_Get_scan_object());
                }
            }
        } else {
            V_Begin_scan(0x0a, 0);
            while (VrRecord* r = V_Next_record()) {
                V_Delete_record(r);
                objects_after.push_back(V_Get_scan_object());
            }
        }
        V_End_scan();
        for (VrObject* o : {first_, second_}) {
            EXPECT_EQ(o->chains[VR_LINE], nullptr);
            EXPECT_EQ(o->chains[VR_ARC], nullptr);
        }
        // Objects by their place in the list, the anchor as -1.
        std::vector<int> places;
        for (VrRecord* o : objects_after)
            places.push_back(o == first_ ? 0 : o == second_ ? 1 : o == V_Get_object_anchor() ? -1 : 9);
        return places;
    };
    const std::vector<int> live = run(false);
    EXPECT_EQ(run(true), live);
    EXPECT_THAT(live, ::testing::Contains(-1));
}

TEST_F(StoreTest, RetypingTheReturnedRecordToALaterTypeMeetsItAgain) {
    BuildTwoObjects();
    VrRecord* moved = nullptr;
    std::vector<VrRecord*> seen;
    V_Begin_scan(0x0a, 0);
    while (VrRecord* r = V_Next_record()) {
        seen.push_back(r);
        if (!moved && vrType(r) == VR_LINE) {
            moved = r;
            V_Set_current_object(vrAsObject(V_Get_scan_object()));
            V_Change_record_type(r, VR_ARC);
        }
    }
    ASSERT_EQ(seen.size(), 9u);  // eight records, the moved one twice
    EXPECT_EQ(seen[0], moved);
    EXPECT_EQ(seen[6], moved);  // head of the first object's arc chain
    EXPECT_EQ(vrType(moved), VR_ARC);
}

TEST_F(StoreTest, ScanWithSkipPassesOverAbsorbedRecords) {
    VrRecord* a = Link(VR_LINE, nullptr, nullptr, 0, 0, 1, 1);
    VrRecord* b = Link(VR_LINE, nullptr, nullptr, 0, 0, 2, 2);
    VrRecord* c = Link(VR_LINE, nullptr, nullptr, 0, 0, 3, 3);
    vrSetOwnership(b, 1);
    vrSetOwnership(c, 2);
    EXPECT_THAT(Scan(0x2, 1), ElementsAre(a));
    EXPECT_THAT(Scan(0x2, 0), ElementsAre(c, b, a));
}

TEST_F(StoreTest, BlobLinkListGrowsInContinueRecordsOfNineteen) {
    VrRecord* blob = Blob(5, 5);
    std::vector<VrRecord*> links;
    for (int i = 0; i < 31; ++i) {
        links.push_back(V_Create_record(VR_LINE));
        V_Add_topo_ref(blob, links.back());
        const int n = i + 1;
        const int expected = n <= 11 ? 0 : n <= 30 ? 1 : 2;
        EXPECT_EQ(vrContinueCount(blob), expected) << n;
        if (n == 12) {
            EXPECT_EQ(blob->cont->links[0], links[11]);
        }
    }
    for (int i = 0; i < 31; ++i) EXPECT_EQ(V_Get_topo_ref(blob, i), links[i]);
    EXPECT_EQ(V_Get_topo_ref(blob, 31), nullptr);
    EXPECT_EQ(V_Get_topo_ref(blob, -1), nullptr);

    // Down from 31 to 11 releases both continue records.
    const std::size_t before = ctx_.heap.live_blocks();
    for (int i = 30; i >= 11; --i) V_Remove_topo_references(blob, links[i]);
    EXPECT_EQ(blob->nlinks, 11);
    EXPECT_EQ(blob->cont, nullptr);
    EXPECT_EQ(ctx_.heap.live_blocks(), before - 2);
    for (VrRecord* l : links) V_Free_record(l);
}

TEST_F(StoreTest, RemovingReferencesShiftsLaterOnesDown) {
    VrRecord* blob = Blob(5, 5);
    VrRecord* x = V_Create_record(VR_LINE);
    VrRecord* y = V_Create_record(VR_LINE);
    VrRecord* z = V_Create_record(VR_LINE);
    for (VrRecord* r : {x, y, x, z, x}) V_Add_topo_ref(blob, r);
    V_Remove_topo_references(blob, x);
    EXPECT_THAT(Refs(blob), ElementsAre(y, z));
    EXPECT_EQ(blob->links[2], nullptr);
    for (VrRecord* r : {x, y, z}) V_Free_record(r);
}

// A blob's links are walked position by position and edited in one pass, so
// each operation on a long blob steps over each continue record a bounded
// number of times, not once per link.
TEST_F(StoreTest, LongBlobOperationsStepOverEachContinueRecordOnce) {
    constexpr int kBlocks = 100;
    constexpr int kLinks = VR_INLINE_LINKS + kBlocks * VR_CONTINUE_LINKS;
    std::uint64_t& steps = ctx_.store.continue_steps;
    VrRecord* x = V_Create_record(VR_LINE);  // listed at every third position
    VrRecord* y = V_Create_record(VR_LINE);
    auto build = [&](VrRecord* blob) {
        for (int i = 0; i < kLinks; ++i) V_Add_topo_ref(blob, i % 3 == 0 ? x : V_Create_record(VR_LINE));
    };
    auto walk = [&](VrRecord* blob) {
        for (int i = 0; i < blob->nlinks; ++i) V_Get_topo_ref(blob, i);
    };
    VrRecord* a = Blob(0, 0);
    VrRecord* b = Blob(9, 9);
    const struct {
        const char* name;
        std::function<void()> run;
        std::uint64_t most;
    } cases[] = {
        {"growing link by link", [&] { build(a); }, kBlocks},
        {"reading every position", [&] { walk(a); }, kBlocks},
        {"replacing a reference", [&] { V_Replace_topo_references(a, x, y); }, kBlocks},
        {"removing a reference listed a third of the time", [&] { V_Remove_topo_references(a, y); }, 2 * kBlocks},
        {"merging two long blobs",
         [&] {
             build(b);
             steps = 0;
             V_Merge_blobs(a, b);
         },
         6 * kBlocks},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        steps = 0;
        c.run();
        EXPECT_LE(steps, c.most);
    }
    EXPECT_EQ(a->nlinks, 2 * kLinks - (kLinks + 2) / 3);
}

// The look-up cursor never serves a slot of a list that changed: random
// edits of three blobs agree with plain vectors after every step.
TEST_F(StoreTest, BlobReferencesFollowEveryEdit) {
    std::vector<VrRecord*> pool;
    for (int i = 0; i < 12; ++i) pool.push_back(V_Create_record(VR_LINE));
    VrRecord* blobs[3];
    std::vector<VrRecord*> model[3];
    for (VrRecord*& b : blobs) b = Blob(0, 0);
    std::mt19937 rng(5);
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    for (int step = 0; step < 4000; ++step) {
        const int k = pick(3);
        VrRecord* blob = blobs[k];
        std::vector<VrRecord*>& m = model[k];
        switch (pick(6)) {
            case 0:
            case 1:
                for (int n = pick(60); n > 0; --n) {
                    m.push_back(pool[static_cast<std::size_t>(pick(12))]);
                    V_Add_topo_ref(blob, m.back());
                }
                break;
            case 2: {
                VrRecord* r = pool[static_cast<std::size_t>(pick(12))];
                std::erase(m, r);
                V_Remove_topo_references(blob, r);
                break;
            }
            case 3:
                if (!m.empty()) {
                    const int i = pick(static_cast<int>(m.size()));
                    m[static_cast<std::size_t>(i)] = pool[static_cast<std::size_t>(pick(12))];
                    V_Set_topo_ref(blob, i, m[static_cast<std::size_t>(i)]);
                }
                break;
            case 4: {
                const int other = (k + 1 + pick(2)) % 3;
                if (m.size() + model[other].size() > 2000) break;
                m.insert(m.end(), model[other].begin(), model[other].end());
                V_Merge_blobs(blob, blobs[other]);
                blobs[other] = Blob(0, 0);
                model[other].clear();
                break;
            }
            default:
                for (int n = pick(20); n > 0 && !m.empty(); --n) {
                    const int i = pick(static_cast<int>(m.size()));
                    ASSERT_EQ(V_Get_topo_ref(blob, i), m[static_cast<std::size_t>(i)]) << step;
                }
                break;
        }
        ASSERT_EQ(Refs(blob), m) << step;
        const int needed = blob->nlinks <= VR_INLINE_LINKS
                               ? 0
                               : (blob->nlinks - VR_INLINE_LINKS + VR_CONTINUE_LINKS - 1) / VR_CONTINUE_LINKS;
        ASSERT_GE(vrContinueCount(blob), needed) << step;
    }
}

// Junctions of dense speckle gather more links than a 16-bit count holds:
// lists built, merged and thinned past 32767 keep every reference in order.
TEST_F(StoreTest, LinkListsGrowPastSixteenBits) {
    std::vector<VrRecord*> pool;
    for (int i = 0; i < 97; ++i) pool.push_back(V_Create_record(VR_LINE));
    VrRecord* a = Blob(0, 0);
    VrRecord* b = Blob(4, 0);
    std::vector<VrRecord*> model;
    for (VrRecord* blob : {a, b})
        for (int i = 0; i < 20000; ++i) {
            model.push_back(pool[static_cast<std::size_t>(model.size() * 7 % pool.size())]);
            V_Add_topo_ref(blob, model.back());
        }
    EXPECT_EQ(a->nlinks, 20000);
    V_Merge_blobs(a, b);
    ASSERT_EQ(a->nlinks, 40000);
    for (int i : {32766, 32767, 32768, 39999}) EXPECT_EQ(V_Get_topo_ref(a, i), model[static_cast<std::size_t>(i)]) << i;
    EXPECT_EQ(V_Get_topo_ref(a, 40000), nullptr);
    EXPECT_EQ(Refs(a), model);

    std::erase(model, pool[5]);
    V_Remove_topo_references(a, pool[5]);
    EXPECT_EQ(a->nlinks, static_cast<int>(model.size()));
    EXPECT_GT(a->nlinks, 32767);
    EXPECT_EQ(Refs(a), model);
    EXPECT_EQ(vrContinueCount(a), (a->nlinks - VR_INLINE_LINKS + VR_CONTINUE_LINKS - 1) / VR_CONTINUE_LINKS);
    for (VrRecord* l : pool) V_Free_record(l);
}

TEST_F(StoreTest, NodeReferencesAndMisuseRaiseInternalErrors) {
    VrRecord* node = Node(1, 1);
    VrRecord* line = Link(VR_LINE, node, node, 1, 1, 1, 1);
    EXPECT_EQ(V_Get_topo_ref(node, 0), line);
    EXPECT_EQ(V_Get_topo_ref(node, 2), nullptr);
    EXPECT_THROW(V_Set_topo_ref(node, 2, line), VrFatalError);
    EXPECT_THROW(V_Add_topo_ref(node, line), VrFatalError);
    EXPECT_THROW(V_Get_topo_ref(line, 0), VrFatalError);
    try {
        V_Set_topo_ref(Blob(1, 1), 11, line);  // no continue record yet
        FAIL();
    } catch (const VrFatalError& e) {
        EXPECT_EQ(e.message(), "Error: V_Set_topo_ref(): position too high in blob : Internal Error 58");
    }
}

TEST_F(StoreTest, BasicLineTypes) {
    const struct {
        int type;
        int basic;
    } cases[] = {{VR_LINE, 1}, {VR_BENT_LINE, 1}, {VR_LINE_DS, 1}, {VR_BENT_LINE_DS, 1}, {VR_ARC, 6},
                 {VR_CIRCLE, 6}, {VR_ARC_DS, 6}, {VR_CIRCLE_DS, 6}, {VR_CURVE, 9}, {VR_POLYLINE, 9},
                 {VR_CROSSOVER, 9}, {VR_INTVEC, 9}};
    for (const auto& c : cases) {
        VrRecord* r = V_Create_record(c.type);
        EXPECT_EQ(V_Get_basic_line_type(r), c.basic) << c.type;
        V_Free_record(r);
    }
    for (int type : {VR_BLOB, VR_LINESTYLE, VR_NODE}) {
        VrRecord* r = V_Create_record(type);
        EXPECT_THROW(V_Get_basic_line_type(r), VrFatalError) << type;
        V_Free_record(r);
    }
}

TEST_F(StoreTest, MoveChainRetypesAndSplicesInFront) {
    VrRecord* l = Link(VR_LINE, nullptr, nullptr, 0, 0, 1, 1);
    VrRecord* d1 = Link(VR_LINE_DS, nullptr, nullptr, 0, 0, 2, 2);
    VrRecord* d2 = Link(VR_LINE_DS, nullptr, nullptr, 0, 0, 3, 3);
    V_Move_chain(VR_LINE_DS, VR_LINE);
    EXPECT_THAT(Scan(0x22), ElementsAre(d2, d1, l));
    EXPECT_EQ(vrType(d1), VR_LINE);
    EXPECT_EQ(l->prev, d1);
}

// The move visits only objects the store lists as holding the chain: over
// many objects with full, empty and emptied chains of both types, every
// object's chains come out as the walk of every object leaves them, and the
// typed scan then meets each moved record.
TEST_F(StoreTest, MoveChainOverManyObjectsMatchesTheWalkOfEveryObject) {
    std::mt19937 rng(4602);
    std::vector<VrObject*> objects{object_};
    for (int i = 1; i < 300; ++i) objects.push_back(V_New_object());
    std::vector<std::vector<VrRecord*>> expected(objects.size());
    for (std::size_t i = 0; i < objects.size(); ++i) {
        V_Set_current_object(objects[i]);
        const int lines = static_cast<int>(rng() % 3), groups = static_cast<int>(rng() % 4);
        std::vector<VrRecord*> line_chain, group_chain;
        for (int k = 0; k < lines; ++k) line_chain.insert(line_chain.begin(), Link(VR_LINE, nullptr, nullptr, 0, 0, k, 1));
        for (int k = 0; k < groups; ++k)
            group_chain.insert(group_chain.begin(), Link(VR_LINE_DS, nullptr, nullptr, 0, 0, k, 2));
        if (groups > 0 && rng() % 4 == 0) {  // emptied again: listed, but empty
            for (VrRecord* r : group_chain) V_Delete_record(r);
            group_chain.clear();
        }
        expected[i] = group_chain;
        expected[i].insert(expected[i].end(), line_chain.begin(), line_chain.end());
    }
    V_Set_current_object(objects[0]);
    V_Move_chain(VR_LINE_DS, VR_LINE);
    std::vector<VrRecord*> scanned_expected;
    for (std::size_t i = objects.size(); i-- > 0;) {  // the list runs from the last object created
        SCOPED_TRACE(i);
        std::vector<VrRecord*> chain;
        for (VrRecord* r = objects[i]->chains[VR_LINE]; r; r = r->next) {
            chain.push_back(r);
            EXPECT_EQ(vrType(r), VR_LINE);
            EXPECT_EQ(r->prev, chain.size() > 1 ? chain[chain.size() - 2] : nullptr);
        }
        EXPECT_EQ(chain, expected[i]);
        EXPECT_EQ(objects[i]->chains[VR_LINE_DS], nullptr);
        scanned_expected.insert(scanned_expected.end(), chain.begin(), chain.end());
    }
    EXPECT_EQ(Scan(vrTypeBit(VR_LINE) | vrTypeBit(VR_LINE_DS)), scanned_expected);
}

TEST_F(StoreTest, MergingObjectsLeavesTheFirstWithEveryChain) {
    BuildTwoObjects();
    const std::vector<VrRecord*> before = Scan(0x0a);
    V_Merge_objects();
    EXPECT_EQ(V_Get_current_object(), first_);
    EXPECT_THAT(Scan(0x8000), ElementsAre(first_));
    EXPECT_THAT(Scan(0x0a), ::testing::UnorderedElementsAreArray(before));
}

// ---- owner and junction editing ----

TEST_F(StoreTest, RemovingOwnersClosesGapsAndClearsTheStateWithTheLast) {
    VrRecord* line = Link(VR_LINE, nullptr, nullptr, 0, 0, 9, 0);
    VrRecord* g1 = Group(VR_LINE_DS, nullptr, nullptr, 0, 0, 9, 0, {line});
    VrRecord* g2 = Group(VR_LINE_DS, nullptr, nullptr, 0, 0, 9, 0, {line});
    V_Remove_owner(line, g1);
    EXPECT_EQ(line->owners[0], g2);
    EXPECT_EQ(line->owners[1], nullptr);
    EXPECT_EQ(vrOwnership(line), 1);
    V_Remove_owner(line, g2);
    EXPECT_EQ(vrOwnership(line), 0);
}

// Purges inside an owner scope (answered from its table from the second on)
// leave every record as purges by walking the list do, with records deleted
// and created between them.
TEST_F(StoreTest, PurgesThroughTheOwnerTableMatchTheWalk) {
    struct Copy {
        std::vector<VrRecord*> links, groups;
        std::vector<bool> gone;
    };
    std::mt19937 rng(7);
    std::vector<std::vector<int>> owners_of(80);
    for (auto& o : owners_of) {
        const int n = static_cast<int>(rng() % 5);
        for (int k = 0; k < n; ++k) o.push_back(static_cast<int>(rng() % 12));
    }
    owners_of[40] = {0, 11};  // freed while the table names it
    owners_of[6] = {11};
    auto build = [&] {
        Copy c;
        for (int g = 0; g < 12; ++g) c.groups.push_back(Group(g % 2 ? VR_LINE_DS : VR_ARC_DS, nullptr, nullptr, g, 0, g, 9, {}));
        for (const auto& o : owners_of) {
            VrRecord* l = Link(c.links.size() % 3 ? VR_LINE : VR_ARC, nullptr, nullptr, 0, 0, 5, 5);
            for (int k = 0; k < static_cast<int>(o.size()); ++k) l->owners[k] = c.groups[o[k]];
            if (!o.empty()) vrSetOwnership(l, 1);
            c.links.push_back(l);
        }
        c.gone.assign(c.links.size(), false);
        return c;
    };
    // Purge and delete group g, delete link l, or (-1) create a record.
    const std::vector<std::pair<char, int>> steps = {{'g', 3}, {'l', 5}, {'g', 1}, {'g', 7}, {'l', 40}, {'g', 0},
                                                     {'l', 6}, {'g', 11}, {'c', -1}, {'g', 5}, {'g', 8}};
    auto run = [&](Copy& c) {
        for (auto [kind, i] : steps) {
            if (kind == 'g') {
                vrPurgeOwner(c.groups[i]);
                V_Delete_record(c.groups[i]);
            } else if (kind == 'l') {
                V_Delete_record(c.links[i]);
                c.gone[i] = true;
            } else {
                Link(VR_LINE, nullptr, nullptr, 1, 1, 2, 2);
            }
        }
    };
    Copy walked = build();
    run(walked);
    Copy tabled = build();
    {
        VrOwnerScope scope;
        run(tabled);
    }
    auto index = [](const Copy& c, const VrRecord* g) {
        return static_cast<int>(std::find(c.groups.begin(), c.groups.end(), g) - c.groups.begin());
    };
    for (std::size_t i = 0; i < walked.links.size(); ++i) {
        if (walked.gone[i]) continue;
        SCOPED_TRACE(i);
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(index(walked, walked.links[i]->owners[k]), index(tabled, tabled.links[i]->owners[k]));
        EXPECT_EQ(vrOwnership(walked.links[i]), vrOwnership(tabled.links[i]));
    }
}

TEST_F(StoreTest, MergingBlobsJoinsLinksAndAveragesCentres) {
    VrRecord* keep = Blob(10, 11, 20);
    VrRecord* gone = Blob(13, 12, 30);
    keep->merged_chains = 2;
    gone->merged_chains = 3;
    std::vector<VrRecord*> links;
    for (int i = 0; i < 5; ++i) links.push_back(Link(VR_LINE, keep, Blob(50, i), 10, 11, 50, i));
    for (int i = 0; i < 10; ++i) links.push_back(Link(VR_LINE, Blob(60, i), gone, 60, i, 13, 12));
    V_Merge_blobs(keep, gone);
    EXPECT_EQ(keep->nlinks, 15);
    EXPECT_EQ(vrContinueCount(keep), 1);
    EXPECT_THAT(Refs(keep), ElementsAreArray(links));
    for (VrRecord* l : links) EXPECT_TRUE(l->start == keep || l->end == keep);
    EXPECT_EQ(keep->cx, 11);
    EXPECT_EQ(keep->cy, 11);
    EXPECT_EQ(keep->width, 30);
    EXPECT_EQ(keep->pntlength, 20);
    EXPECT_EQ(keep->merged_chains, 5);
    for (VrRecord* b : Scan(0x1)) EXPECT_NE(b, gone);
}

TEST_F(StoreTest, MergingShapeListsRelabelsTheOtherFamily) {
    VrRecord* keep = Blob(0, 0);
    VrRecord* gone = Blob(2, 0);
    keep->shapes = vrCreateShape(SHAPE_POLYGON, 3, 7);
    gone->shapes = vrCreateShape(SHAPE_JOINT_DISC, 0, 3);
    gone->shapes->next = vrCreateShape(SHAPE_JOINT_POLYGON, 3, 7);
    V_Merge_blobs(keep, gone);
    std::vector<int> kinds;
    for (VrShape* s = keep->shapes; s; s = s->next) kinds.push_back(s->kind);
    EXPECT_THAT(kinds, ElementsAre(SHAPE_POLYGON, SHAPE_DISC, SHAPE_POLYGON));
}

TEST_F(StoreTest, CollapsingALinkAddsItsWeightCapped) {
    for (int start_weight : {10, 32700}) {
        SCOPED_TRACE(start_weight);
        VrRecord* a = Blob(0, 0);
        VrRecord* b = Blob(4, 0);
        VrRecord* other = Link(VR_LINE, b, Blob(20, 0), 4, 0, 20, 0);
        a->pntlength = static_cast<std::uint16_t>(start_weight);
        VrRecord* link = Link(VR_LINE, a, b, 0, 0, 4, 0, 15, 20);
        V_Collapse_link(link);
        EXPECT_EQ(a->pntlength, start_weight == 10 ? 10 + 300 + 10 : 32767);
        EXPECT_THAT(Refs(a), ElementsAre(other));
        EXPECT_EQ(other->start, a);
    }
}

TEST_F(StoreTest, CrossoverFollowsItsBlobIntoTheMerge) {
    VrRecord* keep = Blob(0, 0);
    VrRecord* gone = Blob(2, 0);
    VrRecord* x = V_Create_record(VR_CROSSOVER);
    x->blob = gone;
    V_Link_record(x);
    V_Add_topo_ref(gone, x);
    V_Add_topo_ref(gone, x);
    V_Merge_blobs(keep, gone);
    EXPECT_EQ(x->blob, keep);
    EXPECT_THAT(Refs(keep), ElementsAre(x, x));
}

TEST_F(StoreTest, NodesBecomeBlobsWhenMerged) {
    VrRecord* n = Node(0, 0);
    VrRecord* l0 = Link(VR_LINE, n, Blob(9, 9), 0, 0, 9, 9);
    VrRecord* l1 = Link(VR_LINE, n, Blob(8, 8), 0, 0, 8, 8);
    VrRecord* b = Blob(1, 1);
    V_Merge_blobs(b, n);
    EXPECT_THAT(Refs(b), ElementsAre(l0, l1));
    EXPECT_EQ(l0->start, b);
}

TEST_F(StoreTest, RingMembersFromBothEnds) {
    VrRecord* poly = V_Create_record(VR_POLYLINE);
    VrRecord* members[3];
    VrListlink* links[3];
    for (int i = 0; i < 3; ++i) {
        members[i] = V_Create_record(VR_LINE);
        links[i] = V_Create_listlink();
        links[i]->member = members[i];
        links[i]->flags = i == 1 ? 0 : 1;
        members[i]->listlink = links[i];
        members[i]->polyline = poly;
    }
    for (int i = 0; i < 3; ++i) {
        links[i]->next = links[(i + 1) % 3];
        links[i]->prev = links[(i + 2) % 3];
    }
    poly->first_listlink = links[0];
    poly->member_count = 3;
    EXPECT_EQ(V_Get_member(poly, 0), members[0]);
    EXPECT_EQ(V_Get_member(poly, 2), members[2]);
    EXPECT_EQ(V_Get_member_from_end(poly, 0), members[2]);
    EXPECT_EQ(V_Get_member_from_end(poly, 1), members[1]);
    EXPECT_EQ(V_Member_forward(poly, 1), 0);
    EXPECT_EQ(V_Member_forward_from_end(poly, 0), 1);
}

TEST_F(StoreTest, CurvePointsByIndexFromEitherEnd) {
    VrRecord* curve = V_Create_record(VR_CURVE);
    curve->point_total = 20;
    curve->blocks = vrAllocZeroed<VrPointBlock>();
    curve->blocks->next = vrAllocZeroed<VrPointBlock>();
    for (int i = 0; i < 20; ++i) V_Set_lnpoints_pnt(curve, static_cast<std::int16_t>(i), 1, 0x10000u * i + i);
    EXPECT_EQ(V_Get_lnpoints_pnt(curve, 18, 1), 0x120012u);
    EXPECT_EQ(V_Get_lnpoints_pnt(curve, 0, 0), 0x130013u);
    EXPECT_EQ(V_Get_lnpoints_block(curve, 1)->points[1], 0x130013u);
    EXPECT_THROW(V_Set_lnpoints_pnt(curve, -1, 1, 0), VrFatalError);
    V_Free_record(curve);
}

TEST_F(StoreTest, RemovingALinkDropsItsOwnOwnerAndMovesAContinuingOne) {
    VrRecord* a = Name(Blob(0, 0), "A");
    VrRecord* b = Name(Blob(10, 0), "B");
    VrRecord* c = Name(Blob(20, 0), "C");
    VrRecord* d = Name(Blob(0, 20), "D");
    VrRecord* l1 = Link(VR_BENT_LINE, a, b, 0, 0, 10, 0);
    VrRecord* l2 = Link(VR_BENT_LINE, b, c, 10, 0, 20, 0);
    VrRecord* l0 = Link(VR_BENT_LINE, a, d, 0, 0, 0, 20);
    VrRecord* alone = Group(VR_BENT_LINE_DS, a, b, 0, 0, 10, 0, {l1});
    VrRecord* through = Group(VR_BENT_LINE_DS, a, c, 0, 0, 20, 0, {l1, l2});
    VrRecord* other = Group(VR_BENT_LINE_DS, a, d, 0, 0, 0, 20, {l0});
    // l0 also names the lone owner, before another: it must not leave a gap.
    l0->owners[1] = other;
    l0->owners[0] = alone;

    V_Remove_link(l1);

    EXPECT_THAT(Scan(vrTypeBit(VR_BENT_LINE_DS)), ::testing::UnorderedElementsAre(through, other));
    EXPECT_EQ(through->start, a);  // moved onto B, which merged into A
    EXPECT_EQ(through->ends.p.x1, 10);
    EXPECT_EQ(through->ends.p.x2, 20);
    EXPECT_EQ(through->end, c);
    EXPECT_EQ(l0->owners[0], other);
    EXPECT_EQ(l0->owners[1], nullptr);
    EXPECT_EQ(l2->start, a);
    EXPECT_THAT(Refs(a), ElementsAre(l0, l2));
    EXPECT_THAT(Scan(0x1), ::testing::UnorderedElementsAre(a, c, d));
}

TEST_F(StoreTest, OwnerPassesAJunctionOnTwoOfItsPieces) {
    VrRecord* a = Blob(0, 0);
    VrRecord* b = Blob(10, 0);
    VrRecord* c = Blob(20, 0);
    VrRecord* l1 = Link(VR_LINE, a, b, 0, 0, 10, 0);
    VrRecord* l2 = Link(VR_LINE, b, c, 10, 0, 20, 0);
    VrRecord* g = Group(VR_LINE_DS, a, c, 0, 0, 20, 0, {l1, l2});
    EXPECT_EQ(V_Owner_passes_junction(g, b), 1);
    EXPECT_EQ(V_Owner_passes_junction(g, a), 0);
    EXPECT_EQ(V_Records_share_junction(l1, l2), 1);
}

TEST_F(StoreTest, OrientingFlipsEndsAndJunctions) {
    VrRecord* a = Blob(0, 0);
    VrRecord* b = Blob(10, 0);
    VrRecord* l = Link(VR_LINE, a, b, 0, 0, 10, 0);
    V_Orient_record(l, 5, 5, 0, 0, 10, 0);  // side 0: flipped
    EXPECT_EQ(l->start, b);
    EXPECT_EQ(l->ends.p.x1, 10);
    V_Orient_record(l, 5, -5, 0, 0, 10, 0);  // side 1: kept
    EXPECT_EQ(l->start, b);
}

}  // namespace
}  // namespace tw::vr::testing
