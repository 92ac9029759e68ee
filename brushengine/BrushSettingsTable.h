// The fixed tables that name a brush's settings and inputs. Only the names are ever read (matched
// ignoring case when a brush text is parsed); the enums name the indexes for the engine's own code.
#pragma once

namespace brushengine {

constexpr int BRUSH_SETTINGS_COUNT = 38;
constexpr int BRUSH_INPUTS_COUNT = 7;
constexpr int BRUSH_STATES_COUNT = 23;

enum BrushSettingId {
    BRUSH_OPAQUE = 0,
    BRUSH_OPAQUE_MULTIPLY,
    BRUSH_OPAQUE_LINEARIZE,
    BRUSH_RADIUS_LOGARITHMIC,
    BRUSH_HARDNESS,
    BRUSH_DABS_PER_BASIC_RADIUS,
    BRUSH_DABS_PER_ACTUAL_RADIUS,
    BRUSH_DABS_PER_SECOND,
    BRUSH_RADIUS_BY_RANDOM,
    BRUSH_SPEED1_SLOWNESS,
    BRUSH_SPEED2_SLOWNESS,
    BRUSH_SPEED1_GAMMA,
    BRUSH_SPEED2_GAMMA,
    BRUSH_OFFSET_BY_RANDOM,
    BRUSH_OFFSET_BY_SPEED,
    BRUSH_OFFSET_BY_SPEED_SLOWNESS,
    BRUSH_SLOW_TRACKING,
    BRUSH_SLOW_TRACKING_PER_DAB,
    BRUSH_TRACKING_NOISE,
    BRUSH_COLOR_H,
    BRUSH_COLOR_S,
    BRUSH_COLOR_V,
    BRUSH_CHANGE_COLOR_H,
    BRUSH_CHANGE_COLOR_L,
    BRUSH_CHANGE_COLOR_HSL_S,
    BRUSH_CHANGE_COLOR_V,
    BRUSH_CHANGE_COLOR_HSV_S,
    BRUSH_SMUDGE,
    BRUSH_SMUDGE_LENGTH,
    BRUSH_ERASER,
    BRUSH_STROKE_THRESHOLD,
    BRUSH_STROKE_DURATION_LOGARITHMIC,
    BRUSH_STROKE_HOLDTIME,
    BRUSH_CUSTOM_INPUT,
    BRUSH_CUSTOM_INPUT_SLOWNESS,
    BRUSH_ELLIPTICAL_DAB_RATIO,
    BRUSH_ELLIPTICAL_DAB_ANGLE,
    BRUSH_DIRECTION_FILTER
};

enum BrushInputId {
    INPUT_PRESSURE = 0,
    INPUT_SPEED1,
    INPUT_SPEED2,
    INPUT_RANDOM,
    INPUT_STROKE,
    INPUT_DIRECTION,
    INPUT_CUSTOM
};

enum BrushStateId {
    STATE_X = 0,
    STATE_Y,
    STATE_PRESSURE,
    STATE_PARTIAL_DABS,
    STATE_ACTUAL_RADIUS,
    STATE_SMUDGE_R,
    STATE_SMUDGE_G,
    STATE_SMUDGE_B,
    STATE_SMUDGE_A,
    STATE_DAB_X,
    STATE_DAB_Y,
    STATE_SLOW_DX,
    STATE_SLOW_DY,
    STATE_SLOW_SPEED1,
    STATE_SLOW_SPEED2,
    STATE_STROKE,
    STATE_STROKE_STARTED,
    STATE_CUSTOM,
    STATE_RNG_SEED,
    STATE_DAB_RATIO,
    STATE_DAB_ANGLE,
    STATE_DIR_DX,
    STATE_DIR_DY
};

// The display names, flags, ranges and tooltips of the original records are read by nothing.
struct BrushSettingInfo {
    const char* cname;
};

// Bounds document the expected range of an input; nothing enforces them. kNoBound stands for none.
struct BrushInputInfo {
    const char* cname;
    float hardMinimum;
    float softMinimum;
    float normal;
    float softMaximum;
    float hardMaximum;
};

constexpr float kNoBound = -12345.543f;

extern const BrushSettingInfo BrushSettingsParam[BRUSH_SETTINGS_COUNT];
extern const BrushInputInfo InputParam[BRUSH_INPUTS_COUNT];

}  // namespace brushengine
