#include "CCGeometry.h"

#include <cmath>

namespace cocos2d {

const CCPoint CCPointZero = CCPoint(0.f, 0.f);
const CCSize CCSizeZero = CCSize(0.f, 0.f);
const CCRect CCRectZero = CCRect(0.f, 0.f, 0.f, 0.f);

bool CCPoint::fuzzyEquals(const CCPoint& other, float variance) const
{
    return std::fabs(x - other.x) <= variance && std::fabs(y - other.y) <= variance;
}

float CCPoint::getLength() const
{
    return std::sqrt(x * x + y * y);
}

float CCPoint::getDistance(const CCPoint& other) const
{
    return (*this - other).getLength();
}

} // namespace cocos2d
