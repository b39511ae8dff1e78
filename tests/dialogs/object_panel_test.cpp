// The object panel on a real document: which pages the selection gets, the
// attribute page's states and writes, the shown values' conversions, the
// checks on OK and on a tab change, the one undo record, and the place it
// opens at.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QScreen>
#include <QTabWidget>
#include <QTest>
#include <functional>

#include "dialogs/prop_attr_page.h"
#include "dialogs/prop_sheet.h"
#include "document/doc_fixture.h"
#include "entities/elem_ellipse.h"
#include "entities/elem_fill.h"
#include "entities/elem_text.h"
#include "support/modal_runner.h"
#include "object_panel_fixture.h"

namespace tw::dialogs {
namespace {

using document::testing::MakeGuide;
using document::testing::MakeLine;
using document::testing::MakePoly;
using document::testing::Record;
using testing::PanelTest;

// Each instantiation is a plain function answering the base pointer, so it can stand in the kinds
// tables below as it is and makes a fresh default entity when its case runs.
template <class T>
std::unique_ptr<CElement> Make() {
    return std::make_unique<T>();
}

// A selection of one kind gets that kind's page first and the attribute page 1041 after it. The
// exceptions are in the table: two polylines, mixed kinds and arrowheads get 1041 alone, and
// guidelines by themselves get 1047 without 1041.
TEST_F(PanelTest, TheSelectionChoosesThePages) {
    struct Case {
        const char* name;
        std::vector<std::function<std::unique_ptr<CElement>()>> kinds;
        std::vector<int> pages;
    } cases[] = {
        {"a line", {Make<CElemLine>}, {1042, 1041}},
        {"two circles", {Make<CElemCirc>, Make<CElemCirc>}, {1043, 1041}},
        {"an arc", {Make<CElemArc>}, {1044, 1041}},
        {"an ellipse", {Make<CElemOval>}, {1045, 1041}},
        {"an elliptic arc", {Make<CElemEArc>}, {1046, 1041}},
        {"a text", {Make<CElemText>}, {1048, 1041}},
        {"a hatching", {Make<CElemFill>}, {1049, 1041}},
        {"one polyline", {Make<CElemPoly>}, {1050, 1041}},
        {"two polylines", {Make<CElemPoly>, Make<CElemPoly>}, {1041}},
        {"lines and arcs", {Make<CElemLine>, Make<CElemArc>, Make<CElemLine>}, {1041}},
        {"guidelines only", {Make<CElemCLine>, Make<CElemCLine>}, {1047}},
        {"guidelines with a line", {Make<CElemCLine>, Make<CElemLine>}, {1041}},
        {"arrowheads only", {Make<CElemArrow>, Make<CElemArrow>}, {1041}},
    };
    for (const Case& c : cases) {
        // ChooseTemplates takes bare pointers, so owned keeps the entities alive until the check
        // is done.
        std::vector<std::unique_ptr<CElement>> owned;
        std::vector<CElement*> entities;
        for (const auto& make : c.kinds) {
            owned.push_back(make());
            entities.push_back(owned.back().get());
        }
        EXPECT_EQ(CDlgPropMain::ChooseTemplates(entities), c.pages) << c.name;
    }
    EXPECT_TRUE(CDlgPropMain::ChooseTemplates({}).empty());
    // Nothing selected: nothing shows.
    CDlgPropMain sheet;
    // The act would answer 1 if the sheet ran, so the result 2 with no runs shows that DoModal
    // left before its modal loop.
    tw::testing::ScopedModalRunner runner([](ui::Dialog&) { return 1; });
    EXPECT_EQ(sheet.DoModal(), 2);
    EXPECT_EQ(runner.runs, 0);
}

TEST_F(PanelTest, TheAttributePageLeavesOpenWhatTheKindsDoNotShare) {
    // The entity passes through by value and comes back styled, which lets a table entry set type
    // and width in one expression.
    auto styled = [](std::unique_ptr<CElement> e, int type, int width) {
        e->SetLineStyle(type, width, 0);
        return e;
    };
    struct Case {
        const char* name;
        std::vector<std::function<std::unique_ptr<CElement>()>> kinds;
        int type, width;        // the items shown, -1 none
        bool typeOn, widthOn;   // combos enabled
    } cases[] = {
        {"lines and arcs show the first one's values",
         {[&] { return styled(MakeLine(1, 1, 9, 9), 2, 3); }, [&] { return styled(Make<CElemArc>(), 4, 7); }},
         2, 3, true, true},
        {"guidelines with lines", {[] { return MakeLine(1, 1, 9, 9); }, [] { return MakeGuide(0, 5, 9, 5); }}, -1, -1,
         false, false},
        {"a guideline first", {[] { return MakeGuide(0, 5, 9, 5); }, [] { return MakeLine(1, 1, 9, 9); }}, -1, -1,
         false, false},
        {"arrowheads only", {Make<CElemArrow>, Make<CElemArrow>}, -1, -1, false, false},
        {"a hatching first", {[&] { return styled(Make<CElemFill>(), 0, 5); }, [] { return MakeLine(1, 1, 9, 9); }}, -1,
         5, false, true},
        {"a hatching later", {[] { return MakeLine(1, 1, 9, 9); }, Make<CElemFill>}, -1, 0, false, true},
        {"a text later", {[] { return MakeLine(1, 1, 9, 9); }, Make<CElemText>}, -1, -1, false, false},
    };
    for (const Case& c : cases) {
        // Each case starts from an empty list, so neither entities nor selection carry over from
        // the case before.
        Clear();
        std::vector<int> at;
        for (const auto& make : c.kinds) at.push_back(Add(make()));
        // The defaults of Shown match none of the expected values (-2 for the items, true for
        // anyTicked), so a missing page or an act that never ran fails the checks after the run.
        Shown shown;
        RunPanel(at, [&](CDlgPropMain& sheet) {
            QWidget* page = sheet.Page(1041);
            if (!page) return 2;
            // The attribute page is the only page, or the second.
            sheet.Tabs()->setCurrentWidget(page);
            // The values are copied out here because the sheet and its pages live only as long as
            // RunPanel. The act then answers 2 without pressing OK.
            shown = Attr(*page);
            return 2;
        });
        EXPECT_EQ(shown.type, c.type) << c.name;
        EXPECT_EQ(shown.width, c.width) << c.name;
        EXPECT_EQ(shown.typeOn, c.typeOn) << c.name;
        EXPECT_EQ(shown.widthOn, c.widthOn) << c.name;
        // The tick beside the type has no column of its own in the table: it must be enabled
        // exactly when the type combo is.
        EXPECT_EQ(shown.typeTickOn, c.typeOn) << c.name;
        EXPECT_TRUE(shown.layerOn) << c.name;
        EXPECT_FALSE(shown.anyTicked) << c.name;
    }
}

// The hatching leads, so the type combo is off and only the width can be chosen. The width must
// still reach the line and the circle behind it, and pass over the arrowhead.
TEST_F(PanelTest, AWidthChosenOnAHatchingFirstReachesEveryHatchingAndLineLikeEntity) {
    const int fill = Add(Make<CElemFill>());
    const int line = Add(MakeLine(1, 1, 9, 9));
    const int arrow = Add(Make<CElemArrow>());
    const int circle = Add(Make<CElemCirc>());
    RunPanel({fill, line, arrow, circle}, [&](CDlgPropMain& sheet) {
        QWidget* page = sheet.Page(1041);
        // The item's index is the width stored: item 2 reads W03 and the entities end with width
        // 2. Choosing it also ticks the box 4012, which nothing here clicks.
        Choose(Combo(*page, 4007), 2);  // W03
        EXPECT_TRUE(Tick(*page, 4012)->isChecked());
        EXPECT_EQ(Combo(*page, 4007)->currentText(), "W03");
        return tw::testing::ScopedModalRunner::PressOk(sheet);
    });
    for (int i : {fill, line, circle}) {
        // Both start at -1, a value the checks refuse, so a GetLineStyle that wrote nothing would
        // show.
        int type = -1, width = -1;
        List().GetAt(i)->GetLineStyle(&type, &width);
        EXPECT_EQ(width, 2) << i;
        // Only the width was chosen, so the type stays 0 as it was made.
        EXPECT_EQ(type, 0) << i;
    }
    int width = -1;
    List().GetAt(arrow)->GetLineStyle(nullptr, &width);
    EXPECT_EQ(width, 0) << "an arrowhead takes only the layer";
}

TEST_F(PanelTest, AChosenLayerMovesEveryEntityWithItsColour) {
    // With the layer Open already made, these two bring the count to the 3 that the layer combo
    // must list. The new ones have the indices 1 and 2.
    ASSERT_EQ(doc_->AddLayer(nullptr, 4, 0), 1);
    ASSERT_EQ(doc_->AddLayer(nullptr, 6, 0), 1);
    // The entities' colours are compared with the layer's own colour, read before the panel runs,
    // so the test does not depend on which colour that is.
    const int colour = doc_->LayerColor(2);
    const int line = Add(MakeLine(1, 1, 9, 9));
    const int guide = Add(MakeGuide(0, 5, 9, 5));
    auto text = std::make_unique<CElemText>();
    text->m_text = "A";
    const int t = Add(std::move(text));
    RunPanel({line, guide, t}, [&](CDlgPropMain& sheet) {
        QWidget* page = sheet.Page(1041);
        EXPECT_EQ(Combo(*page, 4008)->count(), 3);
        Choose(Combo(*page, 4008), 2);
        return tw::testing::ScopedModalRunner::PressOk(sheet);
    });
    // A guideline and a text, whose type and width the attribute page leaves open, still take the
    // layer and its colour.
    for (int i : {line, guide, t}) {
        EXPECT_EQ(List().GetAt(i)->m_layer, 2) << i;
        EXPECT_EQ(List().GetAt(i)->m_color, colour) << i;
    }
}

TEST_F(PanelTest, PointsShowInTheUnitAtTheScaleWithYUpwardFromTheRaster) {
    // 1/100, mm: a line from x 10 to 20 shows 1000 and 2000.
    doc_->m_nScaleNum = 1;
    // Lengths on the sheet are multiplied by 100 for show, and y is counted up from the raster's
    // lower edge at 254 mm. A y of 254 therefore shows 0, and smaller y values show larger
    // numbers.
    doc_->m_nScaleDen = 100;
    const int line = Add(MakeLine(10, 54, 20, 254));
    QString sx, ex, sy, ey;
    RunPanel({line}, [&](CDlgPropMain& sheet) {
        QWidget& page = *sheet.Page(1042);
        sx = Edit(page, 4006)->text();
        ex = Edit(page, 4007)->text();
        sy = Edit(page, 3263)->text();
        ey = Edit(page, 3264)->text();
        return 2;
    });
    EXPECT_EQ(sx, "1000");
    EXPECT_EQ(ex, "2000");
    EXPECT_EQ(sy, "20000") << "(254 - 54) x 100";
    EXPECT_EQ(ey, "0") << "the raster's lower edge";

    // 1/1: four decimals, half away from zero.
    doc_->m_nScaleDen = 1;
    struct Case {
        double x;
        const char* shown;
    } cases[] = {{0.00004, "0"}, {0.00005, "0.0001"}, {-0.00005, "-0.0001"}, {12.34566, "12.3457"}, {-7.77777, "-7.7778"}, {-0.00004, "0"}};
    // The start x alone varies. 0.00005 is half of the last shown place and goes up to 0.0001, its
    // negative goes down to -0.0001, and -0.00004 rounds to zero and must show without a minus
    // sign.
    for (const Case& c : cases) {
        Clear();
        const int i = Add(MakeLine(c.x, 10, 5, 10));
        QString shown;
        RunPanel({i}, [&](CDlgPropMain& sheet) {
            shown = Edit(*sheet.Page(1042), 4006)->text();
            return 2;
        });
        EXPECT_EQ(shown, c.shown) << c.x;
    }

    // cm: lengths and points in centimetres, back in millimetres.
    settings::CurrentSettings().unit = settings::kUnitCM;
    // The conversions are called on a sheet that is never run: the document and the current unit
    // are set, and no entities are given.
    CDlgPropMain sheet;
    sheet.m_pDoc = doc_.get();
    double x = 0, y = 0;
    sheet.DocToUserPoint({25, 54}, x, y);
    // The scale is still 1/1 here, so x is 25 / 10 = 2.5 and y is (254 - 54) / 10 = 20.
    EXPECT_DOUBLE_EQ(x, 2.5);
    EXPECT_DOUBLE_EQ(y, 20.0);
    CDPoint p;
    // The way back must undo the unit and the turned y axis alike: 20 cm up from the lower edge is
    // 254 - 200 = 54 mm.
    sheet.UserToDocPoint(2.5, 20.0, p);
    EXPECT_DOUBLE_EQ(p.x, 25.0);
    EXPECT_DOUBLE_EQ(p.y, 54.0);
}

// QLineEdit::setText leaves the cursor at the end, and a number longer than its field would then
// show its last digits. The panel has to put the cursor back to 0 after filling a field.
TEST_F(PanelTest, AFilledFieldShowsTheStartOfItsNumber) {
    auto text = std::make_unique<CElemText>();
    text->m_pos = {15.0779220779221, 20};
    text->m_height = 15.0779220779221;
    text->m_text = "AB";
    const int t = Add(std::move(text));
    const int line = Add(MakeLine(15.0779220779221, 10, 20, 10));
    for (int at : {t, line}) {
        RunPanel({at}, [&](CDlgPropMain& sheet) {
            int filled = 0;
            // Every page as it opens, the first at once and the others on their tab.
            for (int i = 0; i < sheet.Tabs()->count(); ++i) {
                sheet.Tabs()->setCurrentIndex(i);
                for (QLineEdit* edit : sheet.Tabs()->widget(i)->findChildren<QLineEdit*>()) {
                    // An empty field has its cursor at 0 in either case and would prove nothing.
                    if (edit->text().isEmpty()) continue;
                    ++filled;
                    EXPECT_EQ(edit->cursorPosition(), 0) << edit->objectName().toStdString() << " " << edit->text().toStdString();
                }
            }
            // Without this the test would pass on pages that hold no filled field.
            EXPECT_GT(filled, 0);
            // The picture is taken of the first page, which the loop has left for the last one.
            sheet.Tabs()->setCurrentIndex(0);
            Shot(sheet, at == t ? "i101_12_1048_text_start.png" : "i101_12_1042_line_start.png");
            return 2;
        });
    }
    RunPanel({t}, [&](CDlgPropMain& sheet) {
        // This field shows all thirteen decimals, where a line's point is cut to four, so it is
        // the kind of text that can outgrow its field.
        EXPECT_EQ(Edit(*sheet.Page(1048), 4037)->text(), "15.0779220779221");
        return 2;
    });
}

TEST_F(PanelTest, SurveyModeShowsAndReadsSurveyCoordinates) {
    // From here on the sheet must go through the document's survey conversion in place of unit,
    // scale and raster height.
    DocHost().coordinateMode = 2;
    CDlgPropMain sheet;
    sheet.m_pDoc = doc_.get();
    CDPoint survey;
    doc_->DocToSurvey({30, 40}, survey);
    double x = 0, y = 0;
    sheet.DocToUserPoint({30, 40}, x, y);
    // The shown values are compared exactly, since they must be DocToSurvey's own results. The way
    // back is calculated, so it gets a tolerance of 1e-9.
    EXPECT_EQ(x, survey.x);
    EXPECT_EQ(y, survey.y);
    CDPoint back;
    sheet.UserToDocPoint(survey.x, survey.y, back);
    EXPECT_NEAR(back.x, 30, 1e-9);
    EXPECT_NEAR(back.y, 40, 1e-9);
}

TEST_F(PanelTest, AnglesShowInDegreesWithinOneTurn) {
    struct Case {
        double rad, deg;
    } cases[] = {{0.5, 28.648}, {-0.5, -28.648}, {7.0, 41.07}, {-7.0, -41.07}, {4 * 3.141592653589793, 360},
                 {1e9, CDlgPropMain::RadToDegShown(1e9)}};
    // The narrow tolerance also checks the rounding to three decimals: 0.5 rad is 28.64788 degrees
    // and must answer 28.648. 7 rad is 401.0705, less one turn 41.07, while two full turns answer
    // 360 and not 0.
    for (const Case& c : cases) EXPECT_NEAR(CDlgPropMain::RadToDegShown(c.rad), c.deg, 1e-9) << c.rad;
    // For an angle this large only the range is checked: it must come back within one turn either
    // way.
    const double big = CDlgPropMain::RadToDegShown(1e9);
    EXPECT_TRUE(big >= -360 && big <= 360);
    EXPECT_DOUBLE_EQ(CDlgPropMain::DegToRad(180), 3.141592653589793);
}

TEST_F(PanelTest, ChangesOnTwoPagesAreOneUndoStep) {
    ASSERT_EQ(doc_->AddLayer(nullptr, 4, 0), 1);
    const int a = Add(MakeLine(10, 10, 20, 10));
    const int b = Add(MakeLine(10, 30, 20, 30));
    // Whole records are compared rather than single fields, so undo and redo must bring back
    // everything the two pages changed.
    const std::string before[2] = {Record(*List().GetAt(a)), Record(*List().GetAt(b))};
    RunPanel({a, b}, [&](CDlgPropMain& sheet) {
        Edit(*sheet.Page(1042), 4006)->setText("5");
        // The attribute page is used only after its tab is opened, as a user would, which also
        // makes the sheet check the first page.
        sheet.Tabs()->setCurrentIndex(1);
        Choose(Combo(*sheet.Page(1041), 4008), 1);
        return tw::testing::ScopedModalRunner::PressOk(sheet);
    });
    EXPECT_EQ(UndoKind(), document::UNDO_PROPERTIES);
    // One value typed on the shared page goes to both lines, not just to the leading one.
    EXPECT_EQ(Line(a).m_start.x, 5);
    EXPECT_EQ(Line(b).m_start.x, 5);
    EXPECT_EQ(Line(b).m_layer, 1);
    EXPECT_EQ(Sel().m_total, 0) << "the selection is cleared";
    const std::string after[2] = {Record(*List().GetAt(a)), Record(*List().GetAt(b))};
    // A single undo has to restore the x from the first page and the layer from the second, on
    // both lines. Had each page kept its own record, one step would bring back only part.
    ASSERT_TRUE(Store().Undo());
    EXPECT_EQ(Record(*List().GetAt(a)), before[0]);
    EXPECT_EQ(Record(*List().GetAt(b)), before[1]);
    ASSERT_TRUE(Store().Redo());
    EXPECT_EQ(Record(*List().GetAt(a)), after[0]);
    EXPECT_EQ(Record(*List().GetAt(b)), after[1]);
}

TEST_F(PanelTest, OkRedrawsTheBoundsBeforeAndAfter) {
    document::testing::RecordingView view;
    doc_->AddView(&view);
    const int a = Add(MakeLine(10, 10, 20, 10));
    CDRect drawn;
    RunPanel({a}, [&](CDlgPropMain& sheet) {
        Edit(*sheet.Page(1042), 4007)->setText("50");
        const int r = tw::testing::ScopedModalRunner::PressOk(sheet);
        // PressOk has written the change by the time it returns, so the updates are searched here.
        // If there are several rectangles, the last one counts.
        for (const auto& u : view.updates)
            if (u.hint == document::kHintRect) drawn = *static_cast<const CDRect*>(u.object);
        return r;
    });
    // The view is a local of this test and goes before the document does, so it must be taken off
    // the document first.
    doc_->RemoveView(&view);
    // The line ran from 10 to 20 and now runs from 10 to 50; the two bounds together span 10 to
    // 50.
    EXPECT_EQ(drawn.x1, 10);
    EXPECT_EQ(drawn.x2, 50);
}

TEST_F(PanelTest, OkWithNothingTickedKeepsTheUndoStepBeforeIt) {
    // A line drawn as the line tool adds it: one record of kind 25.
    ASSERT_TRUE(Store().BeginUndo(document::UNDO_ADD_ENTITY));
    // The line is added between BeginUndo and EndUndo so that the store holds a real step, which
    // an OK without changes could wrongly replace.
    const int line = Add(MakeLine(10, 10, 20, 10));
    Store().EndUndo(1);
    Select(line);
    std::vector<std::string> updates;
    int result = 0;
    RunPanel({line}, [&](CDlgPropMain& sheet) {
        // Showing a value and a page ticks nothing.
        sheet.Tabs()->setCurrentIndex(1);
        result = tw::testing::ScopedModalRunner::PressOk(sheet);
        return result;
    });
    EXPECT_EQ(result, 1);
    EXPECT_EQ(UndoKind(), document::UNDO_ADD_ENTITY);
    // An OK that changes something clears the selection, as the test of two pages shows; this one
    // must leave it.
    EXPECT_EQ(Sel().m_total, 1) << "the selection stays";
    ASSERT_TRUE(Store().Undo());
    EXPECT_EQ(List().GetCount(), 0) << "the undo still takes the line away";
}

TEST_F(PanelTest, ABadFieldKeepsTheSheetOpenAndRefusesTheTabChange) {
    const int line = Add(MakeLine(10, 10, 20, 10));
    const std::string before = Record(*List().GetAt(line));
    // The starting values are the failing ones, so an act that does not run cannot pass.
    bool focused = false, stayed = false, secondBuilt = true;
    int result = -1;
    RunPanel({line}, [&](CDlgPropMain& sheet) {
        // Qt reports a focus widget only for an active window, so the sheet is really shown and
        // activated before the focus is looked at.
        sheet.show();
        sheet.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&sheet));
        QWidget& page = *sheet.Page(1042);
        Edit(page, 4006)->setText("abc");
        result = tw::testing::ScopedModalRunner::PressOk(sheet);
        focused = QApplication::focusWidget() == Edit(page, 4006);
        // Leaving the page checks it first.
        messages_.Clear();
        sheet.Tabs()->setCurrentIndex(1);
        stayed = sheet.Tabs()->currentIndex() == 0;
        // Pending events are handled before the focus is read again, so that a focus change posted
        // by the refused tab change has taken effect.
        QApplication::processEvents();
        focused = focused && QApplication::focusWidget() == Edit(page, 4006);
        // A page gets its window when its tab first opens, so a refused change must leave the
        // second one unbuilt.
        secondBuilt = sheet.Page(1041)->HasWindow();
        return 2;
    });
    EXPECT_EQ(result, 0) << "the sheet stays open";
    EXPECT_TRUE(focused) << "the field has the focus";
    EXPECT_TRUE(stayed);
    EXPECT_FALSE(secondBuilt);
    ASSERT_EQ(Ids().size(), 1u);
    EXPECT_EQ(Ids()[0], 61715u) << "the number message";
    EXPECT_EQ(UndoKind(), 0) << "no record";
    EXPECT_EQ(Record(*List().GetAt(line)), before);
}

TEST_F(PanelTest, TheSheetOpensAtTheSharedPlaceOnTheScreenAndStoresItsPlace) {
    // The stored place lies off the screen to the left and far below it. The sheet must be pushed
    // back until its left and bottom edges meet the screen's.
    settings::WriteDialogPos(-40, 100000);
    const int line = Add(MakeLine(10, 10, 20, 10));
    QRect at, screen;
    RunPanel({line}, [&](CDlgPropMain& sheet) {
        at = sheet.frameGeometry();
        screen = sheet.screen()->geometry();
        // The move comes before OK, so the place stored on closing must be this one and not the
        // corrected opening place.
        sheet.move(30, 40);
        return tw::testing::ScopedModalRunner::PressOk(sheet);
    });
    EXPECT_EQ(at.left(), screen.left());
    EXPECT_EQ(at.bottom(), screen.bottom());
    int x = 0, y = 0;
    ASSERT_TRUE(settings::ReadDialogPos(x, y));
    EXPECT_EQ(QPoint(x, y), QPoint(30, 40));
}

}  // namespace
}  // namespace tw::dialogs
