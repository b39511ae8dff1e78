/*
 * Checks region and junction reads of links: clipping of query polygons, the inside test, the
 * builders of search regions, and the reader that combines them. The fixture creates records,
 * indexes them in a quadtree that becomes the current one, and drains a read into a vector in
 * delivery order. For region reads the links must exist before the index is built, and the type
 * mask is set before a read is opened. Reads share one state whose generation number, stamped on
 * records as a mark, keeps a link from being delivered twice. A winding number count and a plain
 * cell walk supply the expected answers for random input.
 */
#include <gmock/gmock.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <random>
#include <vector>

#include "vectorizer/store/error_report.h"
#include "vectorizer/store/integer_geometry.h"
#include "vectorizer/store/locational_read.h"
#include "vectorizer/store/quad_index.h"
#include "vectorizer/store/store_fixture.h"

namespace tw::vr {
// Readable failures: points print as (x,y).
[[maybe_unused]] static void PrintTo(const VrPolyPoint& p, std::ostream* os) { *os << '(' << p.x << ',' << p.y << ')'; }
}  // namespace tw::vr

namespace tw::vr::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::UnorderedElementsAre;

using Poly = std::vector<VrPolyPoint>;

// A polygon's bounding box: x0, y0, x1, y1.
std::array<std::int32_t, 4> Bounds(const Poly& poly) {
    // The box starts inside out so that the first point sets all four sides. This works for
    // coordinates within 0..65535, which the polygons passed here keep; an empty polygon would
    // give back the inverted box.
    std::array<std::int32_t, 4> b{65535, 65535, 0, 0};
    for (const VrPolyPoint& q : poly) {
        b[0] = std::min(b[0], q.x);
        b[1] = std::min(b[1], q.y);
        b[2] = std::max(b[2], q.x);
        b[3] = std::max(b[3], q.y);
    }
    return b;
}


class LocReadTest : public VrTest {
protected:
    // The read is closed while the tree it walks still exists. The current pointer is then cleared
    // because Index() begins by freeing the current tree, so a stale pointer would be freed a
    // second time in the next test.
    ~LocReadTest() override {
        Close_locational_read();
        Qt_free(Qt_get_current());
        Qt_set_current(nullptr);
    }

    // Takes a snapshot: links created after this call are not in the tree. An end point beyond the
    // extents has no cell, so the link cannot be found through it.
    void Index(std::uint16_t xmax = 1000, std::uint16_t ymax = 1000) {
        Qt_free(Qt_get_current());
        Qt_set_current(Build_cad_spatial_index(0, 0, xmax, ymax));
    }

    // Opens a region read (no junction record, a polygon instead), collects until the null that
    // marks the end, and closes. Order and repeats are kept, so a link met in two cells appears
    // twice when once is 0. The mask stays set afterwards, and the generation can still be
    // inspected after the close.
    std::vector<VrRecord*> Read(const Poly& p, int once, std::uint16_t mask = 0xffff) {
        Set_locational_type_mask(mask);
        Open_locational_read(nullptr, p.data(), static_cast<std::int16_t>(p.size()), 1, once, nullptr);
        std::vector<VrRecord*> out;
        while (VrRecord* r = Next_locational_read()) out.push_back(r);
        Close_locational_read();
        return out;
    }

    // The builder writes four corners and a (-1,-1) end mark, hence room for five; resizing to n
    // drops the mark. Square(5, 5, 10) gives (-5,-5), (-5,15), (15,15), (15,-5), which is the
    // negative sense the inside test is called with.
    static Poly Square(int x, int y, int r) {
        Poly p(5);
        std::int16_t n;
        Point_search_region(x, y, p.data(), &n, static_cast<std::int16_t>(r));
        p.resize(n);
        return p;
    }

    // A line record with a direction and a radius-free body, for the builders.
    VrRecord* Line(VrRecord* a, VrRecord* b, int x1, int y1, int x2, int y2) {
        // The direction runs from the first point to the second, so swapping the points turns it
        // round. The blobs may be null when a test needs just the geometry.
        VrRecord* l = Link(VR_LINE, a, b, x1, y1, x2, y2);
        Direction_vector(x2 - x1, y2 - y1, &l->shape.dir.dx, &l->shape.dir.dy);
        return l;
    }

