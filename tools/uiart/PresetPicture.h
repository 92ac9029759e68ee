#pragma once
#include "TextPathPresets.h"

#include <algorithm>
#include <cmath>

// Where a text-path preset's curve lies in its button picture: the cubic through control point 0 (the origin)
// and the preset's three offsets, in canvas orientation (y down), scaled uniformly to fit the picture less a
// margin and centred in it.
struct PresetPoint {
    double x;
    double y;
};

inline PresetPoint presetCurvePoint(const TextPathPreset& p, double t)
{
    const double u = 1.0 - t;
    const double b1 = 3.0 * u * u * t, b2 = 3.0 * u * t * t, b3 = t * t * t;
    return {b1 * p.p1.x + b2 * p.p2.x + b3 * p.p3.x, b1 * p.p1.y + b2 * p.p2.y + b3 * p.p3.y};
}

struct PresetFrame {
    double scale;
    double offsetX;
    double offsetY;

    PresetPoint toPicture(PresetPoint c) const { return {offsetX + scale * c.x, offsetY + scale * c.y}; }
};

inline constexpr double kPresetMarginX = 9.0;
inline constexpr double kPresetMarginY = 9.0;
inline constexpr int kPresetSamples = 256;

inline PresetFrame presetFrame(const TextPathPreset& p, int width, int height)
{
    double x0 = 0, x1 = 0, y0 = 0, y1 = 0;
    for (int i = 1; i <= kPresetSamples; ++i) {
        const PresetPoint c = presetCurvePoint(p, double(i) / kPresetSamples);
        x0 = std::min(x0, c.x), x1 = std::max(x1, c.x);
        y0 = std::min(y0, c.y), y1 = std::max(y1, c.y);
    }
    const double availW = width - 2 * kPresetMarginX, availH = height - 2 * kPresetMarginY;
    const double scale = std::min(availW / std::max(x1 - x0, 1e-6), availH / std::max(y1 - y0, 1e-6));
    return {scale, width * 0.5 - scale * (x0 + x1) * 0.5, height * 0.5 - scale * (y0 + y1) * 0.5};
}
