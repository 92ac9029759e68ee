// Tool tips: nothing pushed while the owner is not attached, look-ups and their out-of-range answers, the
// process-wide ids and their wrap, world bounding boxes of moved, scaled and rotated controls, and withdrawal
// of shown rectangles when an entry or the list goes.
#include "WidgetTestSupport.h"

#include "CIToolTip.h"

#include <cmath>

using namespace widgettest;

namespace {

// Checks a tool tip list by its answers and by the calls that shellCalls() records: a refresh
// sends one rectangle per entry in list order, and taking away a shown entry sends a call with
// enable 0. SetUp leaves the owner out of the scene, so a test that expects rectangles has to add
// it first. The record keeps growing, so tests clear it before the step they measure.
class ToolTipTest : public WidgetTest {
protected:
    // An owner at (100, 50) attached to the scene, and a 40 x 20 control at (10, 10) inside it.
    void SetUp() override
    {
        WidgetTest::SetUp();
        if (HasFatalFailure())
            return;
        m_owner = CCLayer::create();
        m_owner->setContentSize(CCSize(300, 200));
        m_owner->setPosition(CCPoint(100, 50));
        m_control = CCLayer::create();
        m_control->setContentSize(CCSize(40, 20));
        m_control->setPosition(CCPoint(10, 10));
        m_owner->addChild(m_control);
    }
    CCLayer* m_owner = nullptr;
    CCLayer* m_control = nullptr;
};

} // namespace

TEST_F(ToolTipTest, RefreshSendsNothingWhileTheOwnerIsNotAttachedOrTheListIsEmpty)
{
    CIToolTip tips(m_owner);
    tips.Refresh(true);  // attached, but nothing in the list
    // The call above ran with the owner detached; the next two run with it attached, so the empty
    // list alone has to keep them silent.
    m_scene->addChild(m_owner);
    tips.Refresh(true);
    tips.Refresh(false);
    EXPECT_TRUE(shellCalls().empty());
    m_owner->removeFromParentAndCleanup(false);

    tips.AddToolTip(m_control, "Brush");
    CCRect r(0, 0, 5, 5);
    tips.AddToolTipRect(&r, "Corner");
    tips.Refresh(true);
    tips.Refresh(false);
    EXPECT_TRUE(shellCalls().empty());

    // The same two entries now go out, one call each, with nothing changed but the owner's parent.
    m_scene->addChild(m_owner);
    tips.Refresh(true);
    EXPECT_EQ(shellCalls().size(), 2u);
    tips.Refresh(false);
}

