// Touch dispatch: priorities, the newest of equals first, swallowing, standard handlers, changes during
// dispatch, re-registration on a priority change, and the layer's registration life.
#include "CocosTestHost.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace cocos2d;
using tavrin::test::CocosTest;

namespace {

// Sends touches through the host and compares the order in which layers received them with lists
// of "name:event" strings. Handlers register with the dispatcher when they enter the scene, and
// their callbacks append to the vector g_log points at, which TouchTest sets to its own m_log for
// the length of a test. The result of ccTouchBegan and the swallow flag given at registration
// decide who sees the rest of a touch. Tests clear m_log between touches and use m_onBegan to
// change handlers in mid-dispatch. Two tests read positions and ids through local Probe layers
// instead.
std::vector<std::string>* g_log = nullptr;

// A targeted layer that claims (or not) and swallows (or not) every touch; or a standard layer.
class Handler : public CCLayer {
public:
    // The layer is not running yet, so enabling touches here doesn't register it; that waits until
    // it enters the scene. m_swallows must be set before then, because registration reads it.
    static Handler* create(const std::string& name, int priority, bool claims, bool swallows, bool standard = false)
    {
        Handler* h = new Handler();
        h->init();
        h->m_name = name;
        h->m_claims = claims;
        h->m_swallows = swallows;
        h->setTouchMode(standard ? kCCTouchesAllAtOnce : kCCTouchesOneByOne);
        h->setTouchPriority(priority);
        h->setTouchEnabled(true);
        h->autorelease();
        return h;
    }
    // Overridden so that the swallow flag can differ from handler to handler. Standard layers
    // register with 0, whatever their m_nTouchPriority.
    void registerWithTouchDispatcher() override
    {
        CCTouchDispatcher* d = CCDirector::sharedDirector()->getTouchDispatcher();
        if (m_eTouchMode == kCCTouchesAllAtOnce)
            d->addStandardDelegate(this, 0);
        else
            d->addTargetedDelegate(this, m_nTouchPriority, m_swallows);
    }
    // The result decides the later phases: a handler that declines gets no moved or ended. The
    // hook runs after the log entry, so the effects of a change it makes are logged behind this
    // began.
    bool ccTouchBegan(CCTouch* touch, CCEvent*) override
    {
        log("began");
        m_lastLocal = convertTouchToNodeSpace(touch);
        if (m_onBegan)
            m_onBegan(this);
        return m_claims;
    }
    void ccTouchMoved(CCTouch*, CCEvent*) override { log("moved"); }
    void ccTouchEnded(CCTouch*, CCEvent*) override { log("ended"); }
    void ccTouchCancelled(CCTouch*, CCEvent*) override { log("cancelled"); }
    void ccTouchesBegan(CCSet* touches, CCEvent*) override { log("began*" + std::to_string(touches->count())); }
    void ccTouchesMoved(CCSet*, CCEvent*) override { log("moved*"); }
    void ccTouchesEnded(CCSet*, CCEvent*) override { log("ended*"); }

    std::string m_name;
    bool m_claims = false;
    bool m_swallows = true;
    CCPoint m_lastLocal;
    std::function<void(Handler*)> m_onBegan;

private:
    void log(const std::string& what)
    {
        if (g_log)
            g_log->push_back(m_name + ":" + what);
    }
};

struct HandlerSetup {
    const char* name;
    int priority;
    bool claims;
    bool swallows;
    bool standard;
};

struct DispatchCase {
    const char* name;
    std::vector<HandlerSetup> handlers;  // in registration order
    std::vector<std::string> expected;
};

class TouchTest : public CocosTest {
protected:
    void SetUp() override
    {
        CocosTest::SetUp();
        g_log = &m_log;
    }
    void TearDown() override
    {
        // Cleared before the base tears down, so a callback during that can't write to the log,
        // and no pointer to this fixture's m_log outlives it.
        g_log = nullptr;
        CocosTest::TearDown();
    }
    void press()
    {
        m_host->touchBegin(10.f, 10.f);
        m_host->touchMove(20.f, 20.f);
        m_host->touchEnd(20.f, 20.f);
    }
    std::vector<std::string> m_log;
};

} // namespace