    // The arc is linked without blobs; a test that reads it through a junction must set start and
    // end and add the reference itself.
    VrRecord* Arc(int cx, int cy, int r, int x1, int y1, int x2, int y2) {
        VrRecord* a = Link(VR_ARC, nullptr, nullptr, x1, y1, x2, y2);
        a->refx = cx;
        a->refy = cy;
        a->shape.radius = r;
        return a;
    }
};

// The status tells what the clip did: 0 leaves the polygon unchanged, 1 cuts it, 2 means it
// surrounds the window, and -1 means nothing is left.
TEST_F(LocReadTest, ClippingTable) {
    std::vector<VrPolyPoint> out;
    std::int16_t n = 0;
    Set_clip_window(0, 0, 65535, 65535);

    const Poly inside = Square(100, 100, 10);
    EXPECT_EQ(Clip_polygon(inside.data(), 4, -1, out, &n), 0);
    ASSERT_EQ(n, 4);
    EXPECT_TRUE(std::equal(inside.begin(), inside.end(), out.begin()));
    EXPECT_EQ(out[4], (VrPolyPoint{-1, -1}));

    // The square at (5, 5) keeps its part inside the window.
    const Poly corner = Square(5, 5, 10);
    // The corners run from -5 to 15, so the cut leaves the square 0..15. The points are compared
    // without order because the clip may start at a different corner than the input.
    EXPECT_EQ(Clip_polygon(corner.data(), 4, -1, out, &n), 1);
    EXPECT_THAT(Poly(out.begin(), out.begin() + n),
                UnorderedElementsAre(VrPolyPoint{0, 15}, VrPolyPoint{15, 15}, VrPolyPoint{15, 0}, VrPolyPoint{0, 0}));

    // A polygon around the whole window: its corners, in the negative sense.
    const Poly around = {{-10, -10}, {-10, 70000}, {70000, 70000}, {70000, -10}};
    EXPECT_EQ(Clip_polygon(around.data(), 4, -1, out, &n), 2);
    EXPECT_THAT(Poly(out.begin(), out.begin() + n),
                ElementsAre(VrPolyPoint{0, 65535}, VrPolyPoint{65535, 65535}, VrPolyPoint{65535, 0}, VrPolyPoint{0, 0}));

    // Wholly outside.
    const Poly away = {{-110, 40}, {-110, 60}, {-90, 60}, {-90, 40}};
    EXPECT_EQ(Clip_polygon(away.data(), 4, -1, out, &n), -1);
    EXPECT_EQ(n, 0);
}

// The square at (5, 5) is cut to 0..15, and the links starting at (0, 3) and (8, 0) then lie
// exactly on its border, which counts as inside. The diagonal link starts at (30, 30) and stays
// out.
TEST_F(LocReadTest, RegionReadsClipToTheWindow) {
    VrRecord* j = Blob(0, 3);
    VrRecord* on_x0 = Line(j, Blob(0, 300), 0, 3, 0, 300);
    VrRecord* on_y0 = Line(Blob(8, 0), Blob(400, 0), 8, 0, 400, 0);
    Line(Blob(30, 30), Blob(300, 300), 30, 30, 300, 300);
    Index();
    EXPECT_THAT(Read(Square(5, 5, 10), 1), UnorderedElementsAre(on_x0, on_y0));
    EXPECT_TRUE(Read({{-110, 40}, {-110, 60}, {-90, 60}, {-90, 40}}, 1).empty());

    // A query over the whole window falls back to its clamped bounding rectangle.
    const Poly around = {{-10, -10}, {-10, 70000}, {70000, 70000}, {70000, -10}};
    Set_locational_type_mask(0xffff);
    Open_locational_read(nullptr, around.data(), 4, 1, 1, nullptr);
    // The state is examined while the read is open. The clamped rectangle starts at (0,0), whereas
    // the clip's own corners for a surrounded window start at (0,65535); the cycle is the same.
    const VrLocReadState& s = vrLocReadState();
    EXPECT_EQ(s.count, 4);
    EXPECT_THAT(Poly(s.clipped.begin(), s.clipped.begin() + 4),
                ElementsAre(VrPolyPoint{0, 0}, VrPolyPoint{0, 65535}, VrPolyPoint{65535, 65535}, VrPolyPoint{65535, 0}));
    int found = 0;
    while (Next_locational_read()) ++found;
    EXPECT_EQ(found, 3);
}

