// Argument checks and conversions of the raster pickers' entries.
#include "raster/pick/rast_select.h"

#include <cmath>
#include <initializer_list>
#include <vector>

#include "raster/pick/circle_pick.h"
#include "raster/pick/line_pick.h"
#include "raster/pick/objects.h"
#include "raster/pick/segment.h"

using namespace tw::pick;

namespace {

// Checks the arguments of the entries, turns their double records into whole pixels and hands them
// to one picker per entry. A chain of Checks reports the first failed test under the entry's name,
// and conversion starts after the whole chain has passed. The line, circle and arc entries write
// their result and width once the picker has succeeded, so a failure leaves the caller's records
// alone. Angles are in radians and a full turn is kTwoPi.
constexpr double kTwoPi = 6.283185307179586;

bool Image(const TPicture* p) { return p && p->magic == kTPictureMagic; }

// Truncation toward zero, held below +-2^30 so that no value from a record
// can overflow the pixel arithmetic of the pickers. Values that are not
// numbers are refused before (Finite).
int ToInt(double v) {
    // The sum of two values at this limit is 2^31 - 2, which still fits an int. Limiting before
    // the cast matters as well, because casting a double outside the int range is undefined. -2.9
    // gives -2, and 5e12 gives 1073741823.
    constexpr double kLimit = (1 << 30) - 1;
    return static_cast<int>(std::fmax(-kLimit, std::fmin(kLimit, v)));
}

bool Finite(std::initializer_list<double> values) {
    for (double v : values)
        if (!std::isfinite(v))
            return false;
    return true;
}
// A null record counts as finite in these overloads. The arguments of a Need chain are evaluated
// even after an earlier test has failed, so Finite must cope with null and leave the report to the
// pointer test before it.
bool Finite(const gExtents* w) { return !w || Finite({w->xmin, w->ymin, w->xmax, w->ymax}); }
bool Finite(const gPoint* p) { return !p || Finite({p->x, p->y}); }
bool Finite(const gPline* l) {
    // A list without vertices has nothing to test. Points missing from a list with a positive
    // count are left to the pointer test, which reports error 6.
    if (!l || l->count <= 0 || !l->points)
        return true;
    for (int i = 0; i < l->count; ++i)
        if (!Finite(&l->points[i]))
            return false;
    return true;
}

// Runs the checks in order; the first that fails reports its error.
struct Checks {
    const char* name;
    bool ok = true;
    Checks& Need(bool pass, int error) {
        if (ok && !pass) {
            rastReportError(error, name);
            ok = false;
        }
        return *this;
    }
};

// Needs a non-null window, so it is called after the checks. Corners are truncated one by one and
// are neither sorted nor clipped here: an xmin of 10.9 becomes column 10.
PickWindow Window(const gExtents* w) {
    return {ToInt(w->xmin), ToInt(w->ymin), ToInt(w->xmax), ToInt(w->ymax)};
}

int RoundHalfAway(double v) { return ToInt(v < 0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5)); }

// The vertices truncated into the kit's shared point buffer, closed by
// (-1, -1).
const RastPoint* Vertices(const gPline* list, const char* name) {
    // A negative count is treated as an empty list; the buffer then holds just the closing pair.
    const int n = list->count > 0 ? list->count : 0;
    RastPoint* buffer = getRastPointsBuffer(n + 1);
    if (!buffer) {
        rastReportError(RAST_ERR_NO_MEMORY, name);
        return nullptr;
    }
    for (int i = 0; i < n; ++i)
        buffer[i] = {ToInt(list->points[i].x), ToInt(list->points[i].y)};
    buffer[n] = {-1, -1};
    return buffer;
}

// Copies the vertices out of the shared buffer, so that a later use of that buffer cannot change
// the picker's input. n leaves out the closing pair, which is no vertex.
std::vector<PickPoint> Seeds(const RastPoint* v, int n) {
    std::vector<PickPoint> seeds(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        seeds[static_cast<std::size_t>(i)] = {v[i].x, v[i].y};
    return seeds;
}

}  // namespace

int rastSelectObject(TPicture* source, TPicture* destination, const gPoint* point, const gExtents* window,
                     const RastGC* gc) {
    Checks c{"rastSelectObject"};
    c.Need(Image(source), 7).Need(Image(destination), 7).Need(point, 6).Need(window, 6).Need(gc, 5)
        .Need(Finite(point) && Finite(window), 2);
    // The records may be read from here on; up to this point point, window or gc can still be
    // null.
    if (!c.ok)
        return 0;
    const PickPoint seed{ToInt(point->x), ToInt(point->y)};
    return SeedFillObjects(source, destination, Window(window), gc->color ? 1 : 0, &seed, 1);
}

