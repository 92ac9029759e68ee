/*
 * Turns summed frame time into progress from 0 to 1; startWithTarget rewinds it, so an action can
 * run again.
 */
#include "CCActionInterval.h"

#include <algorithm>
#include <cfloat>

namespace cocos2d {

bool CCActionInterval::initWithDuration(float d)
{
    m_fDuration = d > 0.f ? d : 0.f;
    m_elapsed = 0.f;
    return true;
}

bool CCActionInterval::isDone()
{
    return m_elapsed >= m_fDuration;
}

void CCActionInterval::step(float dt)
{
    m_elapsed += dt;
    // FLT_EPSILON keeps a zero duration from dividing by zero.
    update(std::clamp(m_elapsed / std::max(m_fDuration, FLT_EPSILON), 0.f, 1.f));
}

void CCActionInterval::startWithTarget(CCNode* pTarget)
{
    CCFiniteTimeAction::startWithTarget(pTarget);
    m_elapsed = 0.f;
}

} // namespace cocos2d
