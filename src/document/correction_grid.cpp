// The correction grid: grid lines and intersections of the grid interval
// over the active layer's sheet, in survey axes and on the sheet.
#include <algorithm>
#include <cmath>
#include <new>

#include "document/sdr_doc.h"
#include "geometry/lines.h"
#include "settings/units.h"

namespace tw::document {

namespace {

// The margin by which a grid line reaches past the bounding box before it is clipped.
constexpr double kOverhang = 30.0;
// More crossings than this means a grid interval far too fine for the sheet
// (a typing slip in the interval or the scale): no grid is built.
constexpr double kMaxCrossings = 1e6;

struct Box {
    double xmin, xmax, ymin, ymax;
};

Box BoundsOf(const CDPoint c[4]) {
    Box b{c[0].x, c[0].x, c[0].y, c[0].y};
    for (int i = 1; i < 4; ++i) {
        b.xmin = std::min(b.xmin, c[i].x);
        b.xmax = std::max(b.xmax, c[i].x);
        b.ymin = std::min(b.ymin, c[i].y);
        b.ymax = std::max(b.ymax, c[i].y);
    }
    return b;
}

// The multiples of step in [lo, hi]: 0, step, 2 step ... then -step, -2 step ...
template <class Visit>
void Multiples(double step, double lo, double hi, Visit visit) {
    if (!(step > 0) || !std::isfinite(lo) || !std::isfinite(hi)) return;
    for (long k = 0; k * step <= hi; ++k)
        if (k * step >= lo) visit(k * step);
    for (long k = -1; k * step >= lo; --k)
        if (k * step <= hi) visit(k * step);
}

}  // namespace

int CSdrDoc::IntersectGridLines(int vertical, double lo, double hi, const CDPoint line[2], const CDPoint corners[4],
                                CDPoint& p1, CDPoint& p2) {
    CDPoint found[2];
    int n = 0;
    for (int i = 0; i < 4 && n < 2; ++i) {
        const CDPoint edge[2] = {corners[i], corners[(i + 1) % 4]};
        CDPoint x;
        if (!IntersectLines(line, edge, x)) continue;
        // On the edge itself, not on its continuation.
        if (DotProduct(edge[0] - x, edge[1] - x) > 1e-6) continue;
        const double along = vertical ? x.y : x.x;
        if (along < lo || along > hi) continue;
        // A line through a corner meets two edges there.
        if (n == 1 && PointsCoincide(found[0], x)) continue;
        found[n++] = x;
    }
    if (n == 0) return 0;
    if (n == 1) {
        const double at = vertical ? found[0].y : found[0].x;
        const double end = std::fabs(lo - at) > std::fabs(hi - at) ? lo : hi;
        found[1] = vertical ? CDPoint{found[0].x, end} : CDPoint{end, found[0].y};
    }
    p1 = found[0];
    p2 = found[1];
    return 1;
}

bool CSdrDoc::CompareGridPoints(const CGridCrossing& a, const CGridCrossing& b) {
    if (a.sheet.y != b.sheet.y) return a.sheet.y < b.sheet.y;
    return a.sheet.x < b.sheet.x;
}

void CSdrDoc::BuildCorrectionGrid() {
    CDPoint size;
    GetRasterExtent(size);
    const double w = size.x, h = size.y;
    const CDPoint sheet[4] = {{0, 0}, {w, 0}, {w, h}, {0, h}};
    CDPoint corners[4];
    for (int i = 0; i < 4; ++i) InverseRotation(sheet[i].x, sheet[i].y, corners[i].x, corners[i].y);
    const Box box = BoundsOf(corners);

    const double ratio = GetScaleRatio();
    const double gx = settings::UnitToMM(settings::kUnitM, m_nGridX, m_dDpiX) * ratio;
    const double gy = settings::UnitToMM(settings::kUnitM, m_nGridY, m_dDpiX) * ratio;

    m_gridLines.clear();
    m_gridCrossings.clear();
    m_gridPoints.clear();
    const double crossings = (std::floor((box.xmax - box.xmin) / gx) + 2) * (std::floor((box.ymax - box.ymin) / gy) + 2);
    if (!(crossings <= kMaxCrossings)) {
        m_bGridCorrecting = 1;
        UpdateAllViews(nullptr);
        return;
    }
    try {
        Multiples(gx, box.xmin, box.xmax, [&](double x) {
            const CDPoint line[2] = {{x, box.ymin - kOverhang}, {x, box.ymax + kOverhang}};
            CGridLine g;
            if (IntersectGridLines(1, box.ymin, box.ymax, line, corners, g.p1, g.p2)) m_gridLines.push_back(g);
        });
        Multiples(gy, box.ymin, box.ymax, [&](double y) {
            const CDPoint line[2] = {{box.xmin - kOverhang, y}, {box.xmax + kOverhang, y}};
            CGridLine g;
            if (IntersectGridLines(0, box.xmin, box.xmax, line, corners, g.p1, g.p2)) m_gridLines.push_back(g);
        });

        Multiples(gx, box.xmin, box.xmax, [&](double x) {
            Multiples(gy, box.ymin, box.ymax, [&](double y) {
                CGridCrossing c;
                c.survey = {x, y};
                ForwardRotation(x, y, c.sheet.x, c.sheet.y);
                m_gridCrossings.push_back(c);
            });
        });
        std::sort(m_gridCrossings.begin(), m_gridCrossings.end(), CompareGridPoints);
        std::erase_if(m_gridCrossings, [&](const CGridCrossing& c) {
            return !(c.sheet.x > 0 && c.sheet.x < w && c.sheet.y > 0 && c.sheet.y < h);
        });

        m_gridPoints.reserve(m_gridCrossings.size());
        for (CGridCrossing& c : m_gridCrossings) {
            c.flag = 1;
            CGridPoint g;
            g.number = static_cast<int>(m_gridPoints.size()) + 1;
            g.survey = c.survey;
            LocalToSurveyPoint(c.survey, g.surveyX, g.surveyY);
            g.sheet = c.sheet;
            g.flag = 1;
            m_gridPoints.push_back(g);
        }
    } catch (const std::bad_alloc&) {
        m_gridLines.clear();
        m_gridCrossings.clear();
        m_gridPoints.clear();
    }
    m_bGridCorrecting = 1;
    UpdateAllViews(nullptr);
}

}  // namespace tw::document
