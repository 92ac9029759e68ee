/*
 * An instant action whose single update calls the stored member function on an object it retains.
 */
#include "CCCallFunc.h"

namespace cocos2d {

CCCallFunc::~CCCallFunc()
{
    CC_SAFE_RELEASE(m_pSelectorTarget);
}

CCCallFunc* CCCallFunc::create(CCObject* pSelectorTarget, SEL_CallFunc selector)
{
    CCCallFunc* action = new CCCallFunc();
    if (!action->initWithTarget(pSelectorTarget, selector)) {
        delete action;
        return nullptr;
    }
    action->autorelease();
    return action;
}

bool CCCallFunc::initWithTarget(CCObject* pSelectorTarget, SEL_CallFunc selector)
{
    // The new object is retained before the old one goes; setting the same object again leaves its
    // count alone.
    if (pSelectorTarget != m_pSelectorTarget) {
        CC_SAFE_RETAIN(pSelectorTarget);
        CC_SAFE_RELEASE(m_pSelectorTarget);
        m_pSelectorTarget = pSelectorTarget;
    }
    m_pCallFunc = selector;
    return true;
}

void CCCallFunc::update(float time)
{
    CC_UNUSED_PARAM(time);
    execute();
}

void CCCallFunc::execute()
{
    // With no object or no selector the action still finishes, but calls nothing.
    if (m_pSelectorTarget && m_pCallFunc)
        (m_pSelectorTarget->*m_pCallFunc)();
}

} // namespace cocos2d
