#include "platform/ui/dialog_data.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>

#include "platform/message/message_sink.h"
#include "platform/ui/string_table.h"
#include "settings/settings_test_support.h"
#include "support/modal_runner.h"

namespace tw::ui {
namespace {

// A small dialog: resolution 30-2000 (3035), a width (3072), a check box
// (3110), a radio group (3001-3003) and a combo (4004).
class SampleDialog : public Dialog {
public:
    double dpi = 200.0;
    double width = 297.0;
    int erase = 1;
    int paper = 2;
    int pattern = 1;
    int inits = 0;

    SampleDialog() {
        auto* layout = new QVBoxLayout(this);
        for (int id : {3035, 3072}) Add<QLineEdit>(layout, id);
        Add<QCheckBox>(layout, 3110);
        for (int id : {3001, 3002, 3003}) Add<QRadioButton>(layout, id);
        auto* combo = Add<QComboBox>(layout, 4004);
        combo->addItems({"塗りつぶし", "シングル", "クロス"});
    }

protected:
    void DoDataExchange(DataExchange& dx) override {
        dx.Double(3035, dpi);
        dx.Range(3035, dpi, 30.0, 2000.0);
        dx.Double(3072, width);
        dx.Check(3110, erase);
        dx.Radio(3001, paper);
        dx.ComboIndex(4004, pattern);
    }
    void OnInitDialog() override { ++inits; }

private:
    template <typename W>
    W* Add(QVBoxLayout* layout, int id) {
        auto* w = new W(this);
        w->setObjectName(QString::number(id));
        layout->addWidget(w);
        return w;
    }
};

struct DialogDataTest : ::testing::Test {
    message::RecordingSink sink;
    message::ScopedSink scoped{sink};
    void SetUp() override { InstallProgramStrings(); }
    void TearDown() override { message::InstallStringLookup(nullptr); }
    static QLineEdit* Edit(QWidget& d, int id) { return d.findChild<QLineEdit*>(QString::number(id)); }
};

TEST_F(DialogDataTest, FillsTheControlsAndReadsThemBack) {
    SampleDialog d;
    ASSERT_TRUE(d.UpdateData(false));
    EXPECT_EQ(Edit(d, 3035)->text(), "200");
    EXPECT_EQ(Edit(d, 3072)->text(), "297");
    EXPECT_TRUE(d.findChild<QCheckBox*>("3110")->isChecked());
    EXPECT_TRUE(d.findChild<QRadioButton*>("3003")->isChecked());
    EXPECT_EQ(d.findChild<QComboBox*>("4004")->currentIndex(), 1);

    Edit(d, 3035)->setText(" 400.5 ");
    Edit(d, 3072)->setText("1e3");
    d.findChild<QCheckBox*>("3110")->setChecked(false);
    d.findChild<QRadioButton*>("3001")->setChecked(true);
    d.findChild<QComboBox*>("4004")->setCurrentIndex(2);
    ASSERT_TRUE(d.UpdateData(true));
    EXPECT_DOUBLE_EQ(d.dpi, 400.5);
    EXPECT_DOUBLE_EQ(d.width, 1000.0);
    EXPECT_EQ(d.erase, 0);
    EXPECT_EQ(d.paper, 0);
    EXPECT_EQ(d.pattern, 2);
    EXPECT_TRUE(sink.Messages().empty());
}

TEST_F(DialogDataTest, AFieldThatFailsShowsItsMessageTakesTheFocusAndStopsThePass) {
    struct Case {
        const char* dpiText;
        unsigned message;
        const char* text;
    };
    const Case cases[] = {
        {"29", 61716, "30 から 2000 までの数値を入力してください。"},
        {"2001", 61716, "30 から 2000 までの数値を入力してください。"},
        {"abc", 61715, "数値を入力してください。"},
        {"", 61715, "数値を入力してください。"},
        {"1,5", 61715, "数値を入力してください。"},
    };
    for (const Case& c : cases) {
        sink.Clear();
        SampleDialog d;
        d.show();
        d.UpdateData(false);
        Edit(d, 3035)->setText(c.dpiText);
        Edit(d, 3072)->setText("500");
        d.activateWindow();
        EXPECT_FALSE(d.UpdateData(true)) << c.dpiText;
        ASSERT_EQ(sink.Messages().size(), 1u) << c.dpiText;
        EXPECT_EQ(sink.Messages()[0].id, c.message);
        EXPECT_EQ(sink.Messages()[0].text, c.text);
        EXPECT_DOUBLE_EQ(d.width, 297.0) << "fields after the failed one stay as they were";
        EXPECT_EQ(QApplication::focusWidget() == nullptr || QApplication::focusWidget() == Edit(d, 3035), true);
    }
}

TEST_F(DialogDataTest, TheButtonsEndWithOkCancelOrSaveOnlyWhenTheFieldsRead) {
    struct Case {
        const char* dpiText;
        void (Dialog::*press)();
        int result;
    };
    const Case cases[] = {
        {"300", &Dialog::OnOK, Dialog::kOk},
        {"300", &Dialog::OnSave, Dialog::kSave},
        {"10", &Dialog::OnCancel, Dialog::kCancel},
        {"10", &Dialog::OnOK, -1},
        {"10", &Dialog::OnSave, -1},
    };
    for (const Case& c : cases) {
        SampleDialog d;
        int result = -1;
        QTimer::singleShot(0, &d, [&] {
            Edit(d, 3035)->setText(c.dpiText);
            (d.*c.press)();
            if (d.isVisible()) d.done(-1);  // still open: the fields were refused
        });
        result = d.DoModal();
        EXPECT_EQ(result, c.result) << c.dpiText;
    }
}

TEST_F(DialogDataTest, AnInstalledRunnerTakesThePlaceOfTheModalLoop) {
    struct Case {
        const char* dpiText;
        int (*act)(Dialog&);
        int result;
        double dpi;
    };
    const Case cases[] = {
        {"300", [](Dialog& d) { return tw::testing::ScopedModalRunner::PressOk(d); }, Dialog::kOk, 300.0},
        {"10", [](Dialog& d) { return tw::testing::ScopedModalRunner::PressOk(d); }, 0, 10.0},  // refused: still open
        {"300", [](Dialog&) { return Dialog::kSave; }, Dialog::kSave, 200.0},  // the runner's own code
    };
    for (const Case& c : cases) {
        SampleDialog d;
        bool sawFilled = false, sawInit = false, sawShown = false;
        int answer = 0;
        {
            tw::testing::ScopedModalRunner runner([&](Dialog& shown) {
                sawFilled = Edit(d, 3035)->text() == "200";
                sawInit = d.inits == 1;
                sawShown = shown.isVisible();
                Edit(d, 3035)->setText(c.dpiText);
                return c.act(shown);
            });
            // A modal loop would wait here for ever: nothing ends it.
            answer = d.DoModal();
            EXPECT_EQ(runner.runs, 1);
        }
        EXPECT_EQ(answer, c.result) << c.dpiText;
        EXPECT_TRUE(sawFilled && sawInit) << "the runner gets the dialog filled and initialised";
        EXPECT_FALSE(sawShown || d.isVisible()) << "exec() never ran";
        EXPECT_DOUBLE_EQ(d.dpi, c.dpi);
    }
    // Gone with its scope: exec() again.
    SampleDialog d;
    QTimer::singleShot(0, &d, [&] { d.OnCancel(); });
    EXPECT_EQ(d.DoModal(), Dialog::kCancel);
}

struct DialogPosTest : settings::testing::AppFolderTest {};

TEST_F(DialogPosTest, DialogsShareOnePlaceInTheSettings) {
    SampleDialog first;
    first.UseSharedPosition(true);
    QTimer::singleShot(0, &first, [&] {
        first.move(123, 45);
        first.OnCancel();
    });
    first.DoModal();
    EXPECT_NE(SettingsText().find("DialogPos0="), std::string::npos);
    int x = 0, y = 0;
    ASSERT_TRUE(settings::ReadDialogPos(x, y));
    EXPECT_EQ(x, first.pos().x());
    EXPECT_EQ(y, first.pos().y());

    SampleDialog second;
    second.UseSharedPosition(true);
    QPoint shownAt;
    QTimer::singleShot(0, &second, [&] {
        shownAt = second.pos();
        second.OnCancel();
    });
    second.DoModal();
    EXPECT_EQ(shownAt, QPoint(x, y));
}

}  // namespace
}  // namespace tw::ui
