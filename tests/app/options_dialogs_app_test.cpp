// The Options commands with the program's own dialogs: each opens its
// dialog, and what the dialog hands back reaches the frame's handling.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <cmath>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "app_fixture.h"
#include "geometry/angle_snap.h"
#include "platform/ui/dialog_data.h"
#include "settings/settings.h"
#include "support/modal_runner.h"
#include "toolbars/pickers.h"

namespace tw::app {
namespace {

using tw::testing::ScopedModalRunner;

class OptionsDialogsAppTest : public testing::AppTest {
protected:
    // Sends id with act standing in for the user of the dialog it opens.
    std::string SendWith(int id, const std::function<int(ui::Dialog&)>& act) {
        std::string opened;
        ScopedModalRunner runner([&](ui::Dialog& d) {
            opened = d.objectName().toStdString() + " " + d.windowTitle().toStdString();
            return act(d);
        });
        EXPECT_TRUE(Send(id)) << id;
        return opened;
    }
    static void Type(QWidget& d, int id, const std::string& text) {
        d.findChild<QLineEdit*>(QString::number(id))->setText(QString::fromStdString(text));
    }
    static void Press(QWidget& d, int id) { d.findChild<QAbstractButton*>(QString::number(id))->click(); }
};

TEST_F(OptionsDialogsAppTest, EachCommandOpensItsDialog) {
    ASSERT_TRUE(Start());
    const std::pair<int, const char*> commands[] = {
        {33808, "358 線種の設定"},       {33806, "367 色の設定"},
        {33805, "390 ポイントモードの設定"}, {33492, "328 フィルタサイズの設定"},
        {33810, "369 変換設定"},         {33811, "363 文字変換設定"},
        {33807, "368 デフォルト値の設定"}, {33809, "362 形状線設定"}};
    for (auto [id, dialog] : commands) {
        EXPECT_TRUE(app_->Router().Update(id).Enabled()) << id;
        EXPECT_EQ(SendWith(id, [](ui::Dialog&) { return 2; }), dialog);
    }
}

TEST_F(OptionsDialogsAppTest, ABlackBackgroundWaitsForTheNextStart) {
    ASSERT_TRUE(Start());
    SendWith(33806, [](ui::Dialog& d) {
        d.findChild<QComboBox*>("3059")->setCurrentIndex(1);
        return ScopedModalRunner::PressOk(d);
    });
    ASSERT_EQ(sink_.Messages().size(), 1u);
    EXPECT_EQ(sink_.Messages()[0].id, 50212u);
    EXPECT_EQ(settings::ReadSetting(settings::kSettingsSection, "Colors"), "0,0,4,12,1");
    EXPECT_EQ(settings::CurrentSettings().colors[4], 0);
}

TEST_F(OptionsDialogsAppTest, SavedConversionSettingsAreWritten) {
    ASSERT_TRUE(Start());
    SendWith(33810, [](ui::Dialog& d) {
        Press(d, 3084);
        Type(d, 3085, "7");
        Press(d, 3019);
        return d.result();
    });
    EXPECT_EQ(settings::CurrentSettings().convert.mapMode, 1);
    EXPECT_EQ(settings::ReadSetting(settings::kSettingsSection, "Convert").substr(0, 4), "1,7,");
    SendWith(33811, [](ui::Dialog& d) {
        Type(d, 3109, "30");
        return ScopedModalRunner::PressOk(d);
    });
    EXPECT_EQ(settings::CurrentSettings().textConvert.alignment, 30.0);
    EXPECT_EQ(settings::ReadSetting(settings::kSettingsSection, "ConvertText"), "") << "了解 writes nothing";
}

TEST_F(OptionsDialogsAppTest, TheDefaultFolderIsStoredWithItsSlash) {
    ASSERT_TRUE(Start());
    const std::string folder = root_ + "/work";
    QDir().mkpath(QString::fromStdString(folder));
    const QString before = QDir::currentPath();
    SendWith(33807, [&](ui::Dialog& d) {
        Type(d, 3270, folder);
        Type(d, 3055, "7.5");
        Press(d, 3019);
        return d.result();
    });
    EXPECT_EQ(settings::CurrentSettings().workDirectory, folder + "/");
    EXPECT_EQ(settings::ReadSetting(settings::kSettingsSection, "WorkDirectory"), folder + "/");
    EXPECT_EQ(settings::CurrentSettings().speckleWidth, 7.5);
    EXPECT_EQ(QDir::currentPath(), before);
    // No folder chosen yet stays so when another value is changed.
    settings::CurrentSettings().workDirectory = settings::kNoWorkFolder;
    SendWith(33807, [&](ui::Dialog& d) {
        Type(d, 3035, "300");
        return ScopedModalRunner::PressOk(d);
    });
    EXPECT_EQ(settings::CurrentSettings().workDirectory, settings::kNoWorkFolder);
    EXPECT_EQ(settings::CurrentSettings().dpi, 300.0);
    EXPECT_TRUE(sink_.Messages().empty());
}

TEST_F(OptionsDialogsAppTest, LineTypeOkWithoutAChangeLeavesThePickers) {
    ASSERT_TRUE(Start());
    auto pickers = Frame().findChildren<toolbars::CLineTypeComboBox*>();
    ASSERT_FALSE(pickers.empty());
    for (auto* p : pickers) p->SetCurSel(3);
    SendWith(33808, [](ui::Dialog& d) { return ScopedModalRunner::PressOk(d); });
    for (auto* p : pickers) EXPECT_EQ(p->GetCurSel(), 3);
    // A changed current type is put into the pickers.
    SendWith(33808, [](ui::Dialog& d) {
        auto* types = d.findChild<QComboBox*>("3039");
        types->setCurrentIndex(2);
        emit types->activated(2);
        return ScopedModalRunner::PressOk(d);
    });
    EXPECT_EQ(settings::CurrentSettings().lineType, 2);
    for (auto* p : pickers) EXPECT_EQ(p->GetCurSel(), 2);
}

// The angle step of the settings file, then the one the point-mode dialog
// sets, is the step Ctrl snaps directions to.
TEST_F(OptionsDialogsAppTest, TheAngleStepReachesTheAngleSnap) {
    // The direction a point at 20 degrees is snapped to, in degrees.
    auto snapped = [] {
        const double a = 20.0 * std::numbers::pi / 180.0;
        CDPoint p{10 * std::cos(a), 10 * std::sin(a)};
        SnapAngle({0, 0}, p);
        return std::round(std::atan2(p.y, p.x) * 180.0 / std::numbers::pi);
    };
    ASSERT_TRUE(settings::WriteSetting(settings::kSettingsSection, "LineDeg", "30000"));
    ASSERT_TRUE(Start());
    EXPECT_EQ(snapped(), 30.0);
    SendWith(33805, [](ui::Dialog& d) {
        Type(d, 3540, "15");
        return ScopedModalRunner::PressOk(d);
    });
    EXPECT_EQ(snapped(), 15.0);
    SendWith(33805, [](ui::Dialog& d) {
        Type(d, 3540, "45");
        return ScopedModalRunner::PressOk(d);
    });
    EXPECT_EQ(snapped(), 0.0);
    ResetLineDeg();
}

TEST_F(OptionsDialogsAppTest, PointModeAndDimensionShapeApplyThemselves) {
    ASSERT_TRUE(Start());
    SendWith(33805, [](ui::Dialog& d) {
        Type(d, 3540, "15");
        return ScopedModalRunner::PressOk(d);
    });
    EXPECT_EQ(settings::CurrentSettings().lineDeg, 15.0);
    EXPECT_EQ(settings::ReadSetting(settings::kSettingsSection, "LineDeg"), "15000");
    SendWith(33809, [](ui::Dialog& d) {
        Type(d, 3118, "45");
        return ScopedModalRunner::PressOk(d);
    });
    EXPECT_EQ(settings::CurrentSettings().dim.arrowAngle, 45.0);
    EXPECT_EQ(settings::ReadSetting(settings::kSettingsSection, "DimnStyle"), "") << "了解 writes nothing";
}

}  // namespace
}  // namespace tw::app
