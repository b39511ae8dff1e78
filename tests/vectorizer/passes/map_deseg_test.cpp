// MAP passes on record-built databases: polyline chaining, width breaks,
// crossovers, junction preparation and the pass entries with their flags
// and reports.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "vectorizer/passes/deseg_fixture.h"
#include "vectorizer/passes/deseg_fold.h"
#include "vectorizer/passes/junctions.h"
#include "vectorizer/passes/map_deseg.h"
#include "vectorizer/passes/width_snap.h"
#include "vectorizer/store/consistency_checks.h"
#include "vectorizer/store/error_report.h"

namespace tw::vr::testing {
namespace {

class MapPolyTest : public DesegTest {
protected:
    // The fixture is constructed anew for every test, so each body starts with this mask. The test
    // that bridges a gap replaces it with its own.
    MapPolyTest() { Set_locational_type_mask(0x232); }

    // Lines along y = 50 through blobs at x = 10, 20, ...; n lines.
    std::vector<VrRecord*> Row(int n, int width = 10) {
        std::vector<VrRecord*> blobs, lines;
        for (int i = 0; i <= n; ++i) blobs.push_back(Blob(10 + 10 * i, 50));
        for (int i = 0; i < n; ++i)
            lines.push_back(Traced(blobs[i], blobs[i + 1], 10 + 10 * i, 50, 20 + 10 * i, 50, width));
        return lines;
    }
    int Count(int type) { return static_cast<int>(Scan(vrTypeBit(type)).size()); }
    // A curve through pts from junction a to b, listed by both, with its end
    // lines as the vectorizer makes them: start field the curve, end field
    // and end point at the curve's junction.
    VrRecord* Curve(VrRecord* a, VrRecord* b, const std::vector<std::pair<int, int>>& pts) {
        // Needs at least two points: the end lines below read the second and the last but one.
        // Only the curve is attached to the junctions and linked into a chain; its two end lines
        // are reached through line1 and line2.
        const int n = static_cast<int>(pts.size());
        VrRecord* c = V_Create_record(VR_CURVE);
        c->start = a;
        c->end = b;
        c->width = 10;
        vrSetStartPoint(c, pts.front().first, pts.front().second);
        vrSetEndPoint(c, pts.back().first, pts.back().second);
        c->point_total = n;
        VrPointBlock* block = nullptr;
        int traced = 0;
        for (int i = 0; i < n; ++i) {
            // A block holds 18 points, so point i sits in slot i % 18 of block i / 18. Point 18
            // opens the second block, which is hung on the first; the very first block goes into
            // the curve itself.
            if (i % 18 == 0) {
                VrPointBlock* next = vrAllocZeroed<VrPointBlock>();
                (block ? block->next : c->blocks) = next;
                block = next;
            }
            // Packs x into the low and y into the high 16 bits: (48, 50) becomes 50 * 65536 + 48 =
            // 3276848. A negative or larger x would spill into y.
            block->points[i % 18] = static_cast<std::uint32_t>(pts[i].first) |
                                    static_cast<std::uint32_t>(pts[i].second) << 16;
            if (i > 0)
                traced += std::max(std::abs(pts[i].first - pts[i - 1].first), std::abs(pts[i].second - pts[i - 1].second));
        }
        // The length adds up the longer axis of each step. The five-point curve used further down
        // gives 10 + 10 + 10 + 8 = 38.
        c->pntlength = static_cast<std::uint16_t>(traced);
        // Runs from an inner point outwards, so that the end point is the one at the junction
        // while the start field names the curve instead of a junction.
        auto end_line = [&](int from, int to, VrRecord* j) {
            VrRecord* l = V_Create_record(VR_LINE);
            l->start = c;
            l->end = j;
            vrSetStartPoint(l, pts[from].first, pts[from].second);
            vrSetEndPoint(l, pts[to].first, pts[to].second);
            l->width = 10;
            l->regres = V_Create_regres();
            AddSegment(l->regres, pts[from].first, pts[from].second, pts[to].first, pts[to].second);
            Refit(l);
            return l;
        };
        c->line1 = end_line(1, 0, a);
        c->line2 = end_line(n - 2, n - 1, b);
        if (a) Attach(a, c);
        if (b) Attach(b, c);
        V_Link_record(c);
        return c;
    }
    // Looks only at the first count entries; whatever lies beyond them in the array is not part of
    // the chain.
    static bool In(const VrPolyChain& c, const VrRecord* r) {
        for (int i = 0; i < c.count; ++i)
            if (c.members[i] == r) return true;
        return false;
    }
};

TEST_F(MapPolyTest, ASeedWithNoContinuationMakesNoPolyline) {
    VrRecord* a = Blob(10, 10);
    VrRecord* b = Blob(60, 10);
    VrRecord* l = Traced(a, b, 10, 10, 60, 10);
    Build_map_polylines(0, 3, VR_ANGLE_30, VR_ANGLE_20, {VR_LINE, 0x12});
    EXPECT_EQ(Count(VR_POLYLINE), 0);
    // The seed must also come out unclaimed, so that a later pass can still use it.
    EXPECT_EQ(vrOwnership(l), 0);
}

TEST_F(MapPolyTest, HundredMembersOnTheStartSideEndTheGrowth) {
    const std::vector<VrRecord*> lines = Row(110);
    VrPolyChain chain;
    Start_polyline_chain(lines[101], &chain);
    Grow_polyline_chain(lines[101], &chain, 0, VR_ANGLE_30, VR_ANGLE_20);
    EXPECT_EQ(chain.count, 100);
    EXPECT_EQ(chain.start_count, 100);
    EXPECT_FALSE(In(chain, lines[102]));
    EXPECT_TRUE(In(chain, lines[2]));
    EXPECT_FALSE(In(chain, lines[1]));
}

TEST_F(MapPolyTest, TwoLinkJunctionTakesTheOtherLinkWhateverTheAngle) {
    // A right-angle turn at a two-link blob, and a free line beyond.
    VrRecord* a = Blob(10, 50);
    VrRecord* j = Blob(50, 50);
    VrRecord* b = Blob(50, 10);
    VrRecord* l1 = Traced(a, j, 10, 50, 50, 50);
    VrRecord* l2 = Traced(j, b, 50, 50, 50, 10);
    VrPolyChain chain;
    Start_polyline_chain(l1, &chain);
    VrRecord* next = nullptr;
    int dir = -1;
    // The turn is 90 degrees, yet l2 is taken with the 30 limit passed in, because it is the only
    // other link at j. Direction 1 goes with l2 starting at j.
    EXPECT_EQ(Next_chain_link(j, l1, 0, 0, &chain, VR_ANGLE_30, VR_ANGLE_20, &next, &dir), 1);
    EXPECT_EQ(next, l2);
    EXPECT_EQ(dir, 1);
    // Already in the chain, or held by a polyline: the chain stops.
    chain.members[chain.count] = l2;
    // Member and flag share one index, so the count may go up only with the second of the two
    // writes.
    chain.flags[chain.count++] = 1;
    EXPECT_EQ(Next_chain_link(j, l1, 0, 0, &chain, VR_ANGLE_30, VR_ANGLE_20, &next, &dir), 2);
    // Starts the chain afresh without l2, so that only the owning polyline can be the reason for
    // the stop below.
    Start_polyline_chain(l1, &chain);
    VrRecord* owner = V_Create_record(VR_POLYLINE);
    V_Link_record(owner);
    l2->polyline = owner;
    EXPECT_EQ(Next_chain_link(j, l1, 0, 0, &chain, VR_ANGLE_30, VR_ANGLE_20, &next, &dir), 2);
    // The polyline never listed l2 as a member, so the one-sided link is taken back before the
    // records are torn down.
    l2->polyline = nullptr;
}

TEST_F(MapPolyTest, TwoCandidatesWithinTheAmbiguityLimitStopTheChain) {
    VrRecord* a = Blob(10, 50);
    VrRecord* j = Blob(50, 50);
    VrRecord* up = Blob(90, 30);
    VrRecord* down = Blob(90, 70);
    // The two candidates leave j at 26.6 degrees above and below the direction of this line, since
    // both go 20 down or up for 40 across. Neither is better than the other.
    VrRecord* l = Traced(a, j, 10, 50, 50, 50);
    Traced(j, up, 50, 50, 90, 30);
    Traced(j, down, 50, 50, 90, 70);
    VrPolyChain chain;
    Start_polyline_chain(l, &chain);
    VrBestCandidate best{};
    EXPECT_EQ(Best_link_candidate(j, l, 0, 0, &chain, VR_ANGLE_30, VR_ANGLE_20, &best), 4);
    VrRecord* next = nullptr;
    int dir = 0;
    // The tie, reported as 4 by the candidate search, reaches the chain builder as an ordinary
    // stop.
    EXPECT_EQ(Next_chain_link(j, l, 0, 0, &chain, VR_ANGLE_30, VR_ANGLE_20, &next, &dir), 2);
}

TEST_F(MapPolyTest, SpatialEndAtABranchingJunctionNeverJumps) {
    VrRecord* a = Blob(10, 50);
    VrRecord* j = Blob(50, 50);
    VrRecord* c = Blob(90, 50);
    VrRecord* l = Traced(a, j, 10, 50, 50, 50);
    Traced(j, Blob(50, 90), 50, 50, 50, 90);
    // A line straight ahead whose start is just 3 pixels from j, well within the 10 passed below.
    // Nothing but the other link at j speaks against jumping to it.
    Traced(Blob(53, 50), c, 53, 50, 90, 50);
    // Called after the last record is made, so that the index covers them all.
    IndexAll();
    VrPolyChain chain;
    Start_polyline_chain(l, &chain);
    VrBestCandidate best{};
    EXPECT_EQ(Best_link_candidate(j, l, 0, 10, &chain, VR_ANGLE_100, VR_ANGLE_20, &best), 2);
}

TEST_F(MapPolyTest, SpatialChainBridgesASmallGapWithAConnector) {
    VrRecord* l1 = Traced(Blob(10, 50), Blob(50, 50), 10, 50, 50, 50);
    // Starts 4 pixels beyond the end of l1 at a junction of its own, within the 10 given to the
    // builder.
    VrRecord* l2 = Traced(Blob(54, 50), Blob(94, 50), 54, 50, 94, 50);
    IndexAll();
    Set_locational_type_mask(0x212);
    Build_map_polylines(10, 1, VR_ANGLE_100, VR_ANGLE_20, {VR_LINE, 0x212});
    const std::vector<VrRecord*> polylines = Scan(vrTypeBit(VR_POLYLINE));
    ASSERT_EQ(polylines.size(), 1u);
    // The two lines and the connector between them; the connector is a member like any other and
    // is the single VR_INTVEC counted below.
    EXPECT_EQ(polylines[0]->member_count, 3);
    EXPECT_EQ(Count(VR_INTVEC), 1);
    EXPECT_EQ(l1->polyline, polylines[0]);
    EXPECT_EQ(l2->polyline, polylines[0]);
    EXPECT_EQ(Check(), std::vector<std::string>{});
}

TEST_F(MapPolyTest, WidthBreaksCutTheChain) {
    // The closing 255 ends the table. It is the low byte of the -1 that ends a parameter list, as
    // the test of the width classes shows.
    const std::uint8_t table[] = {2, 6, 255};
    Set_allowed_widths(table, 3);
    struct Case {
        std::vector<int> widths;  // whole pixels of the 8 members
        std::vector<std::vector<int>> runs;
        std::vector<int> free_members;
    };
    // The first row breaks at both width changes. In the second the break leaves member 0 alone,
    // and a single member makes no polyline, so it is expected to be free. The third has no change
    // and stays whole.
    const Case cases[] = {
        {{2, 2, 6, 6, 6, 2, 2, 2}, {{0, 1}, {2, 3, 4}, {5, 6, 7}}, {}},
        {{2, 6, 6, 6, 6, 6, 6, 6}, {{1, 2, 3, 4, 5, 6, 7}}, {0}},
        {{2, 2, 2, 2, 2, 2, 2, 2}, {{0, 1, 2, 3, 4, 5, 6, 7}}, {}},
    };
    for (const Case& c : cases) {
        const std::vector<VrRecord*> lines = Row(8);
        VrPolyChain chain;
        Start_polyline_chain(lines[0], &chain);
        for (int i = 0; i < 8; ++i) {
            // Widths are stored in fifths of a pixel, so 2 and 6 pixels become 10 and 30.
            lines[i]->width = static_cast<std::uint16_t>(5 * c.widths[i]);
            // Equal lengths leave the widths as the only difference between the members.
            lines[i]->pntlength = 100;
            chain.members[i] = lines[i];
            chain.flags[i] = 1;
        }
        chain.count = 8;
        // The chain was started from lines[0] alone and filled by hand, so its far end has to be
        // set here.
        chain.header.end = lines[7]->end;
        // The cases share one store and polylines from earlier rows remain, so only the increase
        // is compared.
        const int before = Count(VR_POLYLINE);
        Make_map_polylines(&chain, 0);
        EXPECT_EQ(Count(VR_POLYLINE) - before, static_cast<int>(c.runs.size()));
        for (const auto& run : c.runs) {
            VrRecord* p = lines[run[0]]->polyline;
            ASSERT_NE(p, nullptr);
            EXPECT_EQ(p->member_count, static_cast<int>(run.size()));
            for (int k = 0; k < static_cast<int>(run.size()); ++k) EXPECT_EQ(V_Get_member(p, k), lines[run[k]]);
            // Each part ends at the junctions of its own outer members. In the first row the
            // polyline of members 2 to 4 runs between the two junctions where the width changes.
            EXPECT_EQ(p->start, lines[run.front()]->start);
            EXPECT_EQ(p->end, lines[run.back()]->end);
        }
        for (int m : c.free_members) {
            EXPECT_EQ(lines[m]->polyline, nullptr);
            EXPECT_EQ(vrOwnership(lines[m]), 0);
        }
    }
    EXPECT_EQ(Check(), std::vector<std::string>{});
}

TEST_F(MapPolyTest, MembersMeetingWithoutACommonPointGetACrossover) {
    VrRecord* a0 = Blob(10, 50);
    VrRecord* j = Blob(50, 50);
    VrRecord* b1 = Blob(90, 52);
    // Stops at (48, 50) while the next line starts at (52, 51). Both are attached to j, but they
    // have no point in common, and this is what calls for a crossover.
    VrRecord* a = Traced(a0, j, 10, 50, 48, 50);
    VrRecord* b = Traced(j, b1, 52, 51, 90, 52);
    VrRecord* members[2] = {a, b};
    std::int32_t flags[2] = {1, 1};
    VrRecord header{};
    header.start = a0;
    header.end = b1;
    VrRecord* p = Make_map_polyline(members, 2, flags, &header, 0);
    EXPECT_EQ(p->member_count, 3);
    const std::vector<VrRecord*> xs = Scan(vrTypeBit(VR_CROSSOVER));
    ASSERT_EQ(xs.size(), 1u);
    VrRecord* x = xs[0];
    VrRecord* n = x->intvec;
    EXPECT_EQ(x->blob, j);
    EXPECT_EQ(x->link1, a);
    EXPECT_EQ(x->link2, b);
    EXPECT_EQ(vrType(n), VR_LINE);
    EXPECT_EQ(n->width, 10);
    EXPECT_EQ(vrType(n->start), VR_NODE);
    EXPECT_EQ(vrType(n->end), VR_NODE);
    EXPECT_EQ(n->start->width, 10);
    EXPECT_EQ(a->end, n->start);
    EXPECT_EQ(b->start, n->end);
    // The junction no longer lists the two lines. It holds the crossover in their place, once for
    // each arm.
    EXPECT_EQ(Refs(j), (std::vector<VrRecord*>{x, x}));
    // The connecting line is inserted between the two arms, which explains the three members from
    // two lines passed in.
    EXPECT_EQ(V_Get_member(p, 1), n);
    // It spans exactly the gap, from the end of a to the start of b.
    EXPECT_EQ(vrX1(n), 48);
    EXPECT_EQ(vrX2(n), 52);
    EXPECT_EQ(Check(), std::vector<std::string>{});
}

// A shared link that ends at the node of an earlier crossover: the node,
// which lies in no chain, becomes a blob in place and stays out of the
// chains, so only its crossover releases it.
TEST_F(MapPolyTest, SplittingALinkAtACrossoverNodeKeepsTheNodeOutOfTheChains) {
    VrRecord* a0 = Blob(10, 50);
    VrRecord* k = Blob(30, 50);
    VrRecord* j = Blob(50, 50);
    VrRecord* b1 = Blob(90, 52);
    VrRecord* l1 = Traced(a0, k, 10, 50, 30, 50);
    VrRecord* l = Traced(k, j, 30, 50, 48, 50);
    // The group stands for l1 and l together and is what the polyline gets as member, while j
    // lists both the group's end and that of its last line.
    VrRecord* a = Deseg(VR_LINE_DS, a0, j, 10, 50, 48, 50, {l1, l});
    VrRecord* b = Traced(j, b1, 52, 51, 90, 52);
    VrRecord* members[2] = {a, b};
    std::int32_t flags[2] = {1, 1};
    VrRecord header{};
    header.start = a0;
    header.end = b1;
    Make_map_polyline(members, 2, flags, &header, 0);
    const std::vector<VrRecord*> xs = Scan(vrTypeBit(VR_CROSSOVER));
    ASSERT_EQ(xs.size(), 1u);
    VrRecord* n = xs[0]->intvec;
    VrRecord* n1 = n->start;
    ASSERT_EQ(l->end, n1);  // the member J listed for the group moved to the node
    ASSERT_EQ(Refs(n1), (std::vector<VrRecord*>{l, n}));

    // A later group shares l; the polyline's group claims it.
    VrRecord* g = Group(VR_LINE_DS, k, n1, 30, 50, 48, 50, {l});
    // At this point l belongs to both a and g. Claiming it for a leaves l with a and makes a copy
    // that goes to g.
    Claim_link_for_owner(k, l, a);
    const std::vector<VrRecord*> lines = Scan(vrTypeBit(VR_LINE));
    // The copy runs between the same two junctions as l, so it is told apart only by not being l
    // itself.
    const auto copy = std::find_if(lines.begin(), lines.end(), [&](VrRecord* r) { return r != l && r->start == k && r->end == n1; });
    ASSERT_NE(copy, lines.end());
    EXPECT_EQ((*copy)->owners[0], g);
    EXPECT_EQ((*copy)->owners[1], nullptr);
    EXPECT_EQ(l->owners[0], a);
    EXPECT_EQ(l->owners[1], nullptr);
    // A node has just two slots, and both are taken by l and the connecting line. The copy needs a
    // third listing, which only a blob can hold; the record keeps its address, so the pointers to
    // it stay valid.
    EXPECT_EQ(vrType(n1), VR_BLOB);
    EXPECT_EQ(Refs(n1), (std::vector<VrRecord*>{l, n, *copy}));
    EXPECT_EQ(n->start, n1);
    const std::vector<VrRecord*> blobs = Scan(vrTypeBit(VR_BLOB));
    EXPECT_EQ(std::count(blobs.begin(), blobs.end(), n1), 0);
    EXPECT_EQ(Refs(k).back(), *copy);
    // Released once, with its crossover (a double release shows under ASan).
    VrDatabase* db = vrCreateVrDatabaseHandle();
    // Hands the object over to the database, which then frees it with everything in it. Clearing
    // object_ afterwards keeps the fixture from using the freed object.
    V_Set_object_list(nullptr);
    vrLinkObject(object_, db);
    vrFreeDatabase(db);
    object_ = nullptr;
}

// A loop shared by two groups, split off for one of them: its junction
// lists the copy twice, as it lists every loop; a node there becomes a blob.
TEST_F(MapPolyTest, SplittingASharedLoopListsTheCopyTwice) {
    for (const bool node : {false, true}) {
        SCOPED_TRACE(node);
        // The second round works 40 pixels lower, apart from the records of the first, which are
        // still in the store.
        const int y = node ? 90 : 50;
        VrRecord* j = node ? Node(50, y) : Blob(50, y);
        // Both ends lie at j, so the loop alone fills the two slots of a node and leaves no room
        // for the copy.
        VrRecord* r = Traced(j, j, 48, y, 52, y);
        VrRecord* g1 = Group(VR_LINE_DS, j, j, 48, y, 52, y, {r});
        VrRecord* g2 = Group(VR_LINE_DS, j, j, 48, y, 52, y, {r});
        Claim_link_for_owner(j, r, g1);
        const std::vector<VrRecord*> lines = Scan(vrTypeBit(VR_LINE));
        const auto copy = std::find_if(lines.begin(), lines.end(), [&](VrRecord* l) { return l != r && l->start == j; });
        ASSERT_NE(copy, lines.end());
        EXPECT_EQ((*copy)->end, j);
        EXPECT_EQ((*copy)->owners[0], g2);
        EXPECT_EQ(r->owners[0], g1);
        EXPECT_EQ(r->owners[1], nullptr);
        EXPECT_EQ(vrType(j), VR_BLOB);
        // Each loop appears twice, once per end, and the copy's pair comes after the original's.
        EXPECT_EQ(Refs(j), (std::vector<VrRecord*>{r, r, *copy, *copy}));
        EXPECT_EQ(Check(), std::vector<std::string>{});
    }
}

TEST_F(MapPolyTest, TopologicalPolylineSeedNeverGrows) {
    const std::vector<VrRecord*> lines = Row(4);
    Traced(lines[3]->end, Blob(90, 90), 50, 50, 90, 90);  // keeps the chain from closing nothing
    Build_map_polylines(0, 1, VR_ANGLE_30, VR_ANGLE_20, {VR_LINE, 0x12});
    std::vector<VrRecord*> before = Scan(vrTypeBit(VR_POLYLINE));
    ASSERT_EQ(before.size(), 1u);
    // Growth would change the member count but not the record's address, so comparing the
    // polylines alone would not reveal it.
    const int members = before[0]->member_count;
    Build_map_polylines(0, 1, VR_ANGLE_30, VR_ANGLE_20, {VR_POLYLINE, 0x232});
    EXPECT_EQ(Scan(vrTypeBit(VR_POLYLINE)), before);
    EXPECT_EQ(before[0]->member_count, members);
}

TEST_F(MapPolyTest, NarrowRecordIsNoSeed) {
    // Width 4 is just under one pixel, which is 5 in these units; the width set further down is
    // the smallest that is accepted.
    VrRecord* l = Traced(Blob(10, 10), Blob(60, 10), 10, 10, 60, 10, 4);
    V_Begin_scan(vrTypeBit(VR_LINE), 1);
    EXPECT_EQ(Next_polyline_seed(0), nullptr);
    V_End_scan();
    l->width = 5;
    // The first scan has already gone past the line, so a new one is needed to meet it again.
    // Every scan is closed before the next begins.
    V_Begin_scan(vrTypeBit(VR_LINE), 1);
    EXPECT_EQ(Next_polyline_seed(50), l);
    V_End_scan();
}

// ---- junction preparation ----

class MapJunctionTest : public MapPolyTest {};

TEST_F(MapJunctionTest, StraightThroughAndSideLimits) {
    // At 17 points even -1.0 passes, so no straightness is asked for yet. From there the demand
    // rises with the length: the limit lies between 0.60 and 0.61 at 18 points and between 0.996
    // and 0.997 at 3000.
    EXPECT_EQ(Straight_through_enough(-1.0, 17), 1);
    EXPECT_EQ(Straight_through_enough(0.60, 18), 0);
    EXPECT_EQ(Straight_through_enough(0.61, 18), 1);
    EXPECT_EQ(Straight_through_enough(0.996, 3000), 0);
    EXPECT_EQ(Straight_through_enough(0.997, 3000), 1);
    VrRecord r{};
    // The pairs sit on both sides of each step: 5 and 6 points around the first, 12 and 13 around
    // the second.
    for (auto [points, limit] : {std::pair{5, -0.15}, {6, -0.5}, {12, -0.5}, {13, -0.65}}) {
        r.pntlength = static_cast<std::uint16_t>(points);
        EXPECT_EQ(Side_cos_limit(&r), limit) << points;
    }
}

TEST_F(MapJunctionTest, LineBetweenThreeAndTwoLinkJunctionsIsNoConnector) {
    VrRecord* j1 = Blob(50, 50);
    VrRecord* j2 = Blob(53, 50);
    // Only 3 pixels long, between a junction that gets three links and one that gets two.
    VrRecord* c = Traced(j1, j2, 50, 50, 53, 50);
    Traced(Blob(10, 10), j1, 10, 10, 50, 50);
    Traced(Blob(10, 90), j1, 10, 90, 50, 50);
    Traced(j2, Blob(90, 10), 53, 50, 90, 10);
    std::int16_t w = 0;
    EXPECT_EQ(Is_crossing_connector(c, &w), 0);
    // With the fourth arm, the two crossing strokes make it a connector.
    Traced(j2, Blob(90, 90), 53, 50, 90, 90);
    EXPECT_EQ(Is_crossing_connector(c, &w), 1);
}

// Four arms at (100, 100); ends at the blob given by the offsets.
struct Arms {
    VrRecord* j;
    VrRecord* l[4];
};

TEST_F(MapJunctionTest, RightAngleCrossingPairsOppositeHalves) {
    VrRecord* j = Blob(100, 100);
    // Each arm stops 2 pixels short of the centre. Left and up reach j with their end and right
    // and down with their start, so a pair is recorded in end_cont on one side and in start_cont
    // on the other.
    VrRecord* left = Traced(Blob(40, 100), j, 40, 100, 98, 100);
    VrRecord* up = Traced(Blob(100, 40), j, 100, 40, 100, 98);
    VrRecord* right = Traced(j, Blob(160, 100), 102, 100, 160, 100);
    VrRecord* down = Traced(j, Blob(100, 160), 100, 102, 100, 160);
    Pair_four_way_junction(j, VR_ANGLE_30, VR_ANGLE_20);
    EXPECT_EQ(left->end_cont, right);
    EXPECT_EQ(right->start_cont, left);
    EXPECT_EQ(up->end_cont, down);
    EXPECT_EQ(down->start_cont, up);
}

TEST_F(MapJunctionTest, TwoShapesOrALoopLeaveTheJunctionAlone) {
    for (int variant = 0; variant < 2; ++variant) {
        // The records of the first round stay in the store, so the second is built 200 pixels to
        // the right with junctions of its own.
        VrRecord* j = Blob(100 + 200 * variant, 100);
        const int o = 200 * variant;
        VrRecord* left = Traced(Blob(40 + o, 100), j, 40 + o, 100, 98 + o, 100);
        Traced(Blob(100 + o, 40), j, 100 + o, 40, 100 + o, 98);
        Traced(j, Blob(160 + o, 100), 102 + o, 100, 160 + o, 100);
        if (variant == 0) {
            Traced(j, Blob(100 + o, 160), 100 + o, 102, 100 + o, 160);
            // The crossing itself is the same as the one that pairs in the test above, so the
            // second shape is all that can hold it back. This round goes through
            // Prepare_map_junctions instead of calling the pairing directly.
            j->shapes = vrCreateShape(SHAPE_DISC, 0, 3);
            j->shapes->next = vrCreateShape(SHAPE_DISC, 0, 3);
            Prepare_map_junctions(0x12, VR_ANGLE_30, VR_ANGLE_20);
        } else {
            Traced(j, j, 100 + o, 102, 101 + o, 102);  // a loop
            Pair_four_way_junction(j, VR_ANGLE_30, VR_ANGLE_20);
        }
        EXPECT_EQ(left->end_cont, nullptr) << variant;
    }
}

TEST_F(MapJunctionTest, OnePairWhoseOppositeDisagreesIsLeftToTheFallback) {
    VrRecord* j = Blob(100, 100);
    VrRecord* l0 = Traced(Blob(40, 100), j, 40, 100, 97, 100);
    VrRecord* l1 = Traced(j, Blob(160, 100), 103, 100, 160, 100);
    VrRecord* l2 = Traced(j, Blob(80, 40), 99, 97, 80, 40);
    VrRecord* l3 = Traced(j, Blob(120, 40), 101, 97, 120, 40);
    VrRecord* o = nullptr;
    int of = 0;
    // Seen from l1 the opposite link is l2, so l0 and l1 do not choose each other even though they
    // form one straight line.
    ASSERT_EQ(Opposite_link(j, l1, 1, &o, &of), 1);
    EXPECT_EQ(o, l2);  // not l0: the two upper arms lie on one side of the through line
    Pair_four_way_junction(j, VR_ANGLE_30, VR_ANGLE_20);
    // Only this one pair is ruled out. The fallback may still join the links in another way, which
    // the test leaves open.
    EXPECT_NE(l0->end_cont, l1);
    EXPECT_NE(l1->start_cont, l0);
    (void)l3;
}

// ---- the passes ----

class MapPassTest : public MapPolyTest {
protected:
    // Kind 2 is accepted by the MAP passes and kind 1 is refused. The width list holds 2 and 6
    // pixels and is ended by -1.
    vrRecogParam* Param(int kind) {
        vrRecogParam* p = vrCreateVrRecogParam(static_cast<std::uint8_t>(kind));
        p->line_widths[0] = 2;
        p->line_widths[1] = 6;
        p->line_widths[2] = -1;
        return p;
    }
    // Comes without any object. A test that needs records hangs the fixture's object on it and
    // must then clear object_, since freeing the database frees that object too.
    VrDatabase* Db() {
        VrDatabase* db = vrCreateVrDatabaseHandle();
        db->kind = 2;
        db->xmax = 1000;
        db->ymax = 1000;
        return db;
    }
    static int Occurrences(const std::string& s, const std::string& what) {
        int n = 0;
        // Moves on by one character after each hit, so overlapping hits are counted as well.
        for (auto p = s.find(what); p != std::string::npos; p = s.find(what, p + 1)) ++n;
        return n;
    }
};

TEST_F(MapPassTest, DatabaseWithoutContainersOnlyGetsItsFlags) {
    VrDatabase* db = Db();
    vrRecogParam* p = Param(2);
    VrMapTopoDeseg(db, p);
    VrMapTopoDesegPolyline(db, p);
    // The flags record that the pass was run, not that it found anything to do.
    EXPECT_EQ(db->map_topo_deseg_done, 1);
    EXPECT_EQ(db->map_topo_polyline_deseg_done, 1);
    EXPECT_EQ(db->objects, nullptr);
    EXPECT_EQ(LogText(), "");
    vrFreeDatabase(db);
    vrFreeVrRecogParam(p);
}

TEST_F(MapPassTest, SecondTopologicalRunWarnsAndRunsAgain) {
    VrDatabase* db = Db();
    vrRecogParam* p = Param(2);
    VrMapTopoDeseg(db, p);
    VrMapTopoDeseg(db, p);
    VrMapTopoDeseg(db, p);
    // Three runs give two warnings: the first is silent, and each repeat reports itself and goes
    // on instead of refusing.
    EXPECT_EQ(Occurrences(LogText(), "VR - VrMapTopoDeseg: DesegVec set when DesegVec already done"), 2);
    vrFreeDatabase(db);
    vrFreeVrRecogParam(p);
}

TEST_F(MapPassTest, SpatialPolylinePassThatMakesNothingKeepsTheList) {
    // A single line has nothing to be chained with, so the pass can make no polyline from it.
    Row(1);
    VrDatabase* db = Db();
    V_Set_object_list(nullptr);
    vrLinkObject(object_, db);
    vrRecogParam* p = Param(2);
    vrMapSpatialDesegPolyline(db, p);
    EXPECT_EQ(db->objects, object_);
    // No further object may be appended for results that do not exist.
    EXPECT_EQ(object_->next, nullptr);
    EXPECT_EQ(db->map_spatial_polyline_deseg_done, 1);
    vrFreeDatabase(db);
    vrFreeVrRecogParam(p);
    object_ = nullptr;
}

TEST_F(MapPassTest, WidthClassesKeepTheirLowByte) {
    vrRecogParam* p = Param(2);
    // Does not fit in a byte: 300 - 256 leaves the 44 expected below. The returned count of 3
    // includes the closing -1, which turns into 255.
    p->line_widths[1] = 300;
    std::uint8_t bytes[10];
    ASSERT_EQ(vrMapAllowedWidths(p, bytes), 3);
    EXPECT_EQ(bytes[0], 2);
    EXPECT_EQ(bytes[1], 44);
    EXPECT_EQ(bytes[2], 255);
    vrFreeVrRecogParam(p);
}

// Junction processing frees every group record. A line desegmentation result
// that a polyline holds becomes a plain line, with the junctions naming it,
// in the fold that follows the topological polyline passes; the spatial
// vector pass after it desegments free lines only. So no ring reaches
// junction processing with a group member.
TEST_F(MapPassTest, PolylineMemberGroupsBecomePlainBeforeJunctionProcessing) {
    VrRecord* b0 = Blob(10, 50);
    VrRecord* b1 = Blob(50, 50);
    VrRecord* b2 = Blob(90, 50);
    VrRecord* b3 = Blob(130, 50);
    VrRecord* l1 = Traced(b0, b1, 10, 50, 50, 50);
    VrRecord* l2 = Traced(b1, b2, 50, 50, 90, 50);
    VrRecord* l3 = Traced(b2, b3, 90, 50, 130, 50);
    VrRecord* d = Deseg(VR_LINE_DS, b1, b3, 50, 50, 130, 50, {l2, l3});
    VrRecord* members[2] = {l1, d};
    std::int32_t flags[2] = {1, 1};
    VrRecord header{};
    header.start = b0;
    header.end = b3;
    // The line and the group meet exactly at (50, 50), so no crossover is put between them and the
    // group stays member 1, as the last expectation relies on.
    VrRecord* p = Make_map_polyline(members, 2, flags, &header, 0);
    VrDatabase* db = Db();
    V_Set_object_list(nullptr);
    vrLinkObject(object_, db);
    vrFoldDesegResults(db);
    // The group is turned into a line in place. The polyline and the junctions that point to it
    // need no update and d stays a valid pointer.
    EXPECT_EQ(vrType(d), VR_LINE);
    EXPECT_EQ(d->polyline, p);
    VrProcessJunctions(db);
    // Drops earlier reports, so that only those of the check after junction processing are
    // compared.
    messages_.clear();
    vrForceChecks(true);
    DBG_check_database_handle(db, 351);
    vrForceChecks(false);
    EXPECT_EQ(Messages(), std::vector<std::string>{});
    EXPECT_EQ(V_Get_member(p, 1), d);
    vrFreeDatabase(db);
    object_ = nullptr;
}

// A crossover whose first arm is a curve holds the curve's end record while
// its node lists the curve itself, as the polyline builder leaves it; the
// checks report just that, after polyline building and after both spatial
// passes, until junction processing puts the end record in the node and the
// curve back. Then they are quiet.
TEST_F(MapPassTest, CrossoverWithACurveArmIsReportedOnlyAtItsNodeUntilJunctionProcessing) {
    VrRecord* a0 = Blob(10, 50);
    VrRecord* j = Blob(50, 50);
    VrRecord* b1 = Blob(90, 52);
    // The curve ends at (48, 50), 4 pixels before the line that follows, so the builder has to
    // place a crossover just as it does between two lines.
    VrRecord* a = Curve(a0, j, {{10, 50}, {20, 46}, {30, 45}, {40, 47}, {48, 50}});
    VrRecord* b = Traced(j, b1, 52, 51, 90, 52);
    VrRecord* members[2] = {a, b};
    std::int32_t flags[2] = {1, 1};
    VrRecord header{};
    header.start = a0;
    header.end = b1;
    VrRecord* p = Make_map_polyline(members, 2, flags, &header, 0);
    const std::vector<VrRecord*> xs = Scan(vrTypeBit(VR_CROSSOVER));
    ASSERT_EQ(xs.size(), 1u);
    VrRecord* x = xs[0];
    VrRecord* n = x->intvec;
    // Gives the records names that replace their addresses in the reports, so the expected text
    // can be written out as a constant.
    VrRecord* n1 = Name(n->start, "N1");
    Name(a->line2, "E");
    // The curve meets the crossover with its far end, so the arm is line2 and not line1.
    EXPECT_EQ(x->link1, a->line2);
    EXPECT_EQ(x->link2, b);
    EXPECT_EQ(Refs(n1), (std::vector<VrRecord*>{a, n}));
    EXPECT_EQ(a->end, n1);
    EXPECT_EQ(a->line2->end, n1);
    const std::vector<std::string> curve_arm{"DBG: node1 N1 does not point to link1 E\n"};
    EXPECT_EQ(Check(), curve_arm);

    VrDatabase* db = Db();
    vrRecogParam* param = Param(2);
    V_Set_object_list(nullptr);
    vrLinkObject(object_, db);
    // Forces the checks for one call only and returns just the reports of that call.
    auto checks = [&](std::uint16_t phase) {
        messages_.clear();
        vrForceChecks(true);
        DBG_check_database_handle(db, phase);
        vrForceChecks(false);
        return Messages();
    };
    // The passes run in this order on the same database, with a check after each, so a layout
    // changed too early shows at the pass that did it.
    vrMapSpatialDesegPolyline(db, param);
    EXPECT_EQ(checks(350), curve_arm);
    VrMapSpatialDeseg(db, param);
    EXPECT_EQ(checks(350), curve_arm);
    VrProcessJunctions(db);
    EXPECT_EQ(checks(351), std::vector<std::string>{});
    // The end record was in the node only during processing; afterwards the node lists the curve
    // and the connecting line again, in the same order as before.
    EXPECT_EQ(Refs(n1), (std::vector<VrRecord*>{a, n}));
    EXPECT_EQ(a->end, n1);
    EXPECT_EQ(V_Get_member(p, 0), a);
    vrFreeDatabase(db);
    vrFreeVrRecogParam(param);
    object_ = nullptr;
}

TEST_F(MapPassTest, CadParametersAreFatal) {
    vrRecogParam* p = Param(1);
    VrDatabase* db = Db();
    struct Case {
        std::function<void()> run;
        const char* message;
    };
    const Case cases[] = {
        {[&] { VrMapTopoDeseg(db, p); }, "VR - VrMapTopoDeseg: Recognition parameter structure not of MAP type"},
        {[&] { VrMapBasic(db, p); }, "VR - VrMapTopoDeseg: Recognition parameter structure not of MAP type"},
        {[&] { VrMapTopoDesegPolyline(db, p); }, "VR - VrMapBasic: vrRecogParam structure not of MAP type"},
        {[&] { vrMapSpatialDesegPolyline(db, p); },
         "VR - vrMapSpatialDesegPolyline: vrRecogParam structure not of MAP type"},
        {[&] { VrMapSpatialDeseg(db, p); }, "VR - VrMapSpatialDeseg: Recognition parameter structure not of MAP type"},
    };
    for (const Case& c : cases) {
        // The guard turns the fatal error into a return code, so one test can go through all the
        // passes. Each lambda refers to db and p by reference and has to run before they are
        // freed.
        EXPECT_EQ(vrRunGuarded(c.run), VR_ERR_INVALID) << c.message;
        EXPECT_NE(LogText().find(c.message), std::string::npos) << c.message;
    }
    // The kind is tested before the flag is set, so a refused run does not count as done.
    EXPECT_EQ(db->map_topo_deseg_done, 0);
    vrFreeDatabase(db);
    vrFreeVrRecogParam(p);
}

}  // namespace
}  // namespace tw::vr::testing
