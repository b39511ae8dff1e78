// The CAD passes on databases the object pipeline builds from drawn pictures:
// after each pass the forced checks report nothing, and every run gives the
// same records.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <sstream>

#include "platform/rasterkit/rasterkit.h"
#include "vectorizer/drawing_fixture.h"
#include "vectorizer/passes/cad_deseg.h"
#include "vectorizer/passes/hole_filling.h"
#include "vectorizer/stages/object_pipeline.h"
#include "vectorizer/store/database.h"
#include "vectorizer/store/store_fixture.h"

namespace tw::vr::testing {
namespace {

struct Scenario {
    const char* name;
    int width, height;
    std::int16_t gap;
    std::function<void(TPicture*)> draw;
};

const Scenario kScenarios[] = {
    {"dashed circle", 400, 400, 50,
     [](TPicture* p) { vrdraw::DashedArc(p, 200, 200, 140, 5, 0, 2 * M_PI, 40, 12); }},
    {"fillets at right angles", 500, 400, 0,
     [](TPicture* p) {
         // A rectangle with rounded corners of radius 30.
         const double x0 = 60, y0 = 60, x1 = 440, y1 = 340, r = 30, w = 5;
         vrdraw::Bar(p, x0 + r, y0, x1 - r, y0, w);
         vrdraw::Bar(p, x0 + r, y1, x1 - r, y1, w);
         vrdraw::Bar(p, x0, y0 + r, x0, y1 - r, w);
         vrdraw::Bar(p, x1, y0 + r, x1, y1 - r, w);
         vrdraw::Arc(p, x0 + r, y0 + r, r, w, M_PI, 1.5 * M_PI);
         vrdraw::Arc(p, x1 - r, y0 + r, r, w, 1.5 * M_PI, 2 * M_PI);
         vrdraw::Arc(p, x1 - r, y1 - r, r, w, 0, 0.5 * M_PI);
         vrdraw::Arc(p, x0 + r, y1 - r, r, w, 0.5 * M_PI, M_PI);
     }},
    {"crossing and touching lines", 500, 400, 0,
     [](TPicture* p) {
         vrdraw::Bar(p, 40, 200, 460, 200, 5);
         vrdraw::Bar(p, 150, 40, 150, 360, 5);
         vrdraw::Bar(p, 300, 40, 300, 200, 5);  // touching from above
         vrdraw::Bar(p, 60, 60, 440, 340, 4);   // slanted, crossing both
     }},
    {"flat arc drawn as short lines", 700, 300, 50,
     [](TPicture* p) {
         // Chords of 40 px on a circle of radius 900 below the picture's top, 10 px apart.
         const double cx = 350, cy = 1000, r = 900;
         for (double t = -M_PI / 2 - 0.3; t < -M_PI / 2 + 0.3; t += 50.0 / r) {
             const double e = t + 40.0 / r;
             vrdraw::Bar(p, cx + r * std::cos(t), cy + r * std::sin(t), cx + r * std::cos(e), cy + r * std::sin(e), 5);
         }
     }},
};

class CadDrawnTest : public VrTest {
protected:
    // The records of the database, one line each, in list order, without addresses.
    static std::string Describe(VrDatabase* db) {
        std::ostringstream s;
        for (VrObject* o = db->objects; o; o = vrAsObject(o->next))
            for (int t = 0; t < 15; ++t)
                for (VrRecord* r = o->chains[t]; r; r = r->next)
                    if (t == VR_BLOB || t == VR_NODE)  // a junction has no link fields
                        s << t << ' ' << (r->flags & 0xfff) << ' ' << r->cx << ',' << r->cy << ' ' << r->width
                          << ' ' << r->nlinks << '\n';
                    else
                        s << t << ' ' << (r->flags & 0xfff) << ' ' << r->ends.p.x1 << ',' << r->ends.p.y1 << ' '
                          << r->ends.p.x2 << ',' << r->ends.p.y2 << ' ' << r->refx << ',' << r->refy << ' '
                          << r->shape.radius << ' ' << r->width << ' ' << vrOwnerCount(r) << '\n';
        return s.str();
    }

