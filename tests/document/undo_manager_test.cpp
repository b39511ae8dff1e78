// The undo store: one record, its merge rules, the ready flags and their
// enabling, the refusals that leave nothing to undo, and the scratch files.
#include <sys/stat.h>

#include <filesystem>
#include <functional>

#include "document/doc_fixture.h"

namespace tw::document::testing {
namespace {

namespace fs = std::filesystem;

// The helpers follow the pattern a command has to keep: BeginUndo while the document is still
// unchanged, then the change, then EndUndo(1) to commit it. Changes made with a bare Add or
// RemoveAt bypass the store and leave its record as it is.
class UndoStoreTest : public DocTest {
public:
    void SetUp() override {
        DocTest::SetUp();
        Open();
    }
    // One added line under kind 25, as the drawing tools add it.
    void AddLine(double x) {
        ASSERT_EQ(Store().BeginUndo(UNDO_ADD_ENTITY), 1);
        Add(MakeLine(x, 0, x + 1, 1));
        Store().EndUndo(1);
    }
    // The paste command: the clipboard's entities appended selected.
    void PasteEntities() {
        doc_->ClearSelection(0);
        ASSERT_EQ(Store().BeginUndo(UNDO_PASTE_ENTITIES), 1);
        const SheetSize sheet = doc_->GetSheetSize();
        List().PasteToLayer(&sheet, &Sel(), 1, doc_->m_dScreenFactor, 0, 0, GetEntityClipboard());
        Store().EndUndo(1);
        // Started after the paste has been committed, as in the command. The tool opens a record
        // of kind 22, which the store merges into the paste so that both are undone together.
        tools_->StartMoveResize();
    }
    // The polyline-edit split: the polyline at the end becomes two.
    void Split(int vertex) {
        auto* poly = static_cast<CElemPoly*>(Last());
        // What the second argument points to depends on the kind: a polyline here, a layer number
        // for a layer's deletion. The cast to the element base fixes the pointer's type before it
        // is handed over.
        ASSERT_EQ(Store().BeginUndo(UNDO_POLY_VERTEX_MOVE, static_cast<const CElement*>(poly)), 1);
        // Both halves keep the vertex where the split is made: five points split at 2 give points
        // 0 to 2 and 2 to 4, three each. They are copied out before the original leaves the list.
        std::vector<CDPoint> a(poly->m_pts.begin(), poly->m_pts.begin() + vertex + 1);
        std::vector<CDPoint> b(poly->m_pts.begin() + vertex, poly->m_pts.end());
        List().RemoveAt(List().GetCount() - 1);
        Add(MakePoly(a, 1));
        Add(MakePoly(b, 1));
        Store().EndUndo(1);
    }
    // The cast is unchecked, so this may be used just while the list holds nothing but lines.
    std::vector<double> Xs() {
        std::vector<double> xs;
        for (int i = 0; i < List().GetCount(); ++i) xs.push_back(static_cast<CElemLine*>(List().GetAt(i))->m_start.x);
        return xs;
    }
    // What the document offers to the user, which also depends on the mode and the current tool.
    // The store's own CanUndo and CanRedo can say yes where these say no.
    struct Flags {
        int canUndo, canRedo;
        bool operator==(const Flags&) const = default;
    };
    Flags Enabled() { return {doc_->CanUndo(), doc_->CanRedo()}; }
};

TEST_F(UndoStoreTest, OneRecordOfTheLastChange) {
    struct Step {
        const char* what;
        std::function<void(UndoStoreTest&)> run;
        std::vector<double> xs;
        Flags enabled;
    };
    // The steps run one after another on the same document, so a row relies on the state the rows
    // above it left behind; a row cannot be moved or removed alone. xs and enabled are what must
    // hold once the row has run.
    const Step steps[] = {
        {"empty store", [](UndoStoreTest&) {}, {}, {0, 0}},
        {"add 1", [](UndoStoreTest& t) { t.AddLine(1); }, {1}, {1, 0}},
        {"add 2", [](UndoStoreTest& t) { t.AddLine(2); }, {1, 2}, {1, 0}},
        {"undo", [](UndoStoreTest& t) { t.doc_->OnEditUndo(); }, {1}, {0, 1}},
        {"the older change stays", [](UndoStoreTest& t) { EXPECT_EQ(t.Store().Undo(), 0); }, {1}, {0, 1}},
        {"redo", [](UndoStoreTest& t) { t.doc_->OnEditRedo(); }, {1, 2}, {1, 0}},
        {"undo again, same record", [](UndoStoreTest& t) { t.doc_->OnEditUndo(); }, {1}, {0, 1}},
        {"a new change drops the redo", [](UndoStoreTest& t) { t.AddLine(3); }, {1, 3}, {1, 0}},
        {"undo takes only the new one", [](UndoStoreTest& t) { t.doc_->OnEditUndo(); }, {1}, {0, 1}},
        {"open record: flags as before", [](UndoStoreTest& t) { t.Store().BeginUndo(UNDO_ADD_ENTITY); }, {1}, {0, 1}},
        {"commit", [](UndoStoreTest& t) {
             t.Add(MakeLine(4, 0, 5, 1));
             t.Store().EndUndo(1);
         }, {1, 4}, {1, 0}},
        {"open again", [](UndoStoreTest& t) { t.Store().BeginUndo(UNDO_ADD_ENTITY); }, {1, 4}, {1, 0}},
        {"discard", [](UndoStoreTest& t) { t.Store().EndUndo(0); }, {1, 4}, {0, 0}},
        {"kind 0", [](UndoStoreTest& t) {
             // Adds a line first, so that there is a change to lose: a refused BeginUndo does not
             // just return 0, it also drops the record that could have been undone.
             t.AddLine(5);
             EXPECT_EQ(t.Store().BeginUndo(0), 0);
         }, {1, 4, 5}, {0, 0}},
        {"kind 63", [](UndoStoreTest& t) {
             t.AddLine(6);
             // 63 is one past the last valid kind, so it is refused as 0 is, below the first.
             EXPECT_EQ(t.Store().BeginUndo(63), 0);
             EXPECT_EQ(t.Store().GetRecord(), nullptr);
         }, {1, 4, 5, 6}, {0, 0}},
        {"clear", [](UndoStoreTest& t) {
             t.AddLine(7);
             t.Store().Clear();
         }, {1, 4, 5, 6, 7}, {0, 0}},
    };
    RecordingView view;
    doc_->AddView(&view);
    for (const Step& s : steps) {
        s.run(*this);
        EXPECT_EQ(Xs(), s.xs) << s.what;
        EXPECT_EQ(Enabled(), s.enabled) << s.what;
    }
    // Three undos and one redo go through the document. The attempt that finds nothing to undo
    // calls the store directly and returns 0, so it adds no update.
    EXPECT_EQ(view.updates.size(), 4u);  // the successful undo and redo commands
    EXPECT_GT(tools_->syncs, 0);
    // The view is a local and goes before the document does, so it must not stay registered.
    doc_->RemoveView(&view);
}

TEST_F(UndoStoreTest, PasteAndTheMoveThatFollowsUndoInOneStep) {
    Add(MakeLine(1, 1, 2, 2));
    Add(MakeLine(3, 3, 4, 4));
    Select(1);
    const SheetSize sheet = doc_->GetSheetSize();
    List().CopySelected(&sheet, GetEntityClipboard());
    // Three states are kept to tell the outcomes apart: before the paste, after it, and after the
    // drag. Undo must go back to the first, and redo must go to the second, not to the third.
    const auto before = Records(List());

    PasteEntities();  // kind 20, then move and resize opens kind 22
    const auto pasted = Records(List());
    ASSERT_EQ(List().GetCount(), 3);
    EXPECT_EQ(Store().GetRecord()->GetKind(), UNDO_PASTE_ENTITIES);
    EXPECT_EQ(tools_->command, 33389);
    List().MoveSelected(5, 0);  // the user drags the pasted line
    const auto after = Records(List());

    doc_->OnEditUndo();
    EXPECT_EQ(Records(List()), before);
    // Makes sure that the drag changed something; otherwise a redo without the drag could not be
    // told from one with it.
    EXPECT_NE(Records(List()), after);
    doc_->OnEditRedo();
    EXPECT_EQ(Records(List()), pasted);  // pasted again where the paste put it
    EXPECT_EQ(Last()->IsSelected(), 1);
    // The clipboard changing between undo and redo does not change the redo.
    doc_->OnEditUndo();
    // Another line is put on the clipboard and then taken out of the list again with no BeginUndo.
    // The paste's record therefore stays current, and its redo has to use its own copy of the
    // entities.
    Add(MakeLine(9, 9, 9.5, 9.5));
    Select(2);
    List().CopySelected(&sheet, GetEntityClipboard());
    DeselectAll();
    List().RemoveAt(2);
    doc_->OnEditRedo();
    EXPECT_EQ(Records(List()), pasted);
}

TEST_F(UndoStoreTest, RepeatedSplitsKeepOneRecordBeforeTheLastSplit) {
    Add(MakePoly({{0, 0}, {1, 0}, {2, 1}, {3, 0}, {4, 1}}, 1));
    tools_->command = 33750;  // the polyline-edit tool splits
    // Five points become two polylines of three. The next split takes the last one and makes two
    // of two points each, which gives three polylines in all.
    Split(2);
    const auto afterFirst = Records(List());
    Split(1);
    EXPECT_EQ(List().GetCount(), 3);
    doc_->OnEditUndo();
    // Undo goes back to the state between the two splits and not to the single polyline: the
    // second split renews the record's snapshot instead of adding to the first.
    EXPECT_EQ(Records(List()), afterFirst);
    EXPECT_EQ(Last()->IsSelected(), 1);
    // The rejoined polyline is the second of two, so the edit tool must be given index 1 to go on
    // with it.
    EXPECT_EQ(tools_->polyIndex, 1);
    EXPECT_EQ(Enabled(), (Flags{0, 1}));
    doc_->OnEditRedo();
    EXPECT_EQ(List().GetCount(), 3);
    EXPECT_EQ(static_cast<CElemPoly*>(Last())->GetCount(), 2);
}

TEST_F(UndoStoreTest, ARasterTargetRecordInVectorMode) {
    Add(MakeLine(1, 1, 2, 2));
    Select(0);
    // Move and resize opens kind 22 when it starts: target 2.
    ASSERT_EQ(Store().BeginUndo(UNDO_MOVE_ENTITIES), 1);
    // Committed before anything has moved. The record holds the state from when the tool started,
    // so whatever is dragged later can still be undone with it.
    Store().EndUndo(1);
    List().MoveSelected(3, 0);
    EXPECT_EQ(Store().GetUndoTarget(), 2);
    tools_->command = 33453;
    // The same record, undoable or not by the current tool: with 33453 it is not offered, with
    // 33389 it is.
    EXPECT_EQ(Enabled(), (Flags{0, 0}));
    tools_->command = 33389;
    EXPECT_EQ(Enabled(), (Flags{1, 0}));
    doc_->OnEditUndo();
    EXPECT_EQ(static_cast<CElemLine*>(List().GetAt(0))->m_start.x, 1.0);
    // The store is ready to redo, but the document refuses it for this target until raster mode is
    // on, as the next lines show.
    EXPECT_EQ(Store().CanRedo(), 1);
    EXPECT_EQ(Enabled(), (Flags{0, 0}));  // redo of a target 2 record: never in vector mode
    doc_->m_bVectorMode = 0;
    EXPECT_EQ(Enabled(), (Flags{0, 1}));
}

// Undo of a move starts move and resize, which opens a record of its own
// while the old one is still running.
TEST_F(UndoStoreTest, ARecordReplacedDuringItsOwnUndoLivesUntilItReturns) {
    Add(MakeLine(1, 1, 2, 2));
    Select(0);
    ASSERT_EQ(Store().BeginUndo(UNDO_MOVE_ENTITIES), 1);
    Store().EndUndo(1);
    List().MoveSelected(3, 0);
    // Kept for its address alone and not to be dereferenced later, because the store may have let
    // go of the record by then.
    const CUndoRecord* old = Store().GetRecord();
    tools_->command = 33453;
    // Called on the store and not through the document, which does not offer this undo while 33453
    // is the current command.
    EXPECT_EQ(Store().Undo(), 1);
    EXPECT_EQ(static_cast<CElemLine*>(List().GetAt(0))->m_start.x, 1.0);
    EXPECT_EQ(tools_->command, 33389);
    ASSERT_NE(Store().GetRecord(), nullptr);
    EXPECT_NE(Store().GetRecord(), old);
    EXPECT_EQ(Store().CanUndo(), 1);  // the tool's own record, committed
}

TEST_F(UndoStoreTest, UndoWithAnotherToolCurrentDropsTheEntitySelection) {
    Add(MakeLine(1, 1, 2, 2));
    Add(MakeLine(3, 3, 4, 4));
    tools_->command = 33521;  // the line tool opened the record
    AddLine(5);
    Select(0);
    // The record was made under 33521. With a different drawing tool current, undo has to clear
    // both the selection's total and the mark on the entity itself.
    tools_->command = 33540;  // another drawing tool is current
    doc_->OnEditUndo();
    EXPECT_EQ(Sel().m_total, 0);
    EXPECT_EQ(List().GetAt(0)->IsSelected(), 0);
}

// A Begin or End that fails leaves nothing to undo; the caller's EndUndo
// that follows does nothing.
TEST_F(UndoStoreTest, AFailedSnapshotLeavesNothingToUndo) {
    // The failure may come at either end, in begin or, through change, at the commit. Whichever it
    // is, the outcome checked below is the same: no record, no flags and an untouched list.
    struct Case {
        const char* what;
        std::function<int(UndoStoreTest&)> begin;
        std::function<void(UndoStoreTest&)> change;
    } const cases[] = {
        {"group with nothing selected", [](UndoStoreTest& t) { return t.Store().BeginUndo(UNDO_GROUP); },
         [](UndoStoreTest&) {}},
        {"merged split without its polyline",
         [](UndoStoreTest& t) {
             // A first split leaves a polyline record in place, so the following begin takes the
             // merging path, which then finds no polyline.
             t.Split(2);
             return t.Store().BeginUndo(UNDO_POLY_VERTEX_MOVE, static_cast<const void*>(nullptr));
         },
         [](UndoStoreTest&) {}},
        {"split whose result is missing at commit",
         [](UndoStoreTest& t) {
             return t.Store().BeginUndo(UNDO_POLY_VERTEX_MOVE, static_cast<const CElement*>(t.Last()));
         },
         [](UndoStoreTest& t) { t.List().RemoveAll(); }},
        {"layer delete of a missing layer",
         [](UndoStoreTest& t) {
             // Static, so that the number is still there after the lambda has returned, when
             // EndUndo is called.
             static const int nine = 9;
             return t.Store().BeginUndo(UNDO_LAYER_DELETE, &nine);
         },
         [](UndoStoreTest&) {}},
    };
    for (const Case& c : cases) {
        List().RemoveAll();
        Sel().Reset();
        // Gives the failure something to destroy: the earlier change must be lost as well, and not
        // be offered as if it were the last one.
        AddLine(7);  // a change that could be undone
        Add(MakePoly({{0, 0}, {1, 0}, {2, 1}, {3, 0}}, 1));
        ASSERT_EQ(Store().CanUndo(), 1);
        // Shown in a failure message but not checked, because the case that fails at the commit
        // may well begin successfully.
        const int begun = c.begin(*this);
        c.change(*this);
        Store().EndUndo(1);
        EXPECT_EQ(Store().CanUndo(), 0) << c.what;
        EXPECT_EQ(Store().CanRedo(), 0) << c.what;
        EXPECT_EQ(Store().GetRecord(), nullptr) << c.what << " " << begun;
        const auto held = Records(List());
        EXPECT_EQ(Store().Undo(), 0) << c.what;
        EXPECT_EQ(Records(List()), held) << c.what;
        // Callers do not look at the result of BeginUndo before they end it, so both forms of
        // EndUndo must be harmless with no record there.
        Store().EndUndo(1);  // no record: nothing
        Store().EndUndo(0);
        EXPECT_EQ(Store().CanUndo(), 0) << c.what;
    }
}

TEST_F(UndoStoreTest, RasterModeTransformsOpenTheRasterRecords) {
    // Leaves a vector record and one line behind, so that the transforms have to replace the first
    // and must not touch the second.
    AddLine(1);
    doc_->m_bVectorMode = 0;
    CRasterLayer& layer = *doc_->GetActiveLayer();
    ASSERT_TRUE(FillRectangleTPicture(layer.m_hCurrent, 2, 2, 6, 4, 1));
    layer.m_bEmpty = 0;
    ASSERT_EQ(layer.SelectAll(0, 1), 1);
    // Move and copy differ just in the last argument, and it alone decides which of the two record
    // kinds is opened.
    for (int move : {1, 0}) {
        EXPECT_EQ(doc_->TransformSelection({0, 0}, {1, 1}, {1, 1}, 0, 1, 1, 1, move), 1) << move;
        ASSERT_NE(Store().GetRecord(), nullptr);
        EXPECT_EQ(Store().GetRecord()->GetKind(), move ? UNDO_MOVE_XFORM_RASTER : UNDO_COPY_XFORM_RASTER);
        EXPECT_EQ(Store().CanUndo(), 1);
    }
    EXPECT_EQ(Xs(), std::vector<double>{1});
}

TEST_F(UndoStoreTest, RecordTargetsAndTheFactory) {
    // Valid kinds run from 1 to the count without a gap, so the factory must know them all; the
    // numbers on either side, 0 and 63, give null.
    for (int kind = 1; kind <= kUndoKindCount; ++kind) {
        auto record = CreateUndoRecord(kind, &Store());
        ASSERT_NE(record, nullptr) << kind;
        EXPECT_EQ(record->GetKind(), kind);
    }
    EXPECT_EQ(CreateUndoRecord(0, &Store()), nullptr);
    EXPECT_EQ(CreateUndoRecord(63, &Store()), nullptr);
    // The documented targets, including the two that look exchanged.
    const std::pair<int, int> targets[] = {{15, 1}, {22, 2}, {10, 1}, {28, 1}, {1, 2}, {6, 2}, {30, 1}, {45, 2},
                                           {19, 1}, {61, 1}, {62, 2}};
    for (auto [kind, target] : targets) EXPECT_EQ(CreateUndoRecord(kind, &Store())->GetTarget(), target) << kind;
    // Reserved kinds are accepted and undo nothing.
    for (int kind : {6, 7, 8, 30, 59}) {
        // A reserved kind behaves like a real record up to the undo, which reports success, but no
        // redo follows from it.
        ASSERT_EQ(Store().BeginUndo(kind), 1) << kind;
        Store().EndUndo(1);
        EXPECT_EQ(Store().CanUndo(), 1);
        EXPECT_EQ(Store().Undo(), 1);
        EXPECT_EQ(Store().CanRedo(), 0);
    }
}

TEST_F(DocTest, TheFourScratchFilesLiveWithTheDocument) {
    Open();
    const std::string files[] = {Store().m_strImageFile[0], Store().m_strPickFile[0], Store().m_strImageFile[1],
                                 Store().m_strPickFile[1]};
    // In the order of the array above: picture and pick of the first state, then of the second.
    const char* prefixes[] = {"m0", "s0", "m1", "s1"};
    for (int i = 0; i < 4; ++i) {
        const fs::path p(files[i]);
        EXPECT_EQ(p.parent_path().string(), settings::TempFolder());
        EXPECT_EQ(p.filename().string().substr(0, 2), prefixes[i]);
        EXPECT_EQ(p.filename().string().size(), 8u);
        ASSERT_TRUE(fs::exists(p));
        // The files are there, still empty, before any change is recorded: the names are claimed
        // when the document is made.
        EXPECT_EQ(fs::file_size(p), 0u);
    }
    CSdrDoc second;  // a second store has files of its own
    EXPECT_NE(second.m_undo.m_strImageFile[0], files[0]);
    // The store goes with its document and has to remove its files. The names were copied out
    // above, since the store can no longer be asked for them.
    doc_.reset();
    for (const std::string& f : files) EXPECT_FALSE(fs::exists(f));
    EXPECT_TRUE(messages_.Messages().empty());
}

TEST_F(DocTest, AScratchFileThatCannotBeMadeIsReportedOnce) {
    fs::remove_all(settings::TempFolder());  // this copy's folder has gone
    CSdrDoc doc;
    // None of the four files can be made, but the user must see one box and not four.
    ASSERT_EQ(messages_.Messages().size(), 1u);
    const message::Message& m = messages_.Messages()[0];
    EXPECT_EQ(m.id, 50011u);
    EXPECT_EQ(m.text, "システムの状態が不安定のため、Windowsシステムを終了し再起動をしてください");
    // The type also carries bits for the buttons and more, so it is masked before the icon is
    // compared.
    EXPECT_EQ(m.type & message::MB_ICONMASK, message::MB_ICONINFORMATION);
    for (const std::string& f : {doc.m_undo.m_strImageFile[0], doc.m_undo.m_strPickFile[0],
                                 doc.m_undo.m_strImageFile[1], doc.m_undo.m_strPickFile[1]})
        EXPECT_TRUE(f.empty());
}

}  // namespace
}  // namespace tw::document::testing
