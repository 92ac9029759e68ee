/*
 * Point and rectangle arithmetic: the union of two rectangles, a comparison with tolerance, and
 * lengths and distances.
 */
#include "CCGeometry.h"

#include <algorithm>
#include <cmath>

namespace cocos2d {

const CCPoint CCPointZero = CCPoint(0.f, 0.f);
const CCSize CCSizeZero = CCSize(0.f, 0.f);
const CCRect CCRectZero = CCRect(0.f, 0.f, 0.f, 0.f);

CCRect CCRectUnion(const CCRect& a, const CCRect& b)
{
    // A rectangle without width or height adds nothing, so an empty one at the origin doesn't
    // stretch the result. (0, 0, 10, 10) with (5, 5, 10, 10) gives (0, 0, 15, 15).
    const bool hasA = a.size.width > 0.f && a.size.height > 0.f;
    const bool hasB = b.size.width > 0.f && b.size.height > 0.f;
    if (!hasB)
        return hasA ? a : CCRectZero;
    if (!hasA)
        return b;
    const float x0 = std::min(a.getMinX(), b.getMinX()), y0 = std::min(a.getMinY(), b.getMinY());
    const float x1 = std::max(a.getMaxX(), b.getMaxX()), y1 = std::max(a.getMaxY(), b.getMaxY());
    return CCRect(x0, y0, x1 - x0, y1 - y0);
}

bool CCPoint::fuzzyEquals(const CCPoint& other, float variance) const
{
    // Each axis is tested separately, and the limit itself still counts as equal.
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
