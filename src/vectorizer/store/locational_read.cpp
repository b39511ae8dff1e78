// The locational read: region and topological reads with their filters, the
// polygon clipper and point-in-polygon test, and the query polygon builders.
#include "vectorizer/store/locational_read.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "vectorizer/store/context.h"
#include "vectorizer/store/error_report.h"
#include "vectorizer/store/quad_index.h"
#include "vectorizer/store/store.h"
#include "vectorizer/store/store_internal.h"

namespace tw::vr {

namespace {

constexpr const char* kSource = "SOURCE\\vrlcread";

// Region numbers by out-code (1 x < x min, 2 x > x max, 4 y < y min, 8 y > y
// max); they run once around the box in the chosen sense.
constexpr int kRegionNegative[16] = {0, 1, 5, 0, 7, 8, 6, 0, 3, 2, 4};
// Odd numbers are the four side regions and even numbers the corner regions. The two tables differ
// in the y direction: code 9 (x < x min, y > y max) is 2 in the negative sense and 8 here, while x
// < x min alone is 1 in both.
constexpr int kRegionPositive[16] = {0, 1, 5, 0, 3, 2, 4, 0, 7, 8, 6};

int Region(int code, bool negative) { return negative ? kRegionNegative[code & 15] : kRegionPositive[code & 15]; }

// The bounds count as inside, so a point on the window's edge gives 0. With a window shrunk to one
// point, as Point_in_polygon passes it, 0 means the two points are equal.
int OutCode(std::int64_t x, std::int64_t y, const std::int32_t* w) {
    int c = 0;
    if (x < w[0]) c |= 1;
    if (x > w[2]) c |= 2;
    if (y < w[1]) c |= 4;
    if (y > w[3]) c |= 8;
    return c;
}

// Saturates, because converting a double outside the 32-bit range is undefined. The tests are
// negated so that NaN, which fails every comparison, takes the first return instead of reaching
// the cast.
std::int32_t ToInt32(double v) {
    if (!(v > -2147483648.0)) return std::numeric_limits<std::int32_t>::min();
    if (!(v < 2147483647.0)) return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(v);
}

// Half away from zero.
std::int32_t RoundAway(double v) { return ToInt32(std::round(v)); }

// ClipToWindow reads entry and exit to know which window corners to insert between two visible
// pieces, and r0 and r1 to follow the polygon's way round the window while nothing is visible.
struct SegmentClip {
    int result;  // 0 inside, -1 visible, else outside (the last start code)
    VrPolyPoint start, end;
    int entry, exit;  // sides of the window, 0 where the point was inside
    int r0, r1;       // region numbers of the unclipped end points
};

// Cohen-Sutherland against the window; every move starts from the unclipped
// P0 so that rounding never accumulates.
SegmentClip ClipSegment(VrPolyPoint p0, VrPolyPoint p1, const std::int32_t* w, bool negative) {
    // Zeroed, so an early return with both ends inside already carries result 0 and no entry or
    // exit side.
    SegmentClip c{};
    int a = OutCode(p0.x, p0.y, w);
    int b = OutCode(p1.x, p1.y, w);
    c.r0 = Region(a, negative);
    c.r1 = Region(b, negative);
    c.start = p0;
    c.end = p1;
    if (!a && !b) return c;
    // Both ends lie beyond the same side of the window, so the segment cannot cross it.
    if (a & b) {
        c.result = a;
        return c;
    }
    // The differences are taken in double because two 32-bit coordinates can differ by more than
    // 32 bits hold.
    const double dx = static_cast<double>(p1.x) - p0.x;
    const double dy = static_cast<double>(p1.y) - p0.y;
    auto move = [&](int q, VrPolyPoint* p, int* side) {
        // The y sides are settled before the x sides. With the window at 0..65535, the segment
        // (-20, -10) to (20, 30) first moves its start to (-10, 0), still left of the window, then
        // to (0, 10); side ends as 1, the side really crossed, since the later move overwrites the
        // earlier.
        if (q & 12) {
            if (dy == 0) return false;
            const std::int32_t y = (q & 4) ? w[1] : w[3];
            p->x = RoundAway(p0.x + (static_cast<double>(y) - p0.y) * dx / dy);
            p->y = y;
            *side = (q & 4) ? (negative ? 4 : 2) : (negative ? 2 : 4);
        } else {
            if (dx == 0) return false;
            const std::int32_t x = (q & 1) ? w[0] : w[2];
            p->x = x;
            p->y = RoundAway(p0.y + (static_cast<double>(x) - p0.x) * dy / dx);
            *side = (q & 1) ? 1 : 3;
        }
        return true;
    };
    // Each move settles one bit; a few rounds always decide a segment.
    for (int round = 0; round < 8; ++round) {
        bool moved;
        // The start is brought in first; the end is moved only once the start has code 0.
        if (a) {
            moved = move(a, &c.start, &c.entry);
            a = OutCode(c.start.x, c.start.y, w);
        } else {
            moved = move(b, &c.end, &c.exit);
            b = OutCode(c.end.x, c.end.y, w);
        }
        if (!moved) break;
        if (!a && !b) {
            c.result = -1;
            return c;
        }
        // The moved start now shares a side with the end, so the segment passes by a corner of the
        // window. The code of the moved start is returned because ClipToWindow reads from it on
        // which side the segment went past.
        if (a & b) {
            c.result = a;
            return c;
        }
    }
    // Bit 16 keeps the result different from 0 (inside) even if P0 has code 0; the caller masks it
    // off before using the code as a region.
    c.result = a ? a : OutCode(p0.x, p0.y, w) | 16;
    return c;
}

// Corner k joins side k to the next side in the chosen sense, for k in 1..4; row 0 is filler. The
// pairs are indices into w: corner 1 in the positive sense is (x min, y min), between side 1 (x
// min) and side 2 (y min). The side numbers set in ClipSegment must keep to this order.
VrPolyPoint Corner(int k, const std::int32_t* w, bool negative) {
    static constexpr int kNeg[5][2] = {{0, 0}, {0, 3}, {2, 3}, {2, 1}, {0, 1}};
    static constexpr int kPos[5][2] = {{0, 0}, {0, 1}, {2, 1}, {2, 3}, {0, 3}};
    const int* c = negative ? kNeg[k] : kPos[k];
    return {w[c[0]], w[c[1]]};
}

// Reads the stored end points. Its address also serves as a mark: Next_locational_read compares
// the callback with it and then reads the fields directly, so a change here must be repeated
// there.
void DefaultEndPoints(VrRecord* r, std::uint16_t* x1, std::uint16_t* y1, std::uint16_t* x2, std::uint16_t* y2) {
    *x1 = r->ends.p.x1;
    *y1 = r->ends.p.y1;
    *x2 = r->ends.p.x2;
    *y2 = r->ends.p.y2;
}

// The once filter stamps before the type test, so a record refused by type
// is not looked at again in the same read.
bool Passes(VrLocReadState& s, VrRecord* r) {
    if (s.once_filter) {
        // A record can be met in several buckets; a mark equal to the current generation means
        // this read has already handled it. Marks of earlier reads are smaller and let it through.
        if (r->read_mark >= s.generation) return false;
        r->read_mark = s.generation;
    }
    return !s.type_filter || vrTypeIn(r, s.type_mask);
}

// Every record of the list, gathered: the records lie cold and scattered.
// The gathered scan leaves a running scan alone.
void ClearReadMarks() {
    for (VrBatchedScan scan(0x7fff); scan.Next();)
        for (VrRecord* r : scan.records()) r->read_mark = 0;
}

// Records the query on the first blob of the current object, as a polygon shape.
void RecordQuery(const VrLocReadState& s) {
    VrObject* object = V_Get_current_object();
    // Without a current object, or with no blob in it, the query goes unrecorded and the read
    // carries on.
    if (!object || !object->chains[VR_BLOB]) return;
    VrRecord* blob = object->chains[VR_BLOB];
    const int n = s.count;
    // An x and a y per point plus one closing word: 4 points take 9 words.
    const auto ndata = static_cast<std::uint16_t>(2 * n + 1);
    auto* shape = static_cast<VrShape*>(V_Calloc(1, sizeof(VrShape) + sizeof(std::uint16_t) * ndata));
    if (!shape) vrReportError(kSource, 271, 6, VR_ERR_NO_MEMORY, "Open_locational_read() - out of memory");
    shape->kind = SHAPE_POLYGON;
    shape->npoints = static_cast<std::int16_t>(n);
    shape->ndata = ndata;
    std::uint16_t* d = shape->data();
    for (int i = 0; i < n; ++i) {
        // The casts lose nothing, since Open_locational_read has limited the polygon to 0..65535
        // before it calls this.
        d[2 * i] = static_cast<std::uint16_t>(s.clipped[i].x);
        d[2 * i + 1] = static_cast<std::uint16_t>(s.clipped[i].y);
    }
    d[2 * n] = 0xFFFF;
    // Linked in at the head, so the latest query comes first in the blob's list.
    shape->next = blob->shapes;
    blob->shapes = shape;
}

}  // namespace

// The one state of the current context, used by the overloads that take no state. Opening a second
// read through them ends the first; a caller that needs two reads open together passes its own
// states.
VrLocReadState& vrLocReadState() { return vrCtx().state<VrLocReadState>(); }

namespace {

// OutCode and Corner rely on this layout: x bounds at even indices, y bounds at odd ones.
void SetWindow(VrLocReadState& s, std::int32_t xmin, std::int32_t ymin, std::int32_t xmax, std::int32_t ymax) {
    s.window[0] = xmin;
    s.window[1] = ymin;
    s.window[2] = xmax;
    s.window[3] = ymax;
}

}  // namespace

// The window holds for Clip_polygon until the next region read opened on the context's state,
// which sets it back to 0..65535.
void Set_clip_window(std::int32_t xmin, std::int32_t ymin, std::int32_t xmax, std::int32_t ymax) {
    SetWindow(vrLocReadState(), xmin, ymin, xmax, ymax);
}

// Judges the sense at the leftmost vertex, where the polygon must be convex, by comparing the
// slopes to its two neighbours. The ring (0, 0), (0, 10), (10, 10), (10, 0) gives -1 and its
// reverse gives 1. Fewer than three points count as negative.
int Polygon_orientation(const VrPolyPoint* p, int n) {
    if (n < 3) return -1;
    int v = 0;
    for (int i = 1; i < n; ++i)
        if (p[i].x < p[v].x) v = i;
    const VrPolyPoint V = p[v], P = p[(v + n - 1) % n], N = p[(v + 1) % n];
    // V is leftmost, so px and nx are not negative, and the slopes can be compared below by
    // cross-multiplying without turning the inequality round.
    const std::int64_t px = std::int64_t{P.x} - V.x, nx = std::int64_t{N.x} - V.x;
    if (P.y >= V.y) {
        if (N.y <= V.y) return 1;
        return (std::int64_t{N.y} - V.y) * px <= (std::int64_t{P.y} - V.y) * nx ? 1 : -1;
    }
    if (N.y >= V.y) return -1;
    return (std::int64_t{V.y} - N.y) * px <= (std::int64_t{V.y} - P.y) * nx ? -1 : 1;
}

// Adds up the region steps of the vertices as seen from the point: one turn in the given sense
// makes 8. For the ring (0, 0), (0, 10), (10, 10), (10, 0) and the point (5, 5), the negative
// regions run 8, 2, 4, 6 and four steps of 2 give 8, so 1. With the opposite orientation the sum
// is -8 and the result 0. A hit on a vertex or a slanting edge returns -1.
int Point_in_polygon(std::int32_t x, std::int32_t y, const VrPolyPoint* p, int n, std::int16_t orientation) {
    if (n < 1) return 0;
    if (orientation == 0) orientation = static_cast<std::int16_t>(Polygon_orientation(p, n));
    const bool negative = orientation < 0;
    const std::int32_t box[4] = {x, y, x, y};
    int sum = 0;
    for (int i = 0; i < n; ++i) {
        const VrPolyPoint v0 = p[i], v1 = p[(i + 1) % n];
        const int c0 = OutCode(v0.x, v0.y, box), c1 = OutCode(v1.x, v1.y, box);
        if (c0 == 0 || c1 == 0) return -1;
        std::int64_t cross = 1;
        // Only ends in opposite corner regions need the cross product: such an edge can pass the
        // point on either side or through it. For an axis-parallel edge through the point, cross
        // stays 1 and the step below becomes +4, so (5, 0) in the square above gives 1.
        if ((c0 | c1) == 15) {
            cross = (std::int64_t{v1.x} - v0.x) * (std::int64_t{v1.y} - y) -
                    (std::int64_t{v1.y} - v0.y) * (std::int64_t{v1.x} - x);
            if (cross == 0) return -1;
        }
        // Takes the short way round the eight regions: from 8 to 2 is -6, which becomes +2. A
        // difference of 4 either way is a half turn, and the sign of cross decides its direction.
        int d = Region(c1, negative) - Region(c0, negative);
        if (d < -4) d += 8;
        if (d > 4) d -= 8;
        if (d == 4 || d == -4) {
            if (negative)
                d = cross < 0 ? -4 : 4;
            else
                d = cross > 0 ? -4 : 4;
        }
        sum = static_cast<std::int16_t>(sum + d);
    }
    return sum >= 8 ? 1 : 0;
}

// Prepares a shortcut for convex four-cornered polygons; others keep turn_ at 0 and go through
// Point_in_polygon. The polygon is kept by pointer, so the array must stay in place and unchanged
// while the test is in use.
void VrPolygonTest::Set(const VrPolyPoint* polygon, int count) {
    polygon_ = polygon;
    count_ = count;
    turn_ = 0;
    if (count != 4) return;
    for (int i = 0; i < 4; ++i) {
        const VrPolyPoint a = polygon[i], b = polygon[(i + 1) & 3];
        ax_[i] = a.x;
        ay_[i] = a.y;
        ex_[i] = std::int64_t{b.x} - a.x;
        ey_[i] = std::int64_t{b.y} - a.y;
    }
    int sign = 0;
    for (int i = 0; i < 4; ++i) {
        const int k = (i + 1) & 3;
        // The cross product of two successive edges. A zero (a straight corner or a repeated
        // point) or a change of sign returns with turn_ still 0, which leaves the polygon to the
        // full test.
        const std::int64_t t = ex_[i] * ey_[k] - ey_[i] * ex_[k];
        const int s = t > 0 ? 1 : t < 0 ? -1 : 0;
        if (s == 0 || (sign != 0 && s != sign)) return;
        sign = s;
    }
    turn_ = sign;
    // The full test counts its windings in the negative sense only.
    interior_ = sign < 0;
}

// Boundary points count as inside. A point on the line of an edge, but beyond none of the edges,
// is handed to the full test, so the shortcut answers only clear cases. The sense is fixed at -1:
// a polygon given in the positive sense has no interior here.
bool VrPolygonTest::Inside(std::int32_t x, std::int32_t y) const {
    if (turn_ != 0) {
        bool on_line = false;
        for (int i = 0; i < 4; ++i) {
            const std::int64_t c = ex_[i] * (std::int64_t{y} - ay_[i]) - ey_[i] * (std::int64_t{x} - ax_[i]);
            if (c == 0)
                on_line = true;
            else if ((c > 0 ? 1 : -1) != turn_)
                return false;  // beyond an edge of a convex polygon: off its boundary too
        }
        if (!on_line) return interior_;
    }
    return Point_in_polygon(x, y, polygon_, count_, -1) != 0;
}

namespace {

// Returns 0 when the polygon lies within the window and is copied, 1 when it was cut, 2 when it
// surrounds the window and the four corners stand for it, and -1 when nothing is left. The output
// ends with (-1, -1), which out_count leaves out.
int ClipToWindow(const std::int32_t* w, const VrPolyPoint* polygon, int n, std::int16_t orientation,
                 std::vector<VrPolyPoint>& out, std::int16_t* out_count) {
    // Emptied before the polygon is read, so the polygon must not point into out.
    out.clear();
    if (n < 1) {
        out.push_back({-1, -1});
        *out_count = 0;
        return -1;
    }
    std::int32_t bx0 = polygon[0].x, by0 = polygon[0].y, bx1 = bx0, by1 = by0;
    for (int i = 0; i < n; ++i) {
        bx0 = std::min(bx0, polygon[i].x);
        by0 = std::min(by0, polygon[i].y);
        bx1 = std::max(bx1, polygon[i].x);
        by1 = std::max(by1, polygon[i].y);
    }
    if (bx0 >= w[0] && by0 >= w[1] && bx1 <= w[2] && by1 <= w[3]) {
        out.assign(polygon, polygon + n);
        out.push_back({-1, -1});
        *out_count = static_cast<std::int16_t>(n);
        return 0;
    }
    if (orientation == 0) orientation = static_cast<std::int16_t>(Polygon_orientation(polygon, n));
    const bool negative = orientation < 0;
    int status = 1;
    // k is the side through which the polygon last left the window, 0 if it has not; wsum is the
    // region steps counted since the last visible piece.
    int k = 0, wsum = 0;
    bool second = false;
    // A clip emits at most two points per edge and four corners per entry.
    out.reserve(static_cast<std::size_t>(6 * n + 5));
    for (int i = 0;; ++i) {
        // After one round with output, the walk starts again from the first edge and stops at the
        // first one seen in the window. This second pass adds only the corners between the last
        // exit and the first entry.
        if (i == n) {
            if (out.empty()) {
                // No edge was visible: either the polygon winds round the window, a sum of 8, or
                // it lies apart from it.
                if (wsum >= 8) {
                    for (int c = 1; c <= 4; ++c) out.push_back(Corner(c, w, negative));
                    status = 2;
                } else {
                    status = -1;
                }
                break;
            }
            i = 0;
            second = true;
        }
        const SegmentClip c = ClipSegment(polygon[i], polygon[(i + 1) % n], w, negative);
        if (c.result == 0) {
            if (second) break;
            out.push_back(polygon[i]);
        } else if (c.result == -1) {
            // Fills the gap between leaving through side k and coming back through side entry with
            // the corners in between. From side 2 to side 1, the difference -1 becomes 3, giving
            // corners 2, 3 and 4. Returning through the side it left by adds none, unless wsum
            // shows that it went round the window.
            if (k > 0 && c.entry > 0) {
                int corners = c.entry - k;
                if (corners < 0) corners += 4;
                if (corners == 0 && wsum > 4) corners = 4;
                for (int m = 0; m < corners; ++m) {
                    out.push_back(Corner(k, w, negative));
                    k = k == 4 ? 1 : k + 1;
                }
            }
            if (second) break;
            out.push_back(c.start);
            // An end inside the window is not written here, because the next edge writes it as its
            // own start.
            if (c.exit) out.push_back(c.end);
            k = c.exit;
            wsum = 0;
        } else {
            int d = c.r1 - c.r0;
            if (d <= -4) d += 8;
            if (d > 4) d -= 8;
            // A difference of 4 means opposite corner regions, and the returned start code tells
            // the way taken. In the positive sense from 2 to 6, passing through region 5 makes 6
            // == 5 + 1 and counts +4; passing through region 7 counts -4.
            if (d == 4) d = c.r1 == Region(c.result & 15, negative) + 1 ? 4 : -4;
            wsum += d;
        }
    }
    *out_count = static_cast<std::int16_t>(std::min<std::size_t>(out.size(), INT16_MAX));
    out.push_back({-1, -1});
    return status;
}

}  // namespace

int Clip_polygon(const VrPolyPoint* polygon, int n, std::int16_t orientation, std::vector<VrPolyPoint>& out,
                 std::int16_t* out_count) {
    return ClipToWindow(vrLocReadState().window, polygon, n, orientation, out, out_count);
}

// Read at each step of a read opened with type_filter, so a change made during the read affects
// the records still to come. Closing does not reset it.
void Set_locational_type_mask(std::uint16_t mask) { vrLocReadState().type_mask = mask; }

void Close_locational_read() { Close_locational_read(vrLocReadState()); }

// The generation is kept on purpose: marks left on the records must stay below that of the next
// read. The window and type mask also survive.
void Close_locational_read(VrLocReadState& s) {
    s.blocks.clear();
    s.block = 0;
    s.slot = 0;
    s.mode = 0;
}

void Open_locational_read(VrRecord* blob, const VrPolyPoint* polygon, std::int16_t count, int type_filter,
                          int once_filter, VrEndPointFn end_points) {
    Open_locational_read(vrLocReadState(), blob, polygon, count, type_filter, once_filter, end_points);
}

// With count above 0 this opens a region read and blob is not used; otherwise it opens a read of
// the records linked to blob. Next_locational_read then gives the records one by one until it
// returns null.
void Open_locational_read(VrLocReadState& s, VrRecord* blob, const VrPolyPoint* polygon, std::int16_t count,
                          int type_filter, int once_filter, VrEndPointFn end_points) {
    if (count > 0) SetWindow(s, 0, 0, 65535, 65535);
    if (s.mode != 0) Close_locational_read(s);
    s.type_filter = type_filter != 0;
    if (count <= 0) {
        s.mode = 2;
        s.blob = blob;
        s.position = 0;
    } else {
        s.mode = 1;
        std::int32_t bx0 = polygon[0].x, by0 = polygon[0].y, bx1 = bx0, by1 = by0;
        for (int i = 1; i < count; ++i) {
            bx0 = std::min(bx0, polygon[i].x);
            by0 = std::min(by0, polygon[i].y);
            bx1 = std::max(bx1, polygon[i].x);
            by1 = std::max(by1, polygon[i].y);
        }
        const std::int32_t* w = s.window;
        int status = 0;
        if (bx0 >= w[0] && by0 >= w[1] && bx1 <= w[2] && by1 <= w[3]) {
            // Inside the window, as nearly every query is: the clip's copy.
            s.clipped.assign(polygon, polygon + count);
            s.clipped.push_back({-1, -1});
            s.count = count;
        } else {
            // The sense is passed as negative without a check, and the inside test assumes the
            // same, so query polygons have to be given in that sense, as the builders at the end
            // do.
            status = ClipToWindow(w, polygon, count, -1, s.clipped, &s.count);
        }
        // Shrinks the box to the part within the window, so that it still bounds the clipped
        // polygon.
        if (status == 1 || status == 2) {
            bx0 = std::max(bx0, w[0]);
            by0 = std::max(by0, w[1]);
            bx1 = std::min(bx1, w[2]);
            by1 = std::min(by1, w[3]);
        }
        if (std::int64_t{bx1} - bx0 == 65535) {
            // The query spans the whole window: read its clamped bounding rectangle.
            bx0 = std::clamp(bx0, 0, 65535);
            by0 = std::clamp(by0, 0, 65535);
            bx1 = std::clamp(bx1, 0, 65535);
            by1 = std::clamp(by1, 0, 65535);
            s.clipped = {{bx0, by0}, {bx0, by1}, {bx1, by1}, {bx1, by0}, {-1, -1}};
            s.count = 4;
        }
        s.box[0] = bx0;
        s.box[1] = by0;
        s.box[2] = bx1;
        s.box[3] = by1;
        // Must follow the last change to s.clipped, since the test keeps a pointer into it.
        s.test.Set(s.clipped.data(), s.count);
        RecordQuery(s);
        s.end_points = end_points ? end_points : DefaultEndPoints;
        Qt_collect_blocks(Qt_get_current(), bx0, by0, bx1, by1, s.blocks);
        s.block = 0;
        s.slot = 0;
    }
    if (once_filter) {
        s.once_filter = true;
        // At the top of the range the marks are cleared and counting restarts at 1. Without the
        // clearing, marks left by earlier reads would be at or above the new generation and their
        // records would be refused.
        if (s.generation == 65535) {
            ClearReadMarks();
            s.generation = 1;
        } else {
            ++s.generation;
        }
    } else {
        s.once_filter = false;
    }
}

VrRecord* Next_locational_read() { return Next_locational_read(vrLocReadState()); }

// The position lives in the state, so a call resumes just after the record returned last. A closed
// read gives null.
VrRecord* Next_locational_read(VrLocReadState& s) {
    if (s.mode == 2) {
        VrRecord* j = s.blob;
        if (!j) return nullptr;
        const int type = vrType(j);
        if (type != VR_BLOB && type != VR_NODE) return nullptr;
        // The inline links straight from the junction, as V_Get_topo_ref
        // reads them; the continue records through it.
        const int n = type == VR_NODE ? 2 : j->nlinks;
        for (;;) {
            const int pos = s.position++;
            VrRecord* r;
            if (pos < 0 || pos >= n)
                r = nullptr;
            else if (pos < VR_INLINE_LINKS)
                r = j->links[pos];
            else
                r = V_Get_topo_ref(j, pos);
            // The first missing link ends the read, even if later positions hold records.
            if (!r) return nullptr;
            // A link counts only if the record names the junction as its start or end; others are
            // skipped without a stamp.
            if ((r->start == j || r->end == j) && Passes(s, r)) return r;
        }
    }
    if (s.mode != 1) return nullptr;
    auto in_box = [&](std::int32_t x, std::int32_t y) {
        return x >= s.box[0] && x <= s.box[2] && y >= s.box[1] && y <= s.box[3];
    };
    auto inside = [&](std::int32_t x, std::int32_t y) { return in_box(x, y) && s.test.Inside(x, y); };
    // Most records of the cells lie outside the query's box: that test comes
    // first and reads only their end points. A record it refuses is refused
    // on every visit of the read, so it needs no stamp; later reads compare
    // marks only with later generations, which no stamp of this read reaches.
    const std::size_t nblocks = s.blocks.size();
    const bool plain = s.end_points == DefaultEndPoints;  // every pass reads the stored end points
    while (s.block < nblocks) {
        VrQuadBucket* b = s.blocks[s.block];
        if (s.slot == 0) {
            // The records lie scattered: the end points of those two blocks on are asked for now.
            constexpr std::size_t kAhead = 2;
            if (s.block + kAhead < nblocks)
                for (const VrRecord* r : s.blocks[s.block + kAhead]->refs)
                    if (r) __builtin_prefetch(&r->ends);
            // The bucket itself is asked for four blocks ahead, so that its refs can be at hand
            // when the loop above walks them two blocks later.
            if (s.block + 2 * kAhead < nblocks) __builtin_prefetch(s.blocks[s.block + 2 * kAhead]);
        }
        while (s.slot < 4) {
            VrRecord* r = b->refs[s.slot++];
            if (!r) continue;
            std::uint16_t x1, y1, x2, y2;
            if (plain) {
                x1 = r->ends.p.x1;
                y1 = r->ends.p.y1;
                x2 = r->ends.p.x2;
                y2 = r->ends.p.y2;
            } else {
                s.end_points(r, &x1, &y1, &x2, &y2);
            }
            if (!in_box(x1, y1) && !in_box(x2, y2)) continue;
            // Stamped before the polygon test, so a record in the box but outside the polygon is
            // not tested again from another bucket.
            if (!Passes(s, r)) continue;
            // Only the end points are tested: a record that crosses the region with both ends
            // outside is not returned.
            if (inside(x1, y1) || inside(x2, y2)) return r;
        }
        s.slot = 0;
        ++s.block;
    }
    return nullptr;
}

// Builds a four-cornered region that starts 10 behind the chosen end (x1, y1 when end is not 0)
// and widens outward. For a line from (0, 100) to (100, 100), end 0 and distance 100, it is (90,
// 90), (90, 110), (180, 120), (180, 80). p needs room for five points, the closing (-1, -1)
// included.
void Line_end_search_region(const VrRecord* line, int end, VrPolyPoint* p, std::int16_t* count,
                            std::int16_t distance) {
    const std::int32_t ex = end ? vrX1(line) : vrX2(line), ey = end ? vrY1(line) : vrY2(line);
    const std::int32_t ox = end ? vrX2(line) : vrX1(line), oy = end ? vrY2(line) : vrY1(line);
    std::int32_t ux = line->shape.dir.dx, uy = line->shape.dir.dy;
    // The stored direction may point either way along the line; the signs are set so that it leads
    // from the other end out through this one.
    if ((ex < ox && ux > 0) || (ex > ox && ux < 0)) ux = -ux;
    if ((ey < oy && uy > 0) || (ey > oy && uy < 0)) uy = -uy;
    const std::int32_t m = distance;
    // Multiplied before dividing, as ux / 32767 alone would truncate to 0 for nearly all
    // directions. Both factors are 16-bit in size, so the product fits 32 bits.
    const std::int32_t fx = ex + ux * m / 32767, fy = ey + uy * m / 32767;
    const std::int32_t h = ux * 10 / 32767, l = uy * 10 / 32767;
    const std::int32_t h2 = ux * m / 5 / 32767, l2 = uy * m / 5 / 32767;
    p[0] = {ex - h + l, ey - l - h};
    p[1] = {ex - h - l, ey - l + h};
    p[2] = {fx - h2 - l2, fy - l2 + h2};
    p[3] = {fx - h2 + l2, fy - l2 - h2};
    p[4] = {-1, -1};
    *count = 4;
}

// A square of side 2r in the negative sense, with room needed for five points. Near the border
// corners can be negative, x = 5 and r = 10 giving -5..15; opening the read clips them.
void Point_search_region(std::int32_t x, std::int32_t y, VrPolyPoint* p, std::int16_t* count, std::int16_t r) {
    x &= 0xFFFF;
    y &= 0xFFFF;
    p[0] = {x - r, y - r};
    p[1] = {x - r, y + r};
    p[2] = {x + r, y + r};
    p[3] = {x + r, y - r};
    p[4] = {-1, -1};
    *count = 4;
}

// Builds a band that follows the circle past the chosen end and widens on the way. It writes 2b +
// 2 points, at most 26, and unlike the other two builders adds no closing (-1, -1).
void Arc_end_search_region(const VrRecord* arc, int end, VrPolyPoint* poly, std::int16_t* count,
                           std::int16_t distance) {
    const double cx = arc->refx, cy = arc->refy;
    // A radius below one pixel only comes from a damaged record.
    const double r = std::max(1, arc->shape.radius);
    const double ex = end ? vrX1(arc) : vrX2(arc), ey = end ? vrY1(arc) : vrY2(arc);
    // The angle of 10 pixels along the circle. The first rotation steps back by it from the end,
    // and the second turns the opposite way, so the band begins before the end and runs past it.
    const double t = 10.0 / r;
    double s = t > 0.42 ? std::sin(t) : t;
    const double c = std::sqrt(1.0 - s * s);
    if (end) s = -s;
    double px = cx + (ex - cx) * c - (ey - cy) * s;
    double py = cy + (ex - cx) * s + (ey - cy) * c;

    const double a = (distance - 10.0) / r;
    // The number of steps grows with the angle: 1 radian gives 3, while 0.2 gives 0 and is raised
    // to 1. The cap of 12 also limits the size of the output.
    int b = static_cast<int>(a * 3.819718634205488);
    b = std::clamp(b, 1, 12);
    const double alpha = a / b;
    double s2 = a > 0.42 ? std::sin(alpha) : alpha;
    const double c2 = std::sqrt(std::max(0.0, 1.0 - s2 * s2));
    if (!end) s2 = -s2;

    // Half the width of the band: from 10 it grows by 20 in total, so two steps give 10, 20 and
    // 30. It is held to r so that the inner point does not pass the centre.
    double d = r < 10 ? r : 10;
    const double step = 20.0 / b;
    // One side is written from the front of the array and the other from its back, so they meet in
    // the middle as a single ring after b + 1 calls of place.
    int front = 0, back = 2 * b + 2;
    auto place = [&] {
        const double k = d / r;
        const double gx = k * (px - cx), gy = k * (py - cy);
        const VrPolyPoint inner{RoundAway(px - gx), RoundAway(py - gy)};
        const VrPolyPoint outer{RoundAway(px + gx), RoundAway(py + gy)};
        // The sweep turns opposite ways for the two ends; exchanging inner and outer keeps the
        // ring in the negative sense for both.
        poly[front++] = end ? inner : outer;
        poly[--back] = end ? outer : inner;
    };
    place();
    for (int i = 0; i < b; ++i) {
        const double dx = px - cx, dy = py - cy;
        px = cx + dx * c2 - dy * s2;
        py = cy + dx * s2 + dy * c2;
        d = std::min(d + step, r);
        place();
    }
    *count = static_cast<std::int16_t>(2 * b + 2);
}

}  // namespace tw::vr
