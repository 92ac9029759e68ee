/*
 * Derives visibility from the position within the current blink, and restores the saved visibility
 * on stop.
 */
#include "CCBlink.h"

#include "CCNode.h"

#include <cmath>

namespace cocos2d {

CCBlink* CCBlink::create(float duration, unsigned int uBlinks)
{
    CCBlink* action = new CCBlink();
    action->initWithDuration(duration, uBlinks);
    action->autorelease();
    return action;
}

bool CCBlink::initWithDuration(float duration, unsigned int uBlinks)
{
    CCActionInterval::initWithDuration(duration);
    m_nTimes = uBlinks > 0 ? uBlinks : 1;
    return true;
}

void CCBlink::startWithTarget(CCNode* pTarget)
{
    CCActionInterval::startWithTarget(pTarget);
    m_bOriginalState = pTarget->isVisible();
}

void CCBlink::stop()
{
    // Must come before the base stop, which clears m_pTarget.
    if (m_pTarget)
        m_pTarget->setVisible(m_bOriginalState);
    CCActionInterval::stop();
}

void CCBlink::update(float time)
{
    // The last step changes nothing, as stop sets the final state.
    if (!m_pTarget || isDone())
        return;
    const float slice = 1.f / static_cast<float>(m_nTimes);
    // With 2 blinks a slice is 0.5: time 0.6 leaves 0.1, hidden; 0.8 leaves 0.3, shown.
    const float m = std::fmod(time, slice);
    m_pTarget->setVisible(m > slice / 2.f);
}

} // namespace cocos2d