TEST_F(TouchTest, DispatchOrderAndSwallowingTable)
{
    // Lower numbers go first: B at -10 swallows before C at -5 or A at 0 sees anything. Targeted
    // handlers come ahead of standard ones whatever the numbers, so A at 5 still takes the touch
    // from S at 0. When both kinds get a touch, each phase goes to A and then to S before the next
    // phase starts.
    const DispatchCase cases[] = {
        {"ascending priority, first swallowing claim ends dispatch",
         {{"A", 0, true, true, false}, {"B", -10, true, true, false}, {"C", -5, false, true, false}},
         {"B:began", "B:moved", "B:ended"}},
        {"declined touches go on to higher priorities",
         {{"A", 0, true, true, false}, {"C", -5, false, true, false}},
         {"C:began", "A:began", "A:moved", "A:ended"}},
        {"among equals the last registered goes first",
         {{"A", 0, true, true, false}, {"B", 0, true, true, false}},
         {"B:began", "B:moved", "B:ended"}},
        {"a claim without swallowing lets later handlers see the touch",
         {{"B", 0, true, true, false}, {"A", -1, true, false, false}},
         {"A:began", "B:began", "A:moved", "B:moved", "A:ended", "B:ended"}},
        {"standard handlers get what nobody claimed",
         {{"S", 0, false, false, true}, {"A", 0, false, true, false}},
         {"A:began", "S:began*1", "S:moved*", "S:ended*"}},
        {"standard handlers get what was claimed without swallowing",
         {{"S", 0, false, false, true}, {"A", 0, true, false, false}},
         {"A:began", "S:began*1", "A:moved", "S:moved*", "A:ended", "S:ended*"}},
        {"standard handlers get nothing a swallowing handler claimed",
         {{"S", 0, false, false, true}, {"A", 5, true, true, false}},
         {"A:began", "A:moved", "A:ended"}},
    };
    for (const DispatchCase& c : cases) {
        std::vector<Handler*> handlers;
        for (const HandlerSetup& s : c.handlers) {
            Handler* h = Handler::create(s.name, s.priority, s.claims, s.swallows, s.standard);
            m_scene->addChild(h);
            handlers.push_back(h);
        }
        m_log.clear();
        press();
        EXPECT_EQ(m_log, c.expected) << c.name;
        // Left in the scene, these would also receive the next case's press.
        for (Handler* h : handlers)
            h->removeFromParent();
    }
}

TEST_F(TouchTest, HandlerAddedDuringDispatchTakesEffectAfterIt)
{
    Handler* a = Handler::create("A", 0, true, true);
    m_scene->addChild(a);
    Handler* late = Handler::create("late", -100, true, true);
    late->retain();
    // At -100 late would come before A, yet the touch in flight stays with A through moved and
    // ended, since late never saw its began. The second press finds late first.
    a->m_onBegan = [&](Handler*) {
        if (!late->getParent())
            m_scene->addChild(late);
    };
    press();
    EXPECT_EQ(m_log, (std::vector<std::string>{"A:began", "A:moved", "A:ended"}));
    m_log.clear();
    press();
    EXPECT_EQ(m_log, (std::vector<std::string>{"late:began", "late:moved", "late:ended"}));
    late->release();
}

TEST_F(TouchTest, HandlerRemovedDuringDispatchTakesEffectAfterIt)
{
    // This one claims without swallowing, so that the press goes on to second after the hook has
    // removed it.
    Handler* first = Handler::create("first", -5, true, false);
    Handler* second = Handler::create("second", 0, true, true);
    m_scene->addChild(first);
    m_scene->addChild(second);
    first->m_onBegan = [&](Handler*) { second->removeFromParent(); };
    press();
    // second still sees the press that removed it, but none of its later phases.
    EXPECT_EQ(m_log, (std::vector<std::string>{"first:began", "second:began", "first:moved", "first:ended"}));
}

