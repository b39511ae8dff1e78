// The shape dialogs of the drawing tools (parallel lines 339, polygon 338,
// rectangle 1051): lengths shown in the display unit as real lengths, the
// limits checked in that unit, what OK hands back and what Cancel puts back.
#include "dialogs/shape_dialogs.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <cmath>
#include <cstdlib>
#include <functional>

#include "platform/message/message_sink.h"
#include "platform/ui/string_table.h"
#include "settings/active_document.h"
#include "settings/settings.h"
#include "settings/settings_test_support.h"
#include "settings/units.h"
#include "support/modal_runner.h"

namespace tw::dialogs {
namespace {

// An active drawing with a scale and the input limits of its resolution.
struct ScaledDocument : settings::ActiveDocument {
    // One to one at 200 dpi unless a test sets otherwise, so that a pixel is 25.4 / 200 = 0.127
    // mm.
    int num = 1, den = 1;
    double dpi = 200.0;
    double Resolution() const override { return dpi; }
    void GetScale(int& n, int& d) const override {
        n = num;
        d = den;
    }
    // At 200 dpi the smallest length is 0.127 mm whatever the scale. The largest is a million
    // pixels divided by the scale: 127000 mm at 1:1, 254000 mm at 1:2. The cast keeps the quotient
    // from being an integer division, where 1 / 2 would give 0.
    void GetInputLimits(double& smallest, double& largest) const override {
        smallest = 25.4 / dpi;
        largest = 1000000 * 25.4 / dpi / (static_cast<double>(num) / den);
    }
};

// What the source lambda of SetUp answers. The lambda captures nothing, so the document of the
// running test has to be reached through a global.
ScaledDocument* g_doc = nullptr;

// The message ids the range checks send: the first for a bad number of sides, the second for a
// length or an angle out of range.
constexpr unsigned kIntRange = 61713;
constexpr unsigned kRealRange = 61716;

// Makes doc_ the active document and records the messages while a test runs. The unit comes from
// the settings and the scale from the document, so a test sets both through Use before it fills a
// dialog.
class ShapeDialogTest : public settings::testing::AppFolderTest {
protected:
    void SetUp() override {
        AppFolderTest::SetUp();
        ui::InstallProgramStrings();
        g_doc = &doc_;
        settings::SetActiveDocumentSource([] { return static_cast<settings::ActiveDocument*>(g_doc); });
    }
    void TearDown() override {
        // The source goes before the pointer it reads, and both go before doc_ is destroyed with
        // the fixture.
        settings::SetActiveDocumentSource(nullptr);
        g_doc = nullptr;
        AppFolderTest::TearDown();
    }
    void Use(int unit, int num, int den) {
        settings::CurrentSettings().unit = unit;
        doc_.num = num;
        doc_.den = den;
    }
    // Runs the dialog; act gets it initialised and answers the code.
    static int Run(ui::Dialog& d, const std::function<int()>& act) {
        // The runner stands in for the modal loop and has to be alive when DoModal is called. What
        // act returns becomes the answer of DoModal.
        tw::testing::ScopedModalRunner runner([&](ui::Dialog&) { return act(); });
        return d.DoModal();
    }
    // Controls are found by their number as object name, labels first and then line edits. A
    // number that neither has fails the test under that number and yields an empty text instead of
    // a null access.
    static QString Text(QWidget& d, int id) {
        if (auto* label = d.findChild<QLabel*>(QString::number(id))) return label->text();
        auto* edit = d.findChild<QLineEdit*>(QString::number(id));
        EXPECT_NE(edit, nullptr) << id;
        return edit ? edit->text() : QString();
    }
    // Replaces the whole text of the field. The assertion leaves just this helper, so the calling
    // test goes on after a missing field.
    static void Type(QWidget& d, int id, const char* text) {
        auto* edit = d.findChild<QLineEdit*>(QString::number(id));
        ASSERT_NE(edit, nullptr) << id;
        edit->setText(QString::fromUtf8(text));
    }
    static QAbstractButton* Button(QWidget& d, int id) { return d.findChild<QAbstractButton*>(QString::number(id)); }
    // Keeps a picture of the dialog where TW_SHOTS names a folder.
    static void Shot(QWidget& d, const char* name) {
        if (const char* folder = std::getenv("TW_SHOTS")) d.grab().save(QDir(folder).filePath(name));
    }
    // The ids in the order sent since the sink was last cleared. Tests that loop over cases clear
    // it first, otherwise the messages of one case would count for the next.
    std::vector<unsigned> Ids() const {
        std::vector<unsigned> ids;
        for (const auto& m : sink_.Messages()) ids.push_back(m.id);
        return ids;
    }

