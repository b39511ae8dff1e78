// Small element makers and checks for the solver, contour and crossing tests.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>

#include "entities/elem_basic.h"
#include "entities/elem_ellipse.h"
#include "entities/elem_guide.h"
#include "entities/elem_text.h"
#include "entities/element.h"

namespace tw::shapes {

inline std::unique_ptr<CElemLine> Line(CDPoint a, CDPoint b) {
    auto e = std::make_unique<CElemLine>();
    e->m_start = a;
    e->m_end = b;
    return e;
}

inline std::unique_ptr<CElemCLine> Guide(CDPoint a, CDPoint b) {
    auto e = std::make_unique<CElemCLine>();
    e->m_p1 = a;
    e->m_p2 = b;
    return e;
}

inline std::unique_ptr<CElemCirc> Circle(CDPoint c, double r) {
    auto e = std::make_unique<CElemCirc>();
    e->m_center = c;
    e->m_radius = r;
    return e;
}

// Direction 1: from start to end through increasing angles (from +x towards +y).
inline std::unique_ptr<CElemArc> Arc(CDPoint c, double r, double a1, double a2, int direction = 1) {
    auto e = std::make_unique<CElemArc>();
    e->m_center = c;
    e->m_radius = r;
    e->m_start = c + CDPoint{std::cos(a1), std::sin(a1)} * r;
    e->m_end = c + CDPoint{std::cos(a2), std::sin(a2)} * r;
    e->m_direction = direction;
    return e;
}

// An arc with exactly the given end points.
inline std::unique_ptr<CElemArc> ArcThrough(CDPoint c, double r, CDPoint start, CDPoint end, int direction) {
    auto e = std::make_unique<CElemArc>();
    e->m_center = c;
    e->m_radius = r;
    e->m_start = start;
    e->m_end = end;
    e->m_direction = direction;
    return e;
}

inline std::unique_ptr<CElemOval> Oval(CDPoint c, double a, double b, double rot) {
    auto e = std::make_unique<CElemOval>();
    e->m_center = c;
    e->m_rx = a;
    e->m_ry = b;
    e->m_rotation = rot;
    return e;
}

inline CDPoint OnEllipse(CDPoint c, double a, double b, double rot, double t) {
    const double s = std::sin(rot), k = std::cos(rot);
    const double x = a * std::cos(t), y = b * std::sin(t);
    return {c.x + k * x - s * y, c.y + s * x + k * y};
}

inline std::unique_ptr<CElemEArc> EArc(CDPoint c, double a, double b, double rot, double t1, double t2,
                                       int direction = 1) {
    auto e = std::make_unique<CElemEArc>();
    e->m_center = c;
    e->m_rx = a;
    e->m_ry = b;
    e->m_rotation = rot;
    e->m_direction = direction;
    e->m_start = OnEllipse(c, a, b, rot, t1);
    e->m_end = OnEllipse(c, a, b, rot, t2);
    return e;
}

inline void ExpectNear(const CDPoint& p, const CDPoint& q, double tol) {
    EXPECT_NEAR(p.x, q.x, tol);
    EXPECT_NEAR(p.y, q.y, tol);
}

// An element that answers a curve's type code without being of that class
// (a caller's own element): its data must never be read as the kind's.
class Impostor : public CElement {
public:
    explicit Impostor(std::int32_t type) : m_type(type) {}
    std::int32_t GetType() const override { return m_type; }
    int GetBounds(CDRect& box) const override {
        box = CDRect(-100, -100, 100, 100);
        return 1;
    }
    int Draw(CDrawContext*) override { return 0; }

private:
    std::int32_t m_type;
};

}  // namespace tw::shapes
