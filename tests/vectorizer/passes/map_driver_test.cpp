// The MAP driver: parameters from the unit and resolution, width classes,
// point-list emission, status codes, progress and an allocation failure in
// the polyline emission.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

#include "vectorizer/passes/map_checks_fixture.h"
#include "vectorizer/passes/map_deseg.h"
#include "vectorizer/passes/map_driver_fixture.h"
#include "vectorizer/store/error_report.h"
#include "vectorizer/store/store.h"

namespace tw::vr::testing {
namespace {

using vrdraw::Picture;

std::string ReadLog(const std::string& folder) {
    std::string s;
    if (std::FILE* f = std::fopen((folder + "/osr.err").c_str(), "rb")) {
        char buf[4096];
        while (std::size_t n = std::fread(buf, 1, sizeof buf, f)) s.append(buf, n);
        std::fclose(f);
    }
    return s;
}

class MapDriverTest : public ::testing::Test {
protected:
    MapDriverTest() {
        folder_ = ::testing::TempDir() + "rastmap_" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::filesystem::create_directories(folder_);
        std::filesystem::remove(folder_ + "/osr.err");
        config_.log_folder = folder_;
        config_.error_stream = [](std::string_view) {};
        config_.debug_sink = [](std::string_view) {};
    }
    VrMapRun Run() {
        VrMapRun run;
        run.config = &config_;
        return run;
    }

    std::string folder_;
    VrConfig config_;
};

TEST_F(MapDriverTest, ParametersComeFromTheUnitAndTheResolution) {
    Picture pic(vrdraw::WavyCrossing());
    VrMapParams params = ProgramMapParams();
    params.line_width_max = 2.0;
    const double widths[8] = {0.1, 0.2, 0.2, 0.3, 0.3, 0.4, 0.5, 0.5};
    std::copy(widths, widths + 8, params.widths);
    vrRecogParam seen{};
    VrMapRun run = Run();
    run.parameters = [&](const vrRecogParam& p) { seen = p; };
    ASSERT_EQ(RunMap(pic.p, run, params).status, R2V_OK);
    EXPECT_EQ(seen.kind, 2);
    EXPECT_EQ(seen.resolution, 400);
    EXPECT_EQ(seen.max_line_width, 31);  // 2.0 / 25.4 x 400 = 31.496
    EXPECT_EQ(seen.noise_max, 4);
    EXPECT_EQ(seen.small_max, 0);
    EXPECT_EQ(seen.map_smoothing, 5);
    const std::vector<int> classes(seen.line_widths, seen.line_widths + 6);
    EXPECT_EQ(classes, (std::vector<int>{2, 3, 5, 6, 8, -1}));

    // The same widths converted by the block, before the normalisation.
    VrContext ctx(config_);
    VrContextScope scope(ctx);
    set_mapparam_widths(widths);
    set_mapparam_mode('M');
    const std::int32_t* converted = get_mapparam_widths(0, 400);
    EXPECT_EQ(std::vector<int>(converted, converted + 9), (std::vector<int>{2, 3, 3, 5, 5, 6, 8, 8, -1}));

    // A second run with another unit and resolution uses its own.
    Picture low(vrdraw::WavyCrossing());
    rastSetImageDPI(low.p, 200, 200);
    params.units = 'I';
    params.line_width_max = 0.1;
    ASSERT_EQ(RunMap(low.p, run, params).status, R2V_OK);
    EXPECT_EQ(seen.resolution, 200);
    EXPECT_EQ(seen.max_line_width, 20);
}

TEST_F(MapDriverTest, InvalidLineWidthIsReportedUnderRastmap) {
    VrContext ctx(config_);
    VrContextScope scope(ctx);
    std::int32_t classes[9] = {2, 3, -1, 4, 5, 6, 7, 8, -1};
    EXPECT_EQ(vrRunGuarded([&] { rastSortLineWidths(classes); }), VR_ERR_INVALID);
    const std::string log = ReadLog(folder_);
    EXPECT_NE(log.find("SOURCE\\rastmap"), std::string::npos) << log;
    EXPECT_NE(log.find("93"), std::string::npos);
    EXPECT_NE(log.find("vrMapR2v - Invalid Line Width"), std::string::npos);
    std::int32_t fine[9] = {8, 2, 2, 5, 3, 8, 6, 3, -1};
    rastSortLineWidths(fine);
    EXPECT_EQ(std::vector<int>(fine, fine + 6), (std::vector<int>{2, 3, 5, 6, 8, -1}));
}

TEST_F(MapDriverTest, StatusCodes) {
    Picture blank(vrdraw::Blank(100, 100));
    EXPECT_EQ(RunMap(blank.p, Run()).status, R2V_NOTHING);
    Picture pic(vrdraw::WavyCrossing());
    VrMapParams params = ProgramMapParams();
    params.units = 'X';
    EXPECT_EQ(RunMap(pic.p, Run(), params).status, R2V_FAILED);
    EXPECT_NE(ReadLog(folder_).find("get_param - invalid Units"), std::string::npos);
    EXPECT_EQ(vrMapConvert(nullptr, ProgramMapParams(), Run()), R2V_FAILED);
}

TEST_F(MapDriverTest, ProgressAfterThePasses) {
    Picture pic(vrdraw::WavyCrossing());
    const MapRun out = RunMap(pic.p, Run());
    ASSERT_EQ(out.status, R2V_OK);
    ASSERT_GE(out.progress.size(), 8u);
    const std::vector<int> tail(out.progress.end() - 8, out.progress.end());
    EXPECT_EQ(tail, (std::vector<int>{91, 93, 94, 95, 97, 98, 99, 100}));
    for (std::size_t i = 0; i + 8 < out.progress.size(); ++i) EXPECT_LE(out.progress[i], 90);
    EXPECT_GE(out.count(5), 1);
}

// With the checks forced after every pass, the crossovers' curve arms are
// all they report (junction processing settles those); the driver's own
// check after junction processing is quiet.
TEST_F(MapDriverTest, ChecksAfterEveryPassReportOnlyCurveArms) {
    Picture pic(vrdraw::WavyCrossing());
    EveryPassChecks checks;
    config_.debug_sink = [&](std::string_view s) { checks.Sink(s); };
    VrMapRun run = Run();
    run.prepare = [](VrContext& ctx) { ctx.debug.forced = true; };
    run.after_pass = [&](const char* pass, VrDatabase* db) { checks.After(pass, db); };
    ASSERT_EQ(RunMap(pic.p, run).status, R2V_OK);
    EXPECT_EQ(checks.Unexplained(), std::vector<std::string>{});
    EXPECT_GT(checks.CurveArmReportCount(), 0);
}

TEST_F(MapDriverTest, AllocationFailureInThePolylineEmissionIsOutOfMemory) {
    Picture pic(vrdraw::WavyCrossing());
    VrContext* context = nullptr;
    VrMapRun run = Run();
    run.prepare = [&](VrContext& ctx) { context = &ctx; };
    int polylines = 0;
    run.after_pass = [&](const char* pass, VrDatabase* db) {
        if (std::string(pass) != "junction processing") return;
        // The curves' buffers come first, then the first polyline's.
        int curves = 0;
        vrBeginRecordScan(db, vrTypeBit(VR_CURVE));
        while (vrNextRecord()) ++curves;
        vrBeginRecordScan(db, vrTypeBit(VR_POLYLINE));
        while (vrNextRecord()) ++polylines;
        vrEndRecordScan();
        context->heap.fail_allocation(curves + 1);
    };
    const MapRun out = RunMap(pic.p, run);
    ASSERT_GE(polylines, 1);
    EXPECT_EQ(out.status, R2V_NO_MEMORY);
    const std::string log = ReadLog(folder_);
    EXPECT_NE(log.find("Not enough memory"), std::string::npos) << log;
}

// ---- the emission on records ----

class MapEmissionTest : public ::testing::Test {
protected:
    MapEmissionTest() : scope_(ctx_) {
        db_ = vrCreateVrDatabaseHandle();
        db_->kind = 2;
        object_ = V_New_object();
        vrLinkObject(object_, db_);
        V_Set_object_list(db_->objects);
        V_Set_current_object(object_);
    }
    ~MapEmissionTest() override { vrFreeDatabase(db_); }

