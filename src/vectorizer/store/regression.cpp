// Moment sums and the line and circle fits.
//
// 1. The sums are combined in 128-bit wrapping unsigned arithmetic and kept
//    in the bits their range needs (VrMomentSum), so add and subtract are
//    exact inverses.
// 2. The fits form the differences of products (n*Sxy - Sx*Sy and the like)
//    exactly in 128 bits before going to double: done in double they cancel
//    catastrophically for points far from the origin.
#include "vectorizer/store/regression.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tw::vr {

namespace {

using u128 = unsigned __int128;
using i128 = __int128;

constexpr double kMaxRadiusSq = 1073676289.0;  // 32767^2

i128 Signed(u128 v) { return static_cast<i128>(v); }

std::int32_t WrapAdd32(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}
std::int32_t WrapSub32(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
}

// Half away from zero, saturated to the 32-bit range.
std::int32_t RoundToInt32(double v) {
    const double r = std::round(v);
    if (!(r > -2147483648.0)) return std::numeric_limits<std::int32_t>::min();
    if (!(r < 2147483647.0)) return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(r);
}

std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
    if (b < 0) {
        a = -a;
        b = -b;
    }
    std::int64_t q = a / b;
    if (a % b != 0 && a < 0) --q;
    return q;
}

// The floor of v saturated to the unsigned 32-bit range: between 0 and
// 2^32 - 1 the truncation is the floor, so no rounding call is needed.
std::uint32_t FloorToU32Saturated(double v) {
    if (!(v > 0)) return 0;
    if (v >= 4294967295.0) return 0xFFFFFFFFu;
    return static_cast<std::uint32_t>(v);
}

// std::round for |v| < 2^52, where the truncation and the remainder are
// exact; inline, where the library call cost more than the fit around it.
std::int64_t RoundHalfAway(double v) {
    auto t = static_cast<std::int64_t>(v);
    const double rest = v - static_cast<double>(t);
    if (rest >= 0.5)
        ++t;
    else if (rest <= -0.5)
        --t;
    return t;
}

// A 128-bit integer to double; through 64 bits when it fits, where the
// conversion is one instruction and rounds the same way (to nearest).
double ToDouble(i128 v) {
    const auto low = static_cast<std::int64_t>(v);
    if (static_cast<i128>(low) == v) return static_cast<double>(low);
    return static_cast<double>(v);
}

std::uint32_t IsqrtRound(std::uint32_t a) {
    // The double root of a 32-bit value is exact to within one; the steps
    // below settle the integer root.
    const std::uint64_t A = a;
    auto b = static_cast<std::uint64_t>(std::sqrt(static_cast<double>(a)));
    while (b * b > A) --b;
    while ((b + 1) * (b + 1) <= A) ++b;
    return static_cast<std::uint32_t>(A >= b * b + b + 1 ? b + 1 : b);
}

// Error code of a mean squared distance q (square pixels), clamped to the
// 16-bit range so that a huge error never wraps to a small positive one.
std::int16_t ErrorCode(double q) {
    if (std::isnan(q)) return -32767;
    if (q < 16384) {
        const std::uint32_t c = IsqrtRound(FloorToU32Saturated(q * 65536 + 0.5));
        return static_cast<std::int16_t>(std::min<std::uint32_t>(c, 32767));
    }
    const std::uint32_t c = IsqrtRound(FloorToU32Saturated(q + 0.5));
    return static_cast<std::int16_t>(-static_cast<std::int32_t>(std::min<std::uint32_t>(c, 32767)));
}

// The centred second moments: n*Sxy - Sx*Sy, n*Sxx - Sx^2, n*Syy - Sy^2.
struct Scatter {
    i128 e, h, l;
};

Scatter ScatterOf(const VrRegres& r) {
    const u128 n = static_cast<u128>(static_cast<i128>(r.n));
    const u128 sx = static_cast<u128>(static_cast<i128>(r.sx));
    const u128 sy = static_cast<u128>(static_cast<i128>(r.sy));
    return {Signed(n * r.sxy - sx * sy), Signed(n * r.sxx - sx * sx), Signed(n * r.syy - sy * sy)};
}

