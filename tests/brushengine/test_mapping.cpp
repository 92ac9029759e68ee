/*
 * Checks how a mapping turns input values into a setting's value, and how a brush keeps its
 * settings. A mapping adds one piecewise linear curve per used input to its base value, and a
 * curve's point count has to be set before its points. Table rows are built into mappings and
 * compared with hand-worked results; further tests cover removed curves and refused arguments. The
 * brush tests read the starting values, the speed mapping derived from the gamma settings, and the
 * answers to unknown setting ids.
 */
#include "Brush.h"
#include "Mapping.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace brushengine;

namespace {

struct CurveCase {
    const char* name;
    std::vector<std::pair<float, float>> points;  // on the pressure input
    float base;
    float input;
    float expected;
};

// Sets the count first, since set_point refuses an index at or past it. The checks are EXPECT and
// not ASSERT because a fatal assertion returns without a value, which a function returning a
// Mapping can't do.
Mapping makeMapping(const CurveCase& c)
{
    Mapping m(BRUSH_INPUTS_COUNT);
    m.base_value = c.base;
    EXPECT_TRUE(m.set_n(INPUT_PRESSURE, static_cast<int>(c.points.size())));
    for (size_t i = 0; i < c.points.size(); ++i)
        EXPECT_TRUE(m.set_point(INPUT_PRESSURE, static_cast<int>(i), c.points[i].first, c.points[i].second));
    return m;
}

}  // namespace

TEST(Mapping, EvaluatesCurvesInsideAndOutsideTheirPoints)
{
    // In the four-point rows, 0.875 lies halfway along the segment from (0.75, 0) to (1, 2) and
    // gives 1, while at 1.5 that segment's slope of 8 carries on to 8 * 0.75 = 6. Past the shared
    // x of 0.3 the second y counts, so 0.825 gives 0.2 + 0.525 / 0.7 = 0.95.
    const std::vector<CurveCase> cases = {
        {"identity inside", {{0, 0}, {1, 1}}, 0.0f, 0.5f, 0.5f},
        {"extrapolated past the last point", {{0, 0}, {1, 1}}, 0.0f, 2.0f, 2.0f},
        {"extrapolated before the first point", {{0, 0}, {1, 1}}, 0.0f, -1.0f, -1.0f},
        {"added to the base value", {{0, 0}, {1, 1.5f}}, 2.0f, 0.5f, 2.75f},
        {"shared x gives the first y up to it", {{0.3f, 0.7f}, {0.3f, 0.2f}, {1, 1.2f}}, 0.0f, 0.1f, 0.7f},
        {"shared x at the shared point", {{0.3f, 0.7f}, {0.3f, 0.2f}, {1, 1.2f}}, 0.0f, 0.3f, 0.7f},
        {"interpolates past a shared x", {{0.3f, 0.7f}, {0.3f, 0.2f}, {1, 1.2f}}, 0.0f, 0.825f, 0.95f},
        {"third segment of four points", {{0, 0}, {0.5f, 1}, {0.75f, 0}, {1, 2}}, 0.0f, 0.875f, 1.0f},
        {"last segment extrapolated", {{0, 0}, {0.5f, 1}, {0.75f, 0}, {1, 2}}, 0.0f, 1.5f, 6.0f},
    };
    for (const auto& c : cases) {
        const Mapping m = makeMapping(c);
        float inputs[BRUSH_INPUTS_COUNT] = {};
        inputs[INPUT_PRESSURE] = c.input;
        EXPECT_NEAR(m.calculate(inputs), c.expected, 1e-5f) << c.name;
    }
}

TEST(Mapping, AddsTheCurvesOfTwoInputs)
{
    Mapping m(BRUSH_INPUTS_COUNT);
    m.base_value = 1.0f;
    ASSERT_TRUE(m.set_n(INPUT_PRESSURE, 2));
    ASSERT_TRUE(m.set_point(INPUT_PRESSURE, 0, 0, 0));
    ASSERT_TRUE(m.set_point(INPUT_PRESSURE, 1, 1, 2));
    ASSERT_TRUE(m.set_n(INPUT_RANDOM, 2));
    ASSERT_TRUE(m.set_point(INPUT_RANDOM, 0, 0, -1));
    ASSERT_TRUE(m.set_point(INPUT_RANDOM, 1, 1, 1));
    EXPECT_EQ(m.inputs_used, 2);
    float inputs[BRUSH_INPUTS_COUNT] = {};
    inputs[INPUT_PRESSURE] = 0.25f;  // 0.5
    inputs[INPUT_RANDOM] = 0.75f;    // 0.5
    // 1 from the base, 0.25 * 2 = 0.5 from pressure and -1 + 0.75 * 2 = 0.5 from the random input.
    EXPECT_NEAR(m.calculate(inputs), 2.0f, 1e-6f);
}

