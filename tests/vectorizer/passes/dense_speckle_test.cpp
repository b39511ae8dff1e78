// Both conversions on pages of random speckle, the pictures of a dirty scan:
// a junction of more links than its count holds ends the run cleanly, and the
// forced checks stay quiet after every pass.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "vectorizer/passes/cad_driver_fixture.h"
#include "vectorizer/passes/map_checks_fixture.h"
#include "vectorizer/passes/map_driver_fixture.h"
#include "vectorizer/store/store_fixture.h"

namespace tw::vr::testing {
namespace {

using vrdraw::Picture;

class DenseSpeckle : public ::testing::Test {
protected:
    DenseSpeckle() : folder_(MakeScratchFolder()) {
        config_.log_folder = folder_;
        config_.error_stream = [](std::string_view) {};
        config_.debug_sink = [this](std::string_view s) { reports_.push_back(pass_ + ": " + std::string(s)); };
    }
    ~DenseSpeckle() override { std::filesystem::remove_all(folder_); }

    std::string Log() const {
        std::ifstream in(folder_ + "/osr.err");
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    std::string folder_;
    VrConfig config_;
    std::string pass_;
    std::vector<std::string> reports_;
};

// Half black, 900 x 900: one junction blob gathers more than 32767 links.
// Either driver gives up with 24, the internal error in the log, no record,
// and nothing left allocated; the next run converts as usual. (The blob pass
// is the drivers' shared step, so the MAP driver stops on this page too.)
class DenseSpeckleDriver : public DenseSpeckle, public ::testing::WithParamInterface<bool> {};

TEST_P(DenseSpeckleDriver, AJunctionBeyondItsLinkCountEndsTheRunWith24) {
    const bool map = GetParam();
    Picture page(vrdraw::Noise(900, 900, 0.5, 1));
    Picture bar(vrdraw::Blank(200, 100));
    vrdraw::Bar(bar.p, 20, 50, 180, 50, 3);
    if (map) {
        VrMapRun run;
        run.config = &config_;
        const MapRun m = RunMap(page.p, run);
        EXPECT_EQ(m.status, R2V_FAILED);
        EXPECT_TRUE(m.records.empty());
        EXPECT_EQ(RunMap(bar.p, run).count(1), 1);
    } else {
        VrCadRun run;
        run.config = &config_;
        const CadRun c = RunCad(page.p, run);
        EXPECT_EQ(c.status, R2V_FAILED);
        EXPECT_TRUE(c.records.empty());
        EXPECT_EQ(RunCad(bar.p, run).records.size(), 1u);
    }
    const std::string log = Log();
    std::size_t reports = 0;
    for (std::size_t at = 0; (at = log.find("Error: vrvBlobAddLink(): too many links : Internal Error 58", at)) !=
                             std::string::npos;
         ++at)
        ++reports;
    EXPECT_EQ(reports, 1u) << log;
}

INSTANTIATE_TEST_SUITE_P(Drivers, DenseSpeckleDriver, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Map" : "Cad"; });

// Pages on which a purge of spatial desegmentation once left a node listing
// the record it deleted (96 x 96 at 30 %, seed 959), and sparser and denser
// ones: the checks forced after every pass of either driver report nothing.
TEST_F(DenseSpeckle, ForcedChecksStayQuietAfterEveryPass) {
    const struct {
        int size;
        double fraction;
        unsigned seed;
    } pages[] = {{96, 0.3, 959}, {160, 0.1, 3}, {160, 0.5, 4}};
    for (const auto& page : pages) {
        SCOPED_TRACE(::testing::Message() << page.size << " px, " << page.fraction << ", seed " << page.seed);
        Picture p(vrdraw::Noise(page.size, page.size, page.fraction, page.seed));
        reports_.clear();
        VrCadRun cad;
        cad.config = &config_;
        cad.after_pass = [this](const char* pass, VrDatabase* db) {
            pass_ = pass;
            vrCheckNow(db);
        };
        EXPECT_EQ(RunCad(p.p, cad).status, R2V_OK);
        EXPECT_EQ(reports_, std::vector<std::string>{});

        EveryPassChecks checks;
        VrConfig map_config = config_;
        map_config.debug_sink = [&](std::string_view s) { checks.Sink(s); };
        VrMapRun map;
        map.config = &map_config;
        map.prepare = [](VrContext&) { vrForceChecks(true); };
        map.after_pass = [&](const char* pass, VrDatabase* db) { checks.After(pass, db); };
        EXPECT_EQ(RunMap(p.p, map).status, R2V_OK);
        EXPECT_EQ(checks.Unexplained(), std::vector<std::string>{});
    }
}

}  // namespace
}  // namespace tw::vr::testing
