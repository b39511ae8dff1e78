// The Options dialogs: what each takes over, refuses and writes, driven
// through DoModal without a modal loop.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <cstdlib>
#include <functional>
#include <string>

#include "dialogs/options_dialogs_conv.h"
#include "dialogs/options_dialogs_lines.h"
#include "entities/pen_palette.h"
#include "platform/message/message_sink.h"
#include "platform/ui/string_table.h"
#include "settings/active_document.h"
#include "settings/settings.h"
#include "settings/settings_test_support.h"
#include "support/modal_runner.h"

namespace tw::dialogs {
namespace {

using tw::testing::ScopedModalRunner;

// Shared ground for the dialog tests. Messages go to a recording sink, so a refusal is seen as an
// id in a list, and the static helpers drive controls by their numeric id. Run covers a single
// dialog; tests that open a second one from the first install their own ScopedModalRunner and
// branch on objectName.
class OptionsDialogsTest : public settings::testing::AppFolderTest {
protected:
    void SetUp() override {
        AppFolderTest::SetUp();
        ui::InstallProgramStrings();
    }
    // The callback ignores which dialog it is called for, so act would run again for a nested
    // dialog. By the convention of these tests act returns 1 for OK, 2 for cancel, 0 for a refused
    // OK that leaves the dialog open, or d.result() after a Save button has ended it.
    static int Run(ui::Dialog& d, const std::function<int()>& act) {
        ScopedModalRunner runner([&](ui::Dialog&) { return act(); });
        return d.DoModal();
    }
    template <typename W = QWidget>
    static W* Get(QWidget& d, int id) {
        // Controls carry their decimal id as object name. A control of another class than W counts
        // as not found. EXPECT is used because ASSERT needs a function returning void, so the test
        // goes on after a miss.
        auto* w = d.findChild<W*>(QString::number(id));
        EXPECT_NE(w, nullptr) << id;
        return w;
    }
    // setText replaces the whole text and emits textChanged, but moves no focus and emits no
    // editingFinished. Code that reacts to leaving a field has to be called by hand, as with
    // OnKillfocusMax. It also reaches disabled fields.
    static void Type(QWidget& d, int id, const char* text) { Get<QLineEdit>(d, id)->setText(QString::fromUtf8(text)); }
    static QString Shown(QWidget& d, int id) { return Get<QLineEdit>(d, id)->text(); }
    // click() does nothing on a disabled button, so a press also depends on the button being
    // enabled at that moment.
    static void Press(QWidget& d, int id) { Get<QAbstractButton>(d, id)->click(); }
    // A pick in a list as the user makes it.
    static void Choose(QWidget& d, int id, int index) {
        auto* combo = Get<QComboBox>(d, id);
        combo->setCurrentIndex(index);
        // setCurrentIndex alone emits currentIndexChanged; Qt emits activated only for a choice by
        // the user, so it is raised here for the dialogs that react to a pick.
        emit combo->activated(index);
    }
    static void Shot(QWidget& d, const char* name) {
        // Pictures are saved only when TW_SHOTS names a folder. Nothing compares them, so a test
        // passes or fails the same way without it.
        if (const char* folder = std::getenv("TW_SHOTS")) d.grab().save(QDir(folder).filePath(name));
    }
    // Ids in the order the messages came. Tests compare the whole list, so an extra or repeated
    // message fails as well as a missing one.
    std::vector<unsigned> MessageIds() const {
        std::vector<unsigned> ids;
        for (const message::Message& m : sink_.Messages()) ids.push_back(m.id);
        return ids;
    }
    // The ids of the range and reading messages of the data exchange.
    static constexpr unsigned kRealRange = 61716, kIntRange = 61713, kNeedReal = 61715;

