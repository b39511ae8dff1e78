// A seeded sequence of mixed edits through the document's commands: after
// each one Undo gives back the file the drawing saved as before it, byte for
// byte, and Redo the file it saved as after it. A few hundred steps by
// default; TW_UNDO_STEPS asks for more (TW_UNDO_STEPS=10000 for a long run).
#include <cstdio>
#include <cstdlib>
#include <random>

#include "document/doc_commands.h"
#include "document/doc_fixture.h"

namespace tw::document::testing {
namespace {

class UndoSequenceTest : public DocTest {
protected:
    int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
    double Coord() { return std::uniform_real_distribution<double>(0, 18)(rng_); }

    std::unique_ptr<CElement> RandomEntity() {
        const int layer = Pick(doc_->GetLayerCount());
        const int colour = doc_->GetLayer(layer)->m_nColor;
        switch (Pick(6)) {
        case 0: return MakeGuide(Coord(), Coord(), Coord(), Coord());
        case 1: return MakePoly({{Coord(), Coord()}, {Coord(), Coord()}, {Coord(), Coord()}}, Pick(2), layer, colour);
        default: {
            auto line = MakeLine(Coord(), Coord(), Coord(), Coord(), layer, colour);
            line->m_style = {Pick(5), Pick(16), 0.0};
            return line;
        }
        }
    }

    void NewLayer() {
        char name[16];
        std::snprintf(name, sizeof name, "L%d", ++layersMade_);
        if (!doc_->AddLayer(name, 2 * Pick(8), 0)) return;
        CRasterLayer* l = doc_->GetLayer(doc_->GetLayerCount() - 1);
        const int x = Pick(30), y = Pick(14);
        FillRectangleTPicture(l->m_hCurrent, x, y, x + 1 + Pick(8), y + 1 + Pick(5), 1);
    }

    // Whole groups, about a third of the entities.
    void RandomSelection() {
        DeselectAll();
        for (int i = 0; i < List().GetCount(); ++i) {
            if (Pick(3) != 0) continue;
            List().SelectAt(i, &Sel());
            if (List().GetAt(i)->IsInGroup()) i = List().SelectGroupOf(i, 0, &Sel());
        }
    }

    // The edits, as the program makes them. Each answers whether it
    // committed a record.
    bool Added(int kind, int n) {
        if (!Store().BeginUndo(kind, n)) return false;
        for (int i = 0; i < n; ++i) Add(RandomEntity());
        Store().EndUndo(1);
        return true;
    }
    bool Cut() {
        if (Sel().m_total == 0) return false;
        doc_->OnEditCut();
        return true;
    }
    bool Copy() {
        if (Sel().m_total == 0) return false;
        doc_->OnEditCopy();
        return false;  // no change
    }
    // Move and resize takes the paste; now and then the user then picks
    // another tool, which drops the selection.
    bool Paste() {
        if (g_nPasteKind != 2 || GetEntityClipboard().GetCount() == 0) return false;
        doc_->OnEditPaste();
        if (Pick(2)) {
            tools_->command = Pick(2) ? 33521 : 33453;
            doc_->ClearSelection(0);
        }
        return true;
    }
    bool Delete() {
        if (Sel().m_total == 0) return false;
        doc_->OnEditDelete();
        return true;
    }
    // Ungroup takes one whole group.
    bool Group(int ungroup) {
        const CElemSelection& s = Sel();
        if (ungroup) {
            std::vector<int> heads;
            for (int i = 0; i < List().GetCount(); ++i)
                if (List().GetAt(i)->IsGroupHead()) heads.push_back(i);
            if (heads.empty()) return false;
            DeselectAll();
            const int head = heads[static_cast<std::size_t>(Pick(static_cast<int>(heads.size())))];
            List().SelectAt(head, &Sel());
            List().SelectGroupOf(head, 0, &Sel());
            if (s.m_guidelines > 0 || s.m_groupHeads < 1 || s.m_groupHeads + s.m_groupMembers != s.m_total) return false;
        } else {
            const bool oneGroup = s.m_groupHeads + s.m_groupMembers >= s.m_total && s.m_groupHeads < 2;
            if (s.m_guidelines > 0 || s.m_total < 2 || oneGroup) return false;
        }
        doc_->OnGroup(ungroup);
        return true;
    }
    // The line-type dialog sets both, each picker its own.
    bool Style() {
        if (Sel().m_total == 0) return false;
        doc_->SetSelectionLineStyle(Pick(5), Pick(16), Pick(3));
        return true;
    }
    bool Transform(int move) {
        if (Sel().m_total == 0) return false;
        const double scales[] = {1.0, 0.5, 2.0};
        const double k = scales[Pick(3)];
        const CDPoint base(Coord(), Coord()), target(Coord(), Coord()), third(Coord(), Coord());
        return doc_->TransformSelection(base, target, third, Pick(4) * 0.7, k, k, 1, move) != 0;
    }
    // Move and resize: its record opens as the tool starts, the moves follow.
    bool Move() {
        if (Sel().m_total == 0) return false;
        tools_->command = 33453;
        tools_->StartMoveResize();
        List().MoveSelected(Coord() - 9, Coord() - 9);
        if (Pick(2)) List().ScaleSelected({Coord(), Coord()}, 0.5 + Pick(3) * 0.5);
        return true;
    }
    // Rotations (33378, 33379) and flips (33380-33383).
    bool RotateFlip() {
        if (Sel().m_total == 0) return false;
        doc_->OnRotateFlipSelection(33378 + Pick(6));
        return true;
    }
    bool DeleteLayer() {
        if (doc_->GetLayerCount() < 2) return false;
        const int count = doc_->GetLayerCount();
        doc_->DeleteLayer(Pick(count), 0);
        return doc_->GetLayerCount() == count - 1;
    }

