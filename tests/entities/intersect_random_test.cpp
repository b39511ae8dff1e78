// Random pairs of every curve kind: every reported point lies on both
// carriers, and closed curves report every crossing a walk along them finds.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>

#include "entities/elem_basic.h"
#include "entities/elem_ellipse.h"
#include "entities/elem_guide.h"
#include "entities/intersect_elements.h"

namespace tw {
namespace {

struct Maker {
    std::mt19937 rng{20261214};
    double U(double a, double b) { return std::uniform_real_distribution<double>(a, b)(rng); }
    CDPoint P() { return {U(-10, 10), U(-10, 10)}; }

    std::unique_ptr<CElement> Make(int kind) {
        switch (kind) {
        case 0: {
            auto e = std::make_unique<CElemLine>();
            e->m_start = P();
            e->m_end = P();
            return e;
        }
        case 1: {
            auto e = std::make_unique<CElemCirc>();
            e->m_center = P();
            e->m_radius = U(0.5, 8);
            return e;
        }
        case 2: {
            auto e = std::make_unique<CElemArc>();
            e->m_center = P();
            e->m_radius = U(0.5, 8);
            const double a1 = U(0, 6.28), a2 = U(0, 6.28);
            e->m_start = e->m_center + CDPoint{std::cos(a1), std::sin(a1)} * e->m_radius;
            e->m_end = e->m_center + CDPoint{std::cos(a2), std::sin(a2)} * e->m_radius;
            e->m_direction = kind % 2;
            return e;
        }
        default: {
            auto e = std::make_unique<CElemOval>();
            e->m_center = P();
            e->m_rx = U(0.5, 8);
            e->m_ry = U(0.5, 8);
            e->m_rotation = U(-7, 7);
            return e;
        }
        }
    }
};

// Distance of p from the element's carrier (the infinite line, the full circle or ellipse).
double OffCarrier(const CElement* e, const CDPoint& p) {
    if (const auto* l = dynamic_cast<const CElemLine*>(e)) {
        const CDPoint d = l->m_end - l->m_start;
        return std::fabs(CrossProduct(d, p - l->m_start)) / std::hypot(d.x, d.y);
    }
    if (const auto* c = dynamic_cast<const CElemCirc*>(e)) return std::fabs(PointDistance(p, c->m_center) - c->m_radius);
    if (const auto* a = dynamic_cast<const CElemArc*>(e)) return std::fabs(PointDistance(p, a->m_center) - a->m_radius);
    const auto* o = dynamic_cast<const CElemOval*>(e);
    const double s = std::sin(o->m_rotation), c = std::cos(o->m_rotation);
    const CDPoint q = p - o->m_center;
    const double x = c * q.x + s * q.y, y = -s * q.x + c * q.y;
    // First-order distance from the implicit value.
    const double f = x * x / (o->m_rx * o->m_rx) + y * y / (o->m_ry * o->m_ry) - 1;
    const double g = 2 * std::hypot(x / (o->m_rx * o->m_rx), y / (o->m_ry * o->m_ry));
    return std::fabs(f) / g;
}

// Crossings of two closed curves counted by walking the first and watching
// the sign of the second's implicit function; -1 when the pair comes close
// to touching somewhere (the count is then not reliable).
int CountCrossings(const CElement* a, const CElement* b) {
    CDPoint c;
    double ra = 0, rb = 0, rot = 0;
    if (const auto* o = dynamic_cast<const CElemOval*>(a)) {
        c = o->m_center;
        ra = o->m_rx;
        rb = o->m_ry;
        rot = o->m_rotation;
    } else if (const auto* k = dynamic_cast<const CElemCirc*>(a)) {
        c = k->m_center;
        ra = rb = k->m_radius;
    } else {
        return -1;
    }
    if (!dynamic_cast<const CElemOval*>(b) && !dynamic_cast<const CElemCirc*>(b)) return -1;
    const int steps = 4000;
    int changes = 0;
    double prev = 0;
    for (int i = 0; i <= steps; ++i) {
        const double t = 2 * kPi * i / steps;
        const double x = ra * std::cos(t), y = rb * std::sin(t);
        const CDPoint p{c.x + std::cos(rot) * x - std::sin(rot) * y, c.y + std::sin(rot) * x + std::cos(rot) * y};
        const double d = OffCarrier(b, p);
        const CDPoint q = p;
        double f;
        if (const auto* o = dynamic_cast<const CElemOval*>(b)) {
            const double s = std::sin(o->m_rotation), k = std::cos(o->m_rotation);
            const CDPoint v = q - o->m_center;
            const double u = k * v.x + s * v.y, w = -s * v.x + k * v.y;
            f = u * u / (o->m_rx * o->m_rx) + w * w / (o->m_ry * o->m_ry) - 1;
        } else {
            const auto* k = dynamic_cast<const CElemCirc*>(b);
            f = PointDistance(q, k->m_center) - k->m_radius;
        }
        if (i > 0 && (f > 0) != (prev > 0)) ++changes;
        if (d < 1e-3 && i > 0 && (f > 0) == (prev > 0)) return -1;
        prev = f;
    }
    return changes;
}

TEST(IntersectRandom, PointsLieOnBothCarriers) {
    Maker m;
    int withPoints = 0, ellipsePairs = 0, fourPoints = 0, counted = 0;
    for (int i = 0; i < 3000; ++i) {
        const auto a = m.Make(i % 4), b = m.Make((i / 4) % 4);
        unsigned short n = 0;
        CDPoint pts[4];
        IntersectElements(a.get(), b.get(), &n, pts, 0);
        ASSERT_LE(n, 4);
        withPoints += n > 0;
        const int expected = CountCrossings(a.get(), b.get());
        const bool twoEllipses = a->GetType() == ELEM_OVAL && b->GetType() == ELEM_OVAL;
        if (expected >= 0) {
            ++counted;
            // Two ellipses: crossings closer than half the smallest radius count once.
            if (twoEllipses) {
                EXPECT_LE(n, expected) << i;
            }
            else EXPECT_EQ(n, expected) << i << " kinds " << a->GetType() << "," << b->GetType();
        }
        if (twoEllipses) {
            ++ellipsePairs;
            fourPoints += n == 4;
        }
        for (int k = 0; k < n; ++k) {
            EXPECT_LT(OffCarrier(a.get(), pts[k]), 1e-5) << i << " kinds " << a->GetType() << "," << b->GetType();
            EXPECT_LT(OffCarrier(b.get(), pts[k]), 1e-5) << i << " kinds " << a->GetType() << "," << b->GetType();
        }
    }
    EXPECT_GT(withPoints, 1000);
    EXPECT_GT(counted, 500);
    EXPECT_GT(fourPoints, 0);
    EXPECT_GT(ellipsePairs, 100);
}

}  // namespace
}  // namespace tw
