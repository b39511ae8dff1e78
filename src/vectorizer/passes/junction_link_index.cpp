// The end-point index of a large junction's links: a grid of cells over the
// links' end points, each cell listing its links in the blob's order.
#include "vectorizer/passes/internal/junction_link_index.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cmath>
#include <limits>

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

// The box cut by the planes; a box and seven planes leave at most eleven corners.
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

// The x range of a convex polygon between rows ya and yb: that of its edges'
// parts between them. False when it has none there.
bool XRange(const Pt* p, int n, double ya, double yb, double& xmin, double& xmax) {
    xmin = std::numeric_limits<double>::infinity();
    xmax = -xmin;
    for (int i = 0; i < n; ++i) {
        const Pt a = p[i], b = p[i + 1 < n ? i + 1 : 0];
        double t0 = 0, t1 = 1;
        const double dy = b.y - a.y;
        if (dy == 0) {
            if (a.y < ya || a.y > yb) continue;
        } else {
            double ta = (ya - a.y) / dy, tb = (yb - a.y) / dy;
            if (ta > tb) std::swap(ta, tb);
            t0 = std::max(t0, ta);
            t1 = std::min(t1, tb);
            if (t0 > t1) continue;
        }
        const double x0 = a.x + t0 * (b.x - a.x), x1 = a.x + t1 * (b.x - a.x);
        xmin = std::min({xmin, x0, x1});
        xmax = std::max({xmax, x0, x1});
    }
    return xmin <= xmax;
}

}  // namespace

void VrJunctionLinkIndex::Fill(Cells& c, const std::vector<VrPlainEnds>& ends,
                               const std::vector<std::int32_t>& subset) {
    c = Cells{};
    if (subset.empty()) return;
    std::int32_t x0 = 65535, y0 = 65535, x1 = 0, y1 = 0;
    for (std::int32_t i : subset) {
        const VrPlainEnds& e = ends[i];
        x0 = std::min<std::int32_t>({x0, e.x1, e.x2});
        y0 = std::min<std::int32_t>({y0, e.y1, e.y2});
        x1 = std::max<std::int32_t>({x1, e.x1, e.x2});
        y1 = std::max<std::int32_t>({y1, e.y1, e.y2});
    }
    // Cells of about four links each at most, and never below 8 pixels.
    const std::int64_t budget = 4 * static_cast<std::int64_t>(subset.size()) + 64;
    while ((std::int64_t{x1 - x0} / c.cell + 1) * (std::int64_t{y1 - y0} / c.cell + 1) > budget) c.cell *= 2;
    c.x0 = x0;
    c.y0 = y0;
    c.x1 = x1;
    c.y1 = y1;
    c.cols = (x1 - x0) / c.cell + 1;
    c.rows = (y1 - y0) / c.cell + 1;
    const auto cell_of = [&](std::int32_t x, std::int32_t y) { return (y - y0) / c.cell * c.cols + (x - x0) / c.cell; };
    c.first.assign(static_cast<std::size_t>(c.cols) * c.rows + 1, 0);
    for (std::int32_t i : subset) {
        const VrPlainEnds& e = ends[i];
        const std::int32_t a = cell_of(e.x1, e.y1), b = cell_of(e.x2, e.y2);
        ++c.first[a + 1];
        if (b != a) ++c.first[b + 1];
    }
    for (std::size_t k = 1; k < c.first.size(); ++k) c.first[k] += c.first[k - 1];
    c.items.resize(c.first.back());
    std::vector<std::int32_t> fill(c.first.begin(), c.first.end() - 1);
    for (std::int32_t i : subset) {
        const VrPlainEnds& e = ends[i];
        const std::int32_t a = cell_of(e.x1, e.y1), b = cell_of(e.x2, e.y2);
        c.items[fill[a]++] = i;
        if (b != a) c.items[fill[b]++] = i;
    }
}

