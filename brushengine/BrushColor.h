// In-place colour conversions between RGB, HSV and HSL; components nominally 0..1, hue a fraction of a
// turn (0 red, 1/3 green, 2/3 blue). Inputs are clamped; a NaN component counts as 0.
#pragma once

namespace brushengine {

void rgb_to_hsv_float(float* r_, float* g_, float* b_);
void hsv_to_rgb_float(float* h_, float* s_, float* v_);
void rgb_to_hsl_float(float* r_, float* g_, float* b_);
void hsl_to_rgb_float(float* h_, float* s_, float* l_);

// Clamps to lo..hi; NaN gives lo, so nothing downstream ever sees a NaN from a clamp.
inline float clampf(float v, float lo, float hi)
{
    if (!(v >= lo))
        return lo;
    return v > hi ? hi : v;
}

}  // namespace brushengine
