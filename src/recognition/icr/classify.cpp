// Normalisation and classification. Products of cell values come from the
// table P and smoothing weights from W, both built once.
#include "recognition/icr/classify.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "recognition/icr/icr_state.h"

namespace icr {

namespace {

constexpr int kCells = kGrid * kGrid;
// These steps pick 5 x 5 = 25 sample cells, the divisor used for the coarse sums in Classify.
constexpr int kCoarse[5] = {0, 4, 8, 12, 16};

const std::uint8_t* Cells(const IcrRef& r) { return &r.grid[0][0]; }

// Gives each cell without ink the mean weight of the ink cells within five steps in x and y. With
// ink one and two cells away along one axis the weights are 208 and 114, so the cell becomes 161.
void Smooth(IcrRef* pattern) {
    const IcrState& s = Icr();
    std::uint8_t ink[kGrid][kGrid];
    // Neighbours are read from this copy, so values already smoothed cannot affect later cells.
    std::memcpy(ink, pattern->grid, sizeof ink);
    for (int x = 0; x < kGrid; ++x)
        for (int y = 0; y < kGrid; ++y) {
            if (ink[x][y] == 255) continue;
            int sum = 0, count = 0;
            for (int dx = -5; dx <= 5; ++dx)
                for (int dy = -5; dy <= 5; ++dy) {
                    const int u = x + dx, v = y + dy;
                    if (u < 0 || u >= kGrid || v < 0 || v >= kGrid || ink[u][v] != 255) continue;
                    sum += s.W[std::abs(dx)][std::abs(dy)];
                    ++count;
                }
            pattern->grid[x][y] = static_cast<std::uint8_t>(count ? sum / count : 0);
        }
}

// The integer divisions made before the square root can push a score slightly above 255, hence the
// cap.
int Bounded(double score) { return score >= 255 ? 255 : static_cast<int>(score); }

}  // namespace

IcrBox BoxOf(const std::vector<gPoint>& points) {
    IcrBox b;
    if (points.empty()) return b;
    b.xmin = b.xmax = static_cast<int>(points[0].x);
    b.ymin = b.ymax = static_cast<int>(points[0].y);
    for (const gPoint& p : points) {
        const int x = static_cast<int>(p.x), y = static_cast<int>(p.y);
        b.xmin = std::min(b.xmin, x);
        b.xmax = std::max(b.xmax, x);
        b.ymin = std::min(b.ymin, y);
        b.ymax = std::max(b.ymax, y);
    }
    // The halved extent is truncated: xmin 3 and xmax 8 give a centre of 5.
    b.cx = (b.xmax - b.xmin) / 2 + b.xmin;
    b.cy = (b.ymax - b.ymin) / 2 + b.ymin;
    return b;
}

bool Normalise(const std::vector<gPoint>& points, int minSize, int maxSize, IcrRef* pattern, IcrBox* box) {
    EnsureTables();
    *box = BoxOf(points);
    // The extent is a difference of coordinates, so a single pixel has extent 0; e then becomes 1
    // to keep the divisions below valid.
    const int d = std::max(box->xmax - box->xmin, box->ymax - box->ymin);
    if (d < minSize || d > maxSize) return false;
    const int e = d == 0 ? 1 : d;
    // The larger extent spans 15 cells; small characters get a thicker pen.
    const int pen = 15 / e;
    *pattern = IcrRef{};
    for (const gPoint& p : points) {
        // For x from 0 to 5, e is 5, cx is 2 and pen is 3. Pixel 0 covers cells 3 to 6, and pixel
        // 5 covers 18 to 21, of which the bounds test keeps 18 and 19.
        const int X = static_cast<int>((p.x - box->cx) * 15 / e) - pen / 2 + 10;
        const int Y = static_cast<int>((p.y - box->cy) * 15 / e) - pen / 2 + 10;
        for (int k = 0; k <= pen; ++k)
            for (int l = 0; l <= pen; ++l) {
                const int x = X + k, y = Y + l;
                if (x >= 0 && x < kGrid && y >= 0 && y < kGrid) pattern->grid[x][y] = 255;
            }
    }
    pattern->id[0] = '?';
    pattern->gsize = static_cast<std::int16_t>(e);
    // Smoothing has to come before SumSquares, because Classify compares the smoothed cells and
    // needs their matching sum.
    Smooth(pattern);
    pattern->sumsqrs = SumSquares(*pattern);
    return true;
}

std::int32_t SumSquares(const IcrRef& pattern) {
    std::int64_t sum = 0;
    for (int i = 0; i < kCells; ++i) sum += Cells(pattern)[i] * Cells(pattern)[i];
    return static_cast<std::int32_t>(sum / kCells);
}

IcrMatch Classify(const IcrRef& u, std::list<IcrFileEntry>& files, const std::vector<IcrRotTable>& tables,
                  IcrClassifyStats* stats) {
    EnsureTables();
    const int* P = Icr().P.data();
    const std::uint8_t* U = Cells(u);
    IcrMatch m;
    // Starting below any possible score lets even a score of 0 win, so a negative value at the end
    // means that no reference was accepted.
    int best = -32000;
    m.size = u.gsize;
    for (IcrFileEntry& file : files)
        for (IcrRef& ref : file.refs) {
            const std::uint8_t* R = Cells(ref);
            for (const IcrRotTable& t : tables) {
                // A reference learned at an angle is compared only under that
                // angle, cell for cell.
                const bool direct = ref.orient != 0;
                // Such a reference is skipped entirely when its own angle is not among the tables.
                if (direct && t.orientation != ref.orient) continue;
                auto mapped = [&](int cell) { return direct ? cell : t.cell[cell]; };
                if (stats) ++stats->coarse;
                int a = 0, b = 0, c = 0;
                for (int i : kCoarse)
                    for (int j : kCoarse) {
                        const int cell = i * kGrid + j;
                        const int uc = mapped(cell);
                        if (uc < 0) continue;
                        const int uv = U[uc], rv = R[cell];
                        // The three sums are the cross product, the reference's squares and the
                        // pattern's squares, taken over the sampled cells that stay inside the
                        // grid.
                        a += P[uv * 256 + rv];
                        b += P[rv * 256 + rv];
                        c += P[uv * 256 + uv];
                    }
                int coarse = 0;
                if (c / 25 >= 1 && b / 25 >= 1)
                    coarse = Bounded((a / 25 * 255) / std::sqrt(double(c / 25) * double(b / 25)));
                // The 25-cell score acts as a filter: a reference that does not beat the best full
                // score here is dropped without a full comparison. Equal scores lose too, so the
                // earlier reference wins a tie.
                if (coarse <= best) continue;
                if (stats) ++stats->fine;
                int d = 0;
                for (int cell = 0; cell < kCells; ++cell) {
                    const int uc = mapped(cell);
                    if (uc >= 0) d += P[U[uc] * 256 + R[cell]];
                }
                int fine = 0;
                // Both stored sums are already divided by 400, matching d / kCells. They cover the
                // whole grids, whereas d leaves out cells turned off the grid.
                if (u.sumsqrs >= 1 && ref.sumsqrs >= 1)
                    fine = Bounded((d / kCells * 255) / std::sqrt(double(u.sumsqrs) * double(ref.sumsqrs)));
                if (fine <= best) continue;
                if (ref.size < 1 && ref.gsize < 1) continue;
                // This writes into the caller's training file entry, and it also keeps the
                // division by ref.gsize below from being by zero.
                if (ref.size < 1) ref.size = ref.gsize;
                if (ref.gsize < 1) ref.gsize = ref.size;
                std::memcpy(m.id, ref.id, kIdLength);
                m.angle = t.orientation < 0 ? t.orientation + 360 : t.orientation > 360 ? t.orientation - 360 : t.orientation;
                // The reference's ratio of nominal size to extent is applied to the new extent: 30
                // * 12 / 20 gives 18.
                m.size = std::max(1, u.gsize * ref.size / ref.gsize);
                best = fine;
            }
        }
    // The score is rescaled from 0-255 to a percentage, so 204 becomes 80.
    m.confidence = best < 0 ? 0 : best * 100 / 255;
    return m;
}

}  // namespace icr
