// The raster undo records on a real layer: each record opened around a
// change made here through the layer operations (or a fake of the command
// that comes later), then undone and redone.
#include <cmath>
#include <functional>

#include "document/doc_fixture.h"
#include "document/layer_operations.h"
#include "document/layer_services.h"
#include "entities/elem_text.h"
#include "settings/settings.h"

namespace tw::document::testing {
namespace {

class RasterRecordsTest : public DocTest {
public:
    void SetUp() override {
        DocTest::SetUp();
        Open();
        doc_->m_bVectorMode = 0;
        tools_->command = 33451;  // object selection: a selection tool
    }
    CRasterLayer& Layer() { return *doc_->GetActiveLayer(); }
    // Black rectangle of pixels (inclusive corners) on the active layer.
    void Black(int x1, int y1, int x2, int y2) {
        ASSERT_TRUE(FillRectangleTPicture(Layer().m_hCurrent, x1, y1, x2, y2, 1));
        Layer().m_bEmpty = 0;
    }
    static int Count(const TPicture* p) {
        int n = 0;
        for (int y = 0; p && y < p->rows; ++y)
            for (int x = 0; x < p->columns; ++x) n += TPicturePixelIsBlack(p, x, y) ? 1 : 0;
        return n;
    }
    // Black pixels of the drawing: picked pixels live in the pick image,
    // which a paste may lay over the current image.
    int Image() {
        const TPicture* cur = Layer().m_hCurrent;
        int n = 0;
        for (int y = 0; y < cur->rows; ++y)
            for (int x = 0; x < cur->columns; ++x) n += BlackAt(x, y) ? 1 : 0;
        return n;
    }
    int Pick() {
        Layer().UpdateSelectionFlag();
        return Layer().HasSelection() ? Count(Layer().m_hSelection) : 0;
    }
    bool BlackAt(int x, int y) {
        const TPicture* pick = Layer().m_hSelection;
        return TPicturePixelIsBlack(Layer().m_hCurrent, x, y) || (pick && TPicturePixelIsBlack(pick, x, y));
    }
    void PickWindow(int x1, int y1, int x2, int y2) {
        ASSERT_EQ(Layer().PickWindow({double(x1), double(y1)}, {double(x2), double(y2)}, 0), 1);
    }
    void Commit(int ok = 1) { Store().EndUndo(ok); }
    struct Flags {
        int undo, redo;
        bool operator==(const Flags&) const = default;
    };
    Flags Ready() { return {Store().CanUndo(), Store().CanRedo()}; }
};

TEST_F(RasterRecordsTest, PickRecordsBringTheErasedRasterBack) {
    struct Case {
        int kind;
        Flags afterUndo;  // what is left to do after the Undo
    } const cases[] = {
        {UNDO_CUT_RASTER, {0, 1}},
        {UNDO_DELETE_RASTER, {0, 1}},
        {UNDO_ERASE, {0, 0}},  // a freehand erase cannot be redone
    };
    for (const Case& c : cases) {
        Layer().SelectAll(1, 1);
        Black(2, 2, 9, 6);
        PickWindow(0, 0, 12, 8);
        ASSERT_EQ(Store().BeginUndo(c.kind), 1) << c.kind;
        Commit(Layer().EraseSelection());
        ASSERT_FALSE(BlackAt(5, 4)) << c.kind;
        doc_->OnEditUndo();
        EXPECT_TRUE(BlackAt(5, 4)) << c.kind;
        EXPECT_EQ(Image(), 8 * 5) << c.kind;
        EXPECT_EQ(Ready(), c.afterUndo) << c.kind;
        if (c.kind == UNDO_ERASE) {
            EXPECT_EQ(Layer().HasSelection(), 0);  // the selection is cleared too
            continue;
        }
        doc_->OnEditRedo();
        EXPECT_FALSE(BlackAt(5, 4)) << c.kind;
        EXPECT_EQ(Ready(), (Flags{1, 0})) << c.kind;
    }
}

TEST_F(RasterRecordsTest, PasteAndItsMoveUndoInOneStepAndRedoPastesTheCutFileAgain) {
    Black(1, 1, 4, 3);
    PickWindow(0, 0, 6, 5);
    ASSERT_EQ(Layer().CopyToFile(), 1);
    Layer().SelectAll(1, 0);
    ASSERT_TRUE(FillRectangleTPicture(Layer().m_hCurrent, 0, 0, 38, 19, 0));
    ASSERT_EQ(Store().BeginUndo(UNDO_PASTE_RASTER), 1);
    Commit(Layer().PasteFile(CutFilePath().c_str()));
    // Move and resize opens kind 15 when it starts: merged into the paste.
    ASSERT_EQ(Store().BeginUndo(UNDO_MOVE_RASTER), 1);
    Commit(1);
    EXPECT_EQ(Store().GetRecord()->GetKind(), UNDO_PASTE_RASTER);
    ASSERT_EQ(Pick(), 4 * 3);
    ASSERT_EQ(Layer().MoveSelection({0, 0}, {10, 0}, 0), 1);
    ASSERT_EQ(Pick(), 4 * 3);
    tools_->command = 33389;
    doc_->OnEditUndo();
    EXPECT_EQ(Image(), 0);  // the paste is gone with the move
    const int starts = tools_->moveResizeStarts;
    tools_->command = 33451;
    doc_->OnEditRedo();
    EXPECT_EQ(Pick(), 4 * 3);  // pasted again
    EXPECT_EQ(Image(), 4 * 3);
    EXPECT_EQ(tools_->moveResizeStarts, starts + 1);
    EXPECT_EQ(tools_->command, 33389);
}

// Kind 9 around a fake text vectorization: two texts appended, the picked
// lettering erased.
TEST_F(RasterRecordsTest, TextVectorizationRedoGivesTheSameTexts) {
    settings::CurrentSettings().textConvert.erase = 1;
    Add(MakeLine(1, 1, 2, 2));
    Black(3, 3, 10, 8);
    PickWindow(0, 0, 12, 10);
    ASSERT_EQ(Store().BeginUndo(UNDO_VECTORIZE_TEXT), 1);
    for (const char* text : {"AB", "CD"}) {
        auto t = std::make_unique<CElemText>();
        t->m_text = text;
        t->m_pos = {1, 2};
        t->m_height = 1;
        Add(std::move(t));
    }
    Layer().EraseSelection();
    Commit(1);
    const auto after = Records(List());
    doc_->OnEditUndo();
    EXPECT_EQ(List().GetCount(), 1);
    EXPECT_TRUE(BlackAt(6, 5));
    doc_->OnEditRedo();
    EXPECT_EQ(Records(List()), after);
    EXPECT_FALSE(BlackAt(6, 5));  // erased again: "削除" is on
    EXPECT_EQ(Ready(), (Flags{1, 0}));
    doc_->OnEditUndo();
    EXPECT_EQ(List().GetCount(), 1);
}

// Kind 5 with pick action 2: the pick's entities go, the raster comes back
// unpicked; without entities made, Retract does the same at once.
TEST_F(RasterRecordsTest, VectorizedPickUndoLeavesTheRasterUnpicked) {
    doc_->m_nPickAction = 2;
    Black(3, 3, 10, 8);
    PickWindow(0, 0, 12, 10);
    ASSERT_EQ(Store().BeginUndo(UNDO_PICK), 1);
    Add(MakeLine(1, 1, 5, 1));
    Add(MakeLine(1, 2, 5, 2));
    Layer().EraseSelection();
    Commit(1);
    doc_->OnEditUndo();
    EXPECT_EQ(List().GetCount(), 0);
    EXPECT_EQ(Image(), 8 * 6);
    EXPECT_EQ(Layer().HasSelection(), 0);
    doc_->OnEditRedo();
    EXPECT_EQ(List().GetCount(), 2);
    EXPECT_EQ(Image(), 0);

    Add(MakeLine(0, 0, 1, 1));  // End needs a drawing that is not empty
    Black(3, 3, 10, 8);
    PickWindow(0, 0, 12, 10);
    ASSERT_EQ(Store().BeginUndo(UNDO_PICK), 1);
    Layer().EraseSelection();
    Commit(1);
    Store().GetRecord()->Retract();
    EXPECT_EQ(Image(), 8 * 6);
    EXPECT_EQ(Layer().HasSelection(), 0);
    EXPECT_EQ(List().GetCount(), 3);
}

TEST_F(RasterRecordsTest, ImageRotationRestoresTheSurveySystem) {
    Black(0, 0, 3, 0);  // a row along the top
    double w = 0, h = 0;
    Layer().GetPixelSize(&w, &h);
    const double angle = std::acos(-1.0) / 2;
    doc_->m_surveyXform = {0, 10, 0, 0};
    ASSERT_EQ(Store().BeginUndo(UNDO_ROTATE_IMAGE, &angle), 1);
    doc_->m_surveyXform = {10, 20, 3 * angle, 0};
    Commit(Layer().Turn(angle));
    double w2 = 0, h2 = 0;
    Layer().GetPixelSize(&w2, &h2);
    ASSERT_EQ(w2, h);
    doc_->OnEditUndo();
    Layer().GetPixelSize(&w2, &h2);
    EXPECT_EQ(w2, w);
    EXPECT_TRUE(BlackAt(0, 0) && BlackAt(3, 0));
    EXPECT_EQ(doc_->m_surveyXform.x, 0);
    EXPECT_EQ(doc_->m_surveyXform.y, 10);
    EXPECT_EQ(doc_->m_surveyXform.angle, 0);
    doc_->OnEditRedo();
    Layer().GetPixelSize(&w2, &h2);
    EXPECT_EQ(w2, h);
    EXPECT_EQ(doc_->m_surveyXform.y, 20);
    EXPECT_EQ(doc_->m_surveyXform.angle, 3 * angle);
}

TEST_F(RasterRecordsTest, ResizeUndoRestoresSheetResolutionAndImage) {
    Black(2, 2, 5, 5);
    double w0 = 0, h0 = 0;
    Layer().GetPixelSize(&w0, &h0);
    const int paper = doc_->m_nPaperIndex;
    const double dpi = doc_->m_dDpiX, dots = doc_->m_dDotsPerMmX;
    ASSERT_EQ(Store().BeginUndo(UNDO_RESIZE_ALL), 1);
    // The resize command's change: another sheet at twice the resolution.
    doc_->m_nPaperIndex = 2;
    doc_->m_dDpiX = doc_->m_dDpiY = 2 * dpi;
    doc_->m_dDotsPerMmX = doc_->m_dDotsPerMmY = 2 * dots;
    ASSERT_EQ(Layer().Create(78, 38, 2 * dpi, 2 * dpi), 1);
    Commit(1);
    doc_->OnEditUndo();
    EXPECT_EQ(doc_->m_nPaperIndex, paper);
    EXPECT_EQ(doc_->m_dDpiX, dpi);
    EXPECT_EQ(doc_->m_dDotsPerMmY, dots);
    double w = 0, h = 0;
    Layer().GetPixelSize(&w, &h);
    EXPECT_EQ(w, w0);
    EXPECT_EQ(h, h0);
    EXPECT_EQ(Image(), 16);
    EXPECT_TRUE(BlackAt(3, 3));
}

TEST_F(RasterRecordsTest, GridCorrectionUndoesTheWholeImage) {
    Black(1, 1, 3, 3);
    ASSERT_EQ(Store().BeginUndo(UNDO_GRID_CORRECTION), 1);
    ASSERT_TRUE(FillRectangleTPicture(Layer().m_hCurrent, 0, 0, 38, 19, 0));
    Black(20, 10, 22, 12);
    Commit(1);
    doc_->OnEditUndo();
    EXPECT_TRUE(BlackAt(2, 2));
    EXPECT_FALSE(BlackAt(21, 11));
    doc_->OnEditRedo();
    EXPECT_FALSE(BlackAt(2, 2));
    EXPECT_TRUE(BlackAt(21, 11));
}

// Transforms of the pick (R1) and the array copy (R4) come back to the pick
// before the change, and again to the one after it.
TEST_F(RasterRecordsTest, TransformsOfThePickGoAndComeBack) {
    struct Case {
        int kind;
        std::function<int(CRasterLayer&)> change;
    } const cases[] = {
        {UNDO_ROTATE90_RASTER, [](CRasterLayer& l) { return l.RotateSelection({6, 6}, std::acos(-1.0) / 2, 0); }},
        {UNDO_FLIP_RASTER, [](CRasterLayer& l) { return l.MirrorSelection(2, 10, 0, 0); }},
        {UNDO_MOVE_XFORM_RASTER, [](CRasterLayer& l) { return l.MoveSelection({0, 0}, {15, 0}, 0); }},
        {UNDO_ARRAY_RASTER,
         [](CRasterLayer& l) {
             gPoint at{15, 18};
             return l.CopyToFile() && l.PasteFileAt(&at, CutFilePath().c_str());
         }},
    };
    for (const Case& c : cases) {
        Layer().SelectAll(1, 1);
        ASSERT_TRUE(FillRectangleTPicture(Layer().m_hCurrent, 0, 0, 38, 19, 0));
        Black(2, 2, 8, 3);
        Black(30, 17, 31, 18);  // outside the pick: the pick is not the whole raster
        PickWindow(0, 0, 10, 5);
        ASSERT_EQ(Store().BeginUndo(c.kind), 1) << c.kind;
        Commit(c.change(Layer()));
        ASSERT_FALSE(BlackAt(2, 2) && Image() == 18) << c.kind;
        const int after = Image();
        doc_->OnEditUndo();
        EXPECT_TRUE(BlackAt(2, 2) && BlackAt(8, 3)) << c.kind;
        EXPECT_EQ(Image(), 18) << c.kind;
        ASSERT_EQ(Ready(), (Flags{0, 1})) << c.kind;
        doc_->OnEditRedo();
        EXPECT_EQ(Image(), after) << c.kind;
        EXPECT_EQ(Ready(), (Flags{1, 0})) << c.kind;
    }
}

TEST_F(RasterRecordsTest, ASnapshotThatCannotBeWrittenCommitsWithoutUndo) {
    Black(2, 2, 5, 5);
    PickWindow(0, 0, 8, 8);
    Store().m_strPickFile[0] = root_ + "/missing/s0";
    Store().m_strImageFile[0] = root_ + "/missing/m0";
    for (int kind : {UNDO_DELETE_RASTER, UNDO_PICK, UNDO_GRID_CORRECTION, UNDO_STRAIGHTEN}) {
        const int begun = Store().BeginUndo(kind);
        EXPECT_EQ(begun, 0) << kind;
        Store().EndUndo(1);
        EXPECT_EQ(Store().CanUndo(), 0) << kind;
    }
    messages_.Clear();
}

// The records that lift the pick out for their snapshot put it back when
// the snapshot cannot be written: the picked raster is not lost.
TEST_F(RasterRecordsTest, ASnapshotThatCannotBeWrittenKeepsThePick) {
    for (int kind : {49, 38}) {
        SCOPED_TRACE(kind);
        Layer().SelectAll(1, 1);
        Black(2, 2, 5, 5);
        PickWindow(0, 0, 8, 8);
        const std::string image = Store().m_strImageFile[kind == 49 ? 0 : 1];
        Store().m_strImageFile[kind == 49 ? 0 : 1] = root_ + "/missing/m";
        EXPECT_EQ(Store().BeginUndo(kind), 0);
        Store().EndUndo(1);
        EXPECT_EQ(Image(), 16);
        EXPECT_EQ(Pick(), 16);
        Store().m_strImageFile[kind == 49 ? 0 : 1] = image;
    }
    messages_.Clear();
}

}  // namespace
}  // namespace tw::document::testing
