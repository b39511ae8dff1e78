// Run bitmaps.
//
// Coordinates are taken as signed 32-bit values: a piece of a shape that
// falls left of or above the bitmap is dropped like one that falls right of
// or below it, instead of wrapping round 16 bits into the bitmap.
#include "vectorizer/stages/run_bitmap.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "vectorizer/store/context.h"
#include "vectorizer/store/error_report.h"
#include "vectorizer/store/integer_geometry.h"

namespace tw::vr {

namespace {

// Stores a bitmap as one sorted list of runs per row and draws shapes by breaking them into
// horizontal runs. Rectangles, discs, thin lines and polygons hand their runs to Run, which checks
// the range and passes them on to be set or cleared; thick lines and arcs are built from those
// shapes. Reading uses a cursor held in the bitmap itself, so only one walk can be under way, and
// a new walk needs a rewind first. When storing a run fails for lack of memory, the whole bitmap
// is emptied before the report.
constexpr const char* kSource = "SOURCE\\vrraster";

[[noreturn]] void NoMemory(VrRaster* raster, int line) {
    // Give the memory back before reporting; the owner frees the rest.
    if (raster) {
        // Swapping with an empty vector releases the row's storage at once; clear() would keep its
        // capacity.
        for (auto& row : raster->row_runs) std::vector<VrRasterRun>().swap(row);
        raster->cursor_row = 0xFFFF;
        raster->cursor_run = 0;
    }
    vrReportError(kSource, line, 6, VR_ERR_NO_MEMORY, "VrRaster - Insufficient memory");
    throw std::bad_alloc();  // not reached: a fatal report throws
}

// A new run may be stored; the test hook of the engine heap may refuse it.
void AdmitRun(VrRaster* raster, int line) {
    if (!vrCtx().heap.admit()) NoMemory(raster, line);
}

// The arguments are 64-bit so that s + n - 1 cannot overflow for 32-bit input. In a bitmap 10
// wide, s = 8 with n = 3 ends at column 10 and is refused as a whole.
bool RunInRange(const VrRaster* r, std::int64_t s, std::int64_t y, std::int64_t n) {
    return r && y >= 0 && y < r->rows && n >= 1 && s >= 0 && s < r->width && s + n - 1 < r->width;
}

// The range check comes before the narrowing casts, so the 32-bit values are exact.
int Run(int set, VrRaster* r, std::int64_t s, std::int64_t y, std::int64_t n) {
    if (!RunInRange(r, s, y, n)) return 0;
    const auto S = static_cast<std::int32_t>(s), Y = static_cast<std::int32_t>(y), N = static_cast<std::int32_t>(n);
    return set ? VrRaster_set_run(r, S, Y, N) : VrRaster_clear_run(r, S, Y, N);
}

// The outer rows of a disc, drawn once per radius with its widest span.
struct VrDiscPending {
    bool pending = false;
    std::int32_t r = 0, start = 0, length = 0, centre = 0;
};

void DrawPending(int set, VrRaster* raster, const VrDiscPending& p) {
    Run(set, raster, p.start, std::int64_t{p.centre} + p.r, p.length);
    Run(set, raster, p.start, std::int64_t{p.centre} - p.r, p.length);
}

}  // namespace

VrRasterPtr VrRaster_create(std::uint16_t rows, std::uint16_t width) {
    VrRasterPtr raster;
    // No bitmap is passed to the report because there are no runs to give back yet. If the resize
    // below fails, unwinding destroys the new raster through its unique_ptr.
    AdmitRun(nullptr, 64);
    try {
        raster = std::make_unique<VrRaster>();
    } catch (const std::bad_alloc&) {
        NoMemory(nullptr, 64);
    }
    AdmitRun(nullptr, 70);
    try {
        raster->row_runs.resize(rows);
    } catch (const std::bad_alloc&) {
        NoMemory(nullptr, 70);
    }
    raster->rows = rows;
    raster->width = width;
    return raster;
}

// Takes the pointer by reference and leaves it null, so a second call returns 0.
int VrRaster_free(VrRasterPtr& raster) {
    if (!raster) return 0;
    raster.reset();
    return 1;
}

void VrRaster_rewind(VrRaster* raster) {
    if (!raster) return;
    raster->cursor_row = 0xFFFF;
    raster->cursor_run = 0;
}

int VrRaster_next_run(VrRaster* raster, std::uint16_t* start, std::uint16_t* row, std::uint16_t* length) {
    if (!raster || raster->empty) return 0;
    for (;;) {
        const bool haveRow = raster->cursor_row != 0xFFFF;
        // The row test must come first: 0xFFFF is not an index into row_runs.
        if (!haveRow || raster->cursor_run >= raster->row_runs[raster->cursor_row].size()) {
            // The cursor stays on the last row, past its last run, so further calls keep returning
            // 0 until a rewind.
            if (raster->cursor_row == static_cast<std::uint16_t>(raster->rows - 1)) return 0;
            // From 0xFFFF the 16-bit sum wraps to 0, which is how a rewound cursor enters the
            // first row.
            raster->cursor_row = static_cast<std::uint16_t>(raster->cursor_row + 1);
            raster->cursor_run = 0;
            continue;
        }
        const VrRasterRun run = raster->row_runs[raster->cursor_row][raster->cursor_run++];
        *start = run.start;
        *row = raster->cursor_row;
        *length = static_cast<std::uint16_t>(run.end - run.start + 1);
        return 1;
    }
}

// Extends the first run it meets and swallows the ones it reaches, so touching runs never stay
// apart. With runs 2-4 and 8-9, setting 5-7 finds 2-4 because 4 + 1 >= 5, grows it to 2-7, then
// absorbs 8-9 because 8 - 1 <= 7, leaving the single run 2-9.
int VrRaster_set_run(VrRaster* raster, std::int32_t start, std::int32_t row, std::int32_t length) {
    if (!RunInRange(raster, start, row, length)) return 0;
    const int s = start;
    const int e = start + length - 1;
    auto& runs = raster->row_runs[row];
    const VrRasterRun fresh{static_cast<std::uint16_t>(s), static_cast<std::uint16_t>(e)};
    // Follows the branch taken, so a failing vector is reported under the same number as a refused
    // admission there.
    int line = 261;
    try {
        if (runs.empty()) {
            AdmitRun(raster, line);
            runs.push_back(fresh);
        } else {
            // First run that overlaps or touches the new one, or lies after it.
            auto it = std::find_if(runs.begin(), runs.end(), [s](const VrRasterRun& r) { return r.end + 1 >= s; });
            if (it == runs.end()) {
                AdmitRun(raster, line = 283);
                runs.push_back(fresh);
            } else if (e < it->start - 1) {
                AdmitRun(raster, line = 295);
                runs.insert(it, fresh);
            } else {
                // Merging only rewrites or removes stored runs, so this branch asks for no
                // admission.
                it->start = std::min(it->start, fresh.start);
                it->end = std::max(it->end, fresh.end);
                auto next = it + 1;
                while (next != runs.end() && next->start - 1 <= it->end) {
                    it->end = std::max(it->end, next->end);
                    ++next;
                }
                runs.erase(it + 1, next);
            }
        }
    } catch (const std::bad_alloc&) {
        NoMemory(raster, line);
    }
    raster->empty = 0;
    return 1;
}

// Trims, splits or removes the runs that overlap the cleared columns. Clearing 4-6 from a run 2-9
// leaves 2-3 and 7-9. The empty flag stays as it is even when the last run goes; a walk then
// passes through the rows and finds nothing.
int VrRaster_clear_run(VrRaster* raster, std::int32_t start, std::int32_t row, std::int32_t length) {
    if (!RunInRange(raster, start, row, length)) return 0;
    const int s = start;
    const int e = start + length - 1;
    auto& runs = raster->row_runs[row];
    std::size_t i = 0;
    while (i < runs.size() && e >= runs[i].start) {
        VrRasterRun& r = runs[i];
        if (r.end < s) {
            ++i;
        } else if (r.start < s) {
            if (r.end > e) {
                // The tail is copied before r.end is overwritten, and r must not be used after the
                // insert, which may move the row's storage.
                const VrRasterRun tail{static_cast<std::uint16_t>(e + 1), r.end};
                r.end = static_cast<std::uint16_t>(s - 1);
                AdmitRun(raster, 454);
                try {
                    runs.insert(runs.begin() + static_cast<std::ptrdiff_t>(i) + 1, tail);
                } catch (const std::bad_alloc&) {
                    NoMemory(raster, 454);
                }
                // The split run reached past e and the runs are sorted, so no later run can
                // overlap.
                break;
            }
            r.end = static_cast<std::uint16_t>(s - 1);
            ++i;
        } else if (r.end > e) {
            r.start = static_cast<std::uint16_t>(e + 1);
            ++i;
        } else {
            // The next run slides into slot i, so i must not advance.
            runs.erase(runs.begin() + static_cast<std::ptrdiff_t>(i));
        }
    }
    return 1;
}

// Rows are limited to the bitmap but columns are not: with a width of 10, columns 5 to 12 make a
// run of 8 that is dropped in every row, and the call still returns 1.
int VrRaster_rectangle(int set, VrRaster* raster, std::int32_t left, std::int32_t top, std::int32_t right,
                       std::int32_t bottom) {
    if (!raster || top >= raster->rows || bottom < top || right < left) return 0;
    const std::int64_t n = std::int64_t{right} - left + 1;
    const std::int32_t last = std::min<std::int32_t>(bottom, raster->rows - 1);
    for (std::int32_t y = std::max(top, 0); y <= last; ++y) Run(set, raster, left, y, n);
    return 1;
}

// Midpoint circle, two rows per step; the outer rows of each radius are
// collected in the context's pending entry and drawn once with their widest span.
int VrRaster_disc(int set, VrRaster* raster, std::int32_t cx, std::int32_t cy, std::int32_t diameter) {
    if (!raster) return 0;
    if (diameter <= 1) {
        Run(set, raster, cx, cy, 1);
        return 1;
    }
    // This entry is shared through the context, so it is reset on entry: a disc cut short by a
    // thrown report must not leave its rows to the next one.
    VrDiscPending& pend = vrCtx().state<VrDiscPending>();
    pend = VrDiscPending{};
    std::int32_t r = diameter / 2;
    std::int32_t i = -1;
    std::int32_t e = -r;
    do {
        e += 2 * i + 1;
        ++i;
        // A positive error term means the circle has moved in by one column. For diameter 8, r
        // starts at 4 and e runs -5, -4, -1, 4; at i = 3 it drops to -2 and r becomes 3.
        if (e > 0) {
            e -= 2 * r - 2;
            --r;
        }
        Run(set, raster, std::int64_t{cx} - r, std::int64_t{cy} + i, 2 * r);
        const VrDiscPending entry{true, r, cx - i, 2 * i, cy};
        // The span 2 * i grows with each step, so the last entry of a radius is its widest. For
        // diameter 8, rows cy + 4 and cy - 4 are drawn here with 4 columns, once r has gone from 4
        // to 3.
        if (pend.pending && pend.r != entry.r) DrawPending(set, raster, pend);
        pend = entry;
        Run(set, raster, std::int64_t{cx} - r, std::int64_t{cy} - i, 2 * r);
    } while (i + 1 < r);
    if (pend.pending) DrawPending(set, raster, pend);
    pend = VrDiscPending{};
    return 1;
}

int VrRaster_thick_line(int set, VrRaster* raster, std::int32_t x0, std::int32_t y0, std::int32_t x1,
                        std::int32_t y1, std::int32_t width) {
    if (!raster) return 0;
    const std::int32_t dx = x1 - x0;
    const std::int32_t dy = y1 - y0;
    if (width <= 1) {
        // The longer axis advances one pixel per step, so the n + 1 points leave no gap along it.
        const std::int32_t n = std::abs(dx) > std::abs(dy) ? std::abs(dx) : std::abs(dy);
        if (n == 0) {
            Run(set, raster, x0, y0, 1);
            return 1;
        }
        // Single precision steps, as the shapes compared by their runs expect.
        const float sx = static_cast<float>(dx) / static_cast<float>(n);
        const float sy = static_cast<float>(dy) / static_cast<float>(n);
        // An offset just under a half makes exact halves round down: from (0, 0) to (4, 2) the
        // rows are 0, 0, 1, 1, 2.
        float px = static_cast<float>(x0) + 0.499f;
        float py = static_cast<float>(y0) + 0.499f;
        for (std::int32_t i = 0; i <= n; ++i) {
            // floor, unlike a cast, sends -0.5 to -1, so points just outside do not land in row or
            // column 0.
            Run(set, raster, static_cast<std::int64_t>(std::floor(px)), static_cast<std::int64_t>(std::floor(py)), 1);
            px += sx;
            py += sy;
        }
        return 1;
    }
    VrRaster_disc(set, raster, x0, y0, width);
    VrRaster_disc(set, raster, x1, y1, width);
    const std::int32_t h = width / 2;
    if (dy == 0) return VrRaster_rectangle(set, raster, std::min(x0, x1), y0 - h, std::max(x0, x1), y0 + h);
    if (dx == 0) return VrRaster_rectangle(set, raster, x0 - h, std::min(y0, y1), x0 + h, std::max(y0, y1));
    const double len = std::sqrt(static_cast<double>(dx) * dx + static_cast<double>(dy) * dy);
    const std::int64_t L = std::max<std::int64_t>(1, static_cast<std::int64_t>(len));
    // The half width laid perpendicular to the line, computed doubled so that an odd result can be
    // rounded away from zero before halving. For dx = 3, dy = 4, h = 2: L = 5, px = -16 / 5 = -3,
    // becomes -4, then -2; py = 12 / 5 = 2, then 1.
    std::int64_t px = -2 * std::int64_t{h} * dy / L;
    std::int64_t py = 2 * std::int64_t{h} * dx / L;
    if (px % 2 != 0) px += px < 0 ? -1 : 1;
    if (py % 2 != 0) py += py < 0 ? -1 : 1;
    px /= 2;
    py /= 2;
    const auto X = [](std::int64_t v) { return static_cast<std::int32_t>(v); };
    // The corners must go round the outline, since the polygon joins each point to the next;
    // another order would make the sides cross.
    const VrRasterPoint quad[4] = {{X(x0 + px), X(y0 + py)},
                                   {X(x1 + px), X(y1 + py)},
                                   {X(x1 - px), X(y1 - py)},
                                   {X(x0 - px), X(y0 - py)}};
    return VrRaster_polygon(set, raster, quad, 4);
}

int VrRaster_polygon(int set, VrRaster* raster, const VrRasterPoint* points, std::size_t count) {
    if (!raster) return 0;
    if (count == 0) return 1;
    struct Edge {
        std::int64_t xlo, ylo, xhi, yhi;
    };
    std::vector<Edge> edges;
    edges.reserve(count);
    std::int64_t ymin = points[0].y, ymax = points[0].y;
    for (std::size_t i = 0; i < count; ++i) {
        const VrRasterPoint& a = points[i];
        const VrRasterPoint& b = points[(i + 1) % count];
        ymin = std::min<std::int64_t>(ymin, a.y);
        ymax = std::max<std::int64_t>(ymax, a.y);
        // Edges are stored with the smaller y first, so the row test and the interpolation need
        // only one direction.
        if (a.y < b.y)
            edges.push_back({a.x, a.y, b.x, b.y});
        else
            edges.push_back({b.x, b.y, a.x, a.y});
    }
    // Rows outside the bitmap would be rejected run by run anyway.
    const std::int64_t first = std::max<std::int64_t>(ymin, 0);
    const std::int64_t last = std::min<std::int64_t>(ymax, std::int64_t{raster->rows} - 1);
    for (std::int64_t y = first; y <= last; ++y) {
        int crossings = 0;
        std::int64_t lo = 0, hi = 0;
        for (const Edge& ed : edges) {
            // Horizontal edges are skipped, which also avoids a division by zero; the edges that
            // meet their ends supply those columns. Both end rows count, so a vertex may be met
            // twice, which min and max absorb.
            if (ed.yhi == ed.ylo || y < ed.ylo || y > ed.yhi) continue;
            // The division truncates toward xlo: from (5, 0) to (0, 3), row 1 gives 5 - 5 / 3 = 4.
            const std::int64_t x = ed.xlo + (y - ed.ylo) * (ed.xhi - ed.xlo) / (ed.yhi - ed.ylo);
            lo = crossings ? std::min(lo, x) : x;
            hi = crossings ? std::max(hi, x) : x;
            ++crossings;
        }
        if (crossings >= 2) Run(set, raster, lo, y, hi - lo + 1);
    }
    return 1;
}

// The arc is traced from the second end point by an integer circle generator
// with 4 fractional bits (scale 51.2 per unit of u); only the angle and the
// step length are floating.
int VrRaster_arc(int set, VrRaster* raster, std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1,
                 std::int32_t x2, std::int32_t y2, std::int32_t width) {
    if (!raster) return 0;
    const float t = Angle_between(x0, y0, x1, y1, x2, y2);
    const std::int64_t u = std::abs(std::int64_t{x2} - x0) + std::abs(std::int64_t{y2} - y0);
    std::int64_t steps = 0;
    if (u > 0) {
        const float step = 1.0f / (3.2f * static_cast<float>(u));
        // The angle is used as radians, with 3.2 * u steps to each: at u = 10 a quarter turn takes
        // 50 steps.
        steps = static_cast<std::int64_t>(t / step + 0.5f);
    }
    const std::int64_t V = static_cast<std::int64_t>(static_cast<double>(u) * 51.2 + 0.5);
    // Starting half full rounds the moves to the nearest pixel. With u = 10 and a start 10 columns
    // right of the centre, V is 512 and accY goes 256, 416, 576, so y first moves on the second
    // step.
    std::int64_t accX = V / 2, accY = V / 2;
    std::int64_t x = x2, y = y2;
    std::int64_t lastX = -10, lastY = -10;
    for (std::int64_t k = 0; k <= steps; ++k) {
        const std::int64_t a = (y0 - y) * 16;
        accX += a < 0 ? -a : a;
        if (accX > V) {
            x += a > 0 ? 1 : -1;
            accX -= V;
        }
        // Uses the x just updated; taking the old one would make the path spiral outward.
        const std::int64_t b = (x - x0) * 16;
        accY += b < 0 ? -b : b;
        if (accY > V) {
            y += b > 0 ? 1 : -1;
            accY -= V;
        }
        // Many steps stay on the same pixel, so a disc is drawn only after a move.
        if (x != lastX || y != lastY) {
            VrRaster_disc(set, raster, static_cast<std::int32_t>(x), static_cast<std::int32_t>(y), width);
            lastX = x;
            lastY = y;
        }
    }
    return 1;
}

}  // namespace tw::vr
