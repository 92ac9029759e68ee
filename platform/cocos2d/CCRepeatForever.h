#pragma once
#include "CCActionInterval.h"

namespace cocos2d {

// Restarts its inner action each time it finishes, carrying the overshoot into the next round; never done.
class CCRepeatForever : public CCActionInterval {
public:
    ~CCRepeatForever() override;
    static CCRepeatForever* create(CCActionInterval* pAction);
    bool initWithAction(CCActionInterval* pAction);

    void startWithTarget(CCNode* pTarget) override;
    void stop() override;
    void step(float dt) override;
    bool isDone() override { return false; }
    CCActionInterval* getInnerAction() const { return m_pInnerAction; }

protected:
    CCActionInterval* m_pInnerAction = nullptr;
};

} // namespace cocos2d
