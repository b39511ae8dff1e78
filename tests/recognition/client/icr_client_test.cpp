/*
 * Tests the client that opens, trains, saves and closes character reference files, using training
 * files built byte by byte in scratch folders. A start copies the shipped default file to the
 * user's folder and opens that copy; closing writes learned characters back to it. The client and
 * the helpers here share the engine's global state, which is why tests that start twice or loop
 * over cases reset it in between. A recording sink collects messages, so a test can check both
 * that a failure is reported once and that a normal run stays silent. The relabelling tests check
 * which stored reference takes a corrected character.
 */
#include "recognition/client/icr_client.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/fileio/atomic_file.h"
#include "platform/message/message_sink.h"
#include "platform/rasterkit/tool_runner.h"
#include "recognition/icr/icr_state.h"
#include "recognition/icr/icr_test_support.h"
#include "settings/app_folders.h"

namespace {

using tw::recognition::CIcrClient;
using tw::recognition::RelabelReferences;
using Bytes = std::vector<char>;

// Writes the high byte first, the order the training file uses for its 16-bit words.
void Put16(Bytes& b, int v) {
    b.push_back(static_cast<char>((v >> 8) & 0xFF));
    b.push_back(static_cast<char>(v & 0xFF));
}

// A training file of kind 2 with one reference per id, at that orientation.
Bytes TrainingFile(const std::vector<std::pair<const char*, int>>& refs) {
    Bytes b;
    // Ten words make a header of 20 bytes. Each record after it takes 416 bytes: 8 for the id, 8
    // for four words and 400 for the cells of a 20 x 20 grid.
    for (int w : {16384, 2, 0, 2, 20, 20, 0, 0, 0, 0}) Put16(b, w);
    int seed = 1;
    for (const auto& [id, orient] : refs) {
        // The id is padded with zeros to 8 bytes; a longer id would overrun the buffer in the copy
        // below.
        Bytes r(8, 0);
        std::memcpy(r.data(), id, std::strlen(id));
        for (int w : {orient, 20, orient, 20}) Put16(r, w);
        // The seed differs from record to record, so two references with the same id still have
        // different cells.
        for (int i = 0; i < 400; ++i) r.push_back(static_cast<char>((i * seed) % 251));
        ++seed;
        b.insert(b.end(), r.begin(), r.end());
    }
    return b;
}

void Write(const std::string& path, const Bytes& b) {
    std::ofstream(path, std::ios::binary).write(b.data(), std::streamsize(b.size()));
}
// A file that cannot be opened reads as empty, so comparing two missing files would pass; the
// tests therefore also check the file count or the ids.
Bytes Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Gives the ids in the engine's list order, which is the reverse of the order in the file.
std::vector<std::string> Ids() {
    std::vector<std::string> out;
    for (const icr::IcrFileEntry& f : icr::Icr().files)
        for (const icr::IcrRef& r : f.refs) out.push_back(icr_test::IdOf(r.id));
    return out;
}

class IcrClientTest : public icr_test::IcrTest {
protected:
    tool_test::ScratchDir data, user;
    tw::message::RecordingSink sink;
    // Held by pointer so that TearDown can end the redirection before the base class is torn down,
    // rather than when the fixture is destroyed.
    std::unique_ptr<tw::message::ScopedSink> scoped;

