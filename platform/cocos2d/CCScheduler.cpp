/*
 * Runs timed selectors and per-frame updates for targets it retains. Scheduling adds shared
 * entries to two lists; update walks them by index and calls the targets, with fire deciding
 * whether a timer is due. Unscheduling only marks entries dead and queues the target's reference
 * through releaseLater; flush purges the dead and empties that queue once no update or other flush
 * is running. So nothing is erased from a list while it is being walked. Code that drops a timer
 * target must keep the order: mark it dead, take it out of the index, queue the release, then
 * flush.
 */
#include "CCScheduler.h"

#include "CCNode.h"

#include <algorithm>

namespace cocos2d {

namespace {

// What a node drawing through frame buffers of its own shows comes from outside the scene graph (the engine),
// where no setter sees it change; a timer of such a node is taken to have changed it.
void redrawOwnFramebufferNode(CCObject* object)
{
    // A timer's target need not be a node; the cast gives null for the others and they are
    // skipped.
    CCNode* node = dynamic_cast<CCNode*>(object);
    if (node && node->drawsOwnFramebuffers())
        node->redraw();
}

} // namespace


namespace {
// Intervals are floats; this slack keeps an interval equal to the frame time from slipping to every other frame
// through rounding, and is far below any interval that means something.
constexpr double kTimeSlack = 1e-6;
}

// One scheduled selector. The delay serves once, for the first call; after that the interval
// decides.
struct CCScheduler::Timer {
    SEL_SCHEDULE selector = nullptr;
    double interval = 0;
    double delay = 0;
    unsigned int repeat = 0;
    bool runForever = false;
    bool useDelay = false;
    double elapsed = 0;
    unsigned int timesExecuted = 0;
    bool alive = true;
    bool fresh = false;  // added during the update in progress
};

// The timers of one object, sharing one paused flag and one reference to the object. Once alive is
// false the entry is out of the index, and scheduling the object again makes a new entry beside
// the dead one until the purge.
struct CCScheduler::TimerTarget {
    CCObject* target = nullptr;  // retained while alive
    bool paused = false;
    bool alive = true;
    std::vector<std::shared_ptr<Timer>> timers;

