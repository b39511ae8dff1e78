// A long seeded sequence of mixed changes: after each one Undo gives back
// the drawing and layer table as they were and Redo as they were after it.
// Entities compare as multisets of their records (restored entities land at
// the end of the list, with new serial numbers); the selection is not
// compared, since some changes deselect the originals before their record
// opens.
#include <cstdio>
#include <random>

#include "document/doc_fixture.h"

namespace tw::document::testing {
namespace {

struct LayerShot {
    std::string name;
    int colour;
    int visible;
    std::uint64_t pixels;
    bool operator==(const LayerShot&) const = default;
};

struct Shot {
    std::multiset<std::string> entities;
    std::vector<LayerShot> layers;
    bool operator==(const Shot&) const = default;
};

// The black runs of every row.
std::uint64_t PixelHash(const CRasterLayer& layer) {
    double w = 0, h = 0;
    layer.GetPixelSize(&w, &h);
    const int columns = static_cast<int>(w);
    std::vector<std::int32_t> runs(static_cast<std::size_t>(columns) + 8);
    std::uint64_t hash = 1469598103934665603ull;
    for (int y = 0; y < static_cast<int>(h); ++y) {
        const int n = GetSlineTPicture(layer.m_hCurrent, y, runs.data(), 0, columns - 1, nullptr);
        for (int k = 0; k < 2 * n; ++k) hash = (hash ^ static_cast<std::uint64_t>(runs[static_cast<std::size_t>(k)] + 1)) * 1099511628211ull;
        hash = (hash ^ 0xFFu) * 1099511628211ull;
    }
    return hash;
}

class UndoSequenceTest : public DocTest {
protected:
    Shot Take() {
        Shot s{Records(List()), {}};
        for (int i = 0; i < doc_->GetLayerCount(); ++i) {
            const CRasterLayer& l = *doc_->GetLayer(i);
            s.layers.push_back({l.m_szName, l.m_nColor, l.m_nVisible, PixelHash(l)});
        }
        return s;
    }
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