    void SetUp() override {
        IcrTest::SetUp();
        scoped = std::make_unique<tw::message::ScopedSink>(sink);
        tw::settings::Folders().programFolder = data.path() + "/";
        tw::settings::Folders().userFolder = user.path() + "/";
    }
    void TearDown() override {
        tw::settings::ResetFolders();
        scoped.reset();
        IcrTest::TearDown();
    }
    // The main frame's part of a start.
    static void Start(CIcrClient& client) {
        // The order matters: SetTrained marks files that are already open, so it has to follow
        // OpenDefault.
        client.ApplyOrientations();
        client.OpenDefault();
        client.SetTrained(-1, 1);
    }
};

TEST_F(IcrClientTest, StartLearnAndExit) {
    Write(data.File("default.icr"), TrainingFile({{"A", 0}, {"B", 0}}));
    {
        CIcrClient client;
        Start(client);
        EXPECT_EQ(Read(user.File("default.icr")), Read(data.File("default.icr")));
        ASSERT_EQ(client.FileCount(), 1);
        EXPECT_EQ(client.FileName(0), user.File("default.icr"));
        EXPECT_EQ(client.Trained(0), 1);
        ASSERT_NE(icr::TrainableFile(), nullptr);
        EXPECT_EQ(icr::Icr().orientations, (std::vector<std::int16_t>{0, 45, 90, 135, 180, 225, 270, 360}));

        // A character learned during the run reaches the user's copy at the end.
        icr::IcrRef learned;
        std::memcpy(learned.id, "Q", 1);
        icr::TrainableFile()->refs.push_front(learned);
        // Closing is what saves: the learned reference was added in memory only, and the second
        // start below can see it only through the file.
        EXPECT_TRUE(client.CloseFiles(-1));
        EXPECT_EQ(client.FileCount(), 0);
        EXPECT_TRUE(icr::Icr().files.empty());
    }
    // Clears the engine's state, so that whatever the second start finds was read from disk.
    icr_test::ResetAll();
    {
        // The second start opens the user's copy, not the shipped one.
        CIcrClient client;
        Start(client);
        EXPECT_EQ(Ids().size(), 3u);
        // The shipped file still has its two records, 852 bytes, although the user's copy now has
        // three.
        EXPECT_EQ(Read(data.File("default.icr")).size(), 20u + 2 * 416);
        client.CloseFiles(-1);
    }
    EXPECT_TRUE(sink.Messages().empty());
}

TEST_F(IcrClientTest, OrientationsAroundARecognition) {
    CIcrClient client;
    // The angle is rounded to whole degrees, 89.5 to 90, and that one value replaces the list
    // until it is restored.
    EXPECT_TRUE(client.SetSingleOrientation(89.5));
    EXPECT_EQ(icr::Icr().orientations, (std::vector<std::int16_t>{90}));
    EXPECT_TRUE(client.RestoreOrientations());
    EXPECT_EQ(icr::Icr().orientations, (std::vector<std::int16_t>{0, 45, 90, 135, 180, 225, 270, 360}));
}

TEST_F(IcrClientTest, AnUnreadableFileIsReportedOnce) {
    struct Case {
        const char* name;
        Bytes bytes;
    };
    Bytes cut = TrainingFile({{"A", 0}});
    // The full file has 436 bytes; dropping 10 leaves a valid header and a record that ends too
    // early.
    cut.resize(cut.size() - 10);
    for (const Case& c : {Case{"missing", {}}, Case{"bad header", Bytes(20, 'x')}, Case{"cut record", cut}}) {
        SCOPED_TRACE(c.name);
        icr_test::ResetAll();
        sink.Clear();
        // Both copies must go, because a user's copy left by an earlier case would be opened in
        // place of the file under test.
        std::remove(user.File("default.icr").c_str());
        std::remove(data.File("default.icr").c_str());
        if (!c.bytes.empty()) Write(data.File("default.icr"), c.bytes);
        CIcrClient client;
        Start(client);
        EXPECT_EQ(client.FileCount(), 0);
        ASSERT_EQ(sink.Messages().size(), 1u);
        EXPECT_EQ(sink.Messages()[0].id, 50014u);
        EXPECT_EQ(sink.Messages()[0].text, "ICRファイルを読み込むことができません");
        // Closing when nothing is open counts as success.
        EXPECT_TRUE(client.CloseFiles(-1));
    }
}

TEST_F(IcrClientTest, AFailedSaveKeepsTheOldFile) {
    Write(data.File("default.icr"), TrainingFile({{"A", 0}}));
    CIcrClient client;
    Start(client);
    const Bytes before = Read(user.File("default.icr"));
    icr::IcrRef learned;
    std::memcpy(learned.id, "Q", 1);
    icr::TrainableFile()->refs.push_front(learned);
    // Makes the save fail at its rename, the step that would replace the old file; it is switched
    // off again below so that later saves work.
    tw::fileio_testing::FailRenames(1);
    EXPECT_FALSE(client.CloseFiles(-1));
    tw::fileio_testing::FailRenames(0);
    // The file is closed even though saving failed, so the learned character is lost while the old
    // file stays intact.
    EXPECT_EQ(client.FileCount(), 0);
    EXPECT_EQ(Read(user.File("default.icr")), before);
}

TEST_F(IcrClientTest, ClosingOneFileKeepsTheOthersPacked) {
    Write(data.File("a.icr"), TrainingFile({{"A", 0}}));
    Write(data.File("b.icr"), TrainingFile({{"B", 0}}));
    Write(data.File("c.icr"), TrainingFile({{"C", 0}}));
    CIcrClient client;
    for (const char* n : {"a.icr", "b.icr", "c.icr"}) ASSERT_TRUE(client.OpenFile(data.File(n)));
    const Bytes b = Read(data.File("b.icr"));
    EXPECT_TRUE(client.CloseFiles(1));
    ASSERT_EQ(client.FileCount(), 2);
    // The entry at index 2 moves down to 1, so an index held from before the close no longer fits.
    EXPECT_EQ(client.FileName(1), data.File("c.icr"));
    EXPECT_EQ(Read(data.File("b.icr")), b);  // closed without saving
    client.CloseFiles(-1);
}

class Relabelling : public IcrClientTest {};

TEST_F(Relabelling, OneReferencePerChangedCharacter) {
    struct Case {
        const char* name;
        std::string recognised, corrected;
        double angle;
        int result;
        std::vector<std::string> ids;  // after, in the file's order
    };
    const std::vector<Case> cases = {
        // The engine walks its list, the reverse of the file's order.
        {"one change", "AB1", "A81", 0.0, 1, {"A", "B", "8", "1", "B"}},
        {"different lengths", "AB1", "AB", 0.0, 0, {"A", "B", "B", "1", "B"}},
        {"no change", "AB1", "AB1", 0.0, 1, {"A", "B", "B", "1", "B"}},
        {"-0.4 is 0", "B", "8", -0.4, 1, {"A", "B", "8", "1", "B"}},
        {"89.5 is 90", "B", "8", 89.5, 1, {"A", "B", "B", "1", "8"}},
        {"other angle", "B", "8", 45.0, 1, {"A", "B", "B", "1", "B"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        icr_test::ResetAll();
        // Three references share the id B, two at 0 and one at 90. Walking the list from the
        // file's end, a change at angle 0 passes over the B at 90 and takes the third record, not
        // the second.
        Write(data.File("t.icr"), TrainingFile({{"A", 0}, {"B", 0}, {"B", 0}, {"1", 0}, {"B", 90}}));
        CIcrClient client;
        ASSERT_TRUE(client.OpenFile(data.File("t.icr")));
        client.SetTrained(-1, 1);
        // Unequal lengths give 0, but a change for which no reference has the right angle still
        // gives 1 and alters nothing.
        EXPECT_EQ(RelabelReferences(c.recognised, c.corrected, c.angle), c.result);
        std::vector<std::string> ids = Ids();
        // Back to the file's order, in which the expected ids are written.
        std::reverse(ids.begin(), ids.end());
        EXPECT_EQ(ids, c.ids);
        client.CloseFiles(0);
    }
}

}  // namespace

namespace {

// The shipped file: kind 2, the capital letters and digits at three sizes.
TEST_F(IcrClientTest, TheShippedTrainingFileOpens) {
    const Bytes shipped = Read(TW_SOURCE_DIR "/data/default.icr");
    ASSERT_GE(shipped.size(), 20u);
    // Byte 7 is the low byte of the fourth header word, the one TrainingFile sets to 2.
    EXPECT_EQ(shipped[7], 2) << "kind 2";
    Write(data.File("default.icr"), shipped);
    CIcrClient client;
    Start(client);
    ASSERT_EQ(client.FileCount(), 1);
    EXPECT_TRUE(sink.Messages().empty());
    std::vector<std::string> ids = Ids();
    // 26 letters and 10 digits at three sizes make 108 references.
    ASSERT_EQ(ids.size(), 108u);
    // std::unique drops only neighbouring duplicates, so the ids have to be sorted first.
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    EXPECT_EQ(ids.size(), 36u);
    client.CloseFiles(0);
}

}  // namespace
