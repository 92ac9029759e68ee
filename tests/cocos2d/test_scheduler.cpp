// Timers and actions as the views rely on them: at most one call per frame once the interval has
// accumulated, no catch-up, repeat and delay, scheduleOnce keeping an earlier schedule, changes from inside
// callbacks, and pausing while a node is detached.
#include "CocosTestHost.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace cocos2d;
using tavrin::test::CocosTest;

namespace {

// Steps a test scene through frames of chosen length and compares the frame numbers at which
// callbacks ran with lists worked out by hand. A test adds a Ticker to the scene, gives it timers
// or actions, and runFrames stamps m_frame before each step. The callbacks all go through record,
// which stores the stamp and then runs the m_onTick hook, where tests change schedules or remove
// the node. Some action tests read a node's position, opacity or visibility instead. Frames of
// 0.125 s add up without rounding in binary, so two of them meet a 0.25 s interval exactly.
class Ticker : public CCNode {
public:
    static Ticker* create()
    {
        Ticker* t = new Ticker();
        t->autorelease();
        return t;
    }
    void tick(float) { record(m_ticks); }
    void other(float) { record(m_others); }
    void called() { record(m_calls); }

    int m_frame = 0;  // set by the test before each step
    std::vector<int> m_ticks, m_others, m_calls;
    std::function<void(Ticker*)> m_onTick;

private:
    // The frame is stored before the hook runs, so a hook sees the current call counted:
    // m_ticks.size() is 3 inside the third tick. The hook comes last because it may remove the
    // node.
    void record(std::vector<int>& where)
    {
        where.push_back(m_frame);
        if (m_onTick)
            m_onTick(this);
    }
};

// Steps frames of dt, telling the ticker the frame number (1-based) first.
void runFrames(tavrin::test::CocosTestHost& host, Ticker* t, int count, double dt, int first = 1)
{
    for (int i = 0; i < count; ++i) {
        // The stamp must precede the step, since callbacks run inside it. The first parameter
        // continues the numbering over a second run: a count of 6 from 3 stamps 3 to 8.
        t->m_frame = first + i;
        host.step(dt);
    }
}

} // namespace

struct SpeedCase {
    const char* name;
    float interval;
    // Sixty divided by the frames one interval needs: 0.05 s takes two frames of 1/30 s, hence 30
    // calls, and 0.1 s takes three, hence 20. Intervals shorter than a frame stay at 60.
    int callsIn60Frames;
};

// The playback step: interval 0.2 / speed at 1/30 s frames.
TEST_F(CocosTest, TickCountsAtIntervalsBelowEqualAndAboveTheFrameTime)
{
    const SpeedCase cases[] = {
        {"speed 32", static_cast<float>(0.2 / 32), 60}, {"speed 16", static_cast<float>(0.2 / 16), 60},
        {"speed 8", static_cast<float>(0.2 / 8), 60},   {"frame time", static_cast<float>(1.0 / 30), 60},
        {"speed 4", static_cast<float>(0.2 / 4), 30},   {"speed 2", static_cast<float>(0.2 / 2), 20},
        {"speed 1", static_cast<float>(0.2 / 1), 10},   {"every frame", 0.f, 60},
    };
    for (const SpeedCase& c : cases) {
        Ticker* t = Ticker::create();
        m_scene->addChild(t);
        t->schedule(schedule_selector(Ticker::tick), c.interval);
        runFrames(*m_host, t, 60, 1.0 / 30);
        EXPECT_EQ(static_cast<int>(t->m_ticks.size()), c.callsIn60Frames) << c.name;
        t->removeFromParent();
    }
}

struct CatchUpCase {
    const char* name;
    float interval;
    std::vector<double> frames;
    std::vector<int> calledAt;
};

