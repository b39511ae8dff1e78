// Command 33306 in the running program: the single-file conversion dialog
// the file service shows, its cancel, and an R12J DXF written through the
// converter beside the program.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <filesystem>

#include "app/child_frame.h"
#include "app/dialog_driver.h"
#include "app/doc_manager.h"
#include "app_fixture.h"
#include "dialogs/cnv_dialogs.h"
#include "document/doc_fixture.h"
#include "exchange/cnv_params.h"
#include "settings/settings_test_support.h"

namespace tw::app {
namespace {

using testing::AppTest;
using testing::OnNextModal;

// Each test begins with a drawing that holds one line, so the conversion has exactly one known
// entity to write.
class ConvertCommandTest : public AppTest {
protected:
    document::CSdrDoc& OpenWithLine() {
        EXPECT_TRUE(Start({}));
        EXPECT_TRUE(Send(57600));
        document::CSdrDoc* doc = app_->Documents()->ActiveDocument();
        EXPECT_NE(doc, nullptr);
        doc->m_elemList.AddElement(document::testing::MakeLine(10, 10, 60, 40));
        // CnvParams() hands out shared parameters: what is set here reaches the conversion, and a
        // test can read the chosen type back afterwards.
        exchange::CnvParams().VECTONLY = 1;  // the entity alone
        exchange::CnvParams().POLYCUTNUM = 2;
        return *doc;
    }
    // Runs 33306 with act on the dialog; answers what the dialog showed first.
    QString Convert(std::function<void(dialogs::CDlgCnvSingle*)> act) {
        QString first;
        // Armed before the command is sent, because Send does not return until the modal dialog
        // closes. That also keeps the captured reference to first valid while the dialog is up.
        OnNextModal<dialogs::CDlgCnvSingle>([&first, act](dialogs::CDlgCnvSingle* d) {
            first = d->FileNameBox()->text();
            act(d);
            // An act that leaves the dialog open ends as a cancel. Without this the modal loop
            // would go on and Send would never return.
            if (d->isVisible()) d->reject();
        });
        EXPECT_TRUE(app_->Router().Update(33306).Enabled());
        Send(33306);
        return first;
    }
};

TEST_F(ConvertCommandTest, CancelWritesNothing) {
    OpenWithLine();
    const std::string out = root_ + "/out";
    const QString first = Convert([&](dialogs::CDlgCnvSingle* d) {
        EXPECT_EQ(d->windowTitle(), "単一ファイル出力");
        // A usable name is typed first, so the missing file is due to the cancel and not to an
        // empty name.
        d->FileNameBox()->setText(QString::fromStdString(out));
    });
    EXPECT_EQ(first, "*.dxf") << "a drawing without a path starts from the pattern";
    EXPECT_FALSE(std::filesystem::exists(out + ".dxf"));
    EXPECT_TRUE(sink_.Messages().empty());
}

TEST_F(ConvertCommandTest, OkWritesTheChosenTypeThroughTheConverter) {
    OpenWithLine();
    const std::string out = root_ + "/out";
    Convert([&](dialogs::CDlgCnvSingle* d) {
        testing::ChooseEntry(d->findChild<QComboBox*>("fileTypeCombo"), 2);  // R12J DXF
        d->FileNameBox()->setText(QString::fromStdString(out));
        // Accepting hides the dialog, so Convert skips its reject.
        QMetaObject::invokeMethod(d, "accept");
    });
    ASSERT_TRUE(std::filesystem::exists(out + ".dxf"));
    const std::string dxf = settings::testing::Slurp(out + ".dxf");
    const std::size_t version = dxf.find("$ACADVER");
    ASSERT_NE(version, std::string::npos);
    // The 24 characters cover the variable's name, its group code line and the value, even with CR
    // LF: 8 + 2 + 3 + 2 + 6 = 21. An AC1009 elsewhere in the file does not count.
    EXPECT_NE(dxf.substr(version, 24).find("AC1009"), std::string::npos) << dxf.substr(0, 200);
    EXPECT_EQ(exchange::CnvParams().OUTTYPE, 2);
    EXPECT_TRUE(sink_.Messages().empty());
    // The temporary document is gone again.
    EXPECT_EQ(app_->Documents()->ActiveDocument()->m_elemList.GetCount(), 1);
}

TEST_F(ConvertCommandTest, TheDrawingInFrontStaysActiveAndTheWindowsKeepTheirState) {
    document::CSdrDoc& a = OpenWithLine();
    ASSERT_TRUE(Send(57600));
    DocManager& docs = *app_->Documents();
    document::CSdrDoc* b = docs.ActiveDocument();
    ASSERT_TRUE(b && b != &a);
    b->m_elemList.AddElement(document::testing::MakeLine(5, 5, 30, 20));
    // The snapshot is taken with the second drawing in front and maximized; the asserts below make
    // sure of that start, or the later comparison would prove little.
    const Seen before = WhatIsSeen();
    ASSERT_EQ(before.front, static_cast<QMdiSubWindow*>(docs.FrameOf(b)));
    ASSERT_TRUE(before.front->isMaximized());
    ASSERT_EQ(before.active, b);
    ASSERT_TRUE(before.title.endsWith(QString::fromStdString(docs.Title(b))));

    const std::string out = root_ + "/b";
    Convert([&](dialogs::CDlgCnvSingle* d) {
        d->FileNameBox()->setText(QString::fromStdString(out));
        QMetaObject::invokeMethod(d, "accept");
    });
    // Lets pending window events run, so a late change of activation would show in the comparison.
    QApplication::processEvents();
    ASSERT_TRUE(std::filesystem::exists(out + ".dxf"));
    EXPECT_TRUE(sink_.Messages().empty());
    EXPECT_EQ(WhatIsSeen(), before);
    EXPECT_EQ(docs.ActiveDocument(), b);

    // Close asks about the drawing in front.
    a.SetModifiedFlag(1);
    // With both drawings modified, the title in the question tells which one Close took.
    b->SetModifiedFlag(1);
    // The queued cancel answers that question, so the close stops and both documents stay open.
    sink_.QueueAnswer(message::IDCANCEL);
    Send(57602);
    ASSERT_EQ(sink_.Messages().size(), 1u);
    // rfind from position 0 can match only at the start, so the text must begin with the title and
    // a space.
    EXPECT_EQ(sink_.Messages()[0].text.rfind(docs.Title(b) + " ", 0), 0u) << sink_.Messages()[0].text;
    EXPECT_EQ(docs.Documents().size(), 2u);
}

}  // namespace
}  // namespace tw::app
