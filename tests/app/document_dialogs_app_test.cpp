// The document's commands reach their dialogs through the program's host:
// the whole-drawing resize takes the resolution chosen in dialog 375 and
// the other requests reach their dialogs through the same host.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>

#include "app/command_line_bar.h"
#include "app/doc_manager.h"
#include "app_fixture.h"
#include "dialog_driver.h"
#include "dialogs/document_dialogs.h"
#include "document/doc_services.h"

namespace tw::app {
namespace {

using testing::AppTest;
using testing::OnNextModal;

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

}  // namespace
}  // namespace tw::app
