/*
 * Builds small databases by hand and checks what junction processing does to them. Most tests make
 * records already in extended form, where P() gives coordinates in 1/1024 pixel, then run
 * juncproc() or a single step such as classify_junction_links or refit_arc_ends and read the same
 * record pointers again. The first two tests enter through VrProcessJunctions instead, which takes
 * plain records and converts them itself. Classification leaves its two lists in the shared
 * State(), so they have to be read before the next junction is classified; the line refit test
 * also resets that state around its run.
 */
#include <gmock/gmock.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "vectorizer/passes/junctions_fixture.h"
#include "vectorizer/store/database.h"
#include "vectorizer/store/error_report.h"
#include "vectorizer/store/regression.h"

namespace tw::vr::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::UnorderedElementsAreArray;

class JuncprocTest : public JuncTest {
protected:
    // The group is built with all four end coordinates zero and only then marked extended and
    // given its centre and radius in extended units. A test that depends on the group's ends has
    // to set them itself. The default of 40 points differs from the 30 the member arcs are made
    // with, which shows whose points a member ends up with.
    VrRecord* XGroup(int type, std::vector<VrRecord*> members, double cx, double cy, double r, int points = 40) {
        VrRecord* g = Group(type, nullptr, nullptr, 0, 0, 0, 0, members, points);
        g->flags |= VR_FLAG_EXTENDED;
        g->refx = P(cx);
        g->refy = P(cy);
        g->shape.radius = P(r);
        return g;
    }
};

TEST_F(JuncprocTest, ProcessJunctionsRefusesASecondRunAndAConvertedDatabase) {
    struct Case {
        bool done, extended;
        const char* message;
    };
    // The second row sets both flags and expects the "already done" text, which fixes the order of
    // the two tests: the done flag is looked at before the extended flag.
    const Case cases[] = {
        {true, false, "VR - VrProcessJunctions: Junction processing already done"},
        {true, true, "VR - VrProcessJunctions: Junction processing already done"},
        {false, true, "VR - VrProcessJunctions: Database already converted to extended integer"},
    };
    for (const Case& c : cases) {
        VrDatabase* db = vrCreateVrDatabaseHandle();
        // The database holds the fixture's own object, so the line made below would be converted
        // if the pass got past its flag tests.
        db->objects = object_;
        db->junctions_done = c.done;
        db->extended = c.extended;
        VrRecord* line = Link(VR_LINE, nullptr, nullptr, 1, 2, 3, 4);
        try {
            VrProcessJunctions(db);
            // Reached only when the call returns normally; a refusal has to arrive as an
            // exception.
            ADD_FAILURE() << c.message;
        } catch (const VrFatalError& e) {
            EXPECT_EQ(e.severity(), 6);
            EXPECT_EQ(e.code(), 7);
            EXPECT_EQ(e.message(), c.message);
        }
        EXPECT_FALSE(vrIsExtended(line));  // nothing ran
        EXPECT_EQ(db->extended, c.extended);
    }
}

TEST_F(JuncprocTest, ProcessJunctionsConvertsAndPlacesAndRestoresTheStore) {
    VrObject* mine = object_;
    VrDatabase* db = vrCreateVrDatabaseHandle();
    VrObject* o = vrAsObject(V_Create_record(VR_OBJECT));
    vrLinkObject(o, db);
    // New records go into the current object, so it has to be switched to the database's object
    // before the blobs and the line are made.
    V_Set_current_object(o);
    VrRecord* a = Blob(10, 10);
    VrRecord* b = Blob(40, 10);
    VrRecord* line = Link(VR_LINE, a, b, 10, 10, 40, 10);
    line->shape.dir = {32767, 0};
    // Puts the fixture's object back as list and current object before the run. The pass works on
    // another database's objects and must leave both settings as it found them, which the last two
    // expectations check.
    V_Set_object_list(mine);
    V_Set_current_object(mine);

    VrProcessJunctions(db);
    EXPECT_EQ(db->junctions_done, 1);
    EXPECT_EQ(db->extended, 1);
    EXPECT_TRUE(vrIsExtended(line));
    EXPECT_EQ(Start(line), Pt(10, 10));
    EXPECT_EQ(End(line), Pt(40, 10));
    // One-link junctions move onto their link's end with width 10.
    EXPECT_EQ(Centre(a), Pt(10, 10));
    EXPECT_EQ(a->width, 10);
    EXPECT_EQ(V_Get_object_anchor()->next, mine);
    EXPECT_EQ(V_Get_current_object(), mine);
}

