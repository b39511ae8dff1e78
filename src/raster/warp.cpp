// REDIT_WARP: a Delaunay mesh of the source control points in the unit
// square (corners fixed), an affine map per triangle, black pixels mapped
// forward tile by tile and the holes of stretched areas filled by mapping
// candidates back.
//
// Notes:
// 1. A degenerate triangle (collinear source vertices, as left when a point
//    is inserted on an edge) is never legal, so the legalisation flips it
//    away; the flips are capped so a numerically stuck mesh still ends.
// 2. Triangles whose map cannot be inverted are never chosen for a pixel.
#include "raster/warp.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>
#include <vector>

#include "raster/engine_state.h"
#include "raster/tile_helpers.h"
#include "vectorizer/vectorizer.h"

namespace {

// One mesh triangle. A to F map source to destination: x' = A*x + B*y + C and y' = D*x + E*y + F.
// The fields nb[i], src[i] and src[(i + 1) % 3] belong together: nb[i] is the triangle across the
// edge between those two vertices, or null on the border of the square.
struct Triangle {
    double A = 0, B = 0, C = 0, D = 0, E = 0, F = 0;
    double det = 0;
    // Inverse of the determinant A*E - B*D of the map, not of det, which belongs to the source
    // triangle.
    double invdet = 0;
    bool usable = false;
    gPoint src[3]{};
    gPoint dst[3]{};
    Triangle* nb[3] = {nullptr, nullptr, nullptr};
    // Cleared on removal, so that entries still waiting on the legalisation stack can be
    // recognised as stale.
    bool alive = true;
};

// Exact comparison is enough because mesh vertices are copied from triangle to triangle and never
// recomputed.
bool Same(const gPoint& a, const gPoint& b) { return a.x == b.x && a.y == b.y; }

class Mesh {
public:
    std::vector<Triangle*> list;  // alive triangles in list order

