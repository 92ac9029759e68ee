/*
 * Holds a width and a height, zero by default, and compares them exactly, with no tolerance for
 * rounding; CCSizeMake converts other number types to float.
 */
#pragma once

namespace cocos2d {

class CCSize {
public:
    float width = 0.f;
    float height = 0.f;

    CCSize() = default;
    CCSize(float w, float h) : width(w), height(h) {}

    void setSize(float w, float h)
    {
        width = w;
        height = h;
    }
    bool equals(const CCSize& other) const { return width == other.width && height == other.height; }
};

#define CCSizeMake(w, h) cocos2d::CCSize(static_cast<float>(w), static_cast<float>(h))

extern const CCSize CCSizeZero;

} // namespace cocos2d