    VrRecord* Curve(int n, int x0, int y0) {
        VrRecord* c = V_Create_record(VR_CURVE);
        c->point_total = n;
        c->width = 15;
        VrPointBlock* last = nullptr;
        for (int i = 0; i < n; ++i) {
            if (i % 18 == 0) {
                VrPointBlock* b = vrAllocZeroed<VrPointBlock>();
                (last ? last->next : c->blocks) = b;
                last = b;
            }
            last->points[i % 18] = static_cast<std::uint32_t>(x0 + i) | static_cast<std::uint32_t>(y0 + 2 * i) << 16;
        }
        vrSetStartPoint(c, x0, y0);
        vrSetEndPoint(c, x0 + n - 1, y0 + 2 * (n - 1));
        V_Link_record(c);
        return c;
    }

    std::vector<MapRecord> Emit() {
        std::vector<MapRecord> out;
        vrMapEmitRecords(db_, [&](std::int32_t code, const void* payload) {
            MapRecord r{code, {}, {}};
            if (code == 1) {
                const auto* p = static_cast<const std::int32_t*>(payload);
                r.line.assign(p, p + 5);
            } else {
                const auto* d = static_cast<const double*>(payload);
                r.points.assign(d, d + 2 + 2 * static_cast<int>(d[1]));
            }
            out.push_back(r);
        });
        return out;
    }

