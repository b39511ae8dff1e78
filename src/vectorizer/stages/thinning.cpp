// Sequential thinning: marks in a pass are negative values, made final one
// row behind so that they still count as black for the row below.
#include "vectorizer/stages/thinning.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "vectorizer/stages/internal/frame_rows.h"
#include "vectorizer/store/context.h"
#include "vectorizer/store/error_report.h"
#include "vectorizer/store/store.h"

namespace tw::vr {

namespace {

using frame_rows::RowIndex;
using frame_rows::Rows;

constexpr const char* kSource = "SOURCE\\vrthin";

[[noreturn]] void NoMemory(int line) {
    vrReportError(kSource, line, 6, VR_ERR_NO_MEMORY, "VrThinning - Insufficient memory");
    throw VrFatalError(6, VR_ERR_NO_MEMORY, "VrThinning - Insufficient memory");  // not reached
}

enum { kE, kNE, kN, kNW, kW, kSW, kS, kSE };

int ConnectivityOfMask(unsigned m) {
    bool black[8];
    for (int k = 0; k < 8; ++k) black[k] = (m >> k) & 1;
    return vrConnectivityNumber(black);
}

// The deletion test by the black mask of the eight neighbours (bit k for k):
// whether the pixel may go, and whether it still may when the marked N or W
// neighbour is taken as white.
struct MaskTables {
    bool base[256];
    bool without_n[256];
    bool without_w[256];
    MaskTables() {
        constexpr unsigned kCross = (1u << kE) | (1u << kN) | (1u << kW) | (1u << kS);
        for (unsigned m = 0; m < 256; ++m) {
            int count = 0;
            for (int k = 0; k < 8; ++k) count += (m >> k) & 1;
            base[m] = (m & kCross) != kCross && count >= 2 && ConnectivityOfMask(m) == 1;
            without_n[m] = ConnectivityOfMask(m & ~(1u << kN)) == 1;
            without_w[m] = ConnectivityOfMask(m & ~(1u << kW)) == 1;
        }
    }
};

const MaskTables& Tables() {
    static const MaskTables tables;
    return tables;
}

// A mark (negative) counts as black but not as present; a marked N or W
// neighbour must be removable too.
inline bool DeletablePixel(const MaskTables& t, const std::int32_t n[8]) {
    unsigned m = 0;
    bool any_present = false;
    for (int k = 0; k < 8; ++k) {
        m |= static_cast<unsigned>(n[k] != 0) << k;
        any_present = any_present || n[k] > 0;
    }
    if (!t.base[m] || !any_present) return false;
    if (n[kN] < 0 && !t.without_n[m]) return false;
    if (n[kW] < 0 && !t.without_w[m]) return false;
    return true;
}

// Index of the first non-zero value at or after i, len if none. After
// connection most values are zero, so whole words are skipped.
inline std::int32_t NextNonZero(const std::int16_t* v, std::int32_t i, std::int32_t len) {
    for (; i + 4 <= len; i += 4) {
        std::uint64_t w;
        std::memcpy(&w, v + i, sizeof w);
        if (w) break;
    }
    while (i < len && v[i] == 0) ++i;
    return i;
}

// Index of the last non-zero value before i, -1 if none.
inline std::int32_t PrevNonZero(const std::int16_t* v, std::int32_t i) {
    for (; i >= 4; i -= 4) {
        std::uint64_t w;
        std::memcpy(&w, v + i - 4, sizeof w);
        if (w) break;
    }
    while (i > 0 && v[i - 1] == 0) --i;
    return i - 1;
}

// vrFinishThinningRow; true when a mark was seen.
bool FinishRow(VrFrameRow* row) {
    bool marks = false;
    frame_rows::ForEachRun(row, [&](VrFrameRun& r) {
        if (!r.length || !r.values) return;
        bool positive = false;
        std::int16_t* v = r.values;
        const std::int32_t len = r.length;
        std::int32_t i = 0;
        for (; i + 4 <= len; i += 4) {
            std::uint64_t w;
            std::memcpy(&w, v + i, sizeof w);
            if (!w) continue;  // mostly zero after connection
            for (std::int32_t k = i; k < i + 4; ++k) {
                if (v[k] < 0) {
                    v[k] = 0;
                    marks = true;
                } else if (v[k] > 0) {
                    positive = true;
                }
            }
        }
        for (; i < len; ++i) {
            if (v[i] < 0) {
                v[i] = 0;
                marks = true;
            } else if (v[i] > 0) {
                positive = true;
            }
        }
        if (!positive) {
            vrFreeRunValues(r);
        }
    });
    return marks;
}

struct Scratch {
    std::vector<std::int16_t> up, down;
    std::vector<std::int32_t> changed;  // rows whose finishing turned marks to 0, ascending
    std::vector<std::int32_t> prev;     // those of the pass before
    const frame_rows::FrameSpans* table = nullptr;
};

// Marks the deletable pixels of the middle row in raster order; true when
// it marked one. Zero values are never tested and marking keeps values
// non-zero, so only a run's columns from its first to its last non-zero
// value are visited, with dense windows of the neighbour rows over those
// columns +-1.
bool ScanRow(const MaskTables& t, const RowIndex& up, const RowIndex& mid, const RowIndex& down, Scratch& sc) {
    bool marked = false;
    for (const frame_rows::Span& s : mid.spans()) {
        std::int16_t* v = s.run->values;
        if (!v) continue;  // white
        const std::int32_t len = s.end - s.start + 1;
        const std::int32_t a = NextNonZero(v, 0, len);
        if (a == len) continue;
        const std::int32_t b = PrevNonZero(v, len);
        const std::int32_t w = b - a + 1;
        if (sc.up.size() < static_cast<std::size_t>(w) + 2) {
            sc.up.resize(static_cast<std::size_t>(w) + 2);
            sc.down.resize(static_cast<std::size_t>(w) + 2);
        }
        up.fill(s.start + a - 1, w + 2, sc.up.data());
        down.fill(s.start + a - 1, w + 2, sc.down.data());
        const std::int16_t* u = sc.up.data();  // u[k + 1] is above pixel a + k
        const std::int16_t* d = sc.down.data();
        for (std::int32_t i = a; i <= b; ++i) {
            if (v[i] == 0) continue;
            const std::int32_t k = i - a;
            const std::int32_t n[8] = {
                i + 1 < len ? v[i + 1] : 0, u[k + 2], u[k + 1], u[k], i > 0 ? v[i - 1] : 0, d[k], d[k + 1], d[k + 2],
            };
            if (DeletablePixel(t, n)) {
                v[i] = static_cast<std::int16_t>(-v[i]);
                marked = true;
            }
        }
    }
    return marked;
}

// The first pass looks at every row; rows are finished one row behind.
bool FullPass(Scratch& sc) {
    const MaskTables& t = Tables();
    const frame_rows::FrameSpans& table = *sc.table;
    const auto rows = static_cast<std::int32_t>(table.rows());
    bool deleted = false;
    RowIndex up, mid, down;
    for (std::int32_t y = 0; y < rows; ++y) {
        Rows(table, static_cast<std::size_t>(y), up, mid, down);
        ScanRow(t, up, mid, down, sc);
        if (y > 0 && FinishRow(table.row(static_cast<std::size_t>(y - 1)))) {
            deleted = true;
            sc.changed.push_back(y - 1);
        }
    }
    if (rows > 0 && FinishRow(table.row(static_cast<std::size_t>(rows - 1)))) {
        deleted = true;
        sc.changed.push_back(rows - 1);
    }
    return deleted;
}

// A later pass: a pixel's test reads only the signs of its eight neighbours,
// so its outcome can change only in a row next to one where marks went to 0
// since the last pass, or below a row this pass marked in. Only those rows
// are scanned, in order. Every run that keeps an array still holds a
// positive value, so only rows with marks need finishing; they are finished
// in row order, as before.
bool SparsePass(Scratch& sc) {
    const MaskTables& t = Tables();
    const frame_rows::FrameSpans& table = *sc.table;
    const auto rows = static_cast<std::int32_t>(table.rows());
    sc.prev.swap(sc.changed);
    sc.changed.clear();
    RowIndex up, mid, down;
    std::int32_t current = -2;
    bool marked_above = false;
    std::size_t k = 0;
    for (;;) {
        while (k < sc.prev.size() && sc.prev[k] + 1 <= current) ++k;
        std::int32_t r = k < sc.prev.size() ? std::max({0, current + 1, sc.prev[k] - 1}) : rows;
        if (marked_above) r = current + 1;
        if (r >= rows) break;
        Rows(table, static_cast<std::size_t>(r), up, mid, down);
        current = r;
        marked_above = ScanRow(t, up, mid, down, sc);
        if (marked_above) sc.changed.push_back(r);  // rows to finish
    }
    bool deleted = false;
    std::size_t n = 0;
    for (std::int32_t r : sc.changed)
        if (FinishRow(table.row(static_cast<std::size_t>(r)))) {
            deleted = true;
            sc.changed[n++] = r;
        }
    sc.changed.resize(n);
    return deleted;
}

}  // namespace

int vrConnectivityNumber(const bool black[8]) {
    int n = 0;
    for (int k = 0; k < 8; k += 2)
        if (!black[k] && (black[(k + 1) & 7] || black[(k + 2) & 7])) ++n;
    return n;
}

bool vrFinishThinningRow(VrFrameRow* row) { return FinishRow(row); }

VrFramePtr VrThinning(VrFramePtr frame) {
    if (!frame) return frame;
    try {
        if (!frame_rows::Admit()) NoMemory(__LINE__);
        // Kept by the context: a speckled sheet thins a hundred thousand
        // tiny objects, and fresh buffers for each cost more than their pixels.
        Scratch& sc = vrCtx().state<Scratch>();
        sc.changed.clear();
        sc.prev.clear();
        sc.table = &frame_rows::FrameSpans::of(frame.get());
        if (FullPass(sc)) {
            while (SparsePass(sc)) {
            }
        }
    } catch (const std::bad_alloc&) {
        NoMemory(__LINE__);
    }
    return frame;
}

}  // namespace tw::vr
