/*
 * Tests the files of learned characters through the RasterEdit commands that open, save, close,
 * mark as trainable and edit them. Header and Record lay out the expected bytes by hand, so the
 * checks do not lean on the writer under test. Opening a file adds an entry to the list behind
 * Icr(), the most recent first, with its references in the reverse order of the records; many
 * expectations rest on these two orders. Tests that loop over cases on that state either reset it
 * or build on what the case before left.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "icr_test_support.h"
#include "platform/fileio/atomic_file.h"
#include "platform/fileio/file.h"
#include "platform/rasterkit/tool_runner.h"
#include "raster/raster_edit.h"
#include "recognition/icr/classify.h"

namespace {

using namespace icr;
using icr_test::IcrTest;
using icr_test::IdOf;
using Bytes = std::vector<std::uint8_t>;

// High byte first: 16384 becomes 0x40, 0x00.
void Put16(Bytes& b, int v) {
    b.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
    b.push_back(static_cast<std::uint8_t>(v & 0xFF));
}

// One 416-byte record laid out by hand: id, orient, size, gorient, gsize,
// then the grid x by x, its cells made from seed.
Bytes Record(const char* id, int orient, int size, int gsize, int seed) {
    // The id takes 8 bytes padded with zeros, and a longer one would run over the buffer. With
    // four words and 400 cells that makes 8 + 8 + 400 = 416.
    Bytes b(8, 0);
    std::memcpy(b.data(), id, std::strlen(id));
    Put16(b, orient);
    Put16(b, size);
    Put16(b, 0);
    Put16(b, gsize);
    // x is the outer index, so cell (1, 2) is number 22; with the seed 3 of R1 it holds 66.
    for (int x = 0; x < 20; ++x)
        for (int y = 0; y < 20; ++y) b.push_back(static_cast<std::uint8_t>((x * 20 + y) * seed % 256));
    return b;
}

Bytes Header(int kind) {
    Bytes b;
    // Ten words, 20 bytes: the fourth is the kind, the two 20s are the grid size, and the last
    // four are the reserved words that a save fills anew.
    for (int w : {16384, 2, 0, kind, 20, 20, 7, 8, 9, 10}) Put16(b, w);
    return b;
}

// n must not exceed the size of b; the same holds for From.
Bytes Prefix(const Bytes& b, std::size_t n) { return Bytes(b.begin(), b.begin() + n); }
Bytes From(const Bytes& b, std::size_t n) { return Bytes(b.begin() + n, b.end()); }

Bytes Cat(std::vector<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

void Write(const std::string& path, const Bytes& b) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

Bytes Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Labels of one open file in list order. An unknown id gives the same empty result as a file
// without references.
std::vector<std::string> Ids(int fileId) {
    std::vector<std::string> out;
    for (const IcrFileEntry& f : Icr().files)
        if (f.fileID == fileId)
            for (const IcrRef& r : f.refs) out.push_back(IdOf(r.id));
    return out;
}

class TrainingFiles : public IcrTest {
protected:
    tool_test::ScratchDir dir;
    // R2 is learned at 90 degrees and the others at 0, which the classification and edit tests use
    // to tell them apart.
    const Bytes r1 = Record("R1", 0, 11, 10, 3), r2 = Record("R2", 90, 12, 11, 5), r3 = Record("R3", 0, 13, 12, 7);

    static reditIcrOpen Open(const std::string& path, int loadAnyFile, int* status) {
        reditIcrOpen o{loadAnyFile, path.c_str(), 0, 0, -1};
        *status = RasterEdit(REDIT_TEXT_ICR_OPEN, &o);
        return o;
    }
    static int Save(const std::string& path, int id, int* count = nullptr) {
        // The count starts at -1, so a 0 seen afterwards was set by the command.
        reditIcrSave s{path.c_str(), id, -1};
        const int status = RasterEdit(REDIT_TEXT_ICR_SAVE, &s);
        if (count) *count = s.numOfChars;
        return status;
    }
};

TEST_F(TrainingFiles, OpenSaveAndOpenAgain) {
    const std::string input = dir.File("in.icr"), saved = dir.File("saved.icr");
    Write(input, Cat({Header(2), r1, r2, r3}));
    int status = -1;
    const reditIcrOpen o = Open(input, 0, &status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(o.fileID, 1);
    EXPECT_EQ(o.numOfChars, 3);
    EXPECT_EQ(o.flags, 0);
    EXPECT_EQ(Ids(1), (std::vector<std::string>{"R3", "R2", "R1"}));
    // The last reference in the list is the first record of the file, R1.
    const IcrRef& first = Icr().files.front().refs.back();
    EXPECT_EQ(first.orient, 0);
    EXPECT_EQ(first.size, 11);
    EXPECT_EQ(first.gsize, 10);
    EXPECT_EQ(first.grid[1][2], (22 * 3) % 256);
    // The sum is not among the 416 bytes, so it has to be computed while reading.
    EXPECT_EQ(first.sumsqrs, SumSquares(first));

    Write(saved, {});  // the target must exist
    int count = -1;
    ASSERT_EQ(Save(saved, 1, &count), 0);
    EXPECT_EQ(count, 3);
    const Bytes out = Read(saved);
    ASSERT_EQ(out.size(), 20u + 3 * 416);
    // The kind is written as 1 although the file was opened as kind 2.
    EXPECT_EQ(Prefix(out, 12), (Bytes{0x40, 0, 0, 2, 0, 0, 0, 1, 0, 20, 0, 20}));
    for (int i = 0; i < 4; ++i) EXPECT_LT(out[12 + 2 * i] * 256 + out[13 + 2 * i], 40);
    // The list order is written: the input's records reversed.
    EXPECT_EQ(From(out, 20), Cat({r3, r2, r1}));

    // Kind 1 opens only with loadAnyFile; reading reverses the list again,
    // so the second open holds the input's order.
    Open(saved, 0, &status);
    EXPECT_EQ(status, 19);
    const reditIcrOpen again = Open(saved, 1, &status);
    ASSERT_EQ(status, 0);
    // The refused open before did not use up an id.
    EXPECT_EQ(again.fileID, 2);
    EXPECT_EQ(Ids(2), (std::vector<std::string>{"R1", "R2", "R3"}));
    // The save goes to the very file the entry was read from.
    ASSERT_EQ(Save(saved, 2), 0);
    EXPECT_EQ(From(Read(saved), 20), Cat({r1, r2, r3}));
}

TEST_F(TrainingFiles, ReservedWordsFollowTheSeed) {
    const std::string input = dir.File("in.icr"), a = dir.File("a.icr"), b = dir.File("b.icr");
    Write(input, Cat({Header(2), r1}));
    Write(a, {});
    Write(b, {});
    int status;
    Open(input, 0, &status);
    // The reserved words come from a seeded generator. Seeding before each of the two saves makes
    // the files equal byte for byte; the records themselves do not depend on it.
    icr_testing::SeedReservedWords(99);
    ASSERT_EQ(Save(a, 1), 0);
    icr_testing::SeedReservedWords(99);
    ASSERT_EQ(Save(b, 1), 0);
    EXPECT_EQ(Read(a), Read(b));
    EXPECT_EQ(From(Read(a), 20), r1);
}

TEST_F(TrainingFiles, OpenStatuses) {
    struct Case {
        const char* name;
        Bytes content;  // written unless the path is made missing
        int loadAnyFile, status, flags, refs;
    };
    Bytes badRows = Header(2);
    // Byte 9 is the low half of the fifth word, one of the two grid sizes.
    badRows[9] = 21;
    Bytes badMagic = Header(2);
    badMagic[0] = 0x41;
    // Status 19 comes with a flag for the cause: 16 for a kind that is not admitted or a file that
    // cannot be opened, 64 for a short or wrong header, 32 for a cut record. One cut record
    // refuses the file as a whole, even with R1 complete before it, whereas a file of length 0
    // opens with no references.
    const std::vector<Case> cases{
        {"kind 1 without loadAnyFile", Cat({Header(1), r1}), 0, 19, 16, 0},
        {"kind 1 with loadAnyFile", Cat({Header(1), r1}), 1, 0, 0, 1},
        {"kind 2", Cat({Header(2), r1, r2}), 0, 0, 0, 2},
        {"short header", Prefix(Header(2), 10), 0, 19, 64, 0},
        {"reserved words short", Prefix(Header(2), 16), 1, 19, 64, 0},
        {"wrong magic", badMagic, 1, 19, 64, 0},
        {"21 rows", badRows, 1, 19, 64, 0},
        {"cut record", Cat({Header(2), r1, Prefix(r2, 100)}), 0, 19, 32, 0},
        {"empty file", {}, 0, 0, 0, 0},
        {"header only", Header(2), 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without the reset the ids would go on counting and fileID 1 would hold for the first
        // case alone.
        icr::ResetIcr();
        const std::string path = dir.File("case.icr");
        Write(path, c.content);
        int status = -1;
        const reditIcrOpen o = Open(path, c.loadAnyFile, &status);
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(o.flags, c.flags);
        EXPECT_EQ(Icr().files.size(), c.status == 0 ? 1u : 0u);
        EXPECT_EQ(o.fileID, c.status == 0 ? 1 : 0);  // no id on failure
        if (c.status == 0) {
            EXPECT_EQ(o.numOfChars, c.refs);
        }
    }
    int status = -1;
    EXPECT_EQ(Open(dir.File("missing.icr"), 1, &status).flags, 16);
    EXPECT_EQ(status, 19);
    EXPECT_EQ(Open("", 1, &status).flags, 16);
    EXPECT_EQ(status, 19);
    EXPECT_EQ(Open(dir.path(), 1, &status).flags, 16);  // a folder
    EXPECT_EQ(status, 19);
}

TEST_F(TrainingFiles, SaveCloseAndTrainStatuses) {
    const std::string input = dir.File("in.icr"), empty = dir.File("empty.icr"), target = dir.File("t.icr");
    Write(input, Cat({Header(2), r1}));
    Write(empty, {});
    // A kind 2 header, which a real save would replace by kind 1, so any writing shows up below.
    Write(target, Header(2));
    int status;
    Open(input, 0, &status);   // id 1
    Open(empty, 0, &status);   // id 2, no references
    int count = -1;
    EXPECT_EQ(Save(dir.File("new.icr"), 1, &count), 19);  // the target must exist
    EXPECT_FALSE(std::filesystem::exists(dir.File("new.icr")));
    // Nothing to save counts as success: an open file without references and an unknown id both
    // answer 0 with a count of 0.
    EXPECT_EQ(Save(target, 2, &count), 0);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(Read(target), Header(2));  // nothing written
    EXPECT_EQ(Save(target, 7, &count), 0);  // no such file open
    EXPECT_EQ(count, 0);

    reditIcrClose unknown{9};
    EXPECT_EQ(RasterEdit(REDIT_TEXT_ICR_CLOSE, &unknown), 24);
    // A refused close leaves the id in the record; a successful one sets it to -1.
    EXPECT_EQ(unknown.fileID, 9);

    reditIcrTrain train{1, 1};
    EXPECT_EQ(RasterEdit(REDIT_TEXT_ICR_TRAIN, &train), 0);
    EXPECT_EQ(TrainableFile()->fileID, 1);
    train = {2, 1};
    RasterEdit(REDIT_TEXT_ICR_TRAIN, &train);
    // At most one file is trainable, so marking file 2 takes the mark from file 1.
    EXPECT_EQ(TrainableFile()->fileID, 2);
    train = {5, 1};  // not open: no file stays trainable
    EXPECT_EQ(RasterEdit(REDIT_TEXT_ICR_TRAIN, &train), 0);
    EXPECT_EQ(TrainableFile(), nullptr);
    train = {1, 1};
    RasterEdit(REDIT_TEXT_ICR_TRAIN, &train);
    train = {1, 2};  // any value but 1 turns it off
    RasterEdit(REDIT_TEXT_ICR_TRAIN, &train);
    EXPECT_EQ(TrainableFile(), nullptr);

    // Ids: the smallest free one up to the largest handed out, a fresh count
    // once every file is closed.
    reditIcrClose close{1};
    EXPECT_EQ(RasterEdit(REDIT_TEXT_ICR_CLOSE, &close), 0);
    EXPECT_EQ(close.fileID, -1);
    // File 2 is still open: the first open fills the gap at 1, the next goes past the largest and
    // gets 3.
    EXPECT_EQ(Open(input, 0, &status).fileID, 1);
    EXPECT_EQ(Open(input, 0, &status).fileID, 3);
    for (int id : {1, 2, 3}) {
        close = {id};
        EXPECT_EQ(RasterEdit(REDIT_TEXT_ICR_CLOSE, &close), 0);
    }
    EXPECT_EQ(Open(input, 0, &status).fileID, 1);
}

TEST_F(TrainingFiles, AFailedSaveLeavesTheOldFile) {
    const std::string input = dir.File("in.icr"), target = dir.File("t.icr");
    Write(input, Cat({Header(2), r1, r2}));
    // Valid but different from what the save would write, so that even a partly replaced target is
    // noticed.
    const Bytes old = Cat({Header(1), r3});
    int status;
    Open(input, 0, &status);
    struct Case {
        const char* name;
        void (*arm)();
    };
    // The whole file would be 20 + 2 x 416 = 852 bytes, so a limit of 100 breaks the write off in
    // the middle.
    for (const Case& c : {Case{"rename", [] { tw::fileio_testing::FailRenames(1); }},
                          Case{"write", [] { tw::fileio_testing::FailWritesAfter(100); }}}) {
        SCOPED_TRACE(c.name);
        Write(target, old);
        c.arm();
        int count = -1;
        EXPECT_EQ(Save(target, 1, &count), 6);
        // Both hooks are switched off whichever was armed, or the next case and the final save
        // would fail too.
        tw::fileio_testing::FailRenames(0);
        tw::fileio_testing::FailWritesAfter(-1);
        EXPECT_EQ(Read(target), old);
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(dir.path())) names.push_back(e.path().filename());
        // Directory iteration has no fixed order. The exact list shows that no temporary file
        // stays behind.
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{"in.icr", "t.icr"}));
    }
    // The failures did not harm the references in memory: the same save now succeeds.
    EXPECT_EQ(Save(target, 1), 0);
    EXPECT_EQ(Read(target).size(), 20u + 2 * 416);
}

TEST_F(TrainingFiles, TheSameFileOpenedTwiceIsClassifiedTwice) {
    const std::string input = dir.File("in.icr");
    Write(input, Cat({Header(2), r1, r2, r3}));
    int status;
    EXPECT_EQ(Open(input, 0, &status).fileID, 1);
    EXPECT_EQ(Open(input, 0, &status).fileID, 2);
    // Sets up the classification for the single orientation 0.
    std::int16_t zero = 0;
    ASSERT_EQ(icrInit(&zero, 1), 1);
    IcrClassifyStats stats;
    // Classifies a stored reference against the files that contain it, so its own label must come
    // out.
    const IcrMatch m = Classify(Icr().files.front().refs.front(), Icr().files, Icr().rotTables, &stats);
    EXPECT_EQ(stats.coarse, 4);  // R3 and R1 of each file; R2, learned at 90, is not compared
    EXPECT_EQ(IdOf(m.id), "R3");
    EXPECT_EQ(Icr().files.front().fileID, 2);  // the most recent first
}

// REDIT_TEXT_ICR_EDIT: the references of trainable files through the
// callback, filtered by orientation and label.
struct Walk {
    std::vector<std::string> seen;
    std::vector<int> answers;  // by call, then 1
    int spans = 0;
} g_walk;

void CountSpan(int, int, int) { ++g_walk.spans; }

int OnReference(int mode, char* id, int idSize, double* size, double* angle, int confidence, IcrDrawFunction context,
                IcrDrawFunction draw, int* train) {
    EXPECT_EQ(mode, 3);
    EXPECT_EQ(idSize, 8);
    EXPECT_EQ(confidence, 100);
    EXPECT_NE(train, nullptr);
    g_walk.seen.push_back(IdOf(id));
    context(100, 100, CountSpan);
    // Counted after the context drawer, so the check below proves that draw itself produced spans.
    const int before = g_walk.spans;
    draw(100, 100, CountSpan);
    EXPECT_GT(g_walk.spans, before);
    const std::size_t k = g_walk.seen.size() - 1;
    const int answer = k < g_walk.answers.size() ? g_walk.answers[k] : 1;
    if (answer > 0) {
        // Turns "R2" into "Rx". The angle is stored as a whole number, so 45.9 must come back as
        // 45.
        id[1] = 'x';
        *size += 1;
        *angle = 45.9;
    }
    return answer;
}

TEST_F(TrainingFiles, EditWalksTheTrainableReferences) {
    const std::string input = dir.File("in.icr");
    Write(input, Cat({Header(2), r1, r2, r3}));  // list R3 (0), R2 (90), R1 (0)
    int status;
    Open(input, 0, &status);  // id 1, stays untrainable
    Open(input, 0, &status);  // id 2
    // Both entries hold the same records. File 1 stays unmarked and serves as the control that
    // untrainable references are neither shown nor changed.
    reditIcrTrain train{2, 1};
    RasterEdit(REDIT_TEXT_ICR_TRAIN, &train);

    std::int16_t upright = 0;
    const char* labels[] = {"R1", "R3", nullptr};
    struct Case {
        const char* name;
        reditICREdit record;
        std::vector<int> answers;
        std::vector<std::string> seen, after;
    };
    // The second case works on what the first left. There the filter skips R2, R3 is removed and
    // R1 stays, so the walk over everything finds R2 and R1.
    const std::vector<Case> cases{
        {"orientation 0", {1, &upright, 0, nullptr, OnReference}, {-1, 0}, {"R3", "R1"}, {"R2", "R1"}},
        {"all, relabelled", {0, nullptr, 0, nullptr, OnReference}, {}, {"R2", "R1"}, {"Rx", "Rx"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_walk = {};
        g_walk.answers = c.answers;
        EXPECT_EQ(RasterEdit(REDIT_TEXT_ICR_EDIT, const_cast<reditICREdit*>(&c.record)), 0);
        EXPECT_EQ(g_walk.seen, c.seen);
        EXPECT_EQ(Ids(2), c.after);
        EXPECT_EQ(Ids(1), (std::vector<std::string>{"R3", "R2", "R1"}));
    }
    // The front entry is file 2 and its first reference was R2, whose size 12 grew by 1.
    const IcrRef& relabelled = Icr().files.front().refs.front();
    EXPECT_EQ(relabelled.orient, 45);
    EXPECT_EQ(relabelled.size, 13);

    // Labels: only references whose id is listed; an empty first label lists
    // nothing and so filters nothing.
    icr::ResetIcr();
    Open(input, 0, &status);
    train = {1, 1};
    RasterEdit(REDIT_TEXT_ICR_TRAIN, &train);
    g_walk = {};
    // Each reference shown is removed, so what remains is exactly what the label filter held back.
    // The null entry in labels matches nothing.
    g_walk.answers = {-1, -1, -1};
    reditICREdit byLabel{0, nullptr, 3, labels, OnReference};
    RasterEdit(REDIT_TEXT_ICR_EDIT, &byLabel);
    EXPECT_EQ(g_walk.seen, (std::vector<std::string>{"R3", "R1"}));
    EXPECT_EQ(Ids(1), (std::vector<std::string>{"R2"}));
    const char* none[] = {""};
    reditICREdit unfiltered{0, nullptr, 1, none, OnReference};
    g_walk = {};
    RasterEdit(REDIT_TEXT_ICR_EDIT, &unfiltered);
    EXPECT_EQ(g_walk.seen, (std::vector<std::string>{"R2"}));
}

}  // namespace
