#include <gmock/gmock.h>

#include "vectorizer/passes/deseg_fixture.h"
#include "vectorizer/passes/deseg_overlaps.h"

namespace tw::vr::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class OverlapTest : public DesegTest {
protected:
    // Junctions along y = 0 at the given x and links between neighbours.
    void Row(std::vector<int> xs, int width = 10) {
        j_.clear();
        l_.clear();
        for (int x : xs) j_.push_back(Blob(x, 0));
        for (std::size_t i = 0; i + 1 < xs.size(); ++i)
            l_.push_back(Traced(j_[i], j_[i + 1], xs[i], 0, xs[i + 1], 0, width));
    }

    VrRecord* Over(int type, std::size_t from, std::size_t to) {  // links from..to-1
        std::vector<VrRecord*> m(l_.begin() + from, l_.begin() + to);
        return Deseg(type, j_[from], j_[to], j_[from]->cx, 0, j_[to]->cx, 0, m);
    }

    std::vector<VrRecord*> j_, l_;
};

TEST_F(OverlapTest, SharedEndLinkIsSplitAtItsMiddle) {
    Row({0, 20, 40, 60});
    VrRecord* p0 = Over(VR_LINE_DS, 0, 2);
    VrRecord* p1 = Over(VR_LINE_DS, 1, 3);
    Resolve_deseg_overlaps();

    const std::vector<VrRecord*> nodes = OfType(VR_NODE);
    ASSERT_EQ(nodes.size(), 1u);
    VrRecord* n = nodes[0];
    EXPECT_EQ(n->cx, 30);
    EXPECT_EQ(n->cy, 0);
    VrRecord* half = n->links[1];
    EXPECT_EQ(n->links[0], l_[1]);
    EXPECT_EQ(l_[1]->end, n);
    EXPECT_EQ(half->start, n);
    EXPECT_EQ(half->end, j_[2]);
    EXPECT_EQ(vrX2(l_[1]), 30);
    EXPECT_EQ(vrX1(half), 30);
    EXPECT_NE(half->regres, l_[1]->regres);
    EXPECT_THAT(Owners(l_[1]), ElementsAre(p0));
    EXPECT_THAT(Owners(half), ElementsAre(p1));
    EXPECT_EQ(p0->end, n);
    EXPECT_EQ(vrX2(p0), 30);
    EXPECT_EQ(p1->start, n);
    EXPECT_EQ(vrX1(p1), 30);
    EXPECT_THAT(Refs(j_[2]), ElementsAre(half, l_[2]));
    EXPECT_THAT(Check(), IsEmpty());
}

TEST_F(OverlapTest, ContainedRecordIsDropped) {
    Row({0, 10, 20, 30, 40, 50, 60, 70});
    VrRecord* outer = Over(VR_LINE_DS, 0, 7);
    Over(VR_LINE_DS, 1, 6);
    Resolve_deseg_overlaps();
    EXPECT_THAT(OfType(VR_LINE_DS), ElementsAre(outer));
    for (VrRecord* l : l_) EXPECT_THAT(Owners(l), ElementsAre(outer));
    EXPECT_THAT(Check(), IsEmpty());
}

TEST_F(OverlapTest, ContainedRecordWithAnUnsharedLinkStays) {
    Row({0, 10, 20, 30, 40, 50, 60, 70});
    // The outer record lacks link 3.
    VrRecord* outer = Deseg(VR_LINE_DS, j_[0], j_[7], 0, 0, 70, 0, {l_[0], l_[1], l_[2], l_[4], l_[5], l_[6]});
    VrRecord* inner = Over(VR_LINE_DS, 1, 6);
    Resolve_deseg_overlaps();
    EXPECT_EQ(OfType(VR_LINE_DS).size(), 2u);
    for (int i : {1, 2, 4, 5}) EXPECT_THAT(Owners(l_[i]), ElementsAre(outer, inner));
    EXPECT_THAT(Owners(l_[3]), ElementsAre(inner));
    EXPECT_EQ(inner->start, j_[1]);
    EXPECT_EQ(inner->end, j_[6]);
    EXPECT_THAT(OfType(VR_NODE), IsEmpty());
}

TEST_F(OverlapTest, PartialOverlapIsCutAtARealJunction) {
    Row({0, 10, 20, 30, 40, 50, 60, 70, 80});
    Traced(j_[4], Blob(40, 50), 40, 0, 40, 50);  // the middle blob gets a third link
    VrRecord* p0 = Over(VR_LINE_DS, 2, 8);
    VrRecord* p1 = Over(VR_LINE_DS, 0, 6);
    Resolve_deseg_overlaps();
    EXPECT_EQ(p0->start, j_[4]);
    EXPECT_EQ(vrX1(p0), 40);
    EXPECT_EQ(p1->end, j_[4]);
    EXPECT_EQ(vrX2(p1), 40);
    for (int i : {2, 3}) EXPECT_THAT(Owners(l_[i]), ElementsAre(p1));
    for (int i : {4, 5}) EXPECT_THAT(Owners(l_[i]), ElementsAre(p0));
    EXPECT_THAT(OfType(VR_NODE), IsEmpty());
    EXPECT_THAT(Check(), IsEmpty());
}

