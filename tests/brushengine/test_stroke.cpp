/*
 * Follows pointer samples through a brush until they become dabs on a surface. Samples enter by
 * stroketo: the smoother draws near ones at once and holds a far one back until the next sample,
 * or endstroke, lets it be drawn, and the dab loop then places dabs by distance and time and
 * carries the fraction left over. A sample after a long pause, 5.1 in these tests, restarts the
 * brush state, so the strokes here begin with one. Recording and counting surfaces stand in for
 * the canvas to expose positions, colours and amounts of work. Later tests feed in extreme samples
 * and settings and check that the state stays finite and the work per sample bounded.
 */
#include "Brush.h"
#include "BrushText.h"
#include "FakeCellCache.h"
#include "StrokeCurve.h"
#include "TiledSurface.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <utility>
#include <vector>

using namespace brushengine;

namespace {

struct DabRecord {
    float x, y, radius, r, g, b, opaque, hardness, alphaTarget, aspect, angle;
};

struct ColourRequest {
    float x, y, radius;
};

// Records every dab and answers colour samples with a fixed colour.
class RecordingSurface : public Surface {
public:
    // Reports a dab as painted when its opacity is above zero, without drawing anything.
    bool draw_dab(float x, float y, float radius, float r, float g, float b, float opaque, float hardness,
                  float alpha_target, float aspect_ratio, float angle) override
    {
        dabs.push_back({x, y, radius, r, g, b, opaque, hardness, alpha_target, aspect_ratio, angle});
        return opaque > 0.0f;
    }
    void get_color(float x, float y, float radius, float* r, float* g, float* b, float* a) override
    {
        colourRequests.push_back({x, y, radius});
        *r = colour[0];
        *g = colour[1];
        *b = colour[2];
        *a = colour[3];
    }

    std::vector<DabRecord> dabs;
    std::vector<ColourRequest> colourRequests;
    // Green with alpha 0 by default: a colour sample that must leave no trace in the smudge state.
    float colour[4] = {0.0f, 1.0f, 0.0f, 0.0f};
};

// A plain round brush: radius e^logRadius, dabsPerRadius dabs per actual radius, opaque and hard.
void setRoundBrush(Brush& brush, float logRadius, float dabsPerRadius)
{
    // A new brush has every base value 0, so opacity and hardness have to be set before a dab can
    // show. Settings not named here keep their value, which matters when the helper is applied
    // again to a used brush.
    brush.set_base_value(BRUSH_OPAQUE, 1.0f);
    brush.set_base_value(BRUSH_OPAQUE_MULTIPLY, 1.0f);
    brush.set_base_value(BRUSH_HARDNESS, 1.0f);
    brush.set_base_value(BRUSH_RADIUS_LOGARITHMIC, logRadius);
    brush.set_base_value(BRUSH_DABS_PER_ACTUAL_RADIUS, dabsPerRadius);
}

// With no dabs the result is infinity, so a check for a small distance fails instead of passing by
// accident.
float minDistance(const std::vector<DabRecord>& dabs, double x, double y)
{
    float best = std::numeric_limits<float>::infinity();
    for (const auto& d : dabs)
        best = std::min(best, static_cast<float>(std::hypot(d.x - x, d.y - y)));
    return best;
}

bool stateIsFinite(const Brush& brush)
{
    for (float v : brush.state)
        if (!std::isfinite(v))
            return false;
    return true;
}

}  // namespace