TEST_F(ToolTipTest, GetItemFromStringFindsTheNthEntryOfThatExactText)
{
    CIToolTip tips(m_owner);
    // AddToolTip answers 0 for success, not the index or the id of the new entry.
    for (const char* text : {"Brush", "Eraser", "Brush", "Text"})
        EXPECT_EQ(tips.AddToolTip(m_control, text), 0);
    struct Case {
        const char* text;
        int n;
        int expected;
    };
    // n counts the matches from zero and the answer is a list index: "Brush" stands at 0 and 2, so
    // n = 1 gives 2 and n = 2 finds nothing. Case and full length both count.
    const Case cases[] = {
        {"Brush", 0, 0}, {"Brush", 1, 2}, {"Brush", 2, -1}, {"Eraser", 0, 1}, {"Eraser", 1, -1},
        {"Text", 0, 3},  {"brush", 0, -1}, {"Bru", 0, -1},  {"Brush", -1, -1}, {"", 0, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tips.GetItemFromString(c.text, c.n), c.expected) << c.text << " #" << c.n;
}

TEST_F(ToolTipTest, OutOfRangeIndexesGiveMinusOneAndLeaveTheItem)
{
    CIToolTip tips(m_owner);
    tips.AddToolTip(m_control, "Brush");
    // This control has no parent; the look-ups below work without one.
    CCLayer* other = CCLayer::create();
    tips.AddToolTip(other, "Eraser");

    // Values unlike those of either entry, so a partly written item would show.
    const TOOLTIP_ITEM sentinel{-7, nullptr, CCRect(1, 2, 3, 4), "untouched"};
    // GetCount() is 2 here, the first index past the end. The refused removals must leave both
    // entries in place for the checks after the loop.
    for (int index : {-1, tips.GetCount(), 100}) {
        TOOLTIP_ITEM item = sentinel;
        EXPECT_EQ(tips.GetItemInfo(index, &item), -1) << index;
        EXPECT_EQ(item.id, sentinel.id);
        EXPECT_EQ(item.text, sentinel.text);
        EXPECT_TRUE(item.rect.equals(sentinel.rect));
        EXPECT_EQ(tips.RemoveToolTip(index), -1) << index;
    }
    TOOLTIP_ITEM item = sentinel;
    EXPECT_EQ(tips.GetItemInfo(1, &item), 0);
    EXPECT_EQ(item.control, other);
    EXPECT_EQ(item.text, "Eraser");

    EXPECT_EQ(tips.GetItemFromContrle(other), 1);
    EXPECT_EQ(tips.GetItemFromContrle(m_owner), -1);
    EXPECT_EQ(tips.GetCount(), 2);
    EXPECT_EQ(tips.RemoveToolTip(0), 0);
    EXPECT_EQ(tips.GetCount(), 1);
    // Indexes are positions in the list, so removing entry 0 moves this one from 1 to 0, and an
    // index kept across a removal goes stale.
    EXPECT_EQ(tips.GetItemFromContrle(other), 0);
}

TEST_F(ToolTipTest, IdsAreUniqueAndWrapToZeroAfter16777217)
{
    CIToolTip tips(m_owner);
    tips.AddToolTip(m_control, "a");
    tips.AddToolTip(m_control, "b");
    TOOLTIP_ITEM first{}, second{};
    tips.GetItemInfo(0, &first);
    tips.GetItemInfo(1, &second);
    EXPECT_EQ(second.id, first.id + 1);

    // Draws from the same counter as the entries' ids, so the length of the loop depends on how
    // many ids the process has already given out.
    int id = CIToolTip::getGUID();
    while (id < 16777216) {
        const int next = CIToolTip::getGUID();
        // Has to be fatal: if the counter wrapped early, id would never reach the limit and the
        // loop would not end.
        ASSERT_EQ(next, id + 1);
        id = next;
    }
    // 16777216 is the last id before the wrap, which makes 16777217 different values with zero.
    EXPECT_EQ(CIToolTip::getGUID(), 0);
    EXPECT_EQ(CIToolTip::getGUID(), 1);
}

TEST_F(ToolTipTest, AControlMovedScaledOrRotatedReportsItsNewWorldBoundingBox)
{
    m_scene->addChild(m_owner);
    CIToolTip tips(m_owner);
    tips.AddToolTip(m_control, "Brush");
    CCRect corner(5, 6, 7, 8);
    tips.AddToolTipRect(&corner, "Corner");
    struct Case {
        const char* what;
        CCPoint position;
        float scale;
        float rotation;
        CCRect expected;  // world space; the control turns and scales about its centre
    };
    // The owner's (100, 50) is added to the position, so (30, 5) puts the corner at (130, 55) and
    // the centre at (150, 65). Scale 2 spreads 80 x 40 about that centre, from (110, 45); a
    // quarter turn swaps the sides to 20 x 40, from (140, 45).
    const Case cases[] = {
        {"as placed", {10, 10}, 1, 0, {110, 60, 40, 20}},
        {"moved", {30, 5}, 1, 0, {130, 55, 40, 20}},
        {"scaled", {30, 5}, 2, 0, {110, 45, 80, 40}},
        {"rotated", {30, 5}, 1, 90, {140, 45, 20, 40}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_control->setPosition(c.position);
        m_control->setScale(c.scale);
        m_control->setRotation(c.rotation);
        // Leaves only this round's calls, so index 0 is the control and index 1 the fixed
        // rectangle.
        shellCalls().clear();
        tips.Refresh(true);
        ASSERT_EQ(shellCalls().size(), 2u);
        EXPECT_EQ(shellCalls()[0].text, "Brush");
        EXPECT_EQ(shellCalls()[0].enable, 1);
        EXPECT_TRUE(rectNear(shellCalls()[0].rect(), c.expected, 0.01f));
        // The fixed rectangle is shifted by the owner alone, 5 + 100 and 6 + 50, whatever the
        // control does.
        EXPECT_TRUE(rectNear(shellCalls()[1].rect(), CCRect(105, 56, 7, 8)));
    }
}

TEST_F(ToolTipTest, RemovingAnEntryOrTheListWithdrawsOnlyRectanglesTheShellShows)
{
    m_scene->addChild(m_owner);
    TOOLTIP_ITEM first{}, second{}, third{};
    {
        CIToolTip tips(m_owner);
        tips.AddToolTip(m_control, "a");
        tips.AddToolTip(m_control, "b");
        // Ids are copied out while the indexes still match; the removals below shift them.
        tips.GetItemInfo(0, &first);
        tips.GetItemInfo(1, &second);
        tips.Refresh(true);
        tips.AddToolTip(m_control, "c");  // never pushed
        tips.GetItemInfo(2, &third);
        shellCalls().clear();

        EXPECT_EQ(tips.RemoveToolTip(0), 0);
        ASSERT_EQ(shellCalls().size(), 1u);
        EXPECT_EQ(shellCalls()[0].id, first.id);
        EXPECT_EQ(shellCalls()[0].enable, 0);
        shellCalls().clear();
        // With "a" gone the list is "b", "c", so index 1 is now "c".
        EXPECT_EQ(tips.RemoveToolTip(1), 0);  // "c" was never shown
        EXPECT_TRUE(shellCalls().empty());
    }
    // The end of the block destroyed the list, which withdraws "b", the one entry still shown.
    ASSERT_EQ(shellCalls().size(), 1u);
    EXPECT_EQ(shellCalls()[0].id, second.id);
    EXPECT_EQ(shellCalls()[0].enable, 0);
    EXPECT_NE(third.id, second.id);
}
