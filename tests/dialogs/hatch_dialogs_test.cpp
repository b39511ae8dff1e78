// The hatching interval dialog (1073): the fields of each pattern, the
// range checks that keep a pattern shown, the working copy that OK makes
// current and 保存 writes.
#include "dialogs/hatch_dialogs.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <algorithm>
#include <functional>
#include <vector>

#include "entities/services.h"
#include "platform/message/message_sink.h"
#include "platform/ui/string_table.h"
#include "settings/settings.h"
#include "settings/settings_test_support.h"
#include "support/modal_runner.h"

namespace tw::dialogs {
namespace {

// Drives the dialog through its real widgets, found by control id, while a callback stands in for
// the user inside DoModal. A test picks a pattern in the combo box, types into the edits, and ends
// by answering a code or by the dialog's own OK, cancel or save. It then compares three places:
// the 28 hatch values in the current settings, the defaults for new hatchings and the settings
// text. Refusals are counted in a recording message sink that lasts as long as the test.
class HatchIntervalTest : public settings::testing::AppFolderTest {
protected:
    void SetUp() override {
        AppFolderTest::SetUp();
        ui::InstallProgramStrings();
    }
    static int Run(ui::Dialog& d, const std::function<int()>& act) {
        tw::testing::ScopedModalRunner runner([&](ui::Dialog&) { return act(); });
        return d.DoModal();
    }
    // The visible fields: label and value.
    static std::vector<std::pair<QString, QString>> Shown(QWidget& d) {
        // Label i has id 4096 + 2i and its edit the id after it, so i = 2 is the pair 4100 and
        // 4101. The two must be shown or hidden together. isVisibleTo asks about visibility
        // relative to the dialog, so the answer doesn't depend on the dialog being on screen.
        std::vector<std::pair<QString, QString>> out;
        for (int i = 0; i < 5; ++i) {
            auto* label = d.findChild<QLabel*>(QString::number(4096 + 2 * i));
            auto* edit = d.findChild<QLineEdit*>(QString::number(4097 + 2 * i));
            EXPECT_EQ(label->isVisibleTo(&d), edit->isVisibleTo(&d)) << i;
            if (edit->isVisibleTo(&d)) out.push_back({label->text(), edit->text()});
        }
        return out;
    }
    static QComboBox* Combo(QWidget& d) { return d.findChild<QComboBox*>(QStringLiteral("4095")); }
    static void Type(QWidget& d, int id, const char* text) {
        auto* edit = d.findChild<QLineEdit*>(QString::number(id));
        ASSERT_NE(edit, nullptr) << id;
        edit->setText(QString::fromUtf8(text));
    }
    static void Press(QWidget& d, int id) { d.findChild<QAbstractButton*>(QString::number(id))->click(); }
    static void Shot(QWidget& d, const char* name) {
        if (const char* folder = std::getenv("TW_SHOTS")) d.grab().save(QDir(folder).filePath(name));
    }
    static std::vector<double> Style() {
        const double* h = settings::CurrentSettings().hatch;
        // Copies the 28 values, so a snapshot taken before a dialog runs doesn't change with the
        // settings.
        return {h, h + 28};
    }

