#pragma once
#include "CCActionInterval.h"

namespace cocos2d {

// Hides and shows the node `blinks` times over the duration: hidden in the first half of each slice, shown in
// the second. When it ends by itself the node's visibility is what it was before.
class CCBlink : public CCActionInterval {
public:
    static CCBlink* create(float duration, unsigned int uBlinks);
    bool initWithDuration(float duration, unsigned int uBlinks);

    void startWithTarget(CCNode* pTarget) override;
    void stop() override;
    void update(float time) override;

protected:
    unsigned int m_nTimes = 1;
    bool m_bOriginalState = true;
};

} // namespace cocos2d
