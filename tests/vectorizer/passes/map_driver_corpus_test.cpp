// The MAP driver on drawn contour work: closed wavy contours, two crossing
// wavy lines, a line broken by a small gap; consistency and repeatability.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "vectorizer/passes/map_checks_fixture.h"
#include "vectorizer/passes/map_driver_fixture.h"
#include "vectorizer/store/consistency_checks.h"

namespace tw::vr::testing {
namespace {

using vrdraw::Curve;
using vrdraw::Stroke;
using vrdraw::WavyContour;

using vrdraw::Picture;

double DistanceTo(const Curve& c, double x, double y) {
    double best = 1e30;
    const int n = 20000;
    for (int i = 0; i <= n; ++i) {
        auto q = c(static_cast<double>(i) / n);
        best = std::min(best, std::hypot(q.first - x, q.second - y));
    }
    return best;
}

// The largest distance of the record's points (pixel centres) from the curve.
double Deviation(const MapRecord& r, const Curve& c) {
    double worst = 0;
    for (int i = 0; i < r.count(); ++i) worst = std::max(worst, DistanceTo(c, r.x(i) + 0.5, r.y(i) + 0.5));
    return worst;
}

// The checks forced after every pass and at the driver's own check, after
// junction processing; messages_ gets every report but those of crossovers'
// curve arms before junction processing (map_checks_fixture.h).
class MapCorpusTest : public ::testing::Test {
protected:
    MapCorpusTest() {
        config_.log_folder = ::testing::TempDir();
        config_.debug_sink = [this](std::string_view s) { checks_.Sink(s); };
        config_.error_stream = [](std::string_view) {};
    }
    MapRun Run(TPicture* p) {
        checks_ = EveryPassChecks{};
        VrMapRun run;
        run.config = &config_;
        run.prepare = [](VrContext& ctx) { ctx.debug.forced = true; };
        run.after_pass = [this](const char* pass, VrDatabase* db) { checks_.After(pass, db); };
        MapRun out = RunMap(p, run);
        for (const std::string& m : checks_.Unexplained()) messages_.push_back(m);
        return out;
    }

    VrConfig config_;
    EveryPassChecks checks_;
    std::vector<std::string> messages_;
};

TEST_F(MapCorpusTest, ClosedWavyContoursGiveOnePointListEach) {
    struct Case {
        double radius, amplitude;
        int waves;
    };
    for (const Case c : {Case{60, 6, 5}, Case{120, 10, 7}, Case{180, 12, 9}}) {
        SCOPED_TRACE(c.radius);
        const int size = static_cast<int>(2 * (c.radius + c.amplitude) + 60);
        Picture pic(vrdraw::Blank(size, size));
        const Curve curve = WavyContour(size / 2.0, size / 2.0, c.radius, c.amplitude, c.waves);
        Stroke(pic.p, curve, 3);
        messages_.clear();
        const MapRun out = Run(pic.p);
        ASSERT_EQ(out.status, R2V_OK);
        ASSERT_EQ(out.count(5), 1);
        EXPECT_EQ(out.count(1), 0);
        for (const MapRecord& r : out.records) {
            if (r.code == 5) {
                EXPECT_LE(Deviation(r, curve), 1.0);
            }
        }
        EXPECT_TRUE(messages_.empty()) << messages_.front();
    }
}

TEST_F(MapCorpusTest, CrossingWavyLinesRunStraightThrough) {
    Picture pic(vrdraw::Blank(520, 520));
    const auto [across, down] = vrdraw::CrossingWaves();
    Stroke(pic.p, across, 3);
    Stroke(pic.p, down, 3);
    const MapRun out = Run(pic.p);
    ASSERT_EQ(out.status, R2V_OK);
    ASSERT_EQ(out.count(5), 2);
    int along_across = 0, along_down = 0;
    for (const MapRecord& r : out.records) {
        if (r.code != 5) continue;
        const double da = Deviation(r, across), dd = Deviation(r, down);
        if (da <= 2.0) ++along_across;
        if (dd <= 2.0) ++along_down;
    }
    EXPECT_EQ(along_across, 1);
    EXPECT_EQ(along_down, 1);
    EXPECT_TRUE(messages_.empty()) << messages_.front();
}

// Square-ended strokes. The skeleton tips lie 1 to 2 px inside the stroke
// ends, so a gap of 2 white pixels puts the tips 5 px apart, within the
// reach of two 2 px wide ends (sqrt 32); a 3 px gap puts them 7 px apart.
TEST_F(MapCorpusTest, SmallGapIsBridged) {
    const Curve line = [](double t) {
        return std::pair{60 + 600 * t, 60 + 10 * std::sin(2 * std::numbers::pi * 4 * t)};
    };
    auto stroke = [&](TPicture* p, double t0, double t1) {
        const int n = 2000;
        auto prev = line(t0);
        for (int i = 1; i <= n; ++i) {
            auto q = line(t0 + (t1 - t0) * i / n);
            vrdraw::Bar(p, prev.first, prev.second, q.first, q.second, 2);
            prev = q;
        }
    };
    Picture pic(vrdraw::Blank(720, 120));
    stroke(pic.p, 0, 299.0 / 600);  // last black column 358
    stroke(pic.p, 301.0 / 600, 1);  // first black column 361
    const MapRun out = Run(pic.p);
    ASSERT_EQ(out.status, R2V_OK);
    ASSERT_EQ(out.count(5), 1);
    EXPECT_EQ(out.count(1), 0);
    const MapRecord& r = out.records[0];
    bool left = false, right = false;
    for (int i = 0; i < r.count(); ++i) {
        left = left || r.x(i) < 100;
        right = right || r.x(i) > 620;
    }
    EXPECT_TRUE(left && right);
    EXPECT_TRUE(messages_.empty()) << messages_.front();
}

TEST_F(MapCorpusTest, SameImageGivesTheSameStream) {
    Picture pic(vrdraw::Blank(400, 400));
    Stroke(pic.p, WavyContour(200, 200, 140, 10, 6), 3);
    vrdraw::Bar(pic.p, 20, 380, 120, 380, 3);
    const MapRun a = Run(pic.p);
    const MapRun b = Run(pic.p);
    ASSERT_EQ(a.status, R2V_OK);
    EXPECT_EQ(a.records, b.records);
}

}  // namespace
}  // namespace tw::vr::testing
