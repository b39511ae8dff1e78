/*
 * Measures distances and angles by clicks and typed points, and reads the results from the dialogs
 * that would show them to the user. Scoped runners answer each modal dialog, so no test waits for
 * input, and they note what was shown. The scale tests add a typed real length, from which a
 * whole-number fraction is proposed to the host, and the conversion to that fraction is also
 * checked on its own.
 */
#include <gtest/gtest.h>

#include <QLineEdit>

#include "dialogs/measure_dialogs.h"
#include "platform/message/message_sink.h"
#include "support/modal_runner.h"
#include "tools/edit/edit_tools.h"
#include "tools/edit/measure_tools.h"
#include "tools/manager_fixture.h"

namespace tw::tools::testing {
namespace {

using tw::testing::ScopedModalRunner;

class MeasureTest : public ManagerTest {
protected:
    void SetUp() override {
        ManagerTest::SetUp();
        RegisterEditTools();
        OpenSheet();
        Manager();
    }
    // The texts the result dialogs showed.
    std::vector<QString> shown_;
    // The runner captures this and fills shown_, which is declared before it and therefore exists
    // for as long as the runner does. Dialogs of other kinds are just confirmed.
    ScopedModalRunner results_{[this](ui::Dialog& d) {
        if (auto* dist = dynamic_cast<dialogs::CDlgMeasureDist*>(&d)) shown_.push_back(dist->Shown());
        if (auto* angle = dynamic_cast<dialogs::CDlgMeasureAngle*>(&d)) shown_.push_back(angle->Shown());
        return ScopedModalRunner::PressOk(d);
    }};
};

TEST_F(MeasureTest, DistanceOfOnePointIsZero) {
    Start(kCmdMeasureDistance);
    EXPECT_TRUE(AtStep(Tool(), 0, "始点を指定", "始点を指定してください。"));
    Click({10, 10});
    // Ctrl asks for a snapped angle, but two equal points have no direction. The result must still
    // be a plain zero.
    Click({10, 10}, MK_CONTROL);
    ASSERT_EQ(shown_.size(), 1u);
    EXPECT_EQ(shown_[0], "0.000000 mm");
    EXPECT_EQ(Tool().GetStep(), 0);
    Type("10,20");
    // The typed points differ by 30 and 40, so the distance is 50 whichever way y is counted.
    Type("40,60");  // y counts up from the sheet's foot
    ASSERT_EQ(shown_.size(), 2u);
    EXPECT_EQ(shown_[1], "50.000000 mm");
}

TEST_F(MeasureTest, AngleIsCounterClockwiseFromTheFirstArm) {
    struct Case {
        CDPoint p1, p2;
        const char* shown;
    };
    // In sheet coordinates y grows downward, so (0, -10) is above the centre and a quarter turn
    // counter-clockwise from (10, 0). Two arms in the same direction give a full turn of 360, not
    // 0.
    const Case cases[] = {
        {{10, 0}, {0, -10}, "90.000000 DEG"},
        {{10, 0}, {0, 10}, "270.000000 DEG"},
        {{10, 0}, {20, 0}, "360.000000 DEG"},
    };
    Start(kCmdMeasureAngle);
    for (const Case& c : cases) {
        shown_.clear();
        Click({0, 0});
        Click(c.p1);
        EXPECT_TRUE(AtStep(Tool(), 2, "２点目を指定", "２点目を指定してください。"));
        Click(c.p2);
        ASSERT_EQ(shown_.size(), 1u);
        EXPECT_EQ(shown_[0], c.shown);
        EXPECT_EQ(Tool().GetStep(), 0);
    }
}

TEST_F(MeasureTest, AngleBackStepPutsTheCursorOnThePreviousPoint) {
    Start(kCmdMeasureAngle);
    Click({50, 40});
    Click({60, 40});
    Move({55, 30});
    // Each step back forgets the latest point and puts the cursor where it was: first on (60, 40),
    // then on the centre (50, 40). The right click must not open a menu as long as there is a step
    // to go back.
    RightClick({55, 30});
    EXPECT_EQ(Tool().GetStep(), 1);
    ASSERT_FALSE(View().warps.empty());
    EXPECT_EQ(View().warps.back().x, Client({60, 40}).x);
    EXPECT_EQ(View().warps.back().y, Client({60, 40}).y);
    RightClick({55, 30});
    EXPECT_EQ(Tool().GetStep(), 0);
    EXPECT_EQ(View().warps.back().x, Client({50, 40}).x);
    EXPECT_TRUE(managerHost_.menus.empty());
}

TEST(ScaleFraction, ProposesTheSmallFraction) {
    struct Case {
        double a, b;
        int left, right;
    };
    // The proposal may be approximate. For 30 over 100 the right side is 10 * 100 / 30 = 33.3, cut
    // to 33, and for 12 it is 83.3, cut to 83. Ratios such as 25 over 100 come out exactly as 1 to
    // 4.
    const Case cases[] = {{50, 100, 1, 2},  {30, 100, 10, 33}, {200, 100, 2, 1},
                          {25, 100, 1, 4},  {12, 100, 10, 83}, {100, 100, 1, 1}};
    for (const Case& c : cases) {
        int left = 0, right = 0;
        ScaleFraction(c.a, c.b, &left, &right);
        EXPECT_EQ(left, c.left) << c.a << "/" << c.b;
        EXPECT_EQ(right, c.right) << c.a << "/" << c.b;
    }
}

class ScaleMeasureTest : public MeasureTest {
protected:
    // The real length typed into dialog 300; empty: Cancel.
    std::string real_ = "100";
    int measures_ = 0;
    // Counts the length dialogs and answers them from real_, so a test picks between OK and Cancel
    // by setting that string before its second click. Both fields are declared earlier because the
    // runner uses them.
    ScopedModalRunner measure_{[this](ui::Dialog& d) {
        if (!dynamic_cast<dialogs::CDlgScaleMeasure*>(&d)) return ScopedModalRunner::PressOk(d);
        ++measures_;
        if (real_.empty()) {
            d.OnCancel();
            return d.result();
        }
        d.findChild<QLineEdit*>("3262")->setText(QString::fromStdString(real_));
        return ScopedModalRunner::PressOk(d);
    }};
    VCZOperate& StartMeasure() {
        settings::CurrentSettings().surveyMode = 0;
        // The flag is raised just around Start, so nothing later in the test finds it still set.
        managerHost_.scaleMeasure = true;
        Start(kCmdScaleSettings);
        managerHost_.scaleMeasure = false;
        return Tool();
    }
};

TEST_F(ScaleMeasureTest, MeasuredOverRealGoesToTheScaleDialog) {
    struct Case {
        double measured;
        int left, right;
    };
    // With 100 typed as the real length these are the same ratios as in the ScaleFraction test,
    // now reached through two clicks and the dialog.
    const Case cases[] = {{50, 1, 2}, {30, 10, 33}, {200, 2, 1}, {25, 1, 4}, {12, 10, 83}, {100, 1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.measured);
        StartMeasure();
        EXPECT_EQ(Tool().GetToolName(), "測定");
        EXPECT_TRUE(AtStep(Tool(), 1, "測定点１を指定", "測定点１を指定してください。"));
        // Both points lie on y = 10, so the measured length is simply the x of the second.
        Click({0, 10});
        Click({c.measured, 10});
        ASSERT_FALSE(managerHost_.scaleProposals.empty());
        EXPECT_EQ(managerHost_.scaleProposals.back(), std::make_pair(double(c.left), double(c.right)));
        // Not measured again: object selection ends the tool.
        ASSERT_FALSE(managerHost_.posted.empty());
        EXPECT_EQ(managerHost_.posted.back(), kCmdObjectSelect);
    }
}

TEST_F(ScaleMeasureTest, CancelAndASecondPointOnTheFirstMeasureAgain) {
    StartMeasure();
    // An empty string makes the runner press Cancel. The tool then goes back to its first point
    // and proposes no scale.
    real_.clear();
    Click({0, 10});
    Click({50, 10});
    EXPECT_EQ(measures_, 1);
    EXPECT_EQ(Tool().GetStep(), 1);
    EXPECT_TRUE(managerHost_.scaleProposals.empty());
    real_ = "100";
    Click({5, 5});
    // A length of zero cannot be scaled, so no dialog opens and the count stays at 1. The first
    // point is kept at step 2, and another second point can follow.
    Click({5, 5});
    EXPECT_EQ(measures_, 1);
    EXPECT_EQ(Tool().GetStep(), 2);
    EXPECT_TRUE(managerHost_.scaleProposals.empty());
}

TEST_F(ScaleMeasureTest, ARealLengthNotAboveZeroIsRefused) {
    // The messages are cleared first, so the two counted below are one for each refused text.
    messages_.Clear();
    for (const char* text : {"0", "-3"}) {
        dialogs::CDlgScaleMeasure d(50);
        // This runner lives for one round of the loop and answers the dialog created just above
        // it, which is run directly without the tool.
        ScopedModalRunner run([&](ui::Dialog& dlg) {
            dlg.findChild<QLineEdit*>("3262")->setText(text);
            return ScopedModalRunner::PressOk(dlg);
        });
        EXPECT_EQ(d.DoModal(), 0) << text;
    }
    ASSERT_EQ(messages_.Messages().size(), 2u);
    EXPECT_EQ(messages_.Messages()[0].id, 50031u);
}

}  // namespace
}  // namespace tw::tools::testing