TEST_F(CocosTest, CountRestartsAfterEachCallWithoutCatchingUp)
{
    // A call sets the count back to zero. With interval 0.25 and frames of 0.375, 0.125 and 0.125,
    // the first frame calls and its extra 0.125 is lost, so frame 3 is next; carrying it over
    // would have called in frame 2.
    const CatchUpCase cases[] = {
        {"long frame calls once", 0.1f, {0.5, 0.05, 0.05, 0.05}, {1, 3}},
        {"accumulates short frames", 0.25f, {0.125, 0.125, 0.125, 0.125, 0.125}, {2, 4}},
        {"remainder is dropped", 0.25f, {0.375, 0.125, 0.125}, {1, 3}},
    };
    for (const CatchUpCase& c : cases) {
        Ticker* t = Ticker::create();
        m_scene->addChild(t);
        t->schedule(schedule_selector(Ticker::tick), c.interval);
        for (size_t i = 0; i < c.frames.size(); ++i) {
            t->m_frame = static_cast<int>(i) + 1;
            m_host->step(c.frames[i]);
        }
        EXPECT_EQ(t->m_ticks, c.calledAt) << c.name;
        t->removeFromParent();
    }
}

struct RepeatCase {
    const char* name;
    float interval;
    // Counts the calls after the first, so the total is repeat + 1.
    unsigned int repeat;
    // A nonzero delay takes the place of the first interval: 0.5 s with an interval of 0.25 s
    // calls in frame 4, then 6 and 8, rather than first in frame 6.
    float delay;
    std::vector<int> calledAt;  // frames of 0.125 s
};

TEST_F(CocosTest, RepeatAndDelay)
{
    const RepeatCase cases[] = {
        {"repeat 0 is one call", 0.25f, 0, 0.f, {2}},
        {"repeat 2 is three calls", 0.25f, 2, 0.f, {2, 4, 6}},
        {"delay then interval", 0.25f, 2, 0.5f, {4, 6, 8}},
        {"once after a delay", 0.f, 0, 0.375f, {3}},
        {"forever", 0.5f, kCCRepeatForever, 0.f, {4, 8, 12, 16}},
    };
    for (const RepeatCase& c : cases) {
        Ticker* t = Ticker::create();
        m_scene->addChild(t);
        t->schedule(schedule_selector(Ticker::tick), c.interval, c.repeat, c.delay);
        runFrames(*m_host, t, 16, 0.125);
        EXPECT_EQ(t->m_ticks, c.calledAt) << c.name;
        t->removeFromParent();
    }
}

// Frame 3 completes 0.375 s since the first request. Had the second request, made after frame 2,
// restarted the wait, the call would have come in frame 5, as it does in the half that unschedules
// first.
TEST_F(CocosTest, ScheduleOnceTwiceKeepsTheFirstSchedule)
{
    Ticker* t = Ticker::create();
    m_scene->addChild(t);
    t->scheduleOnce(schedule_selector(Ticker::tick), 0.375f);
    runFrames(*m_host, t, 2, 0.125);
    t->scheduleOnce(schedule_selector(Ticker::tick), 0.375f);  // not restarted
    runFrames(*m_host, t, 6, 0.125, 3);
    EXPECT_EQ(t->m_ticks, (std::vector<int>{3}));

    // Unscheduling first does restart it (the debounce of the canvas view).
    t->m_ticks.clear();
    t->scheduleOnce(schedule_selector(Ticker::tick), 0.375f);
    runFrames(*m_host, t, 2, 0.125, 1);
    t->unschedule(schedule_selector(Ticker::tick));
    t->scheduleOnce(schedule_selector(Ticker::tick), 0.375f);
    runFrames(*m_host, t, 6, 0.125, 3);
    EXPECT_EQ(t->m_ticks, (std::vector<int>{5}));
}

