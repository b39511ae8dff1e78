#include <gmock/gmock.h>

#include "vectorizer/passes/deseg_fold.h"
#include "vectorizer/store/database.h"
#include "vectorizer/store/error_report.h"
#include "vectorizer/store/store_fixture.h"

namespace tw::vr::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

class FoldTest : public VrTest {
protected:
    void Fold() {
        VrDatabase* db = vrCreateVrDatabaseHandle();
        db->objects = object_;
        vrFoldDesegResults(db);
        db->objects = nullptr;
        vrFreeDatabase(db);
    }
    bool Alive(VrRecord* r) {
        for (VrRecord* x : Scan(0x7fff))
            if (x == r) return true;
        return false;
    }
};

TEST_F(FoldTest, LineThroughTwoCrossingsBecomesOneLine) {
    VrRecord* e1 = Blob(0, 0);
    VrRecord* x1 = Blob(10, 0);
    VrRecord* x2 = Blob(20, 0);
    VrRecord* e2 = Blob(30, 0);
    VrRecord* p1 = Link(VR_LINE, e1, x1, 0, 0, 10, 0);
    VrRecord* p2 = Link(VR_LINE, x1, x2, 10, 0, 20, 0);
    VrRecord* p3 = Link(VR_LINE, x2, e2, 20, 0, 30, 0);
    VrRecord* v1a = Link(VR_LINE, Blob(10, 10), x1, 10, 10, 10, 0);
    VrRecord* v1b = Link(VR_LINE, x1, Blob(10, 20), 10, 0, 10, 20);
    VrRecord* v2 = Link(VR_LINE, Blob(20, 10), x2, 20, 10, 20, 0);
    VrRecord* g = Group(VR_LINE_DS, e1, e2, 0, 0, 30, 0, {p1, p2, p3});
    g->flags |= 0x1f;
    g->read_mark = 9;
    Fold();
    EXPECT_EQ(vrType(g), VR_LINE);
    EXPECT_EQ(vrOwnership(g), 0);
    EXPECT_EQ(g->flags & 0x3ff, 0);
    EXPECT_EQ(g->read_mark, 0);
    EXPECT_THAT(Refs(x1), ElementsAre(g, g, v1a, v1b));
    EXPECT_THAT(Refs(x2), ElementsAre(g, g, v2));
    EXPECT_THAT(Refs(e1), ElementsAre(g));
    EXPECT_THAT(Refs(e2), ElementsAre(g));
    EXPECT_FALSE(Alive(p1) || Alive(p2) || Alive(p3));
    EXPECT_THAT(Scan(vrTypeBit(VR_LINE_DS)), IsEmpty());
    EXPECT_THAT(Check(), IsEmpty());
}

TEST_F(FoldTest, NodesInsideOneResultGoAndNodesBetweenTwoStay) {
    VrRecord* a = Blob(0, 0);
    VrRecord* b = Blob(20, 0);
    VrRecord* n = Node(10, 0);
    VrRecord* p1 = Link(VR_LINE, a, n, 0, 0, 10, 0);
    VrRecord* p2 = Link(VR_LINE, n, b, 10, 0, 20, 0);
    VrRecord* g = Group(VR_LINE_DS, a, b, 0, 0, 20, 0, {p1, p2});

    VrRecord* c = Blob(0, 50);
    VrRecord* d = Blob(20, 50);
    VrRecord* m = Node(10, 50);
    VrRecord* p3 = Link(VR_LINE, c, m, 0, 50, 10, 50);
    VrRecord* p4 = Link(VR_LINE, m, d, 10, 50, 20, 50);
    VrRecord* g1 = Group(VR_ARC_DS, c, m, 0, 50, 10, 50, {p3});
    VrRecord* g2 = Group(VR_LINE_DS, m, d, 10, 50, 20, 50, {p4});
    Fold();
    EXPECT_FALSE(Alive(n));
    EXPECT_THAT(Refs(a), ElementsAre(g));
    EXPECT_THAT(Refs(b), ElementsAre(g));
    EXPECT_TRUE(Alive(m));
    EXPECT_THAT(Refs(m), ElementsAre(g1, g2));
    EXPECT_EQ(vrType(g1), VR_ARC);
    EXPECT_THAT(Check(), IsEmpty());
}

TEST_F(FoldTest, NodeWithADoublyOwnedLinkBecomesABlobOfThreeResults) {
    VrRecord* a = Blob(0, 0);
    VrRecord* b = Blob(20, 0);
    VrRecord* n = Node(10, 0);
    VrRecord* l0 = Link(VR_LINE, a, n, 0, 0, 10, 0);
    VrRecord* l1 = Link(VR_LINE, n, b, 10, 0, 20, 0);
    VrRecord* g1 = Group(VR_LINE_DS, a, n, 0, 0, 10, 0, {l0});
    VrRecord* g2 = Group(VR_LINE_DS, a, n, 0, 0, 10, 0, {l0});
    VrRecord* g3 = Group(VR_LINE_DS, n, b, 10, 0, 20, 0, {l1});
    Fold();
    EXPECT_EQ(vrType(n), VR_BLOB);
    EXPECT_THAT(Refs(n), ElementsAre(g1, g3, g2));
    EXPECT_THAT(Refs(a), ElementsAre(g1, g2));
    EXPECT_THAT(Check(), IsEmpty());
}

