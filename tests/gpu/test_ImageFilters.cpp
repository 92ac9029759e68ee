// Every filter renders a premultiplied test image; selected pixels are compared with the same formula evaluated
// on the CPU here, at the catalogue defaults and with a changed parameter.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "CDisplayTexture.h"
#include "CGLProgram.h"
#include "CImageFilter.h"
#include "CTRContextInfo.h"
#include "CTexture2D.h"
#include "GpuTestSupport.h"
#include "PlatformHelpers.h"

using gputest::GpuTest;
using gputest::Image;

namespace {

// Red, green and blue as floats. The operators work channel by channel and clamp nothing, so a
// formula that can leave 0..1 has to call Clamp itself.
struct V3 {
    float r = 0, g = 0, b = 0;
};
V3 operator+(V3 a, V3 b) { return {a.r + b.r, a.g + b.g, a.b + b.b}; }
V3 operator-(V3 a, V3 b) { return {a.r - b.r, a.g - b.g, a.b - b.b}; }
V3 operator*(V3 a, float s) { return {a.r * s, a.g * s, a.b * s}; }
V3 operator*(V3 a, V3 b) { return {a.r * b.r, a.g * b.g, a.b * b.b}; }
// There is no guard for a zero divisor. Straight tests alpha before dividing, and the Levels
// formula holds its range at 0.00001 or more.
V3 operator/(V3 a, V3 b) { return {a.r / b.r, a.g / b.g, a.b / b.b}; }
V3 Splat(float v) { return {v, v, v}; }
V3 Clamp(V3 a, float lo, float hi)
{
    return {std::clamp(a.r, lo, hi), std::clamp(a.g, lo, hi), std::clamp(a.b, lo, hi)};
}
// t is not held to 0..1, and the formulas below rely on that: a t of 1.8 moves past b, and a
// negative t moves away from b on the far side of a.
V3 Mix(V3 a, V3 b, float t) { return a + (b - a) * t; }
V3 Mix(V3 a, V3 b, V3 t) { return a + (b - a) * t; }
template <typename F> V3 Map(V3 a, F f) { return {f(a.r), f(a.g), f(a.b)}; }
template <typename F> V3 Map2(V3 a, V3 b, F f) { return {f(a.r, b.r), f(a.g, b.g), f(a.b, b.b)}; }
float Dot(V3 a, V3 b) { return a.r * b.r + a.g * b.g + a.b * b.b; }

struct V4 {
    V3 rgb;
    float a = 0;
};

const V3 kLuminance = {0.2125f, 0.7154f, 0.0721f};

// GLSL's mod: x - y * floor(x / y).
float Mod(float x, float y) { return x - y * std::floor(x / y); }

// Reads one pixel as 0..1 floats, still premultiplied. Coordinates outside the image take the
// nearest edge pixel, which is what gives Sample its clamp-to-edge behaviour.
V4 Texel(const Image& image, int x, int y)
{
    x = std::clamp(x, 0, image.width - 1);
    y = std::clamp(y, 0, image.height - 1);
    const uint8_t* p = image.at(x, y);
    return V4{{p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f}, p[3] / 255.0f};
}

// GL_LINEAR with clamp-to-edge.
V4 Sample(const Image& image, float u, float v)
{
    // Texel centres lie at (i + 0.5) / size, so half a texel is taken off. With width 128, u = 5.5
    // / 128 gives x = 5 and fx = 0, which is texel 5 unblended.
    const float x = u * float(image.width) - 0.5f, y = v * float(image.height) - 0.5f;
    // floor is needed because a plain cast rounds towards zero. At u = 0, x is -0.5: floor gives
    // x0 = -1 and fx = 0.5, while a cast would give 0 and a negative weight.
    const int x0 = int(std::floor(x)), y0 = int(std::floor(y));
    const float fx = x - float(x0), fy = y - float(y0);
    const V4 t00 = Texel(image, x0, y0), t10 = Texel(image, x0 + 1, y0);
    const V4 t01 = Texel(image, x0, y0 + 1), t11 = Texel(image, x0 + 1, y0 + 1);
    // All four channels are blended while premultiplied, so a transparent neighbour adds no colour
    // of its own. The formulas un-premultiply only after this step.
    auto lerp = [](const V4& a, const V4& b, float t) { return V4{Mix(a.rgb, b.rgb, t), a.a + (b.a - a.a) * t}; };
    return lerp(lerp(t00, t10, fx), lerp(t01, t11, fx), fy);
}

// Divides the colour by alpha. Zero alpha has no straight colour, so black is returned instead of
// dividing by zero.
V3 Straight(const V4& premultiplied)
{
    return premultiplied.a > 0.0f ? Clamp(premultiplied.rgb / Splat(premultiplied.a), 0.0f, 1.0f) : V3{};
}

// What the shader sees of one fragment, and the parameters' current values.
struct Fragment {
    // The image and the parameter list are held by reference, so both must outlive the Fragment.
    // The pixel test keeps them as locals around its loops.
    const Image& image;
    float u, v;        // v_texCoord
    float fragX, fragY;  // gl_FragCoord
    const std::vector<UNI_VARIABLE>& params;
    bool ambiguous = false;  // set when the pixel sits on a discontinuity the GPU may round either way