void VrJunctionLinkIndex::Build(Grid& g, VrRecord* j, std::uint16_t mask) {
    g = Grid{};
    g.mask = mask;
    // As the topological read takes them: up to the first empty slot,
    // referencing j, of a type in mask, first listing only. The slots are
    // walked directly: a busy junction holds tens of thousands.
    const auto take = [&](VrRecord* r) {
        if (!r) return false;
        if ((r->start == j || r->end == j) && vrTypeIn(r, mask)) g.links.push_back(r);
        return true;
    };
    bool more = true;
    for (int i = 0; more && i < j->nlinks && i < VR_INLINE_LINKS; ++i) more = take(j->links[i]);
    int at = VR_INLINE_LINKS;
    for (const VrContinueRecord* c = j->cont; more && c && at < j->nlinks; c = c->next)
        for (int k = 0; more && k < VR_CONTINUE_LINKS && at < j->nlinks; ++k, ++at) more = take(c->links[k]);
    // Later listings of a record go. The few records listed more than once
    // (loops) are found in a sorted copy.
    std::vector<const VrRecord*> sorted(g.links.begin(), g.links.end());
    std::sort(sorted.begin(), sorted.end(), std::less<>());
    std::vector<const VrRecord*> repeated;
    for (std::size_t i = 1; i < sorted.size(); ++i)
        if (sorted[i] == sorted[i - 1] && (repeated.empty() || repeated.back() != sorted[i]))
            repeated.push_back(sorted[i]);
    if (!repeated.empty()) {
        std::vector<bool> seen(repeated.size());
        std::size_t kept = 0;
        for (VrRecord* r : g.links) {
            const auto at = std::lower_bound(repeated.begin(), repeated.end(), r, std::less<>());
            if (at != repeated.end() && *at == r) {
                const auto k = static_cast<std::size_t>(at - repeated.begin());
                if (seen[k]) continue;
                seen[k] = true;
            }
            g.links[kept++] = r;
        }
        g.links.resize(kept);
    }

    g.taken.assign((g.links.size() + 63) / 64, 0);
    std::vector<VrPlainEnds> ends(g.links.size());
    std::vector<std::int32_t> subset(g.links.size());
    for (std::size_t i = 0; i < g.links.size(); ++i) {
        ends[i] = g.links[i]->ends.p;
        subset[i] = static_cast<std::int32_t>(i);
    }
    Fill(g.all, ends, subset);
    std::vector<std::vector<std::int32_t>> by_length;
    for (std::size_t i = 0; i < ends.size(); ++i) {
        const VrPlainEnds& e = ends[i];
        const auto len = static_cast<std::uint32_t>(std::abs(e.x1 - e.x2) + std::abs(e.y1 - e.y2));
        if (len == 0) continue;
        const auto k = static_cast<std::size_t>(std::bit_width(len) - 1);
        if (by_length.size() <= k) by_length.resize(k + 1);
        by_length[k].push_back(static_cast<std::int32_t>(i));
    }
    for (std::size_t k = 0; k < by_length.size(); ++k) {
        if (by_length[k].empty()) continue;
        g.lengths.emplace_back(static_cast<int>(k), Cells{});
        Fill(g.lengths.back().second, ends, by_length[k]);
    }
}

void VrJunctionLinkIndex::Collect(Grid& g, const Cells& c, const double (*planes)[3], int count) {
    if (c.items.empty()) return;
    const double s = c.cell;
    const double left = c.x0, top = c.y0, right = c.x0 + c.cols * s - 1, bottom = c.y0 + c.rows * s - 1;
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
    const int r1 = std::min(c.rows - 1, static_cast<int>(std::floor((ymax + 0.5 - top) / s)));
    for (int row = r0; row <= r1; ++row) {
        double xmin, xmax;
        if (!XRange(poly, n, top + row * s - 0.5, top + row * s + s - 0.5, xmin, xmax)) continue;
        const int c0 = std::max(0, static_cast<int>(std::floor((xmin - 0.5 - left) / s)));
        const int c1 = std::min(c.cols - 1, static_cast<int>(std::floor((xmax + 0.5 - left) / s)));
        for (int col = c0; col <= c1; ++col) {
            const std::size_t cell = static_cast<std::size_t>(row) * c.cols + col;
            for (std::int32_t k = c.first[cell]; k < c.first[cell + 1]; ++k) {
                const std::int32_t i = c.items[k];
                g.taken[i >> 6] |= std::uint64_t{1} << (i & 63);
                lowest_ = std::min(lowest_, i);
                highest_ = std::max(highest_, i);
            }
        }
    }
}

