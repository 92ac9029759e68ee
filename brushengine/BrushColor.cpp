/*
 * Each conversion reads three components through its pointers, computes in locals with hue
 * measured in sixths of a turn, and writes the results back over the inputs. The pointers must be
 * valid and distinct. No state is kept, so calls may come in any order.
 */
#include "BrushColor.h"

#include <algorithm>
#include <cmath>

namespace brushengine {

namespace {

// Hue wrapped into 0..1; a value that is not finite gives 0 (it would otherwise index the sextant table).
float wrapHue(float h)
{
    if (!std::isfinite(h))
        return 0.0f;
    h -= std::floor(h);
    // A tiny negative hue such as -1e-9 rounds to exactly 1.0 after the floor step, so it is
    // folded to 0 here.
    return (h >= 0.0f && h < 1.0f) ? h : 0.0f;
}

}  // namespace

void rgb_to_hsv_float(float* r_, float* g_, float* b_)
{
    const float r = clampf(*r_, 0.0f, 1.0f);
    const float g = clampf(*g_, 0.0f, 1.0f);
    const float b = clampf(*b_, 0.0f, 1.0f);
    const float max = std::max(r, std::max(g, b));
    const float min = std::min(r, std::min(g, b));
    const float v = max;
    const float delta = max - min;
    float h = 0.0f, s = 0.0f;
    // Near-greys keep hue and saturation 0. The threshold also guarantees max is above 0 for the
    // division below.
    if (delta > 0.0001f) {
        s = delta / max;
        if (r == max) {
            h = (g - b) / delta;
            // Hues between magenta and red come out negative: RGB (1, 0, 0.5) gives -0.5, moved to
            // 5.5, then 0.917 of a turn.
            if (h < 0.0f)
                h += 6.0f;
        } else if (g == max) {
            h = 2.0f + (b - r) / delta;
        } else {
            h = 4.0f + (r - g) / delta;
        }
        h /= 6.0f;
    }
    *r_ = h;
    *g_ = s;
    *b_ = v;
}

void hsv_to_rgb_float(float* h_, float* s_, float* v_)
{
    float h = wrapHue(*h_);
    const float s = clampf(*s_, 0.0f, 1.0f);
    const float v = clampf(*v_, 0.0f, 1.0f);
    float r, g, b;
    if (s == 0.0f) {
        r = g = b = v;
    } else {
        const float hue = (h == 1.0f) ? 0.0f : h * 6.0f;
        // The whole part picks the sextant and f is the position within it. Hue 0.917 gives i = 5
        // and f = 0.5, so full saturation and value return (1, 0, 0.5).
        const int i = static_cast<int>(hue);
        const float f = hue - i;
        const float p = v * (1.0f - s);
        const float q = v * (1.0f - s * f);
        const float t = v * (1.0f - s * (1.0f - f));
        switch (i) {
        case 0: r = v; g = t; b = p; break;
        case 1: r = q; g = v; b = p; break;
        case 2: r = p; g = v; b = t; break;
        case 3: r = p; g = q; b = v; break;
        case 4: r = t; g = p; b = v; break;
        case 5: r = v; g = p; b = q; break;
        default: r = g = b = 0.0f; break;
        }
    }
    *h_ = r;
    *s_ = g;
    *v_ = b;
}

void rgb_to_hsl_float(float* r_, float* g_, float* b_)
{
    const float r = clampf(*r_, 0.0f, 1.0f);
    const float g = clampf(*g_, 0.0f, 1.0f);
    const float b = clampf(*b_, 0.0f, 1.0f);
    const float max = std::max(r, std::max(g, b));
    const float min = std::min(r, std::min(g, b));
    const float l = (max + min) / 2.0f;
    float h = 0.0f, s = 0.0f;
    if (max != min) {
        const float delta = max - min;
        // Both divisors stay above zero because max and min differ within 0..1. With max 1 and min
        // 0.5, l is 0.75 and s is 0.5 / 0.5 = 1.
        s = (l <= 0.5f) ? delta / (max + min) : delta / (2.0f - max - min);
        if (r == max)
            h = (g - b) / delta;
        else if (g == max)
            h = 2.0f + (b - r) / delta;
        else
            h = 4.0f + (r - g) / delta;
        h /= 6.0f;
        if (h < 0.0f)
            h += 1.0f;
    }
    *r_ = h;
    *g_ = s;
    *b_ = l;
}

namespace {

// One channel's level at a hue in sixths: rising from n1 to n2, flat for two sixths, falling, then
// flat at n1. Callers pass -2..8, so a single wrap is enough.
double hslValue(double n1, double n2, double hue)
{
    if (hue > 6.0)
        hue -= 6.0;
    else if (hue < 0.0)
        hue += 6.0;
    if (hue < 1.0)
        return n1 + (n2 - n1) * hue;
    if (hue < 3.0)
        return n2;
    if (hue < 4.0)
        return n1 + (n2 - n1) * (4.0 - hue);
    return n1;
}

}  // namespace

void hsl_to_rgb_float(float* h_, float* s_, float* l_)
{
    const double h = wrapHue(*h_);
    const double s = clampf(*s_, 0.0f, 1.0f);
    const double l = clampf(*l_, 0.0f, 1.0f);
    double r, g, b;
    if (s == 0.0) {
        r = g = b = l;
    } else {
        // m2 is the largest channel and m1 the smallest, with l midway: l = 0.75 and s = 1 give 1
        // and 0.5.
        const double m2 = (l <= 0.5) ? l * (1.0 + s) : l + s - l * s;
        const double m1 = 2.0 * l - m2;
        r = hslValue(m1, m2, h * 6.0 + 2.0);
        g = hslValue(m1, m2, h * 6.0);
        b = hslValue(m1, m2, h * 6.0 - 2.0);
    }
    *h_ = static_cast<float>(r);
    *s_ = static_cast<float>(g);
    *l_ = static_cast<float>(b);
}

}  // namespace brushengine
