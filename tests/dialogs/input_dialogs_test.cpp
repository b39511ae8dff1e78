// The small input dialogs 334, 333, 337, 352 and 372: the interval's unit
// and scale conversion, the angle's range and memory, the magnification's
// single field, the measured value's buttons and the height's modes.
#include <gtest/gtest.h>

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <functional>

#include "dialogs/input_dialogs.h"
#include "platform/message/message_sink.h"
#include "platform/ui/string_table.h"
#include "settings/active_document.h"
#include "settings/settings.h"
#include "settings/units.h"
#include "support/modal_runner.h"

namespace tw::dialogs {
namespace {

// Runs the input dialogs against a fake active document whose scale and resolution a test can set,
// since lengths are converted through both. The fixture resets the settings and the dialogs'
// module state before and after a test, because entered values outlive a dialog and would
// otherwise leak into the next test. Run puts a callback in the user's place, TypeOk enters a text
// and presses OK, and the test then reads the dialog's public members for what was accepted.
struct FakeDocument : settings::ActiveDocument {
    int num = 1, den = 1;
    double dpi = 200.0;
    double Resolution() const override { return dpi; }
    void GetScale(int& n, int& d) const override {
        n = num;
        d = den;
    }
};

// Lets the document source, a lambda without captures, reach the fixture's doc_. SetUp points it
// there and TearDown clears it.
FakeDocument* g_doc = nullptr;

class InputDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        settings::ResetSettings();
        ui::InstallProgramStrings();
        input_dialogs_testing::ResetModuleState();
        g_doc = &doc_;
        // The cast gives the lambda the base pointer as its return type. The source looks g_doc up
        // at the time of the call, so changes a test makes to doc_ count at once.
        settings::SetActiveDocumentSource([] { return static_cast<settings::ActiveDocument*>(g_doc); });
    }
    void TearDown() override {
        // The source is removed before g_doc is cleared, and both before doc_ is destroyed with
        // the fixture.
        settings::SetActiveDocumentSource(nullptr);
        g_doc = nullptr;
        settings::ResetSettings();
        input_dialogs_testing::ResetModuleState();
    }
    // DoModal with act in place of the user; act answers the code.
    int Run(ui::Dialog& dialog, std::function<int(ui::Dialog&)> act) {
        tw::testing::ScopedModalRunner runner(std::move(act));
        return dialog.DoModal();
    }
    static QLineEdit* Edit(QWidget& d, int id) { return d.findChild<QLineEdit*>(QString::number(id)); }
    static QWidget* Control(QWidget& d, int id) { return d.findChild<QWidget*>(QString::number(id)); }
    static QString LabelText(QWidget& d, int id) { return d.findChild<QLabel*>(QString::number(id))->text(); }
    static void Shot(QWidget& d, const char* name) {
        // Pictures are saved only when TW_SHOTS names a folder; otherwise the call does nothing.
        if (const char* folder = std::getenv("TW_SHOTS")) d.grab().save(QDir(folder).filePath(name));
    }
    // Types text into the edit and presses OK; the code it ended with (0: stayed open).
    static int TypeOk(ui::Dialog& d, int id, const char* text) {
        Edit(d, id)->setText(QString::fromUtf8(text));
        return tw::testing::ScopedModalRunner::PressOk(d);
    }

    FakeDocument doc_;
    message::RecordingSink sink_;
    message::ScopedSink scoped_{sink_};
};