// e^2 - g*l, exact while the terms allow it (always for the engine's
// coordinates below 32768), so collinear points give exactly 0.
double Determinant(i128 e, i128 g, i128 l) {
    constexpr i128 kLimit = static_cast<i128>(1) << 62;
    auto small = [&](i128 v) { return v > -kLimit && v < kLimit; };
    if (small(e) && small(g) && small(l)) return ToDouble(e * e - g * l);
    const double de = ToDouble(e);
    return de * de - ToDouble(g) * ToDouble(l);
}

// dst = a + b or a - b, computed into a copy so that dst may alias either.
void Combine(const VrRegres& a, const VrRegres& b, VrRegres* dst, bool add) {
    auto narrow = [add](std::int32_t x, std::int32_t y) { return add ? WrapAdd32(x, y) : WrapSub32(x, y); };
    auto wide = [add](u128 x, u128 y) { return add ? x + y : x - y; };
    VrRegres t;
    t.n = narrow(a.n, b.n);
    t.sx = narrow(a.sx, b.sx);
    t.sy = narrow(a.sy, b.sy);
    t.sxx = wide(a.sxx, b.sxx);
    t.syy = wide(a.syy, b.syy);
    t.sxy = wide(a.sxy, b.sxy);
    t.sxxx = wide(a.sxxx, b.sxxx);
    t.syyy = wide(a.syyy, b.syyy);
    t.sxxy = wide(a.sxxy, b.sxxy);
    t.sxyy = wide(a.sxyy, b.sxyy);
    t.sxxxx = wide(a.sxxxx, b.sxxxx);
    t.syyyy = wide(a.syyyy, b.syyyy);
    t.sxxyy = wide(a.sxxyy, b.sxxyy);
    *dst = t;
}

}  // namespace

void Regres_clear(VrRegres* r) { *r = VrRegres{}; }

void Regres_add_point(VrRegres* r, unsigned x, unsigned y) {
    // Products of four 16-bit factors fit in 64 bits: only the sums need 128.
    const std::uint64_t X = x & 0xFFFFu;
    const std::uint64_t Y = y & 0xFFFFu;
    const std::uint64_t XX = X * X, YY = Y * Y, XY = X * Y;
    r->n = WrapAdd32(r->n, 1);
    r->sx = WrapAdd32(r->sx, static_cast<std::int32_t>(X));
    r->sy = WrapAdd32(r->sy, static_cast<std::int32_t>(Y));
    r->sxx += XX;
    r->syy += YY;
    r->sxy += XY;
    r->sxxx += XX * X;
    r->syyy += YY * Y;
    r->sxxy += XX * Y;
    r->sxyy += XY * Y;
    r->sxxxx += XX * XX;
    r->syyyy += YY * YY;
    r->sxxyy += XX * YY;
}

namespace {

// A polynomial in the point index i, degree up to 4, with coefficients taken
// modulo 2^128 (the sums wrap the same way).
struct IndexPoly {
    u128 c[5] = {};
};

IndexPoly Times(const IndexPoly& a, const IndexPoly& b) {
    IndexPoly r;
    for (int i = 0; i < 5; ++i)
        for (int j = 0; i + j < 5; ++j) r.c[i + j] += a.c[i] * b.c[j];
    return r;
}

}  // namespace

