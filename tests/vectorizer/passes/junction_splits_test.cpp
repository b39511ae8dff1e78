/*
 * Checks how lines, circles, arcs and curve ends are cut at the junctions where other links end on
 * them. Split points are first collected with add_split_point, then re_order_split_line sorts them
 * and builds the pieces, hanging them on the split record, and commit_split_line makes them final.
 * For curves, restore_curve_end then hands an end record's placement back to the curve, and for
 * polylines update_polyline_ends refreshes the ends from the member ring. Most tests finish with
 * the consistency check, which must report nothing.
 */
#include <gmock/gmock.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "vectorizer/passes/junctions_fixture.h"
#include "vectorizer/store/consistency_checks.h"
#include "vectorizer/store/error_report.h"

namespace tw::vr::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

class JuncSplitTest : public JuncTest {
protected:
    // A blob at (x, y) where stem ends on r: r is listed twice, the stem once.
    VrRecord* SplitBlob(VrRecord* r, double x, double y, double stem_dy = 30) {
        // The order of the references matters: r fills slots 0 and 1 and the stem slot 2, and
        // tests fetch the stem as Refs(b)[2]. The blob is not yet a split point of r; that takes a
        // call to add_split_point.
        VrRecord* b = XBlob(x, y);
        V_Add_topo_ref(b, r);
        V_Add_topo_ref(b, r);
        XLine(XBlob(x, y + stem_dy), b, x, y + stem_dy, x, y);
        return b;
    }

    // Runs both steps in the order they need, since the commit works on the pieces the first step
    // has built.
    void Split(VrRecord* r) {
        re_order_split_line(r);
        commit_split_line(r);
    }

    std::vector<std::pair<std::int32_t, std::int32_t>> Starts(const std::vector<VrRecord*>& pieces) {
        std::vector<std::pair<std::int32_t, std::int32_t>> out;
        for (VrRecord* p : pieces) out.push_back(Start(p));
        return out;
    }
};

TEST_F(JuncSplitTest, ALineSplitTwiceOwnsThreePiecesOrderedAlongItsDominantAxis) {
    struct Case {
        double x1, y1, x2, y2;  // the line
        double s1x, s1y, s2x, s2y;  // split points, farther one first
    };
    // The cases run left to right, right to left, and along y against the axis, so the sort has to
    // follow the line's own direction and pick the longer axis.
    const Case cases[] = {
        {0, 0, 100, 10, 70, 7, 30, 3},
        {100, 10, 0, 0, 30, 3, 70, 7},
        {10, 100, 0, 0, 3, 30, 7, 70},
    };
    for (const Case& c : cases) {
        VrRecord* a = XBlob(c.x1, c.y1);
        VrRecord* b = XBlob(c.x2, c.y2);
        VrRecord* r = XLine(a, b, c.x1, c.y1, c.x2, c.y2);
        VrRecord* far = SplitBlob(r, c.s1x, c.s1y);
        VrRecord* near = SplitBlob(r, c.s2x, c.s2y);
        // The farther point goes in first, so the right piece order can only come from sorting.
        add_split_point(r, far);
        add_split_point(r, near);
        Split(r);

        EXPECT_EQ(vrType(r), VR_LINE_DS);
        std::vector<VrRecord*> pieces = OwnedBy(VR_LINE, r);
        ASSERT_EQ(pieces.size(), 3u);
        // For the line from (100, 10) to (0, 0) the pieces start at x = 100, 70 and 30.
        EXPECT_THAT(Starts(pieces), ElementsAre(Pt(c.x1, c.y1), Pt(c.s2x, c.s2y), Pt(c.s1x, c.s1y)));
        EXPECT_EQ(End(pieces[2]), Pt(c.x2, c.y2));
        EXPECT_EQ(pieces[0]->start, a);
        EXPECT_EQ(pieces[0]->end, near);
        EXPECT_EQ(pieces[1]->end, far);
        EXPECT_EQ(pieces[2]->end, b);
        for (VrRecord* p : pieces) {
            EXPECT_EQ(vrOwnership(p), 1);
            EXPECT_EQ(p->width, r->width);
        }
        // Split points are pinned; r's own ends only as far as r's were.
        EXPECT_EQ(pieces[0]->flags & (JP_START_PINNED | JP_END_PINNED), JP_END_PINNED);
        EXPECT_EQ(pieces[1]->flags & (JP_START_PINNED | JP_END_PINNED), JP_START_PINNED | JP_END_PINNED);
        EXPECT_EQ(pieces[2]->flags & (JP_START_PINNED | JP_END_PINNED), JP_START_PINNED);
        // The piece takes over the slot that held r, so the end junction does not list both.
        EXPECT_THAT(Refs(a), ElementsAre(pieces[0]));
        // The two slots that held r now hold the piece arriving at the split point and the piece
        // leaving it, in that order.
        EXPECT_EQ(Refs(near)[0], pieces[0]);
        EXPECT_EQ(Refs(near)[1], pieces[1]);
        // The list of pieces hangs on r only between the two steps; the commit clears it together
        // with the split type.
        EXPECT_EQ(r->owners[0], nullptr);
        EXPECT_EQ(jpSplitType(r), 0);
        EXPECT_THAT(Check(351), IsEmpty());
    }
}

