// A long save reports its progress to the file services: one begin and one
// end however the writers nest, steps that never fall from 0 to 100, and
// the same bytes whatever the GUI does (paints) at a step.
#include <algorithm>

#include "document/opensave/opensave_fixture.h"
#include "entities/pen_palette.h"

namespace tw::document::testing {
namespace {

class SaveProgressTest : public OpenSaveTest {
public:
    // Two layers (the second hidden) with raster, and enough entities
    // of several pens that the entity pass steps on its own.
    void Drawing() {
        OpenAt(100);
        ASSERT_EQ(doc_->AddLayer(nullptr, 0, 0), 1);
        Paint(doc_->GetLayer(0), 2, 2, 4, 4);
        Paint(doc_->GetLayer(1), 60, 20, 62, 24);
        for (int i = 0; i < 3000; ++i) {
            auto line = MakeLine(1 + i % 17, 1 + (i / 17) % 8, 2 + i % 17, 2 + (i / 17) % 8, i % 2);
            line->m_style.width = i % 4;
            line->m_style.type = i % 3;
            Add(std::move(line));
        }
        doc_->SetActiveLayer(0, 0);
    }
};

TEST_F(SaveProgressTest, EachFormatBeginsOnceStepsUpToAHundredAndEnds) {
    struct Case {
        const char* name;
        int answer;  // to "keep the layers as pages?" of a TIFF save; 0 none asked
        int minSteps;
    };
    const Case cases[] = {
        {"flat.tif", message::IDNO, 10},  // the entity pass steps every 1024 entities too
        {"pages.tif", message::IDYES, 10},
        {"drawing.rvx", 0, 5},
        {"drawing.rvd", 0, 5},  // with its ".rvr" companion
        {"picture.bmp", 0, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Drawing();
        files_.progress.clear();
        files_.steps.clear();
        if (c.answer) messages_.QueueAnswer(c.answer);
        const std::string path = Path(c.name);
        ASSERT_EQ(doc_->OnSaveDocument(path.c_str()), 1);
        EXPECT_EQ(files_.progress, (std::vector<std::string>{"begin " + path, "end"}));
        ASSERT_FALSE(files_.steps.empty());
        EXPECT_EQ(files_.steps.front(), 0);
        EXPECT_EQ(files_.steps.back(), 100);
        EXPECT_TRUE(std::is_sorted(files_.steps.begin(), files_.steps.end()));
        EXPECT_GE(static_cast<int>(files_.steps.size()), c.minSteps);
    }
}

// The GUI paints the views at a step; a paint selects pens of its own, and
// the save's entity pass must not take the pen it finds for its own.
TEST_F(SaveProgressTest, APaintAtEachStepLeavesTheBytesAsTheyWere) {
    for (const char* name : {"flat.tif", "drawing.rvd"}) {
        SCOPED_TRACE(name);
        Drawing();
        files_.onStep = nullptr;
        messages_.QueueAnswer(message::IDNO);
        const std::string quiet = Path(std::string("quiet-") + name), busy = Path(std::string("busy-") + name);
        ASSERT_EQ(doc_->OnSaveDocument(quiet.c_str()), 1);
        files_.onStep = [] { GetPenCache() = PenCache{gdi::RGB(255, 255, 255), 7, gdi::PS_DASH}; };
        messages_.QueueAnswer(message::IDNO);
        ASSERT_EQ(doc_->OnSaveDocument(busy.c_str()), 1);
        files_.onStep = nullptr;
        // A ".rvd" file names its companion: the pictures are in the ".rvr".
        if (std::string(name) == "drawing.rvd") {
            EXPECT_EQ(ReadAll(Path("busy-drawing.rvr")), ReadAll(Path("quiet-drawing.rvr")));
        } else {
            EXPECT_EQ(ReadAll(busy), ReadAll(quiet));
        }
    }
}

// A save that fails ends the bar too.
TEST_F(SaveProgressTest, AFailedSaveEndsTheBarToo) {
    Drawing();
    const std::string path = Path("missing-folder/drawing.tif");
    messages_.QueueAnswer(message::IDNO);
    EXPECT_EQ(doc_->OnSaveDocument(path.c_str()), 0);
    EXPECT_EQ(files_.progress, (std::vector<std::string>{"begin " + path, "end"}));
}

}  // namespace
}  // namespace tw::document::testing