    // Declared before scoped_, which holds a reference to it: members are built in this order and
    // destroyed in reverse.
    message::RecordingSink sink_;
    message::ScopedSink scoped_{sink_};
};

using Fields = std::vector<std::pair<QString, QString>>;

TEST_F(HatchIntervalTest, EachPatternShowsItsFieldsInOrder) {
    CDlgHatchInterval d;
    Run(d, [&] {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("ハッチング間隔"));
        EXPECT_EQ(Combo(d)->count(), 9);
        EXPECT_EQ(Combo(d)->currentText(), QStringLiteral("塗りつぶし"));
        EXPECT_EQ(Shown(d), (Fields{{"透明度(&T)", "50"}}));
        Shot(d, "i74_dialog_1073_fill.png");
        Combo(d)->setCurrentIndex(2);
        EXPECT_EQ(Shown(d), (Fields{{"角度(&A)", "45"}, {"間隔(&N)", "10"}, {"角度２(&R)", "135"}, {"間隔２(&V)", "10"}}));
        Combo(d)->setCurrentIndex(7);
        EXPECT_EQ(Shown(d).size(), 5u);
        EXPECT_EQ(Shown(d)[4], (std::pair<QString, QString>{"垂直方向の隙間(&V)", "2"}));
        Shot(d, "i74_dialog_1073_block.png");
        Combo(d)->setCurrentIndex(5);
        EXPECT_EQ(Shown(d), (Fields{{"角度(&A)", "0"}, {"間隔(&N)", "1.6"}, {"間隔増加率(&G)", "1.6"}}));
        return 2;
    });
    EXPECT_TRUE(sink_.Messages().empty());
}

TEST_F(HatchIntervalTest, AValueOutOfRangeKeepsItsPatternShown) {
    // Covers both sides of a limit where it can: angle 200 is refused and -180 accepted, increase
    // rate 0.5 refused and 1 accepted. An interval of 0 and a transparency of 101 are refused too.
    struct Case {
        int pattern;
        int field;
        const char* typed;
        bool refused;
    } cases[] = {{1, 4097, "200", true}, {1, 4097, "-180", false}, {5, 4101, "0.5", true},
                 {5, 4101, "1", false},  {0, 4097, "101", true},   {1, 4099, "0", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        sink_.Clear();
        CDlgHatchInterval d;
        Run(d, [&] {
            Combo(d)->setCurrentIndex(c.pattern);
            Type(d, c.field, c.typed);
            // Leaving the pattern is what runs the check. A refused value puts the combo back on
            // the old pattern, an accepted one lets it go to 8.
            Combo(d)->setCurrentIndex(8);
            EXPECT_EQ(Combo(d)->currentIndex(), c.refused ? c.pattern : 8);
            EXPECT_EQ(sink_.Messages().size(), c.refused ? 1u : 0u);
            if (c.refused) {
                // The refused text stays in the edit for the user to correct.
                EXPECT_EQ(d.findChild<QLineEdit*>(QString::number(c.field))->text(), c.typed);
                // OK is refused alike.
                d.OnOK();
                // A result of 0 means that OnOK did not close the dialog.
                EXPECT_TRUE(d.result() == 0);
            }
            return 2;
        });
    }
}

TEST_F(HatchIntervalTest, OkKeepsEveryPatternsValuesAndCancelNone) {
    // Reference for both halves: cancel must leave it equal, and OK may change two entries of it.
    const std::vector<double> before = Style();
    {
        CDlgHatchInterval d;
        Run(d, [&] {
            Combo(d)->setCurrentIndex(1);
            Type(d, 4099, "16");
            Combo(d)->setCurrentIndex(3);
            Type(d, 4101, "4");
            d.OnCancel();
            return d.result();
        });
        EXPECT_EQ(Style(), before);
    }
    // A new dialog starts from the unchanged settings, so both values are typed again.
    CDlgHatchInterval d;
    const int result = Run(d, [&] {
        Combo(d)->setCurrentIndex(1);
        Type(d, 4099, "16");
        Combo(d)->setCurrentIndex(3);
        Type(d, 4101, "4");
        return tw::testing::ScopedModalRunner::PressOk(d);
    });
    EXPECT_EQ(result, 1);
    std::vector<double> want = before;
    // The interval of pattern 1 is entry 1, and the field 4101 of pattern 3 is entry 7. Both
    // arrive although pattern 1 was no longer shown when OK was pressed.
    want[1] = 16;
    want[7] = 4;
    EXPECT_EQ(Style(), want);
    // New hatchings take the values at once.
    EXPECT_EQ(GetEntitySettings().hatchDefaults[1][1], 16);
    // OK changes the settings in memory but leaves the settings text without the style.
    EXPECT_EQ(SettingsText().find("HatchStyle"), std::string::npos);
}

TEST_F(HatchIntervalTest, SaveWritesTheStyleInThousandths) {
    CDlgHatchInterval d;
    const int result = Run(d, [&] {
        Combo(d)->setCurrentIndex(1);
        Type(d, 4099, "16");
        // The save button also closes the dialog with OK's code 1, so the value is both current
        // and written.
        Press(d, 3019);
        return d.result();
    });
    EXPECT_EQ(result, 1);
    EXPECT_EQ(settings::CurrentSettings().hatch[1], 16);
    // Values are written times 1000 as whole numbers: 16 becomes 16000.
    EXPECT_NE(SettingsText().find("HatchStyle=45000,16000,45000,135000,"), std::string::npos);
}

}  // namespace
}  // namespace tw::dialogs
