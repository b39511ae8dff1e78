// Least-squares fits from exact moment sums.
#include "raster/pick/moments.h"

#include <cmath>

namespace tw::pick {

void MomentSums::Reset(int order) {
    *this = MomentSums{};
    // Any order but 255 turns on the third-order sums, without which FitCircle returns false.
    third_ = order != 255;
}

void MomentSums::Add(int x, int y) {
    // The cast keeps x and y modulo 65536, so each product stays below 2^32 and the 64-bit
    // second-order sums cannot overflow before the 32-bit count wraps.
    const std::uint64_t ux = static_cast<std::uint16_t>(x), uy = static_cast<std::uint16_t>(y);
    ++n_;
    sx_ += ux;
    sy_ += uy;
    sxx_ += ux * ux;
    syy_ += uy * uy;
    sxy_ += ux * uy;
    if (third_) {
        // Cubes come close to 2^48, so a 64-bit sum could overflow after some 65,000 large points.
        sxxx_ += static_cast<unsigned __int128>(ux * ux) * ux;
        syyy_ += static_cast<unsigned __int128>(uy * uy) * uy;
        sxxy_ += static_cast<unsigned __int128>(ux * ux) * uy;
        sxyy_ += static_cast<unsigned __int128>(ux * uy) * uy;
    }
}

namespace {

// Halves round symmetrically: 2.5 gives 3 and -2.5 gives -3.
long RoundHalfAway(double v) { return static_cast<long>(v < 0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5)); }

}  // namespace

bool MomentSums::FitLine(LineFit& fit) const {
    fit = LineFit{};
    if (n_ == 0)
        return false;
    const double N = n_, Sx = static_cast<double>(sx_), Sy = static_cast<double>(sy_);
    const double a = N * static_cast<double>(sxx_) - Sx * Sx;
    const double c = N * static_cast<double>(syy_) - Sy * Sy;
    const double b2 = 2 * (N * static_cast<double>(sxy_) - Sx * Sy);
    const double d = a - c;
    const double u = std::sqrt(b2 * b2 + d * d);
    double w, v;
    // (-v, w) points along the axis of largest spread. Branching on the sign of d adds u and |d|
    // instead of cancelling them. Points (0,0) and (2,2) give d = 0, b2 = u = 8, hence P = Q =
    // 23170.
    if (d >= 0) {
        w = b2;
        v = -d - u;
    } else {
        w = u - d;
        v = -b2;
    }
    // A single point, or equal spread in both directions, ends here.
    if (w == 0 && v == 0)
        return false;
    const double L = std::sqrt(w * w + v * v);
    fit.Q = static_cast<std::int16_t>(-RoundHalfAway(32767 * v / L));
    fit.P = static_cast<std::int16_t>(RoundHalfAway(32767 * w / L));
    fit.x0 = static_cast<std::int16_t>(std::floor(Sx / N + 0.5));
    fit.y0 = static_cast<std::int16_t>(std::floor(Sy / N + 0.5));
    return true;
}

bool MomentSums::FitCircle(CircleFit& fit) const {
    fit = CircleFit{};
    if (n_ == 0 || !third_)
        return false;
    const double N = n_, Sx = static_cast<double>(sx_), Sy = static_cast<double>(sy_);
    const double Sxx = static_cast<double>(sxx_), Syy = static_cast<double>(syy_),
                 Sxy = static_cast<double>(sxy_);
    const double Sxxx = static_cast<double>(sxxx_), Syyy = static_cast<double>(syyy_),
                 Sxxy = static_cast<double>(sxxy_), Sxyy = static_cast<double>(sxyy_);
    // Centred second moments times N; they form the 2x2 system for the centre, whose determinant
    // vanishes for collinear points.
    const double E = N * Sxy - Sx * Sy, G = N * Sxx - Sx * Sx, I = N * Syy - Sy * Sy;
    const double J = 2 * (E * E - G * I);
    if (J == 0)
        return false;
    const double K = Sxx + Syy;
    const double Nn = N * (Sxxy + Syyy) - Sy * K;
    const double Qq = N * (Sxxx + Sxyy) - Sx * K;
    const double a = (E * Nn - I * Qq) / J, b = (E * Qq - G * Nn) / J;
    // Mean squared distance from the points to the unrounded centre.
    const double R2 = std::fabs((K - 2 * (Sx * a + Sy * b)) / N + a * a + b * b);
    // The limit is 32767 squared; the negated test also rejects NaN.
    if (!(R2 <= 1073676289.0))
        return false;
    fit.cx = static_cast<int>(RoundHalfAway(a));
    fit.cy = static_cast<int>(RoundHalfAway(b));
    fit.R = static_cast<int>(std::floor(std::sqrt(R2) + 0.5));
    return true;
}

}  // namespace tw::pick