TEST(StrokeCurve, ControlPointsAndSubdivisionFollowTheCubic)
{
    double c1x, c1y, c2x, c2y;
    // Takes four track points and gives the two control points of the cubic between the second and
    // the third, here from (10, 0) to (20, 10).
    GetControlPoint(0, 0, 10, 0, 20, 10, 30, 10, &c1x, &c1y, &c2x, &c2y);
    // Midpoints m1 = (5, 0), m2 = (15, 5), m3 = (25, 10); lengths 10, sqrt(200), 10.
    const double l2 = std::sqrt(200.0);
    // The share of each segment's length in the sum with its neighbour: 10 / 24.14 = 0.414 and
    // 14.14 / 24.14 = 0.586. They place q1 and q2 on the lines between the midpoints.
    const double k1 = 10.0 / (10.0 + l2), k2 = l2 / (l2 + 10.0);
    const double q1x = 5 + (15 - 5) * k1, q1y = 0 + (5 - 0) * k1;
    const double q2x = 15 + (25 - 15) * k2, q2y = 5 + (10 - 5) * k2;
    // The q1 terms nearly cancel: the control point is the track point plus 0.8 of the way from q1
    // to m2. With q1x = 9.142 that makes 10 + 0.8 * 5.858 = 14.686.
    EXPECT_NEAR(c1x, q1x + (15 - q1x) * 0.8 + 10 - q1x, 1e-12);
    EXPECT_NEAR(c1y, q1y + (5 - q1y) * 0.8 + 0 - q1y, 1e-12);
    EXPECT_NEAR(c2x, q2x + (15 - q2x) * 0.8 + 20 - q2x, 1e-12);
    EXPECT_NEAR(c2y, q2y + (5 - q2y) * 0.8 + 10 - q2y, 1e-12);
    // By symmetry of this track the two control points mirror each other about m2.
    EXPECT_NEAR(c1x + c2x, 30.0, 1e-12);
    EXPECT_NEAR(c1y + c2y, 10.0, 1e-12);

    for (int n : {0, 1, 2, 7}) {
        std::vector<DPOINT> out;
        curve4(out, 10, 0, c1x, c1y, c2x, c2y, 20, 10, n);
        // The output holds n points between the ends and then the end point. The start isn't
        // included, since the brush is already there; n = 0 gives the end point alone.
        ASSERT_EQ(out.size(), static_cast<size_t>(n) + 1);
        for (int i = 1; i <= n; ++i) {
            // The n inner points divide the parameter into n + 1 equal steps: n = 2 puts them at
            // 1/3 and 2/3.
            const double t = static_cast<double>(i) / (n + 1), u = 1 - t;
            const double x = u * u * u * 10 + 3 * u * u * t * c1x + 3 * u * t * t * c2x + t * t * t * 20;
            const double y = u * u * u * 0 + 3 * u * u * t * c1y + 3 * u * t * t * c2y + t * t * t * 10;
            EXPECT_NEAR(out[i - 1].x, x, 1e-9) << n << " " << i;
            EXPECT_NEAR(out[i - 1].y, y, 1e-9) << n << " " << i;
        }
        // Compared exactly, unlike the inner points: the curve has to finish on the sample itself,
        // without rounding error.
        EXPECT_EQ(out.back().x, 20.0);
        EXPECT_EQ(out.back().y, 10.0);
    }
    // Coincident points give finite control points.
    GetControlPoint(5, 5, 5, 5, 5, 5, 5, 5, &c1x, &c1y, &c2x, &c2y);
    // With all four points equal the segment lengths are 0, and the length shares would be 0 / 0
    // if they were divided as above.
    EXPECT_TRUE(std::isfinite(c1x) && std::isfinite(c2y));
}

TEST(Smoother, DrawsTheFirstThreeSamplesAtOnceWhateverTheirDistance)
{
    Brush brush;
    // Radius 10 with two dabs per radius puts a dab every 5 pixels.
    setRoundBrush(brush, std::log(10.0f), 2.0f);
    RecordingSurface surface;
    brush.stroketo(&surface, 100, 100, 0.5f, 5.1);
    EXPECT_TRUE(surface.dabs.empty()) << "a sample after a long pause restarts the state and draws nothing";
    brush.stroketo(&surface, 201, 100, 0.5f, 0.05);  // 101 pixels: 20.2 dabs due
    EXPECT_FLOAT_EQ(brush.state[STATE_X], 201.0f);
    const size_t afterSecond = surface.dabs.size();
    EXPECT_EQ(afterSecond, 20u);
    brush.stroketo(&surface, 201, 300, 0.5f, 0.05);  // 200 pixels and the carried 0.2
    EXPECT_FLOAT_EQ(brush.state[STATE_Y], 300.0f);
    // 200 / 5 = 40 dabs, plus the carried 0.2, makes 40.2: 40 are drawn and the fraction is
    // carried on.
    EXPECT_EQ(surface.dabs.size(), afterSecond + 40u);
    ASSERT_EQ(brush.m_OldPoint.size(), 3u);
    for (const auto& p : brush.m_OldPoint)
        EXPECT_EQ(p.drawn, 1);
}