TEST_F(JuncSplitTest, ACircleTouchedOnceOpensThereWithoutPieces) {
    VrRecord* j = XBlob(150, 100);
    VrRecord* circle = XArc(j, j, 150, 100, 150, 100, 100, 100, 50, 10, 40, VR_CIRCLE);
    VrRecord* b = SplitBlob(circle, 100, 150);
    add_split_point(circle, b);
    // The first split point on a closed circle only moves its start and end there. One cut leaves
    // a single arc of 360 degrees, so there is nothing to divide.
    EXPECT_EQ(circle->start, b);
    EXPECT_EQ(circle->end, b);
    EXPECT_EQ(Start(circle), Pt(100, 150));
    EXPECT_EQ(End(circle), Pt(100, 150));
    EXPECT_THAT(Pieces(circle), IsEmpty());
    EXPECT_EQ(jpSplitType(circle), 0);
}

TEST_F(JuncSplitTest, ACircleSplitAtThreeBlobsGivesArcsByDecreasingAngle) {
    VrRecord* j = XBlob(150, 100);
    VrRecord* circle = XArc(j, j, 150, 100, 150, 100, 100, 100, 50, 10, 40, VR_CIRCLE);
    VrRecord* b90 = SplitBlob(circle, 100, 150);   // opens the circle
    VrRecord* b270 = SplitBlob(circle, 100, 50);
    VrRecord* b0 = SplitBlob(circle, 150, 100, -30);
    // The first call opens the circle at 90 degrees, and the other two points cut it, which makes
    // three arcs from three blobs.
    for (VrRecord* b : {b90, b270, b0}) add_split_point(circle, b);
    // The circle now starts and ends at b90, so the references j still holds to it are dropped by
    // hand before the split.
    V_Remove_topo_references(j, circle);
    Split(circle);

    EXPECT_EQ(vrType(circle), VR_CIRCLE_DS);
    std::vector<VrRecord*> arcs = OwnedBy(VR_ARC, circle);
    ASSERT_EQ(arcs.size(), 3u);
    // Starting from the opening, the arcs begin at 90, 0 and 270 degrees, and the last one runs on
    // from 270 round to 90.
    EXPECT_THAT(Starts(arcs), ElementsAre(Pt(100, 150), Pt(150, 100), Pt(100, 50)));
    EXPECT_EQ(End(arcs[2]), Pt(100, 150));
    for (VrRecord* a : arcs) {
        // The pieces keep the centre and radius of the circle; only their ends differ.
        EXPECT_EQ(a->refx, P(100));
        EXPECT_EQ(a->shape.radius, P(50));
    }
    // The blob at the opening lists the arc that leaves it first and then the one that closes the
    // round there.
    EXPECT_EQ(Refs(b90)[0], arcs[0]);
    EXPECT_EQ(Refs(b90)[1], arcs[2]);
    EXPECT_THAT(Check(351), IsEmpty());
}

