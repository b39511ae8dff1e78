#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>

#include "bars_fixture.h"
#include "platform/ui/string_table.h"

namespace tw::toolbars {
namespace {

using testing::BarsTest;

void Shoot(QWidget& w, const char* name) {
    const QString folder = qEnvironmentVariable("TW_SHOTS");
    if (folder.isEmpty()) return;
    QDir().mkpath(folder);
    w.grab().save(folder + "/" + name + ".png");
}

TEST_F(BarsTest, WithoutSavedStateTheBarsStandInTheirRowsAndColumn) {
    Build();
    Shoot(frame_, "bars_first_start");
    for (int id = 140; id <= 147; ++id) EXPECT_EQ(frame_.toolBarArea(Bar(id)), Qt::TopToolBarArea) << id;
    for (int id = 148; id <= 150; ++id) EXPECT_EQ(frame_.toolBarArea(Bar(id)), Qt::LeftToolBarArea) << id;
    auto g = [this](int id) { return Bar(id)->geometry(); };
    // Rows 140 141 142, then 143 144 145, then 146 147, each left to right.
    const std::vector<std::vector<int>> rows = {{140, 141, 142}, {143, 144, 145}, {146, 147}};
    int lastTop = -1;
    for (const auto& row : rows) {
        EXPECT_GT(g(row[0]).top(), lastTop);
        lastTop = g(row[0]).top();
        for (std::size_t i = 1; i < row.size(); ++i) {
            EXPECT_EQ(g(row[i]).top(), lastTop) << row[i];
            EXPECT_GT(g(row[i]).left(), g(row[i - 1]).left()) << row[i];
        }
    }
    // One column at the left edge: 148 over 149 over 150, below the rows.
    EXPECT_EQ(g(148).left(), 0);
    EXPECT_EQ(g(149).left(), 0);
    EXPECT_EQ(g(150).left(), 0);
    EXPECT_GT(g(149).top(), g(148).top());
    EXPECT_GT(g(150).top(), g(149).top());
    EXPECT_GT(g(148).top(), g(146).bottom());

    for (const BarTable& t : MainToolbars()) {
        CzqToolBar* bar = Bar(t.id);
        ASSERT_NE(bar, nullptr);
        EXPECT_EQ(bar->objectName(), QString::number(t.id));
        EXPECT_EQ(bar->windowTitle(), QString::fromUtf8(t.title));
        EXPECT_TRUE(bar->isVisible());
        const Qt::ToolBarAreas allowed =
            t.id == 143 || t.id == 144 ? Qt::TopToolBarArea | Qt::BottomToolBarArea : Qt::AllToolBarAreas;
        EXPECT_EQ(bar->allowedAreas(), allowed) << t.id;
        ASSERT_EQ(bar->GetButtonCount(), static_cast<int>(t.buttons.size()));
    }
    EXPECT_FALSE(Bar(143)->isAreaAllowed(Qt::LeftToolBarArea));
    EXPECT_FALSE(Bar(144)->isAreaAllowed(Qt::RightToolBarArea));
}

TEST_F(BarsTest, ButtonsCarryTheirCommandsTooltipsAndPrompts) {
    Build();
    const ui::StringTable& strings = ui::StringTable::Program();
    for (auto tables : {MainToolbars(), PopupToolbars()}) {
        for (const BarTable& t : tables) {
            CzqToolBar* bar = Bar(t.id);
            for (int i = 0; i < bar->GetButtonCount(); ++i) {
                const ToolbarButtonDef d = t.buttons[i];
                EXPECT_EQ(bar->GetButtonCommand(i), static_cast<int>(d.command));
                if (d.command == 0 || (d.flags & kKindMask)) continue;
                QToolButton* b = bar->GetButton(i);
                ASSERT_NE(b, nullptr) << t.id << " " << i;
                EXPECT_EQ(b->objectName(), QString::number(d.command));
                const std::string s = strings.Get(d.command);
                if (!ui::TooltipOf(s).empty()) {
                    EXPECT_EQ(b->toolTip().toStdString(), ui::TooltipOf(s)) << d.command;
                }
                EXPECT_EQ(b->defaultAction()->statusTip().toStdString(), ui::PromptOf(s)) << d.command;
                EXPECT_EQ(b->iconSize(), QSize(16, 16));
            }
        }
    }
    // A sample against the tables' names, and a button that sends its command.
    EXPECT_EQ(Bar(150)->GetButton(0)->toolTip(), "連続直線入力");
    EXPECT_EQ(Bar(140)->GetButton(0)->toolTip(), "新規作成");
    QTest::mouseClick(Bar(141)->GetButton(0), Qt::LeftButton);
    EXPECT_EQ(ran_, std::vector<int>{33851});
}

TEST_F(BarsTest, PickersAreClosedTwentyTwoHighAndAsWideAsTheTableSays) {
    Build();
    struct Case {
        int bar, index, id, width;
    } cases[] = {{143, 0, 33801, 100}, {143, 1, 33803, 140}, {144, 0, 33804, 100}};
    for (const Case& c : cases) {
        auto* combo = qobject_cast<QComboBox*>(Bar(c.bar)->GetControl(c.index));
        ASSERT_NE(combo, nullptr) << c.id;
        EXPECT_EQ(combo->objectName(), QString::number(c.id));
        EXPECT_EQ(combo->height(), 22) << c.id;
        EXPECT_EQ(combo->width(), c.width) << c.id;
        EXPECT_FALSE(combo->isEditable());
        EXPECT_EQ(Bar(c.bar)->HitTest(combo->geometry().center()), c.index);
        EXPECT_TRUE(Bar(c.bar)->GetButtonRect(c.index).contains(combo->geometry().center()));
    }
}

// A bar of its own with every kind of hosted control.
TEST_F(BarsTest, HostedControlsAreNeverNarrowerThanThirtySix) {
    Build(false);
    QComboBox* made = nullptr;
    manager_->SetComboFactory([&made](int id, QWidget* parent) {
        made = new QComboBox(parent);
        made->setProperty("madeFor", id);
        return made;
    });
    int asked = 0;
    manager_->Init(SortedCommandImageList(), ControlWidthTable(), [&asked](CzqToolBar* bar, int param) {
        if (param == 40004) {
            ++asked;
            auto* w = new QLabel(QStringLiteral("own"), bar);
            w->setObjectName(QStringLiteral("40004"));
            w->resize(80, 20);
        }
    });
    static constexpr ToolbarButtonDef table[] = {
        {40001, kKindCombo | (22u << 16)}, {40002, kKindEdit}, {40003, kKindLabel}, {40004, kKindOwner},
        {40005, kKindOwner},               {33801, kKindCombo | kComboList}, {40006, 9}};
    static constexpr BarTable def{159, "test", table};
    ASSERT_TRUE(manager_->AddToolBar(def));
    CzqToolBar* bar = Bar(159);
    auto* combo = qobject_cast<QComboBox*>(bar->GetControl(0));
    EXPECT_EQ(bar->GetControl(5), made);
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->property("madeFor").toInt(), 40001);
    EXPECT_TRUE(combo->isEditable()) << "without 0x100 the combo box has an edit field";
    EXPECT_EQ(combo->width(), 36) << "position 0, no table width: raised to 36";
    EXPECT_EQ(combo->height(), 22);
    EXPECT_NE(qobject_cast<QLineEdit*>(bar->GetControl(1)), nullptr);
    EXPECT_EQ(bar->GetControl(1)->width(), 36);
    auto* label = qobject_cast<QLabel*>(bar->GetControl(2));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), "Label");
    EXPECT_EQ(label->width(), 36);
    ASSERT_NE(bar->GetControl(3), nullptr);
    EXPECT_EQ(bar->GetControl(3)->width(), 80);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(bar->GetControl(4), nullptr) << "an owner that makes nothing leaves an empty slot";
    EXPECT_EQ(bar->GetButtonCommand(4), 0);
    EXPECT_EQ(bar->GetControl(5)->width(), 100) << "a width below 36 comes from the table";
    EXPECT_EQ(bar->GetControl(6), nullptr) << "an unknown kind makes nothing";

    bar->SetControlWidth(0, 10);
    EXPECT_EQ(combo->width(), 36);
    bar->SetControlWidth(0, 120);
    EXPECT_EQ(combo->width(), 120);
}