TEST(Smoother, HoldsBackAFarSampleAndDrawsItAlongACurve)
{
    Brush brush;
    setRoundBrush(brush, std::log(0.2f), 1.0f);  // a dab every 0.2 pixels traces the path
    RecordingSurface surface;
    brush.stroketo(&surface, 100, 100, 0.5f, 5.1);
    brush.stroketo(&surface, 120, 100, 0.5f, 0.02);
    // The first three samples are drawn whatever their distance, so they have to be used up before
    // the distance rule can be seen.
    brush.stroketo(&surface, 140, 100, 0.5f, 0.02);

    // |dx| + |dy| = 10: near, drawn at once.
    brush.stroketo(&surface, 145, 105, 0.5f, 0.02);
    EXPECT_NEAR(brush.state[STATE_X], 145.0f, 1e-3f);
    EXPECT_NEAR(brush.state[STATE_Y], 105.0f, 1e-3f);
    ASSERT_EQ(brush.m_OldPoint.size(), 4u);
    EXPECT_EQ(brush.m_OldPoint.back().drawn, 1);

    // 11 away: held back, nothing drawn.
    const size_t before = surface.dabs.size();
    // A held sample still returns true although no dab was drawn, so the result doesn't tell
    // whether the canvas changed.
    EXPECT_TRUE(brush.stroketo(&surface, 156, 105, 0.5f, 0.02));
    EXPECT_EQ(surface.dabs.size(), before);
    EXPECT_NEAR(brush.state[STATE_X], 145.0f, 1e-3f);
    // The track keeps four points: the oldest was dropped to make room for the held sample.
    ASSERT_EQ(brush.m_OldPoint.size(), 4u);
    EXPECT_EQ(brush.m_OldPoint.back().drawn, 0);

    // The next near sample draws the held one as n = 2 curve points, then itself.
    brush.stroketo(&surface, 160, 108, 0.5f, 0.02);
    double c1x, c1y, c2x, c2y;
    // The held segment runs from 145 to 156, so its neighbours 140 and 160 shape the curve. This
    // is why a far sample has to wait: its curve needs the point that comes after it.
    GetControlPoint(140, 100, 145, 105, 156, 105, 160, 108, &c1x, &c1y, &c2x, &c2y);
    std::vector<DPOINT> curve;
    curve4(curve, 145, 105, c1x, c1y, c2x, c2y, 156, 105, 2);
    // Only the dabs placed since the sample was held, so that earlier ones can't satisfy the
    // distance checks.
    const std::vector<DabRecord> drawn(surface.dabs.begin() + static_cast<long>(before), surface.dabs.end());
    // Dabs lie 0.2 pixels apart along the path, so a path through the curve point must have one
    // within 0.25 of it.
    EXPECT_LT(minDistance(drawn, curve[0].x, curve[0].y), 0.25f);
    EXPECT_LT(minDistance(drawn, curve[1].x, curve[1].y), 0.25f);
    EXPECT_NEAR(brush.state[STATE_X], 160.0f, 1e-3f);
    EXPECT_NEAR(brush.state[STATE_Y], 108.0f, 1e-3f);
    // The newest sample pushed out another point, which moves the held one from the back to index
    // 2, now marked as drawn.
    EXPECT_EQ(brush.m_OldPoint[2].drawn, 1);
}

TEST(Smoother, EndingAStrokeDrawsTheHeldSampleAndEmptiesTheTrack)
{
    Brush brush;
    setRoundBrush(brush, std::log(2.0f), 2.0f);
    RecordingSurface surface;
    // The last step is 25 pixels, more than the smoother draws at once, so that sample is still
    // held when the stroke ends.
    for (auto [x, y, dt] : {std::tuple{0.0f, 0.0f, 5.1}, {5.0f, 0.0f, 0.02}, {10.0f, 0.0f, 0.02},
                            {15.0f, 0.0f, 0.02}, {40.0f, 0.0f, 0.02}})
        brush.stroketo(&surface, x, y, 0.5f, dt);
    ASSERT_EQ(brush.m_OldPoint.back().drawn, 0);
    EXPECT_NEAR(brush.state[STATE_X], 15.0f, 1e-3f);
    brush.endstroke(&surface);
    EXPECT_NEAR(brush.state[STATE_X], 40.0f, 1e-3f);
    EXPECT_TRUE(brush.m_OldPoint.empty());

    // A single remaining point is left for the next long pause to clear.
    brush.stroketo(&surface, 0, 0, 0.5f, 5.1);
    ASSERT_EQ(brush.m_OldPoint.size(), 1u);
    const size_t dabs = surface.dabs.size();
    brush.endstroke(&surface);
    EXPECT_EQ(brush.m_OldPoint.size(), 1u);
    EXPECT_EQ(surface.dabs.size(), dabs);
}

