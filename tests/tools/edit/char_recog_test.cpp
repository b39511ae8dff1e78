/*
 * Drives the character recognition tool by mouse clicks on a test sheet and checks the region it
 * builds, its steps and the recognition run its third click sets off. Two clicks give one side of
 * the rectangle and the third its height; the tool then picks the ink inside and hands the layer
 * to whichever recognition is installed. Most tests install counting drivers, while two go through
 * the layer's own recognition to a fake OCR library. The installed recognition, the OCR switch and
 * the engine's skew are shared state, so the fixture puts them back after a test.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "document/raster_commands.h"
#include "document/raster_layer.h"
#include "document/region_recognition.h"
#include "document/undo_records.h"
#include "geometry/angle_snap.h"
#include "recognition/ocr/ocr_engine.h"
#include "document/text_recognition.h"
#include "settings/active_document.h"
#include "support/fake_ocrsys.h"
#include "tools/edit/char_recog_tool.h"
#include "tools/edit/edit_tools.h"
#include "tools/manager_fixture.h"

namespace tw::tools::testing {
namespace {

constexpr double kPi = 3.14159265358979323846;

// Drivers that stand in for the recognition runs and remember what they saw.
class FakeDrivers : public document::TextRecognition {
public:
    int VectorizeRegionText(CRasterLayer& layer, CElemList* target) override {
        ++builtIn;
        // Copied during the call because the tool empties the shared region once the run is over;
        // the run tests find its width back at 0 afterwards.
        region = document::CurrentRegion();
        picked = layer.HasSelection();
        if (addText) target->AddElement(document::testing::MakeLine(1, 1, 3, 1));
        if (eraseRaster) layer.EraseSelection();
        // The flag is raised without touching the return value, so a stopped run can still report
        // 1 and the tool has to heed both.
        if (cancel) document::g_bRecognitionCancelled = 1;
        return result;
    }
    int RecognizeRegionOcr(CRasterLayer&, CElemList* target) override {
        ++ocr;
        // Leaves before the skew is read or a line is added, so of the recorded values only the
        // call count shows that the run was tried.
        if (notStarted) {
            document::g_bRecognitionNotStarted = 1;
            return 0;
        }
        skew = ocr::TheOcrEngine().GetSkewAngle();
        if (addText) target->AddElement(document::testing::MakeLine(1, 1, 3, 1));
        return result;
    }
    int result = 0;
    bool cancel = false, addText = false, eraseRaster = false, notStarted = false;
    int builtIn = 0, ocr = 0, picked = 0;
    double skew = 0;
    document::RegionRecognition region;
};

class CharRecogTest : public ManagerTest {
protected:
    void SetUp() override {
        ManagerTest::SetUp();
        RegisterEditTools();
        OpenSheet();
        doc_->m_bVectorMode = 0;
        Manager();
        document::InstallTextRecognition(&drivers_);
        settings::SetOcrAvailable(false);
    }
    void TearDown() override {
        // The installed pointer leads to a member of this fixture, so it must be withdrawn before
        // the fixture is destroyed.
        document::InstallTextRecognition(nullptr);
        settings::SetOcrAvailable(false);
        ocr::TheOcrEngine().SetSkewAngle(0);
        ManagerTest::TearDown();
    }
    COpCharRecog& Recog() { return static_cast<COpCharRecog&>(Tool()); }
    // Starts the tool afresh and gives it the whole region; the third click also triggers the run,
    // so drivers and layer must be set up beforehand. The points must differ, since a click on a
    // corner already given is not taken.
    void Region(const CDPoint& p1, const CDPoint& p2, const CDPoint& third) {
        EXPECT_NE(Start(kCmdCharRecog), nullptr);
        Click(p1);
        Click(p2);
        Click(third);
    }
    static ::testing::AssertionResult Near(const CDPoint& p, const CDPoint& q) {
        if (std::fabs(p.x - q.x) < 1e-9 && std::fabs(p.y - q.y) < 1e-9) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "(" << p.x << ", " << p.y << ") is not (" << q.x << ", " << q.y << ")";
    }
    FakeDrivers drivers_;
};

TEST_F(CharRecogTest, TheRectangleAndItsCornerTriangles) {
    struct Case {
        const char* what;
        CDPoint p2, third, p3, p4;
        int triangles;
    } const cases[] = {
        {"horizontal", {10, 0}, {3, -7}, {10, -7}, {0, -7}, 0},
        {"the other side folds to no height", {10, 0}, {3, 7}, {10, 0}, {0, 0}, 0},
        {"turned", {10, 5}, {3, -7}, {13.4, -1.8}, {3.4, -6.8}, 4},
        {"vertical", {0, 10}, {5, 5}, {5, 10}, {5, 0}, 0},
        {"turned, no height", {10, 5}, {3, 7}, {10, 5}, {0, 0}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Region({0, 0}, c.p2, c.third);
        COpCharRecog& t = Recog();
        EXPECT_EQ(t.GetStep(), 0);
        EXPECT_TRUE(Near(t.m_pt[2], c.p3));
        EXPECT_TRUE(Near(t.m_pt[3], c.p4));
        EXPECT_TRUE(Near(t.m_pt[4], {0, 0}));
        CDPoint triangles[4][4];
        EXPECT_EQ(t.CornerTriangles(triangles), c.triangles);
        if (c.triangles == 4) {
            // The upright box round the turned rectangle starts at (0, -6.8), so its first corner
            // triangle runs from there to P1 and P4. The first point is repeated to close the
            // outline, hence four points for a triangle.
            EXPECT_TRUE(Near(triangles[0][0], {0, -6.8}));
            EXPECT_TRUE(Near(triangles[0][1], {0, 0}));
            EXPECT_TRUE(Near(triangles[0][2], {3.4, -6.8}));
            EXPECT_TRUE(Near(triangles[0][3], {0, -6.8}));
        }
    }
    EXPECT_EQ(drivers_.builtIn, 0) << "nothing picked off the sheet";
}

TEST_F(CharRecogTest, StepsBackAndTheAngleStep) {
    Start(kCmdCharRecog);
    EXPECT_TRUE(AtStep(Tool(), 0, "文字選択1点目", "文字選択1点目を指定してください。"));
    EXPECT_EQ(Tool().GetToolName(), "文字認識変換");
    Click({0, 0});
    Click({0, 0});  // the same corner is not taken
    EXPECT_TRUE(AtStep(Tool(), 1, "文字選択2点目", "文字選択2点目を指定してください。"));
    Click({10, 5});
    EXPECT_TRUE(AtStep(Tool(), 2, "文字認識範囲", "文字認識範囲を指定してください。"));
    Click({10, 5});  // a third point on a corner is not taken
    EXPECT_EQ(Tool().GetStep(), 2);
    // Stepping back to the second point also puts the cursor on the point that was given, so that
    // it can be adjusted from there.
    RightClick();
    EXPECT_EQ(Tool().GetStep(), 1);
    ASSERT_FALSE(View().warps.empty());
    EXPECT_EQ(View().warps.back(), Client({10, 5}));

    // With Ctrl the first side snaps to the angle step, moving and clicking.
    View().warps.clear();
    // The 8 is the Ctrl key flag. (10, 3) lies about 16.7 degrees off the horizontal, near enough
    // for the snap to bring it down to y = 0, and the cursor is warped once to the snapped place.
    Move({10, 3}, 8);
    CDPoint snapped{10, 3};
    SnapAngle({0, 0}, snapped);
    EXPECT_TRUE(Near(Recog().m_pt[1], snapped));
    EXPECT_NEAR(snapped.y, 0.0, 1e-9);
    ASSERT_EQ(View().warps.size(), 1u);
    EXPECT_EQ(View().warps[0], Client(snapped));
    Move({10, 3});
    EXPECT_TRUE(Near(Recog().m_pt[1], {10, 3}));
    Click({10, 3}, 8);
    EXPECT_TRUE(Near(Recog().m_pt[1], snapped));
    EXPECT_EQ(Tool().GetStep(), 2);
    RightClick();
    RightClick();
    EXPECT_EQ(Tool().GetStep(), 0);
}

// Lettering-like ink in the middle of a region of (5, 30), (40, 30), (20, 5) mm.
class CharRecogRunTest : public CharRecogTest {
protected:
    void SetUp() override {
        CharRecogTest::SetUp();
        layer_ = doc_->GetActiveLayer();
        // Eight dots with centres from x = 100 to x = 240, reaching 4 pixels out, so the ink
        // covers 96 to 244 across and 136 to 144 down.
        for (int x = 100; x < 260; x += 20) DrawRasterDot(layer_, {x, 140}, 4);
        before_ = BlackPixels(layer_);
    }
    void Run() { Region({5, 30}, {40, 30}, {20, 5}); }
    CRasterLayer* layer_ = nullptr;
    std::vector<std::pair<int, int>> before_;
};

TEST_F(CharRecogRunTest, TheBuiltInRunIsRolledBackWhenStoppedOrFailed) {
    struct Case {
        const char* what;
        int result;
        bool cancel;
        bool kept;
    } const cases[] = {
        {"kept", 1, false, true},
        {"stopped in a dialog", 1, true, false},
        {"failed, converted raster deleted", 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Assigned over in place: the counters start from zero while the address installed in
        // SetUp stays valid.
        drivers_ = FakeDrivers{};
        drivers_.result = c.result;
        drivers_.cancel = c.cancel;
        // The driver adds a line and deletes the picked ink in all three cases, so a rollback has
        // both the drawing and the raster to restore.
        drivers_.addText = drivers_.eraseRaster = true;
        const int entities = List().GetCount();
        Run();
        EXPECT_EQ(drivers_.builtIn, 1);
        EXPECT_EQ(drivers_.ocr, 0);
        EXPECT_EQ(drivers_.picked, 1);
        EXPECT_NEAR(drivers_.region.angle, 0.0, 1e-12);
        EXPECT_GT(drivers_.region.width, 0);
        EXPECT_EQ(UndoKind(), document::UNDO_VECTORIZE_TEXT);
        if (c.kept) {
            EXPECT_EQ(List().GetCount(), entities + 1);
            EXPECT_NE(BlackPixels(layer_), before_);
            // A single undo has to take back the new line and the deleted ink together.
            ASSERT_TRUE(Store().Undo());
            EXPECT_EQ(List().GetCount(), entities);
        } else {
            EXPECT_EQ(List().GetCount(), entities);
        }
        // Holds for the undone run as well as the rolled back ones, and gives the next case the
        // same ink to pick.
        EXPECT_EQ(BlackPixels(layer_), before_);
        EXPECT_EQ(document::CurrentRegion().width, 0) << "the shared values are freed";
        EXPECT_EQ(Tool().GetStep(), 0);
    }
}

// A rectangle clicked snugly round the lettering, its sides on the ink's
// outermost pixels: every letter is picked and recognised, none is taken
// as cut by the edge and left in the raster unread.
TEST_F(CharRecogRunTest, ASnugRectanglePicksTheLetteringItsSidesMeet) {
    drivers_.result = 1;
    drivers_.addText = drivers_.eraseRaster = true;
    // These corners are the outermost ink pixels themselves: 96 and 244 across, 144 and 136 down.
    Region(Mm(96, 144), Mm(244, 144), Mm(170, 136));
    EXPECT_EQ(drivers_.builtIn, 1);
    EXPECT_TRUE(BlackPixels(layer_).empty()) << BlackPixels(layer_).size() << " pixels left unpicked";
}

TEST_F(CharRecogRunTest, WithOcrTheOcrRunAloneIsUsed) {
    settings::SetOcrAvailable(true);
    for (int result : {0, 1}) {
        SCOPED_TRACE(result);
        drivers_ = FakeDrivers{};
        drivers_.result = result;
        drivers_.addText = result != 0;
        // With an empty store the kind read below can only come from this run; a failed OCR run
        // must leave it at 0.
        Store().Clear();
        Run();
        EXPECT_EQ(drivers_.ocr, 1);
        EXPECT_EQ(drivers_.builtIn, 0);
        EXPECT_EQ(UndoKind(), result ? document::UNDO_VECTORIZE_TEXT : 0);
    }
    // The skew is the region's angle: that of (0, 0) to (10, 5) on the screen.
    drivers_ = FakeDrivers{};
    EXPECT_NE(Start(kCmdCharRecog), nullptr);
    // In pixels P2 lies (200, 100) from P1, the same slope as (10, 5), and (150, 0) falls exactly
    // on the fourth corner. The lower side passes through (180, 140), so the dots centred at 200,
    // 220 and 240 are inside for the run to pick.
    Click(Mm(100, 100));
    Click(Mm(300, 200));
    Click(Mm(150, 0));
    EXPECT_EQ(drivers_.ocr, 1);
    // Screen y grows downwards, so it is negated for the angle: atan2(-5, 10) is about -26.565
    // degrees, and adding a full turn gives 333.435.
    EXPECT_NEAR(drivers_.skew, (2 * kPi + std::atan2(-5.0, 10.0)) * 180 / kPi, 1e-9);
}

TEST_F(CharRecogRunTest, TheLibraryTurnsTheImageBackByTheRegionsAngle) {
    settings::SetOcrAvailable(true);
    tw::testing::FakeOcrsys fake;
    ocr::TheOcrEngine().SetLibraryPath(tw::testing::FakeOcrsys::Path());
    document::InstallTextRecognition(&document::TheLayerTextRecognition());
    fake.SetResult({tw::testing::Rec('A', 1, 1, 5, 9), tw::testing::Rec(0)});
    // P1 (0, 0), P2 (10, 5) on the screen, around the ink.
    EXPECT_NE(Start(kCmdCharRecog), nullptr);
    Click(Mm(100, 100));
    Click(Mm(300, 200));
    Click(Mm(150, 0));
    // Turning back from 333.435 degrees takes 26.565 more, which reaches the library as the whole
    // number 26, cut and not rounded.
    EXPECT_EQ(fake.Calls("YndSkewImage"), std::vector<std::string>{"YndSkewImage 26 0"});
    // The engine outlives this test, so it must not keep the path of the fake library.
    ocr::TheOcrEngine().SetLibraryPath({});
    document::InstallTextRecognition(&drivers_);
}

// A run whose recognition cannot start says why once and leaves the region
// picked for another try; one that starts and fails clears it.
TEST_F(CharRecogRunTest, AnOcrRunThatCannotStartKeepsTheRegionPicked) {
    settings::SetOcrAvailable(true);
    tw::testing::FakeOcrsys fake;
    ocr::TheOcrEngine().SetLibraryPath(tw::testing::FakeOcrsys::Path());
    document::InstallTextRecognition(&document::TheLayerTextRecognition());
    for (const char* why : {"Tesseract の言語データ「jpn」を読み込めません。", ""}) {
        SCOPED_TRACE(why);
        fake.Reset();
        // Recognition answers 0 in both rounds; only the start error tells a run that could not
        // start from one that started and failed.
        fake.SetAnswer("YndRecog", 0);
        fake.SetStartError(why);
        messages_.Clear();
        Run();
        // Brings the selection flag up to date before the checks below rely on it.
        layer_->UpdateSelectionFlag();
        EXPECT_EQ(List().GetCount(), 0);
        EXPECT_EQ(Tool().GetStep(), 0);
        if (*why) {
            ASSERT_EQ(messages_.Messages().size(), 1u);
            EXPECT_NE(messages_.Messages()[0].text.find(why), std::string::npos);
            EXPECT_TRUE(layer_->HasSelection());
        } else {
            EXPECT_TRUE(messages_.Messages().empty());
            EXPECT_FALSE(layer_->HasSelection());
        }
    }
    ocr::TheOcrEngine().SetLibraryPath({});
    document::InstallTextRecognition(&drivers_);
}

// An OCR run that never started leaves the undo store as it was: the step
// before it is still there to undo.
TEST_F(CharRecogTest, AnOcrRunThatNeverStartedKeepsTheStepBefore) {
    settings::SetOcrAvailable(true);
    drivers_.notStarted = true;
    CRasterLayer* layer = doc_->GetActiveLayer();
    DrawRasterDot(layer, {100, 100}, 3);
    // Puts a known record in the store. Had the failed start pushed a record of its own or cleared
    // the store, the kind checked at the end would no longer be the inversion's.
    EXPECT_EQ(doc_->OnCmdMsg(33764, document::kCmdExecute), 1);  // 反転
    ASSERT_TRUE(doc_->m_undo.CanUndo());
    Region(Mm(80, 120), Mm(120, 120), Mm(120, 80));
    EXPECT_EQ(drivers_.ocr, 1);
    ASSERT_TRUE(doc_->m_undo.CanUndo());
    EXPECT_EQ(doc_->m_undo.GetRecord()->GetKind(), document::UNDO_INVERT_IMAGE);
}

}  // namespace
}  // namespace tw::tools::testing