// A point of the bar that no button or control covers (its handle).
QPoint Bare(CzqToolBar* bar) {
    for (int x = 1; x < bar->width(); ++x)
        for (int y = 1; y < bar->height(); ++y)
            if (!bar->childAt(x, y)) return {x, y};
    return {};
}

// A double click as the platform gives it: press, release, press (the
// double click), release; QTest's double click alone leaves the button down.
void DoubleClick(QWidget* w, QPoint at) {
    QTest::mousePress(w, Qt::LeftButton, {}, at);
    QTest::mouseRelease(w, Qt::LeftButton, {}, at);
    QTest::mouseDClick(w, Qt::LeftButton, {}, at);
    QTest::mouseRelease(w, Qt::LeftButton, {}, at);
}

TEST_F(BarsTest, ADoubleClickFloatsABarAndAnotherDocksItWhereItWas) {
    Build();
    for (int id : {141, 149}) {
        SCOPED_TRACE(id);
        CzqToolBar* bar = Bar(id);
        const Qt::ToolBarArea area = frame_.toolBarArea(bar);
        const QRect docked = bar->geometry();
        const QPoint at = Bare(bar);
        ASSERT_FALSE(at.isNull());
        DoubleClick(bar, at);
        ASSERT_TRUE(bar->isFloating());
        EXPECT_TRUE(bar->isVisible());
        if (id == 149) {
            QApplication::processEvents();
            Shoot(frame_, "bar_149_floated");
            Shoot(*bar, "bar_149_floating");
        }
        // The floating bar's own handle or background docks it again.
        DoubleClick(bar, Bare(bar));
        ASSERT_FALSE(bar->isFloating());
        QApplication::processEvents();
        EXPECT_EQ(frame_.toolBarArea(bar), area);
        EXPECT_EQ(bar->geometry(), docked);
    }
    // A double click on a button is the button's.
    CzqToolBar* bar = Bar(141);
    int index = 0;
    while (!bar->GetButton(index)) ++index;
    DoubleClick(bar->GetButton(index), bar->GetButton(index)->rect().center());
    EXPECT_FALSE(bar->isFloating());
}