TEST_F(TouchTest, SwallowedTouchStaysSwallowedWhenItsHandlerGoes)
{
    Handler* s = Handler::create("S", 0, false, false, true);
    Handler* a = Handler::create("A", 0, true, true);
    m_scene->addChild(s);
    m_scene->addChild(a);
    m_host->touchBegin(10.f, 10.f);
    // The touch was swallowed at began, so with A gone its move and end reach nobody, and S
    // doesn't inherit it. A new press is offered afresh and gets to S.
    a->removeFromParent();
    m_host->touchMove(20.f, 20.f);
    m_host->touchEnd(20.f, 20.f);
    EXPECT_EQ(m_log, (std::vector<std::string>{"A:began"}));
    m_log.clear();
    press();
    EXPECT_EQ(m_log, (std::vector<std::string>{"S:began*1", "S:moved*", "S:ended*"}));
}

TEST_F(TouchTest, PriorityChangeRegistersAgain)
{
    Handler* a = Handler::create("A", 0, true, true);
    Handler* b = Handler::create("B", 0, true, true);
    m_scene->addChild(a);
    m_scene->addChild(b);
    m_host->tap(10.f, 10.f);
    EXPECT_EQ(m_log, (std::vector<std::string>{"B:began", "B:ended"}));
    m_log.clear();
    // At 3, A is behind B. Setting it back to 0 later doesn't restore its old place before B in
    // registration order, which is why the result then differs from the first tap.
    a->setTouchPriority(3);
    m_host->tap(10.f, 10.f);
    EXPECT_EQ(m_log, (std::vector<std::string>{"B:began", "B:ended"}));
    m_log.clear();
    a->setTouchPriority(0);  // back to 0, now the newest among the equals
    m_host->tap(10.f, 10.f);
    EXPECT_EQ(m_log, (std::vector<std::string>{"A:began", "A:ended"}));
    m_log.clear();
    a->setTouchPriority(-1);
    EXPECT_EQ(a->getTouchPriority(), -1);
    m_host->tap(10.f, 10.f);
    EXPECT_EQ(m_log, (std::vector<std::string>{"A:began", "A:ended"}));
}

TEST_F(TouchTest, PriorityChangedDuringDispatchAppliesToTheNextTouch)
{
    // A must decline, or its swallowing claim would keep B at 1 from being reached.
    Handler* a = Handler::create("A", 0, false, true);
    Handler* b = Handler::create("B", 1, true, true);
    m_scene->addChild(a);
    m_scene->addChild(b);
    // B keeps the touch it claims although its priority changes within the call, so its ended
    // still arrives. From the next touch on, -1 puts it ahead of A.
    b->m_onBegan = [](Handler* self) { self->setTouchPriority(-1); };
    m_host->tap(10.f, 10.f);
    EXPECT_EQ(m_log, (std::vector<std::string>{"A:began", "B:began", "B:ended"}));
    m_log.clear();
    b->m_onBegan = nullptr;
    m_host->tap(10.f, 10.f);
    EXPECT_EQ(m_log, (std::vector<std::string>{"B:began", "B:ended"}));
}

TEST_F(TouchTest, ChildRegisteredAfterItsParentGoesFirst)
{
    Handler* parent = Handler::create("parent", 0, true, true);
    Handler* child = Handler::create("child", 0, true, true);
    // The child is attached first, so both enter the scene in one addChild and the order comes
    // from how entering walks the tree. Were the child registered first, the log would start with
    // parent:began.
    parent->addChild(child);
    m_scene->addChild(parent);  // registers the parent, then the child
    m_host->tap(10.f, 10.f);
    EXPECT_EQ(m_log, (std::vector<std::string>{"child:began", "child:ended"}));
}

TEST_F(TouchTest, RegistrationFollowsEnterExitAndTouchEnabled)
{
    Handler* a = Handler::create("A", 0, true, true);
    a->retain();
    m_host->tap(10.f, 10.f);
    EXPECT_TRUE(m_log.empty());  // enabled but not running: not registered
    m_scene->addChild(a);
    m_host->tap(10.f, 10.f);
    // A tap that reaches A logs two entries, began and ended.
    EXPECT_EQ(m_log.size(), 2u);
    m_log.clear();
    a->removeFromParentAndCleanup(false);
    m_host->tap(10.f, 10.f);
    EXPECT_TRUE(m_log.empty());
    m_scene->addChild(a);
    a->setTouchEnabled(false);
    m_host->tap(10.f, 10.f);
    EXPECT_TRUE(m_log.empty());
    // The layer is running now, so enabling registers it at once, unlike the enabling in create.
    a->setTouchEnabled(true);
    m_host->tap(10.f, 10.f);
    EXPECT_EQ(m_log.size(), 2u);
    a->release();
}

