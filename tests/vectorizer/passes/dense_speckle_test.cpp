// Both conversions on pages of random speckle, the pictures of a dirty scan:
// a junction of more links than its count holds ends the run cleanly.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "vectorizer/passes/cad_driver_fixture.h"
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

// Half black, 900 x 900: one junction blob gathers more than 32767 links. Both
// drivers give up with 24, the internal error in the log, no record, and
// nothing left allocated; the next run converts as usual.
TEST_F(DenseSpeckle, AJunctionBeyondItsLinkCountEndsTheRunWith24) {
    Picture page(vrdraw::Noise(900, 900, 0.5, 1));
    VrCadRun cad;
    cad.config = &config_;
    const CadRun c = RunCad(page.p, cad);
    EXPECT_EQ(c.status, R2V_FAILED);
    EXPECT_TRUE(c.records.empty());
    VrMapRun map;
    map.config = &config_;
    const MapRun m = RunMap(page.p, map);
    EXPECT_EQ(m.status, R2V_FAILED);
    EXPECT_TRUE(m.records.empty());
    const std::string log = Log();
    std::size_t reports = 0;
    for (std::size_t at = 0; (at = log.find("Error: vrvBlobAddLink(): too many links : Internal Error 58", at)) !=
                             std::string::npos;
         ++at)
        ++reports;
    EXPECT_EQ(reports, 2u) << log;

    Picture bar(vrdraw::Blank(200, 100));
    vrdraw::Bar(bar.p, 20, 50, 180, 50, 3);
    EXPECT_EQ(RunCad(bar.p, cad).records.size(), 1u);
}

}  // namespace
}  // namespace tw::vr::testing