// The walk gives up where one of the records branches off the common run:
// every reference of an inner junction but the links walked in and out is examined.
TEST_F(OverlapTest, PartialOverlapWithABranchOfOneRecordIsLeft) {
    Row({0, 10, 20, 30, 40, 50, 60, 70, 80});
    VrRecord* branch = Traced(j_[4], Blob(40, 50), 40, 0, 40, 50);
    VrRecord* p0 = Over(VR_LINE_DS, 2, 8);
    VrRecord* p1 = Over(VR_LINE_DS, 0, 6);
    branch->owners[0] = p0;
    Resolve_deseg_overlaps();
    for (int i : {2, 3, 4, 5}) EXPECT_THAT(Owners(l_[i]), ElementsAre(p0, p1));
    EXPECT_EQ(p0->start, j_[2]);
    EXPECT_EQ(p1->end, j_[6]);
}

TEST_F(OverlapTest, PartialOverlapOverATwoLinkBlob) {
    struct Case {
        int middle_x;    // the two-link blob between the overlap's links
        bool at_blob;    // 2 |d| < S: the blob is used
    };
    for (const Case& c : {Case{30, true}, Case{15, false}}) {
        SCOPED_TRACE(c.middle_x);
        V_Set_object_list(nullptr);
        object_ = V_New_object();
        V_Set_current_object(object_);
        Row({0, 10, c.middle_x, 55, 70});
        VrRecord* p0 = Over(VR_LINE_DS, 1, 4);
        VrRecord* p1 = Over(VR_LINE_DS, 0, 3);
        Resolve_deseg_overlaps();
        if (c.at_blob) {
            EXPECT_EQ(p0->start, j_[2]);
            EXPECT_EQ(p1->end, j_[2]);
            EXPECT_THAT(Owners(l_[1]), ElementsAre(p1));
            EXPECT_THAT(Owners(l_[2]), ElementsAre(p0));
            EXPECT_THAT(OfType(VR_NODE), IsEmpty());
        } else {
            // A node in the long link at the middle of the overlap (10 + 55) / 2.
            const std::vector<VrRecord*> nodes = OfType(VR_NODE);
            ASSERT_EQ(nodes.size(), 1u);
            VrRecord* n = nodes[0];
            EXPECT_EQ(n->cx, 32);
            EXPECT_EQ(n->links[0], l_[2]);
            VrRecord* far_half = n->links[1];
            EXPECT_EQ(p0->start, n);
            EXPECT_EQ(p1->end, n);
            EXPECT_EQ(l_[2]->start, j_[2]);
            EXPECT_EQ(l_[2]->end, n);
            EXPECT_EQ(far_half->start, n);
            EXPECT_EQ(far_half->end, j_[3]);
            EXPECT_THAT(Owners(l_[1]), ElementsAre(p1));
            EXPECT_THAT(Owners(l_[2]), ElementsAre(p1));
            EXPECT_THAT(Owners(far_half), ElementsAre(p0));
            EXPECT_THAT(Refs(j_[3]), ElementsAre(far_half, l_[3]));
        }
        EXPECT_THAT(Check(), IsEmpty());
    }
}

TEST_F(OverlapTest, CircleResultsAreNeverSplitOrCut) {
    // The split scenario with a circle result as the second owner.
    Row({0, 20, 40, 60});
    Over(VR_LINE_DS, 0, 2);
    VrRecord* circle = Over(VR_CIRCLE_DS, 1, 3);
    circle->refx = 30;
    circle->refy = 0;
    circle->shape.radius = 30;
    Resolve_deseg_overlaps();
    EXPECT_THAT(OfType(VR_NODE), IsEmpty());
    EXPECT_EQ(Owners(l_[1]).size(), 2u);

    // The cut scenario likewise.
    V_Set_object_list(nullptr);
    object_ = V_New_object();
    V_Set_current_object(object_);
    Row({0, 10, 20, 30, 40, 50, 60, 70, 80});
    Over(VR_LINE_DS, 2, 8);
    Over(VR_CIRCLE_DS, 0, 6);
    Resolve_deseg_overlaps();
    for (int i : {2, 3, 4, 5}) EXPECT_EQ(Owners(l_[i]).size(), 2u);
}

TEST_F(OverlapTest, OwnedSelfLoops) {
    VrRecord* j = Blob(50, 50);
    VrRecord* k = Blob(0, 50);
    VrRecord* kept = Traced(j, j, 50, 50, 50, 50);
    VrRecord* gone = Traced(j, j, 50, 50, 50, 50);
    VrRecord* lead = Traced(k, j, 0, 50, 50, 50);
    Deseg(VR_ARC_DS, j, k, 50, 50, 0, 50, {kept});         // starts at the loop's blob
    Deseg(VR_ARC_DS, k, j, 0, 50, 50, 50, {gone, lead});   // only ends there
    Resolve_deseg_overlaps();
    EXPECT_THAT(OfType(VR_LINE), ElementsAre(lead, kept));
    EXPECT_THAT(Refs(j), ElementsAre(kept, kept, lead));
}

// Pairs that no rule resolves, or rules that leave the link's own list, end.
TEST_F(OverlapTest, UnresolvedOwnersEndThePass) {
    Row({0, 10, 20, 30});
    VrRecord* a = Over(VR_LINE_DS, 0, 3);
    VrRecord* b = Over(VR_LINE_DS, 0, 3);  // the same run twice: no rule applies
    Resolve_deseg_overlaps();
    EXPECT_EQ(OfType(VR_LINE_DS).size(), 2u);
    for (VrRecord* l : l_) EXPECT_THAT(Owners(l), ElementsAre(a, b));
    EXPECT_THAT(Check(), IsEmpty());
}

}  // namespace
}  // namespace tw::vr::testing