    // Appends a triangle with no neighbours and no map. The caller links nb, and
    // ComputeTriangleMap must run before a pixel lookup can choose it.
    Triangle* AddTriangle(const gPoint s[3], const gPoint d[3]) {
        pool_.push_back(std::make_unique<Triangle>());
        Triangle* t = pool_.back().get();
        for (int i = 0; i < 3; ++i) t->src[i] = s[i], t->dst[i] = d[i];
        list.push_back(t);
        return t;
    }
    // Takes t off the list, where it must be present, but leaves the object in pool_. Pointers
    // held by the stack or by a running flip therefore stay valid until the mesh is destroyed.
    void RemoveTriangle(Triangle* t) {
        t->alive = false;
        list.erase(std::find(list.begin(), list.end(), t));
    }

private:
    std::vector<std::unique_ptr<Triangle>> pool_;
};

struct EdgeEntry {
    Triangle* tri;
    int edge;
};

// Points the slot of x that looked at from to `to`.
void LinkNeighbour(Triangle* x, const Triangle* from, Triangle* to) {
    if (!x) return;
    for (Triangle*& n : x->nb)
        if (n == from) n = to;
}

// Index of the edge of t that joins a and b, or -1. Both directions are tested because two
// adjacent triangles run along their common edge in opposite directions.
int SharedEdge(const Triangle* t, const gPoint& a, const gPoint& b) {
    for (int i = 0; i < 3; ++i) {
        const gPoint& p = t->src[i];
        const gPoint& q = t->src[(i + 1) % 3];
        if ((Same(p, a) && Same(q, b)) || (Same(p, b) && Same(q, a))) return i;
    }
    return -1;
}

// The neighbour of old across the edge (a, b) becomes t's neighbour across
// t's edge e, with its link back.
void TransferNeighbour(const Triangle* old, Triangle* t, int e, const gPoint& a, const gPoint& b) {
    int i = SharedEdge(old, a, b);
    Triangle* x = i >= 0 ? old->nb[i] : nullptr;
    t->nb[e] = x;
    LinkNeighbour(x, old, t);
}

// True for the sides of the unit square: (0,0) to (0,1) gives dx = 0 and dy = 1, while (0,0) to
// (0.5,0) gives false.
bool IsCornerEdge(const gPoint& a, const gPoint& b) {
    double dx = std::fabs(a.x - b.x), dy = std::fabs(a.y - b.y);
    return (dx == 0 || dx == 1) && (dy == 0 || dy == 1);
}

// Delaunay test: the edge is legal if the vertex of n opposite to it is not inside the
// circumcircle of c. A border edge has no neighbour and cannot be flipped, so it is checked before
// the degenerate case.
bool EdgeIsLegal(const Triangle* c, int e, const Triangle* n) {
    if (!n) return true;
    tw::vr::DCircle circle;
    if (!tw::vr::Circle_through_3_points({c->src[0].x, c->src[0].y}, {c->src[1].x, c->src[1].y},
                                         {c->src[2].x, c->src[2].y}, circle))
        return false;  // degenerate: flip it away (note 1)
    const gPoint& a = c->src[e];
    const gPoint& b = c->src[(e + 1) % 3];
    for (const gPoint& f : n->src) {
        if (Same(f, a) || Same(f, b)) continue;
        // A vertex exactly on the circle counts as legal; otherwise four cocircular points could
        // flip back and forth between their two diagonals.
        return std::hypot(f.x - circle.cx, f.y - circle.cy) >= circle.r;
    }
    return true;
}

// Requires p on the same side of all three edges, so it depends on the winding that InitWarpMesh
// sets up and that splits and flips carry on. Points on an edge count as inside; a coordinate that
// is not a number fails the negated comparison.
bool Inside(const Triangle* t, const gPoint& p) {
    for (int i = 0; i < 3; ++i) {
        const gPoint& r = t->src[i];
        const gPoint& q = t->src[(i + 1) % 3];
        if (!((p.x - r.x) * (q.y - p.y) >= (p.y - r.y) * (q.x - p.x))) return false;
    }
    return true;
}

// Splits the square into four triangles around the first point. The corners map to themselves,
// which pins the image's corners. All four share one winding, as Inside needs.
void InitWarpMesh(Mesh& m, const gPoint& p, const gPoint& pd) {
    const gPoint c00{0, 0}, c01{0, 1}, c11{1, 1}, c10{1, 0};
    const gPoint s[4][3] = {{c00, c01, p}, {c00, p, c10}, {c10, p, c11}, {c11, p, c01}};
    const gPoint d[4][3] = {{c00, c01, pd}, {c00, pd, c10}, {c10, pd, c11}, {c11, pd, c01}};
    Triangle* t[4];
    for (int i = 0; i < 4; ++i) t[i] = m.AddTriangle(s[i], d[i]);
    // These links follow the vertex order above: edge 1 of t[0] is (c01, p), shared with t[3], and
    // edge 2 is (p, c00), shared with t[1]. The slots left null are the sides of the square.
    t[0]->nb[1] = t[3], t[0]->nb[2] = t[1];
    t[1]->nb[0] = t[0], t[1]->nb[1] = t[2];
    t[2]->nb[0] = t[1], t[2]->nb[1] = t[3];
    t[3]->nb[0] = t[2], t[3]->nb[1] = t[0];
}

// Replaces the diagonal (ve, ve1) of the quadrilateral formed by c and n with (vo, f). Two
// triangles go and two come, so the triangle count stays the same.
void Flip(Mesh& m, Triangle* c, int e, Triangle* n, const gPoint& pk, std::vector<EdgeEntry>& stack) {
    int o = (e + 2) % 3;
    // Looks for the vertex of n that is not on the shared edge; if there is none, nothing is
    // changed.
    int fi = 0;
    while (fi < 3 && (Same(n->src[fi], c->src[e]) || Same(n->src[fi], c->src[(e + 1) % 3]))) ++fi;
    if (fi == 3) return;
    const gPoint ve = c->src[e], ve1 = c->src[(e + 1) % 3], vo = c->src[o], f = n->src[fi];
    // Finds a vertex's destination through its source position, since the new triangles mix
    // vertices of c and n. The last return is only a fallback, as every vertex asked for comes
    // from one of the two.
    auto dstOf = [&](const gPoint& v) {
        for (int i = 0; i < 3; ++i)
            if (Same(c->src[i], v)) return c->dst[i];
        for (int i = 0; i < 3; ++i)
            if (Same(n->src[i], v)) return n->dst[i];
        return v;
    };
    const gPoint gs[3] = {ve, f, vo}, gd[3] = {dstOf(ve), dstOf(f), dstOf(vo)};
    const gPoint hs[3] = {ve1, vo, f}, hd[3] = {dstOf(ve1), dstOf(vo), dstOf(f)};
    Triangle* g = m.AddTriangle(gs, gd);
    Triangle* h = m.AddTriangle(hs, hd);
    // Edge 1 is the new diagonal in both triangles: (f, vo) in g and (vo, f) in h. The four outer
    // edges then inherit the old neighbours.
    g->nb[1] = h;
    h->nb[1] = g;
    TransferNeighbour(n, g, 0, ve, f);
    TransferNeighbour(c, g, 2, vo, ve);
    TransferNeighbour(c, h, 0, ve1, vo);
    TransferNeighbour(n, h, 2, f, ve1);
    m.RemoveTriangle(c);
    m.RemoveTriangle(n);
    for (Triangle* t : {g, h})
        for (int i = 0; i < 3; ++i) {
            Triangle* x = t->nb[i];
            if (!x || x == g || x == h) continue;
            // Edges that touch the inserted point are skipped; the outer edges opposite it are the
            // ones that the flip may have made illegal.
            if (Same(t->src[i], pk) || Same(t->src[(i + 1) % 3], pk)) continue;
            stack.push_back({t, i});
        }
}

// Splits the first triangle containing pk into three, then flips edges until the mesh is Delaunay
// again or the budget runs out.
void InsertPoint(Mesh& m, const gPoint& pk, const gPoint& pd) {
    Triangle* t = nullptr;
    for (Triangle* x : m.list)
        if (Inside(x, pk)) {
            t = x;
            break;
        }
    if (!t) return;  // outside the square
    Triangle* n[3];
    for (int i = 0; i < 3; ++i) {
        const gPoint s[3] = {t->src[i], t->src[(i + 1) % 3], pk};
        const gPoint d[3] = {t->dst[i], t->dst[(i + 1) % 3], pd};
        n[i] = m.AddTriangle(s, d);
    }
    std::vector<EdgeEntry> stack;
    for (int i = 0; i < 3; ++i) {
        // Edge 0 of n[i] is the old edge i. Its edge 1 (t->src[i + 1], pk) is edge 2 of the next
        // new triangle, which gives the cyclic links below.
        n[i]->nb[0] = t->nb[i];
        LinkNeighbour(t->nb[i], t, n[i]);
        n[i]->nb[1] = n[(i + 1) % 3];
        n[i]->nb[2] = n[(i + 2) % 3];
        if (!IsCornerEdge(t->src[i], t->src[(i + 1) % 3])) stack.push_back({n[i], 0});
    }
    m.RemoveTriangle(t);
    // The cap applies to each inserted point separately.
    long budget = 100000;
    while (!stack.empty() && budget-- > 0) {
        EdgeEntry en = stack.back();
        stack.pop_back();
        // An earlier flip may have replaced this triangle; that flip queued the outer edges
        // needing a check itself. The neighbour is read only now because it may have changed since
        // the push.
        if (!en.tri->alive) continue;
        Triangle* nb = en.tri->nb[en.edge];
        if (EdgeIsLegal(en.tri, en.edge, nb)) continue;
        Flip(m, en.tri, en.edge, nb, pk, stack);
    }
}

double Det3(double a, double b, double c, double d, double e, double f, double g, double h, double i) {
    return a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
}

// Solves for the six coefficients by Cramer's rule, using the three vertex pairs as equations.
// Source (0,0), (0,1), (1,0) with every x moved by 0.1 gives det = -1 and A = 1, B = 0, C = 0.1.
void ComputeTriangleMap(Triangle* t) {
    const gPoint &p = t->src[0], &q = t->src[1], &r = t->src[2];
    double det = (q.y - r.y) * p.x - (q.x - r.x) * p.y + (r.y * q.x - q.y * r.x);
    t->det = det;
    t->usable = false;
    if (det == 0) return;
    double k = 1 / det;
    auto solve = [&](double u, double v, double w, double& a, double& b, double& c) {
        a = Det3(u, p.y, 1, v, q.y, 1, w, r.y, 1) * k;
        b = Det3(p.x, u, 1, q.x, v, 1, r.x, w, 1) * k;
        c = Det3(p.x, p.y, u, q.x, q.y, v, r.x, r.y, w) * k;
    };
    solve(t->dst[0].x, t->dst[1].x, t->dst[2].x, t->A, t->B, t->C);
    solve(t->dst[0].y, t->dst[1].y, t->dst[2].y, t->D, t->E, t->F);
    // Zero when the destination triangle collapses to a line. A tiny value can make the reciprocal
    // overflow, which the finite check catches.
    double lin = t->A * t->E - t->B * t->D;
    t->invdet = lin != 0 ? 1 / lin : 0;
    t->usable = lin != 0 && std::isfinite(t->invdet);
}

// Side of p relative to the line a-b, from a cross product: 1 on the line within a tolerance, 2
// for positive, 3 for negative.
int EdgeSide(const gPoint& p, const gPoint& a, const gPoint& b) {
    double c = (p.x - a.x) * (b.y - a.y) - (b.x - a.x) * (p.y - a.y);
    if (std::fabs(c) < 1e-8) return 1;
    return c > 0 ? 2 : 3;
}

// Returns the first usable triangle holding p, in source or destination coordinates. If rounding
// leaves p just outside, the last triangle whose bounding box holds p is returned; null means no
// box did.
Triangle* FindTriangle(const Mesh& m, const gPoint& p, bool destination) {
    Triangle* last = nullptr;
    for (Triangle* t : m.list) {
        if (!t->usable) continue;
        const gPoint* v = destination ? t->dst : t->src;
        double x0 = std::min({v[0].x, v[1].x, v[2].x}), x1 = std::max({v[0].x, v[1].x, v[2].x});
        double y0 = std::min({v[0].y, v[1].y, v[2].y}), y1 = std::max({v[0].y, v[1].y, v[2].y});
        if (p.x < x0 || p.x > x1 || p.y < y0 || p.y > y1) continue;
        last = t;
        int s[3] = {EdgeSide(p, v[0], v[1]), EdgeSide(p, v[1], v[2]), EdgeSide(p, v[2], v[0])};
        // Either sign is accepted as long as the sides agree, because moving the points can
        // reverse the winding of a destination triangle. A value of 1 fits both.
        bool pos = true, neg = true;
        for (int x : s) {
            if (x == 3) pos = false;
            if (x == 2) neg = false;
        }
        if (pos || neg) return t;
    }
    return last;
}

Triangle* FindSourceTriangle(const Mesh& m, const gPoint& p) { return FindTriangle(m, p, false); }
Triangle* FindDestTriangle(const Mesh& m, const gPoint& p) { return FindTriangle(m, p, true); }

// The triangle that holds the four corners of the tile, or null.
Triangle* TileTriangle(const Mesh& m, int x0, int y0, double w, double h, bool destination) {
    Triangle* first = nullptr;
    for (int k = 0; k < 4; ++k) {
        // Bit 0 of k picks the column and bit 1 the row. The far corners lie at +32, so in an
        // image 100 wide the last tile reaches 128 / 100 = 1.28, outside the square, and its
        // pixels are normally looked up one by one.
        gPoint c{(x0 + (k & 1) * 32) / w, (y0 + (k >> 1) * 32) / h};
        Triangle* t = FindTriangle(m, c, destination);
        if (!t || (first && t != first)) return nullptr;
        first = t;
    }
    return first;
}

// Truncates to a pixel index in 0..size - 1: for size 100, 99.7 and 100 give 99, and -0.3 gives 0.
// The range is checked before the cast because converting an out-of-range double to int is
// undefined.
int Clamp(double v, int size) {
    if (!(v >= 0)) return 0;  // also not a number
    if (v >= size) return size - 1;
    return static_cast<int>(v);
}

// Takes unit-square coordinates and returns pixel coordinates, clamped so the result can be used
// as an index directly.
void MapForward(const Triangle* t, double x, double y, int w, int h, int* ox, int* oy) {
    *ox = Clamp((t->A * x + t->B * y + t->C) * w, w);
    *oy = Clamp((t->D * x + t->E * y + t->F) * h, h);
}

// Solves the forward equations for the source point, so t must be usable: x = (E*(x' - C) - B*(y'
// - F)) * invdet, multiplied out here.
void MapInverse(const Triangle* t, double x, double y, int w, int h, int* ox, int* oy) {
    *ox = Clamp((t->E * x - t->B * y + t->B * t->F - t->E * t->C) * t->invdet * w, w);
    *oy = Clamp((t->A * y - t->D * x + t->D * t->C - t->A * t->F) * t->invdet * h, h);
}

// Blackens one pixel. An all-black tile needs no change and a mixed tile takes the bit directly;
// an all-white tile has no bitmap to write to, so a one-pixel span is drawn. False means that
// drawing failed.
bool SetPixel(TPicture* p, int x, int y) {
    std::uint32_t word = TPictureWord(p, y >> 5, x >> 5);
    if (TileWordIsBlack(word)) return true;
    if (!TileWordIsWhite(word)) {
        TPictureTile(p, word)[y & 31] |= TPixelBit(x & 31);
        return true;
    }
    return DrawSpanTPicture(p, y, x, x, 1) != 0;
}

// Sends each black pixel of one source tile to its place in out. Pixels with no triangle are
// dropped, and several may land on one target where the mesh shrinks.
bool MapTile(const Mesh& m, const TPicture* cur, TPicture* out, int tr, int tc) {
    const int w = cur->columns, h = cur->rows;
    const double wd = w, hd = h;
    std::uint32_t word = TPictureWord(cur, tr, tc);
    if (TileIsUniform(word, 0)) return true;
    const bool black = TileIsUniform(word, 1);
    const std::uint32_t* rows = black ? nullptr : TPictureTile(cur, word);
    const int x0 = tc * 32, y0 = tr * 32;
    // When one triangle covers the whole tile, the mesh search is done once instead of for each
    // black pixel.
    Triangle* shared = TileTriangle(m, x0, y0, wd, hd, false);
    for (int r = 0; r < 32 && y0 + r < h; ++r) {
        std::uint32_t bits = black ? 0xFFFFFFFFu : rows[r];
        if (!bits) continue;
        for (int k = 0; k < 32 && x0 + k < w; ++k) {
            if (!(bits & TPixelBit(k))) continue;
            gPoint p{(x0 + k) / wd, (y0 + r) / hd};
            Triangle* t = shared ? shared : FindSourceTriangle(m, p);
            if (!t) continue;
            int ox, oy;
            MapForward(t, p.x, p.y, w, h, &ox, &oy);
            if (!SetPixel(out, ox, oy)) return false;
        }
    }
    return true;
}

// Tests white neighbours of black pixels within one output tile and blackens those whose source
// pixel is black. The tile is handled alone, so neighbours across its border are not tried.
void FillTile(const Mesh& m, const TPicture* cur, TPicture* out, int tr, int tc) {
    std::uint32_t word = TPictureWord(out, tr, tc);
    if (TileWordIsWhite(word) || TileWordIsBlack(word)) return;
    std::uint32_t* rows = TPictureTile(out, word);
    const int w = out->columns, h = out->rows;
    const double wd = w, hd = h;
    const int x0 = tc * 32, y0 = tr * 32;
    Triangle* shared = TileTriangle(m, x0, y0, wd, hd, true);
    auto isSet = [&](int k, int r) { return (rows[r] & TPixelBit(k)) != 0; };
    auto tryFill = [&](int k, int r) {
        int x = x0 + k, y = y0 + r;
        if (x >= w || y >= h) return;
        gPoint p{x / wd, y / hd};
        Triangle* t = shared ? shared : FindDestTriangle(m, p);
        if (!t) return;
        int sx, sy;
        MapInverse(t, p.x, p.y, w, h, &sx, &sy);
        // Asking the source picture separates a hole left by stretching from an area that is
        // really white.
        if (TPicturePixelIsBlack(cur, sx, sy)) rows[r] |= TPixelBit(k);
    };
    for (int r = 0; r < 32; ++r) {
        // A snapshot, so pixels filled in this row do not become seeds in it: with bit 4 set,
        // filling bit 5 does not lead on to bit 6. Pixels filled in row r + 1 do act as seeds when
        // that row is read.
        const std::uint32_t row = rows[r];
        if (!row) continue;
        for (int k = 0; k < 32; ++k) {
            if (!(row & TPixelBit(k))) continue;
            bool right = k < 31;
            bool rightClear = right && !(row & TPixelBit(k + 1));
            if (rightClear) tryFill(k + 1, r);
            if (r > 0) {
                if (!isSet(k, r - 1)) tryFill(k, r - 1);
                if (rightClear && !isSet(k + 1, r - 1)) tryFill(k + 1, r - 1);
            }
            if (r < 31) {
                if (!isSet(k, r + 1)) tryFill(k, r + 1);
                if (rightClear && !isSet(k + 1, r + 1)) tryFill(k + 1, r + 1);
            }
        }
    }
}

// Scales the points to the unit square, in place: x = 50 in an image 200 wide becomes 0.25. The
// caller's arrays are overwritten. At least one point is needed, since the first one starts the
// mesh.
bool BuildWarpMesh(Mesh& m, reditWarp* r, double w, double h) {
    int n = r->numberOfPoints;
    for (int i = 0; i < n; ++i) {
        r->source[i].x /= w, r->source[i].y /= h;
        r->destination[i].x /= w, r->destination[i].y /= h;
    }
    InitWarpMesh(m, r->source[0], r->destination[0]);
    for (int k = 1; k < n; ++k) InsertPoint(m, r->source[k], r->destination[k]);
    return true;
}

}  // namespace

