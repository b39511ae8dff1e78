// The document's raster image and vectorize commands: vectorizing a blank
// pick, the rotate and flip table on entities, the edge-edit mode word, the
// survey system through image rotations, resizing the whole drawing, the
// commands without an undo record, the text command with a fake driver, the
// rasterization record and its failure, the merged TIFF of a CAD export.
#include <sys/stat.h>

#include <cmath>
#include <fstream>
#include <iterator>

#include "document/doc_commands.h"
#include "document/doc_fixture.h"
#include "document/formats/format_fixture.h"
#include "document/layer_services.h"
#include "document/raster_commands.h"
#include "platform/gdi/bitmap_surface.h"
#include "platform/rasterkit/tool_runner.h"
#include "raster/convert_hooks.h"
#include "vectorizer/vectorizer.h"

namespace tw::document::testing {
namespace {

constexpr double kPi = 3.14159265358979323846;

class RasterCommandsTest : public DocTest {
public:
    void SetUp() override {
        DocTest::SetUp();
        ResetCommandState();
        SetRasterConvertHooks(VectorizerConvertHooks());
    }
    void TearDown() override {
        InstallTextRecognition(nullptr);
        InstallViewCapture(nullptr);
        gdi::InstallBitmapSurfaceFactory(nullptr);
        SetRasterConvertHooks({});
        ResetCommandState();
        DocTest::TearDown();
    }
    // A new document on the paper index at dpi, landscape.
    CSdrDoc& OpenPaper(int paperIndex, double dpi) {
        settings::Settings& s = settings::CurrentSettings();
        s.dpi = dpi;
        s.paper.index = paperIndex;
        s.paper.orientation = 1;
        return Open();
    }
    void Run(int id) { EXPECT_EQ(doc_->OnCmdMsg(id, kCmdExecute), 1) << id; }
    CRasterLayer& Layer() { return *doc_->GetActiveLayer(); }
    void Black(int x1, int y1, int x2, int y2) {
        ASSERT_TRUE(FillRectangleTPicture(Layer().m_hCurrent, x1, y1, x2, y2, 1));
        Layer().m_bEmpty = 0;
    }
    static bool IsBlack(const TPicture* p, int x, int y) {
        return p && x < p->columns && y < p->rows && TPicturePixelIsBlack(p, x, y);
    }
    // Black in the current image or the pick.
    bool At(int x, int y) { return IsBlack(Layer().m_hCurrent, x, y) || IsBlack(Layer().m_hSelection, x, y); }
    int BlackPixels() {
        int n = 0;
        const TPicture* p = Layer().m_hCurrent;
        for (int y = 0; p && y < p->rows; ++y)
            for (int x = 0; x < p->columns; ++x) n += At(x, y) ? 1 : 0;
        return n;
    }
    // The black pixels of the current image and the pick together.
    Pixels Snapshot() {
        Pixels out;
        const TPicture* p = Layer().m_hCurrent;
        for (int y = 0; p && y < p->rows; ++y)
            for (int x = 0; x < p->columns; ++x)
                if (At(x, y)) out.insert({x, y});
        return out;
    }
    // Width of the black run on row y starting at or after x0.
    int RunWidth(int y, int x0) {
        const TPicture* p = Layer().m_hCurrent;
        int x = x0;
        while (x < p->columns && !At(x, y)) ++x;
        int w = 0;
        while (x + w < p->columns && At(x + w, y)) ++w;
        return w;
    }
};

TEST_F(RasterCommandsTest, VectorizingABlankPickWithEraseOnAddsNothingAndKeepsTheRaster) {
    Open();
    doc_->m_bVectorMode = 0;
    Black(30, 2, 35, 6);  // outside the pick
    Layer().PickWindow({0, 0}, {20, 18}, 0);
    settings::CurrentSettings().convert.erase = 1;
    const int before = BlackPixels();
    Run(33732);
    EXPECT_EQ(List().GetCount(), 0);
    EXPECT_EQ(BlackPixels(), before);
    for (int y = 2; y <= 6; ++y) EXPECT_TRUE(At(32, y));
}

TEST_F(RasterCommandsTest, VectorizingAPickMakesEntitiesUnderOneRecord) {
    OpenPaper(settings::kUserPaper, 400.0);  // 20 x 10 mm: 315 x 157 pixels
    doc_->m_bVectorMode = 0;
    Black(40, 50, 260, 52);
    Layer().PickWindow({0, 0}, {314, 156}, 0);
    settings::CurrentSettings().convert.erase = 1;
    Run(33732);
    EXPECT_GT(List().GetCount(), 0);
    EXPECT_EQ(BlackPixels(), 0);  // erased with the conversion
    ASSERT_TRUE(doc_->m_undo.CanUndo());
    doc_->OnEditUndo();
    EXPECT_EQ(List().GetCount(), 0);
    EXPECT_TRUE(At(150, 51));
}

// The picked raster is replaced by the redrawn lines: none of the bar's own
// pixels may stay under them (a line from a record sits 0.175 mm off the
// bar's centre). Undo gives back the bar, picked.
TEST_F(RasterCommandsTest, SmoothingReplacesThePickByItsRedrawnLines) {
    OpenPaper(settings::kUserPaper, 400.0);
    doc_->m_bVectorMode = 0;
    Black(40, 50, 260, 57);
    Black(150, 40, 151, 49);  // a spur the redraw straightens away
    Layer().PickWindow({0, 0}, {314, 156}, 0);
    settings::CurrentSettings().convert.erase = 0;
    const Pixels before = Snapshot();
    Run(33762);
    EXPECT_EQ(List().GetCount(), 0);
    EXPECT_EQ(settings::CurrentSettings().convert.erase, 0);  // restored
    const Pixels after = Snapshot();
    EXPECT_LT(after.size(), before.size() / 2);
    EXPECT_FALSE(At(150, 42));
    int column = 0;
    for (int y = 45; y < 65; ++y) column += At(150, y) ? 1 : 0;
    EXPECT_GT(column, 0);
    EXPECT_FALSE(At(150, 70));
    ASSERT_TRUE(doc_->m_undo.CanUndo());
    doc_->OnEditUndo();
    EXPECT_EQ(Snapshot(), before);
    EXPECT_EQ(List().GetCount(), 0);
    // Moving the pick given back leaves nothing behind.
    Layer().MoveSelection({0, 0}, {0, 80}, 0);
    EXPECT_FALSE(IsBlack(Layer().m_hCurrent, 150, 51));
}

TEST_F(RasterCommandsTest, RasterChangesUndoToTheImageBefore) {
    for (int id : {33735, 33764, 33387}) {
        SCOPED_TRACE(id);
        OpenPaper(settings::kUserPaper, 400.0);
        doc_->m_bVectorMode = 0;
        Black(40, 40, 260, 60);
        Layer().PickWindow({0, 0}, {314, 156}, 0);
        const Pixels before = Snapshot();
        Run(id);
        EXPECT_NE(Snapshot(), before);
        ASSERT_TRUE(doc_->m_undo.CanUndo());
        doc_->OnEditUndo();
        EXPECT_EQ(Snapshot(), before);
        doc_.reset();
    }
}

// Left 90 degrees turns the picked raster the way it turns entities:
// counter-clockwise on the screen.
TEST_F(RasterCommandsTest, LeftTurnOfThePickIsCounterClockwise) {
    OpenPaper(settings::kUserPaper, 400.0);
    doc_->m_bVectorMode = 0;
    Black(100, 100, 160, 102);  // an L: a bar with its right end going up
    Black(158, 80, 160, 102);
    Layer().PickWindow({0, 0}, {314, 156}, 0);
    CDPoint centre;
    ASSERT_TRUE(doc_->GetSelectionCenter(centre));
    const CDPoint c = doc_->MmToDots(centre);
    const Pixels before = Snapshot();
    Run(33378);
    // Where a pixel goes turning counter-clockwise (ccw) or clockwise on the
    // screen, y down.
    auto turned = [&](double x, double y, bool ccw) {
        const double dx = x - c.x, dy = y - c.y;
        return ccw ? CDPoint{c.x + dy, c.y - dx} : CDPoint{c.x - dy, c.y + dx};
    };
    auto inkNear = [&](CDPoint p) {
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (At(static_cast<int>(std::lround(p.x)) + dx, static_cast<int>(std::lround(p.y)) + dy)) return 1;
        return 0;
    };
    std::size_t ccw = 0, cw = 0;
    for (const auto& [x, y] : before) {
        ccw += inkNear(turned(x, y, true));
        cw += inkNear(turned(x, y, false));
    }
    EXPECT_EQ(ccw, before.size());
    EXPECT_LT(cw, before.size() / 2);
}

// A picked object turned or flipped about its own middle stays where it was,
// however its pixels lie in the kit's tiles.
TEST_F(RasterCommandsTest, TurnsAndFlipsOfThePickKeepItsCentre) {
    for (int id : {33378, 33379, 33382, 33383}) {
        SCOPED_TRACE(id);
        OpenPaper(1, 200.0);  // A4: 2338 x 1653 pixels
        doc_->m_bVectorMode = 0;
        Black(1417, 315, 2047, 787);
        Layer().PickWindow({1400, 300}, {2100, 800}, 0);
        Run(id);
        int x1 = 1 << 30, y1 = 1 << 30, x2 = -1, y2 = -1;
        const TPicture* p = Layer().m_hCurrent;
        for (int y = 0; y < p->rows; ++y)
            for (int x = 0; x < p->columns; ++x)
                if (At(x, y)) x1 = std::min(x1, x), y1 = std::min(y1, y), x2 = std::max(x2, x), y2 = std::max(y2, y);
        EXPECT_NEAR((x1 + x2) / 2.0, 1732, 0.5);
        EXPECT_NEAR((y1 + y2) / 2.0, 551, 0.5);
        EXPECT_EQ(x2 - x1, id <= 33379 ? 787 - 315 : 2047 - 1417);
    }
}

TEST_F(RasterCommandsTest, RotateAndFlipOfEntities) {
    struct Case {
        int id;
        CDPoint start, end;  // the line from (2, 1) to (4, 1) afterwards
    } const cases[] = {
        {33381, {18, 1}, {16, 1}},  // the sheet's vertical centre line (20 mm wide)
        {33383, {4, 1}, {2, 1}},    // the selection's own
        {33380, {2, 9}, {4, 9}},    // the sheet's horizontal centre line (10 mm high)
        {33382, {2, 1}, {4, 1}},    // the selection's own horizontal line: itself
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        Open();
        Add(MakeLine(2, 1, 4, 1));
        Select(0);
        Run(c.id);
        ASSERT_EQ(List().GetCount(), 1);
        auto* line = dynamic_cast<CElemLine*>(List().GetAt(0));
        ASSERT_NE(line, nullptr);
        EXPECT_NEAR(line->m_start.x, c.start.x, 1e-9);
        EXPECT_NEAR(line->m_start.y, c.start.y, 1e-9);
        EXPECT_NEAR(line->m_end.x, c.end.x, 1e-9);
        EXPECT_NEAR(line->m_end.y, c.end.y, 1e-9);
        EXPECT_TRUE(line->IsSelected());
        doc_.reset();
    }
}

TEST_F(RasterCommandsTest, RotationLeavesTheUnrotatedCopyOnTheClipboardAndUndoes) {
    Open();
    Add(MakeLine(2, 1, 6, 1));
    Select(0);
    const std::string original = Record(*List().GetAt(0));
    Run(33378);
    auto* line = dynamic_cast<CElemLine*>(List().GetAt(0));
    ASSERT_NE(line, nullptr);
    // A quarter turn about the centre (4, 1): vertical now.
    EXPECT_NEAR(line->m_start.x, 4, 1e-9);
    EXPECT_NEAR(line->m_end.x, 4, 1e-9);
    EXPECT_NEAR(std::fabs(line->m_start.y - line->m_end.y), 4, 1e-9);
    ASSERT_EQ(GetEntityClipboard().GetCount(), 1);
    EXPECT_EQ(Record(*GetEntityClipboard().GetAt(0)), original);
    EXPECT_TRUE(doc_->CanUndo());
    doc_->OnEditUndo();
    ASSERT_EQ(List().GetCount(), 1);
    EXPECT_EQ(Record(*List().GetAt(0)), original);
    // The paste that follows inserts the copy as it was.
    g_nPasteKind = 2;
    doc_->ClearSelection(0);
    doc_->OnEditPaste();
    ASSERT_EQ(List().GetCount(), 2);
    auto* copy = dynamic_cast<CElemLine*>(List().GetAt(1));
    ASSERT_NE(copy, nullptr);
    EXPECT_NEAR(copy->m_start.y, copy->m_end.y, 1e-9);  // horizontal: unrotated
    EXPECT_NEAR(copy->m_end.x - copy->m_start.x, 4, 1e-9);
}

TEST_F(RasterCommandsTest, EdgeEditModeWord) {
    struct Case {
        int edge, mapMode, erase, mode;
    } const cases[] = {
        {0, 0, 0, 1}, {0, 1, 0, 1}, {1, 0, 0, 2}, {1, 1, 0, 4}, {0, 0, 1, 0x11}, {1, 0, 1, 0x12}, {1, 1, 1, 0x14},
    };
    for (const Case& c : cases) {
        settings::Settings& s = settings::CurrentSettings();
        s.edge = c.edge;
        s.convert.mapMode = c.mapMode;
        s.convert.erase = c.erase;
        EXPECT_EQ(CSdrDoc::EdgeEditMode(), c.mode) << c.edge << c.mapMode << c.erase;
    }
}

TEST_F(RasterCommandsTest, RotatingTheImagesKeepsTheSurveySystemOnTheSheet) {
    OpenPaper(1, 254.0);  // A4 landscape: 2970 x 2100 pixels
    doc_->m_bVectorMode = 0;
    double w = 0, h = 0;
    Layer().GetPixelSize(&w, &h);
    ASSERT_EQ(w, 2970);
    ASSERT_EQ(h, 2100);
    ASSERT_DOUBLE_EQ(doc_->m_surveyXform.x, 0);
    ASSERT_DOUBLE_EQ(doc_->m_surveyXform.y, 210);
    Run(33421);
    Layer().GetPixelSize(&w, &h);
    EXPECT_EQ(w, 2100);
    EXPECT_EQ(h, 2970);
    EXPECT_NEAR(doc_->m_surveyXform.x, 210, 1e-9);
    EXPECT_NEAR(doc_->m_surveyXform.y, 297, 1e-9);
    EXPECT_NEAR(doc_->m_surveyXform.angle, 3 * kPi / 2, 1e-12);
    ASSERT_TRUE(doc_->CanUndo());
    doc_->OnEditUndo();
    EXPECT_DOUBLE_EQ(doc_->m_surveyXform.x, 0);
    EXPECT_DOUBLE_EQ(doc_->m_surveyXform.y, 210);
    EXPECT_DOUBLE_EQ(doc_->m_surveyXform.angle, 0);
    doc_->OnEditRedo();
    EXPECT_NEAR(doc_->m_surveyXform.angle, 3 * kPi / 2, 1e-12);
    Run(33423);
    EXPECT_EQ(doc_->m_surveyXform.angle, 0.0);  // exactly
    EXPECT_NEAR(doc_->m_surveyXform.x, 0, 1e-9);
    EXPECT_NEAR(doc_->m_surveyXform.y, 210, 1e-9);
}

TEST_F(RasterCommandsTest, RotatingOrResizingSeveralLayersCannotBeUndone) {
    Open();
    doc_->m_bVectorMode = 0;
    doc_->AddLayer(nullptr, 1, 0);
    Run(33424);
    EXPECT_FALSE(doc_->m_undo.CanUndo());
    Run(33735);  // something to undo before the resize
    ASSERT_TRUE(doc_->m_undo.CanUndo());
    ResizeAllValues v;
    v.paperIndex = settings::kUserPaper;
    v.widthMm = 30;
    v.heightMm = 15;
    v.dpi = 50.0;
    doc_->ResizeAll(v);
    EXPECT_FALSE(doc_->m_undo.CanUndo());
    double w = 0, h = 0;
    doc_->GetLayer(1)->GetPixelSize(&w, &h);
    EXPECT_EQ(w, 59);
}

TEST_F(RasterCommandsTest, ResizeAllToA3AtTwiceTheResolutionDoublesTheContent) {
    OpenPaper(1, 200.0);  // A4 landscape
    doc_->m_bVectorMode = 0;
    Black(100, 100, 109, 119);  // 10 pixels wide
    ResizeAllValues v;
    v.paperIndex = 2;  // A3
    v.landscape = 1;
    v.dpi = 400.0;
    doc_->ResizeAll(v);
    double w = 0, h = 0;
    Layer().GetPixelSize(&w, &h);
    EXPECT_EQ(w, std::trunc(420 * 400 / 25.4));
    EXPECT_EQ(h, std::trunc(297 * 400 / 25.4));
    EXPECT_EQ(RunWidth(220, 0), 20);
    EXPECT_EQ(doc_->m_nPaperIndex, 2);
    EXPECT_EQ(doc_->m_dDpiX, 400.0);
    EXPECT_DOUBLE_EQ(doc_->m_dDotsPerMmX, 400.0 / 25.4);
    EXPECT_EQ(doc_->m_sizePaper.cx, 420);
    EXPECT_EQ(doc_->m_sizePaper.cy, 297);
    EXPECT_TRUE(doc_->CanUndo());
}

TEST_F(RasterCommandsTest, ResizeAllOnTheSamePaper) {
    struct Case {
        const char* what;
        int paperIndex;
        int landscape;
        double dpi;
        double width, height;  // pixels afterwards
    } const cases[] = {
        // A4 at 50 dpi: 585 x 413 pixels (the engine rounds).
        {"orientation changed: sides exchanged", 1, 0, 50.0, 413, 585},
        // The user's 20 x 10 mm at 50 dpi: 39 x 20 pixels; 30 x 15 mm: 59 x 30.
        {"user paper, orientation changed: the typed size", settings::kUserPaper, 0, 50.0, 59, 30},
        {"same resolution: the typed size", settings::kUserPaper, 1, 50.0, 59, 30},
        {"resolution doubled: twice the pixels", settings::kUserPaper, 1, 100.0, 78, 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OpenPaper(c.paperIndex, 50.0);
        ResizeAllValues v;
        v.paperIndex = c.paperIndex;
        v.landscape = c.landscape;
        v.widthMm = 30;
        v.heightMm = 15;
        v.dpi = c.dpi;
        doc_->ResizeAll(v);
        double w = 0, h = 0;
        Layer().GetPixelSize(&w, &h);
        EXPECT_EQ(w, c.width);
        EXPECT_EQ(h, c.height);
        doc_.reset();
    }
}

// The dialogs' side: what 375 and 311 are given, and what their answers do.
class DialogHost : public FakeHost {
public:
    void ShowPrompt(const std::string& text) override { prompts.push_back(text); }
    bool RunResizeAllDialog(ResizeAllValues& values) override {
        resize = values;
        if (resizeAnswer) values = *resizeAnswer;
        return resizeAnswer != nullptr;
    }
    bool RunRadiusCenterDialog(RadiusCenterValues& values) override {
        circle = values;
        if (circleAnswer) values = *circleAnswer;
        return circleAnswer != nullptr;
    }
    std::vector<std::string> prompts;
    ResizeAllValues resize;
    std::unique_ptr<ResizeAllValues> resizeAnswer;
    RadiusCenterValues circle;
    std::unique_ptr<RadiusCenterValues> circleAnswer;
};

TEST_F(RasterCommandsTest, ResizeAllCommandAsksTheDialog) {
    Open();
    DialogHost host;
    InstallDocumentHost(&host);
    Run(33740);  // cancelled
    EXPECT_EQ(host.prompts, (std::vector<std::string>{"ダイアログからサイズ、解像度を選択してください。", ""}));
    EXPECT_EQ(host.resize.paperIndex, settings::kUserPaper);
    EXPECT_EQ(host.resize.dpi, 50.0);
    EXPECT_EQ(host.resize.pixelWidth, 39);
    EXPECT_EQ(host.resize.pixelHeight, 20);
    EXPECT_DOUBLE_EQ(host.resize.ratio, 20.0 / 39);
    double w = 0, h = 0;
    Layer().GetPixelSize(&w, &h);
    EXPECT_EQ(w, 39);
    host.resizeAnswer = std::make_unique<ResizeAllValues>(host.resize);
    host.resizeAnswer->dpi = 100.0;
    Run(33740);
    Layer().GetPixelSize(&w, &h);
    EXPECT_EQ(w, 78);
    InstallDocumentHost(&host_);
}

TEST_F(RasterCommandsTest, RadiusCenterDialogMeasuresYUpwards) {
    Open();
    DialogHost host;
    InstallDocumentHost(&host);
    doc_->SetScale(1, 2);
    CDPoint centre{5, 3};
    double radius = 2;
    EXPECT_EQ(doc_->DoRadiusCenterDialog(centre, radius), 0);  // cancelled
    CDPoint extent;
    doc_->GetRasterExtent(extent);
    EXPECT_DOUBLE_EQ(host.circle.centre.y, extent.y - 3);
    EXPECT_DOUBLE_EQ(host.circle.rangeMax.x, extent.x * 2);
    host.circleAnswer = std::make_unique<RadiusCenterValues>(host.circle);
    host.circleAnswer->unit = 3;
    EXPECT_EQ(doc_->DoRadiusCenterDialog(centre, radius), 0);  // unchanged values
    EXPECT_EQ(g_nRadiusCenterUnit, 3);
    host.circleAnswer->radius = 4;
    host.circleAnswer->centre.y = extent.y - 1;
    EXPECT_EQ(doc_->DoRadiusCenterDialog(centre, radius), 1);
    EXPECT_DOUBLE_EQ(radius, 4);
    EXPECT_DOUBLE_EQ(centre.y, 1);
    g_nRadiusCenterUnit = 0;
    InstallDocumentHost(&host_);
}

TEST_F(RasterCommandsTest, CommandsWithoutARecordLeaveNothingToUndo) {
    for (int id : {33741}) {
        SCOPED_TRACE(id);
        Open();
        doc_->m_bVectorMode = 0;
        Black(5, 5, 30, 7);
        Layer().PickWindow({0, 0}, {38, 18}, 0);
        Run(33764);  // an invert leaves a record
        Run(33764);
        ASSERT_TRUE(doc_->CanUndo());
        Layer().PickWindow({0, 0}, {38, 18}, 0);
        Run(id);
        EXPECT_FALSE(doc_->CanUndo());
        doc_.reset();
    }
}

// 全ラスタのベクタ化 with "削除" erases the whole pick, a solid block that
// gives no vector included: the undo brings the raster and the drawing as
// they were back, the redo the vectors. A run that makes nothing leaves the
// raster as it was, in an empty drawing too (図形 alike).
TEST_F(RasterCommandsTest, VectorizeAllIsUndoneLikeAVectorizedPick) {
    const struct {
        const char* what;
        int command;
        bool line;
    } cases[] = {
        {"a line and a solid block", 33733, true},
        {"a solid block alone", 33733, false},
        {"a picked solid block alone, 図形", 33732, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        OpenPaper(settings::kUserPaper, 400.0);  // 315 x 157 pixels
        doc_->m_bVectorMode = 0;
        settings::CurrentSettings().convert.erase = 1;
        settings::CurrentSettings().convert.mapMode = 0;
        if (c.line) Black(20, 20, 280, 22);
        Black(150, 60, 250, 130);
        const Pixels before = Snapshot();
        if (c.command == 33732) Layer().PickWindow({0, 0}, {314, 156}, 0);
        Run(c.command);
        const int made = List().GetCount();
        if (!c.line) {
            EXPECT_EQ(made, 0);
            EXPECT_EQ(Snapshot(), before);
            EXPECT_EQ(Layer().HasSelection(), 0);
            doc_.reset();
            continue;
        }
        ASSERT_GT(made, 0);
        EXPECT_FALSE(At(200, 95)) << "the block is erased with the rest";
        ASSERT_TRUE(doc_->m_undo.CanUndo());
        doc_->OnEditUndo();
        EXPECT_EQ(List().GetCount(), 0);
        EXPECT_EQ(Snapshot(), before);
        ASSERT_TRUE(doc_->m_undo.CanRedo());
        doc_->OnEditRedo();
        EXPECT_EQ(List().GetCount(), made);
        EXPECT_FALSE(At(200, 95));
        EXPECT_FALSE(At(150, 21));
        doc_.reset();
    }
}

// エッジ編集 that vectorizes the outline, in CAD mode (2) and MAP mode (4),
// with and without "削除": the undo takes its entities away with the
// raster, and the redo makes them once.
TEST_F(RasterCommandsTest, EdgeEditUndoTakesItsOutlinesAway) {
    for (int mapMode : {0, 1})
        for (int erase : {0, 1}) {
            SCOPED_TRACE(::testing::Message() << "map mode " << mapMode << ", erase " << erase);
            OpenPaper(settings::kUserPaper, 400.0);
            doc_->m_bVectorMode = 0;
            settings::Settings& s = settings::CurrentSettings();
            s.edge = 1;
            s.convert.mapMode = mapMode;
            s.convert.erase = erase;
            Black(60, 40, 200, 110);
            const Pixels before = Snapshot();
            Layer().PickWindow({0, 0}, {314, 156}, 0);
            Run(33387);
            const int made = List().GetCount();
            ASSERT_GT(made, 0);
            ASSERT_TRUE(doc_->m_undo.CanUndo());
            doc_->OnEditUndo();
            EXPECT_EQ(List().GetCount(), 0);
            EXPECT_EQ(Snapshot(), before);
            doc_->OnEditRedo();
            EXPECT_EQ(List().GetCount(), made);
            doc_.reset();
        }
}

// 全ラスタのベクタ化 picks in the current pick mode, the speckle filter
// included; a pick that comes out empty is said in the status bar, where the
// command did nothing visible.
TEST_F(RasterCommandsTest, VectorizeAllSaysSoWhenItPicksNothing) {
    struct Case {
        const char* what;
        bool filter, removeMode;
        const char* status;  // null: nothing said, the bar vectorized
    } const cases[] = {
        {"plain pick", false, false, nullptr},
        {"filter on, no speckle left", true, false,
         "全ラスタのベクタ化：選択フィルタに合うラスタがありません。フィルタを解除してください。"},
        {"remove mode", false, true, "全ラスタのベクタ化：ベクタ化するラスタがありません。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Open();
        doc_->m_bVectorMode = 0;
        Black(5, 5, 35, 11);
        host_.statusTexts.clear();
        if (c.filter) {
            Layer().Speckle(1, 2, 2);
            doc_->m_bPickFilter = 1;
        }
        doc_->m_bPickRemove = c.removeMode ? 1 : 0;
        Run(33733);
        if (c.status) {
            EXPECT_EQ(host_.statusTexts, std::vector<std::string>{c.status});
            EXPECT_EQ(List().GetCount(), 0);
        } else {
            EXPECT_TRUE(host_.statusTexts.empty());
            EXPECT_GT(List().GetCount(), 0);
        }
        if (c.filter) Layer().Speckle(0, 2, 2);
        doc_.reset();
    }
}

class FakeDrivers : public TextRecognition {
public:
    int RecognizeTextOcr(CRasterLayer&, CElemList*) override { return ++ocr, result; }
    int VectorizeText(CRasterLayer&, CElemList* target) override {
        ++builtIn;
        if (addText) target->AddElement(MakeLine(1, 1, 3, 1));
        if (cancel) g_bRecognitionCancelled = 1;
        return result;
    }
    void ResetAngle() override { ++angleResets; }
    int result = 0;
    bool cancel = false;
    bool addText = false;
    int ocr = 0, builtIn = 0, angleResets = 0;
};

class FakeCapture : public ViewCapture {
public:
    void Capture(DocumentView*) override {
        ++captures;
        held = true;
    }
    void Release() override { held = false; }
    int captures = 0;
    bool held = false;
};

TEST_F(RasterCommandsTest, TextCommandRollsBackOnNothingOrCancel) {
    struct Case {
        const char* what;
        int result;
        bool cancel;
        bool pickLeft;
    } const cases[] = {
        {"nothing recognised", 0, false, false},
        {"cancelled", 1, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Open();
        FakeDrivers drivers;
        drivers.result = c.result;
        drivers.cancel = c.cancel;
        drivers.addText = c.result != 0;
        FakeCapture capture;
        InstallTextRecognition(&drivers);
        InstallViewCapture(&capture);
        RecordingView view;
        doc_->AddView(&view);
        doc_->m_bVectorMode = 0;
        Black(5, 5, 30, 7);
        Layer().PickWindow({0, 0}, {38, 18}, 0);
        const int before = BlackPixels();
        Run(33753);
        EXPECT_EQ(drivers.builtIn, 1);
        EXPECT_EQ(drivers.angleResets, 1);
        EXPECT_EQ(capture.captures, 1);
        EXPECT_FALSE(capture.held);
        EXPECT_EQ(List().GetCount(), 0);
        EXPECT_EQ(BlackPixels(), before);
        EXPECT_EQ(CRasterLayer::HasSelection(&Layer()), c.pickLeft ? 1 : 0);
        doc_->RemoveView(&view);
        doc_.reset();
    }
}

TEST_F(RasterCommandsTest, TextCommandKeepsWhatWasRecognised) {
    Open();
    FakeDrivers drivers;
    drivers.result = 1;
    drivers.addText = true;
    FakeCapture capture;
    InstallTextRecognition(&drivers);
    InstallViewCapture(&capture);
    doc_->m_bVectorMode = 0;
    Black(5, 5, 30, 7);
    Layer().PickWindow({0, 0}, {38, 18}, 0);
    Run(33753);
    EXPECT_EQ(List().GetCount(), 1);
    EXPECT_FALSE(capture.held);
    EXPECT_TRUE(doc_->CanUndo() || doc_->m_undo.CanUndo());
}

std::unique_ptr<gdi::BitmapSurface> NoSurface(gdi::Dib&) { return nullptr; }

TEST_F(RasterCommandsTest, RasterizeWithoutMemoryShowsItsMessageAndKeepsNoRecord) {
    Open();
    Add(MakeLine(2, 2, 18, 2));
    Select(0);
    gdi::InstallBitmapSurfaceFactory(NoSurface);
    Run(33386);
    ASSERT_EQ(messages_.Messages().size(), 1u);
    EXPECT_EQ(messages_.Messages()[0].id, 50012u);
    EXPECT_EQ(messages_.Messages()[0].text, "メモリが不足しているため失敗しました");
    EXPECT_EQ(List().GetCount(), 1);
    EXPECT_FALSE(doc_->m_undo.CanUndo());
}

TEST_F(RasterCommandsTest, RasterizeUndoRedo) {
    Open();
    Add(MakeLine(2, 5, 18, 5));
    Add(MakeGuide(0, 0, 20, 10));
    SelectAll();
    const std::string line = Record(*List().GetAt(0));
    Run(33386);
    ASSERT_TRUE(messages_.Messages().empty()) << messages_.Messages()[0].id;
    ASSERT_EQ(List().GetCount(), 1);  // the guideline stays
    EXPECT_GT(BlackPixels(), 0);
    EXPECT_FALSE(CRasterLayer::HasSelection(&Layer()));
    const int drawn = BlackPixels();
    ASSERT_TRUE(doc_->m_undo.CanUndo());
    doc_->OnEditUndo();
    EXPECT_EQ(BlackPixels(), 0);
    ASSERT_EQ(List().GetCount(), 2);
    EXPECT_EQ(Record(*List().GetAt(1)), line);
    ASSERT_TRUE(doc_->m_undo.CanRedo());
    doc_->OnEditRedo();
    EXPECT_EQ(List().GetCount(), 1);
    EXPECT_EQ(BlackPixels(), drawn);
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

TEST_F(RasterCommandsTest, MergedTiffBesideTheExportLeavesTheClipboardAlone) {
    Open();
    doc_->AddLayer(nullptr, 1, 0);
    doc_->SetActiveLayer(0, 0);
    Black(2, 2, 10, 4);
    doc_->SetActiveLayer(1, 0);
    Black(20, 10, 30, 12);
    const std::string folder = root_ + "/out.d";
    ::mkdir(folder.c_str(), 0700);
    {
        std::ofstream cut(CutFilePath(), std::ios::binary);
        cut << "clipboard";
    }
    doc_->WriteMergedTiff((folder + "/plan.dxf").c_str());
    EXPECT_EQ(ReadFile(CutFilePath()), "clipboard");
    const std::string tif = ReadFile(folder + "/plan.tif");
    ASSERT_GT(tif.size(), 8u);
    EXPECT_EQ(tif.substr(0, 4), std::string("II*\0", 4));
    if (tool_test::HaveTool("tiffinfo")) {
        const tool_test::ToolResult info = tool_test::RunTool({"tiffinfo", folder + "/plan.tif"}, folder);
        EXPECT_EQ(info.status, 0) << info.err;
        EXPECT_NE(info.out.find("Image Width: 39 Image Length: 20"), std::string::npos) << info.out;
    }
    // Both layers' raster, merged.
    const Pixels black = PageBlack(folder + "/plan.tif", 0);
    EXPECT_TRUE(black.count({5, 3}));
    EXPECT_TRUE(black.count({25, 11}));
    EXPECT_FALSE(black.count({15, 15}));
    // A folder with a dot is no extension; a name without one gets ".tif".
    doc_->WriteMergedTiff((folder + "/plan").c_str());
    EXPECT_GT(ReadFile(folder + "/plan.tif").size(), 8u);
    struct stat st;
    EXPECT_NE(::stat((root_ + "/out.tif").c_str(), &st), 0);
}

// Lettering picked through the speckle filter and vectorized with the erase
// setting stays erased when the filter ends (another drawing brought to the
// front ends it): the end of the filter found the emptied pick and toggled
// the raster's undo, which still held the erased lettering.
TEST_F(RasterCommandsTest, FilteredLetteringVectorizedStaysErasedWhenTheFilterEnds) {
    OpenPaper(4, 200);
    doc_->m_bVectorMode = 0;
    settings::Settings& s = settings::CurrentSettings();
    s.convert.erase = 1;
    s.speckleWidth = s.speckleHeight = 2;  // mm: the letters, not the box
    Black(200, 200, 520, 440);
    const int box = BlackPixels();
    for (int i = 0; i < 5; ++i) {
        Black(40 + 8 * i, 40, 41 + 8 * i, 50);
        Black(40 + 8 * i, 40, 44 + 8 * i, 41);
    }
    const int scan = BlackPixels();
    Layer().Speckle(1, s.speckleWidth * doc_->m_dDotsPerMmX, s.speckleHeight * doc_->m_dDotsPerMmX);
    doc_->m_bPickFilter = 1;
    Run(33481);
    ASSERT_TRUE(CRasterLayer::HasSelection(&Layer()));
    Run(33732);
    const int vectors = List().GetCount();
    ASSERT_GT(vectors, 0);
    ASSERT_EQ(BlackPixels(), box);
    doc_->OnFrameDeactivate();
    EXPECT_EQ(doc_->m_bPickFilter, 0);
    EXPECT_EQ(BlackPixels(), box);
    EXPECT_EQ(List().GetCount(), vectors);
    // The vectorization can still be taken back.
    ASSERT_TRUE(doc_->m_undo.CanUndo());
    doc_->OnEditUndo();
    EXPECT_EQ(BlackPixels(), scan);
    EXPECT_EQ(List().GetCount(), 0);
}

}  // namespace
}  // namespace tw::document::testing
