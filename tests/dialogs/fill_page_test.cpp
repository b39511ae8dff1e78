// The object panel's hatching page (1049): the pattern and its values as
// shown, the values kept per pattern, the ranges of ticked fields, and
// what OK writes (only ticked fields, never past a loop's block).
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>

#include "dialogs/prop_fill_page.h"
#include "entities/elem_fill.h"
#include "entities/services.h"
#include "object_panel_fixture.h"

namespace tw::dialogs {
namespace {

using testing::PanelTest;

// Every loop gets the same closed triangle, the same kind and its own copy of params. AddLoop
// takes the loop by move, so it must not be used afterwards.
std::unique_ptr<CElemFill> MakeFill(int kind, std::vector<double> params, int loops = 1) {
    auto fill = std::make_unique<CElemFill>();
    for (int i = 0; i < loops; ++i) {
        auto loop = std::make_unique<CElemFillLoop>();
        loop->m_pts = {{10, 10}, {50, 10}, {50, 40}, {10, 10}};
        loop->m_kind = kind;
        loop->m_params = params;
        fill->AddLoop(std::move(loop));
    }
    return fill;
}

class FillPageTest : public PanelTest {
protected:
    // The index must belong to a hatching: for another entity type the cast gives null, which is
    // then dereferenced. The reference reaches the listed entity itself, so it shows what OK
    // wrote.
    CElemFill& Fill(int i) { return *dynamic_cast<CElemFill*>(List().GetAt(i)); }
    // The visible fields: caption and text.
    static std::vector<std::pair<QString, QString>> Fields(QWidget& p) {
        // The two arrays run in parallel: ticks[i] is the box that captions edits[i], so both must
        // keep the same order.
        static const int edits[5] = {4097, 4099, 4101, 4103, 4105};
        static const int ticks[5] = {4106, 4107, 4034, 4108, 4109};
        std::vector<std::pair<QString, QString>> out;
        // isVisibleTo asks whether a field would show once the page does, so it works even while
        // the page itself is not on screen.
        for (int i = 0; i < 5; ++i)
            if (Edit(p, edits[i])->isVisibleTo(&p)) out.push_back({Tick(p, ticks[i])->text(), Edit(p, edits[i])->text()});
        return out;
    }
    static bool AnyTicked(QWidget& p) {
        for (QCheckBox* b : p.findChildren<QCheckBox*>())
            if (b->isChecked()) return true;
        return false;
    }
};
using FieldList = std::vector<std::pair<QString, QString>>;

TEST_F(FillPageTest, OneHatchingShowsItsValuesAndOkWithoutEditsChangesNothing) {
    const int f = Add(MakeFill(1, {45, 2}));
    const int result = RunPanel({f}, [&](CDlgPropMain& sheet) {
        QWidget& p = *sheet.Page(1049);
        EXPECT_EQ(Combo(p, 4004)->currentText(), QStringLiteral("シングル"));
        EXPECT_EQ(Fields(p), (FieldList{{"角度(&A)", "45"}, {"間隔(&N)", "2"}}));
        // Filling the fields on opening must not tick a box, because OK writes what is ticked.
        EXPECT_FALSE(AnyTicked(p));
        Shot(sheet, "i74_page_1049_single.png");
        return tw::testing::ScopedModalRunner::PressOk(sheet);
    });
    EXPECT_EQ(result, 1);
    EXPECT_EQ(Fill(f).m_loops[0]->m_params, (std::vector<double>{45, 2}));
    EXPECT_EQ(UndoKind(), 0);
}

TEST_F(FillPageTest, AnEditedIntervalGoesIntoEveryHatchingAndLoop) {
    // The angles differ while only the interval is typed, so a wrongly copied angle would show.
    // The second loop catches a write that stops after the first.
    const int a = Add(MakeFill(1, {45, 2}, 2));
    const int b = Add(MakeFill(1, {30, 7}));
    RunPanel({a, b}, [&](CDlgPropMain& sheet) {
        Type(*sheet.Page(1049), 4099, "3");
        return tw::testing::ScopedModalRunner::PressOk(sheet);
    });
    EXPECT_EQ(Fill(a).m_loops[0]->m_params, (std::vector<double>{45, 3}));
    EXPECT_EQ(Fill(a).m_loops[1]->m_params, (std::vector<double>{45, 3}));
    EXPECT_EQ(Fill(b).m_loops[0]->m_params, (std::vector<double>{30, 3}));
    EXPECT_EQ(UndoKind(), 56);
}

TEST_F(FillPageTest, MixedPatternsShowTheStyleAndKeepTypedValuesPerPattern) {
    const int a = Add(MakeFill(1, {45, 2}));
    const int b = Add(MakeFill(3, {45, 10, 3}));
    RunPanel({a, b}, [&](CDlgPropMain& sheet) {
        QWidget& p = *sheet.Page(1049);
        EXPECT_FALSE(Tick(p, 4032)->isChecked());
        // The interval shown is the 10 of b, not the 2 of a, although the fields are those of
        // pattern 1.
        EXPECT_EQ(Fields(p), (FieldList{{"角度(&A)", "45"}, {"間隔(&N)", "10"}}));
        Choose(Combo(p, 4004), 2);
        EXPECT_TRUE(Tick(p, 4032)->isChecked());
        EXPECT_EQ(Fields(p).size(), 4u);
        // Choosing a pattern ticks its four fields along with the pattern box; the fifth, which
        // this pattern does not use, stays clear.
        for (int id : {4106, 4107, 4034, 4108}) EXPECT_TRUE(Tick(p, id)->isChecked()) << id;
        EXPECT_FALSE(Tick(p, 4109)->isChecked());
        Type(p, 4103, "7");
        // Going to pattern 1 and back must bring the typed 7 again; entry 3 of Fields is edit
        // 4103.
        Choose(Combo(p, 4004), 1);
        Choose(Combo(p, 4004), 2);
        EXPECT_EQ(Fields(p)[3].second, "7");
        Shot(sheet, "i74_page_1049_cross.png");
        return 2;
    });
}

TEST_F(FillPageTest, AnEditedAngleBringsMixedPatternsToTheShownOne) {
    // The pattern box stays clear; the shown pattern is written all the same.
    const int a = Add(MakeFill(1, {45, 2}));
    // Both loops start with kind 3 and three values and must end with kind 1 and two, so no value
    // of the old pattern may remain.
    const int b = Add(MakeFill(3, {45, 10, 3}, 2));
    RunPanel({a, b}, [&](CDlgPropMain& sheet) {
        QWidget& p = *sheet.Page(1049);
        Type(p, 4097, "30");
        EXPECT_FALSE(Tick(p, 4032)->isChecked());
        return tw::testing::ScopedModalRunner::PressOk(sheet);
    });
    EXPECT_EQ(Fill(a).m_loops[0]->m_params, (std::vector<double>{30, 2}));
    for (const auto& loop : Fill(b).m_loops) {
        EXPECT_EQ(loop->m_kind, 1);
        ASSERT_EQ(loop->m_params.size(), 2u);
        EXPECT_EQ(loop->m_params[0], 30);
    }
    EXPECT_EQ(UndoKind(), 56);
}

TEST_F(FillPageTest, RangesOfTickedFields) {
    // The limits depend on the kind as well as the field: edit 4097 refuses 150 for kind 0 and
    // takes 100 for kind 15, while edit 4101 refuses 0.5 and takes 1 for kind 10.
    struct Case {
        int kind;
        std::vector<double> params;
        int edit;
        const char* typed;
        bool refused;
    } cases[] = {{0, {}, 4097, "150", true}, {15, {50}, 4097, "100", false},
                 {10, {0, 1.6, 1.6}, 4101, "0.5", true}, {10, {0, 1.6, 1.6}, 4101, "1", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        Clear();
        const int f = Add(MakeFill(c.kind, c.params));
        const int result = RunPanel({f}, [&](CDlgPropMain& sheet) {
            QWidget& p = *sheet.Page(1049);
            if (c.kind == 0) {
                EXPECT_EQ(Fields(p), (FieldList{{"透明度(&T)", "100"}}));
            }
            Type(p, c.edit, c.typed);
            const int r = tw::testing::ScopedModalRunner::PressOk(sheet);
            // A refused OK gives 0, so the sheet is cancelled here and the run reports 2, which
            // the check below expects for a refused case.
            if (r == 0) sheet.OnCancel();
            return r == 0 ? 2 : r;
        });
        EXPECT_EQ(result, c.refused ? 2 : 1);
        if (!c.refused && c.kind == 10) {
            // For kind 10, edit 4101 is stored at m_params[1] although it stands third among the
            // edits: a control's position does not give the index of its value.
            EXPECT_EQ(Fill(f).m_loops[0]->m_params[1], 1);
        }
    }
}

TEST_F(FillPageTest, APatternWithoutValuesChangesTheKindAlone) {
    const int f = Add(MakeFill(1, {45, 2}));
    RunPanel({f}, [&](CDlgPropMain& sheet) {
        QWidget& p = *sheet.Page(1049);
        // The chosen row becomes the kind, so row 9 gives m_kind 9, and the old 45 and 2 must go.
        Choose(Combo(p, 4004), 9);
        EXPECT_TRUE(Fields(p).empty());
        return tw::testing::ScopedModalRunner::PressOk(sheet);
    });
    EXPECT_EQ(Fill(f).m_loops[0]->m_kind, 9);
    EXPECT_TRUE(Fill(f).m_loops[0]->m_params.empty());
}

TEST_F(FillPageTest, AHatchingWithoutLoopsIsLeftAlone) {
    const int a = Add(std::make_unique<CElemFill>());
    const int b = Add(MakeFill(1, {45, 2}));
    RunPanel({a, b}, [&](CDlgPropMain& sheet) {
        QWidget& p = *sheet.Page(1049);
        // One selected hatching without loops is enough to leave the pattern empty, even though b
        // has pattern 1.
        EXPECT_EQ(Combo(p, 4004)->currentIndex(), -1);
        EXPECT_TRUE(Fields(p).empty());
        return tw::testing::ScopedModalRunner::PressOk(sheet);
    });
    EXPECT_EQ(Fill(a).GetLoopCount(), 0);
    EXPECT_EQ(Fill(b).m_loops[0]->m_params, (std::vector<double>{45, 2}));
}

}  // namespace
}  // namespace tw::dialogs
