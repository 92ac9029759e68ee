// The notification centre: synchronous, in registration order, safe against changes made during a post,
// main thread only.
#include "cocos2d.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

using namespace cocos2d;

namespace {

// Checks how the notification centre delivers posts, mostly by registering named observers,
// posting and comparing the log they wrote. Every observer appends to the running test's vector
// through this pointer, which the fixture sets and clears. Most observers live on the stack, so
// the tests unregister them before they go out of scope.
std::vector<std::string>* g_log = nullptr;

class Observer : public CCObject {
public:
    explicit Observer(std::string name) : m_name(std::move(name)) {}

    void onPost(CCObject* payload)
    {
        // An entry is the bare name, or "name:5" for a CCInteger of 5. A null payload fails the
        // cast and also leaves the bare name.
        std::string entry = m_name;
        if (CCInteger* i = dynamic_cast<CCInteger*>(payload))
            entry += ":" + std::to_string(i->getValue());
        g_log->push_back(entry);
        // Runs after the entry is written, so the delivery is on record whatever the callback then
        // removes or releases.
        if (m_onPost)
            m_onPost(this);
    }

    std::string m_name;
    std::function<void(Observer*)> m_onPost;
};

class NotificationTest : public ::testing::Test {
public:
    void SetUp() override { g_log = &m_log; }
    void TearDown() override
    {
        // Drops the shared centre so that no registration carries over into the next test. The
        // pool is drained by hand because no main loop runs here to do it.
        CCNotificationCenter::purgeNotificationCenter();
        CCPoolManager::sharedPoolManager()->pop();
        g_log = nullptr;
    }
    // Public, because the lambdas in the delivery table reach the centre through a fixture
    // pointer.
    CCNotificationCenter* centre() { return CCNotificationCenter::sharedNotificationCenter(); }
    // A null filter accepts posts carrying any object or none.
    void observe(Observer* o, const char* name, CCObject* filter = nullptr)
    {
        centre()->addObserver(o, callfuncO_selector(Observer::onPost), name, filter);
    }

    std::vector<std::string> m_log;
};

} // namespace

TEST_F(NotificationTest, DeliveredSynchronouslyInRegistrationOrder)
{
    Observer a("a"), b("b"), c("c");
    observe(&b, "n");
    observe(&a, "n");
    observe(&c, "other");
    observe(&c, "n");
    observe(&a, "n");  // second registration of the same pair is ignored
    centre()->postNotification("n", CCInteger::create(5));
    EXPECT_EQ(m_log, (std::vector<std::string>{"b:5", "a:5", "c:5"}));
    m_log.clear();
    centre()->postNotification("nobody");
    EXPECT_TRUE(m_log.empty());
    centre()->removeAllObservers(&a);
    centre()->removeAllObservers(&b);
    centre()->removeAllObservers(&c);
}

// The first list is the log of the post during which the action runs, the second that of the post
// after it.
struct DuringDeliveryCase {
    const char* name;
    // What the first observer does while the post is delivered.
    std::function<void(NotificationTest*, Observer* first, Observer* second, Observer* late)> action;
    std::vector<std::string> firstPost;
    std::vector<std::string> secondPost;
};

TEST_F(NotificationTest, ChangesDuringDeliveryTable)
{
    // A removal takes effect at once, even for an observer whose turn is still to come; an
    // addition counts only from the next post.
    const DuringDeliveryCase cases[] = {
        {"removes itself",
         [](NotificationTest* t, Observer* first, Observer*, Observer*) {
             t->centre()->removeObserver(first, "n");
         },
         {"first", "second"},
         {"second"}},
        {"removes a later observer",
         [](NotificationTest* t, Observer*, Observer* second, Observer*) {
             t->centre()->removeObserver(second, "n");
         },
         {"first"},
         {"first"}},
        {"adds an observer",
         [](NotificationTest* t, Observer*, Observer*, Observer* late) {
             t->centre()->addObserver(late, callfuncO_selector(Observer::onPost), "n", nullptr);
         },
         {"first", "second"},
         {"first", "second", "late"}},
        {"removes every observer",
         [](NotificationTest* t, Observer* first, Observer* second, Observer*) {
             t->centre()->removeAllObservers(first);
             t->centre()->removeAllObservers(second);
         },
         {"first"},
         {}},
    };
    for (const DuringDeliveryCase& c : cases) {
        Observer first("first"), second("second"), late("late");
        // Limits the action to the first post, so that the second one shows the registrations it
        // left behind.
        bool armed = true;
        first.m_onPost = [&](Observer* self) {
            if (armed) {
                armed = false;
                c.action(this, self, &second, &late);
            }
        };
        observe(&first, "n");
        observe(&second, "n");
        m_log.clear();
        centre()->postNotification("n");
        EXPECT_EQ(m_log, c.firstPost) << c.name;
        m_log.clear();
        centre()->postNotification("n");
        EXPECT_EQ(m_log, c.secondPost) << c.name;
        // A row may leave any of the three registered, so all are removed before they are
        // destroyed at the end of the iteration.
        centre()->removeAllObservers(&first);
        centre()->removeAllObservers(&second);
        centre()->removeAllObservers(&late);
    }
}

