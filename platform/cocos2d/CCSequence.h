#pragma once
#include "CCActionInterval.h"

namespace cocos2d {

class CCArray;

// Runs actions one after the other; built as nested pairs.
class CCSequence : public CCActionInterval {
public:
    ~CCSequence() override;
    // The list ends with NULL.
    static CCSequence* create(CCFiniteTimeAction* pAction1, ...);
    static CCSequence* create(CCArray* arrayOfActions);
    static CCSequence* createWithTwoActions(CCFiniteTimeAction* pActionOne, CCFiniteTimeAction* pActionTwo);
    bool initWithTwoActions(CCFiniteTimeAction* pActionOne, CCFiniteTimeAction* pActionTwo);

    void startWithTarget(CCNode* pTarget) override;
    void stop() override;
    void update(float t) override;

protected:
    CCFiniteTimeAction* m_pActions[2] = {nullptr, nullptr};
    float m_split = 0.f;
    int m_last = -1;
};

} // namespace cocos2d
