/*
 * Forwards start, stop and step to one retained inner action, and restarts that action from within
 * step whenever it reports done.
 */
#include "CCRepeatForever.h"

namespace cocos2d {

CCRepeatForever::~CCRepeatForever()
{
    CC_SAFE_RELEASE(m_pInnerAction);
}

CCRepeatForever* CCRepeatForever::create(CCActionInterval* pAction)
{
    CCRepeatForever* action = new CCRepeatForever();
    if (!action->initWithAction(pAction)) {
        delete action;
        return nullptr;
    }
    action->autorelease();
    return action;
}

bool CCRepeatForever::initWithAction(CCActionInterval* pAction)
{
    if (!pAction)
        return false;
    // Retaining before the release keeps the action alive when it is the one already held.
    pAction->retain();
    CC_SAFE_RELEASE(m_pInnerAction);
    m_pInnerAction = pAction;
    return true;
}

void CCRepeatForever::startWithTarget(CCNode* pTarget)
{
    CCActionInterval::startWithTarget(pTarget);
    m_pInnerAction->startWithTarget(pTarget);
}

void CCRepeatForever::stop()
{
    m_pInnerAction->stop();
    CCActionInterval::stop();
}

void CCRepeatForever::step(float dt)
{
    m_pInnerAction->step(dt);
    // An inner action of zero length would otherwise restart forever within one step.
    if (m_pInnerAction->isDone() && m_pInnerAction->getDuration() > 0.f) {
        float overshoot = m_pInnerAction->getElapsed() - m_pInnerAction->getDuration();
        // Drops whole rounds missed in a long step: duration 1 and elapsed 2.5 give 1.5, then 0.5,
        // where the new round begins.
        while (overshoot >= m_pInnerAction->getDuration())
            overshoot -= m_pInnerAction->getDuration();
        m_pInnerAction->startWithTarget(m_pTarget);
        m_pInnerAction->step(overshoot);
    } else if (m_pInnerAction->isDone()) {
        // With zero duration there is no overshoot to carry, so the next round waits for the next
        // step call.
        m_pInnerAction->startWithTarget(m_pTarget);
    }
}

} // namespace cocos2d
