#pragma once
#include "CCObject.h"

#include <memory>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace cocos2d {

// Named notifications within the scene graph. postNotification calls every observer of the name before it
// returns, in the order they were registered. Observers added during a post are not called by that post;
// observers removed during a post (or whose target is destroyed) are not called from then on. Observers hold no
// reference to their target. An observer registered with an object only hears posts of that object or of
// none, and receives its own object when the post has none. Main thread only: calls from any other thread are
// refused and logged.
class CCNotificationCenter : public CCObject {
public:
    static CCNotificationCenter* sharedNotificationCenter();
    static void purgeNotificationCenter();
    ~CCNotificationCenter() override;

    // A second registration of the same target and name is ignored.
    void addObserver(CCObject* target, SEL_CallFuncO selector, const char* name, CCObject* obj);
    void removeObserver(CCObject* target, const char* name);
    // The number of observers removed.
    int removeAllObservers(CCObject* target);
    void postNotification(const char* name);
    void postNotification(const char* name, CCObject* object);

    // Called as any object is destroyed.
    static void forgetDestroyedTarget(CCObject* target);

private:
    struct Observer;

    CCNotificationCenter();
    bool onOwnerThread(const char* what) const;
    void remove(const std::shared_ptr<Observer>& observer);

    std::thread::id m_ownerThread;
    std::vector<std::shared_ptr<Observer>> m_observers;
    std::unordered_map<const CCObject*, int> m_targetCounts;
};

} // namespace cocos2d