    // P reads the value as a float and C reads it as a packed colour. Neither checks the kind, so
    // the caller has to pick the one that fits the parameter.
    float P(const char* name) const { return Find(name).value.fValue; }
    V3 C(const char* name) const
    {
        // Red is in the lowest byte: 0xFF8020 gives r = 0x20 / 255, g = 0x80 / 255 and b = 0xFF /
        // 255. The top byte is ignored.
        const uint32_t w = Find(name).value.uValue;
        return {float(w & 0xFFu) / 255.0f, float((w >> 8) & 0xFFu) / 255.0f, float((w >> 16) & 0xFFu) / 255.0f};
    }
    // Names are compared exactly. An unknown name records a test failure, then returns the first
    // parameter so that the formula can still finish; the list must therefore not be empty.
    const UNI_VARIABLE& Find(const char* name) const
    {
        for (const UNI_VARIABLE& p : params)
            if (std::strcmp(p.szName, name) == 0)
                return p;
        ADD_FAILURE() << "no parameter " << name;
        return params.front();
    }
    // The flag is set here and never cleared, so one close call anywhere in a formula is enough
    // for the pixel test to skip that pixel.
    void NearEdge(float distance, float margin)
    {
        if (std::fabs(distance) < margin)
            ambiguous = true;
    }
};

using Reference = std::function<V4(Fragment&)>;

// Un-premultiply, change the straight colour, premultiply again; opacity last.
Reference Straightened(std::function<V3(V3, Fragment&)> change)
{
    // The callback is captured by value because the returned function is called after Straightened
    // has returned.
    return [change](Fragment& f) {
        const V4 source = Sample(f.image, f.u, f.v);
        const V3 result = change(Straight(source), f);
        const float opacity = f.P("opacity");
        // Multiplying by source alpha makes fully transparent pixels come out as zero whatever the
        // change did. Negative, for one, turns their black into white, and this product removes it
        // again.
        return V4{result * source.a * opacity, source.a * opacity};
    };
}

// On premultiplied values a fade is the same factor on all four channels, so no division by alpha
// is needed.
V4 Scaled(V4 premultiplied, float s) { return V4{premultiplied.rgb * s, premultiplied.a * s}; }

V3 Overlay(V3 base, V3 blend)
{
    // The base picks the branch. With blend 0.4, a base of 0.25 gives 2 * 0.25 * 0.4 = 0.2, and a
    // base of 0.75 gives 1 - 2 * 0.25 * 0.6 = 0.7. At base 0.5 both branches give the blend value,
    // so there is no jump that would need NearEdge.
    return Map2(base, blend, [](float l, float f) { return l < 0.5f ? 2.0f * l * f : 1.0f - 2.0f * (1.0f - l) * (1.0f - f); });
}

// Results can fall outside 0..1. Hue and WhiteBallance clamp at their last step.
V3 FromYIQ(float Y, float I, float Q)
{
    return {Y + 0.9563f * I + 0.6210f * Q, Y - 0.2721f * I - 0.6474f * Q, Y - 1.1070f * I + 1.7046f * Q};
}

// The weights of kToI and of kToQ each add up to zero, so a grey has I = Q = 0 and a hue rotation
// leaves it grey.
const V3 kToY = {0.299f, 0.587f, 0.114f}, kToI = {0.595716f, -0.274453f, -0.321263f},
         kToQ = {0.211456f, -0.522591f, 0.311135f};

// Picks the CPU formula by exact filter name, in the catalogue's own spelling. Parameters are read
// when the returned function runs, not here. An unknown name yields an empty function, which the
// pixel test asserts against.
Reference ReferenceFor(const std::string& name)
{
    if (name == "Negative")
        return Straightened([](V3 c, Fragment&) { return Splat(1.0f) - c; });
    if (name == "Grayscale")
        return Straightened([](V3 c, Fragment&) { return Splat(Dot(c, kLuminance)); });
    if (name == "Brightness")
        return Straightened([](V3 c, Fragment& f) { return Clamp(c + Splat(f.P("brightness")), 0, 1); });
    // Distances from mid grey are scaled. At contrast 1.6, 0.25 becomes -0.25 * 1.6 + 0.5 = 0.1,
    // while 0.9 becomes 1.14 and is clamped to 1.
    if (name == "Contrast")
        return Straightened([](V3 c, Fragment& f) { return Clamp((c - Splat(0.5f)) * f.P("contrast") + Splat(0.5f), 0, 1); });
    // The parameter counts in powers of two: -0.7 multiplies the colour by about 0.616.
    if (name == "Exposure")
        return Straightened([](V3 c, Fragment& f) { return Clamp(c * std::exp2(f.P("exposure")), 0, 1); });
    if (name == "Gamma")
        return Straightened([](V3 c, Fragment& f) {
            const float g = f.P("gamma");
            // Straight already returns 0..1, and a positive exponent keeps it there, so no clamp
            // follows. At gamma 1.4, 0.5 becomes about 0.379.
            return Map(c, [g](float x) { return std::pow(x, g); });
        });
    if (name == "HighlightShadow")
        return Straightened([](V3 c, Fragment& f) {
            const float L = Dot(c, kLuminance);
            // The shadow weight 2L(1-L)² peaks at L = 1/3 and the highlight weight 2L²(1-L) at L =
            // 2/3; both are zero at black and white. With shadows at 0.8, L = 1/3 rises by about
            // 0.237. Highlights at 1 add nothing, and lower values darken.
            const float s = f.P("shadows") * 2.0f * L * (1 - L) * (1 - L);
            const float h = (f.P("highlights") - 1.0f) * 2.0f * L * L * (1 - L);
            const float adjusted = std::clamp(L + s + h, 0.0f, 1.0f);
            // Scaling the whole colour by the luminance ratio keeps the proportions between
            // channels until one clamps. Black has L = 0 and is passed through, since the ratio
            // would divide by zero.
            return L > 0 ? Clamp(c * (adjusted / L), 0, 1) : c;
        });
    if (name == "Hue")
        return Straightened([](V3 c, Fragment& f) {
            const float Y = Dot(c, kToY), I = Dot(c, kToI), Q = Dot(c, kToQ);
            const float co = std::cos(f.P("hueAdjust")), si = std::sin(f.P("hueAdjust"));
            return Clamp(FromYIQ(Y, I * co - Q * si, I * si + Q * co), 0, 1);
        });
    if (name == "Haze")
        return Straightened([](V3 c, Fragment& f) {
            // The haze amount changes down the image because it depends on v: slope 0.5 adds 0.25
            // at v = 0.5 on top of distance.
            const float haze = f.v * f.P("slope") + f.P("distance");
            // The floor of 0.001 keeps the divisor positive when haze reaches or passes 1.
            const float clear = std::max(1.0f - haze, 0.001f);
            return Clamp((c - Splat(haze)) * (1.0f / clear), 0, 1);
        });
    if (name == "Levels")
        return Straightened([](V3 c, Fragment& f) {
            const V3 lo = f.C("min"), hi = f.C("max");
            // The lower bound keeps the two divisions below finite where max equals min or lies
            // under it.
            const V3 range = Clamp(hi - lo, 0.00001f, 1.0f);
            const V3 level = Clamp((c - lo) / range, 0, 1);
            // Kept off 0 and 1 because the next step divides by log(m): log(0) is infinite and
            // log(1) is zero.
            const V3 middle = Clamp((f.C("mid") - lo) / range, 0.001f, 0.999f);
            // This exponent sends the mid level to one half. With min 0 and max 1, a mid of 0x40
            // is 0.251, the exponent is about 0.501, and 0.251 raised to it is 0.5.
            const V3 exponent = Map(middle, [](float m) { return std::log(0.5f) / std::log(m); });
            const V3 bent = Map2(level, exponent, [](float x, float e) { return std::pow(x, e); });
            return Clamp(Mix(f.C("minOutput"), f.C("maxOutput"), bent), 0, 1);
        });
    if (name == "MonoChrome")
        return Straightened([](V3 c, Fragment& f) {
            // The grey luminance is the overlay base and filterColor the blend. Intensity then
            // mixes from the source colour at 0 to the tinted one at 1.
            const V3 tinted = Overlay(Splat(Dot(c, kLuminance)), f.C("filterColor"));
            return Clamp(Mix(c, tinted, f.P("intensity")), 0, 1);
        });
    // This filter has two opacities and they multiply: opacity1 at 0.25 with opacity at 1 leaves a
    // quarter of each channel.
    if (name == "Opactiy")
        return [](Fragment& f) { return Scaled(Sample(f.image, f.u, f.v), f.P("opacity1") * f.P("opacity")); };
    if (name == "RGBFilter")
        return Straightened([](V3 c, Fragment& f) { return Clamp(c * V3{f.P("red"), f.P("green"), f.P("blue")}, 0, 1); });
    if (name == "PixellatePosition")
        return [](Fragment& f) {
            const float block = 1.0f / 64.0f;
            // Snaps to the centre of a 1/64 block. On the 128-pixel image a block is two texels
            // wide and its centre lies between them, so Sample averages four texels: x = 5 lands
            // on 5 / 128, midway between texels 4 and 5. Pixel centres never fall on a block
            // border, so NearEdge is not needed.
            const float bu = (std::floor(f.u / block) + 0.5f) * block, bv = (std::floor(f.v / block) + 0.5f) * block;
            return Scaled(Sample(f.image, bu, bv), f.P("opacity"));
        };
    if (name == "Saturation")
        return Straightened([](V3 c, Fragment& f) {
            // The doubling makes 0.5 the neutral setting. Zero gives pure grey, and 0.9 gives a
            // factor of 1.8, which pushes colours past the source before the clamp.
            return Clamp(Mix(Splat(Dot(c, kLuminance)), c, f.P("saturation") * 2.0f), 0, 1);
        });
    if (name == "WhiteBallance")
        return Straightened([](V3 c, Fragment& f) {
            const float Y = Dot(c, kToY), I = Dot(c, kToI);
            // Tint shifts Q alone, so 0.6 adds about 0.031; the clamp bounds the sum.
            const float Q = std::clamp(Dot(c, kToQ) + f.P("tint") * 0.05226f, -0.5226f, 0.5226f);
            const V3 tinted = FromYIQ(Y, I, Q);
            const V3 warm = Overlay(tinted, V3{0.93f, 0.54f, 0.0f});
            const float t = f.P("temperature");
            // 5000 is neutral, with a different slope on each side: 3000 gives -0.8 and 7500 gives
            // 0.15. The negative factor makes Mix move away from the warm colour, which is the
            // cooling effect.
            const float warmth = t < 5000.0f ? 0.0004f * (t - 5000.0f) : 0.00006f * (t - 5000.0f);
            return Clamp(Mix(tinted, warm, warmth), 0, 1);
        });
    if (name == "BulgeDistortion")
        return [](Fragment& f) {
            const float aspect = f.P("aspectRatio"), radius = f.P("radius"), scale = f.P("scale");
            // v is stretched about the centre for the distance test only. The sampling position
            // below is computed from the unstretched v.
            const float ay = f.v * aspect + 0.5f - 0.5f * aspect;
            const float dist = std::hypot(f.u - 0.5f, ay - 0.5f);
            float u = f.u, v = f.v;
            if (dist < radius) {
                // The factor runs from 1 - scale at the centre to 1 at the rim, so the picture
                // stays continuous there. At scale 0.5 the centre factor is 0.5, squared to 0.25,
                // which samples closer to the middle and so magnifies. Since dist is not negative,
                // entering this branch means radius is above zero.
                float percent = 1.0f - ((radius - dist) / radius) * scale;
                percent *= percent;
                u = (u - 0.5f) * percent + 0.5f;
                v = (v - 0.5f) * percent + 0.5f;
            }
            return Scaled(Sample(f.image, u, v), f.P("opacity"));
        };
    if (name == "CrossHatch")
        return [](Fragment& f) {
            const V4 source = Sample(f.image, f.u, f.v);
            const float L = Dot(Straight(source), kLuminance);
            // The minimum keeps Mod from dividing by a zero spacing.
            const float spacing = std::max(f.P("crossHatchSpacing"), 0.0001f), width = f.P("lineWidth");
            const float x = f.u, y = f.v;
            const struct {
                float threshold, offset;
                bool plus;
            } sets[] = {{1.0f, 0, true}, {0.75f, 0, false}, {0.5f, spacing / 2, true}, {0.3f, spacing / 2, false}};
            bool ink = false;
            for (const auto& s : sets) {
                f.NearEdge(L - s.threshold, 1e-3f);
                if (L < s.threshold) {
                    // x + y is constant along one diagonal and x - y along the other, so m is the
                    // position across the lines within one period.
                    const float m = Mod((s.plus ? x + y : x - y) - s.offset, spacing);
                    f.NearEdge(m - width, 1e-5f);
                    // Besides the line's edge at width, the wrap is a jump too: m close to 0 on
                    // the CPU may come out close to spacing on the GPU, turning ink into paper.
                    f.NearEdge(m, 1e-5f);
                    f.NearEdge(m - spacing, 1e-5f);
                    ink = ink || m <= width;
                }
            }
            const float opacity = f.P("opacity");
            return V4{Splat(ink ? 0.0f : 1.0f) * source.a * opacity, source.a * opacity};
        };
    if (name == "HalfTone")
        return [](Fragment& f) {
            // The parameter is a percentage of the image width: 2.0 gives cells 0.02 wide, about
            // 2.56 pixels here.
            const float cellWidth = std::max(f.P("fractionalWidthOfPixel") * 0.01f, 0.0001f);
            const float ratio = std::max(f.P("aspectRatio"), 0.001f);
            // Cell height is divided by the ratio, and ay and asy below multiply by it again, so
            // dots are round in the stretched space where the distance is measured.
            const float cw = cellWidth, ch = cellWidth / ratio;
            const float mu = Mod(f.u, cw), mv = Mod(f.v, ch);
            // Near a cell border rounding can put the GPU in the neighbouring cell, whose centre
            // and colour differ, so both ends of the modulus are tested.
            for (float m : {mu, mu - cw})
                f.NearEdge(m, 2e-6f);
            for (float m : {mv, mv - ch})
                f.NearEdge(m, 2e-6f);
            const float su = f.u - mu + 0.5f * cw, sv = f.v - mv + 0.5f * ch;
            const float ay = f.v * ratio + 0.5f - 0.5f * ratio, asy = sv * ratio + 0.5f - 0.5f * ratio;
            const float dist = std::hypot(su - f.u, asy - ay);
            // Dark cells get large dots: white gives radius 0 and black gives half a cell, times
            // dotScaling. For a cell of 0.02 with L = 0.25 and scaling 1 the radius is 0.0075.
            const float radius = cellWidth * 0.5f * (1.0f - Dot(Straight(Sample(f.image, su, sv)), kLuminance)) *
                                 f.P("dotScaling");
            f.NearEdge(dist - radius, 2e-5f);
            const bool ink = dist <= radius;
            // The dot's size comes from the cell centre, but alpha comes from the fragment itself,
            // so the picture's own outline is kept.
            const float alpha = Sample(f.image, f.u, f.v).a * f.P("opacity");
            return V4{Splat(ink ? 0.0f : 1.0f) * alpha, alpha};
        };
    if (name == "Ridge")
        return [](Fragment& f) {
            const float sx = f.P("cordstepx"), sy = f.P("coordstepy");
            const float left = Sample(f.image, f.u - sx, f.v).a, right = Sample(f.image, f.u + sx, f.v).a;
            const float below = Sample(f.image, f.u, f.v - sy).a, above = Sample(f.image, f.u, f.v + sy).a;
            // Only alpha is looked at. Where the neighbours on opposite sides agree, inside or
            // outside the mask, edge is 0 and the pixel is transparent.
            const float edge = std::clamp(std::fabs(right - left) + std::fabs(above - below), 0.0f, 1.0f);
            // A checkerboard of 4 by 4 pixel squares fixed to the target: pixel (5, 2) gives 1 + 0
            // = 1, white, and (2, 2) gives 0, black.
            const float dash = Mod(std::floor(f.fragX / 4.0f) + std::floor(f.fragY / 4.0f), 2.0f);
            const float alpha = edge * f.P("fAlpha") * f.P("opacity");
            return V4{Splat(dash) * alpha, alpha};
        };
    return nullptr;
}

// Inputs and target share this size, so the quad is drawn one to one and each pixel centre falls
// on a texel centre.
constexpr int kSize = 128;

// Smooth straight colours over a varying alpha, one transparent column; stored premultiplied.
Image GradientImage()
{
    Image image(kSize, kSize);
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            const float fx = float(x) / (kSize - 1), fy = float(y) / (kSize - 1);
            // The ranges are 0.05 to 0.95 for red and green and 0.2 to 0.8 for blue, so the
            // straight colours keep off both limits and a filter's shift shows before it clamps.
            const float r = 0.05f + 0.9f * fx, g = 0.95f - 0.9f * fy, b = 0.2f + 0.6f * (fx + fy) / 2.0f;
            // Column 0 exercises the zero-alpha branch of Straight; elsewhere alpha rises from 0.3
            // in the first row to 1 in the last.
            const float a = x == 0 ? 0.0f : 0.3f + 0.7f * fy;
            uint8_t* p = image.at(x, y);
            const uint8_t alpha = uint8_t(std::lround(a * 255.0f));
            // Uses the rounded alpha byte rather than a, so dividing by the stored alpha gives
            // back r to within rounding. At x = 127, y = 0 alpha is 77 and red is 0.95 * 77,
            // stored as 73.
            p[0] = uint8_t(std::lround(r * alpha));
            p[1] = uint8_t(std::lround(g * alpha));
            p[2] = uint8_t(std::lround(b * alpha));
            p[3] = alpha;
        }
    }
    return image;
}

