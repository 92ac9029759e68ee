/*
 * Runs actions from a list of target entries, each with its own slots, plus an index from node to
 * its live entry. Removal only marks slots and entries dead and queues their references; flush
 * erases and releases them once no update is running. That lets update walk the lists while a step
 * adds or removes actions.
 */
#include "CCActionManager.h"

#include "CCAction.h"
#include "CCNode.h"

#include <algorithm>

namespace cocos2d {

// A slot leaves service when alive turns false, but stays in its list until flush. fresh marks an
// action added during an update, which is skipped until the outermost update ends.
struct CCActionManager::Slot {
    CCAction* action = nullptr;  // retained while alive
    bool alive = true;
    bool fresh = false;
};

// An entry dies with its last live slot. A later addAction for the same node makes a new entry,
// even while the dead one still waits in m_targets.
struct CCActionManager::Target {
    CCObject* target = nullptr;  // retained while alive
    bool paused = false;
    bool alive = true;
    std::vector<std::shared_ptr<Slot>> slots;

    bool hasLiveSlots() const
    {
        return std::any_of(slots.begin(), slots.end(), [](const auto& s) { return s->alive; });
    }
};

CCActionManager::CCActionManager() = default;

CCActionManager::~CCActionManager()
{
    removeAllActions();
}

void CCActionManager::addAction(CCAction* pAction, CCNode* pTarget, bool paused)
{
    if (!pAction || !pTarget)
        return;
    std::shared_ptr<Target> entry;
    auto it = m_index.find(pTarget);
    if (it != m_index.end()) {
        entry = it->second;
        for (const auto& s : entry->slots) {
            if (s->alive && s->action == pAction) {
                CCLog("addAction: the action is already running");
                return;
            }
        }
    } else {
        entry = std::make_shared<Target>();
        entry->target = pTarget;
        // Counts only for a new entry: a node that already has actions keeps its current pause
        // state and the argument is ignored.
        entry->paused = paused;
        pTarget->retain();
        m_targets.push_back(entry);
        m_index[pTarget] = entry;
    }
    auto slot = std::make_shared<Slot>();
    slot->action = pAction;
    slot->fresh = m_updateDepth > 0;
    pAction->retain();
    entry->slots.push_back(slot);
    // Comes last, so code run from here already finds the action listed and its references taken.
    pAction->startWithTarget(pTarget);
}

void CCActionManager::removeSlot(Target& target, Slot& slot)
{
    if (!slot.alive)
        return;
    // Marked before queueing, so removing the same slot twice queues only one release.
    slot.alive = false;
    m_releaseLater.push_back(slot.action);
    if (target.alive && !target.hasLiveSlots()) {
        target.alive = false;
        // Leaves the index at once, so lookups miss the node although its entry is still in
        // m_targets.
        m_index.erase(target.target);
        m_releaseLater.push_back(target.target);
    }
}

void CCActionManager::removeAllActions()
{
    for (const auto& t : m_targets) {
        for (const auto& s : t->slots)
            removeSlot(*t, *s);
    }
    flush();
}

void CCActionManager::removeAllActionsFromTarget(CCObject* pTarget)
{
    auto it = m_index.find(pTarget);
    if (it != m_index.end()) {
        // This copy keeps the entry alive when removeSlot erases it from the index in the middle
        // of the loop.
        std::shared_ptr<Target> entry = it->second;
        for (const auto& s : entry->slots)
            removeSlot(*entry, *s);
    }
    flush();
}

void CCActionManager::removeAction(CCAction* pAction)
{
    if (!pAction)
        return;
    for (const auto& t : m_targets) {
        for (const auto& s : t->slots) {
            if (s->alive && s->action == pAction) {
                removeSlot(*t, *s);
                flush();
                // The return is required: flush may have erased elements from the lists these
                // loops walk.
                return;
            }
        }
    }
}

void CCActionManager::removeActionByTag(unsigned int tag, CCObject* pTarget)
{
    auto it = m_index.find(pTarget);
    if (it == m_index.end())
        return;
    std::shared_ptr<Target> entry = it->second;
    for (const auto& s : entry->slots) {
        // Tags compare as unsigned, so passing kCCActionTagInvalid (-1, here 4294967295) matches
        // the first action without a tag.
        if (s->alive && static_cast<unsigned int>(s->action->getTag()) == tag) {
            removeSlot(*entry, *s);
            break;
        }
    }
    flush();
}

CCAction* CCActionManager::getActionByTag(unsigned int tag, CCObject* pTarget)
{
    auto it = m_index.find(pTarget);
    if (it == m_index.end())
        return nullptr;
    for (const auto& s : it->second->slots) {
        if (s->alive && static_cast<unsigned int>(s->action->getTag()) == tag)
            return s->action;
    }
    return nullptr;
}

unsigned int CCActionManager::numberOfRunningActionsInTarget(CCObject* pTarget)
{
    auto it = m_index.find(pTarget);
    if (it == m_index.end())
        return 0;
    return static_cast<unsigned int>(std::count_if(it->second->slots.begin(), it->second->slots.end(),
                                                   [](const auto& s) { return s->alive; }));
}

void CCActionManager::pauseTarget(CCObject* pTarget)
{
    auto it = m_index.find(pTarget);
    if (it != m_index.end())
        it->second->paused = true;
}

void CCActionManager::resumeTarget(CCObject* pTarget)
{
    auto it = m_index.find(pTarget);
    if (it != m_index.end())
        it->second->paused = false;
}

void CCActionManager::update(float dt)
{
    ++m_updateDepth;
    // Indexes and a fresh size() each round, because a step may append to either list and move its
    // storage. Nothing is erased meanwhile, so positions hold.
    for (size_t i = 0; i < m_targets.size(); ++i) {
        std::shared_ptr<Target> entry = m_targets[i];
        for (size_t j = 0; j < entry->slots.size(); ++j) {
            if (!entry->alive || entry->paused)
                break;
            std::shared_ptr<Slot> slot = entry->slots[j];
            if (!slot->alive || slot->fresh)
                continue;
            CCAction* action = slot->action;
            // An extra reference for the time of the step, handed back through m_releaseLater, so
            // the action survives its own removal.
            action->retain();
            action->step(dt);
            // An action removed during its own step is no longer alive here and gets no stop().
            if (slot->alive && action->isDone()) {
                action->stop();
                removeSlot(*entry, *slot);
            }
            m_releaseLater.push_back(action);
        }
    }
    if (--m_updateDepth > 0)
        return;
    // Reached by the outermost update only; nested ones return above with fresh slots still
    // marked.
    for (const auto& t : m_targets) {
        for (const auto& s : t->slots)
            s->fresh = false;
    }
    flush();
}

void CCActionManager::flush()
{
    // A release below can run code that removes more actions. Its nested flush returns here, and
    // the outer loop picks up what it queued.
    if (m_updateDepth > 0 || m_flushing)
        return;
    m_flushing = true;
    auto purge = [this] {
        m_targets.erase(std::remove_if(m_targets.begin(), m_targets.end(), [](const auto& t) { return !t->alive; }),
                        m_targets.end());
        for (const auto& t : m_targets) {
            t->slots.erase(
                std::remove_if(t->slots.begin(), t->slots.end(), [](const auto& s) { return !s->alive; }),
                t->slots.end());
        }
    };
    purge();
    while (!m_releaseLater.empty()) {
        std::vector<CCObject*> pending;
        // Swapped out first, since releases may append to m_releaseLater while this batch is
        // walked.
        pending.swap(m_releaseLater);
        for (CCObject* o : pending)
            o->release();
        purge();
    }
    m_flushing = false;
}

} // namespace cocos2d