TEST_F(JuncprocTest, WithoutJunctionsOnlyBentLinesAndShortArcsChange) {
    VrRecord* line = XLine(nullptr, nullptr, 10, 10, 60, 30);
    const VrRecord line_before = *line;

    VrRecord* bent = XArc(nullptr, nullptr, 10, 20, 19, 38, 0, 0, 0, 10, 10, VR_BENT_LINE);
    // Empties the sums first, so that the fit rests on the ten points added next and nothing else.
    Regres_clear(bent->regres);
    // Ten points from (10, 20) to (19, 38) on a line of slope 2. Their mean is (14.5, 29), and
    // 14.5 * 1024 = 14848 is the reference x expected below.
    for (int i = 0; i < 10; ++i) Regres_add_point(bent->regres, 10 + i, 20 + 2 * i);

    struct ArcCase {
        std::int32_t dx, dy;
        bool becomes_line;
    };
    // The limit is 1024 units, one pixel, inclusive and taken per axis. (1024, 1024) still becomes
    // a line although its diagonal is longer than a pixel, while 1025 on either axis alone keeps
    // the arc.
    const ArcCase arcs[] = {{1024, 1024, true}, {-1024, -1024, true}, {1025, 0, false}, {0, 1025, false}, {1025, 1025, false}};
    std::vector<VrRecord*> arc_records;
    for (const ArcCase& c : arcs) {
        // Centre on the positive side of the chord, radius under the point count: only the span decides.
        VrRecord* arc = XArc(nullptr, nullptr, 100, 100, 100, 100, 0, 0, 2, 10, 30);
        arc->ends.e.x2 += c.dx;
        arc->ends.e.y2 += c.dy;
        // The offset (dy, -dx) is perpendicular to the chord (dx, dy), so the centre stays on the
        // same side of the chord whichever way the chord points.
        arc->refx = arc->ends.e.x1 + c.dy;
        arc->refy = arc->ends.e.y1 - c.dx;
        arc_records.push_back(arc);
    }

    juncproc();

    EXPECT_EQ(vrType(line), VR_LINE);
    EXPECT_EQ(Start(line), Start(&line_before));
    EXPECT_EQ(End(line), End(&line_before));
    EXPECT_EQ(line->refx, line_before.refx);
    EXPECT_EQ(line->shape.dir.dx, line_before.shape.dir.dx);
    EXPECT_EQ(line->flags, line_before.flags);

    EXPECT_EQ(vrType(bent), VR_BENT_LINE);
    EXPECT_EQ(bent->refx, 14848);  // centroid (14.5, 29) px
    EXPECT_EQ(bent->refy, 29696);
    // A direction has length 32767, so slope 2 gives 32767 / sqrt(5) = 14654 and twice that,
    // 29308. The absolute values leave open which way along the line it points.
    EXPECT_NEAR(std::abs(bent->shape.dir.dx), 14654, 2);
    EXPECT_NEAR(std::abs(bent->shape.dir.dy), 29308, 2);

    for (std::size_t i = 0; i < arc_records.size(); ++i) {
        SCOPED_TRACE(i);
        VrRecord* arc = arc_records[i];
        EXPECT_EQ(vrType(arc), arcs[i].becomes_line ? VR_LINE : VR_ARC);
        if (arcs[i].becomes_line) {
            // The reference point of a converted arc is the middle of its ends. The sum is formed
            // in 64 bits so that it cannot overflow before it is halved.
            EXPECT_EQ(arc->refx, static_cast<std::int32_t>((std::int64_t{arc->ends.e.x1} + arc->ends.e.x2) / 2));
            EXPECT_EQ(arc->refy, static_cast<std::int32_t>((std::int64_t{arc->ends.e.y1} + arc->ends.e.y2) / 2));
        }
    }
}

TEST_F(JuncprocTest, ClassificationCountsReferencesAndNamedJunctions) {
    VrRecord* j = XBlob(100, 100);
    VrRecord* far = XBlob(300, 100);
    VrRecord* thrice = XLine(j, far, 100, 100, 200, 100);  // listed once by j
    V_Add_topo_ref(j, thrice);
    V_Add_topo_ref(j, thrice);
    VrRecord* twice = XLine(j, far, 100, 100, 100, 200);
    V_Add_topo_ref(j, twice);
    VrRecord* once = XLine(j, far, 100, 100, 0, 100);
    VrRecord* elsewhere = XLine(far, far, 0, 0, 10, 0);
    // Takes the line out of far's list, so that it is listed once by j although neither of its
    // ends is there.
    V_Remove_topo_references(far, elsewhere);
    V_Add_topo_ref(j, elsewhere);

    ASSERT_EQ(classify_junction_links(j), 1);
    // One or three listings of a link that ends at j make it an end link; two listings make it a
    // through-link, and so does a single listing of a link that ends elsewhere. Both lists keep
    // the order of j's references.
    EXPECT_THAT(State().end_list, ElementsAre(thrice, once));
    EXPECT_THAT(State().through_list, ElementsAre(twice, elsewhere));
}

