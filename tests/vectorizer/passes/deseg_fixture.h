// Links that carry what the vectorizer gives them: an accumulator of their
// traced pixels, a point count equal to its count, and the fitted line or
// circle. For the record combining, overlap and desegmentation tests.
#pragma once

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "vectorizer/store/integer_geometry.h"
#include "vectorizer/store/locational_read.h"
#include "vectorizer/store/quad_index.h"
#include "vectorizer/store/regression.h"
#include "vectorizer/store/store_fixture.h"

namespace tw::vr::testing {

class DesegTest : public VrTest {
protected:
    ~DesegTest() override {
        Close_locational_read();
        Qt_free(Qt_get_current());
        Qt_set_current(nullptr);
    }

    // The pixels from (x1, y1) up to, not including, (x2, y2).
    static void AddSegment(VrRegres* r, int x1, int y1, int x2, int y2) {
        const int n = std::max(std::abs(x2 - x1), std::abs(y2 - y1));
        for (int t = 0; t < n; ++t) {
            const double x = x1 + static_cast<double>(x2 - x1) * t / n;
            const double y = y1 + static_cast<double>(y2 - y1) * t / n;
            Regres_add_point(r, static_cast<unsigned>(std::lround(x)), static_cast<unsigned>(std::lround(y)));
        }
    }

    static void Refit(VrRecord* l) {
        l->pntlength = static_cast<std::uint16_t>(l->regres->n);
        if (vrTypeIn(l, VR_MASK_ARC_LIKE) || vrType(l) == VR_BENT_LINE) return;
        VrLineFit f{};
        Regres_fit_line(l->regres, 0, &f);
        l->refx = f.cx;
        l->refy = f.cy;
        l->shape.dir.dx = f.dx;
        l->shape.dir.dy = f.dy;
    }

    // A straight link of the given width (fifths of a pixel).
    VrRecord* Traced(VrRecord* a, VrRecord* b, int x1, int y1, int x2, int y2, int width = 10,
                     int type = VR_LINE) {
        VrRecord* l = Link(type, a, b, x1, y1, x2, y2, width);
        l->regres = V_Create_regres();
        AddSegment(l->regres, x1, y1, x2, y2);
        Refit(l);
        if (type != VR_LINE) {
            Direction_vector(x2 - x1, y2 - y1, &l->shape.dir.dx, &l->shape.dir.dy);
            l->refx = (x1 + x2) / 2;
            l->refy = (y1 + y2) / 2;
        }
        return l;
    }

    // An arc-shaped link on the circle (cx, cy, r) from angle a0 to a1 (radians).
    VrRecord* TracedArc(VrRecord* a, VrRecord* b, int cx, int cy, int r, double a0, double a1, int type = VR_ARC) {
        auto px = [&](double t) { return static_cast<int>(std::lround(cx + r * std::cos(t))); };
        auto py = [&](double t) { return static_cast<int>(std::lround(cy + r * std::sin(t))); };
        VrRecord* l = Link(type, a, b, px(a0), py(a0), px(a1), py(a1), 10);
        l->regres = V_Create_regres();
        const int n = std::max(2, static_cast<int>(std::fabs(a1 - a0) * r));
        for (int i = 0; i < n; ++i) {
            const double t = a0 + (a1 - a0) * i / n;
            Regres_add_point(l->regres, static_cast<unsigned>(px(t)), static_cast<unsigned>(py(t)));
        }
        l->pntlength = static_cast<std::uint16_t>(l->regres->n);
        l->refx = cx;
        l->refy = cy;
        l->shape.radius = r;
        return l;
    }

    // A desegmentation record over members with an accumulator of their sum.
    VrRecord* Deseg(int type, VrRecord* a, VrRecord* b, int x1, int y1, int x2, int y2,
                    std::vector<VrRecord*> members) {
        int points = 0;
        for (VrRecord* m : members) points += m->pntlength;
        VrRecord* g = Group(type, a, b, x1, y1, x2, y2, members, points);
        Regres_clear(g->regres);
        for (VrRecord* m : members)
            if (m->regres) Regres_add(g->regres, m->regres, g->regres);
        g->width = 10;
        if (type == VR_LINE_DS) {
            VrLineFit f{};
            Regres_fit_line(g->regres, 0, &f);
            g->refx = f.cx;
            g->refy = f.cy;
            g->shape.dir.dx = f.dx;
            g->shape.dir.dy = f.dy;
        }
        return g;
    }

    void IndexAll(std::uint16_t xmax = 1000, std::uint16_t ymax = 1000) {
        Qt_free(Qt_get_current());
        Qt_set_current(Build_cad_spatial_index(0, 0, xmax, ymax));
    }

    std::vector<VrRecord*> Indexed() {
        std::vector<VrRecord*> out;
        VrQuadtree* t = Qt_get_current();
        VrQuadCursor* c = Qt_collect(t, t->xmin, t->ymin, t->xmax, t->ymax);
        while (VrRecord* r = Qt_next(c)) out.push_back(r);
        Qt_free_cursor(c);
        return out;
    }

    static std::vector<VrRecord*> Owners(const VrRecord* r) {
        std::vector<VrRecord*> out;
        for (VrRecord* o : r->owners)
            if (o) out.push_back(o);
        return out;
    }

    // The records of one type in the current object list, in chain order.
    std::vector<VrRecord*> OfType(int type) { return Scan(vrTypeBit(type)); }
};

}  // namespace tw::vr::testing