// An opaque white square on transparent, as a selection mask holds it.
Image MaskImage()
{
    Image image(kSize, kSize);
    for (int y = 40; y < 88; ++y)
        for (int x = 40; x < 88; ++x)
            std::memset(image.at(x, y), 255, 4);
    return image;
}

VARIABLE_VALUE Number(float f)
{
    VARIABLE_VALUE v;
    // Zeroed first so that bytes not covered by the assigned member have a defined value; Colour
    // does the same.
    std::memset(&v, 0, sizeof v);
    v.fValue = f;
    return v;
}

VARIABLE_VALUE Colour(uint32_t word)
{
    VARIABLE_VALUE v;
    std::memset(&v, 0, sizeof v);
    v.uValue = word;
    return v;
}

struct Change {
    int index;  // into the filter's list, 0 being opacity
    VARIABLE_VALUE value;
};

// An empty changes list marks the run at catalogue defaults, and the coverage test below counts
// cases by that. The label becomes part of the test's name, so it has to be unique and made of
// letters, digits or underscores.
struct FilterCase {
    const char* label;
    const char* filter;
    std::vector<Change> changes;
    bool mask = false;
};

// GoogleTest finds this by argument lookup and prints the label instead of the raw bytes of the
// case.
void PrintTo(const FilterCase& c, std::ostream* os)
{
    *os << c.label;
}