// Point_in_polygon has three answers: 1 inside, 0 outside and -1 on the boundary, so callers
// compare with 0. On the edge from (50, 40) to (40, 50) x + y is 90: (45, 45) lies on it, while
// (44, 44) with 88 is just outside.
TEST_F(LocReadTest, BoundaryPointsCountAsInside) {
    const Poly diamond = {{50, 40}, {40, 50}, {50, 60}, {60, 50}};  // negative sense
    EXPECT_EQ(Point_in_polygon(50, 40, diamond.data(), 4, -1), -1);  // a vertex
    EXPECT_EQ(Point_in_polygon(45, 45, diamond.data(), 4, -1), -1);  // edge between diagonal quadrants
    EXPECT_EQ(Point_in_polygon(50, 50, diamond.data(), 4, -1), 1);
    EXPECT_EQ(Point_in_polygon(44, 44, diamond.data(), 4, -1), 0);
    EXPECT_EQ(Polygon_orientation(diamond.data(), 4), -1);

    VrRecord* on_vertex = Line(Blob(50, 40), Blob(50, 10), 50, 40, 50, 10);
    VrRecord* on_edge = Line(Blob(45, 45), Blob(10, 10), 45, 45, 10, 10);
    Line(Blob(44, 44), Blob(10, 11), 44, 44, 10, 11);
    Index();
    EXPECT_THAT(Read(diamond, 1), UnorderedElementsAre(on_vertex, on_edge));
}

TEST_F(LocReadTest, OnceFilterDeliversALinkOnce) {
    // Both ends inside the query, in different index cells.
    VrRecord* l = Line(Blob(10, 10), Blob(60, 10), 10, 10, 60, 10);
    Index();
    // The query covers x 5..65 and y -20..40, so both ends qualify. Without the filter the link
    // comes once for each cell that lists it.
    const Poly q = Square(35, 10, 30);
    EXPECT_THAT(Read(q, 1), ElementsAre(l));
    EXPECT_THAT(Read(q, 0), ElementsAre(l, l));
    // A record in the query's box refused by the type mask is stamped too.
    EXPECT_TRUE(Read(q, 1, vrTypeBit(VR_ARC)).empty());
    // The mark is set before the type is tested, so a refused record carries the current
    // generation as well. The plain walk further down keeps the same order.
    EXPECT_EQ(l->read_mark, vrLocReadState().generation);
}

// Each open takes the next generation, and the one after 65535 is 1, not 0. Marks from before the
// wrap have to be cleared then, or an old high mark could pass for a current one and hide its
// record.
TEST_F(LocReadTest, GenerationWrapClearsTheMarks) {
    VrRecord* a = Line(Blob(10, 10), Blob(60, 10), 10, 10, 60, 10);
    VrRecord* b = Line(Blob(12, 12), Blob(14, 40), 12, 12, 14, 40);
    Index();
    const Poly q = Square(35, 10, 30);
    const Poly nowhere = Square(900, 900, 5);
    // These reads find nothing, so they advance the counter without touching the two links; the
    // marks are then set by hand to the highest value.
    for (int i = 0; i < 65535; ++i) Read(nowhere, 1);
    EXPECT_EQ(vrLocReadState().generation, 65535);
    a->read_mark = 65535;
    b->read_mark = 65535;
    EXPECT_THAT(Read(q, 1), UnorderedElementsAre(a, b));
    EXPECT_EQ(vrLocReadState().generation, 1);
    // The links now carry mark 1 and this read has generation 2, so normal counting has resumed
    // and both come again.
    EXPECT_THAT(Read(q, 1), UnorderedElementsAre(a, b));
}