TEST_F(InputDialogTest, IntervalInTheDisplayUnitAsARealLength) {
    // Typed lengths are real ones and m_dInterval is millimetres on the drawing: 0.5 m is 500 mm,
    // at 1:2 that gives 250. Pixels ignore the scale and use the resolution, so 200 pixels at 200
    // dpi are one inch even at 1:50. A new dialog starts at one display unit before scaling, hence
    // "50" for millimetres at 1:50 and "2" for metres at 1:2. Zero and negative intervals are
    // accepted.
    struct Case {
        int unit, num, den;
        const char* shown;
        const char* typed;
        double mm;
        const char* unitName;
    } cases[] = {
        {settings::kUnitCM, 1, 1, "1", "2", 20.0, "cm"},
        {settings::kUnitInch, 1, 1, "1", "1", 25.399999, "inch"},
        {settings::kUnitPixel, 1, 50, "1", "200", 25.399999, "pixel"},
        {settings::kUnitMM, 1, 50, "50", "50", 1.0, "mm"},
        {settings::kUnitMM, 1, 1, "1", "0", 0.0, "mm"},
        {settings::kUnitMM, 1, 1, "1", "-3", -3.0, "mm"},
        {settings::kUnitM, 1, 2, "2", "0.5", 250.0, "m"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.unitName);
        settings::CurrentSettings().unit = c.unit;
        doc_.num = c.num;
        doc_.den = c.den;
        CDlgInterval d;
        const int result = Run(d, [&](ui::Dialog& dlg) {
            EXPECT_EQ(dlg.windowTitle(), QStringLiteral("間隔入力"));
            EXPECT_EQ(LabelText(dlg, 3238), QString::fromLatin1(c.unitName));
            EXPECT_EQ(Edit(dlg, 3236)->text(), QString::fromLatin1(c.shown));
            EXPECT_EQ(Control(dlg, 2)->property("text").toString(), QStringLiteral("終了(&X)"));
            if (c.unit == settings::kUnitCM) Shot(dlg, "i72_334_interval.png");
            return TypeOk(dlg, 3236, c.typed);
        });
        EXPECT_EQ(result, ui::Dialog::kOk);
        // The tolerance is tight enough to tell the inch of 25.399999 mm used here from 25.4,
        // which is 1e-6 away.
        EXPECT_NEAR(d.m_dInterval, c.mm, 1e-9);
    }
    // Run again, the dialog shows the interval entered last.
    settings::CurrentSettings().unit = settings::kUnitMM;
    doc_.num = doc_.den = 1;
    // The same object is run repeatedly on purpose: the fresh dialogs in the loop open at one unit
    // whatever was entered before them.
    CDlgInterval again;
    Run(again, [](ui::Dialog& dlg) { return TypeOk(dlg, 3236, "7.5"); });
    Run(again, [](ui::Dialog& dlg) {
        EXPECT_EQ(Edit(dlg, 3236)->text(), QStringLiteral("7.5"));
        return static_cast<int>(ui::Dialog::kCancel);
    });
    // Text that is no number keeps the dialog open.
    Run(again, [&](ui::Dialog& dlg) {
        // A result of 0 means still open, so the callback has to end the run itself with cancel.
        EXPECT_EQ(TypeOk(dlg, 3236, "abc"), 0);
        return static_cast<int>(ui::Dialog::kCancel);
    });
    EXPECT_FALSE(sink_.Messages().empty());
}

TEST_F(InputDialogTest, FixedRotateRangeAndTheSharedAngle) {
    CDlgFixedRotate first;
    Run(first, [](ui::Dialog& dlg) {
        EXPECT_EQ(dlg.windowTitle(), QStringLiteral("固定回転"));
        EXPECT_EQ(Edit(dlg, 3118)->text(), QStringLiteral("10"));
        Shot(dlg, "i72_333_fixed_rotate.png");
        // The range ends at 360 in size: 360.5 keeps the dialog open, while -360, the limit
        // itself, is accepted.
        EXPECT_EQ(TypeOk(dlg, 3118, "360.5"), 0);
        return TypeOk(dlg, 3118, "-360");
    });
    EXPECT_EQ(first.m_dAngle, -360);
    // OK stores the angle in the global as well as in the dialog, which is how the next object
    // comes to show it.
    EXPECT_EQ(g_dFixedRotateAngle, -360);
    CDlgFixedRotate second;
    // A caption set before the run replaces the default title, but the remembered angle is the
    // same one.
    second.SetCaption("角度入力");
    Run(second, [](ui::Dialog& dlg) {
        EXPECT_EQ(dlg.windowTitle(), QStringLiteral("角度入力"));
        EXPECT_EQ(Edit(dlg, 3118)->text(), QStringLiteral("-360"));
        return TypeOk(dlg, 3118, "12");  // cancelled below: nothing kept
    });
    CDlgFixedRotate third;
    Run(third, [](ui::Dialog& dlg) {
        Edit(dlg, 3118)->setText("50");
        return static_cast<int>(ui::Dialog::kCancel);
    });
    // OK in the second dialog stored 12. The third typed 50 and was cancelled, so 12 remains.
    EXPECT_EQ(g_dFixedRotateAngle, 12);
}

