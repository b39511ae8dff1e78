// The CAD driver: status codes, failures and the run after them, emission of
// the vector records, progress, and the drawn corpus.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "vectorizer/passes/cad_driver_fixture.h"
#include "vectorizer/passes/junctions_fixture.h"
#include "vectorizer/store/consistency_checks.h"
#include "vectorizer/store/error_report.h"

namespace tw::vr::testing {
namespace {

using vrdraw::Blank;

using vrdraw::Picture;

// A small drawing with lines, a ring and a crossing.
TPicture* Sample() {
    // The horizontal and vertical bars cross at (40, 30). The slanted bar starts and ends outside
    // the ring but passes about 30 px from its centre, inside the radius of 50, so it cuts the
    // ring twice.
    TPicture* p = Blank(300, 240);
    vrdraw::Bar(p, 20, 30, 260, 30, 3);
    vrdraw::Bar(p, 40, 10, 40, 200, 3);
    vrdraw::Ring(p, 180, 140, 50, 3);
    vrdraw::Bar(p, 100, 120, 240, 220, 2);
    return p;
}

// The sink keeps the pointer itself, so the vector has to outlive every run made with this config.
// With null the messages are dropped.
VrConfig QuietConfig(std::vector<std::string>* messages) {
    VrConfig c;
    c.log_folder = MakeScratchFolder();
    c.error_stream = [](std::string_view) {};
    c.debug_sink = [messages](std::string_view s) {
        if (messages) messages->emplace_back(s);
    };
    return c;
}

// The statuses separate an empty picture from one that yields no output: blank gives R2V_NOTHING,
// while specks give R2V_OK with an empty stream.
TEST(CadDriver, StatusTable) {
    VrConfig config = QuietConfig(nullptr);
    VrCadRun run;
    run.config = &config;
    {
        Picture blank(Blank(100, 100));
        CadRun r = RunCad(blank.p, run);
        EXPECT_EQ(r.status, R2V_NOTHING);
        EXPECT_TRUE(r.records.empty());
    }
    {
        Picture noise(Blank(100, 100));
        for (int i = 0; i < 5; ++i) vrdraw::Bar(noise.p, 10 + 15 * i, 20, 12 + 15 * i, 20, 2);
        CadRun r = RunCad(noise.p, run);
        EXPECT_EQ(r.status, R2V_OK);
        EXPECT_TRUE(r.records.empty());
    }
    Picture sample(Sample());
    // Reference for the comparisons below. A failed reference would make them meaningless, hence
    // the assertion.
    const CadRun clean = RunCad(sample.p, run);
    ASSERT_EQ(clean.status, R2V_OK);
    EXPECT_FALSE(clean.records.empty());
    // Out of memory at points spread over the whole run, then an internal
    // error in a pass: each gives its code, and the next run is the clean one.
    long total = 0;
    // A copy, so that the observer does not end up in the runs below. It reads the allocation
    // count once junction processing is done, which puts every failure point derived from it no
    // later than the end of that pass.
    VrCadRun counting = run;
    counting.after_pass = [&](const char* name, VrDatabase*) {
        if (std::string(name) == "junction processing") total = vrCtx().heap.allocations();
    };
    ASSERT_EQ(RunCad(sample.p, counting).status, R2V_OK);
    // Keeps the fractions below usable: even the smallest, total / 8, is then at least 2, so no
    // failure point is 0.
    ASSERT_GT(total, 20);
    // For a total of 800 the points are 1, 2, 100, 266, 400, 600 and 799.
    for (long n : {1L, 2L, total / 8, total / 3, total / 2, 3 * total / 4, total - 1}) {
        SCOPED_TRACE(n);
        VrCadRun failing = run;
        failing.prepare = [n](VrContext& ctx) { ctx.heap.fail_allocation(n); };
        EXPECT_EQ(RunCad(sample.p, failing).status, R2V_NO_MEMORY);
        CadRun again = RunCad(sample.p, run);
        EXPECT_EQ(again.status, R2V_OK);
        EXPECT_EQ(again.records, clean.records);
    }
    for (const char* pass : {"object pipeline", "hole filling", "extended conversion", "junction processing"}) {
        SCOPED_TRACE(pass);
        VrCadRun failing = run;
        // The error is raised from the observer, so the run unwinds with the database just as the
        // named pass left it. A name that the driver never reports would let the run succeed and
        // fail the status check.
        failing.after_pass = [pass](const char* name, VrDatabase*) {
            if (std::string(name) == pass) Err_Rtn("injected", 58);
        };
        EXPECT_EQ(RunCad(sample.p, failing).status, R2V_FAILED);
        EXPECT_EQ(RunCad(sample.p, run).records, clean.records);
    }
}

// Calls vrEmitRecords directly on the fixture's object, with no image and no passes, so that each
// field of a record can be set by hand.
class EmitTest : public JuncTest {
public:
    std::vector<VecRecord> Emit() {
        VrDatabase db{};
        db.objects = object_;
        std::vector<VecRecord> out;
        vrEmitRecords(&db, [&](std::int32_t code, const std::int32_t* p) {
            // The payload length is not passed along; it follows from the low four bits of the
            // code.
            out.push_back({code, std::vector<std::int32_t>(p, p + PayloadSize(code))});
        });
        return out;
    }
};

TEST_F(EmitTest, CodesModifiersAndPayloads) {
    VrRecord* a = XLine(nullptr, nullptr, 1, 2, 3, 4, 10, 2);
    VrRecord* b = XLine(nullptr, nullptr, 5, 6, 7, 8, 3, 2);
    b->cls = 1;
    b->mark = 2;
    VrRecord* hidden = XLine(nullptr, nullptr, 9, 9, 19, 9, 10, 2);
    // Class 255 keeps a record out of the stream: no expected entry has its coordinates.
    hidden->cls = 255;
    VrRecord* arc = XArc(nullptr, nullptr, 10, 0, 0, 10, 0, 0, 10, 10, 5);
    arc->cls = 1;
    arc->mark = 2;  // arcs never carry the alignment modifier
    VrRecord* circle = XArc(nullptr, nullptr, 20, 0, 20, 0, 0, 0, 20, 5, 5, VR_CIRCLE);
    VrRecord* blob = XBlob(50, 50);
    VrShape* tri = vrCreateShape(SHAPE_POLYGON, 3, 7);
    // Seven words: three x, y pairs and the closing 0xFFFF, which does not reach the payload.
    const std::uint16_t corners[7] = {10, 20, 30, 20, 20, 5, 0xFFFF};
    std::copy(corners, corners + 7, tri->data());
    VrShape* quad = vrCreateShape(SHAPE_POLYGON, 4, 9);
    // Both shapes hang on the same blob, but only the three-cornered one is expected in the
    // stream.
    tri->next = quad;
    blob->shapes = tri;
    (void)a;
    (void)circle;
    // The low four bits give the kind, cls 1 adds 16 and mark 2 adds 256 on a line, so b has 273 =
    // 256 + 16 + 1 and the arc 18 = 16 + 2. Widths go from fifths of a pixel to 1/1024 px,
    // truncated: 3 * 1024 / 5 = 614, and 10 gives 2048.
    const std::vector<VecRecord> expected = {
        {273, {P(5), P(6), P(7), P(8), 614}},  // the chain holds the newest first
        {1, {P(1), P(2), P(3), P(4), 2048}},
        {18, {0, 0, P(10), P(10), 0, 0, P(10), 2048}},
        {3, {0, 0, P(20), 1024}},
        {4, {10240, 20480, 30720, 20480, 20480, 5120}},
    };
    EXPECT_EQ(Emit(), expected);
}

// Global because the progress callback is a plain function that receives only the percentage.
std::vector<int> g_progress;
void Record(int percent) { g_progress.push_back(percent); }

TEST(CadDriver, ProgressIsFilteredInThePipelineAndStraightAfterIt) {
    VrConfig config = QuietConfig(nullptr);
    Picture sample(Sample());
    r2vSetProgressCallback(Record);
    VrCadRun run;
    run.config = &config;
    run.after_pass = [](const char* name, VrDatabase*) {
        if (std::string(name) != "object pipeline") return;
        r2vReportProgress(0.5, 1.0);
        r2vReportProgress(0.5, 1.0);  // the same value again: suppressed
    };
    g_progress.clear();
    ASSERT_EQ(RunCad(sample.p, run).status, R2V_OK);
    // 45 is the injected 0.5 of 1.0, still scaled to the pipeline's share of 90. The values from
    // 91 on come from the later passes and arrive unscaled.
    const std::vector<int> tail = {45, 91, 93, 94, 95, 97, 99, 100};
    // Asks for at least one report from the pipeline itself ahead of the tail, and keeps the
    // iterator subtraction below in range.
    ASSERT_GE(g_progress.size(), tail.size() + 1);
    EXPECT_TRUE(std::equal(tail.begin(), tail.end(), g_progress.end() - static_cast<long>(tail.size())));
    for (std::size_t i = 0; i + tail.size() < g_progress.size(); ++i) {
        EXPECT_LE(g_progress[i], 90);
        if (i > 0) {
            EXPECT_NE(g_progress[i], g_progress[i - 1]);
        }
    }
    // A second run reports its first value again: each run starts afresh.
    const int first = g_progress.front();
    g_progress.clear();
    // No observer this time, so nothing is injected. The callback is still installed from before.
    ASSERT_EQ(RunCad(sample.p, VrCadRun{&config, {}, {}, {}, {}}).status, R2V_OK);
    ASSERT_FALSE(g_progress.empty());
    EXPECT_EQ(g_progress.front(), first);
    // The callback outlasts a run, so it has to be removed here or later tests would go on
    // reporting into g_progress.
    r2vSetProgressCallback(nullptr);
    g_progress.clear();
    ASSERT_EQ(RunCad(sample.p, VrCadRun{&config, {}, {}, {}, {}}).status, R2V_OK);
    EXPECT_TRUE(g_progress.empty());
}

TEST(CadDriver, ChecksStayQuietAfterEveryPass) {
    std::vector<std::string> messages;
    VrConfig config = QuietConfig(&messages);
    Picture sample(Sample());
    VrCadRun run;
    run.config = &config;
    std::vector<std::string> passes;
    run.after_pass = [&](const char* name, VrDatabase* db) {
        passes.emplace_back(name);
        // Findings of the check arrive through the config's debug sink, so an empty message list
        // means that it had no complaint after any pass.
        vrCheckNow(db);
    };
    ASSERT_EQ(RunCad(sample.p, run).status, R2V_OK);
    EXPECT_EQ(messages, std::vector<std::string>{});
    // Without this, an observer that was never called would also leave the messages empty and
    // pass.
    EXPECT_GE(passes.size(), 10u);
}

TEST(CadDriver, SameImageSameStreamTwiceAndOnTwoThreads) {
    VrConfig config = QuietConfig(nullptr);
    Picture a(Sample()), b(Sample());
    VrCadRun run;
    run.config = &config;
    const CadRun first = RunCad(a.p, run);
    EXPECT_EQ(RunCad(a.p, run).records, first.records);
    CadRun r1, r2;
    // The threads share the config and the run description, but RunCad takes the run by value and
    // sets the receiver on its own copy, so the two streams stay apart. The results are read only
    // after both joins.
    std::thread t1([&] { r1 = RunCad(a.p, run); });
    std::thread t2([&] { r2 = RunCad(b.p, run); });
    t1.join();
    t2.join();
    EXPECT_EQ(r1.records, first.records);
    EXPECT_EQ(r2.records, first.records);
}

// vrtool --cad: the record stream of the two bars of bars.tif, with the
// checks forced after every pass and silent.
TEST(CadDriver, VrtoolPrintsTheRecordStream) {
    // The tool is looked for next to the test binary, whatever the working directory is.
    const std::filesystem::path tool = std::filesystem::read_symlink("/proc/self/exe").parent_path() / "vrtool";
    if (!std::filesystem::exists(tool)) GTEST_SKIP() << "vrtool not built";
    const std::string tif = (std::filesystem::path(TW_TEST_DATA_DIR) / "vectorizer" / "bars.tif").string();
    // Runs the tool with its output and error streams sent to files, and returns its exit code, or
    // -1 if it could not be started. The output is read only after the wait, when the file is
    // complete.
    auto run = [&](std::vector<std::string> args, std::string* out) {
        const std::string out_path = ::testing::TempDir() + "vrtool_cad_out.txt";
        const std::string err_path = ::testing::TempDir() + "vrtool_cad_err.txt";
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // argv needs writable char pointers, so it points into this copy and into args, which was
        // taken by value; both outlive the spawn.
        std::string t = tool.string();
        std::vector<char*> argv{t.data()};
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_t pid;
        int status = -1;
        if (posix_spawn(&pid, t.c_str(), &actions, nullptr, argv.data(), environ) == 0 &&
            waitpid(pid, &status, 0) == pid && WIFEXITED(status))
            status = WEXITSTATUS(status);
        posix_spawn_file_actions_destroy(&actions);
        std::ifstream in(out_path);
        std::stringstream text;
        text << in.rdbuf();
        *out = text.str();
        return status;
    };
    std::string out;
    ASSERT_EQ(run({"--cad", tif}, &out), 0);
    std::istringstream lines(out);
    int horizontal = 0, vertical = 0, count = 0;
    for (std::string line; std::getline(lines, line); ++count) {
        std::istringstream in(line);
        int code, x1, y1, x2, y2, w;
        ASSERT_TRUE(in >> code >> x1 >> y1 >> x2 >> y2 >> w) << line;
        EXPECT_EQ(code, 1);
        EXPECT_EQ(w, 4096);
        // Coordinates are in 1/1024 px, so the bar may lie 1 px either side of 11: y from 10240 to
        // 12288. Both ends must agree exactly.
        if (y1 == y2 && std::abs(y1 - 11 * 1024) <= 1024) ++horizontal;
        if (x1 == x2 && std::abs(x1 - 21 * 1024) <= 1024) ++vertical;
    }
    EXPECT_EQ(count, 2);
    EXPECT_EQ(horizontal, 1);
    EXPECT_EQ(vertical, 1);
    // Only the exit codes matter here: 1 for options that do not go together, 2 for an input that
    // cannot be opened.
    EXPECT_EQ(run({"--cad", "--map", tif}, &out), 1);
    EXPECT_EQ(run({"--cad", "/nonexistent.tif"}, &out), 2);
}

}  // namespace
}  // namespace tw::vr::testing