// With a junction record instead of a polygon, the read follows the references held by that blob,
// so no index is built here. A reference counts if the link starts or ends at the blob and its
// type is in the mask; delivery follows the order in which the references were added.
TEST_F(LocReadTest, TopologicalReadAtABlob) {
    VrRecord* j = Blob(100, 100);
    VrRecord* starts = Line(j, Blob(200, 100), 100, 100, 200, 100);
    VrRecord* ends = Line(Blob(100, 0), j, 100, 0, 100, 100);
    VrRecord* arc = Arc(0, 0, 141, 100, 100, 141, 0);
    arc->start = j;
    arc->end = Blob(141, 0);
    V_Add_topo_ref(j, arc);
    VrRecord* stranger = Line(Blob(1, 1), Blob(2, 2), 1, 1, 2, 2);
    V_Add_topo_ref(j, stranger);  // a stale reference: neither starts nor ends at j
    Set_locational_type_mask(vrTypeBit(VR_LINE));
    Open_locational_read(j, nullptr, 0, 1, 1, nullptr);
    std::vector<VrRecord*> got;
    while (VrRecord* r = Next_locational_read()) got.push_back(r);
    EXPECT_THAT(got, ElementsAre(starts, ends));
    EXPECT_EQ(Next_locational_read(), nullptr);

    // This mask has bits 1 to 3 set and lets the arc through besides the lines. The stale
    // reference is a line too, so its absence comes from the check of its ends and not from its
    // type.
    Set_locational_type_mask(0x0e);
    Open_locational_read(j, nullptr, 0, 1, 0, nullptr);
    got.clear();
    while (VrRecord* r = Next_locational_read()) got.push_back(r);
    EXPECT_THAT(got, ElementsAre(starts, ends, arc));
    Close_locational_read();
    EXPECT_EQ(Next_locational_read(), nullptr);
    // At a record that is no junction nothing comes.
    Open_locational_read(starts, nullptr, 0, 1, 0, nullptr);
    EXPECT_EQ(Next_locational_read(), nullptr);
}

// End 0 means the second point of a link and end 1 the first. For the line with m = 30 the region
// begins 10 behind the end with half width 10 and closes 24 ahead with half width 6. Both ends
// give the negative sense, so the starting side changes with the direction.
TEST_F(LocReadTest, SearchRegionBuilders) {
    Poly p(VR_QUERY_POLYGON_ROOM);
    std::int16_t n;
    VrRecord* l = Line(nullptr, nullptr, 100, 100, 200, 100);
    Line_end_search_region(l, 0, p.data(), &n, 30);  // ahead of (200, 100)
    ASSERT_EQ(n, 4);
    EXPECT_THAT(Poly(p.begin(), p.begin() + 5),
                ElementsAre(VrPolyPoint{190, 90}, VrPolyPoint{190, 110}, VrPolyPoint{224, 106},
                            VrPolyPoint{224, 94}, VrPolyPoint{-1, -1}));
    Line_end_search_region(l, 1, p.data(), &n, 30);  // ahead of (100, 100)
    EXPECT_THAT(Poly(p.begin(), p.begin() + 4),
                ElementsAre(VrPolyPoint{110, 110}, VrPolyPoint{110, 90}, VrPolyPoint{76, 94}, VrPolyPoint{76, 106}));

    // Coordinates are taken modulo 65536: 0x10005 becomes 5, and a reach of 3 gives x 2..8 and y
    // 4..10.
    Point_search_region(0x10005, 7, p.data(), &n, 3);
    EXPECT_THAT(Poly(p.begin(), p.begin() + 5), ElementsAre(VrPolyPoint{2, 4}, VrPolyPoint{2, 10}, VrPolyPoint{8, 10},
                                                            VrPolyPoint{8, 4}, VrPolyPoint{-1, -1}));

    // m = 10: B = 1 and four points; R = 5: the half width stays 5.
    VrRecord* small = Arc(100, 100, 5, 105, 100, 100, 105);
    for (int end : {0, 1}) {
        Arc_end_search_region(small, end, p.data(), &n, 10);
        ASSERT_EQ(n, 4);
        for (int i = 0; i < 2; ++i) {
            // The outline goes along one side of the strip and returns along the other, so points
            // i and n-1-i face each other. Their distance is twice the half width, here 10, with a
            // tolerance for rounding to whole coordinates.
            const VrPolyPoint a = p[i], b = p[3 - i];
            EXPECT_NEAR(std::hypot(a.x - b.x, a.y - b.y), 10.0, 1.5);
        }
    }
    VrRecord* big = Arc(1000, 1000, 100, 1100, 1000, 1000, 1100);
    // The point count is 2 * (B + 1): B = 1 gives 4 and B = 3 gives 8. The 26 points here
    // correspond to B = 12.
    Arc_end_search_region(big, 1, p.data(), &n, 1000);
    EXPECT_EQ(n, 26);
    Arc_end_search_region(big, 1, p.data(), &n, 40);  // A = 0.3: B = 1
    EXPECT_EQ(n, 4);
    Arc_end_search_region(big, 0, p.data(), &n, 100);  // A = 0.9: B = 3
    EXPECT_EQ(n, 8);
    // The strip starts on the circle near the end point and runs with the
    // half width growing from 10.
    const double r0 = std::hypot(p[0].x - 1000.0, p[0].y - 1000.0);
    const double r1 = std::hypot(p[7].x - 1000.0, p[7].y - 1000.0);
    EXPECT_NEAR(r0, 110, 1.0);  // outer point first for the second end point
    EXPECT_NEAR(r1, 90, 1.0);
}

