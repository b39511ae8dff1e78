// Opening: the reader by extension (any case, from the file name only), the
// in-use question for files another running copy holds, multi-page TIFF
// files whole or one page, the sheet after a read, and the locks.
#include "document/opensave/opensave_fixture.h"

namespace tw::document::testing {
namespace {

class OpenTest : public OpenSaveTest {
public:
    // A two-layer drawing with a line, saved as path (".rvx" or ".rvd" by
    // the writer given), then closed.
    void SaveDrawing(const std::string& path, bool rvd) {
        OpenAt(100);
        Paint(doc_->GetLayer(0), 2, 2, 4, 4);
        ASSERT_EQ(doc_->AddLayer("second", 6, 0), 1);
        Add(MakeLine(1, 5, 5, 5, 1));
        ASSERT_EQ(rvd ? doc_->WriteRvd(path.c_str()) : doc_->WriteRvx(path.c_str()), 1);
        doc_.reset();
        messages_.Clear();
    }
};

TEST_F(OpenTest, DocumentFilesOpenByTheirFileNamesExtensionInAnyCase) {
    std::filesystem::create_directory(Path("a.b"));
    struct Case {
        std::string written, opened;
        bool rvd;
    };
    const Case cases[] = {
        {"plan.rvx", "plan.rvx", false},
        {"plan.rvx", "plan.Rvx", false},
        {"old.rvd", "old.RVD", true},
        {"a.b/plan", "a.b/plan", true},  // no extension: read as ".rvd"
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.opened);
        SaveDrawing(Path(c.written), c.rvd);
        if (c.written != c.opened) std::filesystem::rename(Path(c.written), Path(c.opened));
        CSdrDoc* doc = OpenFile(Path(c.opened));
        ASSERT_NE(doc, nullptr);
        EXPECT_TRUE(MessageIds().empty());
        // The ".rvd" format keeps one layer.
        ASSERT_EQ(doc->GetLayerCount(), c.rvd ? 1 : 2);
        if (!c.rvd) {
            EXPECT_STREQ(doc->GetLayer(1)->m_szName, "second");
        }
        EXPECT_EQ(doc->m_elemList.GetCount(), 1);
        EXPECT_EQ(BlackOf(doc->GetLayer(0)->m_hCurrent), (Pixels{{2, 2}, {3, 2}, {4, 2}, {2, 3}, {3, 3}, {4, 3},
                                                                 {2, 4}, {3, 4}, {4, 4}}));
        EXPECT_EQ(doc->IsModified(), 0);
        EXPECT_EQ(host_.lastTools->command, 33451);  // object selection
        EXPECT_TRUE(IsFileInUse(Path(c.opened)));
    }
}

TEST_F(OpenTest, AFileThatCannotBeReadLeavesNoDrawingAndIsNotTouched) {
    struct Case {
        const char* name;
        Bytes bytes;
        bool reported;  // the reader said why
    };
    const Case cases[] = {
        {"bad.rvx", Bytes{'I', 'I', 42, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, true},
        {"bad.tif", Bytes{'n', 'o', 't', ' ', 'a', ' ', 't', 'i', 'f', 'f'}, false},
        {"bad", Bytes(400, 7), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        messages_.Clear();
        WriteAll(Path(c.name), c.bytes);
        g_bTiffPageFlag = 1;  // left from an earlier open: this one starts afresh
        EXPECT_EQ(OpenFile(Path(c.name)), nullptr);
        EXPECT_EQ(MessageIds().size(), c.reported ? 1u : 0u);
        // Reported once: the commands add no message of their own.
        EXPECT_EQ(g_bTiffPageFlag, c.reported ? 1 : 0);
        EXPECT_EQ(ReadAll(Path(c.name)), c.bytes);
        EXPECT_FALSE(IsFileInUse(Path(c.name)));
    }
    messages_.Clear();
    EXPECT_EQ(OpenFile(Path("missing.rvx")), nullptr);
    EXPECT_EQ(OpenFile(root_), nullptr);
    EXPECT_TRUE(MessageIds().empty());
    EXPECT_EQ(g_bTiffPageFlag, 0);
}

TEST_F(OpenTest, FilesAnotherCopyHoldsAreOpenedReadOnlyWhenTheUserAgrees) {
    SaveDrawing(Path("plan.rvd"), true);
    struct Case {
        const char* opened;
        const char* held;
    };
    const Case cases[] = {{"plan.rvd", "plan.rvr"}, {"plan.rvd", "plan.rvd"}, {"plan.rvr", "plan.rvd"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.opened) + " while another copy holds " + c.held);
        OtherCopy other({Path(c.held)});
        messages_.Clear();
        messages_.QueueAnswer(message::IDNO);
        g_bTiffPageFlag = 0;
        EXPECT_EQ(OpenFile(Path(c.opened)), nullptr);
        EXPECT_EQ(MessageIds(), std::vector<unsigned>{50210});
        EXPECT_EQ(g_bTiffPageFlag, 1);  // declined, not failed: the commands say nothing more
        g_bTiffPageFlag = 0;

        messages_.Clear();
        messages_.QueueAnswer(message::IDYES);
        CSdrDoc* doc = OpenFile(Path(c.opened));
        ASSERT_NE(doc, nullptr);
        EXPECT_EQ(MessageIds(), std::vector<unsigned>{50210});
        EXPECT_EQ(doc->m_bReadOnly, 1);
        EXPECT_EQ(doc->m_fileLock, nullptr);
        EXPECT_EQ(doc->m_fileLockRaster, nullptr);
    }
}

TEST_F(OpenTest, ARvrOpensAsOneRasterLayerAndOnlyItIsLocked) {
    SaveDrawing(Path("plan.rvd"), true);
    CSdrDoc* doc = OpenFile(Path("plan.rvr"));
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->GetLayerCount(), 1);
    EXPECT_STREQ(doc->GetLayer(0)->m_szName, "LAYER1");
    EXPECT_EQ(doc->m_elemList.GetCount(), 0);
    EXPECT_TRUE(IsFileInUse(Path("plan.rvr")));
    EXPECT_FALSE(IsFileInUse(Path("plan.rvd")));

    // An ".rvd" locks its companion too, and closing lets both go.
    opened_.reset();
    doc = OpenFile(Path("plan.rvd"));
    ASSERT_NE(doc, nullptr);
    EXPECT_TRUE(IsFileInUse(Path("plan.rvd")));
    EXPECT_TRUE(IsFileInUse(Path("plan.rvr")));
    doc->OnCloseDocument();
    EXPECT_FALSE(IsFileInUse(Path("plan.rvd")));
    EXPECT_FALSE(IsFileInUse(Path("plan.rvr")));
}

TEST_F(OpenTest, AMultiPageTiffOpensWholeOrOnePage) {
    const std::string path = ThreePages("three.tif");
    struct Case {
        const char* what;
        int openMode;
        int answer;  // to 50219
        int page;    // the page chosen
        std::vector<unsigned> messages;
        int layers;  // 0: refused
        double width, height;
        Pixels first;
    };
    const Case cases[] = {
        {"yes", 0, message::IDYES, -1, {50219}, 3, 30, 30, {{5, 10}}},
        {"conversion", 1, 0, -1, {}, 3, 30, 30, {{5, 10}}},
        {"no, page 2", 0, message::IDNO, 1, {50219}, 1, 30, 14, {{29, 13}, {3, 4}}},
        {"no, cancelled", 0, message::IDNO, -1, {50219}, 0, 0, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        messages_.Clear();
        g_nOpenMode = c.openMode;
        g_bTiffPageFlag = 0;
        files_.page = c.page;
        if (c.answer) messages_.QueueAnswer(c.answer);
        CSdrDoc* doc = OpenFile(path);
        EXPECT_EQ(MessageIds(), c.messages);
        if (c.layers == 0) {
            EXPECT_EQ(doc, nullptr);
            EXPECT_EQ(g_bTiffPageFlag, 1);
            continue;
        }
        ASSERT_NE(doc, nullptr);
        EXPECT_EQ(g_bTiffPageFlag, 0);
        ASSERT_EQ(doc->GetLayerCount(), c.layers);
        for (int k = 0; k < c.layers; ++k) {
            double w = 0, h = 0;
            doc->GetLayer(k)->GetPixelSize(&w, &h);
            EXPECT_EQ(w, c.width);
            EXPECT_EQ(h, c.height);
            EXPECT_EQ(doc->GetLayer(k)->m_szName, "LAYER" + std::to_string(k + 1));
        }
        EXPECT_EQ(BlackOf(doc->GetLayer(0)->m_hCurrent), c.first);
        EXPECT_EQ(doc->m_dDpiX, 100.0);
    }
}

TEST_F(OpenTest, TheSheetAndTheSurveyFollowTheRaster) {
    struct Case {
        int w, h;
        int landscape;
        int first, second;  // mm, long side first
        int sheetWidth, sheetHeight;
    };
    // 100 dpi: 1169 x 827 pixels are 296 x 210 mm, within a millimetre of A4,
    // which the sheet then is.
    const Case cases[] = {
        {1169, 827, 1, 296, 210, 297, 210},
        {827, 1169, 0, 296, 210, 210, 297},
        {40, 80, 0, 20, 10, 10, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h));
        WritePage(Path("sheet.tif"), c.w, c.h, {{0, 0}});
        CSdrDoc* doc = OpenFile(Path("sheet.tif"));
        ASSERT_NE(doc, nullptr);
        EXPECT_EQ(doc->m_bLandscape, c.landscape);
        EXPECT_EQ(doc->m_sizeUserPaper.cx, c.first);
        EXPECT_EQ(doc->m_sizeUserPaper.cy, c.second);
        EXPECT_EQ(doc->m_sizePaper.cx, c.sheetWidth);
        EXPECT_EQ(doc->m_sizePaper.cy, c.sheetHeight);
        EXPECT_EQ(doc->m_nPaperIndex, settings::FindPaperSize(c.first, c.second));
        EXPECT_EQ(doc->m_dDotsPerMmX, 100 / 25.4);
        EXPECT_EQ(doc->m_surveyXform.y, c.sheetHeight);
        EXPECT_EQ(doc->m_surveyXform.mirror, 1);
        EXPECT_EQ(doc->m_nGridX, 100);
        opened_.reset();
    }
    EXPECT_NE(settings::FindPaperSize(296, 210), settings::kUserPaper);
}

}  // namespace
}  // namespace tw::document::testing
