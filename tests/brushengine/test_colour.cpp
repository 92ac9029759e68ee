/*
 * Checks the colour conversions and the random helpers of the brush engine. The converters
 * overwrite three floats in place, so the tests wrap them into a function from triple to triple,
 * which lets conversions be nested and listed in a table. Exported converters are held to exactly
 * the same results as the internal ones. Random draws are judged by range, mean and spread, not by
 * single values.
 */
#include "BrushColor.h"
#include "BrushRandom.h"

#include <canvora/canvora.h>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

using namespace brushengine;
using Triple = std::array<float, 3>;

namespace {

// in is the function's own copy, so the caller's triple survives the conversion.
Triple convert(void (*f)(float*, float*, float*), Triple in)
{
    f(&in[0], &in[1], &in[2]);
    return in;
}

void expectNear(const Triple& got, const Triple& want, float tolerance, const char* what)
{
    for (size_t i = 0; i < 3; ++i)
        EXPECT_NEAR(got[i], want[i], tolerance) << what << " component " << i;
}

}  // namespace

TEST(Colour, ConvertsBetweenRgbHsvAndHsl)
{
    struct Case {
        const char* name;
        void (*f)(float*, float*, float*);
        Triple in, out;
    };
    // Hue is a fraction of a full turn. For (1, 0, 0.5) it is -0.5 sixths, which wraps to 5.5 / 6
    // = 11/12. Going back, hue 1.25 wraps to 0.25, or 1.5 sixths, halfway from yellow to green:
    // (0.5, 1, 0). A channel spread of 0.00005 already counts as grey.
    const std::vector<Case> cases = {
        {"red to hsv", rgb_to_hsv_float, {1, 0, 0}, {0, 1, 1}},
        {"green to hsv", rgb_to_hsv_float, {0, 1, 0}, {1.0f / 3, 1, 1}},
        {"blue to hsv", rgb_to_hsv_float, {0, 0, 1}, {2.0f / 3, 1, 1}},
        {"grey to hsv", rgb_to_hsv_float, {0.5f, 0.5f, 0.5f}, {0, 0, 0.5f}},
        {"clamped before converting", rgb_to_hsv_float, {1.5f, -0.2f, 0}, {0, 1, 1}},
        {"nearly grey has no hue", rgb_to_hsv_float, {0.50005f, 0.5f, 0.50002f}, {0, 0, 0.50005f}},
        {"magenta wraps past red", rgb_to_hsv_float, {1, 0, 0.5f}, {11.0f / 12, 1, 1}},
        {"hue beyond one wraps", hsv_to_rgb_float, {1.25f, 1, 1}, {0.5f, 1, 0}},
        {"hue of exactly one is red", hsv_to_rgb_float, {1, 1, 1}, {1, 0, 0}},
        {"negative hue wraps", hsv_to_rgb_float, {-0.5f, 1, 1}, {0, 1, 1}},
        {"no saturation is grey", hsv_to_rgb_float, {0.3f, 0, 0.25f}, {0.25f, 0.25f, 0.25f}},
        {"hsv clamps value", hsv_to_rgb_float, {0, 1, 7}, {1, 0, 0}},
        {"red to hsl", rgb_to_hsl_float, {1, 0, 0}, {0, 1, 0.5f}},
        {"dark blue to hsl", rgb_to_hsl_float, {0, 0, 0.5f}, {2.0f / 3, 1, 0.25f}},
        {"light grey to hsl", rgb_to_hsl_float, {0.8f, 0.8f, 0.8f}, {0, 0, 0.8f}},
        {"pale red to hsl", rgb_to_hsl_float, {1, 0.5f, 0.5f}, {0, 1, 0.75f}},
        {"hsl back to red", hsl_to_rgb_float, {0, 1, 0.5f}, {1, 0, 0}},
        {"lightness one is white", hsl_to_rgb_float, {0.4f, 0.7f, 1}, {1, 1, 1}},
        {"lightness zero is black", hsl_to_rgb_float, {0.4f, 0.7f, 0}, {0, 0, 0}},
        {"hsl hue wraps", hsl_to_rgb_float, {4.0f / 3, 1, 0.5f}, {0, 1, 0}},
        {"NaN hue counts as red", hsv_to_rgb_float, {NAN, 1, 1}, {1, 0, 0}},
        {"NaN channel counts as 0", rgb_to_hsv_float, {NAN, 0, 0}, {0, 0, 0}},
        {"infinite hue in hsl", hsl_to_rgb_float, {INFINITY, 1, 0.5f}, {1, 0, 0}},
    };
    for (const auto& c : cases)
        expectNear(convert(c.f, c.in), c.out, 1e-5f, c.name);
}