const std::vector<VrRecord*>* VrJunctionLinkIndex::Strip(VrRecord* j, std::uint16_t mask, std::int32_t ex,
                                                         std::int32_t ey, std::int32_t ox, std::int32_t oy,
                                                         double half_width, double behind,
                                                         const VrStripFilter* filter) {
    if (!j || vrType(j) != VR_BLOB || j->nlinks < kMinLinks) return nullptr;
    auto [it, fresh] = grids_.try_emplace(j);
    Grid& g = it->second;
    if (fresh || g.mask != mask) Build(g, j, mask);
    result_.clear();
    if ((ex == ox && ey == oy) || g.links.empty()) return &result_;
    lowest_ = static_cast<std::int32_t>(g.links.size());
    highest_ = -1;
    const double length = std::hypot(double(ex) - ox, double(ey) - oy);
    const double ux = (ex - ox) / length, uy = (ey - oy) / length;  // beyond E
    const double nx = -uy, ny = ux;
    const double ne = nx * ex + ny * ey, ue = ux * ex + uy * ey;
    // Each zone is the strip beyond E or, near the coordinate bounds where a
    // projection may wrap round and pass for one beyond E, the whole strip.
    const double hi = 65535 - half_width;
    const double zones[5][3] = {{-ux, -uy, behind - ue}, {1, 0, half_width}, {0, 1, half_width},
                                {-1, 0, -hi},           {0, -1, -hi}};
    for (const auto& zone : zones) {
        // The zone's plane first: it empties most boxes at once.
        double planes[7][3] = {{zone[0], zone[1], zone[2]}, {nx, ny, half_width + ne}, {-nx, -ny, half_width - ne}};
        if (!filter) {
            Collect(g, g.all, planes, 3);
            continue;
        }
        const double px = filter->lx, py = filter->ly, r = filter->near;
        if (filter->dx == 0 && filter->dy == 0) {
            const double box[4][3] = {{1, 0, px + r}, {-1, 0, r - px}, {0, 1, py + r}, {0, -1, r - py}};
            std::copy(&box[0][0], &box[0][0] + 12, &planes[3][0]);
            Collect(g, g.all, planes, 7);
        } else {
            const double dl = std::hypot(double(filter->dx), double(filter->dy));
            const double ax = -filter->dy / dl, ay = filter->dx / dl, al = ax * px + ay * py;
            const double band[2][3] = {{ax, ay, al + r}, {-ax, -ay, r - al}};
            std::copy(&band[0][0], &band[0][0] + 6, &planes[3][0]);
            Collect(g, g.all, planes, 5);
        }
        // The reach: a diamond round O per length class, unless a point of
        // the class lies far enough from O to pass anyway.
        for (const auto& [k, cells] : g.lengths) {
            const std::int64_t far = std::max<std::int64_t>(std::abs(ox - cells.x0), std::abs(ox - cells.x1)) +
                                     std::max<std::int64_t>(std::abs(oy - cells.y0), std::abs(oy - cells.y1));
            const double d = static_cast<double>(filter->reach) * ((std::int64_t{2} << k) - 1);
            if (far >= 65536 || d >= static_cast<double>(far)) {
                Collect(g, cells, planes, 3);
                continue;
            }
            const double diamond[4][3] = {{1, 1, ox + oy + d}, {-1, -1, d - ox - oy},
                                          {1, -1, ox - oy + d}, {-1, 1, d - ox + oy}};
            std::copy(&diamond[0][0], &diamond[0][0] + 12, &planes[3][0]);
            Collect(g, cells, planes, 7);
        }
    }
    // A strip takes thousands of a busy junction's links: reading the bits
    // in order beats sorting their indices.
    for (std::int32_t w = lowest_ >> 6; highest_ >= 0 && w <= highest_ >> 6; ++w) {
        for (std::uint64_t bits = g.taken[w]; bits; bits &= bits - 1)
            result_.push_back(g.links[w * 64 + std::countr_zero(bits)]);
        g.taken[w] = 0;
    }
    return &result_;
}

}  // namespace tw::vr
