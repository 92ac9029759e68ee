/*
 * An interval action that lets time pass and changes nothing.
 */
#pragma once
#include "CCActionInterval.h"

namespace cocos2d {

class CCDelayTime : public CCActionInterval {
public:
    static CCDelayTime* create(float d);
    void update(float time) override;
};

} // namespace cocos2d