TEST_F(TouchTest, LocationsInGLAndNodeSpace)
{
    Handler* a = Handler::create("A", 0, true, true);
    a->setPosition(CCPoint(50.f, 40.f));
    m_scene->addChild(a);
    // The node's origin is at (50, 40), so a touch at (60, 45) is (10, 5) in its own space.
    m_host->touchBegin(60.f, 45.f);
    EXPECT_FLOAT_EQ(a->m_lastLocal.x, 10.f);
    EXPECT_FLOAT_EQ(a->m_lastLocal.y, 5.f);
    m_host->touchEnd(60.f, 45.f);

    // The view hands y measured from the top; getLocation answers from the bottom.
    CCPoint location, inView;
    CCTouch* seen = nullptr;
    CCPoint delta;
    class Probe : public CCLayer {
    public:
        std::function<void(CCTouch*)> began, moved;
        bool ccTouchBegan(CCTouch* t, CCEvent*) override
        {
            began(t);
            return true;
        }
        void ccTouchMoved(CCTouch* t, CCEvent*) override { moved(t); }
    };
    Probe* probe = new Probe();
    probe->init();
    probe->autorelease();
    probe->began = [&](CCTouch* t) {
        // Values are copied out during the callback, and seen is later just compared with null, so
        // nothing reads the touch after it has ended.
        seen = t;
        location = t->getLocation();
        inView = t->getLocationInView();
    };
    probe->moved = [&](CCTouch* t) { delta = t->getDelta(); };
    probe->setTouchMode(kCCTouchesOneByOne);
    probe->setTouchPriority(-50);
    probe->setTouchEnabled(true);
    m_scene->addChild(probe);
    m_host->touchBegin(30.f, 200.f);
    m_host->touchMove(35.f, 190.f);
    m_host->touchEnd(35.f, 190.f);
    ASSERT_NE(seen, nullptr);
    EXPECT_FLOAT_EQ(location.x, 30.f);
    EXPECT_FLOAT_EQ(location.y, 200.f);
    // 200 from the bottom is 40 from the top, so the view is 240 high. The move from (30, 200) to
    // (35, 190) gives a delta of (5, -10), with y growing upwards.
    EXPECT_FLOAT_EQ(inView.y, 40.f);
    EXPECT_FLOAT_EQ(delta.x, 5.f);
    EXPECT_FLOAT_EQ(delta.y, -10.f);
}

TEST_F(TouchTest, UnknownIdsAreIgnoredAndIdsAreSmallSlots)
{
    std::vector<int> ids;
    class Probe : public CCLayer {
    public:
        std::vector<int>* ids = nullptr;
        void ccTouchesBegan(CCSet* touches, CCEvent*) override
        {
            for (CCObject* o : *touches)
                ids->push_back(static_cast<CCTouch*>(o)->getID());
        }
    };
    Probe* probe = new Probe();
    probe->init();
    probe->autorelease();
    probe->ids = &ids;
    probe->setTouchEnabled(true);
    m_scene->addChild(probe);
    // An unknown id takes no slot and reports nothing, so the first real touch still gets 0.
    m_host->touchMove(5.f, 5.f, 77);  // never began
    m_host->touchEnd(5.f, 5.f, 77);
    m_host->touchBegin(5.f, 5.f, 1000);
    m_host->touchBegin(6.f, 6.f, 2000);
    m_host->touchBegin(6.f, 6.f, 2000);  // already down
    m_host->touchEnd(5.f, 5.f, 1000);
    // The end of 1000 has freed slot 0, so 3000 gets 0 rather than 2. The repeated begin of 2000
    // adds no entry, which leaves 0, 1, 0.
    m_host->touchBegin(7.f, 7.f, 3000);
    m_host->touchEnd(6.f, 6.f, 2000);
    m_host->touchEnd(7.f, 7.f, 3000);
    EXPECT_EQ(ids, (std::vector<int>{0, 1, 0}));
}
