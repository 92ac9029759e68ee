// Scroll view, headless: offset limits at both ends, drags with bounce and gliding, directions, the move
// threshold, touches shared with handlers behind, animated offsets, clipping by scissor (also nested).
#include "test_ext_support.h"

#include <cmath>

using namespace extest;

namespace {

// Keeps the offset at each scroll notification, so a test can check the way an animation took and
// not just where it ended.
class ScrollLog : public CCScrollViewDelegate {
public:
    void scrollViewDidScroll(CCScrollView* view) override { offsets.push_back(view->getContentOffset()); }
    void scrollViewDidZoom(CCScrollView*) override {}
    std::vector<CCPoint> offsets;
};

// Offsets are the container's position inside the view. With 300 of content in a view of 100, y 0
// shows the bottom and y -200 the top; a finger moving up raises the offset.
class ScrollViewTest : public ExtTest {
protected:
    // A 100x100 vertical view at (50, 50) onto a 100x300 container, showing the container's top.
    CCScrollView* makeView(bool bounceable)
    {
        CCLayer* container = CCLayer::create();
        container->setContentSize(CCSize(100, 300));
        CCScrollView* view = CCScrollView::create(CCSize(100, 100), container);
        view->setDirection(kCCScrollViewDirectionVertical);
        view->setBounceable(bounceable);
        view->setPosition(CCPoint(50, 50));
        // Set before the delegate is attached, so this first offset is not logged.
        view->setContentOffset(CCPoint(0, -200));
        view->setDelegate(&m_log);
        m_scene->addChild(view);
        m_host->step();
        return view;
    }
    // Lets the view glide and spring back.
    void settle() { m_host->steps(90); }
    ScrollLog m_log;
};

} // namespace

TEST_F(ScrollViewTest, OffsetLimitsAndClampingAtBothEnds)
{
    CCScrollView* view = makeView(false);
    EXPECT_TRUE(view->getContentSize().equals(CCSize(100, 300)));
    // The lower limit is the view's size less the content's: 100 - 300 = -200 in y and 100 - 100 =
    // 0 in x. The upper limit is 0.
    EXPECT_TRUE(view->minContainerOffset().equals(CCPoint(0, -200)));
    EXPECT_TRUE(view->maxContainerOffset().equals(CCPoint(0, 0)));
    struct Case {
        CCPoint asked, got;
    };
    // Both axes are limited separately. The widths are equal, so x has no room and 30 or -30
    // becomes 0, while a y within -200..0 passes unchanged.
    const Case cases[] = {
        {{0, -500}, {0, -200}}, {{0, 50}, {0, 0}}, {{0, -120}, {0, -120}}, {{30, -10}, {0, -10}},
        {{-30, -200}, {0, -200}}, {{0, -200}, {0, -200}}, {{0, 0}, {0, 0}},
    };
    for (const Case& c : cases) {
        view->setContentOffset(c.asked);
        EXPECT_TRUE(view->getContentOffset().equals(c.got))
            << c.asked.x << "," << c.asked.y << " gave " << view->getContentOffset().x << ","
            << view->getContentOffset().y;
    }

    // Content shorter than the view sits at the top whatever is asked.
    view->setContentSize(CCSize(100, 60));
    for (CCPoint p : {CCPoint(0, -100), CCPoint(0, 0), CCPoint(0, 100)}) {
        view->setContentOffset(p);
        // 100 - 60 = 40 puts the content's upper edge at the view's. Both limits meet there, so
        // each request gives the same place.
        EXPECT_TRUE(view->getContentOffset().equals(CCPoint(0, 40)));
    }

    // A bounceable view takes the offset as given; the next release brings it back.
    view->removeFromParentAndCleanup(true);
    CCScrollView* bouncy = makeView(true);
    bouncy->setContentOffset(CCPoint(0, 50));
    EXPECT_TRUE(bouncy->getContentOffset().equals(CCPoint(0, 50)));
    m_host->touchBegin(100, 100);
    // The move of 10 would give 60, but a drag may pass the end by a fifth of the view, 100 / 5 =
    // 20, so the offset drops from 50 to 20.
    m_host->touchMove(100, 110);
    EXPECT_TRUE(bouncy->getContentOffset().equals(CCPoint(0, 20))) << "a fifth of the view past the end at most";
    m_host->touchEnd(100, 110);
    settle();
    EXPECT_TRUE(bouncy->getContentOffset().equals(CCPoint(0, 0)));

    // Offsets that are not numbers are refused.
    bouncy->setContentOffset(CCPoint(0, NAN));
    // NaN compares unequal to everything, so this also shows that none of it got into the stored
    // offset.
    EXPECT_TRUE(bouncy->getContentOffset().equals(CCPoint(0, 0)));
}

