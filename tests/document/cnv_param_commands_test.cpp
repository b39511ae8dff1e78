// The parameter file commands: the file dialog, the current file and the messages.
#include "document/cnv_param_commands.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "exchange/cnv_params.h"
#include "platform/message/message_sink.h"
#include "support/fifo.h"

namespace tw::document {
namespace {

namespace fs = std::filesystem;
using exchange::CnvParamPath;
using exchange::CnvParams;

// A file that does not exist reads as an empty string, so a search in it finds nothing.
std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}
void Spit(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// Gives each test an empty folder of its own and default parameters. The parameters, the current
// path and the chooser are global, so they are put back afterwards.
class CnvParamsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the final name over the X's, so the template has to be a writable array.
        char tmpl[] = "/tmp/tw_cnv_XXXXXX";
        dir_ = ::mkdtemp(tmpl);
        exchange::ResetCnvParams();
    }
    void TearDown() override {
        // The choosers refer to locals of the test body, which are gone by now.
        SetCnvFileChooser(nullptr);
        exchange::ResetCnvParams();
        fs::remove_all(dir_);
    }
    std::string dir_;
};

TEST_F(CnvParamsTest, OpenAndSaveThroughTheFileDialog) {
    message::RecordingSink sink;
    message::ScopedSink scoped(sink);
    // The chooser reads this by reference, so each assignment below sets what the next dialog
    // returns; an empty optional means cancelled.
    std::optional<std::string> answer;
    std::string startName;
    SetCnvFileChooser([&](bool, const std::string& start, const std::string&) {
        startName = start;
        return answer;
    });
    CnvParamPath() = dir_ + "/current.cnv";

    answer.reset();  // cancelled
    EXPECT_EQ(OpenCnvParamFile(), 0);
    EXPECT_EQ(startName, dir_ + "/current.cnv");

    answer = dir_;  // a folder cannot be read as a parameter file
    EXPECT_EQ(OpenCnvParamFile(), 0);
    // One message after two attempts: cancelling was silent, and only the folder was reported.
    ASSERT_EQ(sink.Messages().size(), 1u);
    EXPECT_EQ(sink.Messages()[0].id, 50015u);
    EXPECT_EQ(CnvParamPath(), dir_ + "/current.cnv");

    Spit(dir_ + "/other.cnv", "[CNVPARAM]\nCNVTYPE=2\n");
    answer = dir_ + "/other.cnv";
    EXPECT_EQ(OpenCnvParamFile(), 1);
    EXPECT_EQ(CnvParams().CNVTYPE, 2);
    EXPECT_EQ(CnvParamPath(), dir_ + "/other.cnv");

    // A failed save says so and keeps the current file.
    answer = dir_ + "/no/such/folder/x.cnv";
    // The folder does not exist, so the write fails; the path must still be the last file that was
    // opened with success.
    SaveCnvParamFile();
    ASSERT_EQ(sink.Messages().size(), 2u);
    EXPECT_EQ(sink.Messages()[1].id, 50016u);
    EXPECT_EQ(CnvParamPath(), dir_ + "/other.cnv");

    answer = dir_ + "/saved.cnv";
    SaveCnvParamFile();
    EXPECT_EQ(CnvParamPath(), dir_ + "/saved.cnv");
    // The value came from other.cnv, so it has passed through both reading and saving.
    EXPECT_NE(Slurp(dir_ + "/saved.cnv").find("CNVTYPE=2\n"), std::string::npos);
}

// Opening a FIFO for reading normally waits until someone opens it for writing, which would freeze
// the program. It has to be turned down at once, with the same message as an unreadable file.
TEST_F(CnvParamsTest, AFifoIsRefusedWithoutWaitingForAWriter) {
    message::RecordingSink sink;
    message::ScopedSink scoped(sink);
    const std::string fifo = dir_ + "/pipe.cnv";
    ASSERT_TRUE(tw::testing::MakeFifo(fifo));
    SetCnvFileChooser([&](bool, const std::string&, const std::string&) { return std::optional<std::string>(fifo); });
    CnvParamPath() = dir_ + "/current.cnv";
    int opened = -1;
    EXPECT_FALSE(tw::testing::BlocksOnFifo(fifo, [&] { opened = OpenCnvParamFile(); }));
    EXPECT_EQ(opened, 0);
    ASSERT_EQ(sink.Messages().size(), 1u);
    EXPECT_EQ(sink.Messages()[0].id, 50015u);
    EXPECT_EQ(CnvParamPath(), dir_ + "/current.cnv");
    // Read directly, it reads as a missing file would: nothing changes.
    CnvParams().CNVTYPE = 2;
    // The value 2 differs from what a reset leaves only if the read touches nothing, so it is set
    // just before.
    EXPECT_FALSE(tw::testing::BlocksOnFifo(fifo, [&] { exchange::ReadCnvParamFile(fifo); }));
    EXPECT_EQ(CnvParams().CNVTYPE, 2);
}

}  // namespace
}  // namespace tw::document
