// The blob pass: junctions, solid areas drawn as discs, span images, strips
// and the shapes made of them.
#include <set>

#include "vectorizer/stages/vectorizer_fixture.h"

namespace tw::vr {
namespace {

using namespace vec_testing;

class BlobTest : public VecTest {
protected:
    BlobTest() {
        s_->container = static_cast<VrObject*>(V_Calloc(1, sizeof(VrObject)));
        s_->container->flags = VR_OBJECT << 12;
    }

    VrvVertex* Vertex(int x, int y, std::uint16_t width) {
        auto* v = vrAllocZeroed<VrvVertex>();
        v->x = x;
        v->y = y;
        v->width = width;
        v->next = s_->vertices;
        if (s_->vertices) s_->vertices->prev = v;
        s_->vertices = v;
        return v;
    }

    // A raw chain from a, stepping by the codes, with the widths of each entry
    // (entry 0 first), ending at b.
    VrvChain* Raw(VrvVertex* a, VrvVertex* b, const std::vector<int>& codes, const std::vector<std::uint16_t>& widths) {
        auto* c = vrAllocZeroed<VrvChain>();
        c->start = a;
        c->end = b;
        c->next = s_->chains;
        if (s_->chains) s_->chains->prev = c;
        s_->chains = c;
        VrChainBlock* block = nullptr;
        for (std::size_t i = 0; i < widths.size(); ++i) {
            if (i % kVrChainBlockSteps == 0) {
                auto* nb = vrAllocZeroed<VrChainBlock>();
                nb->prev = block;
                if (block)
                    block->next = nb;
                else
                    c->first_block = nb;
                block = nb;
            }
            block->steps[i % kVrChainBlockSteps] = {static_cast<std::uint16_t>(i == 0 ? 0xFFFF : codes[i - 1]), widths[i]};
        }
        vrvAddLink(s_, a, {c, nullptr});
        if (b) vrvAddLink(s_, b, {c, nullptr});
        return c;
    }

    // A line record from v along the pixels, appended to the container.
    VrRecord* Link(VrvVertex* v, std::uint16_t width, const Path& pixels) {
        auto* r = static_cast<VrRecord*>(V_Calloc(1, sizeof(VrRecord)));
        r->flags = VR_LINE << 12;
        vrvAppendRecord(s_, r);
        r->width = width;
        r->start = reinterpret_cast<VrRecord*>(v);
        r->regres = static_cast<VrRegres*>(V_Calloc(1, sizeof(VrRegres)));
        for (auto [x, y] : pixels) Regres_add_point(r->regres, x, y);
        vrvAddLink(s_, v, {nullptr, r});
        return r;
    }

    VrRecord* OnlyBlob() {
        VrRecord* b = s_->container->chains[VR_BLOB];
        EXPECT_TRUE(b && !b->next);
        return b;
    }

    std::vector<std::uint16_t> Widths(int n, std::uint16_t w) { return std::vector<std::uint16_t>(n, w); }

