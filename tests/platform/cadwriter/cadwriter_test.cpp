#include "platform/cadwriter/cadwriter.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace tw::cadwriter {
namespace {

namespace fs = std::filesystem;

std::string Slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

class CadWriterTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("tw_cadwriter_" + std::to_string(::getpid()));
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    fs::path dir_;
};

// The whole file of a small drawing, byte for byte as its format says.
TEST_F(CadWriterTest, WritesTheDocumentedTextFile) {
    QvdTextWriter w;
    const double p1[2] = {1, 2}, p2[2] = {3.5, -0.25};
    const double rec[9] = {1, -0.0, 5, 3.6, 1.4, 1.4, 1.5, 0, 0};
    ASSERT_TRUE(w.Begin());
    ASSERT_TRUE(w.SetScale(0.5));
    ASSERT_TRUE(w.SetCreated(2024, 3, 9));
    ASSERT_TRUE(w.SetUpdated(2024, 3, 9));
    ASSERT_TRUE(w.DefineLayer(0, "\x90\x7D", 1));
    ASSERT_TRUE(w.SetCurrentLayer(0));
    ASSERT_TRUE(w.BeginGroup(p1, "Group0"));
    ASSERT_TRUE(w.Line(p1, p2, 2, 5, 1));
    ASSERT_TRUE(w.EndGroup());
    ASSERT_TRUE(w.Text(p1, "A\x1Cn\"\\", rec, 1, 4));
    const fs::path out = dir_ / "a.qvd";
    ASSERT_TRUE(w.WriteDrawing(out.c_str(), 0));
    ASSERT_TRUE(w.End());
    EXPECT_EQ(Slurp(out),
              "QVDTEXT 1\n"
              "1 begin\n"
              "14 scale 0.5\n"
              "10 created 2024 3 9\n"
              "11 updated 2024 3 9\n"
              "12 layer 0 \"\x90\x7D\" 1\n"
              "13 current 0\n"
              "15 group 1 2 \"Group0\"\n"
              "2 line 1 2 3.5 -0.25 2 5 1\n"
              "16 endgroup\n"
              "5 text 1 2 \"A\\x1Cn\\x22\\x5C\" 1 -0 5 3.6000000000000001 1.3999999999999999 1.3999999999999999 1.5 0 0 1 4\n"
              "END 10\n");
}

TEST_F(CadWriterTest, RefusesCallsOutsideADrawingAndAnUnreadableImage) {
    QvdTextWriter w;
    const double p[2] = {0, 0};
    EXPECT_FALSE(w.Line(p, p, 1, 1, 1));  // before begin
    ASSERT_TRUE(w.Begin());
    const fs::path notTiff = dir_ / "x.tif";
    std::ofstream(notTiff) << "not a tiff";
    EXPECT_FALSE(w.Image(p, notTiff.c_str(), 1.0, 1, 0));
    EXPECT_FALSE(w.Image(p, (dir_ / "missing.tif").c_str(), 1.0, 1, 0));
    // A refused call spoils the drawing: nothing is written.
    const fs::path out = dir_ / "b.qvd";
    std::ofstream(out) << "old";
    EXPECT_FALSE(w.WriteDrawing(out.c_str(), 0));
    EXPECT_EQ(Slurp(out), "old");
}

TEST_F(CadWriterTest, ImageRecordsTheTiffLengthAndAFailedWriteKeepsTheOldFile) {
    QvdTextWriter w;
    ASSERT_TRUE(w.Begin());
    const fs::path tiff = dir_ / "m.tif";
    std::ofstream(tiff, std::ios::binary) << std::string("II*\0\x08\0\0\0", 8);
    const double o[2] = {0, 0};
    ASSERT_TRUE(w.Image(o, tiff.c_str(), 1.0, 1, 0));
    EXPECT_EQ(w.Lines().back(), "6 image 0 0 \"" + tiff.string() + "\" 1 1 0 8");
    EXPECT_FALSE(w.WriteDrawing((dir_ / "no/such/folder.qvd").c_str(), 0));
}

}  // namespace
}  // namespace tw::cadwriter