    // Must stay above scoped_, which is built with a reference to it: members are made in this
    // order and destroyed in reverse, so the sink outlives its registration.
    message::RecordingSink sink_;
    message::ScopedSink scoped_{sink_};
};

// --- line types

TEST_F(OptionsDialogsTest, LineTypeOkWithoutAChangeIsCancel) {
    // A copy, not a reference, so the comparison after the dialog would notice a change to the
    // live table.
    const CLineWidthTable widths = settings::CurrentSettings().lineWidths;
    CDlgLineType d;
    // OK is pressed, yet 2 comes back, the same code the other tests return for cancel. The table
    // stays equal and LWidthMax is still empty, so nothing was written either.
    EXPECT_EQ(Run(d, [&] {
                  EXPECT_EQ(d.windowTitle(), QStringLiteral("線種の設定"));
                  EXPECT_EQ(Get<QLabel>(d, 3096)->text(), QStringLiteral("線幅値(mm)"));
                  EXPECT_EQ(Get<QLabel>(d, 3100)->text(), QStringLiteral("最大値(mm)"));
                  EXPECT_FALSE(Get(d, 3043)->isEnabled());
                  Shot(d, "i75-358-line-type.png");
                  return ScopedModalRunner::PressOk(d);
              }),
              2);
    EXPECT_TRUE(settings::CurrentSettings().lineWidths == widths);
    EXPECT_EQ(settings::ReadSetting(settings::kSettingsSection, "LWidthMax"), "");
}

TEST_F(OptionsDialogsTest, TheLastClassHasAFixedMaximumAndTheFirstAZeroMinimum) {
    CDlgLineType d;
    Run(d, [&] {
        // Index 15 is the 16th and last class. Its stored bound is 20.0 by default, but the field
        // shows the fixed 10000 and is locked. Its minimum is editable by nobody here; it just
        // shows the bound below, 7.5.
        Choose(d, 3041, 15);
        EXPECT_EQ(Shown(d, 3045), "10000");
        EXPECT_FALSE(Get(d, 3045)->isEnabled());
        EXPECT_EQ(Shown(d, 3043), "7.5");
        EXPECT_EQ(Shown(d, 3024), "8");
        // Going back to the first class has to unlock the maximum again, not only change the
        // numbers.
        Choose(d, 3041, 0);
        EXPECT_EQ(Shown(d, 3043), "0");
        EXPECT_EQ(Shown(d, 3045), "0.225");
        EXPECT_TRUE(Get(d, 3045)->isEnabled());
        return 2;
    });
    EXPECT_TRUE(sink_.Messages().empty());
}

TEST_F(OptionsDialogsTest, TheLastClassShowsNoMaximumAboveTheLengthLimit) {
    // 1,000,000 pixels at 400 dpi are 63500 mm, at 10/1 6350 mm.
    static struct : settings::ActiveDocument {
        void GetInputLimits(double& smallest, double& largest) const override {
            smallest = 0.00635;
            largest = 6350;
        }
    } scaled;
    settings::SetActiveDocumentSource([] { return static_cast<settings::ActiveDocument*>(&scaled); });
    CDlgLineType d;
    Run(d, [&] {
        // The fixed 10000 would lie above this document's largest length, so the smaller 6350 is
        // shown instead.
        Choose(d, 3041, 15);
        EXPECT_EQ(Shown(d, 3045), "6350");
        Shot(d, "i101_11_358_class16_at_10to1.png");
        // Leaving a class checks its fields, and a refusal puts the old class back. Going away and
        // returning, with no message at the end, shows that the displayed 6350 passes that check.
        Choose(d, 3041, 0);
        Choose(d, 3041, 15);
        EXPECT_EQ(Get<QComboBox>(d, 3041)->currentIndex(), 15);
        const int ok = ScopedModalRunner::PressOk(d);
        EXPECT_NE(ok, 0) << "OK is taken with class 16 shown";
        return ok;
    });
    // The source is set outside the fixture's members, so it is cleared here to keep the 10/1
    // limits away from later tests.
    settings::SetActiveDocumentSource(nullptr);
    EXPECT_TRUE(sink_.Messages().empty());
}

TEST_F(OptionsDialogsTest, ARaisedMaximumRaisesTheBoundsAboveIt) {
    CDlgLineType d;
    Run(d, [&] {
        Choose(d, 3041, 2);
        Type(d, 3045, "5.0");
        // Called directly because Type moves no focus.
        d.OnKillfocusMax();
        EXPECT_DOUBLE_EQ(d.Bound(2), 5.0);
        // Each bound not above its predecessor becomes the predecessor plus 0.001: with bound 2 at
        // 5.0, bound 3 becomes 5.001 and so on up to bound 11 at 5.009. Bound 12 is 5.5, already
        // higher, so the raising stops there and the last bound keeps its 20.0.
        for (int k = 3; k <= 11; ++k) EXPECT_NEAR(d.Bound(k), 5.0 + 0.001 * (k - 2), 1e-9) << k;
        EXPECT_DOUBLE_EQ(d.Bound(12), 5.5) << "a bound above its predecessor stays";
        EXPECT_DOUBLE_EQ(d.Bound(15), 20.0);
        // The 16th bound is raised alike.
        Choose(d, 3041, 14);
        // 25 passes the stored 20.0 of the last class, which becomes 25.001 although that class
        // shows a fixed maximum and cannot be edited itself.
        Type(d, 3045, "25");
        d.OnKillfocusMax();
        EXPECT_NEAR(d.Bound(15), 25.001, 1e-9);
        return 2;
    });
    EXPECT_EQ(settings::CurrentSettings().lineWidths.maximum, 20.0) << "cancel keeps the table";
}

TEST_F(OptionsDialogsTest, ThePitchButtonIsForBrokenLinesOnly) {
    CDlgLineType d;
    Run(d, [&] {
        EXPECT_FALSE(Get(d, 3060)->isEnabled()) << "solid at the start";
        // 0, the solid line, comes last so that the button is also seen to switch off again after
        // a broken type.
        for (int type : {1, 2, 3, 4, 0}) {
            Choose(d, 3039, type);
            EXPECT_EQ(Get(d, 3060)->isEnabled(), type != 0) << type;
        }
        return 2;
    });
}

TEST_F(OptionsDialogsTest, AMaximumNotAboveTheMinimumIsRefused) {
    CDlgLineType d;
    Run(d, [&] {
        Choose(d, 3041, 1);
        // The second class starts at the first one's maximum, 0.225, so 0.2 lies below its own
        // minimum. The check comes when another class is picked, and the pick is undone.
        Type(d, 3045, "0.2");
        Choose(d, 3041, 4);
        EXPECT_EQ(MessageIds(), std::vector<unsigned>{50002});
        EXPECT_EQ(sink_.Messages()[0].type, message::MB_OK | message::MB_ICONWARNING);
        EXPECT_EQ(Get<QComboBox>(d, 3041)->currentIndex(), 1) << "the class chosen before comes back";
        EXPECT_EQ(d.focusWidget(), Get(d, 3045));
        // Equal to the minimum is refused too: the maximum must be strictly greater. This time OK
        // does the check and returns 0, with the dialog still open.
        Type(d, 3045, "0.225");
        EXPECT_EQ(ScopedModalRunner::PressOk(d), 0);
        EXPECT_EQ(MessageIds(), (std::vector<unsigned>{50002, 50002}));
        return 2;
    });
}

TEST_F(OptionsDialogsTest, SaveWritesTheLineGroup) {
    CDlgLineType d;
    Run(d, [&] {
        Choose(d, 3041, 2);
        Type(d, 3045, "5.0");
        Choose(d, 3047, 3);
        EXPECT_EQ(Shown(d, 3027), "0.75");
        // Save without OnKillfocusMax having been called: the typed 5.0 must still reach the table
        // and raise the bounds above it.
        Press(d, 3019);
        return d.result();
    });
    // Save ends this dialog with 1, like OK, having written the settings itself. The colour,
    // conversion and default value dialogs end with 3019 instead.
    EXPECT_EQ(d.result(), 1);
    const std::string max = settings::ReadSetting(settings::kSettingsSection, "LWidthMax");
    // Bounds are stored in thousandths of a millimetre: 0.225, 0.4, the typed 5.0, then 5.001 from
    // the raising. The cut at 20 characters falls inside the fifth number.
    EXPECT_EQ(max.substr(0, 20), "225,400,5000,5001,50") << max;
    // The line type, still 0 for solid, followed by the width index picked above.
    EXPECT_EQ(settings::ReadSetting(settings::kSettingsSection, "LType"), "0,3");
    EXPECT_EQ(settings::CurrentSettings().lineWidthIndex, 3);
}

TEST_F(OptionsDialogsTest, ANewP6OfTypeFourBecomesCurrentThroughBothDialogs) {
    CDlgLineType d;
    std::vector<std::string> opened;
    // Run cannot be used here. Pressing 3060 opens the pitch dialog inside this callback, which is
    // then entered a second time, so the object name decides which steps to take.
    ScopedModalRunner runner([&](ui::Dialog& dialog) {
        opened.push_back(dialog.objectName().toStdString());
        if (dialog.objectName() == "380") {
            EXPECT_EQ(dialog.windowTitle(), QStringLiteral("ピッチの設定"));
            EXPECT_TRUE(Get(dialog, 3046)->isEnabled());
            Shot(dialog, "i75-380-pitch.png");
            Type(dialog, 3046, "9");
            return ScopedModalRunner::PressOk(dialog);
        }
        Choose(dialog, 3039, 4);
        Press(dialog, 3060);
        return ScopedModalRunner::PressOk(dialog);
    });
    EXPECT_EQ(d.DoModal(), 1);
    EXPECT_EQ(opened, (std::vector<std::string>{"358", "380"}));
    // Row 4 is the line type and column 5 is P6, counted from 0. OK in the pitch dialog only hands
    // the row back; OK in the line type dialog makes it current.
    EXPECT_DOUBLE_EQ(settings::CurrentSettings().dashes.Get(4, 5), 9.0);
    EXPECT_EQ(settings::CurrentSettings().lineType, 4);
}

TEST_F(OptionsDialogsTest, PitchesOutOfRangeBecomeOneAtOnce) {
    double row[6] = {-1, 2, 3, 4, 5, 1e9};
    CDlgPitch d;
    // The caller's array is corrected in place, before the dialog runs: -1 and 1e9 both turn into
    // 1 and the values between them stay.
    d.SetPitches(2, row);
    EXPECT_EQ((std::vector<double>(row, row + 6)), (std::vector<double>{1, 2, 3, 4, 5, 1}));
    Run(d, [&] {
        EXPECT_EQ(Shown(d, 3036), "1");
        EXPECT_FALSE(Get(d, 3040)->isEnabled()) << "P3 is not used by type 2";
        EXPECT_FALSE(Get(d, 3067)->isEnabled());
        EXPECT_EQ(Get<QLabel>(d, 3095)->text(), "mm");
        // Typing: "-" waits for a number, one out of range puts the old value back.
        Type(d, 3038, "-");
        EXPECT_EQ(Shown(d, 3038), "-");
        Type(d, 3038, "-3");
        EXPECT_EQ(Shown(d, 3038), "2");
        Type(d, 3038, "2.5");
        // The member follows the typing, without waiting for OK.
        EXPECT_DOUBLE_EQ(d.m_dP[1], 2.5);
        return ScopedModalRunner::PressOk(d);
    });
    EXPECT_TRUE(sink_.Messages().empty());
    d.GetPitches(row);
    EXPECT_DOUBLE_EQ(row[1], 2.5);
}

TEST_F(OptionsDialogsTest, AStoredNegativePitchIsOneOnceItsTypesPitchesOpen) {
    const std::string row = "2000,1000,1000,1000,1000,-1000";
    // Setting text in thousandths, so P6 is -1.0. The table accepts the negative value; only the
    // pitch dialog corrects it.
    ASSERT_TRUE(settings::CurrentSettings().dashes.SetRowFromSetting(1, &row));
    CDlgLineType d;
    ScopedModalRunner runner([&](ui::Dialog& dialog) {
        if (dialog.objectName() == "380") {
            EXPECT_EQ(Shown(dialog, 3046), "1");
            return 2;
        }
        Choose(dialog, 3039, 1);
        Press(dialog, 3060);
        // The pitch dialog was cancelled, yet the 1 stands, since the correction is made on
        // opening and not on OK.
        EXPECT_EQ(d.m_dashes.Get(1, 5), 1.0) << "in the dialog's table at once";
        return 2;
    });
    d.DoModal();
    EXPECT_EQ(settings::CurrentSettings().dashes.Get(1, 5), -1.0) << "cancel keeps the current table";
}

// Dark pixels on the middle row of a preview frame.
int SamplePixels(QWidget& frame) {
    // grab() renders the widget even if it is not on screen. Positions in the frame are used
    // directly as image pixels, which needs a device pixel ratio of 1.
    const QImage image = frame.grab().toImage();
    const QRect area = frame.contentsRect();
    const QRgb text = frame.palette().color(QPalette::Text).rgb();
    int n = 0;
    // Adds 1 for each pixel that matches the text colour exactly, so blended edge pixels are not
    // counted. contentsRect keeps the frame's border out.
    for (int x = area.left(); x <= area.right(); ++x) n += image.pixel(x, area.center().y()) == text;
    return n;
}

TEST_F(OptionsDialogsTest, PitchPreviewsDrawOnlyWhatCanBeDrawn) {
    double zeros[6] = {0, 0, 0, 0, 0, 0};
    CDlgPitch d;
    d.SetPitches(4, zeros);
    Run(d, [&] {
        d.resize(d.sizeHint());
        EXPECT_EQ(SamplePixels(*Get(d, 3061)), 0);
        EXPECT_EQ(SamplePixels(*Get(d, 3068)), 0);
        // The two previews follow different rules: with P1 at 5.0 and the other pitches 0, 3068
        // has something to draw while 3061 stays blank.
        Type(d, 3036, "5.0");
        EXPECT_EQ(SamplePixels(*Get(d, 3061)), 0);
        EXPECT_GT(SamplePixels(*Get(d, 3068)), 10);
        // Back to all zeros, so that OK is tested on the row with nothing to draw.
        Type(d, 3036, "0");
        return ScopedModalRunner::PressOk(d);
    });
    EXPECT_EQ(d.result(), 1) << "all pitches 0 are accepted";
}

TEST_F(OptionsDialogsTest, PitchSampleSteps) {
    using Dashes = std::vector<std::pair<int, int>>;
    const double a[6] = {2, 1, 9, 9, 9, 9};
    // Type 1 repeats a stroke of P1 = 2 and a gap of P2 = 1. The fourth stroke would run from 9 to
    // 11 and is cut at the end, 10. The 9s are pitches this type does not use.
    EXPECT_EQ(PitchSample(1, a, 1.0, 0, 10), (Dashes{{0, 2}, {3, 5}, {6, 8}, {9, 10}}));
    const double b[6] = {2, 1, 1, 1, 9, 9};
    // Type 3 alternates strokes of 2 and 1 with gaps of 1, so the pattern repeats every 5.
    EXPECT_EQ(PitchSample(3, b, 1.0, 0, 12), (Dashes{{0, 2}, {3, 4}, {5, 7}, {8, 9}, {10, 12}}));
    // The third argument scales the pitches. At 2.0 the strokes are 4, 2 and 18 long, the last
    // from P5 = 9, with gaps of 2 between them. The gap after 28 runs past the end at 30.
    EXPECT_EQ(PitchSample(4, b, 2.0, 0, 30), (Dashes{{0, 4}, {6, 8}, {10, 28}}));
    const double negative[6] = {2, 1, 1, 1, 1, -1};
    EXPECT_TRUE(PitchSample(1, negative, 1.0, 0, 10).empty()) << "any negative pitch, used or not";
    const double tiny[6] = {0.2, 0.2, 9, 9, 9, 9};
    // Type 2 has only 0.2 and 0.2 to step by and yields nothing, while type 3 with the same row
    // also uses a 9 and does yield strokes.
    EXPECT_TRUE(PitchSample(2, tiny, 1.0, 0, 10).empty());
    EXPECT_FALSE(PitchSample(3, tiny, 1.0, 0, 10).empty());
}

// --- colours, point mode, filter size

TEST_F(OptionsDialogsTest, ColourChoicesComeBackAsShown) {
    CDlgColor d;
    EXPECT_EQ(Run(d, [&] {
                  EXPECT_EQ(d.windowTitle(), QStringLiteral("色の設定"));
                  auto* selection = Get<QComboBox>(d, 3054);
                  EXPECT_EQ(selection->count(), 7);
                  // List position and pen number differ: item 3 holds the colour of pen 6. Colours
                  // must be looked up through the item data, not by index.
                  EXPECT_EQ(selection->itemData(3).toUInt(), GetPenPalette().Color(6));
                  EXPECT_EQ(selection->currentIndex(), 2);
                  EXPECT_EQ(Get<QComboBox>(d, 3057)->currentIndex(), 6);
                  EXPECT_TRUE(Get<QAbstractButton>(d, 3289)->isChecked());
                  Shot(d, "i75-367-color.png");
                  // No activated signal is needed here; the background choice is in m_nBackground
                  // after OK all the same.
                  Get<QComboBox>(d, 3059)->setCurrentIndex(1);
                  return ScopedModalRunner::PressOk(d);
              }),
              1);
    EXPECT_EQ(d.m_nBackground, 1);
    EXPECT_EQ(d.m_nSelection, 2);
    EXPECT_EQ(d.m_nGuideline, 6);
    EXPECT_EQ(d.m_bRasterSystem, 0);
    EXPECT_EQ(d.m_bVectorSystem, 0);
    CDlgColor again;
    Run(again, [&] {
        Press(again, 3287);
        EXPECT_EQ(again.m_bRasterSystem, 1) << "a click sets the flag at once";
        Press(again, 3019);
        return again.result();
    });
    // Save ends with its own code, so the caller can tell it from OK.
    EXPECT_EQ(again.result(), 3019);
}

TEST_F(OptionsDialogsTest, AColourTheListsDoNotOfferStaysUnlessAnotherIsPicked) {
    // Colour 14 is not among the seven items, so the list opens with no selection.
    settings::CurrentSettings().colors[2] = 14;
    CDlgColor d;
    Run(d, [&] {
        EXPECT_EQ(Get<QComboBox>(d, 3054)->currentIndex(), -1);
        Get<QComboBox>(d, 3057)->setCurrentIndex(1);
        return ScopedModalRunner::PressOk(d);
    });
    // The items are 0 to 6, so 7, one past the last, stands for a colour the list does not offer.
    // OK with nothing picked leaves it that way.
    EXPECT_EQ(d.m_nSelection, 7);
    EXPECT_EQ(d.m_nGuideline, 1);
}

TEST_F(OptionsDialogsTest, PointModeStoresItsBitsAndStep) {
    settings::Settings& s = settings::CurrentSettings();
    // 0x1f sets five bits, one for each of the five boxes cleared below, which is why kinds ends
    // at 0.
    s.pointMode = {1, 0, 0x1f};
    CDlgPointMode d;
    Run(d, [&] {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("ポイントモードの設定"));
        Shot(d, "i75-390-point-mode.png");
        for (int id : {3535, 3536, 3537, 3538, 3539}) Get<QAbstractButton>(d, id)->setChecked(false);
        Get<QComboBox>(d, 3533)->setCurrentIndex(2);
        Type(d, CDlgPointMode::kAngleStep, "22.5");
        return ScopedModalRunner::PressOk(d);
    });
    EXPECT_EQ(d.result(), 1);
    EXPECT_EQ(s.pointMode.kinds, 0u);
    // OK alone writes the settings here, without a Save button. The first number is untouched, the
    // 2 is the picked index and the 0 the cleared kinds; the angle is stored in thousandths of a
    // degree.
    EXPECT_EQ(settings::ReadSetting(settings::kSettingsSection, "PntMode"), "1,2,0");
    EXPECT_EQ(settings::ReadSetting(settings::kSettingsSection, "LineDeg"), "22500");
}

TEST_F(OptionsDialogsTest, PointModeRefusesAStepThatSnapsNothing) {
    struct Case {
        const char* typed;
        // The accepted range is above 0 up to and including 360. 0.001 is one unit of the stored
        // thousandths. Text that is no number gets its own message instead of the range one.
        unsigned message;  // 0: accepted
    } cases[] = {{"abc", kNeedReal}, {"0", kRealRange}, {"-15", kRealRange}, {"360.5", kRealRange},
                 {"360", 0},         {"0.001", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        sink_.Clear();
        // An accepted case changes the step, so it is reset for each pass; otherwise the check
        // that a refusal keeps 45 would depend on the order.
        settings::CurrentSettings().lineDeg = 45.0;
        CDlgPointMode d;
        Run(d, [&] {
            Type(d, CDlgPointMode::kAngleStep, c.typed);
            return ScopedModalRunner::PressOk(d);
        });
        EXPECT_EQ(d.result(), c.message ? 0 : 1);
        EXPECT_EQ(MessageIds(), c.message ? std::vector<unsigned>{c.message} : std::vector<unsigned>{});
        if (c.message) {
            EXPECT_EQ(settings::CurrentSettings().lineDeg, 45.0);
        }
    }
}

TEST_F(OptionsDialogsTest, FilterSizeTakesZero) {
    CDlgFilterSize d;
    Run(d, [&] {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("フィルタサイズの設定"));
        Shot(d, "i75-328-filter-size.png");
        Type(d, 3055, "0");
        Type(d, 3056, "0");
        return ScopedModalRunner::PressOk(d);
    });
    EXPECT_EQ(d.result(), 1);
    EXPECT_EQ(d.m_dWidth, 0.0);
    EXPECT_EQ(d.m_dHeight, 0.0);
}

// --- conversion

TEST_F(OptionsDialogsTest, ConversionChecksTheOtherModesFieldsToo) {
    settings::CurrentSettings().convert.mapMode = 1;
    CDlgConvMode d;
    Run(d, [&] {
        EXPECT_TRUE(Get(d, 3085)->isEnabled());
        EXPECT_FALSE(Get(d, 3088)->isEnabled());
        EXPECT_EQ(Get<QLabel>(d, 3095)->text(), "mm");
        // Typed while its mode is on, then the mode is switched and the field greyed. The 10 is
        // above the limit of 9 and still blocks OK, so a refusal can come from a disabled field.
        Type(d, 3085, "10");
        Press(d, 3083);
        EXPECT_FALSE(Get(d, 3085)->isEnabled());
        EXPECT_TRUE(Get(d, 3088)->isEnabled());
        Shot(d, "i75-369-conv-mode.png");
        return ScopedModalRunner::PressOk(d);
    });
    EXPECT_EQ(d.result(), 0);
    EXPECT_EQ(MessageIds(), std::vector<unsigned>{kIntRange});
}

TEST_F(OptionsDialogsTest, ConversionLimits) {
    struct Case {
        int id;
        const char* typed;
        bool accepted;
    } cases[] = {{3088, "45", true}, {3088, "45.5", false}, {3085, "9", true}, {3085, "10", false}, {3085, "0", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        CDlgConvMode d;
        Run(d, [&] {
            Type(d, c.id, c.typed);
            return ScopedModalRunner::PressOk(d);
        });
        EXPECT_EQ(d.result(), c.accepted ? 1 : 0);
    }
}

TEST_F(OptionsDialogsTest, ConversionSaveEndsWithItsCode) {
    CDlgConvMode d;
    Run(d, [&] {
        Press(d, 3084);
        Type(d, 3085, "7");
        Type(d, 3086, "2.5");
        Press(d, 3019);
        return d.result();
    });
    EXPECT_EQ(d.result(), 3019);
    EXPECT_EQ(d.m_nMode, 1);
    EXPECT_EQ(d.m_nPrecision, 7);
    EXPECT_EQ(d.m_dMaxWidth, 2.5);
}

TEST_F(OptionsDialogsTest, TextConversionWantsTheMinimumNotAboveTheMaximum) {
    CDlgConvText d;
    Run(d, [&] {
        EXPECT_EQ(Get<QGroupBox>(d, 3095)->title(), QStringLiteral("文字精度(mm)"));
        EXPECT_FALSE(Get(d, 3130)->isEnabled());
        Press(d, 3139);
        EXPECT_TRUE(Get(d, 3130)->isEnabled());
        Shot(d, "i75-363-conv-text.png");
        Type(d, 3116, "4");
        // The minimum, 4.5, is above the maximum of 4. The refusal moves the focus to the minimum
        // and selects its text, ready to be typed over.
        Type(d, 3115, "4.5");
        EXPECT_EQ(ScopedModalRunner::PressOk(d), 0);
        EXPECT_EQ(MessageIds(), std::vector<unsigned>{50002});
        EXPECT_EQ(d.focusWidget(), Get(d, 3115));
        EXPECT_EQ(Get<QLineEdit>(d, 3115)->selectedText(), "4.5");
        // Equal sizes are accepted here, unlike in the line width classes and the default values
        // dialog.
        Type(d, 3115, "4");
        Press(d, 3019);
        return d.result();
    });
    EXPECT_EQ(d.result(), 3019);
    EXPECT_EQ(d.m_bConfidence, 1);
    EXPECT_EQ(d.m_dMinSize, 4.0);
}

// --- default values and the work folder

class DefaultDialogTest : public OptionsDialogsTest {
protected:
    void SetUp() override {
        OptionsDialogsTest::SetUp();
        // Without a closing slash on purpose: typed paths are compared as they are, and the browse
        // test expects the slash to be added. The folder must really exist, as OK checks it.
        folder_ = root_ + "/work";
        QDir().mkpath(QString::fromStdString(folder_));
    }
    std::string folder_;
};

TEST_F(DefaultDialogTest, AnExistingFolderWithoutItsSlashIsTaken) {
    CDlgDefault d;
    Run(d, [&] {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("デフォルト値の設定"));
        EXPECT_EQ(Get<QGroupBox>(d, 3102)->title(), QStringLiteral("ﾌｨﾙﾀｻｲｽﾞ(mm)："));
        // isVisibleTo asks whether the control would show if the dialog did, so the answer does
        // not depend on the dialog being on screen.
        EXPECT_FALSE(Get(d, 3525)->isVisibleTo(&d));
        auto* plot = qobject_cast<QGroupBox*>(Get(d, 3489)->parentWidget());
        // A missing group box turns into an empty title, which fails the comparison instead of
        // dereferencing null.
        EXPECT_EQ(plot ? plot->title() : QString(), QStringLiteral("出力モード"));
        Shot(d, "i75-368-default.png");
        Type(d, 3270, folder_.c_str());
        return ScopedModalRunner::PressOk(d);
    });
    EXPECT_EQ(d.result(), 1);
    EXPECT_EQ(d.m_strWorkDir, folder_);
    EXPECT_TRUE(sink_.Messages().empty());
}

TEST_F(DefaultDialogTest, AFolderThatCannotBeUsedIsRefusedWithoutMovingTheProcess) {
    // Kept to show that checking a folder does not change the current directory of the process,
    // whether the folder is refused or accepted.
    const QString before = QDir::currentPath();
    const std::string file = root_ + "/file";
    QFile plain(QString::fromStdString(file));
    // A path that exists but is no folder.
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    for (const std::string& typed : {root_ + "/missing", file, std::string()}) {
        SCOPED_TRACE(typed);
        sink_.Clear();
        CDlgDefault d;
        Run(d, [&] {
            Type(d, 3270, typed.c_str());
            EXPECT_EQ(ScopedModalRunner::PressOk(d), 0);
            EXPECT_EQ(d.focusWidget(), Get(d, 3270));
            // Corrected in the same dialog: a refusal must leave it usable. The single 50000
            // afterwards shows that the second OK raised no message.
            Type(d, 3270, folder_.c_str());
            EXPECT_EQ(ScopedModalRunner::PressOk(d), 1);
            return d.result();
        });
        EXPECT_EQ(MessageIds(), std::vector<unsigned>{50000});
        EXPECT_EQ(QDir::currentPath(), before);
    }
}

TEST_F(DefaultDialogTest, FieldLimits) {
    struct Case {
        int id;
        const char* typed;
        bool accepted;
    } cases[] = {{3035, "29.9", false}, {3035, "30", true},   {3035, "2000", true}, {3035, "2000.5", false},
                 {3055, "400", true},   {3056, "-1", false}, {3082, "1e9", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        CDlgDefault d;
        // A valid folder, so that a refusal can only come from the field under test.
        d.m_strWorkDir = folder_;
        Run(d, [&] {
            Type(d, c.id, c.typed);
            return ScopedModalRunner::PressOk(d);
        });
        EXPECT_EQ(d.result(), c.accepted ? 1 : 0);
    }
}

TEST_F(DefaultDialogTest, LengthLimitsFollowTheResolutionShownBeforeTheReading) {
    // Without a drawing a million pixels at 200 dpi is 127000 mm, at 2000 dpi 12700 mm.
    for (double shown : {200.0, 2000.0}) {
        SCOPED_TRACE(shown);
        CDlgDefault d;
        d.m_strWorkDir = folder_;
        d.m_dDpi = shown;
        Run(d, [&] {
            // Both passes type 2000 dpi, whose limit of 12700 mm would refuse 100000. It is
            // accepted when 200 was shown, so the limits come from the resolution before the
            // fields are read.
            Type(d, 3035, "2000");
            Type(d, 3055, "100000");
            return ScopedModalRunner::PressOk(d);
        });
        EXPECT_EQ(d.result(), shown == 200.0 ? 1 : 0);
    }
}

TEST_F(DefaultDialogTest, TextSizesAndTheUnit) {
    CDlgDefault d;
    d.m_strWorkDir = settings::kNoWorkFolder;
    d.m_dTextMin = 1.0;
    d.m_dTextMax = 10.0;
    Run(d, [&] {
        Choose(d, 3268, 4);
        EXPECT_EQ(d.m_nUnit, 4);
        EXPECT_EQ(Shown(d, 3082), "10") << "the lengths are not converted";
        // Equal to the minimum of 1.0, which is refused here; 2 passes afterwards. The focus goes
        // to 3080, not to the field that was changed.
        Type(d, 3082, "1");
        EXPECT_EQ(ScopedModalRunner::PressOk(d), 0);
        EXPECT_EQ(d.focusWidget(), Get(d, 3080));
        Type(d, 3082, "2");
        Press(d, 3019);
        return d.result();
    });
    EXPECT_EQ(MessageIds(), std::vector<unsigned>{50002});
    // The stored marker for no folder passes, although an emptied field is refused in the test
    // above.
    EXPECT_EQ(d.result(), 3019) << "no folder chosen yet is not a wrong folder";
    EXPECT_EQ(d.m_strWorkDir, settings::kNoWorkFolder);
    EXPECT_EQ(d.m_nUnit, 4);
}

TEST_F(DefaultDialogTest, TheBrowseButtonChoosesTheWorkFolderAtOnce) {
    CDlgDefault d;
    bool shown = false;
    // Queued before the dialog runs. The folder chooser runs its own event loop when 3272 is
    // pressed, and the timer fires inside it, where the chooser is the active modal widget.
    QTimer::singleShot(0, [&] {
        auto* chooser = qobject_cast<CDlgWorkDir*>(QApplication::activeModalWidget());
        ASSERT_NE(chooser, nullptr);
        shown = chooser->windowTitle() == QStringLiteral("作業ﾃﾞｨﾚｸﾄﾘ") && chooser->objectName() == "386";
        chooser->grab().save(std::getenv("TW_SHOTS") ? QDir(std::getenv("TW_SHOTS")).filePath("i75-386-work-dir.png")
                                                      : QString());
        chooser->selectFile(QString::fromStdString(folder_));
        QMetaObject::invokeMethod(chooser, "accept");
    });
    Run(d, [&] {
        Press(d, 3272);
        return 2;
    });
    EXPECT_TRUE(shown);
    // The choice goes into the settings with a slash added, without waiting for OK: the callback
    // returns 2.
    EXPECT_EQ(settings::CurrentSettings().workDirectory, folder_ + "/") << "also when the dialog is cancelled";
    EXPECT_EQ(Shown(d, 3270).toStdString(), folder_ + "/");
}

TEST_F(DefaultDialogTest, TheFolderChooserRefusesAMissingFolder) {
    CDlgWorkDir chooser;
    chooser.SetFolder(folder_ + "/");
    int result = 0;
    // Queued first because DoModal blocks until the chooser closes. The first accept meets a
    // missing folder and must leave it open, the second closes it with 1.
    QTimer::singleShot(0, [&] {
        chooser.selectFile(QString::fromStdString(root_ + "/missing"));
        chooser.accept();
        EXPECT_TRUE(chooser.isVisible()) << "stays open";
        chooser.selectFile(QString::fromStdString(folder_));
        chooser.accept();
    });
    result = chooser.DoModal();
    EXPECT_EQ(result, 1);
    EXPECT_EQ(MessageIds(), std::vector<unsigned>{50000});
    // The chooser returns the folder without a slash, even though SetFolder was given one; the
    // slash is added on the way to the settings.
    EXPECT_EQ(chooser.GetFolder(), folder_);
}

// --- dimension shape

TEST_F(OptionsDialogsTest, DimensionAngles) {
    struct Case {
        int id;
        const char* typed;
        bool accepted;
    } cases[] = {{3118, "180", true}, {3118, "181", false}, {3118, "-1", false},
                 {3119, "-720", true}, {3119, "1e6", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        CDlgDimShape d;
        Run(d, [&] {
            Type(d, c.id, c.typed);
            return ScopedModalRunner::PressOk(d);
        });
        EXPECT_EQ(d.result(), c.accepted ? 1 : 0);
    }
    // Relies on the last case being an accepted one for 3119: OK wrote its value into the current
    // settings.
    EXPECT_EQ(settings::CurrentSettings().dim.slashAngle, 1e6);
}

TEST_F(OptionsDialogsTest, ACancelledFontKeepsTheFaceButFixesFourFields) {
    // A reference to the live font, so the checks after the dialog read what it left there. The
    // four fields get values that differ from the expected ones, to make the change visible.
    gdi::LOGFONT& font = settings::CurrentSettings().dimFont;
    font.lfOutPrecision = 3;
    font.lfClipPrecision = 2;
    font.lfQuality = 2;
    font.lfPitchAndFamily = 0x22;
    const gdi::LOGFONT before = font;
    CDlgDimShape d;
    std::vector<std::string> opened;
    ScopedModalRunner runner([&](ui::Dialog& dialog) {
        opened.push_back(dialog.objectName().toStdString());
        // The font dialog opened by 3031 is cancelled, while the dimension dialog itself is closed
        // with OK.
        if (dialog.objectName() != "362") return 2;
        Shot(dialog, "i75-362-dim-shape.png");
        Press(dialog, 3031);
        return ScopedModalRunner::PressOk(dialog);
    });
    EXPECT_EQ(d.DoModal(), 1);
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_STREQ(font.lfFaceName, before.lfFaceName);
    EXPECT_EQ(font.lfHeight, before.lfHeight);
    // These four are set to fixed values even though no font was chosen; face and height stay as
    // they were.
    EXPECT_EQ(font.lfOutPrecision, 0);
    EXPECT_EQ(font.lfClipPrecision, 0);
    EXPECT_EQ(font.lfQuality, 1);
    EXPECT_EQ(font.lfPitchAndFamily, 1);
}

TEST_F(OptionsDialogsTest, DimensionSaveWritesStyleAndFont) {
    CDlgDimShape d;
    Run(d, [&] {
        Get<QComboBox>(d, 3074)->setCurrentIndex(2);
        Type(d, 3076, "3.5");
        Press(d, 3019);
        return d.result();
    });
    EXPECT_EQ(d.result(), 1);
    EXPECT_EQ(settings::CurrentSettings().dim.terminal, 2);
    // The picked terminal, a size of 5.0 left alone, and the typed 3.5, both in thousandths. Save
    // returns 1 because the dialog has already written style and font.
    EXPECT_EQ(settings::ReadSetting(settings::kSettingsSection, "DimnStyle").substr(0, 12), "2,5000,3500,");
    EXPECT_FALSE(settings::ReadSetting(settings::kSettingsSection, "DimnFont").empty());
}

}  // namespace
}  // namespace tw::dialogs