TEST_F(JuncSplitTest, TwoSplitPointsAtOneSpotMergeTheirBlobs) {
    VrRecord* r = XLine(XBlob(0, 100), XBlob(100, 100), 0, 100, 100, 100);
    VrRecord* b1 = SplitBlob(r, 50, 100, 30);
    VrRecord* b2 = SplitBlob(r, 50, 100, -30);
    // The stems end a pixel off the split point, on either side.
    VrRecord* s1 = Refs(b1)[2];
    VrRecord* s2 = Refs(b2)[2];
    s1->ends.e.y2 = P(101);
    s2->ends.e.y2 = P(99);
    add_split_point(r, b1);
    add_split_point(r, b2);
    const int blobs = Count(VR_BLOB);
    Split(r);

    std::vector<VrRecord*> pieces = OwnedBy(VR_LINE, r);
    // Three pieces would be expected from two split points, but the middle one would have no
    // length. It is dropped and its two blobs become one.
    ASSERT_EQ(pieces.size(), 2u);
    EXPECT_EQ(Count(VR_BLOB), blobs - 1);
    // Which of the two blobs survives is left open, so it is read from the first piece.
    VrRecord* kept = pieces[0]->end;
    EXPECT_EQ(pieces[1]->start, kept);
    EXPECT_EQ(s1->end, kept);
    EXPECT_EQ(s2->end, kept);
    EXPECT_THAT(Refs(kept), UnorderedElementsAre(pieces[0], pieces[1], s1, s2));
    EXPECT_EQ(Centre(kept), Pt(50, 100));
    // Merging also draws both stems onto the common point, from 1 px above and 1 px below it.
    EXPECT_EQ(End(s1), Pt(50, 100));
    EXPECT_EQ(End(s2), Pt(50, 100));
    EXPECT_THAT(Check(351), IsEmpty());
}

TEST_F(JuncSplitTest, ShortArcPiecesBecomeLines) {
    // A quarter arc from 90 to 0 degrees, split 2 degrees before its end.
    VrRecord* arc = XArc(XBlob(100, 150), XBlob(150, 100), 100, 150, 150, 100, 100, 100, 50);
    // At radius 50, 2 degrees span only about 1.75 px, too little to keep as an arc. The other 88
    // degrees stay one.
    const double a = 2 * M_PI / 180;
    VrRecord* b = SplitBlob(arc, 100 + 50 * std::cos(a), 100 + 50 * std::sin(a));
    add_split_point(arc, b);
    Split(arc);
    ASSERT_EQ(OwnedBy(VR_ARC, arc).size(), 1u);
    std::vector<VrRecord*> lines = OwnedBy(VR_LINE, arc);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(End(lines[0]), Pt(150, 100));
    // For an arc refx is the centre, so a piece that turns into a line needs it set anew, to the
    // middle of its ends in x.
    EXPECT_EQ(lines[0]->refx, static_cast<std::int32_t>((std::int64_t{lines[0]->ends.e.x1} + P(150)) / 2));
}

TEST_F(JuncSplitTest, APolylineMemberSplitTwiceIsReplacedByItsPiecesInTheRing) {
    for (const bool forward : {true, false}) {
        SCOPED_TRACE(forward);
        VrRecord* a = XBlob(0, 0);
        VrRecord* b = XBlob(100, 0);
        VrRecord* c = XBlob(100, 100);
        // The backward case stores the member from b to a while the ring still runs from a to b.
        VrRecord* m1 = forward ? XLine(a, b, 0, 0, 100, 0) : XLine(b, a, 100, 0, 0, 0);
        VrRecord* m2 = XLine(b, c, 100, 0, 100, 100);
        VrRecord* poly = V_Create_record(VR_POLYLINE);
        poly->flags |= VR_FLAG_EXTENDED;
        poly->width = 10;
        V_Link_record(poly);
        std::vector<VrListlink*> ring;
        for (VrRecord* m : {m1, m2}) {
            VrListlink* l = V_Create_listlink();
            l->member = m;
            // The lowest flag bit says whether the ring passes the member from its start to its
            // end.
            l->flags = m == m1 ? forward : 1;
            m->listlink = l;
            m->polyline = poly;
            vrSetOwnership(m, 1);
            ring.push_back(l);
        }
        // With two members, each is both the next and the previous one of the other, which closes
        // the ring.
        ring[0]->next = ring[0]->prev = ring[1];
        ring[1]->next = ring[1]->prev = ring[0];
        poly->first_listlink = ring[0];
        poly->member_count = 2;
        VrRecord* s30 = SplitBlob(m1, 30, 0);
        VrRecord* s70 = SplitBlob(m1, 70, 0);
        // The points are again added in reverse, so their order in the ring must come from the
        // sort.
        add_split_point(m1, s70);
        add_split_point(m1, s30);
        const int lines = Count(VR_LINE);

        Split(m1);  // m1 is deleted
        // Unlike a line that stands alone, a member is not kept as the owner of its pieces. It is
        // deleted and the three pieces take its place, so m1 must not be read from here on.
        EXPECT_EQ(Count(VR_LINE), lines - 1 + 3);
        EXPECT_EQ(poly->member_count, 4);
        std::vector<VrRecord*> members;
        std::vector<int> directions;
        VrListlink* l = poly->first_listlink;
        for (int i = 0; i < 4; ++i, l = l->next) {
            members.push_back(l->member);
            directions.push_back(l->flags & 1);
        }
        // Four steps lead back to the first link, so the ring is still closed after the exchange.
        EXPECT_EQ(l, poly->first_listlink);
        EXPECT_EQ(members[3], m2);
        // Ring order runs from a over 30 and 70 to b either way.
        EXPECT_EQ(members[0]->start == a || members[0]->end == a, true);
        // Each piece inherits the direction of the member it came from. In the backward case the
        // pieces are stored from b toward a, yet the one at a still comes first.
        EXPECT_THAT(directions, ElementsAre(forward, forward, forward, 1));
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(members[i]->polyline, poly);
            // The pieces belong to the polyline alone and name no owning record.
            EXPECT_EQ(members[i]->owners[0], nullptr);
            EXPECT_EQ(vrOwnership(members[i]), 1);
        }
        // The test never set a start or end on the polyline; both are taken from the outer ends of
        // the ring here.
        update_polyline_ends(poly);
        EXPECT_EQ(poly->start, a);
        EXPECT_EQ(Start(poly), Pt(0, 0));
        EXPECT_EQ(poly->end, c);
        EXPECT_THAT(Check(351), IsEmpty());
        (void)s30;
        (void)s70;
        // Empties all record chains so that the next round starts with a drawing of its own.
        for (int t = 0; t < 15; ++t) object_->chains[t] = nullptr;
    }
}

