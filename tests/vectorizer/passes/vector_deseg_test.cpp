/*
 * Draws small scenes of blobs and traced lines and checks which pieces are joined into one
 * composed VR_LINE_DS record. Tests of the whole pass run Deseg_vectors on a scene and look at the
 * composed records, the owners of their members and the marks left on them; tests of a single
 * growth step go through Extend, which asks Find_vec_extension for the next member. The builders
 * put their records into the current object, so a test with several scenes sets up a new object
 * list before each. A run with a gap needs IndexAll after the last record is built.
 */
#include <gmock/gmock.h>

#include <map>
#include <sstream>

#include "vectorizer/passes/deseg_combine.h"
#include "vectorizer/passes/deseg_fixture.h"
#include "vectorizer/passes/vector_deseg.h"

namespace tw::vr::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

class DesegVecTest : public DesegTest {
protected:
    // The limit is set again for each test, so a test that changes it does not affect the next
    // one.
    DesegVecTest() { Set_vec_fit_limit(256); }

    // A horizontal line at y = 100 from x = 10 to 310, cut at x = 110 and 210
    // by two vertical lines, each cut in two there.
    struct Crossed {
        // The main pieces are in order from left to right; crossing holds the upper and then the
        // lower half of each vertical.
        std::vector<VrRecord*> main, crossing;
        // Only the four blobs on the main line; the far ends of the verticals are not kept here.
        std::vector<VrRecord*> blobs;
    };
    // The width goes to the main pieces alone and is in fifths of a pixel, so the default 10 is 2
    // px. The verticals keep the default of Traced.
    Crossed BuildCrossedLine(int width = 10) {
        Crossed c;
        for (int x : {10, 110, 210, 310}) c.blobs.push_back(Blob(x, 100));
        for (int x : {110, 210}) {
            VrRecord* j = x == 110 ? c.blobs[1] : c.blobs[2];
            c.crossing.push_back(Traced(Blob(x, 50), j, x, 50, x, 100));
            c.crossing.push_back(Traced(j, Blob(x, 150), x, 100, x, 150));
        }
        // Neighbouring pieces share a blob: piece 1 runs from blob 1 at x = 110 to blob 2 at x =
        // 210, where the verticals also end.
        for (int i = 0; i < 3; ++i)
            c.main.push_back(Traced(c.blobs[i], c.blobs[i + 1], 10 + 100 * i, 100, 110 + 100 * i, 100, width));
        return c;
    }

    // A chain holding only its seed, as the growth starts.
    static void SeedChain(VrRecord* s, VrDesegChain* c) {
        *c = VrDesegChain{};
        // The record type sits in the top four bits of the flags, above the twelve that Describe
        // prints separately.
        c->header.flags = static_cast<std::uint16_t>(VR_LINE_DS << 12);
        c->header.start = s->start;
        c->header.end = s->end;
        c->header.ends = s->ends;
        c->header.width = s->width;
        c->regres = *s->regres;
        // The header points into the chain itself, at a copy of the seed's sums. A chain must
        // therefore not be copied once it is seeded: the copy's header would still point at the
        // sums of the first one.
        c->header.regres = &c->regres;
        c->header.refx = s->refx;
        c->header.refy = s->refy;
        c->header.shape = s->shape;
        c->count = 1;
        c->start_count = 1;
        c->members[0] = s;
        c->flags[0] = 1;
    }

    // Runs one growth step from a chain of the seed alone and returns the record chosen, or null
    // when there is none. Side 0 grows from the seed's end. With gap 0 the candidates come from
    // the junction there; with a larger gap they may lie across empty space. The other results are
    // dropped.
    VrRecord* Extend(VrRecord* seed, int side, std::int16_t gap = 0) {
        VrDesegChain c;
        SeedChain(seed, &c);
        std::uint16_t nx, ny;
        VrRegres merged;
        VrLineFit line;
        // Find_vec_extension has no parameter for the mask, so it is set beforehand, to the value
        // the tests also give Deseg_vectors.
        Set_locational_type_mask(0x06);
        return Find_vec_extension(&c, side, gap, seed, &nx, &ny, &merged, &line);
    }