// Winding number of a closed polygon about p in the negative sense (as the
// builders run), by exact integer crossings; boundary reported apart.
struct WindingRef {
    bool boundary = false;
    // Set for boundary points where exactly -1 is required; on other edge points it is enough that
    // the answer is not 0.
    bool vertex_or_diagonal = false;
    int winding = 0;
};

// Counts crossings of a ray towards larger x. For the square (2,4), (2,10), (8,10), (8,4) and the
// point (5,7), only the falling edge at x = 8 counts, so wn is -1 and the winding returned is 1.
WindingRef Reference(const Poly& poly, std::int64_t px, std::int64_t py) {
    WindingRef ref;
    int wn = 0;
    const std::size_t n = poly.size();
    for (std::size_t i = 0; i < n; ++i) {
        const std::int64_t ax = poly[i].x, ay = poly[i].y;
        const std::int64_t bx = poly[(i + 1) % n].x, by = poly[(i + 1) % n].y;
        // The cross product is positive when the point lies left of the edge and zero on its line.
        // It is computed in 64 bits because products of coordinate differences can exceed 32.
        const std::int64_t side = (bx - ax) * (py - ay) - (px - ax) * (by - ay);
        // A zero product alone also holds on the line's extension, so the point must lie within
        // the edge's box too.
        if (side == 0 && px >= std::min(ax, bx) && px <= std::max(ax, bx) && py >= std::min(ay, by) &&
            py <= std::max(ay, by)) {
            ref.boundary = true;
            const bool vertex = (px == ax && py == ay) || (px == bx && py == by);
            // The point shares no coordinate with either end, so the ends lie in diagonally
            // opposite quadrants around it. Points on horizontal or vertical edges do not qualify.
            const bool diagonal = ax != px && ay != py && bx != px && by != py;
            if (vertex || diagonal) ref.vertex_or_diagonal = true;
        }
        // Each edge includes its lower end and excludes its upper one. A vertex level with the
        // point is thus not counted twice, and horizontal edges count for nothing.
        if (ay <= py) {
            if (by > py && side > 0) ++wn;
        } else if (by <= py && side < 0) {
            --wn;
        }
    }
    ref.winding = -wn;  // negative sense counts positive
    return ref;
}