    int ShapeCount(const VrRecord* b) {
        int n = 0;
        for (const VrShape* sh = b->shapes; sh; sh = sh->next) ++n;
        return n;
    }
};

Path HLine(int x0, int x1, int y) {
    Path p;
    for (int x = x0; x1 >= x0 ? x <= x1 : x >= x1; x += x1 >= x0 ? 1 : -1) p.push_back({x, y});
    return p;
}
Path VLine(int x, int y0, int y1) {
    Path p;
    for (int y = y0; y1 >= y0 ? y <= y1 : y >= y1; y += y1 >= y0 ? 1 : -1) p.push_back({x, y});
    return p;
}

TEST_F(BlobTest, ThreeThinLinesMakeAJunction) {
    VrvVertex* v = Vertex(50, 50, 30);
    VrvVertex* w = Vertex(52, 50, 30);
    Raw(v, w, {0, 0}, Widths(3, 30));
    VrRecord* l[3] = {Link(v, 20, HLine(50, 10, 50)), Link(v, 20, VLine(50, 50, 10)), Link(w, 20, HLine(52, 90, 50))};
    vrBlobPass(s_);
    VrRecord* b = OnlyBlob();
    ASSERT_TRUE(b);
    EXPECT_EQ(b->nlinks, 3);
    EXPECT_EQ(b->merged_chains, 1);
    EXPECT_EQ(b->width, 30);
    EXPECT_EQ(b->shapes, nullptr);
    EXPECT_EQ(std::make_pair(b->cx, b->cy), std::make_pair(51, 50));  // mean of the three entries of width 30
    for (VrRecord* r : l) EXPECT_EQ(r->start, b);
    EXPECT_EQ(std::set<VrRecord*>(b->links, b->links + 3), std::set<VrRecord*>(l, l + 3));
    EXPECT_EQ(s_->chains, nullptr);
    EXPECT_EQ(s_->vertices, nullptr);  // both held only the chain and the links
}

// Dense speckle gathers more links at one blob than a 16-bit count holds:
// every one is kept, in order, through the continue records.
TEST_F(BlobTest, ABlobTakesLinksPastSixteenBits) {
    auto* blob = static_cast<VrRecord*>(V_Calloc(1, sizeof(VrRecord)));
    blob->flags = VR_BLOB << 12;
    vrvAppendRecord(s_, blob);
    VrRecord* links[3];
    for (VrRecord*& l : links) {
        l = static_cast<VrRecord*>(V_Calloc(1, sizeof(VrRecord)));
        l->flags = VR_LINE << 12;
    }
    constexpr int kLinks = 40000;
    for (int i = 0; i < kLinks; ++i) vrvBlobAddLink(s_, blob, links[i % 3]);
    ASSERT_EQ(blob->nlinks, kLinks);
    for (int i : {0, 10, 11, 32766, 32767, 32768, kLinks - 1}) EXPECT_EQ(V_Get_topo_ref(blob, i), links[i % 3]) << i;
    EXPECT_EQ(V_Get_topo_ref(blob, kLinks), nullptr);
    for (VrRecord* l : links) V_Free(l);
}

// A group without links whose only width is w at one position.
TEST_F(BlobTest, SingleWidthGroupsTable) {
    struct Case {
        std::uint16_t width;
        int shapes;
        std::int16_t kind;
        int area;
    };
    const Case cases[] = {
        {60, 1, SHAPE_DISC, 97},      // disc radius 5: ratio 11, fill 80
        {70, 1, SHAPE_POLYGON, 137},  // radius 6: ratio 9
        {50, 1, SHAPE_POLYGON, 69},   // radius 4: ratio 8
        {14, 0, 0, 0},                // (14 + 5) / 10 = 1: a junction
    };
    for (const Case& c : cases) {
        VrvVertex* v = Vertex(40, 30, c.width);
        Raw(v, v, {}, {c.width});
        vrBlobPass(s_);
        VrRecord* b = s_->tails[VR_BLOB];
        ASSERT_TRUE(b);
        EXPECT_EQ(b->width, c.width);
        EXPECT_EQ(b->pntlength, c.area) << c.width;
        ASSERT_EQ(ShapeCount(b), c.shapes) << c.width;
        if (c.shapes) {
            const VrShape* sh = b->shapes;
            EXPECT_EQ(sh->kind, c.kind) << c.width;
            if (c.kind == SHAPE_DISC) {
                EXPECT_EQ(sh->npoints, 0);
                EXPECT_EQ(sh->data()[0], 40);
                EXPECT_EQ(sh->data()[1], 30);
                EXPECT_EQ(sh->data()[2], 6);
            } else {
                // Polygon corners lie on the disc's outline, closed by 0xFFFF.
                const std::uint16_t* d = sh->data();
                for (int i = 0; i < sh->npoints; ++i) {
                    const int dx = d[2 * i] - 40, dy = d[2 * i + 1] - 30;
                    EXPECT_LE(dx * dx + dy * dy, (c.width / 10) * (c.width / 10)) << c.width;
                }
                EXPECT_EQ(d[2 * sh->npoints], kVrEndOfList);
            }
        }
        EXPECT_EQ(s_->chains, nullptr);
        EXPECT_EQ(s_->vertices, nullptr);
    }
    // The disc of radius 5 is one strip of 11 rows with three segments a side.
    VrSpanImage* im = vrCreateSpanImage(s_, 0, 20);
    Add_disc_spans(s_, im, 10, 10, 5);
    std::uint32_t area = 0;
    EXPECT_EQ(Extract_span_strip(im, s_->xs, s_->xs3, s_->ys, &area), 11);
    EXPECT_EQ(area, 97u);
    s_->tolerance = 1;
    EXPECT_EQ(Partition_corners(s_, s_->segs1, s_->xs, s_->ys, 11), 3);
    EXPECT_EQ(Partition_corners(s_, s_->segs2, s_->xs3, s_->ys, 11), 3);
    EXPECT_EQ(Extract_span_strip(im, s_->xs, s_->xs3, s_->ys, &area), 0);
    vrFreeSpanImage(im);
}

// Two records meeting at a corner: the reference width is 72 % of the
// group's; continuing each other in a line, it stays whole.
TEST_F(BlobTest, ReferenceWidthOfTwoLinks) {
    for (bool corner : {true, false}) {
        VrvVertex* v = Vertex(50, 50, 100);
        Raw(v, v, {}, {100});
        Link(v, 65, HLine(50, 10, 50));
        Link(v, 65, corner ? VLine(50, 50, 10) : HLine(50, 90, 50));
        vrBlobPass(s_);
        EXPECT_EQ(s_->ref_width, corner ? 72 : 100);
        // w + 10 = 75: a junction against 72, a solid against 100.
        EXPECT_EQ(ShapeCount(s_->tails[VR_BLOB]) > 0, !corner);
    }
}

// An arrowhead at a line end (one link): solid when w + 10 < W, its
// polygon joint when 2w >= W.
TEST_F(BlobTest, ArrowheadAtALineEnd) {
    struct Case {
        std::uint16_t link_width;
        std::int16_t kind;
    };
    for (const Case& c : {Case{30, SHAPE_JOINT_POLYGON}, Case{20, SHAPE_POLYGON}, Case{55, 0}}) {
        VrvVertex* v = Vertex(100, 50, 60);
        VrvVertex* tip = Vertex(110, 50, 60);
        Raw(v, tip, std::vector<int>(10, 0), Widths(11, 60));
        Link(v, c.link_width, HLine(100, 30, 50));
        vrBlobPass(s_);
        VrRecord* b = s_->tails[VR_BLOB];
        EXPECT_EQ(b->nlinks, 1);
        if (c.kind == 0) {
            EXPECT_EQ(b->shapes, nullptr);  // 55 + 10 >= 60: a junction
            continue;
        }
        ASSERT_EQ(ShapeCount(b), 1) << c.link_width;
        EXPECT_EQ(b->shapes->kind, c.kind) << c.link_width;
        EXPECT_EQ(b->shapes->npoints, vrSegmentCount(s_->segs1) + vrSegmentCount(s_->segs2) + 2);
    }
}

// Two links, one of width 0: the joint test divides by the smaller width,
// so a zero width is simply not a joint.
TEST_F(BlobTest, ZeroWidthLinkIsNoJoint) {
    VrvVertex* v = Vertex(100, 50, 60);
    VrvVertex* tip = Vertex(110, 50, 60);
    Raw(v, tip, std::vector<int>(10, 0), Widths(11, 60));
    Link(v, 0, HLine(100, 30, 50));
    Link(tip, 40, HLine(110, 180, 50));
    vrBlobPass(s_);
    VrRecord* b = OnlyBlob();
    ASSERT_TRUE(b && b->shapes);
    EXPECT_EQ(s_->ref_width, 60);
    EXPECT_EQ(b->shapes->kind, SHAPE_POLYGON);
}

// Widths that all carry the mark leave no entry of the maximum: the blob
// sits at the group's first vertex instead of dividing by zero.
TEST_F(BlobTest, AllMarkedWidthsCentreOnFirstVertex) {
    VrvVertex* v = Vertex(20, 30, 0x8000 | 40);
    VrvVertex* w = Vertex(23, 30, 0x8000 | 40);
    Raw(v, w, {0, 0, 0}, Widths(4, 0x8000 | 40));
    vrBlobPass(s_);
    VrRecord* b = OnlyBlob();
    ASSERT_TRUE(b);
    EXPECT_EQ(std::make_tuple(b->cx, b->cy, b->width), std::make_tuple(20, 30, 0));
}

// Groups follow shared vertices; chains at other vertices form groups of their own.
TEST_F(BlobTest, GroupsThroughSharedVertices) {
    VrvVertex* a = Vertex(10, 10, 40);
    VrvVertex* b = Vertex(12, 10, 40);
    VrvVertex* c = Vertex(12, 12, 40);
    VrvVertex* far = Vertex(80, 80, 40);
    Raw(a, b, {0, 0}, Widths(3, 40));
    Raw(b, c, {2, 2}, Widths(3, 40));
    Raw(far, far, {}, {40});
    vrBlobPass(s_);
    int blobs = 0, chains = 0;
    for (VrRecord* r = s_->container->chains[VR_BLOB]; r; r = r->next) {
        ++blobs;
        chains += r->merged_chains;
    }
    EXPECT_EQ(blobs, 2);
    EXPECT_EQ(chains, 3);
}

TEST_F(BlobTest, DiscSpans) {
    for (auto [r, area] : {std::pair{1, 5u}, std::pair{2, 21u}, std::pair{5, 97u}}) {
        VrSpanImage* im = vrCreateSpanImage(s_, 0, 20);
        Add_disc_spans(s_, im, 10, 10, r);
        EXPECT_EQ(Span_area(im), area) << r;
        vrFreeSpanImage(im);
    }
}

std::vector<std::pair<int, int>> RowSpans(const VrSpanImage* im, int row) {
    std::vector<std::pair<int, int>> out;
    for (const VrSpan* p = im->rows[row - im->first_row]; p; p = p->next) out.push_back({p->first, p->last});
    return out;
}

TEST_F(BlobTest, SpansMergeOnlyWhenTouching) {
    using V = std::vector<std::pair<int, int>>;
    VrSpanImage* im = vrCreateSpanImage(s_, 5, 9);
    PRTITION2(s_, im, 5, 10, 12);
    PRTITION2(s_, im, 5, 13, 15);  // touching: one span
    EXPECT_EQ(RowSpans(im, 5), (V{{10, 15}}));
    PRTITION2(s_, im, 6, 10, 12);
    PRTITION2(s_, im, 6, 14, 15);  // one empty column between
    PRTITION2(s_, im, 6, 20, 22);
    PRTITION2(s_, im, 6, 2, 4);    // new head
    EXPECT_EQ(RowSpans(im, 6), (V{{2, 4}, {10, 12}, {14, 15}, {20, 22}}));
    PRTITION2(s_, im, 6, 11, 19);  // bridges three spans
    EXPECT_EQ(RowSpans(im, 6), (V{{2, 4}, {10, 22}}));
    PRTITION2(s_, im, 4, 0, 100);  // above the first row: ignored
    EXPECT_EQ(Span_area(im), 6u + 3 + 13);
    vrFreeSpanImage(im);
}

// Strips follow the leftmost overlapping span, stop at 999 rows and at a
// span that only touches diagonally.
TEST_F(BlobTest, StripExtraction) {
    VrSpanImage* im = vrCreateSpanImage(s_, 0, 1199);
    for (int row = 0; row < 1200; ++row) PRTITION2(s_, im, row, 5, 8);
    std::uint32_t area = 0;
    EXPECT_EQ(Extract_span_strip(im, s_->xs, s_->xs3, s_->ys, &area), 999);
    EXPECT_EQ(area, 999u * 4);
    EXPECT_EQ(s_->ys[998], 998);
    EXPECT_EQ(Extract_span_strip(im, s_->xs, s_->xs3, s_->ys, &area), 201);
    EXPECT_EQ(s_->ys[0], 999);
    EXPECT_EQ(Extract_span_strip(im, s_->xs, s_->xs3, s_->ys, &area), 0);
    vrFreeSpanImage(im);

    im = vrCreateSpanImage(s_, 0, 3);
    PRTITION2(s_, im, 0, 10, 12);
    PRTITION2(s_, im, 0, 20, 22);
    PRTITION2(s_, im, 1, 13, 14);  // diagonal to row 0's first span
    PRTITION2(s_, im, 1, 21, 21);
    EXPECT_EQ(Extract_span_strip(im, s_->xs, s_->xs3, s_->ys, &area), 1);
    EXPECT_EQ(Extract_span_strip(im, s_->xs, s_->xs3, s_->ys, &area), 2);  // 20-22 with 21 below
    EXPECT_EQ(Extract_span_strip(im, s_->xs, s_->xs3, s_->ys, &area), 1);  // 13-14 alone
    vrFreeSpanImage(im);
}

// A ragged left border needs more than 252 segments at tolerance 1 and 2.
TEST_F(BlobTest, BordersRepartitionedAtHigherTolerance) {
    VrRecord blob{};
    s_->blob = &blob;
    s_->span_image = vrCreateSpanImage(s_, 0, 299);
    for (int row = 0; row < 300; ++row) PRTITION2(s_, s_->span_image, row, row % 2 ? 13 : 10, 50);
    vrSpanShapes(s_, false);
    EXPECT_EQ(s_->tolerance, 3);
    ASSERT_TRUE(blob.shapes);
    EXPECT_EQ(blob.shapes->kind, SHAPE_POLYGON);
    EXPECT_LE(blob.shapes->npoints, 254);
    EXPECT_EQ(blob.shapes->next, nullptr);
    V_Free(blob.shapes);
    vrFreeSpanImage(s_->span_image);
    s_->span_image = nullptr;
    s_->blob = nullptr;
}

}  // namespace
}  // namespace tw::vr