TEST(DabLoop, PlacesDabsByDistanceAndCarriesTheRest)
{
    Brush brush;
    setRoundBrush(brush, std::log(10.0f), 2.0f);
    RecordingSurface surface;
    brush.stroketo(&surface, 0, 0, 0.5f, 5.1);
    brush.stroketo(&surface, 12, 0, 0.5f, 0.05);
    // A dab is due every 5 pixels, so 12 pixels are worth 2.4 dabs: two are placed, at 5 and 10,
    // and 0.4 is carried.
    ASSERT_EQ(surface.dabs.size(), 2u);
    EXPECT_NEAR(surface.dabs[0].x, 5.0f, 1e-4f);
    EXPECT_NEAR(surface.dabs[1].x, 10.0f, 1e-4f);
    EXPECT_NEAR(surface.dabs[0].radius, 10.0f, 1e-4f);
    EXPECT_NEAR(brush.state[STATE_PARTIAL_DABS], 0.4f, 1e-4f);
    // The carried 0.4 makes the next dab due after 3 more pixels.
    brush.stroketo(&surface, 16, 0, 0.5f, 0.05);
    ASSERT_EQ(surface.dabs.size(), 3u);
    // 4 pixels are worth 0.8 dabs, with the carried 0.4 that makes 1.2. The dab thus lands at 15
    // and not at the sample's end, and spacing stays even across samples.
    EXPECT_NEAR(surface.dabs[2].x, 15.0f, 1e-3f);
}

TEST(DabLoop, ALongPauseRestartsTheStateAndPicksUpTheCanvasColour)
{
    struct Case {
        float colour[4];
        float smudge[4];  // premultiplied r, g, b and a
    };
    // The state keeps colour multiplied by alpha: green 0.5 at alpha 0.5 becomes 0.25. In the
    // second case alpha 0 cancels the full green.
    for (const Case& c : {Case{{1.0f, 0.5f, 0.0f, 0.5f}, {0.5f, 0.25f, 0.0f, 0.5f}},
                          Case{{0.0f, 1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f, 0.0f}}}) {
        Brush brush;
        setRoundBrush(brush, std::log(4.0f), 2.0f);
        brush.set_base_value(BRUSH_OFFSET_BY_RANDOM, 0.5f);
        RecordingSurface surface;
        std::copy(std::begin(c.colour), std::end(c.colour), surface.colour);
        // A leftover value from an earlier stroke, set so that the reset can be seen.
        brush.state[STATE_SLOW_SPEED1] = 3.0f;
        brush.stroketo(&surface, 20.7f, -3.6f, 0.5f, 5.1);
        EXPECT_TRUE(surface.dabs.empty());
        ASSERT_EQ(surface.colourRequests.size(), 1u);
        // The canvas is sampled at whole pixels after adding 0.5 and cutting: 20.7 gives 21.2 and
        // then 21, and -3.6 gives -3.1 and then -3. The brush position itself stays unrounded, as
        // checked below.
        EXPECT_EQ(surface.colourRequests[0].x, 21.0f);
        EXPECT_EQ(surface.colourRequests[0].y, -3.0f) << "rounded by cutting towards zero";
        // The radius is 4, and the canvas colour is picked up over twice that.
        EXPECT_NEAR(surface.colourRequests[0].radius, 4.0f * 2.0f, 1e-4f);
        EXPECT_FLOAT_EQ(brush.state[STATE_SMUDGE_R], c.smudge[0]);
        EXPECT_FLOAT_EQ(brush.state[STATE_SMUDGE_G], c.smudge[1]);
        EXPECT_FLOAT_EQ(brush.state[STATE_SMUDGE_B], c.smudge[2]);
        EXPECT_FLOAT_EQ(brush.state[STATE_SMUDGE_A], c.smudge[3]);
        EXPECT_EQ(brush.state[STATE_SLOW_SPEED1], 0.0f);
        EXPECT_FLOAT_EQ(brush.state[STATE_X], 20.7f);
        EXPECT_FLOAT_EQ(brush.state[STATE_DAB_Y], -3.6f);
        // The brush came from pressure 0, so the pen-down step restarted it without pressure first.
        EXPECT_FLOAT_EQ(brush.state[STATE_PRESSURE], 0.5f);
    }
}

