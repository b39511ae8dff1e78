#include <set>

#include "bars_fixture.h"

namespace tw::toolbars {
namespace {

using testing::BarsTest;

TEST(CommandImageListTest, HoldsEveryTableCommandOnceInImageOrder) {
    const auto list = CommandImageList();
    ASSERT_EQ(list.size(), 161u);
    std::set<std::uint32_t> commands;
    for (std::size_t i = 0; i < list.size(); ++i) {
        EXPECT_EQ(list[i].image, i);
        EXPECT_TRUE(commands.insert(list[i].command).second) << "twice: " << list[i].command;
    }
    for (auto tables : {MainToolbars(), PopupToolbars()})
        for (const BarTable& t : tables)
            for (const ToolbarButtonDef& d : t.buttons)
                if (d.command) {
                    EXPECT_TRUE(commands.count(d.command)) << "bar " << t.id << " command " << d.command;
                }
    EXPECT_TRUE(commands.count(33754));
    EXPECT_TRUE(commands.count(33743));
    EXPECT_EQ(MainToolbars().size(), 11u);
    EXPECT_EQ(PopupToolbars().size(), 10u);
}

TEST_F(BarsTest, ImageIndexOfWalksTheSortedList) {
    Build(false);
    const auto sorted = SortedCommandImageList();
    ASSERT_TRUE(std::is_sorted(sorted.begin(), sorted.end(), [](auto a, auto b) { return a.command < b.command; }));
    struct Case {
        int command;
        int image;
    } cases[] = {
        {0, 8},                                        // the separator's width
        {1, 0},     {33301, 0}, {40000, 0}, {57645, 0},  // not listed
        {33302, 3},                                    // the first of the sorted list
        {57644, 14},                                   // the last
        {33521, 51}, {33743, 147}, {57634, 131},
    };
    for (const Case& c : cases) EXPECT_EQ(manager_->ImageIndexOf(c.command), c.image) << c.command;
    for (const CommandImageEntry& e : CommandImageList())
        EXPECT_EQ(manager_->ImageIndexOf(static_cast<int>(e.command)), static_cast<int>(e.image)) << e.command;
}

TEST_F(BarsTest, LookupsByIdAndTheUserRange) {
    Build(false);
    EXPECT_EQ(manager_->BarCount(), 21);
    for (int id = 161; id <= 170; ++id) ASSERT_NE(manager_->FindBar(id), nullptr) << id;
    EXPECT_EQ(manager_->FindFreeBarId(true), 160);
    EXPECT_EQ(manager_->FindFreeBarId(false), 0);
    EXPECT_EQ(manager_->FindBar(160), nullptr);
    EXPECT_EQ(manager_->GetBar(-1), nullptr);
    EXPECT_EQ(manager_->GetBar(21), nullptr);
    EXPECT_EQ(manager_->GetBar(0)->Id(), 140);
    EXPECT_EQ(manager_->GetBar(11)->Id(), 161);
    EXPECT_EQ(manager_->GetBar(12)->Id(), 163);
    EXPECT_EQ(manager_->ControlWidthOf(33801), 100);
    EXPECT_EQ(manager_->ControlWidthOf(33803), 140);
    EXPECT_EQ(manager_->ControlWidthOf(33804), 100);
    EXPECT_EQ(manager_->ControlWidthOf(33808), 0);

    CzqToolBar* bar = Bar(150);
    EXPECT_EQ(bar->GetPopupId(0), 161);
    EXPECT_EQ(bar->GetPopupId(4), 0);
    EXPECT_EQ(bar->GetPopupId(99), 0);
    EXPECT_EQ(bar->GetButtonCommand(-1), 0);
    EXPECT_EQ(bar->GetControl(0), nullptr);
}

}  // namespace
}  // namespace tw::toolbars
