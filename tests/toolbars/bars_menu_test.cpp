#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTimer>

#include "bars_fixture.h"

namespace tw::toolbars {
namespace {

using testing::BarsTest;

std::vector<QAction*> Items(QMenu* menu) {
    std::vector<QAction*> items;
    for (QAction* a : menu->actions()) items.push_back(a);
    return items;
}

TEST_F(BarsTest, TheBarListNamesTheElevenToolbarsCheckedWhileVisible) {
    Build();
    Bar(146)->hide();
    std::unique_ptr<QMenu> menu(manager_->BuildBarListMenu(&frame_));
    ASSERT_NE(menu, nullptr);
    const auto items = Items(menu.get());
    ASSERT_EQ(items.size(), MainToolbars().size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        const BarTable& t = MainToolbars()[i];
        EXPECT_EQ(items[i]->text(), QString::fromUtf8(t.title));
        EXPECT_EQ(items[i]->objectName(), QString::number(100 + static_cast<int>(i)));
        EXPECT_EQ(items[i]->isChecked(), t.id != 146) << t.id;
    }
    items[6]->trigger();
    EXPECT_TRUE(Bar(146)->isVisible());
    items[9]->trigger();
    EXPECT_FALSE(Bar(149)->isVisible());
}

// The menu as a right click on a plain button opens it; none while a pop-up
// is open or about to open.
TEST_F(BarsTest, TheBarListOpensOnlyWithoutAPopup) {
    Build();
    QString seen;
    QTimer probe;
    QObject::connect(&probe, &QTimer::timeout, [&seen] {
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            seen = menu->objectName();
            menu->close();
        }
    });
    probe.start(10);
    CzqToolBar* bar = Bar(141);
    RightClick(bar->GetButton(2));
    QTest::qWait(60);
    EXPECT_EQ(seen, "BarList") << "a right click on a plain button";

    seen.clear();
    CzqToolBar* draw = Bar(150);
    QTest::mouseMove(draw, Centre(draw, 0));  // pending opening
    ASSERT_EQ(manager_->OpenPopup(), Popup(161));
    EXPECT_EQ(manager_->BuildBarListMenu(&frame_), nullptr);
    QTest::qWait(700);
    ASSERT_TRUE(Popup(161)->IsOpen());
    EXPECT_EQ(manager_->BuildBarListMenu(&frame_), nullptr);
    manager_->ShowContextMenu(draw->mapToGlobal(Centre(draw, 4)));
    QTest::qWait(60);
    EXPECT_TRUE(seen.isEmpty());
}

}  // namespace
}  // namespace tw::toolbars