// A member split at its very end merges the junction there into the split
// blob; the next member, which starts at that junction and is split too, is
// committed afterwards without reading the junction it still names.
TEST_F(JuncSplitTest, AMemberCommittedAfterItsJunctionWasMergedAwayIsReplacedInTheRing) {
    VrRecord* a = XBlob(0, 50);
    VrRecord* b = XBlob(100, 50);
    VrRecord* c = XBlob(200, 150);
    VrRecord* m1 = XLine(a, b, 0, 50, 100, 50);
    VrRecord* m2 = XLine(b, c, 100, 50, 200, 150);
    VrRecord* poly = V_Create_record(VR_POLYLINE);
    poly->flags |= VR_FLAG_EXTENDED;
    poly->width = 10;
    V_Link_record(poly);
    VrListlink* ring[2];
    for (int i = 0; i < 2; ++i) {
        VrRecord* m = i == 0 ? m1 : m2;
        ring[i] = V_Create_listlink();
        ring[i]->member = m;
        ring[i]->flags = 1;
        m->listlink = ring[i];
        m->polyline = poly;
        vrSetOwnership(m, 1);
    }
    ring[0]->next = ring[0]->prev = ring[1];
    ring[1]->next = ring[1]->prev = ring[0];
    poly->first_listlink = ring[0];
    poly->member_count = 2;
    // This split point coincides with the end of m1, where junction b already sits, so the piece
    // between s and b has no length.
    VrRecord* s = SplitBlob(m1, 100, 50, -30);
    add_split_point(m1, s);
    add_split_point(m2, SplitBlob(m2, 150, 100));
    // Both members are reordered before either is committed. So m2 already has its pieces, the
    // first of them starting at b, when committing m1 removes b.
    re_order_split_line(m1);
    re_order_split_line(m2);
    commit_split_line(m1);  // its last piece has no length: b merges into s
    commit_split_line(m2);

    // The first member leaves one piece, as its empty one is dropped, and the second leaves two.
    EXPECT_EQ(poly->member_count, 3);
    std::vector<VrRecord*> members;
    VrListlink* l = poly->first_listlink;
    for (int i = 0; i < 3; ++i, l = l->next) members.push_back(l->member);
    EXPECT_EQ(l, poly->first_listlink);
    ASSERT_EQ(members.size(), 3u);
    EXPECT_EQ(members[0]->start, a);
    EXPECT_EQ(members[0]->end, s);
    // The merge must also move the start of m2's first piece from b to s.
    EXPECT_EQ(members[1]->start, s);
    EXPECT_EQ(End(members[1]), Pt(150, 100));
    EXPECT_EQ(members[2]->end, c);
    for (VrRecord* m : members) EXPECT_EQ(m->polyline, poly);
    update_polyline_ends(poly);
    EXPECT_EQ(poly->start, a);
    EXPECT_EQ(poly->end, c);
    EXPECT_THAT(Check(351), IsEmpty());
}

