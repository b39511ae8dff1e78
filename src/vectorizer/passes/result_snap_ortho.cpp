// The extended-layout steps of r2vSnap: reference directions, ortho and grid
// snap of lines, spacing from data, arc rectification and the choice between
// composed records and their pieces.
#include <algorithm>
#include <cmath>
#include <vector>

#include "geometry/point.h"
#include "vectorizer/passes/internal/result_snap_steps.h"
#include "vectorizer/store/integer_geometry.h"
#include "vectorizer/store/regression.h"
#include "vectorizer/store/store.h"
#include "vectorizer/store/store_internal.h"

namespace tw::vr {

namespace {

constexpr std::uint16_t kLineMask = 0x22;  // types 1 and 5
constexpr int kMaxVertices = 64;
constexpr std::size_t kHistogramMax = 30;

std::int32_t Nearest(double v) { return static_cast<std::int32_t>(std::lround(v)); }

// Tolerance of one line in pixels x 1024: its own width in whole pixels, or
// the given one, never more than a third of its points.
double LineTolerance(const VrRecord* line, double tolerance, int use_width) {
    // The division is in integers, so a width of 37 gives 7 pixels. With 15 points the cap is 5,
    // and the result is 5 * 1024 = 5120. A line of fewer than three points gets 0, which the
    // strict comparisons in the grid snap cannot satisfy.
    double t = use_width ? line->width / 5 : tolerance;
    return std::min(t, static_cast<double>(line->regres->n / 3)) * 1024;
}

// A line already turned to its reference direction, with the index of the entry that won it;
// collected for the spacing measurement.
struct Pair {
    VrRecord* line;
    std::size_t entry;
};

// Up to 30 (value, count) pairs; a value joins the first pair within the
// tolerance.
class Histogram {
public:
    void clear() { bins_.clear(); }
    // The first pair in range wins, not the nearest, and its value stays that of its first member,
    // so the result depends on the order of calls. With tolerance 5, the values 100, 104, 108 give
    // the pairs (100, 2) and (108, 1). Once 30 pairs exist, a value that fits none is dropped.
    void add(double value, double tolerance) {
        for (auto& b : bins_) {
            if (std::fabs(b.value - value) <= tolerance) {
                ++b.count;
                return;
            }
        }
        if (bins_.size() < kHistogramMax) bins_.push_back({value, 1});
    }
    double mode() const {
        const Bin* best = nullptr;
        // The strict comparison keeps the earliest pair on a tie; an empty histogram yields 0,
        // which callers read as no pitch.
        for (const auto& b : bins_)
            if (!best || b.count > best->count) best = &b;
        return best ? best->value : 0;
    }

private:
    struct Bin {
        double value;
        int count;
    };
    std::vector<Bin> bins_;
};

// Distance from one line's reference point to the other line, in pixels x 1024. It depends on the
// argument order unless the lines are parallel, as two lines snapped to the same entry are.
double MidDistance(const VrRecord* from, const VrRecord* to) {
    return std::sqrt(Sqr_dist_to_line_pd(from->refx, from->refy, to->refx, to->refy, to->shape.dir.dx,
                                         to->shape.dir.dy));
}

// Moves no line: it finds a missing pitch and counts in mark how many neighbours lie one pitch
// away. A line that reaches two such neighbours is finished and drops out of later comparisons.
void SpacingFromData(std::vector<Pair>& pairs, std::vector<VrReference>& refs, double grid_tolerance,
                     int grid_use_width) {
    // The floor of 10 pixels has no effect when grid_use_width is set, because LineTolerance then
    // ignores the given value.
    if (grid_tolerance < 10) grid_tolerance = 10;
    Histogram histogram;
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        VrRecord* line = pairs[i].line;
        const std::size_t k = pairs[i].entry;
        if (line->mark >= 2) continue;
        // Read anew for every line, since an earlier line of the same entry may just have stored
        // the pitch.
        double pitch = refs[k].pitch_vertex->y * 1024;
        const double tolerance = LineTolerance(line, grid_tolerance, grid_use_width);
        if (pitch == 0) {
            histogram.clear();
            VrRecord* previous = line;
            for (std::size_t j = i + 1; j < pairs.size(); ++j) {
                VrRecord* other = pairs[j].line;
                if (pairs[j].entry != k || other->mark >= 2 || !V_Ends_touch_record(previous, other)) continue;
                histogram.add(std::trunc(MidDistance(previous, other)), tolerance);
                // Moving on to the neighbour measures gaps between successive lines: lines at 0,
                // 100 and 200 pixels add 100 twice, not 100 and 200.
                previous = other;
            }
            pitch = histogram.mode();
            // Writes through to the caller's polygon. If no neighbour was found this stores 0, and
            // the next line of the entry tries again.
            refs[k].pitch_vertex->y = pitch / 1024;
        }
        for (std::size_t j = i + 1; j < pairs.size() && line->mark < 2; ++j) {
            VrRecord* other = pairs[j].line;
            if (pairs[j].entry != k || other->mark >= 2 || !V_Ends_touch_record(line, other)) continue;
            if (std::fabs(MidDistance(line, other) - pitch) < tolerance) {
                ++line->mark;
                ++other->mark;
            }
        }
    }
}

// Class of an arc end seen from the centre: 1 right, 2 left, 4 above, 8 below.
int EndClass(std::int32_t x, std::int32_t y, const VrRecord* arc) {
    // Y grows downwards, so a negative dy is above. An end more than half a radius off both axes
    // has no class: with r = 1000, offset (900, 300) gives 1 but (800, 600) gives 0.
    const double r = arc->shape.radius, dx = static_cast<double>(x) - arc->refx, dy = static_cast<double>(y) - arc->refy;
    if (std::fabs(dy) <= r / 2) {
        if (dx > 0) return 1;
        if (dx < 0) return 2;
    }
    if (std::fabs(dx) <= r / 2) {
        if (dy < 0) return 4;
        if (dy > 0) return 8;
    }
    return 0;
}

// First line (type 1 or 5) at the junction that is exactly vertical or horizontal.
VrRecord* AxisLine(VrRecord* junction, bool vertical) {
    if (!junction) return nullptr;
    const int n = vrType(junction) == VR_NODE ? 2 : junction->nlinks;
    for (int i = 0; i < n; ++i) {
        VrRecord* r = V_Get_topo_ref(junction, i);
        if (!r || !(vrType(r) == VR_LINE || vrType(r) == VR_LINE_DS)) continue;
        // The test for zero is exact, so a line that is merely close to an axis does not count;
        // the direction snap has to come first.
        if (vertical ? r->shape.dir.dx == 0 : r->shape.dir.dy == 0) return r;
    }
    return nullptr;
}

unsigned Pixel(double v) { return static_cast<unsigned>(std::clamp<long>(std::lround(v / 1024), 0, 65535)); }

// Replaces the arc's point statistics with three weighted points of the new circle: left, right
// and bottom. The weights 8191, 8191 and 16385 add up to 32767. Must run after centre and radius
// are final.
void RefitArc(VrRecord* arc) {
    if (!arc->regres) arc->regres = V_Create_regres();
    const double cx = arc->refx, cy = arc->refy, r = arc->shape.radius;
    VrRegres a{}, b{};
    Regres_set_weighted_point(Pixel(cx - r), Pixel(cy), 8191, &a);
    Regres_set_weighted_point(Pixel(cx + r), Pixel(cy), 8191, &b);
    Regres_add(&a, &b, &a);
    Regres_set_weighted_point(Pixel(cx), Pixel(cy + r), 16385, &b);
    Regres_add(&a, &b, arc->regres);
}

// Puts the centre one radius from both lines, so that the arc touches them, on the side where the
// other line's reference point lies. With the vertical at x = 1000, the horizontal's point at x =
// 400 and r = 200, the centre goes to x = 800. The radius is kept.
void CornerArc(VrRecord* arc, const VrRecord* vertical, const VrRecord* horizontal) {
    const std::int32_t r = arc->shape.radius;
    arc->refx = horizontal->refx < vertical->refx ? vertical->refx - r : vertical->refx + r;
    arc->refy = horizontal->refy < vertical->refy ? horizontal->refy + r : horizontal->refy - r;
}

}  // namespace