// Two references, the commonest junction after one: a link ending at the
// junction is an end link, one passing it (or listed twice) a through-link,
// in slot order, for blobs and nodes alike.
TEST_F(JuncprocTest, ClassificationOfTwoReferences) {
    enum Kind { kEnds, kPasses };
    struct Case {
        const char* name;
        Kind first, second;
        bool same;  // the second slot lists the first record again
        // Bit i stands for slot i: 0b10 in through means that the second slot's record is expected
        // there, and 0b11 means both records in slot order.
        int ends, through;  // which slots' records land in each list: bit per slot
    };
    const Case cases[] = {
        {"two ending", kEnds, kEnds, false, 0b11, 0},
        {"ending, then passing", kEnds, kPasses, false, 0b01, 0b10},
        {"passing, then ending", kPasses, kEnds, false, 0b10, 0b01},
        {"two passing", kPasses, kPasses, false, 0, 0b11},
        {"one passing, listed twice", kPasses, kPasses, true, 0, 0b01},
        {"one ending, listed twice", kEnds, kEnds, true, 0, 0b01},
    };
    for (const bool node : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (node ? " at a node" : " at a blob"));
            VrRecord* j = node ? XNode(100, 100) : XBlob(100, 100);
            VrRecord* far = XBlob(300, 100);
            int listed = 0;
            auto list = [&](VrRecord* l) {
                if (node)
                    j->links[listed] = l;  // a node's two slots are set, not added to
                else
                    V_Add_topo_ref(j, l);
                ++listed;
            };
            // The first slot's link ends at the junction by its start, the
            // second's by its end.
            auto make = [&](Kind k, double y) {
                // Every link is made between far and far, 200 pixels from j, and one end pointer
                // may then be redirected. Its coordinates stay where they were, so the expected
                // result can come only from the pointers and the listings.
                VrRecord* l = XLine(far, far, 300, y, 310, y);
                if (k == kEnds) (listed == 0 ? l->start : l->end) = j;
                list(l);
                return l;
            };
            VrRecord* slots[2];
            slots[0] = make(c.first, 100);
            if (c.same) {
                list(slots[0]);
                slots[1] = slots[0];
            } else {
                slots[1] = make(c.second, 120);
            }
            std::vector<VrRecord*> ends, through;
            for (int i = 0; i < 2; ++i) {
                // The shift binds tighter than the mask, so this reads (c.ends >> i) & 1. With
                // ends 0b10 nothing is added for i = 0 and slots[1] is added for i = 1.
                if (c.ends >> i & 1) ends.push_back(slots[i]);
                if (c.through >> i & 1) through.push_back(slots[i]);
            }
            ASSERT_EQ(classify_junction_links(j), 1);
            // Whole lists are compared, so an entry left over from the previous case would show up
            // even where an empty list is expected.
            EXPECT_EQ(State().end_list, ends);
            EXPECT_EQ(State().through_list, through);
        }
    }
}

