// The end-point index of a large junction's links: a grid of cells over the
// links' end points, each cell listing its links in the blob's order.
#include "vectorizer/passes/internal/junction_link_index.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "vectorizer/store/store.h"

namespace tw::vr {

namespace {

struct Pt {
    double x, y;
};

// Sutherland-Hodgman against a x + b y <= c; a convex polygon stays convex.
int ClipPolygon(const Pt* in, int n, const double* plane, Pt* out) {
    const auto inside = [&](Pt p) { return plane[0] * p.x + plane[1] * p.y <= plane[2]; };
    int m = 0;
    for (int i = 0; i < n; ++i) {
        const Pt p = in[i], q = in[(i + 1) % n];
        const bool pi = inside(p), qi = inside(q);
        if (pi) out[m++] = p;
        if (pi != qi) {
            const double fp = plane[0] * p.x + plane[1] * p.y - plane[2];
            const double fq = plane[0] * q.x + plane[1] * q.y - plane[2];
            const double t = fp / (fp - fq);
            out[m++] = {p.x + t * (q.x - p.x), p.y + t * (q.y - p.y)};
        }
    }
    return m;
}

// The box cut by the planes; a box and six planes leave at most ten corners.
constexpr int kMaxCorners = 16;
int ClipBox(double x0, double y0, double x1, double y1, const double (*planes)[3], int count, Pt* out) {
    Pt a[kMaxCorners] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
    Pt b[kMaxCorners];
    int n = 4;
    for (int k = 0; k < count && n > 0; ++k) {
        n = ClipPolygon(a, n, planes[k], b);
        std::copy(b, b + n, a);
    }
    std::copy(a, a + n, out);
    return n;
}

}  // namespace

void VrJunctionLinkIndex::Build(Grid& g, VrRecord* j, std::uint16_t mask) {
    g = Grid{};
    g.mask = mask;
    // As the topological read takes them: referencing j, first listing only.
    std::unordered_set<const VrRecord*> seen;
    for (int i = 0;; ++i) {
        VrRecord* r = V_Get_topo_ref(j, i);
        if (!r) break;
        if (r->start != j && r->end != j) continue;
        if (!seen.insert(r).second || !vrTypeIn(r, mask)) continue;
        g.links.push_back(r);
    }
    g.stamps.assign(g.links.size(), 0);
    if (g.links.empty()) return;
    std::int32_t x0 = 65535, y0 = 65535, x1 = 0, y1 = 0;
    for (const VrRecord* r : g.links) {
        x0 = std::min<std::int32_t>({x0, r->ends.p.x1, r->ends.p.x2});
        y0 = std::min<std::int32_t>({y0, r->ends.p.y1, r->ends.p.y2});
        x1 = std::max<std::int32_t>({x1, r->ends.p.x1, r->ends.p.x2});
        y1 = std::max<std::int32_t>({y1, r->ends.p.y1, r->ends.p.y2});
    }
    // Cells of about four links each at most, and never below 16 pixels.
    const std::int64_t budget = 4 * static_cast<std::int64_t>(g.links.size()) + 64;
    while ((std::int64_t{x1 - x0} / g.cell + 1) * (std::int64_t{y1 - y0} / g.cell + 1) > budget) g.cell *= 2;
    g.x0 = x0;
    g.y0 = y0;
    g.cols = (x1 - x0) / g.cell + 1;
    g.rows = (y1 - y0) / g.cell + 1;
    const auto cell_of = [&](std::int32_t x, std::int32_t y) { return (y - y0) / g.cell * g.cols + (x - x0) / g.cell; };
    g.first.assign(static_cast<std::size_t>(g.cols) * g.rows + 1, 0);
    for (const VrRecord* r : g.links) {
        const std::int32_t a = cell_of(r->ends.p.x1, r->ends.p.y1), b = cell_of(r->ends.p.x2, r->ends.p.y2);
        ++g.first[a + 1];
        if (b != a) ++g.first[b + 1];
    }
    for (std::size_t k = 1; k < g.first.size(); ++k) g.first[k] += g.first[k - 1];
    g.items.resize(g.first.back());
    std::vector<std::int32_t> fill(g.first.begin(), g.first.end() - 1);
    for (std::size_t i = 0; i < g.links.size(); ++i) {
        const VrRecord* r = g.links[i];
        const std::int32_t a = cell_of(r->ends.p.x1, r->ends.p.y1), b = cell_of(r->ends.p.x2, r->ends.p.y2);
        g.items[fill[a]++] = static_cast<std::int32_t>(i);
        if (b != a) g.items[fill[b]++] = static_cast<std::int32_t>(i);
    }
}

void VrJunctionLinkIndex::Collect(Grid& g, const double (*planes)[3], int count) {
    const double s = g.cell;
    const double left = g.x0, top = g.y0, right = g.x0 + g.cols * s - 1, bottom = g.y0 + g.rows * s - 1;
    Pt poly[kMaxCorners];
    const int n = ClipBox(left, top, right, bottom, planes, count, poly);
    if (n == 0) return;
    double ymin = poly[0].y, ymax = poly[0].y;
    for (int i = 1; i < n; ++i) {
        ymin = std::min(ymin, poly[i].y);
        ymax = std::max(ymax, poly[i].y);
    }
    // Half a pixel of slack on every side covers the rounding of the clips.
    const int r0 = std::max(0, static_cast<int>(std::floor((ymin - 0.5 - top) / s)));
    const int r1 = std::min(g.rows - 1, static_cast<int>(std::floor((ymax + 0.5 - top) / s)));
    for (int row = r0; row <= r1; ++row) {
        const double band[2][3] = {{0, -1, -(top + row * s - 0.5)}, {0, 1, top + row * s + s - 0.5}};
        Pt cut[kMaxCorners], tmp[kMaxCorners];
        int m = ClipPolygon(poly, n, band[0], tmp);
        m = ClipPolygon(tmp, m, band[1], cut);
        if (m == 0) continue;
        double xmin = cut[0].x, xmax = cut[0].x;
        for (int i = 1; i < m; ++i) {
            xmin = std::min(xmin, cut[i].x);
            xmax = std::max(xmax, cut[i].x);
        }
        const int c0 = std::max(0, static_cast<int>(std::floor((xmin - 0.5 - left) / s)));
        const int c1 = std::min(g.cols - 1, static_cast<int>(std::floor((xmax + 0.5 - left) / s)));
        for (int col = c0; col <= c1; ++col) {
            const std::size_t cell = static_cast<std::size_t>(row) * g.cols + col;
            for (std::int32_t k = g.first[cell]; k < g.first[cell + 1]; ++k) {
                const std::int32_t i = g.items[k];
                if (g.stamps[i] == query_) continue;
                g.stamps[i] = query_;
                taken_.push_back(i);
            }
        }
    }
}

const std::vector<VrRecord*>* VrJunctionLinkIndex::Strip(VrRecord* j, std::uint16_t mask, std::int32_t ex,
                                                         std::int32_t ey, std::int32_t ox, std::int32_t oy,
                                                         double half_width, double behind) {
    if (!j || vrType(j) != VR_BLOB || j->nlinks < kMinLinks) return nullptr;
    auto [it, fresh] = grids_.try_emplace(j);
    Grid& g = it->second;
    if (fresh || g.mask != mask) Build(g, j, mask);
    result_.clear();
    if ((ex == ox && ey == oy) || g.links.empty()) return &result_;
    if (++query_ == 0) {
        for (auto& [blob, grid] : grids_) std::fill(grid.stamps.begin(), grid.stamps.end(), 0);
        query_ = 1;
    }
    taken_.clear();
    const double length = std::hypot(double(ex) - ox, double(ey) - oy);
    const double ux = (ex - ox) / length, uy = (ey - oy) / length;  // beyond E
    const double nx = -uy, ny = ux;
    const double ne = nx * ex + ny * ey, ue = ux * ex + uy * ey;
    double planes[4][3] = {{nx, ny, half_width + ne}, {-nx, -ny, half_width - ne}, {-ux, -uy, behind - ue}, {}};
    Collect(g, planes, 3);
    // Near the coordinate bounds a projection may wrap round and pass for
    // one beyond E: the whole strip there.
    const double hi = 65535 - half_width;
    const double bounds[4][3] = {{1, 0, half_width}, {0, 1, half_width}, {-1, 0, -hi}, {0, -1, -hi}};
    for (const auto& b : bounds) {
        std::copy(b, b + 3, planes[2]);
        Collect(g, planes, 3);
    }
    std::sort(taken_.begin(), taken_.end());
    result_.reserve(taken_.size());
    for (std::int32_t i : taken_) result_.push_back(g.links[i]);
    return &result_;
}

}  // namespace tw::vr
