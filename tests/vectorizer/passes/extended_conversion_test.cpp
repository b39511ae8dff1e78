#include <gmock/gmock.h>

#include "vectorizer/passes/extended_conversion.h"
#include "vectorizer/store/store_fixture.h"

namespace tw::vr::testing {
namespace {

class ExtendTest : public VrTest {};

TEST_F(ExtendTest, LinesScaleTheirPointsAndKeepTheirDirection) {
    VrRecord* a = Blob(10, 20);
    VrRecord* b = Blob(30, 40);
    VrRecord* line = Link(VR_LINE, a, b, 10, 20, 30, 40);
    line->refx = 20;
    line->refy = 30;
    line->shape.dir = {23169, 23169};
    line->flags |= 0x5;  // pass marks survive the conversion
    object_->xmin = 3;
    object_->xmax = 300;
    V_Convert_to_extended();
    EXPECT_EQ(line->ends.e.x1, 10240);
    EXPECT_EQ(line->ends.e.y1, 20480);
    EXPECT_EQ(line->ends.e.x2, 30720);
    EXPECT_EQ(line->ends.e.y2, 40960);
    EXPECT_EQ(line->refx, 20480);
    EXPECT_EQ(line->refy, 30720);
    EXPECT_EQ(line->shape.dir.dx, 23169);
    EXPECT_EQ(line->shape.dir.dy, 23169);
    EXPECT_EQ(line->flags & 0x3ff, 0x205);
    EXPECT_EQ(a->cx, 10240);
    EXPECT_TRUE(vrIsExtended(a));
    EXPECT_EQ(object_->xmin, 3);
    EXPECT_EQ(object_->xmax, 300);
    EXPECT_EQ(ctx_.coord_scale, 1024);
}

TEST_F(ExtendTest, IntvecGetsItsMiddleAndDirectionTowardItsStart) {
    VrRecord* iv = Link(VR_INTVEC, nullptr, nullptr, 10, 0, 0, 0);
    V_Convert_to_extended();
    EXPECT_EQ(iv->refx, 5120);
    EXPECT_EQ(iv->refy, 0);
    EXPECT_EQ(iv->shape.dir.dx, 32767);
    EXPECT_EQ(iv->shape.dir.dy, 0);
}

TEST_F(ExtendTest, ArcsScaleTheirRadius) {
    VrRecord* arc = Link(VR_ARC, nullptr, nullptr, 0, 25, 25, 0);
    arc->refx = 0;
    arc->refy = 0;
    arc->shape.radius = 25;
    V_Convert_to_extended();
    EXPECT_EQ(arc->shape.radius, 25600);
    EXPECT_EQ(arc->ends.e.y1, 25600);
}

TEST_F(ExtendTest, TheBestOwnerIsTheFirstOfTheLargest) {
    VrRecord* line = Link(VR_LINE, nullptr, nullptr, 0, 0, 9, 0);
    VrRecord* small = Group(VR_LINE_DS, nullptr, nullptr, 0, 0, 9, 0, {line}, 12);
    VrRecord* first40 = Group(VR_LINE_DS, nullptr, nullptr, 0, 0, 9, 0, {line}, 40);
    Group(VR_LINE_DS, nullptr, nullptr, 0, 0, 9, 0, {line}, 40);
    VrRecord* single = Link(VR_ARC, nullptr, nullptr, 0, 0, 9, 0);
    VrRecord* only = Group(VR_ARC_DS, nullptr, nullptr, 0, 0, 9, 0, {single}, 5);
    (void)small;
    V_Keep_best_owners();
    EXPECT_THAT(line->owners, ::testing::ElementsAre(first40, nullptr, nullptr, nullptr));
    EXPECT_EQ(vrOwnership(line), 1);
    V_Convert_to_extended();
    EXPECT_EQ(single->owners[0], only);
    EXPECT_EQ(line->owners[0], first40);
}

TEST_F(ExtendTest, CurvesKeepTheirPointTotalAndConvertTheirEndLines) {
    VrRecord* a = Blob(0, 0);
    VrRecord* b = Blob(40, 0);
    VrRecord* curve = Link(VR_CURVE, a, b, 0, 0, 40, 0);
    curve->point_total = 37;
    curve->line1 = V_Create_record(VR_LINE);
    vrSetStartPoint(curve->line1, 0, 0);
    vrSetEndPoint(curve->line1, 4, 0);
    curve->line2 = V_Create_record(VR_ARC);
    curve->line2->shape.radius = 3;
    V_Convert_to_extended();
    EXPECT_EQ(curve->point_total, 37);
    EXPECT_EQ(curve->ends.e.x2, 40960);
    EXPECT_TRUE(vrIsExtended(curve->line1));
    EXPECT_EQ(curve->line1->refx, 2048);
    EXPECT_EQ(curve->line1->shape.dir.dx, -32767);
    EXPECT_EQ(curve->line2->shape.radius, 3072);
}

TEST_F(ExtendTest, CrossoverPartsAndPolylinesConvert) {
    VrRecord* x = V_Create_record(VR_CROSSOVER);
    VrRecord* n1 = V_Create_record(VR_NODE);
    VrRecord* n2 = V_Create_record(VR_NODE);
    n1->cx = 1;
    n2->cx = 2;
    x->intvec = V_Create_record(VR_LINE);
    x->intvec->start = n1;
    x->intvec->end = n2;
    vrSetEndPoint(x->intvec, 2, 0);
    vrSetStartPoint(x->intvec, 1, 0);
    V_Link_record(x);
    VrRecord* poly = Link(VR_POLYLINE, nullptr, nullptr, 1, 2, 3, 4);
    V_Convert_to_extended();
    EXPECT_EQ(n1->cx, 1024);
    EXPECT_EQ(n2->cx, 2048);
    EXPECT_EQ(x->intvec->refx, 1536);
    EXPECT_EQ(poly->ends.e.y2, 4096);
    EXPECT_FALSE(vrIsExtended(x));
}

}  // namespace
}  // namespace tw::vr::testing
