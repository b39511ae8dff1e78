/*
 * Checks the integer sums from which lines and circles are fitted to pixels. Accumulate clears a
 * VrRegres and adds points to it, and the fit functions then work from those sums alone, without
 * the points. The fit tests compare hand-worked results, while the sum tests compare against
 * Recompute in 128-bit arithmetic or against a plain walk that adds one pixel at a time. Sums must
 * match exactly, because they are later added and subtracted and an error would stay in them. The
 * random tests use constant seeds, so a failure can be repeated.
 */
#include "vectorizer/store/regression.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <set>
#include <utility>
#include <vector>

namespace tw::vr {
namespace {

using u128 = unsigned __int128;
using Points = std::vector<std::pair<unsigned, unsigned>>;

VrRegres Accumulate(const Points& pts) {
    VrRegres r;
    Regres_clear(&r);
    for (auto [x, y] : pts) Regres_add_point(&r, x, y);
    return r;
}

// Covers the count and all twelve sums. There is no tolerance, since integer sums that took the
// same points must be identical whatever way they were built.
bool SameBits(const VrRegres& a, const VrRegres& b) {
    // Compare field by field: the struct has padding.
    return a.n == b.n && a.sx == b.sx && a.sy == b.sy && a.sxx == b.sxx && a.syy == b.syy && a.sxy == b.sxy &&
           a.sxxx == b.sxxx && a.syyy == b.syyy && a.sxxy == b.sxxy && a.sxyy == b.sxyy && a.sxxxx == b.sxxxx &&
           a.syyyy == b.syyyy && a.sxxyy == b.sxxyy;
}

// The direction is a unit vector scaled to 32767, so a diagonal gives 32767 / sqrt(2) = 23169.8,
// rounded to 23170. The points of each case lie exactly on a line, hence the error of 0. In the
// falling case dx stays positive and dy carries the sign.
TEST(Regression, LineFitTable) {
    struct Case {
        Points pts;
        std::int16_t dx, dy;
        std::int32_t cx, cy;
    } cases[] = {
        {{{0, 0}, {1, 0}, {2, 0}}, 32767, 0, 1, 0},
        {{{0, 0}, {0, 1}, {0, 2}}, 0, 32767, 0, 1},
        {{{0, 0}, {1, 1}, {2, 2}}, 23170, 23170, 1, 1},
        {{{10, 20}, {20, 10}}, 23170, -23170, 15, 15},
    };
    for (const Case& c : cases) {
        const VrRegres r = Accumulate(c.pts);
        VrLineFit f{};
        EXPECT_EQ(Regres_fit_line(&r, VR_FIT_ERROR, &f), 0);
        EXPECT_EQ(f.dx, c.dx);
        EXPECT_EQ(f.dy, c.dy);
        EXPECT_EQ(f.cx, c.cx);
        EXPECT_EQ(f.cy, c.cy);
    }
}

TEST(Regression, LineFitCentroidScales) {
    // Mean x = 1/3: pixels round to 0, the extended scale to 341.
    const VrRegres r = Accumulate({{0, 0}, {0, 3}, {1, 6}});
    VrLineFit f{};
    Regres_fit_line(&r, 0, &f);
    EXPECT_EQ(f.cx, 0);
    EXPECT_EQ(f.cy, 3);
    Regres_fit_line(&r, VR_FIT_EXTENDED, &f);
    EXPECT_EQ(f.cx, 341);
    EXPECT_EQ(f.cy, 3072);
    // Halves round upward: mean 0.5 is 512 exactly, mean 1.5 pixels gives 2.
    const VrRegres h = Accumulate({{1, 0}, {2, 0}});
    Regres_fit_line(&h, VR_FIT_EXTENDED, &f);
    EXPECT_EQ(f.cx, 1536);
    Regres_fit_line(&h, 0, &f);
    EXPECT_EQ(f.cx, 2);
}

TEST(Regression, DegenerateFits) {
    // The sevens are values no fit here would produce, so the checks can tell an output set to
    // zero from one left alone.
    const VrLineFit lineSentinel{7, 7, 7, 7};
    const VrArcFit arcSentinel{7, 7, 7};
    // One point, and several equal points: no line, output zeroed.
    for (const Points& pts : {Points{{5, 9}}, Points{{5, 9}, {5, 9}, {5, 9}}}) {
        const VrRegres r = Accumulate(pts);
        VrLineFit f = lineSentinel;
        EXPECT_EQ(Regres_fit_line(&r, VR_FIT_ERROR, &f), VR_NO_FIT);
        EXPECT_EQ(f.cx, 0);
        EXPECT_EQ(f.cy, 0);
        EXPECT_EQ(f.dx, 0);
        EXPECT_EQ(f.dy, 0);
    }
    // Collinear points: no circle, output zeroed.
    const VrRegres line = Accumulate({{0, 0}, {1, 1}, {2, 2}});
    VrArcFit a = arcSentinel;
    EXPECT_EQ(Regres_fit_arc(&line, VR_FIT_ERROR, &a), VR_NO_FIT);
    EXPECT_EQ(a.cx, 0);
    EXPECT_EQ(a.cy, 0);
    EXPECT_EQ(a.r, 0);
    // Too many points: refused at once, output untouched.
    VrRegres big = line;
    // Only the count is changed. The sums still describe three collinear points, which a line fits
    // perfectly, so the refusal can come from nothing but n.
    big.n = 65536;
    VrLineFit f = lineSentinel;
    a = arcSentinel;
    EXPECT_EQ(Regres_fit_line(&big, VR_FIT_ERROR, &f), VR_NO_FIT);
    EXPECT_EQ(Regres_fit_arc(&big, VR_FIT_ERROR, &a), VR_NO_FIT);
    EXPECT_EQ(f.cx, 7);
    EXPECT_EQ(f.dx, 7);
    EXPECT_EQ(a.cx, 7);
    EXPECT_EQ(a.r, 7);
    // A count brought to zero by subtraction with sums left over must not divide by it.
    VrRegres odd = line;
    odd.n = 0;
    EXPECT_EQ(Regres_fit_line(&odd, VR_FIT_ERROR, &f), VR_NO_FIT);
    EXPECT_EQ(Regres_fit_arc(&odd, VR_FIT_ERROR, &a), VR_NO_FIT);
}

// A half chord of 100 and a height of 1 give a radius of (100 * 100 + 1) / 2 = 5000.5, while three
// points allow about 22.9 x 3 = 69. Unlike the collinear case, which zeroes its output, this
// refusal leaves the sevens in place.
TEST(Regression, ArcTooFlatForItsPointsIsRefusedUntouched) {
    // Three points on a circle of radius ~ 5000: radius far beyond 22.9 x 3.
    const VrRegres r = Accumulate({{0, 0}, {100, 1}, {200, 0}});
    VrArcFit a{7, 7, 7};
    EXPECT_EQ(Regres_fit_arc(&r, 0, &a), VR_NO_FIT);
    EXPECT_EQ(a.r, 7);
}

// Each point is exactly 10 away from (10, 10), so the error is 0. The extended scale multiplies
// centre and radius by 1024.
TEST(Regression, CircleThroughThreePixels) {
    const VrRegres r = Accumulate({{10, 0}, {0, 10}, {20, 10}});
    VrArcFit a{};
    EXPECT_EQ(Regres_fit_arc(&r, VR_FIT_ERROR, &a), 0);
    EXPECT_EQ(a.cx, 10);
    EXPECT_EQ(a.cy, 10);
    EXPECT_EQ(a.r, 10);
    EXPECT_EQ(Regres_fit_arc(&r, VR_FIT_EXTENDED, &a), 0);
    EXPECT_EQ(a.cx, 10240);
    EXPECT_EQ(a.r, 10240);
}

// Pixels of a quarter circle by the midpoint algorithm (both octants).
Points QuarterCircle(int cx, int cy, int radius) {
    // The two octants meet where x equals y and then yield the same pixel twice. The set keeps one
    // of them, so no pixel weighs double in the fit.
    std::set<std::pair<unsigned, unsigned>> px;
    // err tells whether the midpoint between the next two candidate pixels lies inside the circle.
    // For radius 50 it starts at -49; the first step raises y to 1 and adds 3, giving -46, so x
    // stays at 50.
    int x = radius, y = 0, err = 1 - radius;
    while (x >= y) {
        px.insert({unsigned(cx + x), unsigned(cy + y)});
        px.insert({unsigned(cx + y), unsigned(cy + x)});
        ++y;
        if (err < 0) {
            err += 2 * y + 1;
        } else {
            --x;
            err += 2 * (y - x) + 1;
        }
    }
    return {px.begin(), px.end()};
}

TEST(Regression, DigitisedQuarterCircle) {
    const VrRegres r = Accumulate(QuarterCircle(100, 100, 50));
    VrArcFit a{};
    const std::int16_t arcError = Regres_fit_arc(&r, VR_FIT_ERROR, &a);
    // Rounding to pixels moves the points by only a fraction of a pixel, so the arc code is small
    // and positive. The same pixels taken as a line must score far worse.
    EXPECT_GE(arcError, 40);
    EXPECT_LE(arcError, 80);
    VrLineFit l{};
    EXPECT_GT(Regres_fit_line(&r, VR_FIT_ERROR, &l), 1000);

    Regres_fit_arc(&r, VR_FIT_EXTENDED, &a);
    EXPECT_NEAR(a.cx / 1024.0, 100, 0.5);
    EXPECT_NEAR(a.cy / 1024.0, 100, 0.5);
    EXPECT_NEAR(a.r / 1024.0, 50, 0.5);
}

TEST(Regression, LargeErrorsAreNegativeWholePixels) {
    // Corners of an 800 x 400 rectangle: the fitted line runs along its
    // middle, every point 200 pixels away.
    Points pts;
    // Equal weight on the corners puts the centroid at (1400, 1200). The points spread 400 to each
    // side in x but 200 in y, so the best line is y = 1200. As large errors come back negative,
    // codes cannot be ranked by plain comparison: -200 is worse than any positive code.
    for (unsigned i = 0; i < 50; ++i) {
        pts.push_back({1000, 1000});
        pts.push_back({1000, 1400});
        pts.push_back({1800, 1000});
        pts.push_back({1800, 1400});
    }
    const VrRegres r = Accumulate(pts);
    VrLineFit l{};
    EXPECT_EQ(Regres_fit_line(&r, VR_FIT_ERROR, &l), -200);
    // Sums left by subtracting mismatched accumulators can describe an rms
    // of 2^20 pixels: the code stays at its most negative instead of
    // wrapping round 16 bits into a small (good-looking) value.
    VrRegres wild;
    Regres_clear(&wild);
    wild.n = 1;
    wild.sxx = wild.syy = static_cast<u128>(1) << 40;
    // With sxx equal to syy the spread has no preferred direction; a nonzero sxy supplies one, so
    // the fit gets as far as computing the error.
    wild.sxy = 1;
    EXPECT_EQ(Regres_fit_line(&wild, VR_FIT_ERROR, &l), -32767);
}

TEST(Regression, IsqrtRound) {
    const std::pair<std::uint32_t, std::uint32_t> table[] = {{0, 0}, {1, 1}, {2, 1},         {3, 2},
                                                               {6, 2}, {7, 3}, {4294967295u, 65536}};
    for (auto [in, want] : table) EXPECT_EQ(Isqrt_round(in), want) << in;
    for (std::uint64_t b = 1; b < 65536; ++b) {
        // (b + 1/2)^2 is b * b + b + 1/4, so b * b + b is the last integer that rounds down and
        // the next one rounds up. For b = 65535 both still fit in 32 bits.
        const u128 down = u128(b) * b + b;  // just below (b + 1/2)^2
        const u128 up = down + 1;
        ASSERT_EQ(Isqrt_round(static_cast<std::uint32_t>(down)), b) << (unsigned long long)b;
        ASSERT_EQ(Isqrt_round(static_cast<std::uint32_t>(up)), b + 1) << (unsigned long long)b;
    }
    // Against the integer Newton walk, around every square (where a floating
    // root could land one off) and at random.
    auto newton = [](std::uint32_t a) -> std::uint32_t {
        // Zero would start the walk at b = 0 and divide by it.
        if (a < 2) return a;
        // In 32 bits, A + 1 would wrap to 0 for the largest input.
        const std::uint64_t A = a;
        std::uint64_t b = (A + 1) / 2;
        // Starting at or above the root, the walk falls until it stops shrinking, which leaves the
        // floor of the root. For 7 it goes from 4 to 2 and stops; the last line then sees 7 >= 4 +
        // 2 + 1 and returns 3.
        for (std::uint64_t next; (next = (b + A / b) / 2) < b;) b = next;
        return static_cast<std::uint32_t>(A >= b * b + b + 1 ? b + 1 : b);
    };
    for (std::uint64_t b = 1; b <= 65536; ++b)
        for (std::int64_t d = -2; d <= 2; ++d) {
            const std::uint64_t a = b * b + d;
            // The guard drops both ends of the range: 1 - 2 wraps to a huge unsigned value, and
            // 65536 squared no longer fits in 32 bits.
            if (a <= 0xFFFFFFFFu) { ASSERT_EQ(Isqrt_round(std::uint32_t(a)), newton(std::uint32_t(a))) << a; }
        }
    std::mt19937 rng(28);
    for (int i = 0; i < 200000; ++i) {
        // The random shift spreads the inputs over all magnitudes; unshifted values would nearly
        // all be large.
        const std::uint32_t a = rng() >> (rng() % 32);
        ASSERT_EQ(Isqrt_round(a), newton(a)) << a;
    }
}

// Entry 0 is the count, 1 and 2 are the sums of x and y, and 3 to 12 the higher sums. The order is
// shared by m in Recompute and by the got arrays, so a change to one must be made in all.
struct Sums {
    u128 s[13] = {};
};

Sums Recompute(const Points& pts) {
    Sums t;
    for (auto [x, y] : pts) {
        // Widened before multiplying, because a cube of a 16-bit coordinate already overflows 32
        // bits.
        const u128 X = x, Y = y;
        const u128 m[13] = {1, X, Y, X * X, Y * Y, X * Y, X * X * X, Y * Y * Y, X * X * Y, X * Y * Y,
                            X * X * X * X, Y * Y * Y * Y, X * X * Y * Y};
        for (int i = 0; i < 13; ++i) t.s[i] += m[i];
    }
    return t;
}

void ExpectSums(const VrRegres& r, const Sums& t) {
    EXPECT_EQ(u128(r.n), t.s[0]);
    EXPECT_EQ(u128(r.sx), t.s[1]);
    EXPECT_EQ(u128(r.sy), t.s[2]);
    const u128 got[10] = {r.sxx, r.syy, r.sxy, r.sxxx, r.syyy, r.sxxy, r.sxyy, r.sxxxx, r.syyyy, r.sxxyy};
    for (int i = 0; i < 10; ++i) EXPECT_TRUE(got[i] == t.s[3 + i]) << "sum " << i;
}

TEST(Regression, AddSubtractAreExactInverses) {
    std::mt19937 rng(20261214);
    for (int round = 0; round < 6; ++round) {
        // Up to 65535 points together, coordinates below 32768, many near the
        // top so the high words of every sum carry.
        const unsigned na = 1 + rng() % 40000;
        // na is at most 40000, so the modulus is never zero, and na + nb is at most 65535.
        const unsigned nb = 1 + rng() % (65535 - na);
        std::uniform_int_distribution<unsigned> coord(round % 2 ? 30000 : 0, 32767);
        Points pa, pb;
        for (unsigned i = 0; i < na; ++i) pa.push_back({coord(rng), coord(rng)});
        for (unsigned i = 0; i < nb; ++i) pb.push_back({coord(rng), coord(rng)});
        const VrRegres a = Accumulate(pa);
        const VrRegres b = Accumulate(pb);
        ExpectSums(a, Recompute(pa));

        VrRegres sum;
        Regres_add(&a, &b, &sum);
        Points all = pa;
        all.insert(all.end(), pb.begin(), pb.end());
        ExpectSums(sum, Recompute(all));

        VrRegres back;
        Regres_subtract(&sum, &b, &back);
        EXPECT_TRUE(SameBits(back, a));

        // dst may be either operand.
        VrRegres x = a;
        Regres_add(&x, &b, &x);
        EXPECT_TRUE(SameBits(x, sum));
        VrRegres y = b;
        // Here dst is the second operand, so each field of it must be read before it is
        // overwritten.
        Regres_subtract(&sum, &y, &y);
        EXPECT_TRUE(SameBits(y, a));
    }
}

TEST(Regression, WideSumsKeepTheirWholeRange) {
    // Third and fourth powers past 2^64 and 2^80, and every sum below zero
    // after a subtraction: each reads back as the 128-bit wrapping sum.
    const Points corner(70000, {65535, 65535});
    const Points mixed = {{40000, 3}, {0, 65535}, {65535, 1}};
    const struct {
        const Points* pts;
        bool negated;
    } cases[] = {{&corner, false}, {&corner, true}, {&mixed, true}};
    for (const auto& c : cases) {
        VrRegres r = Accumulate(*c.pts);
        Sums t = Recompute(*c.pts);
        if (c.negated) {
            VrRegres zero;
            Regres_clear(&zero);
            Regres_subtract(&zero, &r, &r);
            // Unsigned negation wraps modulo 2^128, which is the value the sums must read back as
            // after being subtracted from zero.
            for (u128& v : t.s) v = 0 - v;
        }
        const u128 got[10] = {r.sxx, r.syy, r.sxy, r.sxxx, r.syyy, r.sxxy, r.sxyy, r.sxxxx, r.syyyy, r.sxxyy};
        for (int i = 0; i < 10; ++i) EXPECT_TRUE(got[i] == t.s[3 + i]) << "sum " << i << (c.negated ? " negated" : "");
    }
}

TEST(Regression, WeightedPointIsRepeatedPoint) {
    VrRegres w;
    // Weight and y are both at their 16-bit maximum, so the products are checked at the top of
    // their range. The reference adds a point of weight 1 the same number of times.
    Regres_set_weighted_point(65535, 40000, 65535, &w);
    VrRegres r;
    Regres_clear(&r);
    VrRegres one;
    Regres_set_weighted_point(65535, 40000, 1, &one);
    for (int i = 0; i < 65535; ++i) Regres_add(&r, &one, &r);
    EXPECT_TRUE(SameBits(w, r));
    // Coordinates are taken as 16-bit.
    VrRegres a, b;
    Regres_clear(&a);
    Regres_clear(&b);
    // 0x10005 keeps only its low 16 bits, which are 5.
    Regres_add_point(&a, 0x10005, 3);
    Regres_add_point(&b, 5, 3);
    EXPECT_TRUE(SameBits(a, b));
}

TEST(Regression, RunOfPointsIsItsPointsOneByOne) {
    std::mt19937 rng(20261215);
    struct Run {
        unsigned x, y;
        int dx, dy;
        unsigned count;
    };
    // The fixed runs aim at the edges: whole diagonals of 65536 points, a zero step that repeats
    // one point 70000 times, an empty run, and runs that leave the coordinate range. From x =
    // 65530, twelve steps to the right give 65530 to 65535 and then wrap to 0 to 5.
    std::vector<Run> runs = {
        {0, 0, 1, 1, 65536},     {65535, 65535, -1, -1, 65536}, {65535, 0, -1, 1, 1000}, {7, 9, 0, 0, 70000},
        {5, 5, -1, 0, 10},       {65530, 3, 1, 0, 12},          {0x10005, 3, 0, 1, 4},   {40000, 40000, 1, -1, 0},
        {12, 65535, 0, -1, 65536},
    };
    for (int i = 0; i < 300; ++i) {
        const int dx = static_cast<int>(rng() % 3) - 1, dy = static_cast<int>(rng() % 3) - 1;
        // About a quarter of the runs have 0, 1 or 2 points, where a closed formula for a run is
        // most easily off by one.
        const unsigned count = rng() % 4 == 0 ? rng() % 3 : rng() % 2000;
        const unsigned near_edge = rng() % 2;
        const unsigned x = near_edge ? 65535 - rng() % 50 : rng() % 65536;
        const unsigned y = near_edge ? rng() % 50 : rng() % 65536;
        runs.push_back({x, y, dx, dy, count});
    }
    VrRegres whole, one;
    Regres_clear(&whole);
    Regres_clear(&one);
    for (const Run& r : runs) {
        VrRegres fresh, fresh_one;
        Regres_clear(&fresh);
        Regres_clear(&fresh_one);
        Regres_add_run(&fresh, r.x, r.y, r.dx, r.dy, r.count);
        Regres_add_run(&whole, r.x, r.y, r.dx, r.dy, r.count);
        for (unsigned i = 0; i < r.count; ++i) {
            // A step of -1 becomes the largest unsigned value, and its product with i wraps to -i.
            // Regres_add_point then takes the low 16 bits, so the walk wraps at both ends of the
            // range.
            const unsigned px = r.x + static_cast<unsigned>(r.dx) * i, py = r.y + static_cast<unsigned>(r.dy) * i;
            Regres_add_point(&fresh_one, px, py);
            Regres_add_point(&one, px, py);
        }
        EXPECT_TRUE(SameBits(fresh, fresh_one)) << r.x << "," << r.y << " by " << r.dx << "," << r.dy << " x " << r.count;
    }
    // Added onto sums that already hold points, over and over.
    EXPECT_TRUE(SameBits(whole, one));
}

TEST(Regression, PathIsItsWalkPointByPoint) {
    std::mt19937 rng(20261216);
    for (int round = 0; round < 200; ++round) {
        // Corners a few pixels apart (a skeleton's turns) or far apart (long
        // straight and diagonal runs), some at the coordinate limits.
        const int n = 2 + static_cast<int>(rng() % 60);
        std::vector<std::uint16_t> xs, ys;
        int x = static_cast<int>(rng() % 65536), y = static_cast<int>(rng() % 65536);
        for (int i = 0; i < n; ++i) {
            xs.push_back(static_cast<std::uint16_t>(x));
            ys.push_back(static_cast<std::uint16_t>(y));
            const int reach = rng() % 4 == 0 ? 3000 : 4;
            // The clamp can leave two successive corners equal. Such a segment has no steps and
            // adds no point of its own.
            x = std::clamp(x + static_cast<int>(rng() % (2 * reach + 1)) - reach, 0, 65535);
            y = std::clamp(y + static_cast<int>(rng() % (2 * reach + 1)) - reach, 0, 65535);
        }
        const int a = static_cast<int>(rng() % n);
        // n - a is at least 1, so the modulus is valid. b may equal a, and the path is then a
        // single point.
        const int b = a + static_cast<int>(rng() % (n - a));
        VrRegres path, walk;
        Regres_clear(&path);
        Regres_add_point(&path, 17, 23);  // onto sums that already hold a point
        walk = path;
        Regres_add_path(&path, xs.data(), ys.data(), a, b);
        for (int c = a; c < b; ++c) {
            int px = xs[c], py = ys[c];
            // Each step moves both coordinates toward the next corner, diagonally until one
            // matches and straight after that: (0, 0) to (3, 1) visits (0, 0), (1, 1) and (2, 1).
            // The target corner is left out so that shared corners count once; the last corner is
            // added after the loop.
            while (px != xs[c + 1] || py != ys[c + 1]) {
                Regres_add_point(&walk, static_cast<unsigned>(px), static_cast<unsigned>(py));
                px += (xs[c + 1] > px) - (xs[c + 1] < px);
                py += (ys[c + 1] > py) - (ys[c + 1] < py);
            }
        }
        Regres_add_point(&walk, xs[b], ys[b]);
        EXPECT_TRUE(SameBits(path, walk)) << "round " << round;

        // Setting the sums over stale ones is clearing them and adding the path.
        VrRegres set, added;
        // Filling the struct with garbage first shows up any sum that Regres_set_path fails to
        // write.
        std::memset(&set, 0xA5, sizeof set);
        Regres_set_path(&set, xs.data(), ys.data(), a, b);
        Regres_clear(&added);
        Regres_add_path(&added, xs.data(), ys.data(), a, b);
        EXPECT_TRUE(SameBits(set, added)) << "round " << round;
    }
}

// Every corner-to-corner step shape up to 40 pixels: straight, diagonal and
// mixed, in all eight directions, at both ends of the coordinate range.
TEST(Regression, PathStepTableIsItsWalkPointByPoint) {
    const std::pair<int, int> shapes[] = {{1, 0}, {0, 1}, {1, 1}, {2, 1}, {1, 2}, {3, 1}, {1, 3}};
    for (int len = 0; len <= 40; ++len) {
        for (auto [fx, fy] : shapes) {
            for (int sx : {1, -1}) {
                for (int sy : {1, -1}) {
                    // The longer side is always len and the other is cut toward zero, so opposite
                    // directions have equal length: shape 3:1 with len 7 gives 7 by 2.
                    const int ex = sx * len * fx / std::max(fx, fy), ey = sy * len * fy / std::max(fx, fy);
                    // x starts len away from one end of the range and y len away from the other. A
                    // step can therefore reach 0 or 65535 exactly but never pass it.
                    for (int base : {len, 65535 - len}) {
                        const std::uint16_t xs[] = {static_cast<std::uint16_t>(base),
                                                    static_cast<std::uint16_t>(base + ex)};
                        const std::uint16_t ys[] = {static_cast<std::uint16_t>(65535 - base),
                                                    static_cast<std::uint16_t>(65535 - base + ey)};
                        VrRegres path, walk;
                        Regres_clear(&path);
                        Regres_add_point(&path, 40000, 9);
                        walk = path;
                        Regres_add_path(&path, xs, ys, 0, 1);
                        int px = xs[0], py = ys[0];
                        // The point is added before the test for the end, so the end corner is
                        // included and a step of length 0 still gives one point.
                        for (;;) {
                            Regres_add_point(&walk, static_cast<unsigned>(px), static_cast<unsigned>(py));
                            if (px == xs[1] && py == ys[1]) break;
                            px += (xs[1] > px) - (xs[1] < px);
                            py += (ys[1] > py) - (ys[1] < py);
                        }
                        EXPECT_TRUE(SameBits(path, walk))
                            << "from " << xs[0] << "," << ys[0] << " by " << ex << "," << ey;
                    }
                }
            }
        }
    }
}

}  // namespace
}  // namespace tw::vr
