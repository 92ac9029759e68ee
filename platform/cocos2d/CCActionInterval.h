#pragma once
#include "CCAction.h"

namespace cocos2d {

// An action spread over a duration: each step adds the frame time and updates with the elapsed fraction.
class CCActionInterval : public CCFiniteTimeAction {
public:
    bool initWithDuration(float d);
    float getElapsed() const { return m_elapsed; }

    bool isDone() override;
    void step(float dt) override;
    void startWithTarget(CCNode* pTarget) override;

protected:
    float m_elapsed = 0.f;
};

} // namespace cocos2d
