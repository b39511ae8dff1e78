// Every tool that changes the drawing leaves it marked as changed: closing
// afterwards asks whether to save it. One test per family of tools, each
// run on a fresh sheet and then closed.
#include <gtest/gtest.h>

#include <functional>

#include "document/raster_commands.h"
#include "document/raster_layer.h"
#include "document/sdr_doc.h"
#include "platform/message/message_sink.h"
#include "settings/active_document.h"
#include "support/modal_runner.h"
#include "tools/edit/char_recog_tool.h"
#include "tools/edit/correction_tools.h"
#include "tools/edit/edit_tools.h"
#include "tools/edit/multi_point_tool.h"
#include "tools/manager_fixture.h"

namespace tw::tools::testing {
namespace {

using tw::testing::ScopedModalRunner;

// Recognition runs that place one entity, or that cannot start.
class PlacingDrivers : public document::TextRecognition {
public:
    int VectorizeRegionText(CRasterLayer&, CElemList* target) override { return Place(target); }
    int RecognizeRegionOcr(CRasterLayer&, CElemList* target) override { return Place(target); }
    int Place(CElemList* target) {
        // Returning 0 alone could also mean a run that found nothing; the flag marks one that did
        // not begin, and no entity is added.
        if (notStarted) {
            document::g_bRecognitionNotStarted = 1;
            return 0;
        }
        target->AddElement(document::testing::MakeLine(1, 1, 3, 1));
        return 1;
    }
    bool notStarted = false;
};

class SaveQuestionTest : public ManagerTest {
protected:
    void SetUp() override {
        ManagerTest::SetUp();
        RegisterEditTools();
        // The installed pointer is to a member of this fixture, so TearDown has to remove it
        // before the fixture goes.
        document::InstallTextRecognition(&drivers_);
    }
    void TearDown() override {
        document::InstallTextRecognition(nullptr);
        // The setting belongs to no fixture object, so it is put back to false here, or one test's
        // choice would reach the next.
        settings::SetOcrAvailable(false);
        ManagerTest::TearDown();
    }
    // A fresh unchanged sheet in raster mode, a line on it and a pick
    // round the line.
    void Fresh() {
        OpenSheet();
        Manager();
        doc_->m_bVectorMode = 0;
        CRasterLayer* layer = doc_->GetActiveLayer();
        DrawRasterLine(layer, {100, 100}, {1100, 150}, 3);
        DrawRasterDot(layer, {300, 600}, 3);
        // The window takes in the whole line and the dot at (300, 600), so the tools that work on
        // a pick have one.
        layer->PickWindow({80, 80}, {1120, 700}, 0);
        layer->UpdateSelectionFlag();
        // Cleared last, so a mark found later comes from the tool under test and not from this
        // setting up.
        doc_->SetModifiedFlag(0);
    }
    // Closing asks (50202, "…修正後のデータを保存していません。保存しますか？",
    // answered no), or nothing.
    bool AsksOnClose() {
        messages_.Clear();
        // Answering no lets SaveModified return 1, so closing may go on without a save. If no
        // question comes, the document counted as unchanged.
        messages_.QueueAnswer(message::IDNO);
        EXPECT_EQ(doc_->SaveModified(), 1);
        if (messages_.Messages().empty()) return false;
        EXPECT_EQ(messages_.Messages().size(), 1u);
        EXPECT_EQ(messages_.Messages()[0].id, 50202u);
        return true;
    }
    struct Run {
        const char* what;
        std::function<void()> run;
    };
    void ExpectEachAsks(const std::vector<Run>& runs) {
        for (const Run& r : runs) {
            SCOPED_TRACE(r.what);
            Fresh();
            r.run();
            EXPECT_TRUE(AsksOnClose());
            // The document lets go of the manager before both are dropped, and the next Fresh()
            // starts with a new document.
            doc_->SetTools(nullptr);
            manager_ = nullptr;
            doc_.reset();
        }
    }
    // Clicks three corners round the raster line, which runs from (100, 100) to (1100, 150). Mm
    // takes raster pixels and gives the drawing point for them.
    void Region() {
        ASSERT_NE(Start(kCmdCharRecog), nullptr);
        Click(Mm(90, 160));
        Click(Mm(1110, 160));
        Click(Mm(1110, 90));
    }

    PlacingDrivers drivers_;
};

TEST_F(SaveQuestionTest, RecognitionCommands) {
    ExpectEachAsks({
        {"文字認識変換, built-in recognizer",
         [&] {
             settings::SetOcrAvailable(false);
             Region();
         }},
        {"文字認識変換, OCR library",
         [&] {
             settings::SetOcrAvailable(true);
             Region();
         }},
    });
    // A run that never started changed nothing.
    Fresh();
    settings::SetOcrAvailable(true);
    drivers_.notStarted = true;
    Region();
    EXPECT_FALSE(AsksOnClose());
}

TEST_F(SaveQuestionTest, CorrectionTools) {
    // The clicks are the two ends of the raster line, which is off the horizontal by 50 pixels in
    // 1000, so there is a slant to correct.
    auto twoClicks = [&](int id) {
        ASSERT_NE(Start(id), nullptr);
        Click(Mm(100, 100));
        Click(Mm(1100, 150));
    };
    ExpectEachAsks({
        {"水平補正", [&] { twoClicks(kCmdHorizontalCorrection); }},
        {"垂直補正", [&] { twoClicks(kCmdVerticalCorrection); }},
        {"３点補正",
         [&] {
             ASSERT_NE(Start(kCmdThreePointCorrection), nullptr);
             // Source and target of each pair lie 10 pixels apart in x, so the correction has
             // something to move.
             const gdi::Point pairs[3][2] = {{{100, 100}, {110, 100}}, {{1100, 150}, {1110, 150}}, {{300, 600}, {310, 600}}};
             for (const auto& p : pairs) {
                 Click(Mm(p[0].x, p[0].y));
                 Click(Mm(p[1].x, p[1].y));
             }
         }},
        {"多点補正",
         [&] {
             ASSERT_NE(Start(kCmdMultiPointCorrection), nullptr);
             auto& tool = static_cast<COpMultiPtCorrect&>(Tool());
             for (const CDPoint& p : {Mm(300, 600), Mm(310, 605)}) {
                 // The snap point is set in the tool by hand. Once the first point is down (step
                 // 1), the second is tracked before it is pressed.
                 tool.m_ptSnap = p;
                 if (tool.GetStep() == 1) tool.OnTrackRaw(0, Client(p), &View());
                 doc_->m_nSnapResult = kSnapMouse;
                 Manager().OnLButtonDown(0, Client(p), &View());
             }
             // The right click opens a dialog and does not return until it is closed, so the
             // runner has to exist before it and stay alive through it.
             ScopedModalRunner runner([](ui::Dialog& d) { return ScopedModalRunner::PressOk(d); });
             RightClick();
         }},
    });
}

TEST_F(SaveQuestionTest, RasterTools) {
    ExpectEachAsks({
        {"移動",
         [&] {
             ASSERT_NE(Start(33362), nullptr);
             Click(Mm(100, 100));
             Click(Mm(140, 120));
         }},
        {"自由回転",
         [&] {
             // The second and third clicks each lie 100 pixels from the first, at a right angle to
             // one another, so the turn is not zero.
             ASSERT_NE(Start(33376), nullptr);
             Click(Mm(600, 300));
             Click(Mm(700, 300));
             Click(Mm(600, 200));
         }},
    });
}

}  // namespace
}  // namespace tw::tools::testing