TEST(Mapping, RemovingTheLastCurveLeavesTheBaseValue)
{
    Mapping m(BRUSH_INPUTS_COUNT);
    m.base_value = 0.4f;
    ASSERT_TRUE(m.set_n(INPUT_SPEED1, 2));
    ASSERT_TRUE(m.set_point(INPUT_SPEED1, 0, 0, 0));
    ASSERT_TRUE(m.set_point(INPUT_SPEED1, 1, 1, 1));
    float inputs[BRUSH_INPUTS_COUNT] = {};
    inputs[INPUT_SPEED1] = 1.0f;
    EXPECT_NEAR(m.calculate(inputs), 1.4f, 1e-6f);
    // A count of 0 removes the curve, so the input, still at 1, adds nothing more.
    ASSERT_TRUE(m.set_n(INPUT_SPEED1, 0));
    EXPECT_EQ(m.inputs_used, 0);
    EXPECT_FLOAT_EQ(m.calculate(inputs), 0.4f);
    // Setting a count on a used curve again does not count it twice.
    ASSERT_TRUE(m.set_n(INPUT_SPEED1, 2));
    ASSERT_TRUE(m.set_n(INPUT_SPEED1, 3));
    EXPECT_EQ(m.inputs_used, 1);
}

TEST(Mapping, RefusesWhatTheDataModelForbids)
{
    Mapping m(BRUSH_INPUTS_COUNT);
    struct { int input, n; } badCounts[] = {{-1, 2}, {7, 2}, {0, 1}, {0, 9}, {0, -1}};
    for (auto c : badCounts)
        EXPECT_FALSE(m.set_n(c.input, c.n)) << c.input << " " << c.n;
    EXPECT_EQ(m.inputs_used, 0);
    ASSERT_TRUE(m.set_n(0, 3));
    EXPECT_TRUE(m.set_point(0, 0, 0.5f, 0));
    EXPECT_FALSE(m.set_point(0, 1, 0.4f, 0)) << "x below the previous point";
    // Ordered comparisons with NaN are false, so a plain test for a smaller x wouldn't catch it.
    EXPECT_FALSE(m.set_point(0, 1, NAN, 0));
    EXPECT_FALSE(m.set_point(0, 3, 1, 0)) << "index at n";
    EXPECT_FALSE(m.set_point(0, 8, 1, 0));
    EXPECT_FALSE(m.set_point(7, 0, 1, 0));
    // An x equal to the previous one is allowed, which the shared-x curves above depend on.
    EXPECT_TRUE(m.set_point(0, 1, 0.5f, 1));
}

TEST(Brush, StartsWithEverySettingZeroAndTheDefaultSpeedMapping)
{
    Brush brush;
    for (int i = 0; i < BRUSH_SETTINGS_COUNT; ++i) {
        EXPECT_EQ(brush.get_base_value(i), 0.0f) << i;
        EXPECT_EQ(brush.setting_values[i], 0.0f) << i;
    }
    for (int s = 0; s < 2; ++s) {
        EXPECT_FLOAT_EQ(brush.speed_gamma[s], 1.0f);
        EXPECT_FLOAT_EQ(brush.speed_slope[s], 0.69f);
        // Gamma 1 plus the speed 45 makes 46, and 0.015 * 46 = 0.69 is the slope; the offset then
        // puts the input at 0.5 for that speed.
        EXPECT_NEAR(brush.speed_offset[s], 0.5f - 0.69f * std::log(46.0f), 1e-5f);
    }
    for (float v : brush.state)
        EXPECT_EQ(v, 0.0f);
    EXPECT_STREQ(brush.source_name, "");
    EXPECT_TRUE(brush.m_OldPoint.empty());
}

TEST(Brush, SpeedMappingFollowsTheGammaSettings)
{
    Brush brush;
    brush.set_base_value(BRUSH_SPEED2_GAMMA, std::log(5.0f));
    EXPECT_FLOAT_EQ(brush.speed_gamma[0], 1.0f);
    EXPECT_NEAR(brush.speed_gamma[1], 5.0f, 1e-5f);
    // At a filtered speed of 45 the input is 0.5 with slope 0.015, whatever the gamma.
    const float g = brush.speed_gamma[1] + 45.0f;
    // Here g is 50 and the slope 0.75. The derivative of slope * log(gamma + speed) is slope / g,
    // which gives back 0.015.
    EXPECT_NEAR(brush.speed_slope[1], 0.015f * g, 1e-5f);
    EXPECT_NEAR(brush.speed_slope[1] * std::log(g) + brush.speed_offset[1], 0.5f, 1e-5f);
}

TEST(Brush, IgnoresSettingIdsOutsideTheTable)
{
    Brush brush;
    // The last id is the smallest int, written as a subtraction because 2147483648 doesn't fit in
    // an int.
    for (int id : {-1, 38, 1000, -2147483647 - 1}) {
        brush.set_base_value(id, 5.0f);
        EXPECT_EQ(brush.get_base_value(id), 0.0f);
        EXPECT_FALSE(brush.set_mapping_n(id, 0, 2));
        EXPECT_FALSE(brush.set_mapping_point(id, 0, 0, 0, 0));
        EXPECT_EQ(brush.get_mapping(id), nullptr);
    }
    for (int i = 0; i < BRUSH_SETTINGS_COUNT; ++i)
        EXPECT_EQ(brush.get_base_value(i), 0.0f);
}