void Regres_add_run(VrRegres* r, unsigned x, unsigned y, int dx, int dy, unsigned count) {
    if (count == 0) return;
    const std::int64_t m = count;
    const std::int64_t last_x = static_cast<std::int64_t>(x) + dx * (m - 1);
    const std::int64_t last_y = static_cast<std::int64_t>(y) + dy * (m - 1);
    // Points outside the 16-bit range (masked) and repeats of one point past
    // the longest run in range go one by one.
    if (x > 0xFFFFu || y > 0xFFFFu || last_x < 0 || last_x > 0xFFFF || last_y < 0 || last_y > 0xFFFF || dx < -1 ||
        dx > 1 || dy < -1 || dy > 1 || count > 65536) {
        for (unsigned i = 0; i < count; ++i)
            Regres_add_point(r, static_cast<unsigned>(x + static_cast<unsigned>(dx) * i),
                             static_cast<unsigned>(y + static_cast<unsigned>(dy) * i));
        return;
    }
    // Power sums of i = 0 .. m - 1, exact (m^5 stays far below 2^128).
    const u128 M = static_cast<u128>(m);
    const u128 N = M - 1;
    const u128 S[5] = {M, N * M / 2, N * M * (2 * N + 1) / 6, (N * M / 2) * (N * M / 2),
                       N * M * (2 * N + 1) * (3 * N * N + 3 * N - 1) / 30};
    auto sum = [&](const IndexPoly& p) {
        u128 t = 0;
        for (int k = 0; k < 5; ++k) t += p.c[k] * S[k];
        return t;
    };
    IndexPoly X, Y;
    X.c[0] = x;
    X.c[1] = static_cast<u128>(static_cast<i128>(dx));
    Y.c[0] = y;
    Y.c[1] = static_cast<u128>(static_cast<i128>(dy));
    const IndexPoly XX = Times(X, X), YY = Times(Y, Y), XY = Times(X, Y);
    r->n = WrapAdd32(r->n, static_cast<std::int32_t>(count));
    r->sx = WrapAdd32(r->sx, static_cast<std::int32_t>(static_cast<std::uint32_t>(sum(X))));
    r->sy = WrapAdd32(r->sy, static_cast<std::int32_t>(static_cast<std::uint32_t>(sum(Y))));
    r->sxx += sum(XX);
    r->syy += sum(YY);
    r->sxy += sum(XY);
    r->sxxx += sum(Times(XX, X));
    r->syyy += sum(Times(YY, Y));
    r->sxxy += sum(Times(XX, Y));
    r->sxyy += sum(Times(XY, Y));
    r->sxxxx += sum(Times(XX, XX));
    r->syyyy += sum(Times(YY, YY));
    r->sxxyy += sum(Times(XX, YY));
}

namespace {

// Sums of a few thousand points at most, in registers: the lower sums fit
// 64 bits for 65536 points, the fourth powers need 128.
struct PointSums {
    std::uint64_t n = 0, sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0, sxxx = 0, syyy = 0, sxxy = 0, sxyy = 0;
    u128 sxxxx = 0, syyyy = 0, sxxyy = 0;

