/*
 * Checks the element list through its edits: array growth, serial numbers, the guideline count,
 * the fill state, groups, selection and bounds. The list owns what it is given, even through a raw
 * pointer, so an element that belongs to someone else must be let go with DropLast before the list
 * is destroyed. Selection and group flags live in the elements, while a CElemSelection is a
 * separate record that calls update when they are handed one. A test that sets flags directly
 * therefore has to fill in or rebuild the record itself.
 */
#include "entities/elem_list.h"

#include <gtest/gtest.h>

#include "entities/elem_list_testing.h"
#include "fixtures.h"

namespace tw {
namespace {

using testing::Add;

TEST(ElemList, ArrayGrowsByBlocksAndGivesSerials) {
    CElemList list;
    EXPECT_EQ(list.GetCapacity(), 0);
    // AddElement answers with the new count, and 0 would mean that the element was refused.
    for (int i = 0; i < 1024; ++i) ASSERT_EQ(list.AddElement(std::make_unique<CElemLine>()), i + 1);
    EXPECT_EQ(list.GetCapacity(), 1024);
    list.AddElement(std::make_unique<CElemLine>());
    EXPECT_EQ(list.GetCapacity(), 2048);
    EXPECT_EQ(list.GetAt(0)->m_serial, 1);
    EXPECT_EQ(list.GetLast()->m_serial, 1025);
    list.RemoveAll();
    EXPECT_EQ(list.GetCount(), 0);
    list.AddElement(std::make_unique<CElemLine>());
    EXPECT_EQ(list.GetLast()->m_serial, 1026);  // the counter survives RemoveAll
}

// Appends one at a time (a placed DXF drawing, a redo) must not copy the
// whole array every 1024 entities: millions of them took minutes.
TEST(ElemList, ManyAppendsGrowTheArrayAFewTimes) {
    CElemLine one;  // appended again and again, and let go before the list ends
    CElemList list;
    int growths = 0;
    int capacity = list.GetCapacity();
    for (int i = 0; i < (1 << 18); ++i) {
        ASSERT_EQ(list.AddElement(&one), i + 1);
        if (list.GetCapacity() != capacity) {
            ++growths;
            capacity = list.GetCapacity();
            EXPECT_EQ(capacity % CElemList::kBlock, 0);
        }
    }
    // Adding one block of 1024 at a time would take 256 growths to reach 262144. Doubling from
    // 1024 takes 9, so a limit of 12 demands growth in proportion to the size.
    EXPECT_LE(growths, 12);
    EXPECT_GE(capacity, 1 << 18);
    // The list holds the same stack object 262144 times. The entries must be dropped before the
    // destructor runs, because it would delete them.
    list.DropLast(list.GetCount());
}

TEST(ElemList, TheTestSwitchFailsOneAppendAndLeavesTheEntityToTheCaller) {
    CElemList list;
    list.AddElement(std::make_unique<CElemLine>());
    // Counting starts here: the next append is the first and succeeds, the one after it fails.
    elem_list_testing::FailNthAppend(2);
    EXPECT_EQ(list.AddElement(std::make_unique<CElemCLine>()), 2);
    auto refused = std::make_unique<CElemCLine>();
    // The raw pointer leaves ownership with `refused`, so the failed append must not delete the
    // element, and it can be offered again below.
    EXPECT_EQ(list.AddElement(refused.get()), 0);
    EXPECT_EQ(refused->m_serial, 0) << "no serial for an entity the list did not take";
    EXPECT_EQ(list.GetCount(), 2);
    EXPECT_EQ(list.GetGuidelineCount(), 1);
    EXPECT_EQ(list.AddElement(std::move(refused)), 3) << "it strikes once";
    // The failed append used up no number, so the retry gets 3 and not 4.
    EXPECT_EQ(list.GetLast()->m_serial, 3);
}

// Whether the list holds a fill is known without a walk, through every
// edit that puts entities in or takes them out.
TEST(ElemList, KnowsWhetherItHoldsAFill) {
    CElemList list;
    Add<CElemLine>(list, 0, 0, 0);
    EXPECT_FALSE(list.HoldsFill());
    Add<CElemFill>(list, 0, 0, EF_SELECTED);
    Add<CElemFill>(list, 0, 0, 0);
    EXPECT_TRUE(list.HoldsFill());
    // Two fills are in the list, so a plain flag cleared on the first removal would give the wrong
    // answer here.
    list.RemoveAt(2);
    EXPECT_TRUE(list.HoldsFill()) << "one fill is left";
    std::unique_ptr<CElement> fill = list.Detach(1);
    EXPECT_FALSE(list.HoldsFill());
    // An exchange both takes out and puts in, so both elements matter to the fill state: first the
    // fill enters as the line leaves, then the reverse.
    std::unique_ptr<CElement> line = list.ExchangeAt(0, std::move(fill));
    EXPECT_TRUE(list.HoldsFill());
    EXPECT_EQ(list.ExchangeAt(0, std::move(line))->GetType(), ELEM_FILL);
    EXPECT_FALSE(list.HoldsFill());

    std::vector<std::unique_ptr<CElement>> taken;
    taken.push_back(std::make_unique<CElemFill>());
    ASSERT_EQ(list.InsertAt({0}, taken), 2);
    EXPECT_TRUE(list.HoldsFill());
    ASSERT_EQ(list.DetachAt({0}, taken), 1);
    EXPECT_FALSE(list.HoldsFill());
    ASSERT_EQ(list.AddElement(taken[0].get()), 2);  // taken keeps it
    EXPECT_TRUE(list.HoldsFill());
    // The fill still belongs to `taken`, so the list has to let go of it without deleting it.
    list.DropLast(1);
    EXPECT_FALSE(list.HoldsFill());

    CElemList other;
    Add<CElemFill>(other, 0, 0, 0);
    // The fill state has to change sides together with the items, in both lists.
    list.ExchangeItems(other);
    EXPECT_TRUE(list.HoldsFill());
    EXPECT_FALSE(other.HoldsFill());
    list.GetAt(0)->SetFlags(EF_SELECTED);
    list.RemoveSelected(nullptr, &taken);
    EXPECT_FALSE(list.HoldsFill());
    Add<CElemFill>(list, 0, 0, EF_SELECTED);
    // The cut fill moves into `other`, so one call changes the fill state of two lists.
    list.CutSelected(nullptr, nullptr, other);
    EXPECT_FALSE(list.HoldsFill());
    EXPECT_TRUE(other.HoldsFill());
    other.SetCount(0);
    EXPECT_FALSE(other.HoldsFill());
    Add<CElemFill>(other, 0, 0, 0);
    other.RemoveAll();
    EXPECT_FALSE(other.HoldsFill());
}

TEST(ElemList, GuidelineCountStaysExact) {
    CElemList list;
    Add<CElemCLine>(list, 0, 0, 0);
    Add<CElemLine>(list, 0, 0, 0);
    Add<CElemCLine>(list, 0, 0, EF_SELECTED);
    EXPECT_EQ(list.GetGuidelineCount(), 2);
    EXPECT_EQ(list.GetFigureCount(), 1);
    EXPECT_EQ(list.IsEmpty(0), 0);
    // Only the two guidelines are left. The argument 0 leaves guidelines out of account, so the
    // list counts as empty, while 1 includes them.
    list.RemoveAt(1);
    EXPECT_EQ(list.IsEmpty(0), 1);
    EXPECT_EQ(list.IsEmpty(1), 0);
    // Grouping takes the selected guideline out and puts it back at the end, which must not count
    // it twice or lose it.
    list.Group(nullptr);
    EXPECT_EQ(list.GetGuidelineCount(), 2);
    list.RemoveElement(0);
    EXPECT_EQ(list.GetGuidelineCount(), 1);
    EXPECT_EQ(list.CountGuidelines(), 1);
    // One element is left, so index 5 is out of range, and the answer is still 1.
    EXPECT_EQ(list.RemoveAt(5), 1);
}

TEST(ElemList, RemovingAGroupHeadHandsOverTheGroup) {
    for (int size : {2, 3}) {
        CElemList list;
        Add<CElemLine>(list, 0, 0, EF_GROUP_HEAD);
        for (int k = 1; k < size; ++k) Add<CElemLine>(list, 0, 0, EF_GROUP_MEMBER);
        list.RemoveElement(0);
        // Of three, the next member becomes the head of the remaining two. Of two, a single
        // element is left, which stops being a group and loses its bits.
        EXPECT_EQ(list.GetAt(0)->IsGroupHead(), size == 3 ? 1 : 0);
        EXPECT_EQ(list.GetAt(0)->IsInGroup(), size == 3 ? 1 : 0);
    }
}

TEST(ElemList, GroupMovesTheSelectionToTheEnd) {
    CElemList list;
    CElement* a = Add<CElemLine>(list, 0, 0, EF_SELECTED);
    CElement* b = Add<CElemCirc>(list, 0, 0, 0);
    CElement* c = Add<CElemArc>(list, 0, 0, EF_SELECTED);
    CElemSelection sel;
    // The flags were set directly, so the total is filled in by hand to match the two selected
    // elements.
    sel.m_total = 2;
    ASSERT_EQ(list.Group(&sel), 1);
    EXPECT_EQ(sel.m_total, 0);
    // The unselected b moves to the front, and a and c follow in their old order.
    EXPECT_EQ(list.GetAt(0), b);
    EXPECT_EQ(list.GetAt(1), a);
    EXPECT_EQ(list.GetAt(2), c);
    EXPECT_EQ(a->GetFlags(), EF_GROUP_HEAD);
    EXPECT_EQ(c->GetFlags(), EF_GROUP_MEMBER);
    // Serials 1 to 3 were given out on adding. Moving to the end assigns fresh ones, 4 to a and 5
    // to c.
    EXPECT_EQ(a->m_serial, 4);
    EXPECT_EQ(c->m_serial, 5);
    int first = -1, last = -1;
    // Asked about a member, the search goes back to the head at 1 and returns the size, 2. An
    // element in no group gives 0.
    EXPECT_EQ(list.GetGroupRange(2, &first, &last), 2);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(last, 2);
    EXPECT_EQ(list.GetGroupRange(0, &first, &last), 0);
    // One element makes a one-element group at the end.
    b->OrFlags(EF_SELECTED);
    list.Group(nullptr);
    EXPECT_EQ(list.GetLast(), b);
    EXPECT_EQ(b->IsGroupHead(), 1);
    // Ungroup clears the bits of the selected elements.
    a->OrFlags(EF_SELECTED);
    list.Ungroup(nullptr);
    EXPECT_EQ(a->GetFlags(), 0);
    // Only a was selected, so c stays a member even though its head has left the group.
    EXPECT_EQ(c->IsGroupMember(), 1);
}

TEST(ElemList, SelectGroupOfRecordsChanges) {
    CElemList list;
    Add<CElemLine>(list, 0, 0, 0);
    Add<CElemLine>(list, 0, 0, EF_GROUP_HEAD);
    Add<CElemText>(list, 0, 0, EF_GROUP_MEMBER);
    Add<CElemCirc>(list, 0, 0, EF_GROUP_MEMBER | EF_SELECTED);
    CElemSelection sel;
    sel.Update(list.GetAt(3), 3, 0);
    // Element 3 is already selected and recorded, so only 1 and 2 are appended, which gives the
    // order 3, 1, 2. The answer is the size of the group, not the number of changes.
    EXPECT_EQ(list.SelectGroupOf(3, 0, &sel), 3);
    EXPECT_EQ(sel.m_total, 3);
    EXPECT_EQ(sel.m_groupHeads, 1);
    EXPECT_EQ(sel.m_groupMembers, 2);
    EXPECT_EQ(sel.m_texts, 1);
    EXPECT_EQ(sel.m_indices, (std::vector<unsigned>{3, 1, 2}));
    EXPECT_EQ(list.SelectGroupOf(2, 1, &sel), 3);
    EXPECT_EQ(list.GetAt(1)->IsSelected(), 0);
    EXPECT_EQ(list.GetAt(2)->IsSelected(), 1);  // the element itself is left alone
    EXPECT_EQ(sel.m_indices, (std::vector<unsigned>{2}));
    EXPECT_EQ(list.SelectGroupOf(0, 0, &sel), 0);

    CDRect box;
    int last = 0;
    EXPECT_EQ(list.GetGroupBounds(2, box, &last), 1);
    EXPECT_EQ(last, 3);
    EXPECT_EQ(list.IsTextRange(2, 2), 1);
    EXPECT_EQ(list.IsTextRange(1, 2), 0);
    std::vector<unsigned> idx, flags;
    EXPECT_EQ(list.GetSelectedIndices(&idx, &flags), 1);
    EXPECT_EQ(idx, (std::vector<unsigned>{2}));
    EXPECT_EQ(flags, (std::vector<unsigned>{EF_GROUP_MEMBER | EF_SELECTED}));
    list.GetAt(0)->OrFlags(EF_SELECTED);
    // The record is derived from the flags again, so element 0, flagged behind its back, appears
    // and the indices come out in list order.
    list.RebuildSelection(&sel);
    EXPECT_EQ(sel.m_indices, (std::vector<unsigned>{0, 2}));
    EXPECT_EQ(sel.m_total, 2);
}

TEST(ElemList, SelectionRecordCounting) {
    CElemSelection sel;
    CElemLine line;
    CElemMeasure mark;
    sel.Update(&line, 4, 0);
    sel.Update(&mark, 5, 0);  // no counter for a measure mark, but its index is kept
    sel.Update(&line, 6, 0);
    sel.Update(&line, 4, 0);
    EXPECT_EQ(sel.m_total, 3);
    EXPECT_EQ(sel.m_lines, 3);
    sel.Update(&line, 4, 1);
    // Index 4 was entered twice, and removing it takes out the later entry: 4, 5, 6, 4 becomes 4,
    // 5, 6.
    EXPECT_EQ(sel.m_indices, (std::vector<unsigned>{4, 5, 6}));
    sel.Update(&line, 6, 1);
    sel.Update(&line, 4, 1);
    EXPECT_EQ(sel.m_total, 0);
    // The mark's index 5 was never removed, but the index list is emptied once the total reaches
    // 0.
    EXPECT_TRUE(sel.m_indices.empty());
}

TEST(ElemList, BoundsIgnoreMeasureMarksAndEmptyIsZero) {
    CElemList list;
    list.UpdateBounds();
    CDRect box;
    EXPECT_EQ(list.GetBounds(box), 0);
    EXPECT_EQ(list.GetStoredBounds().x2, 0);
    auto* mark = Add<CElemMeasure>(list, 0, 0, 0);
    mark->m_pts[0] = {-100, -100};
    auto* c = Add<CElemCirc>(list, 0, 0, EF_SELECTED);
    c->m_center = {5, 5};
    c->m_radius = 1;
    auto* l = Add<CElemLine>(list, 0, 0, 0);
    l->m_end = {2, 2};
    list.UpdateBounds();
    ASSERT_EQ(list.GetBounds(box), 1);
    EXPECT_EQ(box.x1, 0);
    EXPECT_EQ(box.x2, 6);
    ASSERT_EQ(list.GetSelectedBounds(box), 1);
    EXPECT_EQ(box.x1, 4);
}

TEST(ElemList, SetCountTakesTheFullCount) {
    CElemList list;
    // 65537 is one more than 16 bits can tell apart, so a count cut to 16 bits would come out as
    // 1.
    ASSERT_EQ(list.SetCount(65537), 1);
    EXPECT_EQ(list.GetCount(), 65537);
    EXPECT_EQ(list.GetAt(65536), nullptr);
    // 65537 fills 64 blocks of 1024 and needs one place more, hence 65 blocks.
    EXPECT_EQ(list.GetCapacity(), 65 * 1024);
    list.SetCount(0);
    Add<CElemLine>(list, 0, 0, 0);
    Add<CElemCLine>(list, 0, 0, 0);
    Add<CElemLine>(list, 0, 0, 0);
    // Shrinking drops the guideline at index 1 as well, so the guideline count falls to 0.
    ASSERT_EQ(list.SetCount(1), 1);
    EXPECT_EQ(list.GetCount(), 1);
    EXPECT_EQ(list.GetGuidelineCount(), 0);
    EXPECT_EQ(list.GetCapacity(), 1024);
    EXPECT_EQ(list.SetCount(1), 1);
    EXPECT_EQ(list.SetCount(-1), 0);
}

TEST(ElemList, DropLastLeavesTheElementsAlive) {
    CElemLine kept;
    {
        CElemList undo;
        undo.AddElement(&kept);
        // If the pointer stayed in the list, its destructor at the end of this block would delete
        // a stack object.
        EXPECT_EQ(undo.DropLast(1), 1);
        EXPECT_EQ(undo.GetCount(), 0);
    }
    kept.Move(1, 1);  // still ours
    EXPECT_EQ(kept.m_start.x, 1);
    CElemList none;
    EXPECT_EQ(none.DropLast(1), 0);
}

TEST(ElemList, SelectionWalkAndFlags) {
    CElemList list;
    Add<CElemLine>(list, 1, 0, 0);
    Add<CElemLine>(list, 1, 0, EF_SELECTED);
    Add<CElemCLine>(list, 1, 0, EF_SELECTED);
    int i = -1;
    EXPECT_EQ(list.GetFirstSelected(&i), list.GetAt(1));
    EXPECT_EQ(i, 1);
    // The walk resumes after the index in `i` and stores the new one there, so the same variable
    // is passed on.
    EXPECT_EQ(list.GetNextSelected(&i), list.GetAt(2));
    EXPECT_EQ(list.GetNextSelected(&i), nullptr);
    const unsigned idx[] = {0, 2}, flags[] = {EF_SELECTED, 0};
    // The two arrays are read in pairs: element 0 gets EF_SELECTED, and element 2 gets 0.
    list.SetFlagsAt(2, idx, flags);
    EXPECT_EQ(list.GetAt(0)->IsSelected(), 1);
    EXPECT_EQ(list.GetAt(2)->IsSelected(), 0);
    list.MarkGroup(0, 2);
    EXPECT_EQ(list.GetAt(2)->IsGroupMember(), 1);
    // `idx + 1` points at the value 2, so only that element leaves the group.
    list.ClearGroupAt(1, idx + 1);
    EXPECT_EQ(list.GetAt(2)->IsInGroup(), 0);
    list.SetLayerColor(1, 6);
    EXPECT_EQ(list.GetAt(0)->m_color, 6);
    EXPECT_EQ(list.GetAt(2)->m_color, 0);  // guidelines keep theirs
}

}  // namespace
}  // namespace tw
