// Feeds arbitrary bytes to the brush-text parser as a package entry and as a plain file, checks the
// curves it leaves, and paints a short stroke with the result on a surface that only counts.
#include "Brush.h"
#include "BrushText.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

using namespace brushengine;

namespace {

// Stands in for a canvas: it counts dabs and returns fixed colours, so the stroke needs no pixels.
class CountingSurface : public Surface {
public:
    bool draw_dab(float, float, float, float, float, float, float opaque, float, float, float, float) override
    {
        ++dabs;
        return opaque > 0.0f;
    }
    void get_color(float, float, float, float* r, float* g, float* b, float* a) override
    {
        *r = 0.25f;
        *g = 0.5f;
        *b = 0.75f;
        *a = 0.5f;
    }
    long dabs = 0;
};

// Traps unless every curve is unused (n of 0) or has 2 to kMappingMaxPoints points, and
// inputs_used equals the number of curves in use.
void checkCurves(const Brush& brush)
{
    for (int s = 0; s < BRUSH_SETTINGS_COUNT; ++s) {
        const Mapping* m = brush.get_mapping(s);
        int used = 0;
        for (const MappingCurve& c : m->points) {
            if (c.n != 0 && (c.n < 2 || c.n > kMappingMaxPoints))
                __builtin_trap();
            for (int k = 1; k < c.n; ++k) {
                // Equal x values pass. The negated comparison also traps on NaN, which "<" would
                // let through.
                if (!(c.xvalues[k] >= c.xvalues[k - 1]))
                    __builtin_trap();
            }
            used += c.n > 0 ? 1 : 0;
        }
        if (used != m->inputs_used)
            __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > kMaxBrushTextSize)
        return 0;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    // Each kind starts with a fresh Brush, so nothing carries over. The load result is ignored
    // because the curves must hold even after a refused text.
    for (BrushTextKind kind : {BrushTextKind::PackageEntry, BrushTextKind::PlainFile}) {
        Brush brush;
        LoadBrushText(text, kind, &brush);
        checkCurves(brush);
        CountingSurface surface;
        brush.stroketo(&surface, 0.0f, 0.0f, 0.5f, 5.1);
        brush.stroketo(&surface, 30.0f, 10.0f, 0.7f, 0.02);
        brush.stroketo(&surface, 45.0f, 12.0f, 0.2f, 0.3);
        brush.stroketo(&surface, 90.0f, 60.0f, 1.0f, 0.02);
        brush.stroketo(&surface, 95.0f, 62.0f, 0.9f, 0.02);
        brush.endstroke(&surface);
        // Five stroketo calls and one endstroke make six, each allowed kMaxDabsPerSample dabs.
        if (surface.dabs > 6L * Brush::kMaxDabsPerSample)
            __builtin_trap();
    }
    return 0;
}