std::vector<VrReference> vrReferenceEntries(const gPgon* rectify) {
    std::vector<VrReference> refs;
    if (!rectify || !rectify->points || rectify->count <= 0) return refs;
    const int vertices = std::min(rectify->count, kMaxVertices);
    // An odd last vertex is ignored; 64 vertices make 32 entries.
    for (int k = 0; 2 * k + 1 < vertices; ++k) {
        const gPoint& origin = rectify->points[2 * k];
        gPoint* second = &rectify->points[2 * k + 1];
        // The entry keeps a pointer to the second vertex, whose y is the pitch, so the polygon
        // must outlive the entries.
        VrReference ref{origin.x, origin.y, second->x, second, 0, 0};
        // The angle is negated because image y points down. Truncation turns the tiny cosine of a
        // right angle into an exact 0, which AxisLine depends on.
        const double c = std::cos(-ref.angle) * 32767, s = std::sin(-ref.angle) * 32767;
        Direction_vector(static_cast<std::int32_t>(c), static_cast<std::int32_t>(s), &ref.dx, &ref.dy);
        refs.push_back(ref);
    }
    return refs;
}

void vrGridSnapLine(VrRecord* line, std::int32_t pitch, double grid_tolerance, int grid_use_width,
                    std::int32_t ox, std::int32_t oy, std::int16_t dx, std::int16_t dy) {
    const double tolerance = LineTolerance(line, grid_tolerance, grid_use_width);
    const double distance = std::sqrt(Sqr_dist_to_line_pd(line->refx, line->refy, ox, oy, dx, dy));
    // The pitch must be positive. With pitch 1000, tolerance 50 and distance 2970, k is 2 and the
    // rest 970; the next grid line is 30 away, so k becomes 3. A rest of 500 leaves the line where
    // it is.
    double k = std::trunc(distance / pitch);
    const double rest = distance - k * pitch;
    if (rest < tolerance) {
    } else if (pitch - rest < tolerance) {
        k += 1;
    } else {
        return;
    }
    // (-a, b) is the normal of the reference direction, scaled to k pitches; the side test flips
    // it towards the line.
    double a = dy * static_cast<double>(pitch) * k / 32767;
    double b = dx * static_cast<double>(pitch) * k / 32767;
    if (Point_side_of_line(line->refx, line->refy, ox, oy, ox + dx, oy + dy)) {
        a = -a;
        b = -b;
    }
    // The new point is the origin shifted along the normal, so the reference point also slides
    // along the line and need not stay between its ends.
    line->refx = ox - Nearest(a);
    line->refy = oy + Nearest(b);
}