TEST_F(JuncprocTest, AJunctionOfThirtyThreeLinksIsLeftAloneButLosesItsCrossovers) {
    VrRecord* j = XBlob(200, 200);
    std::vector<VrRecord*> links;
    for (int i = 0; i < 33; ++i) {
        const double a = i * 2 * M_PI / 33;
        const double x = 200 + 50 * std::cos(a), y = 200 + 50 * std::sin(a);
        // Each link starts 3 pixels from the centre and ends on a circle of 50 pixels, so a
        // junction that was processed after all would visibly move the starts.
        links.push_back(XLine(j, XBlob(x, y), 200 + 3 * std::cos(a), 200 + 3 * std::sin(a), x, y));
    }
    VrRecord* crossover = V_Create_record(VR_CROSSOVER);
    crossover->flags |= VR_FLAG_EXTENDED;
    crossover->blob = j;
    V_Link_record(crossover);
    // A crossover is listed twice by its junction, which brings j to 35 references. Only the 33
    // links may remain after the run.
    V_Add_topo_ref(j, crossover);
    V_Add_topo_ref(j, crossover);
    std::vector<std::pair<std::int32_t, std::int32_t>> starts;
    for (VrRecord* l : links) starts.push_back(Start(l));

    ASSERT_EQ(classify_junction_links(j), 0);
    juncproc();

    EXPECT_THAT(Refs(j), UnorderedElementsAreArray(links));
    EXPECT_EQ(Centre(j), Pt(200, 200));
    for (std::size_t i = 0; i < links.size(); ++i) {
        EXPECT_EQ(Start(links[i]), starts[i]);
        EXPECT_FALSE(links[i]->flags & JP_START_PINNED);
        EXPECT_EQ(links[i]->start, j);
    }
    EXPECT_EQ(Count(VR_CROSSOVER), 0);
    EXPECT_THAT(Check(351), ::testing::IsEmpty());
}

TEST_F(JuncprocTest, GroupMembersAdoptTheGroupsGeometry) {
    // A member arc far smaller than its group keeps its own arc.
    VrRecord* small = XArc(nullptr, nullptr, 110, 100, 90, 100, 100, 110, 14.1421, 10, 30);
    VrRecord* huge = XGroup(VR_ARC_DS, {small}, 100, 10000, 0);
    // The extra 10240 is less than one member radius (about 14481 units), so the ratio lies
    // between 10240 and 10241, just past the limit. The product is about 148 million and fits in
    // 32 bits.
    huge->shape.radius = small->shape.radius * 10240 + 10240;
    // At exactly 10240 times it takes the group's circle.
    VrRecord* member = XArc(nullptr, nullptr, 110, 100, 90, 100, 100, 110, 14.1421, 10, 30);
    VrRecord* exact = XGroup(VR_ARC_DS, {member}, 100, 10000, 0);
    exact->shape.radius = member->shape.radius * 10240;
    // XGroup leaves the ends at zero, so both groups get the chord of their member arcs, in
    // extended units.
    for (VrRecord* g : {huge, exact}) g->ends.e = {P(110), P(100), P(90), P(100)};

    // Lines in circle groups become arcs whose centre lies on the positive side of their chord.
    VrRecord* keep = XLine(nullptr, nullptr, 100, 100, 200, 100);
    XGroup(VR_CIRCLE_DS, {keep}, 150, 50, 70.71);
    VrRecord* turn = XLine(nullptr, nullptr, 100, 100, 200, 100);
    // The centre lies on the other side of the chord than for keep. The radius is the same, since
    // 70.71 is the distance from (150, 150) to either end, so only the side can make the two
    // results differ.
    XGroup(VR_CIRCLE_DS, {turn}, 150, 150, 70.71);

    const std::int32_t small_cx = small->refx, small_r = small->shape.radius;
    juncproc();

    EXPECT_EQ(vrType(small), VR_ARC);
    EXPECT_EQ(small->refx, small_cx);
    EXPECT_EQ(small->shape.radius, small_r);
    // Keeping its own arc does not keep the member in the group: it is released like the others,
    // only without the firm mark.
    EXPECT_EQ(small->owners[0], nullptr);
    EXPECT_EQ(vrOwnership(small), 0);
    EXPECT_FALSE(small->flags & JP_FIRM);

    EXPECT_EQ(member->refy, P(10000));
    EXPECT_EQ(member->shape.radius, small_r * 10240);
    EXPECT_TRUE(member->flags & JP_FIRM);
    // The member was made with 30 points, so 40 shows that the sums came from the group.
    EXPECT_EQ(member->regres->n, 40);
    EXPECT_EQ(vrOwnership(member), 0);

    EXPECT_EQ(Count(VR_ARC_DS) + Count(VR_CIRCLE_DS), 0);
    for (VrRecord* arc : {keep, turn}) {
        EXPECT_EQ(vrType(arc), VR_ARC);
        EXPECT_EQ(arc->shape.radius, P(70.71));
        EXPECT_EQ(Point_side_of_line(arc->refx, arc->refy, arc->ends.e.x1, arc->ends.e.y1, arc->ends.e.x2,
                                     arc->ends.e.y2),
                  1);
        EXPECT_EQ(arc->owners[0], nullptr);
    }
    EXPECT_EQ(Start(keep), Pt(100, 100));
    // Swapping the ends is what brings the centre to the positive side: turn now starts at (200,
    // 100), while keep needed no swap.
    EXPECT_EQ(Start(turn), Pt(200, 100));
}