    void add(std::uint64_t X, std::uint64_t Y) {
        const std::uint64_t XX = X * X, YY = Y * Y, XY = X * Y;
        ++n;
        sx += X;
        sy += Y;
        sxx += XX;
        syy += YY;
        sxy += XY;
        sxxx += XX * X;
        syyy += YY * Y;
        sxxy += XX * Y;
        sxyy += XY * Y;
        sxxxx += XX * XX;
        syyyy += YY * YY;
        sxxyy += XX * YY;
    }
    // The m points (u0 + i, v), i = 0 .. m - 1, 1 <= m <= 4096, where u is
    // the moving coordinate: the power sums of u in closed form, then the
    // fixed coordinate's factors. Exact, so the same sums as point by point.
    static void Axis(std::uint64_t u0, std::uint64_t v, std::uint64_t m, std::uint64_t& su, std::uint64_t& sv,
                     std::uint64_t& suu, std::uint64_t& svv, std::uint64_t& suv, std::uint64_t& suuu,
                     std::uint64_t& svvv, std::uint64_t& suuv, std::uint64_t& suvv, u128& suuuu, u128& svvvv,
                     u128& suuvv) {
        // Power sums of i = 0 .. m - 1; below 2^61 for m <= 4096. The lower
        // sums may wrap on the way: their true values fit 64 bits.
        const std::uint64_t N = m - 1;
        const std::uint64_t t1 = N * m / 2;
        const std::uint64_t t2 = N * m * (2 * N + 1) / 6;
        const std::uint64_t t3 = t1 * t1;
        const std::uint64_t t4 = t2 * (3 * N * N + 3 * N - 1) / 5;
        const std::uint64_t u2 = u0 * u0, u3 = u2 * u0, u4 = u2 * u2;
        const std::uint64_t p1 = m * u0 + t1;
        const std::uint64_t p2 = m * u2 + 2 * u0 * t1 + t2;
        const std::uint64_t p3 = m * u3 + 3 * u2 * t1 + 3 * u0 * t2 + t3;
        const u128 p4 = static_cast<u128>(m) * u4 + static_cast<u128>(u3) * (4 * t1) + static_cast<u128>(u2) * (6 * t2) +
                        static_cast<u128>(u0) * (4 * t3) + t4;
        const std::uint64_t v2 = v * v;
        su += p1;
        sv += m * v;
        suu += p2;
        svv += m * v2;
        suv += v * p1;
        suuu += p3;
        svvv += m * v2 * v;
        suuv += v * p2;
        suvv += v2 * p1;
        suuuu += p4;
        svvvv += static_cast<u128>(m) * (v2 * v2);
        suuvv += static_cast<u128>(v2) * p2;
    }
    void add_row(std::uint64_t x0, std::uint64_t y, std::uint64_t m) {
        n += m;
        Axis(x0, y, m, sx, sy, sxx, syy, sxy, sxxx, syyy, sxxy, sxyy, sxxxx, syyyy, sxxyy);
    }
    void add_column(std::uint64_t x, std::uint64_t y0, std::uint64_t m) {
        n += m;
        Axis(y0, x, m, sy, sx, syy, sxx, sxy, syyy, sxxx, sxyy, sxxy, syyyy, sxxxx, sxxyy);
    }
    void flush(VrRegres* r) {
        r->n = WrapAdd32(r->n, static_cast<std::int32_t>(static_cast<std::uint32_t>(n)));
        r->sx = WrapAdd32(r->sx, static_cast<std::int32_t>(static_cast<std::uint32_t>(sx)));
        r->sy = WrapAdd32(r->sy, static_cast<std::int32_t>(static_cast<std::uint32_t>(sy)));
        r->sxx += sxx;
        r->syy += syy;
        r->sxy += sxy;
        r->sxxx += sxxx;
        r->syyy += syyy;
        r->sxxy += sxxy;
        r->sxyy += sxyy;
        r->sxxxx += sxxxx;
        r->syyyy += syyyy;
        r->sxxyy += sxxyy;
        *this = PointSums{};
    }
    // As a flush into cleared sums, without reading them.
    void assign(VrRegres* r) const {
        r->n = static_cast<std::int32_t>(static_cast<std::uint32_t>(n));
        r->sx = static_cast<std::int32_t>(static_cast<std::uint32_t>(sx));
        r->sy = static_cast<std::int32_t>(static_cast<std::uint32_t>(sy));
        r->sxx = static_cast<u128>(sxx);
        r->syy = static_cast<u128>(syy);
        r->sxy = static_cast<u128>(sxy);
        r->sxxx = static_cast<u128>(sxxx);
        r->syyy = static_cast<u128>(syyy);
        r->sxxy = static_cast<u128>(sxxy);
        r->sxyy = static_cast<u128>(sxyy);
        r->sxxxx = sxxxx;
        r->syyyy = syyyy;
        r->sxxyy = sxxyy;
    }
};

// The walk of Regres_add_path; with kSet the sums replace r's, which is
// cleared only if part of them must go there before the end.
template <bool kSet>
void AddPath(VrRegres* r, const std::uint16_t* xs, const std::uint16_t* ys, int a, int b) {
    // Straight runs go in closed form, diagonal ones point by point up to a
    // length where the general closed form costs less.
    constexpr int kLongDiagonal = 32;
    constexpr std::uint64_t kFlushAt = 4096;
    PointSums acc;
    bool cleared = !kSet;  // r holds the sums added to
    const auto into = [&]() -> VrRegres* {
        if (!cleared) {
            Regres_clear(r);
            cleared = true;
        }
        return r;
    };
    for (int c = a; c < b; ++c) {
        int x = xs[c], y = ys[c];
        const int ex = xs[c + 1] - x, ey = ys[c + 1] - y;
        // A unit step, most of a skeleton's corners: its one point.
        if (static_cast<unsigned>(ex + 1) <= 2 && static_cast<unsigned>(ey + 1) <= 2 && (ex | ey) != 0) {
            if (acc.n + 1 > kFlushAt) acc.flush(into());
            acc.add(static_cast<std::uint64_t>(x), static_cast<std::uint64_t>(y));
            continue;
        }
        const int ax = ex < 0 ? -ex : ex, ay = ey < 0 ? -ey : ey;
        const int sx = (ex > 0) - (ex < 0), sy = (ey > 0) - (ey < 0);
        const int diagonal = std::min(ax, ay);
        // At most max(ax, ay) points go into acc at this corner.
        if (acc.n + static_cast<std::uint64_t>(std::max(ax, ay)) > kFlushAt) acc.flush(into());
        if (diagonal >= kLongDiagonal) {
            Regres_add_run(into(), static_cast<unsigned>(x), static_cast<unsigned>(y), sx, sy,
                           static_cast<unsigned>(diagonal));
        } else if (diagonal == 1) {
            acc.add(static_cast<std::uint64_t>(x), static_cast<std::uint64_t>(y));
        } else if (diagonal > 0) {
            for (int i = 0; i < diagonal; ++i)
                acc.add(static_cast<std::uint64_t>(x + sx * i), static_cast<std::uint64_t>(y + sy * i));
        }
        x += sx * diagonal;
        y += sy * diagonal;
        const int straight = ax - ay;  // points along x if positive, along y if negative
        if (straight == 0) continue;
        const int m = straight > 0 ? straight : -straight;
        if (m > static_cast<int>(kFlushAt)) {
            Regres_add_run(into(), static_cast<unsigned>(x), static_cast<unsigned>(y), straight > 0 ? sx : 0,
                           straight > 0 ? 0 : sy, static_cast<unsigned>(m));
            continue;
        }
        if (m == 1) {
            acc.add(static_cast<std::uint64_t>(x), static_cast<std::uint64_t>(y));
        } else if (straight > 0) {
            // A run walking down holds the same points as one walking up
            // from its far end.
            acc.add_row(static_cast<std::uint64_t>(sx > 0 ? x : x - (m - 1)), static_cast<std::uint64_t>(y),
                        static_cast<std::uint64_t>(m));
        } else {
            acc.add_column(static_cast<std::uint64_t>(x), static_cast<std::uint64_t>(sy > 0 ? y : y - (m - 1)),
                           static_cast<std::uint64_t>(m));
        }
    }
    acc.add(xs[b], ys[b]);
    if (cleared)
        acc.flush(r);
    else
        acc.assign(r);
}

}  // namespace