std::string CaseName(const testing::TestParamInfo<FilterCase>& info)
{
    return info.param.label;
}

// Opacity goes through SetImageFilter, as a layer's alpha does.
float OpacityOf(const FilterCase& c)
{
    for (const Change& change : c.changes)
        if (change.index == 0)
            return change.value.fValue;
    return 1.0f;
}

// A filter added to the catalogue needs one entry with no changes and at least one with a change,
// plus a branch in ReferenceFor. Change indexes are positions in that filter's parameter list, so
// reordering the list means editing these numbers.
const FilterCase kCases[] = {
    {"NegativeDefault", "Negative", {}},
    {"NegativeHalfOpacity", "Negative", {{0, Number(0.5f)}}},
    {"GrayscaleDefault", "Grayscale", {}},
    {"GrayscaleQuarterOpacity", "Grayscale", {{0, Number(0.25f)}}},
    {"BrightnessDefault", "Brightness", {}},
    {"BrightnessUp", "Brightness", {{1, Number(0.3f)}}},
    {"BrightnessDown", "Brightness", {{1, Number(-0.45f)}}},
    {"ContrastDefault", "Contrast", {}},
    {"ContrastHigh", "Contrast", {{1, Number(1.6f)}}},
    {"ExposureDefault", "Exposure", {}},
    {"ExposureDown", "Exposure", {{1, Number(-0.7f)}}},
    {"GammaDefault", "Gamma", {}},
    {"GammaHigh", "Gamma", {{1, Number(1.4f)}}},
    {"HighlightShadowDefault", "HighlightShadow", {}},
    {"HighlightShadowShadows", "HighlightShadow", {{1, Number(0.8f)}}},
    {"HighlightShadowHighlights", "HighlightShadow", {{2, Number(0.3f)}}},
    {"HueDefault", "Hue", {}},
    {"HueRotated", "Hue", {{1, Number(3.0f)}}},
    {"HazeDefault", "Haze", {}},
    {"HazeSlope", "Haze", {{2, Number(0.5f)}}},
    {"LevelsDefault", "Levels", {}},
    {"LevelsDarkMid", "Levels", {{2, Colour(0x404040u)}}},
    {"LevelsOutputRange", "Levels", {{1, Colour(0x102030u)}, {4, Colour(0x302010u)}, {5, Colour(0xC0D0E0u)}}},
    {"MonoChromeDefault", "MonoChrome", {}},
    {"MonoChromeHalf", "MonoChrome", {{1, Number(0.5f)}}},
    {"MonoChromeBlue", "MonoChrome", {{2, Colour(0xFF8020u)}}},
    {"OpactiyDefault", "Opactiy", {}},
    {"OpactiyQuarter", "Opactiy", {{1, Number(0.25f)}}},
    {"RGBFilterDefault", "RGBFilter", {}},
    {"RGBFilterScaled", "RGBFilter", {{1, Number(1.5f)}, {3, Number(0.3f)}}},
    {"PixellateDefault", "PixellatePosition", {}},
    {"PixellateHalfOpacity", "PixellatePosition", {{0, Number(0.5f)}}},
    {"SaturationDefault", "Saturation", {}},
    {"SaturationHigh", "Saturation", {{1, Number(0.9f)}}},
    {"SaturationNone", "Saturation", {{1, Number(0.0f)}}},
    {"WhiteBallanceDefault", "WhiteBallance", {}},
    {"WhiteBallanceCool", "WhiteBallance", {{1, Number(3000.0f)}}},
    {"WhiteBallanceWarmTint", "WhiteBallance", {{1, Number(7500.0f)}, {2, Number(0.6f)}}},
    {"BulgeDefault", "BulgeDistortion", {}},
    {"BulgeHalfScale", "BulgeDistortion", {{3, Number(0.5f)}}},
    {"BulgeSmallSquashed", "BulgeDistortion", {{1, Number(1.5f)}, {2, Number(0.3f)}}},
    {"CrossHatchDefault", "CrossHatch", {}},
    {"CrossHatchWide", "CrossHatch", {{1, Number(0.05f)}, {2, Number(0.008f)}}},
    {"HalfToneDefault", "HalfTone", {}},
    {"HalfToneLarge", "HalfTone", {{1, Number(2.0f)}}},
    {"HalfToneSquashed", "HalfTone", {{1, Number(1.5f)}, {2, Number(1.6f)}, {3, Number(0.7f)}}},
    {"RidgeDefault", "Ridge", {}, true},
    {"RidgeOneTexel", "Ridge", {{1, Number(1.0f / kSize)}, {2, Number(1.0f / kSize)}, {3, Number(1.0f)}}, true},
};