// The owners a blob gains in place of its doubly owned links take its link
// count past 16 bits: each position gets the first owner, the second owners
// follow at the end.
TEST_F(FoldTest, OwnersTakeTheLinkCountPastSixteenBits) {
    VrRecord* j = Blob(0, 0);
    VrRecord* line = Link(VR_LINE, j, Blob(10, 0), 0, 0, 10, 0);
    VrRecord* g1 = Group(VR_LINE_DS, j, nullptr, 0, 0, 10, 0, {line});
    VrRecord* g2 = Group(VR_LINE_DS, j, nullptr, 0, 0, 10, 0, {line});
    constexpr int kLinks = 32767;
    while (j->nlinks < kLinks) V_Add_topo_ref(j, line);
    V_Redirect_links_to_owners(j);
    ASSERT_EQ(j->nlinks, 2 * kLinks);
    std::vector<VrRecord*> expected(kLinks, g1);
    expected.resize(2 * kLinks, g2);
    EXPECT_EQ(Refs(j), expected);
}

TEST_F(FoldTest, CircleKeepsItsOwnJunctionAndDropsTheOthers) {
    VrRecord* j = Blob(0, 10);
    VrRecord* k = Node(20, 10);
    VrRecord* shaped = Blob(10, 0);
    shaped->shapes = vrCreateShape(SHAPE_DISC, 0, 3);
    VrRecord* p1 = Link(VR_ARC, j, shaped, 0, 10, 10, 0);
    VrRecord* p2 = Link(VR_ARC, shaped, k, 10, 0, 20, 10);
    VrRecord* p3 = Link(VR_ARC, k, j, 20, 10, 0, 10);
    VrRecord* c = Group(VR_CIRCLE_DS, j, j, 0, 10, 0, 10, {p1, p2, p3});
    Fold();
    EXPECT_EQ(vrType(c), VR_CIRCLE);
    EXPECT_THAT(Refs(j), ElementsAre(c, c));
    EXPECT_FALSE(Alive(k));
    EXPECT_TRUE(Alive(shaped));  // a blob with shapes is never dropped
    EXPECT_THAT(Refs(shaped), ElementsAre(c, c));
    EXPECT_THAT(Check(), IsEmpty());
}

TEST_F(FoldTest, OnlyBentLineResultsMeansNoFold) {
    VrRecord* a = Blob(0, 0);
    VrRecord* b = Blob(20, 0);
    VrRecord* p = Link(VR_BENT_LINE, a, b, 0, 0, 20, 0);
    VrRecord* g = Group(VR_BENT_LINE_DS, a, b, 0, 0, 20, 0, {p});
    VrDatabase* db = vrCreateVrDatabaseHandle();
    db->objects = object_;
    EXPECT_EQ(vrHasDesegResults(db), 0);
    vrFoldDesegResults(db);
    EXPECT_TRUE(Alive(p));
    EXPECT_EQ(vrType(g), VR_BENT_LINE_DS);
    // The fold itself would fold it.
    V_Fold_deseg_results();
    EXPECT_FALSE(Alive(p));
    EXPECT_EQ(vrType(g), VR_BENT_LINE);
    EXPECT_THAT(Refs(a), ElementsAre(g));
}

// Object by object: a speckle only loses its marks, while junctions that
// list a link of another object whose result a third one holds (a spatial
// result) still go over to the result.
TEST_F(FoldTest, EachObjectOfAListFoldsOnItsOwn) {
    V_Set_current_object(V_New_object());  // folded before the link's object
    VrRecord* a = Blob(0, 0);
    VrRecord* b = Blob(20, 0);
    V_Set_current_object(object_);
    VrRecord* owned = Link(VR_LINE, a, b, 0, 0, 20, 0);
    VrObject* results = V_New_object();
    V_Set_current_object(results);
    VrRecord* g = Group(VR_LINE_DS, a, b, 0, 0, 20, 0, {owned});
    VrObject* speckle = V_New_object();
    V_Set_current_object(speckle);
    VrRecord* c = Blob(50, 50);
    VrRecord* d = Blob(60, 50);
    VrRecord* dot = Link(VR_LINE, c, d, 50, 50, 60, 50);
    for (VrRecord* r : {c, d, dot}) {
        r->flags |= 0x1f;
        r->read_mark = 7;
    }
    vrSetOwnership(c, 2);
    VrDatabase* db = vrCreateVrDatabaseHandle();
    db->objects = vrAsObject(V_Get_object_anchor()->next);
    vrFoldDesegResults(db);
    db->objects = nullptr;
    vrFreeDatabase(db);
    V_Set_object_list(speckle);
    EXPECT_FALSE(Alive(owned));
    EXPECT_EQ(vrType(g), VR_LINE);
    EXPECT_THAT(Refs(a), ElementsAre(g));
    EXPECT_THAT(Refs(b), ElementsAre(g));
    EXPECT_TRUE(Alive(dot));
    for (VrRecord* r : {c, d, dot}) {
        EXPECT_EQ(r->flags & 0x3ff, 0);
        EXPECT_EQ(r->read_mark, 0);
    }
    EXPECT_EQ(vrOwnership(c), 0);
    EXPECT_THAT(Refs(c), ElementsAre(dot));
    EXPECT_THAT(Check(), IsEmpty());
}

TEST_F(FoldTest, AbsorbedPolylineMembersSurvive) {
    VrRecord* a = Blob(0, 0);
    VrRecord* b = Blob(20, 0);
    VrRecord* p = Link(VR_LINE, a, b, 0, 0, 20, 0);
    VrRecord* poly = V_Create_record(VR_POLYLINE);
    p->polyline = poly;
    vrSetOwnership(p, 1);
    VrRecord* g = Group(VR_LINE_DS, a, b, 0, 0, 20, 0, {});
    g->polyline = poly;
    vrSetOwnership(g, 1);
    V_Fold_deseg_results();
    EXPECT_TRUE(Alive(p));
    EXPECT_EQ(vrOwnership(p), 1);
    EXPECT_EQ(vrOwnership(g), 1);
    V_Free_record(poly);
}

}  // namespace
}  // namespace tw::vr::testing
