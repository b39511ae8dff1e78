// The document's commands reach their dialogs through the program's host:
// the whole-drawing resize takes the resolution chosen in dialog 375 and
// the other requests reach their dialogs through the same host.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

#include "app/command_line_bar.h"
#include "app/doc_manager.h"
#include "app_fixture.h"
#include "dialog_driver.h"
#include "dialogs/document_dialogs.h"
#include "document/doc_services.h"
#include "entities/elem_basic.h"
#include "entities/elem_guide.h"

namespace tw::app {
namespace {

using testing::AppTest;
using testing::ChooseEntry;
using testing::OnNextModal;
using testing::SaveShot;

bool BarShows(CMainFrame& frame, const QString& text) {
    for (QWidget* w : frame.GetCommandLineBar()->findChildren<QWidget*>()) {
        if (auto* label = qobject_cast<QLabel*>(w); label && label->text() == text) return true;
        if (auto* edit = qobject_cast<QLineEdit*>(w); edit && edit->text() == text) return true;
    }
    return false;
}

TEST_F(AppTest, TheResizeAllCommandTakesTheResolutionOfItsDialog) {
    document::NewDocumentValues small;
    small.paperIndex = 0;  // A5 at 100 dpi keeps the raster small
    small.dpi = 100;
    newDocumentAnswer_ = small;
    ASSERT_TRUE(Start({}));
    ASSERT_TRUE(Send(57600));
    document::CSdrDoc* doc = app_->Documents()->ActiveDocument();
    ASSERT_NE(doc, nullptr);
    ASSERT_EQ(doc->m_dDpiX, 100);
    QString shown;
    bool prompted = false;
    OnNextModal<dialogs::CDlgResizeAll>([&](dialogs::CDlgResizeAll* d) {
        shown = d->findChild<QLineEdit*>("3035")->text();
        prompted = BarShows(Frame(), QStringLiteral("ダイアログからサイズ、解像度を選択してください。"));
        d->findChild<QLineEdit*>("3035")->setText("50");
        d->OnOK();
    });
    EXPECT_TRUE(Send(33740));
    EXPECT_EQ(shown, "100");
    EXPECT_TRUE(prompted);
    EXPECT_EQ(doc->m_dDpiX, 50);
    EXPECT_EQ(doc->m_dDpiY, 50);

    // The other requests reach their dialogs through the same host.
    document::ArrayCopyValues values;
    QString spacing;
    OnNextModal<dialogs::CDlgArrayCopy>([&](dialogs::CDlgArrayCopy* d) {
        spacing = d->findChild<QLineEdit*>("3120")->text();
        d->findChild<QLineEdit*>("3119")->setText("4");
        d->OnOK();
    });
    EXPECT_TRUE(document::Host().RunArrayCopyDialog(values));
    EXPECT_EQ(spacing, "1");
    EXPECT_EQ(values.rows, 4);
    int type = 2, width = 5;
    OnNextModal<dialogs::CDlgLineTypeChange>([&](dialogs::CDlgLineTypeChange* d) { d->OnCancel(); });
    EXPECT_FALSE(document::Host().RunLineTypeDialog(type, width));
}

// 線種の変更 shows the first selected entity that has a line type (a
// guideline has none) and gives every selected entity the chosen pair when it
// differs from the one shown or the selection's pairs differ; with the pairs
// all alike and nothing changed, 了解 changes nothing and leaves no undo.
TEST_F(AppTest, LineTypeChangeShowsTheFirstLineAndGivesAllThePairUnlessNothingDiffers) {
    ASSERT_TRUE(Start({}));
    ASSERT_TRUE(Send(57600));
    document::CSdrDoc* doc = app_->Documents()->ActiveDocument();
    ASSERT_NE(doc, nullptr);
    doc->m_bVectorMode = 1;
    auto guide = std::make_unique<CElemCLine>();
    guide->m_p1 = {0, 50};
    guide->m_p2 = {100, 50};
    doc->m_elemList.AddElement(std::move(guide));
    auto line = std::make_unique<CElemLine>();
    line->m_start = {10, 10};
    line->m_end = {60, 40};
    line->m_style = {1, 2};  // dashed, W03
    doc->m_elemList.AddElement(std::move(line));
    const int dashed = doc->m_elemList.GetCount() - 1;
    auto circle = std::make_unique<CElemCirc>();
    circle->m_center = {80, 30};
    circle->m_radius = 10;
    circle->m_style = {1, 2};
    doc->m_elemList.AddElement(std::move(circle));
    const int round = doc->m_elemList.GetCount() - 1;
    auto style = [&](int i) {
        int t = -1, w = -1;
        doc->m_elemList.GetAt(i)->GetLineStyle(&t, &w);
        return std::pair{t, w};
    };
    auto set = [&](int i, int t, int w) { doc->m_elemList.GetAt(i)->SetLineStyle(t, w, 0); };
    ASSERT_TRUE(Send(33481));  // 全選択
    doc->SetModifiedFlag(0);

    int shownType = -1, shownWidth = -1;
    auto unchanged = [&](dialogs::CDlgLineTypeChange* d) {
        shownType = d->findChild<QComboBox*>("3039")->currentIndex();
        shownWidth = d->findChild<QComboBox*>("3041")->currentIndex();
        d->OnOK();
    };
    // Both dashed W03 behind the guideline: nothing to do.
    OnNextModal<dialogs::CDlgLineTypeChange>(unchanged);
    EXPECT_TRUE(Send(33742));
    EXPECT_EQ(std::pair(shownType, shownWidth), std::pair(1, 2));
    EXPECT_EQ(style(dashed), std::pair(1, 2));
    EXPECT_EQ(style(round), std::pair(1, 2));
    EXPECT_EQ(doc->IsModified(), 0);
    EXPECT_EQ(doc->CanUndo(), 0);

    // A solid W01 circle: 了解 alone makes both the line's dashed W03.
    set(round, 0, 0);
    OnNextModal<dialogs::CDlgLineTypeChange>([&](dialogs::CDlgLineTypeChange* d) {
        unchanged(d);
        SaveShot(d, "line_type_change");
    });
    EXPECT_TRUE(Send(33742));
    EXPECT_EQ(std::pair(shownType, shownWidth), std::pair(1, 2));
    EXPECT_EQ(style(dashed), std::pair(1, 2));
    EXPECT_EQ(style(round), std::pair(1, 2));
    EXPECT_EQ(doc->IsModified(), 1);
    ASSERT_TRUE(Send(57643));  // 元に戻す
    EXPECT_EQ(style(dashed), std::pair(1, 2));
    EXPECT_EQ(style(round), std::pair(0, 0));

    // A new width: both get the shown type with it.
    OnNextModal<dialogs::CDlgLineTypeChange>([&](dialogs::CDlgLineTypeChange* d) {
        ChooseEntry(d->findChild<QComboBox*>("3041"), 4);  // W05
        d->OnOK();
    });
    EXPECT_TRUE(Send(33742));
    EXPECT_EQ(style(dashed), std::pair(1, 4));
    EXPECT_EQ(style(round), std::pair(1, 4));
    ASSERT_TRUE(Send(57643));
    EXPECT_EQ(style(dashed), std::pair(1, 2));
    EXPECT_EQ(style(round), std::pair(0, 0));
}

}  // namespace
}  // namespace tw::app