void Regres_add_path(VrRegres* r, const std::uint16_t* xs, const std::uint16_t* ys, int a, int b) {
    AddPath<false>(r, xs, ys, a, b);
}

void Regres_set_path(VrRegres* r, const std::uint16_t* xs, const std::uint16_t* ys, int a, int b) {
    AddPath<true>(r, xs, ys, a, b);
}

void Regres_set_weighted_point(unsigned x, unsigned y, unsigned w, VrRegres* r) {
    const u128 X = x & 0xFFFFu;
    const u128 Y = y & 0xFFFFu;
    const u128 W = w & 0xFFFFu;
    r->n = static_cast<std::int32_t>(W);
    r->sx = static_cast<std::int32_t>(W * X);
    r->sy = static_cast<std::int32_t>(W * Y);
    r->sxx = W * X * X;
    r->syy = W * Y * Y;
    r->sxy = W * X * Y;
    r->sxxx = W * X * X * X;
    r->syyy = W * Y * Y * Y;
    r->sxxy = W * X * X * Y;
    r->sxyy = W * X * Y * Y;
    r->sxxxx = W * X * X * X * X;
    r->syyyy = W * Y * Y * Y * Y;
    r->sxxyy = W * X * X * Y * Y;
}

void Regres_add(const VrRegres* a, const VrRegres* b, VrRegres* dst) { Combine(*a, *b, dst, true); }

void Regres_subtract(const VrRegres* a, const VrRegres* b, VrRegres* dst) { Combine(*a, *b, dst, false); }

void Regres_centroid(const VrRegres* r, int flags, std::int32_t* cx, std::int32_t* cy) {
    const std::int64_t cnt = r->n;
    if (flags & VR_FIT_EXTENDED) {
        *cx = static_cast<std::int32_t>(FloorDiv(2 * 1024 * static_cast<std::int64_t>(r->sx) + cnt, 2 * cnt));
        *cy = static_cast<std::int32_t>(FloorDiv(2 * 1024 * static_cast<std::int64_t>(r->sy) + cnt, 2 * cnt));
    } else {
        *cx = static_cast<std::int32_t>((r->sx + cnt / 2) / cnt);
        *cy = static_cast<std::int32_t>((r->sy + cnt / 2) / cnt);
    }
}