void vrOrthoSnap(std::vector<VrReference>& refs, double ortho_tolerance, int ortho_use_width,
                 double grid_tolerance, int grid_use_width, int spacing_from_data) {
    std::vector<Pair> pairs;
    // Snapping changes no chain: the lines are gathered, fetched ahead.
    vrForEachGathered(kLineMask, [&](VrRecord* line) {
        if (line->owners[0] || !line->regres || line->cls == 255) return;
        const std::int32_t n = line->regres->n;
        const double tolerance =
            std::min<double>(ortho_use_width ? line->width / 5 : std::trunc(ortho_tolerance), n / 3);
        const double theta = std::atan2(line->shape.dir.dy, line->shape.dir.dx);
        std::size_t winner = refs.size();
        double best = 0;
        for (std::size_t k = 0; k < refs.size(); ++k) {
            // A line has no sense, so the difference is folded to 0 .. pi/2: entry angle 0 and
            // theta 3.1 give about 0.04.
            double d = std::fabs(-refs[k].angle - theta);
            if (d > kPi) d -= kPi;
            if (d > kPi / 2) d -= kPi;
            d = std::fabs(d);
            // Sideways drift in whole pixels over the line's length: 200 points at 0.02 radians
            // give 3. The 0.125 limit below stops short lines, whose drift is small at large
            // angles, from turning far.
            const double deviation = std::fabs(std::trunc(std::sin(d) * n));
            if (deviation <= tolerance && d < 0.125 && (winner == refs.size() || deviation < best)) {
                winner = k;
                best = deviation;
            }
        }
        if (winner == refs.size()) return;
        const VrReference& ref = refs[winner];
        line->shape.dir.dx = ref.dx;
        line->shape.dir.dy = ref.dy;
        line->flags |= 0x80;
        // A negative origin x asks for measured spacing: such lines are gathered here and not
        // moved to a grid.
        if (spacing_from_data && ref.origin_x < 0) {
            try {
                pairs.push_back({line, winner});
            } catch (const std::bad_alloc&) {
                // The pair is dropped; snapping goes on.
            }
        } else if (ref.pitch_vertex->y * 1024 > 0) {
            vrGridSnapLine(line, Nearest(ref.pitch_vertex->y * 1024), grid_tolerance, grid_use_width,
                           Nearest(ref.origin_x * 1024), Nearest(ref.origin_y * 1024), ref.dx, ref.dy);
        }
    });
    // Has to wait until all lines are turned, as it compares lines of one entry as parallels.
    if (spacing_from_data) SpacingFromData(pairs, refs, grid_tolerance, grid_use_width);
}