// The ends lie farther apart than the fitted circle is wide: the centre goes
// to the chord's middle and the radius reaches both ends from there.
TEST_F(JuncprocTest, AnArcRefitWiderThanItsCircleTakesTheChordAsDiameter) {
    VrRecord* arc = XArc(nullptr, nullptr, 80, 100, 120, 100, 100, 100, 10, 10, 0);
    VrRegres one{};
    for (int k = 0; k < 8; ++k) {
        const double a = k * M_PI / 4;
        // Eight directions at 3750 points each give the circle a weight of 30000, against the 100
        // points the arc is given below.
        Regres_set_weighted_point(static_cast<unsigned>(std::lround(100 + 10 * std::cos(a))),
                                  static_cast<unsigned>(std::lround(100 + 10 * std::sin(a))), 3750, &one);
        Regres_add(arc->regres, &one, arc->regres);
    }
    arc->pntlength = 100;
    arc->flags |= JP_START_PINNED | JP_END_PINNED | JP_START_REFIT;
    VrArcFit fit{};
    // Shows that the sums alone do yield an arc. The result below therefore comes from the ends,
    // which are 40 pixels apart on a circle 20 pixels wide, and not from a failed fit.
    ASSERT_GE(Regres_fit_arc(arc->regres, VR_FIT_EXTENDED, &fit), 0);
    refit_arc_ends(arc);
    EXPECT_EQ(vrType(arc), VR_ARC);
    EXPECT_EQ(arc->refx, P(100));
    EXPECT_EQ(arc->refy, P(100));
    // Half of the 40 pixels between (80, 100) and (120, 100).
    EXPECT_EQ(arc->shape.radius, P(20));
    EXPECT_EQ(arc->flags & (JP_START_REFIT | JP_END_REFIT), 0);
}

// With more than 32767 points of its own an arc gives its two ends no weight
// rather than a wrapped one, and keeps its circle.
TEST_F(JuncprocTest, AnArcOfManyPointsKeepsItsCircleOnRefit) {
    VrRecord* arc = XArc(nullptr, nullptr, 150, 100, 100, 150, 100, 100, 50, 10, 0);
    VrRegres one{};
    for (int k = 0; k < 8; ++k) {
        const double a = k * M_PI / 16;
        Regres_set_weighted_point(static_cast<unsigned>(std::lround(100 + 50 * std::cos(a))),
                                  static_cast<unsigned>(std::lround(100 + 50 * std::sin(a))), 5000, &one);
        Regres_add(arc->regres, &one, arc->regres);
    }
    ASSERT_EQ(arc->regres->n, 40000);
    // The largest 16-bit value, well above the 32767 from which the ends carry no weight.
    arc->pntlength = 65535;
    arc->flags |= JP_START_PINNED | JP_END_PINNED | JP_END_REFIT;
    refit_arc_ends(arc);
    ASSERT_EQ(vrType(arc), VR_ARC);
    EXPECT_NEAR(arc->refx, P(100), 1024);
    EXPECT_NEAR(arc->refy, P(100), 1024);
    EXPECT_NEAR(arc->shape.radius, P(50), 1024);
}

TEST_F(JuncprocTest, OrientingAMemberCarriesItsEndMarksAlong) {
    VrRecord* a = XBlob(100, 100);
    VrRecord* b = XBlob(200, 100);
    VrRecord* line = XLine(a, b, 100, 100, 200, 100);
    line->flags |= JP_START_PINNED | JP_START_REFIT;
    // The centre (150, 150) is on the side that forces the line to turn round. Start and end then
    // trade places, and the marks set on the start have to follow the point they describe.
    VrRecord* group = XGroup(VR_CIRCLE_DS, {line}, 150, 150, 70.71);
    adopt_owner_geometry(line, group);
    EXPECT_EQ(line->start, b);
    EXPECT_EQ(Start(line), Pt(200, 100));
    EXPECT_EQ(line->flags & (JP_START_PINNED | JP_START_REFIT | JP_END_PINNED | JP_END_REFIT),
              JP_END_PINNED | JP_END_REFIT);
}

