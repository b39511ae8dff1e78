// Command 33307 in the running program: the batch dialog converts TIFF
// pages into DXF files through the real worker, export and converter, lists
// what it wrote and leaves out what failed.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLineEdit>
#include <QListWidget>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "app/child_frame.h"
#include "app/dialog_driver.h"
#include "app/doc_manager.h"
#include "app_fixture.h"
#include "dialogs/cnv_multi_dialog.h"
#include "exchange/cnv_params.h"
#include "platform/ui/status_bar.h"
#include "support/modal_runner.h"

namespace tw::app {
namespace {

using D = dialogs::CDlgCnvMulti;

class BatchConvertTest : public testing::AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        ASSERT_TRUE(Start());
        // The conversion parameters are shared by the whole process. They are reset before the
        // shipped ones are read and again in TearDown, so no test sees another's values.
        exchange::ResetCnvParams();
        exchange::ReadCnvParamFile(std::string(TW_SOURCE_DIR) + "/data/default.cnv");
        std::filesystem::create_directories(root_ + "/in");
        std::filesystem::create_directories(root_ + "/out");
        // A thick bar and a thick frame: lines once vectorized.
        std::vector<std::pair<int, int>> ink;
        // A bar 100 pixels long and 6 high: x from 10 to 109, y from 20 to 25.
        for (int x = 10; x < 110; ++x)
            for (int y = 20; y < 26; ++y) ink.push_back({x, y});
        testing::WriteTiffPage(root_ + "/in/one.tif", 128, 64, ink);
        // ink is not cleared, so two.tif holds the first bar and an upright one, 6 wide and 55
        // high, that crosses it.
        for (int y = 5; y < 60; ++y)
            for (int x = 30; x < 36; ++x) ink.push_back({x, y});
        testing::WriteTiffPage(root_ + "/in/two.tif", 128, 64, ink);
    }
    void TearDown() override {
        exchange::ResetCnvParams();
        AppTest::TearDown();
    }
    // Runs 33307: the inputs registered, the folder typed, type chosen, run.
    QStringList Convert(const std::vector<std::string>& inputs, int type) {
        QStringList listed;
        // The runner takes the place of the modal loop: it hands the dialog to this function and
        // uses the returned value as its result. Everything needed from the dialog is read in
        // here, because it is gone once Send() returns.
        tw::testing::ScopedModalRunner runner([&](ui::Dialog& dialog) {
            auto& d = static_cast<D&>(dialog);
            // Replaces the file picker; must be set before the add button is clicked.
            d.m_chooseInputs = [&](QWidget*) { return inputs; };
            d.findChild<QAbstractButton*>(QString::number(D::kAdd))->click();
            d.findChild<QLineEdit*>(QString::number(D::kFolder))->setText(QString::fromStdString(root_ + "/out"));
            testing::ChooseEntry(d.findChild<QComboBox*>(QString::number(D::kOutType)), type);
            // The click returns only when the batch is done, so the output list can be read right
            // after it. The Cancel returned below just closes the dialog and undoes nothing.
            d.findChild<QAbstractButton*>(QString::number(D::kRun))->click();
            auto* list = d.findChild<QListWidget*>(QString::number(D::kOutputs));
            for (int i = 0; i < list->count(); ++i) listed << list->item(i)->text();
            return int(D::kCancel);
        });
        EXPECT_TRUE(app_->Router().Update(33307).Enabled());
        Send(33307);
        // Exactly one dialog came up; without this check an empty result could also mean that none
        // did.
        EXPECT_EQ(runner.runs, 1);
        return listed;
    }
    std::vector<unsigned> Ids() const {
        std::vector<unsigned> ids;
        for (const auto& m : sink_.Messages()) ids.push_back(m.id);
        return ids;
    }
    // dxf_audit.py's line for the file.
    static std::string Audit(const std::string& path) {
        // Standard error is merged into the output, so a script that fails shows its reason in the
        // message of the failed check.
        const std::string command = std::string("/usr/bin/python3 '") + TW_SOURCE_DIR +
                                    "/tests/exchange/dxf_audit.py' '" + path + "' 2>&1";
        std::string out;
        if (FILE* p = ::popen(command.c_str(), "r")) {
            char buf[512];
            while (std::fgets(buf, sizeof buf, p)) out += buf;
            ::pclose(p);
        }
        return out;
    }
};

TEST_F(BatchConvertTest, TwoPagesBecomeTwoDxfFiles) {
    const QStringList listed = Convert({root_ + "/in/one.tif", root_ + "/in/two.tif"}, 0);
    const std::string one = root_ + "/out/one.dxf", two = root_ + "/out/two.dxf";
    EXPECT_EQ(listed, (QStringList{QString::fromStdString(one), QString::fromStdString(two)}));
    EXPECT_TRUE(Ids().empty());
    for (const std::string& path : {one, two}) {
        ASSERT_TRUE(std::filesystem::exists(path)) << path;
        // The script needs Python; on a machine without it only the existence of the files is
        // checked.
        if (!std::filesystem::exists("/usr/bin/python3")) continue;
        const std::string audit = Audit(path);
        // Position 0 means that the output begins with the file name and ok, for example "one.dxf
        // ok".
        EXPECT_EQ(audit.find(std::filesystem::path(path).filename().string() + " ok"), 0u) << audit;
        EXPECT_NE(audit.find("LINE="), std::string::npos) << audit;
    }
}