TEST_F(ScrollViewTest, DragsStopAtTheEndsAndSpringBack)
{
    // Each drag holds still before the release, so nothing glides and the resting place is exact.
    struct Case {
        const char* name;
        bool bounceable;
        float start;            // offset y before the press
        float press;            // finger y of the press
        // The last value is given twice, which makes the final move zero and leaves no speed to
        // glide with.
        std::vector<float> ys;  // finger y of the moves
        float duringDrag;       // offset y before the release
        float settled;          // offset y once at rest
    };
    // From -50, a finger going 60 to 140 asks for 30: a plain view stops at 0, a bounceable one at
    // 20 and springs back to 0. Downwards, -150 - 80 = -230 stops at -200, or at -220 before
    // returning to -200.
    const Case cases[] = {
        {"up within the content", false, -200, 60, {70, 80, 90, 90}, -170, -170},
        {"up past the end", false, -50, 60, {100, 140, 140}, 0, 0},
        {"down past the start", false, -150, 140, {100, 60, 60}, -200, -200},
        {"up past the end, bounceable", true, -50, 60, {100, 140, 140}, 20, 0},
        {"down past the start, bounceable", true, -150, 140, {100, 60, 60}, -220, -200},
        {"back inside before the release, bounceable", true, -50, 60, {100, 140, 70, 70}, -50, -50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CCScrollView* view = makeView(c.bounceable);
        view->setContentOffset(CCPoint(0, c.start));
        m_host->touchBegin(100, c.press);
        for (float y : c.ys)
            m_host->touchMove(100, y);
        // Moves add to the limited offset, not to the distance from the press. In the "back
        // inside" case -50 goes to -10, then to 20 instead of 30, and the 70 back down gives -50;
        // measured from the press it would be -40.
        EXPECT_FLOAT_EQ(view->getContentOffset().y, c.duringDrag);
        EXPECT_TRUE(view->isDragging());
        m_host->touchEnd(100, c.ys.back());
        EXPECT_FALSE(view->isDragging());
        settle();
        EXPECT_FLOAT_EQ(view->getContentOffset().y, c.settled);
        EXPECT_FLOAT_EQ(view->getContentOffset().x, 0);
        // Each case makes its own view at the same place, so the old one must not stay to take the
        // touches.
        view->removeFromParentAndCleanup(true);
    }
}

TEST_F(ScrollViewTest, ReleaseWhileMovingGlidesAndSlowsDown)
{
    CCScrollView* view = makeView(true);
    m_host->touchBegin(100, 60);
    // Five moves of 8, from 60 to 100, raise the offset by 40: -200 becomes -160. The finger
    // doesn't pause, so the release keeps its speed.
    for (float y = 68; y <= 100; y += 8)
        m_host->touchMove(100, y);
    const float released = view->getContentOffset().y;
    EXPECT_FLOAT_EQ(released, -160);
    m_host->touchEnd(100, 100);
    m_host->step();
    const float first = view->getContentOffset().y - released;
    m_host->step();
    const float second = view->getContentOffset().y - released - first;
    // The last move was 8 per event, so the first gliding step has to be close to that.
    EXPECT_GT(first, 7.f) << "it goes on at the speed of the last move";
    EXPECT_GT(second, 0.f);
    EXPECT_LT(second, first) << "and slows down";
    settle();
    const float rest = view->getContentOffset().y;
    // Ten more frames without a change show that the view is at rest and not just slow.
    m_host->steps(10);
    EXPECT_FLOAT_EQ(view->getContentOffset().y, rest) << "then stops";
    EXPECT_GT(rest, released + 50);
    // A bounceable view may run past the end while gliding, but at rest it is back within its
    // limits.
    EXPECT_LE(rest, 0.f);
}

TEST_F(ScrollViewTest, DirectionsAndTheMoveThreshold)
{
    CCScrollView* view = makeView(false);
    // Sideways movement does nothing to a vertical view.
    m_host->touchBegin(100, 60);
    m_host->touchMove(130, 80);
    // The finger went 30 sideways and 20 up; only the 20 counts, -200 + 20 = -180.
    EXPECT_TRUE(view->getContentOffset().equals(CCPoint(0, -180)));
    // Repeats the position so that the release carries no speed into the next part of the test.
    m_host->touchMove(130, 80);
    m_host->touchEnd(130, 80);
    settle();

    // A tremble smaller than the threshold is no move at all.
    view->setContentOffset(CCPoint(0, -100));
    m_host->touchBegin(100, 100);
    // About 3.6 away from the press, which is still below the threshold.
    m_host->touchMove(102, 103);
    EXPECT_FALSE(view->isTouchMoved());
    EXPECT_TRUE(view->getContentOffset().equals(CCPoint(0, -100)));
    m_host->touchMove(100, 106);
    EXPECT_TRUE(view->isTouchMoved());
    // The press was at 100 and the finger is at 106, so the offset moves by 6, from -100 to -94,
    // and not just by the 3 since the last event.
    EXPECT_TRUE(view->getContentOffset().equals(CCPoint(0, -94))) << "the whole way once it counts";
    m_host->touchMove(100, 106);
    m_host->touchEnd(100, 106);
    settle();

    view->setDirection(kCCScrollViewDirectionHorizontal);
    view->getContainer()->setContentSize(CCSize(300, 100));
    view->setContentOffset(CCPoint(-100, 0));
    m_host->touchBegin(100, 100);
    m_host->touchMove(80, 130);
    // Now x is the axis that counts: 20 to the left makes -100 into -120, and the 30 upwards is
    // ignored.
    EXPECT_TRUE(view->getContentOffset().equals(CCPoint(-120, 0)));
    m_host->touchMove(80, 130);
    m_host->touchEnd(80, 130);
    settle();

    // With no direction, a drag of 40 on both axes must leave the offset from the horizontal part
    // as it is.
    view->setDirection(kCCScrollViewDirectionNone);
    m_host->touchBegin(100, 100);
    m_host->touchMove(60, 60);
    m_host->touchEnd(60, 60);
    settle();
    EXPECT_TRUE(view->getContentOffset().equals(CCPoint(-120, 0)));
}

TEST_F(ScrollViewTest, TouchesAreSharedWithHandlersBehind)
{
    CCScrollView* view = makeView(false);
    Catcher* behind = Catcher::create(5);
    m_scene->addChild(behind);
    m_host->step();
    // Lower priorities are asked first, so the view at 0 sees a touch before the catcher at 5.
    EXPECT_EQ(view->getTouchPriority(), 0);

    m_host->touchBegin(100, 60);
    m_host->touchMove(100, 80);
    m_host->touchEnd(100, 80);
    EXPECT_EQ(behind->began, 1) << "claimed without swallowing";
    EXPECT_EQ(behind->moved, 1);
    EXPECT_TRUE(view->getContentOffset().equals(CCPoint(0, -180)));

    // Outside the view, hidden, or while another press is held: not claimed.
    m_host->tap(20, 20);
    // Hidden for the whole press, so the drag of 40 must not scroll; -180 remains from the first
    // drag.
    view->setVisible(false);
    m_host->touchBegin(100, 100);
    m_host->touchMove(100, 140);
    m_host->touchEnd(100, 140);
    view->setVisible(true);
    EXPECT_TRUE(view->getContentOffset().equals(CCPoint(0, -180)));
    // Finger 1 presses the view and stays still. The view follows one press at a time, so finger 2
    // moving by 40 must not scroll it.
    m_host->touchBegin(100, 60, 1);
    m_host->touchBegin(100, 100, 2);
    m_host->touchMove(100, 140, 2);
    EXPECT_TRUE(view->getContentOffset().equals(CCPoint(0, -180)));
    m_host->touchEnd(100, 140, 2);
    m_host->touchEnd(100, 60, 1);
    // The first drag, the tap outside, the drag over the hidden view and the two fingers: each of
    // the five presses reached the catcher.
    EXPECT_EQ(behind->began, 5);
}

TEST_F(ScrollViewTest, LeavingTheSceneMidDragFreesThePress)
{
    CCScrollView* view = makeView(false);
    // Removal drops the scene's reference, so this one keeps the view alive until it is added
    // again.
    view->retain();
    m_host->touchBegin(100, 60);
    m_host->touchMove(100, 80);
    view->removeFromParentAndCleanup(false);
    // The release arrives while the view is out of the scene, so the view has to let go of the
    // press by itself when it leaves.
    m_host->touchEnd(100, 80);
    EXPECT_FALSE(view->isDragging());
    m_scene->addChild(view);
    m_host->step();
    view->release();
    // A press still held from before would keep this one from being taken. The first drag left
    // -180, and 30 more gives -150.
    m_host->touchBegin(100, 60);
    m_host->touchMove(100, 90);
    m_host->touchEnd(100, 90);
    EXPECT_TRUE(view->getContentOffset().equals(CCPoint(0, -150)));
}

TEST_F(ScrollViewTest, AnimatedOffsetsTellTheDelegateOnTheWay)
{
    CCScrollView* view = makeView(false);
    // Drops what was logged while the view was set up, so the list holds this animation alone.
    m_log.offsets.clear();
    view->setContentOffset(CCPoint(0, -40), true);
    EXPECT_TRUE(view->getContentOffset().equals(CCPoint(0, -200))) << "not there at once";
    m_host->steps(10);
    EXPECT_TRUE(view->getContentOffset().equals(CCPoint(0, -40)));
    // Three or more notifications mean the delegate heard of places in between, not only of the
    // end.
    ASSERT_GE(m_log.offsets.size(), 3u);
    EXPECT_TRUE(m_log.offsets.back().equals(CCPoint(0, -40)));
    // The way from -200 to -40 goes upwards, so no offset may be below the one before it.
    for (size_t i = 1; i < m_log.offsets.size(); ++i)
        EXPECT_GE(m_log.offsets[i].y, m_log.offsets[i - 1].y);

    // A press stops the animation where it is.
    view->setContentOffset(CCPoint(0, -200), true);
    m_host->step();
    m_host->touchBegin(100, 100);
    // Read after the press, when the animation should already have stopped.
    const float held = view->getContentOffset().y;
    m_host->steps(10);
    EXPECT_FLOAT_EQ(view->getContentOffset().y, held);
    // Above the target of -200, so the animation was caught on its way and had not simply
    // finished.
    EXPECT_GT(held, -200.f);
    m_host->touchEnd(100, 100);

    // Non-bounceable views animate only within their limits.
    view->setContentOffset(CCPoint(0, 300), true);
    m_host->steps(10);
    // The target of 300 lies past the upper limit, so the animation ends at 0.
    EXPECT_TRUE(view->getContentOffset().equals(CCPoint(0, 0)));
}

TEST_F(ScrollViewTest, ChildrenGoIntoTheContainer)
{
    CCScrollView* view = makeView(false);
    CCNode* child = CCNode::create();
    // Adding to the view passes the child on to the container, with its z order and tag.
    view->addChild(child, 3, 77);
    EXPECT_EQ(child->getParent(), view->getContainer());
    EXPECT_EQ(view->getContainer()->getChildByTag(77), child);
    EXPECT_EQ(child->getZOrder(), 3);

    CCLayer* other = CCLayer::create();
    other->setContentSize(CCSize(100, 500));
    CCNode* old = view->getContainer();
    // Keeps the old container alive after the view lets go of it, so that its parent and count can
    // still be read.
    old->retain();
    view->setContainer(other);
    EXPECT_EQ(other->getParent(), view);
    EXPECT_EQ(old->getParent(), nullptr);
    // The one reference left is the test's own. The creating reference already went in makeView's
    // step, so the count is exact.
    EXPECT_EQ(old->retainCount(), 1u) << "the view gave its reference back";
    old->release();
    EXPECT_TRUE(view->getContentSize().equals(CCSize(100, 500)));
    // The limits follow the new container: 100 - 500 = -400.
    EXPECT_TRUE(view->minContainerOffset().equals(CCPoint(0, -400)));
}

TEST_F(ScrollViewTest, ClippingLeavesNothingOutsideTheView)
{
    CCScrollView* view = makeView(false);
    CCLayerColor* red = CCLayerColor::create(ccc4(255, 0, 0, 255), 300, 300);
    // With the container at -200, the red covers world x -50 to 250 and y -150 to 150, so it
    // reaches past the view on the left, on the right and below.
    red->setPosition(CCPoint(-100, 0));
    view->addChild(red);
    // Drawn after the view: must not be clipped by it.
    CCLayerColor* blue = CCLayerColor::create(ccc4(0, 0, 255, 255), 40, 40);
    blue->setPosition(CCPoint(200, 160));
    m_scene->addChild(blue, 10);
    m_host->step();

    int inside = 0, outside = 0, samplesInside = 0;
    // A grid of every third pixel from 30 to 168, which has samples on both sides of the view's
    // edges at 50 and 150.
    for (int y = 30; y < 170; y += 3) {
        for (int x = 30; x < 170; x += 3) {
            const Pixel p = unpack(m_host->pixel(x, y));
            const bool inView = x >= 50 && x < 150 && y >= 50 && y < 150;
            samplesInside += inView;
            if (inView && p.r > 250)
                ++inside;
            if (!inView && p.r > 5)
                ++outside;
        }
    }
    EXPECT_EQ(outside, 0);
    // Equal counts mean that every sample inside the view is fully red, so the clipping cuts
    // nothing off the content either.
    EXPECT_EQ(inside, samplesInside);
    // Lies in the blue square, outside the view; a scissor left on would have removed it.
    EXPECT_TRUE(near(m_host->pixel(220, 180), {0, 0, 255}));
    EXPECT_EQ(glIsEnabled(GL_SCISSOR_TEST), GL_FALSE);

    // Inside another clipping view only the overlap is drawn, and the outer rectangle comes back afterwards.
    CCLayer* outerContainer = CCLayer::create();
    outerContainer->setContentSize(CCSize(60, 60));
    CCScrollView* outer = CCScrollView::create(CCSize(60, 60), outerContainer);
    // The outer view covers 200..260 by 20..80 and the inner one 230..290 by 50..110, so they
    // share 230..260 by 50..80.
    outer->setPosition(CCPoint(200, 20));
    CCLayer* innerContainer = CCLayer::create();
    innerContainer->setContentSize(CCSize(60, 60));
    CCScrollView* inner = CCScrollView::create(CCSize(60, 60), innerContainer);
    inner->setPosition(CCPoint(30, 30));  // world 230..290: overlaps the outer view at 230..260
    inner->addChild(CCLayerColor::create(ccc4(0, 255, 0, 255), 60, 60));
    outer->addChild(inner);
    CCLayerColor* after = CCLayerColor::create(ccc4(255, 255, 0, 255), 100, 10);
    after->setPosition(CCPoint(-50, 0));  // world 150..250 x 20..30, drawn after the inner view
    outer->addChild(after);
    m_scene->addChild(outer);
    m_host->step();
    // The first point lies in both views. The next two lie in the inner view only, right of the
    // outer one's edge at 260 and above its edge at 80, and must stay black.
    EXPECT_TRUE(near(m_host->pixel(245, 65), {0, 255, 0}));
    EXPECT_TRUE(near(m_host->pixel(265, 65), {0, 0, 0}));
    EXPECT_TRUE(near(m_host->pixel(245, 85), {0, 0, 0}));
    // Both points lie in the yellow strip, but x 190 is left of the outer view's edge at 200. The
    // strip is drawn after the inner view, so this shows that the outer rectangle was put back.
    EXPECT_TRUE(near(m_host->pixel(210, 25), {255, 255, 0}));
    EXPECT_TRUE(near(m_host->pixel(190, 25), {0, 0, 0})) << "the outer view's own rectangle still clips";
    EXPECT_EQ(glIsEnabled(GL_SCISSOR_TEST), GL_FALSE);

    // Without clipping, the content shows beyond the view.
    view->setClippingToBounds(false);
    m_host->step();
    // Left of the view's edge at 50 but within the red layer, so it turns red once clipping is
    // off.
    EXPECT_TRUE(near(m_host->pixel(40, 100), {255, 0, 0}));
}
