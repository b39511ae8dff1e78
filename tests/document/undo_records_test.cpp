// The entity undo records: each kind's change taken back and done again,
// and the cases whose details matter (cut, rectangles, dimensions, layer
// deletion, polyline explosion, transforms).
#include <algorithm>
#include <cstring>
#include <functional>

#include "document/doc_fixture.h"
#include "entities/elem_text.h"

namespace tw::document::testing {
namespace {

// Takes one recorded change to the entity list at a time, undoes it, redoes it and compares the
// drawing with copies taken before and after the change. The fixture gives each test four lines, a
// polyline and a second layer. A test opens a record on the store, edits the list directly and
// commits, or calls a document command that does all of this itself. Undo and redo then go through
// the document, as a user's would. List, selection and store are shared, so a record must be
// opened at the right moment and the selection rebuilt after marks are set by hand.
class UndoRecordsTest : public DocTest {
public:
    void SetUp() override {
        DocTest::SetUp();
        Open();
        ASSERT_EQ(doc_->AddLayer("B", 2, 0), 1);
        // Four lines and a polyline on the first layer.
        for (int i = 0; i < 4; ++i) Add(MakeLine(i, i, i + 2, i + 1));
        Add(MakePoly({{0, 0}, {2, 0}, {2, 2}, {0, 3}}, 1));
    }
    // Closes the record opened by BeginUndo. Cases pass the return value of the list operation
    // straight in, so an operation that fails also ends its record as failed.
    void Commit(int ok = 1) { Store().EndUndo(ok); }
    SheetSize Sheet() { return doc_->GetSheetSize(); }
    // The cast is unchecked, so the index must be that of a line. Index 4 of the fixture is the
    // polyline and needs a cast of its own.
    CElemLine* LineAt(int i) { return static_cast<CElemLine*>(List().GetAt(i)); }

