#include "platform/ui/menu_resource.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QWidget>

#include "platform/ui/action_registry.h"
#include "platform/ui/command_router.h"
#include "platform/ui/string_table.h"

namespace tw::ui {
namespace {

constexpr char kMenus[] =
    "# two resources\n"
    "menu 100 nodoc\n"
    "\tpopup ﾌｧｲﾙ(&F)\n"
    "\t\titem 57603 上書き保存(&S)\\tCtrl+S\n"
    "\t\tseparator\n"
    "\t\tpopup バックアップ(&B)\n"
    "\t\t\titem 33302 保存(&S)\n"
    "\t\titem 57665 終了(&X)\n"
    "\tpopup 表示(&V)\n"
    "\t\titem 59393 ｽﾃｰﾀｽ ﾊﾞｰ(&B)\n"
    "menu 107 unit\n"
    "\tpopup 単位\n"
    "\t\titem 33030 mm\n";

TEST(MenuResource, ParsesNestedPopupsItemsAndSeparators) {
    const auto menus = ParseMenus(kMenus);
    ASSERT_TRUE(menus);
    ASSERT_EQ(menus->size(), 2u);
    const MenuResource& bar = menus->at(0);
    EXPECT_EQ(bar.id, 100);
    EXPECT_EQ(bar.name, "nodoc");
    ASSERT_EQ(bar.popups.size(), 2u);
    const MenuNode& file = bar.popups[0];
    EXPECT_EQ(file.text, "ﾌｧｲﾙ(&F)");
    ASSERT_EQ(file.children.size(), 4u);
    EXPECT_EQ(file.children[0].id, 57603);
    EXPECT_EQ(file.children[0].text, "上書き保存(&S)\tCtrl+S");
    EXPECT_EQ(file.children[1].kind, MenuNode::kSeparator);
    EXPECT_EQ(file.children[2].kind, MenuNode::kPopup);
    EXPECT_EQ(file.children[2].children.at(0).id, 33302);
    EXPECT_EQ(file.children[3].id, 57665);
    EXPECT_EQ(menus->at(1).popups.at(0).children.at(0).text, "mm");
}

TEST(MenuResource, RefusesMalformedLines) {
    const char* const bad[] = {
        "\tpopup before any menu\n",
        "menu x name\n",
        "menu 100\n",
        "menu 100 bar\n\titem 1 an item straight on the bar\n",
        "menu 100 bar\n\tpopup A\n\t\t\titem 1 two levels deeper\n",
        "menu 100 bar\n\tpopup A\n\t\titem 12x bad id\n",
        "menu 100 bar\n\tpopup A\n\t\titem 12\n",
        "menu 100 bar\n\tpopup A\n\t\tseparator extra\n",
        "menu 100 bar\n\tpopup A\n\t\tunknown 1 word\n",
        " menu 100 indented by a blank\n",
    };
    for (const char* text : bad) {
        std::string error;
        EXPECT_FALSE(ParseMenus(text, &error)) << text;
        EXPECT_EQ(error.rfind("line ", 0), 0u) << text;
    }
}

TEST(MenuResource, BuildsMenusWhoseItemsAreTheCommandsActions) {
    CommandRouter router;
    ActionRegistry actions(router, StringTable::Program());
    QWidget parent;
    const auto menus = ParseMenus(kMenus);
    ASSERT_TRUE(menus);
    std::vector<QMenu*> built = BuildPopups(menus->at(0), actions, &parent);
    ASSERT_EQ(built.size(), 2u);
    const QList<QAction*> items = built[0]->actions();
    ASSERT_EQ(items.size(), 4);
    EXPECT_EQ(items[0], actions.Find(57603));
    EXPECT_EQ(items[0]->text(), "上書き保存(&S)\tCtrl+S");
    EXPECT_EQ(items[0]->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_S));
    EXPECT_TRUE(items[1]->isSeparator());
    ASSERT_NE(items[2]->menu(), nullptr);
    EXPECT_EQ(items[2]->menu()->title(), "バックアップ(&B)");
    EXPECT_EQ(items[2]->menu()->actions().at(0), actions.Find(33302));

    // The same command under another text in a second menu: a copy that runs the same command.
    MenuNode other{MenuNode::kPopup, 0, "other", {{MenuNode::kItem, 57603, "保存(&S)", {}}}};
    QMenu* second = BuildPopup(other, actions, &parent);
    QAction* copy = second->actions().at(0);
    EXPECT_NE(copy, actions.Find(57603));
    EXPECT_EQ(copy->objectName(), "57603");
    EXPECT_EQ(copy->text(), "保存(&S)");
}

TEST(MenuResource, TheProgramMenusParse) {
    ASSERT_NE(FindMenu(100), nullptr);
    ASSERT_NE(FindMenu(101), nullptr);
    ASSERT_NE(FindMenu(107), nullptr);
    EXPECT_EQ(FindMenu(107)->popups.at(0).children.size(), 5u);
}

}  // namespace
}  // namespace tw::ui