void vrRectifyArcs() {
    vrForEachGathered(0x548, [](VrRecord* arc) {  // types 3, 6, 8, 10
        if (arc->owners[0]) return;
        // Start class plus 16 times end class: 18 is 2 + 16 * 1, from left to right. Quarter arcs
        // are handled in one turning sense; other pairings, such as 20 (above to right), stay
        // unchanged.
        const int c = EndClass(vrX1(arc), vrY1(arc), arc) + 16 * EndClass(vrX2(arc), vrY2(arc), arc);
        switch (c) {
            case 18:
            // Half circle between two vertical lines: lines at x = 1000 and 3000 give centre 2000
            // and radius 1000. The sum is taken in 64 bits so that it cannot overflow.
            case 33: {
                VrRecord* a = AxisLine(arc->start, true);
                VrRecord* b = AxisLine(arc->end, true);
                if (!a || !b) return;
                arc->refx = static_cast<std::int32_t>((static_cast<std::int64_t>(a->refx) + b->refx) / 2);
                arc->shape.radius = std::abs(arc->refx - a->refx);
                break;
            }
            case 72:
            case 132: {
                VrRecord* a = AxisLine(arc->start, false);
                VrRecord* b = AxisLine(arc->end, false);
                if (!a || !b) return;
                arc->refy = static_cast<std::int32_t>((static_cast<std::int64_t>(a->refy) + b->refy) / 2);
                arc->shape.radius = std::abs(arc->refy - a->refy);
                break;
            }
            case 24:
            case 36: {
                // At its right or left end an arc runs vertically, at its top or bottom
                // horizontally, which decides the line wanted at each junction.
                VrRecord* v = AxisLine(arc->end, true);
                VrRecord* h = AxisLine(arc->start, false);
                if (!v || !h) return;
                CornerArc(arc, v, h);
                break;
            }
            case 65:
            case 130: {
                VrRecord* v = AxisLine(arc->start, true);
                VrRecord* h = AxisLine(arc->end, false);
                if (!v || !h) return;
                CornerArc(arc, v, h);
                break;
            }
            default:
                return;
        }
        RefitArc(arc);
    });
}

void vrComposedSegments(int composed_segments) {
    constexpr std::uint16_t kMask = 0x5EE;  // 1, 2, 3, 5, 6, 7, 8, 10
    constexpr std::uint16_t kComposed = 0x5A0;  // 5, 7, 8, 10
    // Each walk deletes or retypes only the record at hand, and a retyped
    // record goes to a chain the walk does not take: the walks are gathered.
    vrForEachGathered(kMask, [&](VrRecord* r) {
        if (composed_segments) {
            // Keeping the composed records means deleting the owned pieces.
            if (vrOwnership(r) != 0) V_Delete_record(r);
        } else if (vrTypeIn(r, kComposed)) {
            V_Delete_record(r);
        }
    });
    if (!composed_segments) {
        // The pieces of the deleted composed records stand on their own.
        vrForEachGathered(kMask, [](VrRecord* r) {
            if (vrOwnership(r) == 0) return;
            vrSetOwnership(r, 0);
            // The owner was deleted in the walk above, so the pointer must not remain.
            r->owners[0] = nullptr;
        });
    }
    // Retyping comes last, because the walks above tell composed records from pieces by type.
    vrForEachGathered(0xA4, [](VrRecord* r) { V_Change_record_type(r, VR_LINE); });  // 2, 5, 7
    vrForEachGathered(vrTypeBit(VR_ARC_DS), [](VrRecord* r) { V_Change_record_type(r, VR_ARC); });
    vrForEachGathered(vrTypeBit(VR_CIRCLE_DS), [](VrRecord* r) { V_Change_record_type(r, VR_CIRCLE); });
}

}  // namespace tw::vr