    std::shared_ptr<Timer> find(SEL_SCHEDULE selector) const
    {
        // Dead timers stay listed until the purge, so a selector unscheduled in a callback counts
        // as absent and can be scheduled anew in the same update.
        for (const auto& t : timers) {
            if (t->alive && t->selector == selector)
                return t;
        }
        return nullptr;
    }
    bool hasLiveTimers() const
    {
        return std::any_of(timers.begin(), timers.end(), [](const auto& t) { return t->alive; });
    }
};

// A target's update registration, apart from its timers: it has its own reference and its own
// paused flag.
struct CCScheduler::UpdateEntry {
    CCObject* target = nullptr;  // retained while alive
    int priority = 0;
    bool paused = false;
    bool alive = true;
    bool fresh = false;
};

CCScheduler::CCScheduler() = default;

CCScheduler::~CCScheduler()
{
    unscheduleAll();
}

void CCScheduler::scheduleSelector(SEL_SCHEDULE pfnSelector, CCObject* pTarget, float fInterval, bool bPaused)
{
    scheduleSelector(pfnSelector, pTarget, fInterval, kCCRepeatForever, 0.f, bPaused);
}

void CCScheduler::scheduleSelector(SEL_SCHEDULE pfnSelector, CCObject* pTarget, float fInterval,
                                   unsigned int repeat, float delay, bool bPaused)
{
    if (!pfnSelector || !pTarget)
        return;
    std::shared_ptr<TimerTarget> entry;
    auto it = m_timerTargetIndex.find(pTarget);
    if (it != m_timerTargetIndex.end() && it->second->alive) {
        entry = it->second;
    } else {
        entry = std::make_shared<TimerTarget>();
        entry->target = pTarget;
        // bPaused counts only for a new entry; a target that already has live timers keeps its
        // present state.
        entry->paused = bPaused;
        pTarget->retain();
        m_timerTargets.push_back(entry);
        m_timerTargetIndex[pTarget] = entry;
    }
    if (std::shared_ptr<Timer> existing = entry->find(pfnSelector)) {
        // A timer still waiting for its delay uses the new interval only after its first call.
        existing->interval = std::max(0.f, fInterval);
        return;
    }
    auto timer = std::make_shared<Timer>();
    timer->selector = pfnSelector;
    timer->interval = std::max(0.f, fInterval);
    timer->repeat = repeat;
    timer->runForever = repeat == kCCRepeatForever;
    timer->delay = std::max(0.f, delay);
    // Without a delay, or with a negative one, the first call waits for a full interval.
    timer->useDelay = delay > 0.f;
    timer->fresh = m_updateDepth > 0;
    entry->timers.push_back(timer);
    flush();
}

void CCScheduler::scheduleUpdateForTarget(CCObject* pTarget, int nPriority, bool bPaused)
{
    if (!pTarget)
        return;
    for (const auto& u : m_updates) {
        if (u->alive && u->target == pTarget)
            return;
    }
    auto entry = std::make_shared<UpdateEntry>();
    entry->target = pTarget;
    entry->priority = nPriority;
    entry->paused = bPaused;
    entry->fresh = m_updateDepth > 0;
    pTarget->retain();
    // Stops at the first strictly greater priority, so equal ones keep their order of scheduling:
    // adding 0 to 0, 0, 5 puts it third.
    auto pos = std::find_if(m_updates.begin(), m_updates.end(),
                            [nPriority](const auto& u) { return u->priority > nPriority; });
    m_updates.insert(pos, entry);
    flush();
}

void CCScheduler::removeTimer(TimerTarget& target, Timer& timer)
{
    if (!timer.alive)
        return;
    timer.alive = false;
    // The target goes with its last live timer: of two timers, removing one leaves it registered,
    // removing the second takes it out of the index and queues its reference.
    if (!target.hasLiveTimers() && target.alive) {
        target.alive = false;
        m_timerTargetIndex.erase(target.target);
        releaseLater(target.target);
    }
}

void CCScheduler::unscheduleSelector(SEL_SCHEDULE pfnSelector, CCObject* pTarget)
{
    auto it = m_timerTargetIndex.find(pTarget);
    if (it == m_timerTargetIndex.end())
        return;
    std::shared_ptr<TimerTarget> entry = it->second;
    if (std::shared_ptr<Timer> timer = entry->find(pfnSelector))
        removeTimer(*entry, *timer);
    flush();
}

void CCScheduler::unscheduleUpdateForTarget(const CCObject* pTarget)
{
    for (const auto& u : m_updates) {
        if (u->alive && u->target == pTarget) {
            u->alive = false;
            releaseLater(u->target);
        }
    }
    flush();
}

void CCScheduler::unscheduleAllForTarget(CCObject* pTarget)
{
    auto it = m_timerTargetIndex.find(pTarget);
    if (it != m_timerTargetIndex.end()) {
        // Copied because the erase below invalidates the iterator while the entry is still needed
        // for the release.
        std::shared_ptr<TimerTarget> entry = it->second;
        for (const auto& t : entry->timers)
            t->alive = false;
        entry->alive = false;
        m_timerTargetIndex.erase(it);
        releaseLater(entry->target);
    }
    // Timers and the update entry hold a reference each, so a target with both is queued twice.
    for (const auto& u : m_updates) {
        if (u->alive && u->target == pTarget) {
            u->alive = false;
            releaseLater(u->target);
        }
    }
    flush();
}

void CCScheduler::unscheduleAll()
{
    for (const auto& entry : m_timerTargets) {
        if (!entry->alive)
            continue;
        for (const auto& t : entry->timers)
            t->alive = false;
        entry->alive = false;
        releaseLater(entry->target);
    }
    m_timerTargetIndex.clear();
    for (const auto& u : m_updates) {
        if (u->alive) {
            u->alive = false;
            releaseLater(u->target);
        }
    }
    flush();
}

void CCScheduler::pauseTarget(CCObject* pTarget)
{
    // Marks only what is scheduled now; a target with nothing scheduled leaves no trace of the
    // pause. Elapsed time stands still meanwhile, since update does not reach fire for a paused
    // target.
    auto it = m_timerTargetIndex.find(pTarget);
    if (it != m_timerTargetIndex.end())
        it->second->paused = true;
    for (const auto& u : m_updates) {
        if (u->alive && u->target == pTarget)
            u->paused = true;
    }
}

void CCScheduler::resumeTarget(CCObject* pTarget)
{
    auto it = m_timerTargetIndex.find(pTarget);
    if (it != m_timerTargetIndex.end())
        it->second->paused = false;
    for (const auto& u : m_updates) {
        if (u->alive && u->target == pTarget)
            u->paused = false;
    }
}

bool CCScheduler::isTargetPaused(CCObject* pTarget)
{
    auto it = m_timerTargetIndex.find(pTarget);
    // With both kinds scheduled, the timers' flag answers; a target with nothing scheduled counts
    // as not paused.
    if (it != m_timerTargetIndex.end())
        return it->second->paused;
    for (const auto& u : m_updates) {
        if (u->alive && u->target == pTarget)
            return u->paused;
    }
    return false;
}

void CCScheduler::releaseLater(CCObject* object)
{
    // A release may destroy the target and run arbitrary code; never while the lists are being walked.
    m_releaseAfterUpdate.push_back(object);
}

void CCScheduler::flush()
{
    // Erasing during an update would shift the positions its loops hold. A flush started by a
    // release leaves its work to the loop already running below.
    if (m_updateDepth > 0 || m_flushing)
        return;
    m_flushing = true;
    purgeDead();
    // Releases can schedule or release more; keep going until nothing is left.
    while (!m_releaseAfterUpdate.empty()) {
        // Swapped out because a release may add to the queue, which could invalidate a walk over
        // it.
        std::vector<CCObject*> pending;
        pending.swap(m_releaseAfterUpdate);
        for (CCObject* o : pending)
            o->release();
        purgeDead();
    }
    m_flushing = false;
}

void CCScheduler::purgeDead()
{
    m_timerTargets.erase(std::remove_if(m_timerTargets.begin(), m_timerTargets.end(),
                                        [](const auto& e) { return !e->alive; }),
                         m_timerTargets.end());
    for (const auto& e : m_timerTargets) {
        e->timers.erase(
            std::remove_if(e->timers.begin(), e->timers.end(), [](const auto& t) { return !t->alive; }),
            e->timers.end());
    }
    m_updates.erase(
        std::remove_if(m_updates.begin(), m_updates.end(), [](const auto& u) { return !u->alive; }),
        m_updates.end());
}

void CCScheduler::fire(const std::shared_ptr<TimerTarget>& target, const std::shared_ptr<Timer>& timer, float dt)
{
    timer->elapsed += dt;
    // With interval 0.1 and frames of 0.04 the sums are 0.04, 0.08 and 0.12: the third frame calls
    // the selector with 0.12, and the extra 0.02 is dropped by the reset.
    const double due = timer->useDelay ? timer->delay : timer->interval;
    if (timer->elapsed + kTimeSlack < due)
        return;
    const float elapsed = static_cast<float>(timer->elapsed);
    timer->elapsed = 0;
    timer->useDelay = false;
    ++timer->timesExecuted;
    CCObject* object = target->target;
    object->retain();
    (object->*(timer->selector))(elapsed);
    redrawOwnFramebufferNode(object);
    // The callback may have unscheduled this timer already, hence the check of alive. With repeat
    // 2 the count first exceeds 2 on the third call, which ends the timer.
    if (timer->alive && !timer->runForever && timer->timesExecuted > timer->repeat)
        removeTimer(*target, *timer);
    releaseLater(object);
}

void CCScheduler::update(float dt)
{
    ++m_updateDepth;
    // Walked by index, with the size read each round, because a callback may add entries and
    // reallocate the vector; the copied pointer keeps the entry itself in place.
    for (size_t i = 0; i < m_updates.size(); ++i) {
        std::shared_ptr<UpdateEntry> u = m_updates[i];
        if (u->alive && !u->paused && !u->fresh) {
            CCObject* object = u->target;
            object->retain();
            object->update(dt);
            releaseLater(object);
        }
    }
    for (size_t i = 0; i < m_timerTargets.size(); ++i) {
        std::shared_ptr<TimerTarget> target = m_timerTargets[i];
        for (size_t j = 0; j < target->timers.size(); ++j) {
            // Checked before each timer, since the callback of an earlier one may have paused or
            // unscheduled the whole target.
            if (!target->alive || target->paused)
                break;
            std::shared_ptr<Timer> timer = target->timers[j];
            if (timer->alive && !timer->fresh)
                fire(target, timer, dt);
        }
    }
    // An update called from a callback stops here. Only the outermost clears the fresh marks and
    // flushes, because the outer loops still depend on both lists.
    if (--m_updateDepth > 0)
        return;
    for (const auto& target : m_timerTargets) {
        for (const auto& timer : target->timers)
            timer->fresh = false;
    }
    for (const auto& u : m_updates)
        u->fresh = false;
    flush();
}

} // namespace cocos2d
