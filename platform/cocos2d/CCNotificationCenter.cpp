/*
 * Keeps one list of observers in registration order and a count of registrations per target.
 * Posting a name first copies the matching entries and then calls through that copy, so observers
 * may add or remove others while they run. Removal clears an entry's alive flag as well as taking
 * it off the list, and that flag is how a post under way learns of it. Each CCObject destructor
 * ends up in forgetDestroyedTarget, which drops what is left of that target.
 */
#include "CCNotificationCenter.h"

#include <algorithm>

namespace cocos2d {

// Shared between the list and the copies a post makes, so an entry can outlive its removal. The
// target and object pointers are not retained.
struct CCNotificationCenter::Observer {
    CCObject* target = nullptr;
    SEL_CallFuncO selector = nullptr;
    std::string name;
    CCObject* object = nullptr;
    bool alive = true;
};

namespace {
CCNotificationCenter* s_notificationCenter = nullptr;
}

CCNotificationCenter* CCNotificationCenter::sharedNotificationCenter()
{
    if (!s_notificationCenter)
        s_notificationCenter = new CCNotificationCenter();
    return s_notificationCenter;
}

void CCNotificationCenter::purgeNotificationCenter()
{
    CC_SAFE_RELEASE_NULL(s_notificationCenter);
}

CCNotificationCenter::CCNotificationCenter() : m_ownerThread(std::this_thread::get_id()) {}

CCNotificationCenter::~CCNotificationCenter()
{
    // Cleared here because the base destructor calls forgetDestroyedTarget for the centre itself,
    // which must not look into members that are already gone.
    if (s_notificationCenter == this)
        s_notificationCenter = nullptr;
    for (auto& o : m_observers)
        o->alive = false;
}

bool CCNotificationCenter::onOwnerThread(const char* what) const
{
    if (std::this_thread::get_id() == m_ownerThread)
        return true;
    CCLog("CCNotificationCenter::%s called off the main thread; refused", what);
    return false;
}

void CCNotificationCenter::addObserver(CCObject* target, SEL_CallFuncO selector, const char* name, CCObject* obj)
{
    if (!onOwnerThread("addObserver") || !target || !selector || !name)
        return;
    for (const auto& o : m_observers) {
        // The selector and object play no part in the comparison: registering the same target and
        // name with another selector leaves the first registration as it was.
        if (o->target == target && o->name == name)
            return;
    }
    auto observer = std::make_shared<Observer>();
    observer->target = target;
    observer->selector = selector;
    observer->name = name;
    observer->object = obj;
    m_observers.push_back(observer);
    ++m_targetCounts[target];
}

void CCNotificationCenter::remove(const std::shared_ptr<Observer>& observer)
{
    // Set before the entry leaves the list, so a post holding a copy skips it. The count then
    // follows: a target with two registrations goes from 2 to 1, and its key goes at 0.
    observer->alive = false;
    auto count = m_targetCounts.find(observer->target);
    if (count != m_targetCounts.end() && --count->second <= 0)
        m_targetCounts.erase(count);
    m_observers.erase(std::remove(m_observers.begin(), m_observers.end(), observer), m_observers.end());
}

void CCNotificationCenter::removeObserver(CCObject* target, const char* name)
{
    if (!onOwnerThread("removeObserver") || !name)
        return;
    for (const auto& o : m_observers) {
        if (o->target == target && o->name == name) {
            // Passes a copy, since erasing shifts the list's elements and would change a reference
            // into it. The loop's iterators are invalid afterwards, hence the immediate return.
            remove(std::shared_ptr<Observer>(o));
            return;
        }
    }
}

int CCNotificationCenter::removeAllObservers(CCObject* target)
{
    if (!onOwnerThread("removeAllObservers"))
        return 0;
    // Gathered first, because remove changes the list this loop walks.
    std::vector<std::shared_ptr<Observer>> matching;
    for (const auto& o : m_observers) {
        if (o->target == target)
            matching.push_back(o);
    }
    for (const auto& o : matching)
        remove(o);
    return static_cast<int>(matching.size());
}

void CCNotificationCenter::postNotification(const char* name)
{
    postNotification(name, nullptr);
}

void CCNotificationCenter::postNotification(const char* name, CCObject* object)
{
    if (!onOwnerThread("postNotification") || !name)
        return;
    std::vector<std::shared_ptr<Observer>> receivers;
    for (const auto& o : m_observers) {
        // A null object on either side matches. An observer registered with A misses a post of B,
        // but hears a post without an object and is then handed A.
        if (o->name == name && (!o->object || !object || o->object == object))
            receivers.push_back(o);
    }
    if (receivers.empty())
        return;
    // The centre and the payload stay alive while observers run, whatever those observers release.
    retain();
    CC_SAFE_RETAIN(object);
    for (const auto& o : receivers) {
        // Tested just before the call, as an earlier receiver may have removed this one or
        // destroyed its target.
        if (o->alive)
            (o->target->*(o->selector))(object ? object : o->object);
    }
    CC_SAFE_RELEASE(object);
    // May destroy the centre if an observer purged it, so no member may be used after this.
    release();
}

void CCNotificationCenter::forgetDestroyedTarget(CCObject* target)
{
    CCNotificationCenter* centre = s_notificationCenter;
    // The count lookup spares the walk through all observers for the objects that observe nothing.
    if (!centre || centre == target || centre->m_targetCounts.find(target) == centre->m_targetCounts.end())
        return;
    std::vector<std::shared_ptr<Observer>> matching;
    for (const auto& o : centre->m_observers) {
        if (o->target == target)
            matching.push_back(o);
    }
    for (const auto& o : matching)
        centre->remove(o);
}

} // namespace cocos2d
