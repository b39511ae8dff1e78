// Result snapping: reference entries, ortho and grid snap, composed arcs
// closing to circles, dash analysis, link overflow and the choice between
// composed records and their pieces.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "vectorizer/passes/cad_driver.h"
#include "vectorizer/passes/internal/result_snap_steps.h"
#include "vectorizer/passes/junctions_fixture.h"
#include "vectorizer/passes/result_snap.h"
#include "vectorizer/store/error_report.h"

namespace tw::vr::testing {
namespace {

struct Emitted {
    std::int32_t code;
    std::vector<std::int32_t> payload;
};

class SnapTest : public JuncTest {
public:
    // A database handle over the test's object list.
    VrDatabase* Db() {
        db_.objects = object_;
        return &db_;
    }

    std::vector<Emitted> Emit() {
        std::vector<Emitted> out;
        vrEmitRecords(Db(), [&](std::int32_t code, const std::int32_t* p) {
            const int n = (code & 15) == 1 ? 5 : (code & 15) == 2 ? 8 : (code & 15) == 3 ? 4 : 6;
            out.push_back({code, std::vector<std::int32_t>(p, p + n)});
        });
        return out;
    }

    // A line through (x, y) at the angle (degrees, y down) with n points,
    // given its fitted direction.
    VrRecord* Slanted(double x, double y, double degrees, int n, int width) {
        const double a = degrees * M_PI / 180;
        VrRecord* l = XLine(nullptr, nullptr, x - 50 * std::cos(a), y - 50 * std::sin(a), x + 50 * std::cos(a),
                            y + 50 * std::sin(a), width, 2);
        l->regres->n = n;
        Direction_vector(static_cast<std::int32_t>(std::cos(a) * 32767), static_cast<std::int32_t>(std::sin(a) * 32767),
                         &l->shape.dir.dx, &l->shape.dir.dy);
        return l;
    }

    VrDatabase db_{};
};

gPgon Polygon(std::vector<gPoint>& points) {
    return gPgon{{0, 0, 0, 0}, static_cast<std::int32_t>(points.size()), 0, 1, points.data()};
}

TEST_F(SnapTest, ReferenceEntriesPairTheVertices) {
    std::vector<gPoint> five(5, gPoint{0, 0});
    gPgon p = Polygon(five);
    auto refs = vrReferenceEntries(&p);
    ASSERT_EQ(refs.size(), 2u);
    EXPECT_EQ(refs[0].dx, 32767);
    EXPECT_EQ(refs[0].dy, 0);
    std::vector<gPoint> none;
    gPgon q = Polygon(none);
    EXPECT_TRUE(vrReferenceEntries(&q).empty());
    EXPECT_TRUE(vrReferenceEntries(nullptr).empty());
    // A quarter turn counter-clockwise with y up points up the rows.
    std::vector<gPoint> up{{0, 0}, {M_PI / 2, 0}};
    gPgon u = Polygon(up);
    refs = vrReferenceEntries(&u);
    ASSERT_EQ(refs.size(), 1u);
    EXPECT_EQ(refs[0].dx, 0);
    EXPECT_EQ(refs[0].dy, -32767);
}

TEST_F(SnapTest, OrthoSnapTable) {
    struct Case {
        double degrees;
        int use_width;
        double tolerance;
        bool snapped;
    } cases[] = {
        {5, 1, 0, false},     // deviation 10 above the width's 2 px
        {1, 1, 0, true},      // deviation 2
        {-1, 1, 0, true},
        {8, 0, 100, false},   // 0.1396 rad is not below 0.125
        {90, 0, 100, false},  // vertical against an entry of angle 0
        {179, 1, 0, true},    // a line drawn the other way
    };
    std::vector<gPoint> five(5, gPoint{0, 0});
    gPgon p = Polygon(five);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.degrees);
        VrRecord* l = Slanted(200, 200, c.degrees, 120, 10);
        const auto before = l->shape.dir;
        auto refs = vrReferenceEntries(&p);
        vrOrthoSnap(refs, c.tolerance, c.use_width, 5, 1, 0);
        if (c.snapped) {
            EXPECT_EQ(l->shape.dir.dy, 0);
            EXPECT_EQ(std::abs(l->shape.dir.dx), 32767);
            EXPECT_TRUE(l->flags & 0x80);
        } else {
            EXPECT_EQ(l->shape.dir.dx, before.dx);
            EXPECT_EQ(l->shape.dir.dy, before.dy);
            EXPECT_FALSE(l->flags & 0x80);
        }
        V_Delete_record(l);
    }
    // No entries: nothing is snapped.
    VrRecord* l = Slanted(200, 200, 1, 120, 10);
    std::vector<VrReference> none;
    vrOrthoSnap(none, 5, 1, 5, 1, 0);
    EXPECT_FALSE(l->flags & 0x80);
}

