// Integer geometry of the engine.
#include "vectorizer/store/integer_geometry.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "vectorizer/store/context.h"
#include "vectorizer/store/records.h"
#include "vectorizer/store/regression.h"

namespace tw::vr {

// Answers questions about points, lines, circles and arcs in integer coordinates, from projections
// and distances up to the crossings and meeting points of whole records. The plain functions
// compute in double and come back to 32 bits by rounding or truncation; the record functions
// choose the line or the arc formula by type and pass the reference point, direction or radius on.
// Crossing results are 0 for none, 1 or 2 for one point in or out of range, and 3 to 5 for two
// candidates. The scale stored here is the tolerance for touching in Intersect_line_pd_circle and
// Intersect_circles, so it must be set before they run.
void V_Set_coord_scale(std::int32_t scale) { vrCtx().coord_scale = scale; }

// Scales a vector to a length of about 32767, so that its parts fit 16 bits. For (3, 4) the larger
// part becomes 1 and the other 0.75, the length of that is 1.25, and the result is (19660, 26213).
void Direction_vector(std::int32_t dx, std::int32_t dy, std::int16_t* ux, std::int16_t* uy) {
    // Taken in 64 bits, because the absolute value of the smallest 32-bit number does not fit in
    // 32.
    const std::int64_t adx = std::llabs(dx);
    const std::int64_t ady = std::llabs(dy);
    double e, f;
    if (adx < ady) {
        e = static_cast<double>(dx) / static_cast<double>(ady);
        f = dy < 0 ? -1.0 : 1.0;
    } else if (ady < adx) {
        e = dx < 0 ? -1.0 : 1.0;
        f = static_cast<double>(dy) / static_cast<double>(adx);
    } else {
        // Equal parts need no root: 32767 divided by the square root of 2 is 23169.77, cut to
        // 23169. A null vector stays null, which callers must expect.
        if (dx == 0) {
            *ux = 0;
            *uy = 0;
        } else {
            *ux = dx < 0 ? -23169 : 23169;
            *uy = dy < 0 ? -23169 : 23169;
        }
        return;
    }
    const double n = std::sqrt(e * e + f * f);
    const auto ie = static_cast<std::int16_t>(static_cast<std::int32_t>(e * 32767.0));
    const auto jf = static_cast<std::int16_t>(static_cast<std::int32_t>(f * 32767.0));
    *ux = static_cast<std::int16_t>(static_cast<std::int32_t>(ie / n));
    *uy = static_cast<std::int16_t>(static_cast<std::int32_t>(jf / n));
}

// Takes the sign of the line's equation at the point. For the line from (0, 0) to (10, 0), the
// point (5, -3) gives 30 and so 1, while (5, 3) gives -30 and so 0. A point on the line also gives
// 0, as does a line whose two points coincide.
int Point_side_of_line(std::int32_t px, std::int32_t py, std::int32_t x1, std::int32_t y1, std::int32_t x2,
                       std::int32_t y2) {
    const double a = static_cast<double>(y2) - y1;
    const double b = static_cast<double>(x1) - x2;
    const double c = -(x1 * a + y1 * b);
    return px * a + py * b + c > 0 ? 1 : 0;
}

// The operations below read the records' centre, reference point, direction
// and radius, which share one position in both layouts, and their end points
// by the record's own layout bit.

namespace {

std::int32_t Clamp32(double v) {
    // Converting a double outside the 32-bit range is undefined, so the limits are tested first.
    // The test is negated so that NaN, which fails any comparison, also lands here and becomes 0.
    if (!(v > -2147483648.0)) return v != v ? 0 : std::numeric_limits<std::int32_t>::min();
    if (!(v < 2147483647.0)) return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(v);
}

// Half away from zero: 0.5 added, or subtracted from a negative value, then truncated.
std::int32_t Round(double v) { return Clamp32(v < 0 ? v - 0.5 : v + 0.5); }

bool InRange(double x, double y) { return x >= 0 && x <= VR_COORD_MAX && y >= 0 && y <= VR_COORD_MAX; }
// Out of range is not a failure: callers of this code have usually written the point already, and
// 2 tells them where it lies.
int RangeCode(std::int32_t x, std::int32_t y) { return InRange(x, y) ? 1 : 2; }

std::int32_t Scale() { return vrCtx().coord_scale; }

bool LineLike(const VrRecord* r) { return vrTypeIn(r, VR_MASK_LINE_LIKE); }
bool ArcLike(const VrRecord* r) { return vrTypeIn(r, VR_MASK_ARC_LIKE); }
bool IsCircle(const VrRecord* r) { return vrTypeIn(r, VR_MASK_CIRCLE); }

struct Pt {
    std::int32_t x = 0, y = 0;
};
Pt StartOf(const VrRecord* r) { return {vrX1(r), vrY1(r)}; }
Pt EndOf(const VrRecord* r) { return {vrX2(r), vrY2(r)}; }

double Sq(double v) { return v * v; }

// Two crossing candidates A and B, written to the outputs in that order; the
// result tells which are in range (3 both, 4 one, 5 none).
int TwoCandidates(double ax, double ay, double bx, double by, std::int32_t* o1x, std::int32_t* o1y,
                  std::int32_t* o2x, std::int32_t* o2y) {
    *o1x = Round(ax);
    *o1y = Round(ay);
    *o2x = Round(bx);
    *o2y = Round(by);
    // The base is 4 or 5 by the second point, less 1 if the first is in range, so 4 does not tell
    // which of the two it is. The rounded values are tested: -0.4 becomes 0 and counts as in
    // range.
    return (InRange(*o2x, *o2y) ? 4 : 5) - (InRange(*o1x, *o1y) ? 1 : 0);
}

}  // namespace

// Differences are taken in 64 bits, since two 32-bit coordinates can lie further apart than 32
// bits hold, and the squares in double, since they can exceed 64 bits.
double Sqr_dist(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2) {
    const double dx = static_cast<double>(std::int64_t{x2} - x1);
    const double dy = static_cast<double>(std::int64_t{y2} - y1);
    return dx * dx + dy * dy;
}

int Is_nearer(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2) {
    // The comparison is strict, so a tie goes to the second point.
    return Sqr_dist(x0, y0, x1, y1) < Sqr_dist(x0, y0, x2, y2) ? 1 : 0;
}

int Point_in_box(std::int32_t px, std::int32_t py, std::int32_t x1, std::int32_t y1, std::int32_t x2,
                 std::int32_t y2) {
    // The corners may come in either order and the edges count as inside. The box of a horizontal
    // or vertical line has no thickness, so a point one unit beside it is outside.
    return px >= std::min(x1, x2) && px <= std::max(x1, x2) && py >= std::min(y1, y2) && py <= std::max(y1, y2)
               ? 1
               : 0;
}

float Angle_of_vector(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2) {
    // Equal x is settled without atan2; two coinciding points therefore get a quarter turn, not an
    // error.
    if (x2 == x1) return y2 < y1 ? kThreeHalfPiFloat : kHalfPiFloat;
    const float a = static_cast<float>(
        std::atan2(static_cast<double>(std::int64_t{y2} - y1), static_cast<double>(std::int64_t{x2} - x1)));
    // atan2 gives -π to π; negative angles are raised by a full turn, so the direction (-1, -1)
    // yields 5π/4 instead of -3π/4.
    return a < 0 ? static_cast<float>(a + 2 * kPi) : a;
}

// Single precision throughout, so that a half turn is exactly half the code
// range. An angle just below 2π rounds up to a full turn or a little over,
// which would overflow the code: the code is held at a full turn.
std::int32_t Angle_code(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2) {
    const float code = Angle_of_vector(x1, y1, x2, y2) / kTwoPiFloat * 2147483647.0f;
    // As a float, 2147483647 is stored as 2147483648, which no longer fits the result type, so
    // that value must be caught before the cast.
    return code >= 2147483647.0f ? 2147483647 : static_cast<std::int32_t>(code);
}

// The turn from the second arm to the first, in the sense in which atan2 grows. With the apex at
// (0, 0), arms to (0, 1) and (1, 0) give a quarter turn, and swapped they give three quarters.
// Arms in the same direction give a full turn, so 0 is left to mean an arm without length.
float Angle_between(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1, std::int32_t x2,
                    std::int32_t y2) {
    if ((x1 == x0 && y1 == y0) || (x2 == x0 && y2 == y0)) return 0;
    const double a1 = std::atan2(static_cast<double>(std::int64_t{y1} - y0), static_cast<double>(std::int64_t{x1} - x0));
    const double a2 = std::atan2(static_cast<double>(std::int64_t{y2} - y0), static_cast<double>(std::int64_t{x2} - x0));
    return static_cast<float>(a1 > a2 ? a1 - a2 : 2 * kPi - (a2 - a1));
}

// A null direction (never produced by Direction_vector of a non-null
// vector) projects every point on the line's own point.
int Project_point_on_line(std::int32_t px, std::int32_t py, std::int32_t lx, std::int32_t ly, std::int32_t dx,
                          std::int32_t dy, std::int32_t* ox, std::int32_t* oy) {
    // Dividing by the squared length lets the direction have whatever length it likes. The foot is
    // truncated, not rounded: on the line through (0, 0) with direction (1, 1), the point (4, 5)
    // gives t = 4.5 and the foot (4, 4).
    const double len2 = static_cast<double>(dx) * dx + static_cast<double>(dy) * dy;
    const double t = len2 == 0 ? 0
                               : (static_cast<double>(dx) * (std::int64_t{px} - lx) +
                                  static_cast<double>(dy) * (std::int64_t{py} - ly)) /
                                     len2;
    *ox = Clamp32(lx + dx * t);
    *oy = Clamp32(ly + dy * t);
    return RangeCode(*ox, *oy);
}

// Finds the point of the circle nearest to the given point. For centre (0, 0), radius 5 and the
// point (6, 8), the distance is 10 and the candidates are (3, 4) and (-3, -4), of which the first
// is nearer.
int Point_toward(std::int32_t px, std::int32_t py, std::int32_t cx, std::int32_t cy, std::int32_t r,
                 std::int32_t* ox, std::int32_t* oy) {
    const double dx = static_cast<double>(std::int64_t{px} - cx);
    const double dy = static_cast<double>(std::int64_t{py} - cy);
    const double d = std::sqrt(dx * dx + dy * dy);
    // From the centre no direction is preferred, so the outputs stay unset; callers must test the
    // result or preset them.
    if (d == 0) return 0;
    const double ux = dx * r / d;
    const double uy = dy * r / d;
    const std::int32_t ax = Round(cx + ux), ay = Round(cy + uy);
    const std::int32_t bx = Round(cx - ux), by = Round(cy - uy);
    if (Sqr_dist(px, py, ax, ay) < Sqr_dist(px, py, bx, by)) {
        *ox = ax;
        *oy = ay;
    } else {
        *ox = bx;
        *oy = by;
    }
    return RangeCode(*ox, *oy);
}

int V_Project_on_record(std::int32_t px, std::int32_t py, const VrRecord* record, std::int32_t* ox,
                        std::int32_t* oy) {
    if (LineLike(record))
        return Project_point_on_line(px, py, record->refx, record->refy, record->shape.dir.dx, record->shape.dir.dy,
                                     ox, oy);
    if (ArcLike(record)) return Point_toward(px, py, record->refx, record->refy, record->shape.radius, ox, oy);
    // Other record types have no projection, and the outputs stay unwritten.
    return 0;
}

// Measures to the truncated foot, so short distances are coarse: for (4, 5) and the diagonal
// through (0, 0) the foot is (4, 4) and the result 1, where the exact value is 0.5.
double Sqr_dist_to_line_pd(std::int32_t px, std::int32_t py, std::int32_t lx, std::int32_t ly, std::int32_t dx,
                           std::int32_t dy) {
    std::int32_t fx, fy;
    Project_point_on_line(px, py, lx, ly, dx, dy, &fx, &fy);
    return Sqr_dist(px, py, fx, fy);
}

double Sqr_dist_to_line_through(std::int32_t px, std::int32_t py, std::int32_t x1, std::int32_t y1,
                                std::int32_t x2, std::int32_t y2) {
    std::int16_t ux, uy;
    Direction_vector(x1 - x2, y1 - y2, &ux, &uy);
    // The midpoint serves as the line's own point. If both points coincide, the direction is null,
    // the projection falls on that point, and the result is the squared distance to it.
    const auto mx = static_cast<std::int32_t>((std::int64_t{x1} + x2) / 2);
    const auto my = static_cast<std::int32_t>((std::int64_t{y1} + y2) / 2);
    return Sqr_dist_to_line_pd(px, py, mx, my, ux, uy);
}

double Sqr_dist_to_circle(std::int32_t px, std::int32_t py, std::int32_t cx, std::int32_t cy, std::int32_t r) {
    std::int32_t tx, ty;
    // At the centre the whole circle is equally far away, so the squared radius is the answer, 25
    // for a radius of 5.
    if (!Point_toward(px, py, cx, cy, r, &tx, &ty)) return static_cast<double>(r) * r;
    return Sqr_dist(px, py, tx, ty);
}

// The result is a squared distance, to the unbounded line or full circle and not to the part
// between the record's ends.
double V_Dist_to_record(std::int32_t px, std::int32_t py, const VrRecord* record) {
    if (LineLike(record))
        return Sqr_dist_to_line_pd(px, py, record->refx, record->refy, record->shape.dir.dx, record->shape.dir.dy);
    if (ArcLike(record)) return Sqr_dist_to_circle(px, py, record->refx, record->refy, record->shape.radius);
    // The largest double makes a record of another type lose a search for the nearest one.
    return std::numeric_limits<double>::max();
}

double V_Regres_count_squared(const VrRecord* record) {
    if (!record->regres) return 0;
    const double n = record->regres->n;
    return n * n;
}

double V_Dist_to_end_at(std::int32_t px, std::int32_t py, const VrRecord* record, const VrRecord* junction) {
    // Whatever is not the start is taken as the end, so the junction must be one of the two. A
    // record that starts and ends at the same junction is measured at its start.
    const Pt p = record->start == junction ? StartOf(record) : EndOf(record);
    return Sqr_dist(px, py, p.x, p.y);
}

double V_Dist_to_nearer_end(std::int32_t px, std::int32_t py, const VrRecord* record) {
    const Pt s = StartOf(record), e = EndOf(record);
    return std::min(Sqr_dist(px, py, s.x, s.y), Sqr_dist(px, py, e.x, e.y));
}

VrRecord* V_Nearer_end_junction(std::int32_t px, std::int32_t py, const VrRecord* record) {
    const Pt s = StartOf(record), e = EndOf(record);
    // On a tie the end wins here and in V_Nearer_end_point, so the junction and the point the two
    // return belong to the same end.
    return Is_nearer(px, py, s.x, s.y, e.x, e.y) ? record->start : record->end;
}

void V_Nearer_end_point(std::int32_t px, std::int32_t py, const VrRecord* record, std::int32_t* ox,
                        std::int32_t* oy) {
    const Pt s = StartOf(record), e = EndOf(record);
    const Pt p = Is_nearer(px, py, s.x, s.y, e.x, e.y) ? s : e;
    *ox = p.x;
    *oy = p.y;
}

int V_Point_within_record(std::int32_t px, std::int32_t py, const VrRecord* record) {
    if (LineLike(record)) return V_Point_within_line_extent(px, py, record);
    // Tested before arcs, because a full circle has no ends that could limit it.
    if (IsCircle(record)) return 1;
    if (ArcLike(record)) return V_Point_within_arc_extent(px, py, record);
    return 0;
}

// Meant for points already on the record's line, such as crossings. The ends may lie beside that
// line, so they are projected on it first, and the box between the two feet is the extent.
int V_Point_within_line_extent(std::int32_t px, std::int32_t py, const VrRecord* record) {
    const Pt s = StartOf(record), e = EndOf(record);
    Pt a, b;
    const std::int32_t lx = record->refx, ly = record->refy;
    const std::int32_t dx = record->shape.dir.dx, dy = record->shape.dir.dy;
    Project_point_on_line(s.x, s.y, lx, ly, dx, dy, &a.x, &a.y);
    Project_point_on_line(e.x, e.y, lx, ly, dx, dy, &b.x, &b.y);
    return Point_in_box(px, py, a.x, a.y, b.x, b.y);
}

// The arc runs from its end point to its start point, in the sense in which atan2 grows. The first
// test asks whether the start lies onward from the point, the second whether the point lies onward
// from the end; 0 means yes for both.
int V_Point_within_arc_extent(std::int32_t px, std::int32_t py, const VrRecord* arc) {
    const std::int32_t cx = arc->refx, cy = arc->refy;
    const Pt s = StartOf(arc), e = EndOf(arc);
    const int qs = Point_side_of_line(cx, cy, px, py, s.x, s.y);
    const int eq = Point_side_of_line(cx, cy, e.x, e.y, px, py);
    // Up to half a turn, both conditions must hold; for a longer arc one is enough. With the
    // centre at (0, 0), end (10, 0) and start (0, 10), the point (7, 7) is inside and (-7, 7) is
    // not. With the two ends swapped the arc covers three quarters, and (-7, -7) is inside through
    // one condition alone.
    if (Point_side_of_line(cx, cy, e.x, e.y, s.x, s.y) == 0) return qs == 0 && eq == 0 ? 1 : 0;
    return qs == 0 || eq == 0 ? 1 : 0;
}

int V_Ends_touch_record(const VrRecord* r1, const VrRecord* r2) {
    auto touches = [](const VrRecord* from, const VrRecord* onto) {
        const Pt os = StartOf(onto), oe = EndOf(onto);
        for (const Pt& p : {StartOf(from), EndOf(from)}) {
            std::int32_t x, y;
            // A projection out of the coordinate range still counts, since its code 2 is not zero.
            // The box spans the other record's raw end points, so for an arc it is a rough
            // measure.
            if (V_Project_on_record(p.x, p.y, onto, &x, &y) && Point_in_box(x, y, os.x, os.y, oe.x, oe.y)) return true;
        }
        return false;
    };
    // Tried both ways, because a short record can end beside the middle of a long one whose own
    // ends are far off.
    return touches(r1, r2) || touches(r2, r1) ? 1 : 0;
}

// Solves the two line equations by Cramer's rule. The lines are unbounded, so the crossing may lie
// outside both point pairs. For (0, 0)-(10, 10) and (0, 10)-(10, 0), det is -200 and both
// numerators are -1000, which gives (5, 5).
int Intersect_lines(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2, std::int32_t x3,
                    std::int32_t y3, std::int32_t x4, std::int32_t y4, std::int32_t* ox, std::int32_t* oy) {
    const double a1 = static_cast<double>(std::int64_t{y2} - y1);
    const double b1 = static_cast<double>(std::int64_t{x1} - x2);
    const double c1 = -(x1 * a1 + y1 * b1);
    const double a2 = static_cast<double>(std::int64_t{y4} - y3);
    const double b2 = static_cast<double>(std::int64_t{x3} - x4);
    const double c2 = -(x3 * a2 + y3 * b2);
    const double det = a1 * b2 - a2 * b1;
    // Parallel lines, or a pair of equal points, have no single crossing.
    if (det == 0) return 0;
    const double inv = 1 / det;
    *ox = Round((b1 * c2 - b2 * c1) * inv);
    *oy = Round((a2 * c1 - a1 * c2) * inv);
    return RangeCode(*ox, *oy);
}

int Intersect_lines_pd(std::int32_t x1, std::int32_t y1, std::int32_t dx1, std::int32_t dy1, std::int32_t x2,
                       std::int32_t y2, std::int32_t dx2, std::int32_t dy2, std::int32_t* ox, std::int32_t* oy) {
    const double det = static_cast<double>(dx2) * dy1 - static_cast<double>(dx1) * dy2;
    if (det == 0) return 0;
    // t counts lengths of the first direction from the first point. From (0, 0) along (1, 1) and
    // from (10, 0) along (-1, 1), det is -2 and t is 5, so the lines cross at (5, 5).
    const double t = (static_cast<double>(dx2) * (std::int64_t{y2} - y1) -
                      static_cast<double>(dy2) * (std::int64_t{x2} - x1)) /
                     det;
    const double X = x1 + dx1 * t;
    const double Y = y1 + dy1 * t;
    // Nearly parallel lines can cross beyond 32 bits. That is reported like parallel ones, instead
    // of clamping to a point that is not on either line.
    if (std::fabs(X) > 2147483647.0 || std::fabs(Y) > 2147483647.0) return 0;
    *ox = Round(X);
    *oy = Round(Y);
    return RangeCode(*ox, *oy);
}

int Intersect_line_pd_line(std::int32_t x1, std::int32_t y1, std::int32_t dx, std::int32_t dy, std::int32_t x3,
                           std::int32_t y3, std::int32_t x4, std::int32_t y4, std::int32_t* ox, std::int32_t* oy) {
    const double ex = static_cast<double>(std::int64_t{x4} - x3);
    const double ey = static_cast<double>(std::int64_t{y4} - y3);
    const double det = ex * dy - dx * ey;
    if (det == 0) return 0;
    const double t = (ex * (std::int64_t{y3} - y1) - ey * (std::int64_t{x3} - x1)) / det;
    const std::int32_t rx = Round(x1 + dx * t);
    const std::int32_t ry = Round(y1 + dy * t);
    // Unlike the neighbouring functions, this one leaves the outputs untouched when the crossing
    // is out of range.
    if (!InRange(rx, ry)) return 2;
    *ox = rx;
    *oy = ry;
    return 1;
}

int Intersect_line_circle(std::int32_t cx, std::int32_t cy, std::int32_t r, std::int32_t x1, std::int32_t y1,
                          std::int32_t x2, std::int32_t y2, std::int32_t* o1x, std::int32_t* o1y,
                          std::int32_t* o2x, std::int32_t* o2y) {
    std::int16_t ux16, uy16;
    Direction_vector(x2 - x1, y2 - y1, &ux16, &uy16);
    const double ux = ux16, uy = uy16;
    const double L = ux * ux + uy * uy;
    if (L == 0) return 0;  // no line through two equal points
    const double qx = static_cast<double>(std::int64_t{cx} - x1);
    const double qy = static_cast<double>(std::int64_t{cy} - y1);
    // t is the centre's distance from the line and s its position along the line, both multiplied
    // by the direction's length; disc is then the squared half chord times L. For centre (100,
    // 100), radius 5 and the line (90, 103)-(110, 103), disc is 16 L, and the crossings are (96,
    // 103) and (104, 103).
    const double t = ux * qy - uy * qx;
    const double disc = Sq(r) * L - t * t;
    const double s = ux * qx + uy * qy;
    if (disc < -1) return 0;
    // A value within 1 of zero counts as touching, and the foot of the centre is the one answer.
    if (disc < 1) {
        *o1x = Round(x1 + ux * (s / L));
        *o1y = Round(y1 + uy * (s / L));
        return RangeCode(*o1x, *o1y);
    }
    const double root = std::sqrt(disc);
    const std::int32_t ax = Round(x1 + ux * ((s - root) / L)), ay = Round(y1 + uy * ((s - root) / L));
    const std::int32_t bx = Round(x1 + ux * ((s + root) / L)), by = Round(y1 + uy * ((s + root) / L));
    const bool aIn = InRange(ax, ay), bIn = InRange(bx, by);
    // An in-range crossing goes first, so with code 4 the first output is the usable one.
    // TwoCandidates keeps its order and gives no such promise.
    if (aIn) {
        *o1x = ax, *o1y = ay, *o2x = bx, *o2y = by;
    } else {
        *o1x = bx, *o1y = by, *o2x = ax, *o2y = ay;
    }
    return aIn && bIn ? 3 : (aIn || bIn ? 4 : 5);
}

int Intersect_line_pd_circle(std::int32_t lx, std::int32_t ly, std::int32_t dx, std::int32_t dy, std::int32_t cx,
                             std::int32_t cy, std::int32_t r, std::int32_t* o1x, std::int32_t* o1y,
                             std::int32_t* o2x, std::int32_t* o2y) {
    std::int32_t fx, fy;
    Project_point_on_line(cx, cy, lx, ly, dx, dy, &fx, &fy);
    // g is the gap between line and circle, negative when the line cuts in. With radius 100 and
    // scale 10, a foot 111 away is a miss, 108 counts as touching at the foot, and 80 gives two
    // crossings.
    const double g = std::sqrt(Sqr_dist(cx, cy, fx, fy)) - r;
    const double scale = Scale();
    if (g > scale) return 0;
    if (g >= -scale) {
        *o1x = fx;
        *o1y = fy;
        return RangeCode(fx, fy);
    }
    const double qx = static_cast<double>(std::int64_t{cx} - lx);
    const double qy = static_cast<double>(std::int64_t{cy} - ly);
    const double w = dx * qy - dy * qx;
    const double L = static_cast<double>(dx) * dx + static_cast<double>(dy) * dy;
    if (L == 0) return 0;
    // The gap was judged by a truncated foot, so this difference can come out slightly negative;
    // fabs keeps the root real.
    const double s = std::sqrt(std::fabs(Sq(r) * L - w * w));
    const double m = dx * qx + dy * qy;
    return TwoCandidates(lx + dx * ((m - s) / L), ly + dy * ((m - s) / L), lx + dx * ((m + s) / L),
                         ly + dy * ((m + s) / L), o1x, o1y, o2x, o2y);
}

int Intersect_circles(std::int32_t c1x, std::int32_t c1y, std::int32_t r1, std::int32_t c2x, std::int32_t c2y,
                      std::int32_t r2, std::int32_t* o1x, std::int32_t* o1y, std::int32_t* o2x,
                      std::int32_t* o2y) {
    const double scale = Scale();
    // Each gap compares one centre's distance from the other circle with its own radius. Two
    // circles of radius 50 cross at a centre distance of 60, where both gaps are -40, touch at
    // 100, where both are 0, and lie apart at 120, where both are 20 and the scale is smaller.
    const double g1 = std::sqrt(Sqr_dist_to_circle(c1x, c1y, c2x, c2y, r2)) - r1;
    const double g2 = std::sqrt(Sqr_dist_to_circle(c2x, c2y, c1x, c1y, r1)) - r2;
    if (g1 < -scale && g2 < -scale) {
        const double ax = static_cast<double>(std::int64_t{c1x} - c2x);
        const double ay = static_cast<double>(std::int64_t{c1y} - c2y);
        const double w = ax * ax + ay * ay;
        if (w == 0) return 0;
        const double u = Sq(r1), v = Sq(r2);
        const double disc = w * (2 * (u + v) - w) - Sq(u - v);
        const double s = std::sqrt(std::fabs(disc));
        const double k = 0.5 / w;
        // E places the foot of the common chord between the centres, as a share of the way from
        // the second to the first, and D is the half chord in the same unit. With centres (60, 0)
        // and (0, 0) and both radii 50, E is 0.5 and D is 2/3, which gives (30, 40) and (30, -40).
        const double D = s * k;
        const double E = 0.5 - k * (u - v);
        const double fx = c2x + ax * E, fy = c2y + ay * E;
        return TwoCandidates(fx - ay * D, fy + ax * D, fx + ay * D, fy - ax * D, o1x, o1y, o2x, o2y);
    }
    if (g1 <= scale && g2 <= scale) {
        // The smaller circle's centre is carried onto the larger circle, which is right for
        // touching from inside too. With radius 10 at (0, 0) and radius 3 at (7, 0) this finds
        // (10, 0); the other way round would give (4, 0).
        std::int32_t tx, ty;
        // Concentric circles of equal radius touch everywhere: no single point.
        const int found = r1 < r2 ? Point_toward(c1x, c1y, c2x, c2y, r2, &tx, &ty)
                                  : Point_toward(c2x, c2y, c1x, c1y, r1, &tx, &ty);
        if (!found) return 0;
        *o1x = *o2x = tx;
        *o1y = *o2y = ty;
        return RangeCode(tx, ty);
    }
    return 0;
}

int Circle_through_3_points_int(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2,
                                std::int32_t x3, std::int32_t y3, std::int32_t* cx, std::int32_t* cy,
                                std::int32_t* r) {
    using i128 = __int128;
    // Coordinates are taken relative to the third point. Products of three differences can reach
    // about 100 bits, hence the 128-bit type.
    const i128 a = i128{x1} - x3, b = i128{y1} - y3, c = i128{x2} - x3, d = i128{y2} - y3;
    const i128 g = 2 * (c * b - a * d);
    // Zero when the points lie on one line or two of them coincide.
    if (g == 0) return 0;
    const i128 h = a * a + b * b, l = c * c + d * d;
    // The centre passes through single precision, as the engine's callers expect.
    auto viaFloat = [](i128 v) { return Clamp32(static_cast<float>(static_cast<double>(v))); };
    // For (0, 10), (10, 0) and (0, 0), g is 200 and both numerators are 1000, so the centre is (5,
    // 5) and the radius, the root of 50, becomes 7.
    const std::int32_t X = viaFloat(x3 + (b * l - d * h) / g);
    const std::int32_t Y = viaFloat(y3 + (c * h - a * l) / g);
    // Measured from the final integer centre, so the radius matches the centre handed out, with
    // the third point as reference.
    const i128 ex = i128{x3} - X, ey = i128{y3} - Y;
    const i128 r2 = ex * ex + ey * ey;
    *cx = X;
    *cy = Y;
    *r = r2 <= 0xFFFFFFFF ? static_cast<std::int32_t>(Isqrt_round(static_cast<std::uint32_t>(r2)))
                          : Round(std::sqrt(static_cast<double>(r2)));
    return 1;
}

// Crosses two records as unbounded lines and full circles; callers check the extent themselves.
// The result is 1 for two lines or for a choice between two crossings, and 2 for a single point
// with a circle, whether in range or not.
int V_Intersect_records(const VrRecord* junction, const VrRecord* r1, const VrRecord* r2, std::int32_t* ox,
                        std::int32_t* oy) {
    std::int32_t ax = 0, ay = 0, bx = 0, by = 0;
    int res;
    const bool lines = LineLike(r1) && LineLike(r2);
    if (lines) {
        res = Intersect_lines_pd(r1->refx, r1->refy, r1->shape.dir.dx, r1->shape.dir.dy, r2->refx, r2->refy,
                                 r2->shape.dir.dx, r2->shape.dir.dy, &ax, &ay);
    } else if (LineLike(r1) && ArcLike(r2)) {
        res = Intersect_line_pd_circle(r1->refx, r1->refy, r1->shape.dir.dx, r1->shape.dir.dy, r2->refx, r2->refy,
                                       r2->shape.radius, &ax, &ay, &bx, &by);
    } else if (ArcLike(r1) && LineLike(r2)) {
        res = Intersect_line_pd_circle(r2->refx, r2->refy, r2->shape.dir.dx, r2->shape.dir.dy, r1->refx, r1->refy,
                                       r1->shape.radius, &ax, &ay, &bx, &by);
    } else if (ArcLike(r1) && ArcLike(r2)) {
        res = Intersect_circles(r1->refx, r1->refy, r1->shape.radius, r2->refx, r2->refy, r2->shape.radius, &ax,
                                &ay, &bx, &by);
    } else {
        return 0;
    }
    if (res == 0) return 0;
    if (res <= 2) {
        *ox = ax;
        *oy = ay;
        return lines ? 1 : 2;
    }
    auto take = [&](bool a) {
        *ox = a ? ax : bx;
        *oy = a ? ay : by;
        return 1;
    };
    const std::int32_t jx = junction->cx, jy = junction->cy;
    const bool nearerJ = Is_nearer(jx, jy, ax, ay, bx, by);
    // R is the record whose ends guide the choice: the first, unless it is a full circle without
    // ends. Between two circles the junction's centre decides.
    const VrRecord* R = r1;
    if (IsCircle(r1)) {
        if (IsCircle(r2)) return take(nearerJ);
        R = r2;
    }
    const Pt s = StartOf(R), e = EndOf(R);
    const bool atStart = R->start == junction, atEnd = R->end == junction;
    // With one end at the junction, the crossing nearer to that end's point is taken, as that is
    // where the records should join.
    if (atStart && !atEnd) return take(Is_nearer(s.x, s.y, ax, ay, bx, by));
    if (atStart && atEnd) {
        const double dAS = Sqr_dist(ax, ay, s.x, s.y), dBS = Sqr_dist(bx, by, s.x, s.y);
        const double dAE = Sqr_dist(ax, ay, e.x, e.y), dBE = Sqr_dist(bx, by, e.x, e.y);
        // A record with both ends at the junction gives a clear answer if both ends prefer the
        // same crossing; otherwise the junction's centre decides.
        if ((dAS < dBS && dAE < dBE) || (dBS < dAS && dBE < dAE)) return take(dAS < dBS);
        return take(nearerJ);
    }
    if (atEnd) return take(Is_nearer(e.x, e.y, ax, ay, bx, by));
    return take(nearerJ);
}

int V_Intersect_crossover(const VrRecord* junction, const VrRecord* record, const VrRecord* crossover,
                          std::int32_t* ox, std::int32_t* oy, VrRecord** part) {
    // The order is a preference: the crossover's own intvec comes before its links, and the first
    // hit ends the search.
    for (VrRecord* p : {crossover->intvec, crossover->link1, crossover->link2}) {
        if (!p) continue;
        std::int32_t x, y;
        const int res = V_Intersect_records(junction, record, p, &x, &y);
        // The crossing must lie within the part, but the record itself may be extended to reach
        // it.
        if (res && V_Point_within_record(x, y, p)) {
            *ox = x;
            *oy = y;
            *part = p;
            return res;
        }
    }
    return 0;
}

int V_Intersect_crossovers(const VrRecord* junction, const VrRecord* x1, const VrRecord* x2, std::int32_t* ox,
                           std::int32_t* oy, VrRecord** part1, VrRecord** part2) {
    VrRecord* const a[3] = {x1->intvec, x1->link1, x1->link2};
    VrRecord* const b[3] = {x2->intvec, x2->link1, x2->link2};
    // Pairs with an intvec come before pairs of two links, so a crossing on an own vector is
    // preferred. Here the crossing must lie within both parts.
    static constexpr int kOrder[9][2] = {{0, 0}, {0, 1}, {0, 2}, {1, 0}, {2, 0}, {1, 1}, {1, 2}, {2, 1}, {2, 2}};
    for (const auto& o : kOrder) {
        VrRecord* p = a[o[0]];
        VrRecord* q = b[o[1]];
        if (!p || !q) continue;
        std::int32_t x, y;
        const int res = V_Intersect_records(junction, p, q, &x, &y);
        if (res && V_Point_within_record(x, y, p) && V_Point_within_record(x, y, q)) {
            *ox = x;
            *oy = y;
            *part1 = p;
            *part2 = q;
            return res;
        }
    }
    return 0;
}

// Finds a point where two records meet even if they do not cross, and a direction through it. The
// line is passed first whichever record it is, so the order of a line and an arc does not matter.
int V_Meet_records(const VrRecord* r1, const VrRecord* r2, std::int32_t* ox, std::int32_t* oy, std::int16_t* ux,
                   std::int16_t* uy) {
    const bool l1 = LineLike(r1), l2 = LineLike(r2), c1 = ArcLike(r1), c2 = ArcLike(r2);
    if (l1 && l2)
        return Meet_lines(r1->refx, r1->refy, r1->shape.dir.dx, r1->shape.dir.dy, r2->refx, r2->refy,
                          r2->shape.dir.dx, r2->shape.dir.dy, ox, oy, ux, uy);
    if (l1 && c2)
        return Meet_line_circle(r1->refx, r1->refy, r1->shape.dir.dx, r1->shape.dir.dy, r2->refx, r2->refy,
                                r2->shape.radius, ox, oy, ux, uy);
    if (c1 && l2)
        return Meet_line_circle(r2->refx, r2->refy, r2->shape.dir.dx, r2->shape.dir.dy, r1->refx, r1->refy,
                                r1->shape.radius, ox, oy, ux, uy);
    if (c1 && c2)
        return Meet_circles(r1->refx, r1->refy, r1->shape.radius, r2->refx, r2->refy, r2->shape.radius, ox, oy, ux,
                            uy);
    return 0;
}

int Meet_lines(std::int32_t x1, std::int32_t y1, std::int32_t dx1, std::int32_t dy1, std::int32_t x2,
               std::int32_t y2, std::int32_t dx2, std::int32_t dy2, std::int32_t* ox, std::int32_t* oy,
               std::int16_t* ux, std::int16_t* uy) {
    std::int32_t X, Y;
    // Lines that are parallel or cross too far away meet halfway between their reference points
    // and keep the first line's direction.
    if (!Intersect_lines_pd(x1, y1, dx1, dy1, x2, y2, dx2, dy2, &X, &Y)) {
        *ux = static_cast<std::int16_t>(dx1);
        *uy = static_cast<std::int16_t>(dy1);
        *ox = static_cast<std::int32_t>((std::int64_t{x1} + x2) / 2);
        *oy = static_cast<std::int32_t>((std::int64_t{y1} + y2) / 2);
        return 1;
    }
    std::int32_t f1x, f1y, f2x, f2y;
    // Each reference point is projected on the other line, and the direction runs from the
    // midpoint of the two feet to the crossing.
    Project_point_on_line(x1, y1, x2, y2, dx2, dy2, &f1x, &f1y);
    Project_point_on_line(x2, y2, x1, y1, dx1, dy1, &f2x, &f2y);
    const auto mx = static_cast<std::int32_t>((std::int64_t{f1x} + f2x + 1) / 2);
    const auto my = static_cast<std::int32_t>((std::int64_t{f1y} + f2y + 1) / 2);
    // No direction is left when the midpoint is the crossing itself, and nothing is written.
    // Perpendicular lines end here: through (0, 0) along x and (100, 100) along y, both feet are
    // the crossing (100, 0).
    if (X == mx && Y == my) return 0;
    Direction_vector(X - mx, Y - my, ux, uy);
    *ox = X;
    *oy = Y;
    return 1;
}

int Meet_line_circle(std::int32_t lx, std::int32_t ly, std::int32_t dx, std::int32_t dy, std::int32_t cx,
                     std::int32_t cy, std::int32_t r, std::int32_t* ox, std::int32_t* oy, std::int16_t* ux,
                     std::int16_t* uy) {
    *ux = static_cast<std::int16_t>(dx);
    *uy = static_cast<std::int16_t>(dy);
    std::int32_t fx, fy;
    Project_point_on_line(cx, cy, lx, ly, dx, dy, &fx, &fy);
    // A line through the centre leaves the foot as the nearest point.
    std::int32_t gx = fx, gy = fy;
    Point_toward(fx, fy, cx, cy, r, &gx, &gy);
    // The meeting point is halfway between the line's foot and the circle. For centre (100, 100),
    // radius 20 and the line y = 130, these are (100, 130) and (100, 120), which gives (100, 125).
    std::int32_t mx = static_cast<std::int32_t>((std::int64_t{fx} + gx + 1) / 2);
    std::int32_t my = static_cast<std::int32_t>((std::int64_t{fy} + gy + 1) / 2);
    // Slides the point along the line's direction to a border of the coordinate range; from (-5,
    // 50) along (1, 1) it reaches (0, 55) on the left border. If the direction is parallel to that
    // border, the point stays.
    auto toBorder = [&](std::int32_t bx1, std::int32_t by1, std::int32_t bx2, std::int32_t by2) {
        std::int32_t x, y;
        if (Intersect_lines(mx, my, Clamp32(static_cast<double>(mx) - dx), Clamp32(static_cast<double>(my) - dy), bx1,
                            by1, bx2, by2, &x, &y)) {
            mx = x;
            my = y;
        }
    };
    if (mx < 0) toBorder(0, 0, 0, VR_COORD_MAX);
    else if (mx > VR_COORD_MAX) toBorder(VR_COORD_MAX, 0, VR_COORD_MAX, VR_COORD_MAX);
    // Tested on the point as the x step left it, since that slide also changes y.
    if (my < 0) toBorder(0, 0, VR_COORD_MAX, 0);
    else if (my > VR_COORD_MAX) toBorder(0, VR_COORD_MAX, VR_COORD_MAX, VR_COORD_MAX);
    *ox = mx;
    *oy = my;
    return 1;
}

int Meet_circles(std::int32_t c1x, std::int32_t c1y, std::int32_t r1, std::int32_t c2x, std::int32_t c2y,
                 std::int32_t r2, std::int32_t* ox, std::int32_t* oy, std::int16_t* ux, std::int16_t* uy) {
    // At right angles to the line between the centres, which is the direction of the common chord.
    // The values are set even when 0 is returned later.
    Direction_vector(c2y - c1y, c1x - c2x, ux, uy);
    std::int32_t ax = 0, ay = 0, bx = 0, by = 0;
    const int res = Intersect_circles(c1x, c1y, r1, c2x, c2y, r2, &ax, &ay, &bx, &by);
    if (res == 0) {
        // No crossing though the centres are within the sum of the radii means that one circle
        // lies inside the other, and there is no meeting point.
        if (Sqr_dist(c1x, c1y, c2x, c2y) <= Sq(static_cast<double>(r1) + r2)) return 0;
        std::int32_t px = 0, py = 0, qx = 0, qy = 0;
        // Circles apart meet in the middle of the gap: radius 10 at (0, 0) and radius 20 at (100,
        // 0) have the facing points (10, 0) and (80, 0), which gives (45, 0).
        Point_toward(c1x, c1y, c2x, c2y, r2, &px, &py);
        Point_toward(c2x, c2y, c1x, c1y, r1, &qx, &qy);
        *ox = static_cast<std::int32_t>((std::int64_t{px} + qx + 1) / 2);
        *oy = static_cast<std::int32_t>((std::int64_t{py} + qy + 1) / 2);
        return 1;
    }
    if (res <= 2) {
        *ox = ax;
        *oy = ay;
        return 1;
    }
    // Two coinciding crossings give no chord: their midpoint stands for it.
    std::int32_t x = static_cast<std::int32_t>((std::int64_t{ax} + bx) / 2);
    std::int32_t y = static_cast<std::int32_t>((std::int64_t{ay} + by) / 2);
    // The chord through both crossings is cut with the line between the centres. On failure x and
    // y keep the midpoint set above.
    Intersect_lines(ax, ay, bx, by, c1x, c1y, c2x, c2y, &x, &y);
    *ox = x;
    *oy = y;
    return 1;
}

}  // namespace tw::vr