TEST_F(LocReadTest, PointInPolygonAgreesWithWindingNumbers) {
    std::mt19937 rng(12345);
    std::vector<Poly> polygons;
    Poly p(VR_QUERY_POLYGON_ROOM);
    std::int16_t n;
    for (auto [dx, dy] : {std::pair{1, 0}, {0, 1}, {3, 4}, {-5, 2}, {-1, -1}, {7, -3}}) {
        for (int end : {0, 1}) {
            VrRecord* l = Line(nullptr, nullptr, 500, 500, 500 + dx * 20, 500 + dy * 20);
            for (int m : {20, 45, 100}) {
                Line_end_search_region(l, end, p.data(), &n, static_cast<std::int16_t>(m));
                // Copies just the n corners, since p is reused for the next region and holds the
                // end mark behind them.
                polygons.emplace_back(p.begin(), p.begin() + n);
            }
        }
    }
    for (int r : {5, 30, 80}) {
        for (int end : {0, 1}) {
            VrRecord* a = Arc(500, 500, r, 500 + r, 500, 500, 500 + r);
            for (int m : {10, 60, 150}) {
                Arc_end_search_region(a, end, p.data(), &n, static_cast<std::int16_t>(m));
                polygons.emplace_back(p.begin(), p.begin() + n);
            }
        }
    }
    for (int r : {1, 7, 40}) {
        Point_search_region(500, 500, p.data(), &n, static_cast<std::int16_t>(r));
        polygons.emplace_back(p.begin(), p.begin() + n);
    }
    int insides = 0, boundaries = 0;
    for (const Poly& poly : polygons) {
        const auto [x0, y0, x1, y1] = Bounds(poly);
        // The margin of 3 brings in points outside the polygon's box as well; the fixed seed makes
        // a failure repeatable.
        std::uniform_int_distribution<int> xs(x0 - 3, x1 + 3), ys(y0 - 3, y1 + 3);
        for (int k = 0; k < 400; ++k) {
            const int x = xs(rng), y = ys(rng);
            const WindingRef ref = Reference(poly, x, y);
            const int got = Point_in_polygon(x, y, poly.data(), static_cast<int>(poly.size()), -1);
            SCOPED_TRACE(::testing::Message() << "point " << x << "," << y << " polygon of " << poly.size());
            if (ref.boundary) {
                ++boundaries;
                if (ref.vertex_or_diagonal)
                    EXPECT_EQ(got, -1);
                else
                    EXPECT_NE(got, 0);
            } else {
                // Overlapping parts may wind more than once and still answer 1, while a winding of
                // zero or less answers 0.
                EXPECT_EQ(got, ref.winding >= 1 ? 1 : 0);
                insides += got;
            }
        }
    }
    // The floors keep the test from passing on samples that missed the interiors or the edges.
    EXPECT_GT(insides, 1000);
    EXPECT_GT(boundaries, 10);
}

// The quick test of a read's polygon answers as Point_in_polygon does, for
// builder polygons and random quadrilaterals of both senses, convex or not,
// degenerate ones included; points on the edges' lines are sought out.
TEST_F(LocReadTest, PolygonTestAgreesWithPointInPolygon) {
    std::mt19937 rng(4242);
    std::vector<Poly> polygons;
    Poly p(VR_QUERY_POLYGON_ROOM);
    std::int16_t n;
    std::uniform_int_distribution<int> coord(400, 600), dir(-9, 9);
    for (int k = 0; k < 60; ++k) {
        const int x = coord(rng), y = coord(rng);
        int dx = dir(rng), dy = dir(rng);
        // A line of zero length would have no direction for the region to follow.
        if (dx == 0 && dy == 0) dx = 1;
        VrRecord* l = Line(nullptr, nullptr, x, y, x + dx * 7, y + dy * 7);
        Line_end_search_region(l, k % 2, p.data(), &n, static_cast<std::int16_t>(10 + k * 3));
        polygons.emplace_back(p.begin(), p.begin() + n);
    }
    for (int r : {4, 30, 90}) {
        VrRecord* a = Arc(500, 500, r, 500 + r, 500, 500, 500 + r);
        Arc_end_search_region(a, r % 2, p.data(), &n, 60);
        polygons.emplace_back(p.begin(), p.begin() + n);
    }
    std::uniform_int_distribution<int> small(0, 12);
    for (int k = 0; k < 400; ++k) {
        Poly q(4);
        // The small grid makes repeated points, crossing sides and flat shapes frequent among the
        // 800 quadrilaterals.
        for (VrPolyPoint& v : q) v = {small(rng), small(rng)};
        if (k % 5 == 0) q[2] = {(q[1].x + q[3].x) / 2, (q[1].y + q[3].y) / 2};  // a straight angle
        polygons.push_back(q);
        std::reverse(q.begin(), q.end());
        polygons.push_back(q);
    }
    int decided = 0;
    for (const Poly& poly : polygons) {
        VrPolygonTest test;
        test.Set(poly.data(), static_cast<int>(poly.size()));
        const auto [x0, y0, x1, y1] = Bounds(poly);
        // Checks each whole point of the box and a rim of 2 rather than a sample, so points on
        // edges and on their extensions are met without searching for them.
        for (int y = y0 - 2; y <= y1 + 2; ++y)
            for (int x = x0 - 2; x <= x1 + 2; ++x) {
                // Comparing with 0 folds the boundary answer -1 into inside, as Inside() gives a
                // plain yes or no.
                const bool want = Point_in_polygon(x, y, poly.data(), static_cast<int>(poly.size()), -1) != 0;
                ASSERT_EQ(test.Inside(x, y), want) << "point " << x << "," << y << " polygon of " << poly.size();
                decided += want;
            }
    }
    EXPECT_GT(decided, 10000);
}