TEST_F(InputDialogTest, ScaleFactorOneForBothAndItsRange) {
    CDlgScaleFactor d;
    // With 0 a single factor serves both directions: the label names both, and the three controls
    // of the Y direction are disabled.
    d.m_bSeparateXY = 0;
    const int result = Run(d, [](ui::Dialog& dlg) {
        EXPECT_EQ(LabelText(dlg, 3492), QStringLiteral("XY方向"));
        for (int id : {3493, 3494, 3495}) EXPECT_FALSE(Control(dlg, id)->isEnabled()) << id;
        Shot(dlg, "i72_337_scale_factor.png");
        // A factor of zero is refused and the dialog stays open for the next entry.
        EXPECT_EQ(TypeOk(dlg, 3491, "0"), 0);
        return TypeOk(dlg, 3491, "150");
    });
    EXPECT_EQ(result, ui::Dialog::kOk);
    EXPECT_EQ(d.m_dScaleX, 150);
    // Y takes the value typed for X, as its own edit is disabled.
    EXPECT_EQ(d.m_dScaleY, 150);

    // m_bSeparateXY keeps its default here, which gives two independent factors: 200 for X and 50
    // for Y.
    CDlgScaleFactor both;
    Run(both, [](ui::Dialog& dlg) {
        EXPECT_EQ(LabelText(dlg, 3492), QStringLiteral("X方向"));
        Edit(dlg, 3494)->setText("50");
        return TypeOk(dlg, 3491, "200");
    });
    EXPECT_EQ(both.m_dScaleX, 200);
    EXPECT_EQ(both.m_dScaleY, 50);
}

TEST_F(InputDialogTest, MeasureChangeButtonsReturnTheTypedValue) {
    // Both buttons close the dialog with their own id as the result, so the caller can tell which
    // was pressed. The text "x" is no number: the dialog still closes, and m_dValue keeps the 3.0
    // set before the run.
    struct Case {
        int button;
        const char* typed;
        double value;
    } cases[] = {{3510, "12.5", 12.5}, {3511, "-4", -4}, {3510, "x", 3.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        CDlgMeasureChange d;
        d.m_dValue = 3.0;
        const int result = Run(d, [&](ui::Dialog& dlg) {
            // OK is disabled unless m_bCanExecute is set, as the run below does.
            EXPECT_FALSE(Control(dlg, 1)->isEnabled());
            EXPECT_TRUE(Control(dlg, 3510)->isEnabled());
            Shot(dlg, "i72_352_measure_change.png");
            Edit(dlg, 3509)->setText(QString::fromUtf8(c.typed));
            QTest::mouseClick(static_cast<QPushButton*>(Control(dlg, c.button)), Qt::LeftButton);
            return dlg.result();
        });
        EXPECT_EQ(result, c.button);
        EXPECT_EQ(d.m_dValue, c.value);
    }
    CDlgMeasureChange run;
    run.m_bCanExecute = 1;
    EXPECT_EQ(Run(run, [](ui::Dialog& dlg) {
                  EXPECT_TRUE(Control(dlg, 1)->isEnabled());
                  return TypeOk(dlg, 3509, "8");
              }),
              ui::Dialog::kOk);
    EXPECT_EQ(run.m_dValue, 8);
}

TEST_F(InputDialogTest, HeightModes) {
    CDlgHeight one;
    // Set so that the check after OK can show that the disabled increment edit leaves the caller's
    // value as it was.
    one.m_dIncrement = 0.25;
    one.m_bIndexEnabled = 0;
    Run(one, [](ui::Dialog& dlg) {
        EXPECT_EQ(LabelText(dlg, 3313), QStringLiteral("高さ"));
        EXPECT_FALSE(Control(dlg, 3312)->isEnabled());
        EXPECT_FALSE(Control(dlg, 3314)->isEnabled());
        EXPECT_FALSE(Control(dlg, 3490)->isEnabled());
        Shot(dlg, "i72_372_height.png");
        return TypeOk(dlg, 3311, "12.5");
    });
    EXPECT_EQ(one.m_dHeight, 12.5);
    EXPECT_EQ(one.m_dIncrement, 0.25);

    CDlgHeight base;
    // Mode 1 relabels the height as a base height and enables the increment. The index heights can
    // be edited too, as m_bIndexEnabled keeps its default.
    base.m_nMode = 1;
    Run(base, [](ui::Dialog& dlg) {
        EXPECT_EQ(LabelText(dlg, 3313), QStringLiteral("基準高さ"));
        EXPECT_TRUE(Control(dlg, 3312)->isEnabled());
        Edit(dlg, 3312)->setText("5");
        Edit(dlg, 3490)->setText("10, 20");
        // Too large a height is refused although it is a valid number.
        EXPECT_EQ(TypeOk(dlg, 3311, "4e35"), 0);
        return TypeOk(dlg, 3311, "100");
    });
    EXPECT_EQ(base.m_dHeight, 100);
    EXPECT_EQ(base.m_dIncrement, 5);
    // The list is handed back as the text typed, with its comma and space.
    EXPECT_EQ(base.m_strIndexHeights, "10, 20");
}

}  // namespace
}  // namespace tw::dialogs
