/*
 * Waits by letting the interval clock run while update leaves the node alone.
 */
#include "CCDelayTime.h"

namespace cocos2d {

CCDelayTime* CCDelayTime::create(float d)
{
    CCDelayTime* action = new CCDelayTime();
    action->initWithDuration(d);
    action->autorelease();
    return action;
}

void CCDelayTime::update(float time)
{
    CC_UNUSED_PARAM(time);
}

} // namespace cocos2d