    // Undo gives back the drawing as it was before, redo as after, twice.
    void ExpectRoundTrip(const char* what, const std::function<void(UndoRecordsTest&)>& prepare,
                         const std::function<void(UndoRecordsTest&)>& change) {
        // The preparation runs before the first copy is taken, so whatever it does belongs to the
        // state the undo must return to.
        if (prepare) prepare(*this);
        const auto before = Records(List());
        change(*this);
        const auto after = Records(List());
        // A change that did nothing would pass every comparison below, so it is stopped here. The
        // assertion leaves just this helper; the caller's loop goes on with its next case.
        ASSERT_NE(before, after) << what;
        // The second round matters because its undo works on entities the redo put there, while
        // the first undo works on those the edit itself left.
        for (int round = 0; round < 2; ++round) {
            ASSERT_EQ(doc_->CanUndo(), 1) << what;
            doc_->OnEditUndo();
            EXPECT_EQ(Records(List()), before) << what << " undo " << round;
            ASSERT_EQ(doc_->CanRedo(), 1) << what;
            doc_->OnEditRedo();
            EXPECT_EQ(Records(List()), after) << what << " redo " << round;
        }
        EXPECT_EQ(doc_->CanRedo(), 0) << what;
        // The selection record always matches the marks.
        CElemSelection rebuilt;
        // The selection is counted afresh from the marks on the entities and compared with the
        // kept one. An undo or redo that replaces entities without updating the selection shows up
        // here.
        List().RebuildSelection(&rebuilt);
        EXPECT_EQ(rebuilt.m_indices, Sel().m_indices) << what;
        EXPECT_EQ(rebuilt.m_total, Sel().m_total) << what;
    }
};

using Change = std::function<void(UndoRecordsTest&)>;
// One row of the table: a label for failure messages, the recorded change, and an optional step
// that brings the drawing into the state the change needs.
struct Case {
    const char* what;
    Change change;
    Change prepare = nullptr;
};

// Each change makes its edit by hand between BeginUndo and Commit, or calls a document command. An
// ASSERT inside a lambda ends that lambda alone, so after such a failure the round trip still runs
// on whatever was done so far.
TEST_F(UndoRecordsTest, EveryEntityKindTakesItsChangeBackAndDoesItAgain) {
    const Case cases[] = {
        {"19 cut",
         [](UndoRecordsTest& t) {
             t.Select(0);
             t.Select(2);
             ASSERT_EQ(t.Store().BeginUndo(UNDO_CUT_ENTITIES), 1);
             // The record is opened while the two lines are still in the list and selected. After
             // CutSelected neither their places nor their marks could be read from it.
             const SheetSize sheet = t.Sheet();
             t.Commit(t.List().CutSelected(&sheet, &t.Sel(), GetEntityClipboard()));
         }},
        {"21 delete",
         [](UndoRecordsTest& t) {
             t.Select(4);
             ASSERT_EQ(t.Store().BeginUndo(UNDO_DELETE_ENTITIES), 1);
             // Anything RemoveSelected moves into this vector is destroyed when the lambda
             // returns, before the first undo runs. The undo therefore cannot count on those
             // objects still being there.
             std::vector<std::unique_ptr<CElement>> gone;
             t.Commit(t.List().RemoveSelected(&t.Sel(), &gone));
         }},
        {"23 rotate by copies",
         [](UndoRecordsTest& t) {
             t.Select(1);
             t.Select(3);
             ASSERT_EQ(t.Store().BeginUndo(UNDO_ROTATE90_ENTITIES), 1);
             // The turned entities are copies: the originals are removed and the copies pasted.
             // The undo has two things to do, take the copies away and put the originals back at
             // index 1 and 3.
             CElemList turned;
             t.List().CopySelected(nullptr, turned);
             for (int i = 0; i < turned.GetCount(); ++i) turned.GetAt(i)->Rotate({5, 5}, 0.0, 1.0);
             std::vector<std::unique_ptr<CElement>> gone;
             t.List().RemoveSelected(&t.Sel(), &gone);
             t.List().Paste(nullptr, &t.Sel(), 0, 0, turned);
             t.Commit();
         }},
        {"24 flip by copies",
         [](UndoRecordsTest& t) {
             t.Select(4);
             ASSERT_EQ(t.Store().BeginUndo(UNDO_FLIP_ENTITIES), 1);
             CElemList flipped;
             t.List().CopySelected(nullptr, flipped);
             flipped.GetAt(0)->Mirror(1, 20, 10, 0, 0);
             std::vector<std::unique_ptr<CElement>> gone;
             t.List().RemoveSelected(&t.Sel(), &gone);
             t.List().Paste(nullptr, &t.Sel(), 0, 0, flipped);
             t.Commit();
         }},
        {"25 one entity",
         [](UndoRecordsTest& t) {
             ASSERT_EQ(t.Store().BeginUndo(UNDO_ADD_ENTITY), 1);
             t.Add(MakeGuide(0, 0, 9, 9));
             t.Commit();
         }},
        {"26 rectangle",
         [](UndoRecordsTest& t) {
             ASSERT_EQ(t.Store().BeginUndo(UNDO_KIND_26), 1);
             // Kind 26 stands for exactly four appended entities, so the loop must add four.
             // ARectangleUndoNeedsItsFourEntities shows the result with fewer.
             for (int i = 0; i < 4; ++i) t.Add(MakeLine(10, i, 11, i));
             t.Commit();
         }},
        {"29 line style",
         [](UndoRecordsTest& t) {
             t.Select(0);
             t.Select(4);
             LineStyleBlock block{3, 5, {0, 0}, {0, 0}};
             // The old types and widths of the two selected entities must be read before the new
             // style is set, or the block would carry the new pair as the old one. This record is
             // opened after the change, so the block is its source for the old styles.
             t.List().GetSelectedLineStyles(2, block.types.data(), block.widths.data());
             t.List().SetSelectedLineStyle(3, 5, 0);
             ASSERT_EQ(t.Store().BeginUndo(UNDO_LINE_STYLE, &block), 1);
             t.Commit();
         }},
        {"31 one entity changed",
         [](UndoRecordsTest& t) {
             // Static storage keeps the address given to BeginUndo valid after the lambda has
             // returned, while ExpectRoundTrip is still undoing and redoing. The other index lists
             // here are static for the same reason.
             static const int index = 2;
             ASSERT_EQ(t.Store().BeginUndo(UNDO_ENDPOINT, &index), 1);
             t.LineAt(2)->m_end = {8, 8};
             t.Commit();
         }},
        {"32 entities changed",
         [](UndoRecordsTest& t) {
             static const std::vector<int> indices{0, 1};
             ASSERT_EQ(t.Store().BeginUndo(UNDO_ENDPOINT2, &indices), 1);
             t.LineAt(0)->m_start = {7, 7};
             t.LineAt(1)->m_start = {6, 6};
             t.Commit();
         }},
        {"33 counted indices",
         [](UndoRecordsTest& t) {
             static const int indices[2] = {1, 3};
             // A plain array carries no length, so the count goes along as a separate argument. It
             // must match the number of indices, here 2.
             ASSERT_EQ(t.Store().BeginUndo(UNDO_TEXT_EDIT, indices, 2), 1);
             t.LineAt(1)->m_color = 5;
             t.LineAt(3)->m_color = 7;
             t.Commit();
         }},
        {"35 corner",
         [](UndoRecordsTest& t) {
             static const int pair[2] = {0, 1};
             ASSERT_EQ(t.Store().BeginUndo(UNDO_CORNER, pair), 1);
             t.LineAt(0)->m_end = {1.5, 1};
             t.LineAt(1)->m_start = {1.5, 1.5};
             t.Add(MakeLine(1.5, 1, 1.5, 1.5));
             t.Commit();
         }},
        {"36 several appended",
         [](UndoRecordsTest& t) {
             // The number of entities to be appended is announced when the record opens, so it
             // must equal the number of lines the loop adds.
             ASSERT_EQ(t.Store().BeginUndo(UNDO_OFFSET, 3), 1);
             for (int i = 0; i < 3; ++i) t.Add(MakeLine(i, 9, i + 1, 9));
             t.Commit();
         }},
        {"37 join",
         [](UndoRecordsTest& t) {
             t.Select(0);
             t.Select(1);
             ASSERT_EQ(t.Store().BeginUndo(UNDO_JOIN), 1);
             std::vector<std::unique_ptr<CElement>> gone;
             t.List().RemoveSelected(&t.Sel(), &gone);
             t.Add(MakeLine(0, 0, 3, 2));
             t.Commit();
         }},
        {"40 perpendicular end point",
         [](UndoRecordsTest& t) {
             static const int pair[2] = {2, 3};
             ASSERT_EQ(t.Store().BeginUndo(UNDO_ENDPOINT_PERP, pair), 1);
             t.LineAt(2)->m_end = {3, 3};
             t.LineAt(3)->m_start = {3, 3};
             t.Commit();
         }},
        {"42 move to a layer",
         [](UndoRecordsTest& t) {
             t.Select(1);
             t.Select(4);
             ASSERT_EQ(t.Store().BeginUndo(UNDO_LAYER_MOVE_ENTITIES), 1);
             for (int i : {1, 4}) {
                 t.List().GetAt(i)->m_layer = 1;
                 t.List().GetAt(i)->m_color = 2;
             }
             t.Commit();
         }},
        {"44 copy to a layer",
         [](UndoRecordsTest& t) {
             t.Select(3);
             ASSERT_EQ(t.Store().BeginUndo(UNDO_LAYER_COPY_ENTITIES), 1);
             const SheetSize sheet = t.Sheet();
             // The copy goes through the shared entity clipboard: it is written there with layer 1
             // and color 2, then pasted. The original stays in the list unchanged.
             t.List().CopySelectedToLayer(&sheet, 1, 2, GetEntityClipboard());
             t.List().Paste(nullptr, &t.Sel(), 0, 0, GetEntityClipboard());
             t.Commit();
         }},
        {"46 move by transform",
         [](UndoRecordsTest& t) {
             t.Select(0);
             t.Select(4);
             t.Commit(t.doc_->TransformSelection({0, 0}, {2, 1}, {2, 1}, 0.3, 0.5, 0.5, 1, 1));
         }},
        {"48 copy by transform",
         [](UndoRecordsTest& t) {
             t.Select(2);
             // No BeginUndo is needed around this call, because TransformSelection makes its own
             // record. The last argument is 0 for a copy, where the case above passes 1 for a
             // move.
             ASSERT_EQ(t.doc_->TransformSelection({0, 0}, {1, 1}, {1, 1}, 0, 1, 1, 1, 0), 1);
         }},
        {"50 array copy",
         [](UndoRecordsTest& t) {
             t.Select(0);
             const SheetSize sheet = t.Sheet();
             // The copies are prepared in the clipboard before the record opens, since that leaves
             // the list as it is. The original is then deselected, and the record covers the paste
             // alone.
             t.List().CopyArrayTo(&sheet, 3, 2, 4, 2, GetEntityClipboard());
             t.DeselectAll();
             ASSERT_EQ(t.Store().BeginUndo(UNDO_ARRAY_ENTITIES), 1);
             t.List().Paste(&sheet, &t.Sel(), 0, 0, GetEntityClipboard());
             t.Commit();
         }},
        {"51 polyline vertex",
         [](UndoRecordsTest& t) {
             static const int index = 4;
             t.Select(4);
             ASSERT_EQ(t.Store().BeginUndo(UNDO_POLY_VERTEX, &index), 1);
             static_cast<CElemPoly*>(t.List().GetAt(4))->m_pts[1] = {3, 1};
             t.Commit();
         }},
        {"54 polyline height",
         [](UndoRecordsTest& t) {
             t.Select(4);
             ASSERT_EQ(t.Store().BeginUndo(UNDO_POLY_HEIGHT), 1);
             auto* poly = static_cast<CElemPoly*>(t.List().GetAt(4));
             poly->m_elevation = 12.5;
             poly->m_hasElevation = 1;
             t.Commit();
         }},
        {"55 dimension direction",
         [](UndoRecordsTest& t) {
             // This list is passed without a count and ends with -1, so the terminator must stay
             // last when indices are added.
             static const int indices[] = {0, 3, -1};
             ASSERT_EQ(t.Store().BeginUndo(UNDO_DIM_DIRECTION, indices), 1);
             t.LineAt(0)->m_end = {0, 9};
             t.LineAt(3)->m_end = {9, 0};
             t.Commit();
         }},
        {"56 properties",
         [](UndoRecordsTest& t) {
             static const std::vector<int> indices{4};
             ASSERT_EQ(t.Store().BeginUndo(UNDO_PROPERTIES, &indices), 1);
             t.List().GetAt(4)->m_color = 11;
             t.Commit();
         }},
        {"57 group",
         [](UndoRecordsTest& t) {
             t.Select(0);
             t.Select(2);
             t.Select(3);
             ASSERT_EQ(t.Store().BeginUndo(UNDO_GROUP), 1);
             t.Commit(t.List().Group(&t.Sel()));
         }},
        {"58 ungroup",
         [](UndoRecordsTest& t) {
             t.List().SelectAt(3, &t.Sel());
             t.List().SelectGroupOf(3, 0, &t.Sel());
             ASSERT_EQ(t.Store().BeginUndo(UNDO_UNGROUP), 1);
             t.Commit(t.List().Ungroup(&t.Sel()));
         },
         [](UndoRecordsTest& t) {
             t.Select(1);
             t.Select(2);
             t.List().Group(&t.Sel());
         }},
    };
    // Every case gets a new document, since the one before leaves its changes in the list. The
    // TearDown comes first because the framework, or the previous case, has already set one up.
    for (const Case& c : cases) {
        TearDown();
        SetUp();
        ExpectRoundTrip(c.what, c.prepare, c.change);
    }
}

// Cutting entities 0 and 2 leaves 3 of 5. The undo must insert each at its old index, not append
// them, and must leave both selected.
TEST_F(UndoRecordsTest, CutComesBackAsSelectedClonesAtTheirPlaces) {
    const std::string first = Record(*List().GetAt(0)), third = Record(*List().GetAt(2));
    Select(0);
    Select(2);
    ASSERT_EQ(Store().BeginUndo(UNDO_CUT_ENTITIES), 1);
    const SheetSize sheet = Sheet();
    Commit(List().CutSelected(&sheet, &Sel(), GetEntityClipboard()));
    ASSERT_EQ(List().GetCount(), 3);
    for (int round = 0; round < 2; ++round) {
        // The clipboard's entity is fetched again in each round, as the redo between the rounds
        // cuts once more.
        CElement* original = GetEntityClipboard().GetAt(0);
        doc_->OnEditUndo();
        ASSERT_EQ(List().GetCount(), 5);
        EXPECT_EQ(Record(*List().GetAt(0)), first);
        EXPECT_EQ(Record(*List().GetAt(2)), third);
        EXPECT_NE(List().GetAt(0), original);  // a clone, not the clipboard's entity
        EXPECT_TRUE(List().GetAt(0)->IsSelected() && List().GetAt(2)->IsSelected());
        EXPECT_EQ(Sel().m_total, 2);
        // Only the first round redoes, so the second undo has a redone cut to take back and the
        // test ends with the entities restored.
        if (round == 0) {
            doc_->OnEditRedo();
            EXPECT_EQ(List().GetCount(), 3);
            EXPECT_EQ(Sel().m_total, 0);
        }
    }
}

// After each edit and its undo the drawing saves as it did before the edit,
// byte for byte (drawing order and groups included), and after the redo as
// it did after the edit. The drawing holds a group in its middle.
TEST_F(UndoRecordsTest, UndoPutsEntitiesBackWhereTheyWere) {
    using Edit = std::function<void(UndoRecordsTest&)>;
    // Marks are set directly on the entities and the selection is then rebuilt from them. Without
    // the rebuild the commands would work with a selection that does not match the marks.
    auto selectOnly = [](UndoRecordsTest& t, std::initializer_list<int> indices) {
        t.DeselectAll();
        for (int i : indices) t.List().GetAt(i)->OrFlags(EF_SELECTED);  // a group member alone too
        t.List().RebuildSelection(&t.Sel());
    };
    const struct {
        const char* what;
        Edit edit;
        bool redone = true;  // move and resize is a raster-target record: no redo in vector mode
    } cases[] = {
        {"delete", [&](UndoRecordsTest& t) {
             selectOnly(t, {1, 5});
             t.doc_->OnEditDelete();
         }},
        {"delete a group member alone", [&](UndoRecordsTest& t) {
             selectOnly(t, {4});
             t.doc_->OnEditDelete();
         }},
        {"delete a group head alone", [&](UndoRecordsTest& t) {
             selectOnly(t, {3});
             t.doc_->OnEditDelete();
         }},
        {"cut", [&](UndoRecordsTest& t) {
             selectOnly(t, {0, 2});
             t.doc_->OnEditCut();
         }},
        {"rotate command", [&](UndoRecordsTest& t) {
             selectOnly(t, {1, 5});
             t.doc_->OnRotateFlipSelection(33378);
         }},
        {"flip command", [&](UndoRecordsTest& t) {
             selectOnly(t, {2});
             t.doc_->OnRotateFlipSelection(33381);
         }},
        {"rotate a group", [&](UndoRecordsTest& t) {
             selectOnly(t, {3, 4});
             t.doc_->OnRotateFlipSelection(33379);
         }},
        {"group", [&](UndoRecordsTest& t) {
             selectOnly(t, {0, 2, 5});
             t.doc_->OnGroup(0);
         }},
        {"group with a group", [&](UndoRecordsTest& t) {
             selectOnly(t, {1, 3, 4});
             t.doc_->OnGroup(0);
         }},
        {"move by transform",
         [&](UndoRecordsTest& t) {
             selectOnly(t, {1, 3, 4});
             ASSERT_EQ(t.doc_->TransformSelection({0, 0}, {2, 1}, {2, 1}, 0.3, 0.5, 0.5, 1, 1), 1);
         }},
        {"move and resize",
         [&](UndoRecordsTest& t) {
             selectOnly(t, {0, 2});
             // The start must come before the move, so that the undo has the positions from before
             // it to return to.
             t.tools_->StartMoveResize();
             t.List().MoveSelected(1.5, 0.5);
         },
         false},
    };
    for (const auto& c : cases) {
        TearDown();
        SetUp();
        // L0 L3 P4 [L1 L2] L5 L6, the group in the middle.
        Select(1);
        Select(2);
        ASSERT_EQ(List().Group(&Sel()), 1);
        Add(MakeLine(5, 1, 9, 2));
        Add(MakeLine(6, 6, 1, 8));
        ASSERT_TRUE(List().GetAt(3)->IsGroupHead() && List().GetAt(4)->IsGroupMember()) << c.what;
        const std::string before = SavedBytes();
        c.edit(*this);
        const std::string after = SavedBytes();
        ASSERT_NE(after, before) << c.what;
        for (int round = 0; round < 2; ++round) {
            ASSERT_EQ(doc_->CanUndo(), 1) << c.what;
            doc_->OnEditUndo();
            // The comparison is made inside EXPECT_TRUE because EXPECT_EQ would print both saved
            // drawings in full on a failure.
            EXPECT_TRUE(SavedBytes() == before) << c.what << ", undo " << round;
            if (!c.redone) break;
            ASSERT_EQ(doc_->CanRedo(), 1) << c.what;
            doc_->OnEditRedo();
            EXPECT_TRUE(SavedBytes() == after) << c.what << ", redo " << round;
        }
    }
}

// What a paste added is what its undo takes away, whatever is selected by
// then: a new tool clears the selection.
TEST_F(UndoRecordsTest, PasteUndoRemovesThePasteWhateverIsSelected) {
    // After a cut the list holds 3 entities and after a copy 5, so the paste brings it to 5 or 7.
    for (const bool cut : {false, true}) {
        const char* what = cut ? "cut and paste" : "copy and paste";
        TearDown();
        SetUp();
        tools_->command = 33453;
        Select(1);
        Select(3);
        if (cut) doc_->OnEditCut();
        else doc_->OnEditCopy();
        // This state is taken after the cut. Undoing the paste must lead back to here and must not
        // bring the cut entities back as well.
        const std::string before = SavedBytes();
        const int count = List().GetCount();
        doc_->OnEditPaste();
        ASSERT_EQ(List().GetCount(), count + 2) << what;
        EXPECT_EQ(tools_->command, 33389) << what;  // move and resize took the paste
        const std::string after = SavedBytes();
        for (int round = 0; round < 2; ++round) {
            tools_->command = 33521;  // the line tool; the selection goes with the old tool
            // With the selection empty, the undo has to know from its record which entities were
            // pasted. The redo selects nothing to help it either, as the next round clears the
            // selection again.
            doc_->ClearSelection(0);
            ASSERT_EQ(doc_->CanUndo(), 1) << what;
            doc_->OnEditUndo();
            EXPECT_EQ(List().GetCount(), count) << what << ", undo " << round;
            EXPECT_TRUE(SavedBytes() == before) << what << ", undo " << round;
            ASSERT_EQ(doc_->CanRedo(), 1) << what;
            doc_->OnEditRedo();
            EXPECT_EQ(List().GetCount(), count + 2) << what << ", redo " << round;
            EXPECT_TRUE(SavedBytes() == after) << what << ", redo " << round;
        }
    }
}

// An undo that finds nothing of what it would take away does nothing and
// offers no redo; a redo likewise offers no undo.
TEST_F(UndoRecordsTest, AStepThatFindsNothingOffersNoWayBack) {
    Select(0);
    doc_->OnEditCopy();
    doc_->OnEditPaste();
    ASSERT_EQ(List().GetCount(), 6);
    // The detached entity is kept alive by this pointer to the end of the test, yet it is no
    // longer in the list. The undo must notice that it is missing and leave the five others alone.
    std::unique_ptr<CElement> pasted = List().Detach(5);  // gone without a record
    List().RebuildSelection(&Sel());
    const std::string left = SavedBytes();
    doc_->OnEditUndo();
    EXPECT_TRUE(SavedBytes() == left);
    EXPECT_EQ(doc_->CanUndo(), 0);
    EXPECT_EQ(doc_->CanRedo(), 0);

    DeselectAll();
    Select(2);
    doc_->OnEditDelete();
    ASSERT_EQ(List().GetCount(), 4);
    doc_->OnEditUndo();
    ASSERT_EQ(List().GetCount(), 5);
    // The delete took the count from 5 to 4 and its undo back to 5. Removing the restored entity
    // by hand makes it 4 again, so a redo that deleted whatever now stands at index 2 would leave
    // 3.
    List().RemoveAt(2);  // the restored entity goes without a record
    List().RebuildSelection(&Sel());
    doc_->OnEditRedo();
    EXPECT_EQ(List().GetCount(), 4);
    EXPECT_EQ(doc_->CanUndo(), 0);
    EXPECT_EQ(doc_->CanRedo(), 0);
}

// A picker sets one half of the pair; its redo sets that half again and
// leaves the other as the entity had it.
TEST_F(UndoRecordsTest, APickerChangeRedoesOnlyWhatThePickerSet) {
    struct Case {
        const char* what;
        // With which at 2 the width alone is taken from the pair, with 1 the type alone. From an
        // entity at {2, 5}, the pair {0, 3} gives {2, 3} for the width picker, and {4, 0} gives
        // {4, 5} for the type picker.
        int which, type, width;  // the picker's current pair
        int typeAfter, widthAfter;
    } const cases[] = {
        {"width picker", 2, 0, 3, 2, 3},
        {"type picker", 1, 4, 0, 4, 5},
    };
    for (const Case& c : cases) {
        DeselectAll();
        // The style is written afresh for each case because the last redo of the previous one
        // leaves the picked style on the line.
        LineAt(1)->m_style = {2, 5, 0.0};  // dashed, width index 5
        Select(1);
        doc_->SetSelectionLineStyle(c.type, c.width, c.which);
        for (int round = 0; round < 2; ++round) {
            EXPECT_EQ(LineAt(1)->m_style.type, c.typeAfter) << c.what;
            EXPECT_EQ(LineAt(1)->m_style.width, c.widthAfter) << c.what;
            ASSERT_EQ(doc_->CanUndo(), 1) << c.what;
            doc_->OnEditUndo();
            EXPECT_EQ(LineAt(1)->m_style.type, 2) << c.what;
            EXPECT_EQ(LineAt(1)->m_style.width, 5) << c.what;
            ASSERT_EQ(doc_->CanRedo(), 1) << c.what;
            doc_->OnEditRedo();
        }
        // The checks at the top of the loop cover the edit and the first redo; these cover the
        // redo of the last round.
        EXPECT_EQ(LineAt(1)->m_style.type, c.typeAfter) << c.what;
        EXPECT_EQ(LineAt(1)->m_style.width, c.widthAfter) << c.what;
    }
}

// A restyle's undo and redo act on the entities it restyled, whatever is
// selected by then; with those entities gone, neither step is offered.
TEST_F(UndoRecordsTest, ALineStyleStepActsOnTheRestyledEntitiesWhateverIsSelected) {
    DeselectAll();
    LineAt(1)->m_style = {2, 5, 0.0};
    const int otherWidth = LineAt(2)->m_style.width;
    Select(1);
    doc_->SetSelectionLineStyle(0, 3, 2);
    ASSERT_EQ(LineAt(1)->m_style.width, 3);
    DeselectAll();  // a new tool clears the selection
    doc_->OnEditUndo();
    EXPECT_EQ(LineAt(1)->m_style.width, 5);
    ASSERT_EQ(doc_->CanRedo(), 1);
    Select(2);
    doc_->OnEditRedo();
    EXPECT_EQ(LineAt(1)->m_style.width, 3);
    EXPECT_EQ(LineAt(2)->m_style.width, otherWidth);
    ASSERT_EQ(doc_->CanUndo(), 1);

    // The record's only entity is gone now, so the undo has nothing to restyle and must withdraw
    // both steps.
    List().RemoveAt(1);  // the restyled line goes without a record
    List().RebuildSelection(&Sel());
    doc_->OnEditUndo();
    EXPECT_EQ(doc_->CanUndo(), 0);
    EXPECT_EQ(doc_->CanRedo(), 0);
}

// A selected guideline takes an entry among the old pairs without having a
// style; the line after it still gets its own pair back.
TEST_F(UndoRecordsTest, AGuidelineInARestyledSelectionCostsNoLineItsOldStyle) {
    Add(MakeGuide(0, 0, 9, 9));
    Add(MakeLine(1, 1, 5, 5));
    LineAt(6)->m_style = {2, 5, 0.0};
    for (int i : {5, 6}) List().GetAt(i)->OrFlags(EF_SELECTED);
    List().RebuildSelection(&Sel());
    // Two entities are selected but one counts as able to take a line style, so this count and the
    // number of old pairs differ here. The guideline comes first in the list, which would shift
    // the line's pair if it were passed over on one side only.
    ASSERT_EQ(doc_->LineCapableCount(), 1);
    doc_->SetSelectionLineStyle(4, 9, 0);
    ASSERT_EQ(LineAt(6)->m_style.type, 4);
    doc_->OnEditUndo();
    EXPECT_EQ(LineAt(6)->m_style.type, 2);
    EXPECT_EQ(LineAt(6)->m_style.width, 5);
}

// Three lines stand in the list where the record needs four. The undo must leave them all alone,
// not remove the ones it finds, and must offer no redo.
TEST_F(UndoRecordsTest, ARectangleUndoNeedsItsFourEntities) {
    List().RemoveAll();
    for (int i = 0; i < 3; ++i) Add(MakeLine(i, 0, i, 1));
    ASSERT_EQ(Store().BeginUndo(UNDO_KIND_26), 1);
    Commit();
    doc_->OnEditUndo();
    EXPECT_EQ(List().GetCount(), 3);
    EXPECT_EQ(Store().CanRedo(), 0);
    EXPECT_EQ(Store().CanUndo(), 0);
}

TEST_F(UndoRecordsTest, DimensionCodesCountTheirEntities) {
    int counts[5];
    DimensionEntityCount(112, counts);
    EXPECT_EQ(std::vector<int>(counts, counts + 5), (std::vector<int>{5, 2, 3, 3, 3}));
    struct Case {
        // The same shape has different counts with and without a label: code 12 gives 4 and code
        // 112 gives 3. Codes that stand for no dimension, negative ones included, give 0.
        int code, n;
    } const cases[] = {{0, 8}, {1, 4}, {4, 5}, {12, 4}, {112, 3}, {203, 3}, {7, 0}, {-1, 0}, {900, 0}};
    for (const Case& c : cases) EXPECT_EQ(DimensionEntityCount(c.code), c.n) << c.code;

    tools_->command = 33592;  // a dimension tool
    const int code = 12;
    ASSERT_EQ(Store().BeginUndo(UNDO_ADD_DIMENSION, &code), 1);
    // The record was opened with code 12, which counts 4 entities. The label makes it 112, which
    // counts 3 and matches the three lines added next, so the undo goes from 8 back to 5.
    Store().AddCount(1);  // one label: 112
    for (int i = 0; i < 3; ++i) Add(MakeLine(i, 5, i + 1, 5));
    Commit();
    const auto after = Records(List());
    doc_->OnEditUndo();
    EXPECT_EQ(List().GetCount(), 5);
    // The tool's label number follows the record: one step back to -1 with the undo, and forward
    // to 0 with the redo.
    EXPECT_EQ(tools_->label, -1);
    doc_->OnEditRedo();
    EXPECT_EQ(Records(List()), after);
    EXPECT_EQ(tools_->label, 0);
}

// The record takes over the deleted layer object itself, so its name, color and pixels come back
// without being copied. The pointer to B and the number of live layers are used to prove that.
TEST_F(UndoRecordsTest, LayerDeletionMovesTheLayerRecordOutAndBack) {
    ASSERT_EQ(doc_->AddLayer("C", 4, 0), 1);
    CRasterLayer* b = doc_->GetLayer(1);
    std::strcpy(b->m_szName, "Bee");
    b->m_nColor = 6;
    ASSERT_EQ(FillRectangleTPicture(b->m_hCurrent, 3, 4, 9, 8, 1), 1);
    // One line lies on the layer to be deleted and one on the layer after it. C moves from index 2
    // to 1 when B goes, so the undo has to deal with the entities of both layers.
    Add(MakeLine(1, 1, 2, 2, 1, 6));
    Add(MakeLine(2, 2, 3, 3, 2, 4));
    doc_->SetActiveLayer(1, 0);
    const auto before = Records(List());
    // The count must be the same after the undo. A higher number would mean a second layer was
    // made in place of the one held by the record.
    const int live = g_nRasterLayerCount;

    doc_->DeleteLayer(1, 0);
    ASSERT_EQ(doc_->GetLayerCount(), 2);
    const auto after = Records(List());
    EXPECT_EQ(doc_->GetCurLayer(), 1);

    doc_->OnEditUndo();
    ASSERT_EQ(doc_->GetLayerCount(), 3);
    EXPECT_EQ(doc_->GetLayer(1), b);  // the same record, moved back
    EXPECT_STREQ(b->m_szName, "Bee");
    EXPECT_EQ(b->m_nColor, 6);
    EXPECT_EQ(TPicturePixelIsBlack(b->m_hCurrent, 5, 5), 1);
    EXPECT_EQ(Records(List()), before);
    EXPECT_EQ(doc_->GetCurLayer(), 1);
    EXPECT_EQ(g_nRasterLayerCount, live);

    doc_->OnEditRedo();
    EXPECT_EQ(doc_->GetLayerCount(), 2);
    EXPECT_EQ(Records(List()), after);
    EXPECT_EQ(doc_->GetCurLayer(), 0);  // one below the deleted active layer
    EXPECT_STREQ(doc_->GetLayer(1)->m_szName, "C");

    // The table no longer matches: refused.
    ASSERT_EQ(doc_->AddLayer("D", 0, 0), 1);
    EXPECT_EQ(Store().Undo(), 0);
    EXPECT_EQ(doc_->GetLayerCount(), 3);

    // A new change ends the record: its layer is released then, once.
    const int liveBefore = g_nRasterLayerCount;
    // Opening any new record drops the previous one, and the layer it held goes with it. The
    // layers in the document's table are not touched, so the count falls by exactly one.
    ASSERT_EQ(Store().BeginUndo(UNDO_ADD_ENTITY), 1);
    EXPECT_EQ(g_nRasterLayerCount, liveBefore - 1);
    Commit(0);
    EXPECT_EQ(g_engine.closes, 0);
    doc_.reset();
    // The engine is closed when the last raster layer goes, which happens here as the document
    // releases its table.
    EXPECT_EQ(g_engine.closes, 1);
    EXPECT_EQ(g_nRasterLayerCount, 0);
}

// A deleted layer belongs to the undo record and no longer to the table. It has to outlive the
// closing of the document and be released once, when the document object is destroyed.
TEST_F(UndoRecordsTest, ADeletedLayerHeldByTheRecordIsReleasedWithTheDocument) {
    doc_->DeleteLayer(1, 0);
    EXPECT_EQ(g_nRasterLayerCount, 2);  // the table's and the record's
    doc_->OnCloseDocument();
    EXPECT_EQ(g_engine.closes, 0);  // the record's layer is still live
    doc_.reset();
    EXPECT_EQ(g_engine.closes, 1);
    EXPECT_EQ(g_nRasterLayerCount, 0);
}

TEST_F(UndoRecordsTest, PolylineExplosionRedoneGivesStyledLines) {
    List().RemoveAll();
    auto poly = MakePoly({{0, 0}, {4, 0}, {4, 3}}, 0, 1, 5);
    poly->m_style = {3, 4, 0.7};
    Add(std::move(poly));
    Select(0);
    // The record must be opened while the polyline still exists, since the pointer passed is to
    // the very entity that the split replaces with lines.
    ASSERT_EQ(Store().BeginUndo(UNDO_POLY_EXPLODE, static_cast<const CElement*>(List().GetAt(0))), 1);
    List().SplitPolylines(2);
    List().RebuildSelection(&Sel());
    Commit();
    ASSERT_EQ(List().GetCount(), 3);

    doc_->OnEditUndo();
    ASSERT_EQ(List().GetCount(), 1);
    EXPECT_EQ(List().GetAt(0)->GetType(), ELEM_POLY);
    EXPECT_EQ(List().GetAt(0)->IsSelected(), 1);
    EXPECT_EQ(Sel().m_polys, 1);

    doc_->OnEditRedo();
    ASSERT_EQ(List().GetCount(), 3);  // closed: one line per vertex
    // The third line runs from the last vertex back to the first, so three vertices give three
    // lines.
    const CDPoint ends[3][2] = {{{0, 0}, {4, 0}}, {{4, 0}, {4, 3}}, {{4, 3}, {0, 0}}};
    for (int i = 0; i < 3; ++i) {
        const auto* line = static_cast<const CElemLine*>(List().GetAt(i));
        ASSERT_EQ(line->GetType(), ELEM_LINE);
        EXPECT_EQ(line->m_layer, 1);
        EXPECT_EQ(line->m_color, 5);
        EXPECT_EQ(line->m_style.type, 3);
        EXPECT_EQ(line->m_style.width, 4);
        // Exact comparison of the floating-point value works because the number is carried over
        // from the polyline and not calculated again.
        EXPECT_EQ(line->m_style.measured, 0.7);
        EXPECT_EQ(line->m_start.x, ends[i][0].x);
        EXPECT_EQ(line->m_end.y, ends[i][1].y);
    }
}

TEST_F(UndoRecordsTest, TransformUndoRestoresMovedAndRemovesOnlyCopies) {
    const auto before = Records(List());
    Select(1);
    Select(2);
    ASSERT_EQ(doc_->TransformSelection({0, 0}, {3, 0}, {3, 0}, 0, 1, 1, 1, 1), 1);
    EXPECT_EQ(LineAt(1)->m_start.x, 4.0);
    doc_->OnEditUndo();
    EXPECT_EQ(Records(List()), before);

    DeselectAll();
    Select(0);
    ASSERT_EQ(doc_->TransformSelection({0, 0}, {0, 2}, {0, 2}, 0, 1, 1, 1, 0), 1);
    // The copy is appended to the five entities and the original keeps its place. Its start lies
    // at y = 0 + 2, as checked below.
    ASSERT_EQ(List().GetCount(), 6);
    EXPECT_EQ(List().GetAt(0)->IsSelected(), 0);  // the original stays, deselected
    EXPECT_EQ(Last()->IsSelected(), 1);
    EXPECT_EQ(static_cast<CElemLine*>(Last())->m_start.y, 2.0);
    doc_->OnEditUndo();
    EXPECT_EQ(Records(List()), before);
    // The undo removes the selected copy, and the original was deselected by the transform, so
    // nothing is left selected.
    EXPECT_EQ(Sel().m_total, 0);
}

TEST_F(UndoRecordsTest, JoinUndoResetsTheToolAndReleasesTheCursor) {
    Select(0);
    Select(1);
    // The tool is put in the middle of its work so that the reset to step 0 by the undo can be
    // seen. Otherwise it would go on with entities from before the undo.
    tools_->step = 2;
    ASSERT_EQ(Store().BeginUndo(UNDO_JOIN), 1);
    std::vector<std::unique_ptr<CElement>> gone;
    List().RemoveSelected(&Sel(), &gone);
    Add(MakeLine(0, 0, 3, 2));
    Commit();
    doc_->OnEditUndo();
    EXPECT_EQ(tools_->step, 0);
    EXPECT_EQ(host_.clipReleases, 1);
    EXPECT_EQ(Sel().m_total, 0);
    EXPECT_EQ(List().GetCount(), 5);
}

}  // namespace
}  // namespace tw::document::testing
