// The RASTTRACE trace: golden text for a few calls, and a trace that stays
// off once RASTTRACE was found unset.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "raster/call_trace.h"
#include "raster/engine_state.h"
#include "raster/raster_edit.h"
#include "raster/warp.h"

namespace {

// Binary mode keeps the bytes as written. A file that can't be opened reads as an empty string.
std::string Read(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Whether tracing is on is remembered from the first call, so Reset runs before and after each
// test to make the next call look at RASTTRACE again.
class CallTrace : public testing::Test {
protected:
    void SetUp() override {
        tw::raster::ResetEngine();
        // The seed and the fixture's address make it unlikely that two runs share a folder.
        dir_ = std::filesystem::temp_directory_path() /
               ("tw-trace-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                std::to_string(reinterpret_cast<std::uintptr_t>(this)));
        std::filesystem::create_directories(dir_);
        file_ = dir_ / "trace.c";
        tw::raster::trace_testing::Reset();
    }
    void TearDown() override {
        unsetenv("RASTTRACE");
        tw::raster::trace_testing::Reset();
        tw::raster::ResetEngine();
        std::filesystem::remove_all(dir_);
    }
    std::filesystem::path dir_, file_;
};

TEST_F(CallTrace, WritesEachCallAsCTextBeforeItRuns) {
    // Must come before the first RasterEdit, which settles whether calls are traced.
    setenv("RASTTRACE", file_.c_str(), 1);
    RasterEdit(REDIT_ADD, nullptr);
    gPoint pts[3] = {{10.5, 20}, {30, 40.25}, {-5, 0}};
    gPgon pg{};
    pg.count = 3;
    pg.points = pts;
    RasterEdit(REDIT_POLYGON, &pg);
    RasterEdit(18, nullptr);
    reditTurn turn{0.5};
    RasterEdit(REDIT_TURN, &turn);
    gPoint src{1, 2}, dst{3, 4};
    reditWarp warp{1, 1, &src, &dst};
    RasterEdit(REDIT_WARP, &warp);
    reditColor colour{0, 14, 4, nullptr};
    RasterEdit(REDIT_COLOR, &colour);

    // Tracing is still on here, so the text of every call must already be in the file.
    std::string got = Read(file_);
    // The memory counters are compared by their form.
    std::regex counter(R"(^(/\* (current|maximum) memory used by raster application = )-?[0-9]+( \*/)$)");
    std::istringstream lines(got);
    std::string line, normalised;
    int counters = 0;
    while (std::getline(lines, line)) {
        std::smatch m;
        if (std::regex_match(line, m, counter)) {
            line = m[1].str() + "%ld" + m[3].str();
            ++counters;
        }
        // getline drops the line end and this adds one back, so a missing final newline would go
        // unnoticed.
        normalised += line + "\n";
    }
    // Six calls, each with a current and a maximum line.
    EXPECT_EQ(counters, 12);
    EXPECT_EQ(normalised, Read(std::filesystem::path(TW_TEST_DATA_DIR) / "raster" / "trace_sequence.txt"));
}

TEST_F(CallTrace, AppendsAndNeverTruncates) {
    std::ofstream(file_) << "earlier\n";
    setenv("RASTTRACE", file_.c_str(), 1);
    RasterEdit(REDIT_CANCEL, nullptr);
    std::string got = Read(file_);
    // A prefix test: the old line must still come first, with the trace right behind it.
    EXPECT_EQ(got.rfind("earlier\n/* current memory", 0), 0u);
    EXPECT_NE(got.find("    RasterEdit(REDIT_CANCEL, NULL);\n"), std::string::npos);
}

TEST_F(CallTrace, StaysOffWhenUnsetAtTheFirstCall) {
    unsetenv("RASTTRACE");
    RasterEdit(REDIT_ADD, nullptr);
    // Too late: the call above found the variable unset, and that decision holds until Reset.
    setenv("RASTTRACE", file_.c_str(), 1);
    RasterEdit(REDIT_ADD, nullptr);
    RasterEdit(REDIT_CANCEL, nullptr);
    EXPECT_FALSE(std::filesystem::exists(file_));
}

TEST_F(CallTrace, AnUnopenableFileIsSkippedAndTheCommandStillRuns) {
    // The parent folder doesn't exist, so the open fails.
    setenv("RASTTRACE", (dir_ / "missing" / "trace.c").c_str(), 1);
    reditCreate c{20, 10, 200, 200};
    EXPECT_EQ(RasterEdit(REDIT_CREATE, &c), 0);
    EXPECT_NE(tw::raster::Engine().current(), nullptr);
    // The next call tries again.
    std::filesystem::create_directories(dir_ / "missing");
    // A failed open isn't remembered, unlike an unset variable, so this call creates the file.
    RasterEdit(REDIT_ADD, nullptr);
    EXPECT_TRUE(std::filesystem::exists(dir_ / "missing" / "trace.c"));
}

}  // namespace