    // A description of the records without addresses, to compare runs.
    std::string Describe() {
        // Addresses change between runs, so a record is named by its place in the scan; two runs
        // agree only if their scan order agrees too. A null pointer, or a record outside the scan,
        // is entered by operator[] as 0 and reads like the first record.
        std::map<VrRecord*, int> ids;
        std::vector<VrRecord*> all = Scan(0x7fff);
        for (std::size_t i = 0; i < all.size(); ++i) ids[all[i]] = static_cast<int>(i);
        std::ostringstream s;
        for (VrRecord* r : all) {
            s << vrType(r) << ':' << (r->flags & 0xfff) << ' ';
            if (vrType(r) == VR_BLOB || vrType(r) == VR_NODE) {
                s << r->cx << ',' << r->cy << " [";
                for (VrRecord* l : Refs(r)) s << ids[l] << ' ';
                s << "]\n";
                continue;
            }
            s << vrX1(r) << ',' << vrY1(r) << '-' << vrX2(r) << ',' << vrY2(r) << " j" << ids[r->start] << '-'
              << ids[r->end] << " w" << r->width << " n" << r->pntlength << " o";
            for (VrRecord* o : Owners(r)) s << ids[o] << ' ';
            s << '\n';
        }
        return s.str();
    }
};

// The three pieces of 100 points add up to 300 points in the composed record. Its ends are
// compared without order, since the chain may have grown either way.
TEST_F(DesegVecTest, ACrossedLineBecomesOneRecord) {
    Crossed c = BuildCrossedLine();
    Deseg_vectors(1, 0x06, 0, 10, 3, 0);
    const std::vector<VrRecord*> ds = OfType(VR_LINE_DS);
    ASSERT_EQ(ds.size(), 1u);
    VrRecord* d = ds[0];
    EXPECT_THAT((std::vector<int>{vrX1(d), vrX2(d)}), UnorderedElementsAre(10, 310));
    EXPECT_EQ(vrY1(d), 100);
    EXPECT_EQ(vrY2(d), 100);
    EXPECT_THAT((std::vector<VrRecord*>{d->start, d->end}), UnorderedElementsAre(c.blobs[0], c.blobs[3]));
    EXPECT_EQ(d->pntlength, 300);
    EXPECT_EQ(d->width, 10);
    EXPECT_EQ(d->regres->n, 300);
    for (VrRecord* m : c.main) {
        EXPECT_THAT(Owners(m), ElementsAre(d));
        EXPECT_EQ(vrOwnership(m), 1);
        EXPECT_EQ(m->flags & VR_FLAG_PASS_MARKS, VR_MARK_LINE_OWNED);
    }
    for (VrRecord* x : c.crossing) EXPECT_THAT(Owners(x), IsEmpty());
    // The run leaves its marks on the members, as asserted above; they are cleared before the
    // store is checked.
    V_Clear_pass_marks(0x0e);
    EXPECT_THAT(Check(), IsEmpty());
}

// A width of 160 is 32 px, and 300 / 32 is cut to 9, just too little. The same drawing at the
// default width gives 300 x 5 / 10 = 150 and is joined in the test above.
TEST_F(DesegVecTest, AChainMustBeTenTimesLongerThanWide) {
    BuildCrossedLine(160);  // 300 x 5 / 160 = 9
    Deseg_vectors(1, 0x06, 0, 10, 3, 0);
    EXPECT_THAT(OfType(VR_LINE_DS), IsEmpty());
}

TEST_F(DesegVecTest, ChainsOfTwoAndClosedChainsAreDropped) {
    VrRecord* a = Blob(0, 0);
    VrRecord* b = Blob(100, 0);
    Traced(a, b, 0, 0, 100, 0);
    Traced(b, Blob(200, 0), 100, 0, 200, 0);
    Deseg_vectors(1, 0x06, 0, 10, 3, 0);
    EXPECT_THAT(OfType(VR_LINE_DS), IsEmpty());

    // Three links whose last one ends at the first one's start blob.
    V_Set_object_list(nullptr);
    // The second scene needs an empty list and a new current object before its first blob, or
    // OfType would also find records of the first scene.
    object_ = V_New_object();
    V_Set_current_object(object_);
    VrRecord* j0 = Blob(0, 0);
    VrRecord* j1 = Blob(100, 0);
    VrRecord* j2 = Blob(200, 0);
    Traced(j0, j1, 0, 0, 100, 0);
    Traced(j1, j2, 100, 0, 200, 0);
    // Only the blob closes this chain. The points run straight on to x = 300, so a poor line fit
    // cannot be what drops it.
    Traced(j2, j0, 200, 0, 300, 0);
    Deseg_vectors(1, 0x06, 0, 10, 3, 0);
    EXPECT_THAT(OfType(VR_LINE_DS), IsEmpty());
}