TEST(DabLoop, SlowTrackingFollowsThePointerPartWay)
{
    // With slowness 10 and a step of 0.05 the brush covers 1 - e^-0.5 of the way, about 39.35 of
    // the 100 pixels. Slowness 0 must reach the pointer in one step.
    for (auto [slowness, expected] : {std::pair{0.0f, 100.0f}, {10.0f, 100.0f * (1.0f - std::exp(-0.5f))}}) {
        Brush brush;
        setRoundBrush(brush, std::log(5.0f), 1.0f);
        brush.set_base_value(BRUSH_SLOW_TRACKING, slowness);
        RecordingSurface surface;
        brush.stroketo(&surface, 0, 0, 0.5f, 5.1);
        brush.stroketo(&surface, 100, 0, 0.5f, 0.05);
        EXPECT_NEAR(brush.state[STATE_X], expected, 1e-3f) << slowness;
    }
}

TEST(DabLoop, StrokeHoldTimeKeepsTheStrokeInputAtOne)
{
    for (auto [holdtime, staysAtOne] : {std::pair{10.0f, true}, {2.0f, false}}) {
        Brush brush;
        setRoundBrush(brush, std::log(5.0f), 1.0f);
        brush.set_base_value(BRUSH_STROKE_HOLDTIME, holdtime);
        RecordingSurface surface;
        brush.stroketo(&surface, 0, 0, 0.5f, 5.1);
        bool reachedOne = false, fellBack = false;
        for (int i = 1; i <= 200; ++i) {
            // Steps of 8 pixels stay within the distance that is drawn at once, so the state read
            // below belongs to the sample just given.
            brush.stroketo(&surface, static_cast<float>(i * 8), 0, 0.5f, 0.02);
            // The state may run past 1 during the hold time, while the input is capped at 1; only
            // the capped value tells whether the input fell back.
            const float input = std::min(brush.state[STATE_STROKE], 1.0f);
            if (input >= 1.0f)
                reachedOne = true;
            else if (reachedOne)
                fellBack = true;
        }
        // Without this check a stroke that never got to 1 would also count as one that never fell
        // back.
        EXPECT_TRUE(reachedOne) << holdtime;
        EXPECT_EQ(fellBack, !staysAtOne) << holdtime;
    }
}

TEST(DabLoop, DabsFollowPressureCurvesAndTheStrokeColour)
{
    Brush brush;
    setRoundBrush(brush, std::log(4.0f), 2.0f);
    brush.set_mapping_n(BRUSH_RADIUS_LOGARITHMIC, INPUT_PRESSURE, 2);
    // The curve is added to the base of log(4): at pressure 1 it gives +1, so the radius becomes 4
    // * e, about 10.87.
    brush.set_mapping_point(BRUSH_RADIUS_LOGARITHMIC, INPUT_PRESSURE, 0, 0, -1);
    brush.set_mapping_point(BRUSH_RADIUS_LOGARITHMIC, INPUT_PRESSURE, 1, 1, 1);
    // Hue runs from 0 to 1, so 2/3 is 240 degrees, pure blue at full saturation and value.
    brush.set_base_value(BRUSH_COLOR_H, 2.0f / 3.0f);
    brush.set_base_value(BRUSH_COLOR_S, 1.0f);
    brush.set_base_value(BRUSH_COLOR_V, 1.0f);
    brush.set_base_value(BRUSH_ERASER, 0.25f);
    RecordingSurface surface;
    brush.stroketo(&surface, 0, 0, 1.0f, 5.1);
    brush.stroketo(&surface, 40, 0, 1.0f, 0.05);
    ASSERT_FALSE(surface.dabs.empty());
    const DabRecord& d = surface.dabs.back();
    EXPECT_NEAR(d.radius, 4.0f * std::exp(1.0f), 1e-3f);
    EXPECT_NEAR(d.r, 0.0f, 1e-5f);
    EXPECT_NEAR(d.g, 0.0f, 1e-5f);
    EXPECT_NEAR(d.b, 1.0f, 1e-5f);
    // The eraser setting lowers the alpha that a dab aims for: 1 - 0.25 = 0.75.
    EXPECT_NEAR(d.alphaTarget, 0.75f, 1e-6f);
    EXPECT_EQ(d.hardness, 1.0f);
    EXPECT_EQ(d.opaque, 1.0f);
}

