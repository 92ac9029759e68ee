// One selection event's memory: the mask raster of a replayed event made whole (one buffer, one blur over it)
// against the same raster made a band at a time as the import does, each in a child process of its own whose
// peak resident size is read back (what the work added to the process). Small, 4096- and 16384-pixel masks,
// feathered and not; the whole 16384-pixel feathered raster is left out (gigabytes on a shared machine). The
// shape events' peaks are in ShapeMemoryBenchmark.
#include "MemoryPeak.h"
#include "GraphicsToBuffer.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

constexpr COLOR_STRUCT kWhite{255, 255, 255, 255};

MaskRaster plan(int side, float feather)
{
    MaskRaster raster;
    const float extent = float(side) - 3.f - 2.f * feather;
    PlanMaskFromEllipse(raster, CGRect{0.f, 0.f, extent, extent}, kWhite, feather);
    return raster;
}

bool whole(const MaskRaster& raster)
{
    IMAGE_BUFFER buffer{};
    CGPoint origin;
    const CGRect rect{0.f, 0.f, float(raster.width) - 3.f - 2.f * raster.feather,
                      float(raster.height) - 3.f - 2.f * raster.feather};
    if (CreateImageBufferFromEllipse(buffer, origin, rect, kWhite, true, kWhite, raster.feather) != 0)
        return false;
    DestroyImageBuffer(buffer);
    return true;
}

bool banded(const MaskRaster& raster)
{
    return benchpeak::madeInBands(raster.width, raster.height, MaskBandRows(raster),
                                  [&](int first, int rows, unsigned char* data) {
                                      return MakeMaskRows(raster, first, rows, data);
                                  });
}

void MaskPeak(benchmark::State& state)
{
    const int side = int(state.range(0));
    const float feather = float(state.range(1));
    const bool inBands = state.range(2) != 0;
    const MaskRaster raster = plan(side, feather);
    double peak = -1;
    for (auto _ : state)
        peak = benchpeak::childPeakMiB([&] { return inBands ? banded(raster) : whole(raster); });
    state.counters["peak_MiB"] = peak;
    state.counters["raster_MiB"] = double(raster.width) * raster.height * 4 / (1 << 20);
    state.SetLabel(std::to_string(raster.width) + " x " + std::to_string(raster.height) +
                   (inBands ? " in bands of " + std::to_string(MaskBandRows(raster)) : " whole"));
}

// side, feather, banded
BENCHMARK(MaskPeak)
    ->Args({256, 0, 0})->Args({256, 0, 1})->Args({256, 12, 0})->Args({256, 12, 1})
    ->Args({4096, 0, 0})->Args({4096, 0, 1})->Args({4096, 100, 0})->Args({4096, 100, 1})
    ->Args({4096, 1000, 0})->Args({4096, 1000, 1})
    ->Args({16384, 0, 0})->Args({16384, 0, 1})->Args({16384, 100, 1})->Args({16384, 1000, 1})
    ->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
