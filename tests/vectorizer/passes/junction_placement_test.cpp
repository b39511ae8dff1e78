/*
 * Builds small hand-made junctions and checks where the placement routines put link ends and
 * blobs, and which flags they leave. The first tests cover the measures that placement rests on:
 * link tolerance, link length and extension allowance. The rest call place_simple_junction, which
 * moves and pins link ends, or place_junction_final, which settles the blob itself, and the
 * dissolving test needs both in that order. Coordinates are written in pixels and held at 1024
 * units to the pixel, so tolerances appear as squares of multiples of 1024.
 */
#include <gmock/gmock.h>

#include <cmath>

#include "vectorizer/passes/junctions_fixture.h"
#include "vectorizer/store/consistency_checks.h"
#include "vectorizer/store/error_report.h"

namespace tw::vr::testing {
namespace {

using ::testing::ElementsAre;

class JuncPlaceTest : public JuncTest {};

TEST_F(JuncPlaceTest, LinkToleranceWidensShortThickLinks) {
    struct Case {
        int points, width;
        double expected;
    };
    // At width 10, a link of 20 points gets 1 px (1024 units), 9 or 6 points get 3 px and 2 points
    // get 5 px. The expected values are the squares of these.
    const Case cases[] = {
        {6, 10, 3072.0 * 3072.0},  // h = 1, s = 6: +2 +1
        {20, 10, 1024.0 * 1024.0}, // long enough: no extra
        {9, 10, 3072.0 * 3072.0},
        {2, 10, 5120.0 * 5120.0},  // s = 2: +2 +1 +1
        {8, 20, 5120.0 * 5120.0},  // h = 2, s = 4
        {5, 0, 0.0},               // no width, no tolerance
    };
    for (const Case& c : cases) {
        // The end points stay 50 px apart in each case, so the differing results can come only
        // from the point count and the width.
        VrRecord* l = XLine(nullptr, nullptr, 0, 0, 50, 0, c.width, c.points);
        EXPECT_EQ(link_tolerance(l), c.expected) << c.points << " points, width " << c.width;
    }
}

TEST_F(JuncPlaceTest, LinkLengthOfIntvecsIsTheSameBothWays) {
    const double spans[][4] = {{100.5, 0, 90, 0}, {100, 50.75, 90.1, 40}, {0.9, 0, 0, 0}, {300, 7, 0, 0}};
    for (const auto& s : spans) {
        // Each span is measured in both directions because rounding down would treat them
        // differently: 100.5 to 90 is -10.5 px one way and 10.5 px the other, giving -11 and 10,
        // while truncation gives 10 for both.
        VrRecord* forward = XLine(nullptr, nullptr, s[0], s[1], s[2], s[3], 10, 0, VR_INTVEC);
        VrRecord* mirror = XLine(nullptr, nullptr, s[2], s[3], s[0], s[1], 10, 0, VR_INTVEC);
        EXPECT_EQ(link_length(forward), link_length(mirror));
    }
    VrRecord* iv = XLine(nullptr, nullptr, 100.5, 0, 90, 0, 10, 0, VR_INTVEC);
    EXPECT_EQ(link_length(iv), 10);  // -10.5 px truncates toward zero
    // The squared length no longer fits 32 bits.
    VrRecord* huge = XLine(nullptr, nullptr, 65000, 65000, 1000, 1000, 10, 0, VR_INTVEC);
    // 64000 px on each axis give 64000 * sqrt(2) = 90509.67, which is rounded here, not cut off.
    EXPECT_EQ(link_length(huge), 90510);

    // A curve's end record counts its traced points; other links their accumulator.
    VrRecord* curve = V_Create_record(VR_CURVE);
    VrRecord* end = XLine(nullptr, nullptr, 0, 0, 10, 0, 10, 17);
    // A start that names the curve is what marks this line as an end record, so pntlength (33)
    // counts and the 17 accumulator points do not.
    end->start = curve;
    end->pntlength = 33;
    EXPECT_EQ(link_length(end), 33);
    EXPECT_EQ(link_length(XLine(nullptr, nullptr, 0, 0, 10, 0, 10, 17)), 17);
}

TEST_F(JuncPlaceTest, ExtensionAllowanceDoublesForLinesMeetingAtMoreThanFiftyDegrees) {
    VrRecord* l = XLine(nullptr, nullptr, 0, 0, 100, 0, 10, 10);
    struct Case {
        double degrees;
        bool doubled;
    };
    // The angle is taken between undirected lines, so 120 degrees counts as 60 and doubles the
    // allowance, while 140 counts as 40 and does not.
    for (const Case c : {Case{90, true}, Case{60, true}, Case{45, false}, Case{30, false}, Case{1, false}, Case{120, true}, Case{140, false}}) {
        const double a = c.degrees * M_PI / 180;
        VrRecord* x = XLine(nullptr, nullptr, 0, 0, 100 * std::cos(a), 100 * std::sin(a), 10, 10);
        EXPECT_EQ(extension_allowance(l, x), c.doubled ? 20480.0 * 20480.0 : 10240.0 * 10240.0) << c.degrees;
    }
    // An arc has no single direction to compare, so the plain 10 px allowance applies.
    VrRecord* arc = XArc(nullptr, nullptr, 0, 10, 10, 0, 0, 0, 10);
    EXPECT_EQ(extension_allowance(l, arc), 10240.0 * 10240.0);
}

TEST_F(JuncPlaceTest, FinalPlacementMovesOneOrTwoLinkJunctionsOntoTheEnds) {
    VrRecord* one = XBlob(100, 100);
    XLine(one, XBlob(150, 101), 102, 101, 150, 101);
    VrRecord* two = XBlob(200, 100);
    XLine(two, XBlob(250, 100), 205, 100, 250, 100);
    // This link ends at the junction instead of starting there. Both links meet the blob at (205,
    // 100), which is where its centre has to go.
    XLine(XBlob(205, 150), two, 205, 150, 205, 100);
    const int blobs = Count(VR_BLOB);

    place_junction_final(one);
    place_junction_final(two);
    EXPECT_EQ(Centre(one), Pt(102, 101));
    EXPECT_EQ(one->width, 10);
    EXPECT_EQ(Centre(two), Pt(205, 100));
    EXPECT_EQ(two->width, 10);
    // The blobs are moved in place; none is created or deleted.
    EXPECT_EQ(Count(VR_BLOB), blobs);
}

TEST_F(JuncPlaceTest, TwoLinksEndAtTheirCrossingOrTouchingPoint) {
    // Two lines crossing inside the blob: no refit.
    VrRecord* j = XBlob(100, 100, 40);
    VrRecord* h = XLine(j, XBlob(50, 100), 97, 100, 50, 100);
    VrRecord* v = XLine(j, XBlob(100, 50), 100, 97, 100, 50);
    place_simple_junction(j);
    for (VrRecord* l : {h, v}) {
        EXPECT_EQ(Start(l), Pt(100, 100));
        // Masking with both flags checks two things at once: the end is pinned and no refit is
        // asked for.
        EXPECT_EQ(l->flags & (JP_START_PINNED | JP_START_REFIT), JP_START_PINNED);
    }

    // A line and an arc that only touch: refit both.
    VrRecord* k = XBlob(300, 100, 40);
    VrRecord* line = XLine(k, XBlob(250, 100), 297, 100, 250, 100);
    // The arc has centre (300, 80) and radius 20, so it touches the line y = 100 at (300, 100).
    // Its start lies on the circle because 2 squared plus 396 is 400.
    VrRecord* arc = XArc(k, XBlob(320, 80), 302, 80 + std::sqrt(396.0), 320, 80, 300, 80, 20);
    place_simple_junction(k);
    for (VrRecord* l : {line, arc}) {
        EXPECT_EQ(Start(l), Pt(300, 100));
        EXPECT_EQ(l->flags & (JP_START_PINNED | JP_START_REFIT), JP_START_PINNED | JP_START_REFIT);
    }
}

TEST_F(JuncPlaceTest, TwoFirmLinksFixTheCrossingTheOthersJoinWithinTolerance) {
    VrRecord* j = XBlob(100, 100, 20);
    // The carriers y = 100 and x = 100 cross at (100, 100), 2 px beyond the start of either firm
    // link.
    VrRecord* f1 = XLine(j, XBlob(40, 100), 98, 100, 40, 100);
    VrRecord* f2 = XLine(j, XBlob(100, 40), 100, 98, 100, 40);
    f1->flags |= JP_FIRM;
    f2->flags |= JP_FIRM;
    VrRecord* diagonal = XLine(j, XBlob(150, 150), 103, 103, 150, 150);   // carrier through the crossing
    VrRecord* long_off = XLine(j, XBlob(102, 160), 102, 106, 102, 160);   // 2 px off, tolerance 1 px
    VrRecord* short_off = XLine(j, XBlob(102, 111), 102, 106, 102, 111, 10, 5);  // 2 px off, tolerance 4 px
    place_simple_junction(j);

    for (VrRecord* f : {f1, f2}) {
        EXPECT_EQ(Start(f), Pt(100, 100));
        // The firm links define the crossing and already run through it, so they are pinned
        // without a refit.
        EXPECT_EQ(f->flags & (JP_START_PINNED | JP_START_REFIT), JP_START_PINNED);
    }
    for (VrRecord* l : {diagonal, short_off}) {
        EXPECT_EQ(Start(l), Pt(100, 100));
        EXPECT_EQ(l->flags & (JP_START_PINNED | JP_START_REFIT), JP_START_PINNED | JP_START_REFIT);
    }
    // A link outside its tolerance keeps its own end and stays unpinned.
    EXPECT_EQ(Start(long_off), Pt(102, 106));
    EXPECT_EQ(long_off->flags & JP_START_PINNED, 0);
}

// A firm intvec guides the meeting point along its line; its direction is
// never read as a radius.
TEST_F(JuncPlaceTest, AFirmIntvecGuidesTheMeetingPointAlongItsLine) {
    VrRecord* j = XBlob(100, 100);
    VrRecord* iv = XLine(j, XBlob(50, 100), 97, 100, 50, 100, 10, 0, VR_INTVEC);
    iv->flags |= JP_FIRM;
    VrRecord* line = XLine(j, XBlob(50, 101), 97, 101, 50, 101);  // parallel: no crossing
    place_simple_junction(j);
    // The blob centre already lies on the intvec's line y = 100 and becomes the meeting point. The
    // other line is 1 px off it, so it joins but needs a refit.
    EXPECT_EQ(Start(iv), Pt(100, 100));
    EXPECT_EQ(Start(line), Pt(100, 100));
    EXPECT_EQ(iv->flags & (JP_START_PINNED | JP_START_REFIT), JP_START_PINNED);
    EXPECT_EQ(line->flags & (JP_START_PINNED | JP_START_REFIT), JP_START_PINNED | JP_START_REFIT);
}

TEST_F(JuncPlaceTest, SevenEndLinksAreDissolvedIntoBlobsOfTheirOwn) {
    VrRecord* j = XBlob(200, 200, 20);
    std::vector<VrRecord*> links;
    for (int i = 0; i < 7; ++i) {
        const double a = i * 2 * M_PI / 7;
        links.push_back(XLine(j, XBlob(200 + 60 * std::cos(a), 200 + 60 * std::sin(a)), 200 + 5 * std::cos(a),
                              200 + 5 * std::sin(a), 200 + 60 * std::cos(a), 200 + 60 * std::sin(a)));
    }
    const int blobs = Count(VR_BLOB);

    place_simple_junction(j);
    for (VrRecord* l : links) EXPECT_EQ(l->flags & JP_START_PINNED, 0);
    // The starts are saved after the first step, since the new blobs must be centred on the ends
    // as that step left them.
    std::vector<std::pair<std::int32_t, std::int32_t>> starts;
    for (VrRecord* l : links) starts.push_back(Start(l));

    place_junction_final(j);
    // The old junction goes and each of the seven links gets a blob.
    EXPECT_EQ(Count(VR_BLOB), blobs - 1 + 7);
    for (std::size_t i = 0; i < links.size(); ++i) {
        VrRecord* b = links[i]->start;
        ASSERT_NE(b, j);
        EXPECT_THAT(Refs(b), ElementsAre(links[i]));
        EXPECT_EQ(Centre(b), starts[i]);
        EXPECT_EQ(b->width, 10);
        EXPECT_TRUE(b->flags & JP_BLOB_CREATED);
    }
    EXPECT_THAT(Check(351), ::testing::IsEmpty());
}

TEST_F(JuncPlaceTest, ReplaceJunctionRefusesABlobThatLeavesALinkOnTheOldJunction) {
    VrRecord* j = XBlob(100, 100);
    VrRecord* l = XLine(j, XBlob(150, 100), 100, 100, 150, 100);
    // Empties the shared list first, so that no blob left in it takes part in the replacement.
    State().new_junctions.clear();
    VrRecord* b = new_junction_blob(P(100), P(100), 2);
    V_Add_topo_ref(b, l);
    V_Add_topo_ref(b, l);  // passes through: skipped, so l keeps j
    try {
        replace_junction(j);
        FAIL();
    } catch (const VrFatalError& e) {
        EXPECT_EQ(e.message(), "juncproc in replace_junction : Internal Error 59");
    }
    // Besides throwing, the error leaves the junction that could not be replaced as the faulty
    // record.
    EXPECT_EQ(vrGetFaultyRecord(), j);
    EXPECT_EQ(ctx_.debug.fault_kind, 2);
}

}  // namespace
}  // namespace tw::vr::testing
