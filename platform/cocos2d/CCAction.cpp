/*
 * Base behaviour for actions: startWithTarget remembers the node, stop forgets it, and an
 * unspecialised action is done at once.
 */
#include "CCAction.h"

namespace cocos2d {

bool CCAction::isDone()
{
    return true;
}

void CCAction::startWithTarget(CCNode* pTarget)
{
    m_pOriginalTarget = m_pTarget = pTarget;
}

void CCAction::stop()
{
    m_pTarget = nullptr;
}

void CCAction::step(float dt)
{
    CC_UNUSED_PARAM(dt);
}

void CCAction::update(float time)
{
    CC_UNUSED_PARAM(time);
}

} // namespace cocos2d
