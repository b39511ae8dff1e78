#include <gtest/gtest.h>

#include <cmath>

#include "vectorizer/passes/blob_shapes.h"
#include "vectorizer/passes/cad_deseg.h"
#include "vectorizer/passes/deseg_fixture.h"

namespace tw::vr::testing {
namespace {

class BlobShapeTest : public DesegTest {
protected:
    // A blob of width 10 px at (100, 100) whose shape is a disc of radius 7,
    // with one link 4 px wide and 30 long to a blob at (130, 100).
    VrRecord* Arrow(std::int16_t kind = SHAPE_DISC) {
        VrRecord* b = Blob(100, 100, 50);
        VrShape* s = vrCreateShape(kind, 0, 3);
        s->data()[0] = 100;
        s->data()[1] = 100;
        s->data()[2] = 7;
        VrShape* more = vrCreateShape(SHAPE_DISC, 0, 3);
        s->next = more;
        b->shapes = s;
        link_ = Traced(b, Blob(130, 100), 100, 100, 130, 100, 20);
        return b;
    }

    static std::vector<int> Points(const VrShape* s) {
        std::vector<int> out;
        for (int i = 0; i < 2 * s->npoints + 1; ++i) out.push_back(s->data()[i]);
        return out;
    }

    VrRecord* link_ = nullptr;
};

TEST_F(BlobShapeTest, ADiscWithAWideShortLinkBecomesATriangle) {
    VrRecord* b = Arrow();
    VrDatabase* db = vrCreateVrDatabaseHandle();
    vrLinkObject(object_, db);
    vrRecogParam* param = vrCreateVrRecogParam(1);
    param->solid_triangles = 1;
    VrCadBlobShapes(db, param);
    EXPECT_EQ(db->blob_shapes_done, 1);
    const VrShape* s = b->shapes;
    ASSERT_EQ(s->kind, SHAPE_POLYGON);
    EXPECT_EQ(s->npoints, 3);
    EXPECT_EQ(s->next, nullptr) << "the cut-off sub-records are released";
    // Base corners at the pushed-back base point (90, 100), apex at the far blob.
    EXPECT_EQ(Points(s), (std::vector<int>{90, 108, 90, 92, 130, 100, 0xFFFF}));
    EXPECT_TRUE(Check().empty());
}

TEST_F(BlobShapeTest, SwitchOffAndOtherShapesLeaveTheBlob) {
    VrRecord* b = Arrow();
    const VrShape* before = b->shapes;
    VrDatabase* db = vrCreateVrDatabaseHandle();
    vrLinkObject(object_, db);
    vrRecogParam* param = vrCreateVrRecogParam(1);
    param->solid_triangles = 0;
    VrCadBlobShapes(db, param);
    EXPECT_EQ(db->blob_shapes_done, 0);
    EXPECT_EQ(b->shapes, before);
    EXPECT_EQ(b->shapes->kind, SHAPE_DISC);

    VrRecord* other = Arrow(256);
    Blob_shape_pass();
    EXPECT_EQ(other->shapes->kind, 256);
}

TEST_F(BlobShapeTest, ALinkWithASecondOwnerIsNeverUsed) {
    for (int owners : {1, 2}) {
        VrRecord* b = Arrow();
        Deseg(VR_LINE_DS, b, link_->end, 100, 100, 130, 100, {link_});
        if (owners == 2) Group(VR_ARC_DS, nullptr, nullptr, 0, 0, 1, 1, {link_});
        vrSetOwnership(link_, 0);  // so the blob's scan reaches it either way
        Blob_shape_pass();
        EXPECT_EQ(b->shapes->kind, owners == 1 ? SHAPE_POLYGON : SHAPE_DISC) << owners;
        for (VrRecord* r : Scan(0x7fff)) V_Delete_record(r);
    }
}

TEST_F(BlobShapeTest, CornersNeedAProperBaseAndANearApex) {
    VrRecord* b = Blob(100, 100, 50);  // half base 6
    VrRecord line{};
    line.flags = VR_LINE << 12;
    line.refx = 100;
    line.refy = 100;
    line.shape.dir = {32767, 0};
    VrShapePoint b1{}, b2{};
    struct Case {
        int height;
        int ok;
    } cases[] = {{7, 0}, {8, 1}, {60, 1}, {61, 0}, {0, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(Triangle_corners(b, &line, {100, 100}, {100 + c.height, 100}, &b1, &b2), c.ok) << c.height;

    // An arc fit: P and Q at most 40 degrees apart around its centre.
    VrRecord* wide = Blob(100, 100, 300);
    VrRecord arc{};
    arc.flags = VR_ARC << 12;
    arc.refx = 100;
    arc.refy = 300;
    arc.shape.radius = 200;
    for (int deg : {39, 41}) {
        const double t = (-90.0 + deg) * M_PI / 180;
        const VrShapePoint q{static_cast<std::int32_t>(std::lround(100 + 200 * std::cos(t))),
                             static_cast<std::int32_t>(std::lround(300 + 200 * std::sin(t)))};
        EXPECT_EQ(Triangle_corners(wide, &arc, {100, 100}, q, &b1, &b2), deg == 39 ? 1 : 0) << deg;
    }
}

TEST_F(BlobShapeTest, TheAreaMustLieBetween100And10000) {
    struct Case {
        int base, height;
        int ok;
    } cases[] = {{8, 20, 0}, {16, 40, 1}, {120, 190, 0}};
    for (const Case& c : cases) {
        const VrShapePoint b1{100, 100}, b2{100, 100 + c.base}, q{100 + c.height, 100 + c.base / 2};
        // A blob whose shape is that very triangle: the areas match exactly.
        VrRecord* blob = Blob(100, 100);
        VrShape* s = vrCreateShape(SHAPE_POLYGON, 3, 7);
        const int pts[7] = {b1.x, b1.y, b2.x, b2.y, q.x, q.y, 0xFFFF};
        for (int i = 0; i < 7; ++i) s->data()[i] = static_cast<std::uint16_t>(pts[i]);
        blob->shapes = s;
        VrRecord* list[1] = {blob};
        EXPECT_EQ(Triangle_match(b1, b2, q, {100, 100 + c.base / 2}, list, 1), c.ok) << c.base << "x" << c.height;
    }
}

TEST_F(BlobShapeTest, ALongChainStopsWhenTheRecordListIsFull) {
    // Twelve short pieces of one desegmented line: the chain walks through
    // the nodes between them until the list of ten is full.
    VrRecord* b = Blob(100, 100, 150);
    VrShape* s = vrCreateShape(SHAPE_DISC, 0, 3);
    s->data()[0] = 100;
    s->data()[1] = 100;
    s->data()[2] = 10;
    b->shapes = s;
    std::vector<VrRecord*> pieces;
    VrRecord* a = b;
    for (int i = 0; i < 12; ++i) {
        VrRecord* n = i == 11 ? Blob(104 + 4 * i, 100) : Node(104 + 4 * i, 100);
        pieces.push_back(Traced(a, n, 100 + 4 * i, 100, 104 + 4 * i, 100, 60));
        a = n;
    }
    Deseg(VR_LINE_DS, b, a, 100, 100, 148, 100, pieces);
    Blob_shape_pass();  // no overrun (ASan), whatever the verdict
    EXPECT_TRUE(b->shapes->kind == SHAPE_DISC || b->shapes->kind == SHAPE_POLYGON);
}

}  // namespace
}  // namespace tw::vr::testing
