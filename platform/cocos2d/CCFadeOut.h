#pragma once
#include "CCActionInterval.h"

namespace cocos2d {

// Takes the opacity of a node that has one (CCRGBAProtocol) from 255 down to 0.
class CCFadeOut : public CCActionInterval {
public:
    static CCFadeOut* create(float d);
    void update(float time) override;
};

} // namespace cocos2d