TEST_F(SnapTest, GridSnapMovesMidPointsToTheNearerGridLine) {
    struct Case {
        double y, expected;
    } cases[] = {{21, 20}, {28.5, 30}, {25, 25}, {-21, -20}, {9, 10}};
    std::vector<gPoint> entry{{0, 0}, {0, 10}};
    gPgon p = Polygon(entry);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.y);
        VrRecord* l = Slanted(300, c.y, 0, 300, 10);
        auto refs = vrReferenceEntries(&p);
        vrOrthoSnap(refs, 5, 1, 2, 0, 0);
        EXPECT_EQ(l->refy, P(c.expected));
        V_Delete_record(l);
    }
}

TEST_F(SnapTest, SpacingFromDataCountsParallelNeighboursAtTheCommonPitch) {
    // Four touching horizontal lines 10 px apart; the entry has no origin.
    std::vector<gPoint> entry{{-1, 0}, {0, 0}};
    gPgon p = Polygon(entry);
    std::vector<VrRecord*> lines;
    for (int i = 0; i < 4; ++i) lines.push_back(Slanted(100, 100 + 10 * i, 0, 300, 10));
    auto refs = vrReferenceEntries(&p);
    vrOrthoSnap(refs, 5, 1, 5, 1, 1);
    EXPECT_DOUBLE_EQ(entry[1].y, 10.0);
    for (VrRecord* l : lines) EXPECT_GT(l->mark, 0);
}

// A composed arc of radius 40 about (100, 100) from angle 0 whose members
// cover `covered` radians in the positive sense: it closes when the missing
// part is at most 100 px.
TEST_F(SnapTest, ComposedArcClosesWhenItsMissingPartIsShort) {
    struct Case {
        double covered;
        int type;
    } cases[] = {{2 * M_PI - 2, VR_CIRCLE}, {2 * M_PI - 3, VR_ARC}, {M_PI / 2, VR_ARC}, {1.5 * M_PI, VR_CIRCLE}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.covered);
        for (int reversed = 0; reversed < 2; ++reversed) {
            VrRecord* a = Blob(140, 100);
            VrRecord* b = Blob(static_cast<int>(std::lround(100 + 40 * std::cos(c.covered))),
                               static_cast<int>(std::lround(100 + 40 * std::sin(c.covered))));
            VrRecord* m = Link(VR_ARC, a, b, 140, 100, b->cx, b->cy);
            m->refx = m->refy = 100;
            m->shape.radius = 40;
            // The member covers the first half of the covered part.
            vrSetEndPoint(m, static_cast<int>(std::lround(100 + 40 * std::cos(c.covered / 2))),
                          static_cast<int>(std::lround(100 + 40 * std::sin(c.covered / 2))));
            VrRecord* g = reversed ? Group(VR_ARC_DS, b, a, b->cx, b->cy, 140, 100, {m})
                                   : Group(VR_ARC_DS, a, b, 140, 100, b->cx, b->cy, {m});
            g->refx = g->refy = 100;
            g->shape.radius = 40;
            vrPromoteAlignments(0);
            EXPECT_EQ(vrType(g), c.type);
            for (VrRecord* r : Scan(0x7fff)) V_Delete_record(r);
        }
    }
}

// Five dashes of 20 px with 10 px gaps along a composed line.
TEST_F(SnapTest, EvenDashesMakeTheComposedLineDashed) {
    VrRecord* a = Blob(100, 100);
    VrRecord* b = Blob(240, 100);
    std::vector<VrRecord*> dashes;
    for (int i = 0; i < 5; ++i) {
        const int x = 100 + 30 * i;
        VrRecord* s = Blob(x, 100);
        VrRecord* e = Blob(x + 20, 100);
        dashes.push_back(Link(VR_LINE, i == 0 ? a : s, i == 4 ? b : e, x, 100, x + 20, 100, 10, 20));
    }
    std::reverse(dashes.begin(), dashes.end());
    VrRecord* g = Group(VR_LINE_DS, a, b, 100, 100, 220, 100, dashes, 100);
    g->width = 10;
    for (int k = 0; k < 100; ++k) Regres_add_point(g->regres, 100 + k, 100);
    g->regres->n = 100;
    std::vector<gPoint> five(5, gPoint{0, 0});
    gPgon p = Polygon(five);
    r2vSnap(Db(), 5, 1, 5, 1, 1, 1, 1, &p, 0, 1);
    auto out = Emit();
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].code, 17);
}

