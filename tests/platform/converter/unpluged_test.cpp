#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

namespace fs = std::filesystem;

std::string Slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

class UnplugedTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("tw_unpluged_" + std::to_string(::getpid()));
        fs::create_directories(dir_);
        input_ = dir_ / "TMP0001.tmp";
        std::ofstream(input_, std::ios::binary) << dxf_;
    }
    void TearDown() override { fs::remove_all(dir_); }
    // The program's exit code, standard error into *err.
    int Run(const fs::path& target, std::string* err) {
        const fs::path errFile = dir_ / "stderr.txt";
        const std::string cmd = std::string("'") + TW_UNPLUGED + "' '" + input_.string() + "' '" + target.string() +
                                "' 0 0 -1 2>'" + errFile.string() + "'";
        const int status = std::system(cmd.c_str());
        *err = Slurp(errFile);
        fs::remove(errFile);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    const std::string dxf_ = std::string("  0\r\nSECTION\r\n  2\r\nHEADER\r\n\x90\x7D\r\n  0\r\nEOF\r\n", 40);
    fs::path dir_, input_;
};

TEST_F(UnplugedTest, ADxfTargetIsTheInputByteForByte) {
    std::string err;
    for (const char* name : {"out.dxf", "OUT.DXF"}) {
        const fs::path target = dir_ / name;
        std::ofstream(target) << "old";
        EXPECT_EQ(Run(target, &err), 0) << err;
        EXPECT_EQ(Slurp(target), dxf_);
    }
}

TEST_F(UnplugedTest, ADwgTargetIsRefusedAndNothingIsMade) {
    std::string err;
    const fs::path target = dir_ / "plan.dwg";
    EXPECT_NE(Run(target, &err), 0);
    EXPECT_NE(err.find("DWG"), std::string::npos);
    EXPECT_FALSE(fs::exists(target));
    // An existing DWG file stays as it was.
    std::ofstream(target) << "old";
    EXPECT_NE(Run(target, &err), 0);
    EXPECT_EQ(Slurp(target), "old");
}

TEST_F(UnplugedTest, AMissingInputLeavesTheTarget) {
    std::string err;
    const fs::path target = dir_ / "out.dxf";
    std::ofstream(target) << "old";
    fs::remove(input_);
    EXPECT_NE(Run(target, &err), 0);
    EXPECT_FALSE(err.empty());
    EXPECT_EQ(Slurp(target), "old");
}

}  // namespace