TEST_F(CocosTest, SchedulingAgainOnlyChangesTheInterval)
{
    Ticker* t = Ticker::create();
    m_scene->addChild(t);
    t->schedule(schedule_selector(Ticker::tick), 0.25f, kCCRepeatForever, 0.25f);
    runFrames(*m_host, t, 3, 0.125);
    // The count goes on: due at frame 4 (0.25 after the call at frame 2), not at frame 5.
    t->schedule(schedule_selector(Ticker::tick), 0.25f, kCCRepeatForever, 0.25f);
    runFrames(*m_host, t, 3, 0.125, 4);
    EXPECT_EQ(t->m_ticks, (std::vector<int>{2, 4, 6}));
    // A new interval applies from the next accumulation on.
    t->schedule(schedule_selector(Ticker::tick), 0.5f);
    // The last call was in frame 6, so 0.5 s is four frames more and frame 10 is due.
    runFrames(*m_host, t, 4, 0.125, 7);
    EXPECT_EQ(t->m_ticks, (std::vector<int>{2, 4, 6, 10}));
}

TEST_F(CocosTest, UnscheduleFromInsideCallbacks)
{
    Ticker* t = Ticker::create();
    m_scene->addChild(t);
    t->schedule(schedule_selector(Ticker::tick), 0.f);
    t->schedule(schedule_selector(Ticker::other), 0.f);
    t->m_onTick = [](Ticker* self) {
        if (self->m_ticks.size() == 3) {
            self->unschedule(schedule_selector(Ticker::tick));
            self->unschedule(schedule_selector(Ticker::other));
        }
    };
    runFrames(*m_host, t, 6, 0.125);
    EXPECT_EQ(t->m_ticks, (std::vector<int>{1, 2, 3}));
    // tick runs before other in each frame; other is gone before its turn in frame 3.
    EXPECT_EQ(t->m_others, (std::vector<int>{1, 2}));
}

TEST_F(CocosTest, TimerAddedInACallbackStartsNextFrame)
{
    Ticker* t = Ticker::create();
    m_scene->addChild(t);
    t->scheduleOnce(schedule_selector(Ticker::tick), 0.f);
    t->m_onTick = [](Ticker* self) {
        // The hook also runs for other itself, but by then m_others is no longer empty, so the
        // timer is scheduled once.
        if (self->m_others.empty())
            self->schedule(schedule_selector(Ticker::other), 0.f);
    };
    runFrames(*m_host, t, 3, 0.125);
    EXPECT_EQ(t->m_ticks, (std::vector<int>{1}));
    EXPECT_EQ(t->m_others, (std::vector<int>{2, 3}));
}

TEST_F(CocosTest, CallbackThatDestroysItsNodeIsSafe)
{
    Ticker* t = Ticker::create();
    m_scene->addChild(t);
    t->schedule(schedule_selector(Ticker::tick), 0.f);
    t->schedule(schedule_selector(Ticker::other), 0.f);
    // Counted outside the node, which may be gone when the test checks. The other timer runs the
    // same hook, so a count of 1 also shows that it was dropped before its turn in the first
    // frame.
    int calls = 0;
    t->m_onTick = [&calls](Ticker* self) {
        ++calls;
        self->removeFromParent();  // the scene's reference goes, and cleanup drops the scheduler's
    };
    // Stepped by the host directly, because runFrames would write m_frame into a removed node.
    m_host->steps(4, 0.125);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(m_scene->getChildrenCount(), 0u);
}

struct DetachCase {
    const char* name;
    bool cleanup;
    std::vector<int> ticks;
    float xAfter;
};

TEST_F(CocosTest, DetachedNodeKeepsTimersAndActionsPausedUnlessCleanedUp)
{
    const DetachCase cases[] = {
        {"without cleanup: paused, then resumed", false, {1, 2, 5, 6}, 40.f},
        {"with cleanup: gone", true, {1, 2}, 20.f},
    };
    for (const DetachCase& c : cases) {
        Ticker* t = Ticker::create();
        // Without this reference, removal with cleanup could free the node that the test adds back
        // later.
        t->retain();
        m_scene->addChild(t);
        t->schedule(schedule_selector(Ticker::tick), 0.f);
        t->runAction(CCMoveTo::create(1.f, CCPoint(80.f, 0.f)));  // 10 points per 0.125 s frame
        runFrames(*m_host, t, 2, 0.125);
        t->removeFromParentAndCleanup(c.cleanup);
        // Frames 3 and 4 pass while the node is detached. Neither case may advance the move, so x
        // stays at the 20 reached in frame 2.
        runFrames(*m_host, t, 2, 0.125, 3);
        EXPECT_FLOAT_EQ(t->getPositionX(), 20.f) << c.name;
        m_scene->addChild(t);
        runFrames(*m_host, t, 2, 0.125, 5);
        EXPECT_EQ(t->m_ticks, c.ticks) << c.name;
        EXPECT_FLOAT_EQ(t->getPositionX(), c.xAfter) << c.name;
        t->removeFromParent();
        t->release();
    }
}