    std::vector<std::string> CheckDatabase(VrDatabase* db) {
        VrObject* saved = vrAsObject(V_Get_object_anchor()->next);
        V_Set_object_list(db->objects);
        std::vector<std::string> out = Check();
        V_Set_object_list(saved);
        return out;
    }

    // Runs the object pipeline and the four passes; the records after each pass.
    std::vector<std::string> Run(const Scenario& sc) {
        TPicture* image = vrdraw::Blank(sc.width, sc.height);
        sc.draw(image);
        vrRecogParam* param = vrCreateVrRecogParam(1);
        param->small_max = 0;
        param->spatial_gap = sc.gap;
        param->solid_triangles = 1;
        std::vector<std::string> out;
        vrR2vClearRecovery();
        VrR2vResult* result = vrCadR2v(image, *param);
        rastFreeImage(image);
        EXPECT_NE(result, nullptr) << sc.name;
        if (!result || !result->main) return out;
        VrDatabase* db = result->main;
        vrFillHoles(db);
        const std::pair<const char*, std::function<void()>> passes[] = {
            {"topological", [&] { VrCadTopoDeseg(db, param); }},
            {"bends", [&] { VrCadReclassifyBends(db, param); }},
            {"blob shapes", [&] { VrCadBlobShapes(db, param); }},
            {"spatial", [&] { VrCadSpatialDeseg(db, param); }},
        };
        for (const auto& [name, pass] : passes) {
            pass();
            EXPECT_TRUE(CheckDatabase(db).empty()) << sc.name << ", after " << name << ": " << CheckDatabase(db)[0];
            out.push_back(Describe(db));
        }
        vrFreeR2vResult(result);
        vrR2vClearRecovery();
        vrFreeVrRecogParam(param);
        return out;
    }
};

TEST_F(CadDrawnTest, ChecksStayQuietAndRunsRepeat) {
    for (const Scenario& sc : kScenarios) {
        const std::vector<std::string> first = Run(sc);
        const std::vector<std::string> second = Run(sc);
        EXPECT_EQ(first, second) << sc.name;
    }
}

TEST_F(CadDrawnTest, TheScenariosGiveWhatTheyDraw) {
    auto count = [](const std::string& s, int type) {
        int n = 0;
        std::istringstream in(s);
        for (std::string line; std::getline(in, line);) n += std::stoi(line) == type;
        return n;
    };
    // The dashed circle gets one arc record across its gaps in the spatial pass
    // (a gap of 50 reaches 30 px of arc beyond a dash);
    // the four fillets are arcs after the bend pass; the flat row of chords
    // gets an arc record in the spatial pass with gap 50.
    const std::vector<std::string> dashed = Run(kScenarios[0]);
    ASSERT_EQ(dashed.size(), 4u);
    EXPECT_EQ(count(dashed[3], VR_ARC_DS), 1) << dashed[3];
    EXPECT_NE(dashed[3].find(" 200,200 140 "), std::string::npos) << "centre and radius: " << dashed[3];
    EXPECT_EQ(dashed[3].find("\n1 0 "), std::string::npos) << "every dash absorbed: " << dashed[3];
    const std::vector<std::string> fillets = Run(kScenarios[1]);
    ASSERT_EQ(fillets.size(), 4u);
    EXPECT_GE(count(fillets[1], VR_ARC), 4) << fillets[1];
    const std::vector<std::string> flat = Run(kScenarios[3]);
    ASSERT_EQ(flat.size(), 4u);
    EXPECT_GE(count(flat[3], VR_ARC) + count(flat[3], VR_ARC_DS), 1) << flat[3];
}

}  // namespace
}  // namespace tw::vr::testing