    std::mt19937 rng_{20240607};
    int layersMade_ = 0;
};

TEST_F(UndoSequenceTest, EveryEditUndoesAndRedoesToTheSavedBytes) {
    const char* steps = std::getenv("TW_UNDO_STEPS");
    const int kSteps = steps && std::atoi(steps) > 0 ? std::atoi(steps) : 300;
    enum { kAdd, kRectangle, kOffset, kPaste, kCut, kDelete, kGroup, kUngroup, kStyle, kMoveTransform,
           kCopyTransform, kMove, kRotateFlip, kDeleteLayer, kKinds };
    Open();
    NewLayer();
    NewLayer();
    GetEntityClipboard().RemoveAll();
    g_nPasteKind = 0;
    int checked = 0, undone[kKinds] = {};
    std::string pasteBefore, pasteAfter;  // a move right after a paste joins its record
    for (int step = 0; step < kSteps; ++step) {
        const bool afterPaste = Store().GetRecord() && Store().GetRecord()->GetKind() == UNDO_PASTE_ENTITIES;
        const int op = List().GetCount() > 40 ? (Pick(2) ? kCut : kDelete) : Pick(kKinds);
        // A move right after a paste moves the pasted entities, still
        // selected, and joins the paste's record.
        const bool joins = op == kMove && afterPaste && Sel().m_total > 0;
        if (!joins) {
            if (doc_->GetLayerCount() < 3 && Pick(4) == 0) NewLayer();
            RandomSelection();
            if (Pick(8) == 0) Copy();
            // Without a record left over, a refused edit cannot pass for one.
            Store().Clear();
        }
        const std::string before = SavedBytes();
        bool changed = false;
        switch (op) {
        case kAdd: changed = Added(UNDO_ADD_ENTITY, 1); break;
        case kRectangle: changed = Added(UNDO_KIND_26, 4); break;
        case kOffset: changed = Added(UNDO_OFFSET, 1 + Pick(4)); break;
        case kPaste: changed = Paste(); break;
        case kCut: changed = Cut(); break;
        case kDelete: changed = Delete(); break;
        case kGroup: changed = Group(0); break;
        case kUngroup: changed = Group(1); break;
        case kStyle: changed = Style(); break;
        case kMoveTransform: changed = Transform(1); break;
        case kCopyTransform: changed = Transform(0); break;
        case kMove: changed = Move(); break;
        case kRotateFlip: changed = RotateFlip(); break;
        case kDeleteLayer: changed = Pick(4) == 0 && DeleteLayer(); break;
        }
        if (!changed || !doc_->CanUndo()) continue;
        const std::string after = SavedBytes();
        // The paste's undo takes the moved paste away; its redo pastes anew
        // for the move and resize that it starts.
        const std::string& undoneTo = joins ? pasteBefore : before;
        const std::string& redoneTo = joins ? pasteAfter : after;
        // Move and resize alone has a raster-target record, which vector
        // mode does not redo.
        const bool redone = op != kMove || joins;
        for (int round = 0; round < 2; ++round) {
            ASSERT_EQ(doc_->CanUndo(), 1) << "step " << step << " op " << op;
            doc_->OnEditUndo();
            ASSERT_TRUE(SavedBytes() == undoneTo) << "undo, step " << step << " op " << op << " round " << round;
            if (!redone) {
                EXPECT_EQ(doc_->CanRedo(), 0) << "step " << step;
                break;
            }
            ASSERT_EQ(doc_->CanRedo(), 1) << "step " << step << " op " << op;
            doc_->OnEditRedo();
            ASSERT_TRUE(SavedBytes() == redoneTo) << "redo, step " << step << " op " << op << " round " << round;
        }
        if (op == kPaste) {
            pasteBefore = before;
            pasteAfter = after;
        }
        ++checked;
        ++undone[op];
    }
    for (int op = 0; op < kKinds; ++op) EXPECT_GT(undone[op], 0) << "op " << op << " never ran";
    EXPECT_GT(checked, kSteps / 3);
    EXPECT_EQ(g_engine.closes, 0);
    doc_->OnCloseDocument();
    doc_.reset();
    EXPECT_EQ(g_engine.closes, 1);
    EXPECT_EQ(g_nRasterLayerCount, 0);
}

}  // namespace
}  // namespace tw::document::testing