// The scheduler's reference keeps the autoreleased node alive while it has no parent. It then
// enters as the child of a node added to the scene, so timers must start for a whole subtree.
TEST_F(CocosTest, TimersOfANodeNotYetInTheSceneWaitForItToEnter)
{
    Ticker* t = Ticker::create();
    t->schedule(schedule_selector(Ticker::tick), 0.f);
    runFrames(*m_host, t, 2, 0.125);
    EXPECT_TRUE(t->m_ticks.empty());
    CCNode* parent = CCNode::create();
    parent->addChild(t);
    m_scene->addChild(parent);
    runFrames(*m_host, t, 1, 0.125, 3);
    EXPECT_EQ(t->m_ticks, (std::vector<int>{3}));
}

TEST_F(CocosTest, SchedulerHoldsItsTargetUntilUnscheduled)
{
    // Built with new so that no pending autorelease blurs the counts: one reference comes from
    // new, the second from the scheduler. Releasing a scheduled node is therefore not enough to
    // destroy it.
    Ticker* t = new Ticker();
    t->schedule(schedule_selector(Ticker::tick), 0.f);
    EXPECT_EQ(t->retainCount(), 2u);
    t->unscheduleAllSelectors();
    EXPECT_EQ(t->retainCount(), 1u);
    t->release();
}

TEST_F(CocosTest, MoveToReachesItsTargetAndFinishes)
{
    CCNode* n = CCNode::create();
    m_scene->addChild(n);
    n->setPosition(CCPoint(0.f, 10.f));
    n->runAction(CCMoveTo::create(1.f, CCPoint(100.f, 50.f)));
    // The move starts from (0, 10), set before the action was run. Four frames are half of its
    // second, so x = 50 and y = 10 + 40 / 2 = 30.
    m_host->steps(4, 0.125);
    EXPECT_FLOAT_EQ(n->getPositionX(), 50.f);
    EXPECT_FLOAT_EQ(n->getPositionY(), 30.f);
    m_host->steps(4, 0.125);
    EXPECT_FLOAT_EQ(n->getPositionX(), 100.f);
    EXPECT_FLOAT_EQ(n->getPositionY(), 50.f);
    EXPECT_EQ(n->numberOfRunningActions(), 0u);
}

TEST_F(CocosTest, SequenceOfDelayAndCallCallsOnceAfterTheDelay)
{
    Ticker* t = Ticker::create();
    m_scene->addChild(t);
    // The NULL ends the variable argument list and can't be left out. The call takes no time of
    // its own, so it runs in frame 4, the one in which the delay completes.
    t->runAction(CCSequence::create(CCDelayTime::create(0.5f), CCCallFunc::create(t, callfunc_selector(Ticker::called)),
                                    NULL));
    runFrames(*m_host, t, 8, 0.125);
    EXPECT_EQ(t->m_calls, (std::vector<int>{4}));
    EXPECT_EQ(t->numberOfRunningActions(), 0u);

    // Two moves then a call, all in one sequence.
    t->m_calls.clear();
    t->setPosition(CCPointZero);
    t->runAction(CCSequence::create(CCMoveTo::create(0.25f, CCPoint(10.f, 0.f)),
                                    CCMoveTo::create(0.25f, CCPoint(10.f, 10.f)),
                                    CCCallFunc::create(t, callfunc_selector(Ticker::called)), NULL));
    // Two frames finish the first move at (10, 0). The second starts from there and ends in frame
    // 4, and the call follows in that same frame.
    runFrames(*m_host, t, 2, 0.125, 1);
    EXPECT_FLOAT_EQ(t->getPositionX(), 10.f);
    EXPECT_FLOAT_EQ(t->getPositionY(), 0.f);
    runFrames(*m_host, t, 3, 0.125, 3);
    EXPECT_FLOAT_EQ(t->getPositionY(), 10.f);
    EXPECT_EQ(t->m_calls, (std::vector<int>{4}));
}