TEST_F(NotificationTest, DestroyedObserverIsNeverCalled)
{
    // Allocated on the heap so that release can destroy it in the middle of a post.
    Observer* doomed = new Observer("doomed");
    Observer killer("killer");
    Observer after("after");
    killer.m_onPost = [&](Observer*) {
        // The killer is called again by the second post; the null check prevents a second release.
        if (doomed) {
            doomed->release();
            doomed = nullptr;
        }
    };
    observe(&killer, "n");
    observe(doomed, "n");
    observe(&after, "n");
    centre()->postNotification("n");
    // The doomed observer was registered between these two, so it is destroyed after the post has
    // begun but before its turn.
    EXPECT_EQ(m_log, (std::vector<std::string>{"killer", "after"}));
    m_log.clear();
    // A target destroyed without removing its observers is forgotten too.
    Observer* forgetful = new Observer("forgetful");
    observe(forgetful, "n");
    forgetful->release();
    centre()->postNotification("n");
    EXPECT_EQ(m_log, (std::vector<std::string>{"killer", "after"}));
    centre()->removeAllObservers(&killer);
    centre()->removeAllObservers(&after);
}

TEST_F(NotificationTest, PayloadSurvivesAnObserverReleasingIt)
{
    Observer a("a"), b("b");
    CCInteger* payload = new CCInteger(9);
    // Gives up the only reference the test holds. The b entry still reads 9, so the post has to
    // keep the payload alive until delivery ends. A second post here would release it once too
    // often.
    a.m_onPost = [&](Observer*) { payload->release(); };
    observe(&a, "n");
    observe(&b, "n");
    centre()->postNotification("n", payload);
    EXPECT_EQ(m_log, (std::vector<std::string>{"a:9", "b:9"}));
    centre()->removeAllObservers(&a);
    centre()->removeAllObservers(&b);
}

TEST_F(NotificationTest, ObjectFilterAndOwnObject)
{
    Observer filtered("filtered"), open("open");
    CCInteger* mine = CCInteger::create(1);
    CCInteger* other = CCInteger::create(2);
    observe(&filtered, "n", mine);
    observe(&open, "n");
    centre()->postNotification("n", other);
    centre()->postNotification("n", mine);
    centre()->postNotification("n");
    // The first post does not match the filter, so only the open observer logs. The last post
    // carries no object: the filtered observer then receives the object it registered with, while
    // the open one gets null.
    EXPECT_EQ(m_log, (std::vector<std::string>{"open:2", "filtered:1", "open:1", "filtered:1", "open"}));
    EXPECT_EQ(centre()->removeAllObservers(&filtered), 1);
    centre()->removeAllObservers(&open);
}

TEST_F(NotificationTest, OtherThreadsAreRefused)
{
    Observer a("a");
    observe(&a, "n");
    // Joined at once, so the log is read only after the thread has finished. The b observer dies
    // with the thread without being removed, which is harmless only because its registration was
    // refused.
    std::thread([this] {
        centre()->postNotification("n");
        Observer b("b");
        observe(&b, "n");
    }).join();
    EXPECT_TRUE(m_log.empty());
    centre()->postNotification("n");
    EXPECT_EQ(m_log, (std::vector<std::string>{"a"}));
    centre()->removeAllObservers(&a);
}