// Region reads against the plain reading they replace: every record of the
// collected cells stamped in turn, then filtered by type and polygon. Over
// random links and a series of queries (some reading twice, some with the
// once filter off), both give the same records in the same order.
TEST_F(LocReadTest, RegionReadsAgreeWithThePlainCellWalk) {
    std::mt19937 rng(77);
    std::uniform_int_distribution<int> coord(0, 900), step(-40, 40), type(1, 3);
    std::vector<VrRecord*> links;
    for (int k = 0; k < 1500; ++k) {
        const int x = coord(rng), y = coord(rng);
        const int x2 = std::clamp(x + step(rng), 0, 950), y2 = std::clamp(y + step(rng), 0, 950);
        VrRecord* l = Line(Blob(x, y), Blob(x2, y2), x, y, x2, y2);
        if (type(rng) == 3) V_Change_record_type(l, VR_ARC);
        links.push_back(l);
    }
    Index(950, 950);
    std::map<const VrRecord*, std::uint32_t> marks;  // the plain reading's stamps
    std::uint32_t generation = 0;
    // Computes the expected result of one read. It uses the unclipped polygon: the links lie
    // within 0..950, so cutting the query at the window's edge cannot change which ends are
    // inside.
    auto plain = [&](const Poly& q, int once, std::uint16_t mask) {
        ++generation;
        std::int32_t bx0 = q[0].x, by0 = q[0].y, bx1 = bx0, by1 = by0;
        for (const VrPolyPoint& v : q) {
            bx0 = std::min(bx0, v.x);
            by0 = std::min(by0, v.y);
            bx1 = std::max(bx1, v.x);
            by1 = std::max(by1, v.y);
        }
        auto inside = [&](std::int32_t x, std::int32_t y) {
            // The box contains the polygon, so this comparison changes no answer and merely spares
            // the costlier test.
            return x >= bx0 && x <= bx1 && y >= by0 && y <= by1 &&
                   Point_in_polygon(x, y, q.data(), static_cast<int>(q.size()), -1) != 0;
        };
        std::vector<VrRecord*> out;
        VrQuadCursor* c = Qt_collect(Qt_get_current(), bx0, by0, bx1, by1);
        while (VrRecord* r = Qt_next(c)) {
            if (once) {
                // A record not seen before gets mark 0 from the map, and generations start at 1,
                // so it passes. Stamping comes ahead of the type and polygon tests, and a second
                // listing in another cell is skipped.
                if (marks[r] >= generation) continue;
                marks[r] = generation;
            }
            if (!vrTypeIn(r, mask)) continue;
            // One end inside is enough; a link that crosses the query with both ends outside is
            // not delivered.
            if (inside(r->ends.p.x1, r->ends.p.y1) || inside(r->ends.p.x2, r->ends.p.y2)) out.push_back(r);
        }
        Qt_free_cursor(c);
        return out;
    };
    Poly p(VR_QUERY_POLYGON_ROOM);
    std::int16_t n;
    int found = 0;
    for (int k = 0; k < 400; ++k) {
        VrRecord* near = links[rng() % links.size()];
        // Starting at an existing link makes hits likely. The step is at least -40, so adding 41
        // keeps the x extent at 1 or more and the direction defined. These helper lines are made
        // after Index(), so neither reading meets them.
        VrRecord* l = Line(nullptr, nullptr, near->ends.p.x1, near->ends.p.y1, near->ends.p.x1 + step(rng) + 41,
                           near->ends.p.y1 + step(rng));
        Line_end_search_region(l, k % 2, p.data(), &n, static_cast<std::int16_t>(20 + k % 60));
        const Poly q(p.begin(), p.begin() + n);
        const int once = k % 7 != 0;
        const std::uint16_t mask = k % 3 ? 0x0e : vrTypeBit(VR_LINE);
        // Odd queries run twice, which shows that marks left by the first reading do not suppress
        // the second.
        for (int again = 0; again < 1 + k % 2; ++again) {
            const std::vector<VrRecord*> want = plain(q, once, mask);
            ASSERT_EQ(Read(q, once, mask), want) << "query " << k;
            found += static_cast<int>(want.size());
        }
    }
    EXPECT_GT(found, 2000);
}