int rastSelectSegment(TPicture* source, TPicture* destination, const gPoint* point, const gExtents* window) {
    Checks c{"rastSelectSegment"};
    c.Need(Image(source), 7).Need(Image(destination), 7).Need(point, 6).Need(window, 6)
        .Need(Finite(point) && Finite(window), 2);
    if (!c.ok)
        return 0;
    // There is no graphics context and so no colour choice: the tracker follows black runs.
    return SelectSegmentTPicture(source, destination, ToInt(point->x), ToInt(point->y), Window(window));
}

int rastSelectObjectPoints(TPicture* source, TPicture* destination, const gPline* points, const gExtents* window,
                           const RastGC* gc) {
    Checks c{"rastSelectObjectPoints"};
    // An empty list may come without a points array, but a positive count needs one.
    c.Need(Image(source), 7).Need(Image(destination), 7).Need(points && (points->count <= 0 || points->points), 6)
        .Need(window, 6).Need(gc, 5).Need(Finite(points) && Finite(window), 2);
    if (!c.ok)
        return 0;
    const RastPoint* v = Vertices(points, c.name);
    if (!v)
        return 0;
    const std::vector<PickPoint> seeds = Seeds(v, points->count > 0 ? points->count : 0);
    // An empty list is no error here; it reaches the picker with a count of 0.
    return SeedFillObjects(source, destination, Window(window), gc->color ? 1 : 0, seeds.data(),
                           static_cast<int>(seeds.size()));
}

int rastSelectObjectPolyLines(TPicture* source, TPicture* destination, const gPline* polyline,
                              const gExtents* window, const RastGC* gc) {
    Checks c{"rastSelectObjectPolyLines"};
    c.Need(Image(source), 7).Need(Image(destination), 7)
        .Need(polyline && (polyline->count <= 0 || polyline->points), 6).Need(window, 6).Need(gc, 5)
        .Need(Finite(polyline) && Finite(window), 2);
    if (!c.ok)
        return 0;
    const RastPoint* v = Vertices(polyline, c.name);
    if (!v)
        return 0;
    const std::vector<PickPoint> vertices = Seeds(v, polyline->count > 0 ? polyline->count : 0);
    // The order of the vertices is kept, since they form a path here and not a set of separate
    // seeds.
    return SelectObjectsAlongPolyline(source, destination, Window(window), gc->color ? 1 : 0, vertices.data(),
                                      static_cast<int>(vertices.size()));
}

int rastSelectWindowObjects(TPicture* source, TPicture* destination, const gExtents* window, int colour,
                            double min, double max, int mode) {
    Checks c{"rastSelectWindowObjects"};
    c.Need(Image(source), 7).Need(Image(destination), 7).Need(window, 6).Need(Finite(window) && Finite({min, max}), 2);
    if (!c.ok)
        return 0;
    // The entry's mode is mapped to the picker's size mode: 0 becomes 2, which keeps objects that
    // pass the size test, and anything else becomes 1, which keeps those that fail it.
    return SelectComponents(source, destination, Window(window), colour ? 1 : 0, ToInt(min), ToInt(max),
                            mode == 0 ? 2 : 1, SizeFilter::WindowObjects);
}

int rastSelectSpeckles(TPicture* source, TPicture* destination, const gExtents* window, const RastGC* gc,
                       double size) {
    Checks c{"rastSelectSpeckles"};
    c.Need(Image(source), 7).Need(Image(destination), 7).Need(window, 6).Need(gc, 5)
        .Need(Finite(window) && Finite({size}), 2);
    if (!c.ok)
        return 0;
    // A size of 4.7 is truncated to 4, and as boxes are measured in pixels minus one, objects up
    // to 5 pixels wide and high qualify.
    return SelectComponents(source, destination, Window(window), gc->color ? 1 : 0, 0, ToInt(size), 2,
                            SizeFilter::Speckles);
}

int rastSelectLine(TPicture* source, TPicture* destination, const gLine* line, int kind, int closing,
                   int tolerance, gLine* result, double* width) {
    Checks c{"rastSelectLine"};
    c.Need(Image(source), 7).Need(Image(destination), 7).Need(line, 6).Need(result, 6).Need(width, 6)
        .Need(kind >= 0 && kind <= 2, 8).Need(closing == 0 || closing == 1, 8)
        .Need(!line || Finite({line->x1, line->y1, line->x2, line->y2}), 2);
    if (!c.ok)
        return 0;
    const int x1 = ToInt(line->x1), y1 = ToInt(line->y1);
    const int x2 = ToInt(line->x2), y2 = ToInt(line->y2);
    // Compared after truncation, so a short line can collapse: (3.2, 7.9) and (3.8, 7.1) both
    // become (3, 7) and give no direction to follow.
    if (x1 == x2 && y1 == y2)
        return 0;
    LinePickResult r;
    if (!SelectLineTPicture(source, destination, x1, y1, x2, y2, kind, closing, tolerance, r))
        return 0;
    *result = {static_cast<double>(r.x1), static_cast<double>(r.y1), static_cast<double>(r.x2),
               static_cast<double>(r.y2)};
    *width = r.width;
    return 1;
}

