#include <gmock/gmock.h>

#include <algorithm>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <set>
#include <vector>

#include "vectorizer/passes/deseg_combine.h"
#include "vectorizer/passes/deseg_fixture.h"
#include "vectorizer/passes/deseg_fold.h"
#include "vectorizer/store/database.h"
#include "vectorizer/store/error_report.h"
#include "vectorizer/store/store_internal.h"

namespace tw::vr::testing {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::Not;
using ::testing::UnorderedElementsAre;

class CombineTest : public DesegTest {};

TEST_F(CombineTest, CombiningTwoCollinearLines) {
    VrRecord* p = Blob(10, 10);
    VrRecord* j = Blob(20, 10);
    VrRecord* q = Blob(30, 10);
    VrRecord* a = Traced(p, j, 10, 10, 20, 10);
    VrRecord* b = Traced(j, q, 20, 10, 30, 10);
    IndexAll(100, 100);
    EXPECT_EQ(Combine_recs(a, b, j, 1, nullptr), 1);

    EXPECT_EQ(vrType(a), VR_LINE);
    EXPECT_EQ(vrX1(a), 10);
    EXPECT_EQ(vrX2(a), 30);
    EXPECT_EQ(vrY2(a), 10);
    EXPECT_EQ(a->start, p);
    EXPECT_EQ(a->end, q);
    EXPECT_EQ(a->regres->n, 20);
    EXPECT_EQ(a->refy, 10);
    EXPECT_EQ(a->shape.dir.dy, 0);
    EXPECT_THAT(Refs(j), ElementsAre(a, a));
    EXPECT_THAT(Refs(q), ElementsAre(a));
    EXPECT_EQ(b->flags & VR_FLAG_PASS_MARKS, 0x11);
    EXPECT_EQ(vrOwnership(b), 1);
    EXPECT_THAT(Owners(b), ElementsAre(a));
    EXPECT_THAT(Indexed(), Not(Contains(b)));
    EXPECT_THAT(Indexed(), Contains(a));
    // Until the purge the absorbed link names a line as its owner.
    EXPECT_FALSE(Check().empty());

    Purge_combined_records(0x06);
    EXPECT_THAT(OfType(VR_LINE), ElementsAre(a));
    EXPECT_THAT(Check(), ElementsAre());
}

TEST_F(CombineTest, OwnersEndingAtTheJunctionAreDropped) {
    VrRecord* p = Blob(10, 10);
    VrRecord* j = Blob(20, 10);
    VrRecord* q = Blob(30, 10);
    VrRecord* a = Traced(p, j, 10, 10, 20, 10);
    VrRecord* b = Traced(j, q, 20, 10, 30, 10);
    Deseg(VR_LINE_DS, p, j, 10, 10, 20, 10, {a});
    VrRecord* passing = Deseg(VR_LINE_DS, p, Blob(90, 10), 10, 10, 90, 10, {a});
    IndexAll(100, 100);
    Combine_recs(a, b, j, 1, nullptr);
    EXPECT_THAT(Owners(a), ElementsAre(passing));
    EXPECT_EQ(vrOwnership(a), 1);

    // Alone, the owner ending at the junction leaves the link live.
    VrRecord* r = Blob(40, 10);
    VrRecord* c = Traced(q, r, 30, 10, 40, 10);
    VrRecord* d = Traced(r, Blob(50, 10), 40, 10, 50, 10);
    Deseg(VR_LINE_DS, q, r, 30, 10, 40, 10, {c});
    Combine_recs(c, d, r, 1, nullptr);
    EXPECT_THAT(Owners(c), ElementsAre());
    EXPECT_EQ(vrOwnership(c), 0);
}

TEST_F(CombineTest, ArcFlipFlag) {
    // Two quarter halves of one arc of the circle (100, 100, 50).
    struct Case {
        std::int32_t flag_in, flag_out;
    };
    for (const Case& c : {Case{1, 0}, Case{0, 1}}) {
        SCOPED_TRACE(c.flag_in);
        V_Set_object_list(nullptr);
        object_ = V_New_object();
        V_Set_current_object(object_);
        constexpr double kPi = 3.14159265358979;
        VrRecord* p = Blob(150, 100);
        VrRecord* j = Blob(135, 135);
        VrRecord* q = Blob(100, 150);
        VrRecord* a = TracedArc(p, j, 100, 100, 50, 0, kPi / 4, VR_BENT_LINE);
        VrRecord* b = TracedArc(j, q, 100, 100, 50, kPi / 4, kPi / 2);
        IndexAll(300, 300);
        std::int32_t flag = c.flag_in;
        EXPECT_EQ(Combine_recs(a, b, j, 3, &flag), 1);
        EXPECT_EQ(flag, c.flag_out);
        EXPECT_EQ(vrType(a), VR_ARC);
        // Interior points on the non-positive side of the chord.
        EXPECT_EQ(a->start, q);
        EXPECT_EQ(a->end, p);
        EXPECT_EQ(vrX1(a), 100);
        EXPECT_EQ(vrY1(a), 150);
        EXPECT_NEAR(a->refx, 100, 1);
        EXPECT_NEAR(a->refy, 100, 1);
        EXPECT_NEAR(a->shape.radius, 50, 1);
        EXPECT_EQ(b->flags & VR_FLAG_PASS_MARKS, 0x14);
        Purge_combined_records(0x0e);
        EXPECT_THAT(Check(), ElementsAre());
    }
}

TEST_F(CombineTest, AChainCombinedInTurnLeavesItsJunctionsReferencingTheSurvivor) {
    VrRecord* j0 = Blob(10, 10);
    VrRecord* j1 = Blob(20, 10);
    VrRecord* j2 = Blob(30, 10);
    VrRecord* j3 = Blob(40, 10);
    VrRecord* a = Traced(j0, j1, 10, 10, 20, 10);
    VrRecord* b = Traced(j2, j1, 30, 10, 20, 10);  // runs against the chain
    VrRecord* c = Traced(j2, j3, 30, 10, 40, 10);
    Traced(j2, Blob(30, 60), 30, 10, 30, 60);  // a branch at the blob between b and c
    IndexAll(100, 100);
    Combine_recs(a, b, j1, 1, nullptr);
    Combine_recs(a, c, j2, 1, nullptr);
    Purge_combined_records(0x06);
    EXPECT_EQ(vrX2(a), 40);
    EXPECT_EQ(a->end, j3);
    const std::vector<VrRecord*> refs = Refs(j2);
    EXPECT_EQ(std::count(refs.begin(), refs.end(), a), 2);
    EXPECT_THAT(refs, Not(Contains(b)));
    EXPECT_THAT(refs, Not(Contains(c)));
    EXPECT_EQ(OfType(VR_LINE).size(), 2u);
    EXPECT_THAT(Check(), ElementsAre());
}

// A node between two pieces of one stroke lists the kept piece twice once
// they are combined; when a later chain combines that piece away in turn, the
// purge deletes it and the node (like a blob) must list the survivor instead.
TEST_F(CombineTest, ThePurgeLeavesNoJunctionListingADeletedRecord) {
    for (bool node : {true, false}) {
        SCOPED_TRACE(node ? "node" : "blob");
        V_Set_object_list(nullptr);
        object_ = V_New_object();
        V_Set_current_object(object_);
        VrRecord* j0 = Blob(20, 10);
        VrRecord* inside = node ? Node(30, 10) : Blob(30, 10);
        VrRecord* j2 = Blob(40, 10);
        VrRecord* a = Traced(j0, inside, 20, 10, 30, 10);
        VrRecord* b = Traced(inside, j2, 30, 10, 40, 10);
        VrRecord* z = Traced(Blob(10, 10), j0, 10, 10, 20, 10);
        IndexAll(100, 100);
        Combine_recs(a, b, inside, 1, nullptr);
        ASSERT_THAT(Refs(inside), ElementsAre(a, a));
        Combine_recs(z, a, j0, 1, nullptr);
        Purge_combined_records(0x06);
        EXPECT_THAT(OfType(VR_LINE), ElementsAre(z));
        EXPECT_THAT(Refs(inside), ElementsAre(z, z));
        EXPECT_EQ(z->end, j2);
        EXPECT_THAT(Check(), ElementsAre());
    }
}

// A record left combined away (a line merged into an arc stays absorbed)
// keeps its geometry's owner when that owner is deleted: the survivor.
TEST_F(CombineTest, ThePurgeMovesOwnershipFromADeletedRecordToItsSurvivor) {
    VrRecord* j0 = Blob(10, 10);
    VrRecord* j1 = Blob(20, 10);
    VrRecord* j2 = Blob(30, 10);
    VrRecord* a = Traced(j0, j1, 10, 10, 20, 10);
    VrRecord* b = Traced(j1, j2, 20, 10, 30, 10);
    IndexAll(100, 100);
    VrRecord* kept = Traced(nullptr, nullptr, 50, 50, 60, 60, 10, VR_ARC);
    kept->flags |= VR_MARK_COMBINED;
    vrSetOwnership(kept, 1);
    kept->owners[0] = b;
    VrRecord* dropped = Traced(nullptr, nullptr, 50, 70, 60, 80, 10, VR_ARC);
    dropped->owners[0] = b;
    dropped->owners[1] = a;
    vrSetOwnership(dropped, 1);
    Combine_recs(a, b, j1, 1, nullptr);
    Purge_combined_records(0x06);
    EXPECT_THAT(OfType(VR_LINE), ElementsAre(a));
    EXPECT_THAT(Owners(kept), ElementsAre(a));
    EXPECT_THAT(Owners(dropped), ElementsAre(a));  // listed once, not twice
}

// Within a tracked pass a purge runs while a record may carry the combined
// mark: after a combine, and after a purge that left a marked record of a
// type outside its mask. Only one after a purge that left none is skipped.
TEST_F(CombineTest, TrackedPurgesRunWhileAnyRecordMayBeMarked) {
    VrRecord* j0 = Blob(10, 10);
    VrRecord* j1 = Blob(20, 10);
    VrRecord* j2 = Blob(30, 10);
    VrRecord* j3 = Blob(40, 10);
    VrRecord* a = Traced(j0, j1, 10, 10, 20, 10);
    VrRecord* b = Traced(j1, j2, 20, 10, 30, 10);
    VrRecord* c = Traced(j2, j3, 30, 10, 40, 10);
    IndexAll(100, 100);
    VrRecord* kept = Traced(nullptr, nullptr, 50, 50, 60, 60, 10, VR_ARC);
    kept->flags |= VR_MARK_COMBINED;
    vrSetOwnership(kept, 1);
    kept->owners[0] = b;

    VrPurgeTracking tracking;
    Combine_recs(a, b, j1, 1, nullptr);
    Purge_combined_records(0x06);
    EXPECT_THAT(OfType(VR_LINE), UnorderedElementsAre(a, c));
    EXPECT_THAT(Owners(kept), ElementsAre(a));
    Purge_combined_records(0x0e);  // the arc is still marked
    EXPECT_THAT(OfType(VR_ARC), ElementsAre());

    Combine_recs(a, c, j2, 1, nullptr);
    Purge_combined_records(0x06);
    EXPECT_THAT(OfType(VR_LINE), ElementsAre(a));
    EXPECT_THAT(Check(), ElementsAre());

    // Nothing marked since: the next purge is skipped, so a mark set behind
    // the pass's back (which the contract rules out) would stay.
    VrRecord* stray = Traced(nullptr, nullptr, 70, 70, 80, 80);
    stray->flags |= VR_MARK_COMBINED;
    Purge_combined_records(0x06);
    EXPECT_THAT(OfType(VR_LINE), Contains(stray));
    {
        VrPurgeTracking inner;  // a new scope knows nothing yet
        Purge_combined_records(0x06);
    }
    EXPECT_THAT(OfType(VR_LINE), Not(Contains(stray)));
}

// The purges of a tracked pass work from notes (taken by its first purge, or
// by the fold before it) instead of walking the list: on random networks
// (lines and arcs on a grid of blobs, links listed at junctions they pass
// through, owners among the links, records marked before the pass, on every
// other seed line desegmentation results folded first) and random series of
// combines and purges, the store after every purge is the one the walking
// purges leave.
TEST_F(CombineTest, ListedPurgesLeaveWhatWalkingPurgesLeave) {
    for (int seed = 1; seed <= 16; ++seed) {
        SCOPED_TRACE(::testing::Message() << "seed " << seed);
        std::vector<std::vector<std::string>> views[2];
        for (int tracked = 0; tracked < 2; ++tracked) {
            V_Set_object_list(nullptr);
            object_ = V_New_object();
            V_Set_current_object(object_);
            std::mt19937 rng(static_cast<unsigned>(seed));
            constexpr int kSide = 7;
            std::vector<VrRecord*> blobs, links;
            std::map<int, VrRecord*> rows;  // the link from (x, y) to (x + 1, y)
            std::vector<VrRecord*> groups;
            for (int y = 0; y < kSide; ++y)
                for (int x = 0; x < kSide; ++x) blobs.push_back(Blob(20 + 30 * x, 20 + 30 * y));
            auto blob = [&](int x, int y) { return blobs[y * kSide + x]; };
            for (int y = 0; y < kSide; ++y)
                for (int x = 0; x < kSide; ++x)
                    for (auto [dx, dy] : {std::pair{1, 0}, {0, 1}}) {
                        if (x + dx >= kSide || y + dy >= kSide || rng() % 5 == 0) continue;
                        VrRecord* a = blob(x, y);
                        VrRecord* b = blob(x + dx, y + dy);
                        const bool arc = rng() % 4 == 0;
                        VrRecord* l = rng() % 2 ? Traced(a, b, a->cx, a->cy, b->cx, b->cy, 10, arc ? VR_ARC : VR_LINE)
                                                : Traced(b, a, b->cx, b->cy, a->cx, a->cy, 10, arc ? VR_ARC : VR_LINE);
                        links.push_back(l);
                        if (dx) rows[y * kSide + x] = l;
                    }
            const bool fold = seed % 2 == 0;
            if (fold) {
                for (int k = 0; k < 6; ++k) {
                    const int x = static_cast<int>(rng() % (kSide - 2)), y = static_cast<int>(rng() % kSide);
                    VrRecord* l1 = rows.count(y * kSide + x) ? rows[y * kSide + x] : nullptr;
                    VrRecord* l2 = rows.count(y * kSide + x + 1) ? rows[y * kSide + x + 1] : nullptr;
                    if (!l1 || !l2 || l1->owners[0] || l2->owners[0] || !vrTypeIn(l1, 2) || !vrTypeIn(l2, 2)) continue;
                    VrRecord* a = blob(x, y);
                    VrRecord* b = blob(x + 2, y);
                    groups.push_back(Deseg(VR_LINE_DS, a, b, a->cx, a->cy, b->cx, b->cy, {l1, l2}));
                }
            }
            for (int k = 0; k < 8; ++k) V_Add_topo_ref(blobs[rng() % blobs.size()], links[rng() % links.size()]);
            VrRecord* polyline = V_Create_record(VR_POLYLINE);
            V_Link_record(polyline);
            for (int k = 0; k < 10; ++k) {
                VrRecord* r = links[rng() % links.size()];
                VrRecord* o = links[rng() % links.size()];
                if (r == o || r->owners[3]) continue;
                // Before a fold only polyline members keep owners (the fold
                // deletes other owned links), and results own their members alone.
                if (fold && (vrOwnership(o) != 0 || (r->owners[0] && !r->polyline))) continue;
                int i = 0;
                while (r->owners[i]) ++i;
                r->owners[i] = o;
                vrSetOwnership(r, 1);
                if (fold) r->polyline = polyline;
            }
            if (!fold)
                for (int k = 0; k < 3; ++k) links[rng() % links.size()]->flags |= VR_MARK_COMBINED;

            std::map<const VrRecord*, int> id;
            for (VrRecord* b : blobs) id.emplace(b, static_cast<int>(id.size()));
            for (VrRecord* l : links) id.emplace(l, static_cast<int>(id.size()));
            for (VrRecord* g : groups) id.emplace(g, static_cast<int>(id.size()));
            auto view = [&] {
                std::vector<std::string> out;
                std::set<const VrRecord*> live;
                for (int t : {VR_BLOB, VR_LINE, VR_ARC, VR_LINE_DS})
                    for (VrRecord* r : OfType(t)) live.insert(r);
                auto name = [&](const VrRecord* r) {
                    if (!r) return std::string("-");
                    const auto it = id.find(r);
                    const std::string n = it == id.end() ? "?" : std::to_string(it->second);
                    return live.count(r) ? n : "dead" + n;
                };
                for (int t : {VR_BLOB, VR_LINE, VR_ARC})
                    for (VrRecord* r : OfType(t)) {
                        std::string v = name(r) + " t" + std::to_string(vrType(r)) + " f" +
                                         std::to_string(r->flags & 0xfff);
                        if (t == VR_BLOB) {
                            for (VrRecord* q : Refs(r)) v += " " + name(q);
                        } else {
                            v += " " + name(r->start) + ">" + name(r->end) + " (" + std::to_string(vrX1(r)) + "," +
                                 std::to_string(vrY1(r)) + ")-(" + std::to_string(vrX2(r)) + "," +
                                 std::to_string(vrY2(r)) + ") o";
                            for (VrRecord* o : r->owners) v += " " + name(o);
                        }
                        out.push_back(v);
                    }
                std::sort(out.begin(), out.end());
                return out;
            };

            std::optional<VrPurgeTracking> tracking;
            if (tracked) tracking.emplace();
            if (fold) {
                VrDatabase* db = vrCreateVrDatabaseHandle();
                db->objects = object_;
                if (tracked) Begin_purge_notes();
                const bool folded = vrFoldDesegResults(db);
                if (tracked) End_purge_notes(folded);
                db->objects = nullptr;
                vrFreeDatabase(db);
            }
            IndexAll(300, 300);
            const std::uint16_t masks[] = {0x06, 0x0e, 0x02};
            for (int round = 0; round < 6; ++round) {
                const int combines = static_cast<int>(rng() % 5);
                for (int c = 0; c < combines; ++c) {
                    // Two unmarked links meeting at a blob, as a chain's neighbours do.
                    VrRecord* j = blobs[rng() % blobs.size()];
                    std::vector<VrRecord*> at;
                    for (VrRecord* q : Refs(j))
                        if (q && (q->start == j || q->end == j) && !(q->flags & VR_MARK_COMBINED) &&
                            vrTypeIn(q, 0x0e) && std::find(at.begin(), at.end(), q) == at.end())
                            at.push_back(q);
                    if (at.size() < 2) continue;
                    std::sort(at.begin(), at.end(), [&](VrRecord* p, VrRecord* q) { return id[p] < id[q]; });
                    VrRecord* a = at[rng() % at.size()];
                    VrRecord* b = at[rng() % at.size()];
                    if (a == b) continue;
                    std::int32_t flip = 1;
                    Combine_recs(a, b, j, vrType(a) == VR_ARC ? 3 : 1, &flip);
                }
                Purge_combined_records(masks[rng() % 3]);
                views[tracked].push_back(view());
            }
            tracking.reset();
        }
        ASSERT_EQ(views[0].size(), views[1].size());
        for (std::size_t k = 0; k < views[0].size(); ++k) EXPECT_EQ(views[1][k], views[0][k]) << "after purge " << k;
    }
}

// An end point sharing its cell with the kept end stays listed there.
TEST_F(CombineTest, TheIndexKeepsTheUnmovedEndsCell) {
    VrRecord* p = Blob(3, 3);
    VrRecord* j = Blob(8, 3);
    VrRecord* q = Blob(90, 3);
    VrRecord* a = Traced(p, j, 3, 3, 8, 3);
    VrRecord* b = Traced(j, q, 8, 3, 90, 3);
    IndexAll(200, 200);
    Combine_recs(a, b, j, 1, nullptr);
    auto in_cell = [&](int x, int y) {
        std::vector<VrRecord*> out;
        VrQuadCursor* cur = Qt_collect(Qt_get_current(), x, y, x, y);
        while (VrRecord* r = Qt_next(cur)) out.push_back(r);
        Qt_free_cursor(cur);
        return out;
    };
    EXPECT_THAT(in_cell(3, 3), ElementsAre(a));
    EXPECT_THAT(in_cell(90, 3), ElementsAre(a));
}

TEST_F(CombineTest, ChainHelpers) {
    VrRecord* m1 = Link(VR_LINE, nullptr, nullptr, 0, 0, 1, 0, 10, 10);
    VrRecord* m2 = Link(VR_LINE, nullptr, nullptr, 0, 0, 1, 0, 20, 30);
    VrRecord* pair[] = {m1, m2};
    EXPECT_EQ(Mean_width(pair, 2), 17u);
    m1->pntlength = m2->pntlength = 0;
    EXPECT_EQ(Mean_width(pair, 2), 0u);

    VrRecord* r[4];
    for (VrRecord*& x : r) x = Link(VR_LINE, nullptr, nullptr, 0, 0, 1, 0);
    VrRecord* rs[4] = {r[0], r[1], r[2], r[3]};
    std::int32_t f[4] = {1, 2, 3, 4};
    Reverse_chain_start(rs, f, 1);
    EXPECT_THAT(f, ElementsAre(1, 2, 3, 4));
    EXPECT_THAT(rs, ElementsAre(r[0], r[1], r[2], r[3]));
    Reverse_chain_start(rs, f, 4);
    EXPECT_THAT(f, ElementsAre(4, 3, 2, 1));
    EXPECT_THAT(rs, ElementsAre(r[3], r[2], r[1], r[0]));

    VrRecord* j = Blob(0, 0);
    VrRecord* k = Blob(10, 0);
    VrRecord* x = Link(VR_LINE, j, k, 0, 0, 10, 0);
    VrRecord* loop = Link(VR_LINE, j, j, 0, 0, 0, 0);
    struct Case {
        std::int16_t gap;
        VrRecord* cand;
        int nx, ny, expected;
    };
    const Case cases[] = {
        {30, x, 99, 99, 1},  // spatial mode: always attached
        {0, x, 0, 0, 1},     // near end is the first, which starts at j
        {0, x, 10, 0, 0},    // near end is the second, which ends at k
        {0, loop, 5, 5, 1},  // a loop at j
    };
    for (const Case& c : cases) EXPECT_EQ(Candidate_attached(c.gap, j, c.cand, c.nx, c.ny), c.expected);

    VrRecord* shared = nullptr;
    VrRecord* y = Link(VR_LINE, Blob(20, 0), k, 20, 0, 10, 0);
    EXPECT_EQ(Members_share_junction(x, 1, y, 0, &shared), 1);
    EXPECT_EQ(shared, k);
    EXPECT_EQ(Members_share_junction(x, 0, y, 0, &shared), 0);
    EXPECT_EQ(shared, j);

    Mark_line_owned(x);
    EXPECT_EQ(x->flags & VR_FLAG_PASS_MARKS, 0x01);
    EXPECT_EQ(vrOwnership(x), 1);
    Mark_arc_owned(x);
    EXPECT_EQ(x->flags & VR_FLAG_PASS_MARKS, 0x09);
}

TEST_F(CombineTest, DirectionsAndAngles) {
    VrRecord* l = Link(VR_LINE, nullptr, nullptr, 10, 10, 50, 10);
    // A half turn: 1073741824 folded to 1073741823.
    EXPECT_EQ(Record_angle_difference(l, 1, l, 0), 1073741823);
    EXPECT_EQ(Record_angle_difference(l, 1, l, 1), 0);
    EXPECT_EQ(Record_short_angle_difference(l, 1, l, 0), Record_angle_difference(l, 1, l, 0));
    VrRecord* up = Link(VR_LINE_DS, nullptr, nullptr, 10, 10, 10, 50);
    EXPECT_NEAR(Record_angle_difference(l, 1, up, 1), 536870911, 1);

    std::uint16_t px, py, qx, qy;
    Set_direction_vector(0, l, &px, &py, &qx, &qy);
    EXPECT_THAT((std::vector<int>{px, py, qx, qy}), ElementsAre(50, 10, 10, 10));

    VrRecord* bent = Link(VR_BENT_LINE, nullptr, nullptr, 0, 0, 10, 10);
    Set_direction_vector(1, bent, &px, &py, &qx, &qy);
    EXPECT_EQ(qx, 10);
    try {
        Set_short_direction_vector(1, bent, &px, &py, &qx, &qy);
        ADD_FAILURE() << "no internal error";
    } catch (const VrFatalError& e) {
        EXPECT_EQ(e.message(), "Set_short_direction_vector() : Internal Error 213");
    }
    VrRecord* node = Node(5, 5);
    EXPECT_EQ(vrRunGuarded([&] { Set_direction_vector(1, node, &px, &py, &qx, &qy); }), VR_ERR_INVALID);
    EXPECT_NE(LogText().find("Set_direction_vector() : Internal Error 213"), std::string::npos);

    EXPECT_EQ(Cosine_at_point(10, 0, 0, 0, 0, 10), 0);
    EXPECT_EQ(Cosine_at_point(10, 0, 0, 0, 10, 10), 23169);  // cos 45° x 32767, truncated
    EXPECT_EQ(Cosine_at_point(0, 0, 0, 0, 10, 10), 0);        // no angle at a coincident point
    EXPECT_EQ(Point_in_lens(5, 1, 0, 0, 10, 0), 1);
    EXPECT_EQ(Point_in_lens(11, 0, 0, 0, 10, 0), 0);
    EXPECT_EQ(Longest_side_test(0, 0, 1, 0, 10, 10), 0);
    EXPECT_EQ(Longest_side_test(0, 0, 20, 0, 10, 10), 1);
    Project_on_line_2pt(5, 7, 0, 0, 10, 0, &px, &py);
    EXPECT_EQ(px, 5);
    EXPECT_EQ(py, 0);
    Project_on_line_2pt(5, 7, 3, 3, 3, 3, &px, &py);
    EXPECT_EQ(px, 5);
    EXPECT_EQ(py, 7);
    EXPECT_EQ(Angle_difference(20, 10, 10, 10, 0, 10), 1073741823);
}

TEST_F(CombineTest, CurveDirectionSkipsAnEndPointTooCloseForItsWidth) {
    VrRecord* c = Link(VR_CURVE, nullptr, nullptr, 0, 0, 40, 0, 25);  // 5 pixels wide
    c->point_total = 4;
    c->blocks = static_cast<VrPointBlock*>(V_Calloc(1, sizeof(VrPointBlock)));
    const std::uint32_t pts[] = {0, 8, 20, 40};  // x in the low half, y 0
    std::copy(std::begin(pts), std::end(pts), c->blocks->points);
    std::uint16_t px, py, qx, qy;
    Set_direction_vector(1, c, &px, &py, &qx, &qy);
    EXPECT_EQ(qx, 20);  // 64 / 25 <= 5: point 2
    Set_short_direction_vector(1, c, &px, &py, &qx, &qy);
    EXPECT_EQ(qx, 8);
    c->width = 4;  // below one pixel: no division, point 1
    Set_direction_vector(1, c, &px, &py, &qx, &qy);
    EXPECT_EQ(qx, 8);
}

TEST_F(CombineTest, OtherTypesAreAnInternalError) {
    VrRecord* a = Link(VR_LINE, Blob(0, 0), Blob(10, 0), 0, 0, 10, 0);
    VrRecord* b = Link(VR_LINE, a->end, Blob(20, 0), 10, 0, 20, 0);
    EXPECT_EQ(vrRunGuarded([&] { Combine_recs(a, b, a->end, 2, nullptr); }), VR_ERR_INVALID);
    EXPECT_NE(LogText().find("Combine_recs() : Internal Error 57"), std::string::npos);
    EXPECT_EQ(vrX2(a), 10);  // nothing changed
}


// The purge and the per-object passes take their records from a collected
// scan or skip a scan that cannot find anything: both must agree with the
// live scan, also over objects with empty and emptied chains.
TEST_F(CombineTest, CollectedAndSkippedScansAgreeWithTheLiveScan) {
    auto live = [](std::uint16_t mask) {
        std::vector<VrRecord*> out;
        V_Begin_scan(mask, 0);
        while (VrRecord* r = V_Next_record()) out.push_back(r);
        V_End_scan();
        return out;
    };
    std::mt19937 rng(46);
    std::vector<VrObject*> objects{V_Get_current_object()};
    for (int i = 0; i < 60; ++i) objects.push_back(V_New_object());
    for (VrObject* o : objects) {
        V_Set_current_object(o);
        const int n = static_cast<int>(rng() % 6);
        for (int k = 0; k < n; ++k) V_Link_record(V_Create_record(static_cast<int>(rng() % 15)));
    }
    std::vector<VrRecord*> collected;
    for (int round = 0; round < 3; ++round) {
        for (int trial = 0; trial < 40; ++trial) {
            const auto mask = static_cast<std::uint16_t>(trial == 0 ? 0x7fff : rng() & 0x7fff);
            vrCollectScan(mask, collected);
            ASSERT_EQ(collected, live(mask)) << "mask " << mask << ", round " << round;
            EXPECT_TRUE(Scan_may_find(mask) || collected.empty());
        }
        // One object at a time, as the per-object passes see them.
        for (VrObject* o : objects) {
            VrWorkingCopy work(o);
            work.Use();
            for (int type = 0; type < 15; ++type) {
                const std::uint16_t mask = vrTypeBit(type) | (type % 3 == 0 ? vrTypeBit(14 - type) : 0);
                EXPECT_EQ(Scan_may_find(mask), !live(mask).empty()) << "type " << type;
            }
        }
        V_Set_object_list(objects.back());
        V_Set_current_object(objects.front());  // not the copy, gone with its scope
        // Empty some chains (the object table may still think them filled)
        // and add to others.
        for (VrRecord* r : live(0x7fff))
            if (rng() % 3 == 0) V_Delete_record(r);
        V_Set_current_object(objects[rng() % objects.size()]);
        V_Link_record(V_Create_record(VR_LINE));
    }
    V_Set_object_list(nullptr);
    EXPECT_FALSE(Scan_may_find(0x7fff));
    V_Set_object_list(objects.back());
}

}  // namespace
}  // namespace tw::vr::testing