class FilterPixels : public GpuTest, public testing::WithParamInterface<FilterCase> {};

TEST_P(FilterPixels, MatchTheCpuFormula)
{
    const FilterCase& c = GetParam();
    const Image input = c.mask ? MaskImage() : GradientImage();
    CTexture2D texture(input.pixels.data(), kSize, kSize);
    CDisplayTexture target(kSize, kSize);
    target.ClearFBO(0, 0, 0, 0);

    CImageFilter filter(0, std::string(c.filter));
    ASSERT_TRUE(filter.IsValid());
    // Index 0 is left out because SetImageFilter writes the opacity itself and would overwrite a
    // value set here.
    for (const Change& change : c.changes)
        if (change.index != 0)
            filter.SetValue(change.index, change.value);
    texture.SetImageFilter(&filter, OpacityOf(c));
    // Shows that the texture took over the filter's program, without which the pixels below would
    // come from another shader.
    ASSERT_EQ(texture.GetProgram(), filter.GetProgram());
    // Replace mode: the frame buffer then holds exactly what the filter wrote.
    target.UpdateTextureToFBOInRect(&texture, 0, 0, kSize, kSize, 1, 1, false);
    Image output(kSize, kSize);
    target.GetPixelData(output.pixels.data());
    // Placed after the read-back so that an error flagged by the upload, the draw or the read
    // shows up here.
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));

    _structAlgorithmItem algorithm;
    // Taken after the changes and the opacity have been set, so the CPU formula reads the same
    // values as the shader, defaults included.
    filter.GetAlgorithm(&algorithm);
    const Reference reference = ReferenceFor(c.filter);
    ASSERT_TRUE(reference);
    int checked = 0, mismatched = 0, nonBlank = 0;
    std::vector<int> coords;
    // Gives 0, 5, ... 125 and then 127, so the last row and column are covered: 27 values, or 729
    // pixels per case.
    for (int i = 0; i < kSize; i += 5)
        coords.push_back(i);
    coords.push_back(kSize - 1);
    for (int y : coords) {
        for (int x : coords) {
            Fragment fragment{input, (x + 0.5f) / kSize, (y + 0.5f) / kSize, x + 0.5f, y + 0.5f, algorithm.vectorParam};
            const V4 expected = reference(fragment);
            // Skipped before counting, so ambiguous pixels weigh on the minimum of checked pixels
            // below.
            if (fragment.ambiguous)
                continue;
            auto byte = [](float v) { return uint8_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
            const uint32_t want = tavrin::test::rgba(byte(expected.rgb.r), byte(expected.rgb.g), byte(expected.rgb.b),
                                                     byte(expected.a));
            const uint32_t got = output.word(x, y);
            ++checked;
            nonBlank += want != 0;
            // Up to 2 steps per channel are accepted as rounding. The order of the conditions
            // matters: the counter grows only for a real mismatch, and it goes on past 8 while the
            // messages stop.
            if (gputest::ChannelDistance(want, got) > 2 && ++mismatched <= 8)
                ADD_FAILURE() << "pixel (" << x << ", " << y << "): expected " << gputest::Describe(want) << ", got "
                              << gputest::Describe(got);
        }
    }
    EXPECT_EQ(mismatched, 0);
    // These two guard against an empty pass: too many skipped pixels, or a formula that expects
    // almost nothing but blank output, fails the case.
    EXPECT_GE(checked, 400);
    EXPECT_GT(nonBlank, 10);
}