TEST_F(BatchConvertTest, FailedInputsAndRefusedTargetsAreNotListed) {
    const QStringList listed = Convert({root_ + "/in/missing.tif", root_ + "/in/one.tif"}, 0);
    // The missing file comes first, so the second one also shows that a failure does not stop the
    // batch.
    EXPECT_EQ(listed, QStringList{QString::fromStdString(root_ + "/out/one.dxf")});
    EXPECT_EQ(Ids(), std::vector<unsigned>{50015});
    EXPECT_EQ(sink_.Messages()[0].text, root_ + "/in/missing.tif\nファイルを読み込むことができません");

    // A damaged picture: whatever the open says names the file.
    for (const char* bytes : {"II*\0garbage", "not a picture"}) {
        SCOPED_TRACE(bytes);
        sink_.Clear();
        {
            // The temporary stream closes at the end of this statement, so the bytes are on disk
            // before Convert() reads them.
            std::ofstream(root_ + "/in/bad.tif", std::ios::binary) << bytes;
        }
        EXPECT_TRUE(Convert({root_ + "/in/bad.tif"}, 0).isEmpty());
        ASSERT_FALSE(sink_.Messages().empty());
        // How many boxes come up is left open, but each must begin with the path of the input; a
        // match at position 0 is a test for that prefix.
        for (const auto& m : sink_.Messages())
            EXPECT_EQ(m.text.rfind(root_ + "/in/bad.tif\n", 0), 0u) << m.id << " " << m.text;
    }

    sink_.Clear();
    // Type 1 asks for DWG. The input is good, so the refusal concerns the target alone, and its
    // message names the output path.
    EXPECT_TRUE(Convert({root_ + "/in/two.tif"}, 1).isEmpty()) << "no DWG is produced";
    ASSERT_EQ(Ids(), std::vector<unsigned>{0}) << "refused at once, in its own words";
    EXPECT_EQ(sink_.Messages()[0].text.rfind(root_ + "/out/two.dwg\nこのシステムではDWGファイルは出力できません。", 0), 0u);
    EXPECT_FALSE(std::filesystem::exists(root_ + "/out/two.dwg"));
}

TEST_F(BatchConvertTest, TheDrawingInFrontStaysActiveAndTheWindowsKeepTheirState) {
    DocManager& docs = *app_->Documents();
    ASSERT_NE(docs.OpenDocumentFile(root_ + "/in/one.tif"), nullptr);
    document::CSdrDoc* front = docs.OpenDocumentFile(root_ + "/in/two.tif");
    ASSERT_NE(front, nullptr);
    const Seen before = WhatIsSeen();
    // The state is checked before the batch runs, so that an equal state afterwards means a
    // maximized window in front with its drawing active, and not just nothing twice.
    ASSERT_EQ(before.front, static_cast<QMdiSubWindow*>(docs.FrameOf(front)));
    ASSERT_TRUE(before.front->isMaximized());
    ASSERT_EQ(before.active, front);

    // An input that fails, one that is open (read as a copy of its own) and another.
    const QStringList listed = Convert({root_ + "/in/missing.tif", root_ + "/in/two.tif", root_ + "/in/one.tif"}, 0);
    // Three inputs, one missing. The one already open is converted all the same.
    EXPECT_EQ(listed.size(), 2);
    // Lets window changes that are still queued take effect first, so a late activation would show
    // up in the comparison.
    QApplication::processEvents();
    EXPECT_EQ(WhatIsSeen(), before);
    // The drawings opened for the batch are closed again; only the user's two remain.
    EXPECT_EQ(docs.Documents().size(), 2u);
}

// The drawings the batch opens out of sight start their own tools; when the
// dialog ends, the status bar shows the front drawing's tool prompt again,
// as the command line does.
TEST_F(BatchConvertTest, TheToolInFrontGetsItsStatusPromptBack) {
    DocManager& docs = *app_->Documents();
    ASSERT_NE(docs.OpenDocumentFile(root_ + "/in/one.tif"), nullptr);
    ASSERT_TRUE(Send(33521));  // 単直線
    const QString prompt = QStringLiteral("始点を指定してください。");
    ASSERT_EQ(Frame().GetStatusBar()->PaneText(0), prompt);
    const Seen before = WhatIsSeen();
    // The same tool has two prompts with different texts, one in the status bar and one on the
    // command line. WhatIsSeen() covers only the latter, so the status bar is checked separately.
    ASSERT_EQ(before.prompt, QStringLiteral("単直線 : 始点を指定"));

    EXPECT_EQ(Convert({root_ + "/in/one.tif", root_ + "/in/two.tif"}, 0).size(), 2);
    QApplication::processEvents();
    EXPECT_EQ(Frame().GetStatusBar()->PaneText(0), prompt);
    EXPECT_EQ(WhatIsSeen(), before);
}

}  // namespace
}  // namespace tw::app