// A lone object of two links whose junctions list a link another object
// holds: the chain still runs through it.
TEST_F(DesegVecTest, AChainRunsThroughALinkOfAnotherObject) {
    VrRecord* a = Blob(0, 0);
    VrRecord* b = Blob(100, 0);
    VrRecord* c = Blob(200, 0);
    VrRecord* d = Blob(300, 0);
    Traced(a, b, 0, 0, 100, 0);
    VrRecord* other = V_Create_record(VR_OBJECT);
    // Records go to the current object, so it is switched for the middle link alone and switched
    // back before the third one.
    V_Set_current_object(vrAsObject(other));
    VrRecord* middle = Traced(b, c, 100, 0, 200, 0);
    V_Set_current_object(object_);
    Traced(c, d, 200, 0, 300, 0);
    Deseg_vectors(1, 0x06, 0, 10, 3, 0);
    const std::vector<VrRecord*> ds = OfType(VR_LINE_DS);
    ASSERT_EQ(ds.size(), 1u);
    EXPECT_THAT(Owners(middle), ElementsAre(ds[0]));
    // The middle link is the only line of the other object, so clearing the chain head unhooks it
    // before both are freed.
    vrAsObject(other)->chains[VR_LINE] = nullptr;
    V_Free_record(middle);
    V_Free_record(other);
}

// The fit limit admits an error equal to it for the first candidate only.
TEST_F(DesegVecTest, AnErrorAtTheLimitIsTakenFirstAndRefusedLater) {
    VrRecord* j = Blob(100, 0);
    VrRecord* seed = Traced(Blob(0, 0), j, 0, 0, 100, 0);
    VrRecord* good = Traced(j, Blob(120, 0), 100, 0, 120, 0);
    VrRecord* off = Traced(j, Blob(200, 10), 100, 0, 200, 10);
    VrRegres merged;
    // The error is worked out here from the same merged sums the growth step would fit, so the
    // limit can be put exactly on it and then one above.
    Regres_add(seed->regres, off->regres, &merged);
    VrLineFit f;
    const std::int16_t err = Regres_fit_line(&merged, VR_FIT_ERROR, &f);
    ASSERT_GT(err, 64);
    ASSERT_LT(err, 800);

    Set_vec_fit_limit(err);
    EXPECT_EQ(Extend(seed, 0), good);  // off comes later and scores higher, yet is refused
    Set_vec_fit_limit(static_cast<std::int16_t>(err + 1));
    EXPECT_EQ(Extend(seed, 0), off);
    // Alone, it is the first candidate: taken at the limit.
    V_Remove_topo_references(j, good);
    Set_vec_fit_limit(err);
    EXPECT_EQ(Extend(seed, 0), off);
}

TEST_F(DesegVecTest, GapRatioTenAppliesNoTestsElevenBoth) {
    // The directions are 45 degrees apart, 45 against 90, yet ratio 10 lets them agree; 11 does
    // not.
    EXPECT_EQ(Directions_agree(23170, 23170, 0, 30000, 10), 1);
    EXPECT_EQ(Directions_agree(23170, 23170, 0, 30000, 11), 0);
    EXPECT_EQ(Directions_agree(32767, 0, 0, 30000, 500), 1);  // a full component always agrees
    // 0.5 degree apart: enough up to q = 20, not beyond.
    EXPECT_EQ(Directions_agree(23170, 23170, 23372, 22966, 20), 1);
    EXPECT_EQ(Directions_agree(23170, 23170, 23372, 22966, 21), 0);

    // A candidate whose far end lies 3 px off the chain's line (width 2 px):
    // ratio (L + 10) / 10 with L the chain's length.
    for (auto [length, taken] : {std::pair{90, true}, std::pair{100, false}}) {
        SCOPED_TRACE(length);
        V_Set_object_list(nullptr);
        object_ = V_New_object();
        V_Set_current_object(object_);
        // The candidate climbs 3 px over 7, about 23 degrees off the seed. For length 90 the ratio
        // is 100 / 10 = 10, nothing is tested and it is taken; for 100 it is 110 / 10 = 11 and it
        // is refused.
        VrRecord* j = Blob(length, 0);
        VrRecord* seed = Traced(Blob(0, 0), j, 0, 0, length, 0);
        VrRecord* cand = Traced(j, Blob(length + 7, 3), length, 0, length + 7, 3);
        EXPECT_EQ(Extend(seed, 0), taken ? cand : nullptr);
    }
}