TEST(DabLoop, HostileInputFinishesAndLeavesTheBrushUsable)
{
    brushtest::FakeCellCache cells;
    TiledSurface surface;
    surface.SetTileSource(&cells);
    Brush brush;
    setRoundBrush(brush, std::log(3.0f), 2.0f);
    struct Sample {
        float x, y, pressure;
        double dtime;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // NaN, infinite and very large values appear in turn as position, pressure and time, along
    // with zero and negative times. One brush takes them all, so a bad value that stuck in its
    // state would spoil the samples that follow and show in the final check.
    const std::vector<Sample> samples = {
        {0, 0, 0.5f, 5.1},   {10, 0, nan, 0.02},  {20, 0, 0.5f, std::nan("")}, {30, 0, 1e30f, 0.02},
        {40, 0, inf, 0.02},  {2e9f, 0, 0.5f, 0.02}, {50, 2e9f, 0.5f, 0.02},    {nan, nan, 0.5f, 0.02},
        {60, 0, 0.5f, inf},  {-inf, 0, 0.5f, 0.02}, {70, 0, 0.5f, -inf},       {80, 0, -1e30f, 1e300},
        {3e8f, -3e8f, 1, 1}, {90, 0, 0.5f, 0.0},  {100, 0, 0.5f, -0.5},        {110, 0, 0.5f, 4.9},
    };
    surface.begin_atomic();
    for (const auto& s : samples)
        brush.stroketo(&surface, s.x, s.y, s.pressure, s.dtime);
    brush.endstroke(&surface);
    surface.end_atomic();
    EXPECT_TRUE(stateIsFinite(brush));

    // Hostile settings: every base value extreme or NaN in turn.
    for (float value : {nan, inf, -inf, 1e30f, -1e30f}) {
        for (int id = 0; id < BRUSH_SETTINGS_COUNT; ++id) {
            // A new brush for each setting, so that a failure points to this id and value alone.
            Brush hostile;
            setRoundBrush(hostile, std::log(3.0f), 2.0f);
            hostile.set_base_value(id, value);
            RecordingSurface recorder;
            hostile.stroketo(&recorder, 0, 0, 0.5f, 5.1);
            hostile.stroketo(&recorder, 30, 5, 0.5f, 0.5);
            hostile.stroketo(&recorder, 60, 10, 0.5f, 0.02);
            EXPECT_LE(recorder.dabs.size(), 3u * static_cast<size_t>(Brush::kMaxDabsPerSample)) << id;
            // Back to sane values after a pause, it draws as before.
            setRoundBrush(hostile, std::log(3.0f), 2.0f);
            // Puts the tested setting back to its starting 0. If it's one of the five that the
            // round brush sets, that would undo the line above, so the helper runs once more
            // below.
            hostile.set_base_value(id, 0.0f);
            if (id == BRUSH_OPAQUE || id == BRUSH_OPAQUE_MULTIPLY || id == BRUSH_HARDNESS || id == BRUSH_RADIUS_LOGARITHMIC ||
                id == BRUSH_DABS_PER_ACTUAL_RADIUS)
                setRoundBrush(hostile, std::log(3.0f), 2.0f);
            recorder.dabs.clear();
            hostile.stroketo(&recorder, 0, 0, 0.5f, 5.1);
            hostile.stroketo(&recorder, 31, 0, 0.5f, 0.02);
            // Radius 3 with two dabs per radius means one dab every 1.5 pixels: 31 / 1.5 = 20.67,
            // so 20 dabs. More or fewer would mean that something of the extreme value had
            // survived the pause.
            EXPECT_EQ(recorder.dabs.size(), 20u) << "setting " << id << " value " << value;
            EXPECT_TRUE(stateIsFinite(hostile)) << id;
        }
    }
}

TEST(DabLoop, TheWorkOfOneSampleIsBounded)
{
    struct Case {
        float logRadius;
        size_t maxDabs;
    };
    // Dabs are drawn while some of the budget is left: a dab of fringe-box side s costs s * s plus the charge.
    const auto dabsWithin = [](double side) {
        // Rounded up because a dab is started while any budget remains, so the last one may
        // overrun it. The side is twice the radius plus 2: 4, 402 and 1602 for the radii 1, 200
        // and 800.
        return static_cast<size_t>(std::ceil(Brush::kMaxDabAreaPerSample / (side * side + Brush::kDabAreaCharge)));
    };
    // Small dabs cost so little area that the count limit may apply first, hence the minimum of
    // the two.
    for (const Case& c : {Case{std::log(1.0f), std::min(dabsWithin(4.0), static_cast<size_t>(Brush::kMaxDabsPerSample))},
                          Case{std::log(200.0f), dabsWithin(402.0)}, Case{std::log(800.0f), dabsWithin(1602.0)}}) {
        Brush brush;
        // With no dabs per radius, distance adds nothing and the rate per second alone decides. At
        // 1e9 over one second it asks for far more than either limit allows.
        setRoundBrush(brush, c.logRadius, 0.0f);
        brush.set_base_value(BRUSH_DABS_PER_SECOND, 1e9f);
        RecordingSurface surface;
        brush.stroketo(&surface, 0, 0, 0.5f, 5.1);
        surface.dabs.clear();  // the restart's pen-down step already paints at this rate
        brush.stroketo(&surface, 1, 0, 0.5f, 1.0);
        EXPECT_EQ(surface.dabs.size(), c.maxDabs);
        EXPECT_EQ(brush.state[STATE_PARTIAL_DABS], 0.0f) << "what did not fit is dropped, not carried";
        surface.dabs.clear();
        brush.stroketo(&surface, 2, 0, 0.5f, 1.0);
        EXPECT_EQ(surface.dabs.size(), c.maxDabs) << "the next sample has a budget of its own";
    }
}

TEST(DabLoop, AHeldBackSampleFarAwayDrawsABoundedCurve)
{
    Brush brush;
    setRoundBrush(brush, std::log(1.0f), 0.0f);
    // One dab per second keeps the dab count tiny, so the test is about how many curve points the
    // held sample is split into, not about dabs.
    brush.set_base_value(BRUSH_DABS_PER_SECOND, 1.0f);
    RecordingSurface surface;
    brush.stroketo(&surface, 0, 0, 0.5f, 5.1);
    brush.stroketo(&surface, 1, 0, 0.5f, 0.01);
    brush.stroketo(&surface, 2, 0, 0.5f, 0.01);
    brush.stroketo(&surface, 9e7f, 9e7f, 0.5f, 0.01);  // held back, 1.3e8 pixels away
    // Floats near 9e7 are 8 apart, so adding 1 gives the same number again. This sample therefore
    // counts as near and releases the held one.
    brush.stroketo(&surface, 9e7f + 1, 9e7f, 0.5f, 0.01);
    // The tolerance of 10 leaves room for one such float step of 8.
    EXPECT_NEAR(brush.state[STATE_X], 9e7f, 10.0f);
    EXPECT_TRUE(stateIsFinite(brush));
}

namespace {

// Draws on a tiled surface and counts the work of each stroke point: dabs, their fringe-box area and the
// cells asked for for the first time.
class CountingSurface : public Surface {
public:
    CountingSurface() { tiled.SetTileSource(&cells); }
    bool draw_dab(float x, float y, float radius, float r, float g, float b, float opaque, float hardness,
                  float alpha_target, float aspect_ratio, float angle) override
    {
        ++dabs;
        // Radii above 800 are counted as 800, so a box is at most 1602 wide. The per-dab charge
        // isn't added here, which makes this a plain area and not the budget's own sum.
        const double side = 2.0 * (radius >= 0.0f ? std::min<double>(radius, 800.0) : 0.0) + 2.0;
        area += side * side;
        return tiled.draw_dab(x, y, radius, r, g, b, opaque, hardness, alpha_target, aspect_ratio, angle);
    }
    void get_color(float x, float y, float radius, float* r, float* g, float* b, float* a) override
    {
        tiled.get_color(x, y, radius, r, g, b, a);
    }
    // Has to come before the sample's stroketo: it resets the counts, notes how many cell requests
    // there were so far and opens the atomic section that endSample closes.
    void beginSample()
    {
        dabs = 0;
        area = 0.0;
        requestsBefore = cells.requests.size();
        tiled.begin_atomic();
    }
    size_t endSample()
    {
        tiled.end_atomic();
        tiled.ClearDirty();
        size_t added = 0;
        // insert reports true only for a cell that wasn't in the set yet, so repeated requests
        // count once.
        for (size_t i = requestsBefore; i < cells.requests.size(); ++i)
            added += seen.insert({cells.requests[i].cellX, cells.requests[i].cellY}).second ? 1 : 0;
        return added;
    }

    // Declared before the tiled surface, which uses it as its tile source, so it is destroyed
    // after that surface.
    brushtest::FakeCellCache cells;
    TiledSurface tiled;
    int dabs = 0;
    double area = 0.0;
    size_t requestsBefore = 0;
    // Kept for the life of the surface and not cleared between samples: a cell is new only the
    // first time a stroke touches it.
    std::set<std::pair<int, int>> seen;
};

}  // namespace

TEST(DabLoop, ExtremeSettingsKeepTheWorkOfASampleBounded)
{
    const float inf = std::numeric_limits<float>::infinity();
    const char* names[] = {"radius_by_random", "dabs_per_basic_radius", "dabs_per_actual_radius", "dabs_per_second",
                           "tracking_noise"};
    const char* texts[] = {"1e6", "-1e6", "1e30", "-1e30", "inf", "-inf"};
    // Same order as the texts above, since one index picks both.
    const float values[] = {1e6f, -1e6f, 1e30f, -1e30f, inf, -inf};
    // The dab that crosses a bound still completes: one more dab of at most 800 pixels, and its cells.
    const double maxDabBox = 1602.0 * 1602.0;
    const size_t maxDabCells = 27 * 27;
    for (const char* name : names) {
        for (size_t v = 0; v < std::size(values); ++v) {
            // Each value is set once by parsing a settings line and once directly, as the bounds
            // have to hold whichever way it came in.
            for (bool fromText : {true, false}) {
                Brush brush;
                // Dabs two radii apart: far-flung dabs each bring in cells of their own.
                setRoundBrush(brush, std::log(20.0f), 0.5f);
                brush.set_base_value(BRUSH_HARDNESS, 0.8f);
                const std::string line = std::string(name) + " " + texts[v];
                int id = 0;
                // The search ends at the table size when the name is missing, which the assertion
                // below turns into a failure instead of a read past the table.
                while (id < BRUSH_SETTINGS_COUNT && std::string(BrushSettingsParam[id].cname) != name)
                    ++id;
                ASSERT_LT(id, BRUSH_SETTINGS_COUNT) << name;
                if (fromText) {
                    ASSERT_EQ(SetBaseValue(line, &brush), id) << line;
                } else
                    brush.set_base_value(id, values[v]);
                // The extreme value is stored as given and not clamped, so the limits on work have
                // to come from the drawing itself.
                ASSERT_EQ(brush.get_base_value(id), values[v]) << line;
                CountingSurface surface;
                for (int i = 0; i < 6; ++i) {
                    surface.beginSample();
                    // Steps of 15 pixels are more than the smoother draws at once, so after the
                    // first three samples its held-back curves are covered too.
                    brush.stroketo(&surface, 300.0f + 15.0f * static_cast<float>(i), 300, 0.7f, i == 0 ? 5.1 : 0.02);
                    const size_t newCells = surface.endSample();
                    EXPECT_LE(surface.dabs, Brush::kMaxDabsPerSample) << line;
                    // The area may exceed the budget by one dab, since the dab that uses up the
                    // last of it is still drawn in full. The cell check below allows for the same.
                    EXPECT_LE(surface.area, Brush::kMaxDabAreaPerSample + maxDabBox) << line;
                    EXPECT_LE(newCells, static_cast<size_t>(TiledSurface::kMaxCellsPerSection) + maxDabCells) << line;
                }
            }
        }
    }
}
