/*
 * Builds junctions of a few links each and checks where the links end, which records are split and
 * which links a blob lists afterwards. Two tests run all of juncproc(); the others call one step
 * directly, so they see its intermediate state before any split is carried out. The steps share
 * jpState(), so the tests that read split_table or new_junctions empty them first. Where a loop
 * reuses object_, its chains are emptied after each case.
 */
#include <gmock/gmock.h>

#include <cmath>

#include "vectorizer/passes/junctions_fixture.h"

namespace tw::vr::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

class JuncThroughTest : public JuncTest {
protected:
    // A horizontal bar from x1 to x2 at y that junction j lists once while
    // its own junctions lie at its ends.
    VrRecord* Bar(VrRecord* j, double x1, double x2, double y) {
        VrRecord* bar = XLine(XBlob(x1, y), XBlob(x2, y), x1, y, x2, y);
        // The bar neither starts nor ends at j, so this listing is the only tie between them.
        // Stems are built with j as their start instead, which makes them end links there.
        V_Add_topo_ref(j, bar);
        return bar;
    }
};

TEST_F(JuncThroughTest, AStemEndsOnAThroughBarWithinItsExtentAndReach) {
    struct Case {
        const char* name;
        double stem_x, stem_y1, stem_y2;
        bool attached;
    };
    // The gap to the bar is stem_y1 - 100. With a gap of 18, a stem of 126 - 118 = 8 is refused
    // because its doubled length is 16, while one of 17 doubles to 34 and passes. The stem with
    // the gap of 21 is 79 long, so its length does not hold it back, only the reach.
    const Case cases[] = {
        {"near", 100, 103, 160, true},
        {"beyond the bar's end", 160, 103, 200, false},
        {"farther than 20 half-widths", 100, 121, 200, false},
        {"within 20 half-widths but beyond its extension allowance", 100, 118, 126, false},
        {"within 20 half-widths and its doubled length", 100, 118, 135, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VrRecord* j = XBlob(c.stem_x, 100);
        VrRecord* bar = Bar(j, 50, 150, 100);
        VrRecord* stem = XLine(j, XBlob(c.stem_x, c.stem_y2), c.stem_x, c.stem_y1, c.stem_x, c.stem_y2);
        stem->flags |= JP_FIRM;
        juncproc();
        EXPECT_THAT(Check(351), IsEmpty());
        if (c.attached) {
            EXPECT_EQ(Start(stem), Pt(c.stem_x, 100));
            // The bar record stays as the owner of its two pieces and changes type. The pieces
            // meet in the blob where the stem now starts.
            EXPECT_EQ(vrType(bar), VR_LINE_DS);
            std::vector<VrRecord*> pieces = OwnedBy(VR_LINE, bar);
            ASSERT_EQ(pieces.size(), 2u);
            EXPECT_EQ(End(pieces[0]), Pt(c.stem_x, 100));
            EXPECT_EQ(pieces[0]->end, stem->start);
            EXPECT_THAT(Refs(stem->start), ElementsAre(pieces[0], pieces[1], stem));
        } else {
            EXPECT_EQ(vrType(bar), VR_LINE);
            EXPECT_NE(Start(stem), Pt(c.stem_x, 100));
            // A refused stem ends up in a blob that lists nothing else, and the bar stays a single
            // line.
            EXPECT_THAT(Refs(stem->start), ElementsAre(stem));
        }
        // Start afresh for the next case.
        for (int t = 0; t < 15; ++t) object_->chains[t] = nullptr;
    }
}

// Beyond 20 half-widths the firm step lets the stem go, but the free step
// still reaches 20 full widths.
TEST_F(JuncThroughTest, AFirmStemAmongOtherEndLinksEndsOnTheBarWithinReach) {
    // The gaps are 3, 21 and 41 px: the first is within the firm step's reach, the second only
    // within the free step's, the third beyond both.
    for (const double stem_y : {103.0, 121.0, 141.0}) {
        SCOPED_TRACE(stem_y);
        const bool attached = stem_y < 140;
        VrRecord* j = XBlob(100, 100);
        VrRecord* bar = Bar(j, 50, 150, 100);
        VrRecord* stem = XLine(j, XBlob(100, 200), 100, stem_y, 100, 200);
        stem->flags |= JP_FIRM;
        // A second end link that meets neither the bar nor the stem within the junction.
        VrRecord* other = XLine(j, XBlob(40, 95), 97, 95, 40, 95);
        place_through_junction(j);
        EXPECT_EQ(Start(stem) == Pt(100, 100), attached);
        // This step only notes the split and leaves the bar in one piece. A record with no split
        // noted answers 0.
        EXPECT_EQ(jpSplitType(bar), attached ? 1 : 0);
        if (attached) {
            // The bar is listed twice, once for each piece to come. After a full juncproc() run
            // the two pieces stand in these places, as the test above expects.
            EXPECT_THAT(Refs(stem->start), ElementsAre(bar, bar, stem));
            EXPECT_TRUE(bar->flags & JP_FIRM);
        } else {
            EXPECT_THAT(Refs(stem->start), ElementsAre(stem));
        }
        EXPECT_THAT(Refs(other->start), ElementsAre(other));
        for (int t = 0; t < 15; ++t) object_->chains[t] = nullptr;
    }
}

TEST_F(JuncThroughTest, AFreeStemBeyondTheBarsEndBendsToThatEnd) {
    struct Case {
        const char* name;
        double bar_end;
        bool firm, bent;
    };
    // The stems stand at x 146, so a bar ending at 145 falls 1 px short of them and one ending at
    // 143 falls 3 px short.
    const Case cases[] = {
        {"within the stem's full width", 145, false, true},
        {"farther than its width", 143, false, false},
        {"firm stems keep their line", 145, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VrRecord* j = XBlob(146, 100);
        VrRecord* bar = Bar(j, 50, c.bar_end, 100);
        VrRecord* down = XLine(j, XBlob(146, 160), 146, 103, 146, 160);
        VrRecord* up = XLine(j, XBlob(146, 40), 146, 97, 146, 40);
        if (c.firm) down->flags |= up->flags |= JP_FIRM;
        // The far ends are placed by the earlier steps.
        down->flags |= JP_END_PINNED;
        up->flags |= JP_END_PINNED;
        place_through_junction(j);
        for (VrRecord* stem : {down, up}) {
            if (c.bent) {
                // The start moves to x 145 while the stem was drawn at x 146, so a bent stem is no
                // longer vertical.
                EXPECT_EQ(Start(stem), Pt(c.bar_end, 100));
                EXPECT_NE(stem->shape.dir.dx, 0);  // refitted onto its new start
                EXPECT_EQ(bar->owners[0] != nullptr, true);
            } else {
                EXPECT_NE(Start(stem), Pt(c.bar_end, 100));
            }
        }
        for (int t = 0; t < 15; ++t) object_->chains[t] = nullptr;
    }
}

TEST_F(JuncThroughTest, TwoStemsNearEachOtherMeetAtTheirWeightedMeanAndSplitTheBarOnce) {
    VrRecord* j = XBlob(100, 100);
    VrRecord* bar = Bar(j, 50, 150, 100);
    VrRecord* down = XLine(j, XBlob(99.5, 163), 99.5, 103, 99.5, 163);  // 60 px
    VrRecord* up = XLine(j, XBlob(100.5, 67), 100.5, 97, 100.5, 67);    // 30 px
    juncproc();
    EXPECT_THAT(Check(351), IsEmpty());
    // (99.5 * 60^2 + 100.5 * 30^2) / (60^2 + 30^2) = 99.7
    const auto mean = Pt(99.7, 100);
    // The tolerance is one stored unit, 1/1024 px, to allow for rounding of the mean.
    EXPECT_NEAR(Start(down).first, mean.first, 1);
    EXPECT_EQ(Start(down), Start(up));
    EXPECT_EQ(down->start, up->start);
    std::vector<VrRecord*> pieces = OwnedBy(VR_LINE, bar);
    // Separate cuts at 99.5 and 100.5 would have left three pieces.
    ASSERT_EQ(pieces.size(), 2u);
    EXPECT_THAT(Refs(down->start), UnorderedElementsAre(pieces[0], pieces[1], down, up));
}

TEST_F(JuncThroughTest, AClosedCircleLeavesTheJunctionWithABlobOfItsOwn) {
    VrRecord* j = XBlob(100, 100);
    // The ends are given 31 px from the centre although the radius is 30. The expected end (100,
    // 100) is exactly 30 px away, on the circle.
    VrRecord* circle = XArc(j, j, 100, 99, 100, 99, 100, 130, 30, 14, 60, VR_CIRCLE);
    const int blobs = Count(VR_BLOB);
    place_junction_final(j);
    VrRecord* b = circle->start;
    ASSERT_NE(b, j);
    EXPECT_EQ(circle->end, b);
    EXPECT_EQ(Centre(b), Pt(100, 100));
    EXPECT_EQ(Start(circle), Pt(100, 100));
    EXPECT_EQ(End(circle), Pt(100, 100));
    // The circle both starts and ends here, so it is listed once for each end.
    EXPECT_THAT(Refs(b), ElementsAre(circle, circle));
    // The width comes from the circle, as j was built with the default of 20.
    EXPECT_EQ(b->width, 14);
    EXPECT_TRUE(b->flags & JP_BLOB_CREATED);
    EXPECT_TRUE(circle->flags & JP_FIRM);
    EXPECT_EQ(Count(VR_BLOB), blobs);  // j is gone
    EXPECT_THAT(Check(351), IsEmpty());
}

TEST_F(JuncThroughTest, OfTwoLongPinnedCrossingLinesTheOneWithTheFartherEndStops) {
    struct Case {
        double h_start, v_start;
        bool horizontal_stops;
    };
    // The earlier (horizontal) line stops when its nearest end lies at least as far from the crossing.
    for (const Case c : {Case{90, 90, true}, Case{95, 90, false}, Case{90, 95, true}, Case{85, 90, true}}) {
        SCOPED_TRACE(c.h_start);
        SCOPED_TRACE(c.v_start);
        VrRecord* j = XBlob(100, 100);
        VrRecord* h = XLine(j, XBlob(200, 100), c.h_start, 100, 200, 100);
        VrRecord* v = XLine(j, XBlob(100, 200), 100, c.v_start, 100, 200);
        h->flags |= JP_START_PINNED | JP_END_PINNED;
        v->flags |= JP_START_PINNED | JP_END_PINNED;
        // Each round expects exactly one entry, so those of the round before must go.
        State().split_table.clear();
        State().new_junctions.clear();
        // Classifying comes first because it fills the lists of end and through links in the
        // shared state.
        ASSERT_EQ(classify_junction_links(j), 1);
        pair_end_links(j);
        VrRecord* stops = c.horizontal_stops ? h : v;
        VrRecord* split = c.horizontal_stops ? v : h;
        EXPECT_EQ(Start(stops), Pt(100, 100));
        // The line that goes on keeps its start short of the crossing, so the crossing lies inside
        // it and it can be split there.
        EXPECT_NE(Start(split), Pt(100, 100));
        ASSERT_EQ(State().split_table.size(), 1u);
        EXPECT_EQ(State().split_table[0].link, stops);
        EXPECT_EQ(State().split_table[0].target, split);
        // Joining both flag words with | checks in one go that neither line keeps any of these
        // three marks.
        EXPECT_EQ((h->flags | v->flags) & (JP_PAIRED | JP_JOINED | JP_MARK), 0);
    }
}

TEST_F(JuncThroughTest, TwoArcsThatDoNotCrossShareANewPairBlob) {
    VrRecord* j = XBlob(100, 100);
    // Circles of radius 28 around (100, 130) and (100, 70): 4 px apart at j.
    VrRecord* lower = XArc(j, XBlob(128, 130), 100, 102, 128, 130, 100, 130, 28, 10, 5);
    VrRecord* upper = XArc(j, XBlob(72, 70), 100, 98, 72, 70, 100, 70, 28, 10, 5);
    State().split_table.clear();
    State().new_junctions.clear();
    ASSERT_EQ(classify_junction_links(j), 1);
    pair_end_links(j);
    ASSERT_EQ(State().new_junctions.size(), 1u);
    VrRecord* b = State().new_junctions.front();
    // The arcs start at y 102 and 98, and the new blob sits midway, so each start moves by 2 px.
    EXPECT_EQ(Centre(b), Pt(100, 100));
    EXPECT_THAT(Refs(b), ElementsAre(lower, upper));
    EXPECT_EQ(Start(lower), Pt(100, 100));
    EXPECT_EQ(Start(upper), Pt(100, 100));
}

}  // namespace
}  // namespace tw::vr::testing
