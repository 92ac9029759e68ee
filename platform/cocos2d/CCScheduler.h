#pragma once
#include "CCObject.h"

#include <climits>
#include <memory>
#include <unordered_map>
#include <vector>

namespace cocos2d {

enum {
    kCCPrioritySystem = INT_MIN,
    kCCPriorityNonSystemMin = kCCPrioritySystem + 1,
};

// Calls selectors of targets as frames pass. A timer is called at most once per update: when the frame times
// accumulated since its last call (or since it was scheduled) reach its interval, it is called and its count
// restarts at zero, so a timer whose interval is below the frame time runs once per frame and never catches up.
// With a delay, the first call comes when the delay has accumulated. A timer with repeat r is called r + 1
// times; kCCRepeatForever runs until unscheduled. Scheduling a selector that is already scheduled for the target
// only changes its interval; its count, delay and repeat go on. Timers added during an update start counting at
// the next one; unscheduling, also from inside a callback, takes effect at once.
//
// Update targets (scheduleUpdateForTarget) are called every update before the timers, in ascending priority.
// The scheduler holds a reference to every target it has something scheduled for. Pausing is per target.
class CCScheduler : public CCObject {
public:
    CCScheduler();
    ~CCScheduler() override;

    void update(float dt) override;

    void scheduleSelector(SEL_SCHEDULE pfnSelector, CCObject* pTarget, float fInterval, unsigned int repeat,
                          float delay, bool bPaused);
    void scheduleSelector(SEL_SCHEDULE pfnSelector, CCObject* pTarget, float fInterval, bool bPaused);
    void scheduleUpdateForTarget(CCObject* pTarget, int nPriority, bool bPaused);

    void unscheduleSelector(SEL_SCHEDULE pfnSelector, CCObject* pTarget);
    void unscheduleUpdateForTarget(const CCObject* pTarget);
    void unscheduleAllForTarget(CCObject* pTarget);
    void unscheduleAll();

    void pauseTarget(CCObject* pTarget);
    void resumeTarget(CCObject* pTarget);
    bool isTargetPaused(CCObject* pTarget);

private:
    struct Timer;
    struct TimerTarget;
    struct UpdateEntry;

    void fire(const std::shared_ptr<TimerTarget>& target, const std::shared_ptr<Timer>& timer, float dt);
    void removeTimer(TimerTarget& target, Timer& timer);
    void releaseLater(CCObject* object);
    void purgeDead();
    void flush();

    std::vector<std::shared_ptr<TimerTarget>> m_timerTargets;  // in the order targets were first scheduled
    std::unordered_map<const CCObject*, std::shared_ptr<TimerTarget>> m_timerTargetIndex;
    std::vector<std::shared_ptr<UpdateEntry>> m_updates;  // ascending priority, stable
    int m_updateDepth = 0;
    bool m_flushing = false;
    std::vector<CCObject*> m_releaseAfterUpdate;
};

} // namespace cocos2d
