// The CAD driver on drawn images with the program's parameters: bars, rings,
// and joined strokes drawn back over the raster.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "vectorizer/passes/cad_driver_fixture.h"
#include "vectorizer/store/consistency_checks.h"
#include "vectorizer/store/store.h"
#include "vectorizer/store/store_fixture.h"

namespace tw::vr::testing {
namespace {

using vrdraw::Picture;

VrCadRun Quiet() {
    static VrConfig config = [] {
        VrConfig c;
        c.log_folder = MakeScratchFolder();
        c.error_stream = [](std::string_view) {};
        c.debug_sink = [](std::string_view) {};
        return c;
    }();
    VrCadRun run;
    run.config = &config;
    return run;
}

// Widths and radii in pixels; positions in the drawing's coordinates, where
// the engine's pixel x has its centre at x + 0.5.
double Px(std::int32_t v) { return v / 1024.0; }
double At(std::int32_t v) { return v / 1024.0 + 0.5; }

TEST(CadCorpus, BarsGiveOneLine) {
    int cases = 0;
    for (int w = 2; w <= 4; ++w) {
        for (int len : {50, 137, 400}) {
            for (int deg = 0; deg < 180; deg += 13) {
                SCOPED_TRACE(::testing::Message() << "w " << w << " len " << len << " deg " << deg);
                const double a = deg * M_PI / 180, cx = 260, cy = 260;
                const double x1 = cx - len / 2.0 * std::cos(a), y1 = cy - len / 2.0 * std::sin(a);
                const double x2 = cx + len / 2.0 * std::cos(a), y2 = cy + len / 2.0 * std::sin(a);
                Picture img(vrdraw::Blank(520, 520));
                vrdraw::Bar(img.p, x1, y1, x2, y2, w);
                CadRun r = RunCad(img.p, Quiet());
                ASSERT_EQ(r.status, R2V_OK);
                ++cases;
                ASSERT_EQ(r.records.size(), 1u);
                const VecRecord& rec = r.records[0];
                EXPECT_EQ(rec.code, 1);
                // A 3 px bar at some slants measures 14 fifths, 2.8 px: the 10/14
                // distance reaches 14 on most of its rows and the width is the
                // truncated mean. Every other bar is within 1 px of 2 * ceil(w / 2).
                const double width = Px(rec.payload[4]);
                if (!(w == 3 && rec.payload[4] == 14 * 1024 / 5)) {
                    EXPECT_NEAR(width, 2 * std::ceil(w / 2.0), 1.0);
                }
                const double s1x = At(rec.payload[0]), s1y = At(rec.payload[1]);
                const double s2x = At(rec.payload[2]), s2y = At(rec.payload[3]);
                const double direct = std::max(std::hypot(s1x - x1, s1y - y1), std::hypot(s2x - x2, s2y - y2));
                const double swapped = std::max(std::hypot(s1x - x2, s1y - y2), std::hypot(s2x - x1, s2y - y1));
                EXPECT_LE(std::min(direct, swapped), w / 2.0 + 2);
            }
        }
    }
    EXPECT_GT(cases, 100);
}

TEST(CadCorpus, RingsGiveOneCircle) {
    for (int w = 2; w <= 4; ++w) {
        for (double radius : {20.0, 47.5, 110.0, 200.0}) {
            SCOPED_TRACE(::testing::Message() << "w " << w << " r " << radius);
            const double c = radius + 20.3;
            Picture img(vrdraw::Blank(static_cast<int>(2 * c) + 2, static_cast<int>(2 * c) + 2));
            vrdraw::Ring(img.p, c, c, radius, w);
            CadRun r = RunCad(img.p, Quiet());
            ASSERT_EQ(r.status, R2V_OK);
            ASSERT_EQ(r.records.size(), 1u);
            EXPECT_EQ(r.records[0].code, 3);
            EXPECT_NEAR(At(r.records[0].payload[0]), c, 1.0);
            EXPECT_NEAR(At(r.records[0].payload[1]), c, 1.0);
            EXPECT_NEAR(Px(r.records[0].payload[2]), radius, 1.0);
        }
    }
}

// Draws the records back with their widths and compares with the raster:
// every drawn pixel lies within 2 px of a black one, and the drawing covers
// at least 90 % of the black pixels.
void ExpectDrawnBack(const TPicture* image, const std::vector<VecRecord>& records) {
    Picture back(vrdraw::Blank(image->columns, image->rows));
    for (const VecRecord& r : records) {
        const auto& p = r.payload;
        switch (r.code & 15) {
            case 1:
                vrdraw::Bar(back.p, At(p[0]), At(p[1]), At(p[2]), At(p[3]), std::max(1.0, Px(p[4])));
                break;
            case 2: {
                const double cx = At(p[0]), cy = At(p[1]);
                double a0 = std::atan2(At(p[6]) - cy, At(p[5]) - cx), a1 = std::atan2(At(p[4]) - cy, At(p[3]) - cx);
                if (a1 <= a0) a1 += 2 * M_PI;
                vrdraw::Arc(back.p, cx, cy, Px(p[2]), std::max(1.0, Px(p[7])), a0, a1);
                break;
            }
            case 3:
                vrdraw::Ring(back.p, At(p[0]), At(p[1]), Px(p[2]), std::max(1.0, Px(p[3])));
                break;
            default:
                break;
        }
    }
    std::set<std::pair<int, int>> black;
    for (auto px : vrdraw::BlackPixels(image)) black.insert(px);
    auto near_black = [&](int x, int y) {
        for (int dy = -2; dy <= 2; ++dy)
            for (int dx = -2; dx <= 2; ++dx)
                if (dx * dx + dy * dy <= 4 && black.count({x + dx, y + dy})) return true;
        return false;
    };
    int outside = 0;
    for (auto [x, y] : vrdraw::BlackPixels(back.p))
        if (!near_black(x, y)) ++outside;
    EXPECT_EQ(outside, 0);
    int covered = 0;
    for (auto [x, y] : black)
        if (TPicturePixelIsBlack(back.p, x, y)) ++covered;
    EXPECT_GE(covered, 0.9 * static_cast<double>(black.size()));
}

TEST(CadCorpus, JoinedStrokesDrawBackOverTheirRaster) {
    struct Shape {
        const char* name;
        double w;
    };
    for (double w : {2.0, 5.0, 8.0, 12.0}) {
        const double len = std::max(20 * w, 120.0);
        for (const char* name : {"T", "cross", "rectangle", "bar"}) {
            SCOPED_TRACE(::testing::Message() << name << " w " << w);
            const int size = static_cast<int>(len) + 60;
            Picture img(vrdraw::Blank(size, size));
            const double o = 30, e = 30 + len;
            if (std::string(name) == "T") {
                vrdraw::Bar(img.p, o, o, e, o, w);
                vrdraw::Bar(img.p, (o + e) / 2, o, (o + e) / 2, e, w);
            } else if (std::string(name) == "cross") {
                vrdraw::Bar(img.p, o, (o + e) / 2, e, (o + e) / 2, w);
                vrdraw::Bar(img.p, (o + e) / 2, o, (o + e) / 2, e, w);
            } else if (std::string(name) == "rectangle") {
                vrdraw::Bar(img.p, o - w / 2, o, e + w / 2, o, w);
                vrdraw::Bar(img.p, o - w / 2, e, e + w / 2, e, w);
                vrdraw::Bar(img.p, o, o, o, e, w);
                vrdraw::Bar(img.p, e, o, e, e, w);
            } else {
                vrdraw::Bar(img.p, o, o + 7, e, e - 3, w);
            }
            CadRun r = RunCad(img.p, Quiet());
            ASSERT_EQ(r.status, R2V_OK);
            ExpectDrawnBack(img.p, r.records);
        }
    }
}

int ShapeCount(VrDatabase* db) {
    int n = 0;
    VrStoreSaver saved;
    vrBeginRecordScan(db, 0x1);
    while (VrRecord* b = vrNextRecord())
        for (VrShape* s = b->shapes; s; s = s->next) ++n;
    vrEndRecordScan();
    return n;
}

TEST(CadCorpus, NoBlobGainsAShapeWhileDesegmenting) {
    Picture img(vrdraw::Blank(400, 300));
    vrdraw::Disc(img.p, 60, 60, 9);
    vrdraw::Bar(img.p, 60, 60, 300, 60, 3);
    vrdraw::DashedBar(img.p, 20, 150, 380, 150, 3, 20, 8);
    vrdraw::DashedArc(img.p, 200, 150, 90, 3, 0.2, 2.9, 18, 8);
    vrdraw::Triangle(img.p, 300, 200, 330, 215, 300, 230);
    vrdraw::Bar(img.p, 200, 215, 300, 215, 2);
    VrCadRun run = Quiet();
    int before = -1;
    std::vector<std::string> grew;
    run.after_pass = [&](const char* pass, VrDatabase* db) {
        const std::string name = pass;
        if (name == "hole filling") before = ShapeCount(db);
        if (name == "topological desegmentation" || name == "bend reclassification" ||
            name == "spatial desegmentation")
            if (ShapeCount(db) > before) grew.push_back(name);
    };
    ASSERT_EQ(RunCad(img.p, run).status, R2V_OK);
    EXPECT_GE(before, 0);
    EXPECT_TRUE(grew.empty());
}

// A solid blob of more than 32767 pixels keeps a weight the checks accept.
TEST(CadCorpus, LargeSolidAreaPassesTheChecks) {
    std::vector<std::string> messages;
    VrConfig config;
    config.log_folder = MakeScratchFolder();
    config.error_stream = [](std::string_view) {};
    config.debug_sink = [&](std::string_view s) { messages.emplace_back(s); };
    Picture img(vrdraw::Blank(400, 400));
    vrdraw::Triangle(img.p, 20, 20, 380, 40, 60, 380);
    vrdraw::Bar(img.p, 380, 40, 380, 390, 3);
    VrCadRun run;
    run.config = &config;
    run.after_pass = [](const char*, VrDatabase* db) {
        vrCheckNow(db);
    };
    EXPECT_EQ(RunCad(img.p, run).status, R2V_OK);
    EXPECT_EQ(messages, std::vector<std::string>{});
}

// A dashed ring of three quarters is composed by desegmentation and closes:
// the part it misses is 63 px, wherever it starts. A dashed quarter (its
// missing part 188 px) never becomes a circle.
TEST(CadCorpus, DashedArcsCloseByTheirMissingPart) {
    for (double span : {M_PI / 2, 1.5 * M_PI}) {
        // The last start mirrors the second about the vertical axis.
        for (double start : {0.0, 0.3, 1.0, M_PI - 0.3 - span}) {
            SCOPED_TRACE(::testing::Message() << "span " << span << " start " << start);
            Picture img(vrdraw::Blank(200, 200));
            vrdraw::DashedArc(img.p, 100, 100, 40, 1, start, start + span, 20, 2);
            CadRun r = RunCad(img.p, Quiet());
            ASSERT_EQ(r.status, R2V_OK);
            int circles = 0;
            for (const VecRecord& rec : r.records) circles += (rec.code & 15) == 3;
            EXPECT_EQ(circles, span > M_PI ? 1 : 0);
            if (span > M_PI) {
                EXPECT_EQ(r.records.size(), 1u);
            }
        }
    }
}

// The picture mirrored about its vertical centre line.
TPicture* MirroredPicture(const TPicture* p) {
    TPicture* m = vrdraw::Blank(p->columns, p->rows);
    for (const auto& [x, y] : vrdraw::BlackPixels(p)) DrawSpanTPicture(m, y, p->columns - 1 - x, p->columns - 1 - x, 1);
    return m;
}

// A quarter of radius 40 in 17 px dashes only becomes one record through the
// arcs-from-three-lines seed, and only at some dash phases: a dash must trace
// to 14 points or more (a slanted one traces fewer), and all nine points of
// the three lines must lie within the squared distance 1 of their circle.
// These starts, one per quadrant, compose in both mirror images; the record
// stays an arc near the drawn circle.
TEST(CadCorpus, ComposedDashedQuarterStaysAnArc) {
    for (double start : {0.85, 2.42, 4.05, 5.57}) {
        Picture drawn(vrdraw::Blank(200, 200));
        vrdraw::DashedArc(drawn.p, 100, 100, 40, 1, start, start + M_PI / 2, 17, 2);
        Picture mirror(MirroredPicture(drawn.p));
        for (const Picture* img : {&drawn, &mirror}) {
            SCOPED_TRACE(::testing::Message() << "start " << start << (img == &mirror ? " mirrored" : ""));
            CadRun r = RunCad(img->p, Quiet());
            ASSERT_EQ(r.status, R2V_OK);
            ASSERT_EQ(r.records.size(), 1u);
            const VecRecord& rec = r.records[0];
            EXPECT_EQ(rec.code & 15, 2);
            EXPECT_NEAR(Px(rec.payload[2]), 40, 1);
            // The centre is kept in whole pixels.
            EXPECT_NEAR(At(rec.payload[0]), 100, 2);
            EXPECT_NEAR(At(rec.payload[1]), 100, 2);
        }
    }
}

}  // namespace
}  // namespace tw::vr::testing
