#pragma once
#include "CCGeometry.h"

namespace cocos2d {
namespace extension {

// Channels from 0 to 1.
struct RGBA {
    double r;
    double g;
    double b;
    double a;
};

// Hue in degrees [0, 360), saturation and value from 0 to 1.
struct HSV {
    double h;
    double s;
    double v;
};

class CCControlUtils {
public:
    // A grey (black and white included) has no hue: it comes back as NaN, with saturation 0.
    static HSV HSVfromRGB(RGBA value);
    // Saturation 0 (or no hue) gives the grey of the value, whatever the hue says; hues outside [0, 360) wrap,
    // saturation and value are clamped to [0, 1]. Alpha is 1.
    static RGBA RGBfromHSV(HSV value);
    // The smallest rectangle holding both.
    static CCRect CCRectUnion(const CCRect& src1, const CCRect& src2);
};

} // namespace extension
} // namespace cocos2d
