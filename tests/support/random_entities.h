#pragma once

#include <memory>
#include <random>

#include "entities/elem_basic.h"
#include "entities/elem_ellipse.h"
#include "entities/elem_list.h"
#include "entities/elem_poly.h"

// Lines (half of them, a fifth dashed), arcs, circles, arrowheads,
// polylines, ellipses and elliptic arcs of 1 to 20 mm, on four layers: the
// benches' drawing of entities.
inline void AddRandomEntities(tw::CElemList& list, int count, double w, double h) {
    std::mt19937 rng(20240611);
    std::uniform_real_distribution<double> px(10, w - 10), py(10, h - 10), size(1, 20), unit(0, 1);
    for (int i = 0; i < count; ++i) {
        const tw::CDPoint c{px(rng), py(rng)};
        const double r = size(rng) / 2;
        std::unique_ptr<tw::CElement> e;
        const int kind = i % 10;
        if (kind < 5) {
            auto l = std::make_unique<tw::CElemLine>();
            const double a = unit(rng) * 6.283;
            l->m_start = c;
            l->m_end = {c.x + 2 * r * std::cos(a), c.y + 2 * r * std::sin(a)};
            l->m_style.type = kind == 0 ? 1 + i % 4 : 0;
            e = std::move(l);
        } else if (kind == 5) {
            auto a = std::make_unique<tw::CElemArc>();
            a->m_center = c;
            a->m_radius = r;
            a->m_start = {c.x + r, c.y};
            a->m_end = {c.x, c.y - r};
            e = std::move(a);
        } else if (kind == 6) {
            auto k = std::make_unique<tw::CElemCirc>();
            k->m_center = c;
            k->m_radius = r;
            e = std::move(k);
        } else if (kind == 7) {
            auto p = std::make_unique<tw::CElemPoly>();
            for (int v = 0; v < 6; ++v) p->m_pts.push_back({c.x + r * unit(rng), c.y + r * unit(rng)});
            p->m_open = i % 2;
            e = std::move(p);
        } else if (kind == 8) {
            auto o = std::make_unique<tw::CElemOval>();
            o->m_center = c;
            o->m_rx = r;
            o->m_ry = r / 2;
            o->m_rotation = unit(rng);
            e = std::move(o);
        } else {
            auto a = std::make_unique<tw::CElemArrow>();
            a->m_pts[0] = c;
            a->m_pts[1] = {c.x + r, c.y + r / 4};
            a->m_pts[2] = {c.x, c.y + r / 2};
            e = std::move(a);
        }
        e->m_layer = i % 4;
        e->m_color = i % 14;
        list.AddElement(std::move(e));
    }
}
