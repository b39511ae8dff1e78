// Saving that fails part way (the temporary file, a page, a rename) leaves
// every file on disk byte-identical and no temporary file behind; saving
// clears the undo store when the selection was cleared.
#include <functional>

#include "document/formats/format_fixture.h"
#include "platform/fileio/atomic_file.h"

namespace tw::document::testing {
namespace {

class WriteFaults : public FormatTest {
public:
    // The faults are disarmed before the base class tears down, because a test that stops at a
    // failed ASSERT may leave one armed, and it would then hit the fixture's own file work or the
    // next test.
    void TearDown() override {
        fileio_testing::FailWritesAfter(-1);
        fileio_testing::FailRenames(0);
        FormatTest::TearDown();
    }
};

TEST_F(WriteFaults, AFailedSaveLeavesTheFilesAsTheyWere) {
    OpenAt(100);
    ASSERT_EQ(doc_->AddLayer("B", 0, 0), 1);
    Add(MakeLine(1, 2, 3, 4));
    Paint(doc_->GetLayer(0), 3, 3, 40, 20);
    Paint(doc_->GetLayer(1), 10, 30, 60, 35);
    struct Format {
        const char* file;
        int (CSdrDoc::*write)(const char*);
        // Files a save produces, with the one written first at the end: for ".rvd" that is the
        // companion "d.rvr".
        std::vector<std::string> outputs;
    };
    const Format formats[] = {
        {"d.rvx", &CSdrDoc::WriteRvx, {"d.rvx"}},
        {"d.rvz", &CSdrDoc::WriteRvz, {"d.rvz"}},
        {"d.rvd", &CSdrDoc::WriteRvd, {"d.rvd", "d.rvr"}},
    };
    struct Fault {
        const char* name;
        // Arms the fault, given the size of the file written first.
        std::function<void(std::size_t)> arm;
        unsigned message;
        unsigned rvdMessage;  // ".rvd" writes its companion first, through the raster kit
        bool pairOnly;        // only ".rvd" renames twice
    };
    const Fault faults[] = {
        {"the first write", [](std::size_t) { fileio_testing::FailWritesAfter(0); }, 50016, 50027, false},
        {"the last page", [](std::size_t size) { fileio_testing::FailWritesAfter(size - 40); }, 50016, 50027, false},
        {"the first rename", [](std::size_t) { fileio_testing::FailNextRename(); }, 50016, 50016, false},
        {"the second rename", [](std::size_t) { fileio_testing::FailRenames(1, 1); }, 50016, 50016, true},
    };
    for (const Format& f : formats) {
        // What a save before left on disk.
        ASSERT_EQ((doc_.get()->*f.write)(Path(f.file).c_str()), 1);
        std::vector<Bytes> before;
        for (const std::string& name : f.outputs) before.push_back(ReadAll(Path(name)));
        // The last output is the file written first, which is the size the faults are measured
        // against.
        const std::size_t firstSize = before.back().size();
        Paint(doc_->GetLayer(1), 0, 0, 5, 5);
        // No save succeeds between the faults, so the bytes in before remain the reference for all
        // of them.
        for (const Fault& fault : faults) {
            // A format with one output has no second rename, so the fault would never strike and
            // the save would succeed.
            if (fault.pairOnly && f.outputs.size() < 2) continue;
            SCOPED_TRACE(std::string(f.file) + ", failing " + fault.name);
            const auto entries = Entries(root_);
            messages_.Clear();
            fault.arm(firstSize);
            EXPECT_EQ((doc_.get()->*f.write)(Path(f.file).c_str()), 0);
            // Disarmed before the checks, so that a fault which did not strike cannot carry over
            // into the next round.
            fileio_testing::FailWritesAfter(-1);
            fileio_testing::FailRenames(0);
            EXPECT_EQ(MessageIds(), std::vector<unsigned>{f.outputs.size() > 1 ? fault.rvdMessage : fault.message});
            EXPECT_EQ(Entries(root_), entries);
            for (std::size_t i = 0; i < f.outputs.size(); ++i) EXPECT_EQ(ReadAll(Path(f.outputs[i])), before[i]) << f.outputs[i];
        }
    }
}

TEST_F(WriteFaults, ANewDocumentFileIsNotLeftHalfMade) {
    OpenAt(50);
    Paint(doc_->GetLayer(0), 3, 3, 9, 9);
    // The first rename goes through and the second fails. With no older files to put back, the
    // file already in place has to be removed again, so neither name may remain.
    fileio_testing::FailRenames(1, 1);
    EXPECT_EQ(doc_->WriteRvd(Path("new.rvd").c_str()), 0);
    EXPECT_TRUE(Entries(root_).count("new.rvr") == 0 && Entries(root_).count("new.rvd") == 0);
}

TEST_F(WriteFaults, SavingClearsUndoWhenTheSelectionWasCleared) {
    struct Case {
        const char* name;
        int vectorMode;
        bool selected;
        // What CanUndo must return after the save.
        int undoLeft;
    };
    const Case cases[] = {
        {"raster mode", 0, false, 0},
        {"vector mode with a selection", 1, true, 0},
        {"vector mode without a selection", 1, false, 1},
    };
    for (const Case& c : cases) {
        // The writer is chosen by member pointer, so the one file name below serves all three
        // formats.
        for (auto write : {&CSdrDoc::WriteRvx, &CSdrDoc::WriteRvz, &CSdrDoc::WriteRvd}) {
            SCOPED_TRACE(c.name);
            // Opened anew each round, so that undo steps and selection from the previous round do
            // not count.
            OpenAt(50);
            ASSERT_EQ(Store().BeginUndo(UNDO_ADD_ENTITY), 1);
            Add(MakeLine(1, 2, 3, 4));
            Store().EndUndo(1);
            // Confirms that there is a step to lose; otherwise a 0 after the save would prove
            // nothing.
            ASSERT_EQ(doc_->CanUndo(), 1);
            if (c.selected) Select(0);
            doc_->m_bVectorMode = c.vectorMode;
            ASSERT_EQ((doc_.get()->*write)(Path("u.rvx").c_str()), 1);
            EXPECT_EQ(doc_->CanUndo(), c.undoLeft);
        }
    }
}

}  // namespace
}  // namespace tw::document::testing
