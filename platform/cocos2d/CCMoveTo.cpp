/*
 * Moves a node in a straight line: the start and the way to go are taken when the action starts,
 * and each update sets the position from them and the progress.
 */
#include "CCMoveTo.h"

#include "CCNode.h"

namespace cocos2d {

CCMoveTo* CCMoveTo::create(float duration, const CCPoint& position)
{
    CCMoveTo* action = new CCMoveTo();
    action->initWithDuration(duration, position);
    action->autorelease();
    return action;
}

bool CCMoveTo::initWithDuration(float duration, const CCPoint& position)
{
    CCActionInterval::initWithDuration(duration);
    m_endPosition = position;
    return true;
}

void CCMoveTo::startWithTarget(CCNode* pTarget)
{
    CCActionInterval::startWithTarget(pTarget);
    m_startPosition = pTarget->getPosition();
    // From x 10 to 30 the delta is 20, so time 0.25 gives 15.
    m_delta = m_endPosition - m_startPosition;
}

void CCMoveTo::update(float time)
{
    if (m_pTarget)
        m_pTarget->setPosition(CCPoint(m_startPosition.x + m_delta.x * time, m_startPosition.y + m_delta.y * time));
}

} // namespace cocos2d
