/*
 * Fades a target's opacity linearly over a duration; update skips targets without CCRGBAProtocol,
 * and time 0.5 gives 127.5, truncated to 127.
 */
#include "CCFadeOut.h"

#include "CCNode.h"
#include "CCRGBAProtocol.h"

namespace cocos2d {

CCFadeOut* CCFadeOut::create(float d)
{
    CCFadeOut* action = new CCFadeOut();
    action->initWithDuration(d);
    action->autorelease();
    return action;
}

void CCFadeOut::update(float time)
{
    if (CCRGBAProtocol* rgba = dynamic_cast<CCRGBAProtocol*>(m_pTarget))
        rgba->setOpacity(static_cast<GLubyte>(255.f * (1.f - time)));
}

} // namespace cocos2d
