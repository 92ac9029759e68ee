#pragma once
#include <cmath>

// Where a point of the colour wheel sits in hue and saturation. The picker's hit test and the generator of
// the wheel's picture both use it, so the picture shows exactly the colour a press there picks.
struct ColorWheelHueSat {
    double hue;        // degrees in [0, 360), counter-clockwise from +x
    double saturation; // 0 at the centre, 1 at the rim and beyond
};

// (dx, dy): the point minus the wheel's centre, y up; radius: half the wheel's shown width.
inline ColorWheelHueSat colorWheelHueSatAt(double dx, double dy, double radius)
{
    double hue = 0.0;
    if (dx != 0.0 || dy != 0.0) {
        hue = std::atan2(dy, dx) * 180.0 / 3.14159265358979323846;
        if (hue < 0.0)
            hue += 360.0;
        if (hue >= 360.0)
            hue -= 360.0;
    }
    double saturation = radius > 0.0 ? std::sqrt(dx * dx + dy * dy) / radius : 0.0;
    if (!(saturation < 1.0))
        saturation = 1.0;
    return {hue, saturation};
}
