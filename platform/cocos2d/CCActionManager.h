#pragma once
#include "CCObject.h"

#include <memory>
#include <unordered_map>
#include <vector>

namespace cocos2d {

class CCAction;
class CCNode;

// Steps every running action once per frame (it is an update target of the scheduler) and removes the
// actions that are done, after calling their stop(). Holds a reference to each action and to each node that has
// actions. Actions removed from outside are not stopped. Pausing is per node. Changes made from inside a step
// are safe; actions added during a step start stepping in the next frame.
class CCActionManager : public CCObject {
public:
    CCActionManager();
    ~CCActionManager() override;

    void addAction(CCAction* pAction, CCNode* pTarget, bool paused);
    void removeAllActions();
    void removeAllActionsFromTarget(CCObject* pTarget);
    void removeAction(CCAction* pAction);
    // The first action of the node with that tag.
    void removeActionByTag(unsigned int tag, CCObject* pTarget);
    CCAction* getActionByTag(unsigned int tag, CCObject* pTarget);
    unsigned int numberOfRunningActionsInTarget(CCObject* pTarget);
    void pauseTarget(CCObject* pTarget);
    void resumeTarget(CCObject* pTarget);

    void update(float dt) override;

private:
    struct Slot;
    struct Target;

    void removeSlot(Target& target, Slot& slot);
    void flush();

    std::vector<std::shared_ptr<Target>> m_targets;
    std::unordered_map<const CCObject*, std::shared_ptr<Target>> m_index;
    int m_updateDepth = 0;
    bool m_flushing = false;
    std::vector<CCObject*> m_releaseLater;
};

} // namespace cocos2d
