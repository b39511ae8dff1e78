// Both conversions on pages of random speckle, the pictures of a dirty scan:
// a junction of more links than 16 bits count still converts, and the forced
// checks stay quiet after every pass.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "vectorizer/passes/cad_driver_fixture.h"
#include "vectorizer/passes/map_checks_fixture.h"
#include "vectorizer/passes/map_driver_fixture.h"
#include "vectorizer/store/database.h"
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

// Half black, 1000 x 1000 (seed 1): one junction blob gathers more than 32767
// links (40,211). Either driver converts the page, with no report in the
// log, and gives lines; the engine's heap stays within a quarter of a block
// per pixel at every pass (its segments: the pooled heap only, under
// AddressSanitizer every block is its own malloc).
class DenseSpeckleDriver : public DenseSpeckle, public ::testing::WithParamInterface<bool> {};

TEST_P(DenseSpeckleDriver, AJunctionOfMoreThan32767LinksConverts) {
    const bool map = GetParam();
    Picture page(vrdraw::Noise(1000, 1000, 0.5, 1));
    VrContext* context = nullptr;
    std::size_t most_blocks = 0, most_segments = 0;
    int widest = 0;
    const auto prepare = [&](VrContext& c) { context = &c; };
    const auto after_pass = [&](const char* pass, VrDatabase* db) {
        most_blocks = std::max(most_blocks, context->heap.live_blocks());
        most_segments = std::max(most_segments, context->heap.segments_made());
        if (!db || !db->objects) return;
        pass_ = pass;
        vrCheckNow(db);
        VrStoreSaver saved;
        V_Set_object_list(db->objects);
        V_Begin_scan(vrTypeBit(VR_BLOB), 0);
        while (VrRecord* b = V_Next_record()) widest = std::max(widest, b->nlinks);
        V_End_scan();
    };
    int lines = 0;
    if (map) {
        VrMapRun run;
        run.config = &config_;
        run.prepare = prepare;
        run.after_pass = after_pass;
        const MapRun m = RunMap(page.p, run);
        EXPECT_EQ(m.status, R2V_OK);
        lines = m.count(1) + m.count(5);
    } else {
        VrCadRun run;
        run.config = &config_;
        run.prepare = prepare;
        run.after_pass = after_pass;
        const CadRun c = RunCad(page.p, run);
        EXPECT_EQ(c.status, R2V_OK);
        for (const VecRecord& r : c.records) lines += (r.code & 15) == 1;
    }
    EXPECT_GT(widest, 32767);
    EXPECT_GT(lines, 1000);
    EXPECT_EQ(Log(), "");
    EXPECT_EQ(reports_, std::vector<std::string>{});
    // A run takes about 63,000 blocks and 110 MiB of segments here.
    EXPECT_LT(most_blocks, 250'000u);
    if (kVrHeapPools) {
        EXPECT_LT(most_segments, 4096u);  // 256 MiB of 64 KiB segments
    }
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