    ScaledDocument doc_;
    message::RecordingSink sink_;
    // Declared after sink_ because it refers to it: it is built later and destroyed earlier.
    message::ScopedSink scoped_{sink_};
};

// --- 339

TEST_F(ShapeDialogTest, ParallelShowsRealLengthsInTheUnitAndHandsBackSheetMillimetres) {
    // total and line are the texts expected for 10 and 5 mm on the sheet, typed goes into the
    // total width, and back is the sheet length expected from it. At 1:2 the 10 mm stand for 20 mm
    // real, and a typed 30 comes back as 15. In pixels the scale stays out: 10 / 25.4 * 200 =
    // 78.74..., and 200 pixels are 25.4 mm.
    struct Case {
        int unit, num, den;
        const char* total;
        const char* line;
        const char* typed;
        double back;
    } cases[] = {
        {settings::kUnitMM, 1, 2, "20", "10", "30", 15.0},
        {settings::kUnitCM, 1, 1, "1", "0.5", "2", 20.0},
        // Pixels at the drawing's 200 dpi and without the scale.
        {settings::kUnitPixel, 1, 2, "78.740157480315", "39.3700787401575", "200", 25.4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.unit);
        Use(c.unit, c.num, c.den);
        CDlgParallel d;
        d.SetValues(10.0, 5.0);
        const int result = Run(d, [&] {
            EXPECT_EQ(d.windowTitle(), QStringLiteral("平行線"));
            EXPECT_EQ(Text(d, 3528), c.total);
            EXPECT_EQ(Text(d, 3337), c.line);
            EXPECT_EQ(Text(d, 3095), settings::UnitName(c.unit));
            EXPECT_EQ(Text(d, 3097), settings::UnitName(c.unit));
            // A single case takes the picture, since the others would write over the same file
            // name.
            if (c.unit == settings::kUnitMM) Shot(d, "dialog_339_parallel.png");
            // The line width stays as shown. It has to come back as 5 mm too, and the tolerance of
            // 1e-9 leaves room for the rounding of a text such as 39.3700787401575.
            Type(d, 3528, c.typed);
            return tw::testing::ScopedModalRunner::PressOk(d);
        });
        EXPECT_EQ(result, CDlgParallel::kOk);
        EXPECT_NEAR(d.TotalMm(), c.back, 1e-9);
        EXPECT_NEAR(d.LineMm(), 5.0, 1e-9);
    }
}

// The limits are one pixel and a million pixels of the drawing, turned
// into the unit the field shows.
TEST_F(ShapeDialogTest, ParallelChecksTheWidthsInTheUnitShown) {
    // With 200 dpi at 1:1 the limits are 0.127 and 127000 mm, thus 0.0127 and 12700 in cm, 1 and
    // 1000000 in pixels. The last row sits exactly on the upper limit, which is still accepted.
    struct Case {
        int unit;
        const char* typed;
        bool refused;
    } cases[] = {
        {settings::kUnitM, "0.05", false},  // 50 mm
        {settings::kUnitM, "0.0001", true},  // 0.1 mm, below one pixel
        {settings::kUnitMM, "0.1", true},
        {settings::kUnitMM, "0.13", false},
        {settings::kUnitCM, "12699", false},  // a million pixels: 12700 cm
        {settings::kUnitCM, "12701", true},
        {settings::kUnitPixel, "0.5", true},
        {settings::kUnitPixel, "1000000", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.typed) + " in unit " + std::to_string(c.unit));
        Use(c.unit, 1, 1);
        sink_.Clear();
        CDlgParallel d;
        d.SetValues(10.0, 5.0);
        // Here -1 means that OK was not pressed yet, and 0 that the dialog refused it.
        int pressed = -1;
        Run(d, [&] {
            Type(d, 3337, c.typed);
            pressed = tw::testing::ScopedModalRunner::PressOk(d);
            // A refused OK leaves the dialog open, so the case ends it by OnCancel. That call also
            // restores the line width checked below; after an accepted OK it must not run, as it
            // would replace the result.
            if (!pressed) d.OnCancel();
            return d.result();
        });
        EXPECT_EQ(pressed, c.refused ? 0 : CDlgParallel::kOk);
        if (c.refused) {
            EXPECT_EQ(Ids(), std::vector<unsigned>{kRealRange});
            EXPECT_NEAR(d.LineMm(), 5.0, 1e-9) << "cancel puts the shown value back";
        }
    }
}

// --- 338

TEST_F(ShapeDialogTest, PolygonShowsItsValuesAndRefusesSidesOutsideThreeTo360) {
    Use(settings::kUnitCM, 1, 1);
    CDlgPolygon d;
    // The radius is given in sheet millimetres, so 100 appears as 10 beside "cm". Sides and angle
    // carry no length unit and appear as given. Mode 1 checks button 3527, mode 0 button 3526.
    d.SetValues(100.0, 4, 15.0, 1);
    Run(d, [&] {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("多角形"));
        EXPECT_EQ(Text(d, 3069), "10");
        EXPECT_EQ(Text(d, 3095), "cm");
        EXPECT_EQ(Text(d, 3070), "4");
        EXPECT_EQ(Text(d, 3118), "15");
        EXPECT_TRUE(Button(d, 3527)->isChecked());
        EXPECT_FALSE(Button(d, 3526)->isChecked());
        Shot(d, "dialog_338_polygon.png");
        return CDlgPolygon::kCancel;
    });

