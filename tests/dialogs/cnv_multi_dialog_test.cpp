// The batch conversion dialog with a scripted converter and choosers: the
// targets it names, its controls and their rules, the output folder test,
// the overwrite warning, and its parameter files.
#include "dialogs/cnv_multi_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <filesystem>
#include <functional>
#include <map>
#include <sys/wait.h>
#include <unistd.h>

#include "app/dialog_driver.h"
#include "document/cnv_param_commands.h"
#include "document/doc_fixture.h"
#include "exchange/cnv_params.h"
#include "platform/profile/profile.h"
#include "platform/ui/string_table.h"
#include "settings/settings_test_support.h"
#include "support/modal_runner.h"

namespace tw::dialogs {
namespace {

using exchange::CnvParams;
using tw::testing::ScopedModalRunner;
using D = CDlgCnvMulti;

// Drives a live CDlgCnvMulti with simulated clicks and typed text, then checks its controls, the
// messages it raised, the converter calls and the parameter record behind CnvParams(). Run builds
// the dialog, plugs in the scripted converter and choosers, and hands it to the test's act; a
// click on kAdd brings in the scripted inputs and kRun starts the batch. Widgets must be checked
// inside act, because the dialog is gone once Run returns. calls_ and messages_ keep growing
// across runs, so tests that loop clear what they compare.
class CnvMultiTest : public document::testing::DocTest {
protected:
    void SetUp() override {
        DocTest::SetUp();
        ui::InstallProgramStrings();
        // Lengths are kept in pixels, so the expected numbers depend on this value: 25.4 mm is one
        // inch, which is 200 pixels.
        settings::CurrentSettings().dpi = 200;
        // The record is global to the process. Resetting it and then reading the default file
        // gives each test the same start, whatever the previous one left.
        exchange::ResetCnvParams();
        exchange::ReadCnvParamFile(std::string(TW_SOURCE_DIR) + "/data/default.cnv");
        out_ = root_ + "/out";
        std::filesystem::create_directories(out_);
    }
    void TearDown() override {
        // Tests install choosers that capture their own locals by reference, so the hook must not
        // outlive the test.
        document::SetCnvFileChooser(nullptr);
        exchange::ResetCnvParams();
        DocTest::TearDown();
    }
    // Ids in the order the messages were raised. Comparing the whole vector also proves that no
    // other message appeared.
    std::vector<unsigned> Ids() const {
        std::vector<unsigned> ids;
        for (const auto& m : messages_.Messages()) ids.push_back(m.id);
        return ids;
    }
    // Controls carry their numeric id as object name. A wrong id or widget type records a failure
    // but still returns null, and callers use the pointer straight away.
    template <typename W>
    static W* Control(QWidget& d, int id) {
        W* w = d.findChild<W*>(QString::number(id));
        EXPECT_TRUE(w) << id;
        return w;
    }
    static void Click(QWidget& d, int id) {
        QAbstractButton* b = Control<QAbstractButton>(d, id);
        // A check box or radio button may be wider than the part that reacts to the mouse, so the
        // click goes to its indicator near the left edge. Other buttons are clicked in the centre.
        const bool box = qobject_cast<QCheckBox*>(b) || qobject_cast<QRadioButton*>(b);
        QTest::mouseClick(b, Qt::LeftButton, {}, box ? QPoint(8, b->height() / 2) : b->rect().center());
    }
    static void Choose(QWidget& d, int id, int index) { app::testing::ChooseEntry(Control<QComboBox>(d, id), index); }
    static QStringList Listed(QWidget& d, int id) {
        QStringList items;
        auto* list = Control<QListWidget>(d, id);
        for (int i = 0; i < list->count(); ++i) items << list->item(i)->text();
        return items;
    }
    // Runs the dialog with act on it; the converter notes each call and
    // answers convertAnswer.
    int Run(std::function<void(D&)> act, std::vector<std::string> inputs = {}) {
        // The runner has to be in place before DoModal is called. The downcast holds because the
        // dialog built below is the one being run.
        ScopedModalRunner runner([&](ui::Dialog& d) {
            act(static_cast<D&>(d));
            return d.result();
        });
        // The call is noted before the answer is given, so refused conversions are counted too.
        D dialog([this](const std::string& s, const std::string& t) {
            calls_.push_back({s, t});
            return convertAnswer_;
        });
        dialog.m_chooseInputs = [inputs](QWidget*) { return inputs; };
        // The answer is read when the chooser is called. It stays empty here, since the tests type
        // the folder into kFolder instead.
        dialog.m_chooseFolder = [this](QWidget*) { return folderAnswer_; };
        return dialog.DoModal();
    }

