// The checked pick: an entity held by index and serial is handed out only
// while it is still the one at its place in the list.
#include "tools/pick_handle.h"

#include <gtest/gtest.h>

#include <functional>

#include "entities/elem_basic.h"
#include "entities/elem_list.h"

namespace tw::tools {
namespace {

TEST(PickHandle, AnEntityThatWentOrWasReplacedIsGone) {
    struct Case {
        const char* what;
        std::function<void(CElemList&)> change;
        bool kept;
    };
    const Case cases[] = {
        {"nothing happened", [](CElemList&) {}, true},
        {"another entity appended after it", [](CElemList& l) { l.AddElement(std::make_unique<CElemLine>()); }, true},
        {"taken off the end", [](CElemList& l) { l.RemoveAt(1); }, false},
        {"another entity in its place",
         [](CElemList& l) {
             l.RemoveAt(1);
             l.AddElement(std::make_unique<CElemLine>());
         },
         false},
        {"the same entity appended again (a redo)",
         [](CElemList& l) {
             std::unique_ptr<CElement> e = l.Detach(1);
             l.AddElement(std::move(e));
         },
         false},
        {"an entity before it removed", [](CElemList& l) { l.RemoveAt(0); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CElemList list;
        list.AddElement(std::make_unique<CElemLine>());
        list.AddElement(std::make_unique<CElemCirc>());
        CPickHandle pick;
        pick.Hold(list, list.GetAt(1));
        ASSERT_TRUE(pick.IsHeld());
        const CElement* held = list.GetAt(1);
        c.change(list);
        EXPECT_EQ(pick.Get(list), c.kept ? held : nullptr);
        EXPECT_EQ(pick.IsHeld(), c.kept) << "a pick found gone is let go";
    }
}

TEST(PickHandle, OnlyEntriesOfTheListAreHeld) {
    CElemList list;
    list.AddElement(std::make_unique<CElemLine>());
    CElemLine outside;
    CPickHandle pick, other;
    pick.Hold(list, &outside);
    EXPECT_FALSE(pick.IsHeld());
    pick.Hold(list, nullptr);
    EXPECT_EQ(pick.Get(list), nullptr);
    pick.Hold(list, list.GetAt(0));
    other.Hold(list, list.GetAt(0));
    EXPECT_TRUE(pick.SameAs(other));
    pick.Clear();
    EXPECT_FALSE(pick.SameAs(other));
}

}  // namespace
}  // namespace tw::tools