// A junction that processing skipped (too many links) keeps listing a
// polyline member that passes through it; when the member gives way to its
// pieces and is deleted, the junction lists the piece passing nearest to it,
// never the deleted member; so does a junction it was merged into meanwhile.
TEST_F(JuncSplitTest, AJunctionAMemberPassesListsItsPieceOnceTheMemberIsDeleted) {
    for (const bool merged : {false, true}) {
        SCOPED_TRACE(merged);
        VrRecord* a = XBlob(0, 0);
        VrRecord* b = XBlob(100, 0);
        VrRecord* m = XLine(a, b, 0, 0, 100, 0);
        VrRecord* poly = V_Create_record(VR_POLYLINE);
        poly->flags |= VR_FLAG_EXTENDED;
        poly->width = 10;
        V_Link_record(poly);
        VrListlink* link = V_Create_listlink();
        link->member = m;
        link->flags = 1;
        // The only member of a ring is its own neighbour on both sides.
        link->next = link->prev = link;
        m->listlink = link;
        m->polyline = poly;
        vrSetOwnership(m, 1);
        poly->first_listlink = link;
        poly->member_count = 1;
        VrRecord* passed = XBlob(80, 0);
        // Two references without a split point mean that m merely passes here, so m is not cut at
        // x = 80.
        V_Add_topo_ref(passed, m);
        V_Add_topo_ref(passed, m);
        add_split_point(m, SplitBlob(m, 30, 0));
        re_order_split_line(m);
        // Must run while the junctions still list the member, before the merge and the commit,
        // because it records what the commit needs to replace those references.
        note_member_junctions();
        if (merged) {
            VrRecord* keeper = XBlob(80, 0);
            // From here on only the keeper exists, and it has taken over the references to m. The
            // commit must reach it and not the deleted blob.
            merge_junctions(keeper, passed);  // passed is deleted
            passed = keeper;
        }
        commit_split_line(m);  // m is deleted

        const std::vector<VrRecord*> live = Scan(0x7fff);
        const std::vector<VrRecord*> refs = Refs(passed);
        ASSERT_EQ(refs.size(), 2u);
        // Both slots get the same piece, so the junction still counts as passed and not as an end.
        EXPECT_EQ(refs[0], refs[1]);
        // Searching the live records shows that the reference does not point to a deleted one.
        EXPECT_NE(std::find(live.begin(), live.end(), refs[0]), live.end());
        EXPECT_EQ(Start(refs[0]), Pt(30, 0));  // the piece from 30 to 100
        EXPECT_EQ(refs[0]->polyline, poly);
        update_polyline_ends(poly);
        EXPECT_THAT(Check(351), IsEmpty());
        for (int t = 0; t < 15; ++t) object_->chains[t] = nullptr;
    }
}

class CurveSplitTest : public JuncSplitTest {
protected:
    // A curve from a (0, 100) to b (100, 100) whose end records run 20 px
    // inward; the junctions hold the end records, as new blobs do.
    void SetUp() override {
        a = XBlob(0, 100);
        b = XBlob(100, 100);
        curve = V_Create_record(VR_CURVE);
        curve->flags |= VR_FLAG_EXTENDED;
        curve->width = 10;
        curve->ends.e = {P(0), P(100), P(100), P(100)};
        curve->start = a;
        curve->end = b;
        V_Link_record(curve);
        // Both end records run outward, so the end of line1 is the start of the curve and the end
        // of line2 is the end of the curve.
        line1 = XLine(nullptr, nullptr, 20, 100, 0, 100);
        line2 = XLine(nullptr, nullptr, 80, 100, 100, 100);
        // End records belong to their curve and are taken off the chains, so scans of the drawing
        // do not meet them as lines.
        for (VrRecord* l : {line1, line2}) V_Unlink_record(l);
        // Naming the curve as their start marks these lines as its end records.
        line1->start = line2->start = curve;
        line1->end = a;
        line2->end = b;
        curve->line1 = line1;
        curve->line2 = line2;
        V_Add_topo_ref(a, line1);
        V_Add_topo_ref(b, line2);
    }
    VrRecord *a, *b, *curve, *line1, *line2;
};

