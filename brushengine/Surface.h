// What a brush draws on: dabs in, colour samples out.
#pragma once

namespace brushengine {

class Surface {
public:
    // r, g, b, opaque, hardness and alpha_target in 0..1; angle in degrees. True when something was drawn.
    virtual bool draw_dab(float x, float y, float radius, float r, float g, float b, float opaque, float hardness,
                          float alpha_target, float aspect_ratio, float angle) = 0;
    // The weighted average colour under a circle: r, g, b un-premultiplied, a its coverage, all 0..1.
    virtual void get_color(float x, float y, float radius, float* r, float* g, float* b, float* a) = 0;
    virtual ~Surface() = default;
};

}  // namespace brushengine