TEST_F(BarsTest, ButtonPicturesFollowTheDesktopsColours) {
    Build();
    const QPalette before = QApplication::palette();
    auto pictures = [this](const QPalette& palette) {
        int compared = 0;
        for (int id : {140, 148}) {
            CzqToolBar* bar = Bar(id);
            for (int i = 0; i < bar->GetButtonCount(); ++i) {
                QToolButton* b = bar->GetButton(i);
                if (!b) continue;
                const QImage shown = b->icon().pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32);
                const bool group = (bar->GetButtonData(i) & kGroupButton) != 0;
                const QImage wanted =
                    CommandImage(manager_->ImageIndexOf(bar->GetButtonCommand(i)), group, palette).toImage();
                EXPECT_EQ(shown, wanted.convertToFormat(QImage::Format_ARGB32)) << id << " " << i;
                ++compared;
            }
        }
        return compared;
    };
    // The standard colours leave the pictures as drawn.
    EXPECT_EQ(CommandImage(0, false, before).toImage(), CommandImage(0, false).toImage());
    EXPECT_GT(pictures(before), 10);
    QPalette dark = before;
    dark.setColor(QPalette::Button, QColor(45, 45, 48));
    dark.setColor(QPalette::Window, QColor(45, 45, 48));
    dark.setColor(QPalette::ButtonText, QColor(235, 235, 235));
    dark.setColor(QPalette::Light, QColor(110, 110, 120));
    QApplication::setPalette(dark);
    QApplication::processEvents();
    pictures(dark);
    // The new page's outline is drawn in the button text colour now.
    const QImage page = CommandImage(0, false, dark).toImage();
    EXPECT_EQ(page.pixel(3, 14), QColor(235, 235, 235).rgb());
    Shoot(frame_, "bars_dark_desktop");
    QApplication::setPalette(before);
    QApplication::processEvents();
    pictures(before);
}

}  // namespace
}  // namespace tw::toolbars