INSTANTIATE_TEST_SUITE_P(AllFilters, FilterPixels, testing::ValuesIn(kCases), CaseName);

TEST(FilterCases, CoverEveryCatalogueAlgorithmWithAChangedParameter)
{
    CImageFilterInfo* info = CImageFilterInfo::GetImageFilterInfoInstance();
    // Walks the catalogue rather than kCases, so an algorithm without cases is reported by name.
    for (int i = 0; i < info->GetCount(); ++i) {
        const std::string name = info->GetItem(i)->strName;
        int defaults = 0, changed = 0;
        for (const FilterCase& c : kCases) {
            if (name == c.filter)
                (c.changes.empty() ? defaults : changed)++;
        }
        EXPECT_EQ(defaults, 1) << name;
        EXPECT_GE(changed, 1) << name;
    }
}

class Filters : public GpuTest {
protected:
    // One pixel drawn through the texture's current program, replacing the target.
    static uint32_t DrawOnce(CTexture2D& texture, CDisplayTexture& target)
    {
        target.UpdateTextureToFBOInRect(&texture, 0, 0, float(target.GetWidth()), float(target.GetHeight()), 1, 1, false);
        uint8_t p[4] = {};
        // The buffer holds one pixel, so the read is limited to a 1 by 1 rectangle.
        const XR_RECT corner = {0, 0, 1, 1};
        target.GetPixelData(p, &corner);
        return tavrin::test::rgba(p[0], p[1], p[2], p[3]);
    }
};