int rastSelectCircle(TPicture* source, TPicture* destination, const gCirc* circle, int closing, int tolerance,
                     gCirc* result, double* width) {
    Checks c{"rastSelectCircle"};
    // The radius test also fails for a value that is not a number, since the comparison is then
    // false; an infinite radius passes it and is stopped by Finite. Both report error 2.
    c.Need(Image(source), 7).Need(Image(destination), 7).Need(circle, 6).Need(result, 6).Need(width, 6)
        .Need(closing == 0 || closing == 1, 8).Need(circle && circle->radius > 1, 2)
        .Need(!circle || Finite({circle->x, circle->y, circle->radius}), 2);
    if (!c.ok)
        return 0;
    CirclePickResult r;
    // Rounding keeps the centre within half a pixel of the given one; 10.6 becomes 11, where
    // truncation would give 10.
    if (!SelectCircleTPicture(source, destination, RoundHalfAway(circle->x), RoundHalfAway(circle->y),
                              RoundHalfAway(circle->radius), closing, tolerance, r))
        return 0;
    *result = {static_cast<double>(r.cx), static_cast<double>(r.cy), static_cast<double>(r.radius)};
    *width = r.width;
    return 1;
}

int rastSelectArc(TPicture* source, TPicture* destination, const gArc* arc, int kind, int closing, int tolerance,
                  gArc* result, double* width) {
    Checks c{"rastSelectArc"};
    c.Need(Image(source), 7).Need(Image(destination), 7).Need(arc, 6).Need(result, 6).Need(width, 6)
        .Need(kind >= 0 && kind <= 2, 8).Need(closing == 0 || closing == 1, 8)
        .Need(!arc || Finite({arc->x, arc->y, arc->radius, arc->start, arc->end}), 2);
    if (!c.ok)
        return 0;
    const double a1 = arc->start, a2 = arc->end;
    // The middle angle, going counter-clockwise from start to end. When the end is not above the
    // start the arc crosses angle zero, so a full turn is added: start 6 and end 1 give 6 + 0.64 =
    // 6.64, brought back to 0.36 below.
    double am = a2 > a1 ? a1 + (a2 - a1) / 2 : a1 + (a2 - a1 + kTwoPi) / 2;
    if (am >= kTwoPi)
        am -= kTwoPi;
    // Rows grow downward while angles grow counter-clockwise, hence the minus: with centre (50,
    // 50) and radius 10, a quarter turn lands on row 40, above the centre.
    auto at = [&](double t) {
        return PickPoint{ToInt(arc->x + arc->radius * std::cos(t)), ToInt(arc->y - arc->radius * std::sin(t))};
    };
    const PickPoint S = at(a1), M = at(am), E = at(a2);
    auto same = [](PickPoint a, PickPoint b) { return a.x == b.x && a.y == b.y; };
    // Three different pixels are needed to fix a circle. This also turns away equal start and end
    // angles, whose end points fall on one pixel.
    if (same(S, M) || same(M, E) || same(S, E))
        return 0;
    ArcPickResult r;
    if (!SelectArcTPicture(source, destination, S.x, S.y, M.x, M.y, E.x, E.y, kind, closing, tolerance, r))
        return 0;
    int cx, cy, radius;
    // The circle is computed again from the three points the picker returned. If they give none,
    // the destination is cleared, so that a return of 0 does not leave a painted arc behind.
    if (!CircleThroughPoints(r.sx, r.sy, r.mx, r.my, r.ex, r.ey, cx, cy, radius)) {
        ClearTPicture(destination);
        rastReportError(RAST_ERR_RANGE, "SelectArcTPicture");
        return 0;
    }
    // cy minus the row undoes the downward rows, as in the lambda above. atan2 answers within
    // -pi..pi, so negative angles get a full turn added: -1.57 becomes 4.71.
    double start = std::atan2(cy - r.sy, r.sx - cx), end = std::atan2(cy - r.ey, r.ex - cx);
    if (start < 0)
        start += kTwoPi;
    if (end < 0)
        end += kTwoPi;
    *result = {static_cast<double>(cx), static_cast<double>(cy), static_cast<double>(radius), start, end};
    *width = r.width;
    return 1;
}