TEST_F(SnapTest, UnevenDashesSplitTheElementIntoSolidAndDashedPieces) {
    // A long solid stretch, then four dashes of 20 with gaps of 10.
    VrRecord* g = V_Create_record(VR_LINE_DS);
    vrSetStartPoint(g, 0, 50);
    vrSetEndPoint(g, 310, 50);
    g->width = 10;
    V_Link_record(g);
    std::vector<VrDashSegment> s{{0, 50, 180, 50, 0, 0, 0}};
    for (int i = 0; i < 4; ++i) s.push_back({190 + 30 * i, 50, 210 + 30 * i, 50, 0, 0, 0});
    vrAnalyseDashes(g, s);
    EXPECT_EQ(g->cls, 255);
    std::vector<std::pair<int, int>> pieces;  // (start x, class)
    for (VrRecord* r : Scan(vrTypeBit(VR_LINE))) pieces.push_back({vrX1(r), r->cls});
    std::sort(pieces.begin(), pieces.end());
    ASSERT_EQ(pieces.size(), 2u);
    EXPECT_EQ(pieces[0], std::make_pair(0, 0));
    EXPECT_EQ(pieces[1].second, 1);
    // Moved back from the first dash by the gap, which reaches the lower
    // dash length on its own.
    EXPECT_EQ(pieces[1].first, 180);
}

TEST_F(SnapTest, TooManyComposedLinksAtAJunctionAreFatal) {
    VrRecord* j = Blob(10, 10);
    VrRecord* owner = V_Create_record(VR_LINE_DS);
    V_Link_record(owner);
    for (int i = 0; i < 1025; ++i) {
        VrRecord* l = Link(VR_LINE, j, nullptr, 10, 10, 20, 20 + i % 50);
        l->owners[0] = owner;
    }
    const int code = vrRunGuarded([] { vrPromoteAlignments(0); });
    EXPECT_EQ(code, VR_ERR_INVALID);
    EXPECT_NE(LogText().find("promote alignments line list overflow"), std::string::npos);
}

// A split owner, its three pieces and an ordinary line.
TEST_F(SnapTest, ComposedSegmentsKeepTheOwnerOrThePieces) {
    for (int composed = 0; composed < 2; ++composed) {
        SCOPED_TRACE(composed);
        VrRecord* a = XBlob(0, 0);
        VrRecord* b = XBlob(90, 0);
        VrRecord* owner = XLine(a, b, 0, 0, 90, 0, 10, 90, VR_LINE_DS);
        for (int i = 0; i < 3; ++i) {
            VrRecord* piece = XLine(nullptr, nullptr, 30 * i, 0, 30 * i + 30, 0, 10, 30);
            piece->owners[0] = owner;
            vrSetOwnership(piece, 1);
        }
        XLine(a, nullptr, 0, 0, 0, 50, 10, 50);
        vrComposedSegments(composed);
        auto out = Emit();
        std::vector<std::vector<std::int32_t>> lines;
        for (const auto& e : out) {
            EXPECT_EQ(e.code, 1);
            lines.push_back(e.payload);
        }
        std::sort(lines.begin(), lines.end());
        std::vector<std::vector<std::int32_t>> expected;
        if (composed) {
            expected = {{0, 0, 0, P(50), 2048}, {0, 0, P(90), 0, 2048}};
        } else {
            expected = {{0, 0, 0, P(50), 2048}, {0, 0, P(30), 0, 2048}, {P(30), 0, P(60), 0, 2048},
                        {P(60), 0, P(90), 0, 2048}};
        }
        EXPECT_EQ(lines, expected);
        for (VrRecord* r : Scan(0x7fff)) V_Delete_record(r);
    }
}

}  // namespace
}  // namespace tw::vr::testing
