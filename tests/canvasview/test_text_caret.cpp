// The text caret the canvas view asks its parent for: one blinking sprite at the tapped point.
#include "CanvasViewFixture.h"
#include "TextCaret.h"

#include <gtest/gtest.h>

using namespace canvasview_test;
using namespace cocos2d;

namespace {

class Caret : public CanvasViewTest {
protected:
    int caretsShown() const
    {
        int count = 0;
        CCArray* children = m_parent->getChildren();
        for (unsigned i = 0; children && i < children->count(); ++i)
            count += static_cast<CCNode*>(children->objectAtIndex(i))->getTag() == TextCaret::kTag;
        return count;
    }
};

TEST_F(Caret, StandsAtThePointWithItsLowerLeftCorner)
{
    m_parent->addFocusOnCanvas(CCPoint(120, 340));
    CCSprite* caret = dynamic_cast<CCSprite*>(m_parent->getChildByTag(1000));
    ASSERT_NE(caret, nullptr);
    EXPECT_FLOAT_EQ(caret->getPositionX(), 120);
    EXPECT_FLOAT_EQ(caret->getPositionY(), 340);
    EXPECT_FLOAT_EQ(caret->getAnchorPoint().x, 0);
    EXPECT_FLOAT_EQ(caret->getAnchorPoint().y, 0);
    // The shipped picture, not an empty stand-in.
    EXPECT_GT(caret->getContentSize().width, 0);
    EXPECT_GT(caret->getContentSize().height, 0);
    CCPoint where;
    EXPECT_TRUE(m_parent->getFocusOnCanvas(&where));
    EXPECT_FLOAT_EQ(where.x, 120);
    EXPECT_FLOAT_EQ(where.y, 340);
}

TEST_F(Caret, BlinksOnceASecondUntilRemoved)
{
    m_parent->addFocusOnCanvas(CCPoint(10, 10));
    CCNode* caret = m_parent->getChildByTag(TextCaret::kTag);
    ASSERT_NE(caret, nullptr);
    // Hidden in the first half of each second, shown in the second half.
    const struct {
        double at;
        bool visible;
    } timeline[] = {{0.2, false}, {0.45, false}, {0.6, true}, {0.95, true}, {1.2, false}, {1.7, true}, {2.3, false},
                    {2.8, true}};
    double now = 0;
    for (const auto& point : timeline) {
        m_host->step(point.at - now);
        now = point.at;
        EXPECT_EQ(caret->isVisible(), point.visible) << "at " << point.at << " s";
    }
    m_parent->removeFocusOnCanvas();
    EXPECT_EQ(m_parent->getChildByTag(TextCaret::kTag), nullptr);
    EXPECT_FALSE(m_parent->getFocusOnCanvas(nullptr));
    m_host->steps(40);
}

TEST_F(Caret, ASecondCaretReplacesTheFirst)
{
    m_parent->addFocusOnCanvas(CCPoint(10, 20));
    m_parent->addFocusOnCanvas(CCPoint(300, 400));
    EXPECT_EQ(caretsShown(), 1);
    CCPoint where;
    ASSERT_TRUE(m_parent->getFocusOnCanvas(&where));
    EXPECT_FLOAT_EQ(where.x, 300);
    EXPECT_FLOAT_EQ(where.y, 400);
    // The new one blinks from its own start.
    m_host->step(0.6);
    EXPECT_TRUE(m_parent->getChildByTag(TextCaret::kTag)->isVisible());
}

TEST_F(Caret, RemovingWithoutACaretIsHarmless)
{
    EXPECT_FALSE(m_parent->getFocusOnCanvas(nullptr));
    m_parent->removeFocusOnCanvas();
    m_parent->removeFocusOnCanvas();
    EXPECT_EQ(caretsShown(), 0);
    // The view itself is no caret: it keeps its place under the parent.
    EXPECT_EQ(m_view->getParent(), m_parent);
}

} // namespace