// Warps the current image. Mode 1 maps and fills holes, mode 2 only maps, and any other mode
// returns after the points have been scaled, with the image untouched.
int RasterWarp(reditWarp* r) {
    using namespace tw::raster;
    if (!r || r->numberOfPoints <= 0) return REDIT_OK;
    if (!r->source || !r->destination) return REDIT_OK;
    EngineState& e = Engine();
    TPicture* cur = e.current();
    if (!cur) return REDIT_ERR_NO_IMAGE;
    try {
        Mesh m;
        BuildWarpMesh(m, r, cur->columns, cur->rows);
        if (r->mode != 1 && r->mode != 2) return REDIT_OK;
        // Done once the mesh is final, since insertion keeps replacing triangles.
        for (Triangle* t : m.list) ComputeTriangleMap(t);
        TPicture* out = rastAllocRegisterImage(cur);
        if (!out) return REDIT_ERR_MEMORY;
        bool ok = true;
        for (std::uint32_t tr = 0; ok && tr < cur->tileRows; ++tr)
            for (std::uint32_t tc = 0; ok && tc < cur->tileColumns; ++tc) ok = MapTile(m, cur, out, tr, tc);
        if (!ok) {
            rastFreeImage(out);
            return REDIT_ERR_MEMORY;
        }
        // Must run before cur is overwritten, because it reads the unwarped pixels.
        if (r->mode == 1)
            for (std::uint32_t tr = 0; tr < out->tileRows; ++tr)
                for (std::uint32_t tc = 0; tc < out->tileColumns; ++tc) FillTile(m, cur, out, tr, tc);
        // The selection, if there is one, receives the image as it was before the warp.
        if (TPicture* sel = e.selection()) {
            // Not a move: the current image may be recording undo.
            if (!rastClearImage(sel) || !rastOrImage(sel, cur, 0)) {
                rastFreeImage(out);
                return REDIT_ERR_MEMORY;
            }
        }
        int result = REDIT_OK;
        // The OR only adds black, so cur is cleared first or the old pixels would remain beside
        // the warped ones.
        if (!rastClearImage(cur) || !rastOrImage(cur, out, 1)) result = REDIT_ERR_MEMORY;
        rastFreeImage(out);
        return result;
    } catch (const std::bad_alloc&) {
        return REDIT_ERR_MEMORY;
    }
}

namespace tw::raster::warp_testing {
// Expects points already in the unit square. The first gives 4 triangles; each further one inside
// adds 2, as a split turns one into three and flips keep the count, so 3 points give 8. Points
// outside add none.
int CountMeshTriangles(const gPoint* source, const gPoint* destination, int n) {
    if (n <= 0) return 0;
    Mesh m;
    InitWarpMesh(m, source[0], destination[0]);
    for (int k = 1; k < n; ++k) InsertPoint(m, source[k], destination[k]);
    return static_cast<int>(m.list.size());
}
}  // namespace tw::raster::warp_testing
