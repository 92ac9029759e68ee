#pragma once
#include "CCPoint.h"
#include "CCSize.h"

namespace cocos2d {

// Origin at the lower-left corner in node space; in texture space (sprite rects, cap insets) at the top-left.
class CCRect {
public:
    CCPoint origin;
    CCSize size;

    CCRect() = default;
    CCRect(float x, float y, float w, float h) : origin(x, y), size(w, h) {}

    void setRect(float x, float y, float w, float h)
    {
        origin.setPoint(x, y);
        size.setSize(w, h);
    }
    float getMinX() const { return origin.x; }
    float getMidX() const { return origin.x + size.width * 0.5f; }
    float getMaxX() const { return origin.x + size.width; }
    float getMinY() const { return origin.y; }
    float getMidY() const { return origin.y + size.height * 0.5f; }
    float getMaxY() const { return origin.y + size.height; }
    bool equals(const CCRect& r) const { return origin.equals(r.origin) && size.equals(r.size); }
    // Edges included, as the widgets' hit tests expect.
    bool containsPoint(const CCPoint& p) const
    {
        return p.x >= getMinX() && p.x <= getMaxX() && p.y >= getMinY() && p.y <= getMaxY();
    }
    bool intersectsRect(const CCRect& r) const
    {
        return !(getMaxX() < r.getMinX() || r.getMaxX() < getMinX() || getMaxY() < r.getMinY() ||
                 r.getMaxY() < getMinY());
    }
};

#define CCRectMake(x, y, w, h) \
    cocos2d::CCRect(static_cast<float>(x), static_cast<float>(y), static_cast<float>(w), static_cast<float>(h))

extern const CCRect CCRectZero;

// The smallest rectangle holding both; one without area counts as none.
CCRect CCRectUnion(const CCRect& a, const CCRect& b);

} // namespace cocos2d
