/*
 * A pair of floats passed around by value, with arithmetic that returns new points and leaves its
 * operands alone. The free ccp functions are thin wrappers that forward to the constructor,
 * operators and methods of the class.
 */
#pragma once

namespace cocos2d {

class CCPoint {
public:
    float x = 0.f;
    float y = 0.f;

    CCPoint() = default;
    CCPoint(float px, float py) : x(px), y(py) {}

    void setPoint(float px, float py)
    {
        x = px;
        y = py;
    }
    // Exact comparison, so results of rounded arithmetic may differ where they look equal;
    // fuzzyEquals takes a variance for that.
    bool equals(const CCPoint& other) const { return x == other.x && y == other.y; }
    bool fuzzyEquals(const CCPoint& other, float variance) const;
    float getLength() const;
    float getDistance(const CCPoint& other) const;

    CCPoint operator+(const CCPoint& r) const { return CCPoint(x + r.x, y + r.y); }
    CCPoint operator-(const CCPoint& r) const { return CCPoint(x - r.x, y - r.y); }
    CCPoint operator-() const { return CCPoint(-x, -y); }
    CCPoint operator*(float a) const { return CCPoint(x * a, y * a); }
    CCPoint operator/(float a) const { return CCPoint(x / a, y / a); }
};

inline CCPoint ccp(float x, float y)
{
    return CCPoint(x, y);
}
// The casts let integers and doubles be passed, and the qualified name lets the macro work outside
// the namespace.
#define CCPointMake(x, y) cocos2d::CCPoint(static_cast<float>(x), static_cast<float>(y))

inline CCPoint ccpAdd(const CCPoint& a, const CCPoint& b)
{
    return a + b;
}
inline CCPoint ccpSub(const CCPoint& a, const CCPoint& b)
{
    return a - b;
}
inline CCPoint ccpMult(const CCPoint& a, float s)
{
    return a * s;
}
inline CCPoint ccpNeg(const CCPoint& a)
{
    return -a;
}
// For (2, 4) and (6, 8) the sum (8, 12) is halved to (4, 6).
inline CCPoint ccpMidpoint(const CCPoint& a, const CCPoint& b)
{
    return (a + b) * 0.5f;
}
inline float ccpLength(const CCPoint& a)
{
    return a.getLength();
}
inline float ccpDistance(const CCPoint& a, const CCPoint& b)
{
    return a.getDistance(b);
}

extern const CCPoint CCPointZero;

} // namespace cocos2d