    // Both ends of 3 to 360 sides are allowed, and -360 still passes as an angle while 360.5 does
    // not. Each row breaks one rule at most, so a refusal can be traced to a single field.
    struct Case {
        const char* sides;
        const char* angle;
        bool refused;
    } cases[] = {{"2", "0", true}, {"361", "0", true}, {"3", "0", false}, {"360", "0", false},
                 {"5", "360.5", true}, {"5", "-360", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.sides) + " sides at " + c.angle);
        sink_.Clear();
        // No SetValues here: the radius keeps what the constructor gave it, and the accepted rows
        // need that radius to pass its own check.
        CDlgPolygon e;
        int pressed = -1;
        Run(e, [&] {
            Type(e, 3070, c.sides);
            Type(e, 3118, c.angle);
            pressed = tw::testing::ScopedModalRunner::PressOk(e);
            // The 0 of a refused OK is turned into kCancel, so that the run ends with a real
            // answer.
            return pressed ? pressed : CDlgPolygon::kCancel;
        });
        EXPECT_EQ(pressed, c.refused ? 0 : CDlgPolygon::kOk);
        if (c.refused) {
            EXPECT_EQ(Ids().size(), 1u);
            // The rows at angle 0 can fail by their sides alone and expect the integer message.
            // The other refused row fails by its angle and expects the real one.
            EXPECT_EQ(Ids().front(), std::string(c.angle) == "0" ? kIntRange : kRealRange);
        } else {
            EXPECT_EQ(e.m_nSides, std::atoi(c.sides));
        }
    }
}

TEST_F(ShapeDialogTest, PolygonOkHandsBackTheRadiusInMillimetresAndTheCircleMode) {
    Use(settings::kUnitMM, 1, 2);
    CDlgPolygon d;
    d.SetValues(100.0, 3, 0.0, 0);
    const int result = Run(d, [&] {
        // At 1:2 a sheet radius of 100 mm is 200 mm real. The same factor turns the typed 50 into
        // 25 on the way back.
        EXPECT_EQ(Text(d, 3069), "200");
        Type(d, 3069, "50");
        Type(d, 3070, "6");
        Type(d, 3118, "-30");
        Button(d, 3527)->click();
        return tw::testing::ScopedModalRunner::PressOk(d);
    });
    EXPECT_EQ(result, CDlgPolygon::kOk);
    EXPECT_NEAR(d.RadiusMm(), 25.0, 1e-9);
    EXPECT_EQ(d.m_nSides, 6);
    // Compared exactly, unlike the radius: the angle goes through no conversion of unit or scale.
    EXPECT_EQ(d.m_dAngle, -30.0);
    EXPECT_EQ(d.m_nMode, 1);
}

