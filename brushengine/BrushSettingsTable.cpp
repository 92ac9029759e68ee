/*
 * Maps the words of a brush text to numbers: SetBaseValue and SetInputPara search these tables
 * from the front, and the row where a name matches becomes the index passed to the brush.
 */
#include "BrushSettingsTable.h"

namespace brushengine {

// The order must be that of BrushSettingId: "hardness" in row 4 is BRUSH_HARDNESS. A row left out
// would shift those after it and leave a null cname at the end, which the name comparison cannot
// take.
const BrushSettingInfo BrushSettingsParam[BRUSH_SETTINGS_COUNT] = {
    {"opaque"},
    {"opaque_multiply"},
    {"opaque_linearize"},
    {"radius_logarithmic"},
    {"hardness"},
    {"dabs_per_basic_radius"},
    {"dabs_per_actual_radius"},
    {"dabs_per_second"},
    {"radius_by_random"},
    {"speed1_slowness"},
    {"speed2_slowness"},
    {"speed1_gamma"},
    {"speed2_gamma"},
    {"offset_by_random"},
    {"offset_by_speed"},
    {"offset_by_speed_slowness"},
    {"slow_tracking"},
    {"slow_tracking_per_dab"},
    {"tracking_noise"},
    {"color_h"},
    {"color_s"},
    {"color_v"},
    {"change_color_h"},
    {"change_color_l"},
    {"change_color_hsl_s"},
    {"change_color_v"},
    {"change_color_hsv_s"},
    {"smudge"},
    {"smudge_length"},
    {"eraser"},
    {"stroke_threshold"},
    {"stroke_duration_logarithmic"},
    {"stroke_holdtime"},
    {"custom_input"},
    {"custom_input_slowness"},
    {"elliptical_dab_ratio"},
    {"elliptical_dab_angle"},
    {"direction_filter"},
};

// Follows the order of BrushInputId in the same way.
const BrushInputInfo InputParam[BRUSH_INPUTS_COUNT] = {
    {"pressure", 0.0f, 0.0f, 0.4f, 1.0f, 1.0f},
    {"speed1", kNoBound, 0.0f, 0.5f, 4.0f, kNoBound},
    {"speed2", kNoBound, 0.0f, 0.5f, 4.0f, kNoBound},
    {"random", 0.0f, 0.0f, 0.5f, 1.0f, 1.0f},
    {"stroke", 0.0f, 0.0f, 0.5f, 1.0f, 1.0f},
    {"direction", 0.0f, 0.0f, 0.0f, 180.0f, 180.0f},
    {"custom", kNoBound, -2.0f, 0.0f, 2.0f, kNoBound},
};

}  // namespace brushengine