// The seed counts among the links of its own blob: with 48 curves the blob has 49 links and the
// seed is used, with 49 curves it has 50 and no chain is started.
TEST_F(DesegVecTest, SeedsOnCrowdedBlobsAreNeverUsed) {
    for (auto [extra, made] : {std::pair{48, true}, std::pair{49, false}}) {
        SCOPED_TRACE(extra);
        V_Set_object_list(nullptr);
        object_ = V_New_object();
        V_Set_current_object(object_);
        VrRecord* crowded = Blob(0, 0);
        VrRecord* j1 = Blob(100, 0);
        VrRecord* j2 = Blob(104, 0);
        Traced(crowded, j1, 0, 0, 100, 0);  // the only seed: the others are too short
        Traced(j1, j2, 100, 0, 104, 0);
        Traced(j2, Blob(108, 0), 104, 0, 108, 0);
        // Each curve ends at a blob of its own, so the link count grows at the crowded blob alone.
        for (int i = 0; i < extra; ++i) Link(VR_CURVE, crowded, Blob(0, 50 + i), 0, 0, 0, 50 + i);
        EXPECT_EQ(crowded->nlinks, extra + 1);
        Deseg_vectors(1, 0x06, 0, 10, 3, 0);
        EXPECT_EQ(OfType(VR_LINE_DS).size(), made ? 1u : 0u);
    }
}

TEST_F(DesegVecTest, SpatialModeJoinsAcrossAGapAndMergesTouchingMembers) {
    VrRecord* j0 = Blob(100, 100);
    VrRecord* j1 = Blob(200, 100);
    VrRecord* j2 = Blob(300, 100);
    VrRecord* j3 = Blob(320, 100);
    VrRecord* j4 = Blob(420, 100);
    VrRecord* j5 = Blob(520, 100);
    VrRecord* m0 = Traced(j0, j1, 100, 100, 200, 100);
    VrRecord* m1 = Traced(j1, j2, 200, 100, 300, 100);
    VrRecord* m2 = Traced(j3, j4, 320, 100, 420, 100);
    VrRecord* m3 = Traced(j4, j5, 420, 100, 520, 100);
    // No record links (300, 100) to (320, 100), so the second half can be found only by position,
    // and the index must be filled before the first search.
    IndexAll(1000, 1000);

    // The search strip ahead of (300, 100): 24 px beyond, half width 6.
    VrPolyPoint poly[VR_QUERY_POLYGON_ROOM];
    std::int16_t n;
    // A copy, so that setting the direction leaves m1 as it was for the searches that follow.
    VrRecord probe = *m1;
    Direction_vector(100, 0, &probe.shape.dir.dx, &probe.shape.dir.dy);
    Line_end_search_region(&probe, 0, poly, &n, 30);
    // These are the far corners of the strip. It reaches x = 324, and m2 begins at 320 on the
    // middle line, so it lies inside.
    EXPECT_EQ(poly[2].x, 324);
    EXPECT_EQ(poly[2].y, 106);
    EXPECT_EQ(poly[3].y, 94);
    EXPECT_EQ(Extend(m1, 0, 30), m2);

    Deseg_vectors(1, 0x06, 30, 20, 5, 0);
    const std::vector<VrRecord*> lines = OfType(VR_LINE);
    const std::vector<VrRecord*> ds = OfType(VR_LINE_DS);
    ASSERT_EQ(ds.size(), 1u);
    ASSERT_EQ(lines.size(), 2u);
    VrRecord* d = ds[0];
    EXPECT_THAT((std::vector<int>{vrX1(d), vrX2(d)}), UnorderedElementsAre(100, 520));
    EXPECT_THAT((std::vector<VrRecord*>{d->start, d->end}), UnorderedElementsAre(j0, j5));
    // Four pieces of 100 points; the 20 px of the gap add none.
    EXPECT_EQ(d->regres->n, 400);
    for (VrRecord* l : lines) {
        EXPECT_THAT(Owners(l), ElementsAre(d));
        EXPECT_EQ(vrX2(l) - vrX1(l), 200);  // two pieces each
    }
    // The merged-away links are gone, from the store and from the index.
    EXPECT_THAT(lines, UnorderedElementsAre(m0, m2));
    // From here on m1 and m3 must not be followed: their records were merged into m0 and m2.
    EXPECT_THAT(Indexed(), ::testing::Each(::testing::AnyOf(m0, m2)));
    EXPECT_EQ(vrX1(m0), 100);
    EXPECT_EQ(vrX2(m0), 300);
    // The surviving piece has taken over the far end of the one merged into it, so it skips j1 and
    // ends at j2.
    EXPECT_EQ(m0->end, j2);
    EXPECT_EQ(m2->end, j5);
    (void)m1;
    (void)m3;
    V_Clear_pass_marks(0x0e);
    EXPECT_THAT(Check(), IsEmpty());
}

