/*
 * Stateless helpers that convert colours between RGB and HSV and join rectangles. Hue is in
 * degrees from 0 to 360, the other components run from 0 to 1, and a grey has NaN as its hue,
 * which RGBfromHSV accepts.
 */
#include "CCControlUtils.h"

#include <algorithm>
#include <cmath>

namespace cocos2d {
namespace extension {

HSV CCControlUtils::HSVfromRGB(RGBA value)
{
    const double hi = std::max({value.r, value.g, value.b});
    const double lo = std::min({value.r, value.g, value.b});
    const double delta = hi - lo;
    HSV out;
    out.v = hi;
    if (!(delta > 0.0)) {
        out.s = 0.0;
        out.h = NAN;
        return out;
    }
    out.s = hi > 0.0 ? delta / hi : 0.0;
    double h;
    // The largest channel picks the base of the hue. Red 1, green 0, blue 0.5 gives -0.5, so -30
    // degrees, which wraps to 330.
    if (value.r >= hi)
        h = (value.g - value.b) / delta;
    else if (value.g >= hi)
        h = 2.0 + (value.b - value.r) / delta;
    else
        h = 4.0 + (value.r - value.g) / delta;
    h *= 60.0;
    if (h < 0.0)
        h += 360.0;
    out.h = h;
    return out;
}

RGBA CCControlUtils::RGBfromHSV(HSV value)
{
    const double v = std::isfinite(value.v) ? std::clamp(value.v, 0.0, 1.0) : 0.0;
    const double s = std::isfinite(value.s) ? std::clamp(value.s, 0.0, 1.0) : 0.0;
    RGBA out{v, v, v, 1.0};
    // Without saturation the hue does not matter: a picker's centre is grey at every brightness.
    if (s <= 0.0 || !std::isfinite(value.h))
        return out;
    double h = std::fmod(value.h, 360.0);
    if (h < 0.0)
        h += 360.0;
    h /= 60.0;
    // A tiny negative hue plus 360 can round to 360 itself, which would make sector 6; held at 5
    // with f at 1 it still yields red.
    const int sector = std::min(5, static_cast<int>(h));
    const double f = h - sector;
    const double p = v * (1.0 - s);
    const double q = v * (1.0 - s * f);
    const double t = v * (1.0 - s * (1.0 - f));
    switch (sector) {
    case 0: out.r = v; out.g = t; out.b = p; break;
    case 1: out.r = q; out.g = v; out.b = p; break;
    case 2: out.r = p; out.g = v; out.b = t; break;
    case 3: out.r = p; out.g = q; out.b = v; break;
    case 4: out.r = t; out.g = p; out.b = v; break;
    default: out.r = v; out.g = p; out.b = q; break;
    }
    return out;
}

// The smallest rectangle around both, any gap included: (0, 0, 10, 10) and (20, 5, 10, 10) give
// (0, 0, 30, 15).
CCRect CCControlUtils::CCRectUnion(const CCRect& src1, const CCRect& src2)
{
    const float x1 = std::min(src1.getMinX(), src2.getMinX());
    const float y1 = std::min(src1.getMinY(), src2.getMinY());
    const float x2 = std::max(src1.getMaxX(), src2.getMaxX());
    const float y2 = std::max(src1.getMaxY(), src2.getMaxY());
    return CCRect(x1, y1, x2 - x1, y2 - y1);
}

} // namespace extension
} // namespace cocos2d
