#pragma once
#include "CCObject.h"

namespace cocos2d {

class CCNode;

enum {
    kCCActionTagInvalid = -1,
};

// Something that changes a node over time, run by the action manager once per frame until it is done.
class CCAction : public CCObject {
public:
    CCAction() = default;

    virtual bool isDone();
    // Called when the action is run on a node, and again by repeating wrappers.
    virtual void startWithTarget(CCNode* pTarget);
    // Called when the action has finished by itself.
    virtual void stop();
    // dt: seconds since the previous step.
    virtual void step(float dt);
    // time: progress from 0 to 1.
    void update(float time) override;

    CCNode* getTarget() const { return m_pTarget; }
    void setTarget(CCNode* pTarget) { m_pTarget = pTarget; }
    CCNode* getOriginalTarget() const { return m_pOriginalTarget; }
    int getTag() const { return m_nTag; }
    void setTag(int nTag) { m_nTag = nTag; }

protected:
    CCNode* m_pOriginalTarget = nullptr;  // not retained: the action manager keeps the node alive
    CCNode* m_pTarget = nullptr;
    int m_nTag = kCCActionTagInvalid;
};

class CCFiniteTimeAction : public CCAction {
public:
    float getDuration() const { return m_fDuration; }
    void setDuration(float duration) { m_fDuration = duration; }

protected:
    float m_fDuration = 0.f;
};

} // namespace cocos2d