TEST_F(CurveSplitTest, ACurveEndWithoutSplitsHandsItsPlacementToTheCurve) {
    // Stands in for a placement that moved and pinned the outer end of line1.
    line1->ends.e.x2 = P(2);
    line1->flags |= JP_END_PINNED;
    restore_curve_end(curve, line1);
    EXPECT_EQ(curve->start, a);
    EXPECT_EQ(Start(curve), Pt(2, 100));
    // The flag changes sides with the record: the pinned end of line1 is the pinned start of the
    // curve.
    EXPECT_TRUE(curve->flags & JP_START_PINNED);
    // The curve replaces its end record in the junction's list.
    EXPECT_THAT(Refs(a), ElementsAre(curve));
}

TEST_F(CurveSplitTest, ASplitCurveEndShortensTheCurveAndAddsThePiecesAfterIt) {
    VrRecord* s = SplitBlob(line2, 90, 100);
    VrRecord* stem = Refs(s)[2];
    add_split_point(line2, s);
    re_order_split_line(line2);
    commit_split_line(line2);
    // The end without a split needs this call as well, or junction a would go on listing line1 and
    // not the curve.
    restore_curve_end(curve, line1);

    // The curve now stops at the split, with line2 cut back from 100 to 90 to match. Only the
    // rest, from 90 to 100, becomes a line of its own.
    EXPECT_EQ(curve->end, s);
    EXPECT_EQ(End(curve), Pt(90, 100));
    EXPECT_TRUE(curve->flags & JP_END_PINNED);
    EXPECT_EQ(line2->end, s);
    EXPECT_EQ(End(line2), Pt(90, 100));
    ASSERT_EQ(Refs(s).size(), 3u);
    // The two slots that held line2 now hold the curve and the piece beyond it, and the stem stays
    // third.
    EXPECT_EQ(Refs(s)[0], curve);
    EXPECT_EQ(Refs(s)[2], stem);
    VrRecord* piece = Refs(s)[1];
    EXPECT_EQ(vrType(piece), VR_LINE);
    EXPECT_EQ(piece->start, s);
    EXPECT_EQ(piece->end, b);
    EXPECT_EQ(End(piece), Pt(100, 100));
    EXPECT_EQ(vrOwnership(piece), 0);  // no polyline: the piece stands on its own
    EXPECT_THAT(Refs(b), ElementsAre(piece));
    EXPECT_THAT(Refs(a), ElementsAre(curve));
    // Unlike the end records, the piece is linked into the chains, so a scan finds it.
    EXPECT_THAT(Scan(vrTypeBit(VR_LINE)), ::testing::Contains(piece));
    EXPECT_EQ(line2->owners[0], nullptr);
}

