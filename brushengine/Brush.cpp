/*
 * Turns pointer samples into dabs of paint on a Surface. stroketo smooths the samples into curve
 * pieces and passes their points to stroke_to, which works out how many dabs are due. For each dab
 * the state array is advanced and the settings are recalculated from it, and then
 * prepare_and_draw_dab paints from both. The state lives on between samples and holds the
 * position, the filtered speeds, the smudge colour and the unfinished part of the next dab. The
 * smoothing can hold back the newest sample, so a stroke has to be closed with endstroke.
 */
#include "Brush.h"

#include "BrushColor.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numbers>

namespace brushengine {

namespace {

constexpr float kTwoPi = 2.0f * std::numbers::pi_v<float>;
// Stands in for a time step that is zero, negative or not finite, so later code can count on a
// positive one.
constexpr double kMinLoopDtime = 0.0001;
constexpr float kMinStepDtime = 0.001f;
// Largest |dx| + |dy| from the previous sample at which stroketo draws a new sample at once
// instead of waiting for a curve.
constexpr float kNearSample = 10.0f;

bool validId(int id)
{
    return id >= 0 && id < BRUSH_SETTINGS_COUNT;
}

// The finite test is needed beside the limits: a NaN compares false with any bound and would slip
// through.
bool insane(float x, float y)
{
    return !std::isfinite(x) || !std::isfinite(y) || std::fabs(x) > Brush::kInsaneCoordinate ||
           std::fabs(y) > Brush::kInsaneCoordinate;
}

// Points on the curve from p1 to p2: one per ~10 pixels of their distance, within the bound.
int curvePointCount(const STROKE_TRACK_POINT& p1, const STROKE_TRACK_POINT& p2)
{
    // One operand is cast so that the subtraction and the squares below are done in double.
    const double dx = static_cast<double>(p2.x) - p1.x;
    const double dy = static_cast<double>(p2.y) - p1.y;
    // A distance of 35 gives 35 / 10 + 1 = 4.5, cut to 4 points.
    const double steps = std::sqrt(dx * dx + dy * dy) / 10.0 + 1.0;
    // Written as a negation so that a NaN lands here too. The result is at least 1, which stroketo
    // relies on when it divides the time by it.
    if (!(steps >= 1.0))
        return 1;
    // Compared before the cast, since converting a double too large for an int is undefined.
    if (steps >= Brush::kMaxCurvePoints)
        return Brush::kMaxCurvePoints;
    return static_cast<int>(steps);
}

// How much of the old value a filter keeps over elapsed (time or distance); a slowness of 0.001 or less
// keeps nothing.
float decayFactor(float elapsed, float slowness)
{
    // Exponential decay: elapsed 0.1 at slowness 0.2 keeps exp(-0.5), about 0.61 of the old value.
    // The cut-off also avoids dividing by zero.
    return slowness > 0.001f ? std::exp(-elapsed / slowness) : 0.0f;
}

// Moves a filtered value towards its target, keeping the fraction f of the old value.
void follow(float* value, float target, float f)
{
    *value += (target - *value) * (1.0f - f);
}

}  // namespace

Brush::Brush()
{
    // The brush owns these mappings and the destructor deletes them. They must exist before the
    // last call here, which reads base values.
    for (auto& mapping : setting)
        mapping = new Mapping(BRUSH_INPUTS_COUNT);
    rng = g_rand_new();
    settings_base_values_have_changed();
}

Brush::~Brush()
{
    for (auto* mapping : setting)
        delete mapping;
    g_rand_free(rng);
}

void Brush::set_base_value(int id, float value)
{
    if (!validId(id))
        return;
    setting[id]->base_value = value;
    // The speed curves are derived from base values and cached, so a change that bypasses this
    // method leaves them stale.
    settings_base_values_have_changed();
}

float Brush::get_base_value(int id) const
{
    // An unknown id reads as 0, which a caller can't tell from a setting whose value is 0.
    return validId(id) ? setting[id]->base_value : 0.0f;
}

bool Brush::set_mapping_n(int id, int input, int n)
{
    // Only the id is checked here, before it is used as an index; input and n go to the mapping as
    // given.
    return validId(id) && setting[id]->set_n(input, n);
}

bool Brush::set_mapping_point(int id, int input, int index, float x, float y)
{
    return validId(id) && setting[id]->set_point(input, index, x, y);
}

const Mapping* Brush::get_mapping(int id) const
{
    // The mapping stays owned by the brush, so the pointer must not be used after the brush is
    // destroyed.
    return validId(id) ? setting[id] : nullptr;
}

// Precomputes the curve log(gamma + speed) * slope + offset that gatherInputs applies. Whatever
// the gamma, it passes through 0.5 at speed 45 with a gradient of 0.015 there. With a base value
// of 0, gamma is 1, g is 46, the slope is 0.69 and the offset about -2.14.
void Brush::settings_base_values_have_changed()
{
    for (int s = 0; s < 2; ++s) {
        // Adding s to the id relies on the second speed's gamma setting following directly after
        // the first's.
        speed_gamma[s] = std::exp(base(BRUSH_SPEED1_GAMMA + s));
        const float g = speed_gamma[s] + 45.0f;
        speed_slope[s] = 0.015f * g;
        speed_offset[s] = 0.5f - speed_slope[s] * std::log(g);
    }
}

void Brush::set_source_name(const char* name)
{
    // Clearing the whole buffer and copying at most its size less one keeps the name terminated; a
    // longer name is cut, and null leaves it empty.
    std::memset(source_name, 0, sizeof(source_name));
    if (name)
        std::strncpy(source_name, name, sizeof(source_name) - 1);
}

// Every stroke_to call made for one sample draws on the same two limits, curve points and the
// pen-down step included, so one far jump can't produce dabs without end.
void Brush::beginSampleBudget()
{
    m_dabsLeft = kMaxDabsPerSample;
    m_dabAreaLeft = kMaxDabAreaPerSample;
}

// Keeps up to four recent samples. The first three are drawn directly; after that a distant sample
// is stored undrawn, and the next call draws it as a curve from its predecessor, because the
// curve's control points also need the sample that follows. Drawing therefore trails the pointer
// by one sample, except for near ones.
bool Brush::stroketo(Surface* surface, float x, float y, float pressure, double dtime)
{
    beginSampleBudget();
    if (!std::isfinite(pressure))
        pressure = 0.0f;
    if (!std::isfinite(dtime))
        dtime = kMinLoopDtime;
    // Sanitised here already so that the smoother's own arithmetic stays finite.
    if (insane(x, y)) {
        std::printf("Warning: ignoring brush::stroke_to with insane inputs (x = %f, y = %f)\n", x, y);
        x = 0.0f;
        y = 0.0f;
        pressure = 0.0f;
    }

    // After more than five seconds the held sample is drawn straight and the history dropped, so
    // no curve bridges the gap. stroke_to uses the same limit to restart its state.
    if (dtime > 5.0 && !m_OldPoint.empty()) {
        const STROKE_TRACK_POINT last = m_OldPoint.back();
        if (!last.drawn)
            stroke_to(surface, last.x, last.y, last.pressure, last.dtime);
        m_OldPoint.clear();
    }

    if (m_OldPoint.size() > 3)
        m_OldPoint.erase(m_OldPoint.begin());
    if (m_OldPoint.size() <= 2) {
        const bool result = stroke_to(surface, x, y, pressure, dtime);
        m_OldPoint.push_back({x, y, pressure, dtime, 1});
        return result;
    }

    // Copies, not references: the push_back below may move the vector's storage.
    const STROKE_TRACK_POINT p0 = m_OldPoint[0];
    const STROKE_TRACK_POINT p1 = m_OldPoint[1];
    const STROKE_TRACK_POINT p2 = m_OldPoint[2];
    // A move of (6, 3) sums to 9 and is drawn now; (8, 5) sums to 13 and waits for the next
    // sample.
    const bool near = std::fabs(x - p2.x) + std::fabs(y - p2.y) <= kNearSample;
    m_OldPoint.push_back({x, y, pressure, dtime, near ? 1 : 0});

    if (!p2.drawn) {
        double c1x, c1y, c2x, c2y;
        GetControlPoint(p0.x, p0.y, p1.x, p1.y, p2.x, p2.y, x, y, &c1x, &c1y, &c2x, &c2y);
        const int n = curvePointCount(p1, p2);
        std::vector<DPOINT> points;
        points.reserve(static_cast<size_t>(n) + 1);
        curve4(points, p1.x, p1.y, c1x, c1y, c2x, c2y, p2.x, p2.y, n);
        // All points take p2's pressure and an equal share of its time: 0.02 s over 4 points is
        // 0.005 s each, so the piece lasts as long as the sample did.
        for (int i = 0; i < n; ++i)
            stroke_to(surface, static_cast<float>(points[i].x), static_cast<float>(points[i].y), p2.pressure,
                      p2.dtime / n);
        m_OldPoint[2].drawn = 1;
    }

    if (near)
        return stroke_to(surface, x, y, pressure, dtime);
    // The sample is only stored so far; this true is fixed and is not a verdict from stroke_to.
    return true;
}

void Brush::endstroke(Surface* surface)
{
    // The last sample gets a fresh budget, so its dabs are not dropped because the previous sample
    // used up its own.
    beginSampleBudget();
    if (m_OldPoint.size() < 2)
        return;
    // No later sample exists to shape a curve, so a held one is reached in a straight line.
    const STROKE_TRACK_POINT last = m_OldPoint.back();
    if (!last.drawn)
        stroke_to(surface, last.x, last.y, last.pressure, last.dtime);
    m_OldPoint.clear();
}

// Moves the state from where it stands to the given point, drawing the dabs due on the way. The
// order matters: the input is cleaned first, then tracking may shift the point, and only then are
// the dabs counted over the resulting distance.
bool Brush::stroke_to(Surface* surface, float x, float y, float pressure, double dtime)
{
    sanitizeMotion(&x, &y, &pressure, &dtime);

    // Pen down after a pause: first bring the state here without pressure, so the pause draws nothing.
    if (dtime > 0.1 && pressure != 0.0f && state[STATE_PRESSURE] == 0.0f) {
        // For a pause of 0.5 s this call takes 0.4999 s at pressure 0 and the rest of the method
        // 0.0001 s at the real pressure. The nested call has no pressure, so it can't recurse
        // again.
        stroke_to(surface, x, y, 0.0f, dtime - kMinLoopDtime);
        dtime = kMinLoopDtime;
    }

    const float baseRadius = std::exp(base(BRUSH_RADIUS_LOGARITHMIC));
    trackPointer(&x, &y, dtime, baseRadius);

    float dabs_carried = state[STATE_PARTIAL_DABS];
    float dabs_due = count_dabs_to(x, y, pressure, static_cast<float>(dtime));

    // Too long a gap to join up: the state is set to the new point and no dab is drawn.
    if (dtime > 5.0) {
        restartAt(surface, x, y, pressure, baseRadius);
        return true;
    }

    float dtime_left = static_cast<float>(dtime);
    const DabVerdict verdict = drawDabsTo(surface, x, y, pressure, &dabs_carried, &dabs_due, &dtime_left);

    const float last_dpressure = pressure - state[STATE_PRESSURE];
    // Covers the stretch after the last dab. Without it the state would stay at that dab and the
    // next sample would count the stretch again.
    update_states_and_setting_values(x - state[STATE_X], y - state[STATE_Y], last_dpressure, dtime_left);
    // Less than one dab is left here; it is kept so that dab spacing carries on evenly across
    // samples.
    state[STATE_PARTIAL_DABS] = dabs_carried + dabs_due;
    // This also advances the generator, so the random numbers of later dabs depend on it.
    state[STATE_RNG_SEED] = static_cast<float>(g_rand_int(rng));

    return splitVerdict(verdict, dtime, pressure, last_dpressure);
}

// Runs for every point, including those computed by the curve. Afterwards the pressure is within 0
// to 1, the coordinates are within the bound and the time is positive.
void Brush::sanitizeMotion(float* x, float* y, float* pressure, double* dtime) const
{
    *pressure = std::isfinite(*pressure) ? clampf(*pressure, 0.0f, 1.0f) : 0.0f;
    if (insane(*x, *y)) {
        std::printf("Warning: ignoring brush::stroke_to with insane inputs (x = %f, y = %f)\n", *x, *y);
        *x = 0.0f;
        *y = 0.0f;
        *pressure = 0.0f;
    }
    if (!std::isfinite(*dtime))
        *dtime = kMinLoopDtime;
    if (*dtime < 0.0)
        std::printf("Time jumped backwards by dtime=%f seconds!\n", *dtime);
    if (*dtime <= 0.0)
        *dtime = kMinLoopDtime;
}

void Brush::trackPointer(float* x, float* y, double dtime, float baseRadius)
{
    if (base(BRUSH_TRACKING_NOISE) != 0.0f) {
        const float noise = base(BRUSH_TRACKING_NOISE) * baseRadius;
        *x += rand_gauss(rng) * noise;
        *y += rand_gauss(rng) * noise;
    }

    // Without slow tracking the sample is taken as it is (the blend with f = 0 would only add rounding).
    if (base(BRUSH_SLOW_TRACKING) > 0.001f) {
        // With dtime 0.01 and a setting of 2, f is exp(-0.5), about 0.61, so the point goes only
        // 39% of the way from the old position to the sample.
        const auto f = static_cast<float>(std::exp(-100.0 * dtime / base(BRUSH_SLOW_TRACKING)));
        *x = state[STATE_X] + (*x - state[STATE_X]) * (1.0f - f);
        *y = state[STATE_Y] + (*y - state[STATE_Y]) * (1.0f - f);
    }
}

void Brush::restartAt(Surface* surface, float x, float y, float pressure, float baseRadius)
{
    // Zeroes the carried dab fraction and the actual radius as well; count_dabs_to fills the
    // radius in again from the base value.
    std::fill(std::begin(state), std::end(state), 0.0f);
    state[STATE_X] = state[STATE_DAB_X] = x;
    state[STATE_Y] = state[STATE_DAB_Y] = y;
    state[STATE_PRESSURE] = pressure;
    state[STATE_STROKE] = 1.0f;
    float r, g, b, a;
    const float sampleRadius = baseRadius * (1.0f + 2.0f * base(BRUSH_OFFSET_BY_RANDOM));
    if (surface)
        surface->get_color(std::trunc(x + 0.5f), std::trunc(y + 0.5f), sampleRadius, &r, &g, &b, &a);
    else
        r = g = b = a = 0.0f;
    // Smudge colours are stored multiplied by their alpha, the form that pickUpSmudge and
    // mixSmudge expect.
    state[STATE_SMUDGE_A] = a;
    state[STATE_SMUDGE_R] = r * a;
    state[STATE_SMUDGE_G] = g * a;
    state[STATE_SMUDGE_B] = b * a;
}

// Each round moves just far enough to complete one dab. With 0.3 carried and 2.6 due, the first
// step covers 0.7 / 2.6 of the way and leaves about 1.9 due, the second leaves 0.9, and the loop
// ends. The dabs due are recounted after each one, since its settings may have changed the radius
// and with it the spacing.
Brush::DabVerdict Brush::drawDabsTo(Surface* surface, float x, float y, float pressure, float* dabs_carried,
                                    float* dabs_due, float* dtime_left)
{
    // One painted dab settles the verdict as Painted; a later unpainted one can't undo that.
    DabVerdict verdict = DabVerdict::Undecided;
    while (*dabs_carried + *dabs_due >= 1.0f) {
        if (m_dabsLeft <= 0 || m_dabAreaLeft <= 0.0) {
            // Out of this sample's budget: the remaining dabs are dropped, the motion itself still counts.
            *dabs_carried = 0.0f;
            *dabs_due = 0.0f;
            break;
        }
        float frac;
        if (*dabs_carried > 0.0f) {
            frac = (1.0f - *dabs_carried) / *dabs_due;
            *dabs_carried = 0.0f;
        } else {
            // With nothing carried, the loop condition means at least one dab is due, so the
            // fraction is at most 1.
            frac = 1.0f / *dabs_due;
        }
        // Has to come before the drawing, which reads the position and setting values this call
        // produces.
        update_states_and_setting_values((x - state[STATE_X]) * frac, (y - state[STATE_Y]) * frac,
                                         (pressure - state[STATE_PRESSURE]) * frac, frac * *dtime_left);
        const bool painted = prepare_and_draw_dab(surface);
        if (painted)
            verdict = DabVerdict::Painted;
        else if (verdict == DabVerdict::Undecided)
            verdict = DabVerdict::NotPainted;
        --m_dabsLeft;
        // A radius that is not a number still uses up the dab; it must not poison the budget.
        const double radius = m_lastDabRadius >= 0.0f ? static_cast<double>(m_lastDabRadius) : 0.0;
        // The cost is the dab's bounding square with a margin of one pixel per side: radius 9
        // gives 20 * 20 = 400. The charge added to it makes tiny dabs cost something too.
        const double side = 2.0 * radius + 2.0;
        m_dabAreaLeft -= side * side + kDabAreaCharge;
        *dtime_left -= frac * *dtime_left;
        *dabs_due = count_dabs_to(x, y, pressure, *dtime_left);
    }
    return verdict;
}

// Adds the time to painting or idling and tests the totals. At pressure 0.5 a painted step gives
// true after more than 5.5 s of painting, if the pressure isn't falling; an unpainted one gives
// true once both times together exceed 3.7 s, or after 1 s idle if nothing was painted at all.
// With no dab due, the previous condition is taken to continue.
bool Brush::splitVerdict(DabVerdict verdict, double dtime, float pressure, float last_dpressure)
{
    // Whether the stroke could be split here; nothing reads it, but it is part of the brush's contract.
    if (verdict == DabVerdict::Undecided)
        verdict = (idling_time > 0.0 || painting_time == 0.0) ? DabVerdict::NotPainted : DabVerdict::Painted;
    if (verdict == DabVerdict::Painted) {
        painting_time += dtime;
        idling_time = 0.0;
        return painting_time > 4.0 + 3.0 * pressure && last_dpressure >= 0.0f;
    }
    idling_time += dtime;
    if (painting_time == 0.0 && idling_time > 1.0)
        return true;
    return painting_time + idling_time > 1.2 + 5.0 * pressure;
}

// Sums dabs due by time, by distance in actual radii and by distance in base radii. A move of 20
// at an actual radius of 5 with 2 dabs per radius adds 20 / 5 * 2 = 8.
float Brush::count_dabs_to(float x, float y, float, float dt)
{
    if (state[STATE_ACTUAL_RADIUS] == 0.0f)
        state[STATE_ACTUAL_RADIUS] = std::exp(base(BRUSH_RADIUS_LOGARITHMIC));
    // Both radii are clamped away from zero because the distance is divided by them.
    state[STATE_ACTUAL_RADIUS] = clampf(state[STATE_ACTUAL_RADIUS], 0.2f, 800.0f);
    const float radiusBase = clampf(std::exp(base(BRUSH_RADIUS_LOGARITHMIC)), 0.2f, 800.0f);

    const float dx = x - state[STATE_X];
    const float dy = y - state[STATE_Y];
    float dist;
    // For an elongated dab, movement across its long axis counts more, which closes the gaps
    // between thin dabs. At angle 0 and ratio 3, a move of 10 in y counts as 30, while 10 in x
    // stays 10.
    if (state[STATE_DAB_RATIO] > 1.0f) {
        const float angle = state[STATE_DAB_ANGLE] / 360.0f * kTwoPi;
        const float cs = std::cos(angle), sn = std::sin(angle);
        const float along = state[STATE_DAB_RATIO] * (dy * cs - dx * sn);
        const float across = dx * cs + dy * sn;
        dist = std::sqrt(along * along + across * across);
    } else {
        dist = hypotf(dx, dy);
    }
    return dt * base(BRUSH_DABS_PER_SECOND) + dist / state[STATE_ACTUAL_RADIUS] * base(BRUSH_DABS_PER_ACTUAL_RADIUS) +
           dist / radiusBase * base(BRUSH_DABS_PER_BASIC_RADIUS);
}

// Advances the state by one step and recalculates all settings. It runs once before each dab and
// once for the remainder of a sample.
void Brush::update_states_and_setting_values(float step_dx, float step_dy, float step_dpressure, float step_dtime)
{
    if (step_dtime < 0.0f) {
        std::printf("Time is running backwards!\n");
        step_dtime = kMinStepDtime;
    } else if (!(step_dtime > 0.0f)) {
        // Reached for zero and for NaN. The speeds below are divided by this time.
        step_dtime = kMinStepDtime;
    }

    state[STATE_X] += step_dx;
    state[STATE_Y] += step_dy;
    state[STATE_PRESSURE] = clampf(state[STATE_PRESSURE] + step_dpressure, 0.0f, 1.0f);
    const float radius = std::exp(base(BRUSH_RADIUS_LOGARITHMIC));
    // Must precede gatherInputs, because the start of a stroke resets the stroke position that is
    // read there.
    updateStrokeStarted(state[STATE_PRESSURE]);

    float inputs[BRUSH_INPUTS_COUNT];
    // Speed, direction, stroke and custom inputs still hold what the previous step left; the
    // filters below update them using the settings calculated from these inputs.
    gatherInputs(inputs);

    // Speed is in base radii per second: 30 pixels in 0.1 s at radius 10 give 30, so brushes of
    // different sizes react alike.
    const float norm_dx = step_dx / step_dtime / radius;
    const float norm_dy = step_dy / step_dtime / radius;
    const float norm_speed = std::sqrt(norm_dx * norm_dx + norm_dy * norm_dy);
    const float norm_dist = norm_speed * step_dtime;

    for (int i = 0; i < BRUSH_SETTINGS_COUNT; ++i)
        setting_values[i] = setting[i]->calculate(inputs);

    const float* value = setting_values;
    // The elapsed amount is a fixed 1 per call, so this lag depends on the number of steps, not on
    // time.
    const float dabFollow = decayFactor(1.0f, value[BRUSH_SLOW_TRACKING_PER_DAB]);
    follow(&state[STATE_DAB_X], state[STATE_X], dabFollow);
    follow(&state[STATE_DAB_Y], state[STATE_Y], dabFollow);

    follow(&state[STATE_SLOW_SPEED1], norm_speed, decayFactor(step_dtime, value[BRUSH_SPEED1_SLOWNESS]));
    follow(&state[STATE_SLOW_SPEED2], norm_speed, decayFactor(step_dtime, value[BRUSH_SPEED2_SLOWNESS]));

    // A setting of 0 gives exp(0) - 1 = 0, and a negative one less than that; the lower limit
    // keeps the division below valid.
    const float offsetTimeConstant = std::max(std::exp(value[BRUSH_OFFSET_BY_SPEED_SLOWNESS] * 0.01f) - 1.0f, 0.002f);
    const float offsetFollow = std::exp(-step_dtime / offsetTimeConstant);
    follow(&state[STATE_SLOW_DX], norm_dx, offsetFollow);
    follow(&state[STATE_SLOW_DY], norm_dy, offsetFollow);

    followDirection(step_dx / radius, step_dy / radius, value[BRUSH_DIRECTION_FILTER]);

    follow(&state[STATE_CUSTOM], value[BRUSH_CUSTOM_INPUT], decayFactor(0.1f, value[BRUSH_CUSTOM_INPUT_SLOWNESS]));

    advanceStroke(norm_dist);
    state[STATE_ACTUAL_RADIUS] = clampf(std::exp(value[BRUSH_RADIUS_LOGARITHMIC]), 0.2f, 800.0f);
    state[STATE_DAB_RATIO] = value[BRUSH_ELLIPTICAL_DAB_RATIO];
    state[STATE_DAB_ANGLE] = value[BRUSH_ELLIPTICAL_DAB_ANGLE];
}

// Two thresholds keep a stroke from flickering on and off. With a setting of 0.5 it starts above
// 0.5001 and ends at 0.4501 or less, so a pressure of 0.47 leaves things as they are.
void Brush::updateStrokeStarted(float pressure)
{
    const float threshold = base(BRUSH_STROKE_THRESHOLD);
    if (state[STATE_STROKE_STARTED] != 0.0f) {
        if (pressure <= threshold * 0.9f + 0.0001f)
            state[STATE_STROKE_STARTED] = 0.0f;
    } else if (pressure > threshold + 0.0001f) {
        state[STATE_STROKE_STARTED] = 1.0f;
        state[STATE_STROKE] = 0.0f;
    }
}

// The caller's array is uninitialised, so an input added to the enum needs a value here as well.
void Brush::gatherInputs(float* inputs)
{
    inputs[INPUT_PRESSURE] = state[STATE_PRESSURE];
    inputs[INPUT_SPEED1] = std::log(speed_gamma[0] + state[STATE_SLOW_SPEED1]) * speed_slope[0] + speed_offset[0];
    inputs[INPUT_SPEED2] = std::log(speed_gamma[1] + state[STATE_SLOW_SPEED2]) * speed_slope[1] + speed_offset[1];
    inputs[INPUT_RANDOM] = static_cast<float>(g_rand_double(rng));
    // The state may run past 1 during the hold time; mappings see it stay at 1.
    inputs[INPUT_STROKE] = std::min(state[STATE_STROKE], 1.0f);
    // Folds the angle into half a turn: 90 degrees becomes 270, then 90, and -90 becomes 90 too,
    // so opposite directions read the same.
    inputs[INPUT_DIRECTION] =
        std::fmod(std::atan2(state[STATE_DIR_DY], state[STATE_DIR_DX]) / kTwoPi * 360.0f + 180.0f, 180.0f);
    inputs[INPUT_CUSTOM] = state[STATE_CUSTOM];
}

// Filters by distance travelled, not by time. A step is reversed when its sum with the stored
// direction is shorter than their difference: stored (1, 0) and step (-1, 0) compare 0 with 4, so
// the step becomes (1, 0).
void Brush::followDirection(float dx, float dy, float filter)
{
    const float step_in_dabtime = hypotf(dx, dy);
    const float time_constant = std::exp(filter * 0.5f) - 1.0f;
    const float f = time_constant > 0.001f ? std::exp(-step_in_dabtime / time_constant) : 0.0f;
    const float ddx = state[STATE_DIR_DX], ddy = state[STATE_DIR_DY];
    // A turn of 180 degrees is no change of direction for a dab.
    if ((dx + ddx) * (dx + ddx) + (dy + ddy) * (dy + ddy) < (ddx - dx) * (ddx - dx) + (ddy - dy) * (ddy - dy)) {
        dx = -dx;
        dy = -dy;
    }
    follow(&state[STATE_DIR_DX], dx, f);
    follow(&state[STATE_DIR_DY], dy, f);
}

void Brush::advanceStroke(float norm_dist)
{
    const float* value = setting_values;
    // The duration is a logarithm: at 4, each radius travelled adds exp(-4), about 0.018, so a
    // full stroke takes about 55 radii.
    state[STATE_STROKE] =
        std::max(0.0f, state[STATE_STROKE] + norm_dist * std::exp(-value[BRUSH_STROKE_DURATION_LOGARITHMIC]));
    // With a hold time of 0.5 the position wraps at 1.5, so 1.6 becomes 0.1 and the stroke begins
    // again.
    const float wrap = 1.0f + value[BRUSH_STROKE_HOLDTIME];
    if (state[STATE_STROKE] > wrap) {
        if (wrap > 10.9f)
            state[STATE_STROKE] = 1.0f;  // an endless hold
        else if (wrap > 0.0f)
            state[STATE_STROKE] = std::fmod(state[STATE_STROKE], wrap);
        else
            state[STATE_STROKE] = 0.0f;
    }
}

// Works out one dab from the state and settings and paints it, returning the surface's answer. The
// radius is left in m_lastDabRadius, from which drawDabsTo charges the budget.
bool Brush::prepare_and_draw_dab(Surface* surface)
{
    float* value = setting_values;
    m_lastDabRadius = 0.0f;

    // Clamped on its own first, since a negative opacity times a negative multiplier would come
    // out positive.
    if (value[BRUSH_OPAQUE] < 0.0f)
        value[BRUSH_OPAQUE] = 0.0f;
    float opaque = dabOpacity();

    const float baseRadius = std::exp(base(BRUSH_RADIUS_LOGARITHMIC));
    float x = state[STATE_DAB_X];
    float y = state[STATE_DAB_Y];
    offsetDab(&x, &y, baseRadius);
    // May lower the opacity, so it has to follow dabOpacity and precede the drawing.
    const float radius = dabRadius(&opaque);
    m_lastDabRadius = radius;

    float h = base(BRUSH_COLOR_H), s = base(BRUSH_COLOR_S), v = base(BRUSH_COLOR_V);
    float eraser_target_alpha = 1.0f;
    if (value[BRUSH_SMUDGE] > 0.0f)
        mixSmudge(&h, &s, &v, &eraser_target_alpha);
    // A length of 1 would keep the old smudge colour entirely, so the canvas isn't read then.
    // Picking up after mixing means this dab uses the colour gathered by earlier ones.
    if (value[BRUSH_SMUDGE_LENGTH] < 1.0f &&
        (std::fabs(value[BRUSH_SMUDGE]) > 1e-16f || setting[BRUSH_SMUDGE]->inputs_used > 0))
        pickUpSmudge(surface, x, y, radius);
    if (value[BRUSH_ERASER] != 0.0f)
        eraser_target_alpha *= (1.0f - value[BRUSH_ERASER]);
    changeColour(&h, &s, &v);
    // From here on h, s and v hold red, green and blue, which is how draw_dab gets them.
    hsv_to_rgb_float(&h, &s, &v);

    // Checked only now, so that without a surface the smudge state and random numbers still
    // advance.
    if (!surface)
        return false;
    return surface->draw_dab(x, y, radius, h, s, v, opaque, value[BRUSH_HARDNESS], eraser_target_alpha,
                             state[STATE_DAB_RATIO], state[STATE_DAB_ANGLE]);
}

float Brush::dabOpacity() const
{
    const float* value = setting_values;
    float opaque = clampf(value[BRUSH_OPAQUE] * value[BRUSH_OPAQUE_MULTIPLY], 0.0f, 1.0f);
    if (value[BRUSH_OPAQUE_LINEARIZE] != 0.0f) {
        // Overlapping dabs add up; spread the opacity so the stroke as a whole reaches the set value.
        const float dabs_per_pixel =
            std::max(1.0f, (base(BRUSH_DABS_PER_ACTUAL_RADIUS) + base(BRUSH_DABS_PER_BASIC_RADIUS)) * 2.0f);
        // With linearize 1 and 2 dabs per radius, 4 dabs overlap and the exponent is 1/4. An
        // opacity of 0.9 becomes 1 - 0.1^0.25, about 0.44, and four such layers add up to 0.9
        // again.
        const float exponent = 1.0f / (base(BRUSH_OPAQUE_LINEARIZE) * (dabs_per_pixel - 1.0f) + 1.0f);
        opaque = 1.0f - std::pow(1.0f - opaque, exponent);
    }
    return opaque;
}

void Brush::offsetDab(float* x, float* y, float baseRadius)
{
    const float* value = setting_values;
    if (value[BRUSH_OFFSET_BY_SPEED] != 0.0f) {
        *x += state[STATE_SLOW_DX] * value[BRUSH_OFFSET_BY_SPEED] * 0.1f * baseRadius;
        *y += state[STATE_SLOW_DY] * value[BRUSH_OFFSET_BY_SPEED] * 0.1f * baseRadius;
    }
    if (value[BRUSH_OFFSET_BY_RANDOM] != 0.0f) {
        // Both numbers are drawn before the setting is limited, so a negative setting uses them up
        // but moves nothing.
        const float n1 = rand_gauss(rng);
        const float n2 = rand_gauss(rng);
        const float jitter = std::max(0.0f, value[BRUSH_OFFSET_BY_RANDOM]);
        *x += n1 * jitter * baseRadius;
        *y += n2 * jitter * baseRadius;
    }
}

float Brush::dabRadius(float* opaque)
{
    const float* value = setting_values;
    float radius = state[STATE_ACTUAL_RADIUS];
    if (value[BRUSH_RADIUS_BY_RANDOM] != 0.0f) {
        const float n3 = rand_gauss(rng);
        // The random radius serves this dab only; the state keeps its own, so spacing isn't
        // affected. Going from 10 to 20 gives a ratio of 0.5 and scales the opacity by 0.25, while
        // a smaller dab keeps its opacity.
        radius = clampf(std::exp(value[BRUSH_RADIUS_LOGARITHMIC] + n3 * value[BRUSH_RADIUS_BY_RANDOM]), 0.2f, 800.0f);
        // A dab made larger at random keeps the same amount of paint.
        const float ratio = state[STATE_ACTUAL_RADIUS] / radius;
        const float c = ratio * ratio;
        if (c <= 1.0f)
            *opaque *= c;
    }
    return radius;
}

void Brush::mixSmudge(float* h, float* s, float* v, float* eraser_target_alpha) const
{
    const float* value = setting_values;
    float r = *h, g = *s, b = *v;
    hsv_to_rgb_float(&r, &g, &b);
    const float fac = std::min(1.0f, value[BRUSH_SMUDGE]);
    *eraser_target_alpha = clampf(fac * state[STATE_SMUDGE_A] + (1.0f - fac), 0.0f, 1.0f);
    // The smudge colours are premultiplied, so the mix is divided by the resulting alpha. Half of
    // an empty smudge with a red of 1 gives 0.5 / 0.5 = 1: the colour stays and only the target
    // alpha drops.
    if (*eraser_target_alpha > 0.0f) {
        r = (fac * state[STATE_SMUDGE_R] + (1.0f - fac) * r) / *eraser_target_alpha;
        g = (fac * state[STATE_SMUDGE_G] + (1.0f - fac) * g) / *eraser_target_alpha;
        b = (fac * state[STATE_SMUDGE_B] + (1.0f - fac) * b) / *eraser_target_alpha;
    } else {
        // There is no alpha to divide by, so a fixed colour keeps the values finite.
        r = 1.0f;
        g = 0.0f;
        b = 0.0f;
    }
    rgb_to_hsv_float(&r, &g, &b);
    *h = r;
    *s = g;
    *v = b;
}

// Blends the canvas colour into the smudge state, the length being the share of the old colour
// that stays. Without a surface the canvas counts as transparent, so the smudge fades.
void Brush::pickUpSmudge(Surface* surface, float x, float y, float radius)
{
    const float fac = std::max(0.0f, setting_values[BRUSH_SMUDGE_LENGTH]);
    float r = 0.0f, g = 0.0f, b = 0.0f, a = 0.0f;
    if (surface)
        surface->get_color(std::trunc(x + 0.5f), std::trunc(y + 0.5f), radius, &r, &g, &b, &a);
    state[STATE_SMUDGE_A] = clampf((1.0f - fac) * a + fac * state[STATE_SMUDGE_A], 0.0f, 1.0f);
    // Multiplying by a keeps the colour of transparent canvas from tinting the smudge.
    state[STATE_SMUDGE_R] = (1.0f - fac) * r * a + fac * state[STATE_SMUDGE_R];
    state[STATE_SMUDGE_G] = (1.0f - fac) * g * a + fac * state[STATE_SMUDGE_G];
    state[STATE_SMUDGE_B] = (1.0f - fac) * b * a + fac * state[STATE_SMUDGE_B];
}

void Brush::changeColour(float* h, float* s, float* v) const
{
    const float* value = setting_values;
    *h += value[BRUSH_CHANGE_COLOR_H];
    *s += value[BRUSH_CHANGE_COLOR_HSV_S];
    *v += value[BRUSH_CHANGE_COLOR_V];
    // The detour through HSL is skipped when it would change nothing, which spares the rounding of
    // four conversions.
    if (value[BRUSH_CHANGE_COLOR_L] != 0.0f || value[BRUSH_CHANGE_COLOR_HSL_S] != 0.0f) {
        hsv_to_rgb_float(h, s, v);
        // The conversions work in place, so v now holds the lightness; that is why the L change is
        // added to it.
        rgb_to_hsl_float(h, s, v);
        *v += value[BRUSH_CHANGE_COLOR_L];
        *s += value[BRUSH_CHANGE_COLOR_HSL_S];
        hsl_to_rgb_float(h, s, v);
        rgb_to_hsv_float(h, s, v);
    }
}

}  // namespace brushengine