// The largest builder polygon laid across a window corner, and a zigzag that
// enters and leaves through other sides at every vertex: the clip outgrows
// the 52 points a fixed buffer would hold, and every point stays in the window.
TEST_F(LocReadTest, ClippingLargePolygonsStaysInsideTheWindow) {
    Poly p(VR_QUERY_POLYGON_ROOM);
    std::int16_t n;
    VrRecord* a = Arc(3, 4, 40, 43, 4, 3, 44);
    Arc_end_search_region(a, 1, p.data(), &n, 300);
    ASSERT_EQ(n, 26);
    // Leaves through x = 0 and comes back through y = 0: read in the negative
    // sense, each return inserts three corners.
    Poly zigzag;
    // Eight rounds of three points and the two added below make 26, the same count as the arc's
    // region, so both polygons can be passed with that number.
    for (int i = 0; i < 8; ++i) {
        zigzag.push_back({5, 20 + i});
        zigzag.push_back({-10, -10});
        zigzag.push_back({20 + i, 5});
    }
    zigzag.push_back({5, 30});
    zigzag.push_back({-10, -10});
    Set_clip_window(0, 0, 65535, 65535);
    for (const Poly& poly : {Poly(p.begin(), p.begin() + n), zigzag}) {
        std::vector<VrPolyPoint> out;
        std::int16_t m = 0;
        const int status = Clip_polygon(poly.data(), 26, -1, out, &m);
        EXPECT_EQ(status, 1);
        ASSERT_GE(m, 3);
        ASSERT_EQ(out.size(), static_cast<std::size_t>(m) + 1);
        for (int i = 0; i < m; ++i) {
            EXPECT_GE(out[i].x, 0);
            EXPECT_GE(out[i].y, 0);
            EXPECT_LE(out[i].x, 65535);
            EXPECT_LE(out[i].y, 65535);
        }
        EXPECT_EQ(out[m], (VrPolyPoint{-1, -1}));
        // Both polygons have 26 points, so it is the first vertex that tells the zigzag apart.
        if (poly.size() == zigzag.size() && poly[0] == zigzag[0]) {
            // Inside the window lie 17 vertices, the nine trips outside cross its border twice
            // each, and eight returns add three corners: 17 + 18 + 24 = 59 points even before any
            // corners of the closing trip.
            EXPECT_GT(m, 52);
        }
    }
    Index();
    Set_locational_type_mask(0xffff);
    Open_locational_read(nullptr, zigzag.data(), 26, 1, 1, nullptr);
    EXPECT_GT(vrLocReadState().count, 52);
    Close_locational_read();
}

TEST_F(LocReadTest, QueriesAreRecordedOnTheCurrentObjectsFirstBlob) {
    Line(Blob(10, 10), Blob(60, 10), 10, 10, 60, 10);
    Index();
    VrRecord* first = object_->chains[VR_BLOB];
    const Poly q = Square(35, 10, 30);
    Read(q, 1);
    ASSERT_NE(first->shapes, nullptr);
    const VrShape* s = first->shapes;
    EXPECT_EQ(s->kind, SHAPE_POLYGON);
    ASSERT_EQ(s->npoints, 4);
    // The square reaches from y = -20 to 40, but y starts at 0 here, so the clipped polygon is
    // what gets recorded. It is stored as 16-bit x,y pairs, where the end mark -1 reads 0xFFFF.
    const std::uint16_t expected[] = {5, 0, 5, 40, 65, 40, 65, 0, 0xFFFF};
    EXPECT_TRUE(std::equal(std::begin(expected), std::end(expected), s->data()));

    // Out of memory while recording ends the run with its report.
    ctx_.heap.fail_allocation(1);
    // The guard turns the run's abort into a status. The failure is switched off right afterwards
    // so that later allocations in the test succeed.
    const int status = vrRunGuarded([&] { Read(q, 1); });
    ctx_.heap.fail_allocation(0);
    EXPECT_EQ(status, VR_ERR_NO_MEMORY);
    EXPECT_NE(LogText().find("Open_locational_read() - out of memory"), std::string::npos);

    // A current object without blobs records nothing.
    VrObject* empty = V_New_object();
    V_Set_current_object(empty);
    Read(q, 1);
    EXPECT_EQ(empty->chains[VR_BLOB], nullptr);
}

}  // namespace
}  // namespace tw::vr::testing