TEST_F(CurveSplitTest, PiecesOfACurveInAPolylineJoinItsRingBesideTheCurve) {
    for (const bool at_start : {false, true}) {
        SCOPED_TRACE(at_start);
        // The framework has already run SetUp once. Emptying the chains and calling it again gives
        // each round a fresh curve.
        for (int t = 0; t < 15; ++t) object_->chains[t] = nullptr;
        SetUp();
        VrRecord* next = XLine(b, XBlob(100, 200), 100, 100, 100, 200);
        VrRecord* poly = V_Create_record(VR_POLYLINE);
        poly->flags |= VR_FLAG_EXTENDED;
        poly->width = 10;
        V_Link_record(poly);
        VrListlink* lc = V_Create_listlink();
        VrListlink* ln = V_Create_listlink();
        lc->member = curve;
        ln->member = next;
        lc->flags = ln->flags = 1;
        lc->next = lc->prev = ln;
        ln->next = ln->prev = lc;
        curve->listlink = lc;
        next->listlink = ln;
        curve->polyline = next->polyline = poly;
        vrSetOwnership(next, 1);
        poly->first_listlink = lc;
        poly->member_count = 2;

        VrRecord* end = at_start ? line1 : line2;
        VrRecord* s = SplitBlob(end, at_start ? 10 : 90, 100);
        add_split_point(end, s);
        re_order_split_line(end);
        commit_split_line(end);
        // Only the end that was not split is restored here, as the commit has dealt with the other
        // one.
        restore_curve_end(curve, at_start ? line2 : line1);
        update_polyline_ends(poly);

        // The ring grows by one: the inner part of the end record stays with the curve and only
        // the outer part joins as a new member.
        EXPECT_EQ(poly->member_count, 3);
        std::vector<VrRecord*> ring;
        std::vector<int> forward;
        VrListlink* l = poly->first_listlink;
        for (int i = 0; i < 3; ++i, l = l->next) {
            ring.push_back(l->member);
            forward.push_back(l->flags & 1);
        }
        EXPECT_EQ(l, poly->first_listlink);
        // A split at the start puts the piece before the curve, so it also becomes the first link
        // of the ring.
        VrRecord* piece = ring[at_start ? 0 : 1];
        EXPECT_EQ(vrType(piece), VR_LINE);
        EXPECT_EQ(piece->polyline, poly);
        EXPECT_EQ(vrOwnership(piece), 1);
        if (at_start) {
            // Ahead of the curve, traversed from a toward the split.
            EXPECT_THAT(ring, ElementsAre(piece, curve, next));
            // The piece comes from line1, which runs outward toward a. The ring passes it from a
            // inward, against its direction, hence the 0.
            EXPECT_THAT(forward, ElementsAre(0, 1, 1));
            EXPECT_EQ(curve->start, s);
            EXPECT_EQ(piece->end, a);
        } else {
            EXPECT_THAT(ring, ElementsAre(curve, piece, next));
            EXPECT_THAT(forward, ElementsAre(1, 1, 1));
            EXPECT_EQ(curve->end, s);
            EXPECT_EQ(piece->end, b);
        }
        EXPECT_EQ(poly->start, a);
        // The end comes from the last member, which the split did not touch.
        EXPECT_EQ(End(poly), Pt(100, 200));
        EXPECT_THAT(Check(351), IsEmpty());
        for (int t = 0; t < 15; ++t) object_->chains[t] = nullptr;
    }
}

TEST_F(JuncSplitTest, RelinkingAJunctionThatDoesNotHoldTheRecordIsAnInternalError) {
    VrRecord* a = XBlob(0, 0);
    VrRecord* r = XLine(a, XBlob(100, 0), 0, 0, 100, 0);
    VrRecord* stranger = XBlob(50, 0);
    // The blob is accepted as a split point although it never got a reference to r. The mismatch
    // shows only when the reorder looks for the slot that holds r.
    add_split_point(r, stranger);
    try {
        re_order_split_line(r);
        FAIL();
    } catch (const VrFatalError& e) {
        EXPECT_EQ(e.message(), "counter overflow in re_order_split_line : Internal Error 59");
    }
    // The blob at fault is reported, not the line being split.
    EXPECT_EQ(vrGetFaultyRecord(), stranger);
    EXPECT_EQ(ctx_.debug.fault_kind, 1);
}

// The start junction of a split record lists its first piece in the slot
// that held the record: a node's second slot past an empty first one, a
// blob's only when no empty slot comes first, a blob of many links as well.
TEST_F(JuncSplitTest, RelinkingReplacesTheFirstSlotThatHeldTheRecord) {
    struct Case {
        bool node;
        int others;       // links listed before the record
        bool empty_first; // the first slot is emptied
        bool replaced;
    };
    const Case cases[] = {
        {true, 0, true, true}, {false, 0, true, false}, {false, 1, false, true},
        {false, 70, false, true}, {false, 70, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.others);
        VrRecord* a = c.node ? XNode(0, 0) : XBlob(0, 0);
        // The line is built without a start and gets it by hand below, so that no reference is
        // added and the test can choose the slot itself.
        VrRecord* r = XLine(nullptr, XBlob(100, 0), 0, 0, 100, 0);
        r->start = a;
        // The slot that r will occupy: 1 in a node, otherwise right after the links before it, so
        // 70 after seventy others. An empty slot in front of an otherwise empty blob also moves it
        // to 1.
        const int at = c.node ? 1 : c.others + (c.empty_first && c.others == 0 ? 1 : 0);
        if (c.node) {
            a->links[0] = nullptr;
            a->links[1] = r;
        } else {
            if (c.empty_first && c.others == 0) V_Add_topo_ref(a, nullptr);
            for (int i = 0; i < c.others; ++i) V_Add_topo_ref(a, XLine(nullptr, nullptr, 0, 0, 0, 10 + i));
            // Overwriting slot 0 afterwards keeps the other links in place, so r still lands in
            // slot 70.
            if (c.empty_first && c.others > 0) V_Set_topo_ref(a, 0, nullptr);
            V_Add_topo_ref(a, r);
        }
        add_split_point(r, SplitBlob(r, 50, 0));
        re_order_split_line(r);
        // Nothing is committed in this test, so the pieces still hang on r and the first can be
        // read from there.
        VrRecord* first = r->owners[0];
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(first->start, a);
        // Where an empty slot comes first in a blob, the slot that holds r is left as it was and
        // still names r.
        EXPECT_EQ(V_Get_topo_ref(a, at), c.replaced ? first : r);
        for (int t = 0; t < 15; ++t) object_->chains[t] = nullptr;
    }
}