    // The changes. Each answers whether it committed a record.
    bool Added(int kind, int n) {
        if (!Store().BeginUndo(kind, n)) return false;
        for (int i = 0; i < n; ++i) Add(RandomEntity());
        Store().EndUndo(1);
        return true;
    }
    bool Cut() {
        if (Sel().m_total == 0) return false;
        const SheetSize sheet = doc_->GetSheetSize();
        if (!Store().BeginUndo(UNDO_CUT_ENTITIES)) return false;
        Store().EndUndo(List().CutSelected(&sheet, &Sel(), GetEntityClipboard()));
        return true;
    }
    bool Copy() {
        if (Sel().m_total == 0) return false;
        const SheetSize sheet = doc_->GetSheetSize();
        List().CopySelected(&sheet, GetEntityClipboard());
        return false;  // no change
    }
    bool Paste() {
        if (GetEntityClipboard().GetCount() == 0) return false;
        doc_->ClearSelection(0);
        const SheetSize sheet = doc_->GetSheetSize();
        if (!Store().BeginUndo(UNDO_PASTE_ENTITIES)) return false;
        CRasterLayer* active = doc_->GetActiveLayer();
        Store().EndUndo(List().PasteToLayer(&sheet, &Sel(), 1, doc_->m_dScreenFactor, doc_->GetCurLayer(),
                                            active->m_nColor, GetEntityClipboard()));
        tools_->StartMoveResize();
        tools_->command = 33453;
        return true;
    }
    bool Delete() {
        if (Sel().m_total == 0) return false;
        if (!Store().BeginUndo(UNDO_DELETE_ENTITIES)) return false;
        std::vector<std::unique_ptr<CElement>> gone;
        Store().EndUndo(List().RemoveSelected(&Sel(), &gone));
        return true;
    }
    bool Group() {
        const CElemSelection& s = Sel();
        const bool oneGroup = s.m_groupHeads + s.m_groupMembers >= s.m_total && s.m_groupHeads < 2;
        if (s.m_guidelines > 0 || s.m_total < 2 || oneGroup) return false;
        if (!Store().BeginUndo(UNDO_GROUP)) return false;
        Store().EndUndo(List().Group(&Sel()));
        return true;
    }
    bool Ungroup() {
        const CElemSelection& s = Sel();
        if (s.m_guidelines > 0 || s.m_groupHeads < 1 || s.m_groupHeads + s.m_groupMembers != s.m_total) return false;
        if (!Store().BeginUndo(UNDO_UNGROUP)) return false;
        Store().EndUndo(List().Ungroup(&Sel()));
        return true;
    }
    bool Style() {
        const int n = Sel().m_total;
        if (n == 0) return false;
        LineStyleBlock block{Pick(5), Pick(16), std::vector<int>(n), std::vector<int>(n)};
        const int got = List().GetSelectedLineStyles(n, block.types.data(), block.widths.data());
        block.types.resize(got);
        block.widths.resize(got);
        List().SetSelectedLineStyle(block.newType, block.newWidth, 0);
        Store().EndUndo(Store().BeginUndo(UNDO_LINE_STYLE, &block));
        return true;
    }
    bool Transform(int move) {
        if (Sel().m_total == 0) return false;
        const double scales[] = {1.0, 0.5, 2.0};
        const double k = scales[Pick(3)];
        const CDPoint base(Coord(), Coord()), target(Coord(), Coord()), third(Coord(), Coord());
        return doc_->TransformSelection(base, target, third, Pick(4) * 0.7, k, k, 1, move) != 0;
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

TEST_F(UndoSequenceTest, EveryChangeUndoesAndRedoesExactly) {
    Open();
    NewLayer();
    NewLayer();
    const int kChanges = 10000;
    int checked = 0, undone[12] = {};
    for (int step = 0; step < kChanges; ++step) {
        if (doc_->GetLayerCount() < 3 && Pick(4) == 0) NewLayer();
        RandomSelection();
        if (Pick(8) == 0) Copy();
        const Shot before = Take();
        const int op = List().GetCount() > 40 ? (Pick(2) ? 4 : 5) : Pick(12);
        bool changed = false;
        switch (op) {
        case 0: changed = Added(UNDO_ADD_ENTITY, 1); break;
        case 1: changed = Added(UNDO_KIND_26, 4); break;
        case 2: changed = Added(UNDO_OFFSET, 1 + Pick(4)); break;
        case 3: changed = Paste(); break;
        case 4: changed = Cut(); break;
        case 5: changed = Delete(); break;
        case 6: changed = Group(); break;
        case 7: changed = Ungroup(); break;
        case 8: changed = Style(); break;
        case 9: changed = Transform(1); break;
        case 10: changed = Transform(0); break;
        case 11: changed = Pick(4) == 0 && DeleteLayer(); break;
        }
        if (!changed) continue;
        const Shot after = Take();
        ASSERT_EQ(doc_->CanUndo(), 1) << "step " << step << " op " << op;
        doc_->OnEditUndo();
        ASSERT_TRUE(Take() == before) << "undo, step " << step << " op " << op;
        ASSERT_EQ(doc_->CanRedo(), 1) << "step " << step << " op " << op;
        doc_->OnEditRedo();
        ASSERT_TRUE(Take() == after) << "redo, step " << step << " op " << op;
        ++checked;
        ++undone[op];
    }
    for (int op = 0; op < 12; ++op) EXPECT_GT(undone[op], 0) << "op " << op << " never ran";
    EXPECT_GT(checked, kChanges / 2);
    EXPECT_EQ(g_engine.closes, 0);
    doc_->OnCloseDocument();
    doc_.reset();
    EXPECT_EQ(g_engine.closes, 1);
    EXPECT_EQ(g_nRasterLayerCount, 0);
}

}  // namespace
}  // namespace tw::document::testing
