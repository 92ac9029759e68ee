// The director, the view and the application object: sizes, projection, the frame loop, scene changes,
// the per-frame pool and the end of everything.
#include "CocosTestHost.h"

#include <gtest/gtest.h>

using namespace cocos2d;
using tavrin::test::CocosTest;
using tavrin::test::CocosTestHost;
using tavrin::test::GLTest;

namespace {

// Counts its living instances in an int owned by the test. That int must outlive the nodes, since
// the destructor writes through the pointer.
class Counted : public CCNode {
public:
    explicit Counted(int* alive) : m_alive(alive) { ++*m_alive; }
    ~Counted() override { --*m_alive; }

    void makeGarbage(float)
    {
        // Autoreleased during the frame: gone when the frame ends.
        (new Counted(m_alive))->autorelease();
    }
    // Runs inside a scheduler callback, so the director is asked to end while this node's own
    // method is still on the stack.
    void endEverything(float) { CCDirector::sharedDirector()->end(); }

private:
    int* m_alive;
};

} // namespace

TEST_F(CocosTest, SizesProjectionAndSettingsAfterLaunch)
{
    CCDirector* d = CCDirector::sharedDirector();
    EXPECT_FLOAT_EQ(d->getWinSize().width, 320.f);
    EXPECT_FLOAT_EQ(d->getVisibleSize().height, 240.f);
    EXPECT_FLOAT_EQ(d->getVisibleOrigin().x, 0.f);
    EXPECT_FLOAT_EQ(d->getVisibleOrigin().y, 0.f);
    EXPECT_FLOAT_EQ(d->getContentScaleFactor(), 1.f);
    d->setContentScaleFactor(2.f);  // not supported: stays 1
    EXPECT_FLOAT_EQ(d->getContentScaleFactor(), 1.f);
    EXPECT_DOUBLE_EQ(d->getAnimationInterval(), 1.0 / 30.0);
    EXPECT_EQ(d->getProjection(), kCCDirectorProjection2D);
    // The two conversions mirror y in the 240 high window: 240 - 40 = 200, and back.
    EXPECT_FLOAT_EQ(d->convertToGL(CCPoint(3, 40)).y, 200.f);
    EXPECT_FLOAT_EQ(d->convertToUI(CCPoint(3, 200)).y, 40.f);
    GLint viewport[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], 320);
    EXPECT_EQ(viewport[3], 240);
    CCEGLView* view = CCEGLView::sharedOpenGLView();
    EXPECT_FLOAT_EQ(view->getFrameSize().width, 320.f);
    EXPECT_FLOAT_EQ(view->getDesignResolutionSize().height, 240.f);
}

struct PolicyCase {
    const char* name;
    ResolutionPolicy policy;
    CCSize visible;
    CCPoint origin;
    CCPoint touchAtFrameCentre;  // in design units, GL coordinates
};

// Uses GLTest because each case builds its own 400x300 host. The frame is 2 times the design in x
// and 3 times in y. No border takes the larger factor, so 400/3 = 133.3 units of width stay
// visible, starting at (200 - 133.3)/2 = 33.3. Show all takes the smaller one and keeps the whole
// design in view.
TEST_F(GLTest, DesignResolutionPolicies)
{
    // Frame 400x300 showing a design of 200x100.
    const PolicyCase cases[] = {
        {"exact fit", kResolutionExactFit, {200, 100}, {0, 0}, {100, 50}},
        {"show all", kResolutionShowAll, {200, 100}, {0, 0}, {100, 50}},
        {"no border", kResolutionNoBorder, {400.f / 3.f, 100}, {100.f / 3.f, 0}, {100, 50}},
    };
    for (const PolicyCase& c : cases) {
        CocosTestHost host(400, 300);
        CCEGLView* view = CCEGLView::sharedOpenGLView();
        // Replaces the design size and policy that the host's constructor has just set.
        view->setDesignResolutionSize(200, 100, c.policy);
        CCDirector* d = CCDirector::sharedDirector();
        EXPECT_NEAR(d->getVisibleSize().width, c.visible.width, 1e-3) << c.name;
        EXPECT_NEAR(d->getVisibleSize().height, c.visible.height, 1e-3) << c.name;
        EXPECT_NEAR(d->getVisibleOrigin().x, c.origin.x, 1e-3) << c.name;
        EXPECT_NEAR(d->getVisibleOrigin().y, c.origin.y, 1e-3) << c.name;
        EXPECT_FLOAT_EQ(d->getWinSize().width, 200.f) << c.name;

        class Probe : public CCLayer {
        public:
            CCPoint seen;
            bool ccTouchBegan(CCTouch* t, CCEvent*) override
            {
                seen = t->getLocation();
                return true;
            }
        };
        CCScene* scene = CCScene::create();
        Probe* probe = new Probe();
        probe->init();
        probe->autorelease();
        // One-by-one mode is what delivers touches to ccTouchBegan.
        probe->setTouchMode(kCCTouchesOneByOne);
        probe->setTouchEnabled(true);
        scene->addChild(probe);
        host.run(scene);
        // The scene enters during this step; before it the layer is not running and would not get
        // the touch.
        host.step();
        int id = 1;
        float x = 200.f, y = 150.f;
        // Given straight to the view in frame pixels. With no border the centre maps to 200/3 +
        // 33.3 = 100 in x.
        view->handleTouchesBegin(1, &id, &x, &y);
        view->handleTouchesEnd(1, &id, &x, &y);
        EXPECT_NEAR(probe->seen.x, c.touchAtFrameCentre.x, 1e-3) << c.name;
        EXPECT_NEAR(probe->seen.y, c.touchAtFrameCentre.y, 1e-3) << c.name;
    }
}

