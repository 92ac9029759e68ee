#pragma once
// Reading the values of a notification's dictionary. A key that is missing, or holds another kind of object,
// reads as absent, so an observer can ignore what a poster got wrong instead of reading garbage.
#include "cocos2d.h"

#include <cmath>
#include <string>

inline cocos2d::CCDictionary* payloadDictionary(cocos2d::CCObject* payload)
{
    return dynamic_cast<cocos2d::CCDictionary*>(payload);
}

inline bool payloadInt(cocos2d::CCDictionary* info, const std::string& key, int* value)
{
    auto* number = info ? dynamic_cast<cocos2d::CCInteger*>(info->objectForKey(key)) : nullptr;
    if (number)
        *value = number->getValue();
    return number != nullptr;
}

// Finite values only.
inline bool payloadFloat(cocos2d::CCDictionary* info, const std::string& key, float* value)
{
    auto* number = info ? dynamic_cast<cocos2d::CCFloat*>(info->objectForKey(key)) : nullptr;
    if (!number || !std::isfinite(number->getValue()))
        return false;
    *value = number->getValue();
    return true;
}

inline bool payloadBool(cocos2d::CCDictionary* info, const std::string& key, bool* value)
{
    auto* flag = info ? dynamic_cast<cocos2d::CCBool*>(info->objectForKey(key)) : nullptr;
    if (flag)
        *value = flag->getValue();
    return flag != nullptr;
}

// The low byte of a colour channel, as the colour dialogs and the canvas view send 0..255.
inline int payloadChannel(int value)
{
    return value & 0xFF;
}
