// Drawings cut by the picture's edge through the snapping stage: every
// junction it leaves must lie inside the coordinate range the checks accept.
#include <gmock/gmock.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "vectorizer/passes/cad_driver_fixture.h"
#include "vectorizer/passes/junctions_fixture.h"
#include "vectorizer/store/consistency_checks.h"

namespace tw::vr::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class SnapEdgeTest : public JuncTest {
protected:
    // The CAD driver with the checks forced after every pass up to junction
    // processing, as the fuzz target runs it; their messages are collected.
    CadRun ConvertChecked(TPicture* image, std::vector<std::string>* messages) {
        VrConfig config = MakeConfig();
        config.debug_sink = [messages](std::string_view s) { messages->emplace_back(s); };
        VrCadRun run;
        run.config = &config;
        run.after_pass = [](const char*, VrDatabase* db) {
            vrCheckNow(db);
        };
        return RunCad(image, run);
    }
};

// A circle that closes at a junction on the picture's edge: the point of
// the circle nearest to that junction lies a fraction of a pixel outside the
// picture, and the circle's own blob goes to the edge instead.
TEST_F(SnapEdgeTest, AClosedCircleAtThePictureEdgeGetsItsBlobOnTheEdge) {
    struct Case {
        const char* name;
        double sx, sy, cx, cy;
        bool clamp_x;
    } cases[] = {
        {"left edge", 0, 156, 64, 110, true},
        {"top edge", 156, 0, 110, 64, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VrRecord* j = XBlob(c.sx, c.sy);
        VrRecord* circle = XArc(j, j, c.sx, c.sy, c.sx, c.sy, c.cx, c.cy, 79, 10, 400, VR_CIRCLE);
        std::int32_t nx = 0, ny = 0;
        ASSERT_TRUE(Point_toward(P(c.sx), P(c.sy), P(c.cx), P(c.cy), P(79), &nx, &ny));
        ASSERT_LT(c.clamp_x ? nx : ny, 0);  // the nearest point is outside
        const std::pair<std::int32_t, std::int32_t> want = c.clamp_x ? std::pair{0, ny} : std::pair{nx, 0};

        place_junction_final(j);
        VrRecord* b = circle->start;
        ASSERT_NE(b, j);
        EXPECT_EQ(circle->end, b);
        EXPECT_EQ(Centre(b), want);
        EXPECT_EQ(Start(circle), want);
        EXPECT_EQ(End(circle), want);
        EXPECT_THAT(Refs(b), ElementsAre(circle, circle));
        EXPECT_THAT(Check(351), IsEmpty());
        V_Delete_record(circle);
        V_Delete_record(b);
    }
}

// A ring running off the left edge (and the same drawing transposed, off the
// top edge) becomes one circle, and no check after any pass reports it.
TEST_F(SnapEdgeTest, ARingCutByThePictureEdgePassesTheChecksAsOneCircle) {
    for (const bool transposed : {false, true}) {
        SCOPED_TRACE(transposed ? "top edge" : "left edge");
        TPicture* image = transposed ? vrdraw::Blank(188, 199) : vrdraw::Blank(199, 188);
        if (transposed)
            vrdraw::Ring(image, 111, 64, 79, 2);
        else
            vrdraw::Ring(image, 64, 111, 79, 2);
        std::vector<std::string> messages;
        const CadRun r = ConvertChecked(image, &messages);
        rastFreeImage(image);
        EXPECT_THAT(messages, IsEmpty());
        ASSERT_EQ(r.status, R2V_OK);
        ASSERT_EQ(r.records.size(), 1u);
        EXPECT_EQ(r.records[0].code & 15, 3);
        EXPECT_NEAR(r.records[0].payload[2] / 1024.0, 79, 1.5);
    }
}

}  // namespace
}  // namespace tw::vr::testing