TEST_F(CocosTest, PoolIsDrainedAtTheEndOfEveryFrame)
{
    int alive = 0;
    Counted* n = new Counted(&alive);
    n->autorelease();
    m_scene->addChild(n);
    // An interval of 0 makes it fire in the next frame. There the count goes from 1 to 2 and, once
    // the pool is drained, back to 1.
    n->scheduleOnce(schedule_selector(Counted::makeGarbage), 0.f);
    EXPECT_EQ(alive, 1);
    m_host->step();
    EXPECT_EQ(alive, 1);  // the garbage of that frame is gone, the node stays
    // The pool's reference went with the frame and the one-shot timer is done, so the scene holds
    // the last reference and removal destroys the node at once.
    n->removeFromParent();
    EXPECT_EQ(alive, 0);
}

TEST_F(CocosTest, ReplaceSceneExitsAndCleansUpTheOldOne)
{
    int alive = 0;
    CCScene* next = CCScene::create();
    Counted* oldChild = new Counted(&alive);
    m_scene->addChild(oldChild);
    // Gives up the reference from new, leaving the child to its parent and the scheduler.
    oldChild->release();
    // This timer repeats, so it does not run out by itself: if the old scene were released without
    // cleanup, the child would stay alive and the last count would be 1.
    oldChild->schedule(schedule_selector(Counted::makeGarbage), 0.f);  // the scheduler holds it too
    CCDirector::sharedDirector()->replaceScene(next);
    EXPECT_EQ(CCDirector::sharedDirector()->getRunningScene(), m_scene);  // until the next frame
    m_host->step();
    EXPECT_EQ(CCDirector::sharedDirector()->getRunningScene(), next);
    EXPECT_TRUE(next->isRunning());
    // The old scene was released and its child cleaned up, so nothing holds the child any more.
    EXPECT_EQ(alive, 0);
    // Keeps the fixture's pointer on the running scene, as the old one is gone.
    m_scene = next;
}

TEST_F(GLTest, EndFromInsideAFrameTearsDownAfterIt)
{
    int alive = 0;
    // Taken before a host exists, so the later comparisons also cover objects the director creates
    // for itself, not just the test's nodes.
    const long baseline = CCObject::liveObjectCount();
    {
        CocosTestHost host(64, 64);
        CCScene* scene = CCScene::create();
        Counted* n = new Counted(&alive);
        n->autorelease();
        scene->addChild(n);
        n->scheduleOnce(schedule_selector(Counted::endEverything), 0.f);
        host.run(scene);
        host.step();  // enters
        // The timer fires in this frame. Both checks below come after mainLoop() has returned,
        // when the teardown must be complete.
        host.step();  // ends
        EXPECT_EQ(alive, 0);
        EXPECT_EQ(CCObject::liveObjectCount(), baseline);
        // Using the director again makes a fresh one, which the host ends in turn.
        EXPECT_EQ(CCDirector::sharedDirector()->getRunningScene(), nullptr);
    }
    // Covers the second director as well, which the check inside the block created and the host's
    // destructor ended.
    EXPECT_EQ(CCObject::liveObjectCount(), baseline);
}

TEST_F(GLTest, StoppedAnimationSkipsFramesAndPauseFreezesTime)
{
    CocosTestHost host(64, 64);
    CCScene* scene = CCScene::create();
    CCNode* n = CCNode::create();
    scene->addChild(n);
    host.run(scene);
    host.step();
    // Moves 80 units in one second, so a step of 0.125 is worth 10. That step is exact in binary
    // and adds no rounding.
    n->runAction(CCMoveTo::create(1.f, CCPoint(80, 0)));
    CCDirector* d = CCDirector::sharedDirector();
    d->stopAnimation();
    // Half a second passes while stopped. If it counted, the next position would be 50 instead of
    // 10.
    host.steps(4, 0.125);
    EXPECT_FLOAT_EQ(n->getPositionX(), 0.f);
    d->startAnimation();  // the time stopped is not counted
    host.step(0.125);
    EXPECT_FLOAT_EQ(n->getPositionX(), 10.f);
    d->pause();
    // Unlike stopping, a pause is checked with the animation still started: these frames must
    // leave the node at 10.
    host.steps(2, 0.125);
    EXPECT_FLOAT_EQ(n->getPositionX(), 10.f);
    d->resume();
    // Were this frame to carry its 0.125, the final position would be 30.
    host.step(0.125);  // the first frame after resuming carries no time
    host.step(0.125);
    EXPECT_FLOAT_EQ(n->getPositionX(), 20.f);
}

namespace {

// Counts launches, so the test can tell that run() calls applicationDidFinishLaunching() once.
class TestApp : public CCApplication {
public:
    int launched = 0;
    bool applicationDidFinishLaunching() override
    {
        ++launched;
        return true;
    }
    void applicationDidEnterBackground() override {}
    void applicationWillEnterForeground() override {}
};

} // namespace

TEST(CCApplicationTest, SharedInstanceAndRun)
{
    {
        TestApp app;
        // Constructing the object is enough to make it the shared application; nothing registers
        // it explicitly.
        EXPECT_EQ(CCApplication::sharedApplication(), &app);
        EXPECT_EQ(app.run(), 0);
        EXPECT_EQ(app.launched, 1);
        EXPECT_EQ(app.getTargetPlatform(), kTargetLinux);
        // The application passes the interval on to the director, where it is read back.
        app.setAnimationInterval(1.0 / 30);
        EXPECT_DOUBLE_EQ(CCDirector::sharedDirector()->getAnimationInterval(), 1.0 / 30);
    }
    // No host exists in this test to end the director, so it is done here; otherwise its settings
    // would carry over into later tests.
    CCDirector::sharedDirector()->end();
}
