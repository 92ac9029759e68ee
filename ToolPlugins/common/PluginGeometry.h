#pragma once
#include <canvora/canvora.h>

#include <cmath>
#include <cstddef>
#include <cstdint>

// The plug-ins' points and rectangles: 32-bit floats; a rectangle's x, y is its corner with the smallest
// coordinates.
struct CGPoint {
    float x = 0, y = 0;
};

struct CGRect {
    float x = 0, y = 0, width = 0, height = 0;
};

// Rasteriser results.
constexpr int kRasterDone = 0;
constexpr int kRasterBadGeometry = -1;
constexpr int kRasterNoImage = -2;

// Geometry beyond these bounds is refused before any conversion to integers: coordinates come from replayed
// events too, so they are outside input.
constexpr float kMaxPluginCoordinate = 1048576.f;
constexpr int kMaxRasterSide = 16384;
constexpr float kMaxFeather = 1000.f;
constexpr float kMaxEdgeSize = 1000.f;

inline bool usableCoordinate(float v)
{
    return std::isfinite(v) && std::fabs(v) <= kMaxPluginCoordinate;
}

inline bool usableRasterSize(int width, int height)
{
    return width > 0 && height > 0 && width <= kMaxRasterSide && height <= kMaxRasterSide;
}

// A float known to be in range, truncated toward zero.
inline int truncated(float v)
{
    return static_cast<int>(v);
}