    std::string out_;
    std::vector<std::pair<std::string, std::string>> calls_;
    // 1 makes the dialog list the target as written; 0 keeps it off the output list.
    int convertAnswer_ = 1;
    std::optional<std::string> folderAnswer_;
};

TEST_F(CnvMultiTest, TargetsAreNamedAfterTheInputsInTheFolder) {
    struct Case {
        std::string folder;
        const char* input;
        int type;
        const char* target;
    };
    // The type picks the extension, which replaces the input's own or is added when there is none:
    // plan becomes plan.dxf and plan.tif becomes plan.qvd. A folder that already ends in a slash
    // must not give a double one.
    const Case cases[] = {
        {out_, "/scan/plan", 2, "/plan.dxf"},
        {out_, "/scan/plan.tif", 4, "/plan.qvd"},
        {out_ + "/", "/scan/plan.tif", 4, "/plan.qvd"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder + " " + c.input);
        calls_.clear();
        Run(
            [&](D& d) {
                Click(d, D::kAdd);
                Control<QLineEdit>(d, D::kFolder)->setText(QString::fromStdString(c.folder));
                Choose(d, D::kOutType, c.type);
                Click(d, D::kRun);
                EXPECT_EQ(Listed(d, D::kOutputs), QStringList{QString::fromStdString(out_ + c.target)});
            },
            {c.input});
        ASSERT_EQ(calls_.size(), 1u);
        EXPECT_EQ(calls_[0].first, c.input);
        EXPECT_EQ(calls_[0].second, out_ + c.target);
        // The run stores the chosen type in the global record.
        EXPECT_EQ(CnvParams().OUTTYPE, c.type);
    }
}

TEST_F(CnvMultiTest, ControlsFollowTheUnitTheModeTheSplitAndTheType) {
    // Converts 25.4 mm to 200 pixels, a length that reads as a round figure in both units: 25.4 at
    // first, then 1.000000 after the switch to inches.
    CnvParams().FILLTERWIDTH = CnvParams().FILLTERHEIGHT = CnvParams().MAXLINEWIDTH =
        settings::UnitToPixel(settings::kUnitMM, 25.4, 200);
    CnvParams().ENABLELAYER = 1;
    CnvParams().CNVMODE = 0;
    Run([&](D& d) {
        EXPECT_EQ(Control<QLineEdit>(d, D::kFilterWidth)->text(), "25.4");
        Choose(d, D::kUnit, 1);
        for (int id : {D::kFilterWidth, D::kFilterHeight, D::kMaxWidth})
            EXPECT_EQ(Control<QLineEdit>(d, id)->text(), "1.000000") << id;
        EXPECT_EQ(Control<QLabel>(d, 3218)->text(), "inch");

        // kSmooth is disabled while CNVMODE is 0 and becomes available once kMap is clicked.
        EXPECT_FALSE(Control<QWidget>(d, D::kSmooth)->isEnabled());
        Choose(d, D::kSplitList, 3);
        EXPECT_TRUE(Control<QWidget>(d, D::kLayerSettings)->isEnabled()) << "線幅分割 in CAD mode";
        Click(d, D::kMap);
        EXPECT_TRUE(Control<QWidget>(d, D::kSmooth)->isEnabled());
        EXPECT_TRUE(Control<QWidget>(d, D::kMaxWidth)->isEnabled());
        // The split choice is still 3, so it is the mode alone that disables the layer settings.
        EXPECT_FALSE(Control<QWidget>(d, D::kLayerSettings)->isEnabled());

        Choose(d, D::kSplitList, 0);
        EXPECT_TRUE(Control<QWidget>(d, D::kLayerNames)->isEnabled());
        // This type disables the layer names but leaves the box checked, which is why ENABLELAYER
        // is still 1 after the run below.
        Choose(d, D::kOutType, 2);
        EXPECT_FALSE(Control<QWidget>(d, D::kLayerNames)->isEnabled()) << "R12J DXF";
        EXPECT_TRUE(Control<QCheckBox>(d, D::kLayerNames)->isChecked()) << "the check stays";

        EXPECT_FALSE(Control<QWidget>(d, D::kRun)->isEnabled()) << "no inputs";
        Click(d, D::kAdd);
        EXPECT_TRUE(Control<QWidget>(d, D::kRun)->isEnabled());
        EXPECT_EQ(Control<QLineEdit>(d, D::kCount)->text(), "2");
        // Removes the second of the two entries. The next click on kRemove comes without choosing
        // a row again, so the remaining entry must be current by then.
        Control<QListWidget>(d, D::kInputs)->setCurrentRow(1);
        Click(d, D::kRemove);
        EXPECT_EQ(Control<QLineEdit>(d, D::kCount)->text(), "1");
        Click(d, D::kRemove);
        EXPECT_FALSE(Control<QWidget>(d, D::kRun)->isEnabled()) << "the last entry removed";
        EXPECT_FALSE(Control<QWidget>(d, D::kRemove)->isEnabled());

        Control<QLineEdit>(d, D::kFolder)->setText(QString::fromStdString(out_));
        Click(d, D::kAdd);
        Click(d, D::kRun);
        EXPECT_EQ(CnvParams().ENABLELAYER, 1) << "the check's state";
        EXPECT_EQ(CnvParams().CNVUNIT, 1);
        EXPECT_EQ(CnvParams().CNVMODE, 1);
        // One inch at 200 dpi. The value has passed through the edit field's text, hence the
        // tolerance.
        EXPECT_NEAR(CnvParams().MAXLINEWIDTH, 200, 1e-3);

        Control<QLineEdit>(d, D::kSmooth)->setText("12");
        messages_.Clear();
        // Cancelling also checks the fields: 12 raises message 61713 and leaves the result at 0,
        // meaning still open, while 5 lets the dialog close.
        d.OnCancel();
        EXPECT_EQ(d.result(), 0) << "a precision of 12 keeps it open";
        EXPECT_EQ(Ids(), std::vector<unsigned>{61713});
        Control<QLineEdit>(d, D::kSmooth)->setText("5");
        d.OnCancel();
        EXPECT_EQ(d.result(), ui::Dialog::kCancel);
    }, {"/scan/a.tif", "/scan/b.tif"});
}

TEST_F(CnvMultiTest, AFolderThatTakesNoFileConvertsNothing) {
    settings::testing::Spit(root_ + "/file", "x");
    // Three unusable folders: one that does not exist, a path that is a regular file, and an empty
    // field. Each gives a single message 50028 before the converter is reached.
    for (const std::string& folder : {root_ + "/missing", root_ + "/file", std::string()}) {
        SCOPED_TRACE(folder);
        messages_.Clear();
        Run(
            [&](D& d) {
                Click(d, D::kAdd);
                Control<QLineEdit>(d, D::kFolder)->setText(QString::fromStdString(folder));
                Click(d, D::kRun);
            },
            {"/scan/a.tif"});
        EXPECT_EQ(Ids(), std::vector<unsigned>{50028});
        EXPECT_TRUE(calls_.empty());
    }
}

TEST_F(CnvMultiTest, OverwrittenTargetsAreNamedFirst) {
    // The one target that is on disk before the run; the other clashes come from the inputs
    // themselves.
    settings::testing::Spit(out_ + "/old.dxf", "old");
    struct Case {
        std::vector<std::string> inputs;
        int answer;
        std::vector<std::string> named;
        std::size_t converted;
    };
    // Two inputs named plan.tif in different folders both lead to plan.dxf, so it is named once
    // although no such file exists yet. No converts neither input and yes converts both. With
    // old.rvx the clash is with the file on disk, and no also holds back new.tif, which has no
    // clash. The last pair has no clash and must run without a question.
    const Case cases[] = {
        {{"/a/plan.tif", "/b/plan.tif"}, message::IDNO, {"/plan.dxf"}, 0},
        {{"/a/plan.tif", "/b/plan.tif"}, message::IDYES, {"/plan.dxf"}, 2},
        {{"/a/old.rvx", "/a/new.tif"}, message::IDNO, {"/old.dxf"}, 0},
        {{"/a/one.tif", "/a/two.tif"}, 0, {}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.inputs[0] + " " + c.inputs[1]);
        messages_.Clear();
        calls_.clear();
        // An answer of 0 marks a case where no question is expected, so none is queued.
        if (c.answer) messages_.QueueAnswer(c.answer);
        Run(
            [&](D& d) {
                Click(d, D::kAdd);
                Control<QLineEdit>(d, D::kFolder)->setText(QString::fromStdString(out_));
                Click(d, D::kRun);
            },
            c.inputs);
        EXPECT_EQ(calls_.size(), c.converted);
        if (c.named.empty()) {
            EXPECT_TRUE(messages_.Messages().empty());
            continue;
        }
        // Stops here unless there is exactly one message, which makes the index below valid.
        ASSERT_EQ(Ids(), std::vector<unsigned>{50204});
        const message::Message& m = messages_.Messages()[0];
        std::string text;
        // Each clashing target stands on its own line, ahead of the question.
        for (const std::string& n : c.named) text += out_ + n + "\n";
        EXPECT_EQ(m.text, text + "は既に存在します。\n上書きしますか?");
        EXPECT_EQ(m.caption, "連続ﾌｧｲﾙ出力");
        EXPECT_EQ(m.type, message::MB_YESNO | message::MB_ICONWARNING);
    }
}

TEST_F(CnvMultiTest, OnlyWrittenTargetsAreListed) {
    convertAnswer_ = 0;
    Run(
        [&](D& d) {
            Click(d, D::kAdd);
            Control<QLineEdit>(d, D::kFolder)->setText(QString::fromStdString(out_));
            Click(d, D::kRun);
            EXPECT_TRUE(Listed(d, D::kOutputs).isEmpty());
        },
        {"/a/one.tif"});
    // The converter was called, so the empty list comes from its answer of 0 and not from a
    // skipped input.
    EXPECT_EQ(calls_.size(), 1u);
}

TEST_F(CnvMultiTest, ATextListTypeFromAParameterFileBecomesR14Dxf) {
    CnvParams().OUTTYPE = 5;
    Run(
        [&](D& d) {
            EXPECT_EQ(Control<QComboBox>(d, D::kOutType)->currentText(), "R14 DXF");
            Click(d, D::kAdd);
            Control<QLineEdit>(d, D::kFolder)->setText(QString::fromStdString(out_));
            Click(d, D::kRun);
        },
        {"/a/one.tif"});
    ASSERT_EQ(calls_.size(), 1u);
    EXPECT_EQ(calls_[0].second, out_ + "/one.dxf");
    // The replacement type is written back to the record by the run, so the 5 does not survive.
    EXPECT_EQ(CnvParams().OUTTYPE, 0);
}

TEST_F(CnvMultiTest, ADwgTypeIsRefusedForEachFileAndNothingIsConverted) {
    // A parameter file naming R12J DWG loads; the run refuses each file.
    const std::string file = root_ + "/dwg.cnv";
    // The type is changed in a copy, leaving the default file in the source tree as it is.
    std::filesystem::copy_file(std::string(TW_SOURCE_DIR) + "/data/default.cnv", file);
    {
        ProfileFile profile(file);
        ASSERT_TRUE(profile.Load());
        profile.WriteString("CNVMULTI", "OUTTYPE", "3");
        ASSERT_TRUE(profile.Save());
    }
    document::SetCnvFileChooser(
        [&](bool, const std::string&, const std::string&) { return std::optional<std::string>(file); });
    // With this target already present, an overwrite question would appear if the type were not
    // refused first.
    settings::testing::Spit(out_ + "/one.dwg", "old");
    // Type 1 is picked in the combo box and type 3 arrives through a loaded parameter file, so
    // both ways in are covered.
    for (int type : {1, 3}) {
        SCOPED_TRACE(type);
        messages_.Clear();
        calls_.clear();
        Run(
            [&](D& d) {
                if (type == 3) {
                    Click(d, D::kLoadParams);
                    EXPECT_EQ(Control<QComboBox>(d, D::kOutType)->currentText(), "R12J DWG");
                    EXPECT_TRUE(messages_.Messages().empty()) << "the file loads";
                } else {
                    Choose(d, D::kOutType, type);
                }
                Click(d, D::kAdd);
                Control<QLineEdit>(d, D::kFolder)->setText(QString::fromStdString(out_));
                Click(d, D::kRun);
                EXPECT_TRUE(Listed(d, D::kOutputs).isEmpty());
            },
            {"/a/one.tif", "/b/two.rvx"});
        EXPECT_TRUE(calls_.empty());
        const std::string why = "\nこのシステムではDWGファイルは出力できません。\nDXFファイル(R14 DXF、R12J DXF)を選んでください。";
        std::vector<message::Message> expected;
        // One error for each input, in input order, naming the target it would have had.
        for (const char* name : {"/one.dwg", "/two.dwg"})
            expected.push_back({0, out_ + name + why, message::MB_OK | message::MB_ICONERROR, {}});
        EXPECT_EQ(messages_.Messages(), expected) << "no overwrite question either";
    }
    EXPECT_EQ(settings::testing::Slurp(out_ + "/one.dwg"), "old");
    EXPECT_FALSE(std::filesystem::exists(out_ + "/two.dwg"));
}

TEST_F(CnvMultiTest, ParameterFilesAreSavedFromTheDialogAndLoadedIntoIt) {
    const std::string saved = root_ + "/saved.cnv";
    // The same chooser answers both saving and opening, so every later load in this test reads the
    // file saved here.
    std::string answer = saved;
    document::SetCnvFileChooser(
        [&](bool, const std::string&, const std::string&) { return std::optional<std::string>(answer); });
    Run([&](D& d) {
        // Saving must take the values from the controls and write them to the file without storing
        // them in the global record.
        const exchange::CnvParamRecord before = CnvParams();
        Choose(d, D::kUnit, 1);
        Control<QLineEdit>(d, D::kMaxWidth)->setText("0.5");
        Control<QLineEdit>(d, D::kSmooth)->setText("7");
        Click(d, D::kSaveParams);
        EXPECT_EQ(Control<QLabel>(d, D::kParamPath)->text().toStdString(), saved);
        EXPECT_EQ(std::memcmp(&before, &CnvParams(), sizeof before), 0) << "memory as before";
    });
    ProfileFile file(saved);
    ASSERT_TRUE(file.Load());
    EXPECT_EQ(file.GetString("CNVPARAM", "CNVUNIT", "?"), "1");
    EXPECT_EQ(file.GetString("CNVMULTI", "CNVSMOOTH", "?"), "7");
    EXPECT_EQ(file.GetString("CNVMULTI", "MAXLINEWIDTH", "?"), "100.000000") << "0.5 inch at 200 dpi";

    // Another copy of the program reads it back through its own open command.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        exchange::ResetCnvParams();
        const bool ok = document::OpenCnvParamFile() == 1 && CnvParams().CNVUNIT == 1 &&
                        CnvParams().CNVSMOOTH == 7 && CnvParams().MAXLINEWIDTH == 100.0;
        ::_exit(ok ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "read back in another process";

    // Loaded: the lengths in the dialog's unit, six decimals.
    file.WriteString("CNVPARAM", "CNVUNIT", "0");
    ASSERT_TRUE(file.Save());
    Run([&](D& d) {
        // Switching to inches first means that the load has to change the unit back; otherwise the
        // checks below could pass without it.
        Choose(d, D::kUnit, 1);
        Click(d, D::kLoadParams);
        EXPECT_EQ(Control<QComboBox>(d, D::kUnit)->currentIndex(), 0);
        // The file still holds 100 pixels, which at 200 dpi is half an inch, or 12.7 mm.
        EXPECT_EQ(Control<QLineEdit>(d, D::kMaxWidth)->text(), "12.700000");
        EXPECT_EQ(Control<QLineEdit>(d, D::kSmooth)->text(), "7");
        EXPECT_EQ(Control<QLabel>(d, 3218)->text(), "mm");
    });
}

TEST_F(CnvMultiTest, PictureOfTheDialog) {
    exchange::CnvParamPath() = root_ + "/user/QXStudio/default.cnv";
    Run(
        [&](D& d) {
            Click(d, D::kAdd);
            Control<QLineEdit>(d, D::kFolder)->setText(QString::fromStdString(out_));
            // Running first fills the output list, so the picture shows both lists with entries.
            Click(d, D::kRun);
            d.show();
            // Lets the pending show and paint events take effect before the picture is taken.
            QApplication::processEvents();
            app::testing::SaveShot(&d, "i85_cnv_multi");
        },
        {"/scan/plan1.tif", "/scan/plan2.tif"});
}

}  // namespace
}  // namespace tw::dialogs
