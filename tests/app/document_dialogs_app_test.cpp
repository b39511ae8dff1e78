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
// guideline has none) and applies only what the user changed in it: 了解
// with nothing changed changes nothing, a new width leaves the types.
TEST_F(AppTest, LineTypeChangeShowsTheFirstLineAndChangesOnlyWhatWasChanged) {
    ASSERT_TRUE(Start({}));
    ASSERT_TRUE(Send(57600));
    document::CSdrDoc* doc = app_->Documents()->ActiveDocument();
    ASSERT_NE(doc, nullptr);
    doc->m_bVectorMode = 1;
    auto guide = std::make_unique<CElemCLine>();
    guide->m_p1 = {0, 50};
    guide->m_p2 = {100, 50};
    doc->m_elemList.AddElement(std::move(guide));
    auto line = [&](int type, int width) {
        auto l = std::make_unique<CElemLine>();
        l->m_start = {10, 10};
        l->m_end = {60, 40};
        l->m_style.type = type;
        l->m_style.width = width;
        doc->m_elemList.AddElement(std::move(l));
        return doc->m_elemList.GetCount() - 1;
    };
    const int dashed = line(1, 2);  // dashed, W03
    const int solid = line(0, 0);   // solid, W01
    ASSERT_TRUE(Send(33481));       // 全選択
    auto style = [&](int i) {
        auto* l = static_cast<CElemLine*>(doc->m_elemList.GetAt(i));
        return std::pair{l->m_style.type, l->m_style.width};
    };
    doc->SetModifiedFlag(0);

    int shownType = -1, shownWidth = -1;
    OnNextModal<dialogs::CDlgLineTypeChange>([&](dialogs::CDlgLineTypeChange* d) {
        shownType = d->findChild<QComboBox*>("3039")->currentIndex();
        shownWidth = d->findChild<QComboBox*>("3041")->currentIndex();
        SaveShot(d, "line_type_change");
        d->OnOK();
    });
    EXPECT_TRUE(Send(33742));
    EXPECT_EQ(shownType, 1);
    EXPECT_EQ(shownWidth, 2);
    EXPECT_EQ(style(dashed), std::pair(1, 2));
    EXPECT_EQ(style(solid), std::pair(0, 0));
    EXPECT_EQ(doc->IsModified(), 0);
    EXPECT_EQ(doc->CanUndo(), 0);

    OnNextModal<dialogs::CDlgLineTypeChange>([&](dialogs::CDlgLineTypeChange* d) {
        ChooseEntry(d->findChild<QComboBox*>("3041"), 4);  // W05
        d->OnOK();
    });
    EXPECT_TRUE(Send(33742));
    EXPECT_EQ(style(dashed), std::pair(1, 4));
    EXPECT_EQ(style(solid), std::pair(0, 4));
    EXPECT_EQ(doc->IsModified(), 1);
    ASSERT_TRUE(Send(57643));  // 元に戻す
    EXPECT_EQ(style(dashed), std::pair(1, 2));
    EXPECT_EQ(style(solid), std::pair(0, 0));
}

}  // namespace
}  // namespace tw::app