std::int16_t Regres_fit_line(const VrRegres* r, int flags, VrLineFit* out) {
    if (r->n > 65535) return VR_NO_FIT;
    const Scatter s = ScatterOf(*r);
    const double e = ToDouble(s.e);
    const double d = ToDouble(s.h - s.l);
    const double m = std::sqrt(4 * e * e + d * d);
    // Normal of the line: eigenvector of the smaller eigenvalue, in the form
    // that does not cancel.
    double P, Q;
    if (d >= 0) {
        P = 2 * e;
        Q = -d - m;
    } else {
        P = m - d;
        Q = -2 * e;
    }
    // A count of 0 or less only comes from subtracting more than was added.
    if ((P == 0 && Q == 0) || r->n <= 0) {
        *out = VrLineFit{};
        return VR_NO_FIT;
    }
    std::int64_t Pn, Qn;
    if (std::fabs(P) >= std::fabs(Q)) {
        Pn = P > 0 ? 32767 : -32767;
        Qn = RoundHalfAway(Q * 32767 / std::fabs(P));
    } else {
        Qn = Q > 0 ? 32767 : -32767;
        Pn = RoundHalfAway(P * 32767 / std::fabs(Q));
    }
    const std::int64_t F = IsqrtRound(static_cast<std::uint32_t>(Pn * Pn + Qn * Qn));
    const std::int64_t G = F / 2;
    auto roundedDiv = [&](std::int64_t v) { return (v + (v < 0 ? -G : G)) / F; };
    out->dx = static_cast<std::int16_t>(-roundedDiv(Qn * 32767));
    out->dy = static_cast<std::int16_t>(roundedDiv(Pn * 32767));

    Regres_centroid(r, flags, &out->cx, &out->cy);
    if (!(flags & VR_FIT_ERROR)) return 0;
    const double n = r->n;
    return ErrorCode(std::max(0.0, ToDouble(s.h + s.l) - m) / (2 * n * n));
}

std::int16_t Regres_fit_arc(const VrRegres* r, int flags, VrArcFit* out) {
    if (r->n > 65535) return VR_NO_FIT;
    const Scatter s = ScatterOf(*r);
    const double M = 2 * Determinant(s.e, s.h, s.l);
    if (M == 0 || r->n <= 0) {
        *out = VrArcFit{};
        return VR_NO_FIT;
    }
    const u128 n = static_cast<u128>(static_cast<i128>(r->n));
    const u128 sx = static_cast<u128>(static_cast<i128>(r->sx));
    const u128 sy = static_cast<u128>(static_cast<i128>(r->sy));
    const u128 o = r->sxxy + r->syyy;
    const u128 t = r->sxxx + r->sxyy;
    const u128 s2 = r->sxx + r->syy;
    const double R = ToDouble(Signed(n * o - sy * s2));
    const double U = ToDouble(Signed(n * t - sx * s2));
    const double e = ToDouble(s.e);
    const double g = ToDouble(s.h);
    const double l = ToDouble(s.l);
    const double a = (e * R - l * U) / M;
    const double b = (e * U - g * R) / M;

    const double cnt = r->n;
    const double C = ToDouble(Signed(s2)) - 2 * (a * r->sx + b * r->sy);
    const double A = C / cnt;
    const double r2 = std::fabs(a * a + b * b + A);
    if (cnt * cnt / r2 < 0.001904) return VR_NO_FIT;  // flatter than the points can tell
    if (!(r2 <= kMaxRadiusSq)) {  // also a radius lost to overflow (NaN)
        *out = VrArcFit{};
        return VR_NO_FIT;
    }
    if (flags & VR_FIT_EXTENDED) {
        out->cx = RoundToInt32(a * 1024);
        out->cy = RoundToInt32(b * 1024);
        out->r = RoundToInt32(std::sqrt(r2) * 1024);
    } else {
        out->cx = RoundToInt32(a);
        out->cy = RoundToInt32(b);
        out->r = static_cast<std::int32_t>(IsqrtRound(FloorToU32Saturated(r2 + 0.5)));
    }
    if (!(flags & VR_FIT_ERROR)) return 0;
    const double fourth = ToDouble(Signed(r->sxxxx + r->syyyy + 2 * r->sxxyy));
    const double sxx = ToDouble(Signed(r->sxx));
    const double syy = ToDouble(Signed(r->syy));
    const double sxy = ToDouble(Signed(r->sxy));
    const double dt = ToDouble(Signed(t));
    const double d_o = ToDouble(Signed(o));
    double E = fourth + 4 * (a * (sxx * a + sxy * b - dt) + b * (syy * b + sxy * a - d_o)) - A * C;
    if (E < 0) E = 0;
    return ErrorCode(E / (4 * cnt * r2));
}

std::uint32_t Isqrt_round(std::uint32_t a) { return IsqrtRound(a); }

}  // namespace tw::vr
