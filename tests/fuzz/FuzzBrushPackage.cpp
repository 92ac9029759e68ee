// The fuzzer's bytes as the brush package: opened with the configured password, every shipped brush's entry
// read through the package's cipher and size checks, and a short stroke painted with each brush read.
#include "Brush.h"
#include "BrushPackage.h"
#include "FuzzSupport.h"
#include "PlatformHelpers.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

using namespace brushengine;

namespace {

// The names the interface asks the package for, and some it never should find.
const char* const kEntries[] = {"brush_1.bru", "brush_2.bru", "pen_1.bru", "eraser_1.bru", "Blur_1.bru",
                                "chalk_1.bru", "",           "../brush_1.bru", "BRUSH_1.BRU"};

class CountingSurface : public Surface {
public:
    bool draw_dab(float, float, float, float, float, float, float, float, float, float, float) override
    {
        ++dabs;
        return true;
    }
    void get_color(float, float, float, float* r, float* g, float* b, float* a) override
    {
        *r = *g = *b = *a = 0.5f;
    }
    long dabs = 0;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    SetResourceRoot(TAVRIN_BUNDLE_RESOURCES);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = fuzzsupport::WorkFile("brush.dat");
    if (!fuzzsupport::WriteFile(path, data, size))
        return 0;
    void* package = OpenBrushPackage(path.c_str());
    if (package) {
        for (const char* name : kEntries) {
            Brush brush;
            if (LoadBrushSettingFromPackage(package, name, &brush) != 0)
                continue;
            CountingSurface surface;
            brush.stroketo(&surface, 0.0f, 0.0f, 0.5f, 5.1);
            brush.stroketo(&surface, 40.0f, 20.0f, 0.8f, 0.02);
            brush.endstroke(&surface);
            FUZZ_CHECK(surface.dabs <= 2L * Brush::kMaxDabsPerSample);
        }
    }
    CloseBrushPackage();
    FUZZ_CHECK(GetBrushPackage() == nullptr);
    return 0;
}
