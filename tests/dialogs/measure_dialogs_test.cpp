// The measuring tools' result dialogs (307, 306) and the scale measurement
// (300): what they show in the display unit and what 300 refuses.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <cmath>

#include "dialogs/measure_dialogs.h"
#include "platform/message/message_sink.h"
#include "platform/ui/string_table.h"
#include "settings/active_document.h"
#include "settings/settings.h"
#include "settings/units.h"
#include "support/modal_runner.h"

namespace tw::dialogs {
namespace {

using tw::testing::ScopedModalRunner;

// Shows measured millimetres through the settings' display unit and a fake drawing's scale and
// resolution, and reads the results back from the labels. The two result dialogs have their text
// ready after construction, so they are checked without being run. The scale measurement is run
// with a callback as the user, and a recording sink tells a silent refusal from one with a
// message.
struct Drawing : settings::ActiveDocument {
    int num = 1, den = 1;
    double dpi = 200;
    double Resolution() const override { return dpi; }
    void GetScale(int& n, int& d) const override {
        n = num;
        d = den;
    }
};

Drawing* g_drawing = nullptr;

class MeasureDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        settings::ResetSettings();
        ui::InstallProgramStrings();
        g_drawing = &drawing_;
        // The lambda has no captures, so it finds the fixture's drawing through the global, which
        // TearDown clears after removing the source.
        settings::SetActiveDocumentSource([] { return static_cast<settings::ActiveDocument*>(g_drawing); });
    }
    void TearDown() override {
        settings::SetActiveDocumentSource(nullptr);
        g_drawing = nullptr;
        settings::ResetSettings();
    }
    static QString Label(QWidget& d, int id) { return d.findChild<QLabel*>(QString::number(id))->text(); }
    static void Shot(QWidget& w, const char* name) {
        if (const char* folder = std::getenv("TW_SHOTS")) w.grab().save(QDir(folder).filePath(name));
    }

    Drawing drawing_;
    message::RecordingSink sink_;
    message::ScopedSink scoped_{sink_};
};

TEST_F(MeasureDialogTest, DistanceIsARealLengthExceptInPixels) {
    // Millimetres at 1:2 double the 10 measured to 20, and 15 mm at 1:1 are 1.5 cm. For pixels,
    // 25.4 mm at 400 dpi are 400, with the inch taken as exactly 25.4: 25.399999 would show
    // 400.000016.
    struct Case {
        int unit, num, den;
        double dpi, mm;
        const char* value;
    } cases[] = {
        {settings::kUnitPixel, 1, 2, 400, 25.4, "400.000000"},  // the drawing's resolution, no scale
        {settings::kUnitMM, 1, 2, 200, 10, "20.000000"},
        {settings::kUnitCM, 1, 1, 200, 15, "1.500000"},
    };
    for (const Case& c : cases) {
        settings::CurrentSettings().unit = c.unit;
        // Differs from the drawing's resolutions on purpose: if the pixel case used it, the label
        // would read 300.
        settings::CurrentSettings().dpi = 300;
        drawing_.num = c.num;
        drawing_.den = c.den;
        drawing_.dpi = c.dpi;
        CDlgMeasureDist d(c.mm);
        EXPECT_EQ(d.windowTitle(), QStringLiteral("2点間距離計測結果"));
        EXPECT_EQ(Label(d, 3230), c.value) << c.unit;
        EXPECT_EQ(Label(d, 3095), settings::UnitName(c.unit));
        if (c.unit == settings::kUnitMM) Shot(d, "i76-307-measure-dist.png");
    }
}

TEST_F(MeasureDialogTest, AngleInDegreesToSixDecimals) {
    // The angle is given in radians: pi / 3 is 60 degrees.
    CDlgMeasureAngle d(M_PI / 3);
    EXPECT_EQ(Label(d, 3231), "60.000000");
    EXPECT_EQ(d.Shown(), "60.000000 DEG");
    Shot(d, "i76-306-measure-angle.png");
}

TEST_F(MeasureDialogTest, ScaleMeasureProposesTheRealLengthAndRefusesEmptyOrZero) {
    drawing_.num = 1;
    drawing_.den = 2;
    CDlgScaleMeasure d(50);
    // The proposal is the measured length at the current scale: 50 mm at 1:2 are 100 mm in
    // reality.
    EXPECT_DOUBLE_EQ(d.m_dReal, 100.0);
    // Must exist before DoModal is called below, and stays in place until the test ends.
    ScopedModalRunner run([&](ui::Dialog& dlg) {
        EXPECT_EQ(Label(dlg, 3264), "50.000000 mm");
        EXPECT_EQ(Label(dlg, 3097), "mm");
        auto* real = dlg.findChild<QLineEdit*>("3262");
        EXPECT_EQ(real->text(), "100");
        Shot(dlg, "i76-300-scale-measure.png");
        // An empty edit is refused without a message, zero with one. That is why the sink is
        // checked between the two.
        real->setText("");
        EXPECT_EQ(ScopedModalRunner::PressOk(dlg), 0);
        EXPECT_TRUE(sink_.Messages().empty());
        real->setText("0");
        EXPECT_EQ(ScopedModalRunner::PressOk(dlg), 0);
        real->setText("250");
        return ScopedModalRunner::PressOk(dlg);
    });
    EXPECT_EQ(d.DoModal(), ui::Dialog::kOk);
    // One message in all, the one for zero; the accepted 250 adds none.
    ASSERT_EQ(sink_.Messages().size(), 1u);
    EXPECT_EQ(sink_.Messages()[0].id, 50031u);
    EXPECT_EQ(sink_.Messages()[0].type & message::MB_ICONMASK, message::MB_ICONERROR);
    // The measured length stays as given, and the entry replaces the real length alone.
    EXPECT_DOUBLE_EQ(d.m_dMeasured, 50.0);
    EXPECT_DOUBLE_EQ(d.m_dReal, 250.0);
}

}  // namespace
}  // namespace tw::dialogs
