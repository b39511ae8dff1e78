// The object panel inside the program: command 33390 on a selection runs the
// sheet through the program's host on the active view, filled from the
// entity picked first, and its OK is one undo step.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTabWidget>

#include "app/doc_manager.h"
#include "app_fixture.h"
#include "dialogs/prop_sheet.h"
#include "document/undo_records.h"
#include "entities/elem_basic.h"
#include "support/modal_runner.h"

namespace tw::app {
namespace {

using testing::AppTest;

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
    doc->m_nScaleNum = doc->m_nScaleDen = 1;
    doc->m_elemList.AddElement(Line(10, 20, 30, 20));
    doc->m_elemList.AddElement(Line(40, 50, 60, 50));
    // The second line is picked first.
    doc->m_elemList.SelectAt(1, &doc->m_selection);
    doc->m_elemList.SelectAt(0, &doc->m_selection);

    std::vector<int> indices;
    QString shownX;
    bool withView = false;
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
    EXPECT_EQ(a->m_start.x, 15);
    EXPECT_EQ(b->m_start.x, 15);
    ASSERT_NE(doc->m_undo.GetRecord(), nullptr);
    EXPECT_EQ(doc->m_undo.GetRecord()->GetKind(), document::UNDO_PROPERTIES);
    ASSERT_TRUE(doc->m_undo.Undo());
    a = dynamic_cast<const CElemLine*>(doc->m_elemList.GetAt(0));
    b = dynamic_cast<const CElemLine*>(doc->m_elemList.GetAt(1));
    EXPECT_EQ(a->m_start.x, 10);
    EXPECT_EQ(b->m_start.x, 40);
}

}  // namespace
}  // namespace tw::app
