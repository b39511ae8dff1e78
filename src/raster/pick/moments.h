// Moment sums of slice centres and the straight-line and circle fits made
// from them. Sums are exact integers; third-order ones are 128-bit.
#pragma once

#include <cstdint>

namespace tw::pick {

// Principal axis: centroid (x0, y0) and the normal (P, Q) scaled to 32767.
struct LineFit {
    std::int16_t x0 = 0, y0 = 0, P = 0, Q = 0;

    // Column of the fitted line at row y, truncated; only while P != 0.
    int XAt(int y) const {
        std::int64_t c = static_cast<std::int64_t>(x0) * P - static_cast<std::int64_t>(y0) * Q;
        return static_cast<int>((static_cast<std::int64_t>(y) * Q + c) / P);
    }
};

struct CircleFit {
    int cx = 0, cy = 0, R = 0;
};

class MomentSums {
public:
    // Order 255 keeps the first- and second-order sums only (line fit);
    // order 0 keeps the third-order sums too (circle fit).
    void Reset(int order);
    // x and y are non-negative 16-bit coordinates.
    void Add(int x, int y);

    std::uint32_t Count() const { return n_; }

    // False, with every field 0, when the points give no direction.
    bool FitLine(LineFit& fit) const;
    // False, with every field 0, for collinear points or a radius above 32767.
    bool FitCircle(CircleFit& fit) const;

private:
    bool third_ = false;
    std::uint32_t n_ = 0;
    std::uint64_t sx_ = 0, sy_ = 0, sxx_ = 0, syy_ = 0, sxy_ = 0;
    unsigned __int128 sxxx_ = 0, syyy_ = 0, sxxy_ = 0, sxyy_ = 0;
};

}  // namespace tw::pick
