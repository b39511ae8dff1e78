// Saving: the document formats and raster files by extension, TIFF pages
// per layer, the page update of a multi-page file, the Save As names, the
// close question, and what a failed save leaves.
#include <sys/stat.h>

#include "document/file_types.h"
#include "document/opensave/opensave_fixture.h"
#include "entities/elem_ellipse.h"
#include "entities/elem_fill.h"
#include "platform/fileio/atomic_file.h"

namespace tw::document::testing {
namespace {

// Runs saves through OnSaveDocument, OnFileSave, OnFileSaveAs and SaveModified against real files
// in a scratch folder, then reads the files back and checks the document's path, modified flag and
// recent list. The user's side is scripted before each call, because the questions come up inside
// it: messages_ holds the queued answers, and files_ holds the Save As answer and the page choice
// and records what was proposed. The modified flag has three states here: 0 has nothing to ask on
// closing, 1 is a plain change (question 50202), and 2 follows a save whose format could not hold
// everything (question 50201).
class SaveTest : public OpenSaveTest {
public:
    // Three layers at 100 dpi (78 x 39 pixels), each with a block of raster
    // and a line; the second layer hidden, the third active.
    void ThreeLayers() {
        OpenAt(100);
        ASSERT_EQ(doc_->AddLayer(nullptr, 0, 0), 1);
        ASSERT_EQ(doc_->AddLayer(nullptr, 0, 0), 1);
        // The corners are inclusive, so 2 to 4 in both directions is 3 x 3 = 9 pixels, the count
        // Look expects. The three blocks lie apart from each other and from the lines, so each can
        // be recognised on a page that merges several layers.
        Paint(doc_->GetLayer(0), 2, 2, 4, 4);
        Paint(doc_->GetLayer(1), 70, 2, 72, 4);
        Paint(doc_->GetLayer(2), 2, 30, 4, 32);
        doc_->GetLayer(1)->m_nVisible = 0;
        // Line coordinates are in millimetres and the last argument is the layer. At 100 dpi a
        // millimetre is about 3.94 pixels, so this line runs from about x = 4 to x = 20 near row
        // 20.
        Add(MakeLine(1, 5, 5, 5, 0));
        Add(MakeLine(14, 5, 19, 5, 1));
        Add(MakeLine(10, 1, 10, 3, 2));
        doc_->SetActiveLayer(2, 0);
        doc_->SetModifiedFlag(1);
    }
    // What one saved page shows, one flag per block and per line, so that a whole page is compared
    // with a single ==.
    struct Seen {
        bool block0, block1, block2, line0, line1, line2;
        friend bool operator==(const Seen&, const Seen&) = default;
    };
    static Seen Look(const Pixels& page) {
        // A block counts only when all 9 of its pixels are black, while a line needs just some ink
        // in its window, so the test does not depend on pen width or rounding. The windows stop
        // short of the line ends: the third line stands at 10 mm, about x = 39, and is looked for
        // in columns 37 to 41.
        return {BlackIn(page, 2, 2, 4, 4) == 9,    BlackIn(page, 70, 2, 72, 4) == 9, BlackIn(page, 2, 30, 4, 32) == 9,
                BlackIn(page, 6, 18, 17, 21) > 0, BlackIn(page, 57, 18, 72, 21) > 0, BlackIn(page, 37, 5, 41, 10) > 0};
    }
};

TEST_F(SaveTest, TiffOfThreeLayersIsOnePageOrOnePagePerLayer) {
    struct Case {
        int answer;
        std::vector<Seen> pages;
    };
    // The second layer is hidden, which tells the answers apart: No drops its block and its line
    // from the single page, while Yes writes its raster as page 1 and its line on page 0 with the
    // other entities.
    const Case cases[] = {
        // No: the raster of the visible layers and the entities of the visible layers.
        {message::IDNO, {{true, false, true, true, false, true}}},
        // Yes: layer 1's raster with every entity, then the other rasters alone.
        {message::IDYES,
         {{true, false, false, true, true, true},
          {false, true, false, false, false, false},
          {false, false, true, false, false, false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        ThreeLayers();
        std::vector<Pixels> before;
        // The rasters are taken before the save because merging layers or drawing entities for the
        // file must not alter the images in memory.
        for (int k = 0; k < 3; ++k) before.push_back(BlackOf(doc_->GetLayer(k)->m_hCurrent));
        messages_.Clear();
        messages_.QueueAnswer(c.answer);
        // The upper-case extension checks that the format is chosen without regard to case.
        const std::string path = Path(c.answer == message::IDYES ? "kept.tif" : "flat.TIF");
        ASSERT_EQ(doc_->OnSaveDocument(path.c_str()), 1);
        EXPECT_EQ(MessageIds(), std::vector<unsigned>{50220});

        ASSERT_EQ(TiffDirectories(path), static_cast<int>(c.pages.size()));
        for (std::size_t k = 0; k < c.pages.size(); ++k)
            EXPECT_EQ(Look(PageBlack(path, static_cast<int>(k))), c.pages[k]) << "page " << k;
        EXPECT_EQ(doc_->GetCurLayer(), 2);
        for (int k = 0; k < 3; ++k) EXPECT_EQ(BlackOf(doc_->GetLayer(k)->m_hCurrent), before[k]) << k;
        // Even with one page per layer the entities are in the file as pixels only, so the drawing
        // stays in state 2 and closing it still asks.
        EXPECT_EQ(doc_->IsModified(), 2);
        EXPECT_EQ(doc_->GetPathName(), path);
        EXPECT_EQ(files_.recent.back(), path);
        EXPECT_TRUE(IsFileInUse(path));  // locked again
    }
}

// Follows the flag from 1 to 2 by a TIFF save, from 2 to 0 by a drawing save, and back to 1 by a
// new change, with the close question that belongs to each state.
TEST_F(SaveTest, ClosingAfterATiffSaveAsksToKeepTheVectorsAndProposesRvx) {
    OpenAt(100);
    Add(MakeLine(1, 5, 5, 5));
    doc_->SetModifiedFlag(1);
    const std::string path = Path("scan.tif");
    ASSERT_EQ(doc_->OnSaveDocument(path.c_str()), 1);
    ASSERT_EQ(doc_->IsModified(), 2);

    // Yes opens Save As, which is cancelled; the question comes again and is cancelled.
    messages_.Clear();
    // Answers are used in the order they are queued. Yes leads to Save As, which has no answer set
    // and so counts as cancelled; the repeated question then takes the Cancel, and SaveModified
    // returns 0 to stop the close.
    messages_.QueueAnswer(message::IDYES);
    messages_.QueueAnswer(message::IDCANCEL);
    EXPECT_EQ(doc_->SaveModified(), 0);
    EXPECT_EQ(MessageIds(), (std::vector<unsigned>{50201, 50201}));
    EXPECT_EQ(messages_.Messages()[0].text.rfind("scan.tif 図面は\n", 0), 0u) << messages_.Messages()[0].text;
    ASSERT_EQ(files_.proposed.size(), 1u);
    // The proposal keeps the folder and the name and swaps the extension for that of filter 3, the
    // drawing format that holds the vectors.
    EXPECT_EQ(files_.proposed[0].fileName, Path("scan.rvx"));
    EXPECT_EQ(files_.proposed[0].filterIndex, 3);

    // Yes again, and this time the drawing is saved: nothing is left to ask.
    messages_.Clear();
    messages_.QueueAnswer(message::IDYES);
    // The name is given without an extension, so the ".rvx" of the saved path comes from filter 3.
    files_.answer = std::make_unique<SaveAsChoice>(SaveAsChoice{Path("scan"), 3});
    EXPECT_EQ(doc_->SaveModified(), 1);
    EXPECT_EQ(MessageIds(), std::vector<unsigned>{50201});
    EXPECT_EQ(doc_->IsModified(), 0);
    EXPECT_EQ(doc_->GetPathName(), Path("scan.rvx"));
    // The flag makes Save As propose ".rvx" in place of the current type, so it must be down again
    // once the close is done, or a later ordinary Save As would get the wrong proposal.
    EXPECT_EQ(doc_->m_bSaveOnClose, 0);

    // A plain change asks 50202, and No closes without saving.
    doc_->SetModifiedFlag(1);
    messages_.Clear();
    messages_.QueueAnswer(message::IDNO);
    EXPECT_EQ(doc_->SaveModified(), 1);
    EXPECT_EQ(MessageIds(), std::vector<unsigned>{50202});
}

// A BMP save acts as an export: it writes the file but changes neither the path nor the recent
// list, whereas a ".dib" becomes the document's file.
TEST_F(SaveTest, BmpLeavesThePathAloneAndDibTakesIt) {
    OpenAt(100);
    Paint(doc_->GetLayer(0), 2, 2, 4, 4);
    doc_->SetPathName(Path("plan.rvx"));
    // The order matters. The path is set once before the loop and the ".dib" save replaces it, so
    // the BMP must be checked first.
    for (const char* name : {"copy.BMP", "copy.dib"}) {
        SCOPED_TRACE(name);
        files_.recent.clear();
        ASSERT_EQ(doc_->OnSaveDocument(Path(name).c_str()), 1);
        const bool dib = std::string(name) == "copy.dib";
        EXPECT_EQ(doc_->GetPathName(), dib ? Path(name) : Path("plan.rvx"));
        EXPECT_EQ(files_.recent, dib ? std::vector<std::string>{Path(name)} : std::vector<std::string>{});
        double w = 0, h = 0;
        doc_->GetLayer(0)->GetPixelSize(&w, &h);
        const tool_test::ToolResult id = Tool({"identify", "-format", "%w %h", Path(name)});
        EXPECT_EQ(id.status, 0) << id.err;
        // The sizes are doubles, and the cast to int keeps to_string from adding decimals that the
        // tool does not print.
        EXPECT_EQ(id.out, std::to_string(int(w)) + " " + std::to_string(int(h)));
    }
}

TEST_F(SaveTest, ArchiveRasterFormatsOpenAndSaveThroughTheKit) {
    // Three corners of the 50 x 30 page are black, so a row or column that is lost, shifted or
    // mirrored by a format shows up. The pair at (10, 7) and (11, 7) adds a run longer than one
    // pixel.
    const Pixels black = {{0, 0}, {49, 0}, {10, 7}, {11, 7}, {25, 29}, {49, 29}};
    WritePage(Path("src.tif"), 50, 30, black, 200);
    CSdrDoc* doc = OpenFile(Path("src.tif"));
    ASSERT_NE(doc, nullptr);
    for (const char* name : {"x.cg4", "x.PCX"}) {
        SCOPED_TRACE(name);
        messages_.Clear();
        ASSERT_EQ(doc->OnSaveDocument(Path(name).c_str()), 1);
        EXPECT_TRUE(MessageIds().empty());
        const tool_test::ToolResult id = Tool({"identify", "-format", "%w %h", Path(name)});
        EXPECT_EQ(id.status, 0) << id.err;
        EXPECT_EQ(id.out, "50 30");
    }
    // Opened again by detection: the same pixels at the same resolution.
    for (const char* name : {"x.cg4", "x.PCX"}) {
        SCOPED_TRACE(name);
        CSdrDoc* again = OpenFile(Path(name));
        ASSERT_NE(again, nullptr);
        double w = 0, h = 0, dx = 0, dy = 0;
        again->GetLayer(0)->GetPixelSize(&w, &h);
        again->GetLayer(0)->GetResolution(&dx, &dy);
        EXPECT_EQ(w, 50);
        EXPECT_EQ(h, 30);
        // The 200 dpi was given to the source TIFF, so it has to survive the open, the save in the
        // other format and the second open.
        EXPECT_EQ(dx, 200);
        EXPECT_EQ(BlackOf(again->GetLayer(0)->m_hCurrent), black);
    }
    EXPECT_EQ(ScratchTiffs(), 0);
}

// The backup flag affects the recent list only: the path is still taken over by the first save.
// The second save, with the flag down, shows that the list works as usual again.
TEST_F(SaveTest, SavesOfTheBackupSetStayOffTheRecentList) {
    OpenAt(100);
    g_bBackupRunning = 1;
    ASSERT_EQ(doc_->OnSaveDocument(Path("Backup1.rvx").c_str()), 1);
    g_bBackupRunning = 0;
    EXPECT_TRUE(files_.recent.empty());
    EXPECT_EQ(doc_->GetPathName(), Path("Backup1.rvx"));
    ASSERT_EQ(doc_->OnSaveDocument(Path("plan.rvx").c_str()), 1);
    EXPECT_EQ(files_.recent, std::vector<std::string>{Path("plan.rvx")});
}

TEST_F(SaveTest, SaveAsNamesFollowTheChosenType) {
    struct Case {
        std::string typed;
        int filter;
        std::string saved;
        std::vector<unsigned> messages;
    };
    // An extension that is known wins over the chosen filter, as "drawing.tiff" under filter 3
    // shows. An unknown one is treated as part of the name, so "drawing.data" gets ".rvx" added.
    // The dot in "a.b/plan" belongs to the folder and does not count as an extension.
    const Case cases[] = {
        {"drawing", 3, "drawing.rvx", {}},
        {"drawing.tiff", 3, "drawing.tiff", {}},
        {"drawing.data", 3, "drawing.data.rvx", {}},
        {"drawing.Rvz", 1, "drawing.Rvz", {}},
        {"a.b/plan", 5, "a.b/plan.rvd", {}},
        {"x.pcx", 3, "x.pcx", {}},
        {"x.cit", 3, "x.cit", {50027}},  // InterGraph has no writer here
    };
    OpenAt(100);
    Paint(doc_->GetLayer(0), 2, 2, 4, 4);
    std::filesystem::create_directory(Path("a.b"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        messages_.Clear();
        // Each case starts without a path, so a refused save must leave it empty and cannot pass
        // on the path of the case before.
        doc_->SetPathName("");
        files_.answer = std::make_unique<SaveAsChoice>(SaveAsChoice{Path(c.typed), c.filter});
        doc_->OnFileSaveAs();
        EXPECT_EQ(MessageIds(), c.messages);
        const bool refused = !c.messages.empty();
        EXPECT_EQ(std::filesystem::exists(Path(c.saved)), !refused);
        EXPECT_EQ(doc_->GetPathName(), refused ? "" : Path(c.saved));
    }
    // Nothing but the files saved: no temporary file is left behind.
    for (const auto& e : std::filesystem::directory_iterator(root_))
        EXPECT_EQ(e.path().filename().string().find(".tracewright"), std::string::npos) << e.path();
    EXPECT_EQ(ScratchTiffs(), 0);
}

TEST_F(SaveTest, SaveAsProposesThePathOrTheWorkFolder) {
    struct Case {
        std::string path, work;
        int saveOnClose;
        std::string proposed;
        int filter;
    };
    // A document without a path gets a "*" pattern, in the work folder if one is set; one with a
    // path gets that path and the filter of its extension, or 0 where none fits. With the
    // save-on-close flag up, the extension becomes ".rvx" and the filter 3 in both situations.
    const Case cases[] = {
        {"", settings::kNoWorkFolder, 0, "*.tif", 1},
        {"", "/work/plans/", 0, "/work/plans/*.tif", 1},
        {"", "/work/plans/", 1, "/work/plans/*.rvx", 3},
        {"/p/scan.TIFF", settings::kNoWorkFolder, 0, "/p/scan.TIFF", 2},
        {"/p/scan.rvd", settings::kNoWorkFolder, 0, "/p/scan.rvd", 5},
        {"/p/scan.dib", settings::kNoWorkFolder, 0, "/p/scan.dib", 0},
        {"/p/scan.dib", settings::kNoWorkFolder, 1, "/p/scan.rvx", 3},
    };
    OpenAt(100);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path + " " + c.work);
        files_.proposed.clear();
        doc_->SetPathName(c.path);
        settings::CurrentSettings().workDirectory = c.work;
        doc_->m_bSaveOnClose = c.saveOnClose;
        // No answer is set, so the dialog is cancelled right after its proposal is recorded and
        // nothing is written to the made-up folders.
        doc_->OnFileSaveAs();
        ASSERT_EQ(files_.proposed.size(), 1u);
        EXPECT_EQ(files_.proposed[0].fileName, c.proposed);
        EXPECT_EQ(files_.proposed[0].filterIndex, c.filter);
    }
}

// Page numbers count from 0. Pages 0 and 2 of the sample file carry one known pixel each, so a
// save that hits the wrong page or disturbs a neighbour is seen.
TEST_F(SaveTest, SaveOverAMultiPageTiffReplacesTheChosenPage) {
    OpenAt(100);
    Paint(doc_->GetLayer(0), 10, 10, 12, 12);
    const std::string path = ThreePages("three.tif");
    const Bytes before = ReadAll(path);

    files_.page = -1;  // cancelled: nothing written, nothing said
    EXPECT_EQ(doc_->OnSaveDocument(path.c_str()), 0);
    EXPECT_TRUE(MessageIds().empty());
    EXPECT_EQ(ReadAll(path), before);

    files_.page = 1;
    ASSERT_EQ(doc_->OnSaveDocument(path.c_str()), 1);
    // The cancelled question was recorded as well, hence two, and the one for this save is at
    // index 1.
    ASSERT_EQ(files_.pageQuestions.size(), 2u);
    EXPECT_EQ(files_.pageQuestions[1].purpose, TiffPagePurpose::Replace);
    EXPECT_EQ(TiffDirectories(path), 3);
    EXPECT_EQ(PageBlack(path, 0), (Pixels{{0, 0}}));
    EXPECT_EQ(BlackIn(PageBlack(path, 1), 10, 10, 12, 12), 9);
    EXPECT_EQ(PageBlack(path, 2), (Pixels{{5, 5}}));
    EXPECT_EQ(ScratchTiffs(), 0);

    // The Save command over a single-page file replaces it without asking.
    const std::string single = Path("single.tif");
    WritePage(single, 5, 5, {{1, 1}});
    doc_->SetPathName(single);
    doc_->OnFileSave();
    EXPECT_EQ(files_.pageQuestions.size(), 2u);
    // The old page was 5 x 5 pixels, so black at 10 to 12 can come only from the drawing.
    EXPECT_EQ(BlackIn(PageBlack(single, 0), 10, 10, 12, 12), 9);
    EXPECT_EQ(g_bTiffPageFlag, 0);
}

// Save goes straight to the file only if the document has a path, the file is still there and it
// was not opened read-only. Otherwise it turns to Save As, and cancelling that must leave both the
// file and the flag as they were.
TEST_F(SaveTest, SaveWritesInPlaceOnlyAWritableDrawingWithAFile) {
    struct Case {
        const char* what;
        const char* pathName;  // "" none
        bool fileThere;
        int readOnly;
        bool asksSaveAs;
    };
    const Case cases[] = {
        {"in place", "plan.rvx", true, 0, false},
        {"opened read-only", "plan.rvx", true, 1, true},
        {"never saved", "", false, 0, true},
        {"file deleted", "plan.rvx", false, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OpenAt(100);
        Paint(doc_->GetLayer(0), 2, 2, 4, 4);
        // The cases share one folder, so a file written by an earlier case has to go before "file
        // deleted" and "never saved" mean anything.
        std::filesystem::remove(Path("plan.rvx"));
        if (c.fileThere) WriteAll(Path("plan.rvx"), Bytes{'o', 'l', 'd'});
        doc_->SetPathName(*c.pathName ? Path(c.pathName) : "");
        doc_->m_bReadOnly = c.readOnly;
        doc_->SetModifiedFlag(1);
        files_.proposed.clear();
        files_.answer.reset();  // Save As cancelled
        doc_->OnFileSave();
        EXPECT_EQ(files_.proposed.size(), c.asksSaveAs ? 1u : 0u);
        EXPECT_EQ(doc_->IsModified(), c.asksSaveAs ? 1 : 0);
        if (c.fileThere) {
            // The three old bytes are a marker: they survive exactly when Save As was asked, and
            // are replaced when the save went in place.
            EXPECT_EQ(ReadAll(Path("plan.rvx")) == (Bytes{'o', 'l', 'd'}), c.asksSaveAs);
        }
        EXPECT_EQ(g_bTiffPageFlag, 0);
    }
}

// A save must take effect as a whole or not at all, even if it stops between two renames: the
// target, its companion file, the path and the modified flag all stay as they were, and no
// temporary file remains.
TEST_F(SaveTest, AFailedSaveLeavesTheFileThePathAndTheFlag) {
    struct Case {
        const char* name;
        int layers;
        int answer;
    };
    // An answer of 0 means that no question is expected. The two-layer TIFF needs one for the
    // layer question, and Yes sends it through the writing of several pages.
    const Case cases[] = {
        {"plan.rvx", 1, 0},       {"plan.rvd", 1, 0},  {"plan.tif", 1, 0}, {"plan.tif", 2, message::IDYES},
        {"three.tif", 1, 0},      {"plan.bmp", 1, 0},  {"plan.dib", 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " layers " + std::to_string(c.layers));
        OpenAt(100);
        Paint(doc_->GetLayer(0), 2, 2, 4, 4);
        if (c.layers == 2) {
            ASSERT_EQ(doc_->AddLayer(nullptr, 0, 0), 1);
        }
        Add(MakeLine(1, 5, 5, 5));
        doc_->SetPathName(Path("before.rvx"));
        doc_->SetModifiedFlag(1);
        const std::string path = std::string(c.name) == "three.tif" ? ThreePages(c.name) : Path(c.name);
        if (std::string(c.name) != "three.tif") WriteAll(path, Bytes{'o', 'l', 'd'});
        // A ".rvd" drawing consists of two files. If the second one cannot be put in place, the
        // first must not be left new beside an old companion, so both are given known contents.
        if (c.name == std::string("plan.rvd")) WriteAll(Path("plan.rvr"), Bytes{'r', 'v', 'r'});
        const Bytes before = ReadAll(path);
        files_.page = 0;
        // The k-th rename of the save fails, for every k until the save has none left.
        for (int after = 0;; ++after) {
            SCOPED_TRACE(after);
            // Each attempt asks its question afresh, so the answer is queued inside the loop.
            if (c.answer) messages_.QueueAnswer(c.answer);
            // Lets the given number of renames pass and then fails one. With 0 the first fails; a
            // save that makes two renames therefore fails at 0 and 1 and succeeds at 2, which ends
            // the loop.
            fileio_testing::FailRenames(1, after);
            const int saved = doc_->OnSaveDocument(path.c_str());
            fileio_testing::FailRenames(0);
            if (saved) {
                // Success on the very first attempt would mean that the save made no rename at all
                // and that no failure had been tested.
                EXPECT_GE(after, 1);
                break;
            }
            EXPECT_EQ(ReadAll(path), before);
            if (c.name == std::string("plan.rvd")) {
                EXPECT_EQ(ReadAll(Path("plan.rvr")), (Bytes{'r', 'v', 'r'}));
            }
            EXPECT_EQ(doc_->GetPathName(), Path("before.rvx"));
            EXPECT_EQ(doc_->IsModified(), 1);
            for (const auto& e : std::filesystem::directory_iterator(root_))
                EXPECT_EQ(e.path().filename().string().find(".tracewright"), std::string::npos) << e.path();
            EXPECT_EQ(ScratchTiffs(), 0);
        }
        messages_.Clear();
    }
}

// The old stream versions cannot hold ellipses, elliptic arcs, hatchings and
// guidelines: the save asks once, naming them with their counts. いいえ writes
// nothing (neither file of a ".rvd"); はい writes the file without them and
// leaves the drawing changed, so that closing it still asks (proposing
// ".rvx"). A drawing of kinds they hold is saved without a word.
TEST_F(SaveTest, OldStreamVersionsAskBeforeLeavingKindsOut) {
    const std::string question =
        "この形式では保存されない図形があります（楕円 1、ハッチング 2、ガイドライン 1）。\n保存しますか？";
    // The empty entry is a name without an extension, which OnSaveDocument takes as it is and
    // saves in an old version too; adding an extension is the work of Save As.
    for (const char* ext : {".rvz", ".rvd", ""}) {
        for (int answer : {message::IDNO, message::IDYES}) {
            SCOPED_TRACE(std::string(ext) + (answer == message::IDYES ? " yes" : " no"));
            OpenAt(100);
            Paint(doc_->GetLayer(0), 2, 2, 4, 4);
            Add(MakeLine(1, 5, 5, 5));
            auto oval = std::make_unique<CElemOval>();
            oval->m_center = {10, 5};
            oval->m_rx = 4;
            oval->m_ry = 2;
            Add(std::move(oval));
            for (int k = 0; k < 2; ++k) {
                auto fill = std::make_unique<CElemFill>();
                auto loop = std::make_unique<CElemFillLoop>();
                loop->m_kind = 1;
                loop->m_params = {45, 1};
                // The outline is closed by repeating its first point, so the square has five
                // points.
                loop->m_pts = {{2, 2}, {6, 2}, {6, 6}, {2, 6}, {2, 2}};
                fill->AddLoop(std::move(loop));
                Add(std::move(fill));
            }
            Add(MakeGuide(0, 8, 20, 8));
            doc_->SetPathName(Path("before.rvx"));
            doc_->SetModifiedFlag(1);
            // The answer is part of the name, so the search for "oldno" finds either file of a
            // ".rvd" and is not confused by files from the Yes passes in the same folder.
            const std::string name = std::string("old") + (answer == message::IDYES ? "yes" : "no") + ext;
            const std::string path = Path(name);
            messages_.Clear();
            messages_.QueueAnswer(answer);
            EXPECT_EQ(doc_->OnSaveDocument(path.c_str()), answer == message::IDYES ? 1 : 0);
            ASSERT_EQ(MessageIds(), std::vector<unsigned>{50221});
            EXPECT_EQ(messages_.Messages()[0].text, question);
            // One line, one ellipse, two hatchings and one guideline: kinds are left out of the
            // file only, never taken from the open drawing, whatever the answer.
            EXPECT_EQ(List().GetCount(), 5);
            if (answer == message::IDNO) {
                for (const auto& e : std::filesystem::directory_iterator(root_))
                    EXPECT_NE(e.path().filename().string().rfind("oldno", 0), 0u) << e.path();
                EXPECT_EQ(doc_->GetPathName(), Path("before.rvx"));
                EXPECT_EQ(doc_->IsModified(), 1);
                continue;
            }
            EXPECT_EQ(doc_->GetPathName(), path);
            // The save worked and the path moved, but four of the five entities are not in the
            // file, hence state 2 and not 0.
            EXPECT_EQ(doc_->IsModified(), 2);
            CSdrDoc* back = OpenFile(path);
            ASSERT_NE(back, nullptr);
            ASSERT_EQ(back->m_elemList.GetCount(), 1);
            EXPECT_EQ(back->m_elemList.GetAt(0)->GetType(), ELEM_LINE);
            // Closing asks to keep the vectors and proposes ".rvx"; cancelled.
            messages_.Clear();
            messages_.QueueAnswer(message::IDYES);
            messages_.QueueAnswer(message::IDCANCEL);
            EXPECT_EQ(doc_->SaveModified(), 0);
            EXPECT_EQ(MessageIds(), (std::vector<unsigned>{50201, 50201}));
            ASSERT_FALSE(files_.proposed.empty());
            EXPECT_EQ(LowerExtension(files_.proposed.back().fileName), ".rvx");
        }
    }
    // Lines alone fit every version: no question, and the drawing is saved.
    OpenAt(100);
    Add(MakeLine(1, 5, 5, 5));
    doc_->SetModifiedFlag(1);
    messages_.Clear();
    EXPECT_EQ(doc_->OnSaveDocument(Path("lines.rvz").c_str()), 1);
    EXPECT_TRUE(MessageIds().empty());
    EXPECT_EQ(doc_->IsModified(), 0);
}

TEST_F(SaveTest, AReadOnlyTargetIsRefusedWith50017) {
    OpenAt(100);
    const std::string path = Path("locked.tif");
    WriteAll(path, Bytes{'o', 'l', 'd'});
    ::chmod(path.c_str(), 0444);
    // With 0 as its second argument the check only reports and shows nothing; the message 50017
    // below comes from the save itself.
    EXPECT_EQ(CSdrDoc::CanWriteFile(path.c_str(), 0), 0);
    EXPECT_TRUE(MessageIds().empty());
    EXPECT_EQ(doc_->OnSaveDocument(path.c_str()), 0);
    EXPECT_EQ(MessageIds(), std::vector<unsigned>{50017});
    EXPECT_EQ(ReadAll(path), (Bytes{'o', 'l', 'd'}));
    // A file that does not exist yet counts as writable, since a save can create it.
    EXPECT_EQ(CSdrDoc::CanWriteFile(Path("missing.tif").c_str(), 1), 1);
}

TEST_F(SaveTest, TwoCopiesNeverShareATemporaryName) {
    // Both copies make their names in one folder, the worst case.
    const std::string folder = settings::TempFolder();
    auto makeNames = [&](char mark) {
        for (int i = 0; i < 300; ++i) {
            const std::string name = CSdrDoc::MakeTempTiffName();
            if (name.empty()) std::_Exit(2);
            // Opening for append makes a clash visible: if both processes got the same name, the
            // file would hold two marks instead of one, and there would be fewer than 600 files.
            std::ofstream(name, std::ios::app) << mark;
        }
    };
    // The child begins with a copy of this process's memory, so any counter or seed behind the
    // names starts out the same in both. Names that depend on such state alone would collide.
    const pid_t child = ::fork();
    if (child == 0) {
        makeNames('c');
        // Leaves at once, so that the child does not run the fixture's clean-up on the shared
        // folder or go on with the remaining tests.
        std::_Exit(0);
    }
    // Runs before the wait, so that both processes make their names at the same time.
    makeNames('p');
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    int files = 0;
    for (const auto& e : std::filesystem::directory_iterator(folder)) {
        const std::string name = e.path().filename().string();
        if (name.rfind("TRW", 0) != 0) continue;  // the undo store's files
        EXPECT_EQ(e.path().extension(), ".tif");
        const std::string mark = tool_test::ReadAll(e.path().string());
        EXPECT_TRUE(mark == "c" || mark == "p") << name << ": " << mark;
        ++files;
    }
    // 300 names from each of the two processes, all different.
    EXPECT_EQ(files, 600);
}

// The folder comes without a trailing slash, except for the root, where the slash is the whole
// folder.
TEST_F(SaveTest, FolderOfPath) {
    EXPECT_EQ(CSdrDoc::GetFolderOfPath("/home/u/plan.rvx"), "/home/u");
    EXPECT_EQ(CSdrDoc::GetFolderOfPath("/plan.rvx"), "/");
}

}  // namespace
}  // namespace tw::document::testing