    VrContext ctx_;
    VrContextScope scope_;
    VrDatabase* db_;
    VrObject* object_;
};

TEST_F(MapEmissionTest, CurveOfFortyPointsSpansThreeBlocks) {
    Curve(40, 10, 20);
    const std::vector<MapRecord> out = Emit();
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].code, 5);
    ASSERT_EQ(out[0].points.size(), 82u);  // 41 pairs
    EXPECT_EQ(out[0].points[0], 15 * 1024 / 5);
    EXPECT_EQ(out[0].count(), 40);
    for (int i = 0; i < 40; ++i) {
        EXPECT_EQ(out[0].x(i), 10 + i);
        EXPECT_EQ(out[0].y(i), 20 + 2 * i);
    }
}

TEST_F(MapEmissionTest, PolylineOfLineAndCurveListsSharedPointsOnce) {
    VrRecord* j0 = V_Create_record(VR_BLOB);
    VrRecord* j1 = V_Create_record(VR_BLOB);
    VrRecord* j2 = V_Create_record(VR_BLOB);
    for (VrRecord* j : {j0, j1, j2}) V_Link_record(j);
    VrRecord* line = V_Create_record(VR_LINE);
    line->start = j0;
    line->end = j1;
    vrSetStartPoint(line, 0, 0);
    vrSetEndPoint(line, 10, 20);
    V_Link_record(line);
    VrRecord* curve = Curve(5, 10, 20);
    curve->start = j1;
    curve->end = j2;
    VrRecord* members[2] = {line, curve};
    std::int32_t flags[2] = {1, 1};
    VrRecord header{};
    header.start = j0;
    header.end = j2;
    header.pntlength = 7;
    VrRecord* p = Make_map_polyline(members, 2, flags, &header, 0);
    EXPECT_EQ(vrMapPolylinePointCount(p), 6);  // 2 + 5 + 1 - 2
    const std::vector<MapRecord> out = Emit();
    ASSERT_EQ(out.size(), 1u);  // the members are absorbed
    ASSERT_EQ(out[0].count(), 6);
    const std::vector<double> xs = {0, 10, 11, 12, 13, 14};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(out[0].x(i), xs[i]) << i;
    EXPECT_EQ(out[0].y(5), 28);
}

TEST_F(MapEmissionTest, PolylineTraversedBackwardReadsTheCurveFromItsEnd) {
    VrRecord* j0 = V_Create_record(VR_BLOB);
    VrRecord* j1 = V_Create_record(VR_BLOB);
    VrRecord* j2 = V_Create_record(VR_BLOB);
    for (VrRecord* j : {j0, j1, j2}) V_Link_record(j);
    VrRecord* curve = Curve(5, 10, 20);  // (10,20) .. (14,28)
    curve->start = j1;
    curve->end = j0;
    VrRecord* line = V_Create_record(VR_LINE);
    line->start = j2;
    line->end = j1;
    vrSetStartPoint(line, 0, 0);
    vrSetEndPoint(line, 10, 20);
    V_Link_record(line);
    VrRecord* members[2] = {curve, line};
    std::int32_t flags[2] = {0, 0};
    VrRecord header{};
    header.start = j0;
    header.end = j2;
    VrRecord* p = Make_map_polyline(members, 2, flags, &header, 0);
    EXPECT_EQ(vrX1(p), 14);
    const std::vector<MapRecord> out = Emit();
    ASSERT_EQ(out.size(), 1u);
    ASSERT_EQ(out[0].count(), 6);
    const std::vector<double> xs = {14, 13, 12, 11, 10, 0};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(out[0].x(i), xs[i]) << i;
}

}  // namespace
}  // namespace tw::vr::testing

namespace tw::vr::testing {
namespace {

// vrtool --contour: the two bars of bars.tif come out as two code-1 records.
TEST(MapDriverTool, VrtoolPrintsTheMapRecordStream) {
    const std::filesystem::path tool = std::filesystem::read_symlink("/proc/self/exe").parent_path() / "vrtool";
    if (!std::filesystem::exists(tool)) GTEST_SKIP() << "vrtool not built";
    const std::string tif = (std::filesystem::path(TW_TEST_DATA_DIR) / "vectorizer" / "bars.tif").string();
    const std::string out_path = ::testing::TempDir() + "vrtool_map_out.txt";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::string t = tool.string(), flag = "--contour", file = tif;
    char* argv[] = {t.data(), flag.data(), file.data(), nullptr};
    pid_t pid;
    int status = -1;
    if (posix_spawn(&pid, t.c_str(), &actions, nullptr, argv, environ) == 0 && waitpid(pid, &status, 0) == pid &&
        WIFEXITED(status))
        status = WEXITSTATUS(status);
    posix_spawn_file_actions_destroy(&actions);
    ASSERT_EQ(status, 0);
    std::ifstream in(out_path);
    int lines = 0;
    for (std::string line; std::getline(in, line); ++lines) EXPECT_EQ(line.rfind("1 ", 0), 0u) << line;
    EXPECT_EQ(lines, 2);
}

}  // namespace
}  // namespace tw::vr::testing
