#pragma once

// The fifteen base-line presets of the text path panel: control points 1, 2 and 3 of the text layer's cubic
// base line as offsets from control point 0, in canvas pixels (y grows downwards). Preset k is entry k - 1;
// the panel's buttons show them in a 3 x 5 grid, preset 1 at the top left. The build draws the buttons'
// pictures from this table too, so a picture always shows the curve its button sets.
struct TextPathPresetOffset {
    float x;
    float y;
};

struct TextPathPreset {
    TextPathPresetOffset p1;
    TextPathPresetOffset p2;
    TextPathPresetOffset p3;
};

inline constexpr int kTextPathPresetCount = 15;

inline constexpr TextPathPreset kTextPathPresets[kTextPathPresetCount] = {
    {{50.f, 0.f}, {700.f, 0.f}, {800.f, 0.f}},
    {{-142.f, 399.f}, {598.f, 399.f}, {456.f, 0.f}},
    {{-238.f, 507.f}, {384.f, 507.f}, {146.f, 0.f}},
    {{383.f, 259.f}, {417.f, 259.f}, {800.f, 0.f}},
    {{212.f, -162.f}, {588.f, -162.f}, {800.f, 0.f}},
    {{383.f, -298.f}, {417.f, -298.f}, {800.f, 0.f}},
    {{312.92f, 236.73f}, {341.3f, -241.35f}, {684.34f, 19.3f}},
    {{242.95f, 425.2f}, {246.53f, -351.8f}, {455.88f, 50.48f}},
    {{-420.62f, -237.91f}, {-420.12f, -476.42f}, {44.82f, -637.19f}},
    {{525.26f, 9.96f}, {529.91f, -509.3f}, {0.f, -509.3f}},
    {{515.3f, 0.f}, {516.37f, 548.87f}, {0.f, 548.13f}},
    {{497.53f, -156.7f}, {601.77f, -199.58f}, {785.31f, -240.85f}},
    {{497.53f, 184.7f}, {601.77f, 240.19f}, {785.31f, 287.72f}},
    {{-0.69f, -208.88f}, {-2.68f, -387.13f}, {0.3f, -571.92f}},
    {{-0.69f, 166.18f}, {-2.68f, 357.02f}, {-0.06f, 560.5f}},
};
