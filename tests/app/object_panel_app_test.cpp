// The object panel inside the program: command 33390 on a selection runs the
// sheet through the program's host on the active view, filled from the
// entity picked first, and its OK is one undo step.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QLineEdit>
#include <QMdiArea>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <cstdlib>

#include "app/child_frame.h"
#include "app/doc_manager.h"
#include "app_fixture.h"
#include "dialogs/prop_sheet.h"
#include "document/undo_records.h"
#include "entities/draw_context.h"
#include "entities/elem_basic.h"
#include "entities/elem_text.h"
#include "entities/font_table.h"
#include "settings/text_style.h"
#include "view/sdr_view.h"
#include "support/modal_runner.h"

namespace tw::app {
namespace {

using testing::AppTest;

// Sets the end points alone and leaves the other members at their defaults; the caller passes
// ownership on to the element list.
std::unique_ptr<CElemLine> Line(double x1, double y1, double x2, double y2) {
    auto line = std::make_unique<CElemLine>();
    line->m_start = {x1, y1};
    line->m_end = {x2, y2};
    return line;
}

TEST_F(AppTest, TheObjectPanelCommandRunsTheSheetOnTheSelection) {
    ASSERT_TRUE(Start({}));
    ASSERT_TRUE(Send(57600));
    document::CSdrDoc* doc = app_->Documents()->ActiveDocument();
    ASSERT_NE(doc, nullptr);
    // At scale 1/1 the page shows the coordinates as they are stored: 40 reads as 40, and a typed
    // 15 is kept as 15.
    doc->m_nScaleNum = doc->m_nScaleDen = 1;
    doc->m_elemList.AddElement(Line(10, 20, 30, 20));
    doc->m_elemList.AddElement(Line(40, 50, 60, 50));
    // The second line is picked first.
    doc->m_elemList.SelectAt(1, &doc->m_selection);
    // Pick order now differs from list order. A panel that sorted its selection would give {0, 1}
    // and show 10.
    doc->m_elemList.SelectAt(0, &doc->m_selection);

    std::vector<int> indices;
    QString shownX;
    bool withView = false;
    // Acts in place of the user while Send is running. What the checks need is copied into locals,
    // as the sheet isn't available afterwards. Another dialog or a missing page is cancelled with
    // 2, which leaves the locals unfilled and fails the checks below.
    tw::testing::ScopedModalRunner runner([&](ui::Dialog& d) {
        auto* sheet = dynamic_cast<dialogs::CDlgPropMain*>(&d);
        if (!sheet) return 2;
        indices = sheet->m_indices;
        withView = sheet->m_pView != nullptr;
        QWidget* page = sheet->Page(1042);
        if (!page) return 2;
        auto* startX = page->findChild<QLineEdit*>("4006");
        shownX = startX->text();
        startX->setText("15");
        return tw::testing::ScopedModalRunner::PressOk(d);
    });
    EXPECT_TRUE(Send(33390));
    EXPECT_EQ(runner.runs, 1);
    EXPECT_EQ(indices, (std::vector<int>{1, 0}));
    EXPECT_EQ(shownX, "40") << "the line picked first fills the page";
    EXPECT_TRUE(withView) << "the main frame's active view";
    const auto* a = dynamic_cast<const CElemLine*>(doc->m_elemList.GetAt(0));
    const auto* b = dynamic_cast<const CElemLine*>(doc->m_elemList.GetAt(1));
    // One typed value goes to both lines: 10 and 40 each become 15.
    EXPECT_EQ(a->m_start.x, 15);
    EXPECT_EQ(b->m_start.x, 15);
    ASSERT_NE(doc->m_undo.GetRecord(), nullptr);
    EXPECT_EQ(doc->m_undo.GetRecord()->GetKind(), document::UNDO_PROPERTIES);
    // A single call has to restore both lines, to 10 and to 40, which shows that the OK made one
    // step and not one for each line.
    ASSERT_TRUE(doc->m_undo.Undo());
    // The elements are fetched again because undo may put different objects in the list.
    a = dynamic_cast<const CElemLine*>(doc->m_elemList.GetAt(0));
    b = dynamic_cast<const CElemLine*>(doc->m_elemList.GetAt(1));
    EXPECT_EQ(a->m_start.x, 10);
    EXPECT_EQ(b->m_start.x, 40);
}

// A text made longer and shorter in the panel, its width measured as the
// text tool measures it or stored narrower than the view draws it (as one
// measured at another zoom or read from a file may be), picked alone and
// with the move-and-resize tool's marks around it: the window then shows
// what a drawing of the whole window shows.
TEST_F(AppTest, ATextChangedInThePanelLeavesNoPixelsOfItsOldPicture) {
    ASSERT_TRUE(Start({}));
    ASSERT_TRUE(Send(57600));
    document::CSdrDoc* doc = app_->Documents()->ActiveDocument();
    ASSERT_NE(doc, nullptr);
    auto* child = dynamic_cast<CChildFrame*>(Frame().MdiArea()->activeSubWindow());
    ASSERT_NE(child, nullptr);
    view::CSdrView* view = child->SdrView();
    ASSERT_NE(view, nullptr);
    // Several rounds, since handling one event can post another.
    auto settle = [] {
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    };
    doc->m_bVectorMode = 1;
    const struct {
        const char* name;
        double stored;  // of the measured width
        bool tracker;
        const char* typed;
    } cases[] = {{"measured, longer", 1, false, "ABCDEFGHIJKLMNOP"}, {"measured, shorter", 1, false, "AB"},
                 {"narrower, longer", 0.5, false, "ABCDEFGHIJKLMNOP"}, {"narrower, shorter", 0.5, false, "AB"},
                 {"narrower, tracker", 0.5, true, "A"}};
    // Every case builds its text in an emptied drawing, so index 0 is the text under test.
    for (const auto& c : cases) {
        doc->m_elemList.RemoveAll();
        auto text = std::make_unique<CElemText>();
        text->m_pos = {30, 40};
        text->m_height = 5;
        text->m_text = "WWWWWWWW";
        text->m_font = GetDocFontTable().AddFont(settings::CurrentTextStyle().lfText);
        {
            // The device context is held only within this block, so it is released before the view
            // paints again.
            document::ClientDc dc = view->GetClientDc();
            ASSERT_TRUE(dc);
            CDrawContext ctx;
            view->SetupDrawContext(dc.get(), ctx);
            gdi::Size extent;
            ASSERT_TRUE(text->CalcExtent(&ctx, extent));
            // The extent is in logical units and is converted to a document length first; the
            // factor 0.5 then stores half of what the view really draws.
            text->m_textWidth = ctx.LogicalToDocLength(extent.cx) * c.stored;
        }
        doc->m_elemList.AddElement(std::move(text));
        doc->m_elemList.SelectAt(0, &doc->m_selection);
        if (c.tracker) {
            // Sent while the text is selected, so that the marks stand around it before the panel
            // opens.
            ASSERT_TRUE(Send(33389));
        }
        // The old picture has to be painted before the change, or there would be no pixels for it
        // to leave behind.
        doc->UpdateAllViews(nullptr);
        settle();
        // Created anew in each round, so its run count starts from zero for every case.
        tw::testing::ScopedModalRunner runner([&](ui::Dialog& d) {
            auto* sheet = dynamic_cast<dialogs::CDlgPropMain*>(&d);
            if (!sheet || !sheet->Page(1048)) return 2;
            sheet->Page(1048)->findChild<QPlainTextEdit*>("3128")->setPlainText(QString::fromUtf8(c.typed));
            return tw::testing::ScopedModalRunner::PressOk(d);
        });
        ASSERT_TRUE(Send(33390));
        ASSERT_EQ(runner.runs, 1);
        settle();
        // With nothing left to repaint, a difference found below is a leftover and not an update
        // still to come.
        ASSERT_TRUE(view->PendingRegion().isEmpty());
        // A copy is needed because the flush below repaints the same back buffer.
        const QImage shown = view->BackBuffer().copy();
        // Redraws everything, which gives the reference picture for the partial updates.
        view->InvalidateAll();
        view->Flush();
        // With TW_SHOTS set to a folder, both pictures of a failing case are saved for comparison;
        // the result of the test doesn't depend on it.
        if (const char* folder = std::getenv("TW_SHOTS"); folder && shown != view->BackBuffer()) {
            shown.save(QDir(folder).filePath(QString("i101_13_%1_shown.png").arg(c.name)));
            view->BackBuffer().save(QDir(folder).filePath(QString("i101_13_%1_whole.png").arg(c.name)));
        }
        EXPECT_EQ(shown, view->BackBuffer()) << c.name;
    }
}

}  // namespace
}  // namespace tw::app
