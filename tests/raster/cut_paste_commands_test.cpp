/*
 * Cuts picked pixels to a file or to the engine's paste buffer, pastes them back, and erases or
 * applies a selection. A typical test creates a picture, picks a window so that its pixels move
 * from the current image to the selection, runs one command and compares both pixel sets. The file
 * name "PasteBuffer" selects memory instead of a file. The kind of pick matters to a cut: one
 * begun with REDIT_PICK_CUT loses its pixels, while a default one gets them back.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "../platform/rasterkit/tool_runner.h"
#include "engine_fixture.h"
#include "platform/fileio/file.h"
#include "raster/edit_records.h"
#include "support/fifo_guard.h"

using namespace engine_test;
using namespace tool_test;
using tw::raster::Engine;

namespace {

class CutPasteCommands : public EngineTest {
protected:
    static reditCut CutRecord(const std::string& name, gExtents w) {
        reditCut c{};
        // Copies at most size - 1 bytes into the zeroed record, so the name stays terminated; a
        // longer one is shortened.
        std::strncpy(c.fn, name.c_str(), sizeof c.fn - 1);
        c.window = w;
        c.fmt = RAST_FMT_TIFF;
        return c;
    }
    static reditPaste PasteRecord(const std::string& name, gPoint at) {
        reditPaste p{};
        std::strncpy(p.fn, name.c_str(), sizeof p.fn - 1);
        p.insert = at;
        return p;
    }
    // The format is detected from the file itself. The caller frees the picture.
    static TPicture* ReadTiff(const std::string& path) {
        tw::PosixFile f(path, tw::PosixFile::ReadOnly);
        return rastImportImage(f, RAST_FMT_DETECT);
    }
};

// The window's corners are rounded and inclusive: (10, 21) to (31, 40).
TEST_F(CutPasteCommands, CutWritesTheRoundedWindowOfTheSelection) {
    ScratchDir dir;
    std::string path = dir.path() + "/cut.tif";
    Create(100, 80);
    Fill(Cur(), 0, 0, 99, 79);
    StartPick(REDIT_PICK_CUT);
    // Narrower than the cut window, which reaches column 31. The cut later clears these columns
    // over the full height, not just inside the window.
    ASSERT_EQ(PickWindow(0, 0, 20, 79), 0);
    reditCut c = CutRecord(path, {10.4, 20.6, 30.5, 40.49});
    ASSERT_EQ(Cmd(REDIT_CUT, &c), 0);
    TPicture* out = ReadTiff(path);
    ASSERT_NE(out, nullptr);
    // Both corners count: 31 - 10 + 1 = 22 columns and 40 - 21 + 1 = 20 rows.
    EXPECT_EQ(out->columns, 22);
    EXPECT_EQ(out->rows, 20);
    // Only the picked pixels (columns 10 to 20 of the image) are written.
    EXPECT_EQ(Black(out), Rect(0, 0, 10, 19));
    rastFreeImage(out);
    // A cut phase erases what was cut.
    EXPECT_EQ(Black(Cur()), Rect(21, 0, 99, 79));
    // A second opinion from an independent reader, left out where the tool isn't installed.
    if (HaveTool("tiffinfo")) {
        ToolResult r = RunTool({"tiffinfo", path}, dir.path());
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find("Image Width: 22 Image Length: 20"), std::string::npos) << r.out;
    }
}

TEST_F(CutPasteCommands, FailedCutKeepsThePickOpen) {
    ScratchDir dir;
    Create(64, 64);
    Fill(Cur(), 5, 5, 9, 9);
    StartPick();
    ASSERT_EQ(PickWindow(0, 0, 63, 63), 0);
    // The folder doesn't exist, so the file can't be created.
    reditCut c = CutRecord(dir.path() + "/missing/cut.tif", {0, 0, 63, 63});
    EXPECT_EQ(Cmd(REDIT_CUT, &c), 19);
    // The phase and its selection survive, so the cut can be tried again under another name.
    EXPECT_TRUE(Engine().phaseOpen);
    EXPECT_EQ(Engine().lastPickCommand, static_cast<std::uint32_t>(REDIT_WINDOW));
    EXPECT_EQ(Black(Sel()), Rect(5, 5, 9, 9));
}

TEST_F(CutPasteCommands, CutToThePasteBufferAndPasteAtTheLowerLeftCorner) {
    Create(200, 1000);
    Fill(Cur(), 0, 0, 29, 99);
    StartPick();
    ASSERT_EQ(PickWindow(0, 0, 49, 99), 0);
    reditCut c = CutRecord("PasteBuffer", {0, 0, 49, 99});
    ASSERT_EQ(Cmd(REDIT_CUT, &c), 0);
    ASSERT_NE(Engine().pasteBuffer, nullptr);
    EXPECT_EQ(Engine().pasteBuffer->rows, 100);
    EXPECT_EQ(Black(Cur()), Rect(0, 0, 29, 99));  // a selection phase puts back
    reditPaste p = PasteRecord("PasteBuffer", {0, 500});
    ASSERT_EQ(Cmd(REDIT_PASTE, &p), 0);
    // The insert point is the lower left corner and its row is excluded: 100 rows above 500 are
    // 400 to 499.
    EXPECT_EQ(Black(Sel()), Rect(0, 400, 29, 499));
    EXPECT_EQ(Black(Cur()), Union(Rect(0, 0, 29, 99), Rect(0, 400, 29, 499)));
    // The pasted raster is the previous selection: picking it lifts it out.
    StartPick();
    ASSERT_EQ(Cmd(REDIT_PREVIOUS), 0);
    EXPECT_EQ(Black(Cur()), Rect(0, 0, 29, 99));
}

TEST_F(CutPasteCommands, PasteFromAFileUnscaledAndOffTheEdge) {
    ScratchDir dir;
    std::string path = dir.path() + "/p.tif";
    {
        // Rows first: 100 rows and 40 columns. The block ends before the paste, so the file is
        // closed by the time it is read.
        TPicture* p = rastAllocImage(100, 40);
        rastSetImageDPI(p, 200, 200);
        FillRectangleTPicture(p, 0, 0, 39, 99, 1);
        tw::PosixFile f(path, tw::PosixFile::CreateTruncate);
        ASSERT_TRUE(rastExportImage(f, p, RAST_FMT_TIFF));
        rastFreeImage(p);
    }
    Create(100, 1000);
    reditPaste p = PasteRecord(path, {0, 500});
    ASSERT_EQ(Cmd(REDIT_PASTE, &p), 0);
    EXPECT_EQ(Black(Cur()), Rect(0, 400, 39, 499));
    // Placed partly outside: what falls off is cut.
    reditPaste q = PasteRecord(path, {80, 50});
    // Unclipped, the raster would cover columns 80 to 119 and rows -50 to 49.
    ASSERT_EQ(Cmd(REDIT_PASTE, &q), 0);
    EXPECT_EQ(Black(Sel()), Rect(80, 0, 99, 49));
}

// A damaged file pastes the part read with the read warning; a FIFO or a
// folder is refused like a file that cannot be opened, without waiting.
TEST_F(CutPasteCommands, PasteFromADamagedFileWarnsAndFromAFifoIsRefused) {
    std::string damaged = std::string(TW_TEST_DATA_DIR) + "/raster/import/strip_past_end.tif";
    Create(64, 64);
    reditPaste p = PasteRecord(damaged, {0, 24});
    ASSERT_EQ(Cmd(REDIT_PASTE, &p), 26);
    EXPECT_TRUE(TPicturePixelIsBlack(Sel(), 5, 0));
    // Row 23 is the lowest row above the insert point; it stays white although row 0 was read.
    EXPECT_FALSE(TPicturePixelIsBlack(Sel(), 5, 23));

    ScratchDir dir;
    std::ifstream in(std::string(TW_TEST_DATA_DIR) + "/raster/import/drawing.tif", std::ios::binary);
    // Holds the bytes of a drawing, so the refusal comes from the kind of file and not from its
    // contents.
    test_support::FifoGuard fifo(dir.path() + "/fifo.tif",
                                 std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {}));
    ASSERT_TRUE(fifo.Made());
    Create(64, 64);
    reditPaste f = PasteRecord(fifo.Path(), {0, 24});
    EXPECT_EQ(Cmd(REDIT_PASTE, &f), 19);
    reditPaste d = PasteRecord(dir.path(), {0, 24});
    EXPECT_EQ(Cmd(REDIT_PASTE, &d), 19);
    // Neither refused paste changed the picture.
    EXPECT_TRUE(Black(Cur()).empty());
}

TEST_F(CutPasteCommands, PasteNamesAndEmptyBuffer) {
    Create(64, 64);
    // The buffer's name is matched with case, so this spelling is taken for a path.
    reditPaste lower = PasteRecord("pastebuffer", {0, 10});
    EXPECT_EQ(Cmd(REDIT_PASTE, &lower), 19);  // a file name, which does not exist
    // No cut has filled the buffer here, which gives 7 and not the 19 of a file that can't be
    // opened.
    reditPaste buffer = PasteRecord("PasteBuffer", {0, 10});
    EXPECT_EQ(Cmd(REDIT_PASTE, &buffer), 7);
    reditPaste empty = PasteRecord("", {0, 10});
    EXPECT_EQ(Cmd(REDIT_PASTE, &empty), 19);
}

TEST_F(CutPasteCommands, EraseOfEverythingAndUndo) {
    Create(100, 80);
    Fill(Cur(), 10, 10, 59, 19);
    StartPick();
    ASSERT_EQ(PickWindow(0, 0, 99, 79), 0);
    ASSERT_EQ(Cmd(REDIT_ERASE), 0);
    EXPECT_TRUE(Black(Cur()).empty());
    ASSERT_EQ(Cmd(REDIT_UNDO), 0);
    EXPECT_EQ(Black(Cur()), Rect(10, 10, 59, 19));
}

TEST_F(CutPasteCommands, EraseOfPartAndUndo) {
    Create(100, 80);
    Fill(Cur(), 10, 10, 59, 19);
    StartPick();
    // Splits the bar: columns 10 to 29 are picked and 30 to 59 stay.
    ASSERT_EQ(PickWindow(0, 0, 29, 79), 0);
    ASSERT_EQ(Cmd(REDIT_ERASE), 0);
    EXPECT_EQ(Black(Cur()), Rect(30, 10, 59, 19));
    // The erased pixels are dropped from the selection too, so undo is what brings them back.
    EXPECT_TRUE(Black(Sel()).empty());
    ASSERT_EQ(Cmd(REDIT_UNDO), 0);
    EXPECT_EQ(Black(Cur()), Rect(10, 10, 59, 19));
}

TEST_F(CutPasteCommands, EraseWithoutAPickOnlyClearsTheEntityPick) {
    Create(64, 64);
    Fill(Cur(), 5, 5, 9, 9);
    ASSERT_EQ(Cmd(REDIT_PICK_ENT), 0);
    // Set without StartPick, so the erase below has no selected pixels to remove.
    EXPECT_TRUE(Engine().entityPick);
    ASSERT_EQ(Cmd(REDIT_ERASE), 0);
    EXPECT_FALSE(Engine().entityPick);
    EXPECT_EQ(Black(Cur()), Rect(5, 5, 9, 9));
}

TEST_F(CutPasteCommands, ApplyMergesAndKeepsTheSelection) {
    Create(64, 64);
    Fill(Cur(), 5, 5, 9, 9);
    StartPick();
    // Takes columns 5 to 7 of the block and leaves 8 and 9 in the current image.
    ASSERT_EQ(PickWindow(0, 0, 7, 63), 0);
    ASSERT_EQ(Cmd(REDIT_APPLY), 0);
    EXPECT_EQ(Black(Cur()), Rect(5, 5, 9, 9));
    // The picked pixels are now in both images, as apply copies them back without ending the pick.
    EXPECT_EQ(Black(Sel()), Rect(5, 5, 7, 9));
    EXPECT_TRUE(Engine().phaseOpen);  // untouched
    // Merge, unlike apply, closes the phase.
    ASSERT_EQ(Cmd(REDIT_MERGE), 0);
    EXPECT_FALSE(Engine().phaseOpen);
}

}  // namespace
