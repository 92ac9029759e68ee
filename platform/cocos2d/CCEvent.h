#pragma once
#include "CCObject.h"

namespace cocos2d {

// Carries nothing; touch handlers receive null or an empty event, as on the original platform.
class CCEvent : public CCObject {
};

} // namespace cocos2d