TEST_F(JuncprocTest, CrossoversAreDissolvedIntoTheirBridgeAndNodes) {
    VrRecord* j = XBlob(100, 100);
    VrRecord* n1 = XNode(95, 100);
    VrRecord* n2 = XNode(105, 100);
    VrRecord* link1 = XLine(XBlob(50, 100), n1, 50, 100, 95, 100);
    VrRecord* link2 = XLine(n2, XBlob(150, 100), 105, 100, 150, 100);
    VrRecord* bridge = XLine(n1, n2, 95, 100, 105, 100);
    VrRecord* x = V_Create_record(VR_CROSSOVER);
    x->flags |= VR_FLAG_EXTENDED;
    x->link1 = link1;
    x->intvec = bridge;
    x->link2 = link2;
    x->blob = j;
    V_Link_record(x);
    V_Add_topo_ref(j, x);
    V_Add_topo_ref(j, x);
    // The bridge and its nodes belong to the crossover until it is dissolved.
    for (VrRecord* r : {n1, n2, bridge}) V_Unlink_record(r);
    // Counted after the outer blobs exist, so the only blob that can go missing is j.
    const int blobs = Count(VR_BLOB);

    juncproc();

    EXPECT_EQ(Count(VR_CROSSOVER), 0);
    EXPECT_EQ(Count(VR_BLOB), blobs - 1);  // j held nothing else
    EXPECT_THAT(Scan(vrTypeBit(VR_NODE)), UnorderedElementsAreArray({n1, n2}));
    EXPECT_THAT(Scan(vrTypeBit(VR_LINE)), ::testing::Contains(bridge));
    // The ends at the two nodes are pinned on the bridge and on both arms, so later steps keep the
    // places where the crossover joined them.
    EXPECT_EQ(bridge->flags & (JP_START_PINNED | JP_END_PINNED), JP_START_PINNED | JP_END_PINNED);
    EXPECT_TRUE(link1->flags & JP_END_PINNED);
    EXPECT_TRUE(link2->flags & JP_START_PINNED);
    EXPECT_THAT(Check(351), ::testing::IsEmpty());
}

// After the first refit, lines are refitted from the list of those given a
// refit bit since; the result must be what refitting every line of the
// chains gives (random lines and ends, fixed seed, three rounds).
TEST_F(JuncprocTest, ListedLineRefitsMatchRefittingEveryLine) {
    std::mt19937 rng(4242);
    auto coord = [&] { return static_cast<double>(20 + rng() % 400); };
    std::vector<VrRecord*> lines;
    for (int i = 0; i < 60; ++i) {
        const double x1 = coord(), y1 = coord(), x2 = coord() + 1, y2 = coord();
        const int type = i % 3 == 0 ? VR_BENT_LINE : VR_LINE;
        lines.push_back(XLine(XBlob(x1, y1), XBlob(x2, y2), x1, y1, x2, y2, 10, -1, type));
    }
    // These bits are set directly and not through set_link_end, so no list knows of them. The
    // first refit has to find them by going through the chains.
    for (int i = 0; i < 10; ++i) lines[static_cast<std::size_t>(i)]->flags |= JP_START_REFIT;  // from before the run
    // A fresh state makes the next call count as the first refit of a run.
    State() = JpState{};
    refit_moved_records();
    for (VrRecord* l : lines) EXPECT_EQ(l->flags & (JP_START_REFIT | JP_END_REFIT), 0);
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        for (VrRecord* l : lines) {
            if (rng() % 3) continue;
            VrRecord* j = rng() % 2 ? l->start : l->end;
            set_link_end(j, l, P(coord()), P(coord()), rng() % 4 != 0, nullptr);
        }
        std::vector<VrRecord> expected;
        for (VrRecord* l : lines) {
            expected.push_back(*l);
            // Refits a copy before the real call. The copy shares the line's regres, so both
            // refits start from the same sums as long as this call leaves them unchanged.
            refit_line_ends(&expected.back());
        }
        refit_moved_records();
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const VrRecord& e = expected[i];
            const VrRecord* l = lines[i];
            EXPECT_EQ(Start(l), Start(&e)) << i;
            EXPECT_EQ(End(l), End(&e)) << i;
            EXPECT_EQ(std::make_pair(l->refx, l->refy), std::make_pair(e.refx, e.refy)) << i;
            EXPECT_EQ(std::make_pair(l->shape.dir.dx, l->shape.dir.dy), std::make_pair(e.shape.dir.dx, e.shape.dir.dy))
                << i;
            EXPECT_EQ(l->flags, e.flags) << i;
        }
    }
    // Drops what the state still holds about these records, so that nothing carries over into
    // another test.
    State() = JpState{};
}

}  // namespace
}  // namespace tw::vr::testing
