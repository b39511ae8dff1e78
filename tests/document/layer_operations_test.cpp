// Raster layer operations: the command sequences (through a recording
// engine entry) and, through the real engine, the warp with its scratch
// files and its failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <vector>

#include "document/layer_services.h"
#include "document/raster_layer.h"
#include "platform/message/message_sink.h"
#include "raster/edit_records.h"
#include "raster/engine_state.h"
#include "raster/raster_edit.h"
#include "support/fifo_guard.h"

namespace {

namespace fs = std::filesystem;

// What the recording engine entry has seen and what it should answer. Values are copied out of the
// records during the call, since the handle is the caller's. A command without an entry in answers
// succeeds with 0.
struct Fake {
    std::vector<std::uint32_t> calls;
    std::map<std::uint32_t, int> answers;
    std::vector<double> rotateAngles, mirrorAngles;
    std::vector<gPoint> pasteInserts;
    double width = 20, height = 10;
};
// Global because the engine entry is a plain function and has no other way to reach a test's data;
// UseFake starts it afresh.
Fake g_fake;

// Takes the place of the real engine without touching a picture. The command is noted before its
// answer is looked up, so a refused command still counts as sent. Only the status request writes
// into its record; for the others the interesting value is read out.
int FakeEngine(std::uint32_t command, void* handle) {
    g_fake.calls.push_back(command);
    switch (command) {
        case REDIT_STATUS: {
            auto* s = static_cast<reditStatus*>(handle);
            // The same size and resolution as the layer made in SetUp, unless a test changes width
            // or height.
            s->width = g_fake.width, s->height = g_fake.height, s->rowDpi = s->columnDpi = 200;
            break;
        }
        case REDIT_ROTATE:
            g_fake.rotateAngles.push_back(static_cast<reditRotate*>(handle)->angle);
            break;
        case REDIT_MIRROR:
            g_fake.mirrorAngles.push_back(static_cast<reditMirror*>(handle)->angle);
            break;
        case REDIT_PASTE:
            g_fake.pasteInserts.push_back(static_cast<reditPaste*>(handle)->insert);
            break;
    }
    auto it = g_fake.answers.find(command);
    return it == g_fake.answers.end() ? 0 : it->second;
}

struct Scratch : tw::document::LayerServices {
    std::string folder;
    std::string ScratchFolder() const override { return folder; }
};

class LayerOperations : public testing::Test {
protected:
    void SetUp() override {
        tw::raster::ResetEngine();
        g_nRasterLayerCount = 0;
        // The process id keeps test programs running at the same time out of each other's cut and
        // backup files.
        scratch_.folder = (fs::temp_directory_path() / ("tw-layerops-" + std::to_string(getpid()))).string();
        fs::create_directories(scratch_.folder);
        tw::document::InstallLayerServices(&scratch_);
        sink_ = std::make_unique<tw::message::ScopedSink>(messages_);
        layer_.Init();
        ASSERT_EQ(layer_.Create(20, 10, 200, 200), 1);
    }
    // The real engine comes back first, so nothing later in the teardown can reach the fake. The
    // message sink is released before the folder goes.
    void TearDown() override {
        raster_layer_testing::SetEngineEntry(nullptr);
        layer_.Release();
        tw::document::InstallLayerServices(nullptr);
        sink_.reset();
        fs::remove_all(scratch_.folder);
        tw::raster::ResetEngine();
    }
    // Clears the record and the answers as well, so a test can call it again before each case and
    // look at that case alone.
    void UseFake() {
        g_fake = Fake{};
        raster_layer_testing::SetEngineEntry(FakeEngine);
    }
    // The commands among the transform and paste codes, in order.
    static std::vector<std::uint32_t> Steps() {
        std::vector<std::uint32_t> out;
        for (auto c : g_fake.calls)
            if (c == REDIT_MOVE || c == REDIT_ROTATE || c == REDIT_SCALE || c == REDIT_PASTE || c == REDIT_ERASE)
                out.push_back(c);
        return out;
    }
    // The black pixels as a set of (x, y), empty for a null picture. Sets make it easy to join the
    // current image and the selection, between which picked pixels are divided.
    static std::set<std::pair<int, int>> Black(const TPicture* p) {
        std::set<std::pair<int, int>> out;
        for (int y = 0; p && y < p->rows; ++y)
            for (int x = 0; x < p->columns; ++x)
                if (TPicturePixelIsBlack(p, x, y)) out.insert({x, y});
        return out;
    }
    Scratch scratch_;
    tw::message::RecordingSink messages_;
    std::unique_ptr<tw::message::ScopedSink> sink_;
    CRasterLayer layer_{};
};

// A scale with an x factor below 1 is done before the move, one above 1 after it. In the first two
// cases the y factor points the other way, which shows that it has no say. Factors of 1 send no
// scale at all, and a rotation comes last.
TEST_F(LayerOperations, TransformSelectionOrdersScaleByTheXFactor) {
    struct Case {
        double x, y, angle;
        std::vector<std::uint32_t> steps;
    } cases[] = {
        {0.5, 2.0, 0, {REDIT_PASTE, REDIT_SCALE, REDIT_MOVE}},
        {2.0, 0.5, 0, {REDIT_PASTE, REDIT_MOVE, REDIT_SCALE}},
        {1.0, 1.0, 0, {REDIT_PASTE, REDIT_MOVE}},
        {1.0, 1.0, 0.3, {REDIT_PASTE, REDIT_MOVE, REDIT_ROTATE}},
    };
    for (const Case& c : cases) {
        UseFake();
        EXPECT_EQ(layer_.TransformSelection({1, 1}, {5, 5}, {3, 3}, c.angle, c.x, c.y, 0), 1);
        EXPECT_EQ(Steps(), c.steps) << c.x << " " << c.y;
    }
    // A move erases the selection first.
    UseFake();
    // The last argument makes the difference between a copy, 0 in the cases above, and a move, 1
    // here.
    layer_.TransformSelection({1, 1}, {5, 5}, {3, 3}, 0, 1, 1, 1);
    EXPECT_EQ(Steps(), (std::vector<std::uint32_t>{REDIT_ERASE, REDIT_PASTE, REDIT_MOVE}));
}

TEST_F(LayerOperations, PastesLowerTheirPointAndReportFailures) {
    UseFake();
    gPoint at{3, 10};
    EXPECT_EQ(layer_.PasteFileAt(&at, "/x.tif"), 1);
    // The point is lowered in the caller's own variable, 10 - 1 = 9, and the engine gets the
    // lowered value. A caller that reuses its point starts from the changed one.
    EXPECT_EQ(at.y, 9);
    EXPECT_EQ(g_fake.pasteInserts.back().y, 9);
    EXPECT_EQ(layer_.m_bEmpty, 0);
    // The successful paste has cleared the flag; it is set again to show that failed pastes leave
    // it alone.
    layer_.m_bEmpty = 1;
    g_fake.answers[REDIT_PASTE] = REDIT_ERR_FILE;
    EXPECT_EQ(layer_.PasteFile("/x.tif"), 0);
    EXPECT_EQ(layer_.PasteLayerFile(&at, "/x.tif"), 0);
    EXPECT_EQ(layer_.m_bEmpty, 1);
    // Without its final "previous" for another layer.
    g_fake.answers.clear();
    // Drops the commands of the earlier pastes, so the count below sees only the paste into
    // another layer.
    g_fake.calls.clear();
    layer_.PasteLayerFile(&at, "/x.tif");
    EXPECT_EQ(std::count(g_fake.calls.begin(), g_fake.calls.end(), REDIT_PREVIOUS), 0);
}

TEST_F(LayerOperations, MirrorAnglesAndRefusedKinds) {
    UseFake();
    // An unknown kind has to be refused before the engine is called, hence no recorded angle.
    EXPECT_EQ(layer_.MirrorSelection(4, 0, 0, 0), 0);
    EXPECT_TRUE(g_fake.mirrorAngles.empty());
    // The line's direction is given by the second and third arguments. (0, 5) gives the angle 0,
    // (3, 0) a quarter turn, and (1, 1) minus an eighth of a turn. The zero in each of the first
    // two must not upset the calculation.
    layer_.MirrorAboutLine({2, 2}, 0, 5, 1);
    layer_.MirrorAboutLine({2, 2}, 3, 0, 1);
    layer_.MirrorAboutLine({2, 2}, 1, 1, 1);
    ASSERT_EQ(g_fake.mirrorAngles.size(), 3u);
    EXPECT_DOUBLE_EQ(g_fake.mirrorAngles[0], 0);
    EXPECT_DOUBLE_EQ(g_fake.mirrorAngles[1], M_PI / 2);
    EXPECT_DOUBLE_EQ(g_fake.mirrorAngles[2], -M_PI / 4);
}

TEST_F(LayerOperations, VerticalStraightenIgnoresThePointOrder) {
    ASSERT_TRUE(FillRectangleTPicture(layer_.m_hCurrent, 2, 2, 4, 4, 1));
    UseFake();
    // The same two points both ways round. An angle taken from the direction of travel would
    // differ by half a turn between the calls and set the drawing upside down in one of them.
    layer_.Straighten({5, 8}, {7, 2}, 1);
    layer_.Straighten({7, 2}, {5, 8}, 1);
    ASSERT_EQ(g_fake.rotateAngles.size(), 2u);
    EXPECT_DOUBLE_EQ(g_fake.rotateAngles[0], g_fake.rotateAngles[1]);
}

TEST_F(LayerOperations, TransformKeepsTheSelectionWhenNoBlankImageCanBeMade) {
    UseFake();
    // The size reaches the layer through the status request, so a bad width there makes the
    // allocation fail before any move is sent.
    g_fake.width = -1;  // the blank image cannot be allocated
    TPicture* selection = layer_.m_hSelection;
    EXPECT_EQ(layer_.MoveSelection({0, 0}, {3, 3}, 0), 0);
    EXPECT_EQ(std::count(g_fake.calls.begin(), g_fake.calls.end(), REDIT_MOVE), 0);
    // The pointer is compared, not the pixels: the selection must still be the same picture,
    // neither freed nor replaced.
    EXPECT_EQ(layer_.m_hSelection, selection);
}

TEST_F(LayerOperations, WarpMovesThePixelsIntoAPickedSelection) {
    ASSERT_TRUE(FillRectangleTPicture(layer_.m_hCurrent, 10, 5, 10, 5, 1));
    ASSERT_EQ(layer_.SelectWhole(0), 1);  // as the warp tool does
    // One pair of points shifts by (4, 1), so the black pixel at (10, 5) should arrive at (14, 6).
    gPoint from{10, 5}, to{14, 6};
    EXPECT_EQ(layer_.Warp(&from, &to, 1), 1);
    auto all = Black(layer_.m_hCurrent);
    auto sel = Black(layer_.m_hSelection);
    // The warped pixels may lie in the selection rather than the current image, so both are
    // searched together.
    all.insert(sel.begin(), sel.end());
    EXPECT_TRUE(all.count({14, 6}));
    EXPECT_FALSE(all.count({10, 5}));
    EXPECT_TRUE(fs::exists(tw::document::CutFilePath()));
    // The path begins with the scratch folder, which shows that the installed services decide
    // where the cut file goes.
    EXPECT_EQ(tw::document::CutFilePath().rfind(scratch_.folder, 0), 0u);
}

TEST_F(LayerOperations, AFailedExportDuringAWarpLeavesTheImageAsItWas) {
    ASSERT_TRUE(FillRectangleTPicture(layer_.m_hCurrent, 3, 2, 8, 6, 1));
    ASSERT_TRUE(FillRectangleTPicture(layer_.m_hCurrent, 12, 1, 12, 8, 1));
    // The window takes the block from 3 to 8 and leaves the bar at x = 12. The two pictures are
    // then noted separately, so a restore that brought the pixels back but lost the pick would be
    // noticed.
    ASSERT_EQ(layer_.PickWindow({2, 1}, {9, 7}, 0), 1);  // part of it picked
    const auto before = Black(layer_.m_hCurrent);
    const auto picked = Black(layer_.m_hSelection);
    ASSERT_FALSE(before.empty());
    ASSERT_FALSE(picked.empty());
    gPoint from{10, 5}, to{14, 6};

    // The result cannot go to the cut file: the original comes back.
    fs::create_directories(tw::document::CutFilePath());
    EXPECT_EQ(layer_.Warp(&from, &to, 1), 0);
    EXPECT_EQ(Black(layer_.m_hCurrent), before);
    EXPECT_EQ(Black(layer_.m_hSelection), picked);
    ASSERT_FALSE(messages_.Messages().empty());
    EXPECT_EQ(messages_.Messages().back().id, 50016u);
    // Cleared away so that the last check of this test can show that the second warp wrote no cut
    // file.
    fs::remove_all(tw::document::CutFilePath());

    // No backup can be written: nothing is done at all.
    messages_.Clear();
    // A backup file may remain from the first warp, and a folder cannot be created over it.
    fs::remove(tw::document::BackupFilePath());
    fs::create_directories(tw::document::BackupFilePath());
    TPicture* current = layer_.m_hCurrent;
    EXPECT_EQ(layer_.Warp(&from, &to, 1), 0);
    // Stricter than after the failed export: without a backup the warp must stop before it
    // replaces the picture, so even the pointer is unchanged.
    EXPECT_EQ(layer_.m_hCurrent, current);
    EXPECT_EQ(Black(layer_.m_hCurrent), before);
    EXPECT_EQ(messages_.Messages().size(), 1u);
    EXPECT_FALSE(fs::exists(tw::document::CutFilePath()));
}

TEST_F(LayerOperations, ErasePolygonReportsAFailedPick) {
    UseFake();
    // The pick fails, so no erase may follow; it would act on whatever selection was there before.
    g_fake.answers[REDIT_POLYGON] = REDIT_ERR_NO_IMAGE;
    gPoint poly[3] = {{1, 1}, {5, 1}, {3, 4}};
    EXPECT_EQ(layer_.ErasePolygon(3, poly), 0);
    EXPECT_EQ(std::count(g_fake.calls.begin(), g_fake.calls.end(), REDIT_ERASE), 0);
    g_fake.answers.clear();
    EXPECT_EQ(layer_.ErasePolygon(3, poly), 1);
}

TEST_F(LayerOperations, CopyToTheCutFileAndPasteItBack) {
    ASSERT_TRUE(FillRectangleTPicture(layer_.m_hCurrent, 4, 3, 6, 5, 1));
    ASSERT_EQ(layer_.PickWindow({3, 2}, {8, 7}, 0), 1);
    ASSERT_EQ(layer_.CopyToFile(), 1);
    ASSERT_TRUE(fs::exists(tw::document::CutFilePath()));
    // Puts the picked pixels back into the image, so the original block is counted along with the
    // pasted one.
    ASSERT_EQ(layer_.CancelPick(), 1);
    gPoint at{12, 9};
    ASSERT_EQ(layer_.PasteFileAt(&at, tw::document::CutFilePath().c_str()), 1);
    auto all = Black(layer_.m_hCurrent);
    auto sel = Black(layer_.m_hSelection);
    all.insert(sel.begin(), sel.end());
    // A set counts a shared pixel once, so 9 + 9 = 18 also shows that the copy neither overlaps
    // the original nor is cut off at the edge.
    EXPECT_EQ(all.size(), 18u);  // the original 3 x 3 and its copy
    EXPECT_FALSE(sel.empty());  // the pasted pixels float as the selection
}

TEST_F(LayerOperations, ArrayPastesRowAfterRowIntoANewSelection) {
    ASSERT_TRUE(FillRectangleTPicture(layer_.m_hSelection, 1, 1, 2, 2, 1));
    UseFake();
    TPicture* current = layer_.m_hCurrent;
    ASSERT_EQ(layer_.ArraySelection({10, 50}, 2, 2, 5, 7, 2, 3), 1);
    // A 2 x 2 array needs three pastes, since the original already fills the first place. The
    // order is along the first row to (20, 50), then down to the row at 50 - 21 = 29.
    ASSERT_EQ(g_fake.pasteInserts.size(), 3u);
    EXPECT_DOUBLE_EQ(g_fake.pasteInserts[0].x, 20);  // 10 + 2 * 5
    EXPECT_DOUBLE_EQ(g_fake.pasteInserts[0].y, 50);
    EXPECT_DOUBLE_EQ(g_fake.pasteInserts[1].x, 10);
    EXPECT_DOUBLE_EQ(g_fake.pasteInserts[1].y, 29);  // 50 - 7 * 3
    EXPECT_DOUBLE_EQ(g_fake.pasteInserts[2].x, 20);
    // The pastes go into a new selection, so the current image must be the same picture
    // afterwards.
    EXPECT_EQ(layer_.m_hCurrent, current);
    // A failing paste keeps the current image and fails.
    g_fake.answers[REDIT_PASTE] = REDIT_ERR_FILE;
    EXPECT_EQ(layer_.ArraySelection({10, 50}, 2, 2, 5, 7, 2, 3), 0);
    EXPECT_EQ(layer_.m_hCurrent, current);
}

TEST_F(LayerOperations, CutsWriteTheCutFileAndEraseThePixels) {
    for (int cutToFile : {0, 1}) {
        // Removes the file of the previous round; otherwise its presence would not show that this
        // cut wrote one.
        fs::remove(tw::document::CutFilePath());
        ASSERT_TRUE(FillRectangleTPicture(layer_.m_hCurrent, 4, 3, 6, 5, 1));
        ASSERT_EQ(layer_.PickWindow({3, 2}, {8, 7}, 0), 1);
        ASSERT_EQ(cutToFile ? layer_.CutToFile() : layer_.CutSelection(), 1) << cutToFile;
        EXPECT_TRUE(fs::exists(tw::document::CutFilePath()));
        // Returns whatever is still picked to the image. If the cut had only lifted the pixels
        // into the selection, they would reappear here and fail the check below.
        ASSERT_EQ(layer_.CancelPick(), 1);
        if (!cutToFile) {
            EXPECT_TRUE(Black(layer_.m_hCurrent).empty());
        }
        layer_.Create(20, 10, 200, 200);
    }
    // A cut file that cannot be written: nothing is erased.
    ASSERT_TRUE(FillRectangleTPicture(layer_.m_hCurrent, 4, 3, 6, 5, 1));
    ASSERT_EQ(layer_.PickWindow({3, 2}, {8, 7}, 0), 1);
    fs::remove(tw::document::CutFilePath());
    fs::create_directories(tw::document::CutFilePath());
    EXPECT_EQ(layer_.CutSelection(), 0);
    ASSERT_EQ(layer_.CancelPick(), 1);
    // The refused cut left all 3 x 3 = 9 pixels in the selection, and cancelling the pick brings
    // them back.
    EXPECT_EQ(Black(layer_.m_hCurrent).size(), 9u);
}

// Whatever cannot be read whole (missing, not an image, damaged image
// data, a FIFO or a folder) shows "cannot read" and keeps the image.
TEST_F(LayerOperations, ImportOfABadFileShowsCannotReadAndKeepsTheImage) {
    ASSERT_TRUE(FillRectangleTPicture(layer_.m_hCurrent, 1, 1, 1, 1, 1));
    TPicture* current = layer_.m_hCurrent;
    std::string data = std::string(TW_TEST_DATA_DIR) + "/raster/import/";
    fs::path junk = fs::path(scratch_.folder) / "junk.tif";
    // The unnamed stream closes at the end of the statement, so the text is on disk before the
    // import reads it.
    std::ofstream(junk) << "not an image";
    std::ifstream in(data + "drawing.tif", std::ios::binary);
    // The FIFO gets the bytes of drawing.tif, which imports well as an ordinary file at the end of
    // this test. Its refusal therefore comes from the kind of file, not from the contents.
    test_support::FifoGuard fifo((fs::path(scratch_.folder) / "fifo.tif").string(),
                                 std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {}));
    ASSERT_TRUE(fifo.Made());
    for (std::string path : {(fs::path(scratch_.folder) / "missing.tif").string(), junk.string(),
                             data + "strip_past_end.tif", data + "lzw_noise.tif", fifo.Path(), scratch_.folder}) {
        // The messages add up over the loop, so each path is measured against the count before it:
        // one failure, one message.
        std::size_t shown = messages_.Messages().size();
        EXPECT_EQ(layer_.Import(path.c_str()), 0) << path;
        ASSERT_EQ(messages_.Messages().size(), shown + 1) << path;
        EXPECT_EQ(messages_.Messages().back().id, 50015u);
        EXPECT_EQ(layer_.m_hCurrent, current);
        EXPECT_TRUE(TPicturePixelIsBlack(layer_.m_hCurrent, 1, 1));
    }
    // The good file comes last because it replaces the picture that the loop compares by pointer.
    ASSERT_EQ(layer_.Import((data + "drawing.tif").c_str()), 1);
    EXPECT_EQ(layer_.m_hCurrent->columns, 64);
    // (63, 23) lies outside the old 20 x 10 image, so this black pixel can only come from the
    // file.
    EXPECT_TRUE(TPicturePixelIsBlack(layer_.m_hCurrent, 63, 23));
}

}  // namespace