TEST_F(CocosTest, StopActionByTagAndStopAllActions)
{
    CCNode* n = CCNode::create();
    m_scene->addChild(n);
    CCAction* moveX = CCMoveTo::create(1.f, CCPoint(80.f, 0.f));
    moveX->setTag(7);
    n->runAction(moveX);
    CCLayerColor* fading = CCLayerColor::create(ccc4(255, 255, 255, 255), 10.f, 10.f);
    m_scene->addChild(fading);
    CCAction* fade = CCFadeOut::create(1.f);
    fade->setTag(8);
    fading->runAction(fade);
    m_host->steps(2, 0.125);
    EXPECT_EQ(n->getActionByTag(7), moveX);
    n->stopActionByTag(8);  // another node's tag: nothing
    n->stopActionByTag(7);
    EXPECT_EQ(n->getActionByTag(7), nullptr);
    m_host->steps(2, 0.125);
    EXPECT_FLOAT_EQ(n->getPositionX(), 20.f);
    // Four frames take half of the fade: 255 / 2 = 127.5, kept as 127 in whole numbers.
    EXPECT_EQ(fading->getOpacity(), 127);
    fading->stopAllActions();
    m_host->steps(2, 0.125);
    EXPECT_EQ(fading->getOpacity(), 127);
}

TEST_F(CocosTest, BlinkForeverTogglesVisibilityEveryHalfSecond)
{
    CCNode* caret = CCNode::create();
    m_scene->addChild(caret);
    // One blink lasts a second, so steps of 0.25 s give a pattern of four. At 1 s the next round
    // begins hidden, and the same four values repeat.
    caret->runAction(CCRepeatForever::create(CCBlink::create(1.f, 1)));
    std::vector<bool> seen;
    for (int i = 0; i < 8; ++i) {
        m_host->step(0.25);
        seen.push_back(caret->isVisible());
    }
    // After 0.25 s: hidden; 0.5 s: the slice's second half begins at exactly half (shown only past it).
    EXPECT_EQ(seen, (std::vector<bool>{false, false, true, false, false, false, true, false}));
    EXPECT_EQ(caret->numberOfRunningActions(), 1u);

    // A single blink that ends by itself restores the visibility it started with.
    CCNode* once = CCNode::create();
    m_scene->addChild(once);
    once->runAction(CCBlink::create(0.5f, 1));
    m_host->step(0.125);
    EXPECT_FALSE(once->isVisible());
    m_host->steps(4, 0.125);
    EXPECT_TRUE(once->isVisible());
    EXPECT_EQ(once->numberOfRunningActions(), 0u);
}

// The call comes first and takes no time, so the node leaves the scene in the first frame with a
// move still queued behind it. The hook is reached because called also goes through record.
TEST_F(CocosTest, CallThatRemovesItsNodeIsSafe)
{
    Ticker* t = Ticker::create();
    m_scene->addChild(t);
    t->m_onTick = [](Ticker* self) { self->removeFromParent(); };
    t->runAction(CCSequence::create(CCCallFunc::create(t, callfunc_selector(Ticker::called)),
                                    CCMoveTo::create(1.f, CCPoint(5.f, 5.f)), NULL));
    m_host->steps(3, 0.125);
    EXPECT_EQ(m_scene->getChildrenCount(), 0u);
}