// Cancel puts the radius, the sides and the rotation back (also those an OK
// stored before a later check refused the radius) and chooses "内接円",
// whatever the mode was.
TEST_F(ShapeDialogTest, PolygonCancelPutsBackTheValuesAndChoosesInscribed) {
    Use(settings::kUnitMM, 1, 1);
    // edit is what happens in the open dialog before OnCancel. The cases differ in how much has
    // reached the members by then, and the values expected afterwards are the same for all three.
    struct Case {
        const char* what;
        std::function<void(CDlgPolygon&)> edit;
    } cases[] = {
        {"cancelled as it opened", [](CDlgPolygon&) {}},
        {"the other mode chosen, then cancel", [](CDlgPolygon& d) { Button(d, 3526)->click(); }},
        {"an OK refused for its radius after the sides, rotation and mode were stored",
         [](CDlgPolygon& d) {
             Type(d, 3070, "7");
             Type(d, 3118, "45");
             Button(d, 3526)->click();
             // 0.01 mm lies below the pixel of 0.127 mm, so OK fails at the radius. By then 7
             // sides, 45 degrees and the other mode are in the members, and Cancel has to replace
             // them by 5, 10 and mode 0.
             Type(d, 3069, "0.01");
             EXPECT_EQ(tw::testing::ScopedModalRunner::PressOk(d), 0);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CDlgPolygon d;
        // Opened in mode 1, so the 0 expected after Cancel cannot simply be the old mode put back.
        d.SetValues(30.0, 5, 10.0, 1);
        const int result = Run(d, [&] {
            c.edit(d);
            d.OnCancel();
            return d.result();
        });
        EXPECT_EQ(result, CDlgPolygon::kCancel);
        EXPECT_NEAR(d.RadiusMm(), 30.0, 1e-9);
        EXPECT_EQ(d.m_nSides, 5);
        EXPECT_EQ(d.m_dAngle, 10.0);
        EXPECT_EQ(d.m_nMode, 0);
        // Opened again with what Cancel left, it shows "内接円".
        CDlgPolygon again;
        // The mode is the one value taken from the cancelled dialog. The others are the constants
        // it was opened with.
        again.SetValues(30.0, 5, 10.0, d.m_nMode);
        Run(again, [&] {
            EXPECT_TRUE(Button(again, 3526)->isChecked());
            EXPECT_FALSE(Button(again, 3527)->isChecked());
            Shot(again, "dialog_338_polygon_after_cancel.png");
            return CDlgPolygon::kCancel;
        });
    }
}

// --- 1051

TEST_F(ShapeDialogTest, RectangleTakesItsValuesAsGivenAndStaysOpenForAFlatOne) {
    Use(settings::kUnitInch, 1, 1);
    CDlgRectangle d;
    // The fields are set directly in the unit shown: 4 appears as "4" beside "inch", with no
    // conversion from millimetres as in the other two dialogs.
    d.m_dWidth = 4;
    d.m_dHeight = 2.5;
    d.m_dAngle = 30;
    d.m_nLowerLeft = 1;
    Run(d, [&] {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("矩形"));
        EXPECT_EQ(Text(d, 4043), "4");
        EXPECT_EQ(Text(d, 4037), "2.5");
        EXPECT_EQ(Text(d, 3118), "30");
        EXPECT_EQ(Text(d, 3095), "inch");
        EXPECT_EQ(Text(d, 3097), "inch");
        EXPECT_TRUE(Button(d, 4044)->isChecked());
        Shot(d, "dialog_1051_rectangle.png");
        return CDlgRectangle::kCancel;
    });

    // open means that OK left the dialog open, message that it also sent one. A side below
    // 0.000001, zero and negative ones included, keeps the dialog open silently; an angle beyond
    // 360 either way sends a message.
    struct Case {
        const char* width;
        const char* height;
        const char* angle;
        bool open;
        bool message;
    } cases[] = {
        {"0", "10", "0", true, false},
        {"10", "0.0000009", "0", true, false},
        {"10", "0.000001", "0", false, false},
        {"10", "10", "-361", true, true},
        {"-5", "10", "0", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.width) + " x " + c.height);
        sink_.Clear();
        CDlgRectangle e;
        int pressed = -1;
        Run(e, [&] {
            Type(e, 4043, c.width);
            Type(e, 4037, c.height);
            Type(e, 3118, c.angle);
            Button(e, 4044)->click();
            pressed = tw::testing::ScopedModalRunner::PressOk(e);
            return pressed ? pressed : CDlgRectangle::kCancel;
        });
        EXPECT_EQ(pressed == 0, c.open);
        EXPECT_EQ(Ids().size(), c.message ? 1u : 0u);
        if (!c.open) {
            // Exact, because the typed text and this literal read as the same double. It shows
            // that the smallest side belongs to the accepted range and comes back unrounded.
            EXPECT_EQ(e.m_dHeight, 0.000001);
            EXPECT_EQ(e.m_nLowerLeft, 1);
        }
    }
}

}  // namespace
}  // namespace tw::dialogs