std::int32_t KeyX(const VrRecord* r) { return r->ends.e.x1; }

TEST_F(JuncSplitTest, SortingKeepsTheChainOrderOfEqualKeys) {
    // Sizes of one and two are the smallest chains, while 32 and 33 lie on either side of a power
    // of two, as a sort by merging runs may treat them differently.
    for (const int n : {1, 2, 3, 32, 33, 129, 300}) {
        SCOPED_TRACE(n);
        std::vector<VrRecord*> chain;
        for (int i = 0; i < n; ++i) {
            VrRecord* p = V_Create_record(VR_LINE);
            p->flags |= VR_FLAG_EXTENDED;
            // The keys repeat as 1, 0, 2, so about a third of the records share each one. The
            // width stores the original position, which shows whether equal keys kept their order.
            p->ends.e.x1 = static_cast<std::int32_t>((i * 7919u + 13) % 3);  // many equal keys
            p->width = static_cast<std::uint16_t>(i);
            if (!chain.empty()) {
                chain.back()->next = p;
                p->prev = chain.back();
            }
            chain.push_back(p);
        }
        VrRecord* head = sort_list_by_key(chain.front(), KeyX, compare_key_ascending);
        std::vector<std::pair<int, int>> got, expected;
        VrRecord* prev = nullptr;
        for (VrRecord* p = head; p; prev = p, p = p->next) {
            // The sort relinks the records themselves, so the backward links have to be right as
            // well as the forward ones.
            EXPECT_EQ(p->prev, prev);
            got.emplace_back(p->ends.e.x1, p->width);
        }
        // The expected order takes the keys from low to high and, within a key, the records as
        // they stood in the chain.
        for (int key = 0; key < 3; ++key)
            for (VrRecord* p : chain)
                if (p->ends.e.x1 == key) expected.emplace_back(key, p->width);
        EXPECT_EQ(got, expected);
    }
    // An empty chain is allowed and stays empty.
    EXPECT_EQ(sort_list_by_key(nullptr, KeyX, compare_key_ascending), nullptr);
}

TEST_F(JuncSplitTest, ALineSplitAtMoreThan128PointsIsOrderedAlongIt) {
    VrRecord* r = XLine(XBlob(0, 0), XBlob(1000, 0), 0, 0, 1000, 0);
    std::vector<int> xs;
    std::mt19937 rng(7);
    // The values run from 1 to 998, strictly inside the line, so no split falls on one of its ends
    // and leaves a piece without length.
    for (int i = 0; i < 150; ++i) xs.push_back(1 + static_cast<int>(rng() % 998));
    std::sort(xs.begin(), xs.end());
    // Duplicates must go, because two split points at one spot merge and would yield one piece
    // fewer than counted below.
    xs.erase(std::unique(xs.begin(), xs.end()), xs.end());
    std::vector<int> order = xs;
    std::shuffle(order.begin(), order.end(), rng);
    for (int x : order) add_split_point(r, SplitBlob(r, x, 0));
    Split(r);
    std::vector<VrRecord*> pieces = OwnedBy(VR_LINE, r);
    ASSERT_EQ(pieces.size(), xs.size() + 1);
    // The first piece starts at the line's own start, so piece i begins at split point i - 1.
    for (std::size_t i = 1; i < pieces.size(); ++i) EXPECT_EQ(Start(pieces[i]), Pt(xs[i - 1], 0));
    EXPECT_THAT(Check(351), IsEmpty());
}

}  // namespace
}  // namespace tw::vr::testing