TEST_F(Filters, DefaultFilterAtQuarterOpacityGivesQuarterValues)
{
    // Each channel divides by 4, so a quarter opacity has the exact result 50, 30, 10, 60.
    const uint8_t pixel[4] = {200, 120, 40, 240};
    CTexture2D texture(pixel, 1, 1);
    CDisplayTexture target(1, 1);
    auto* defaultFilter = static_cast<CImageFilter*>(CTRContextInfo::GetCTRContextInfo()->GetObject(OBJECT_DEFAULT_FILTER));
    ASSERT_NE(defaultFilter, nullptr);
    EXPECT_EQ(texture.GetDefaultFilter(), defaultFilter);
    EXPECT_EQ(defaultFilter->GetFilterName(), "Opactiy");
    EXPECT_EQ(texture.GetProgram(), defaultFilter->GetProgram());
    EXPECT_EQ(DrawOnce(texture, target), tavrin::test::rgba(200, 120, 40, 240));

    // A null filter selects the shared default filter, and the opacity is written to its parameter
    // 0, as the next line checks.
    texture.SetImageFilter(nullptr, 0.25f);
    EXPECT_FLOAT_EQ(defaultFilter->GetValue(0).fValue, 0.25f);
    EXPECT_LE(gputest::ChannelDistance(DrawOnce(texture, target), tavrin::test::rgba(50, 30, 10, 60)), 1);

    // The shared default filter's opacity holds for every texture using it until the next SetImageFilter.
    CTexture2D other(pixel, 1, 1);
    defaultFilter->SetValue(0, Number(0.25f));
    EXPECT_LE(gputest::ChannelDistance(DrawOnce(other, target), tavrin::test::rgba(50, 30, 10, 60)), 1);
    // Set through one texture and drawn through the other: full values come back because both use
    // the same filter object.
    other.SetImageFilter(nullptr, 1.0f);
    EXPECT_EQ(DrawOnce(texture, target), tavrin::test::rgba(200, 120, 40, 240));
}

TEST_F(Filters, NameConstructorReportsTypeNameAndDefaults)
{
    CImageFilter saturation(0, std::string("Saturation"));
    EXPECT_TRUE(saturation.IsValid());
    EXPECT_EQ(saturation.GetType(), 17);
    EXPECT_EQ(saturation.GetFilterName(), "Saturation");
    _structAlgorithmItem algorithm;
    saturation.GetAlgorithm(&algorithm);
    ASSERT_EQ(algorithm.vectorParam.size(), 2u);
    EXPECT_STREQ(algorithm.vectorParam[0].szName, "opacity");
    EXPECT_EQ(algorithm.vectorParam[0].value.fValue, 1.0f);
    EXPECT_STREQ(algorithm.vectorParam[1].szName, "saturation");
    EXPECT_EQ(saturation.GetValue(1).fValue, 0.5f);

    // Lookup is exact and case-sensitive, and the catalogue's name for the opacity filter is the
    // one checked in the previous test. An invalid filter reports type -1 and an empty name.
    for (const char* unknown : {"Opacity", "saturation", ""}) {
        CImageFilter invalid(0, std::string(unknown));
        EXPECT_FALSE(invalid.IsValid()) << unknown;
        EXPECT_EQ(invalid.GetType(), -1);
        EXPECT_EQ(invalid.GetFilterName(), "");
        invalid.Use();  // nothing to apply
    }
    CImageFilter unknownId(0, 16);
    EXPECT_FALSE(unknownId.IsValid());
}

