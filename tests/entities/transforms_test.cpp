// Every transform slot on every kind: the defining points must move as the
// transform moves points, and GetBounds afterwards must be the box of the
// transformed shape (sampled densely from the original).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "entities/element_geometry.h"
#include "fixtures.h"

namespace tw {
namespace {

using Points = std::vector<CDPoint>;

// t is the parameter along the untilted ellipse, not the direction seen from the centre: t = 0 and
// t = pi give the ends of the rx axis, pi/2 and 3 pi/2 those of the ry axis. RotateVectorSinCos
// takes the sine before the cosine.
CDPoint OvalPoint(const CDPoint& c, double rx, double ry, double phi, double t) {
    return c + RotateVectorSinCos(rx * std::cos(t), ry * std::sin(t), std::sin(phi), std::cos(phi));
}

// Points that fix the element: ends, centres, vertices, corners, axis ends.
Points DefiningPoints(const CElement& e) {
    switch (e.GetType()) {
    case ELEM_LINE: {
        auto& l = static_cast<const CElemLine&>(e);
        return {l.m_start, l.m_end};
    }
    case ELEM_ARC: {
        auto& a = static_cast<const CElemArc&>(e);
        return {a.m_center, a.m_start, a.m_end};
    }
    case ELEM_CIRCLE: return {static_cast<const CElemCirc&>(e).m_center};
    case ELEM_ARROW: {
        auto& a = static_cast<const CElemArrow&>(e);
        return {a.m_pts[0], a.m_pts[1], a.m_pts[2]};
    }
    case ELEM_TEXT: {
        Points c(4);
        static_cast<const CElemText&>(e).GetCorners(c.data());
        return c;
    }
    case ELEM_POLY: return static_cast<const CElemPoly&>(e).m_pts;
    case ELEM_OVAL: {
        auto& o = static_cast<const CElemOval&>(e);
        Points p{o.m_center};
        // The four axis ends pin down radii and rotation together. A mirror may deliver them in
        // another order, or the rotation may differ by half a turn, so they are only compared as a
        // set.
        for (double t : {0.0, kPi / 2, kPi, 3 * kPi / 2}) p.push_back(OvalPoint(o.m_center, o.m_rx, o.m_ry, o.m_rotation, t));
        return p;
    }
    case ELEM_EARC: {
        auto& a = static_cast<const CElemEArc&>(e);
        Points p{a.m_center, a.m_start, a.m_end};
        for (double t : {0.0, kPi / 2, kPi, 3 * kPi / 2}) p.push_back(OvalPoint(a.m_center, a.m_rx, a.m_ry, a.m_rotation, t));
        return p;
    }
    case ELEM_FILL: {
        Points p;
        for (const auto& loop : static_cast<const CElemFill&>(e).m_loops) p.insert(p.end(), loop->m_pts.begin(), loop->m_pts.end());
        return p;
    }
    case ELEM_CLINE: {
        auto& g = static_cast<const CElemCLine&>(e);
        return {g.m_p1, g.m_p2};
    }
    default: return {};
    }
}

// Points densely along the drawn shape.
Points Shape(const CElement& e) {
    // A sample misses an extreme by at most half a step, pi / 20000 in angle, which shortens the
    // box by about 1.2e-8 of the radius. That stays far below the 1e-5 tolerance of the bounds
    // check; a much smaller n would not.
    const int n = 20000;
    Points p;
    switch (e.GetType()) {
    case ELEM_CIRCLE: {
        auto& c = static_cast<const CElemCirc&>(e);
        for (int i = 0; i < n; ++i) p.push_back(OvalPoint(c.m_center, c.m_radius, c.m_radius, 0, 2 * kPi * i / n));
        return p;
    }
    case ELEM_ARC: {
        // Counter-clockwise on the screen from start to end.
        auto& a = static_cast<const CElemArc&>(e);
        // y grows downwards, so it is negated to get angles that increase counter-clockwise on the
        // screen; the sampled points negate it back.
        double a1 = std::atan2(-(a.m_start.y - a.m_center.y), a.m_start.x - a.m_center.x);
        // The end angle is raised by full turns until it is not below the start. A start at pi/2
        // and an end at 0 become pi/2 to 2 pi, a sweep of three quarters.
        double a2 = std::atan2(-(a.m_end.y - a.m_center.y), a.m_end.x - a.m_center.x);
        while (a2 < a1) a2 += 2 * kPi;
        // Unlike the closed curves, an open arc includes i == n, because its end point can itself
        // be an extreme of the box.
        for (int i = 0; i <= n; ++i) {
            double t = a1 + (a2 - a1) * i / n;
            p.push_back(a.m_center + CDPoint{a.m_radius * std::cos(t), -a.m_radius * std::sin(t)});
        }
        return p;
    }
    case ELEM_OVAL: {
        auto& o = static_cast<const CElemOval&>(e);
        for (int i = 0; i < n; ++i) p.push_back(OvalPoint(o.m_center, o.m_rx, o.m_ry, o.m_rotation, 2 * kPi * i / n));
        return p;
    }
    case ELEM_EARC: {
        auto& a = static_cast<const CElemEArc&>(e);
        double e0, f0;
        a.GetSweep(e0, f0);
        for (int i = 0; i <= n; ++i) p.push_back(a.PointAt(e0 + (f0 - e0) * i / n));
        return p;
    }
    // For the remaining kinds the box of the defining points serves as the box of the shape.
    default: return DefiningPoints(e);
    }
}

// Pairs an element operation with the same operation written independently for a single point.
// mirrors marks the reflections, which a guideline has to ignore.
struct Transform {
    std::string name;
    std::function<void(CElement&)> apply;
    std::function<CDPoint(const CDPoint&)> map;
    bool mirrors;
};

std::vector<Transform> Transforms() {
    const CDPoint base{10, 5};
    const double c = std::cos(0.5), s = std::sin(0.5);
    const double theta = 0.3, a = std::sin(theta), b = std::cos(theta);
    const int w = 200, h = 100;
    // w and h differ from 2 * x0 = 80 and 2 * y0 = 60, so a mirror kind that used the wrong pair
    // of arguments would put its points elsewhere.
    const double x0 = 40, y0 = 30;
    // The lambdas capture by value because they outlive the locals of this function.
    return {
        {"Move", [](CElement& e) { e.Move(3, -2); }, [](const CDPoint& p) { return p + CDPoint{3, -2}; }, false},
        {"Scale", [=](CElement& e) { e.Scale(base, 2.5); }, [=](const CDPoint& p) { return base + (p - base) * 2.5; }, false},
        {"Rotate", [=](CElement& e) { e.Rotate(base, c, s); },
         [=](const CDPoint& p) {
             // With y downwards, a positive angle turns counter-clockwise on the screen: base +
             // (1, 0) goes to base + (c, -s).
             CDPoint d = p - base;
             return CDPoint{base.x + d.x * c + d.y * s, base.y - d.x * s + d.y * c};
         },
         false},
        {"Mirror0", [=](CElement& e) { e.Mirror(0, w, h, x0, y0); }, [=](const CDPoint& p) { return CDPoint{w - p.x, p.y}; }, true},
        {"Mirror1", [=](CElement& e) { e.Mirror(1, w, h, x0, y0); }, [=](const CDPoint& p) { return CDPoint{p.x, h - p.y}; }, true},
        {"Mirror2", [=](CElement& e) { e.Mirror(2, w, h, x0, y0); }, [=](const CDPoint& p) { return CDPoint{2 * x0 - p.x, p.y}; }, true},
        {"Mirror3", [=](CElement& e) { e.Mirror(3, w, h, x0, y0); }, [=](const CDPoint& p) { return CDPoint{p.x, 2 * y0 - p.y}; }, true},
        {"MirrorOther", [=](CElement& e) { e.Mirror(4, w, h, x0, y0); }, [](const CDPoint& p) { return p; }, false},
        {"FlipY", [=](CElement& e) { e.FlipY(y0); }, [=](const CDPoint& p) { return CDPoint{p.x, 2 * y0 - p.y}; }, true},
        {"MirrorLine", [=](CElement& e) { e.MirrorLine(base, a, b); },
         [=](const CDPoint& p) {
             // u is the unit direction of the mirror line. Twice the projection on u minus d keeps
             // the part along the line and negates the part across it: for u = (1, 0), d = (3, 4)
             // becomes (3, -4).
             const CDPoint u{b, a};
             CDPoint d = p - base;
             CDPoint along = u * DotProduct(d, u);
             return base + along * 2 - d;
         },
         true},
    };
}

// Gives a clone of the first element of the kind, since the list dies on return, and null if the
// drawing has none. A new one is taken for each transform, so effects do not add up.
std::unique_ptr<CElement> Fixture(std::int32_t type) {
    CElemList list;
    testing::MixedDrawing(list);
    for (int i = 0; i < list.GetCount(); ++i) {
        if (list.GetAt(i)->GetType() != type) continue;
        return list.GetAt(i)->Clone();
    }
    return nullptr;
}

// Order is ignored because mirrors may swap ends. Each match is erased from the by-value copy, so
// a point that occurs twice must also be found twice.
void ExpectSamePointSet(Points expected, Points actual) {
    ASSERT_EQ(expected.size(), actual.size());
    for (const CDPoint& p : expected) {
        auto it = std::find_if(actual.begin(), actual.end(), [&](const CDPoint& q) {
            return std::fabs(p.x - q.x) < 1e-9 && std::fabs(p.y - q.y) < 1e-9;
        });
        ASSERT_NE(it, actual.end()) << "missing (" << p.x << ", " << p.y << ")";
        actual.erase(it);
    }
}

TEST(Transforms, EveryKindEverySlotMovesPointsAndBounds) {
    const std::int32_t kinds[] = {ELEM_LINE, ELEM_ARC, ELEM_CIRCLE, ELEM_ARROW, ELEM_TEXT,
                                  ELEM_POLY, ELEM_OVAL, ELEM_EARC, ELEM_FILL, ELEM_CLINE};
    for (std::int32_t kind : kinds) {
        for (const Transform& t : Transforms()) {
            SCOPED_TRACE(std::to_string(kind) + " " + t.name);
            std::unique_ptr<CElement> e = Fixture(kind);
            ASSERT_TRUE(e);
            // Puts the start at angle 0.3 on the circle of radius 10 about (50, 50), with y
            // negated as in Shape.
            if (kind == ELEM_ARC) static_cast<CElemArc&>(*e).m_start = {50 + 10 * std::cos(0.3), 50 - 10 * std::sin(0.3)};
            // A guideline is never mirrored.
            const bool identity = kind == ELEM_CLINE && t.mirrors;
            auto map = identity ? std::function<CDPoint(const CDPoint&)>([](const CDPoint& p) { return p; }) : t.map;

            // Both sets are taken before the element changes. The box is then built from mapped
            // samples, not by mapping the old box, which would come out too large after a
            // rotation.
            Points def = DefiningPoints(*e), shape = Shape(*e);
            for (CDPoint& p : def) p = map(p);
            CDRect expected;
            for (CDPoint& p : shape) p = map(p);
            BoundsOfPoints(static_cast<int>(shape.size()), shape.data(), expected);

            t.apply(*e);
            ExpectSamePointSet(def, DefiningPoints(*e));
            CDRect box;
            ASSERT_EQ(e->GetBounds(box), 1);
            EXPECT_NEAR(box.x1, expected.x1, 1e-5);
            EXPECT_NEAR(box.y1, expected.y1, 1e-5);
            EXPECT_NEAR(box.x2, expected.x2, 1e-5);
            EXPECT_NEAR(box.y2, expected.y2, 1e-5);
        }
    }
}

TEST(Transforms, ListAndMeasureMarkIgnoreThem) {
    CElemMeasure mark;
    mark.m_pts[0] = {1, 2};
    CElemList list;
    for (const Transform& t : Transforms()) {
        t.apply(mark);
        t.apply(list);
    }
    EXPECT_EQ(mark.m_pts[0].x, 1);
    EXPECT_EQ(mark.m_pts[0].y, 2);
    CDRect box;
    EXPECT_EQ(mark.GetBounds(box), 0);
}

TEST(Transforms, ScaleMultipliesLengthsButNotMeasuredWidth) {
    CElemCirc c;
    c.m_center = {10, 10};
    c.m_radius = 3;
    c.m_style.measured = 0.4;
    c.Scale({10, 10}, 2);
    EXPECT_EQ(c.m_center.x, 10);
    EXPECT_EQ(c.m_radius, 6);
    EXPECT_EQ(c.m_style.measured, 0.4);
    CElemText t;
    t.m_textWidth = 4;
    t.m_height = 2;
    t.Scale({0, 0}, 0.5);
    EXPECT_EQ(t.m_textWidth, 2);
    EXPECT_EQ(t.m_height, 1);
}

// A reflection reverses the sense of travel, while arcs run counter-clockwise from start to end.
// The ends must therefore swap, or the quarter arc would become the other three quarters. Here x
// goes to 10 - x: the old end (0, -1) becomes the start (10, -1).
TEST(Transforms, MirroredArcStartsAtTheMirrorOfItsOldEnd) {
    CElemArc arc;
    arc.m_center = {0, 0};
    arc.m_radius = 1;
    arc.m_start = {1, 0};
    arc.m_end = {0, -1};
    arc.Mirror(2, 0, 0, 5, 0);
    EXPECT_EQ(arc.m_start.x, 10);
    EXPECT_EQ(arc.m_start.y, -1);
    EXPECT_EQ(arc.m_end.x, 9);
    EXPECT_EQ(arc.m_end.y, 0);
}

TEST(Transforms, TextMirrorKeepsReadingForwards) {
    CElemText t;
    t.m_text = "AB";
    t.m_textWidth = 6;
    t.m_pos = {10, 20};
    t.m_dir = {1, 0};
    t.Mirror(2, 0, 0, 50, 0);
    // The text covers x from 10 to 16. Mirrored about 50 it covers 84 to 90, and its reference
    // point must be the left end again, so the width is taken off.
    EXPECT_EQ(t.m_pos.x, 90 - 6);
    EXPECT_EQ(t.m_pos.y, 20);
    EXPECT_EQ(t.m_dir.x, 1);
    EXPECT_EQ(t.m_dir.y, 0);
}

// All four mirrors leave the centre (5, 5) in place and negate the tilt, so the boxes must agree
// although the stored angles differ by full turns. The first case supplies the reference box.
TEST(Transforms, EllipseRotationAfterMirrors) {
    struct Case {
        int kind;
        double phi;
    } cases[] = {{0, 2 * kPi - 0.5}, {2, 2 * kPi - 0.5}, {1, 4 * kPi - 0.5}, {3, 4 * kPi - 0.5}};
    CDRect first;
    for (const Case& c : cases) {
        CElemOval o;
        o.m_center = {5, 5};
        o.m_rx = 4;
        o.m_ry = 2;
        o.m_rotation = 0.5;
        o.Mirror(c.kind, 10, 10, 5, 5);
        EXPECT_DOUBLE_EQ(o.m_rotation, c.phi);
        CDRect box;
        o.GetBounds(box);
        if (c.kind == 0) first = box;
        EXPECT_NEAR(box.x1, first.x1, 1e-12);
        EXPECT_NEAR(box.y2, first.y2, 1e-12);
    }
    // Elliptic arcs reduce after Mirror, not after FlipY.
    CElemEArc a;
    a.m_rx = 2;
    a.m_ry = 1;
    a.m_rotation = 0.5;
    a.m_start = {1, 1};
    a.m_end = {2, 2};
    a.Mirror(0, 10, 10, 0, 0);
    EXPECT_DOUBLE_EQ(a.m_rotation, kPi - 0.5);
    a.m_rotation = 0.5;
    // Copied beforehand because FlipY swaps the ends and overwrites m_end.
    const CDPoint oldEnd = a.m_end;
    a.FlipY(0);
    EXPECT_DOUBLE_EQ(a.m_rotation, 2 * kPi - 0.5);
    EXPECT_EQ(a.m_start.x, oldEnd.x);
    EXPECT_EQ(a.m_start.y, -oldEnd.y);
    // Continues from the 2 pi - 0.5 left by FlipY; negating and reducing that gives 0.5.
    a.Mirror(1, 10, 10, 0, 0);
    EXPECT_DOUBLE_EQ(a.m_rotation, 0.5);
}

// At 1e300 neighbouring doubles lie much further apart than 2 pi, so a loop adding or subtracting
// full turns would never change the value or end. Returning at all is the main check here.
TEST(Transforms, HugeAnglesFromAFileDoNotHang) {
    CElemEArc a;
    a.m_rx = 2;
    a.m_ry = 1;
    a.m_rotation = 1e300;
    a.Mirror(0, 10, 10, 0, 0);
    a.Rotate({0, 0}, 0, 1);
    CElemOval o;
    o.m_rotation = -1e300;
    // A turn by zero, so the non-negative result has to come from the reduction of the angle.
    o.Rotate({0, 0}, 1, 0);
    EXPECT_GE(o.m_rotation, 0);
}

}  // namespace
}  // namespace tw
