/*
 * The single step jumps straight to progress 1, whatever the frame time.
 */
#include "CCActionInstant.h"

namespace cocos2d {

void CCActionInstant::step(float dt)
{
    CC_UNUSED_PARAM(dt);
    update(1.f);
}

} // namespace cocos2d
