#pragma once
#include "CCAction.h"

namespace cocos2d {

// An action that happens all at once, in its first step.
class CCActionInstant : public CCFiniteTimeAction {
public:
    bool isDone() override { return true; }
    void step(float dt) override;
};

} // namespace cocos2d