TEST_F(Filters, ParametersAreSetAsUniformsOfTheirNames)
{
    CImageFilter levels(0, 11);
    ASSERT_TRUE(levels.IsValid());
    levels.SetValue(2, Colour(0x404040u));  // "mid"
    const GLuint program = levels.GetProgram()->getProgram();
    float mid[3] = {};
    // Asks GL for the uniform itself, so the check covers the upload and not just the value the
    // filter remembers.
    glGetUniformfv(program, glGetUniformLocation(program, "mid"), mid);
    for (float channel : mid)
        EXPECT_FLOAT_EQ(channel, 64.0f / 255.0f);
    // max was not set here, so its 1.0 shows that catalogue defaults reach the program as well.
    float maxLevel[3] = {};
    glGetUniformfv(program, glGetUniformLocation(program, "max"), maxLevel);
    EXPECT_FLOAT_EQ(maxLevel[0], 1.0f);
    EXPECT_EQ(levels.GetValue(2).uValue, 0x404040u);

    // Two filters of one algorithm keep their values apart.
    CImageFilter a(0, 4), b(0, 4);
    // Both values are set before either is read. If the two filters shared one program, va would
    // read back -0.25.
    a.SetValue(1, Number(0.5f));
    b.SetValue(1, Number(-0.25f));
    float va = 0, vb = 0;
    glGetUniformfv(a.GetProgram()->getProgram(), glGetUniformLocation(a.GetProgram()->getProgram(), "brightness"), &va);
    glGetUniformfv(b.GetProgram()->getProgram(), glGetUniformLocation(b.GetProgram()->getProgram(), "brightness"), &vb);
    EXPECT_EQ(va, 0.5f);
    EXPECT_EQ(vb, -0.25f);
}

TEST_F(Filters, IndexesOutsideTheParameterListAreIgnored)
{
    CImageFilter brightness(0, 4);
    // This filter has parameters 0 and 1, so 2 is the first index past the end. Reading such an
    // index gives a zeroed value, and the checks after the loop show the real ones were not
    // touched.
    for (int index : {-1, 2, 100}) {
        brightness.SetValue(index, Number(9.0f));
        EXPECT_EQ(brightness.GetValue(index).uValue, 0u) << index;
    }
    EXPECT_EQ(brightness.GetValue(0).fValue, 1.0f);
    EXPECT_EQ(brightness.GetValue(1).fValue, 0.0f);
}

TEST_F(Filters, MissingUniformIsReportedEachUseAndTheRestStillApply)
{
    gputest::TempResourceRoot root;
    root.copyShader("normal.vsh");
    // A working shader that declares no brightness uniform, so looking up that one name fails
    // while opacity is still found.
    root.writeShader("BrightnessFilter.fsh",
                     "varying vec2 v_texCoord;\nuniform sampler2D CC_Texture0;\nuniform float opacity;\n"
                     "void main() { gl_FragColor = texture2D(CC_Texture0, v_texCoord) * opacity; }\n");
    SetResourceRoot(root.path());
    CImageFilter brightness(0, 4);
    ASSERT_TRUE(brightness.IsValid());
    // The temporary root has to be in place while the filter is constructed, since its shaders are
    // loaded then; it is put back before the texture and target are created.
    SetResourceRoot(TAVRIN_SOURCE_DIR "/Resources");

    const uint8_t pixel[4] = {100, 100, 100, 200};
    CTexture2D texture(pixel, 1, 1);
    CDisplayTexture target(1, 1);
    testing::internal::CaptureStdout();
    texture.SetImageFilter(&brightness, 0.5f);
    brightness.Use();
    const std::string output = testing::internal::GetCapturedStdout();
    // Two lines for two applications: one from SetImageFilter and one from the explicit Use.
    EXPECT_EQ(output, "glGetUniformLocation cannot get brightness\nglGetUniformLocation cannot get brightness\n");
    EXPECT_LE(gputest::ChannelDistance(DrawOnce(texture, target), tavrin::test::rgba(50, 50, 50, 100)), 1);
}

TEST_F(Filters, ShaderThatDoesNotCompileLeavesTheFilterInvalid)
{
    gputest::TempResourceRoot root;
    root.copyShader("normal.vsh");
    // Assigning a float to the vec4 gl_FragColor is a type error in GLSL, so compilation fails.
    root.writeShader("ContrastFilter.fsh", "uniform float contrast;\nvoid main() { gl_FragColor = contrast; }\n");
    SetResourceRoot(root.path());
    testing::internal::CaptureStdout();
    CImageFilter contrast(0, 5);
    CImageFilter missing(0, 6);  // no ExposureFilter.fsh in this folder
    const std::string output = testing::internal::GetCapturedStdout();
    SetResourceRoot(TAVRIN_SOURCE_DIR "/Resources");

    EXPECT_FALSE(contrast.IsValid());
    EXPECT_FALSE(missing.IsValid());
    EXPECT_NE(output.find("CGLProgram: ERROR: Failed to compile shader:"), std::string::npos) << output;
    EXPECT_NE(output.find("ExposureFilter.fsh"), std::string::npos) << output;
    // Still a usable object: its record is the catalogue's, and setting it on a texture changes nothing.
    EXPECT_EQ(contrast.GetFilterName(), "Contrast");
    const uint8_t pixel[4] = {10, 20, 30, 40};
    CTexture2D texture(pixel, 1, 1);
    // Remembered so that the test can show an invalid filter leaves the texture's program in
    // place, even though the opacity is still stored in the filter.
    CGLProgram* before = texture.GetProgram();
    texture.SetImageFilter(&contrast, 0.5f);
    EXPECT_EQ(texture.GetProgram(), before);
    EXPECT_EQ(contrast.GetValue(0).fValue, 0.5f);
}

}  // namespace