TEST(Colour, RoundTripsOverAGrid)
{
    // Sixteen steps give 17 values for each channel and 4913 colours, with black, white, the greys
    // and the pure colours among them.
    constexpr int steps = 16;
    for (int ri = 0; ri <= steps; ++ri) {
        for (int gi = 0; gi <= steps; ++gi) {
            for (int bi = 0; bi <= steps; ++bi) {
                const Triple rgb{static_cast<float>(ri) / steps, static_cast<float>(gi) / steps,
                                 static_cast<float>(bi) / steps};
                // The comparison is made in RGB because hue is ambiguous: a grey has none, and 0
                // and 1 are the same red.
                expectNear(convert(hsv_to_rgb_float, convert(rgb_to_hsv_float, rgb)), rgb, 1e-5f, "hsv");
                expectNear(convert(hsl_to_rgb_float, convert(rgb_to_hsl_float, rgb)), rgb, 1e-5f, "hsl");
                Triple viaExport = rgb;
                XRD_RGBtoHSVf(&viaExport[0], &viaExport[1], &viaExport[2]);
                expectNear(viaExport, convert(rgb_to_hsv_float, rgb), 0.0f, "export to hsv");
                // viaExport still holds the HSV values from the call above, so this turns them
                // back in place.
                XRD_HSVtoRGBf(&viaExport[0], &viaExport[1], &viaExport[2]);
                expectNear(viaExport, convert(hsv_to_rgb_float, convert(rgb_to_hsv_float, rgb)), 0.0f,
                           "export to rgb");
            }
        }
    }
    // Null pointers are refused by the exports.
    float one = 1.0f;
    // The valid pointers all lead to one, so its unchanged value shows that nothing is written
    // when another pointer is null.
    XRD_RGBtoHSVf(&one, nullptr, &one);
    XRD_HSVtoRGBf(nullptr, &one, &one);
    EXPECT_EQ(one, 1.0f);
}

TEST(Random, DrawsStayInTheirRanges)
{
    GRand* rng = g_rand_new();
    double sum = 0.0, sumSquares = 0.0;
    constexpr int draws = 100000;
    for (int i = 0; i < draws; ++i) {
        const float g = rand_gauss(rng);
        ASSERT_LE(std::fabs(g), 3.4642f);
        sum += g;
        sumSquares += static_cast<double>(g) * g;
        const double d = g_rand_double(rng);
        ASSERT_GE(d, 0.0);
        ASSERT_LE(d, 1.0);
    }
    const double mean = sum / draws;
    EXPECT_NEAR(mean, 0.0, 0.05);  // the byte scaling skews it slightly below 0
    // The spread is the root of the mean square minus the squared mean, and should be close to 1.
    EXPECT_NEAR(std::sqrt(sumSquares / draws - mean * mean), 1.0, 0.05);
    // Each byte of g_rand_int is one rand() scaled to 0..255: over many draws every byte position varies.
    uint32_t seenOr = 0, seenAnd = 0xFFFFFFFFu;
    // seenOr collects the bits that were 1 at least once, seenAnd those that were 1 in every draw.
    // The mask leaves out the top bit of each byte.
    for (int i = 0; i < 1000; ++i) {
        const uint32_t v = g_rand_int(rng);
        seenOr |= v;
        seenAnd &= v;
    }
    EXPECT_EQ(seenOr & 0x7F7F7F7Fu, 0x7F7F7F7Fu);
    EXPECT_EQ(seenAnd, 0u);
    g_rand_set_seed(rng, 5);
    g_rand_free(rng);
    g_rand_free(nullptr);
    EXPECT_FLOAT_EQ(brushengine::hypotf(3.0f, 4.0f), 5.0f);
}