TEST_F(DesegVecTest, ACandidateWithThreeOwnersIsNeverChosen) {
    VrRecord* j = Blob(100, 0);
    VrRecord* seed = Traced(Blob(0, 0), j, 0, 0, 100, 0);
    // This short piece would be a valid second choice; it is there so that a null result proves
    // there is no falling back to it.
    VrRecord* poor = Traced(j, Blob(105, 0), 100, 0, 105, 0);
    VrRecord* best = Traced(j, Blob(300, 0), 100, 0, 300, 0);
    EXPECT_EQ(Extend(seed, 0), best);
    // These owners start at (100, 1), one pixel beside the candidate's near point (100, 0). That
    // keeps them apart from the case below, where an owner starts exactly on it.
    for (int i = 0; i < 3; ++i) Deseg(VR_LINE_DS, j, Blob(300, 0), 100, 1, 300, 0, {best});
    EXPECT_EQ(Extend(seed, 0), nullptr);  // the best is refused and no other is taken
    (void)poor;

    // An owner ending at the candidate's near point refuses it too.
    V_Set_object_list(nullptr);
    object_ = V_New_object();
    V_Set_current_object(object_);
    VrRecord* k = Blob(100, 0);
    VrRecord* s2 = Traced(Blob(0, 0), k, 0, 0, 100, 0);
    VrRecord* c2 = Traced(k, Blob(300, 0), 100, 0, 300, 0);
    // A single owner is enough here: it starts at (100, 0), the point where the candidate would
    // join the seed.
    Deseg(VR_LINE_DS, k, Blob(400, 0), 100, 0, 400, 0, {c2});
    EXPECT_EQ(Extend(s2, 0), nullptr);
}

TEST_F(DesegVecTest, MapModeRefusesSimpleChains) {
    for (int map : {0, 1}) {
        SCOPED_TRACE(map);
        V_Set_object_list(nullptr);
        object_ = V_New_object();
        V_Set_current_object(object_);
        std::vector<VrRecord*> j;
        for (int x : {0, 100, 200, 300}) j.push_back(Blob(x, 0));
        std::vector<VrRecord*> m;
        for (int i = 0; i < 3; ++i) m.push_back(Traced(j[i], j[i + 1], 100 * i, 0, 100 * i + 100, 0));
        // Each end blob gets a second link: every junction joins two links.
        Traced(j[0], Blob(0, 100), 0, 0, 0, 100);
        // The added verticals turn a corner at both ends, so the outer blobs also join exactly two
        // links, like the inner ones.
        Traced(j[3], Blob(300, 100), 300, 0, 300, 100);
        Deseg_vectors(1, 0x06, 0, 10, 3, map);
        EXPECT_EQ(OfType(VR_LINE_DS).size(), map ? 0u : 1u);
        // In map mode the pieces of the refused chain are marked against being used as seeds;
        // otherwise the mark stays clear.
        for (VrRecord* r : m) EXPECT_EQ((r->flags & VR_MARK_NO_SEED) != 0, map == 1);
    }
}

// Widths below one pixel only come from damaged records; they are skipped,
// never divided by.
TEST_F(DesegVecTest, DamagedWidthsAreSkipped) {
    // In whole pixels both widths are 0, since 4 / 5 is cut to 0, so a division by the pixel width
    // would fail for either.
    for (int width : {0, 4}) {
        SCOPED_TRACE(width);
        V_Set_object_list(nullptr);
        object_ = V_New_object();
        V_Set_current_object(object_);
        Crossed c = BuildCrossedLine(width);
        if (width == 0)
            for (VrRecord* m : c.main) m->pntlength = 0;
        // Nothing is asserted about the records: the test passes when both runs return.
        Deseg_vectors(1, 0x06, 0, 10, 3, 0);
        Deseg_vectors(1, 0x06, 0, 2, 1, 0);
    }
}

TEST_F(DesegVecTest, TheSameScenarioGivesTheSameRecords) {
    std::string first, second;
    for (std::string* out : {&first, &second}) {
        V_Set_object_list(nullptr);
        object_ = V_New_object();
        V_Set_current_object(object_);
        BuildCrossedLine();
        VrRecord* j = Blob(600, 100);
        // This line starts 20 px past the end of the crossed line at x = 310 and shares no blob
        // with it, so only the second run, which allows a gap, can reach across.
        Traced(Blob(330, 100), j, 330, 100, 600, 100);
        IndexAll(1000, 1000);
        Deseg_vectors(1, 0x06, 0, 10, 3, 0);
        Deseg_vectors(1, 0x06, 30, 20, 5, 0);
        *out = Describe();
    }
    EXPECT_EQ(first, second);
    // Only a type number is followed by a colon, so this asks for a record whose type ends in 5.
    // Without it, two runs that both made no such record would pass as equal.
    EXPECT_NE(first.find("5:"), std::string::npos);
}

}  // namespace
}  // namespace tw::vr::testing
